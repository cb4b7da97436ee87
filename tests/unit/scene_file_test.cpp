#include <gtest/gtest.h>

#include "platform/engine.hpp"
#include "platform/engine_components.hpp"
#include "platform/registry.hpp"
#include "platform/scene.hpp"

namespace cc {
namespace {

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
const Registration registration;

const std::filesystem::path kScenes =
    std::filesystem::path(CATCROWD_TEST_FIXTURES) / "scenes" / "engine";

class SceneFileTest : public ::testing::Test {
protected:
    SceneFileTest() {
        engine.SetSceneDirectory(kScenes);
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
    EXPECT_NEAR(panel->Get<SpriteImage>()->color.a, 128.0f / 255.0f, 1e-6f);

    auto* probe = panel->Get<SceneProbe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->count, 3);
    EXPECT_FLOAT_EQ(probe->ratio, 0.25f);
    EXPECT_EQ(probe->names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(probe->tint, Color(1, 0, 0, 1));
    SceneObject* title = panel->Find("Title");
    ASSERT_NE(title, nullptr);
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
    engine.Frame(1.0f / 60.0f);
    SceneObject* resume = engine.FindPath("Canvas/Panel/Resume");
    ASSERT_NE(resume, nullptr);
    const Vec2 at = engine.ScreenPositionOf(*resume);
    engine.QueuePointerDown(at);
    engine.QueuePointerUp(at);
    engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(engine.FindPath("Canvas/Panel")->Get<SceneProbe>()->count, 5);
}

TEST_F(SceneFileTest, BadFilesFailWithTheFileAndTheLineOrObject) {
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
            engine.LoadScene(c.scene, true);
            ADD_FAILURE() << c.scene << " loaded";
        } catch (const LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        EXPECT_EQ(engine.FindScene(c.scene), nullptr) << "a half-built scene stayed: " << c.scene;
    }
}

TEST(SceneFileKeys, AMisspelledKeyFailsTheLoadNamingItAndItsPlace) {
    RegisterEngineComponents(CATCROWD_SOURCE_ASSETS);
    const SceneFileReader reader([](const std::string&) { return true; });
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
    const std::string known = object(
        R"("tag": "t", "comment": "", "components": [{"type": "AudioChannel", "clip": "sounds/x", )"
        R"("volume": 0.5, "loop": true}, {"type": "SpriteImage", "sprite": "img/x"}])");
    EXPECT_EQ(reader.ReadText(known, "Keys.json").size(), 1u);
}

TEST_F(SceneFileTest, AsyncLoadReportsProgressAndHoldsActivation) {
    engine.LoadScene("Menu");
    auto op = engine.LoadSceneAsync("Second", true);
    op->SetAllowActivation(false);
    EXPECT_FLOAT_EQ(op->Progress(), 0.0f);
    engine.Frame(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    for (int i = 0; i < 5; ++i) {
        engine.Frame(1.0f / 60.0f);
    }
    EXPECT_FALSE(op->Done());
    EXPECT_EQ(engine.FindWithTag("second"), nullptr);
    bool completed = false;
    op->OnCompleted([&completed] { completed = true; });
    op->SetAllowActivation(true);
    engine.Frame(1.0f / 60.0f);
    EXPECT_TRUE(op->Done());
    EXPECT_TRUE(completed);
    EXPECT_FLOAT_EQ(op->Progress(), 1.0f);
    ASSERT_NE(engine.FindWithTag("second"), nullptr);
    EXPECT_EQ(engine.ActiveScene()->Name(), "Menu");  // additive loads keep the active scene
    EXPECT_TRUE(engine.SetActiveScene("Second"));
    SceneObject* made = engine.CreateObject("made");
    EXPECT_EQ(made->GetScene()->Name(), "Second");

    Ref<SceneObject> root(engine.FindWithTag("second"));
    auto unload = engine.UnloadSceneAsync("Second");
    engine.Frame(1.0f / 60.0f);
    EXPECT_TRUE(unload->Done());
    EXPECT_FALSE(root);
    EXPECT_EQ(engine.FindScene("Second"), nullptr);
    EXPECT_EQ(engine.ActiveScene()->Name(), "Menu");
}

TEST_F(SceneFileTest, AsyncLoadFailureIsReportedNotHalfBuilt) {
    std::string reported;
    engine.SetLoadFailureHandler([&reported](const std::string& e) { reported = e; });
    auto op = engine.LoadSceneAsync("UnknownField", true);
    engine.Frame(1.0f / 60.0f);
    EXPECT_TRUE(op->Failed());
    EXPECT_NE(reported.find("UnknownField.json"), std::string::npos);
    EXPECT_EQ(engine.FindScene("UnknownField"), nullptr);
}

}  // namespace
}  // namespace cc
