#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ease.hpp"
#include "platform/math.hpp"

namespace cc {

class SceneObject;
struct SpriteImage;
struct TextLabel;
struct CanvasGroup;

namespace detail {
class TweenNode;
class SequenceNode;
}  // namespace detail

// Time, exactly:
// - A tween starts playing when it is made; its first advance is the next tween phase of the
//   frame (TweenManager::Update). After N advances of dt its elapsed time is N * dt.
// - While elapsed < delay nothing is touched. In the advance where elapsed reaches the delay
//   the start value is read from the target; every later start (loops, sequences) reuses it.
// - A tween of duration d with n loops finishes in the advance where
//   elapsed - delay >= n * d: the exact end value is set, then its completion step runs. All
//   comparisons allow kTweenEpsilon, so 12 advances of 1/60 finish a 0.2 s tween.
// - Loops: a count, or -1 for endless. Restart begins each loop at the start value; yoyo runs
//   every second loop backwards, so an even count ends at the start value.
// - A tween whose target (or linked object) is gone dies quietly, without its completion step.
inline constexpr double kTweenEpsilon = 1e-6;
inline constexpr int kEndless = -1;

enum class LoopType { Restart, Yoyo };

// Shortest turns through the quaternion; FullTurn moves the Euler angles linearly, so going
// from 0 to 720 degrees really spins twice.
enum class RotateMode { Shortest, FullTurn };

// An empty handle (or one whose tween is over) accepts every call and does nothing.
class TweenHandle {
public:
    bool IsRunning() const;  // made and not yet finished, killed or orphaned; paused counts
    bool IsPlaying() const;  // running and not paused
    void Pause() const;
    void Play() const;
    // Jumps to the end value and runs the completion step; endless tweens are left as they are.
    // withCallbacks also runs the steps inside a sequence that have not run yet.
    void Complete(bool withCallbacks = false) const;
    void Kill(bool complete = false) const;

protected:
    TweenHandle() = default;
    explicit TweenHandle(std::weak_ptr<detail::TweenNode> node) : node_(std::move(node)) {}
    std::shared_ptr<detail::TweenNode> Node() const { return node_.lock(); }

private:
    friend class TweenSequence;
    std::weak_ptr<detail::TweenNode> node_;
};

// Settings shared by tweens and sequences. Set them before the first advance; a tween added
// to a sequence keeps the timing it had when it was added.
template <class Self>
class TweenSettings : public TweenHandle {
public:
    Self& SetDelay(float seconds);
    // count < 0 (kEndless) loops forever; 0 counts as 1.
    Self& SetLoops(int count, LoopType type = LoopType::Restart);
    Self& SetId(std::string id);
    Self& OnComplete(std::function<void()> step);
    Self& OnUpdate(std::function<void()> step);
    // Dies quietly with this object or token too (for steps that reach into it).
    Self& SetLink(SceneObject* object);
    Self& SetLink(std::weak_ptr<void> token);

protected:
    using TweenHandle::TweenHandle;
};

class Tween : public TweenSettings<Tween> {
public:
    Tween() = default;
    explicit Tween(std::weak_ptr<detail::TweenNode> node) : TweenSettings(std::move(node)) {}
    Tween& SetEase(Ease ease);
    Tween& SetEase(std::string_view name);  // an unknown name logs and keeps the ease
};

// A timeline of tweens, waits and steps, advanced like a tween (delay, loops, id, pause). A
// tween in it starts, reading its start value, when the playhead reaches its place; a step
// runs in the advance where the playhead passes its time. The content is fixed at the first
// advance; the tweens in it are driven by it alone (an endless one plays once), and their
// handles still answer IsRunning and Kill. Completing it sets every tween in it to its end
// value and runs its own completion step; the steps inside run only with withCallbacks. It
// dies quietly when the target of any tween in it is gone.
class TweenSequence : public TweenSettings<TweenSequence> {
public:
    TweenSequence() = default;
    static TweenSequence Create();

    TweenSequence& Append(const TweenHandle& tween);
    TweenSequence& Join(const TweenHandle& tween);  // starts with the step added last
    TweenSequence& Insert(float at, const TweenHandle& tween);
    TweenSequence& AppendInterval(float seconds);
    TweenSequence& PrependInterval(float seconds);
    TweenSequence& AppendCallback(std::function<void()> step);
    TweenSequence& InsertCallback(float at, std::function<void()> step);
    float Duration() const;  // one loop of the timeline

private:
    using TweenSettings::TweenSettings;
    std::shared_ptr<detail::SequenceNode> Sequence() const;
    void AddTween(double at, const TweenHandle& tween);
};

extern template class TweenSettings<Tween>;
extern template class TweenSettings<TweenSequence>;

// Runs every tween. The most recently made (or made current) living manager is current; the
// factories below add to it.
class TweenManager {
public:
    TweenManager();
    ~TweenManager();
    TweenManager(const TweenManager&) = delete;
    TweenManager& operator=(const TweenManager&) = delete;

