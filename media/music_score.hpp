#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.hpp"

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

// TimGM6mb.sf2 in the system soundfont folder if present, else any soundfont there.
std::optional<std::string> FindSoundFont(
    const std::filesystem::path& folder = "/usr/share/sounds/sf2");

// Stereo PCM of exactly one loop; the tail that rings past the loop end is folded onto its
// start so the loop joins without a gap. Every loop is brought to about the same loudness,
// with peaks at most 0.9 of full scale.
std::optional<ClipData> RenderScore(const MusicScore& score, const std::string& soundFont);

bool WriteWav(const std::filesystem::path& path, const ClipData& clip);
std::optional<ClipData> ReadWav(const std::filesystem::path& path);

enum class MusicOrigin { Rendered, Cache, Silence };

struct MusicRender {
    ClipData clip;
    MusicOrigin origin = MusicOrigin::Silence;
};

// Rendered loops kept as WAV files, keyed by the score text and the soundfont.
class MusicCache {
public:
    MusicCache(std::filesystem::path folder, std::optional<std::string> soundFont);

    // `name` only prefixes the file name and must be letters, digits and '_'. Bad scores, a
    // missing soundfont or a failed render give silence of the score's length (1 s when the
    // score is unreadable) and a log line.
    MusicRender Render(const std::string& name, std::string_view scoreText) const;
    std::filesystem::path FileFor(const std::string& name, std::string_view scoreText) const;
    const std::optional<std::string>& SoundFont() const { return soundFont_; }

private:
    void RemoveStaleFiles(const std::string& name, const std::filesystem::path& keep) const;

    std::filesystem::path folder_;
    std::optional<std::string> soundFont_;
};

}  // namespace cc
