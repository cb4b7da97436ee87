/*
 * Drives animation players step by step and checks how controller files are read. A controller
 * supplies states, transitions and key tracks; SetTrigger records a request, and the next Animate
 * call takes a matching transition, advances time and writes sprites and transforms to the object
 * tree. The fixture points the shared assets root at the test fixtures and clears the shared
 * controller cache before and after each test, so no test sees another's controllers. The
 * remaining tests feed files or inline text to the reader and check that each error begins with
 * the file name and, where there is one, the line.
 */
#include "platform/animation_player.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation_controller.hpp"
#include "platform/components.hpp"
#include "platform/json_text.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/scene_object.hpp"

namespace cc {
namespace {

const std::filesystem::path kFixtures = CATCROWD_TEST_FIXTURES;
// One step at 60 Hz. Expected sprites and states below are worked out in these steps.
constexpr float kFrame = 1.0f / 60.0f;

size_t LogLinesWith(const std::string& text) {
    const auto& lines = LogHistory();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
        return line.find(text) != std::string::npos;
    }));
}

// A cat with a body and a tail, like the game's cat template, playing the fixture controller.
class AnimationPlayerTest : public ::testing::Test {
protected:
    // The old root is saved before it is replaced, and both the root and the cache are set up
    // before SetController loads by relative path. If the final ASSERT fails, GoogleTest skips the
    // test body but still runs TearDown.
    void SetUp() override {
        savedRoot_ = AnimationController::AssetsRoot();
        AnimationController::SetAssetsRoot(kFixtures);
        AnimationController::ClearCache();
        ClearLogHistory();
        cat_ = SceneObject::Create("cat");
        image_ = cat_->Add<SpriteImage>();
        auto body = SceneObject::Create("Body");
        body->SetParent(cat_.get(), false);
        auto tail = SceneObject::Create("Tail");
        tail->SetParent(body.get(), false);
        // body and tail are shared pointers that end with this function, so the raw tail_ and
        // tailImage_ rely on parents keeping their children alive. cat_ holds the whole tree.
        tail_ = tail.get();
        tailImage_ = tail_->Add<SpriteImage>();
        player_ = cat_->Add<AnimationPlayer>();
        ASSERT_TRUE(player_->SetController("animation/cat"));
    }
    void TearDown() override {
        AnimationController::SetAssetsRoot(savedRoot_);
        AnimationController::ClearCache();
    }

    void Run(int frames, float dt = kFrame) {
        for (int i = 0; i < frames; ++i) {
            player_->Animate(dt);
        }
    }
    // Sets a trigger and runs the animation phase that consumes it.
    void Fire(const std::string& trigger) {
        player_->SetTrigger(trigger);
        // The step that takes a transition does not also advance the new state: after Fire the
        // player stands at time 0 of the state it entered, with that state's first sprite and keys
        // applied. Tests therefore count their steps from 0 after this call.
        player_->Animate(kFrame);
    }

    std::filesystem::path savedRoot_;
    std::shared_ptr<SceneObject> cat_;
    SpriteImage* image_ = nullptr;
    SceneObject* tail_ = nullptr;
    SpriteImage* tailImage_ = nullptr;
    AnimationPlayer* player_ = nullptr;
};

TEST_F(AnimationPlayerTest, StartsInTheDefaultStateWithItsFirstFrame) {
    EXPECT_EQ(player_->CurrentStateName(), "Origin");
    EXPECT_TRUE(player_->IsInState("Origin"));
    EXPECT_FALSE(player_->IsInState("cat_sit"));
    EXPECT_EQ(player_->ControllerPath(), "animation/cat");
    player_->Animate(kFrame);
    EXPECT_EQ(image_->sprite, "img/cat_origin_0");
}