    static TweenManager* Current();
    void MakeCurrent();

    void Update(float dt);
    void KillAll();

    // Each acts on every running tween or sequence with that id and returns how many it
    // touched; tweens inside sequences are reached through their sequence only.
    int Complete(std::string_view id, bool withCallbacks = false);
    int Kill(std::string_view id, bool complete = false);
    int Pause(std::string_view id);
    int Play(std::string_view id);
    bool IsRunning(std::string_view id) const;
    // Tweens on the object or its components, and sequences holding one.
    int KillTarget(const SceneObject* target, bool complete = false);
    size_t RunningCount() const;

    // For the factories.
    void Add(std::shared_ptr<detail::TweenNode> node);

private:
    template <class Match, class Act>
    int ForEachRunning(const Match& match, const Act& act);
    void Settle();

    std::vector<std::shared_ptr<detail::TweenNode>> nodes_;
    // Made while the list is being walked; they join it afterwards, so their first advance
    // is the next Update.
    std::vector<std::shared_ptr<detail::TweenNode>> incoming_;
    int depth_ = 0;
    bool needsSweep_ = false;
};

// Factories: each makes a playing tween on the current manager (an empty handle without a
// manager or target). Positions and rotations without "Local" are world values.
Tween TweenMove(SceneObject* object, const Vec3& to, float duration);
Tween TweenMoveX(SceneObject* object, float to, float duration);
Tween TweenMoveY(SceneObject* object, float to, float duration);
Tween TweenMoveZ(SceneObject* object, float to, float duration);
Tween TweenLocalMove(SceneObject* object, const Vec3& to, float duration);
Tween TweenLocalMoveX(SceneObject* object, float to, float duration);
Tween TweenLocalMoveY(SceneObject* object, float to, float duration);
Tween TweenLocalMoveZ(SceneObject* object, float to, float duration);

Tween TweenScale(SceneObject* object, const Vec3& to, float duration);
Tween TweenScale(SceneObject* object, float uniform, float duration);
Tween TweenScaleX(SceneObject* object, float to, float duration);
Tween TweenScaleY(SceneObject* object, float to, float duration);
Tween TweenScaleZ(SceneObject* object, float to, float duration);

Tween TweenRotate(SceneObject* object, const Vec3& euler, float duration,
                  RotateMode mode = RotateMode::Shortest);
Tween TweenLocalRotate(SceneObject* object, const Vec3& euler, float duration,
                       RotateMode mode = RotateMode::Shortest);
Tween TweenLocalRotate(SceneObject* object, const Quat& to, float duration);

Tween TweenSize(SceneObject* object, const Vec2& to, float duration);
Tween TweenAnchorPos(SceneObject* object, const Vec2& to, float duration);
Tween TweenAnchorPosX(SceneObject* object, float to, float duration);
Tween TweenAnchorPosY(SceneObject* object, float to, float duration);

Tween TweenColor(SpriteImage* image, const Color& to, float duration);
Tween TweenColor(TextLabel* label, const Color& to, float duration);
Tween TweenFade(SpriteImage* image, float alpha, float duration);
Tween TweenFade(TextLabel* label, float alpha, float duration);
Tween TweenFade(CanvasGroup* group, float alpha, float duration);

// Any float (an audio channel's volume, a material value): without a lifetime the setter must
// stay valid for as long as the tween runs.
Tween TweenFloat(std::function<float()> getter, std::function<void(float)> setter, float to,
                 float duration, std::weak_ptr<void> lifetime = {});
Tween TweenFloat(SceneObject* owner, std::function<float()> getter,
                 std::function<void(float)> setter, float to, float duration);

// Punch, on local values: `vibrato` swings, each smaller than the last, from the start toward
// start + punch and back, overshooting past the start by `elasticity` (0 to 1) of each swing.
// Runs on linear time (the ease is not used) and ends exactly at the start. Rotation punch is
// in degrees.
Tween TweenPunchPosition(SceneObject* object, const Vec3& punch, float duration, int vibrato = 10,
                         float elasticity = 1.0f);
Tween TweenPunchScale(SceneObject* object, const Vec3& punch, float duration, int vibrato = 10,
                      float elasticity = 1.0f);
Tween TweenPunchRotation(SceneObject* object, const Vec3& punch, float duration, int vibrato = 10,
                         float elasticity = 1.0f);

// Jump: moves to `to` (eased) while y adds `count` arcs of height `power`; ends exactly at `to`.
Tween TweenJump(SceneObject* object, const Vec3& to, float power, int count, float duration);
Tween TweenLocalJump(SceneObject* object, const Vec3& to, float power, int count, float duration);

}  // namespace cc
