/*
 * Loads scenes two ways and compares what comes out with the JSON that went in: through an Engine
 * pointed at the fixture scenes, and through a bare SceneFileReader given text. SceneProbe,
 * registered by name during static initialisation, is the behaviour those files attach, fill in
 * and call, so the tests can read back fields, references and operation calls. Good files are
 * checked on the built objects. Damaged ones must raise a LoadError whose text holds an expected
 * fragment, and a failed engine load must leave no scene behind. The later tests carry that
 * failure through a running game and through asynchronous loads, which move on only when a frame
 * is run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/application.hpp"
#include "app/fixture_behaviours.hpp"
#include "app/scenario_runner.hpp"
#include "app/window.hpp"
#include "platform/engine.hpp"
#include "platform/engine_components.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/scene.hpp"
#include "platform/utf8.hpp"

namespace cc {
namespace {

// One member for each kind of value a scene file can put in a field: number, object reference,
// component reference, list and colour. `created` is left out of the registration, so a file
// cannot set it and it counts OnCreate calls alone.
struct SceneProbe : BehaviourOf<SceneProbe> {
    int count = 0;
    float ratio = 0.0f;
    Ref<SceneObject> target;
    Ref<TextLabel> label;
    std::vector<std::string> names;
    Color tint{};
    int created = 0;
    void OnCreate() override { ++created; }
    void Bump(int by) { count += by; }
};

// The strings given here are the spelling scene files must use; a JSON key is matched with them
// and not with the C++ member. Renaming one breaks the fixture scenes and the expected messages
// below.
struct Registration {
    Registration() {
        BehaviourRegistry::Instance()
            .Register<SceneProbe>("SceneProbe")
            .Field("count", &SceneProbe::count)
            .Field("ratio", &SceneProbe::ratio)
            .Field("target", &SceneProbe::target)
            .Field("label", &SceneProbe::label)
            .Field("names", &SceneProbe::names)
            .Field("tint", &SceneProbe::tint)
            .Operation("Bump", &SceneProbe::Bump);
    }
};
// A namespace-scope object, so its constructor has run before the first test starts. The
// registration then holds for the whole test program, including the tests that build no Engine.
const Registration registration;

const std::filesystem::path kScenes =
    std::filesystem::path(CATCROWD_TEST_FIXTURES) / "scenes" / "engine";

// GoogleTest makes a new fixture object for each test, so every test starts with its own Engine
// and no scene from an earlier one.
class SceneFileTest : public ::testing::Test {
protected:
    SceneFileTest() {
        engine.SetSceneDirectory(kScenes);
        // Stands in for a look at real image files: a path is refused when it begins with
        // "img/not" and accepted otherwise. "img/not_there" in the MissingResource scene therefore
        // fails, while other scenes may name pictures that do not exist.
        engine.SetResourceCheck(
            [](const std::string& path) { return path.rfind("img/not", 0) != 0; });
    }
    Engine engine;
};

TEST_F(SceneFileTest, BuildsObjectsComponentsTemplatesAndFields) {
    Scene& scene = engine.LoadScene("Menu");
    EXPECT_EQ(engine.ActiveScene(), &scene);
    SceneObject* panel = engine.FindPath("Canvas/Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->LocalPosition().y, -200.0f);
    EXPECT_FLOAT_EQ(panel->Get<CanvasGroup>()->alpha, 0.5f);
    // 128/255 is about 0.50196, so the narrow tolerance tells a colour read from the byte 128
    // apart from a plain 0.5.
    EXPECT_NEAR(panel->Get<SpriteImage>()->color.a, 128.0f / 255.0f, 1e-6f);

    auto* probe = panel->Get<SceneProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->count, 3);
    EXPECT_FLOAT_EQ(probe->ratio, 0.25f);
    EXPECT_EQ(probe->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(probe->tint, Color(1, 0, 0, 1));
    SceneObject* title = panel->Find("Title");
    ASSERT_NE(title, nullptr);
    // References are written as paths in the file, so they can be resolved only once the objects
    // exist. The first must give the object itself, the second the TextLabel on that same object.
    EXPECT_EQ(probe->target.Get(), title);
    EXPECT_EQ(probe->label.Get(), title->Get<TextLabel>());
    // The template's size survives; the object's own text overrides the template's.
    EXPECT_EQ(title->Size(), Vec2(300, 80));
    EXPECT_EQ(title->Get<TextLabel>()->text, "Paused");
    EXPECT_EQ(title->Tag(), "title");
    EXPECT_EQ(panel->Find("Badge")->Tag(), "badge");  // from the included template file

    // Inactive objects' behaviours wait for their first activation.
    SceneObject* hidden = engine.FindByName("Hidden");
    auto* hiddenProbe = hidden->Get<SceneProbe>();
    EXPECT_EQ(hiddenProbe->created, 0);
    hidden->SetActive(true);
    EXPECT_EQ(hiddenProbe->created, 1);
}

TEST_F(SceneFileTest, BoundButtonCallsItsOperation) {
    engine.LoadScene("Menu");
    // A frame runs before the button's screen position is read. The pointer events queued after it
    // are handled by the next Frame call, so the count must not be checked before that one.
    engine.Frame(1.0f / 60.0f);
    SceneObject* resume = engine.FindPath("Canvas/Panel/Resume");
    ASSERT_NE(resume, nullptr);
    const Vec2 at = engine.ScreenPositionOf(*resume);
    engine.QueuePointerDown(at);
    engine.QueuePointerUp(at);
    engine.Frame(1.0f / 60.0f);
    // The file sets count to 3, as the test above shows, and Bump adds its argument. Reaching 5
    // means the click passed 2 from the binding in the file; a click that missed would leave 3.
    EXPECT_EQ(engine.FindPath("Canvas/Panel")->Get<SceneProbe>()->count, 5);
}

TEST_F(SceneFileTest, BadFilesFailWithTheFileAndTheLineOrObject) {
    // Each expected text is a fragment of the message, chosen to hold the part that helps an
    // author find the mistake: the file and line for broken JSON, otherwise the object, field,
    // operation or path.
    const struct {
        const char* scene;
        const char* expected;
    } cases[] = {
        {"Broken", "Broken.json:4: not valid JSON"},
        {"UnknownBehaviour", "object \"Root/Child\": unknown behaviour \"NoSuchThing\""},
        {"UnknownField", "unknown field \"cuont\" of behaviour SceneProbe"},
        {"UnknownOperation", "unknown operation \"SceneProbe.Nope\""},
        {"MissingRef", "reference to a missing object \"Root/Ghost\""},
        {"MissingResource", "unknown resource \"img/not_there\""},
        {"NoSuchScene", "scene \"NoSuchScene\" not found"},
    };
    for (const auto& c : cases) {
        try {
            // Loaded additively into the one engine that serves all the cases. An exception other
            // than LoadError is not caught here and fails the test.
            engine.LoadScene(c.scene, true);
            ADD_FAILURE() << c.scene << " loaded";
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        // Checked after the exception, because a load can fail late, when some objects are already
        // made. A scene still found under its name would be a partial one.
        EXPECT_EQ(engine.FindScene(c.scene), nullptr) << "a half-built scene stayed: " << c.scene;
    }
}

TEST(SceneFileKeys, AMisspelledKeyFailsTheLoadNamingItAndItsPlace) {
    // No Engine is made in this test, so the component types are registered directly. Without them
    // "SpriteImage" itself could be refused before its misspelled field is reached.
    RegisterEngineComponents(CATCROWD_SOURCE_ASSETS);
    // Every resource path is accepted, so a path such as "sounds/x" cannot be the reason for a
    // failure and hide the misspelled key.
    const SceneFileReader reader([](const std::string&) { return true; });
    // Completes a file with one object. The text `"colour": 1` becomes {"objects": [{"name":
    // "Root", "colour": 1}]}. A comma already follows the name, so `inside` must hold at least one
    // key.
    const auto object = [](const std::string& inside) {
        return R"({"objects": [{"name": "Root", )" + inside + "}]}";
    };
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {object(R"("colour": 1)"), "object \"Root\": unknown field \"colour\""},
        {object(R"("behaviours": [{"type": "SceneProbe", "feilds": {}}])"),
         "unknown key \"feilds\" in behaviour SceneProbe"},
        {object(R"("components": [{"type": "SpriteImage", "colour": [1, 1, 1, 1]}])"),
         "unknown field \"colour\" of component SpriteImage"},
        {object(R"("components": [{"type": "AudioChannel", "clip": "sounds/x", "volum": 1}])"),
         "unknown field \"volum\" of component AudioChannel"},
        {object(R"("components": [{"type": "AnimationPlayer", "enabled": true, "control": 1}])"),
         "unknown field \"control\" of component AnimationPlayer"},
    };
    for (const auto& c : cases) {
        try {
            reader.ReadText(c.text, "Keys.json");
            ADD_FAILURE() << c.text << " was read";
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
    // The counterpart to the cases above: correctly spelled keys, "comment" among them, must still
    // load. Without it, a reader that refused every key would pass this test.
    const std::string known = object(
        R"("tag": "t", "comment": "", "components": [{"type": "AudioChannel", "clip": "sounds/x", )"
        R"("volume": 0.5, "loop": true}, {"type": "SpriteImage", "sprite": "img/x"}])");
    EXPECT_EQ(reader.ReadText(known, "Keys.json").size(), 1u);
}

// The message of the LoadError that reading `text` throws; a read that succeeds or that throws
// anything else fails the test.
std::string LoadErrorOf(const SceneFileReader& reader, const std::string& text,
                        const std::string& label, const std::string& what) {
    // ADD_FAILURE records a failure and carries on, so a text that is read by mistake falls
    // through to the return at the end and the caller's loop still tries its remaining cases.
    try {
        reader.ReadText(text, label);
        ADD_FAILURE() << what << ": was read";
    } catch (const LoadError& e) {
        // Handlers are tried in order: a LoadError returns its text here, and the one below deals
        // with other standard exceptions.
        return e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": not a LoadError: " << e.what();
    }
    // The callers look for non-empty fragments, so an empty message fails their checks as well.
    return {};
}

// Every scene text below is damaged in one value; each must fail as a LoadError that names the
// file and the object, never as another exception.
TEST(SceneFileDamage, AValueOfTheWrongKindFailsNamingTheFileAndTheObject) {
    RegisterEngineComponents(CATCROWD_SOURCE_ASSETS);
    const SceneFileReader reader([](const std::string&) { return true; });
    // Puts the damage one level down, in "Kid" under "Root", so the message must give the full
    // path "Root/Kid". The text may also close Kid and open a sibling: `"tag": "t"}, {"name": 5`
    // makes a second child without a usable name, which is reported by its index as "Root/#1".
    const auto root = [](const std::string& inside) {
        return R"({"objects": [{"name": "Root", "children": [{"name": "Kid", )" + inside + "}]}]}";
    };
    const auto probe = [&root](const std::string& fields) {
        return root(R"("behaviours": [{"type": "SceneProbe", "fields": {)" + fields + "}}]");
    };
    const auto component = [&root](const std::string& entry) {
        return root(R"("components": [)" + entry + "]");
    };
    // Left open on purpose: each case that uses it adds its own "objects" list and the closing
    // brace. Template T holds both lists, so an object's `"components": 5` meets a real list when
    // the two are merged.
    const std::string templated =
        R"({"templates": {"T": {"components": [{"type": "SpriteImage"}], "children": []}}, )";
    // Several values are valid JSON and fail only for their target type: 1e300 fits a double but
    // not a float, whose limit is about 3.4e38, and 3000000000 is past the 32-bit integer limit of
    // 2147483647.
    const struct {
        const char* what;
        std::string text;
        const char* expected;
    } cases[] = {
        {"a name that is a number", R"({"objects": [{"name": 5}]})", "object \"#0\": \"name\""},
        {"a child name that is a number", root(R"("tag": "t"}, {"name": 5)"),
         "object \"Root/#1\": \"name\" must be a string"},
        {"a template that is a number", root(R"("template": 5)"),
         "object \"Root/Kid\": \"template\" must be the name"},
        {"a tag that is a list", root(R"("tag": ["a"])"), "object \"Root/Kid\": \"tag\""},
        {"an active flag that is text", root(R"("active": "yes")"), "\"active\""},
        {"a position that is text", root(R"("position": "left")"), "object \"Root/Kid\""},
        {"a position with a text axis", root(R"("position": {"x": "1"})"), "object \"Root/Kid\""},
        {"a scale too large for a float", root(R"("scale": 1e300)"), "object \"Root/Kid\""},
        {"a size that is a number", root(R"("size": 5)"), "object \"Root/Kid\""},
        {"a child that is not an object", root(R"("children": [5])"),
         "object \"Root/Kid/#0\": an object must be a JSON object"},
        {"children that are not a list", root(R"("children": 5)"), "\"children\""},
        {"components that are not a list", root(R"("components": 5)"), "\"components\""},
        {"a component that is not an object", component("5"), "\"components\""},
        {"a component type that is a number", component(R"({"type": 5})"), "\"type\" string"},
        {"a sprite path that is a number", component(R"({"type": "SpriteImage", "sprite": 5})"),
         "\"sprite\""},
        {"a colour with a text part", component(R"({"type": "SpriteImage", "color": [1, "0", 0]})"),
         "colour"},
        {"a colour with a bad hex digit",
         component(R"({"type": "SpriteImage", "color": "#12345g"})"), "colour"},
        {"a text size that is text", component(R"({"type": "TextLabel", "size": "big"})"),
         "\"size\""},
        {"a sort order beyond an integer", component(R"({"type": "Canvas", "sortOrder": 1e300})"),
         "\"sortOrder\""},
        {"a sort order with a fraction", component(R"({"type": "Canvas", "sortOrder": 1.5})"),
         "\"sortOrder\""},
        {"a binding call that is a number",
         component(R"({"type": "ButtonControl", "onClick": {"call": 5}})"), "\"call\""},
        {"a polygon that is a number", component(R"({"type": "HitArea", "polygon": 5})"),
         "polygon"},
        {"a volume that is text", component(R"({"type": "AudioChannel", "volume": "loud"})"),
         "volume"},
        {"behaviours that are an object", root(R"("behaviours": {"type": "SceneProbe"})"),
         "\"behaviours\""},
        {"behaviour fields that are a list",
         root(R"("behaviours": [{"type": "SceneProbe", "fields": [1]}])"), "\"fields\""},
        {"a behaviour enabled flag that is a number",
         root(R"("behaviours": [{"type": "SceneProbe", "enabled": 1}])"), "\"enabled\""},
        {"an integer field beyond an integer", probe(R"("count": 3000000000)"),
         "field SceneProbe.count"},
        {"a list field holding a number", probe(R"("names": ["a", 1])"), "field SceneProbe.names"},
        {"a reference path that is a number", probe(R"("target": {"ref": 5})"),
         "field SceneProbe.target"},
        {"a reference component that is a number",
         probe(R"("label": {"ref": "Root", "component": 5})"), "field SceneProbe.label"},
        {"a template whose components are merged with a number",
         templated + R"("objects": [{"name": "A", "template": "T", "components": 5}]})",
         "object \"A\": \"components\""},
        {"a template whose children are merged with a number",
         templated + R"("objects": [{"name": "A", "template": "T", "children": {}}]})",
         "object \"A\": \"children\""},
        {"a template that is not an object",
         R"({"templates": {"T": 5}, "objects": [{"name": "A", "template": "T"}]})",
         "object \"A\": template \"T\" must be an object"},
        {"a template that holds itself",
         R"({"templates": {"T": {"name": "T", "children": [{"template": "T"}]}}, )"
         R"("objects": [{"template": "T"}]})",
         "nest deeper than"},
    };
    for (const auto& c : cases) {
        const std::string message = LoadErrorOf(reader, c.text, "Bad.json", c.what);
        // rfind with position 0 can match only at the start, so this demands that the message
        // begins with the file's label. The next check finds its fragment anywhere.
        EXPECT_EQ(message.rfind("Bad.json: ", 0), 0u) << c.what << ": " << message;
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
    }
}

TEST(SceneFileDamage, TheFileLevelListsRefuseValuesOfTheWrongKind) {
    const SceneFileReader reader([](const std::string&) { return true; });
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {R"({"include": [5], "objects": []})", "\"include\""},
        {R"({"include": "templates", "objects": []})", "\"include\""},
        {R"({"include": ["../scenes/Menu"], "objects": []})", "\"include\""},
        {R"({"templates": [1], "objects": []})", "\"templates\""},
        {R"({"objects": {"name": "A"}})", "\"objects\" list"},
        {R"([1, 2])", "\"objects\" list"},
    };
    for (const auto& c : cases) {
        // The label is a full path in the fixture scene directory here, not a bare file name, and
        // the case's own text serves as its description.
        const std::string message =
            LoadErrorOf(reader, c.text, (kScenes / "Bad.json").string(), c.text);
        EXPECT_NE(message.find(c.expected), std::string::npos) << message;
    }
}

TEST(SceneFileDamage, BrokenBytesDeepNestingAndMultiplyingTemplatesFailCleanly) {
    const SceneFileReader reader([](const std::string&) { return true; });
    // 100000 opening brackets and as many closing ones: small as a file, but deep enough to
    // exhaust the stack of a reader that recurses without a limit.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Ten templates that each hold ten of the next make ten billion objects.
    std::string multiplying = R"({"templates": {)";
    // Writes L0 to L9, each with ten children that name the next level. Counting whole levels, L0
    // to L4 give 11111 objects and L5 brings the sum to 111111, so the limit of 100000 is passed
    // long before the bottom.
    for (int level = 0; level < 10; ++level) {
        multiplying += (level > 0 ? ", " : "") + std::string("\"L") + std::to_string(level) +
                       "\": {\"children\": [";
        for (int copy = 0; copy < 10; ++copy) {
            multiplying += (copy > 0 ? ", " : "") + std::string("{\"template\": \"L") +
                           std::to_string(level + 1) + "\"}";
        }
        multiplying += "]}";
    }
    // L9 refers to L10, so L10 is defined here as an empty template. Otherwise a missing template
    // could be reported in place of the object count.
    multiplying += R"(, "L10": {}}, "objects": [{"template": "L0"}]})";
    const struct {
        const char* what;
        std::string text;
        const char* expected;
    } cases[] = {
        {"a broken byte in a string", "{\"objects\": [{\"name\": \"Ro\xffot\"}]}",
         "Bad.json:1: not valid JSON"},
        {"a broken byte between values", "{\"objects\": [\n\xfe{\"name\": \"Root\"}]}",
         "Bad.json:2: not valid JSON"},
        {"200 KB of nested lists", R"({"objects": )" + deep + "}", "nest deeper than"},
        {"templates that multiply each other", multiplying, "more than 100000 objects"},
        {"a number too large for any type", R"({"objects": [{"name": "A", "scale": 1e999}]})",
         "Bad.json:1: not valid JSON"},
    };
    for (const auto& c : cases) {
        const std::string message = LoadErrorOf(reader, c.text, "Bad.json", c.what);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        // Equal to its cleaned form means the message passes on none of the broken bytes from the
        // file.
        EXPECT_EQ(ValidUtf8(message), message) << c.what;
        // The nested text is about 200 KB, so this bound also shows that a message does not quote
        // the whole input.
        EXPECT_LT(message.size(), 1000u) << c.what;
    }
}

// The window and the scenario runner both end with the game's status 1 and the file's own
// message when a scene loaded during play holds a value of the wrong kind.
TEST(SceneFileDamage, ASceneLoadedDuringPlayStopsTheGameWithItsStatus) {
    const std::string fixtures = CATCROWD_TEST_FIXTURES;
    const std::string expected = "FixtureWrongKind.json: object \"Root/#0\": \"name\"";
    std::ostringstream out;
    // The script boots a good scene first and adds the damaged one afterwards, so the failure
    // comes from a game already in play. The wait gives the load time to be carried out.
    const FileOutcome outcome = RunScenarioText(
        "scene-dir ../scenes\nfirst-scene FixtureMain\nready-class FixtureReady\nboot\n"
        "call FixtureScenes.LoadAdditive \"FixtureWrongKind\"\nwait 1\n",
        "wrong.scn", fixtures + "/scenarios", ScenarioSettings{}, out);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(out.str().find("stopped with status 1 after"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(expected), std::string::npos) << out.str();

    // SDL's dummy video driver needs no display. It has to be chosen before the window is opened;
    // the last argument replaces a value already set in the environment.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    RegisterFixtureBehaviours();
    const std::filesystem::path data = MakeTemporaryDataDir().value();
    BootConfig config;
    config.sceneDir = fixtures + "/scenes";
    config.firstScene = "FixtureMain";
    config.readyClass = "FixtureReady";
    config.dataDir = data;
    config.screenWidth = 180;
    config.screenHeight = 320;
    Application app(config);
    WindowOptions window;
    window.frameLimit = 60;
    // Asks for the damaged scene once the boot has succeeded. The load is asynchronous, so its
    // error appears in a later frame and not inside this callback.
    window.booted = [](Application& booted) {
        booted.GetEngine().LoadSceneAsync("FixtureWrongKind");
        return std::string();
    };
    // The scenario run above fails on the same scene, so old lines are dropped first; otherwise
    // the check for the expected text might be met by that run.
    ClearLogHistory();
    EXPECT_EQ(RunApplicationWindow(app, window), 1);
    EXPECT_TRUE(LogContains(expected));
    // The file's message has to reach the log as a load failure and not as the general report of a
    // frame that failed.
    EXPECT_FALSE(LogContains("a frame failed"));

    // The bot writes a failed boot's text into a JSON line, which takes only valid UTF-8.
    config.firstScene = "FixtureBrokenByte";
    Application broken(config);
    const std::string error = broken.Boot();
    EXPECT_NE(error.find("FixtureBrokenByte.json:3: not valid JSON"), std::string::npos) << error;
    // By default dump() throws when a string is not valid UTF-8, so this fails if the boot error
    // still carries the file's broken byte.
    EXPECT_NO_THROW(static_cast<void>(nlohmann::json{{"error", error}}.dump())) << error;
    // Both applications were given this directory, so it is removed only after the second has
    // booted.
    std::filesystem::remove_all(data);
}

TEST_F(SceneFileTest, AsyncLoadReportsProgressAndHoldsActivation) {
    engine.LoadScene("Menu");
    auto op = engine.LoadSceneAsync("Second", true);
    // Must come before the first frame, because without the hold that frame could already finish
    // the load.
    op->SetAllowActivation(false);
    EXPECT_FLOAT_EQ(op->Progress(), 0.0f);
    engine.Frame(1.0f / 60.0f);
    // 0.9 stands for loaded but held back; the last tenth is reached on activation.
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    // Further frames must not let the scene through: the operation stays unfinished and its
    // objects cannot be found by tag.
    for (int i = 0; i < 5; ++i) {
        engine.Frame(1.0f / 60.0f);
    }
    EXPECT_FALSE(op->Done());
    EXPECT_EQ(engine.FindWithTag("second"), nullptr);
    bool completed = false;
    op->OnCompleted([&completed] { completed = true; });
    // The callback is in place before activation is allowed, and one frame is then enough to
    // finish the load, call it and raise the progress to 1.
    op->SetAllowActivation(true);
    engine.Frame(1.0f / 60.0f);
    EXPECT_TRUE(op->Done());
    EXPECT_TRUE(completed);
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    ASSERT_NE(engine.FindWithTag("second"), nullptr);
    EXPECT_EQ(engine.ActiveScene()->Name(), "Menu");  // additive loads keep the active scene
    EXPECT_TRUE(engine.SetActiveScene("Second"));
    // New objects go into the active scene, so this one shows that the switch to "Second" took
    // effect.
    SceneObject* made = engine.CreateObject("made");
    EXPECT_EQ(made->GetScene()->Name(), "Second");

    // A Ref tests false once its object is gone, which lets the object be asked about after the
    // unload, when a plain pointer could no longer be used.
    Ref<SceneObject> root(engine.FindWithTag("second"));
    auto unload = engine.UnloadSceneAsync("Second");
    engine.Frame(1.0f / 60.0f);
    EXPECT_TRUE(unload->Done());
    EXPECT_FALSE(root);
    EXPECT_EQ(engine.FindScene("Second"), nullptr);
    // The scene just unloaded was the active one, so the engine has to fall back to the scene that
    // remains.
    EXPECT_EQ(engine.ActiveScene()->Name(), "Menu");
}

TEST_F(SceneFileTest, AsyncLoadFailureIsReportedNotHalfBuilt) {
    std::string reported;
    // Set before the frame that performs the load. LoadSceneAsync itself does not throw for a bad
    // file; the error arrives through this handler and the operation's Failed state.
    engine.SetLoadFailureHandler([&reported](const std::string& e) { reported = e; });
    auto op = engine.LoadSceneAsync("UnknownField", true);
    engine.Frame(1.0f / 60.0f);
    EXPECT_TRUE(op->Failed());
    EXPECT_NE(reported.find("UnknownField.json"), std::string::npos);
    EXPECT_EQ(engine.FindScene("UnknownField"), nullptr);
}

}  // namespace
}  // namespace cc