TEST_F(AnimationPlayerTest, FramesAdvanceByTheFrameRateAndTheLoopWraps) {
    // Origin: three frames at 12 per second, so one frame lasts five 60 Hz frames.
    struct Case {
        int frames;
        const char* sprite;
    };
    // Sprite index is whole steps / 5, modulo 3. Step 14 gives 2, step 15 gives 3, which wraps to
    // 0, and step 601 gives 120, again 0. Steps 5, 10 and 15 land right on a boundary, so rounding
    // in the summed time must not delay the change by a step.
    const std::vector<Case> cases = {
        {1, "img/cat_origin_0"},  {4, "img/cat_origin_0"},  {5, "img/cat_origin_1"},
        {9, "img/cat_origin_1"},  {10, "img/cat_origin_2"}, {14, "img/cat_origin_2"},
        {15, "img/cat_origin_0"}, {20, "img/cat_origin_1"}, {601, "img/cat_origin_0"},
    };
    int played = 0;
    for (const Case& c : cases) {
        // Counts in the table are totals since the start, so just the difference is played. The
        // rows must stay in ascending order.
        Run(c.frames - played);
        played = c.frames;
        EXPECT_EQ(image_->sprite, c.sprite) << "after " << c.frames << " frames";
        EXPECT_EQ(player_->CurrentStateName(), "Origin");
    }
    // The loop lasts 3 / 12 = 0.25 s, so 601 steps make about 40.07 loops. A looping state's
    // normalized time keeps counting past 1 instead of wrapping.
    EXPECT_NEAR(player_->NormalizedTime(), 601.0f / 60.0f / 0.25f, 1e-3f);
}

TEST_F(AnimationPlayerTest, TriggersFollowTheTransitionsOfTheCurrentState) {
    struct Case {
        const char* reachWith;  // trigger that sets up the starting state, "" for the default
        const char* start;
        const char* trigger;
        const char* expected;
        bool stillPending;
    };
    // A trigger with no transition from the current state is not dropped but stays pending:
    // cat_ready leaves Origin and dance, yet waits in cat_sit and cat_leg_up. A name the
    // controller does not know waits the same way.
    const std::vector<Case> cases = {
        {"", "Origin", "cat_sit", "cat_sit", false},
        {"", "Origin", "cat_move", "dance", false},
        {"", "Origin", "inGame", "enter", false},
        {"", "Origin", "cat_ready", "ready", false},
        {"cat_move", "dance", "cat_ready", "ready", false},
        {"cat_move", "dance", "cat_leg_up", "cat_leg_up", false},
        {"cat_sit", "cat_sit", "cat_tail_down", "cat_tail_down", false},
        {"cat_sit", "cat_sit", "cat_ready", "cat_sit", true},
        {"cat_leg_up", "cat_leg_up", "cat_ready", "cat_leg_up", true},
        {"", "Origin", "no_such_trigger", "Origin", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " + " + c.trigger);
        // Setting the controller again returns to Origin and drops pending triggers. Without that,
        // the cat_ready left over from one row could be taken in the next.
        player_->SetController("animation/cat");
        if (*c.reachWith != '\0') {
            Fire(c.reachWith);
        }
        ASSERT_EQ(player_->CurrentStateName(), c.start);
        Fire(c.trigger);
        EXPECT_EQ(player_->CurrentStateName(), c.expected);
        EXPECT_EQ(player_->IsTriggerPending(c.trigger), c.stillPending);
    }
}

TEST_F(AnimationPlayerTest, ATriggerFromAnyStateRestartsTheCurrentState) {
    // Seven steps reach 7/60 s, about 0.47 of the loop and on the second sprite, so the checks
    // below can tell a restart from a trigger that was ignored.
    Run(7);
    ASSERT_GT(player_->NormalizedTime(), 0.0f);
    Fire("Origin");
    EXPECT_EQ(player_->CurrentStateName(), "Origin");
    EXPECT_FLOAT_EQ(player_->NormalizedTime(), 0.0f);
    EXPECT_EQ(image_->sprite, "img/cat_origin_0");
}

TEST_F(AnimationPlayerTest, TriggersAreTakenInTheAnimationPhaseOnly) {
    player_->SetTrigger("cat_sit");
    EXPECT_EQ(player_->CurrentStateName(), "Origin");
    EXPECT_TRUE(player_->IsTriggerPending("cat_sit"));
    player_->Animate(kFrame);
    EXPECT_EQ(player_->CurrentStateName(), "cat_sit");
    EXPECT_FALSE(player_->IsTriggerPending("cat_sit"));
    // The sprite changes in the same phase as the state, without waiting for another step.
    EXPECT_EQ(image_->sprite, "img/cat_sit_0");
}

TEST_F(AnimationPlayerTest, APendingTriggerIsConsumedOnceAStateItLeavesIsReached) {
    Fire("cat_sit");
    player_->SetTrigger("cat_ready");
    // Thirty phases go by without a usable transition; a pending trigger does not expire.
    Run(30);
    EXPECT_EQ(player_->CurrentStateName(), "cat_sit");
    EXPECT_TRUE(player_->IsTriggerPending("cat_ready"));

    // Both pending: the transition listed first goes, one per animation phase.
    player_->SetTrigger("Origin");
    player_->Animate(kFrame);
    EXPECT_EQ(player_->CurrentStateName(), "Origin");
    EXPECT_TRUE(player_->IsTriggerPending("cat_ready"));
    player_->Animate(kFrame);
    EXPECT_EQ(player_->CurrentStateName(), "ready");
    EXPECT_FALSE(player_->IsTriggerPending("cat_ready"));
}

