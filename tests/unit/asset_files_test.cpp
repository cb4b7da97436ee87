/*
 * Checks the shipped scene, animation and picture assets against what the game code expects to
 * find in them. The fixtures build on one another: AssetFiles registers the behaviours and the
 * sound check, RootScene reads the "SceneManager" scene and finds its one RootUIManager,
 * StageScenes reads stage scenes beside it, and PlayArea adds an Engine holding only a camera and
 * a spawn manager. Free functions walk the loaded trees, read registered fields by name and turn
 * pictures and hit areas into world boxes, which the tests compare. The pointers they return are
 * borrowed, so the trees have to outlive them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_registration.hpp"
#include "core/clicked.hpp"
#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/timer.hpp"
#include "media/audio_manager.hpp"
#include "media/game_sounds.hpp"
#include "platform/animation_controller.hpp"
#include "platform/animation_player.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/engine_components.hpp"
#include "platform/registry.hpp"
#include "platform/resources.hpp"
#include "platform/scene.hpp"
#include "platform/services.hpp"
#include "platform/sound_library.hpp"
#include "root/root_ui_manager.hpp"
#include "root/stage_table.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;

// Root of the asset tree, given to the compiler as a macro. The scene, animation and picture paths
// used below are all built from it.
const fs::path kAssets{CATCROWD_SOURCE_ASSETS};
using Trees = std::vector<std::shared_ptr<SceneObject>>;

// Looks at the one folder without going into subfolders. A folder that does not exist makes
// directory_iterator throw, which fails the calling test.
std::vector<fs::path> JsonFilesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".json") {
            files.push_back(entry.path());
        }
    }
    // directory_iterator gives entries in no fixed order, so sorting keeps the order of failures
    // the same from one machine to the next.
    std::sort(files.begin(), files.end());
    return files;
}

// Visits a parent before its children and the children in their stored order. ActiveSelf is not
// looked at, so hidden branches are visited as well.
void Walk(SceneObject& object, const std::function<void(SceneObject&)>& visit) {
    visit(object);
    for (const auto& child : object.Children()) {
        Walk(*child, visit);
    }
}

// Flattens the trees in walk order, so front() on a list built from this result is the first match
// from the top of the scene. The pointers are valid only while the caller keeps the trees.
std::vector<SceneObject*> AllObjects(const Trees& trees) {
    std::vector<SceneObject*> all;
    for (const auto& root : trees) {
        Walk(*root, [&all](SceneObject& o) { all.push_back(&o); });
    }
    return all;
}

// Collects with GetAll rather than Get, so two components of one type on the same object count as
// two. That is what lets a size check of 1 catch a doubled manager.
template <class T>
std::vector<T*> AllComponents(const Trees& trees) {
    std::vector<T*> found;
    for (SceneObject* o : AllObjects(trees)) {
        for (T* c : o->GetAll<T>()) {
            found.push_back(c);
        }
    }
    return found;
}

// Finds hidden objects too, unlike the game's own tag look-up. A hit here therefore proves only
// that the tag exists; whether the game could find it has to be checked through ActiveSelf up to
// the root.
std::vector<SceneObject*> Tagged(const Trees& trees, const std::string& tag) {
    std::vector<SceneObject*> found;
    for (SceneObject* o : AllObjects(trees)) {
        if (o->CompareTag(tag)) {
            found.push_back(o);
        }
    }
    return found;
}

// A registered field of a behaviour, as the runner and the tests read it.
FieldValue ReadField(const Behaviour& behaviour, const std::string& field) {
    // A name that is not registered gives a default FieldValue instead of an error, so a renamed
    // field looks like an unset one to the tests.
    const FieldInfo* info = behaviour.Type()->FindField(field);
    return info != nullptr ? info->read(behaviour) : FieldValue{};
}

// Starts at the parent, so the object's own flag does not count: a shown object below a hidden one
// gives true, and a hidden object below shown ones gives false.
bool UnderHiddenParent(const SceneObject& o) {
    for (const SceneObject* p = o.Parent(); p != nullptr; p = p->Parent()) {
        if (!p->ActiveSelf()) {
            return true;
        }
    }
    return false;
}

SceneObject* ObjectField(const Behaviour& behaviour, const std::string& field) {
    return ReadField(behaviour, field).object;
}

// The width and height that an SVG picture has when it is loaded without a size.
std::optional<Vec2> NaturalSize(const std::string& sprite) {
    // Dropping the first four characters removes "img/", so "img/background_Chaos" becomes
    // background_Chaos.svg in the img folder. A sprite name shorter than four characters makes
    // substr throw.
    std::ifstream in(kAssets / "img" / (sprite.substr(4) + ".svg"));
    std::string head(1024, '\0');
    // Reads at most the first 1024 bytes. A shorter file leaves zero bytes at the end, and a file
    // that cannot be opened leaves nothing but zeros, so no pattern matches and the result is
    // nullopt.
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // Only the text before the first '>' is searched, so the width and height of shapes further
    // down cannot be taken for the picture's own. Both values must stand in the first tag of the
    // file. With no '>' in the part read, the whole part is searched.
    const std::string svg = head.substr(0, head.find('>'));
    std::smatch width;
    std::smatch height;
    // The leading \s keeps "stroke-width" from matching as "width". Only digits and dots are
    // captured, so a unit is ignored and "120px" gives 120.
    if (!std::regex_search(svg, width, std::regex(R"(\swidth="([0-9.]+))")) ||
        !std::regex_search(svg, height, std::regex(R"(\sheight="([0-9.]+))"))) {
        return std::nullopt;
    }
    return Vec2{std::stof(width[1].str()), std::stof(height[1].str())};
}

// An axis-aligned rectangle with y pointing up, so bottom is the smaller y value. The helpers
// below fill it with world coordinates.
struct Box {
    float left = 0.0f;
    float bottom = 0.0f;
    float right = 0.0f;
    float top = 0.0f;

    // The slack absorbs rounding from the transforms: with left at -0.5, an inner left of -0.50005
    // still counts as inside, because it is out by less than 0.0001. Boxes that share an edge
    // therefore contain each other.
    bool Contains(const Box& inner, float slack = 1e-4f) const {
        return inner.left >= left - slack && inner.right <= right + slack &&
               inner.bottom >= bottom - slack && inner.top <= top + slack;
    }
    float Width() const { return right - left; }
    float Height() const { return top - bottom; }
    // Each side moved out by `fraction` of the box's width or height.
    Box Grown(const float fraction) const {
        // Both sides move, so the width grows by twice the fraction: a box 2 wide grown by 0.2
        // moves each side out by 0.4 and ends 2.8 wide.
        const float dx = Width() * fraction;
        const float dy = Height() * fraction;
        return {left - dx, bottom - dy, right + dx, top + dy};
    }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "[" << b.left << ", " << b.bottom << " .. " << b.right << ", " << b.top << "]";
}

// The world rectangle of a local rectangle centred at `offset`.
Box WorldBox(const SceneObject& o, const Vec2& size, const Vec2& offset = {}) {
    // Starts inside out, so the first corner replaces all four sides. This holds for coordinates
    // within a thousand million units of the origin.
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    // All four corners go through the transform, and the extremes are kept, so a turned object
    // gets its bounding box: a unit square turned by 45 degrees gives a box about 1.41 wide.
    for (const float sx : {-0.5f, 0.5f}) {
        for (const float sy : {-0.5f, 0.5f}) {
            const Vec3 p = o.TransformPoint({offset.x + size.x * sx, offset.y + size.y * sy, 0.0f});
            box.left = std::min(box.left, p.x);
            box.right = std::max(box.right, p.x);
            box.bottom = std::min(box.bottom, p.y);
            box.top = std::max(box.top, p.y);
        }
    }
    return box;
}

// Where the picture is drawn: the layout rectangle, fitted to the picture's shape.
Box VisibleBox(const SceneObject& o) {
    const SpriteImage* image = o.Get<SpriteImage>();
    // The layout size stands unless the object has an image that keeps its aspect and whose
    // natural size can be read. A picture without a readable size is thus treated as filling its
    // rectangle.
    Vec2 size = o.Size();
    const std::optional<Vec2> natural =
        image != nullptr ? NaturalSize(image->sprite) : std::nullopt;
    if (natural && image->preserveAspect) {
        // The smaller ratio makes the whole picture fit. A 100 by 100 picture in a 300 by 200
        // rectangle gives ratios 3 and 2, so it is drawn 200 by 200 and leaves 50 free on the left
        // and on the right.
        const float fit = std::min(size.x / natural->x, size.y / natural->y);
        size = {natural->x * fit, natural->y * fit};
    }
    return WorldBox(o, size);
}

Box HitBox(const SceneObject& o) {
    const HitArea* area = o.Get<HitArea>();
    // Fewer than three points enclose no area, so the box of the hit area is used instead. The
    // object must carry a HitArea, since the pointer is used without a check.
    if (area->polygon.size() < 3) {
        return WorldBox(o, area->boxSize, area->offset);
    }
    Box box{1e9f, 1e9f, -1e9f, -1e9f};
    // Gives the bounding box of the polygon, not its outline. Containment checks on the result
    // compare extents only, so a notch in the polygon does not show up in them.
    for (const Vec2& p : area->polygon) {
        const Vec3 w = o.TransformPoint({p.x + area->offset.x, p.y + area->offset.y, 0.0f});
        box = {std::min(box.left, w.x), std::min(box.bottom, w.y), std::max(box.right, w.x),
               std::max(box.top, w.y)};
    }
    return box;
}

// The release box of RootUIManager.TouchEffectController for a cat placed under the stage canvas.
Box ReleaseBox(const SceneObject& cat) {
    const Vec3 c = cat.Position();
    const Vec2 size = cat.Size();
    const Vec3 s = cat.LocalScale();
    // Works from the local scale and the fixed factor 0.04 rather than through TransformPoint, so
    // it fits only a cat placed directly under the canvas, and it ignores rotation. A size of 100
    // at local scale 1 gives a half width of 100 * 0.04 * 0.5 = 2 world units.
    const float halfW = size.x * s.x * 0.04f * 0.5f;
    const float halfH = size.y * s.y * 0.04f * 0.5f;
    return {c.x - halfW, c.y - halfH, c.x + halfW, c.y + halfH};
}

class AssetFiles : public ::testing::Test {
protected:
    // GoogleTest calls this once for each test suite, and the derived fixtures inherit it, so both
    // registrations run again for RootScene, StageScenes and PlayArea in the same process and have
    // to put up with that.
    static void SetUpTestSuite() {
        RegisterGameBehaviours();
        RegisterEngineComponents(kAssets);
    }

    // The synthesised clips have no files of their own: the game's check asks its sound library.
    AssetFiles() {
        // A sound path counts as present when the library can give a length for it. The lambda
        // captures this fixture and uses `sounds`, which is already built when the constructor
        // body runs.
        resources.SetSoundCheck(
            [this](const std::string& path) { return sounds.ClipLength(path).has_value(); });
    }

    // Takes the bare scene name, so "SceneManager" reads scenes/SceneManager.json. A LoadError is
    // not caught here and fails the test that asked for the scene.
    Trees Read(const std::string& scene) const {
        const SceneFileReader reader(ResourceExists);
        return reader.ReadFile(kAssets / "scenes" / (scene + ".json"));
    }

    Resources resources{kAssets};
    // Has to stay above `sounds`: members are built in the order they are declared, and `sounds`
    // takes the path of this folder. The reverse order on destruction also keeps the folder until
    // the library is gone.
    test::TempFolder cache;
    SoundLibrary sounds{GameSounds(), cache.Path(), kAssets, std::nullopt};
};

// ---------------------------------------------------------------- every file loads

TEST_F(AssetFiles, EverySceneFileLoads) {
    const std::vector<fs::path> files = JsonFilesIn(kAssets / "scenes");
    // Without this check an empty folder would pass, because the loop would have nothing to
    // examine.
    ASSERT_FALSE(files.empty());
    const SceneFileReader reader(ResourceExists);
    for (const fs::path& file : files) {
        // Catching the error for each file lets the loop go on, so one run reports every scene
        // that does not load.
        try {
            const Trees trees = reader.ReadFile(file);
            // The scene file "templates" is the one that may load with no root objects.
            EXPECT_TRUE(file.stem() == "templates" || !trees.empty()) << file << " has no objects";
        } catch (const LoadError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(AssetFiles, EveryAnimationFileLoadsAndShowsExistingPictures) {
    const std::vector<fs::path> files = JsonFilesIn(kAssets / "animation");
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        std::string error;
        const std::optional<AnimationController> controller = LoadControllerFile(file, error);
        if (!controller) {
            ADD_FAILURE() << error;
            continue;
        }
        for (const AnimationState& state : controller->States()) {
            // A state can name pictures in two places, its own frame list and the sprite keys of
            // its tracks. Both are gathered into one list so that the same existence check covers
            // them.
            std::vector<std::string> sprites = state.frames;
            for (const AnimationTrack& track : state.tracks) {
                for (const SpriteKey& key : track.spriteKeys) {
                    sprites.push_back(key.sprite);
                }
            }
            for (const std::string& sprite : sprites) {
                EXPECT_TRUE(ResourceExists(sprite))
                    << file.filename() << " state " << state.name << " shows a missing " << sprite;
            }
        }
    }
}

// ---------------------------------------------------------------- animation vocabulary

std::shared_ptr<const AnimationController> Controller(const std::string& path) {
    std::string error;
    auto controller = LoadController(kAssets, path, error);
    // An EXPECT, because a fatal assertion cannot be used in a function that returns a value.
    // Callers have to stop on null themselves before they use the result.
    EXPECT_NE(controller, nullptr) << error;
    return controller;
}

// Where a trigger leads from a state, or -1 when no transition takes it there.
int TargetOf(const AnimationController& controller, const int state, const std::string& trigger) {
    // Just the one given trigger is set for the match. State indices start at 0, so -1 cannot be
    // mistaken for a target.
    const AnimationTransition* t = controller.MatchTrigger(state, TriggerSet{trigger});
    return t != nullptr ? t->to : -1;
}

// Follows the exits of non-looping states; the state it rests in.
std::string RestingState(const AnimationController& controller, int state) {
    // A chain of exits that repeats no state has at most as many states as the controller, so
    // still moving after that many steps means a cycle. Two states that exit to each other use up
    // both steps and end at the last line, whose text is no state name and so fails the caller's
    // comparison.
    for (size_t step = 0; step < controller.States().size(); ++step) {
        const AnimationState& s = controller.State(state);
        if (s.loop || s.exitState < 0) {
            return s.name;
        }
        state = s.exitState;
    }
    return "(a cycle of exits)";
}

struct CatController {
    std::string path;
    std::string catKey;  // pictures "img/cat_<key>_..."
};

std::vector<CatController> CatControllers() {
    std::vector<CatController> list;
    for (const StageInfo& stage : kStages) {
        const std::string name(stage.name);
        // The stage "Twins" has two cats and so two controllers: animation/Twins must show the
        // Twins_A pictures, and animation/4_2, added after the loop, the Twins_B ones. For the
        // other stages the stage name is also the picture key.
        list.push_back({"animation/" + name, name == "Twins" ? "Twins_A" : name});
    }
    list.push_back({"animation/4_2", "Twins_B"});
    list.push_back({"animation/catGOD", "catGOD"});
    return list;
}

TEST_F(AssetFiles, CatControllersTakeEveryPoseFromEveryStateAndShowTheirOwnCat) {
    const std::array<std::string, 4> poses{"Origin", "cat_tail_down", "cat_sit", "cat_leg_up"};
    for (const CatController& entry : CatControllers()) {
        SCOPED_TRACE(entry.path);
        const auto controller = Controller(entry.path);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->State(controller->DefaultState()).name, "Origin");
        for (const std::string& pose : poses) {
            // Each pose name serves both as a trigger and as the name of the state it leads to, so
            // the target can be looked up by the trigger's own name.
            const int target = controller->FindState(pose);
            ASSERT_GE(target, 0) << "no state " << pose;
            // The pose's own state is included, so a repeated trigger must also find a transition
            // back to the same state. With four poses and ten states this makes 40 checks.
            for (size_t s = 0; s < controller->States().size(); ++s) {
                EXPECT_EQ(TargetOf(*controller, static_cast<int>(s), pose), target)
                    << "trigger " << pose << " from "
                    << controller->State(static_cast<int>(s)).name;
            }
        }
        // These triggers need only appear somewhere in the controller. Of the four, just "inGame"
        // is followed further, from the state "Origin".
        for (const char* trigger : {"cat_ready", "cat_move", "inGame", "pause"}) {
            EXPECT_TRUE(controller->UsesTrigger(trigger)) << "no trigger " << trigger;
        }
        const int origin = controller->FindState("Origin");
        const int entrance = TargetOf(*controller, origin, "inGame");
        ASSERT_GE(entrance, 0);
        // A looping entrance would rest in itself, and RestingState would return its name instead
        // of "Origin".
        EXPECT_FALSE(controller->State(entrance).loop);
        EXPECT_EQ(RestingState(*controller, entrance), "Origin")
            << "the entrance must end standing";
        const std::string own = "img/cat_" + entry.catKey + "_";
        for (const AnimationState& state : controller->States()) {
            for (const std::string& frame : state.frames) {
                // rfind with position 0 tests for a prefix. The underscore at the end of the
                // prefix keeps a key from matching a longer one that starts the same way. Only
                // frame lists are checked here, not sprite keys in tracks.
                EXPECT_EQ(frame.rfind(own, 0), 0u) << state.name << " shows " << frame;
            }
        }
    }
}

TEST_F(AssetFiles, FlyingCatsGiveTheirEyeLayerAPictureInEveryState) {
    for (const StageInfo& stage : kStages) {
        if (stage.catTemplate != CatTemplate::FlyingCat) {
            continue;
        }
        const auto controller = Controller("animation/" + std::string(stage.name));
        ASSERT_NE(controller, nullptr);
        for (const AnimationState& state : controller->States()) {
            // Every state needs a track of its own that sets the eye's sprite. A track that only
            // moves or scales the eye does not count.
            const bool eye =
                std::any_of(state.tracks.begin(), state.tracks.end(), [](const auto& t) {
                    return t.target == "eye" && t.property == TrackProperty::Sprite;
                });
            EXPECT_TRUE(eye) << stage.name << " state " << state.name;
        }
    }
}

TEST_F(AssetFiles, FigureControllersTakeTheTriggersTheGameFires) {
    // For each controller, the triggers that must find a transition from every one of its states.
    // Only that a transition exists is checked, not where it leads.
    const std::map<std::string, std::vector<std::string>> figures{
        {"animation/LevelCat", {"sleep", "idle"}},
        {"animation/ZiDa", {"dance", "walk", "idle", "fullSit"}},
        {"animation/Twins_together", {"pause", "walk"}},
        {"animation/DanceDance_menu", {"pause", "walk"}},
        {"animation/catGOD", {"walk", "idle"}},
    };
    for (const auto& [path, triggers] : figures) {
        const auto controller = Controller(path);
        ASSERT_NE(controller, nullptr) << path;
        for (const std::string& trigger : triggers) {
            for (size_t s = 0; s < controller->States().size(); ++s) {
                EXPECT_GE(TargetOf(*controller, static_cast<int>(s), trigger), 0)
                    << path << ": " << trigger << " from "
                    << controller->State(static_cast<int>(s)).name;
            }
        }
    }
}

// ---------------------------------------------------------------- the root scene

class RootScene : public AssetFiles {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests of this fixture can
    // use `ui` without a null check. Each test reads the scene afresh, so changes to the trees do
    // not carry over.
    void SetUp() override {
        trees = Read("SceneManager");
        const std::vector<RootUIManager*> managers = AllComponents<RootUIManager>(trees);
        ASSERT_EQ(managers.size(), 1u);
        ui = managers.front();
    }

    SceneObject* Field(const std::string& name) const { return ObjectField(*ui, name); }

    Trees trees;
    // Points into `trees` and is valid only as long as they are.
    RootUIManager* ui = nullptr;
};

TEST_F(RootScene, HoldsEachManagerOnceAndOneMainCamera) {
    for (const char* type : {"RootUIManager", "RootSpawnManager", "AudioManager",
                             "LocalizationManager", "AnalyticsManager"}) {
        // Counts the objects that have the type, looked up by its registered name, so none of
        // these classes has to be named as a C++ type here.
        size_t count = 0;
        for (SceneObject* o : AllObjects(trees)) {
            count += o->GetByTypeName(type) != nullptr ? 1 : 0;
        }
        EXPECT_EQ(count, 1u) << type;
    }
    const std::vector<SceneObject*> cameras = Tagged(trees, "MainCamera");
    ASSERT_EQ(cameras.size(), 1u);
    EXPECT_NE(cameras.front()->Get<Camera>(), nullptr);
    EXPECT_EQ(ObjectField(*ui, "audioManager"),
              AllComponents<AudioManager>(trees).front()->OwnerPtr());
}

// Tags found by the game. A tag look-up finds active objects only, so every object from the
// tagged one up to its root must be shown, except those that the game shows before it looks.
TEST_F(RootScene, TaggedObjectsAreThereAndShownWhenLookedUp) {
    struct TagCase {
        std::string tag;
        // Names of the objects that may be hidden in the file, because the game shows them before
        // it looks the tag up. They can be the tagged object itself or any of its ancestors.
        std::set<std::string> shownFirst;
    };
    const std::vector<TagCase> cases{
        {"MainCamera", {}},
        {"transitionPanelCanvas", {}},
        {"fakebackground_dirt_pattern", {"FakeBackground"}},
        {"warningPanelCanvas", {}},
        {"warningPanel", {"WarningPanel"}},
        {"timer", {"InGameUI", "Timer"}},
        {"noti_zida", {"InGameUI"}},
        {"noti_path", {"InGameUI"}},
        {"noti_GOD", {"InGameUI"}},
        {"dot", {"InGameUI"}},
        {"btn_hint", {"InGameUI"}},
        {"btn_pause", {"InGameUI"}},
        {"btnTranslate", {}},
        {"translateLabel", {}},
        {"gameOverTitle", {}},
        {"resultText", {}},
        {"talkingCat", {}},
        {"catName", {}},
        {"pauseBtnLayout", {}},
        {"gameOverBtnLayout", {"gameOverBtnLayout"}},
        {"RestartBtn", {"gameOverBtnLayout"}},
        {"levelCompleteMainMenu", {"LevelCompleteBtns"}},
        {"ZiDaAndCat", {}},
        {"BackgroundImg", {}},
        {"BackgroundImg_battle", {}},
        {"rewardBtn", {}},
        {"kukuathome", {}},
        {"LocalizationLoading", {}},
    };
    for (const TagCase& c : cases) {
        const std::vector<SceneObject*> found = Tagged(trees, c.tag);
        ASSERT_FALSE(found.empty()) << "nothing tagged " << c.tag;
        // Follows the first tagged object up to its root. For "timer" the hidden objects
        // "InGameUI" and "Timer" are excused, but any other hidden ancestor fails, since one is
        // enough to make the look-up miss. Further objects with the same tag are not examined.
        for (const SceneObject* o = found.front(); o != nullptr; o = o->Parent()) {
            EXPECT_TRUE(o->ActiveSelf() || c.shownFirst.contains(o->Name()))
                << c.tag << ": " << o->PathName() << " is hidden when the game looks it up";
        }
    }
    // The notification strip indexes its dots by score / 5, from 0 to 50.
    EXPECT_EQ(Tagged(trees, "dot").size(), 11u);
    EXPECT_EQ(Tagged(trees, "fakebackground_dirt_pattern").front()->Parent()->Name(),
              "FakeBackground");
}

TEST_F(RootScene, ChildPathsExistBelowTheObjectsTheCodeStartsFrom) {
    SceneObject* inStage = ui->InStageInterface();
    ASSERT_NE(inStage, nullptr);
    SceneObject* timer = inStage->Find("inGameBottomUI/Timer");
    ASSERT_NE(timer, nullptr);
    // The timer is reached both by path and through the manager's field, and both ways must end at
    // the same component, or one part of the game would drive a timer that another part never
    // reads.
    EXPECT_EQ(timer->Get<Timer>(), ReadField(*ui, "timerControl").object->Get<Timer>());

    struct PathCase {
        SceneObject* base;
        std::string path;
    };
    SceneObject* notification = Field("inGameNotification");
    // Must come before the list below, because building the list already calls Parent() on this
    // object.
    ASSERT_NE(notification, nullptr);
    const std::vector<PathCase> cases{
        {inStage, "path/cat"},
        {inStage, "InGameNoti"},
        {notification->Parent(), "path"},
        {notification, "desc"},
        {notification, "heartGroup"},
        {notification, "cat"},
        {notification, "cat_twins"},
        {notification, "cat_vertical"},
        {notification, "cat_chaos"},
        {notification, "highscore"},
        {Field("levelTransition"), "LevelCat"},
        {Field("gameOverUnlockImg"), "body"},
        {Field("gameOverUnlockImg"), "eye"},
        {Field("gamePanel"), "translate"},
        {Field("gamePanel"), "pauseBtnLayout/Restart"},
        {Field("gamePanel"), "gameOverBtnLayout/ReviveHighlight"},
        {Field("gamePanel"), "LevelCompleteBtns"},
        {Field("gamePanel"), "highlight"},
        {Tagged(trees, "transitionPanelCanvas").front(), "FakeBackground"},
        {Tagged(trees, "warningPanelCanvas").front(), "WarningPanel"},
        {Field("menus"), "PlayBarInBattle/play"},
        {Field("menus"), "PlayBarInBattle/tutorial"},
        {Field("menus"), "reward"},
        {Field("menus"), "UI/churus/churus_count"},
        {Field("menus"), "UI/catnips/catnips_count"},
        {Field("menus"), "UI/catscounter/catscounter"},
        {Field("topBackground"), "background"},
        {Field("topBackground"), "background_battle"},
        {Field("homeMenu"), "BottomUI"},
        {Field("homeMenu"), "blackScreen"},
        {Field("homeMenu"), "ZiDa/emojiBubble/emoji"},
        {Field("homeMenu"), "ZiDa/emojiBubble/guide"},
        {Field("homeMenu"), "BottomUI/battleBtn/guidePointer/arrow"},
        {Field("homeBattle"), "title"},
        {Field("homeBattle"), "stage_curtain"},
        {Field("chatInBattleCat"), "chat_cat_inbattle"},
        {Field("chatInBattleZiDa"), "chat_zida_inbattle"},
    };
    for (const PathCase& c : cases) {
        // A field that is not set reaches this point as a null base, so the path is printed to
        // show which case it was.
        ASSERT_NE(c.base, nullptr) << c.path;
        EXPECT_NE(c.base->Find(c.path), nullptr) << c.base->PathName() << " has no " << c.path;
    }
    EXPECT_EQ(inStage->Find("InGameNoti"), notification);
    // Children reached by index make sibling order part of the scene's contract: putting an object
    // in front of "PlayBarInBattle" fails here although every path above still resolves.
    EXPECT_EQ(Field("menus")->Child(2)->Name(), "PlayBarInBattle");
    SceneObject* homeMenu = Field("homeMenu");
    // Each count is asserted before the next line goes one level deeper, so a menu with too few
    // children ends the test instead of being indexed past its end.
    ASSERT_GE(homeMenu->ChildCount(), 2u);
    ASSERT_GE(homeMenu->Child(1)->ChildCount(), 3u);
    EXPECT_GE(homeMenu->Child(1)->Child(2)->ChildCount(), 1u) << "MenuSelection hides child 1/2/0";
    EXPECT_EQ(Field("playName")->Parent(), Field("sceneNameRect"));
}

TEST_F(RootScene, PanelButtonsCarryTheRoutedNamesAndBindings) {
    struct ButtonCase {
        std::string path;  // below the manager's object; the last name is the one routed by
        std::string operation;
    };
    const std::string panel = "GamePanelCanvas/gamePanel/";
    const std::vector<ButtonCase> cases{
        {"InGameUI/topBar/btnPause", "PausePressed"},
        {"InGameUI/topBar/btnHint", "Hint"},
        {panel + "pauseBtnLayout/Resume", "Resume"},
        {panel + "pauseBtnLayout/Restart", "Restart"},
        {panel + "pauseBtnLayout/MainMenu", "MainMenu"},
        {panel + "gameOverBtnLayout/Revive", "Revive"},
        {panel + "gameOverBtnLayout/Restart", "Restart"},
        {panel + "gameOverBtnLayout/MainMenu", "MainMenu"},
        {panel + "LevelCompleteBtns/MainMenu", "MainMenu"},
    };
    for (const ButtonCase& c : cases) {
        const SceneObject* o = ui->Object().Find(c.path);
        ASSERT_NE(o, nullptr) << c.path;
        const ButtonControl* control = o->Get<ButtonControl>();
        ASSERT_NE(control, nullptr) << c.path;
        // With exactly one binding, the two checks on front() describe everything the click calls.
        // A second binding would run another operation on the same press.
        ASSERT_EQ(control->onClick.size(), 1u) << c.path;
        EXPECT_EQ(control->onClick.front().behaviour, "RootUIManager") << c.path;
        EXPECT_EQ(control->onClick.front().operation, c.operation) << c.path;
    }
    EXPECT_EQ(Field("pauseBtn"), ui->Object().Find("InGameUI/topBar/btnPause"));
    EXPECT_EQ(Field("hintBtn"), ui->Object().Find("InGameUI/topBar/btnHint"));
    EXPECT_EQ(Field("reviveBtn"), ui->Object().Find(panel + "gameOverBtnLayout/Revive"));
    // Where the game puts the bouncing buttons back.
    EXPECT_FLOAT_EQ(Field("hintBtn")->LocalPosition().y, 0.0f);
    EXPECT_FLOAT_EQ(Field("reviveBtn")->LocalPosition().y,
                    Tagged(trees, "RestartBtn").front()->LocalPosition().y);
}

// The loading scene fades the home menus in through the canvas group of "AllObjects"; the root
// scene opened on its own (tests, --stage) shows them at once.
TEST_F(RootScene, TheMenusFadeInUnderAllObjectsAndEveryLabelFollowsTheLanguage) {
    const std::vector<SceneObject*> loading = Tagged(trees, "LocalizationLoading");
    ASSERT_EQ(loading.size(), 1u);
    EXPECT_NE(loading.front()->GetByTypeName("LocalizationLoading"), nullptr);
    SceneObject* allObjects = loading.front()->Find("AllObjects");
    ASSERT_NE(allObjects, nullptr);
    const CanvasGroup* group = allObjects->Get<CanvasGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->alpha, 1.0f);
    // The menus must sit directly under the object with the canvas group, because a group's alpha
    // reaches only what is below it.
    EXPECT_EQ(Field("menus")->Parent(), allObjects);
    EXPECT_EQ(ui->InStageInterface()->Name(), "InGameUI");
    for (SceneObject* o : AllObjects(trees)) {
        if (o->Get<TextLabel>() != nullptr) {
            EXPECT_NE(o->GetByTypeName("LocalizedText"), nullptr)
                << o->PathName() << " keeps the scene's font and sizes in every language";
        }
    }
}

TEST_F(RootScene, EveryReferenceOfTheManagerIsSet) {
    // Set at run time: the open play menu's cat and the extra panel that is open.
    const std::set<std::string> runTime{"selectedCat", "extraPanel"};
    // Goes through the registered fields rather than a list of names, so a reference added to the
    // manager later is checked without a change here.
    for (const FieldInfo& field : ui->Type()->fields) {
        const FieldValue value = field.read(*ui);
        if (value.kind == FieldValue::Kind::Object) {
            // Works in both directions: a field named in `runTime` must be null in the scene, and
            // every other object field must be set. A "selectedCat" saved into the scene therefore
            // fails just as a forgotten reference does.
            EXPECT_EQ(value.object == nullptr, runTime.contains(field.name)) << field.name;
        }
        if (value.kind == FieldValue::Kind::List) {
            // An empty list passes this loop, which is why the size of menuList is asserted
            // separately below.
            for (const FieldValue& item : value.items) {
                EXPECT_NE(item.object, nullptr) << field.name;
            }
        }
    }
    const FieldValue menuList = ReadField(*ui, "menuList");
    ASSERT_EQ(menuList.items.size(), 10u);
    for (const FieldValue& item : menuList.items) {
        ASSERT_NE(item.object, nullptr);
        // The tag of a menu entry has to be a stage name, and the next check ties the object's
        // name to it, so either of them leads to the same stage.
        EXPECT_TRUE(IsStageName(item.object->Tag())) << item.object->PathName();
        EXPECT_EQ(item.object->Name(), item.object->Tag());
    }
}

TEST_F(RootScene, SoundTableHasItsNineteenEntriesInTheirPlaces) {
    const AudioManager* table = AllComponents<AudioManager>(trees).front();
    // Fatal, because the lines below index fixed places up to 17. Entries are found by position,
    // so inserting one in the middle shifts all that follow.
    ASSERT_EQ(table->sounds.size(), 19u);
    EXPECT_EQ(table->sounds[0].name, "BGM_home");
    EXPECT_EQ(table->sounds[1].name, "BGM_battle");
    // Index 17 is the one place that no part plays by index, so the named whoosh can sit there.
    EXPECT_EQ(table->sounds[17].name, "transition");
    // The places whose sounds must repeat. The comparison in the loop is an equality, so an entry
    // outside this set fails if it is marked as looping.
    const std::set<size_t> loops{0, 1, 7, 9};
    std::set<std::string> names;
    for (size_t i = 0; i < table->sounds.size(); ++i) {
        const Sound& s = table->sounds[i];
        // insert gives false when the name is already in the set, which would leave a look-up by
        // name with two candidates.
        EXPECT_TRUE(names.insert(s.name).second) << "a second entry named " << s.name;
        EXPECT_FALSE(s.clip.empty()) << i;
        EXPECT_EQ(s.loop, loops.contains(i)) << i << " " << s.name;
        EXPECT_GT(s.volume, 0.0f) << i;
    }
}

TEST_F(RootScene, BannerAndPanelSitAboveTheStageInterfaceAndWaitAboveTheScreen) {
    // Climbs from the object itself to the nearest canvas and takes that one's order, so a nested
    // canvas counts before the root canvas above it. With no canvas on the way the failure is
    // recorded and 0 is returned only to finish the call.
    const auto sortOrder = [](const SceneObject* o) {
        for (; o != nullptr; o = o->Parent()) {
            if (const Canvas* canvas = o->Get<Canvas>()) {
                return canvas->sortOrder;
            }
        }
        ADD_FAILURE() << "not under a canvas";
        return 0;
    };
    SceneObject* banner = Field("levelTransition");
    SceneObject* panel = Field("gamePanel");
    const int stageUi = sortOrder(ui->InStageInterface());
    EXPECT_GT(sortOrder(banner), stageUi);
    EXPECT_GT(sortOrder(panel), stageUi);
    EXPECT_GT(sortOrder(banner), sortOrder(Tagged(trees, "transitionPanelCanvas").front()))
        << "the banner drops over the cover of a restart";
    EXPECT_FLOAT_EQ(banner->LocalPosition().y, 1920.0f);
    EXPECT_FLOAT_EQ(panel->LocalPosition().y, 1920.0f);
    // Together with the next check this asks for a nested canvas: the banner's parent carries a
    // Canvas and has a parent of its own.
    EXPECT_NE(banner->Parent()->Get<Canvas>(), nullptr);
    EXPECT_NE(banner->Parent()->Parent(), nullptr)
        << "a root canvas would be laid out anew each frame";
}

// ---------------------------------------------------------------- templates and the stages

struct StageScene {
    // Kept together with `manager`, which points into these trees. Moving or copying the struct
    // keeps that pointer valid, because the vector holds shared pointers to the objects.
    Trees trees;
    InGameManager* manager = nullptr;
};

class StageScenes : public RootScene {
protected:
    StageScene ReadStage(const std::string& name) const {
        StageScene stage;
        stage.trees = Read(name);
        const std::vector<InGameManager*> managers = AllComponents<InGameManager>(stage.trees);
        EXPECT_EQ(managers.size(), 1u) << name;
        // Null when the stage has no manager, so callers assert on it before going on. With
        // several, the first is returned and the count is reported as a failure.
        stage.manager = managers.empty() ? nullptr : managers.front();
        return stage;
    }

    SceneObject* Template(const StageInfo& stage) const {
        // The cat templates live in the root scene, not in the stage scene, so this searches the
        // fixture's own `trees`.
        const RootSpawnManager* spawn = AllComponents<RootSpawnManager>(trees).front();
        return ObjectField(*spawn,
                           stage.catTemplate == CatTemplate::FlyingCat ? "flyingCat" : "cats");
    }

    float CameraHalfHeight() const {
        // An orthographic camera's size is half the height of its view in world units. Half the
        // width follows from it and the screen's shape.
        return Tagged(trees, "MainCamera").front()->Get<Camera>()->orthographicSize;
    }
};

TEST_F(StageScenes, CatTemplatesTakeTapsOnlyAfterActivationAndPointAtTheirOwnParts) {
    const RootSpawnManager* spawn = AllComponents<RootSpawnManager>(trees).front();
    for (const char* name : {"cats", "flyingCat"}) {
        SceneObject* cat = ObjectField(*spawn, name);
        ASSERT_NE(cat, nullptr) << name;
        EXPECT_TRUE(cat->ActiveSelf())
            << name << ": copies start shown and hide on their first frame";
        // The template's own flag stays on while a hidden ancestor keeps it inactive, so a copy
        // moved under a shown parent is active at once.
        EXPECT_TRUE(UnderHiddenParent(*cat)) << name << " must not come to life in the root scene";
        ASSERT_NE(cat->Get<HitArea>(), nullptr) << name;
        EXPECT_FALSE(cat->Get<HitArea>()->enabled) << name;
        const Clicked* clicked = cat->Get<Clicked>();
        ASSERT_NE(clicked, nullptr) << name;
        // The animator, the collider and the picture are all references to the template itself,
        // and the eye is its direct child "eye". A reference that led elsewhere would make a tap
        // act on another object.
        EXPECT_EQ(ObjectField(*clicked, "animator"), cat);
        EXPECT_EQ(ObjectField(*clicked, "_collider"), cat);
        EXPECT_EQ(ObjectField(*clicked, "objImg"), cat);
        EXPECT_EQ(ObjectField(*clicked, "objEye"), cat->Find("eye"));
        EXPECT_NE(cat->Get<AnimationPlayer>(), nullptr) << name;
    }
    EXPECT_EQ(ObjectField(*spawn, "cats")->Size(), ObjectField(*spawn, "flyingCat")->Size())
        << "the on-screen sizes come from cats for both templates";
}

// A cat of every size class, placed as the placement places it: its picture is its class's
// on-screen size, its hit area covers the picture and the release box covers the hit area with
// a margin of at most a fifth of the picture on each side, so that a finger slid off the cat
// cancels the tap.
TEST_F(StageScenes, CatsHitAreasAndReleaseBoxesCoverWhatIsSeen) {
    // Built with default values rather than taken from the scene. Only its class scales are used.
    const RootSpawnManager classes;
    for (const StageInfo& stage : kStages) {
        const StageScene scene = ReadStage(std::string(stage.name));
        ASSERT_NE(scene.manager, nullptr);
        SceneObject* canvas = scene.manager->backgroundCanvas.Get();
        ASSERT_NE(canvas, nullptr) << stage.name;
        const SceneObject* original = Template(stage);
        // The dance layout has one size class more than the others, so its stages are tried with
        // classes 0 to 5 and the rest with 0 to 4.
        const int lastClass = stage.layout == StageLayout::Dance ? 5 : 4;
        for (int c = 0; c <= lastClass; ++c) {
            SCOPED_TRACE(std::string(stage.name) + " class " + std::to_string(c));
            CopyMap map;
            const std::shared_ptr<SceneObject> cat = original->CloneTree(map);
            const float s = classes.ScaleOfClass(c);
            // Set before the cat gets its parent. The width check below expects the template's
            // width times s in world units, so the scale must survive SetParent: a template 2 wide
            // at s = 0.5 has to be seen 1 wide under the canvas.
            cat->SetLocalScale({s, s, s});
            cat->SetParent(canvas, true);
            // Away from the origin, so a box that left out the cat's position would fail to
            // contain the others.
            cat->SetPosition({1.5f, -2.0f, 0.0f});
            const Box visible = VisibleBox(*cat);
            const Box hit = HitBox(*cat);
            const Box release = ReleaseBox(*cat);
            EXPECT_NEAR(visible.Width(), original->Size().x * s, 1e-4f);
            EXPECT_TRUE(hit.Contains(visible)) << "hit " << hit << " picture " << visible;
            EXPECT_TRUE(release.Contains(hit)) << "release " << release << " hit " << hit;
            EXPECT_TRUE(visible.Grown(0.2f).Contains(release))
                << "release " << release << " picture " << visible;
        }
    }
}

TEST_F(StageScenes, EachStageHasItsControllerBackgroundMusicAndSwoosh) {
    struct Screen {
        int w;
        int h;
    };
    const std::array<Screen, 3> screens{{{1080, 1920}, {1080, 2340}, {1080, 2520}}};
    const float halfHeight = CameraHalfHeight();
    for (const StageInfo& stage : kStages) {
        const std::string name(stage.name);
        SCOPED_TRACE(name);
        const StageScene scene = ReadStage(name);
        ASSERT_NE(scene.manager, nullptr);
        EXPECT_NE(Controller("animation/" + name), nullptr);

        SceneObject* background = scene.manager->inGameBackground.Get();
        ASSERT_NE(background, nullptr);
        ASSERT_NE(background->Get<SpriteImage>(), nullptr);
        EXPECT_EQ(background->Get<SpriteImage>()->sprite, "img/background_" + name);
        EXPECT_EQ(background->Parent(), scene.manager->backgroundCanvas.Get());
        // Siblings are drawn in order, so index 0 puts the background behind everything else on
        // the canvas.
        EXPECT_EQ(background->SiblingIndex(), 0) << "the cats are added after it and drawn over it";
        const Box seen = VisibleBox(*background);
        for (const Screen& screen : screens) {
            // The height of the view is fixed and its width follows the screen. For a half height
            // of 5, a 1080x1920 screen gives a half width of 2.81 and a 1080x2340 one 2.31, so the
            // least tall screen needs the widest picture.
            const float halfWidth =
                halfHeight * static_cast<float>(screen.w) / static_cast<float>(screen.h);
            // A picture that turns always covers its inner circle but not its own corners. With
            // half sizes 2.81 and 5 the view's corners lie about 5.74 from the centre, so the
            // picture must be at least 11.48 wide. The other backgrounds only have to contain the
            // upright view, which is taken as centred on the world origin.
            if (name == "Chaos") {
                // It turns: its inner circle must hold the view's corners.
                EXPECT_GE(seen.Width() * 0.5f, std::hypot(halfWidth, halfHeight));
            } else {
                EXPECT_TRUE(seen.Contains({-halfWidth, -halfHeight, halfWidth, halfHeight}))
                    << screen.w << "x" << screen.h << ": " << seen;
            }
        }

        const AudioChannel* music = scene.manager->bgmSound.Get();
        ASSERT_NE(music, nullptr);
        EXPECT_EQ(music->Clip(), "sounds/bgm_" + name);
        EXPECT_TRUE(music->Loop());
        ASSERT_NE(scene.manager->specialSound.Get(), nullptr);
        // Any clip will do here, as long as there is one and it plays once, whereas the music must
        // be the stage's own and must loop.
        EXPECT_FALSE(scene.manager->specialSound->Clip().empty());
        EXPECT_FALSE(scene.manager->specialSound->Loop());
    }
}

TEST_F(StageScenes, DanceLampsCarryTheirSounds) {
    const StageScene scene = ReadStage("DanceDance");
    ASSERT_NE(scene.manager, nullptr);
    const std::array<SceneObject*, 3> lights{
        scene.manager->light1.Get(), scene.manager->light2.Get(), scene.manager->light3.Get()};
    for (SceneObject* light : lights) {
        ASSERT_NE(light, nullptr);
        EXPECT_TRUE(light->ActiveSelf()) << "the first dance switches the lit lamps off";
        EXPECT_NE(light->Get<SpriteImage>(), nullptr);
        EXPECT_TRUE(light->IsDescendantOf(scene.manager->backgroundCanvas.Get()));
    }
    // Two separate channels are needed, one on the second lamp and one on the object that holds
    // the first lamp. The last check makes sure that they do not carry the same clip.
    ASSERT_NE(lights[1]->Get<AudioChannel>(), nullptr) << "the whistle";
    ASSERT_NE(lights[0]->Parent()->Get<AudioChannel>(), nullptr) << "the light switch";
    EXPECT_NE(lights[1]->Get<AudioChannel>()->Clip(),
              lights[0]->Parent()->Get<AudioChannel>()->Clip());
}

// ---------------------------------------------------------------- room for the places

// The placement on the root scene's camera and cat template, screen by screen.
class PlayArea : public StageScenes {
protected:
    void SetUp() override {
        // Has to run first, because the camera values and the cat template below are taken from
        // the trees it loads.
        StageScenes::SetUp();
        engine.CreateScene("SceneManager");
        SceneObject* cameraObject = engine.CreateObject("Main Camera");
        // The tag marks this as the main camera of the engine's scene. Its position and size are
        // copied from the root scene, so the limits worked out here are those of the shipped
        // camera.
        cameraObject->SetTag("MainCamera");
        const SceneObject* original = Tagged(trees, "MainCamera").front();
        cameraObject->SetLocalPosition(original->LocalPosition());
        cameraObject->Add<Camera>()->orthographicSize = original->Get<Camera>()->orthographicSize;
        spawn = AddBehaviour<RootSpawnManager>(*engine.CreateObject("RootSpawnManager"));
        // The template comes from the loaded scene, because the spawn manager added to the engine
        // above has not been given one.
        cats = ObjectField(*AllComponents<RootSpawnManager>(trees).front(), "cats");
    }

    void Screen(const int w, const int h) {
        // The screen size is set first and setScale runs again for each screen, so the limits and
        // on-screen sizes read afterwards belong to that screen.
        engine.SetScreenSize(w, h);
        spawn->setScale(cats);
    }

    // The box of a cat of this class centred on the place. The sizes depend on the current screen,
    // so Screen() has to be called before.
    Box PlaceBox(const Vec3& p, const int sizeClass) const {
        const Vec2 size = spawn->OnScreenSizeOfClass(sizeClass);
        return {p.x - size.x * 0.5f, p.y - size.y * 0.5f, p.x + size.x * 0.5f, p.y + size.y * 0.5f};
    }

    // Declared before `engine`, so the services exist when the engine is built and are still there
    // when it is destroyed.
    Services services{DeviceMode::Headless};
    Engine engine;
    RootSpawnManager* spawn = nullptr;
    SceneObject* cats = nullptr;
};

struct ScreenCase {
    int w;
    int h;
    float mostCovered;  // of the play area, by the circles of the largest mix of 50 places
};
// The phone shapes and a 3:4 tablet.
const std::array<ScreenCase, 5> kScreens{{
    {1080, 1920, 0.40f},
    {720, 1280, 0.40f},
    {1080, 2340, 0.50f},
    {1080, 2520, 0.50f},
    {720, 960, 0.40f},
}};

TEST_F(PlayArea, FiftyPlacesFitWithoutShrinkingOnPhonesAndTablets) {
    // The largest mix a run can draw: every capped class at its cap, class 0 for the rest.
    const std::array<int, 5> mostPlaces{14, 12, 8, 8, 8};
    // The five counts add up to 50, the number of places that each search below must return.
    for (const ScreenCase& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
        Screen(screen.w, screen.h);
        const float area =
            (spawn->LimitRight() - spawn->LimitLeft()) * (spawn->LimitTop() - spawn->LimitBottom());
        float circles = 0.0f;
        for (int c = 0; c < 5; ++c) {
            // The radius is a little more than half the cat's width, which leaves a gap around it:
            // a cat 1 wide counts as a circle of radius 0.55 and covers about 0.95 square units.
            const float r = 0.55f * spawn->OnScreenSizeOfClass(c).x;
            circles += static_cast<float>(mostPlaces[static_cast<size_t>(c)]) * kPi * r * r;
        }
        // Shows only how crowded the play area gets in the worst mix. Whether the places really
        // fit is settled by the searches that follow.
        EXPECT_LT(circles / area, screen.mostCovered);
        for (std::uint32_t seed = 1; seed <= 10; ++seed) {
            // A fixed seed makes each search repeatable, so the seed printed with a failure is
            // enough to run that case again.
            services.device.Seed(seed);
            std::vector<Vec3> posList;
            std::vector<int> objType;
            // One spawn manager serves all the seeds and screens, so this is reset before each
            // search, and the two lists start empty each time.
            spawn->allThingsDone = false;
            spawn->PosSearch(posList, objType);
            EXPECT_EQ(posList.size(), 50u);
            EXPECT_FLOAT_EQ(spawn->SizeFactor(), 1.0f)
                << "seed " << seed << " had to shrink the cats";
        }
    }
}

TEST_F(PlayArea, DanceGridStaysInsideTheViewWithoutOverlaps) {
    for (const ScreenCase& screen : kScreens) {
        SCOPED_TRACE(std::to_string(screen.w) + "x" + std::to_string(screen.h));
        Screen(screen.w, screen.h);
        std::vector<Vec3> posList;
        std::vector<int> objType;
        spawn->PosSearchDance(posList, objType);
        // Fatal, because the loops below use the index of a place in both lists.
        ASSERT_EQ(posList.size(), 9u);
        const Vec3 corner = spawn->WorldPos();
        // The sides are the corner's x mirrored about zero, so they reach the full width of the
        // view, while bottom and top are the narrower limits of the play area rather than the
        // corner's y.
        const Box view{-corner.x, spawn->LimitBottom(), corner.x, spawn->LimitTop()};
        for (size_t i = 0; i < posList.size(); ++i) {
            const Box a = PlaceBox(posList[i], objType[i]);
            EXPECT_TRUE(view.Contains(a)) << "place " << i << " " << a << " view " << view;
            // Starting at i + 1 compares each pair once, which makes 36 pairs for nine places.
            for (size_t j = i + 1; j < posList.size(); ++j) {
                const Box b = PlaceBox(posList[j], objType[j]);
                // Two upright boxes are apart as soon as a gap separates them on one axis. The
                // comparisons are strict, so boxes that just touch count as overlapping.
                const bool apart =
                    a.right < b.left || b.right < a.left || a.top < b.bottom || b.top < a.bottom;
                EXPECT_TRUE(apart) << "places " << i << " and " << j << " overlap";
            }
        }
    }
}

}  // namespace
}  // namespace cc
