/*
 * Checks where the bytes of a clip live: as samples kept by the AudioOutput, as the mixer's
 * converted copy, or only in a file on disk. SDL's mixer runs on the dummy driver, and the tests
 * compare SampleBytes and MixerBytes with what the mixer itself reports as playing. Clips with a
 * file are made ready on a loader thread, so a test calls FinishLoading before it looks at the
 * result, or holds the file back to see what waiting voices do. The last tests follow rendered
 * music from the SoundLibrary's cache folder into the mixer, and need an installed soundfont.
 */
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/game_sounds.hpp"
#include "platform/audio.hpp"
#include "platform/music_renderer.hpp"
#include "platform/sound_library.hpp"
#include "platform/wav_file.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;

const fs::path kAssets = CATCROWD_SOURCE_ASSETS;

// The sine runs over the sample index and not over frames, so the interleaved channels of a stereo
// clip get different values. Pitch is in radians per sample. Seconds are cut to whole frames
// before the multiplication by channels, so no frame is left incomplete: Tone(1.0, 2) has 88200
// samples.
ClipData Tone(double seconds, int channels = 1, double pitch = 0.05) {
    ClipData clip;
    clip.sampleRate = 44100;
    clip.channels = channels;
    clip.samples.resize(static_cast<size_t>(seconds * 44100.0) * static_cast<size_t>(channels));
    for (size_t i = 0; i < clip.samples.size(); ++i) {
        clip.samples[i] =
            static_cast<std::int16_t>(9000.0 * std::sin(pitch * static_cast<double>(i)));
    }
    return clip;
}

using test::TempFolder;

// The mixer's copy of what plays now on the single busy mixer channel.
std::vector<Uint8> PlayingSamples() {
    // An argument of -1 asks for the number of mixer channels without changing it.
    for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel) {
        if (Mix_Playing(channel) != 0) {
            const Mix_Chunk* chunk = Mix_GetChunk(channel);
            // Copies the bytes out, so the result can still be compared after the voice has been
            // stopped.
            return {chunk->abuf, chunk->abuf + chunk->alen};
        }
    }
    return {};
}

// On SDL's dummy driver the mixer runs without speakers, so its copies can be looked at.
class MixerMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when audio is initialised, so it must be set before Open.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        output.SetTimeSource([this] { return now; });
        if (!output.Open(false)) {
            GTEST_SKIP() << "SDL's dummy audio driver is not available";
        }
    }
    void TearDown() override {
        output.Close();
        unsetenv("SDL_AUDIODRIVER");
    }

    // Clips with a file are made ready on the loader's thread; this waits for them.
    VoiceId Play(const std::string& path, bool loop = false) {
        const VoiceId voice = output.StartVoice(path, 1.0f, loop);
        output.FinishLoading();
        return voice;
    }

    // Stands still unless a test moves it, so by this clock a one-shot does not run out while a
    // test looks at it.
    double now = 0.0;
    AudioOutput output;
    TempFolder folder;
};

TEST_F(MixerMemoryTest, OnlyClipsThatCannotBeMadeAgainKeepTheirSamples) {
    const fs::path wav = folder.Path() / "tone.wav";
    ASSERT_TRUE(WriteWav(wav, Tone(1.0, 2)));
    int renders = 0;
    const auto render = [&] {
        ++renders;
        return Tone(1.0, 2);
    };
    struct Case {
        const char* what;
        std::function<void(const std::string&)> registerClip;
        // Expected SampleBytes after playing. Given samples have no other source, so they stay:
        // 44100 frames * 2 channels * 2 bytes = 176400. The other clips can be had again from a
        // file or a renderer and keep nothing.
        size_t keptBytes;
        // Zero means the file was used. One means that the finder gave no path, or a path that
        // could not be read, and the renderer stepped in.
        int rendersAfter;
    };
    const Case cases[] = {
        {"given samples", [&](const std::string& p) { output.RegisterClip(p, Tone(1.0, 2)); },
         44100 * 2 * 2, 0},
        {"a renderer", [&](const std::string& p) { output.RegisterClip(p, 1.0, render); }, 0, 1},
        {"a file, then a renderer",
         [&](const std::string& p) {
             output.RegisterClip(p, 1.0, render, [&] { return std::optional(wav.string()); });
         },
         0, 0},
        {"a file that cannot be had",
         [&](const std::string& p) {
             output.RegisterClip(p, 1.0, render, [] { return std::optional<std::string>(); });
         },
         0, 1},
        {"a file the mixer cannot read",
         [&](const std::string& p) {
             output.RegisterClip(p, 1.0, render, [&] {
                 return std::optional((folder.Path() / "missing.wav").string());
             });
         },
         0, 1},
    };
    for (const Case& c : cases) {
        renders = 0;
        const std::string path = std::string("sounds/") + c.what;
        c.registerClip(path);
        // Copies from earlier cases may still be in the mixer, so only the growth is checked.
        const size_t mixerBefore = output.MixerBytes();
        const VoiceId voice = Play(path);
        EXPECT_NE(voice, 0u) << c.what;
        EXPECT_GT(output.MixerBytes(), mixerBefore) << c.what;
        EXPECT_EQ(output.SampleBytes(), c.keptBytes) << c.what;
        EXPECT_EQ(renders, c.rendersAfter) << c.what;
        output.StopVoice(voice);
        output.RegisterClip(path, 1.0);  // lets go of the given samples
    }
}

