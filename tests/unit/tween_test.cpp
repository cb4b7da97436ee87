/*
 * Steps a TweenManager by hand with fixed time steps and checks where the tweened values stand
 * after a known number of updates. The free Tween functions register with the current manager,
 * which for the fixture is its own, and hand back handles for chaining settings and for asking or
 * changing the state later. Making a tween moves nothing; its first progress comes with the next
 * Update. The tests go from ease curves through single tweens and their targets to lifetime, calls
 * made from inside callbacks, and sequences, mostly as tables of cases run through one body.
 */
#include "platform/tween.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/components.hpp"
#include "platform/ease.hpp"
#include "platform/log.hpp"
#include "platform/scene_object.hpp"

namespace cc {
namespace {

// The frame counts in the tests rest on this step: 0.1 s is 6 updates and 0.2 s is 12.
constexpr float kFrame = 1.0f / 60.0f;

void Advance(TweenManager& tweens, const int frames, const float dt = kFrame) {
    for (int i = 0; i < frames; ++i) {
        tweens.Update(dt);
    }
}

// Compares angles around the circle, so 359.98 and 0 are 0.02 apart and 720 equals 0. The
// remainder alone would give 359.98 for the first pair, hence the smaller of it and its
// complement.
bool AngleNear(const float a, const float b, const float tolerance = 0.05f) {
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d) < tolerance;
}

// ---------------------------------------------------------------- eases

struct EaseCase {
    Ease ease;
    const char* name;
    // Curve values at t = 0.25 and t = 0.5; for InOutQuad the first is 2 * 0.25 * 0.25 = 0.125.
    // The back and elastic curves leave the range 0 to 1 on purpose, such as OutBack's 1.0877, so
    // results must not be clamped.
    float atQuarter;
    float atHalf;
};

// Values worked out from each curve's definition.
const std::vector<EaseCase> kEaseCases = {
    {Ease::Linear, "Linear", 0.25f, 0.5f},
    {Ease::InQuad, "InQuad", 0.0625f, 0.25f},
    {Ease::OutQuad, "OutQuad", 0.4375f, 0.75f},
    {Ease::InOutQuad, "InOutQuad", 0.125f, 0.5f},
    {Ease::InCubic, "InCubic", 0.015625f, 0.125f},
    {Ease::OutCubic, "OutCubic", 0.578125f, 0.875f},
    {Ease::InOutCubic, "InOutCubic", 0.0625f, 0.5f},
    {Ease::InQuint, "InQuint", 0.0009765625f, 0.03125f},
    {Ease::OutQuint, "OutQuint", 0.7626953125f, 0.96875f},
    {Ease::InOutQuint, "InOutQuint", 0.015625f, 0.5f},
    {Ease::InSine, "InSine", 0.0761205f, 0.2928932f},
    {Ease::OutSine, "OutSine", 0.3826834f, 0.7071068f},
    {Ease::InOutSine, "InOutSine", 0.1464466f, 0.5f},
    {Ease::InExpo, "InExpo", 0.0055243f, 0.03125f},
    {Ease::OutExpo, "OutExpo", 0.8232233f, 0.96875f},
    {Ease::InOutExpo, "InOutExpo", 0.015625f, 0.5f},
    {Ease::InBack, "InBack", -0.0641366f, -0.0876975f},
    {Ease::OutBack, "OutBack", 0.8174097f, 1.0876975f},
    {Ease::InOutBack, "InOutBack", -0.0438488f, 0.5f},
    {Ease::OutElastic, "OutElastic", 0.9116117f, 1.015625f},
    {Ease::OutBounce, "OutBounce", 0.4726563f, 0.765625f},
};

// The ends are compared exactly because a tween must land on its target. A bare formula may miss:
// 2^(10(t - 1)), the exponential ease-in, gives about 0.001 at t = 0 instead of 0.
TEST(EaseCurves, EndpointsAreExactAndInnerPointsFollowTheCurve) {
    for (const EaseCase& c : kEaseCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EaseValue(c.ease, 0.0f), 0.0f);
        EXPECT_EQ(EaseValue(c.ease, 1.0f), 1.0f);
        EXPECT_NEAR(EaseValue(c.ease, 0.25f), c.atQuarter, 1e-5f);
        EXPECT_NEAR(EaseValue(c.ease, 0.5f), c.atHalf, 1e-5f);
    }
}

// Each family is listed as in, out, in-out, and the body relies on that order. For the quadratic
// pair at t = 0.25, in(0.75) is 0.5625 and out(0.25) is 1 - 0.5625 = 0.4375.
TEST(EaseCurves, OutMirrorsInAndInOutIsPointSymmetric) {
    const std::vector<std::vector<Ease>> families = {
        {Ease::InQuad, Ease::OutQuad, Ease::InOutQuad},
        {Ease::InCubic, Ease::OutCubic, Ease::InOutCubic},
        {Ease::InQuint, Ease::OutQuint, Ease::InOutQuint},
        {Ease::InSine, Ease::OutSine, Ease::InOutSine},
        {Ease::InExpo, Ease::OutExpo, Ease::InOutExpo},
        {Ease::InBack, Ease::OutBack, Ease::InOutBack},
    };
    for (const auto& family : families) {
        SCOPED_TRACE(std::string(EaseName(family[0])));
        for (float t = 0.05f; t < 1.0f; t += 0.1f) {
            EXPECT_NEAR(EaseValue(family[1], t), 1.0f - EaseValue(family[0], 1.0f - t), 1e-5f);
            EXPECT_NEAR(EaseValue(family[2], t), 1.0f - EaseValue(family[2], 1.0f - t), 1e-5f);
        }
    }
}

// An unknown or empty name gives an empty optional rather than a default ease, which lets the
// caller decide what to keep.
TEST(EaseCurves, NamesRoundTripIgnoringCaseAndUnknownNamesAreRefused) {
    for (const EaseCase& c : kEaseCases) {
        EXPECT_EQ(EaseName(c.ease), c.name);
        EXPECT_EQ(EaseFromName(c.name), c.ease);
    }
    EXPECT_EQ(EaseFromName("outback"), Ease::OutBack);
    EXPECT_EQ(EaseFromName("INOUTSINE"), Ease::InOutSine);
    EXPECT_FALSE(EaseFromName("OutWobble").has_value());
    EXPECT_FALSE(EaseFromName("").has_value());
}

// ---------------------------------------------------------------- single tweens

class TweenTest : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last: the objects go while their manager is still alive.
    // A new fixture is built for each test, so no tween carries over from one to the next.
    TweenManager tweens;
    std::shared_ptr<SceneObject> object = SceneObject::Create("Cat");
    std::shared_ptr<SceneObject> other = SceneObject::Create("Dog");
};

