/*
 * Converts clips to and from 16-bit PCM WAV bytes. WriteWav saves the image that WavImage builds,
 * and IsWholeWav later compares a file with that exact 44-byte layout. ReadWav accepts more: it
 * walks the chunks, so files with other chunks around the format and the samples load too. Numbers
 * are put together byte by byte, low byte first, so the result does not depend on the machine's
 * byte order.
 */
#include "platform/wav_file.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace cc {

namespace {

constexpr std::size_t kHeaderBytes = 44;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>((v >> shift) & 0xff));
    }
}

void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// The caller must make sure that all the bytes lie inside the view, and may ask for four at most.
// The bytes 10 27 read as 0x2710, which is 10000.
uint32_t GetLe(std::string_view in, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)]))
                 << (8 * i);
    }
    return value;
}

}  // namespace

std::vector<std::uint8_t> WavImage(const ClipData& clip) {
    const auto dataBytes = static_cast<std::uint32_t>(clip.samples.size() * sizeof(std::int16_t));
    const auto channels = static_cast<std::uint16_t>(clip.channels);
    const auto rate = static_cast<std::uint32_t>(clip.sampleRate);
    std::vector<std::uint8_t> out;
    out.reserve(kHeaderBytes + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36, plus the samples.
    PutU32(out, 36 + dataBytes);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, channels);
    PutU32(out, rate);
    // Bytes per second, then bytes per frame: 44100 Hz in stereo gives 176400 and 4.
    PutU32(out, rate * channels * 2);
    PutU16(out, static_cast<std::uint16_t>(channels * 2));
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    const size_t header = out.size();
    out.resize(header + dataBytes);
    // Taken after the resize, which may move the buffer.
    std::uint8_t* data = out.data() + header;
    for (const std::int16_t sample : clip.samples) {
        const auto v = static_cast<std::uint16_t>(sample);
        *data++ = static_cast<std::uint8_t>(v & 0xff);
        *data++ = static_cast<std::uint8_t>(v >> 8);
    }
    return out;
}

bool WriteWav(const std::filesystem::path& path, const ClipData& clip) {
    // Refused before the file is opened, since opening truncates what is already there.
    if (!clip.IsValid()) {
        return false;
    }
    const std::vector<std::uint8_t> image = WavImage(clip);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    // A failed open leaves the stream in a failed state and the write without effect, so the open
    // needs no check of its own.
    return static_cast<bool>(out);
}

std::optional<ClipData> ReadWav(const std::filesystem::path& path) {
    constexpr std::uintmax_t kMaxBytes = 256u << 20;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Bounds the size before the whole file is read into memory; the limit is 256 MiB.
    if (error || size < 44 || size > kMaxBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields no bytes and fails the size comparison. Passing it also
    // guarantees the 44 bytes that the tag checks rely on.
    if (bytes.size() != size || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    std::optional<ClipData> clip;
    bool haveFormat = false;
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string_view tag(bytes.data() + at, 4);
        const size_t length = GetLe(bytes, at + 4, 4);
        const size_t body = at + 8;
        // The loop condition keeps body within the file, so this subtraction cannot wrap, whereas
        // adding a huge length to body could where size_t is 32 bits.
        if (length > bytes.size() - body) {
            return std::nullopt;
        }
        if (tag == "fmt " && length >= 16) {
            const uint32_t format = GetLe(bytes, body, 2);
            const uint32_t channels = GetLe(bytes, body + 2, 2);
            const uint32_t rate = GetLe(bytes, body + 4, 4);
            const uint32_t bits = GetLe(bytes, body + 14, 2);
            if (format != 1 || bits != 16 || channels < 1 || channels > 8 || rate < 8000 ||
                rate > 192000) {
                return std::nullopt;
            }
            clip.emplace();
            clip->channels = static_cast<int>(channels);
            clip->sampleRate = static_cast<int>(rate);
            // Samples that come before the format are skipped like an unknown chunk, because the
            // channel count is needed to check them.
            haveFormat = true;
        } else if (tag == "data" && haveFormat) {
            // The data must hold whole frames: in stereo a frame is 4 bytes, so a length of 10 is
            // refused.
            if (length % (2 * static_cast<size_t>(clip->channels)) != 0) {
                return std::nullopt;
            }
            clip->samples.resize(length / 2);
            for (size_t i = 0; i < clip->samples.size(); ++i) {
                clip->samples[i] = static_cast<int16_t>(GetLe(bytes, body + 2 * i, 2));
            }
            return clip->IsValid() ? clip : std::nullopt;
        }
        // Chunks are padded to an even length, so one of 5 bytes takes up 6. If the pad byte is
        // missing at the end of the file, the loop simply ends.
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

bool IsWholeWav(const std::filesystem::path& path, int channels, int sampleRate,
                std::size_t samples) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // The count covers all channels together: 1000 stereo frames are 2000 samples, so the file
    // must have 4044 bytes.
    if (error || size != kHeaderBytes + samples * 2) {
        return false;
    }
    std::string header(kHeaderBytes, '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in.read(header.data(), static_cast<std::streamsize>(kHeaderBytes))) {
        return false;
    }
    const std::string_view h = header;
    // The fixed offsets hold only for a header laid out as WavImage does it; a valid WAV with
    // another chunk before the samples gives false.
    return h.substr(0, 4) == "RIFF" && h.substr(8, 8) == "WAVEfmt " && GetLe(h, 16, 4) == 16 &&
           GetLe(h, 20, 2) == 1 && GetLe(h, 22, 2) == static_cast<std::uint32_t>(channels) &&
           GetLe(h, 24, 4) == static_cast<std::uint32_t>(sampleRate) && GetLe(h, 34, 2) == 16 &&
           h.substr(36, 4) == "data" && GetLe(h, 40, 4) == samples * 2;
}

}  // namespace cc