// The order of the SetTrigger calls does not decide. cat_move was set first, yet cat_sit is taken
// first; cat_move stays pending and then leads from cat_sit to dance.
TEST_F(AnimationPlayerTest, TwoTriggersSetTogetherTakeOnePhaseEach) {
    player_->SetTrigger("cat_move");
    player_->SetTrigger("cat_sit");
    player_->Animate(kFrame);
    EXPECT_EQ(player_->CurrentStateName(), "cat_sit");
    player_->Animate(kFrame);
    EXPECT_EQ(player_->CurrentStateName(), "dance");
}

TEST_F(AnimationPlayerTest, AResetTriggerIsNeverTaken) {
    Fire("cat_sit");
    player_->SetTrigger("cat_ready");
    player_->ResetTrigger("cat_ready");
    // Resetting a name that was never set has no effect.
    player_->ResetTrigger("never_set");
    EXPECT_FALSE(player_->IsTriggerPending("cat_ready"));
    Fire("Origin");
    // Origin has a transition on cat_ready, so a trigger that had survived the reset would be
    // taken during these steps.
    Run(10);
    EXPECT_EQ(player_->CurrentStateName(), "Origin");
}

TEST_F(AnimationPlayerTest, ANonLoopingStateTakesItsExitWhenItEnds) {
    // enter: four frames at 8 per second, 0.5 s, then Origin.
    Fire("inGame");
    EXPECT_EQ(image_->sprite, "img/cat_enter_0");
    // 29 steps are 0.483 s, and 0.483 × 8 = 3.87 selects the last frame, index 3. Step 30 reaches
    // 0.5 s and takes the exit.
    Run(29);
    EXPECT_EQ(player_->CurrentStateName(), "enter");
    EXPECT_EQ(image_->sprite, "img/cat_enter_3");
    player_->Animate(kFrame);
    EXPECT_EQ(player_->CurrentStateName(), "Origin");
    EXPECT_EQ(image_->sprite, "img/cat_origin_0");
    // A full step would be 0.067 of Origin's 0.25 s loop, so the bound shows that the step ending
    // enter is not counted again in the new state.
    EXPECT_LT(player_->NormalizedTime(), 0.01f);
}

TEST_F(AnimationPlayerTest, ANonLoopingStateWithoutExitHoldsItsLastFrame) {
    Fire("cat_sit");
    // 120 steps are 2 s, far past the two frames at 12 per second. Normalized time stops at 1
    // here, unlike in a looping state.
    Run(120);
    EXPECT_EQ(player_->CurrentStateName(), "cat_sit");
    EXPECT_EQ(image_->sprite, "img/cat_sit_1");
    EXPECT_FLOAT_EQ(player_->NormalizedTime(), 1.0f);
    const AnimationStateInfo info = player_->CurrentStateInfo();
    EXPECT_TRUE(info.IsName("cat_sit"));
    EXPECT_FALSE(info.loop);
    EXPECT_FLOAT_EQ(info.length, 2.0f / 12.0f);
}

TEST_F(AnimationPlayerTest, SwappingTheControllerRestartsAtItsDefaultState) {
    Fire("cat_move");
    Run(20);
    // Left pending on purpose, as no Animate call follows before the swap. Triggers belong to the
    // old controller and must not reach the new one.
    player_->SetTrigger("inGame");
    ASSERT_TRUE(player_->SetController("animation/Twins"));
    EXPECT_EQ(player_->CurrentStateName(), "twin_idle");
    EXPECT_EQ(player_->ControllerPath(), "animation/Twins");
    EXPECT_FALSE(player_->IsTriggerPending("inGame"));
    player_->Animate(kFrame);
    EXPECT_EQ(image_->sprite, "img/twin_idle");
    Fire("Origin");
    EXPECT_EQ(player_->CurrentStateName(), "Origin");

    ASSERT_TRUE(player_->SetController("animation/cat"));
    EXPECT_EQ(player_->CurrentStateName(), "Origin");
    EXPECT_FLOAT_EQ(player_->NormalizedTime(), 0.0f);
}

