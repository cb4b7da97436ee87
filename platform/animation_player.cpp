/*
 * Drives an object's sprite and its transform, and those of its children, from a shared state
 * machine. Each call to Animate either takes a trigger transition or advances the time in the
 * state, then samples the state and writes the result to the objects. Transform keys are laid over
 * a base value that is remembered in applied_ from one call to the next, so changes made elsewhere
 * survive. A transform that the current state no longer animates is put back to its base at the
 * end of the same call.
 */
#include "platform/animation_player.hpp"

#include <algorithm>
#include <cmath>

#include "platform/components.hpp"
#include "platform/json_keys.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"

namespace cc {

namespace {

// Seconds. Sums of frame times can fall just short of a state's length, so both the end of a state
// and the wrap of a loop accept a gap of this size.
constexpr double kTimeEpsilon = 1e-6;
constexpr Vec3 kZAxis{0.0f, 0.0f, 1.0f};

// Every line this component writes goes through here.
void LogPlayerLine(const std::string& line) {
    LogLine(line);
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The value that leaves a base unchanged: 1 for scale, which multiplies, and 0 for the properties
// that add. Applying it takes the player's share off an object.
Vec3 RestValue(const TrackProperty property) {
    return property == TrackProperty::Scale ? Vec3::One() : Vec3{};
}

// Exact comparison is intended: the stored value was read back from the object, so any difference
// means that someone else has written to it.
bool SameRotation(const Quat& a, const Quat& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Takes a scale factor back out: a current 3 with factor 1.5 gives 2. A factor of 0 cannot be
// divided out, so the current value itself becomes the base.
float Unscale(const float current, const float factor) {
    return factor != 0.0f ? current / factor : current;
}

}  // namespace

AnimationPlayer::AnimationPlayer(std::filesystem::path assetsRoot)
    : assetsRoot_(std::move(assetsRoot)) {}

bool AnimationPlayer::SetController(std::string_view resourcePath) {
    if (resourcePath.empty()) {
        ClearController();
        return false;
    }
    // A root given to this player wins over the one that all controllers share.
    const std::filesystem::path root =
        assetsRoot_.empty() ? AnimationController::AssetsRoot() : assetsRoot_;
    std::string error;
    auto controller = LoadController(root, resourcePath, error);
    if (controller == nullptr) {
        LogPlayerLine(Describe() + ": no controller " + Quoted(resourcePath) + ": " + error);
        ClearController();
        return false;
    }
    UseController(std::move(controller), std::string(resourcePath));
    return true;
}

// Leaves applied_ alone: the next Animate still needs those records to take the old controller's
// changes off the objects. Until then the object keeps its old look. Without a controller the
// state becomes -1, which CurrentState reports as null.
void AnimationPlayer::UseController(std::shared_ptr<const AnimationController> controller,
                                    std::string resourcePath) {
    controller_ = std::move(controller);
    controllerPath_ = controller_ != nullptr ? std::move(resourcePath) : std::string();
    pending_.clear();
    Enter(controller_ != nullptr ? controller_->DefaultState() : -1, 0.0);
}

// Pending triggers form a set, so setting one twice before it is consumed still causes a single
// transition.
void AnimationPlayer::SetTrigger(std::string_view trigger) {
    pending_.emplace(trigger);
}

void AnimationPlayer::ResetTrigger(std::string_view trigger) {
    const auto found = pending_.find(trigger);
    if (found != pending_.end()) {
        pending_.erase(found);
    }
}

bool AnimationPlayer::IsTriggerPending(std::string_view trigger) const {
    return pending_.contains(trigger);
}

const std::string& AnimationPlayer::CurrentStateName() const {
    // Gives the returned reference something that outlives the call when there is no state.
    static const std::string kNone;
    const AnimationState* state = CurrentState();
    return state != nullptr ? state->name : kNone;
}

bool AnimationPlayer::IsInState(std::string_view state) const {
    return CurrentState() != nullptr && CurrentStateName() == state;
}

float AnimationPlayer::NormalizedTime() const {
    const AnimationState* state = CurrentState();
    if (state == nullptr) {
        return 0.0f;
    }
    // A state without length cannot be divided by: when looping it stays at its start, otherwise
    // it counts as finished at once.
    if (state->length <= 0.0f) {
        return state->loop ? 0.0f : 1.0f;
    }
    return static_cast<float>(time_ / state->length);
}

AnimationStateInfo AnimationPlayer::CurrentStateInfo() const {
    AnimationStateInfo info;
    if (const AnimationState* state = CurrentState()) {
        info.name = state->name;
        info.normalizedTime = NormalizedTime();
        info.length = state->length;
        info.loop = state->loop;
    }
    return info;
}

// While disabled, the time, the pending triggers and the look written last stay as they are. On a
// call that takes a transition dt is not added, so the new state is shown at time 0. ApplyLook
// runs without a state too, because changes left by a removed controller must still be taken back.
void AnimationPlayer::Animate(const float dt) {
    if (!enabled_) {
        return;
    }
    if (CurrentState() != nullptr && !TakeTriggerTransition()) {
        Advance(dt);
    }
    ApplyLook();
}

const AnimationState* AnimationPlayer::CurrentState() const {
    return controller_ != nullptr && state_ >= 0 ? &controller_->State(state_) : nullptr;
}

void AnimationPlayer::Enter(const int state, const double time) {
    state_ = state;
    time_ = time;
}

// Needs a controller, which Animate has checked. Only the matched trigger is consumed; the others
// stay pending for later calls.
bool AnimationPlayer::TakeTriggerTransition() {
    const AnimationTransition* transition = controller_->MatchTrigger(state_, pending_);
    if (transition == nullptr) {
        return false;
    }
    ResetTrigger(transition->trigger);
    Enter(transition->to, 0.0);
    return true;
}

// A negative dt counts as 0. At most one exit is followed per call, and the overshoot carries
// over: with length 0.5, a time of 0.49 plus 0.03 enters the exit state at 0.02.
void AnimationPlayer::Advance(const float dt) {
    const AnimationState& state = *CurrentState();
    time_ += std::max(dt, 0.0f);
    if (state.loop || time_ + kTimeEpsilon < state.length) {
        return;
    }
    if (state.exitState >= 0) {
        Enter(state.exitState, std::max(time_ - state.length, 0.0));
    } else {
        // Held at exactly the length, so NormalizedTime reads 1 and further calls do not let the
        // time grow.
        time_ = state.length;
    }
}

// Maps the running time into the state. Looping time is never wrapped in time_ itself, because
// NormalizedTime reports the passes made so far.
double AnimationPlayer::SampleTime() const {
    const AnimationState& state = *CurrentState();
    if (!state.loop) {
        return std::min(time_, static_cast<double>(state.length));
    }
    if (state.length <= 0.0f) {
        return 0.0;
    }
    // A time a rounding step short of a whole loop counts as the start of the next one.
    const double time = std::fmod(time_, state.length);
    // With length 0.5, a time of 0.9999999 leaves a remainder of 0.4999999 and is sampled at 0,
    // not on the last frame of the old pass.
    return state.length - time < kTimeEpsilon ? 0.0 : time;
}

void AnimationPlayer::ApplyLook() {
    SceneObject* owner = OwnerPtr();
    if (owner == nullptr) {
        return;
    }
    // Marks are cleared first, set by ApplyTrack and read by ReleaseUntouched, so the three steps
    // must keep this order.
    for (AppliedTransform& applied : applied_) {
        applied.touched = false;
    }
    if (const AnimationState* state = CurrentState()) {
        const double time = SampleTime();
        const int frame = state->FrameAt(time);
        if (frame >= 0) {
            ApplySprite(*owner, state->frames[static_cast<size_t>(frame)]);
        }
        // Tracks come after the frames, so a sprite track aimed at the player's own object
        // overrides the frame.
        for (const AnimationTrack& track : state->tracks) {
            ApplyTrack(track, static_cast<float>(time));
        }
    }
    ReleaseUntouched();
}

void AnimationPlayer::ApplySprite(SceneObject& object, const std::string& sprite) {
    SpriteImage* image = object.Get<SpriteImage>();
    if (image == nullptr) {
        // The insertion succeeds only the first time, which keeps a missing image from writing a
        // log line on every frame.
        if (reportedTargets_.insert("sprite of " + object.Name()).second) {
            LogPlayerLine(Describe() + ": object " + Quoted(object.Name()) +
                          " has no SpriteImage to show " + Quoted(sprite));
        }
        return;
    }
    if (image->sprite != sprite) {
        image->sprite = sprite;
    }
}

void AnimationPlayer::ApplyTrack(const AnimationTrack& track, const float time) {
    SceneObject* object = ResolveTarget(track.target);
    if (object == nullptr) {
        return;
    }
    // Sprites get no record in applied_: the last one shown stays when the state ends.
    if (track.property == TrackProperty::Sprite) {
        ApplySprite(*object, track.SpriteAt(time));
        return;
    }
    AppliedTransform& applied = AppliedFor(track.target, track.property, *object);
    applied.touched = true;
    ApplyTransform(applied, *object, track.Sample(time));
}

// The object's value may have been set from elsewhere since this player wrote it; that new
// value, less this player's share, becomes the base that the keys are added to.
void AnimationPlayer::ApplyTransform(AppliedTransform& applied, SceneObject& object,
                                     const Vec3& value) const {
    switch (applied.property) {
        case TrackProperty::Position: {
            const Vec3 current = object.LocalPosition();
            // With base 2 and value 1 the object was written as 3. If it now reads 10, the base
            // becomes 10 - 1 = 9, and a new value of 1.5 writes 10.5.
            if (!(current == applied.written)) {
                applied.base = current - applied.value;
            }
            object.SetLocalPosition(applied.base + value);
            // Read back from the object, so that the next comparison is with what it really holds.
            applied.written = object.LocalPosition();
            break;
        }
        case TrackProperty::Scale: {
            const Vec3 current = object.LocalScale();
            // As for position, but the previous share is divided out for each axis.
            if (!(current == applied.written)) {
                applied.base = {Unscale(current.x, applied.value.x),
                                Unscale(current.y, applied.value.y),
                                Unscale(current.z, applied.value.z)};
            }
            object.SetLocalScale(Vec3::Scale(applied.base, value));
            applied.written = object.LocalScale();
            break;
        }
        case TrackProperty::Rotation: {
            const Quat current = object.LocalRotation();
            if (!SameRotation(current, applied.writtenRotation)) {
                // The keys' turn is multiplied on the right, so the opposite turn on the right
                // removes it.
                applied.baseRotation = current * Quat::AngleAxis(-applied.value.z, kZAxis);
            }
            object.SetLocalRotation(applied.baseRotation * Quat::AngleAxis(value.z, kZAxis));
            applied.writtenRotation = object.LocalRotation();
            break;
        }
        case TrackProperty::Sprite:
            break;
    }
    // Stored last, since the cases above need the previous value to work out the base.
    applied.value = value;
}

// Finds the record for a target and property, or starts one from the object's present values. A
// fresh record has the rest value and counts as already written, so its first use sees no outside
// change. The reference holds only until applied_ next grows or shrinks.
AnimationPlayer::AppliedTransform& AnimationPlayer::AppliedFor(const std::string& target,
                                                               const TrackProperty property,
                                                               const SceneObject& object) {
    for (AppliedTransform& applied : applied_) {
        if (applied.target == target && applied.property == property) {
            return applied;
        }
    }
    AppliedTransform fresh;
    fresh.target = target;
    fresh.property = property;
    fresh.value = RestValue(property);
    fresh.base = property == TrackProperty::Scale ? object.LocalScale() : object.LocalPosition();
    fresh.written = fresh.base;
    fresh.baseRotation = object.LocalRotation();
    fresh.writtenRotation = fresh.baseRotation;
    applied_.push_back(std::move(fresh));
    return applied_.back();
}

// Writing the rest value leaves just the base: base 9 with value 1.5 goes from 10.5 back to 9. A
// record whose target cannot be found any more is dropped without a write.
void AnimationPlayer::ReleaseUntouched() {
    for (auto it = applied_.begin(); it != applied_.end();) {
        if (it->touched) {
            ++it;
            continue;
        }
        if (SceneObject* object = ResolveTarget(it->target)) {
            ApplyTransform(*it, *object, RestValue(it->property));
        }
        it = applied_.erase(it);
    }
}

// Looks the child up on every use, so one that is added later is picked up. Each missing path is
// logged once in the player's life, even across controller swaps.
SceneObject* AnimationPlayer::ResolveTarget(const std::string& target) {
    SceneObject* owner = OwnerPtr();
    if (target.empty() || owner == nullptr) {
        return owner;
    }
    SceneObject* found = owner->Find(target);
    if (found == nullptr && reportedTargets_.insert(target).second) {
        LogPlayerLine(Describe() + ": no child " + Quoted(target) + " for the state " +
                      Quoted(CurrentStateName()) + " of " + Quoted(controllerPath_));
    }
    return found;
}

std::string AnimationPlayer::Describe() const {
    const SceneObject* owner = OwnerPtr();
    return owner != nullptr ? "AnimationPlayer on " + Quoted(owner->PathName())
                            : std::string("AnimationPlayer");
}

// Strict about types and field names, so a typing error in a scene stops the load. A null
// controller is treated like an absent one.
std::shared_ptr<Component> MakeAnimationPlayerFromJson(const nlohmann::json& json,
                                                       const std::filesystem::path& assetsRoot) {
    if (!json.is_object()) {
        throw LoadError("an AnimationPlayer entry must be an object");
    }
    if (const auto key = UnknownKey(json, {"type", "controller", "enabled"})) {
        throw LoadError("unknown field " + Quoted(*key) + " of component AnimationPlayer");
    }
    auto player = std::make_shared<AnimationPlayer>(assetsRoot);
    if (json.contains("enabled")) {
        if (!json["enabled"].is_boolean()) {
            throw LoadError("AnimationPlayer: \"enabled\" must be true or false");
        }
        player->SetEnabled(json["enabled"].get<bool>());
    }
    if (json.contains("controller") && !json["controller"].is_null()) {
        if (!json["controller"].is_string()) {
            throw LoadError("AnimationPlayer: \"controller\" must be a resource path such as " +
                            Quoted("animation/Normal"));
        }
        // The result is not needed: a failed load has already been logged and leaves a usable
        // player without a controller.
        player->SetController(json["controller"].get<std::string>());
    }
    return player;
}

}  // namespace cc
