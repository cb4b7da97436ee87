/*
 * Turns Ogg Vorbis bytes held in memory into one clip of interleaved 16-bit samples, a bounded
 * number of frames at a time. The constructor checks the pages, opens the decoder on those same
 * bytes and reserves room for the clip. Decode then appends to the clip until the stream gives
 * out, and Finish compares the total with the length the stream named. A stream is open just while
 * the status is Decoding: Finish and Fail both close it, and a move hands it over.
 */
#include "platform/ogg_slices.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/stb_vorbis.hpp"

namespace cc {

namespace {

// Every page starts so: the pattern, then the format's version, 0.
constexpr std::string_view kCapturePattern("OggS\0", 5);
// The fixed part of a page header. Its last byte, at offset 26, counts the entries of the segment
// table that follows it.
constexpr std::size_t kPageHeaderBytes = 27;
constexpr std::size_t kChecksumAt = 22;
constexpr std::uint8_t kLastPageFlag = 0x04;
// A slice's frames between two looks at the clock: a small part of a millisecond.
constexpr std::size_t kFramesBetweenClockReads = 2048;
// Longer than any loop; a stream naming more is damaged, and would not fit the browser's memory.
constexpr std::size_t kMaxFrames = std::size_t{20} * 60 * 48000;

// Entry i is the remainder of the byte i on its own, worked from the highest bit down. For i = 1
// the value starts at 0x01000000, seven shifts bring it to 0x80000000, and the eighth drops that
// bit and leaves 0x04c11db7.
constexpr std::array<std::uint32_t, 256> MakeChecksumTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x80000000u) != 0 ? (value << 1) ^ 0x04c11db7u : value << 1;
        }
        table[i] = value;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kChecksumTable = MakeChecksumTable();

// The checksum's own four bytes count as zero, since the stored value was worked out before it was
// put there.
std::uint32_t PageChecksum(const std::uint8_t* page, std::size_t size) {
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const bool inField = i >= kChecksumAt && i < kChecksumAt + 4;
        const std::uint8_t byte = inField ? 0 : page[i];
        // The top byte of the running value, mixed with the new byte, picks the table entry; this
        // does the work of eight single-bit steps.
        crc = (crc << 8) ^ kChecksumTable[((crc >> 24) ^ byte) & 0xff];
    }
    return crc;
}

// Puts the low byte first whatever the machine's own byte order. Each byte is widened before its
// shift, because a byte of 0x80 or more shifted by 24 as a plain int would reach the sign bit.
std::uint32_t ReadLe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// Why the bytes are not whole Ogg pages that end the stream; nothing when they are.
std::optional<std::string> PageProblem(const std::vector<std::uint8_t>& bytes) {
    // At the top of each round `at` is the start of a page. It grows by at least the 27 header
    // bytes, so the loop ends.
    std::size_t at = 0;
    bool ended = false;
    while (at < bytes.size()) {
        const std::uint8_t* page = bytes.data() + at;
        const std::size_t left = bytes.size() - at;
        if (ended) {
            return "has bytes after the stream's last page";
        }
        // Compares no more bytes than are left, so a file cut inside the pattern is called
        // truncated, not damaged: a rest of "Ogg" passes here and fails the header length test
        // below.
        const std::size_t shown = std::min(left, kCapturePattern.size());
        if (std::string_view(reinterpret_cast<const char*>(page), shown) !=
            kCapturePattern.substr(0, shown)) {
            return at == 0 ? "is not an Ogg file" : "has a damaged page";
        }
        if (left < kPageHeaderBytes) {
            return "is truncated (a page header is cut short)";
        }
        const std::size_t segments = page[26];
        if (left < kPageHeaderBytes + segments) {
            return "is truncated (a page header is cut short)";
        }
        // A page is its header, its segment table and the sum of that table's entries. Two
        // segments of 255 and 10 bytes give 27 + 2 + 265 = 294.
        std::size_t size = kPageHeaderBytes + segments;
        for (std::size_t i = 0; i < segments; ++i) {
            size += page[kPageHeaderBytes + i];
        }
        if (left < size) {
            return "is truncated (its last page is cut short)";
        }
        // Reads the whole page, so it has to come after the length test above.
        if (PageChecksum(page, size) != ReadLe32(page + kChecksumAt)) {
            return "has a damaged page (its checksum is wrong)";
        }
        ended = (page[5] & kLastPageFlag) != 0;
        at += size;
    }
    if (!ended) {
        return bytes.empty() ? "is empty" : "is truncated (no page ends the stream)";
    }
    return std::nullopt;
}