TEST_F(AnimationPlayerTest, PositionAndRotationKeysAddToThePlacedObject) {
    cat_->SetLocalPosition({100.0f, 50.0f, 0.0f});
    Fire("cat_move");  // dance: y +0 → +10 → +0 and z 0° → 20° → 0° over 0.5 s, looping
    EXPECT_EQ(cat_->LocalPosition(), Vec3(100.0f, 50.0f, 0.0f));
    // Halfway to the key at 0.25 s the values are +5 and 10°, added to the placed y of 50. The
    // next call reaches the key itself, +10 and 20°.
    player_->Animate(0.125f);
    EXPECT_NEAR(cat_->LocalPosition().y, 55.0f, 1e-3f);
    EXPECT_NEAR(cat_->LocalEuler().z, 10.0f, 1e-2f);
    player_->Animate(0.125f);
    EXPECT_NEAR(cat_->LocalPosition().y, 60.0f, 1e-3f);
    EXPECT_NEAR(cat_->LocalEuler().z, 20.0f, 1e-2f);
    EXPECT_FLOAT_EQ(cat_->LocalPosition().x, 100.0f);
    // Brings the total to 4.875 s, or 9.75 loops. If each step added its offset without taking
    // back the previous one, the position would have drifted and the check after Origin would
    // fail.
    Run(37, 0.125f);
    EXPECT_EQ(player_->CurrentStateName(), "dance");

    Fire("Origin");
    EXPECT_EQ(cat_->LocalPosition(), Vec3(100.0f, 50.0f, 0.0f));
    // A quaternion with w = 1 is the identity, so no rotation is left over.
    EXPECT_FLOAT_EQ(cat_->LocalRotation().w, 1.0f);
}

TEST_F(AnimationPlayerTest, AMoveMadeElsewhereKeepsTheOffsetOnTop) {
    cat_->SetLocalPosition({100.0f, 50.0f, 0.0f});
    Fire("cat_move");
    player_->Animate(0.25f);
    ASSERT_NEAR(cat_->LocalPosition().y, 60.0f, 1e-3f);
    // The move starts from a position that already includes the +10 offset. The player must treat
    // x = 300, y = 50 as the new placed position instead of restoring the 100 it saw earlier, and
    // must not absorb the offset into it.
    cat_->SetLocalPosition(cat_->LocalPosition() + Vec3(200.0f, 0.0f, 0.0f));
    // Now at 0.375 s, halfway down from +10 to 0, so y is 50 + 5.
    player_->Animate(0.125f);
    EXPECT_NEAR(cat_->LocalPosition().x, 300.0f, 1e-3f);
    EXPECT_NEAR(cat_->LocalPosition().y, 55.0f, 1e-3f);
    Fire("Origin");
    EXPECT_NEAR(cat_->LocalPosition().x, 300.0f, 1e-3f);
    EXPECT_NEAR(cat_->LocalPosition().y, 50.0f, 1e-3f);
}

TEST_F(AnimationPlayerTest, ScaleKeysMultiplyTheObjectsScale) {
    cat_->SetLocalScale({2.0f, 2.0f, 1.0f});
    Fire("inGame");  // enter: ×0 → ×1.5 at 0.25 s → ×1 at 0.5 s, then Origin
    // With a factor of 0 the object's own scale cannot be recovered by division, so the player has
    // to remember (2, 2, 1) to get back to it at the end.
    EXPECT_EQ(cat_->LocalScale(), Vec3(0.0f, 0.0f, 0.0f));
    player_->Animate(0.125f);
    // Halfway to the 0.25 s key the x factor is 0.75, giving 2 × 0.75 = 1.5. Each axis has its own
    // factor: z climbs from 0 to 1 and stands at 0.5 here.
    EXPECT_NEAR(cat_->LocalScale().x, 1.5f, 1e-4f);
    EXPECT_NEAR(cat_->LocalScale().z, 0.5f, 1e-4f);
    player_->Animate(0.125f);
    EXPECT_NEAR(cat_->LocalScale().x, 3.0f, 1e-4f);
    EXPECT_NEAR(cat_->LocalScale().z, 1.0f, 1e-4f);
    player_->Animate(0.25f);
    EXPECT_EQ(player_->CurrentStateName(), "Origin");
    EXPECT_EQ(cat_->LocalScale(), Vec3(2.0f, 2.0f, 1.0f));
}

