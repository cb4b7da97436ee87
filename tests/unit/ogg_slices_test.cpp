/*
 * Decodes a short stereo Ogg Vorbis tone in pieces and checks that the size of the pieces never
 * shows in the result. A decoder takes the bytes of a whole file, is called until its state leaves
 * Decoding, and then hands over its clip once. The tests compare the sound with the sines it was
 * made from, sliced decoding with decoding in one call, and damaged files with the failure they
 * must end in.
 */
#include "platform/ogg_slices.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace cc {
namespace {

// One second at 44.1 kHz: 440 Hz on the left, 660 Hz on the right, each at 16000 of 32767,
// written with WriteWav and encoded with `oggenc -q 2`.
const std::filesystem::path kTone =
    std::filesystem::path(CATCROWD_TEST_FIXTURES) / "audio" / "tone_440_660_stereo.ogg";
// Counted in frames, one sample for each channel, so the decoded clip holds twice as many samples.
constexpr std::size_t kToneFrames = 44100;

// If the fixture cannot be opened this gives no bytes, and the decoder then fails with an error
// that the assertions print.
std::vector<std::uint8_t> ToneBytes() {
    std::ifstream in(kTone, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The root-mean-square difference between one channel and the sine it was encoded from, as a
// share of full scale.
double ChannelError(const ClipData& clip, int channel, double hertz) {
    // Expects interleaved stereo, which is why the frame count is half the number of samples. The
    // sine starts at phase 0, so frames lost or added at the start would raise the error as well.
    double sum = 0.0;
    const std::size_t frames = clip.samples.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / clip.sampleRate;
        const double expected = 16000.0 * std::sin(2.0 * M_PI * hertz * t);
        const double difference =
            clip.samples[i * 2 + static_cast<std::size_t>(channel)] - expected;
        sum += difference * difference;
    }
    return std::sqrt(sum / static_cast<double>(frames)) / 32768.0;
}

// The reference for the sliced runs. The limit is ten times the length, so one call reaches the
// end. A failed decode gives an empty clip, and comparing two empty clips would prove nothing, so
// callers should check the size or the state.
ClipData DecodeInOneGo() {
    OggSliceDecoder decoder(ToneBytes(), "tone");
    EXPECT_EQ(decoder.Decode(10 * kToneFrames), OggSliceDecoder::Status::Done) << decoder.Error();
    return decoder.TakeClip().value_or(ClipData{});
}

TEST(OggSliceDecoderTest, DecodesTheWholeFileInOneGoToTheToneItWasMadeFrom) {
    OggSliceDecoder decoder(ToneBytes(), "tone");
    // The stream's headers are read on construction, so the length is known before any frame is
    // decoded.
    ASSERT_EQ(decoder.State(), OggSliceDecoder::Status::Decoding) << decoder.Error();
    EXPECT_EQ(decoder.FramesInStream(), kToneFrames);
    EXPECT_EQ(decoder.Decode(10 * kToneFrames), OggSliceDecoder::Status::Done) << decoder.Error();
    EXPECT_EQ(decoder.FramesDecoded(), kToneFrames);
    const std::optional<ClipData> clip = decoder.TakeClip();
    ASSERT_TRUE(clip.has_value());
    EXPECT_TRUE(clip->IsValid());
    EXPECT_EQ(clip->sampleRate, 44100);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->samples.size(), kToneFrames * 2);
    EXPECT_DOUBLE_EQ(clip->LengthSeconds(), 1.0);
    // Lossy, but close to each channel's own tone (the other channel's is far off).
    EXPECT_LT(ChannelError(*clip, 0, 440.0), 0.02);
    // An error of 0.02 is about 655 steps of the 16-bit range.
    EXPECT_LT(ChannelError(*clip, 1, 660.0), 0.02);
    // Two different tones of amplitude 16000 differ by about 16000 in root mean square, a share of
    // 0.49, so swapped channels could not pass.
    EXPECT_GT(ChannelError(*clip, 0, 660.0), 0.2);
    EXPECT_FALSE(decoder.TakeClip().has_value()) << "the clip is given once";
    // Asking again after the end is harmless: the state stays Done, even with the clip gone.
    EXPECT_EQ(decoder.Decode(100), OggSliceDecoder::Status::Done);
}

TEST(OggSliceDecoderTest, SlicesOfAnySizeGiveTheSameSamplesAsOneGo) {
    const ClipData whole = DecodeInOneGo();
    ASSERT_EQ(whole.samples.size(), kToneFrames * 2);
    // From single frames to the whole stream; 44099 leaves one last frame for a second call.
    for (const std::size_t slice : {std::size_t{1}, std::size_t{7}, std::size_t{1000},
                                    std::size_t{2048}, kToneFrames - 1, kToneFrames}) {
        SCOPED_TRACE("slices of " + std::to_string(slice) + " frames");
        OggSliceDecoder decoder(ToneBytes(), "tone");
        std::size_t calls = 0;
        // The bound on calls ends the loop if the decoder stops advancing. Slices of one frame
        // need exactly 44100 calls, which still fits.
        while (decoder.State() == OggSliceDecoder::Status::Decoding && calls <= kToneFrames) {
            const std::size_t before = decoder.FramesDecoded();
            decoder.Decode(slice);
            EXPECT_LE(decoder.FramesDecoded() - before, slice);
            ++calls;
        }
        ASSERT_EQ(decoder.State(), OggSliceDecoder::Status::Done) << decoder.Error();
        // The length divided by the slice, rounded up: slices of 1000 take 45 calls, the last
        // giving 100 frames. This holds only if each earlier call fills its slice and the call
        // that gives the last frame also reports Done.
        EXPECT_EQ(calls, (kToneFrames + slice - 1) / slice);
        const std::optional<ClipData> clip = decoder.TakeClip();
        ASSERT_TRUE(clip.has_value());
        EXPECT_EQ(clip->sampleRate, whole.sampleRate);
        EXPECT_EQ(clip->channels, whole.channels);
        EXPECT_TRUE(clip->samples == whole.samples);
    }
}

TEST(OggSliceDecoderTest, ASpentTimeBudgetStillDecodesASliceEveryCall) {
    const ClipData whole = DecodeInOneGo();
    OggSliceDecoder decoder(ToneBytes(), "tone");
    std::size_t calls = 0;
    while (decoder.State() == OggSliceDecoder::Status::Decoding && calls <= kToneFrames) {
        const std::size_t before = decoder.FramesDecoded();
        // With no time at all a call must still move forward; otherwise a caller with a tight
        // budget would wait forever.
        decoder.DecodeFor(std::chrono::nanoseconds(0));
        EXPECT_GT(decoder.FramesDecoded(), before);
        ++calls;
    }
    ASSERT_EQ(decoder.State(), OggSliceDecoder::Status::Done) << decoder.Error();
    // More than one call shows that the budget is obeyed and the rest is left for later.
    EXPECT_GT(calls, 1u);
    const std::optional<ClipData> clip = decoder.TakeClip();
    ASSERT_TRUE(clip.has_value());
    EXPECT_TRUE(clip->samples == whole.samples);
}

TEST(OggSliceDecoderTest, ABrokenFileFailsWithItsNameAndGivesNoClip) {
    const std::vector<std::uint8_t> tone = ToneBytes();
    // Keeps the cuts below inside the file and well apart from each other.
    ASSERT_GT(tone.size(), 1000u);
    const auto cut = [&](std::size_t size) {
        return std::vector<std::uint8_t>(tone.begin(), tone.begin() + static_cast<long>(size));
    };
    std::vector<std::uint8_t> flipped = tone;
    // One bit in the middle of the file. Each Ogg page carries a checksum, so the change can be
    // noticed even where the data would still decode.
    flipped[tone.size() / 2] ^= 0x10;
    std::vector<std::uint8_t> trailing = tone;
    trailing.push_back(0);
    const std::string riff = "RIFF0000WAVEfmt ";
    const std::string_view text(reinterpret_cast<const char*>(tone.data()), tone.size());
    // Each Ogg page starts with these four letters. Cutting at the last one leaves only complete
    // pages, so the loss shows only in the missing end of the stream.
    const std::size_t lastPage = text.rfind("OggS");
    ASSERT_GT(lastPage, 0u);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"not Ogg", std::vector<std::uint8_t>(riff.begin(), riff.end())},
        {"a page header cut short", cut(20)},
        {"whole pages but not the last", cut(lastPage)},
        {"cut in half", cut(tone.size() / 2)},
        {"one byte short", cut(tone.size() - 1)},
        {"one bit changed", flipped},
        {"a byte after its end", trailing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OggSliceDecoder decoder(c.bytes, "broken.ogg");
        // Some damage shows on construction and some only while decoding, so the loop runs until
        // the state changes. One call covers the whole tone; the bound of 100 is there for a
        // decoder that never settles.
        for (int i = 0; i < 100 && decoder.State() == OggSliceDecoder::Status::Decoding; ++i) {
            decoder.Decode(kToneFrames);
        }
        EXPECT_EQ(decoder.State(), OggSliceDecoder::Status::Failed);
        EXPECT_NE(decoder.Error().find("broken.ogg"), std::string::npos) << decoder.Error();
        // Even when frames were decoded before the damage was met, no partial clip is handed out.
        EXPECT_FALSE(decoder.TakeClip().has_value());
    }
}

TEST(OggSliceDecoderTest, AFileThatCannotBeReadFailsAtOnce) {
    const std::filesystem::path missing = kTone.parent_path() / "no_such_file.ogg";
    OggSliceDecoder decoder = OggSliceDecoder::FromFile(missing);
    EXPECT_EQ(decoder.State(), OggSliceDecoder::Status::Failed);
    EXPECT_NE(decoder.Error().find(missing.string()), std::string::npos) << decoder.Error();
    // Failure is final: decoding again reports Failed and does not start over.
    EXPECT_EQ(decoder.Decode(kToneFrames), OggSliceDecoder::Status::Failed);
    EXPECT_FALSE(decoder.TakeClip().has_value());

    OggSliceDecoder read = OggSliceDecoder::FromFile(kTone);
    // Ten seconds is ample for a one-second tone, so a single call finishes it. This shows that
    // FromFile also works for a file that exists.
    EXPECT_EQ(read.DecodeFor(std::chrono::seconds(10)), OggSliceDecoder::Status::Done)
        << read.Error();
    EXPECT_EQ(read.FramesDecoded(), kToneFrames);
}

}  // namespace
}  // namespace cc