// A file the loader's thread waits for until the test lets it go.
class HeldFile {
public:
    explicit HeldFile(fs::path file) : file_(std::move(file)) {}
    // The returned finder refers to this object, which must therefore outlive any load that asks
    // it.
    ClipFileFinder Finder() {
        return [this] {
            std::unique_lock lock(mutex_);
            ++asked_;
            askedOn_ = std::this_thread::get_id();
            // The wait gives up the mutex, so Asked, AskedOn and Release can take it while the
            // loader is held here. The predicate also covers a Release that came first: free_ is
            // never set back, so later calls pass straight through.
            released_.wait(lock, [this] { return free_; });
            return std::optional(file_.string());
        };
    }
    void Release() {
        {
            // The flag changes under the mutex, so the loader cannot miss the notification between
            // testing free_ and going to sleep.
            const std::lock_guard lock(mutex_);
            free_ = true;
        }
        released_.notify_all();
    }
    int Asked() {
        const std::lock_guard lock(mutex_);
        return asked_;
    }
    std::thread::id AskedOn() {
        const std::lock_guard lock(mutex_);
        return askedOn_;
    }

private:
    fs::path file_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool free_ = false;
    int asked_ = 0;
    std::thread::id askedOn_;
};

int MixerChannelsPlaying() {
    // With -1 the mixer counts its busy channels, and a paused channel is still busy.
    return Mix_Playing(-1);
}

TEST_F(MixerMemoryTest, VoicesOfAClipWithAFileWaitSilentlyUntilTheLoaderHasMadeIt) {
    const fs::path wav = folder.Path() / "tone.wav";
    ASSERT_TRUE(WriteWav(wav, Tone(1.0, 2)));
    HeldFile held(wav);
    // The renderer is left empty, so the held file is the only source and the voices have to wait
    // for it.
    output.RegisterClip("sounds/held", 1.0, {}, held.Finder());
    const VoiceId paused = output.StartVoice("sounds/held", 1.0f, true);
    const VoiceId quiet = output.StartVoice("sounds/held", 1.0f, true);
    const VoiceId stopped = output.StartVoice("sounds/held", 1.0f, true);
    const VoiceId once = output.StartVoice("sounds/held", 1.0f, false);
    for (const VoiceId voice : {paused, quiet, stopped, once}) {
        EXPECT_NE(voice, 0u);
        EXPECT_TRUE(output.VoiceActive(voice)) << "a waiting voice counts as playing";
    }
    EXPECT_EQ(output.WaitingVoiceCount(), 4u);
    EXPECT_EQ(output.MixerBytes(), 0u);
    EXPECT_EQ(MixerChannelsPlaying(), 0);
    // These calls reach voices that have no mixer channel yet. The pause and the volume must be
    // remembered and applied once the clip is ready, while the stop removes its voice from the
    // waiting ones.
    output.PauseVoice(paused);
    output.SetVoiceVolume(quiet, 0.25f);
    EXPECT_EQ(output.VoiceVolume(quiet), 0.25f);
    output.StopVoice(stopped);
    EXPECT_FALSE(output.VoiceActive(stopped));
    now = 1.5;  // the clip played once would have ended by now
    output.Update();
    // Four voices less the stopped one. The one-shot is past its 1.0 s at 1.5 but is still
    // counted; it is dropped only when the clip becomes ready.
    EXPECT_EQ(output.WaitingVoiceCount(), 3u) << "nothing is ready yet";

    held.Release();
    output.FinishLoading();
    EXPECT_EQ(held.Asked(), 1) << "one load for every voice of the clip";
    EXPECT_NE(held.AskedOn(), std::this_thread::get_id());
    EXPECT_EQ(output.WaitingVoiceCount(), 0u);
    EXPECT_GT(output.MixerBytes(), 0u);
    EXPECT_TRUE(output.VoiceActive(paused));
    EXPECT_TRUE(output.VoiceActive(quiet));
    EXPECT_FALSE(output.VoiceActive(once)) << "a one-shot that would have ended is dropped";
    EXPECT_NEAR(*output.VoiceVolume(quiet), 0.25f, 0.01f);
    // The looping voices "paused" and "quiet" are left; the stopped voice and the expired one-shot
    // never get a channel.
    EXPECT_EQ(MixerChannelsPlaying(), 2);
    EXPECT_EQ(Mix_Paused(-1), 1) << "the voice paused while it waited starts paused";
    output.ResumeVoice(paused);
    EXPECT_EQ(Mix_Paused(-1), 0);
}

