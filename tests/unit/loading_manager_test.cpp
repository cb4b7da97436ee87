/*
 * Boots the whole application headless into the loading scene and checks how the loading bar
 * follows the load of the main scene and how the loading screen then hands over. The fixture boots
 * in its constructor, keeps pointers to the manager, the bar and the cat, and advances the game
 * frame by frame. Tests of the bar replace the manager's own routine with a load they start
 * themselves, which fixes the progress it sees first. The other tests let the normal hand-over run
 * and look at the scenes that remain.
 */
#include "media/loading_manager.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/application.hpp"
#include "game_world.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

using test::InstalledGame;
using test::kFrame;
using test::LogLinesContaining;
using test::TempFolder;

// The bar's two targets follow from this width: 80 % is 560 and 110 % is 770.
constexpr float kFrameWidth = 700.0f;  // the loading bar's 100 %

// The game started as the window will start it once the loading scene comes first: boot ends
// after the loading manager's first frame, before it has asked for the main scene.
class LoadingTest : public ::testing::Test {
protected:
    // Failures are thrown because the fatal assertions of GoogleTest cannot be used in a
    // constructor. The throw also keeps the tests from running with null pointers.
    LoadingTest() : app(Config(data)) {
        const std::string error = app.Boot();
        if (!error.empty()) {
            throw std::runtime_error("the game did not boot: " + error);
        }
        manager = Engine::Current().FindInstance<LoadingManager>();
        if (manager == nullptr) {
            throw std::runtime_error("the loading scene has no LoadingManager");
        }
        fill = manager->loadingInnerBarRect.Get();
        cat = manager->cat.Get();
        // Lines logged during boot are dropped so that a test counts only what it caused itself.
        ClearLogHistory();
    }

    static BootConfig Config(const TempFolder& folder) {
        BootConfig config = BootConfig::Defaults();
        config.headless = true;
        config.dataDir = folder.Path();
        config.firstScene = LoadingManager::kLoadingScene;
        config.readyClass = "LoadingManager";
        return config;
    }

    void Frames(const int count) {
        for (int i = 0; i < count; ++i) {
            app.Frame(kFrame);
        }
    }
    bool RunUntil(const std::function<bool()>& condition, const double limit) {
        // The condition is tested before each frame, so one that already holds costs no frame. A
        // limit of 2.0 allows frames 0 to 120, and a last test follows the final frame.
        for (int frame = 0; frame <= static_cast<int>(limit * 60.0); ++frame) {
            if (condition()) {
                return true;
            }
            app.Frame(kFrame);
        }
        return condition();
    }
    // Takes the watch of the main scene's load over from the manager's own routine: the load
    // is started here and the manager follows it from its current progress on.
    void FollowOwnLoad(const std::string& scene, const int framesBeforeFirstLook) {
        // The manager's routine must stop first, or it would go on to ask for the main scene
        // itself beside the load started here.
        manager->StopAllRoutines();
        manager->sceneLoad = Engine::Current().LoadSceneAsync(scene, true);
        // With activation held back, the scene cannot appear on its own while the test runs frames
        // before the manager's first look.
        manager->sceneLoad->SetAllowActivation(false);
        // This number decides the case under test: after 0 frames the load is still below 0.9 at
        // the first look, after 2 frames it has reached it.
        Frames(framesBeforeFirstLook);
        manager->StartRoutine(manager->FollowSceneLoad());
    }
    bool Loaded() const {
        return Engine::Current().FindScene(LoadingManager::kMainScene) != nullptr;
    }

    // Members are built in this order and destroyed in reverse. The installed game and the data
    // folder must therefore stand before the application, which boots from them and must be gone
    // before they are.
    InstalledGame installed;
    TempFolder data;
    Application app;
    LoadingManager* manager = nullptr;
    SceneObject* fill = nullptr;
    SceneObject* cat = nullptr;
};

TEST_F(LoadingTest, ALoadBelowNinetyOnTheFirstLookGrowsToEightyFirst) {
    const float start = fill->Size().x;
    const float x = fill->LocalPosition().x;
    FollowOwnLoad(LoadingManager::kMainScene, 0);
    // Read before another frame passes, so the flag shows what the manager decided on its first
    // look.
    EXPECT_TRUE(manager->loading);
    float widest = start;
    bool eightyBeforeTheScene = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            widest = std::max(widest, fill->Size().x);
            // Becomes true once the bar has grown in a frame where the main scene is not there
            // yet, and then stays true.
            eightyBeforeTheScene |= !Loaded() && fill->Size().x > start;
            return fill->Size().x >= kFrameWidth * 1.1f - 0.01f;
        },
        2.0));
    EXPECT_TRUE(eightyBeforeTheScene) << "the first growth starts while the scene loads";
    EXPECT_TRUE(Loaded());
    EXPECT_NEAR(widest, kFrameWidth * 1.1f, 0.01f) << "the final width is 110 %, not 100 %";
    // The cat travels with the bar's right edge, so it ends at the bar's own x plus 770.
    EXPECT_NEAR(cat->LocalPosition().x, x + kFrameWidth * 1.1f, 0.01f);
}

