/*
 * Checks the in-game level logic by booting one stage at a time in a GameWorld and reading the
 * state it leaves in InGameManager, the scene and the recorded analytics. Some tests call ComPos
 * directly, so that a decision can be read before another frame passes, while others tap through
 * the world and let frames judge the tap. MoveRunTo jumps to a late score by writing the manager's
 * counters and moving the "answer" tag, which spares the tests from playing up to it. Time moves
 * only when a test runs the world, so the waits are chosen to fall before or after a certain
 * moment of an animation.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "game_world.hpp"
#include "root/stage_table.hpp"

namespace cc {
namespace {

using test::GameWorld;
using test::kEntrance;

// ---------------------------------------------------------------- the first frame

TEST(LevelControllerStart, EveryStageLaysOutItsCatsHiddenAndShowsTheFirstLevel) {
    for (const StageInfo& info : kStages) {
        const std::string stage(info.name);
        GameWorld world(stage);
        // The value is stored for each stage, also for those that do not read it, so chkUnlock
        // staying 0 there shows that the stage ignores it and not that it is absent. It has to be
        // stored before Boot.
        world.store.SetInt("unlock" + stage, 1);
        world.Boot();
        InGameManager& game = world.Game();
        // A Dance stage has 9 places and the other layouts have 50. posList, obj and animatorList
        // run in parallel, so index i means the same cat in all of them.
        const size_t places = info.layout == StageLayout::Dance ? 9u : 50u;
        ASSERT_EQ(game.posList.size(), places) << stage;
        ASSERT_EQ(game.obj.size(), places) << stage;
        ASSERT_EQ(game.animatorList.size(), places) << stage;
        EXPECT_EQ(game.sceneName, stage);
        EXPECT_EQ(game.chkUnlock, info.readsUnlock ? 1 : 0) << stage;
        EXPECT_TRUE(world.spawn->allThingsDone) << stage;
        const std::string templateName =
            info.catTemplate == CatTemplate::FlyingCat ? "flyingCat" : "cats";
        int shown = 0;
        for (size_t i = 0; i < places; ++i) {
            SceneObject* cat = world.Cat(static_cast<int>(i));
            ASSERT_NE(cat, nullptr);
            EXPECT_EQ(cat->Name(), templateName) << stage;
            EXPECT_EQ(cat->GetScene(), world.stageScene) << stage;
            EXPECT_EQ(cat->Parent(), world.background) << stage;
            // Cats already shown are only counted. The place and scale checks below apply to those
            // still hidden, which must wait exactly at their posList entry.
            if (cat->ActiveSelf()) {
                ++shown;
                continue;
            }
            EXPECT_TRUE(Vec3::Near(cat->Position(), game.posList[i])) << stage << " " << i;
            const float scale = world.spawn->ScaleOfClass(game.objType[i]);
            EXPECT_NEAR(cat->LossyScale().x, scale, 1e-5f) << stage;
        }
        // DanceDance opens with three dancers and Twins with a pair, while every other stage opens
        // with a single cat.
        const int expectedShown = stage == "DanceDance" ? 3 : stage == "Twins" ? 2 : 1;
        EXPECT_EQ(shown, expectedShown) << stage;
        EXPECT_TRUE(world.bgm->IsPlaying()) << stage;
        EXPECT_GT(world.reports->gameStartTime, 0.0) << stage;
    }
}

TEST(LevelControllerStart, TwinsAlternateTheirTwoControllers) {
    GameWorld world("Twins");
    world.Boot();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(world.Game().animatorList[static_cast<size_t>(i)]->ControllerPath(),
                  i % 2 == 0 ? "animation/Twins" : "animation/4_2");
    }
    // The list must refer to the component on the cat itself, so that driving the list entry
    // animates the visible cat.
    EXPECT_EQ(world.Game().animatorList[0].Get(), world.Cat(0)->Get<AnimationPlayer>());
}

TEST(LevelControllerStart, TheFirstInstanceStaysUntilItIsDestroyed) {
    GameWorld world("Normal");
    world.Boot();
    InGameManager* first = InGameManager::inGameManager;
    ASSERT_EQ(first, world.game);
    auto second = SceneObject::Create("Second");
    // The second manager is disabled before it joins the scene. It is there to compete for the
    // static pointer, not to run a level of its own.
    AddBehaviour<InGameManager>(*second)->SetEnabled(false);
    world.engine.AddRoot(*world.stageScene, second);
    EXPECT_EQ(InGameManager::inGameManager, first);
    world.engine.Destroy(&first->Object());
    // The destroyed object is given one frame to go before the static pointer is expected to be
    // null.
    world.Frames(1);
    EXPECT_EQ(InGameManager::inGameManager, nullptr);
    auto third = SceneObject::Create("Third");
    InGameManager* replacement = AddBehaviour<InGameManager>(*third);
    // No frame runs between adding the third object and the check, so the free pointer must be
    // taken by the time AddRoot returns, even by a disabled manager.
    replacement->SetEnabled(false);
    world.engine.AddRoot(*world.stageScene, third);
    EXPECT_EQ(InGameManager::inGameManager, replacement);
}

// ---------------------------------------------------------------- judging taps

// What a decided tap leads to.
enum class Outcome { NextLevel, GameOverPanel, StageComplete, Dance };

struct JudgeCase {
    std::string stage;
    int index;  // the score before the tap
    // True taps the cat tagged "answer", false taps the first cat without that tag.
    bool right;
    Outcome outcome;
    // The score expected as soon as ComPos returns. It equals `index` after a wrong tap and is one
    // higher after a right one.
    int indexAfter;
};

// Puts the run at `index` levels cleared, with the cat the rule designates tagged "answer".
void MoveRunTo(GameWorld& world, const int index) {
    InGameManager& game = world.Game();
    // The current answer loses its tag first, otherwise two cats could carry it and the tapped one
    // might not be the one meant here.
    if (SceneObject* answer = world.Answer()) {
        answer->SetTag("Untagged");
    }
    game.index = index;
    if (world.stage == "Twins") {
        // Each Twins level uses two places, so level 24 starts at cat 48 and its pair is 48 and
        // 49. That is why the stage ends after 25 levels and not after 50.
        game.index_twins = 2 * index;
        game.index = index;
        world.Cat(game.index_twins)->SetActive(true);
        world.Cat(game.index_twins)->SetTag("answer");
    } else if (world.stage == "DanceDance") {
        // The number of dancers depends on the score: 3 below 8, 6 from 8 to 14 and 9 from 15 on.
        // Index 7 therefore starts with 3, and a right tap must raise it to 6.
        game.index_dance = index >= 15 ? 9 : index >= 8 ? 6 : 3;
        game.index_dance_answer = 1;
        world.Cat(1)->SetTag("answer");
    } else if (world.stage == "Track") {
        // With the sequence position set equal to the level, the due cat is the last one of the
        // sequence, and a single right tap finishes the level.
        game.index_track = index;
        world.Cat(index)->SetActive(true);
        world.Cat(index)->SetTag("answer");
    } else {
        world.Cat(index)->SetActive(true);
        world.Cat(index)->SetTag("answer");
    }
}

SceneObject* WrongCat(const GameWorld& world) {
    // The loop has no upper bound and relies on an untagged cat being present. With one answer
    // tagged it stops at cat 0, or at cat 1 when cat 0 is the answer.
    for (int i = 0;; ++i) {
        SceneObject* cat = world.Cat(i);
        if (!cat->CompareTag("answer")) {
            return cat;
        }
    }
}

void ExpectOutcome(GameWorld& world, const JudgeCase& c) {
    const std::string label = c.stage + " at " + std::to_string(c.index);
    InGameManager& game = world.Game();
    // Read before any frame runs, so the stage must count the level inside ComPos. Track counts it
    // later, when the tint ends, and is tested separately below.
    EXPECT_EQ(game.index, c.indexAfter) << label;
    switch (c.outcome) {
        case Outcome::NextLevel:
            world.Run(0.25);
            EXPECT_FLOAT_EQ(world.BannerY(), 0.0f) << label;
            EXPECT_FALSE(world.PanelOpened()) << label;
            EXPECT_TRUE(world.bgm->IsPlaying()) << label;
            break;
        case Outcome::Dance:
            world.Run(0.25);
            EXPECT_FLOAT_EQ(world.BannerY(), 0.0f) << label;
            EXPECT_TRUE(game.light1->ActiveSelf()) << label;
            EXPECT_TRUE(game.light3->ActiveSelf()) << label;
            EXPECT_FALSE(world.PanelOpened()) << label;
            break;
        case Outcome::StageComplete:
            // A completed stage reports its score within the tap itself, unlike a game over, which
            // reports only after the punches.
            EXPECT_TRUE(world.analytics.Has("GameOver", {{"Score", c.indexAfter}})) << label;
            EXPECT_FALSE(world.bgm->IsPlaying()) << label;
            world.Run(0.25);
            EXPECT_FLOAT_EQ(world.BannerY(), test::kBannerUp) << label;
            break;
        case Outcome::GameOverPanel:
            // Right after the wrong tap the music has stopped but the panel is still closed. The
            // run of 2.0 s then passes the 1.9 s that the delay and the punches take.
            EXPECT_FALSE(world.PanelOpened()) << label;
            EXPECT_FALSE(world.bgm->IsPlaying()) << label;
            world.Run(2.0);
            EXPECT_TRUE(world.analytics.Has("GameOver", {{"Score", c.indexAfter}})) << label;
            EXPECT_TRUE(world.root->clicked) << label;
            EXPECT_FLOAT_EQ(world.BannerY(), test::kBannerUp) << label;
            break;
    }
}

TEST(LevelControllerJudging, EachStageRuleDecidesTheNextStep) {
    // The array size must match the number of rows, as a missing row would become a case with an
    // empty stage name. The rows sit on both sides of each end: Normal goes on at 49 and completes
    // at 50, Twins completes at 25, and DanceDance goes on at 50 and completes only at 51.
    const std::array<JudgeCase, 18> cases{{
        {"Normal", 0, true, Outcome::NextLevel, 1},
        {"Normal", 48, true, Outcome::NextLevel, 49},
        {"Normal", 49, true, Outcome::StageComplete, 50},
        {"Normal", 3, false, Outcome::GameOverPanel, 3},
        {"Double", 49, true, Outcome::StageComplete, 50},
        {"FlipHorizon", 49, true, Outcome::StageComplete, 50},
        {"Twins", 0, true, Outcome::NextLevel, 1},
        {"Twins", 23, true, Outcome::NextLevel, 24},
        {"Twins", 24, true, Outcome::StageComplete, 25},
        {"Twins", 5, false, Outcome::GameOverPanel, 5},
        {"DanceDance", 7, true, Outcome::Dance, 8},
        {"DanceDance", 14, true, Outcome::Dance, 15},
        {"DanceDance", 9, true, Outcome::NextLevel, 10},
        {"DanceDance", 49, true, Outcome::NextLevel, 50},
        {"DanceDance", 50, true, Outcome::StageComplete, 51},
        {"DanceDance", 12, false, Outcome::GameOverPanel, 12},
        {"TimeAttack", 49, true, Outcome::StageComplete, 50},
        {"Alone", 10, false, Outcome::GameOverPanel, 10},
    }};
    for (const JudgeCase& c : cases) {
        GameWorld world(c.stage);
        world.Boot();
        MoveRunTo(world, c.index);
        // Events recorded while booting are dropped, so a "GameOver" found later can only come
        // from the tap.
        world.analytics.Clear();
        SceneObject* tapped = c.right ? world.Answer() : WrongCat(world);
        world.Game().ComPos(tapped);
        // A right tap takes the tag off at once and no cat is the answer until the next level
        // begins. After a wrong tap the tag stays, because the due cat is still needed for the
        // punch.
        EXPECT_EQ(world.Answer() == nullptr, c.right) << c.stage << " " << c.index;
        ExpectOutcome(world, c);
    }
}

TEST(LevelControllerJudging, DanceLevelsEightAndFifteenBringInThreeMoreCats) {
    GameWorld world("DanceDance");
    world.Boot();
    // Both steps use the same world. Going from 7 to 8 raises the dancers from 3 to 6, and going
    // from 14 to 15 raises them from 6 to 9.
    for (const auto& [index, dancers] : {std::pair{7, 6}, std::pair{14, 9}}) {
        MoveRunTo(world, index);
        world.Game().ComPos(world.Answer());
        EXPECT_EQ(world.Game().index_dance, dancers);
        // index_dance changes within the tap, but the added cats need some time to become active.
        world.Run(0.7);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(world.Cat(i)->ActiveSelf(), i < dancers) << index << " " << i;
        }
        // The second step must not begin while the dance is still playing, so the loop waits up to
        // 15 s for the level to accept taps.
        ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }, 15.0));
    }
}

TEST(LevelControllerJudging, TwinsFlipWhichOfThePairIsTheAnswer) {
    GameWorld world("Twins");
    world.Boot();
    InGameManager& game = world.Game();
    EXPECT_TRUE(game.turnChk);
    EXPECT_EQ(world.Answer(), world.Cat(0));
    world.Tap(world.Cat(0));
    // index_twins moves by two per level, from the pair 0 and 1 to the pair 2 and 3, while turnChk
    // changes sides. In the third level the pair is 4 and 5 and the answer is its first cat again.
    EXPECT_EQ(game.index_twins, 2);
    EXPECT_FALSE(game.turnChk);
    world.ClearLevel();
    EXPECT_EQ(game.index, 2);
    EXPECT_EQ(game.index_twins, 4);
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
    EXPECT_EQ(world.Answer(), world.Cat(4));
    EXPECT_TRUE(world.Cat(5)->ActiveSelf());
}

TEST(LevelControllerJudging, WrongTapInTwinsPunchesTheAnswerNotTheTappedCat) {
    GameWorld world("Twins");
    world.Boot();
    // The entrance must be over before the scales are stored, or its own scaling would be mistaken
    // for the punch.
    world.Run(kEntrance);
    SceneObject* answer = world.Answer();
    SceneObject* other = world.Cat(1);
    const Vec3 answerScale = answer->LocalScale();
    const Vec3 otherScale = other->LocalScale();
    world.Game().ComPos(other);
    // The first punch lasts from 0.1 s to 0.7 s after the tap, so at 0.4 s the answer is in the
    // middle of it and away from its resting scale.
    world.Run(0.4);
    EXPECT_NE(answer->LocalScale(), answerScale);
    EXPECT_EQ(other->LocalScale(), otherScale);
}

TEST(LevelControllerJudging, GameOverOpensThePanelOnlyAfterThePunch) {
    GameWorld world("Normal");
    world.Boot();
    world.ClearLevel();
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
    world.Run(kEntrance);
    SceneObject* due = world.Answer();
    const Vec3 restingScale = due->LocalScale();
    // Cat 0 was the answer of the level just cleared, so tapping it now is wrong and the reported
    // score stays 1.
    world.Tap(world.Cat(0));
    // The release frame judged the tap; 0.1 s delay and three punches of 0.6 s follow.
    world.Run(1.85);
    EXPECT_FALSE(world.PanelOpened());
    EXPECT_FALSE(world.root->clicked);
    // The total is now 1.95 s, just past the end of the punches at 0.1 + 3 * 0.6 = 1.9 s, whereas
    // the check at 1.85 s came just before it.
    world.Run(0.1);
    EXPECT_TRUE(world.analytics.Has("GameOver", {{"Score", 1}}));
    EXPECT_TRUE(world.root->clicked);
    EXPECT_TRUE(Vec3::Near(due->LocalScale(), restingScale));
    EXPECT_FALSE(world.TakesTaps(due));
}

TEST(LevelControllerJudging, RightTapStopsTheHintNudgeAndPutsTheButtonBack) {
    GameWorld world("Normal");
    world.Boot();
    world.Run(1.6);
    ASSERT_TRUE(world.engine.Tweens().IsRunning("jumpUI"));
    world.Run(0.1);
    // The button must be away from its resting height here, otherwise the later check for 0 would
    // hold even if nothing put it back.
    ASSERT_NE(world.hintButton->LocalPosition().y, 0.0f);
    // ComPos is called directly and no frame follows, so stopping the nudge, resetting the button
    // and locking both buttons must all happen inside the call.
    world.Game().ComPos(world.Answer());
    EXPECT_FALSE(world.engine.Tweens().IsRunning("jumpUI"));
    EXPECT_FALSE(world.root->coroutineUI.Running());
    EXPECT_EQ(world.hintButton->LocalPosition().y, 0.0f);
    EXPECT_FALSE(world.root->pauseBtn->interactable);
    EXPECT_FALSE(world.root->hintBtn->interactable);
}

// ---------------------------------------------------------------- the tap sequence

TEST(LevelControllerTrack, EveryShownCatMustBeTappedInTheOrderItAppeared) {
    GameWorld world("Track");
    world.Boot();
    InGameManager& game = world.Game();
    for (int level = 0; level < 3; ++level) {
        ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
        EXPECT_EQ(game.index, level);
        // Level n asks for cats 0 to n, so the third level needs taps on 0, 1 and 2. The wait
        // after each tap lets the tint end, and only then does the tag pass to the next cat.
        for (int step = 0; step <= level; ++step) {
            ASSERT_EQ(world.Answer(), world.Cat(step)) << level << " " << step;
            world.Tap(world.Cat(step));
            world.Run(0.25);
        }
    }
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
    EXPECT_EQ(game.index, 3);
    EXPECT_EQ(game.index_track, 0);
    // The new level takes the tint off every earlier cat.
    EXPECT_EQ(world.Cat(0)->Get<SpriteImage>()->color, Color::White());
    EXPECT_FALSE(world.PanelOpened());
}

TEST(LevelControllerTrack, SecondTapOnTheCatBeingTintedCountsOnce) {
    GameWorld world("Track");
    world.Boot();
    InGameManager& game = world.Game();
    world.ClearLevel();
    world.Run(0.25);
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
    ASSERT_EQ(game.index, 1);
    world.Tap(world.Cat(0));
    ASSERT_TRUE(game.TrackTintRunning());
    // The tint of cat 0 is still running, so this tap must be ignored. Counted twice, it would
    // move index_track to 2 and skip cat 1; judged against cat 1, it would end the run.
    world.Tap(world.Cat(0));
    world.Run(0.3);
    EXPECT_EQ(game.index, 1);
    EXPECT_EQ(game.index_track, 1);
    EXPECT_EQ(world.Answer(), world.Cat(1));
    EXPECT_FALSE(world.PanelOpened());
    world.Tap(world.Cat(1));
    world.Run(0.25);
    EXPECT_EQ(game.index, 2);
    EXPECT_EQ(game.index_track, 0);
}

TEST(LevelControllerTrack, TappingTheNextCatBeforeTheTintEndsIsWrong) {
    GameWorld world("Track");
    world.Boot();
    InGameManager& game = world.Game();
    world.ClearLevel();
    world.Run(0.25);
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
    world.Tap(world.Cat(0));
    const Vec3 dueScale = world.Cat(0)->LocalScale();
    // Cat 0 keeps its place as the due cat until its tint ends, so the cat that comes next in the
    // sequence is still a wrong choice at this moment.
    world.Game().ComPos(world.Cat(1));
    world.Run(0.4);
    EXPECT_NE(world.Cat(0)->LocalScale(), dueScale);
    // The interrupted tint does not carry the run on behind the game over.
    EXPECT_EQ(game.index, 1);
    EXPECT_EQ(game.index_track, 0);
    EXPECT_FLOAT_EQ(world.BannerY(), test::kBannerUp);
    // Together with the 0.4 s above this makes 2.0 s, past the 1.9 s after which the game over is
    // reported.
    world.Run(1.6);
    EXPECT_TRUE(world.analytics.Has("GameOver", {{"Score", 1}}));
}

TEST(LevelControllerTrack, TheFiftiethCatOfTheSequenceCompletesTheStage) {
    GameWorld world("Track");
    world.Boot();
    // Both the level and the sequence position are set to 49, so one tap on cat 49 stands in for
    // the last of fifty.
    MoveRunTo(world, 49);
    world.Game().ComPos(world.Answer());
    world.Run(0.25);
    EXPECT_EQ(world.Game().index, 50);
    EXPECT_TRUE(world.analytics.Has("GameOver", {{"Score", 50}}));
    EXPECT_FALSE(world.bgm->IsPlaying());
}

// ---------------------------------------------------------------- after the run

TEST(LevelControllerRevive, ScoreSinceTheLastReviveIsReportedOnlyAfterARevive) {
    GameWorld world("Normal");
    world.Boot();
    InGameManager& game = world.Game();
    game.index = 12;
    // The reported score is the difference 12 - 5 = 7. Without a revive nothing is sent, even
    // though the two numbers already differ.
    game.indexWhenRevive = 5;
    game.ScoreAfterRevive();
    EXPECT_FALSE(world.analytics.Has("ScoreAfterRevive"));
    game.inGameReviveUsage = 1;
    game.ScoreAfterRevive();
    EXPECT_TRUE(world.analytics.Has("ScoreAfterRevive", {{"Score", 7}}));
}

}  // namespace
}  // namespace cc
