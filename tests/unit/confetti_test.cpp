/*
 * Runs the confetti effect inside a complete game world and checks it frame by frame. The fixture
 * looks up the spawner, its effect component and the piece that gets copied, and each test starts
 * by activating the spawner. Tests then advance frames and compare the effect's own list with the
 * scene tree, or inspect single pieces. Spawning depends on elapsed frame time, so the expected
 * counts hold just for the frame steps taken before them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game_world.hpp"
#include "media/window_confetti.hpp"

namespace cc {
namespace {

using test::GameWorld;
using test::kFrame;

constexpr int kFramesPerBatch = 30;  // 0.5 s

class ConfettiTest : public ::testing::Test {
protected:
    void SetUp() override {
        spawner = ChildOf(Tagged("CutSceneCanvas"), "confetti");
        // A failed ASSERT here makes gtest skip the test body, so the tests can use the three
        // pointers without null checks.
        ASSERT_NE(spawner, nullptr);
        effect = spawner->Get<Window_Confetti>();
        ASSERT_NE(effect, nullptr);
        piece = effect->pfConfetti.Get();
        ASSERT_NE(piece, nullptr);
    }

    size_t Count() const { return effect->confettiList.size(); }
    // The copies of the piece under the spawner that are still there (destroyed ones are gone
    // at the end of the frame that destroyed them).
    size_t PiecesOnScreen() const {
        // The piece that gets copied is itself a child of the spawner and must be left out. Copies
        // already marked as destroyed can still be in the tree until their frame ends.
        return static_cast<size_t>(std::count_if(
            spawner->Children().begin(), spawner->Children().end(),
            [this](const auto& child) { return child.get() != piece && !child->IsDestroyed(); }));
    }

    // The three pointers below are borrowed from objects in this world, so they must not be used
    // beyond its lifetime.
    GameWorld world;
    SceneObject* spawner = nullptr;
    Window_Confetti* effect = nullptr;
    SceneObject* piece = nullptr;
};

TEST_F(ConfettiTest, FirstShowingGrowsByBatchesOfFiveToFiftyOne) {
    EXPECT_FALSE(spawner->ActiveInHierarchy());
    spawner->SetActive(true);
    EXPECT_EQ(Count(), 1u) << "the spawner's creation makes one piece";
    world.Frames(1);
    EXPECT_EQ(Count(), 6u) << "the first frame spawns a batch at once";
    // Read half-way between batches: every half second of frames adds one batch.
    world.Frames(kFramesPerBatch / 2);
    // The half batch of frames before this loop keeps each reading about 15 frames from a spawn,
    // so a timer that is off by one frame does not change a count. Nine rounds take the count from
    // 6 to 6 + 9 * 5 = 51.
    for (size_t expected = 11; expected <= 51; expected += 5) {
        EXPECT_EQ(Count(), expected - 5);
        world.Frames(kFramesPerBatch);
        EXPECT_EQ(Count(), expected);
    }
    // At 46 pieces one more batch may still start, which is how the count ends at 51 and not at
    // 50. Ten further periods would show up to 50 extra pieces if the limit failed.
    world.Frames(10 * kFramesPerBatch);
    EXPECT_EQ(Count(), 51u) << "no batch starts once fifty pieces exist";
    EXPECT_EQ(PiecesOnScreen(), 51u);
    EXPECT_EQ(world.engine.FindAllWithTag("confettiManager").size(), 51u);
}

TEST_F(ConfettiTest, ALongFrameSpawnsOneBatchAndTheNextFrameAnother) {
    spawner->SetActive(true);
    // Two seconds span four spawn periods, yet one frame adds a single batch: 1 + 5 = 6. The timer
    // stays at or below zero, so the next short frame spawns again without waiting.
    world.app.Frame(2.0f);
    EXPECT_EQ(Count(), 6u);
    EXPECT_LE(effect->spawnTimer, 0.0f);
    world.app.Frame(kFrame);
    EXPECT_EQ(Count(), 11u);
    // Eight batches are enough to go from 11 to 51, so most of these 40 frames test that long
    // frames cannot push the count past the limit.
    for (int i = 0; i < 40; ++i) {
        world.app.Frame(3.0f);
        EXPECT_LE(Count(), 51u) << "long frame " << i;
    }
    EXPECT_EQ(Count(), 51u);
}

TEST_F(ConfettiTest, RemovingLeavesNoPieceAndALaterShowingStartsEmpty) {
    spawner->SetActive(true);
    world.Frames(3 * kFramesPerBatch);
    ASSERT_GT(Count(), 10u);

    effect->RemoveConfetti();
    EXPECT_EQ(Count(), 0u);
    EXPECT_FALSE(spawner->ActiveSelf());
    EXPECT_TRUE(world.engine.FindAllWithTag("confettiManager").empty());
    // One frame lets the destroyed pieces leave the tree, while the effect's list is already empty
    // right after the removal.
    world.Frames(1);
    EXPECT_EQ(PiecesOnScreen(), 0u);
    EXPECT_NE(effect->pfConfetti.Get(), nullptr) << "the piece to copy stays";

    spawner->SetActive(true);
    world.Frames(1);
    EXPECT_EQ(Count(), 5u) << "no creation piece the second time";
    world.Frames(kFramesPerBatch / 2);
    // Without the creation piece the counts are multiples of five, so the limit is met exactly at
    // 50 and not passed as in the first showing.
    for (size_t expected = 10; expected <= 50; expected += 5) {
        world.Frames(kFramesPerBatch);
        EXPECT_EQ(Count(), expected);
    }
    world.Frames(4 * kFramesPerBatch);
    EXPECT_EQ(Count(), 50u);
}

TEST_F(ConfettiTest, PiecesFallSpinAndWearThePalette) {
    spawner->SetActive(true);
    // The tenth batch comes after about 271 frames, so 360 frames fill the list and the checks
    // below see a full set of pieces.
    world.Frames(12 * kFramesPerBatch);
    const Vec2 box = spawner->Size();
    const Vec2 pieceSize = piece->Size();
    for (size_t i = 0; i < effect->confettiList.size(); ++i) {
        SCOPED_TRACE("piece " + std::to_string(i));
        const Confetti& c = effect->confettiList[i];
        const SceneObject* element = c.element.Get();
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(c.moveAmount.x, 0.0f);
        EXPECT_GE(c.moveAmount.y, -150.0f);
        EXPECT_LE(c.moveAmount.y, -50.0f);
        EXPECT_GE(std::abs(c.eulerSpeed), 200.0f);
        EXPECT_LE(std::abs(c.eulerSpeed), 300.0f);
        // Positions are measured from the centre of the box: a box 1000 high would give a minimumY
        // of -500 and a top edge at 500.
        EXPECT_FLOAT_EQ(c.minimumY, -box.y * 0.5f);
        EXPECT_FLOAT_EQ(c.width, box.x * 0.5f);
        // Width and height must share one scale factor, so a resized piece keeps its proportions.
        // The small tolerance absorbs float rounding in the division.
        const float k = element->Size().x / pieceSize.x;
        EXPECT_GE(k, 0.8f - 1e-4f);
        EXPECT_LE(k, 1.2f + 1e-4f);
        EXPECT_NEAR(element->Size().y / pieceSize.y, k, 1e-4f);
        const Color colour = element->Get<SpriteImage>()->color;
        EXPECT_NE(std::find(effect->colorArray.begin(), effect->colorArray.end(), colour),
                  effect->colorArray.end());
        EXPECT_LE(std::abs(c.anchoredPosition.x), c.width);
        EXPECT_LE(c.anchoredPosition.y, 50.0f - c.minimumY);
    }
    const auto clockwise = std::count_if(effect->confettiList.begin(), effect->confettiList.end(),
                                         [](const Confetti& c) { return c.eulerSpeed < 0.0f; });
    // Of 51 pieces, 6 to 45 may turn clockwise: the split can be uneven, but both directions must
    // occur.
    EXPECT_GT(clockwise, 5);
    EXPECT_LT(clockwise, 46);
}

TEST_F(ConfettiTest, APieceBelowTheBottomComesBackFiftyAboveTheTop) {
    spawner->SetActive(true);
    world.Frames(1);
    // No frame runs after this reference is taken, so no new batch can change the list underneath
    // it.
    Confetti& c = effect->confettiList.front();
    // On the bottom edge: this frame's fall takes it past.
    c.anchoredPosition = {123.0f, c.minimumY};
    // Update moves the element first and wraps the stored position afterwards, returning true for
    // the step that wraps. That is why the element is still below the bottom edge here and catches
    // up in the next call, which returns false.
    EXPECT_TRUE(c.Update());
    EXPECT_FLOAT_EQ(c.anchoredPosition.y, 50.0f - c.minimumY);
    EXPECT_LE(std::abs(c.anchoredPosition.x), c.width);
    EXPECT_LT(c.element->AnchoredPosition().y, c.minimumY)
        << "the element shows the new place from the next frame on";
    EXPECT_FALSE(c.Update());
    EXPECT_EQ(c.element->AnchoredPosition().y, c.anchoredPosition.y);
}

}  // namespace
}  // namespace cc
