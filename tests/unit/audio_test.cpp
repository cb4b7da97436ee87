/*
 * Tests audio playback at three levels. Most channel tests use an output without a device, where
 * playing, position and end are worked out from a clock variable that the test moves by hand.
 * Channels are never handed an output; they work with the current one, so an AudioOutput must be
 * alive while they are used. Other tests cover clip data, registration and which output is
 * current, and the last group opens SDL's dummy driver to check the voices behind the channels.
 */
#include "platform/audio.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/log.hpp"

namespace cc {
namespace {

// Counts lines and not occurrences within a line. The history is not cleared in these tests, so a
// clip name whose exact count is checked should be used by one test only.
int LogLinesContaining(std::string_view text) {
    int count = 0;
    for (const auto& line : LogHistory()) {
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

// Samples are interleaved and their number is always a whole count of frames: Tone(0.25, 8000, 2)
// has 2000 frames and 4000 samples.
ClipData Tone(double seconds, int rate = 8000, int channels = 1) {
    ClipData clip;
    clip.sampleRate = rate;
    clip.channels = channels;
    const auto frames = static_cast<size_t>(seconds * rate);
    clip.samples.resize(frames * static_cast<size_t>(channels));
    for (size_t i = 0; i < clip.samples.size(); ++i) {
        clip.samples[i] =
            static_cast<std::int16_t>(8000.0 * std::sin(0.05 * static_cast<double>(i)));
    }
    return clip;
}

// A silent output on a clock that the test moves.
class AudioChannelTest : public ::testing::Test {
protected:
    void SetUp() override {
        output.SetTimeSource([this] { return now; });
        // Only a length is given, without samples. That is enough here, because the end of a clip
        // follows from its length and the clock.
        output.RegisterClip("sounds/tap", 0.5);
        output.RegisterClip("sounds/music", 2.0);
    }

    AudioChannel Channel(const std::string& clip, bool loop = false) {
        AudioChannel channel;
        channel.SetClip(clip);
        channel.SetLoop(loop);
        return channel;
    }

    // Starts away from zero, so a position has to be measured from the moment of Play; the bare
    // clock value would read 100.
    double now = 100.0;
    AudioOutput output;
};

TEST_F(AudioChannelTest, OneShotStopsPlayingWhenItsLengthHasPassed) {
    AudioChannel channel = Channel("sounds/tap");
    EXPECT_FALSE(channel.IsPlaying());
    channel.Play();
    EXPECT_TRUE(channel.IsPlaying());
    now += 0.25;
    EXPECT_TRUE(channel.IsPlaying());
    EXPECT_NEAR(channel.Position(), 0.25, 1e-9);
    // Now at 0.4999 s of 0.5. The next step reaches the length itself, which already counts as
    // ended, and the position falls back to 0.
    now += 0.2499;
    EXPECT_TRUE(channel.IsPlaying());
    now += 0.0001;
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_EQ(channel.Position(), 0.0);
    now += 10.0;
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, LoopGoesOnPastItsLength) {
    AudioChannel channel = Channel("sounds/music", true);
    channel.Play();
    now += 7.5;
    EXPECT_TRUE(channel.IsPlaying());
    // 7.5 s is three passes of 2 s and 1.5 s into the fourth.
    EXPECT_NEAR(channel.Position(), 1.5, 1e-9);
}

TEST_F(AudioChannelTest, PlayRestartsFromTheStart) {
    AudioChannel channel = Channel("sounds/tap");
    channel.Play();
    now += 0.4;
    channel.Play();
    EXPECT_NEAR(channel.Position(), 0.0, 1e-9);
    // 0.8 s after the first Play but only 0.4 s after the second, which is the one that counts.
    // Another 0.1 s completes the 0.5 s.
    now += 0.4;
    EXPECT_TRUE(channel.IsPlaying());
    now += 0.1;
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, StopEndsPlayingAndPlayStartsAgain) {
    AudioChannel channel = Channel("sounds/music", true);
    channel.Play();
    now += 0.7;
    channel.Stop();
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_FALSE(channel.IsPaused());
    EXPECT_EQ(channel.Position(), 0.0);
    now += 1.0;
    channel.Play();
    EXPECT_TRUE(channel.IsPlaying());
    EXPECT_NEAR(channel.Position(), 0.0, 1e-9);
}

TEST_F(AudioChannelTest, PauseHoldsThePlaceUntilUnpaused) {
    AudioChannel channel = Channel("sounds/tap");
    channel.Play();
    now += 0.2;
    channel.Pause();
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_TRUE(channel.IsPaused());
    // The pause does not use up any of the clip: 0.2 s were played and 0.3 s are left. After
    // UnPause, 0.29 s is still inside and 0.31 s is past the end.
    now += 5.0;
    EXPECT_NEAR(channel.Position(), 0.2, 1e-9);
    channel.UnPause();
    EXPECT_TRUE(channel.IsPlaying());
    now += 0.29;
    EXPECT_TRUE(channel.IsPlaying());
    now += 0.02;
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, PauseAfterTheEndOrWhenStoppedDoesNothing) {
    AudioChannel channel = Channel("sounds/tap");
    channel.Pause();
    EXPECT_FALSE(channel.IsPaused());
    channel.Play();
    now += 1.0;
    // The clip ended 0.5 s ago, so there is nothing to hold. Were the channel marked as paused
    // here, the UnPause below could bring an ended sound back.
    channel.Pause();
    EXPECT_FALSE(channel.IsPaused());
    channel.UnPause();
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, PlayWhilePausedStartsFromTheStart) {
    AudioChannel channel = Channel("sounds/tap");
    channel.Play();
    now += 0.3;
    channel.Pause();
    channel.Play();
    EXPECT_FALSE(channel.IsPaused());
    EXPECT_NEAR(channel.Position(), 0.0, 1e-9);
}

TEST_F(AudioChannelTest, LoopSwitchedOffEndsWithTheCurrentPass) {
    AudioChannel channel = Channel("sounds/music", true);
    channel.Play();
    // Two full passes and 0.5 s of the third. With the loop off the clip must end with this pass,
    // at 6.0 s and not at once, although 4.5 s is far beyond its length: 5.99 s still plays and
    // 6.01 s does not.
    now += 4.5;
    channel.SetLoop(false);
    EXPECT_TRUE(channel.IsPlaying());
    EXPECT_NEAR(channel.Position(), 0.5, 1e-9);
    now += 1.49;
    EXPECT_TRUE(channel.IsPlaying());
    now += 0.02;
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, LoopSwitchedOnKeepsAPlayingClipGoingButDoesNotReviveAnEndedOne) {
    AudioChannel playing = Channel("sounds/tap");
    AudioChannel ended = Channel("sounds/tap");
    playing.Play();
    ended.Play();
    now += 0.6;
    // At 0.6 s the one-shot is over. Folding the elapsed time by the length would give 0.1 s and
    // make it seem to play, so the end must be settled before the loop setting changes.
    ended.SetLoop(true);
    EXPECT_FALSE(ended.IsPlaying());

    playing.Play();
    now += 0.3;
    playing.SetLoop(true);
    now += 3.0;
    EXPECT_TRUE(playing.IsPlaying());
    // 0.3 s as a one-shot and 3.0 s as a loop make 3.3 s since Play, which is 0.3 s into the
    // seventh pass.
    EXPECT_NEAR(playing.Position(), std::fmod(3.3, 0.5), 1e-9);
}

TEST_F(AudioChannelTest, VolumeIsKeptWithinZeroAndOne) {
    const struct {
        float set;
        float read;
    } cases[] = {{0.3f, 0.3f},  {0.0f, 0.0f}, {1.0f, 1.0f},
                 {-0.5f, 0.0f}, {1.7f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        AudioChannel channel;
        channel.SetVolume(c.set);
        EXPECT_FLOAT_EQ(channel.Volume(), c.read) << c.set;
    }
}

TEST_F(AudioChannelTest, VolumeChangesWhilePlayingKeepThePlaying) {
    AudioChannel channel = Channel("sounds/music", true);
    channel.SetVolume(1.0f);
    channel.Play();
    now += 0.3;
    channel.SetVolume(0.3f);
    EXPECT_TRUE(channel.IsPlaying());
    EXPECT_FLOAT_EQ(channel.Volume(), 0.3f);
    EXPECT_NEAR(channel.Position(), 0.3, 1e-9);
}

TEST_F(AudioChannelTest, ChangingTheClipStopsTheChannel) {
    AudioChannel channel = Channel("sounds/music", true);
    channel.Play();
    // Setting the clip that is already set leaves the playing alone; only a different clip stops
    // the channel.
    channel.SetClip("sounds/music");
    EXPECT_TRUE(channel.IsPlaying());
    channel.SetClip("sounds/tap");
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, AChannelWithoutAClipNeverPlays) {
    AudioChannel channel;
    channel.Play();
    EXPECT_FALSE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, ACopyHasTheSettingsButNotThePlaying) {
    AudioChannel channel = Channel("sounds/music", true);
    channel.SetVolume(0.4f);
    channel.Play();
    const AudioChannel copy(channel);
    EXPECT_EQ(copy.Clip(), "sounds/music");
    EXPECT_TRUE(copy.Loop());
    EXPECT_FLOAT_EQ(copy.Volume(), 0.4f);
    EXPECT_FALSE(copy.IsPlaying());
    EXPECT_TRUE(channel.IsPlaying());
}

TEST_F(AudioChannelTest, AnObjectHoldsSeveralChannelsAndItsCopyHasThemStopped) {
    auto object = SceneObject::Create("AudioManager");
    AudioChannel* music = object->Add<AudioChannel>();
    AudioChannel* tap = object->Add<AudioChannel>();
    music->SetClip("sounds/music");
    music->SetLoop(true);
    tap->SetClip("sounds/tap");
    music->Play();
    tap->Play();
    // One second is inside the looping 2 s music and past the end of the 0.5 s tap.
    now += 1.0;
    EXPECT_TRUE(music->IsPlaying());
    EXPECT_FALSE(tap->IsPlaying());
    EXPECT_EQ(object->GetAll<AudioChannel>().size(), 2u);
    // With two channels on the object, the lookup by type name gives the one added first.
    EXPECT_EQ(object->GetByTypeName("AudioChannel"), music);

    CopyMap map;
    const auto copy = object->CloneTree(map);
    const auto copies = copy->GetAll<AudioChannel>();
    ASSERT_EQ(copies.size(), 2u);
    // The clone keeps the order in which the channels were added, so index 0 is the music. It is
    // silent although the original is playing at this moment.
    EXPECT_EQ(copies[0]->Clip(), "sounds/music");
    EXPECT_TRUE(copies[0]->Loop());
    EXPECT_FALSE(copies[0]->IsPlaying());
    EXPECT_EQ(copies[1]->Clip(), "sounds/tap");
}

TEST_F(AudioChannelTest, AnUnknownClipIsASilentSecondLoggedOnce) {
    AudioChannel first = Channel("sounds/nobody_made_this");
    AudioChannel second = Channel("sounds/nobody_made_this");
    first.Play();
    second.Play();
    // Three plays on two channels, yet one log line: the unknown name is remembered by the output
    // and not by each channel. The clock has not moved, so this restart does not shift the end at
    // 1.0 s.
    first.Play();
    EXPECT_EQ(LogLinesContaining("sounds/nobody_made_this"), 1);
    now += 0.99;
    EXPECT_TRUE(first.IsPlaying());
    now += 0.02;
    EXPECT_FALSE(first.IsPlaying());
}

TEST_F(AudioChannelTest, TheProviderIsAskedOnceAndItsLengthCounts) {
    int asked = 0;
    output.SetClipProvider([&](const std::string& path) -> std::optional<ClipData> {
        ++asked;
        if (path == "sounds/cat_voice") {
            return Tone(0.25, 8000, 2);
        }
        return std::nullopt;
    });
    AudioChannel channel = Channel("sounds/cat_voice");
    channel.Play();
    channel.Play();
    // The provider's answer is kept, so the second Play does not ask again. The length comes from
    // the samples: 4000 / 2 channels / 8000 Hz = 0.25 s.
    EXPECT_EQ(asked, 1);
    EXPECT_NEAR(output.ClipLength("sounds/cat_voice"), 0.25, 1e-9);
    now += 0.26;
    EXPECT_FALSE(channel.IsPlaying());
    EXPECT_EQ(LogLinesContaining("sounds/cat_voice"), 0);
}

TEST(ClipData, LengthAndValidity) {
    // A clip without samples is valid and has length 0. 8001 samples cannot be split into stereo
    // frames, and a rate or channel count of 0 is invalid; these must give a length of 0 and not
    // divide by zero.
    const struct {
        int rate;
        int channels;
        size_t samples;
        bool valid;
        double seconds;
    } cases[] = {
        {8000, 1, 8000, true, 1.0},  {8000, 2, 8000, true, 0.5}, {44100, 2, 0, true, 0.0},
        {8000, 2, 8001, false, 0.0}, {0, 1, 100, false, 0.0},    {8000, 0, 100, false, 0.0},
    };
    for (const auto& c : cases) {
        ClipData clip;
        clip.sampleRate = c.rate;
        clip.channels = c.channels;
        clip.samples.assign(c.samples, 0);
        EXPECT_EQ(clip.IsValid(), c.valid) << c.rate << " " << c.channels << " " << c.samples;
        EXPECT_DOUBLE_EQ(clip.LengthSeconds(), c.seconds);
    }
}

TEST(AudioOutput, AnInvalidClipIsRegisteredAsASilentSecond) {
    AudioOutput output;
    ClipData broken;
    broken.channels = 0;
    broken.samples.assign(10, 0);
    output.RegisterClip("sounds/broken", broken);
    EXPECT_TRUE(output.IsRegistered("sounds/broken"));
    // The 10 samples are not used; the name gets the same one-second length as an unknown clip.
    EXPECT_DOUBLE_EQ(output.ClipLength("sounds/broken"), 1.0);
    EXPECT_GE(LogLinesContaining("sounds/broken"), 1);
}

TEST(AudioOutput, HeadlessIsSilentAndKeepsNoVoices) {
    AudioOutput output;
    double now = 0.0;
    output.SetTimeSource([&] { return now; });
    // Open returns whether a device was opened, so a headless output reports false.
    EXPECT_FALSE(output.Open(true));
    EXPECT_FALSE(output.HasDevice());
    output.RegisterClip("sounds/tap", Tone(0.5));
    AudioChannel channel;
    channel.SetClip("sounds/tap");
    channel.Play();
    // The channel plays by the clock alone. Voice id 0 means that no voice in the mixer stands
    // behind it.
    EXPECT_TRUE(channel.IsPlaying());
    EXPECT_EQ(channel.Voice(), 0u);
    EXPECT_EQ(output.ActiveVoiceCount(), 0u);
}

TEST(AudioOutput, TheLatestLiveOutputIsCurrent) {
    AudioOutput outer;
    EXPECT_EQ(&AudioOutput::Current(), &outer);
    {
        // Its end of scope must hand the role back to the outer output, so the live outputs behave
        // like a stack.
        AudioOutput inner;
        EXPECT_EQ(&AudioOutput::Current(), &inner);
    }
    EXPECT_EQ(&AudioOutput::Current(), &outer);
}

// On SDL's dummy driver the mixer runs without speakers, so the voices can be checked.
class AudioDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        output.SetTimeSource([this] { return now; });
        if (!output.Open(false)) {
            GTEST_SKIP() << "SDL's dummy audio driver is not available";
        }
        // Real samples this time, since the mixer needs something to play. 30 s is long enough
        // that the voices do not run out during a test.
        output.RegisterClip("sounds/long", Tone(30.0));
    }
    void TearDown() override {
        output.Close();
        unsetenv("SDL_AUDIODRIVER");
    }

    double now = 0.0;
    AudioOutput output;
};

TEST_F(AudioDeviceTest, VolumeChangesReachThePlayingMixerChannel) {
    AudioChannel channel;
    channel.SetClip("sounds/long");
    channel.SetVolume(1.0f);
    channel.Play();
    ASSERT_NE(channel.Voice(), 0u);
    EXPECT_TRUE(output.VoiceActive(channel.Voice()));
    channel.SetVolume(0.5f);
    const auto volume = output.VoiceVolume(channel.Voice());
    ASSERT_TRUE(volume.has_value());
    // The mixer keeps volume in whole steps from 0 to 128, so a value read back may differ by up
    // to one step.
    EXPECT_NEAR(*volume, 0.5f, 1.0f / 128);
}

TEST_F(AudioDeviceTest, StopAndRestartReleaseTheirVoices) {
    AudioChannel a;
    AudioChannel b;
    a.SetClip("sounds/long");
    b.SetClip("sounds/long");
    a.Play();
    b.Play();
    EXPECT_EQ(output.ActiveVoiceCount(), 2u);
    const VoiceId first = a.Voice();
    // Restarting takes a new voice and retires the old id. The count staying at 2 shows that the
    // old voice was released and not left playing beside the new one.
    a.Play();
    EXPECT_FALSE(output.VoiceActive(first));
    EXPECT_EQ(output.ActiveVoiceCount(), 2u);
    a.Stop();
    b.Stop();
    EXPECT_EQ(output.ActiveVoiceCount(), 0u);
}

TEST_F(AudioDeviceTest, PauseKeepsTheVoiceAndAStaleVoiceIsIgnored) {
    AudioChannel channel;
    channel.SetClip("sounds/long");
    channel.Play();
    const VoiceId voice = channel.Voice();
    channel.Pause();
    EXPECT_TRUE(output.VoiceActive(voice));
    channel.UnPause();
    EXPECT_TRUE(output.VoiceActive(voice));
    channel.Stop();
    AudioChannel other;
    other.SetClip("sounds/long");
    other.Play();
    // The mixer may have given the freed channel to the new voice. An old id must therefore match
    // nothing, or this call would silence the other channel's sound.
    output.StopVoice(voice);
    EXPECT_TRUE(output.VoiceActive(other.Voice()));
}

TEST_F(AudioDeviceTest, ARendererRunsOnlyWhenTheClipIsPlayed) {
    int renders = 0;
    output.RegisterClip("sounds/rendered", 0.5, [&] {
        ++renders;
        return Tone(0.5);
    });
    // The length comes from the registration, so asking for it does not run the renderer. The
    // second Play below reuses what the first one rendered.
    EXPECT_DOUBLE_EQ(output.ClipLength("sounds/rendered"), 0.5);
    EXPECT_EQ(renders, 0);
    AudioChannel channel;
    channel.SetClip("sounds/rendered");
    channel.Play();
    channel.Play();
    EXPECT_EQ(renders, 1);
    EXPECT_NE(channel.Voice(), 0u);
}

}  // namespace
}  // namespace cc