TEST_F(AnimationPlayerTest, KeysCanAnimateAChildPart) {
    Fire("cat_tail_down");  // Body/Tail: 0° → −30° over 0.5 s, sprite down from 0.25 s
    EXPECT_EQ(tailImage_->sprite, "img/tail_up");
    EXPECT_EQ(image_->sprite, "img/cat_tail_down");
    player_->Animate(0.25f);
    // Euler angles are read back from 0 to 360, so −15° halfway through shows as 345, and −30° at
    // the end as 330.
    EXPECT_NEAR(tail_->LocalEuler().z, 345.0f, 1e-2f);
    // Sprite keys switch as soon as their time is reached, while rotation is interpolated between
    // keys.
    EXPECT_EQ(tailImage_->sprite, "img/tail_down");
    // Runs well past the end; the rotation holds at its last key. The cat itself stays unrotated
    // because the track targets the child.
    player_->Animate(1.0f);
    EXPECT_NEAR(tail_->LocalEuler().z, 330.0f, 1e-2f);
    EXPECT_FLOAT_EQ(cat_->LocalRotation().w, 1.0f);
    EXPECT_FLOAT_EQ(player_->CurrentStateInfo().length, 0.5f);

    Fire("Origin");
    EXPECT_FLOAT_EQ(tail_->LocalRotation().w, 1.0f);
}

TEST_F(AnimationPlayerTest, AMissingChildPartIsLoggedOnceAndSkipped) {
    // Has no Body child, so the track's target cannot be found. The state is entered all the same,
    // and ten steps produce one message, not ten.
    auto bare = SceneObject::Create("bare_cat");
    bare->Add<SpriteImage>();
    auto* player = bare->Add<AnimationPlayer>();
    ASSERT_TRUE(player->SetController("animation/cat"));
    player->SetTrigger("cat_tail_down");
    for (int i = 0; i < 10; ++i) {
        player->Animate(kFrame);
    }
    EXPECT_EQ(player->CurrentStateName(), "cat_tail_down");
    EXPECT_EQ(LogLinesWith("\"Body/Tail\""), 1u);
}

TEST_F(AnimationPlayerTest, ACopyCarriesItsStateAndTakesBackItsOwnOffset) {
    cat_->SetLocalPosition({100.0f, 50.0f, 0.0f});
    Fire("cat_move");
    player_->Animate(0.25f);
    CopyMap map;
    // Copied mid-dance, while y is 60 including the +10 offset. If the copy took 60 as its placed
    // position, returning to Origin would leave it 10 too high, so the offset in force has to be
    // copied along with the state.
    auto copy = cat_->CloneTree(map);
    auto* copyPlayer = copy->Get<AnimationPlayer>();
    ASSERT_NE(copyPlayer, nullptr);
    ASSERT_NE(copyPlayer, player_);
    EXPECT_EQ(copyPlayer->CurrentStateName(), "dance");
    copyPlayer->SetTrigger("Origin");
    copyPlayer->Animate(kFrame);
    EXPECT_EQ(copy->LocalPosition(), Vec3(100.0f, 50.0f, 0.0f));
    EXPECT_EQ(player_->CurrentStateName(), "dance");
    EXPECT_NEAR(cat_->LocalPosition().y, 60.0f, 1e-3f);
}

TEST_F(AnimationPlayerTest, ADisabledPlayerStandsStill) {
    player_->SetEnabled(false);
    player_->SetTrigger("cat_sit");
    Run(10);
    EXPECT_EQ(player_->CurrentStateName(), "Origin");
    // Still empty, as setting the controller writes no sprite and a disabled player's Animate does
    // nothing. The trigger waits and is taken once the player is enabled.
    EXPECT_EQ(image_->sprite, "");
    player_->SetEnabled(true);
    player_->Animate(kFrame);
    EXPECT_EQ(player_->CurrentStateName(), "cat_sit");
}

TEST_F(AnimationPlayerTest, AControllerThatCannotBeLoadedLeavesAnEmptyPlayer) {
    // A missing file, unparsable text, a path that climbs out of the assets root and an absolute
    // path all end the same way.
    const std::vector<std::string> paths = {"animation/missing", "animation/broken_syntax",
                                            "../fixtures/animation/cat", "/animation/cat"};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ClearLogHistory();
        // A working controller goes in first each time, so the checks show that a failed load
        // removes it instead of keeping it.
        ASSERT_TRUE(player_->SetController("animation/cat"));
        EXPECT_FALSE(player_->SetController(path));
        EXPECT_EQ(player_->Controller(), nullptr);
        EXPECT_EQ(player_->ControllerPath(), "");
        EXPECT_EQ(player_->CurrentStateName(), "");
        EXPECT_FALSE(player_->IsInState("Origin"));
        EXPECT_EQ(LogHistory().size(), 1u);
        EXPECT_EQ(LogLinesWith(path), 1u);
        image_->sprite = "img/kept";
        player_->SetTrigger("cat_sit");
        Run(3);
        EXPECT_EQ(image_->sprite, "img/kept");
    }
}

