/*
 * Plays the cut scene that follows the befriending of a challenger, from the walk across the
 * battle view to the unlock panel at home, and checks positions, sounds and flags at chosen times.
 * The fixture brings a GameWorld to the battle view and keeps pointers to the objects involved;
 * StartCelebration sets the stage and calls CutScene, and the tests then step the world with Run
 * and look between steps. The stage name picks the course: on "Normal" the cat leaps onto ZiDa's
 * shoulder, on "DanceDance" it walks round and sits beside her. UnlockPanel ends the celebration
 * and leads home.
 */
#include <gtest/gtest.h>

#include <string>

#include "game_world.hpp"
#include "media/window_confetti.hpp"

namespace cc {
namespace {

using test::GameWorld;

// Indexes into the sound table: Playing hands them to world.Entry, and StartCelebration hands
// kBattleMusic to PlaySoundByIndex.
constexpr int kBattleMusic = 1;
constexpr int kWalkOff = 2;
constexpr int kDash = 3;
constexpr int kFanfare = 5;
constexpr int kCelebration = 7;
constexpr int kHomeMusic = 0;

// The battle view after a run in which the challenger was befriended: ZiDa walked over from
// home and the run was left for the menus.
class CutSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        homeZiDa = Tagged("kukuathome");
        // A fatal failure in SetUp makes googletest skip the test body, so no test goes on with a
        // null homeZiDa.
        ASSERT_NE(homeZiDa, nullptr);
        root->PickaCat(homeZiDa);
        ASSERT_TRUE(world.RunUntil(
            [this] { return ChildOf(root->menus.Get(), "PlayBarInBattle")->ActiveSelf(); }, 3.0));
        canvas = Tagged("CutSceneCanvas");
        ASSERT_NE(canvas, nullptr);
        confetti = canvas->Find("confetti");
        homeBar = canvas->Find("PlayBarInBattleGoHome");
        panel = canvas->FindDescendant("CutScenePanel");
        zida = root->charZiDa.Get();
        cat = root->catInBattle.Get();
        // Raised by hand here; the going-home test checks that it stays up while the unlock panel
        // shows and drops once the panel is hidden.
        root->cutSceneEvent = true;
    }

    // As the return to the menus leaves the battle view for the celebration.
    void StartCelebration(const std::string& stage) {
        root->sceneName = stage;
        const int w = world.engine.ScreenWidth();
        const int h = world.engine.ScreenHeight();
        // Puts ZiDa 180 units in from the left edge of a view 1920 units high: on a 1080 by 1920
        // screen, 1080 * -0.5 + 180 = -360. The width is worked out in integers, so a fraction is
        // dropped before the cast.
        zida->SetLocalPosition(
            {static_cast<float>(w * 1920 / h) * -0.5f + 180.0f, zida->LocalPosition().y, 0.0f});
        SetShown(ChildOf(root->menus.Get(), "PlayBarInBattle"), false);
        // Started so that the first test can see CutScene silence it.
        world.table->PlaySoundByIndex(kBattleMusic);
        root->CutScene();
    }
    bool Playing(const int index) const { return world.Entry(index).IsPlaying(); }
    // The bounce is two named tweens and counts as running only while both do, so a false result
    // needs just one of them to have stopped.
    bool Bouncing() const {
        return world.engine.Tweens().IsRunning("JumpZiDa") &&
               world.engine.Tweens().IsRunning("JumpCat");
    }

    // Must stay ahead of root, whose initialiser reads world.root; members are initialised in the
    // order of their declaration.
    GameWorld world;
    RootUIManager* root = world.root;
    SceneObject* homeZiDa = nullptr;
    SceneObject* canvas = nullptr;
    SceneObject* confetti = nullptr;
    SceneObject* homeBar = nullptr;
    SceneObject* panel = nullptr;
    SceneObject* zida = nullptr;
    SceneObject* cat = nullptr;
};

TEST_F(CutSceneTest, AnOrdinaryFriendWalksOverSitsAndLeapsIntoAnEndlessCelebration) {
    const float shoulder = zida->Position().y + 232.0f;
    StartCelebration("Normal");
    EXPECT_FALSE(ChildOf(root->menus.Get(), "UI")->ActiveSelf());
    EXPECT_FALSE(root->chatInBattleCat->ActiveSelf());
    EXPECT_EQ(Tagged("unlockLevel"), nullptr);
    EXPECT_TRUE(root->animatorZiDa->IsTriggerPending("walk"));
    EXPECT_FALSE(Playing(kBattleMusic));
    EXPECT_TRUE(Playing(kWalkOff));

    world.Run(2.0 + 1.0 / 60.0);
    EXPECT_TRUE(Playing(kDash));
    EXPECT_FALSE(Playing(kWalkOff));
    world.Run(0.8);
    // ZiDa in the middle of the battle view (her spot's holder is not), the cat beside her.
    EXPECT_NEAR(zida->Position().x, 540.0f, 0.01f);
    EXPECT_NEAR(cat->LocalPosition().x, 213.0f, 0.01f);
    EXPECT_FALSE(confetti->ActiveSelf());

    // With the steps before it this comes to 2.0 + 0.8 + 0.8 s and one frame, about 3.62 s, just
    // past the start of the celebration.
    world.Run(0.8);
    EXPECT_TRUE(confetti->ActiveSelf()) << "the celebration starts 3.6 s in";
    EXPECT_TRUE(homeBar->ActiveSelf());
    EXPECT_TRUE(Playing(kFanfare));
    EXPECT_TRUE(Playing(kCelebration));
    EXPECT_TRUE(Bouncing());
    world.Run(0.6);
    EXPECT_NEAR(cat->Position().x, 540.0f, 1.0f) << "landed on ZiDa's shoulder";
    // The bounce takes the height the leap had when the celebration began, 0.6 s before it
    // landed: at or above the shoulder, below the leap's top.
    EXPECT_GE(cat->Position().y, shoulder - 1.0f);
    EXPECT_LE(cat->Position().y, shoulder + 150.0f + 10.0f);

    root->CutScene();
    EXPECT_EQ(test::LogLinesContaining("already playing"), 1) << "a second start is refused";
    world.Run(20.0);
    EXPECT_TRUE(Bouncing()) << "the celebration lasts until the player goes home";
    EXPECT_LE(confetti->Get<Window_Confetti>()->confettiList.size(), 51u);

    root->ResetPos();
    EXPECT_FALSE(Bouncing());
    EXPECT_EQ(cat->Position(), root->bPos);
}

