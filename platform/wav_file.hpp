#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/audio.hpp"

namespace cc {

// 16-bit PCM in a RIFF WAV image: a 44-byte header, then the samples.
std::vector<std::uint8_t> WavImage(const ClipData& clip);
bool WriteWav(const std::filesystem::path& path, const ClipData& clip);
std::optional<ClipData> ReadWav(const std::filesystem::path& path);
// Whether the file is what WriteWav makes of a clip of that form, judged by its header and
// size without reading the samples.
bool IsWholeWav(const std::filesystem::path& path, int channels, int sampleRate,
                std::size_t samples);

}  // namespace cc
