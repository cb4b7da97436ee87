/*
 * Loads the DanceDance tutorial through the same loader call the game root offers and checks how
 * SetCatPose sets a round. In each round one cat takes a new pose and carries the answer tag,
 * while the other two keep theirs. The test compares pose names read before and after the call,
 * over many rounds, because the choice varies.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "game_world.hpp"
#include "platform/animation_player.hpp"
#include "tutorial/tutorial_manager.hpp"

namespace cc::test {
namespace {

// The DanceDance tutorial loaded as its offer loads it, its cats in the poses they dance to.
class DanceTutorial : public ::testing::Test {
protected:
    void SetUp() override {
        world.root->menuStatus = "battle";
        world.root->TutorialLoader();
        // A fatal failure in SetUp makes the test body be skipped, so the tests may use manager
        // without a null check.
        ASSERT_TRUE(
            world.RunUntil([] { return Engine::Current().FindInstance<TutorialManager>(); }, 2));
        manager = Engine::Current().FindInstance<TutorialManager>();
        world.Frames(2);
        ASSERT_EQ(manager->cats.size(), 3u);
    }

    std::string StateOf(const int i) const {
        return manager->cats[static_cast<size_t>(i)]->Get<AnimationPlayer>()->CurrentStateName();
    }

    GameWorld world{"DanceDance"};
    TutorialManager* manager = nullptr;
};

TEST_F(DanceTutorial, TheChosenCatAlwaysLeavesThePoseItHeldAndBecomesTheOnlyAnswer) {
    std::set<std::string> reached;
    for (int round = 0; round < 60; ++round) {
        // The poses are noted before the call, as they are the sole record of what the chosen cat
        // held.
        std::string before[3];
        for (int i = 0; i < 3; ++i) {
            before[i] = StateOf(i);
        }
        manager->SetCatPose();
        world.Frames(1);
        EXPECT_EQ(Engine::Current().FindAllWithTag("answer").size(), 1u) << "round " << round;
        int changed = -1;
        for (int i = 0; i < 3; ++i) {
            if (manager->cats[static_cast<size_t>(i)]->CompareTag("answer")) {
                changed = i;
            }
        }
        ASSERT_GE(changed, 0) << "round " << round;
        // currentBaseState must name the pose the chosen cat has left, not the one it has taken.
        EXPECT_EQ(manager->currentBaseState, before[changed]) << "round " << round;
        EXPECT_NE(StateOf(changed), before[changed]) << "round " << round;
        for (int i = 0; i < 3; ++i) {
            if (i != changed) {
                EXPECT_EQ(StateOf(i), before[i]) << "round " << round << ", cat " << i;
            }
        }
        // Gathers the poses that chosen cats move to; over the 60 rounds the set has to grow to
        // all four.
        reached.insert(StateOf(changed));
    }
    EXPECT_EQ(reached.size(), 4u) << "every pose is drawn";
}

}  // namespace
}  // namespace cc::test