TEST_F(AnimationPlayerTest, ControllersAreReadOnceAndShared) {
    std::string error;
    const auto first = AnimationController::Load("animation/cat", error);
    const auto second = AnimationController::Load("animation/cat", error);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(player_->Controller(), first.get());
    AnimationController::ClearCache();
    // first still holds the old controller, so a new one cannot be given the same address and the
    // comparison is meaningful.
    EXPECT_NE(AnimationController::Load("animation/cat", error), first);
}

TEST(AnimationPlayerFromJson, BuildsThePlayerASceneFileDescribes) {
    struct Case {
        const char* json;
        const char* controllerPath;
        const char* state;
        bool enabled;
        size_t logLines;
    };
    // An absent controller and an explicit null both mean an empty player without any message. A
    // controller that cannot be loaded logs one line but still yields a component, enabled and
    // empty.
    const std::vector<Case> cases = {
        {R"({"type": "AnimationPlayer", "controller": "animation/cat"})", "animation/cat", "Origin",
         true, 0},
        {R"({"type": "AnimationPlayer", "controller": "animation/Twins", "enabled": false})",
         "animation/Twins", "twin_idle", false, 0},
        {R"({"type": "AnimationPlayer"})", "", "", true, 0},
        {R"({"type": "AnimationPlayer", "controller": null})", "", "", true, 0},
        {R"({"type": "AnimationPlayer", "controller": "animation/missing"})", "", "", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // Makes each row read its file afresh, so an earlier load cannot hide a failure or its
        // message.
        AnimationController::ClearCache();
        ClearLogHistory();
        const auto component =
            MakeAnimationPlayerFromJson(nlohmann::json::parse(c.json), kFixtures);
        auto* player = dynamic_cast<AnimationPlayer*>(component.get());
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->TypeName(), "AnimationPlayer");
        EXPECT_EQ(player->ControllerPath(), c.controllerPath);
        EXPECT_EQ(player->CurrentStateName(), c.state);
        EXPECT_EQ(player->Enabled(), c.enabled);
        EXPECT_EQ(LogHistory().size(), c.logLines);
    }
}

TEST(AnimationPlayerFromJson, RefusesAMalformedEntry) {
    // Mistakes in the entry itself throw, unlike a missing controller file, which is logged. The
    // rows cover a number as path, a misspelt key, a string in place of a boolean, and a list in
    // place of an object.
    const std::vector<const char*> cases = {
        R"({"type": "AnimationPlayer", "controller": 7})",
        R"({"type": "AnimationPlayer", "controler": "animation/cat"})",
        R"({"type": "AnimationPlayer", "enabled": "yes"})",
        R"(["AnimationPlayer"])",
    };
    for (const char* json : cases) {
        EXPECT_THROW(MakeAnimationPlayerFromJson(nlohmann::json::parse(json), kFixtures), LoadError)
            << json;
    }
}

