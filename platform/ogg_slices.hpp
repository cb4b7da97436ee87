#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.hpp"

struct stb_vorbis;

namespace cc {

// Decodes an Ogg Vorbis file a slice at a time, so that a long clip need not hold its thread for
// the whole of it. The file is checked whole before the first slice: every page complete, its
// checksum right, the last one marked as the stream's end, so a truncated or damaged file fails
// instead of playing a part.
class OggSliceDecoder {
public:
    enum class Status { Decoding, Done, Failed };

    // `name` is what the error messages call the file.
    OggSliceDecoder(std::vector<std::uint8_t> bytes, std::string name);
    // A file that cannot be read fails at once.
    static OggSliceDecoder FromFile(const std::filesystem::path& path);
    ~OggSliceDecoder();
    OggSliceDecoder(OggSliceDecoder&& other) noexcept;
    OggSliceDecoder& operator=(OggSliceDecoder&&) = delete;

    // Decodes up to `maxFrames` more sample frames (one sample of every channel).
    Status Decode(std::size_t maxFrames);
    // Decodes slices until `budget` has passed on the steady clock, at least one.
    Status DecodeFor(std::chrono::steady_clock::duration budget);

    Status State() const { return status_; }
    // Why it failed, naming the file; empty otherwise.
    const std::string& Error() const { return error_; }
    std::size_t FramesDecoded() const;
    // The frames the stream says it holds, known once it opened.
    std::optional<std::size_t> FramesInStream() const { return framesInStream_; }
    // The whole clip once done, once; nothing before or after failing.
    std::optional<ClipData> TakeClip();

private:
    void Fail(const std::string& why);
    void Finish();

    std::string name_;
    std::vector<std::uint8_t> bytes_;
    stb_vorbis* stream_ = nullptr;
    Status status_ = Status::Decoding;
    std::string error_;
    std::optional<std::size_t> framesInStream_;
    ClipData clip_;
    bool taken_ = false;
};

}  // namespace cc