TEST_F(LoadingTest, ALoadAlreadyAtNinetyGoesStraightToOneTen) {
    const float start = fill->Size().x;
    FollowOwnLoad(LoadingManager::kMainScene, 2);
    ASSERT_GE(manager->sceneLoad->Progress(), 0.9f);
    EXPECT_FALSE(manager->loading) << "no 80 % step";
    bool fromStartToFinal = true;
    float last = start;
    ASSERT_TRUE(RunUntil(
        [&] {
            const float w = fill->Size().x;
            // Every step of an ease-out toward 770 from the scene width: never a halt at 560.
            fromStartToFinal &= w >= last;
            last = w;
            return w >= kFrameWidth * 1.1f - 0.01f;
        },
        1.0));
    EXPECT_TRUE(fromStartToFinal);
    EXPECT_FALSE(manager->loading);
}

TEST_F(LoadingTest, ALoadThatFailsEndsTheWatchWithALogLine) {
    const float start = fill->Size().x;
    FollowOwnLoad("NoSuchScene", 0);
    Frames(60);
    EXPECT_EQ(LogLinesContaining("LoadingManager: the scene"), 1);
    EXPECT_FALSE(Loaded());
    // The first growth may run to its end at 560, but the step to 770 belongs to a load that has
    // succeeded.
    EXPECT_LE(fill->Size().x, kFrameWidth * 0.8f + 0.01f) << "never the final growth";
    EXPECT_GT(fill->Size().x, start);
}

// LoadScene may be asked for again at any moment of the hand-over; the main scene still comes
// once, and the loading screen slides away and unloads once.
TEST_F(LoadingTest, LoadSceneAskedAgainLoadsTheMainSceneOnce) {
    // The waits add up, so the requests come 0, 1, 21, 111 and 311 frames after the start unless
    // the loading scene is gone earlier. In that case the loop ends, because the manager went with
    // its scene and its pointer must not be used again.
    for (const int framesBetween : {0, 1, 20, 90, 200}) {
        SCOPED_TRACE(framesBetween);
        Frames(framesBetween);
        if (Engine::Current().FindScene(LoadingManager::kLoadingScene) == nullptr) {
            break;
        }
        manager->LoadScene();
    }
    ASSERT_TRUE(RunUntil(
        [] { return Engine::Current().FindScene(LoadingManager::kLoadingScene) == nullptr; }, 8.0));
    // Two more seconds give a second load, had one been started, the time to show up in the count.
    Frames(120);
    int mainScenes = 0;
    for (const auto& scene : Engine::Current().Scenes()) {
        mainScenes += scene->Name() == LoadingManager::kMainScene ? 1 : 0;
    }
    EXPECT_EQ(mainScenes, 1);
    EXPECT_EQ(Root()->homeMenu->LocalPosition().y, 0.0f);
}

TEST_F(LoadingTest, ALaterStartShowsNoGuideAndTheLoadingSceneGoes) {
    ASSERT_TRUE(RunUntil([this] { return Loaded() && Root() != nullptr; }, 2.0));
    // The stored unlock marks this as a later start. It is written while the loading screen is
    // still up, before the hand-over reaches the point where the guide would be shown.
    Store().SetInt("unlockNormal", 1);
    ASSERT_TRUE(RunUntil(
        [] { return Engine::Current().FindScene(LoadingManager::kLoadingScene) == nullptr; }, 6.0));
    const SceneObject* bubble = Root()->homeMenu->Find("ZiDa/emojiBubble");
    ASSERT_NE(bubble, nullptr);
    EXPECT_FALSE(bubble->ActiveSelf());
    EXPECT_FALSE(Root()->homeMenu->Find("BottomUI/battleBtn/guidePointer")->ActiveSelf());
    EXPECT_TRUE(Root()->guideAfterStory.empty());
    // Once the loading scene has gone, the lookup by tag must lead to the camera of the main
    // scene.
    const SceneObject* camera = Engine::Current().FindWithTag("MainCamera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetScene()->Name(), LoadingManager::kMainScene);
    EXPECT_EQ(Root()->homeMenu->LocalPosition().y, 0.0f);
}

}  // namespace
}  // namespace cc