// Gives nothing for a file longer than INT_MAX, as the decoder takes its length as an int. A read
// that comes up short also gives nothing, so the buffer never goes on with a tail of zeros.
std::optional<std::vector<std::uint8_t>> ReadBytes(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    std::ifstream in(path, std::ios::binary);
    if (error || !in || size > static_cast<std::uintmax_t>(INT_MAX)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

OggSliceDecoder::OggSliceDecoder(std::vector<std::uint8_t> bytes, std::string name)
    : name_(std::move(name)), bytes_(std::move(bytes)) {
    if (const std::optional<std::string> problem = PageProblem(bytes_)) {
        Fail(*problem);
        return;
    }
    // Repeats the limit of ReadBytes for callers that hand over bytes of their own; the cast to
    // int below relies on it.
    if (bytes_.size() > static_cast<std::size_t>(INT_MAX)) {
        Fail("is too large");
        return;
    }
    int error = 0;
    stream_ =
        stb_vorbis_open_memory(bytes_.data(), static_cast<int>(bytes_.size()), &error, nullptr);
    if (stream_ == nullptr) {
        Fail("is not Ogg Vorbis the decoder can read (error " + std::to_string(error) + ")");
        return;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(stream_);
    clip_.sampleRate = static_cast<int>(info.sample_rate);
    clip_.channels = info.channels;
    if (!clip_.IsValid()) {
        Fail("has a sample format the mixer cannot play (" + std::to_string(info.channels) +
             " channels at " + std::to_string(info.sample_rate) + " Hz)");
        return;
    }
    const unsigned int frames = stb_vorbis_stream_length_in_samples(stream_);
    if (frames > kMaxFrames) {
        Fail("names more sample frames than any clip holds (" + std::to_string(frames) + ")");
        return;
    }
    // A length of zero leaves framesInStream_ unset, and Finish then has no total to compare with.
    if (frames > 0) {
        framesInStream_ = frames;
        // Room for the whole clip at once, so that slices within the named length append without
        // moving the samples: 48000 stereo frames take 96000 samples.
        clip_.samples.reserve(std::size_t{frames} * static_cast<std::size_t>(clip_.channels));
    }
}

OggSliceDecoder OggSliceDecoder::FromFile(const std::filesystem::path& path) {
    std::optional<std::vector<std::uint8_t>> bytes = ReadBytes(path);
    if (!bytes) {
        // With no bytes the constructor fails with "is empty"; the next line replaces that message
        // with the real reason.
        OggSliceDecoder unread({}, path.string());
        unread.error_ = path.string() + " cannot be read";
        return unread;
    }
    return OggSliceDecoder(std::move(*bytes), path.string());
}

OggSliceDecoder::~OggSliceDecoder() {
    if (stream_ != nullptr) {
        stb_vorbis_close(stream_);
    }
}

// The stream points into the bytes, whose buffer a move keeps where it is.
OggSliceDecoder::OggSliceDecoder(OggSliceDecoder&& other) noexcept
    : name_(std::move(other.name_)),
      bytes_(std::move(other.bytes_)),
      stream_(std::exchange(other.stream_, nullptr)),
      status_(other.status_),
      error_(std::move(other.error_)),
      framesInStream_(other.framesInStream_),
      clip_(std::move(other.clip_)),
      taken_(other.taken_) {
    // Makes Decode on the moved-from object return at once instead of using its null stream.
    other.status_ = Status::Failed;
}

OggSliceDecoder::Status OggSliceDecoder::Decode(std::size_t maxFrames) {
    if (status_ != Status::Decoding || maxFrames == 0) {
        return status_;
    }
    const auto channels = static_cast<std::size_t>(clip_.channels);
    // The least of what the caller asks for, what the clip may still take, and what keeps the
    // sample count below within an int: for two channels, 1073741823 frames.
    const std::size_t frames = std::min(
        {maxFrames, kMaxFrames - FramesDecoded(), static_cast<std::size_t>(INT_MAX) / channels});
    const std::size_t before = clip_.samples.size();
    // Grows the clip for the full request, lets the decoder write straight into it, then cuts it
    // back to what came.
    clip_.samples.resize(before + frames * channels);
    const int got = stb_vorbis_get_samples_short_interleaved(stream_, clip_.channels,
                                                             clip_.samples.data() + before,
                                                             static_cast<int>(frames * channels));
    const auto gotFrames = static_cast<std::size_t>(std::max(got, 0));
    clip_.samples.resize(before + gotFrames * channels);
    // The decoder gives fewer frames than asked for only at the stream's end.
    if (gotFrames < frames || FramesDecoded() == framesInStream_) {
        // Meeting the named length also finishes, without another call that finds nothing: 4096
        // frames in slices of 2048 end on the second call.
        Finish();
    }
    return status_;
}

// The clock is read between slices, so the budget can be overrun by the time of one slice. A
// budget of zero still decodes one, so repeated calls make progress.
OggSliceDecoder::Status OggSliceDecoder::DecodeFor(std::chrono::steady_clock::duration budget) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    do {
        Decode(kFramesBetweenClockReads);
    } while (status_ == Status::Decoding && std::chrono::steady_clock::now() < deadline);
    return status_;
}

std::size_t OggSliceDecoder::FramesDecoded() const {
    // The lower bound of 1 keeps the division defined for a clip with no channels.
    return clip_.samples.size() / static_cast<std::size_t>(std::max(clip_.channels, 1));
}

std::optional<ClipData> OggSliceDecoder::TakeClip() {
    if (status_ != Status::Done || taken_) {
        return std::nullopt;
    }
    taken_ = true;
    return std::exchange(clip_, {});
}

// Drops the samples decoded so far, so that a failed file leaves no partial sound behind.
void OggSliceDecoder::Fail(const std::string& why) {
    status_ = Status::Failed;
    error_ = name_ + " " + why;
    clip_.samples = {};
    if (stream_ != nullptr) {
        stb_vorbis_close(stream_);
        stream_ = nullptr;
    }
}

void OggSliceDecoder::Finish() {
    const std::size_t decoded = FramesDecoded();
    if (decoded == 0) {
        Fail("holds no sound");
        return;
    }
    // Catches a stream that stops early though its pages passed the check: 47000 frames decoded
    // where 48000 were named is a failure.
    if (framesInStream_ && decoded != *framesInStream_) {
        Fail("decodes to " + std::to_string(decoded) + " sample frames, not the " +
             std::to_string(*framesInStream_) + " its last page names");
        return;
    }
    status_ = Status::Done;
    stb_vorbis_close(stream_);
    stream_ = nullptr;
}

}  // namespace cc
