#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.hpp"

namespace cc {

// What a transform key changes on its target. Position and rotation are added to the value the
// object has from elsewhere, scale multiplies it, so that a pose animation and the game's own
// placement of the object do not fight.
enum class TrackProperty { Position, Scale, Rotation, Sprite };

struct VectorKey {
    float time = 0.0f;  // seconds from the start of the state
    Vec3 value{};       // rotation keys keep their degrees about z in value.z
};

struct SpriteKey {
    float time = 0.0f;
    std::string sprite;
};

// Keys for one property of the player's object or of a child below it.
struct AnimationTrack {
    std::string target;  // child path ("Body/Tail"), empty for the player's own object
    TrackProperty property = TrackProperty::Position;
    std::vector<VectorKey> keys;        // ascending times; linearly interpolated
    std::vector<SpriteKey> spriteKeys;  // ascending times; each holds until the next

    float EndTime() const;
    Vec3 Sample(float time) const;
    const std::string& SpriteAt(float time) const;
};

struct AnimationState {
    std::string name;
    std::vector<std::string> frames;  // sprite paths shown on the player's own object
    float frameRate = 12.0f;
    bool loop = true;
    int exitState = -1;  // entered when a non-looping state ends, -1: stay on its last look
    std::vector<AnimationTrack> tracks;
    // Seconds: the longer of the frames at the frame rate and the last key.
    float length = 0.0f;

    // The frame shown at a time inside the state, -1 when the state has no frames.
    int FrameAt(double time) const;
};

struct AnimationTransition {
    std::string trigger;
    std::vector<int> from;  // empty: from any state, the target itself included
    int to = 0;

    bool LeavesFrom(int state) const;
};

using TriggerSet = std::set<std::string, std::less<>>;

// An immutable state machine read from a controller file; players share it.
class AnimationController {
public:
    const std::string& SourceName() const { return sourceName_; }
    const std::vector<AnimationState>& States() const { return states_; }
    const AnimationState& State(int index) const { return states_.at(static_cast<size_t>(index)); }
    int DefaultState() const { return defaultState_; }
    int FindState(std::string_view name) const;  // -1 when absent
    const std::vector<AnimationTransition>& Transitions() const { return transitions_; }
    bool UsesTrigger(std::string_view trigger) const;
    // The first transition in file order that leaves `state` on a pending trigger, else null.
    const AnimationTransition* MatchTrigger(int state, const TriggerSet& pending) const;

    // The assets folder that resource paths are read from; defaults to the source tree's.
    static void SetAssetsRoot(std::filesystem::path root);
    static std::filesystem::path AssetsRoot();
    // A controller by resource path ("animation/Normal"), read once and then shared. On failure
    // returns null and explains why in `error`.
    static std::shared_ptr<const AnimationController> Load(std::string_view resourcePath,
                                                           std::string& error);
    static void ClearCache();

private:
    friend class ControllerReader;

    std::string sourceName_;
    std::vector<AnimationState> states_;
    std::map<std::string, int, std::less<>> stateIndex_;
    std::vector<AnimationTransition> transitions_;
    int defaultState_ = 0;
};

// Reads a controller from text; `fileName` names the source in error messages, which read
// "<file>:<line>: <problem>".
std::optional<AnimationController> ParseController(std::string_view text,
                                                   const std::string& fileName, std::string& error);
std::optional<AnimationController> LoadControllerFile(const std::filesystem::path& file,
                                                      std::string& error);
// Resolves "animation/Normal" to <assetsRoot>/animation/Normal.json and caches the result (and
// a failure) by that file. Resource paths that leave the assets folder are refused.
std::shared_ptr<const AnimationController> LoadController(const std::filesystem::path& assetsRoot,
                                                          std::string_view resourcePath,
                                                          std::string& error);

}  // namespace cc
