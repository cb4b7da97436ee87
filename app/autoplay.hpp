#pragma once

#include <string>

namespace cc {

struct Options;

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