// The duration of 0.2 s is 12 updates. After 6 the value is at the curve's half point, after 11
// the tween still runs, and the 12th sets the exact end and calls the completion once. Three more
// updates must not call it again.
TEST_F(TweenTest, EachEaseFinishesOnTheFrameItsDurationIsReachedAtTheExactEnd) {
    for (const EaseCase& c : kEaseCases) {
        SCOPED_TRACE(c.name);
        object->SetLocalPosition({0.0f, 0.0f, 0.0f});
        int completions = 0;
        const Tween tween =
            TweenLocalMoveX(object.get(), 7.3f, 0.2f).SetEase(c.ease).OnComplete([&completions] {
                ++completions;
            });
        Advance(tweens, 6);
        EXPECT_NEAR(object->LocalPosition().x, 7.3f * c.atHalf, 1e-4f);
        Advance(tweens, 5);
        EXPECT_TRUE(tween.IsRunning());
        EXPECT_EQ(completions, 0);
        Advance(tweens, 1);
        EXPECT_EQ(object->LocalPosition().x, 7.3f);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(tween.IsRunning());
        Advance(tweens, 3);
        EXPECT_EQ(completions, 1);
    }
}

// Step times count equals the duration in each case, such as 7 x 0.05 = 0.35. The tween must
// neither end one update early nor need an extra one because of rounding in the summed time.
TEST_F(TweenTest, FinishesInTheUpdateWhereElapsedTimeReachesTheDuration) {
    struct Case {
        float dt;
        int frames;
        float duration;
    };
    // Three steps of 0.1f add up to slightly less than 0.3f.
    for (const Case c : {Case{kFrame, 12, 0.2f}, Case{0.1f, 3, 0.3f}, Case{0.05f, 7, 0.35f},
                         Case{0.1f, 10, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.frames << " x " << c.dt);
        object->SetLocalScale(Vec3::One());
        const Tween tween = TweenScaleX(object.get(), 3.0f, c.duration);
        Advance(tweens, c.frames - 1, c.dt);
        EXPECT_TRUE(tween.IsRunning());
        EXPECT_LT(object->LocalScale().x, 3.0f);
        Advance(tweens, 1, c.dt);
        EXPECT_FALSE(tween.IsRunning());
        EXPECT_EQ(object->LocalScale().x, 3.0f);
    }
}

// All three are read at half time, where the curves differ: 0.75 for OutQuad, 0.125 for InCubic
// and 0.25 for InQuad. The last one shows that an unknown name leaves the earlier ease in place
// and is logged.
TEST_F(TweenTest, DefaultEaseIsOutQuadAndEaseCanBeNamed) {
    TweenLocalMoveX(object.get(), 1.0f, 0.2f);
    TweenLocalMoveY(object.get(), 1.0f, 0.2f).SetEase("InCubic");
    TweenLocalMoveZ(object.get(), 1.0f, 0.2f).SetEase(Ease::InQuad).SetEase("NoSuchEase");
    Advance(tweens, 6);
    EXPECT_NEAR(object->LocalPosition().x, 0.75f, 1e-5f);
    EXPECT_NEAR(object->LocalPosition().y, 0.125f, 1e-5f);
    EXPECT_NEAR(object->LocalPosition().z, 0.25f, 1e-5f);
    EXPECT_TRUE(LogContains("NoSuchEase"));
}

// Even with no duration, neither the value nor the completion happens inside the call that makes
// the tween, so the caller can finish its chained settings first.
TEST_F(TweenTest, FirstAdvanceIsTheNextUpdateAndAZeroDurationTweenEndsInIt) {
    int completions = 0;
    TweenLocalMoveX(object.get(), 4.0f, 0.0f).OnComplete([&completions] { ++completions; });
    EXPECT_EQ(object->LocalPosition().x, 0.0f);
    EXPECT_EQ(completions, 0);
    tweens.Update(kFrame);
    EXPECT_EQ(object->LocalPosition().x, 4.0f);
    EXPECT_EQ(completions, 1);
}

// From a start of 4 the half point is 4 + (10 - 4) / 2 = 7. Had the start been read when the tween
// was made, at 0, the value would be 5.
TEST_F(TweenTest, StartValueIsReadWhenTheDelayIsOver) {
    struct Case {
        int delayFrames;
    };
    for (const Case c : {Case{0}, Case{3}}) {
        SCOPED_TRACE(c.delayFrames);
        object->SetLocalPosition({});
        const Tween tween = TweenLocalMoveX(object.get(), 10.0f, 0.1f)
                                .SetEase(Ease::Linear)
                                .SetDelay(static_cast<float>(c.delayFrames) * kFrame);
        // Game code moves the object after the tween was made but before it starts.
        object->SetLocalPosition({4.0f, 0.0f, 0.0f});
        // The delay uses up exactly its own frames: when it has just run out, the object still
        // stands where the game code put it.
        Advance(tweens, c.delayFrames);
        EXPECT_EQ(object->LocalPosition().x, 4.0f);
        Advance(tweens, 3);
        EXPECT_NEAR(object->LocalPosition().x, 7.0f, 1e-4f);
        Advance(tweens, 2);
        EXPECT_TRUE(tween.IsRunning());
        Advance(tweens, 1);
        EXPECT_EQ(object->LocalPosition().x, 10.0f);
        EXPECT_FALSE(tween.IsRunning());
    }
}

// A loop is 6 updates. Restart at frame 9 is 3 frames into the second loop, so 5. Yoyo at frame 8
// is 2 frames into the way back, so 10 - 10 / 3 = 20 / 3. An even yoyo count finishes on a way
// back, which is why its end value is 0.
TEST_F(TweenTest, LoopsRestartOrGoBackAndEvenYoyoEndsAtTheStart) {
    struct Case {
        int loops;
        LoopType type;
        int probeFrame;
        float probeValue;
        float endValue;
    };
    const std::vector<Case> cases = {
        {2, LoopType::Restart, 9, 5.0f, 10.0f},     {3, LoopType::Restart, 14, 10.0f / 3.0f, 10.0f},
        {2, LoopType::Yoyo, 8, 20.0f / 3.0f, 0.0f}, {3, LoopType::Yoyo, 14, 10.0f / 3.0f, 10.0f},
        {1, LoopType::Yoyo, 3, 5.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.loops << (c.type == LoopType::Yoyo ? " yoyo" : " restart"));
        object->SetLocalPosition({});
        int completions = 0;
        const Tween tween = TweenLocalMoveX(object.get(), 10.0f, 0.1f)
                                .SetEase(Ease::Linear)
                                .SetLoops(c.loops, c.type)
                                .OnComplete([&completions] { ++completions; });
        Advance(tweens, c.probeFrame);
        EXPECT_NEAR(object->LocalPosition().x, c.probeValue, 1e-3f);
        // Runs to one frame before the end: for 2 loops probed at frame 9 this is 12 - 1 - 9 = 2
        // more updates. The completion belongs to the last loop alone, so the count must still be
        // 0.
        Advance(tweens, 6 * c.loops - 1 - c.probeFrame);
        EXPECT_EQ(completions, 0);
        Advance(tweens, 1);
        EXPECT_EQ(object->LocalPosition().x, c.endValue);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(tween.IsRunning());
    }
}

TEST_F(TweenTest, EndlessLoopsKeepRunning) {
    const Tween tween = TweenLocalMoveX(object.get(), 10.0f, 0.1f)
                            .SetEase(Ease::Linear)
                            .SetLoops(kEndless, LoopType::Yoyo);
    // After 101 full loops, an odd number, the next one runs backward, and 3 more frames bring it
    // to the half point.
    Advance(tweens, 6 * 101 + 3);  // the middle of a backward loop
    EXPECT_TRUE(tween.IsRunning());
    EXPECT_NEAR(object->LocalPosition().x, 5.0f, 1e-2f);
}

// Three tweens share the id, one of them endless. Complete skips the endless one, having no end to
// go to, and returns 2. Kill removes all three; when asked to complete, it first brings the two
// finite ones to their ends, while the endless one stays where it is and its completion is not
// called.
TEST_F(TweenTest, CompleteAndKillByIdActOnEveryMatchingTween) {
    struct Case {
        const char* name;
        std::function<int(TweenManager&)> act;
        int touched;
        bool finiteAtEnd;
        int completions;
    };
    const std::vector<Case> cases = {
        {"complete", [](TweenManager& m) { return m.Complete("pop"); }, 2, true, 2},
        {"kill", [](TweenManager& m) { return m.Kill("pop"); }, 3, false, 0},
        {"kill completing", [](TweenManager& m) { return m.Kill("pop", true); }, 3, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left running, such as the bystander and, after the
        // complete case, the endless tween, which would otherwise add to the counts by id.
        tweens.KillAll();
        object->SetLocalPosition({});
        other->SetLocalScale(Vec3::One());
        int completions = 0;
        const auto count = [&completions] { ++completions; };
        const Tween x = TweenLocalMoveX(object.get(), 10.0f, 1.0f).SetId("pop").OnComplete(count);
        const Tween y = TweenLocalMoveY(object.get(), 5.0f, 1.0f).SetId("pop").OnComplete(count);
        const Tween spin = TweenLocalMoveZ(object.get(), 3.0f, 0.1f)
                               .SetEase(Ease::Linear)
                               .SetLoops(kEndless)
                               .SetId("pop")
                               .OnComplete(count);
        const Tween bystander = TweenScale(other.get(), 2.0f, 1.0f).SetId("stay").OnComplete(count);
        Advance(tweens, 3);
        const float spinZ = object->LocalPosition().z;
        EXPECT_TRUE(tweens.IsRunning("pop"));

        EXPECT_EQ(c.act(tweens), c.touched);
        EXPECT_EQ(completions, c.completions);
        EXPECT_FALSE(x.IsRunning());
        EXPECT_FALSE(y.IsRunning());
        if (c.finiteAtEnd) {
            EXPECT_EQ(object->LocalPosition().x, 10.0f);
            EXPECT_EQ(object->LocalPosition().y, 5.0f);
        } else {
            EXPECT_LT(object->LocalPosition().x, 10.0f);
        }
        // In all three cases the endless tween's value must stay as it was before the call, since
        // none of them moves it to an end.
        EXPECT_EQ(object->LocalPosition().z, spinZ);
        EXPECT_EQ(spin.IsRunning(), c.touched == 2);  // complete leaves endless tweens alone
        EXPECT_TRUE(bystander.IsRunning());
        EXPECT_TRUE(tweens.IsRunning("stay"));
        Advance(tweens, 1);
        // One further update shows that ended tweens do not report a second time. The bystander
        // lasts 1 s, so it adds nothing yet.
        EXPECT_EQ(completions, c.completions);
    }
}

// Completing before the delay is over has to read the start first, as an even yoyo ends there: the
// result is 2, the object's position, not 10 and not an unread default.
TEST_F(TweenTest, CompletingDuringTheDelayReadsTheStartAndEnds) {
    object->SetLocalPosition({2.0f, 0.0f, 0.0f});
    const Tween tween =
        TweenLocalMoveX(object.get(), 10.0f, 0.2f).SetDelay(1.0f).SetLoops(2, LoopType::Yoyo);
    Advance(tweens, 2);
    tween.Complete();
    EXPECT_EQ(object->LocalPosition().x, 2.0f);
    EXPECT_FALSE(tween.IsRunning());
}

// A paused tween still counts as running, though not as playing, and keeps its progress: 3 frames,
// a pause of 20, then 3 more finish the 6. The two cases do the same through a handle and through
// an id.
TEST_F(TweenTest, PausedTweensDoNotAdvanceUntilPlayed) {
    struct Case {
        const char* name;
        std::function<void(TweenManager&, const Tween&)> pause;
        std::function<void(TweenManager&, const Tween&)> play;
    };
    const std::vector<Case> cases = {
        {"handle", [](TweenManager&, const Tween& t) { t.Pause(); },
         [](TweenManager&, const Tween& t) { t.Play(); }},
        {"id", [](TweenManager& m, const Tween&) { EXPECT_EQ(m.Pause("walk"), 1); },
         [](TweenManager& m, const Tween&) { EXPECT_EQ(m.Play("walk"), 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object->SetLocalPosition({});
        const Tween tween =
            TweenLocalMoveX(object.get(), 10.0f, 0.1f).SetEase(Ease::Linear).SetId("walk");
        Advance(tweens, 3);
        c.pause(tweens, tween);
        EXPECT_TRUE(tween.IsRunning());
        EXPECT_FALSE(tween.IsPlaying());
        Advance(tweens, 20);
        EXPECT_NEAR(object->LocalPosition().x, 5.0f, 1e-4f);
        c.play(tweens, tween);
        EXPECT_TRUE(tween.IsPlaying());
        Advance(tweens, 2);
        EXPECT_TRUE(tween.IsRunning());
        Advance(tweens, 1);
        EXPECT_EQ(object->LocalPosition().x, 10.0f);
        EXPECT_FALSE(tween.IsRunning());
    }
}

// A null target yields an empty handle rather than an error, so game code can chain settings
// without checking. Nothing is registered, and the completion, which would fail the test, is never
// called.
TEST_F(TweenTest, EmptyHandlesAcceptEveryCall) {
    Tween none = TweenLocalMove(nullptr, {1.0f, 1.0f, 1.0f}, 1.0f);
    none.SetEase(Ease::OutBack).SetDelay(1.0f).SetLoops(3).SetId("x").OnComplete([] { FAIL(); });
    none.Pause();
    none.Play();
    none.Complete();
    none.Kill(true);
    EXPECT_FALSE(none.IsRunning());
    EXPECT_FALSE(Tween().IsPlaying());
    EXPECT_EQ(tweens.RunningCount(), 0u);
}

// ---------------------------------------------------------------- what a tween can change

struct Stage {
    std::shared_ptr<SceneObject> parent = SceneObject::Create("Parent");
    std::shared_ptr<SceneObject> object = SceneObject::Create("Object");
    // Plain pointers to components on object; the Stage holds the object, so they are used only
    // while it lives.
    SpriteImage* image = nullptr;
    TextLabel* label = nullptr;
    CanvasGroup* group = nullptr;
    float level = 2.0f;

    // The parent's offset separates the two spaces: the child is at local (1, 2, 3) and world
    // (101, 2, 3), so a move that mixes them up gives a wrong x.
    Stage() {
        parent->SetLocalPosition({100.0f, 0.0f, 0.0f});
        object->SetParent(parent.get(), false);
        object->SetLocalPosition({1.0f, 2.0f, 3.0f});
        image = object->Add<SpriteImage>();
        label = object->Add<TextLabel>();
        group = object->Add<CanvasGroup>();
    }
};

// Flattening each type to a list of floats lets one table and one loop check vectors, colours and
// single numbers alike.
std::vector<float> Values(const Vec3& v) {
    return {v.x, v.y, v.z};
}
std::vector<float> Values(const Vec2& v) {
    return {v.x, v.y};
}
std::vector<float> Values(const Color& c) {
    return {c.r, c.g, c.b, c.a};
}

// A case is read at half time and at the end, with all components of the property, so a tween on
// one axis that disturbs another is caught. The middle is the mean of start and end because the
// ease is set to linear.
TEST_F(TweenTest, EveryKindOfTargetReachesItsValueAndLeavesTheRestAlone) {
    struct Case {
        const char* name;
        std::function<Tween(Stage&)> make;
        std::function<std::vector<float>(const Stage&)> read;
        std::vector<float> middle;
        std::vector<float> end;
    };
    const auto local = [](const Stage& s) { return Values(s.object->LocalPosition()); };
    const auto world = [](const Stage& s) { return Values(s.object->Position()); };
    const auto scale = [](const Stage& s) { return Values(s.object->LocalScale()); };
    const std::vector<Case> cases = {
        {"local move",
         [](Stage& s) {
             // Halfway between (1, 2, 3) and (11, 12, 13) is (6, 7, 8).
             return TweenLocalMove(s.object.get(), {11, 12, 13}, 0.1f);
         },
         local,
         {6, 7, 8},
         {11, 12, 13}},
        {"local move y",
         [](Stage& s) { return TweenLocalMoveY(s.object.get(), 12, 0.1f); },
         local,
         {1, 7, 3},
         {1, 12, 3}},
        {"world move",
         [](Stage& s) {
             // The target is given in world space: from (101, 2, 3) the halfway point is (106, 7,
             // 8). The single-axis case that follows is read in local space instead, where world x
             // 121 becomes 21 under the parent at 100.
             return TweenMove(s.object.get(), {111, 12, 13}, 0.1f);
         },
         world,
         {106, 7, 8},
         {111, 12, 13}},
        {"world move x",
         [](Stage& s) { return TweenMoveX(s.object.get(), 121, 0.1f); },
         local,
         {11, 2, 3},
         {21, 2, 3}},
        {"world move z",
         [](Stage& s) { return TweenMoveZ(s.object.get(), 13, 0.1f); },
         world,
         {101, 2, 8},
         {101, 2, 13}},
        {"uniform scale",
         [](Stage& s) { return TweenScale(s.object.get(), 3.0f, 0.1f); },
         scale,
         {2, 2, 2},
         {3, 3, 3}},
        {"scale",
         [](Stage& s) {
             // From a scale of one, z has the same start and target, so it must hold at 1 while x
             // and y move.
             return TweenScale(s.object.get(), {3, 5, 1}, 0.1f);
         },
         scale,
         {2, 3, 1},
         {3, 5, 1}},
        {"scale z",
         [](Stage& s) { return TweenScaleZ(s.object.get(), 5, 0.1f); },
         scale,
         {1, 1, 3},
         {1, 1, 5}},
        {"size",
         [](Stage& s) {
             // The middle, 200 by 75, follows from a starting size of 100 by 100: one side grows
             // while the other shrinks.
             return TweenSize(s.object.get(), {300, 50}, 0.1f);
         },
         [](const Stage& s) { return Values(s.object->Size()); },
         {200, 75},
         {300, 50}},
        {"anchored",
         [](Stage& s) {
             // Takes two components, so z keeps its 3. Halfway, x is (1 + 21) / 2 = 11 and y is (2
             // + 42) / 2 = 22.
             return TweenAnchorPos(s.object.get(), {21, 42}, 0.1f);
         },
         local,
         {11, 22, 3},
         {21, 42, 3}},
        {"anchored x",
         [](Stage& s) { return TweenAnchorPosX(s.object.get(), 21, 0.1f); },
         local,
         {11, 2, 3},
         {21, 2, 3}},
        {"image colour",
         [](Stage& s) {
             // The image starts opaque white, so green is at (1 + 0.5) / 2 = 0.75 halfway and
             // alpha fades along with the colour.
             return TweenColor(s.image, {0, 0.5f, 1, 0}, 0.1f);
         },
         [](const Stage& s) { return Values(s.image->color); },
         {0.5f, 0.75f, 1, 0.5f},
         {0, 0.5f, 1, 0}},
        {"image alpha",
         [](Stage& s) { return TweenFade(s.image, 0, 0.1f); },
         [](const Stage& s) { return Values(s.image->color); },
         {1, 1, 1, 0.5f},
         {1, 1, 1, 0}},
        {"text colour",
         [](Stage& s) {
             // Unlike the image, the label starts black, which puts the colours at 0.5 halfway;
             // its alpha is 1 at both ends.
             return TweenColor(s.label, {1, 1, 1, 1}, 0.1f);
         },
         [](const Stage& s) { return Values(s.label->color); },
         {0.5f, 0.5f, 0.5f, 1},
         {1, 1, 1, 1}},
        {"text alpha",
         [](Stage& s) { return TweenFade(s.label, 0.2f, 0.1f); },
         [](const Stage& s) { return Values(s.label->color); },
         {0, 0, 0, 0.6f},
         {0, 0, 0, 0.2f}},
        {"group alpha",
         [](Stage& s) { return TweenFade(s.group, 0, 0.1f); },
         [](const Stage& s) { return std::vector<float>{s.group->alpha}; },
         {0.5f},
         {0}},
        {"float setter",
         [](Stage& s) {
             // The getter and setter refer to the stage, so it must outlive the tween. It does:
             // the 6 updates in the loop body finish the tween before the stage goes out of scope.
             return TweenFloat([&s] { return s.level; }, [&s](float v) { s.level = v; }, 4, 0.1f);
         },
         [](const Stage& s) { return std::vector<float>{s.level}; },
         {3},
         {4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        const Tween tween = c.make(stage).SetEase(Ease::Linear);
        Advance(tweens, 3);
        const std::vector<float> middle = c.read(stage);
        ASSERT_EQ(middle.size(), c.middle.size());
        for (size_t i = 0; i < middle.size(); ++i) {
            EXPECT_NEAR(middle[i], c.middle[i], 1e-3f) << "component " << i;
        }
        Advance(tweens, 3);
        // The end is compared exactly, unlike the middle: the last update must set the target
        // itself and not a value computed close to it.
        EXPECT_EQ(c.read(stage), c.end);
        EXPECT_FALSE(tween.IsRunning());
    }
}

// A full turn covers the whole angle given, so 720 in four quarters passes 180, 360 (read as 0)
// and 540 (read as 180). The shortest way to 270 is 90 degrees backward, giving 337.5, 315 and
// 292.5, and the shortest way to 360 is no movement at all.
TEST_F(TweenTest, FullTurnsSpinPast360WhileShortestTurnsTakeTheNearWay) {
    struct Case {
        const char* name;
        float targetZ;
        RotateMode mode;
        std::vector<float> quarterSteps;  // z after 1/4, 2/4 and 3/4 of the time
    };
    const std::vector<Case> cases = {
        {"full 360", 360.0f, RotateMode::FullTurn, {90, 180, 270}},
        {"full 720", 720.0f, RotateMode::FullTurn, {180, 0, 180}},
        {"shortest 360", 360.0f, RotateMode::Shortest, {0, 0, 0}},
        {"shortest 270", 270.0f, RotateMode::Shortest, {337.5f, 315, 292.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object->SetLocalRotation(Quat::Identity());
        TweenLocalRotate(object.get(), Vec3{0.0f, 0.0f, c.targetZ}, 0.4f, c.mode)
            .SetEase(Ease::Linear);
        for (const float expected : c.quarterSteps) {
            Advance(tweens, 6);
            // Needs the circular comparison, as a rotation near 0 may read as just under 360 and a
            // target of 720 reads as 0.
            EXPECT_TRUE(AngleNear(object->LocalEuler().z, expected))
                << object->LocalEuler().z << " vs " << expected;
        }
        Advance(tweens, 6);
        EXPECT_TRUE(AngleNear(object->LocalEuler().z, c.targetZ));
        EXPECT_EQ(tweens.RunningCount(), 0u);
    }
}

// Vibrato is the number of swings in the punch direction, and elasticity is how far each swings
// back past the start, as a share of the swing before it. With a punch of 10 and an elasticity of
// 0.5, the first swing peaks at 10 and the return dips to -5.
TEST_F(TweenTest, PunchSwingsShrinkOvershootByElasticityAndEndExactlyAtTheStart) {
    struct Case {
        const char* name;
        bool scale;
        int vibrato;
        float elasticity;
    };
    const std::vector<Case> cases = {
        {"position, springy", false, 4, 1.0f},
        {"position, half", false, 3, 0.5f},
        {"position, stiff", false, 5, 0.0f},
        {"scale", true, 2, 1.0f},
    };
    // Ten times finer than a game frame, about 300 samples in 0.5 s, so that a sample falls close
    // enough to each top and bottom for the 0.05 tolerance.
    constexpr float fine = 1.0f / 600.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vec3 start{1.0f, 2.0f, 3.0f};
        object->SetLocalPosition(start);
        object->SetLocalScale(start);
        const Vec3 punch{0.0f, 10.0f, 0.0f};
        const Tween tween =
            c.scale ? TweenPunchScale(object.get(), punch, 0.5f, c.vibrato, c.elasticity)
                    : TweenPunchPosition(object.get(), punch, 0.5f, c.vibrato, c.elasticity);
        const auto read = [&] { return c.scale ? object->LocalScale() : object->LocalPosition(); };
        std::vector<float> offsets;
        while (tween.IsRunning()) {
            tweens.Update(fine);
            offsets.push_back(read().y - start.y);
            // The punch has no x part, so x must stay exactly at the start throughout, not just
            // near it.
            EXPECT_EQ(read().x, start.x);
        }
        EXPECT_EQ(read(), start);

        std::vector<float> peaks;
        std::vector<float> troughs;
        // A peak is higher than the sample before it and at least as high as the one after, so two
        // equal samples at a top count once. The first and last samples lack a neighbour and are
        // left out.
        for (size_t i = 1; i + 1 < offsets.size(); ++i) {
            if (offsets[i] > offsets[i - 1] && offsets[i] >= offsets[i + 1]) {
                peaks.push_back(offsets[i]);
            }
            if (offsets[i] < offsets[i - 1] && offsets[i] <= offsets[i + 1]) {
                troughs.push_back(offsets[i]);
            }
        }
        ASSERT_EQ(peaks.size(), static_cast<size_t>(c.vibrato));
        EXPECT_NEAR(peaks.front(), 10.0f, 0.05f);
        // Read from the back, the peaks must be in rising order, which means that in time no swing
        // is larger than the one before.
        EXPECT_TRUE(std::is_sorted(peaks.rbegin(), peaks.rend()));
        const float deepest = *std::min_element(offsets.begin(), offsets.end());
        EXPECT_NEAR(deepest, -10.0f * c.elasticity, 0.05f);
        // With no elasticity there are no backward swings to pair with the peaks; the check on the
        // deepest point has already shown that the value stays at or above the start, within the
        // tolerance.
        if (c.elasticity > 0.0f) {
            ASSERT_EQ(troughs.size(), static_cast<size_t>(c.vibrato));
            for (size_t i = 0; i < troughs.size(); ++i) {
                // The swings alternate, peak first, so equal indexes belong together and each dip
                // is measured against its own peak.
                EXPECT_NEAR(troughs[i], -c.elasticity * peaks[i], 0.05f);
            }
        }
    }
}

TEST_F(TweenTest, PunchRotationReturnsToTheStartRotation) {
    object->SetLocalEuler({0.0f, 0.0f, 30.0f});
    const Quat start = object->LocalRotation();
    const Tween tween = TweenPunchRotation(object.get(), {0.0f, 0.0f, 45.0f}, 0.3f, 3, 0.5f);
    float widest = 0.0f;
    while (tween.IsRunning()) {
        tweens.Update(1.0f / 600.0f);
        // Measures the angle from the start rotation, so the initial 30 degrees do not enter into
        // it. The widest must be the full 45 degrees of the punch, and the last update must bring
        // the angle back to 0.
        widest = std::max(widest, Quat::Angle(start, object->LocalRotation()));
    }
    EXPECT_NEAR(widest, 45.0f, 0.1f);
    EXPECT_LT(Quat::Angle(start, object->LocalRotation()), 0.01f);
}

// Count splits the way into that many equal-height hops on top of a straight path to the target.
// Unlike a punch, the hops do not shrink: each must rise to the given power.
TEST_F(TweenTest, JumpArcsCountTimesAtItsPowerAndLandsExactlyOnTheTarget) {
    struct Case {
        int count;
        float power;
    };
    for (const Case c : {Case{1, 3.0f}, Case{3, 1.5f}}) {
        SCOPED_TRACE(c.count);
        object->SetLocalPosition({});
        const Vec3 target{10.0f, 2.0f, -1.0f};
        constexpr float fine = 1.0f / 600.0f;
        const Tween tween =
            TweenLocalJump(object.get(), target, c.power, c.count, 0.5f).SetEase(Ease::Linear);
        std::vector<float> lift;  // height above the straight path
        float elapsed = 0.0f;
        while (tween.IsRunning()) {
            tweens.Update(fine);
            elapsed += fine;
            const float t = std::min(1.0f, elapsed / 0.5f);
            // Taking off the straight path leaves the hop alone. Halfway to y = 2 the path is at
            // 1, so a lift of 3 there means the object is at y = 4.
            lift.push_back(object->LocalPosition().y - target.y * t);
            EXPECT_NEAR(object->LocalPosition().x, target.x * t, 1e-3f);
        }
        EXPECT_EQ(object->LocalPosition(), target);
        int arcs = 0;
        for (size_t i = 1; i + 1 < lift.size(); ++i) {
            if (lift[i] > lift[i - 1] && lift[i] >= lift[i + 1]) {
                ++arcs;
                EXPECT_NEAR(lift[i], c.power, 0.01f);
            }
        }
        EXPECT_EQ(arcs, c.count);
        // The object may touch the straight path between hops but must not dip below it, apart
        // from rounding.
        EXPECT_GE(*std::min_element(lift.begin(), lift.end()), -1e-3f);
    }
}

// ---------------------------------------------------------------- lifetime and re-entry

TEST_F(TweenTest, TweenWhoseTargetIsGoneDiesQuietly) {
    // Each case ties its tween to the object or to the token in a different way; the body then
    // releases both, so one set of checks serves them all.
    struct Case {
        const char* name;
        std::function<TweenHandle(SceneObject&, std::shared_ptr<int>&, int&)> make;
    };
    const std::vector<Case> cases = {
        {"object",
         [](SceneObject& o, std::shared_ptr<int>&, int& calls) -> TweenHandle {
             return TweenLocalMoveX(&o, 5.0f, 0.2f).OnComplete([&calls] { ++calls; });
         }},
        {"component",
         [](SceneObject& o, std::shared_ptr<int>&, int& calls) -> TweenHandle {
             // The tween is bound to a component, and has to end when the object that carries it
             // is gone.
             return TweenFade(o.Add<SpriteImage>(), 0.0f, 0.2f).OnComplete([&calls] { ++calls; });
         }},
        {"setter token",
         [](SceneObject&, std::shared_ptr<int>& token, int& calls) -> TweenHandle {
             // No object is involved here: the shared token decides how long the tween lives. The
             // setter itself counts, so calls is already above 0 after the first updates, which is
             // why the body compares with callsBefore.
             return TweenFloat([] { return 0.0f; }, [&calls](float) { ++calls; }, 1.0f, 0.2f,
                               token);
         }},
        {"setter owner",
         [](SceneObject& o, std::shared_ptr<int>&, int& calls) -> TweenHandle {
             // Passing an object first makes it the owner, although the getter and setter do not
             // touch it.
             return TweenFloat(
                        &o, [] { return 0.0f; }, [](float) {}, 1.0f, 0.2f)
                 .OnComplete([&calls] { ++calls; });
         }},
        {"link",
         [](SceneObject& o, std::shared_ptr<int>&, int& calls) -> TweenHandle {
             // The same tie to an object, made afterwards on the handle instead of in the call.
             return TweenFloat([] { return 0.0f; }, [](float) {}, 1.0f, 0.2f)
                 .SetLink(&o)
                 .OnComplete([&calls] { ++calls; });
         }},
        {"sequence",
         [](SceneObject& o, std::shared_ptr<int>&, int& calls) -> TweenHandle {
             // Only the first tween acts on the object, yet its loss ends the whole sequence: the
             // step, the later tween and the completion must not run.
             TweenSequence s = TweenSequence::Create();
             s.Append(TweenScale(&o, 2.0f, 0.1f).OnComplete([&calls] { ++calls; }))
                 .AppendCallback([&calls] { ++calls; })
                 .Append(TweenFloat([] { return 0.0f; }, [](float) {}, 1.0f, 0.1f))
                 .OnComplete([&calls] { ++calls; });
             return s;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = SceneObject::Create("Doomed");
        auto token = std::make_shared<int>(0);
        int calls = 0;
        const TweenHandle tween = c.make(*target, token, calls);
        Advance(tweens, 3);
        const int callsBefore = calls;
        EXPECT_TRUE(tween.IsRunning());
        target.reset();
        token.reset();
        // The handle must answer no straight after the release, before the manager has had an
        // update in which to clear the tween away. The 30 updates that follow are longer than any
        // duration here and must call nothing.
        EXPECT_FALSE(tween.IsRunning());
        Advance(tweens, 30);
        EXPECT_EQ(calls, callsBefore);
        EXPECT_EQ(tweens.RunningCount(), 0u);
    }
}

// The move ends at 0.2 s, the 12th update, and the step falls on the same moment. The trailing
// interval keeps the sequence alive, so the later updates would put x back to 100 if a finished
// tween were applied again.
TEST_F(TweenTest, AStepAtTheEndOfASequencesTweenIsNotUndoneByTheNextAdvance) {
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenLocalMoveX(object.get(), 100.0f, 0.2f))
        .AppendCallback([this] {
            object->SetLocalPosition({500.0f, 0.0f, 0.0f});
        })
        .AppendInterval(0.5f);
    Advance(tweens, 12);
    EXPECT_EQ(object->LocalPosition().x, 500.0f) << "the step runs after the tween's end value";
    Advance(tweens, 3);
    EXPECT_EQ(object->LocalPosition().x, 500.0f);
}

// The 3 are the move, the fade, whose target is a component of the object, and the sequence, which
// counts as one and goes as a whole because it holds a tween on the object.
TEST_F(TweenTest, KillTargetRemovesTweensOnTheObjectAndItsComponents) {
    SpriteImage* image = object->Add<SpriteImage>();
    const Tween move = TweenLocalMoveX(object.get(), 5.0f, 1.0f);
    const Tween fade = TweenFade(image, 0.0f, 1.0f);
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenScale(object.get(), 2.0f, 1.0f));
    const Tween elsewhere = TweenLocalMoveX(other.get(), 5.0f, 1.0f);
    Advance(tweens, 2);
    EXPECT_EQ(tweens.KillTarget(object.get()), 3);
    EXPECT_FALSE(move.IsRunning());
    EXPECT_FALSE(fade.IsRunning());
    EXPECT_FALSE(sequence.IsRunning());
    EXPECT_TRUE(elsewhere.IsRunning());
    const float x = object->LocalPosition().x;
    Advance(tweens, 2);
    EXPECT_EQ(object->LocalPosition().x, x);
}

// A tween counts as ended before its completion runs, so completing its own id from there touches
// 0 tweens and cannot recurse. A tween killed there does not advance again, even though its turn
// in the same update had not yet come.
TEST_F(TweenTest, CompletionStepsMayMakeAndKillTweensDuringTheUpdate) {
    Tween fresh;
    int selfCompletions = 0;
    TweenLocalMoveX(object.get(), 1.0f, 3 * kFrame).SetId("first").OnComplete([&] {
        ++selfCompletions;
        EXPECT_EQ(tweens.Complete("first"), 0);
        EXPECT_EQ(tweens.Kill("victim"), 1);
        // Made in the middle of an update, so it has to wait for the next one: x is still 0 after
        // this update and 10 / 6 after the following one.
        fresh = TweenLocalMoveX(other.get(), 10.0f, 0.1f).SetEase(Ease::Linear);
    });
    const Tween victim = TweenLocalMoveY(object.get(), 10.0f, 1.0f).SetId("victim");
    Advance(tweens, 2);
    const float victimY = object->LocalPosition().y;
    Advance(tweens, 1);
    EXPECT_EQ(selfCompletions, 1);
    EXPECT_FALSE(victim.IsRunning());
    EXPECT_EQ(object->LocalPosition().y, victimY);
    EXPECT_TRUE(fresh.IsRunning());
    EXPECT_EQ(other->LocalPosition().x, 0.0f);  // its first advance is the next update
    Advance(tweens, 1);
    EXPECT_NEAR(other->LocalPosition().x, 10.0f / 6.0f, 1e-4f);
    EXPECT_EQ(selfCompletions, 1);
}

// The kill reaches tweens that exist at the moment of the call. One made right after it, in the
// same completion, must survive the rest of the update and then advance normally.
TEST_F(TweenTest, KillAllFromACompletionStepStopsEverythingMadeBeforeIt) {
    Tween afterwards;
    TweenLocalMoveX(object.get(), 1.0f, kFrame).OnComplete([&] {
        tweens.KillAll();
        afterwards = TweenLocalMoveY(other.get(), 1.0f, 1.0f);
    });
    const Tween before = TweenLocalMoveZ(object.get(), 1.0f, 1.0f);
    Advance(tweens, 1);
    EXPECT_FALSE(before.IsRunning());
    EXPECT_TRUE(afterwards.IsRunning());
    Advance(tweens, 1);
    EXPECT_GT(other->LocalPosition().y, 0.0f);
    EXPECT_EQ(tweens.RunningCount(), 1u);
}

// Tweens go to whichever manager is current, so the choice must survive nesting: a new manager
// takes over, and when it is destroyed the older one is current again.
TEST(TweenManagers, TheNewestLivingManagerIsCurrent) {
    TweenManager outer;
    EXPECT_EQ(TweenManager::Current(), &outer);
    {
        TweenManager inner;
        EXPECT_EQ(TweenManager::Current(), &inner);
        outer.MakeCurrent();
        EXPECT_EQ(TweenManager::Current(), &outer);
        // Made current again so that the block ends with the current manager being destroyed, the
        // case in which the role has to pass back to outer.
        inner.MakeCurrent();
    }
    EXPECT_EQ(TweenManager::Current(), &outer);
    auto object = SceneObject::Create();
    TweenLocalMoveX(object.get(), 1.0f, 0.1f);
    EXPECT_EQ(outer.RunningCount(), 1u);
}

// ---------------------------------------------------------------- sequences

TEST_F(TweenTest, SequencePlacesAppendJoinInsertAndIntervalsOnOneTimeline) {
    std::vector<std::string> order;
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenLocalMoveX(object.get(), 10.0f, 0.1f).SetEase(Ease::Linear))
        .Join(TweenLocalMoveY(object.get(), 5.0f, 0.1f).SetEase(Ease::Linear))
        .Append(TweenLocalMoveX(object.get(), 20.0f, 0.1f).SetEase(Ease::Linear))
        .Insert(0.05f, TweenScaleX(object.get(), 2.0f, 0.1f).SetEase(Ease::Linear))
        .AppendInterval(0.05f)
        .AppendCallback([&order] { order.push_back("step"); })
        .OnComplete([&order] { order.push_back("done"); });
    EXPECT_NEAR(sequence.Duration(), 0.25f, 1e-6f);

    // At 0.05 s both joined moves are halfway. The scale begins at this very moment, so it still
    // shows its start value.
    Advance(tweens, 3);
    EXPECT_NEAR(object->LocalPosition().x, 5.0f, 1e-4f);
    EXPECT_NEAR(object->LocalPosition().y, 2.5f, 1e-4f);
    EXPECT_EQ(object->LocalScale().x, 1.0f);
    Advance(tweens, 6);
    // The second move read its start (10) when the timeline reached it.
    EXPECT_NEAR(object->LocalPosition().x, 15.0f, 1e-4f);
    EXPECT_EQ(object->LocalPosition().y, 5.0f);
    EXPECT_EQ(object->LocalScale().x, 2.0f);
    // One update before the end, at 14 of 15 frames: the moves are done, but the step at 0.25 s
    // must not have run.
    Advance(tweens, 5);
    EXPECT_EQ(object->LocalPosition().x, 20.0f);
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(sequence.IsRunning());
    Advance(tweens, 1);
    // The step at the very end runs before the completion, both in the same update.
    EXPECT_EQ(order, (std::vector<std::string>{"step", "done"}));
    EXPECT_FALSE(sequence.IsRunning());
}

// A tween placed in a sequence can still be asked or killed through its own handle. Killing the
// second before its turn leaves y at 0 while the rest plays on.
TEST_F(TweenTest, TweensInsideASequenceAnswerThroughTheirHandles) {
    const Tween first = TweenLocalMoveX(object.get(), 10.0f, 0.1f).SetEase(Ease::Linear);
    const Tween second = TweenLocalMoveY(object.get(), 10.0f, 0.1f).SetEase(Ease::Linear);
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(first).Append(second).AppendInterval(0.1f);
    Advance(tweens, 3);
    second.Kill();
    EXPECT_TRUE(first.IsRunning());
    EXPECT_FALSE(second.IsRunning());
    Advance(tweens, 6);
    EXPECT_FALSE(first.IsRunning());
    EXPECT_EQ(object->LocalPosition().x, 10.0f);
    EXPECT_EQ(object->LocalPosition().y, 0.0f);
    EXPECT_TRUE(sequence.IsRunning());
    // By now the first tween has ended, and the call must not reach through to finish the sequence
    // around it.
    first.Complete();  // only the sequence completes its tweens
    EXPECT_TRUE(sequence.IsRunning());
}

// The prepended wait shifts the move to 0.1 to 0.2 s. The object is moved to 4 one frame before
// that, so the start read is 4 and the half point is 4 + 6 / 2 = 7.
TEST_F(TweenTest, SequenceTweensReadTheirStartWhenTheTimelineReachesThem) {
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenLocalMoveZ(object.get(), 10.0f, 0.1f).SetEase(Ease::Linear))
        .PrependInterval(0.1f);
    EXPECT_NEAR(sequence.Duration(), 0.2f, 1e-6f);
    Advance(tweens, 5);
    object->SetLocalPosition({0.0f, 0.0f, 4.0f});
    Advance(tweens, 1);
    EXPECT_EQ(object->LocalPosition().z, 4.0f);
    Advance(tweens, 3);
    EXPECT_NEAR(object->LocalPosition().z, 7.0f, 1e-4f);
}

// Completing puts all values at their ends, including the scale inserted at 0.5 s, and calls the
// sequence's own completion. The inner tween's completion and the callback, 2 in all, are left out
// unless the flag asks for them.
TEST_F(TweenTest, CompletingASequenceRunsInnerStepsOnlyWhenAskedTo) {
    struct Case {
        const char* name;
        std::function<void(TweenManager&, const TweenSequence&)> complete;
        int innerSteps;
    };
    const std::vector<Case> cases = {
        {"handle", [](TweenManager&, const TweenSequence& s) { s.Complete(); }, 0},
        {"handle with steps", [](TweenManager&, const TweenSequence& s) { s.Complete(true); }, 2},
        {"id", [](TweenManager& m, const TweenSequence&) { EXPECT_EQ(m.Complete("show"), 1); }, 0},
        {"id with steps",
         [](TweenManager& m, const TweenSequence&) { EXPECT_EQ(m.Complete("show", true), 1); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        object->SetLocalPosition({});
        object->SetLocalScale(Vec3::One());
        int inner = 0;
        int outer = 0;
        TweenSequence sequence = TweenSequence::Create();
        sequence
            .Append(TweenLocalMoveX(object.get(), 10.0f, 0.1f).OnComplete([&inner] { ++inner; }))
            .AppendCallback([&inner] { ++inner; })
            .Append(TweenLocalMoveY(object.get(), 5.0f, 0.1f))
            .Insert(0.5f, TweenScale(object.get(), 3.0f, 0.1f))
            .SetId("show")
            .OnComplete([&outer] { ++outer; });
        Advance(tweens, 1);
        c.complete(tweens, sequence);
        EXPECT_EQ(object->LocalPosition(), Vec3(10.0f, 5.0f, 0.0f));
        EXPECT_EQ(object->LocalScale(), Vec3(3.0f, 3.0f, 3.0f));
        EXPECT_EQ(inner, c.innerSteps);
        EXPECT_EQ(outer, 1);
        EXPECT_FALSE(sequence.IsRunning());
        // Longer than the sequence's 0.6 s, or 36 updates, to show that no step turns up late
        // after the completion.
        Advance(tweens, 40);
        EXPECT_EQ(inner, c.innerSteps);
        EXPECT_EQ(outer, 1);
    }
}

// The step at 0.05 s runs once in each loop, on a yoyo's way back as well, so the steps equal the
// loops. As with single tweens, an even yoyo count ends at the start.
TEST_F(TweenTest, SequenceLoopsReplayStepsAndEvenYoyoEndsAtTheStart) {
    struct Case {
        int loops;
        LoopType type;
        float endX;
        int steps;
    };
    const std::vector<Case> cases = {
        {3, LoopType::Restart, 10.0f, 3},
        {2, LoopType::Yoyo, 0.0f, 2},
        {3, LoopType::Yoyo, 10.0f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.loops << (c.type == LoopType::Yoyo ? " yoyo" : " restart"));
        object->SetLocalPosition({});
        int steps = 0;
        int completions = 0;
        TweenSequence sequence = TweenSequence::Create();
        sequence.Append(TweenLocalMoveX(object.get(), 10.0f, 0.1f).SetEase(Ease::Linear))
            .InsertCallback(0.05f, [&steps] { ++steps; })
            .SetLoops(c.loops, c.type)
            .OnComplete([&completions] { ++completions; });
        Advance(tweens, 7);
        // Second loop, 1/6 in: restart begins again at the start, yoyo comes back from the end.
        EXPECT_NEAR(object->LocalPosition().x,
                    c.type == LoopType::Restart ? 10.0f / 6.0f : 50.0f / 6.0f, 1e-3f);
        // Together with the 7 updates before, this stops one frame short of the end: for 2 loops,
        // 7 + 4 = 11 of 12.
        Advance(tweens, 6 * c.loops - 8);
        EXPECT_EQ(completions, 0);
        Advance(tweens, 1);
        EXPECT_EQ(object->LocalPosition().x, c.endX);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(completions, 1);
    }
}

TEST_F(TweenTest, PausedSequenceDoesNotAdvance) {
    int steps = 0;
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenLocalMoveX(object.get(), 10.0f, 0.1f).SetEase(Ease::Linear))
        .AppendCallback([&steps] { ++steps; })
        .SetDelay(2 * kFrame);
    // Two frames go to the delay and three to the move, which is therefore halfway when the pause
    // begins.
    Advance(tweens, 5);
    sequence.Pause();
    Advance(tweens, 30);
    EXPECT_NEAR(object->LocalPosition().x, 5.0f, 1e-4f);
    EXPECT_EQ(steps, 0);
    sequence.Play();
    // The move needs 3 more frames; after 2 of them the step at its end must still be waiting.
    Advance(tweens, 2);
    EXPECT_EQ(steps, 0);
    Advance(tweens, 1);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(object->LocalPosition().x, 10.0f);
}

// The inner sequence becomes one entry in the outer, after a wait of 0.05 s, so the outer lasts
// 0.15 s and its 6th update finds the inner at its own 0.05 s, halfway.
TEST_F(TweenTest, SequencesNestButNeverInsideThemselves) {
    TweenSequence inner = TweenSequence::Create();
    inner.Append(TweenLocalMoveX(object.get(), 10.0f, 0.1f).SetEase(Ease::Linear));
    TweenSequence outer = TweenSequence::Create();
    outer.AppendInterval(0.05f).Append(inner);
    // Outer already holds inner, so this would close a circle, and the next call is the same with
    // a single sequence. Both must be refused, leaving the two durations unchanged.
    inner.Append(outer);
    outer.Append(outer);
    EXPECT_NEAR(inner.Duration(), 0.1f, 1e-6f);
    EXPECT_NEAR(outer.Duration(), 0.15f, 1e-6f);
    Advance(tweens, 6);
    EXPECT_NEAR(object->LocalPosition().x, 5.0f, 1e-4f);
    Advance(tweens, 3);
    EXPECT_EQ(object->LocalPosition().x, 10.0f);
    EXPECT_FALSE(outer.IsRunning());
}

// After its first update a sequence accepts no more content. The refused tween is not lost or
// stopped: it stays with the manager as a tween of its own and reaches 10 in the following 6
// updates.
TEST_F(TweenTest, SequenceContentIsFixedOnceItPlays) {
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenLocalMoveX(object.get(), 10.0f, 0.1f));
    Advance(tweens, 1);
    const Tween late = TweenLocalMoveY(object.get(), 10.0f, 0.1f);
    sequence.Append(late);
    EXPECT_NEAR(sequence.Duration(), 0.1f, 1e-6f);
    EXPECT_TRUE(LogContains("fixed once it plays"));
    Advance(tweens, 6);
    EXPECT_EQ(object->LocalPosition().y, 10.0f);  // left to run on its own
}

}  // namespace
}  // namespace cc
