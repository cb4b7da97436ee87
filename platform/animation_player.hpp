#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation_controller.hpp"
#include "platform/scene_object.hpp"

namespace cc {

// What the game keeps of a player's state to compare later (the state of layer 0).
struct AnimationStateInfo {
    std::string name;  // empty for a player without a controller
    float normalizedTime = 0.0f;
    float length = 0.0f;
    bool loop = false;

    bool IsName(std::string_view state) const { return !name.empty() && name == state; }
};

// Plays an animation controller on its object. Triggers and controller swaps take effect in
// the engine's animation phase (Animate): a trigger set during a frame's behaviour calls is
// consumed in the same frame's animation phase, so a state read in those calls still shows the
// state before the trigger.
class AnimationPlayer : public ComponentOf<AnimationPlayer> {
public:
    static constexpr const char* kTypeName = "AnimationPlayer";

    // Resource paths are read below `assetsRoot`; empty: AnimationController::AssetsRoot().
    explicit AnimationPlayer(std::filesystem::path assetsRoot = {});

    // Swaps the controller and restarts at its default state with no pending triggers. An
    // empty path leaves the player without a controller; a path that cannot be loaded does the
    // same and writes one log line. Returns whether a controller is now set.
    bool SetController(std::string_view resourcePath);
    void UseController(std::shared_ptr<const AnimationController> controller,
                       std::string resourcePath = {});
    void ClearController() { UseController(nullptr); }
    const AnimationController* Controller() const { return controller_.get(); }
    const std::string& ControllerPath() const { return controllerPath_; }

    // A trigger stays pending until a transition from the current state consumes it.
    void SetTrigger(std::string_view trigger);
    void ResetTrigger(std::string_view trigger);
    bool IsTriggerPending(std::string_view trigger) const;

    const std::string& CurrentStateName() const;
    bool IsInState(std::string_view state) const;
    // Time in the state over its length: grows past 1 while a state loops, stops at 1 when a
    // state without a loop has ended.
    float NormalizedTime() const;
    AnimationStateInfo CurrentStateInfo() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

    bool Animated() const override { return true; }
    // One animation phase: takes at most one transition on a pending trigger (the new state
    // starts at time 0), otherwise advances the state by dt (and follows a finished state's
    // exit), then writes the state's look to the object and its parts.
    void Animate(float dt) override;

private:
    // A transform value this player has changed on one of its objects, so that it can take
    // back its own share when the value changes from elsewhere or the track ends.
    struct AppliedTransform {
        std::string target;
        TrackProperty property = TrackProperty::Position;
        Vec3 value{};
        Vec3 base{};
        Vec3 written{};
        Quat baseRotation{};
        Quat writtenRotation{};
        bool touched = false;
    };

    const AnimationState* CurrentState() const;
    void Enter(int state, double time);
    bool TakeTriggerTransition();
    void Advance(float dt);
    double SampleTime() const;
    void ApplyLook();
    void ApplySprite(SceneObject& object, const std::string& sprite);
    void ApplyTrack(const AnimationTrack& track, float time);
    void ApplyTransform(AppliedTransform& applied, SceneObject& object, const Vec3& value) const;
    AppliedTransform& AppliedFor(const std::string& target, TrackProperty property,
                                 const SceneObject& object);
    void ReleaseUntouched();
    SceneObject* ResolveTarget(const std::string& target);
    std::string Describe() const;

    std::filesystem::path assetsRoot_;
    std::shared_ptr<const AnimationController> controller_;
    std::string controllerPath_;
    int state_ = -1;
    double time_ = 0.0;
    TriggerSet pending_;
    bool enabled_ = true;
    std::vector<AppliedTransform> applied_;
    std::set<std::string> reportedTargets_;
};

// The scene loader's maker for {"type": "AnimationPlayer", "controller": "animation/Normal",
// "enabled": true}. A malformed entry throws LoadError; a controller that cannot be loaded
// gives a player without one and a log line.
std::shared_ptr<Component> MakeAnimationPlayerFromJson(const nlohmann::json& json,
                                                       const std::filesystem::path& assetsRoot);

}  // namespace cc
