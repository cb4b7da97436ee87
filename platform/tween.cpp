/*
 * Animates values of scene objects, components and caller-supplied getter/setter pairs over time.
 * A factory function wraps the target in a small accessor with Get and Set, builds a node around
 * it and adds the node to the current manager, whose Update advances it. The node turns elapsed
 * seconds into a loop number and a time within that loop, reads its start value once its delay has
 * passed, and writes the mixed value through the accessor. A sequence is a node too: it takes
 * other nodes over from the manager and drives them by moving a playhead across its steps. Ended
 * nodes are first flagged dead, and the manager removes them from its lists when no walk over
 * those lists is in progress.
 */
#include "platform/tween.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/components.hpp"
#include "platform/log.hpp"
#include "platform/scene_object.hpp"

namespace cc {

namespace {

// A token that was never bound to anything, as opposed to one whose object is gone.
bool IsUnbound(const std::weak_ptr<void>& token) {
    // An expired weak_ptr still refers to its control block, so it does not compare owner-equal to
    // an empty one. expired() could not tell the two apart, since it returns true for both.
    const std::weak_ptr<void> none;
    return !token.owner_before(none) && !none.owner_before(token);
}

}  // namespace

namespace detail {

// ---------------------------------------------------------------- the common timeline

class TweenNode {
public:
    virtual ~TweenNode() = default;

    // Seconds before the first loop; later loops follow each other without it.
    float delay = 0.0f;
    double duration = 0.0;
    // A negative count means endless.
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    Ease ease = kDefaultEase;
    std::string id;
    std::function<void()> onComplete;
    std::function<void()> onUpdate;

    // Advanced by Step alone. A nested tween gets its time from its sequence through SeekTo and
    // leaves this at zero.
    double elapsed = 0.0;
    // Set when the delay has passed and the start values are read. Rewind leaves it set, so a
    // replay uses the same start values again.
    bool started = false;
    bool paused = false;
    // Marks the node as finished or killed. It may stay in a manager list or a sequence for a
    // while after that, so code that walks those has to test the flag.
    bool dead = false;
    bool nested = false;  // driven by a sequence, not by the manager
    // Whether the last advance left a nested tween at its end. Visit compares it with the new
    // result so that onComplete runs on arrival, not at each advance after it.
    bool atEnd = false;

    bool Endless() const { return loops < 0; }
    // Full length with delay and loops: a delay of 0.5, a duration of 2 and 3 loops give 6.5
    // seconds. An endless tween counts as one loop here.
    double Span() const { return delay + duration * std::max(loops, 1); }
    bool Running() const { return !dead && TargetsAlive(); }

    void SetLink(std::weak_ptr<void> token, const SceneObject* object) {
        link_ = std::move(token);
        // Kept apart from link_ because a default weak_ptr also reports expired; without the flag
        // an unlinked tween would count as having lost its target.
        hasLink_ = true;
        linkObject_ = object;
    }

    virtual bool TargetsAlive() const { return !hasLink_ || !link_.expired(); }
    virtual bool Targets(const SceneObject* object) const {
        return object != nullptr && linkObject_ == object;
    }
    // Sequences extend this search to their steps, which is how AddTween detects a cycle.
    virtual bool Contains(const TweenNode* node) const { return node == this; }

    // Back to the start values read at its start; nothing if it never started.
    virtual void Rewind() {
        if (started) {
            Apply(0, 0.0, false);
        }
        atEnd = false;
    }

    // One advance of a tween that the manager drives.
    void Step(const double dt) {
        // Tested before anything is written, as the accessors hold raw pointers. A tween whose
        // target has gone ends without running onComplete.
        if (!TargetsAlive()) {
            dead = true;
            return;
        }
        elapsed += dt;
        // SeekTo can run callbacks, and one of them may kill this very node; the second test of
        // dead then keeps onComplete from running.
        if (SeekTo(elapsed, true) && !dead) {
            // Flagged before the callback, so that a Complete called from inside it finds the node
            // no longer running and does not complete it twice.
            dead = true;
            RunComplete();
        }
    }

    // Shows the state at `time` seconds since this node began, its delay included. Returns
    // true at (and after) the end of its last loop.
    bool SeekTo(const double time, const bool fire) {
        if (!started) {
            // Still within the delay: the start value is not read yet, so changes made to the
            // target meanwhile become the starting point.
            if (time < delay - kTweenEpsilon) {
                return false;
            }
            started = true;
            Begin();
        }
        const double local = std::max(0.0, time - delay);
        // The tolerance lets a sum of frame times that falls just short of the end count as
        // finished. A duration of zero with a finite loop count ends here on its first advance
        // past the delay.
        if (!Endless() && local >= duration * loops - kTweenEpsilon) {
            ApplyEnd(fire);
            NotifyUpdate(fire);
            return true;
        }
        std::int64_t loop = 0;
        double loopTime = local;
        // Traced: duration 1, three loops, local time 2.5 gives loop 2 and loop time 0.5. Only an
        // endless tween can come here with a zero duration, and the test keeps it from dividing by
        // zero.
        if (duration > 0.0) {
            loop = static_cast<std::int64_t>(std::floor((local + kTweenEpsilon) / duration));
            // The tolerance above can round up into a loop that begins a hair later than local,
            // which would make this difference slightly negative.
            loopTime = std::max(0.0, local - static_cast<double>(loop) * duration);
        }
        Apply(loop, loopTime, fire);
        NotifyUpdate(fire);
        return false;
    }

    // Jumps to the end state of the last loop without passing through the time between.
    void Finish(const bool fire) {
        // The start values are needed even when the delay has not passed: a yoyo with an even loop
        // count ends on them.
        if (!started) {
            started = true;
            Begin();
        }
        ApplyEnd(fire);
        atEnd = true;
    }

    void RunComplete() { RunStep(onComplete); }

protected:
    virtual void Begin() = 0;
    virtual void Apply(std::int64_t loop, double loopTime, bool fire) = 0;
    virtual void ApplyEnd(bool fire) = 0;

    bool Backward(const std::int64_t loop) const {
        // Loops count from 0, so the return loops of a yoyo are the odd ones.
        return loopType == LoopType::Yoyo && loop % 2 != 0;
    }