TEST_F(CutSceneTest, TheDancerHopsDownAndWalksRoundFromTheRightEdge) {
    const int w = world.engine.ScreenWidth();
    const int h = world.engine.ScreenHeight();
    StartCelebration("DanceDance");
    EXPECT_FALSE(root->animatorZiDa->IsTriggerPending("fullSit"));
    world.Run(1.2 + 1.0 / 60.0);
    // On a 1080 by 1920 screen this is 540 + 200 = 740, which is 200 units beyond the right edge
    // of a view centred on zero.
    EXPECT_NEAR(cat->LocalPosition().x, static_cast<float>(w * 960 / h) + 200.0f, 0.01f);
    EXPECT_NEAR(cat->LocalPosition().y, -188.0f, 0.01f);
    world.Run(0.7);
    // The steps borrow the button's sound with its loop flag on; the last check of this test wants
    // the flag off again, or later presses would repeat.
    EXPECT_TRUE(world.Entry(sound::kButtonPress).Loop()) << "the walk's steps loop";
    world.Run(1.6);
    // Seated 218 units right of ZiDa, in the units of the battle view.
    EXPECT_NEAR(cat->Position().x - zida->Position().x, 218.0f * cat->Parent()->LossyScale().x,
                0.5f);
    EXPECT_FALSE(confetti->ActiveSelf());
    world.Run(0.95);
    EXPECT_TRUE(confetti->ActiveSelf()) << "the celebration starts 4.4 s in";
    EXPECT_FALSE(world.Entry(sound::kButtonPress).Loop());
}

TEST_F(CutSceneTest, GoingHomeShowsTheUnlockPanelWhileTheHomeScreenIsRebuiltBehindIt) {
    StartCelebration("Normal");
    world.Run(4.5);
    ASSERT_TRUE(Bouncing());
    root->UnlockPanel(homeZiDa);
    root->UnlockPanel(homeZiDa);
    EXPECT_EQ(test::LogLinesContaining("already showing"), 1);
    // No frame has run since UnlockPanel, so the music must stop and the panel must show within
    // the call itself.
    EXPECT_FALSE(Playing(kCelebration));
    EXPECT_TRUE(panel->ActiveSelf());
    world.Run(0.5 + 1.0 / 60.0);
    EXPECT_EQ(panel->LocalPosition().y, 0.0f);
    EXPECT_TRUE(root->homeMenu->ActiveSelf());
    EXPECT_FALSE(root->homeBattle->ActiveSelf());
    EXPECT_FALSE(homeBar->ActiveSelf());
    EXPECT_FALSE(confetti->ActiveSelf());
    EXPECT_TRUE(confetti->Get<Window_Confetti>()->confettiList.empty());
    EXPECT_FALSE(Bouncing());
    EXPECT_NEAR(homeZiDa->Position().x, 540.0f, 0.01f);
    EXPECT_TRUE(ChildOf(root->menus.Get(), "UI")->ActiveSelf());
    EXPECT_TRUE(root->cutSceneEvent) << "still set while the panel shows";

    world.Run(3.5);
    EXPECT_FALSE(panel->ActiveSelf()) << "the new friend's picture is dressed and the panel hidden";
    EXPECT_FALSE(root->cutSceneEvent);
    EXPECT_FALSE(root->celebrating);
    EXPECT_TRUE(Playing(kHomeMusic));
}

TEST_F(CutSceneTest, TheLastFriendsPanelNamesTheCatGod) {
    world.UseTexts({{"cat_name_catGOD", "Cat God"}});
    StartCelebration("DanceDance");
    world.Run(5.0);
    root->UnlockPanel(homeZiDa);
    // Read without running a frame, so the name has to be filled in by the call, for which the
    // text must already be loaded.
    EXPECT_EQ(panel->Find("nametag/catname")->Get<TextLabel>()->text, "Cat God");
}

}  // namespace
}  // namespace cc
