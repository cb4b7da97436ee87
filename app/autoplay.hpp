#pragma once

#include <optional>
#include <string>

#include "platform/math.hpp"

namespace cc {

class Engine;
class SceneObject;
struct Options;

// Taps the answer cat of every level as soon as it takes taps, or a wrong cat at level
// `missAt` (-1: never). Asked once before each frame; a tap is a press in one frame and its
// release in the next, at the cat's screen position.
class AutoplayBot {
public:
    struct Tap {
        enum class Kind { None, Press, Release } kind = Kind::None;
        Vec2 screen{};
    };

    explicit AutoplayBot(int missAt) : missAt_(missAt) {}
    Tap Next(Engine& engine, long frame);
    // The game reached its game-over or stage-complete panel.
    bool Finished() const { return finished_; }
    // The level reached.
    int Score() const;

private:
    int missAt_;
    bool finished_ = false;
    const SceneObject* lastTapped_ = nullptr;
    long quietUntil_ = 0;
    std::optional<Vec2> releaseAt_;
};

struct AutoplayResult {
    std::string stage;
    int score = 0;
    long frames = 0;
    double wallSeconds = 0.0;
    bool finished = false;  // reached the game-over or stage-complete panel
    std::string error;
    std::string ToJsonLine() const;
};

// Plays one run of `stage` headless from the stage start, tapping the answer every level, or a
// wrong cat at level `missAt` (-1: never).
AutoplayResult PlayOneRun(const Options& options, const std::string& stage, int missAt);

// --autoplay: one JSON line per run on stdout; 0 when every run reached its panel.
int RunAutoplay(const Options& options);

}  // namespace cc
