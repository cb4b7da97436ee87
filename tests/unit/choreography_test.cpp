/*
 * These tests check the timing and order of what the player sees: the banner, the level changes,
 * the dance, the mirror stages and the notification panel. Most of them build a GameWorld, boot or
 * load a stage, then run game time until a visible condition holds and compare the seconds it took
 * with the expected delays. Boot brings a stage to the point where its first level takes taps,
 * while Load followed by single frames lets a test watch the entrance itself. Times are measured
 * in whole frames, so tolerances are given as fractions of 1/60 second and grow where several
 * measurements are added.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game_world.hpp"

namespace cc {
namespace {

using test::GameWorld;
using test::kBannerUp;

bool Faces(const SceneObject& cat, const float yAngle) {
    // Compares whole rotations, so a leftover tilt about x or z fails as surely as a wrong turn
    // about y.
    return Quat::Angle(cat.Rotation(), Quat::FromEuler({0.0f, yAngle, 0.0f})) < 0.01f;
}

// Game seconds from now until the condition holds, to the frame; -1 when it never does.
double SecondsUntil(GameWorld& world, const std::function<bool()>& condition,
                    const double limit = 20.0) {
    const double start = world.engine.Time();
    if (!world.RunUntil(condition, limit)) {
        // The durations expected below are all positive and their tolerances are a few frames, so
        // a timeout fails the comparison instead of passing as a short wait.
        return -1.0;
    }
    return world.engine.Time() - start;
}

// ---------------------------------------------------------------- entering a stage

TEST(ChoreographyEntry, FirstTransitionDropsTheBannerAndLoadsTheStage) {
    GameWorld world("TimeAttack");
    SceneObject* fake =
        ChildOf(world.engine.FindWithTag("transitionPanelCanvas"), "FakeBackground");
    ASSERT_NE(fake, nullptr);
    // The cover, the click lock and the timer start in the wrong state, so that the checks below
    // prove the transition resets them and do not just find defaults.
    fake->SetActive(true);
    world.root->clicked = true;
    world.timer->sec = 3.0f;
    const size_t scenesBefore = world.engine.Scenes().size();

    world.root->DoFirstTransition();
    EXPECT_EQ(world.root->levelCount->text, "Level 1");
    EXPECT_TRUE(world.clock->ActiveSelf());
    EXPECT_EQ(world.timer->sec, 12.0f);
    EXPECT_EQ(world.timer->timerCounter->text, "12");
    EXPECT_EQ(world.timer->timerCounter->color, Color::White());
    const double drop = SecondsUntil(world, [&] { return world.BannerY() == 0.0f; });
    EXPECT_NEAR(drop, 0.4, 1.5 / 60);
    // The click lock, the cover and the stage view change once the drop has ended, so one more
    // frame is run before they are read. The scene itself gets three further frames to load.
    world.Frames(1);
    EXPECT_FALSE(world.root->clicked);
    EXPECT_FALSE(fake->ActiveSelf());
    EXPECT_TRUE(world.inStage->ActiveSelf());
    world.Frames(3);
    EXPECT_EQ(world.engine.Scenes().size(), scenesBefore + 1);
    EXPECT_EQ(world.engine.Scenes().back()->Name(), "TimeAttack");
}

TEST(ChoreographyEntry, DanceStageStartsWithTheDanceBannerAndButtonsOff) {
    GameWorld world("DanceDance");
    SceneObject* menuCat = world.engine.CreateObject("MenuCat");
    // A one second tween that is given no frame to run. Finding the cat at 50 right after the
    // transition means the tween was completed by its id; merely stopping it would have left the
    // cat where it started.
    TweenLocalMoveY(menuCat, 50.0f, 1.0f).SetId("jumpDanceCat");
    world.root->DoFirstTransition();
    EXPECT_EQ(world.root->levelCount->text, "Dance Time!");
    EXPECT_EQ(menuCat->LocalPosition().y, 50.0f);
    EXPECT_FALSE(world.root->pauseBtn->interactable);
    EXPECT_FALSE(world.root->hintBtn->interactable);
}

// ---------------------------------------------------------------- the level core

TEST(ChoreographyLevels, LevelChangeIsBannerDownWaitAndBannerUp) {
    struct Case {
        std::string stage;
        // Seconds between the banner reaching the bottom and the next cat appearing. Double waits
        // longer, and its "sleep" animation plays in that time.
        double wait;
    };
    for (const Case& c : {Case{"Normal", 0.2}, Case{"Double", 0.6}}) {
        GameWorld world(c.stage);
        world.Boot();
        world.Tap(world.Answer());
        EXPECT_EQ(world.root->levelCount->text, "Level 2");
        const double down = SecondsUntil(world, [&] { return world.BannerY() == 0.0f; });
        EXPECT_NEAR(down, 0.2, 1.5 / 60) << c.stage;
        if (c.stage == "Double") {
            world.Frames(1);
            EXPECT_EQ(world.root->animatorTransition->CurrentStateName(), "sleep");
        }
        const double shown = SecondsUntil(world, [&] { return world.Cat(1)->ActiveSelf(); });
        // Both parts are added before comparing, so a frame gained in one and lost in the other
        // cancels out. For Double the next cat is due 0.2 + 0.6 = 0.8 seconds after the tap.
        EXPECT_NEAR(down + shown, 0.2 + c.wait, 2.5 / 60) << c.stage;
        EXPECT_EQ(world.Answer(), world.Cat(1));
        const double up = SecondsUntil(world, [&] { return world.LevelTakesTaps(); });
        EXPECT_NEAR(up, 0.2, 1.5 / 60) << c.stage;
        EXPECT_EQ(world.BannerY(), kBannerUp);
        EXPECT_TRUE(world.root->pauseBtn->interactable);
        if (c.stage == "Double") {
            world.Frames(1);
            EXPECT_EQ(world.root->animatorTransition->CurrentStateName(), "idle");
        }
    }
}

// ZiDa's marker on the notification path, moved off its place so that a move shows.
SceneObject* MovedMarker(GameWorld& world) {
    SceneObject* marker = ChildOf(world.inStage, "path/noti_zida");
    marker->SetLocalPosition({1.0f, 2.0f, 0.0f});
    return marker;
}

// The stage's first frame puts the marker at the start of the path; it is moved off after that.
void BootWithMovedMarker(GameWorld& world, SceneObject*& marker) {
    // The marker has to be moved between the first frame and the first level, so the steps of the
    // entrance are run by hand here. It is handed back through a parameter because a fatal
    // assertion can stand only in a function that returns void.
    world.Load();
    world.Frames(1);
    marker = MovedMarker(world);
    ASSERT_TRUE(world.RunUntil([&world] { return world.LevelTakesTaps(); }, 20.0));
}

TEST(ChoreographyLevels, EveryFifthLevelMovesTheMarkerAlongThePath) {
    GameWorld world("Normal");
    SceneObject* marker = nullptr;
    BootWithMovedMarker(world, marker);
    // Levels 1 to 4 must leave the marker at (1, 2). Level 5 puts it at 5 x 86 x 0.2 + 110 = 196,
    // where it stays up to level 9. Level 10 is checked after the loop: 172 + 110 = 282.
    for (int level = 1; level <= 10; ++level) {
        world.ClearLevel();
        world.Run(0.25);
        if (level < 5) {
            EXPECT_EQ(marker->LocalPosition(), (Vec3{1.0f, 2.0f, 0.0f})) << level;
        } else if (level < 10) {
            EXPECT_NEAR(marker->LocalPosition().x, 5 * 86 * 0.2f + 110, 1e-4f) << level;
            EXPECT_EQ(marker->LocalPosition().y, -70.0f);
        }
    }
    EXPECT_NEAR(marker->LocalPosition().x, 10 * 86 * 0.2f + 110, 1e-4f);
}

TEST(ChoreographyLevels, MarkerStaysBeforeTheFirstLevel) {
    // The dance stage changes level behind the banner already before its first level.
    GameWorld world("DanceDance");
    SceneObject* marker = nullptr;
    BootWithMovedMarker(world, marker);
    // One such line shows that a level change has already run, so the unmoved marker below is a
    // real result and not a change that has yet to happen.
    EXPECT_EQ(test::LogLinesContaining("RandObj: "), 1);
    EXPECT_EQ(marker->LocalPosition(), (Vec3{1.0f, 2.0f, 0.0f}));
}

TEST(ChoreographyLevels, HintButtonIsNudgedOnlyWithoutItsCooldown) {
    for (const int cooling : {0, 1}) {
        GameWorld world("Normal");
        // Stored before the boot, since the stage decides during its entrance whether the hint
        // button comes back and whether its nudge is started.
        world.store.SetInt("IsRunningCoroutineHint", cooling);
        world.Boot();
        EXPECT_EQ(world.root->hintBtn->interactable, cooling == 0);
        EXPECT_TRUE(world.root->pauseBtn->interactable);
        EXPECT_EQ(world.root->coroutineUI.Running(), cooling == 0);
        // The nudge is due about 1.5 seconds after the level opens. The first look, at 1.45, is
        // just before it, the second, at 1.55, just after, and by 1.65 the button has visibly
        // risen.
        world.Run(1.45);
        EXPECT_FALSE(world.engine.Tweens().IsRunning("jumpUI"));
        world.Run(0.1);
        EXPECT_EQ(world.engine.Tweens().IsRunning("jumpUI"), cooling == 0);
        world.Run(0.1);
        EXPECT_EQ(world.hintButton->LocalPosition().y > 0.0f, cooling == 0);
    }
}

// ---------------------------------------------------------------- the dance

TEST(ChoreographyDance, LampsGoOutOneByOneBeforeTheFirstLevel) {
    GameWorld world("DanceDance");
    world.root->DeactiveUI();
    world.Load();
    world.Frames(1);
    EXPECT_FALSE(world.bgm->IsPlaying());
    EXPECT_EQ(world.Game().obj.size(), 9u);
    const double lift = SecondsUntil(world, [&] { return world.BannerY() == kBannerUp; });
    EXPECT_NEAR(lift, 0.4, 2.5 / 60);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(world.Cat(i)->ActiveSelf(), i < 3) << i;
    }
    world.Frames(1);
    EXPECT_EQ(world.Game().animatorList[0]->CurrentStateName(), "dance");
    const double music = SecondsUntil(world, [&] { return world.bgm->IsPlaying(); });
    // One frame was spent above to let the animator enter "dance", so it is taken off the 0.2
    // seconds between the lifted banner and the music.
    EXPECT_NEAR(music, 0.2 - 1.0 / 60, 1.5 / 60);
    const InGameManager& game = world.Game();
    const double first = SecondsUntil(world, [&] { return !game.light1->ActiveSelf(); });
    EXPECT_TRUE(game.light2->ActiveSelf());
    const double second = SecondsUntil(world, [&] { return !game.light2->ActiveSelf(); });
    EXPECT_TRUE(game.light3->ActiveSelf());
    const double third = SecondsUntil(world, [&] { return !game.light3->ActiveSelf(); });
    // The first lamp goes out 5.1 seconds after the music starts, the other two one second apart.
    // With the 0.2 seconds before the music that makes 0.2 + 5.1 + 1 + 1 = 7.3, the total checked
    // below.
    EXPECT_NEAR(first, 3.1 + 0.1 + 1.2 + 0.7, 1.5 / 60);
    EXPECT_NEAR(second, 1.0, 1.5 / 60);
    EXPECT_NEAR(third, 1.0, 1.5 / 60);
    // From the start of the dance to the banner drop, counting the frame checked above.
    EXPECT_NEAR(1.0 / 60 + music + first + second + third, 7.3, 2.5 / 60);
    EXPECT_LT(world.BannerY(), kBannerUp);
    EXPECT_EQ(world.root->levelCount->text, "Level 1");
    EXPECT_FALSE(world.root->pauseBtn->interactable);
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }, 1.0));
    EXPECT_TRUE(world.root->pauseBtn->interactable);
    EXPECT_EQ(test::LogLinesContaining("RandObj: "), 1);
    // The answer is picked by an index among the cats on show, and the dance shows three, so the
    // index has to stay below 3.
    EXPECT_EQ(world.Answer(), world.Cat(game.index_dance_answer));
    EXPECT_LT(game.index_dance_answer, 3);
}

TEST(ChoreographyDance, ChangedPoseIsNeverThePoseTheCatAlreadyHas) {
    GameWorld world("DanceDance");
    world.Boot();
    InGameManager& game = world.Game();
    for (int level = 0; level < 12; ++level) {
        // The old answer gives up its tag first, so that the cat found as the answer afterwards is
        // the one this call has chosen.
        world.Answer()->SetTag("Untagged");
        std::vector<std::string> before;
        for (int i = 0; i < 3; ++i) {
            before.push_back(game.animatorList[static_cast<size_t>(i)]->CurrentStateName());
        }
        world.spawn->SetCatPose();
        // The new poses are set off by triggers, so the animators need a frame before their state
        // names can be compared with those noted above.
        world.Frames(1);
        const int k = game.index_dance_answer;
        // Fatal, because k indexes the three names noted before the change.
        ASSERT_LT(k, 3);
        EXPECT_EQ(world.Answer(), world.Cat(k));
        EXPECT_NE(game.animatorList[static_cast<size_t>(k)]->CurrentStateName(),
                  before[static_cast<size_t>(k)]);
    }
}

// ---------------------------------------------------------------- the mirror stages

TEST(ChoreographyMirror, HorizontalSwapTakesTapsAtOnceAndTurnsTheCatsToTheirSide) {
    for (const char* stage : {"FlipHorizon", "Chaos"}) {
        GameWorld world(stage);
        world.Boot();
        InGameManager& game = world.Game();
        EXPECT_FALSE(game.turnChk) << stage;
        SceneObject* cat = world.Cat(0);
        // Taps are accepted while the cat still stands on its own place: the swap has just begun
        // and takes its course during play. The cat has crossed after 1.15 seconds and finished
        // turning by 1.5.
        EXPECT_TRUE(Vec3::Near(cat->Position(), game.posList[0])) << stage;
        ASSERT_EQ(game.oppCenterPos.size(), 1u);
        world.Run(1.15);
        EXPECT_TRUE(Vec3::Near(cat->Position(), game.oppCenterPos[0], 1e-4f)) << stage;
        world.Run(0.35);
        // On the right half a cat keeps its normal facing, on the left half it is turned by 180
        // degrees.
        EXPECT_TRUE(Faces(*cat, cat->Position().x > 0.0f ? 0.0f : 180.0f)) << stage;
    }
}

TEST(ChoreographyMirror, VerticalSwapStartsWhenTheAnswerHasGrown) {
    GameWorld world("FlipVertical");
    world.Load();
    ASSERT_TRUE(
        world.RunUntil([&] { return world.Cat(0) != nullptr && world.Cat(0)->ActiveSelf(); }));
    SceneObject* cat = world.Cat(0);
    const double lift = SecondsUntil(world, [&] { return world.BannerY() == kBannerUp; });
    // The answer grows from the size its entrance pop has brought it to when the banner lifts.
    const float grownFrom = cat->LocalScale().x;
    const double swap = lift + SecondsUntil(world, [&] { return world.LevelTakesTaps(); });
    // The banner lifts in 0.2 seconds and the answer then grows for 0.8, and taps are accepted
    // only after that. Unlike in the horizontal stages, turnChk is still set at this point and
    // clears when the swap is over.
    EXPECT_NEAR(swap, 0.2 + 0.8, 2.5 / 60);
    EXPECT_TRUE(world.Game().turnChk);
    // The cat is measured when the banner lifts, while its entrance may still be changing its
    // size, so the factor of 1.2 is given five percent of slack.
    EXPECT_NEAR(cat->LocalScale().x, grownFrom * 1.2f, grownFrom * 0.05f);
    world.Run(0.85);
    EXPECT_FALSE(world.Game().turnChk);
    // Back to the resting size of its class: its placement scale, seen from the stage canvas.
    const float canvasScale = world.Game().backgroundCanvas->LossyScale().x;
    const float restingScale = world.spawn->ScaleOfClass(world.Game().objType[0]);
    EXPECT_NEAR(cat->LocalScale().x * canvasScale, restingScale, 1e-4f);
    EXPECT_NEAR(cat->LossyScale().x, restingScale, 1e-4f);
    EXPECT_TRUE(Vec3::Near(cat->Position(), world.Game().oppCenterPos[0], 1e-4f));
}

TEST(ChoreographyMirror, NewCatJoinsOnItsMirroredPlaceAndTurnsOnlyLeftOfCentre) {
    struct Case {
        float x;
        bool turnChk;
        float facing;
    };
    // Without turnChk the cats stand mirrored, so a cat placed at x goes to -x.
    for (const Case& c : {Case{0.0f, false, 0.0f}, Case{0.5f, false, 180.0f},
                          Case{-0.5f, true, 180.0f}, Case{0.5f, true, 0.0f}}) {
        GameWorld world("FlipHorizon");
        world.Boot();
        InGameManager& game = world.Game();
        // Sets up the second level by hand: the old answer loses its tag, the index points at cat
        // 1, and the cat gets its place before objCreator reads it to work out the mirrored one.
        world.Answer()->SetTag("Untagged");
        game.index = 1;
        game.turnChk = c.turnChk;
        SceneObject* cat = world.Cat(1);
        cat->SetPosition({c.x, 1.0f, 0.0f});
        world.spawn->objCreator();
        EXPECT_TRUE(cat->ActiveSelf());
        EXPECT_EQ(world.Answer(), cat);
        ASSERT_EQ(game.oppCenterPos.size(), 2u);
        // The mirrored place is recorded for either value of turnChk; the flag decides only which
        // of the two places the cat takes now.
        EXPECT_EQ(game.oppCenterPos[1], (Vec3{-c.x, 1.0f, 0.0f}));
        EXPECT_EQ(cat->Position().x, c.turnChk ? c.x : -c.x);
        EXPECT_TRUE(Faces(*cat, c.facing)) << c.x << " " << c.turnChk;
    }
}

TEST(ChoreographyMirror, ChaosBackgroundTurnsForever) {
    GameWorld world("Chaos");
    world.Load();
    world.Frames(1);
    SceneObject* background = world.Game().inGameBackground.Get();
    world.Run(6.0);
    // The turn runs at 30 degrees a second: 6 seconds give 180, and 15 seconds give 450, which is
    // one full turn and 90. The second check therefore proves that it goes on past a full turn,
    // and in the same direction.
    EXPECT_NEAR(background->LocalEuler().z, 180.0f, 2.0f);
    world.Run(9.0);
    EXPECT_NEAR(background->LocalEuler().z, 90.0f, 2.0f);
}

// ---------------------------------------------------------------- the notification panel

// The notification panel of the stage view, shown, with its figures at its centre so that a
// bump or a meeting shows, in a run far from its unlock score and its high score, so that no
// countdown changes the panel.
class NotificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The world exists but is not booted yet, so these values and the places of the figures
        // are in force when a test boots the stage.
        world.store.SetInt("HighScoreNormal", 40);
        world.root->unlockLevel = 40;
        panel = world.root->inGameNotification.Get();
        path = ChildOf(panel->Parent(), "path");
        zida = world.root->inNotiZiDa.Get();
        target = world.root->inNotiTarget.Get();
        heart = ChildOf(panel, "heartGroup");
        desc = &world.root->inGameDesc->Object();
        ASSERT_NE(path, nullptr);
        ASSERT_NE(heart, nullptr);
        panel->SetActive(true);
        target->SetActive(true);
        // Hidden at the start, so that its appearing can be taken as the sign of a meeting.
        heart->SetActive(false);
        for (SceneObject* figure : {zida, target, desc}) {
            figure->SetLocalPosition({0.0f, 0.0f, 0.0f});
        }
    }

    // Declared before the pointers, which refer to objects inside this world and are valid only as
    // long as it lives.
    GameWorld world{"Normal"};
    SceneObject* path = nullptr;
    SceneObject* panel = nullptr;
    SceneObject* zida = nullptr;
    SceneObject* target = nullptr;
    SceneObject* heart = nullptr;
    SceneObject* desc = nullptr;
};

TEST_F(NotificationTest, PanelAboveTheScreenSlidesInWithoutABump) {
    panel->SetLocalPosition({0.0f, 2500.0f, 0.0f});
    world.Boot();
    world.Run(0.35);
    EXPECT_NEAR(panel->LocalPosition().y, path->LocalPosition().y - 70.0f, 1e-3f);
    // The panel has just slid in from above, so the figure must still be at its centre. At the
    // next level the panel is already in place, and the bump then carries the two figures out to
    // -377 and 372.
    EXPECT_EQ(zida->LocalPosition().x, 0.0f);
    world.ClearLevel();
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
    // The two steps of the bump take 0.3 and 0.5 seconds; the last 0.05 is slack for frame
    // rounding.
    world.Run(0.3 + 0.5 + 0.05);
    EXPECT_NEAR(zida->LocalPosition().x, -377.0f, 1e-3f);
    EXPECT_NEAR(target->LocalPosition().x, 372.0f, 1e-3f);
}

TEST_F(NotificationTest, BattleRunThatReachedTheUnlockMeetsTheTarget) {
    // On the screen already.
    panel->SetLocalPosition({0.0f, 0.0f, 0.0f});
    // Both the battle status and the event flag are set before the boot, because the entrance of
    // the stage is what starts the meeting.
    world.root->menuStatus = "battle";
    world.root->cutSceneEvent = true;
    world.Boot();
    world.Run(0.65);
    // The heart must appear between 0.65 and 0.75 seconds, when the two figures have come together
    // at x = 540, the middle of a screen 1080 wide.
    EXPECT_FALSE(heart->ActiveSelf());
    world.Run(0.1);
    EXPECT_TRUE(heart->ActiveSelf());
    EXPECT_NEAR(desc->LocalPosition().y, 130.0f, 1e-3f);
    EXPECT_NEAR(zida->Position().x, 1080.0f * 0.5f, 1e-3f);
    EXPECT_NEAR(target->Position().x, 1080.0f * 0.5f, 1e-3f);
}

}  // namespace
}  // namespace cc