    // The linear time fraction of a loop, running backwards in the yoyo's return loops.
    float Progress(const std::int64_t loop, const double loopTime) const {
        // A zero duration gives the full fraction instead of a division by zero.
        const double t = duration > 0.0 ? std::min(1.0, loopTime / duration) : 1.0;
        return static_cast<float>(Backward(loop) ? 1.0 - t : t);
    }

    // A yoyo of 2 loops finishes back at its start, one of 3 loops at its end value.
    bool EndsForward() const { return !(loopType == LoopType::Yoyo && loops % 2 == 0); }

    // The step may replace itself (a new OnComplete from inside it); moving it out keeps the
    // running one alive until it returns.
    static void RunStep(std::function<void()>& step) {
        if (!step) {
            return;
        }
        std::function<void()> running = std::move(step);
        running();
        // The callback goes back for the next call unless it installed a successor while it ran.
        if (!step) {
            step = std::move(running);
        }
    }

private:
    void NotifyUpdate(const bool fire) {
        if (fire && onUpdate) {
            RunStep(onUpdate);
        }
    }

    std::weak_ptr<void> link_;
    bool hasLink_ = false;
    const SceneObject* linkObject_ = nullptr;
};

namespace {

// A node that changes one value of one target.
class TargetedNode : public TweenNode {
public:
    // Gives the node its lifetime token and the object it is found by. A node bound to an empty
    // token has no target lifetime to watch and depends on its link alone.
    void Bind(std::weak_ptr<void> target, const SceneObject* owner) {
        // Has to come before the move, which leaves the argument empty and would make each target
        // look unbound.
        bound_ = !IsUnbound(target);
        target_ = std::move(target);
        owner_ = owner;
    }
    bool TargetsAlive() const override {
        // Both the target and an optional link must be alive; losing either one ends the tween.
        return (!bound_ || !target_.expired()) && TweenNode::TargetsAlive();
    }
    bool Targets(const SceneObject* object) const override {
        // A lookup by object finds the tween through the object it changes as well as through the
        // one it is linked to.
        return (object != nullptr && owner_ == object) || TweenNode::Targets(object);
    }

private:
    std::weak_ptr<void> target_;
    bool bound_ = false;
    const SceneObject* owner_ = nullptr;
};

// ---------------------------------------------------------------- values

float Mix(const float a, const float b, const float t) {
    // The overloads give the node templates one name for each value type. The fraction is not
    // clamped here, so an ease result outside 0 to 1 carries the value beyond its ends.
    return a + (b - a) * t;
}
Vec2 Mix(const Vec2& a, const Vec2& b, const float t) {
    return a + (b - a) * t;
}
Vec3 Mix(const Vec3& a, const Vec3& b, const float t) {
    return Vec3::Lerp(a, b, t);
}
Color Mix(const Color& a, const Color& b, const float t) {
    return Color::Lerp(a, b, t);
}
Quat Mix(const Quat& a, const Quat& b, const float t) {
    return Quat::Slerp(a, b, t);
}

// A punch offset from the start value: added to vectors, turned about the start rotation.
Vec3 Offset(const Vec3& base, const Vec3& offset) {
    return base + offset;
}
Quat Offset(const Quat& base, const Vec3& degrees) {
    // Quaternion products do not commute: the start rotation has to stay on the left.
    return base * Quat::FromEuler(degrees);
}

// The type an accessor reads, stripped of reference and const, so that nodes can store start and
// end as plain values.
template <class Access>
using ValueOf = std::decay_t<decltype(std::declval<const Access&>().Get())>;

// Moves a value from what it was at the start of the tween to a fixed end. The start is read in
// Begin rather than at creation, so a tween appended after another on the same target continues
// from where that one left it.
template <class Access>
class ValueTween final : public TargetedNode {
public:
    ValueTween(Access access, ValueOf<Access> end) : access_(std::move(access)), end_(end) {}

private:
    void Begin() override { start_ = access_.Get(); }
    void Apply(const std::int64_t loop, const double loopTime, bool) override {
        access_.Set(Mix(start_, end_, EaseValue(ease, Progress(loop, loopTime))));
    }
    // Writes the stored value itself rather than an eased mix, so the final value carries no
    // rounding error.
    void ApplyEnd(bool) override { access_.Set(EndsForward() ? end_ : start_); }

    Access access_;
    ValueOf<Access> start_{};
    ValueOf<Access> end_;
};

// Keypoints of a punch as fractions of the punch: out to +a, back past the start to
// -elasticity * a, for `vibrato` swings with a shrinking from 1 toward 0, then home.
float PunchCurve(const float t, const int vibrato, const float elasticity) {
    // Each swing takes two segments, out and back, and one more leads home. With vibrato 2 and
    // elasticity 0.5 the six keypoints are 0, 1, -0.5, 0.5, -0.25 and 0.
    const int segments = 2 * vibrato + 1;
    const float scaled = std::clamp(t, 0.0f, 1.0f) * static_cast<float>(segments);
    // At t = 1 the scaled position equals the segment count; the limit keeps it in the last
    // segment, with u = 1.
    const int segment = std::min(static_cast<int>(scaled), segments - 1);
    const auto keypoint = [&](const int index) {
        if (index <= 0 || index >= segments) {
            return 0.0f;
        }
        const int swing = (index - 1) / 2;
        // Divides by vibrato, which the PunchTween constructor keeps at 1 or more.
        const float amplitude = static_cast<float>(vibrato - swing) / static_cast<float>(vibrato);
        return index % 2 == 1 ? amplitude : -elasticity * amplitude;
    };
    const float from = keypoint(segment);
    const float to = keypoint(segment + 1);
    const float u = scaled - static_cast<float>(segment);
    // A half cosine wave from 0 to 1 that is flat at both ends, so the motion slows into each
    // keypoint and turns without a jerk. For vibrato 1, elasticity 0.5 and t = 0.5, it is halfway
    // between 1 and -0.5, which gives 0.25.
    const float smooth = 0.5f - 0.5f * std::cos(u * kPi);
    return from + (to - from) * smooth;
}

// Swings a value around its start and brings it back. The offset is always taken from the stored
// start value, not from the current one, so rounding does not build up from advance to advance.
template <class Access>
class PunchTween final : public TargetedNode {
public:
    PunchTween(Access access, const Vec3& punch, const int vibrato, const float elasticity)
        : access_(std::move(access)),
          punch_(punch),
          vibrato_(std::max(1, vibrato)),
          elasticity_(std::clamp(elasticity, 0.0f, 1.0f)) {}

private:
    void Begin() override { base_ = access_.Get(); }
    void Apply(const std::int64_t loop, const double loopTime, bool) override {
        // Progress goes in without EaseValue: the curve has its own shape, and the ease setting
        // does not affect a punch.
        const float swing = PunchCurve(Progress(loop, loopTime), vibrato_, elasticity_);
        access_.Set(Offset(base_, punch_ * swing));
    }
    // The curve is 0 at both of its ends, so a punch finishes on its start value whatever the loop
    // type or count.
    void ApplyEnd(bool) override { access_.Set(base_); }

