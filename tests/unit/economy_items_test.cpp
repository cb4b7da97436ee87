// The counted items and their cool-downs, in the real game booted headless.
#include <gtest/gtest.h>

#include <string>

#include "game_world.hpp"

namespace cc {
namespace {

using test::GameWorld;

// `name` becomes the last part of the test's name, so it must be unique in the list and hold only
// letters and digits.
struct CountCase {
    const char* name;
    int count;
    const char* text;
};

class HintReviveParseTest : public ::testing::TestWithParam<CountCase> {};

// The cases sit on both sides of each limit. Up to 9999, and for negative numbers, the digits are
// shown in full. From 10000 to 999999 the thousands are cut, not rounded, so 10999 gives "10K".
// From 1000000 up the text is "MAX".
TEST_P(HintReviveParseTest, ShowsACountInItsShortForm) {
    const RootUIManager root;
    EXPECT_EQ(root.HintReviveParse(GetParam().count), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Counts, HintReviveParseTest,
                         ::testing::Values(CountCase{"Zero", 0, "0"}, CountCase{"Three", 3, "3"},
                                           CountCase{"LargestInDigits", 9999, "9999"},
                                           CountCase{"SmallestInThousands", 10000, "10K"},
                                           CountCase{"ThousandsTruncated", 12345, "12K"},
                                           CountCase{"ThousandsNotRounded", 10999, "10K"},
                                           CountCase{"LargestInThousands", 999999, "999K"},
                                           CountCase{"SmallestMax", 1000000, "MAX"},
                                           CountCase{"LargestInt", 2147483647, "MAX"},
                                           CountCase{"MinusOne", -1, "-1"},
                                           CountCase{"LargeNegative", -20000, "-20000"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// The counters of the home screen follow the stored count and cool-down flag of each item.
TEST(ItemCountsTest, EachButtonIsCountedFreeOrLockedByItsCountAndItsCoolDown) {
    // Both items get the same count and flag in a case. With none left, the flag decides between
    // "FREE" and an empty label on a locked button, while the menu shows "0" for both.
    const struct {
        const char* what;
        int count;
        int flag;
        const char* label;
        const char* menu;
        bool usable;
    } cases[] = {
        {"counted", 4, 0, "4", "4", true},
        {"counted in thousands", 12345, 0, "12K", "12K", true},
        {"free", 0, 0, "FREE", "0", true},
        {"locked", 0, 1, "", "0", false},
    };
    // One world serves all the cases, so each must overwrite whatever the case before it left
    // behind.
    GameWorld world;
    RootUIManager& root = *world.root;
    for (const auto& c : cases) {
        world.store.SetInt("Hint", c.count);
        world.store.SetInt("Revive", c.count);
        world.store.SetInt("IsRunningCoroutineHint", c.flag);
        world.store.SetInt("IsRunningCoroutineRevive", c.flag);
        // The labels are emptied and the buttons set to the opposite of the expected state, so
        // that a match can only come from InitUI and not from an earlier case.
        root.hintCountText->text = "";
        root.reviveCountText->text = "";
        root.hintBtn->interactable = !c.usable;
        root.reviveBtn->interactable = !c.usable;
        root.InitUI();
        EXPECT_EQ(root.hintCount, c.count) << c.what;
        EXPECT_EQ(root.reviveCount, c.count) << c.what;
        EXPECT_EQ(root.hintCountText->text, c.label) << c.what;
        EXPECT_EQ(root.reviveCountText->text, c.label) << c.what;
        EXPECT_EQ(root.menus->Find("UI/churus/churus_count")->Get<TextLabel>()->text, c.menu)
            << c.what;
        EXPECT_EQ(root.menus->Find("UI/catnips/catnips_count")->Get<TextLabel>()->text, c.menu)
            << c.what;
        // The buttons are checked only with none left. For the counted cases the reversed state
        // set above is left unjudged.
        if (c.count == 0) {
            EXPECT_EQ(root.hintBtn->interactable, c.usable) << c.what;
            EXPECT_EQ(root.reviveBtn->interactable, c.usable) << c.what;
        }
    }
}

// Drives the home screen's reward, whose cool-down is 3600 seconds, through its label, its stored
// flag and its countdown.
class CoolDownTest : public ::testing::Test {
protected:
    // Starts the cool-down by handing over a finished video directly, with no video shown. A
    // failed ASSERT here leaves only this helper, and the calling test goes on.
    void FinishHomeVideo() {
        world.root->HandleVideoResult(ShowResult::Finished);
        ASSERT_EQ(world.store.GetInt("IsRunningCoroutineReward"), 1);
    }
    // Runs one frame after the notice, so that the checks see its effect.
    void Focus(const bool focused) {
        world.app.NotifyFocus(focused);
        world.Frames(1);
    }
    const std::string& RewardLabel() const { return world.root->rewardCountText->text; }
    float RewardOpacity() const {
        return world.root->rewardBtn->Object().Find("objects")->Get<CanvasGroup>()->alpha;
    }

    GameWorld world;
};

TEST_F(CoolDownTest, AStartTimeThatCannotBeReadEndsTheCoolDownAtTheFocusWithOneLogLine) {
    FinishHomeVideo();
    // Five of the 3600 seconds pass, which leaves 59:55 and proves that the countdown ran before
    // the stored time is spoiled.
    world.Run(5.0);
    ASSERT_EQ(RewardLabel(), "Free gift in 59:55");
    world.store.SetString("StartTimeCoroutineReward", "Thursday, 1 January 2026 12:00");
    // Emptied just before the focus, so the log counts below cover only what the focus causes.
    ClearLogHistory();
    Focus(true);
    EXPECT_EQ(world.store.GetInt("IsRunningCoroutineReward"), 0);
    EXPECT_FALSE(world.root->rewardCoolDown.Running());
    EXPECT_TRUE(world.root->rewardBtn->interactable);
    EXPECT_EQ(RewardLabel(), "Free gift!");
    EXPECT_EQ(RewardOpacity(), 1.0f);
    // The duration is back at the full hour, ready for the next reward, and holds no remainder of
    // the ended countdown.
    EXPECT_EQ(world.root->coroutineRewardDuration, 3600);
    EXPECT_EQ(test::LogLinesContaining("cannot be read"), 1);
    EXPECT_EQ(test::LogLinesContaining("StartTimeCoroutineReward"), 1);
    // Two more seconds show that no countdown is left to rewrite the label and that the log line
    // is not repeated.
    world.Run(2.0);
    EXPECT_EQ(RewardLabel(), "Free gift!");
    EXPECT_EQ(test::LogLinesContaining("cannot be read"), 1);
}

TEST_F(CoolDownTest, LosingTheFocusChangesNothingAndRegainsKeepOneCountdown) {
    FinishHomeVideo();
    world.Run(3.0);
    Focus(false);
    EXPECT_EQ(RewardLabel(), "Free gift in 59:57");
    // The duration still holds the full hour after the focus is lost. Only regaining it puts the
    // remaining time there.
    EXPECT_EQ(world.root->coroutineRewardDuration, 3600);
    // After 3 seconds the remainder is 3600 - 3 = 3597. Taking the 3 seconds off again at each of
    // the three regains would give 3591 instead.
    for (int i = 0; i < 3; ++i) {
        Focus(true);
    }
    EXPECT_EQ(world.root->coroutineRewardDuration, 3597);
    EXPECT_EQ(RewardLabel(), "Free gift in 59:57");
    // One second must take exactly one off the label. Extra countdowns started by the repeated
    // regains would show here as a faster fall.
    world.Run(1.0);
    EXPECT_EQ(RewardLabel(), "Free gift in 59:56");
    world.Run(1.0);
    EXPECT_EQ(RewardLabel(), "Free gift in 59:55");
}

}  // namespace
}  // namespace cc
