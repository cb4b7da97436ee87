#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/audio.hpp"
#include "platform/music_score.hpp"

namespace cc {

// TimGM6mb.sf2 in the system soundfont folder if present, else any soundfont there.
std::optional<std::string> FindSoundFont(
    const std::filesystem::path& folder = "/usr/share/sounds/sf2");

// Stereo PCM of exactly one loop; the tail that rings past the loop end is folded onto its
// start so the loop joins without a gap. Every loop is brought to about the same loudness,
// with peaks at most 0.9 of full scale.
std::optional<ClipData> RenderScore(const MusicScore& score, const std::string& soundFont);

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