    Access access_;
    ValueOf<Access> base_{};
    Vec3 punch_;
    int vibrato_;
    float elasticity_;
};

// Moves along a straight line and adds a row of equal arcs to the y component.
template <class Access>
class JumpTween final : public TargetedNode {
public:
    // A count of zero or less leaves no arcs, and the tween becomes a plain move.
    JumpTween(Access access, const Vec3& end, const float power, const int count)
        : access_(std::move(access)), end_(end), power_(power), count_(std::max(0, count)) {}

private:
    void Begin() override { start_ = access_.Get(); }
    void Apply(const std::int64_t loop, const double loopTime, bool) override {
        const float e = EaseValue(ease, Progress(loop, loopTime));
        // The clamp keeps an ease that overshoots from starting an extra arc; the straight part
        // below still uses the unclamped value.
        const float arcs = std::clamp(e, 0.0f, 1.0f) * static_cast<float>(count_);
        const float u = arcs - std::floor(arcs);
        Vec3 p = Mix(start_, end_, e);
        // The parabola 4u(1 - u) is 0 at both ends of an arc and 1 in its middle, so power is the
        // height. With 2 arcs and power 3, e = 0.25 gives u = 0.5 and lifts y by 3; e = 0.5 gives
        // u = 0, back on the line.
        p.y += power_ * 4.0f * u * (1.0f - u);
        access_.Set(p);
    }
    void ApplyEnd(bool) override { access_.Set(EndsForward() ? end_ : start_); }

    Access access_;
    Vec3 start_{};
    Vec3 end_;
    float power_;
    int count_;
};

}  // namespace

// ---------------------------------------------------------------- sequences

struct SequenceStep {
    // Seconds from the start of one loop of the sequence, not below zero.
    double at = 0.0;
    // Measured when the step is added, with the tween's delay and loops. Settings changed on the
    // tween later do not update it, so they belong before the call that adds it.
    double span = 0.0;
    std::shared_ptr<TweenNode> tween;  // empty for a callback step
    std::function<void()> callback;
};

// Plays tweens and callbacks placed on a timeline. The inherited duration is the length of one
// loop and grows as steps are added. During play, Apply moves the playhead loop by loop, Render
// picks the steps touched by each move, and Visit seeks the tween of a step to its local time.
class SequenceNode final : public TweenNode {
public:
    SequenceNode() { ease = Ease::Linear; }

    // Guards the editing methods. Render keeps a reference into steps_ while callbacks run, so an
    // insertion from one of them could move the storage beneath it; started is already set by
    // then.
    bool Editable() const {
        if (started) {
            LogError("tween sequence: its content is fixed once it plays");
        }
        return !started;
    }
    double LastAt() const { return lastAt_; }

    void AddTween(const double at, const std::shared_ptr<TweenNode>& tween) {
        // A tween can belong to one sequence only. The Contains test refuses the sequence itself
        // and anything that holds it, since the recursive walks over steps would never end in a
        // cycle.
        if (!Editable() || tween->dead || tween->nested || tween->Contains(this)) {
            return;
        }
        // From here on the manager skips the node and drops it at its next sweep; the shared
        // pointer in the step keeps it alive.
        tween->nested = true;
        // An endless tween would have no end on the timeline, so it plays once.
        if (tween->Endless()) {
            tween->loops = 1;
        }
        Insert(SequenceStep{at, tween->Span(), tween, {}});
    }
    void AddCallback(const double at, std::function<void()> step) {
        if (Editable() && step) {
            Insert(SequenceStep{at, 0.0, nullptr, std::move(step)});
        }
    }
    void Extend(const double seconds) {
        if (Editable()) {
            // The gap counts as the latest entry: with a duration of 2, adding 1 second makes
            // lastAt_ 2 and the duration 3, and a following Join starts together with the gap.
            lastAt_ = duration;
            duration += seconds;
        }
    }
    void Prepend(const double seconds) {
        if (!Editable()) {
            return;
        }
        // Shifting each step by the same amount keeps the list sorted by time.
        for (SequenceStep& step : steps_) {
            step.at += seconds;
        }
        lastAt_ += seconds;
        duration += seconds;
    }

    bool TargetsAlive() const override {
        // The loss of one target ends the whole sequence, even if the step that uses it has
        // already played or is still to come.
        return TweenNode::TargetsAlive() &&
               std::all_of(steps_.begin(), steps_.end(), [](const SequenceStep& s) {
                   return !s.tween || s.tween->TargetsAlive();
               });
    }
    bool Targets(const SceneObject* object) const override {
        // One matching step is enough, so killing the tweens of an object also stops a sequence
        // that merely includes it.
        return TweenNode::Targets(object) ||
               std::any_of(steps_.begin(), steps_.end(), [object](const SequenceStep& s) {
                   return s.tween && s.tween->Targets(object);
               });
    }
    bool Contains(const TweenNode* node) const override {
        return node == this ||
               std::any_of(steps_.begin(), steps_.end(), [node](const SequenceStep& s) {
                   return s.tween && s.tween->Contains(node);
               });
    }
    void Rewind() override {
        if (started) {
            RewindSteps();
        }
        // Set even if the sequence never started, so that the next play crosses the steps at time
        // 0 again.
        position_ = kBeforeStart;
        loop_ = 0;
        atEnd = false;
    }

private:
    // Lies below the lowest possible step time. With 0 instead, a callback at time 0 would not
    // count as crossed, because Render requires it to be later than the old position.
    static constexpr double kBeforeStart = -1.0;
    // Limits the work of one advance when a very short sequence meets a long frame.
    static constexpr std::int64_t kMaxReplayedLoops = 64;

