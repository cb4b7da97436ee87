#include <gtest/gtest.h>

#include <string>

#include "game_world.hpp"

namespace cc {
namespace {

using test::GameWorld;

// A run of the challenger's stage from the stage-selection view, with the unlock state that the
// home screen derives when nothing is befriended yet: Normal is the challenger at score 7.
class UnlockRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = world.root;
        root->curScene = "Normal";
        root->nextScene = "FlipHorizon";
        root->unlockLevel = 7;
        root->menuStatus = "battle";
        for (const Ref<SceneObject>& cat : root->menuList) {
            cat->SetActive(false);
        }
        world.Boot();
        panel = root->inGameNotification.Get();
        desc = ChildOf(panel, "desc")->Get<TextLabel>();
    }

    // Clears the level and waits for the banner to cover the stage, when the strip is updated.
    void ClearLevel() {
        const int before = world.Game().index;
        world.ClearLevel();
        ASSERT_TRUE(world.RunUntil([&] { return world.Game().index == before + 1; }, 2.0));
        world.Run(0.3);
    }

    GameWorld world{"Normal"};
    RootUIManager* root = nullptr;
    SceneObject* panel = nullptr;
    TextLabel* desc = nullptr;
};

TEST_F(UnlockRunTest, CountsDownThenBefriendsTheChallengerAtItsScore) {
    EXPECT_EQ(root->inNotiTarget.Get(), ChildOf(panel, "cat"));
    EXPECT_FLOAT_EQ(ChildOf(world.inStage, "path/cat")->LocalPosition().x, 196.0f)
        << "the unlock score 7 stands on dot 1";
    for (int level = 1; level <= 3; ++level) {
        ClearLevel();
        EXPECT_FALSE(panel->ActiveSelf()) << level;
    }
    for (const int left : {3, 2, 1}) {
        ClearLevel();
        ASSERT_TRUE(panel->ActiveSelf()) << left;
        EXPECT_EQ(desc->text, std::to_string(left) + " more to a new friend!");
        EXPECT_EQ(desc->Object().Size().x, desc->PreferredSize().x);
        EXPECT_EQ(world.store.GetInt("unlockNormal"), 0);
        EXPECT_FALSE(root->cutSceneEvent);
    }
    ClearLevel();
    EXPECT_EQ(world.store.GetInt("unlockNormal"), 1);
    EXPECT_TRUE(root->cutSceneEvent);
    EXPECT_EQ(world.Game().chkUnlock, 1);
    EXPECT_EQ(desc->text, "You made a new friend:");
    EXPECT_EQ(TaggedLabel("catName")->text, "Mochi");
    EXPECT_TRUE(root->menuList.front()->ActiveSelf());
    EXPECT_EQ(root->curScene, "FlipHorizon");
    EXPECT_EQ(root->nextScene, "Double");
    EXPECT_EQ(root->menus->Find("UI/catscounter/catscounter")->Get<TextLabel>()->text, "1/10");

    ClearLevel();
    EXPECT_FALSE(panel->ActiveSelf()) << "no further countdown in this run";
    EXPECT_EQ(root->inNotiTarget.Get(), nullptr);

    // The game-over panel shows the unlock row instead of the usual one.
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
    world.Tap(world.Cat(0));
    ASSERT_TRUE(world.RunUntil([&] { return world.PanelY() == 0.0f; }, 6.0));
    EXPECT_TRUE(world.panel->Find("LevelCompleteBtns")->ActiveSelf());
    EXPECT_FALSE(world.panel->Find("gameOverBtnLayout")->ActiveSelf());
    EXPECT_EQ(TaggedLabel("talkingCat")->text, "You made a new friend! Head home to meet them.");
}

// Scores past the path's last dot put the marker on the last dot.
TEST(NotificationStrip, MarkerOfAScorePastThePathStandsOnTheLastDot) {
    GameWorld world("Normal");
    world.store.SetInt("unlockNormal", 1);
    world.store.SetInt("HighScoreNormal", 77);
    world.Load();
    world.root->curHighScore = 77;
    world.Frames(1);
    const SceneObject* marker = ChildOf(world.inStage, "path/cat");
    EXPECT_EQ(marker->LocalPosition(), ChildOf(world.inStage, "path/dot10")->LocalPosition());
}

}  // namespace
}  // namespace cc
