#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cc {

// One General MIDI instrument of a score, on its own MIDI channel.
struct ScoreInstrument {
    std::string name;
    int channel = 0;
    int program = 0;  // 0-based General MIDI program; the text uses the 1-based GM numbers
    bool drums = false;
    int volume = 100;
    int pan = 64;
    int reverb = 40;
    int chorus = 0;
};

struct ScoreNote {
    int channel = 0;
    int key = 60;
    int velocity = 90;
    double startBeat = 0.0;  // quarter-note beats from the start of the loop
    double lengthBeats = 1.0;
};

// A music loop read from the text format described in docs/sound.md.
struct MusicScore {
    std::string title;
    double tempo = 120.0;  // quarter notes a minute
    int meterTop = 4;
    int meterBottom = 4;
    int bars = 0;
    double swing = 0.5;  // share of a beat taken by its first eighth
    std::vector<ScoreInstrument> instruments;
    std::vector<ScoreNote> notes;

    double BarBeats() const;
    double LengthBeats() const;
    double LengthSeconds() const;
    // Seconds from the loop start, with the swing applied.
    double SecondsAt(double beat) const;
};

struct ScoreParseResult {
    std::optional<MusicScore> score;
    int errorLine = 0;
    std::string error;
};

ScoreParseResult ParseScore(std::string_view text);

}  // namespace cc