    void Insert(SequenceStep step) {
        step.at = std::max(0.0, step.at);
        // Callbacks set this too, so a Join after AppendCallback starts at the callback's time.
        lastAt_ = step.at;
        duration = std::max(duration, step.at + step.span);
        // upper_bound places the new step after those with an equal time, so simultaneous steps
        // run in the order they were added.
        const auto later = std::upper_bound(
            steps_.begin(), steps_.end(), step.at,
            [](const double at, const SequenceStep& other) { return at < other.at; });
        steps_.insert(later, std::move(step));
    }

    // Nothing to read here: each nested tween reads its own start value when the playhead first
    // gets past its delay.
    void Begin() override {}

    void Apply(const std::int64_t loop, const double loopTime, bool fire) override {
        // Happens when an outer sequence plays backwards over this one. The state is rebuilt from
        // loop 0 with callbacks silenced, as they have had their turn on the way forward.
        if (loop < loop_) {
            Rewind();
            fire = false;
        }
        // Skips an even number of loops so that the yoyo direction stays right. From loop 0 to 101
        // the excess is 37, 36 loops are skipped and 65 are replayed; callbacks in the skipped
        // loops do not run.
        if (loop - loop_ > kMaxReplayedLoops) {
            loop_ += (loop - loop_ - kMaxReplayedLoops) / 2 * 2;
        }
        // Unfinished loops are played to their ends one at a time, so a long frame still runs the
        // callbacks it crosses. A callback may kill the sequence, which stops the replay.
        while (loop_ < loop && !dead) {
            const double end = Backward(loop_) ? 0.0 : duration;
            Render(position_, end, fire);
            position_ = end;
            ++loop_;
            // A restart puts the tweens back and the playhead before time 0. A yoyo keeps both,
            // since its next loop sets out from where this one ended.
            if (loopType == LoopType::Restart) {
                RewindSteps();
                position_ = kBeforeStart;
            }
        }
        // In a return loop the playhead runs down: with a duration of 4, loop time 1 stands at 3.
        const double to = Backward(loop) ? duration - loopTime : loopTime;
        Render(position_, to, fire);
        position_ = to;
    }

    // Plays the last loop to its full length, so the steps still ahead are crossed on the way. For
    // a yoyo with an even count that end is time 0.
    void ApplyEnd(const bool fire) override { Apply(std::max(loops, 1) - 1, duration, fire); }

    void RewindSteps() {
        // Last to first, so that where several tweens share a value the earliest restores it last.
        // After moves from 0 to 5 and from 5 to 9, the value goes to 5 and then to 0.
        for (size_t i = steps_.size(); i-- > 0;) {
            if (steps_[i].tween) {
                steps_[i].tween->Rewind();
            }
        }
    }

    // Moves the playhead from `from` to `to` within one loop: tweens it passes over are set
    // in timeline order (reversed when going back), steps it crosses run.
    void Render(const double from, const double to, const bool fire) {
        if (to >= from) {
            // The steps are sorted by start time, and a callback that kills the sequence stops the
            // walk at once.
            for (size_t i = 0; i < steps_.size() && !dead; ++i) {
                SequenceStep& step = steps_[i];
                const bool reached = step.at <= to + kTweenEpsilon;
                if (step.tween) {
                    // A tween that ended at `from` is not set again: a step at its end may have
                    // moved its target since.
                    const bool endedBefore =
                        step.tween->atEnd && step.at + step.span <= from + kTweenEpsilon;
                    // Any overlap with the stretch counts, so a tween that begins and ends within
                    // one long frame is still visited and brought to its end value.
                    if (reached && step.at + step.span >= from - kTweenEpsilon && !endedBefore) {
                        Visit(step, to, fire);
                    }
                } else if (fire && reached && step.at > from + kTweenEpsilon) {
                    // The old position is excluded and the new one included, so neighbouring moves
                    // do not run a step twice: for a step at 1.0, a move from 0.9 to 1.1 runs it
                    // and the next, from 1.1 to 1.3, does not.
                    RunStep(step.callback);
                }
            }
            return;
        }
        for (size_t i = steps_.size(); i-- > 0 && !dead;) {
            SequenceStep& step = steps_[i];
            if (step.tween) {
                // A tween that never started has changed nothing and has no start value to go back
                // to.
                if (step.tween->started && step.at <= from + kTweenEpsilon &&
                    step.at + step.span >= to - kTweenEpsilon) {
                    Visit(step, to, fire);
                }
            } else if (fire && to <= step.at + kTweenEpsilon && from > step.at + kTweenEpsilon) {
                // The bounds mirror the forward case: the position left is excluded. A yoyo that
                // turns at a step on its very end therefore does not run that step again on the
                // way back.
                RunStep(step.callback);
            }
        }
    }

    void Visit(SequenceStep& step, const double to, const bool fire) {
        TweenNode& tween = *step.tween;
        // A nested tween that was killed is passed over while the rest of the sequence plays on.
        if (tween.dead) {
            return;
        }
        // Checked again for each visit, because a callback earlier in the same move may have
        // destroyed the target. Setting dead also ends the loops in Render and Apply.
        if (!tween.TargetsAlive()) {
            dead = true;
            return;
        }
        // The limits pin a playhead outside the step to its nearest end: for a step at 2 with span
        // 3, a playhead at 6 gives 3 and one at 1 gives 0.
        const bool reached = tween.SeekTo(std::clamp(to - step.at, 0.0, step.span), fire);
        // Going back from the end clears atEnd, so onComplete can run once more when a later loop
        // arrives there.
        const bool justEnded = reached && !tween.atEnd;
        tween.atEnd = reached;
        if (justEnded && fire) {
            tween.RunComplete();
        }
    }