TEST(AnimationControllerFile, ErrorsNameTheFileAndTheLine) {
    struct Case {
        const char* file;
        int line;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"broken_syntax.json", 5, "invalid JSON"},
        {"unknown_state.json", 10, "unknown state \"Orgin\""},
        {"no_such_file.json", 0, "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path file = kFixtures / "animation" / c.file;
        std::string error;
        EXPECT_FALSE(LoadControllerFile(file, error).has_value());
        const std::string where =
            c.line > 0 ? file.string() + ":" + std::to_string(c.line) + ": " : file.string() + ": ";
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}

TEST(AnimationControllerFile, ProblemsInTheTextAreReportedAtTheirLine) {
    struct Case {
        const char* name;
        const char* text;
        int line;
        const char* problem;
    };
    const std::vector<Case> cases = {
        {"empty file", "", 1, "invalid JSON"},
        {"unterminated string",
         "{\n  \"default\": \"A\",\n  \"states\": {\"A\": {\"frames\": [\"img/a]}}\n}\n", 3,
         "invalid JSON"},
        {"unknown from state",
         "{\n  \"default\": \"A\",\n  \"states\": {\"A\": {}, \"B\": {}},\n  \"transitions\": [\n"
         "    {\"trigger\": \"go\", \"from\": [\"A\",\n      \"C\"], \"to\": \"B\"}\n  ]\n}\n",
         6, "unknown state \"C\""},
        {"unknown default", "{\n  \"states\": {\"A\": {}},\n  \"default\": \"Z\"\n}\n", 3,
         "unknown state \"Z\""},
        {"no default", "{\n  \"states\": {\"A\": {}}\n}\n", 1, "no \"default\""},
        {"no states", "{\"default\": \"A\",\n \"states\": {}}", 2, "no states"},
        {"exit from a looping state",
         "{\n  \"default\": \"A\",\n  \"states\": {\n    \"A\": {\"loop\": true,\n"
         "          \"exit\": \"A\"}\n  }\n}\n",
         5, "never be taken"},
        {"exit to an unknown state",
         "{\n  \"default\": \"A\",\n  \"states\": {\n    \"A\": {\"exit\": \"B\"}\n  }\n}\n", 4,
         "unknown state \"B\""},
        {"misspelt field",
         "{\n  \"default\": \"A\",\n  \"states\": {\n    \"A\": {\n      \"frame_rate\": 12\n"
         "    }\n  }\n}\n",
         5, "unknown field \"frame_rate\""},
        {"frame rate not above 0 at the end of a line",
         "{\n  \"default\": \"A\",\n  \"states\": {\n    \"A\": {\"frameRate\": -1\n    }\n  "
         "}\n}\n",
         4, "above 0"},
        {"key times going back",
         "{\n  \"default\": \"A\",\n  \"states\": {\"A\": {\"tracks\": [{\"property\": \"scale\",\n"
         "    \"keys\": [{\"time\": 0.5, \"value\": 1},\n"
         "             {\"time\": 0.25, \"value\": 2}]}]}}\n}\n",
         5, "must not go back"},
        {"unknown property",
         "{\n  \"default\": \"A\",\n  \"states\": {\"A\": {\"tracks\": [\n"
         "    {\"property\": \"colour\", \"keys\": [{\"time\": 0, \"value\": 1}]}]}}\n}\n",
         4, "unknown property \"colour\""},
        {"position key of one number",
         "{\n  \"default\": \"A\",\n  \"states\": {\"A\": {\"tracks\": [\n"
         "    {\"property\": \"position\",\n     \"keys\": [{\"time\": 0, \"value\": "
         "[3]}]}]}}\n}\n",
         5, "[x, y]"},
        {"child path leaving the object",
         "{\n  \"default\": \"A\",\n  \"states\": {\"A\": {\"tracks\": [\n"
         "    {\"target\": \"../Other\", \"property\": \"rotation\",\n"
         "     \"keys\": [{\"time\": 0, \"value\": 1}]}]}}\n}\n",
         4, "not a child path"},
        {"transition without a trigger",
         "{\n  \"default\": \"A\",\n  \"states\": {\"A\": {}},\n  \"transitions\": [\n"
         "    {\"to\": \"A\"}\n  ]\n}\n",
         5, "needs a \"trigger\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // The name serves just as the prefix of messages; the text comes from memory.
        EXPECT_FALSE(ParseController(c.text, "inline.json", error).has_value());
        const std::string where = "inline.json:" + std::to_string(c.line) + ": ";
        EXPECT_EQ(error.rfind(where, 0), 0u) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}

// Inputs far larger than any controller: a reader whose error path grows with the square of the
// text would take minutes and gigabytes here.
TEST(AnimationControllerFile, HugeAndDeepTextsAreReadOrRefusedWithTheirLine) {
    // The header fills three lines and each repeated frame one more, so last stands on line count
    // + 4: 70004 for the count used below.
    const auto frames = [](int count, const std::string& last) {
        std::string text = "{\n\"default\": \"A\",\n\"states\": {\"A\": {\"frames\": [\n";
        for (int i = 0; i < count; ++i) {
            text += "\"img/cat_frame\",\n";
        }
        return text + last + "]}}\n}\n";
    };
    // Three objects surround the lists, so the total depth is levels + 3. kMaxJsonDepth levels
    // therefore exceed the limit, while kMaxJsonDepth − 5 stay 2 below it and fail later, because
    // a frame is a list instead of a string.
    const auto nested = [](std::size_t levels) {
        return "{\"default\": \"A\", \"states\": {\"A\": {\"frames\": " + std::string(levels, '[') +
               std::string(levels, ']') + "}}}";
    };
    struct Case {
        const char* name;
        std::string text;
        int line;
        const char* problem;
    };
    const int count = 70000;  // about 1.2 MB
    const std::vector<Case> cases = {
        {"a flat list whose last frame is a number", frames(count, "5"), count + 4,
         "a frame must be a non-empty string"},
        {"200 KB of nested lists", nested(100000), 1, "nest deeper than"},
        {"2 MB of nested lists", nested(1000000), 1, "nest deeper than"},
        {"nesting just beyond the limit", nested(kMaxJsonDepth), 1, "nest deeper than"},
        {"nesting within the limit", nested(kMaxJsonDepth - 5), 1, "a frame must be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(ParseController(c.text, "huge.json", error).has_value());
        const std::string where = "huge.json:" + std::to_string(c.line) + ": ";
        // Cut to 200 characters so that a message quoting the input cannot flood the test output.
        EXPECT_EQ(error.rfind(where, 0), 0u) << error.substr(0, 200);
        EXPECT_NE(error.find(c.problem), std::string::npos) << error.substr(0, 200);
    }
    std::string error;
    const auto loaded = ParseController(frames(count, "\"img/cat_last\""), "huge.json", error);
    ASSERT_TRUE(loaded.has_value()) << error;
    EXPECT_EQ(loaded->State(0).frames.size(), static_cast<std::size_t>(count + 1));
}

TEST(AnimationControllerFile, ManyStatesAndTransitionsLoadWithEveryNameFound) {
    std::string text = "{\"default\": \"s0\", \"states\": {";
    // The transitions form a ring, s0 to s1 and so on until s19999 leads back to s0, all on one
    // trigger. They hold 40,000 names to resolve; a linear search for each would cost about 400
    // million comparisons.
    const int states = 20000;
    for (int i = 0; i < states; ++i) {
        text += (i > 0 ? ", " : "") + std::string("\"s") + std::to_string(i) + "\": {}";
    }
    text += "}, \"transitions\": [";
    for (int i = 0; i < states; ++i) {
        text += (i > 0 ? ", " : "") + std::string("{\"trigger\": \"t\", \"from\": \"s") +
                std::to_string(i) + "\", \"to\": \"s" + std::to_string((i + 1) % states) + "\"}";
    }
    text += "]}";
    std::string error;
    const auto loaded = ParseController(text, "many.json", error);
    ASSERT_TRUE(loaded.has_value()) << error;
    EXPECT_EQ(loaded->Transitions().size(), static_cast<std::size_t>(states));
    for (const AnimationTransition& transition : loaded->Transitions()) {
        ASSERT_EQ(transition.from.size(), 1u);
        // The number is read back from the name instead of assuming that indices follow the order
        // in the text. For s19999, (19999 + 1) % 20000 gives s0.
        const std::string& from = loaded->State(transition.from[0]).name;
        const int next = (std::stoi(from.substr(1)) + 1) % states;
        ASSERT_EQ(loaded->State(transition.to).name, "s" + std::to_string(next));
    }
}

TEST(AnimationControllerFile, ReadsStatesTransitionsAndLengths) {
    std::string error;
    const auto controller = LoadControllerFile(kFixtures / "animation" / "cat.json", error);
    ASSERT_TRUE(controller.has_value()) << error;
    EXPECT_EQ(controller->States().size(), 7u);
    EXPECT_EQ(controller->State(controller->DefaultState()).name, "Origin");
    const AnimationState& enter = controller->State(controller->FindState("enter"));
    EXPECT_FALSE(enter.loop);
    // Exits are stored as state indices, so they are compared with the result of FindState.
    EXPECT_EQ(enter.exitState, controller->FindState("Origin"));
    EXPECT_FLOAT_EQ(enter.length, 0.5f);
    EXPECT_TRUE(controller->State(controller->FindState("dance")).loop);
    // An unknown name gives −1, which is no index; the lookups above pass the result straight to
    // State because the fixture has those names.
    EXPECT_EQ(controller->FindState("nope"), -1);
    EXPECT_TRUE(controller->UsesTrigger("inGame"));
    // States and triggers are separate sets of names: enter is a state, reached by the trigger
    // inGame.
    EXPECT_FALSE(controller->UsesTrigger("enter"));
}

}  // namespace
}  // namespace cc
