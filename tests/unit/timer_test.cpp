/*
 * Drives a booted TimeAttack game frame by frame and checks its countdown: time is spent while a
 * level is open to taps, stands still between levels, and ends the run when it reaches zero.
 * ChooseFor is the usual way in; it waits for an open level, lets time pass and taps the answer,
 * so the tests can reckon in choosing time. The warning timeline follows that same choosing time,
 * and its effects are read from the label, the sounds and the panel. A separate table checks the
 * number text that the label shows.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "game_world.hpp"

namespace cc {
namespace {

using test::GameWorld;

const Color kRed{1.0f, 0.0f, 0.0f, 1.0f};

TEST(CountFormat, WholeAndTwoDecimalNumbers) {
    struct Case {
        double value;
        int decimals;
        std::string text;
    };
    // Halves round away from zero (0.005 to 0.01, -1.5 to -2) and a carry may add a digit (9.996
    // to 10.00). A negative value that rounds to zero loses its sign, and thousands are set off by
    // a comma.
    const std::array<Case, 9> cases{{
        {12.0, 0, "12"},
        {12.0, 2, "12.00"},
        {6.0, 2, "6.00"},
        {0.005, 2, "0.01"},
        {9.996, 2, "10.00"},
        {2.344, 2, "2.34"},
        {1234.5, 2, "1,234.50"},
        {-0.004, 2, "0.00"},
        {-1.5, 0, "-2"},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(FormatNumber(c.value, c.decimals), c.text) << c.value;
    }
}

class TimeAttackTest : public ::testing::Test {
protected:
    void SetUp() override { world.Boot(); }

    Timer& Clock() const { return *world.timer; }
    const std::string& Label() const { return Clock().timerCounter->text; }
    float Y() const { return Clock().Object().Position().y; }

    // Chooses for `seconds` of game time, the press frame included, then releases on the
    // answer; false when the time ran out first.
    bool ChooseFor(const double seconds) {
        if (!world.RunUntil([&] { return world.LevelTakesTaps() && Clock().setTimer; })) {
            return false;
        }
        // Adding 0.5 before the cast rounds to the nearest frame: 2.5 s gives 150. The loop then
        // runs 149 frames and the tap takes the last one.
        const int frames = static_cast<int>(seconds * 60.0 + 0.5);
        for (int frame = 1; frame < frames; ++frame) {
            world.Frames(1);
            if (!Clock().setTimer) {
                return false;
            }
        }
        world.Tap(world.Answer());
        // Read after the tap, whose own frame also costs time, so an answer that comes as the
        // clock hits zero counts as failed.
        return world.Game().index > 0 && Clock().sec > 0.0f;
    }

    GameWorld world{"TimeAttack"};
};

// Four levels at 2.5 s spend 10 of the 12 seconds the clock starts with, which leaves 2 s for the
// fifth.
TEST_F(TimeAttackTest, TwoAndAHalfSecondsALevelClearsFourLevels) {
    for (int level = 0; level < 4; ++level) {
        ASSERT_TRUE(ChooseFor(2.5)) << level;
    }
    EXPECT_EQ(world.Game().index, 4);
    EXPECT_NEAR(Clock().sec, 2.0f, 1e-3f);
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps() && Clock().setTimer; }));
    const double fifth = world.engine.Time();
    ASSERT_TRUE(world.RunUntil([&] { return !Clock().setTimer; }, 3.0));
    EXPECT_NEAR(world.engine.Time() - fifth, 2.0, 1.5 / 60);
    EXPECT_EQ(world.Game().index, 4);
    EXPECT_LE(Clock().sec, 0.0f);
    EXPECT_EQ(Label(), "GAME OVER");
    // The warning turned the label red at 9 s; time over makes it white again.
    EXPECT_EQ(Clock().timerCounter->color, Color::White());
    EXPECT_FALSE(Clock().timeTicking->IsPlaying());
    EXPECT_TRUE(Clock().timeOver->IsPlaying());
    EXPECT_FALSE(world.warningPanel->ActiveSelf());
    EXPECT_FALSE(world.TakesTaps(world.Answer()));
    EXPECT_FALSE(world.root->pauseBtn->interactable);
    world.Run(2.0);
    EXPECT_TRUE(world.analytics.Has("GameOver", {{"Score", 4}}));
}

TEST_F(TimeAttackTest, ClockRunsOnlyWhileThePlayerChooses) {
    ASSERT_TRUE(ChooseFor(1.0));
    const float left = Clock().sec;
    EXPECT_NEAR(left, 11.0f, 1e-3f);
    EXPECT_FALSE(Clock().setTimer);
    // Between levels the sequence is paused, not killed: it still counts as running but does not
    // play, so it can go on from the same point.
    EXPECT_TRUE(Clock().timerAnimation.IsRunning());
    EXPECT_FALSE(Clock().timerAnimation.IsPlaying());
    // Banner down, wait, banner up: none of it counts.
    ASSERT_TRUE(world.RunUntil([&] { return Clock().setTimer; }, 2.0));
    EXPECT_EQ(Clock().sec, left);
    EXPECT_TRUE(Clock().timerAnimation.IsPlaying());
    EXPECT_TRUE(Clock().timeTicking->IsPlaying());
    world.Run(0.5);
    EXPECT_NEAR(Clock().sec, left - 0.5f, 0.02f);
    EXPECT_EQ(Label(), FormatNumber(Clock().sec, 2));
}

TEST_F(TimeAttackTest, WarningSequenceFollowsTheChoosingTime) {
    const float y0 = Y();
    ASSERT_TRUE(ChooseFor(4.0));
    ASSERT_TRUE(world.RunUntil([&] { return Clock().setTimer; }, 2.0));
    // Choosing time 4 s: the hop up ends at 5.4 s with the alarm, the turn at 6 s, the hop
    // down at 6.2 s, and the warning comes at 9 s with a shake until 9.64 s.
    world.Run(1.45);
    EXPECT_NEAR(Y(), y0 + 50.0f, 1e-3f);
    EXPECT_TRUE(Clock().timerAlarm->IsPlaying());
    world.Run(1.0);
    EXPECT_NEAR(Y(), y0, 1e-3f);
    EXPECT_FALSE(world.warningPanel->ActiveSelf());
    EXPECT_EQ(Clock().timerCounter->color, Color::White());
    world.Run(2.65);
    EXPECT_TRUE(world.warningPanel->ActiveSelf());
    EXPECT_EQ(Clock().timerCounter->color, kRed);
    world.Run(0.25);
    EXPECT_GT(std::abs(Clock().Object().Rotation().z), 1e-3f);
    world.Run(0.4);
    EXPECT_LT(Quat::Angle(Clock().Object().Rotation(), Quat::Identity()), 1e-2f);
}

TEST_F(TimeAttackTest, WrongTapEndsTheSequenceWithoutItsAlarmOrWarning) {
    const float y0 = Y();
    world.Run(3.0);
    world.Game().ComPos(world.Cat(1));
    EXPECT_FALSE(Clock().setTimer);
    EXPECT_FALSE(Clock().timerAnimation.IsRunning());
    EXPECT_FALSE(Clock().timeTicking->IsPlaying());
    EXPECT_FALSE(Clock().timerAlarm->IsPlaying());
    EXPECT_FALSE(world.warningPanel->ActiveSelf());
    // Only 3 s have passed, long before the alarm or the warning, yet the label must already be
    // red: the wrong tap colours it without showing the panel.
    EXPECT_EQ(Clock().timerCounter->color, kRed);
    EXPECT_NEAR(Y(), y0, 1e-3f);
}

TEST_F(TimeAttackTest, WrongTapAfterTheWarningHidesItsPanel) {
    world.Run(9.2);
    ASSERT_TRUE(world.warningPanel->ActiveSelf());
    world.Game().ComPos(world.Cat(1));
    EXPECT_FALSE(world.warningPanel->ActiveSelf());
}

TEST_F(TimeAttackTest, LeavingTheStageDropsTheSequenceSoTheNextRunBuildsItsOwn) {
    world.Run(1.0);
    ASSERT_TRUE(Clock().timerAnimationExists);
    // Dropping must clear the flag as well as end the sequence; the call to TimerAnimation below
    // then has to yield one that plays.
    Clock().DropTimerAnimation();
    EXPECT_FALSE(Clock().timerAnimationExists);
    EXPECT_FALSE(Clock().timerAnimation.IsRunning());
    Clock().TimerAnimation();
    EXPECT_TRUE(Clock().timerAnimation.IsPlaying());
}

}  // namespace
}  // namespace cc