    std::vector<SequenceStep> steps_;
    double lastAt_ = 0.0;
    double position_ = kBeforeStart;
    std::int64_t loop_ = 0;
};

}  // namespace detail

namespace {

using detail::TweenNode;

// Jumps a tween to its end and reports whether it did so. Nested tweens are refused because their
// sequence sets their time, endless ones because they have no end state.
bool CompleteNode(TweenNode& node, const bool withCallbacks) {
    if (!node.Running() || node.nested || node.Endless()) {
        return false;
    }
    // The flag reaches the callbacks inside a sequence. The node's own onComplete below runs in
    // either case.
    node.Finish(withCallbacks);
    if (node.dead) {
        return false;  // one of its own steps killed it
    }
    node.dead = true;
    node.RunComplete();
    return true;
}

// Without completion the target keeps the value it has at that moment and no callback runs. A
// nested or endless tween is not completed even on request, just marked dead.
void KillNode(TweenNode& node, const bool complete) {
    if (complete) {
        CompleteNode(node, false);
    }
    node.dead = true;
}

std::vector<TweenManager*>& Managers() {
    // A local static is built on first use, so a manager that is itself a global can register
    // whatever the initialisation order. The last entry is the current manager.
    static std::vector<TweenManager*> managers;
    return managers;
}

}  // namespace

// ---------------------------------------------------------------- handles

bool TweenHandle::IsRunning() const {
    const auto node = Node();
    // A nested tween at its end is not marked dead, since its sequence may rewind it, so atEnd has
    // to be looked at as well.
    return node && node->Running() && !(node->nested && node->atEnd);
}

bool TweenHandle::IsPlaying() const {
    return IsRunning() && !Node()->paused;
}

void TweenHandle::Pause() const {
    if (const auto node = Node()) {
        // The manager passes over a paused node without adding to its elapsed time, so playing it
        // again resumes at the same point.
        node->paused = true;
    }
}

void TweenHandle::Play() const {
    if (const auto node = Node()) {
        node->paused = false;
    }
}

void TweenHandle::Complete(const bool withCallbacks) const {
    if (const auto node = Node()) {
        CompleteNode(*node, withCallbacks);
    }
}

void TweenHandle::Kill(const bool complete) const {
    if (const auto node = Node()) {
        KillNode(*node, complete);
    }
}

template <class Self>
Self& TweenSettings<Self>::SetDelay(const float seconds) {
    if (const auto node = Node()) {
        node->delay = std::max(0.0f, seconds);
    }
    return static_cast<Self&>(*this);
}

template <class Self>
Self& TweenSettings<Self>::SetLoops(const int count, const LoopType type) {
    if (const auto node = Node()) {
        // Negative counts collapse into the one endless value, and zero becomes a single loop.
        node->loops = count < 0 ? kEndless : std::max(1, count);
        node->loopType = type;
    }
    return static_cast<Self&>(*this);
}

template <class Self>
Self& TweenSettings<Self>::SetId(std::string id) {
    if (const auto node = Node()) {
        node->id = std::move(id);
    }
    return static_cast<Self&>(*this);
}

template <class Self>
Self& TweenSettings<Self>::OnComplete(std::function<void()> step) {
    if (const auto node = Node()) {
        node->onComplete = std::move(step);
    }
    return static_cast<Self&>(*this);
}

template <class Self>
Self& TweenSettings<Self>::OnUpdate(std::function<void()> step) {
    if (const auto node = Node()) {
        node->onUpdate = std::move(step);
    }
    return static_cast<Self&>(*this);
}

template <class Self>
Self& TweenSettings<Self>::SetLink(SceneObject* object) {
    const auto node = Node();
    if (node && object != nullptr) {
        // The token ends the tween along with the object; the pointer is merely compared, so that
        // KillTarget can find the tween by it.
        node->SetLink(object->weak_from_this(), object);
    }
    return static_cast<Self&>(*this);
}

template <class Self>
Self& TweenSettings<Self>::SetLink(std::weak_ptr<void> token) {
    const auto node = Node();
    // An empty token is ignored: stored as a link it would read as expired and end the tween at
    // its next advance.
    if (node && !IsUnbound(token)) {
        // Replaces an earlier link, including the object that KillTarget would have matched
        // through it.
        node->SetLink(std::move(token), nullptr);
    }
    return static_cast<Self&>(*this);
}

// The member bodies above are visible in this translation unit alone, so they are instantiated
// here for both handle types. Another handle type built on TweenSettings needs its own line.
template class TweenSettings<Tween>;
template class TweenSettings<TweenSequence>;

Tween& Tween::SetEase(const Ease ease) {
    if (const auto node = Node()) {
        node->ease = ease;
    }
    return *this;
}

Tween& Tween::SetEase(const std::string_view name) {
    if (const auto ease = EaseFromName(name)) {
        return SetEase(*ease);
    }
    // An unknown name is logged and leaves the current ease in place.
    LogError("tween: unknown ease \"" + std::string(name) + "\"");
    return *this;
}

// ---------------------------------------------------------------- sequence handle

TweenSequence TweenSequence::Create() {
    TweenManager* manager = TweenManager::Current();
    // With no manager to drive it the sequence is an empty handle, on which the building calls do
    // nothing.
    if (manager == nullptr) {
        return {};
    }
    auto node = std::make_shared<detail::SequenceNode>();
    manager->Add(node);
    return TweenSequence(node);
}

std::shared_ptr<detail::SequenceNode> TweenSequence::Sequence() const {
    // The cast is unchecked and relies on this handle type wrapping a SequenceNode, as Create
    // does.
    return std::static_pointer_cast<detail::SequenceNode>(Node());
}

void TweenSequence::AddTween(const double at, const TweenHandle& tween) {
    const auto sequence = Sequence();
    const auto node = tween.Node();
    if (sequence && node) {
        sequence->AddTween(at, node);
    }
}

TweenSequence& TweenSequence::Append(const TweenHandle& tween) {
    if (const auto sequence = Sequence()) {
        // Starts where the content ends at present: after steps that fill 2 seconds, the new tween
        // begins at 2.
        AddTween(sequence->duration, tween);
    }
    return *this;
}

TweenSequence& TweenSequence::Join(const TweenHandle& tween) {
    if (const auto sequence = Sequence()) {
        // Starts together with the step or gap added last, which need not be the one latest on the
        // timeline.
        AddTween(sequence->LastAt(), tween);
    }
    return *this;
}

TweenSequence& TweenSequence::Insert(const float at, const TweenHandle& tween) {
    // A negative time is raised to 0 by the node.
    AddTween(at, tween);
    return *this;
}

TweenSequence& TweenSequence::AppendInterval(const float seconds) {
    if (const auto sequence = Sequence()) {
        sequence->Extend(std::max(0.0f, seconds));
    }
    return *this;
}

TweenSequence& TweenSequence::PrependInterval(const float seconds) {
    if (const auto sequence = Sequence()) {
        sequence->Prepend(std::max(0.0f, seconds));
    }
    return *this;
}

TweenSequence& TweenSequence::AppendCallback(std::function<void()> step) {
    if (const auto sequence = Sequence()) {
        sequence->AddCallback(sequence->duration, std::move(step));
    }
    return *this;
}

TweenSequence& TweenSequence::InsertCallback(const float at, std::function<void()> step) {
    if (const auto sequence = Sequence()) {
        sequence->AddCallback(at, std::move(step));
    }
    return *this;
}

float TweenSequence::Duration() const {
    const auto sequence = Sequence();
    // The length of one loop of the content; the sequence's own delay and loop count are left out.
    return sequence ? static_cast<float>(sequence->duration) : 0.0f;
}

// ---------------------------------------------------------------- manager

TweenManager::TweenManager() {
    // A new manager becomes the current one straight away.
    Managers().push_back(this);
}

TweenManager::~TweenManager() {
    auto& managers = Managers();
    // If this was the current manager, the one registered or made current before it takes over
    // again.
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
}

TweenManager* TweenManager::Current() {
    const auto& managers = Managers();
    return managers.empty() ? nullptr : managers.back();
}

void TweenManager::MakeCurrent() {
    auto& managers = Managers();
    // Removed first so that the list holds each manager once; the destructor and the order of
    // succession stay simple that way.
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
    managers.push_back(this);
}

// During a walk new nodes wait in incoming_ and leave the walked list unchanged. A tween made in a
// callback therefore gets its first advance in the next Update.
void TweenManager::Add(std::shared_ptr<detail::TweenNode> node) {
    (depth_ > 0 ? incoming_ : nodes_).push_back(std::move(node));
}

void TweenManager::Update(const float dt) {
    // A depth rather than a flag, since a callback may call Kill or Complete and start a walk
    // inside this one. Lists are cleaned up when the outermost walk ends.
    ++depth_;
    // Tweens made meanwhile go to incoming_, so this size holds for the whole walk.
    for (size_t i = 0; i < nodes_.size(); ++i) {
        TweenNode& node = *nodes_[i];
        // Nodes killed or taken into a sequence since the last sweep are still listed here and
        // must not be advanced; a nested one would otherwise be driven twice.
        if (node.dead || node.nested) {
            needsSweep_ = true;
            continue;
        }
        if (node.paused) {
            continue;
        }
        node.Step(dt);
        needsSweep_ = needsSweep_ || node.dead;
    }
    --depth_;
    Settle();
}

void TweenManager::Settle() {
    // An outer walk is still using its indexes and references, so removal waits for it.
    if (depth_ > 0) {
        return;
    }
    if (needsSweep_) {
        std::erase_if(nodes_, [](const auto& node) { return node->dead || node->nested; });
        needsSweep_ = false;
    }
    if (!incoming_.empty()) {
        for (auto& node : incoming_) {
            nodes_.push_back(std::move(node));
        }
        incoming_.clear();
        // A waiting node may have been killed or nested before it got here, so the next pass
        // checks the list again.
        needsSweep_ = true;
    }
}

void TweenManager::KillAll() {
    // Marked before the lists are cleared, because a handle or sequence may still reach the node.
    // No callbacks run and the targets keep their current values.
    for (const auto& node : nodes_) {
        node->dead = true;
    }
    for (const auto& node : incoming_) {
        node->dead = true;
    }
    // Inside a walk the flags have to do: clearing now would destroy the list, and perhaps the
    // node, that is in use.
    if (depth_ == 0) {
        nodes_.clear();
        incoming_.clear();
    }
    needsSweep_ = true;
}

// Applies act to the running, un-nested nodes that match and returns how often it reported
// success. Both lists are covered, so a callback can find tweens made earlier in the same walk.
template <class Match, class Act>
int TweenManager::ForEachRunning(const Match& match, const Act& act) {
    ++depth_;
    int count = 0;
    // The lists only grow while depth_ > 0; tweens made by the acts are left out.
    const size_t nodeCount = nodes_.size();
    const size_t incomingCount = incoming_.size();
    for (size_t i = 0; i < nodeCount + incomingCount; ++i) {
        // The reference is to the node itself, not to its slot, so it stays valid if act adds
        // tweens and incoming_ reallocates.
        TweenNode& node = i < nodeCount ? *nodes_[i] : *incoming_[i - nodeCount];
        // Evaluated just before each act, as the act on an earlier node may have killed this one
        // or put it into a sequence.
        if (node.Running() && !node.nested && match(node)) {
            count += act(node) ? 1 : 0;
        }
    }
    --depth_;
    // The acts may have left dead nodes behind, so a sweep is requested without tracking which
    // ones did.
    needsSweep_ = true;
    Settle();
    return count;
}

int TweenManager::Complete(const std::string_view id, const bool withCallbacks) {
    return ForEachRunning(
        [id](const TweenNode& node) { return node.id == id; },
        [withCallbacks](TweenNode& node) { return CompleteNode(node, withCallbacks); });
}

int TweenManager::Kill(const std::string_view id, const bool complete) {
    return ForEachRunning([id](const TweenNode& node) { return node.id == id; },
                          [complete](TweenNode& node) {
                              KillNode(node, complete);
                              // Counts each match, including those that were killed without being
                              // completed.
                              return true;
                          });
}

int TweenManager::Pause(const std::string_view id) {
    return ForEachRunning([id](const TweenNode& node) { return node.id == id; },
                          [](TweenNode& node) {
                              // A tween that was already paused is counted as well.
                              node.paused = true;
                              return true;
                          });
}

int TweenManager::Play(const std::string_view id) {
    return ForEachRunning([id](const TweenNode& node) { return node.id == id; },
                          [](TweenNode& node) {
                              node.paused = false;
                              return true;
                          });
}

int TweenManager::KillTarget(const SceneObject* target, const bool complete) {
    if (target == nullptr) {
        return 0;
    }
    return ForEachRunning([target](const TweenNode& node) { return node.Targets(target); },
                          [complete](TweenNode& node) {
                              KillNode(node, complete);
                              return true;
                          });
}

bool TweenManager::IsRunning(const std::string_view id) const {
    // A paused tween still counts as running, and so does one that is waiting for its delay.
    const auto matches = [id](const auto& node) {
        return node->Running() && !node->nested && node->id == id;
    };
    return std::any_of(nodes_.begin(), nodes_.end(), matches) ||
           std::any_of(incoming_.begin(), incoming_.end(), matches);
}

size_t TweenManager::RunningCount() const {
    // A sequence counts as one, since its nested tweens are left out.
    const auto running = [](const auto& node) { return node->Running() && !node->nested; };
    return static_cast<size_t>(std::count_if(nodes_.begin(), nodes_.end(), running) +
                               std::count_if(incoming_.begin(), incoming_.end(), running));
}

// ---------------------------------------------------------------- targets

namespace {

struct LocalPosition {
    // The accessors from here on are the Get and Set pairs that the nodes work through. This
    // pointer keeps nothing alive: Step and Visit test the node's weak token before they advance
    // it.
    SceneObject* object;
    Vec3 Get() const { return object->LocalPosition(); }
    void Set(const Vec3& v) const { object->SetLocalPosition(v); }
};

struct WorldPosition {
    SceneObject* object;
    Vec3 Get() const { return object->Position(); }
    void Set(const Vec3& v) const { object->SetPosition(v); }
};

struct LocalScale {
    SceneObject* object;
    Vec3 Get() const { return object->LocalScale(); }
    void Set(const Vec3& v) const { object->SetLocalScale(v); }
};

struct LocalRotation {
    SceneObject* object;
    // Mixed by Slerp between two orientations, so the number of turns is not kept; the Euler
    // accessors serve for that.
    Quat Get() const { return object->LocalRotation(); }
    void Set(const Quat& q) const { object->SetLocalRotation(q); }
};

struct WorldRotation {
    SceneObject* object;
    Quat Get() const { return object->Rotation(); }
    void Set(const Quat& q) const { object->SetRotation(q); }
};

struct LocalEuler {
    SceneObject* object;
    // Angles are mixed as plain numbers per component, so a change of 360 degrees is a real turn.
    Vec3 Get() const { return object->LocalEuler(); }
    void Set(const Vec3& v) const { object->SetLocalEuler(v); }
};

struct WorldEuler {
    SceneObject* object;
    Vec3 Get() const { return object->Euler(); }
    void Set(const Vec3& v) const { object->SetEuler(v); }
};

struct LayoutSize {
    SceneObject* object;
    Vec2 Get() const { return object->Size(); }
    void Set(const Vec2& v) const { object->SetSize(v); }
};

struct AnchoredPosition {
    SceneObject* object;
    Vec2 Get() const { return object->AnchoredPosition(); }
    void Set(const Vec2& v) const { object->SetAnchoredPosition(v); }
};

// One component of a vector value, the others left as they are at each advance.
template <class Whole, auto Axis>
struct AxisOf {
    SceneObject* object;
    float Get() const { return Whole{object}.Get().*Axis; }
    void Set(const float value) const {
        const Whole whole{object};
        // Read afresh at each write, so an x tween and a y tween can run on the same object
        // together without undoing each other's component.
        auto v = whole.Get();
        v.*Axis = value;
        whole.Set(v);
    }
};

template <class Holder>
struct ColorOf {
    Holder* holder;
    Color Get() const { return holder->color; }
    // Writes alpha too, so a fade on the same holder at the same time competes with it for that
    // component.
    void Set(const Color& c) const { holder->color = c; }
};

template <class Holder>
struct AlphaOf {
    Holder* holder;
    float Get() const { return holder->color.a; }
    void Set(const float a) const { holder->color.a = a; }
};

struct GroupAlpha {
    CanvasGroup* group;
    float Get() const { return group->alpha; }
    void Set(const float a) const { group->alpha = a; }
};

struct FloatSetter {
    std::function<float()> getter;
    std::function<void(float)> setter;
    // Called once, when the tween starts. Calling an empty std::function throws, which is why the
    // TweenFloat functions turn empty ones away.
    float Get() const { return getter(); }
    void Set(const float v) const { setter(v); }
};

// The common path of the factories: build the node, bind its lifetime, then hand it to the current
// manager. The owner serves lookups by object and may be null.
template <class Node, class... Args>
Tween Launch(std::weak_ptr<void> target, const SceneObject* owner, const float duration,
             Args&&... args) {
    TweenManager* manager = TweenManager::Current();
    // A token that was bound but has expired means the target is already gone. An unbound one is
    // accepted and gives a tween without a target lifetime.
    if (manager == nullptr || (!IsUnbound(target) && target.expired())) {
        return {};
    }
    auto node = std::make_shared<Node>(std::forward<Args>(args)...);
    node->Bind(std::move(target), owner);
    // A negative duration becomes zero, which sets the end value on the first advance after the
    // delay.
    node->duration = std::max(0.0f, duration);
    manager->Add(node);
    return Tween(node);
}

template <class Access>
Tween OnObject(SceneObject* object, const detail::ValueOf<Access>& to, const float duration) {
    if (object == nullptr) {
        return {};
    }
    return Launch<detail::ValueTween<Access>>(object->weak_from_this(), object, duration,
                                              Access{object}, to);
}

template <class Access, class Holder>
Tween OnComponent(Holder* holder, const detail::ValueOf<Access>& to, const float duration) {
    if (holder == nullptr) {
        return {};
    }
    // The lifetime follows the component while the owner is its scene object, so KillTarget on the
    // object also finds tweens of its components.
    return Launch<detail::ValueTween<Access>>(holder->weak_from_this(), holder->OwnerPtr(),
                                              duration, Access{holder}, to);
}

template <class Access>
Tween Punch(SceneObject* object, const Vec3& punch, const float duration, const int vibrato,
            const float elasticity) {
    if (object == nullptr) {
        return {};
    }
    return Launch<detail::PunchTween<Access>>(object->weak_from_this(), object, duration,
                                              Access{object}, punch, vibrato, elasticity);
}

template <class Access>
Tween Jump(SceneObject* object, const Vec3& to, const float power, const int count,
           const float duration) {
    if (object == nullptr) {
        return {};
    }
    return Launch<detail::JumpTween<Access>>(object->weak_from_this(), object, duration,
                                             Access{object}, to, power, count);
}

template <class Quaternion, class Angles>
Tween Rotate(SceneObject* object, const Vec3& euler, const float duration, const RotateMode mode) {
    // From 0 to 360 degrees the angles make one full turn. As quaternions both ends are the same
    // orientation, and nothing would visibly move.
    if (mode == RotateMode::FullTurn) {
        return OnObject<Angles>(object, euler, duration);
    }
    return OnObject<Quaternion>(object, Quat::FromEuler(euler), duration);
}

}  // namespace

Tween TweenMove(SceneObject* object, const Vec3& to, const float duration) {
    return OnObject<WorldPosition>(object, to, duration);
}
Tween TweenMoveX(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<WorldPosition, &Vec3::x>>(object, to, duration);
}
Tween TweenMoveY(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<WorldPosition, &Vec3::y>>(object, to, duration);
}
Tween TweenMoveZ(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<WorldPosition, &Vec3::z>>(object, to, duration);
}
Tween TweenLocalMove(SceneObject* object, const Vec3& to, const float duration) {
    return OnObject<LocalPosition>(object, to, duration);
}
Tween TweenLocalMoveX(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<LocalPosition, &Vec3::x>>(object, to, duration);
}
Tween TweenLocalMoveY(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<LocalPosition, &Vec3::y>>(object, to, duration);
}
Tween TweenLocalMoveZ(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<LocalPosition, &Vec3::z>>(object, to, duration);
}

Tween TweenScale(SceneObject* object, const Vec3& to, const float duration) {
    return OnObject<LocalScale>(object, to, duration);
}
Tween TweenScale(SceneObject* object, const float uniform, const float duration) {
    return OnObject<LocalScale>(object, Vec3{uniform, uniform, uniform}, duration);
}
Tween TweenScaleX(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<LocalScale, &Vec3::x>>(object, to, duration);
}
Tween TweenScaleY(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<LocalScale, &Vec3::y>>(object, to, duration);
}
Tween TweenScaleZ(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<LocalScale, &Vec3::z>>(object, to, duration);
}

Tween TweenRotate(SceneObject* object, const Vec3& euler, const float duration,
                  const RotateMode mode) {
    return Rotate<WorldRotation, WorldEuler>(object, euler, duration, mode);
}
Tween TweenLocalRotate(SceneObject* object, const Vec3& euler, const float duration,
                       const RotateMode mode) {
    return Rotate<LocalRotation, LocalEuler>(object, euler, duration, mode);
}
Tween TweenLocalRotate(SceneObject* object, const Quat& to, const float duration) {
    // Slerp expects unit quaternions; the one given by the caller may not be.
    return OnObject<LocalRotation>(object, to.Normalized(), duration);
}

Tween TweenSize(SceneObject* object, const Vec2& to, const float duration) {
    return OnObject<LayoutSize>(object, to, duration);
}
Tween TweenAnchorPos(SceneObject* object, const Vec2& to, const float duration) {
    return OnObject<AnchoredPosition>(object, to, duration);
}
Tween TweenAnchorPosX(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<AnchoredPosition, &Vec2::x>>(object, to, duration);
}
Tween TweenAnchorPosY(SceneObject* object, const float to, const float duration) {
    return OnObject<AxisOf<AnchoredPosition, &Vec2::y>>(object, to, duration);
}

Tween TweenColor(SpriteImage* image, const Color& to, const float duration) {
    return OnComponent<ColorOf<SpriteImage>>(image, to, duration);
}
Tween TweenColor(TextLabel* label, const Color& to, const float duration) {
    return OnComponent<ColorOf<TextLabel>>(label, to, duration);
}
Tween TweenFade(SpriteImage* image, const float alpha, const float duration) {
    // Changes alpha alone, so the red, green and blue set by other code stay as they are.
    return OnComponent<AlphaOf<SpriteImage>>(image, alpha, duration);
}
Tween TweenFade(TextLabel* label, const float alpha, const float duration) {
    return OnComponent<AlphaOf<TextLabel>>(label, alpha, duration);
}
Tween TweenFade(CanvasGroup* group, const float alpha, const float duration) {
    return OnComponent<GroupAlpha>(group, alpha, duration);
}

Tween TweenFloat(std::function<float()> getter, std::function<void(float)> setter, const float to,
                 const float duration, std::weak_ptr<void> lifetime) {
    if (!getter || !setter) {
        return {};
    }
    // With no owner, KillTarget finds this tween only through a link to an object. Without a
    // lifetime token or link it runs until it ends or is killed, so whatever the two functions
    // capture has to last that long.
    return Launch<detail::ValueTween<FloatSetter>>(
        std::move(lifetime), nullptr, duration, FloatSetter{std::move(getter), std::move(setter)},
        to);
}

Tween TweenFloat(SceneObject* owner, std::function<float()> getter,
                 std::function<void(float)> setter, const float to, const float duration) {
    if (owner == nullptr || !getter || !setter) {
        return {};
    }
    return Launch<detail::ValueTween<FloatSetter>>(
        owner->weak_from_this(), owner, duration, FloatSetter{std::move(getter), std::move(setter)},
        to);
}

Tween TweenPunchPosition(SceneObject* object, const Vec3& punch, const float duration,
                         const int vibrato, const float elasticity) {
    // The offset is in the object's local space, so a parent that moves meanwhile does not disturb
    // the return to the start.
    return Punch<LocalPosition>(object, punch, duration, vibrato, elasticity);
}
Tween TweenPunchScale(SceneObject* object, const Vec3& punch, const float duration,
                      const int vibrato, const float elasticity) {
    return Punch<LocalScale>(object, punch, duration, vibrato, elasticity);
}
Tween TweenPunchRotation(SceneObject* object, const Vec3& punch, const float duration,
                         const int vibrato, const float elasticity) {
    // The punch is a set of Euler angles in degrees, scaled by the curve and then turned into a
    // rotation on top of the start.
    return Punch<LocalRotation>(object, punch, duration, vibrato, elasticity);
}

Tween TweenJump(SceneObject* object, const Vec3& to, const float power, const int count,
                const float duration) {
    // The arcs rise along world y, whatever the orientation of the parent.
    return Jump<WorldPosition>(object, to, power, count, duration);
}
Tween TweenLocalJump(SceneObject* object, const Vec3& to, const float power, const int count,
                     const float duration) {
    // The arcs rise along the parent's y axis, so they tilt with it.
    return Jump<LocalPosition>(object, to, power, count, duration);
}

}  // namespace cc