TEST_F(MixerMemoryTest, AClipReadFromItsFileSoundsAsItsSamples) {
    const ClipData stereo = Tone(0.5, 2, 0.031);
    const ClipData mono = Tone(0.5, 1, 0.017);
    for (const ClipData* clip : {&stereo, &mono}) {
        const fs::path wav = folder.Path() / ("clip" + std::to_string(clip->channels) + ".wav");
        ASSERT_TRUE(WriteWav(wav, *clip));
        output.RegisterClip("sounds/given", *clip);
        // The finder refers to this iteration's wav, so it must not be asked after the iteration
        // ends. Play waits for the load, and the next round registers the name anew.
        output.RegisterClip("sounds/file", 0.5, {}, [&] { return std::optional(wav.string()); });
        const VoiceId given = Play("sounds/given");
        const std::vector<Uint8> fromSamples = PlayingSamples();
        // The first voice must be gone before the second starts, because PlayingSamples returns
        // the first busy channel it meets.
        output.StopVoice(given);
        const VoiceId file = Play("sounds/file");
        const std::vector<Uint8> fromFile = PlayingSamples();
        output.StopVoice(file);
        // Without this check two empty results would pass as equal.
        EXPECT_FALSE(fromFile.empty());
        EXPECT_TRUE(fromFile == fromSamples) << clip->channels << " channels";
    }
}

TEST_F(MixerMemoryTest, ClipsNotPlayingLeaveTheMixerWhenItHoldsTooMuch) {
    // A little under a quarter of the budget each, once in the device's format.
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    // The mixer holds converted samples, so clip sizes follow the opened device. At 44100 Hz,
    // stereo and 16 bits this gives 176400 bytes per second.
    const double bytesPerSecond = rate * channels * (SDL_AUDIO_BITSIZE(format) / 8);
    const double seconds =
        0.98 * static_cast<double>(AudioOutput::kMixerBudgetBytes) / 4.0 / bytesPerSecond;
    std::map<std::string, int> renders;
    const auto add = [&](const std::string& path) {
        // The path is captured by value, since the parameter may refer to a temporary string that
        // is gone when the renderer runs.
        output.RegisterClip(path, seconds, [&renders, path, seconds] {
            ++renders[path];
            return Tone(seconds);
        });
    };
    for (const char* path : {"sounds/loop", "sounds/paused", "sounds/a", "sounds/b", "sounds/c",
                             "sounds/d", "sounds/e"}) {
        add(path);
    }
    const VoiceId loop = Play("sounds/loop", true);
    const VoiceId paused = Play("sounds/paused");
    output.PauseVoice(paused);
    // Each clip takes 0.245 of the budget, so four fit (0.98) and a fifth does not (1.225). With
    // "loop" and "paused" holding two places, c pushes out a, d pushes out b, and e pushes out c,
    // which leaves d and e.
    for (const char* path : {"sounds/a", "sounds/b", "sounds/c", "sounds/d", "sounds/e"}) {
        output.StopVoice(Play(path));
        EXPECT_LE(output.MixerBytes(), AudioOutput::kMixerBudgetBytes) << path;
    }
    EXPECT_TRUE(output.VoiceActive(loop));
    EXPECT_TRUE(output.VoiceActive(paused));

    struct Again {
        const char* path;
        int renders;  // in all, once played again
    };
    // Playing voices keep their copies; of the rest, the most recently started stay.
    const Again again[] = {{"sounds/e", 1},
                           {"sounds/d", 1},
                           {"sounds/a", 2},
                           {"sounds/loop", 1},
                           {"sounds/paused", 1}};
    for (const Again& a : again) {
        output.StopVoice(Play(a.path));
        EXPECT_EQ(renders[a.path], a.renders) << a.path;
    }
    output.ResumeVoice(paused);
    EXPECT_TRUE(output.VoiceActive(paused));
}

class MusicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FindSoundFont()) {
            GTEST_SKIP() << "no soundfont installed under /usr/share/sounds/sf2";
        }
    }
    TempFolder data;
};

TEST_F(MusicFileTest, TheCachedLoopIsRenderedOnceAndAgainWhenDamaged) {
    // The first call renders the loop into the cache folder, and later calls return the same path.
    SoundLibrary library(GameSounds(), data.Path() / "cache", kAssets);
    const auto first = library.CachedMusic("bgm_Twins");
    ASSERT_TRUE(first);
    const auto loop = ReadWav(*first);
    ASSERT_TRUE(loop);
    EXPECT_NEAR(loop->LengthSeconds(), *library.ClipLength("sounds/bgm_Twins"), 1e-9);
    const auto written = fs::last_write_time(*first);
    EXPECT_EQ(library.CachedMusic("bgm_Twins"), first);
    EXPECT_EQ(fs::last_write_time(*first), written) << "a whole loop is not rendered again";

    // Cutting 100 bytes off the end leaves a file shorter than a whole loop. The library must
    // notice and write it again at the same path, and the equal samples show that rendering gives
    // the same result each time.
    fs::resize_file(*first, fs::file_size(*first) - 100);
    EXPECT_EQ(library.CachedMusic("bgm_Twins"), first);
    const auto mended = ReadWav(*first);
    ASSERT_TRUE(mended);
    EXPECT_EQ(mended->samples, loop->samples);

    EXPECT_FALSE(library.CachedMusic("bgm_nothing"));
    EXPECT_FALSE(library.CachedMusic("button")) << "an effect has no file";
    // Without a soundfont there is nothing to render with. The separate folder keeps the loop
    // cached above from answering the request.
    SoundLibrary silent(GameSounds(), data.Path() / "other", kAssets, std::nullopt);
    EXPECT_FALSE(silent.CachedMusic("bgm_Twins"));
}

TEST_F(MusicFileTest, PlayedMusicIsReadFromTheCacheWithoutACopyOutsideTheMixer) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    AudioOutput output;
    if (!output.Open(false)) {
        GTEST_SKIP() << "SDL's dummy audio driver is not available";
    }
    SoundLibrary library(GameSounds(), data.Path() / "cache", kAssets);
    library.RegisterAll(output);
    AudioChannel channel;
    channel.SetClip("sounds/bgm_Normal");
    channel.SetLoop(true);
    channel.Play();
    // Already active before the load is finished, since a waiting voice counts as playing.
    EXPECT_TRUE(output.VoiceActive(channel.Voice()));
    output.FinishLoading();
    EXPECT_TRUE(output.VoiceActive(channel.Voice()));
    EXPECT_EQ(output.WaitingVoiceCount(), 0u);
    EXPECT_EQ(output.SampleBytes(), 0u);
    const auto loop = ReadWav(*library.CachedMusic("bgm_Normal"));
    ASSERT_TRUE(loop);
    // The samples are 16 bits wide, so their count is doubled to compare it with bytes.
    EXPECT_GE(output.MixerBytes(), loop->samples.size() * 2);
    channel.Stop();
    output.Close();
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace cc
