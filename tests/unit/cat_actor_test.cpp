/*
 * These tests drive cats through three layers: the release box alone, the pointer queue of a
 * running game, and the broadcasts that the stage manager sends to its cats. The fixture calls
 * TouchEffectController directly on a bare engine, while the later tests build a GameWorld for a
 * named stage, boot it and then act through taps, handler calls or ComPos. Results are read from
 * shared state such as the level index, the answer, tweened scales, sprite colours and pending
 * animation triggers. Pointer events and triggers are queued, so the tests run frames between an
 * action and the state it leads to.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "game_world.hpp"

namespace cc {
namespace {

using test::GameWorld;
using test::kEntrance;

// ---------------------------------------------------------------- the release test

// A camera of one world unit per pixel, so that screen points and box edges are exact.
class TouchBoxTest : public ::testing::Test {
protected:
    // An orthographic size of 960 is half the view height, so 1920 units fill 1920 pixels. The log
    // is cleared last, so that the counts in the tests leave out whatever the set-up wrote.
    void SetUp() override {
        engine.SetScreenSize(1080, 1920);
        SceneObject* camera = engine.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        camera->Add<Camera>()->orthographicSize = 960.0f;
        cat = engine.CreateObject("cat");
        cat->SetPosition({10.0f, 20.0f, 0.0f});
        cat->SetSize({25.0f, 50.0f});
        manager = rootHolder->Add<RootUIManager>();
        ClearLogHistory();
    }

    bool ReleasedAt(const float worldX, const float worldY) const {
        // World (0, 0) lies at the middle of the screen, pixel (540, 960), so adding half the
        // screen turns a world point into the screen point the controller takes. The cat's own
        // place, (10, 20), becomes (550, 980).
        return manager->TouchEffectController(cat, {worldX + 540.0f, worldY + 960.0f, 0.0f});
    }

    Engine engine;
    SceneObject* cat = nullptr;
    // Held by the fixture and declared after the engine, so it is destroyed before the engine. The
    // manager pointer below refers to a component on this object and must not be used beyond its
    // life.
    std::shared_ptr<SceneObject> rootHolder = SceneObject::Create("RootUIManager");
    RootUIManager* manager = nullptr;
};

TEST_F(TouchBoxTest, BoxEdgesCountAsInside) {
    struct Case {
        float x;
        float y;
        bool inside;
    };
    // Half sizes: 25 x 1 x 0.04 x 0.5 = 0.5 and 50 x 1 x 0.04 x 0.5 = 1.
    const std::array<Case, 9> cases{{
        {10.0f, 20.0f, true},
        {9.5f, 20.0f, true},
        {10.5f, 20.0f, true},
        {10.0f, 21.0f, true},
        {10.5f, 19.0f, true},
        {9.49f, 20.0f, false},
        {10.51f, 20.0f, false},
        {10.0f, 21.01f, false},
        {10.0f, 18.99f, false},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(ReleasedAt(c.x, c.y), c.inside) << c.x << ", " << c.y;
    }
}

// Half sizes become 25 x 3 x 0.04 x 0.5 = 1.5 and 50 x 2 x 0.04 x 0.5 = 2, so the box spans 8.5 to
// 11.5 and 18 to 22. The first release hits its corner exactly.
TEST_F(TouchBoxTest, BoxGrowsWithTheLocalScaleAndIsLogged) {
    cat->SetLocalScale({3.0f, 2.0f, 1.0f});
    EXPECT_TRUE(ReleasedAt(11.5f, 22.0f));
    EXPECT_FALSE(ReleasedAt(11.6f, 20.0f));
    EXPECT_TRUE(test::LogLinesContaining("Release Pos: (11.50, 22.00, 0.00)") == 1);
    // The box is logged as left, top, right, bottom with nothing between them: 8.5, 22, 11.5, 18.
    // Both releases log it, the one that misses too, hence two lines.
    EXPECT_EQ(test::LogLinesContaining("4 pos: 8.52211.518"), 2);
}

// ---------------------------------------------------------------- pointer feedback

// The first level's answer, settled after its entrance, with a finger put down on it.
struct PressedAnswer {
    SceneObject* cat = nullptr;
    Vec3 resting;
    Vec2 at;
};

PressedAnswer PressTheAnswer(GameWorld& world) {
    world.Boot();
    world.Run(kEntrance);
    PressedAnswer pressed;
    pressed.cat = world.Answer();
    // Scale and screen point are read before the press is queued, because the press shrinks the
    // cat and the tests need the size it must return to.
    pressed.resting = pressed.cat->LocalScale();
    pressed.at = world.engine.ScreenPositionOf(*pressed.cat);
    world.engine.QueuePointerDown(pressed.at);
    world.Frames(1);
    return pressed;
}

TEST(CatPointer, ReleaseOutsideTheBoxSpringsBackWithoutAJudgement) {
    GameWorld world("Normal");
    const auto [cat, resting, at] = PressTheAnswer(world);
    // PressTheAnswer has already run one frame of the press, so this completes 0.1 seconds, by
    // which time the cat has shrunk to 0.8 of its resting size.
    world.Run(0.1 - 1.0 / 60.0);
    EXPECT_TRUE(Vec3::Near(cat->LocalScale(), resting * 0.8f, 1e-3f));
    world.engine.QueuePointerUp({at.x + 400.0f, at.y});
    // The spring back is still under way after 0.6 seconds and over after 0.75. A judged release
    // is quicker, as the next test shows.
    world.Run(0.6);
    EXPECT_FALSE(Vec3::Near(cat->LocalScale(), resting, 1e-3f));
    world.Run(0.15);
    EXPECT_TRUE(Vec3::Near(cat->LocalScale(), resting, 1e-3f));
    EXPECT_EQ(world.Game().index, 0);
    EXPECT_EQ(world.Answer(), cat);
    EXPECT_TRUE(world.TakesTaps(cat));
}

TEST(CatPointer, ReleaseInsideIsJudgedAndSpringsBackInHalfASecond) {
    GameWorld world("Normal");
    world.Boot();
    world.Run(kEntrance);
    SceneObject* cat = world.Answer();
    const Vec3 resting = cat->LocalScale();
    world.Tap(cat);
    // The judgement takes effect within the tap itself: the index has moved on and the cat refuses
    // further taps while its scale is still springing back.
    EXPECT_EQ(world.Game().index, 1);
    EXPECT_FALSE(world.TakesTaps(cat));
    world.Run(0.5);
    EXPECT_TRUE(Vec3::Near(cat->LocalScale(), resting, 1e-3f));
}

// A finger already down when taps are switched off (time over, pause, a decided tap elsewhere)
// is lifted over the cat: nothing is judged, in any rule of tapping.
TEST(CatPointer, ReleaseAfterTapsWereSwitchedOffIsNotJudged) {
    for (const char* stage : {"Normal", "Track", "Twins", "DanceDance", "TimeAttack"}) {
        SCOPED_TRACE(stage);
        GameWorld world(stage);
        const auto [cat, resting, at] = PressTheAnswer(world);
        // Comes between press and release on purpose: the finger went down while the cat still
        // took taps, so the release has to notice the change by itself.
        world.Game().DeactiveHandler();
        world.engine.QueuePointerUp(at);
        world.Frames(1);
        EXPECT_EQ(world.Game().index, 0);
        EXPECT_EQ(world.Game().index_track, 0);
        EXPECT_EQ(world.Answer(), cat);
        EXPECT_FALSE(world.Game().TrackTintRunning());
        EXPECT_FALSE(world.JustPlayed(sound::kCatReleased));
        world.Run(0.7);
        EXPECT_TRUE(Vec3::Near(cat->LocalScale(), resting, 1e-3f));
        // A right answer would have started a level change by now and brought the banner down, so
        // a resting banner shows that none was set off.
        EXPECT_EQ(world.BannerY(), test::kBannerUp);
    }
}

// ---------------------------------------------------------------- broadcasts

TEST(CatBroadcasts, EachStageSubscribesItsOwnHandlers) {
    struct Case {
        std::string stage;
        size_t dance;
        size_t tint;
        size_t swap;
    };
    const std::array<Case, 4> cases{{
        {"Normal", 0, 0, 0},
        {"DanceDance", 9, 0, 0},
        {"Track", 0, 50, 0},
        {"FlipVertical", 0, 0, 50},
    }};
    for (const Case& c : cases) {
        GameWorld world(c.stage);
        world.Boot();
        const InGameManager& game = world.Game();
        // The collider and game over broadcasts have one subscriber per cat in each of these
        // stages, hidden cats included, so they are compared with the list size instead of a fixed
        // number.
        const size_t cats = game.obj.size();
        EXPECT_EQ(game.activeCollider.Count(), cats) << c.stage;
        EXPECT_EQ(game.deactiveCollider.Count(), cats) << c.stage;
        EXPECT_EQ(game.gameOver.Count(), cats) << c.stage;
        for (const GoToIdle* dance :
             {&game.goIdle, &game.goMove, &game.goRandomAni, &game.setAni}) {
            EXPECT_EQ(dance->Count(), c.dance) << c.stage;
        }
        EXPECT_EQ(game.backToOriginColor.Count(), c.tint) << c.stage;
        EXPECT_EQ(game.verticalMove.Count(), c.swap) << c.stage;
    }
}

TEST(CatBroadcasts, HiddenCatsIgnoreEveryBroadcast) {
    GameWorld world("DanceDance");
    world.Boot();
    InGameManager& game = world.Game();
    AnimationPlayer* shown = game.animatorList[0].Get();
    AnimationPlayer* hidden = game.animatorList[5].Get();
    ASSERT_FALSE(world.Cat(5)->ActiveSelf());
    game.SetSitAni();
    EXPECT_TRUE(shown->IsTriggerPending("cat_ready"));
    EXPECT_FALSE(hidden->IsTriggerPending("cat_ready"));
    game.CatDance();
    EXPECT_FALSE(hidden->IsTriggerPending("cat_move"));
    game.SetRandomAni();
    // The pose is drawn at random, so each one the hidden cat could have been given is checked.
    for (const char* pose : {"Origin", "cat_leg_up", "cat_tail_down", "cat_sit"}) {
        EXPECT_FALSE(hidden->IsTriggerPending(pose));
    }
    HitArea* hiddenHit = world.Cat(5)->Get<HitArea>();
    game.DeactiveHandler();
    EXPECT_FALSE(world.Cat(0)->Get<HitArea>()->enabled);
    // The flag is set to the opposite of what the next broadcast would write, so an unchanged
    // value proves that the hidden cat ignored it. Cat 0 shows that the same call does reach a
    // visible cat.
    hiddenHit->enabled = true;
    game.DeactiveHandler();
    EXPECT_TRUE(hiddenHit->enabled);
    hiddenHit->enabled = false;
    game.ActiveHandler();
    EXPECT_TRUE(world.Cat(0)->Get<HitArea>()->enabled);
    EXPECT_FALSE(hiddenHit->enabled);
}

TEST(CatBroadcasts, IdleSendsOnlyCatsThatStrayedBackToOrigin) {
    GameWorld world("DanceDance");
    world.Boot();
    InGameManager& game = world.Game();
    AnimationPlayer* first = game.animatorList[0].Get();
    AnimationPlayer* second = game.animatorList[1].Get();
    first->SetTrigger("Origin");
    second->SetTrigger("cat_sit");
    // This frame uses up both triggers and puts the animators into their states. Without it the
    // "Origin" trigger set above would still be pending and look like the work of EventHandler.
    world.Frames(1);
    ASSERT_EQ(first->CurrentStateName(), "Origin");
    ASSERT_EQ(second->CurrentStateName(), "cat_sit");
    game.EventHandler();
    EXPECT_FALSE(first->IsTriggerPending("Origin"));
    EXPECT_TRUE(second->IsTriggerPending("Origin"));
}

// Clears `levels` levels, then taps a wrong cat, so that several cats are shown at game over.
void LoseAfter(GameWorld& world, const int levels) {
    for (int i = 0; i < levels; ++i) {
        world.ClearLevel();
        world.Run(0.25);
    }
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
    const SceneObject* answer = world.Answer();
    // Cat 0 serves as the wrong one unless it is the answer, then cat 1 does. At least one level
    // must have been cleared, or cat 1 would not be on show.
    SceneObject* wrong = world.Cat(0) == answer ? world.Cat(1) : world.Cat(0);
    world.Game().ComPos(wrong);
}

TEST(CatBroadcasts, GameOverDimsEveryShownCatButTheAnswerAndTheReviveBrightensThem) {
    for (const char* stage : {"Normal", "FlipHorizon", "Chaos"}) {
        GameWorld world(stage);
        world.Boot();
        LoseAfter(world, 3);
        const bool eyes = std::string(stage) == "Chaos";
        // Three cleared levels leave cats 0 to 3 on show with cat 3, the newest, as the answer.
        // Cat 4 is still hidden and must keep its full alpha.
        const SceneObject* answer = world.Cat(3);
        for (int i = 0; i <= 3; ++i) {
            const Clicked* cat = world.Cat(i)->Get<Clicked>();
            const float alpha = world.Cat(i) == answer ? 1.0f : 0.5f;
            EXPECT_EQ(cat->objImg->color.a, alpha) << stage << " " << i;
            EXPECT_EQ(cat->objEye->color.a, eyes ? alpha : 1.0f) << stage << " " << i;
        }
        EXPECT_EQ(world.Cat(4)->Get<Clicked>()->objImg->color.a, 1.0f) << stage;
        world.reports->gameStatus = "gameOver";
        world.Game().GameOverAlphaChange();
        for (int i = 0; i <= 3; ++i) {
            EXPECT_EQ(world.Cat(i)->Get<Clicked>()->objImg->color.a, 1.0f) << stage << " " << i;
            EXPECT_EQ(world.Cat(i)->Get<Clicked>()->objEye->color.a, 1.0f) << stage << " " << i;
        }
    }
}

TEST(CatBroadcasts, TrackCatKeepsItsTintWhileDimmed) {
    GameWorld world("Track");
    world.Boot();
    world.ClearLevel();
    world.Run(0.25);
    ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
    world.Tap(world.Cat(0));
    world.Run(0.25);
    const Color tint = world.Cat(0)->Get<SpriteImage>()->color;
    ASSERT_NE(tint, Color::White());
    // Cat 0 was already tapped in its turn and tinted, so handing it in again is a wrong answer
    // and ends the run. Cat 1, the one due next, stays white.
    world.Game().ComPos(world.Cat(0));
    const Color dimmed = world.Cat(0)->Get<SpriteImage>()->color;
    EXPECT_EQ(dimmed, (Color{tint.r, tint.g, tint.b, 0.5f}));
    EXPECT_EQ(world.Cat(1)->Get<SpriteImage>()->color, Color::White());
}

TEST(CatBroadcasts, RestartWhitensTheBodyAndTheEyesOnlyWhereTheyAreDimmed) {
    for (const auto& [stage, eyes] :
         {std::pair{"Normal", false}, std::pair{"FlipVertical", true}}) {
        GameWorld world(stage);
        world.Boot();
        Clicked* cat = world.Cat(0)->Get<Clicked>();
        // No channel is at 1, so a reset that missed the alpha or any one colour would show.
        cat->objImg->color = {0.2f, 0.3f, 0.4f, 0.5f};
        cat->objEye->color = {0.2f, 0.3f, 0.4f, 0.5f};
        cat->Restart();
        EXPECT_EQ(cat->objImg->color, Color::White()) << stage;
        EXPECT_EQ(cat->objEye->color == Color::White(), eyes) << stage;
    }
}

}  // namespace
}  // namespace cc
