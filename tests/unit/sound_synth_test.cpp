/*
 * Checks the game's sounds at three levels: the effect recipes as raw samples, the list of names
 * against the stages and score files, and the library that turns sound paths into clips. Effects
 * are judged by length, peak, loudness and quiet edges. Music is checked with and without a
 * soundfont, and through the cache folder that later renders read from. Each library test uses its
 * own temporary data folder, so a cached file can only come from that test.
 */
#include "platform/sound_synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "media/game_sounds.hpp"
#include "platform/audio.hpp"
#include "platform/log.hpp"
#include "platform/sound_library.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

const std::filesystem::path kAssets = CATCROWD_SOURCE_ASSETS;

using test::TempFolder;

// Looks at the half-open range from begin to end, counted in samples over all channels; an empty
// range gives 0. Samples are widened to int first because the lowest one, -32768, has no positive
// counterpart in 16 bits.
int PeakOf(const std::vector<int16_t>& samples, size_t begin, size_t end) {
    int peak = 0;
    for (size_t i = begin; i < end; ++i) {
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    return peak;
}

// Gives the loudness as a share of full scale, so a constant 16384 yields 0.5. The vector must not
// be empty, since the mean divides by its size.
double RmsOf(const std::vector<int16_t>& samples) {
    double sum = 0.0;
    for (const int16_t sample : samples) {
        sum += static_cast<double>(sample) * sample;
    }
    return std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
}

std::vector<std::string> NamesOf(SoundKind kind) {
    std::vector<std::string> names;
    for (const SoundInfo& info : GameSounds().Sounds()) {
        if (info.kind == kind) {
            names.emplace_back(info.name);
        }
    }
    return names;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    // With the error code, a folder that does not exist gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

TEST(SoundEffects, EveryRecipeRendersItsLengthUnclippedAndAudible) {
    // The cast drops the fraction, so one extra step leaves room for samples that were rounded up
    // to the limit.
    constexpr int kLimit = static_cast<int>(kEffectPeakLimit * 32767.0f) + 1;
    // One two-thousandth of the sample rate is half a millisecond of a mono clip; at 48000 samples
    // per second that would be 24 samples.
    constexpr size_t kEdge = kEffectSampleRate / 2000;  // 0.5 ms
    for (const std::string& name : NamesOf(SoundKind::Effect)) {
        const auto length = GameSounds().EffectLength(name);
        const auto clip = GameSounds().RenderEffect(name);
        // Both results are optional and are dereferenced below, so a missing one ends the test
        // here with the name of the effect.
        ASSERT_TRUE(length && clip) << name;
        EXPECT_EQ(clip->sampleRate, kEffectSampleRate) << name;
        EXPECT_EQ(clip->channels, 1) << name;
        ASSERT_EQ(clip->samples.size(),
                  static_cast<size_t>(std::llround(*length * kEffectSampleRate)))
            << name;
        const size_t size = clip->samples.size();
        EXPECT_LE(PeakOf(clip->samples, 0, size), kLimit) << name;
        // A quarter of full scale is 8191, so a recipe that renders almost nothing fails. The
        // loudness check after it also catches a clip that is silent but for one short spike.
        EXPECT_GT(PeakOf(clip->samples, 0, size), 32767 / 4) << name;
        EXPECT_GT(RmsOf(clip->samples), 0.02) << name;
        // No click where the clip ends, and a loop also starts from silence so its seam is clean.
        EXPECT_LT(PeakOf(clip->samples, size - kEdge, size), 330) << name << " ends abruptly";
        if (GameSounds().Find(name)->loop) {
            EXPECT_LT(std::abs(clip->samples.front()), 330) << name << " starts abruptly";
        }
    }
}

TEST(SoundEffects, UnknownNamesHaveNoRecipe) {
    // One name for each way to miss: empty, a music loop instead of an effect, wrong case, and a
    // full path where a bare name is expected.
    for (const std::string_view name : {"", "bgm_home", "Button", "sounds/button"}) {
        EXPECT_FALSE(GameSounds().EffectLength(name)) << name;
        EXPECT_FALSE(GameSounds().RenderEffect(name)) << name;
    }
}

TEST(SoundNameList, CoversTheGameAndEveryScoreFileIsListed) {
    std::set<std::string> names;
    for (const SoundInfo& info : GameSounds().Sounds()) {
        // The insertion reports false when the name is already in the set, which is how a
        // duplicate entry shows up.
        EXPECT_TRUE(names.insert(std::string(info.name)).second) << "twice: " << info.name;
        EXPECT_FALSE(info.role.empty()) << info.name;
    }
    const std::vector<std::string> stages = {"Normal",     "FlipVertical", "FlipHorizon", "Chaos",
                                             "DanceDance", "Twins",        "Temptation",  "Track",
                                             "TimeAttack", "Alone",        "Triple",      "Double"};
    for (const std::string& stage : stages) {
        // Has to be an assertion that stops the test, because the next line dereferences the same
        // lookup.
        ASSERT_NE(GameSounds().Find("bgm_" + stage), nullptr) << stage;
        EXPECT_EQ(GameSounds().Find("bgm_" + stage)->kind, SoundKind::Music);
    }
    for (int index = 0; index <= 18; ++index) {
        // The closing colon and parenthesis keep index 1 from matching the text for index 12.
        const std::string tag = "sound table " + std::to_string(index) + ":";
        const std::string named = "(index " + std::to_string(index) + ")";
        const bool found = std::any_of(
            GameSounds().Sounds().begin(), GameSounds().Sounds().end(), [&](const SoundInfo& info) {
                // A role counts if it begins with the table tag or mentions the index in
                // parentheses anywhere, so one sound can stand for several indexes.
                return info.role.find(tag) == 0 || info.role.find(named) != std::string::npos;
            });
        EXPECT_TRUE(found) << "no sound for table index " << index;
    }
    for (const char* name :
         {"bgm_home", "bgm_battle", "transition", "whistle", "light_switch", "clock_tick",
          "timer_alarm", "timer_warning", "time_over", "cat_voice", "zida_voice", "swap_swoosh"}) {
        EXPECT_NE(GameSounds().Find(name), nullptr) << name;
    }
    std::set<std::string> scores;
    for (const auto& entry : std::filesystem::directory_iterator(kAssets / "sounds")) {
        if (entry.path().extension() == ".score") {
            scores.insert(entry.path().stem().string());
        }
    }
    const std::vector<std::string> music = NamesOf(SoundKind::Music);
    // Comparing the two sets works in both directions: a score file nobody lists fails, and so
    // does listed music that has no score file.
    EXPECT_EQ(scores, std::set<std::string>(music.begin(), music.end()));
}

TEST(SoundLibraryProvider, AnswersOnlyForListedSoundPaths) {
    const TempFolder data;
    // The empty option stands for having no soundfont; effects must still be available then.
    SoundLibrary library(GameSounds(), data.Path() / "cache", kAssets, std::nullopt);
    const auto button = library.ProvideClip("sounds/button");
    ASSERT_TRUE(button);
    // Equal samples also require that rendering the same recipe twice gives the same result.
    EXPECT_EQ(button->samples, GameSounds().RenderEffect("button")->samples);
    EXPECT_DOUBLE_EQ(*library.ClipLength("sounds/button"), button->LengthSeconds());
    // Only the exact form "sounds/" plus a listed name is answered. These miss it by lacking the
    // prefix or the name, by letter case, by a step up the folders, by another folder, by a file
    // extension and by a leading slash.
    for (const char* path : {"button", "sounds/", "sounds/Button", "sounds/../bgm_home",
                             "img/button", "sounds/bgm_home.score", "/sounds/button"}) {
        EXPECT_FALSE(library.ProvideClip(path)) << path;
        EXPECT_FALSE(library.ClipLength(path)) << path;
    }
}

TEST(SoundLibraryProvider, MusicWithoutASoundFontIsSilenceOfTheLoopLength) {
    // Without this, a line logged by an earlier test in the same process could satisfy the log
    // check at the end.
    ClearLogHistory();
    const TempFolder data;
    SoundLibrary library(GameSounds(), data.Path() / "cache", kAssets, std::nullopt);
    const auto clip = library.ProvideClip("sounds/bgm_Alone");
    ASSERT_TRUE(clip);
    EXPECT_NEAR(clip->LengthSeconds(), *library.ClipLength("sounds/bgm_Alone"), 1e-9);
    // The check above holds for any length the two calls agree on; this one pins the real length
    // of the loop and has to follow if that score is made longer or shorter.
    EXPECT_NEAR(clip->LengthSeconds(), 24.0, 1e-9);
    EXPECT_EQ(PeakOf(clip->samples, 0, clip->samples.size()), 0);
    EXPECT_TRUE(LogContains("no soundfont"));
}

TEST(SoundLibraryProvider, BrokenOrMissingScoresPlayASilentSecond) {
    ClearLogHistory();
    const TempFolder assets;
    const TempFolder data;
    std::filesystem::create_directories(assets.Path() / "sounds");
    // The third line is no valid score statement, and the log check below expects exactly that
    // line number. No file is written for bgm_battle, which covers the missing score.
    std::ofstream(assets.Path() / "sounds" / "bgm_home.score") << "tempo 100\nbars 1\nnoise\n";
    // The soundfont may or may not be found on the machine; the expected silent second is the same
    // in both cases.
    SoundLibrary library(GameSounds(), data.Path() / "cache", assets.Path(), FindSoundFont());
    for (const std::string name : {"bgm_home", "bgm_battle"}) {
        const auto clip = library.ProvideClip("sounds/" + name);
        ASSERT_TRUE(clip) << name;
        EXPECT_DOUBLE_EQ(clip->LengthSeconds(), 1.0) << name;
        EXPECT_EQ(PeakOf(clip->samples, 0, clip->samples.size()), 0) << name;
        EXPECT_DOUBLE_EQ(*library.ClipLength("sounds/" + name), 1.0) << name;
    }
    EXPECT_TRUE(LogContains("score \"bgm_home\" line 3"));
    EXPECT_TRUE(LogContains("no score for \"bgm_battle\""));
}

TEST(SoundLibraryRegistration, KnowsEveryLengthWithoutRendering) {
    const TempFolder data;
    SoundLibrary library(GameSounds(), data.Path() / "cache", kAssets, FindSoundFont());
    AudioOutput output;
    output.RegisterClip("sounds/unrelated", 2.0);
    library.RegisterAll(output);
    for (const SoundInfo& info : GameSounds().Sounds()) {
        const std::string path = SoundPath(info.name);
        EXPECT_TRUE(output.IsRegistered(path)) << path;
        EXPECT_DOUBLE_EQ(output.ClipLength(path), *library.ClipLength(path)) << path;
    }
    // Rendered music would leave a file in the cache, so an empty data folder shows that the
    // lengths were found without rendering.
    EXPECT_TRUE(FilesIn(data.Path()).empty());
}

// Base for the tests that need real music rendering. A skip in SetUp keeps the test body from
// running, so the bodies can rely on a soundfont being there.
class SoundLibraryMusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FindSoundFont()) {
            GTEST_SKIP() << "no soundfont installed under /usr/share/sounds/sf2";
        }
    }
    // The framework makes a new fixture object for each test, so every test begins with an empty
    // cache.
    TempFolder data_;
};

TEST_F(SoundLibraryMusicTest, RendersALoopOnceAndReadsItFromTheCacheAfterwards) {
    SoundLibrary library(GameSounds(), data_.Path() / "cache", kAssets);
    const auto first = library.ProvideClip("sounds/bgm_Twins");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->channels, 2);
    EXPECT_NEAR(first->LengthSeconds(), *library.ClipLength("sounds/bgm_Twins"), 1e-9);
    EXPECT_GT(RmsOf(first->samples), 0.05);
    // Negative samples count by their size, so this also rules out -32768, whose size is 32768.
    EXPECT_LE(PeakOf(first->samples, 0, first->samples.size()), 32767);
    const auto cached = FilesIn(data_.Path() / "cache");
    // One render leaves one file; the assertion also guards the access to the first element below.
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached.front().extension(), ".wav");

    const MusicRender again = library.RenderMusic("bgm_Twins");
    EXPECT_EQ(again.origin, MusicOrigin::Cache);
    // The samples must come back bit for bit, so the cached file has to hold them without loss.
    EXPECT_EQ(again.clip.samples, first->samples);
}

TEST_F(SoundLibraryMusicTest, PrepareRendersInTheBackgroundIntoTheCache) {
    {
        // The inner block ends the library's life before the folder is listed below.
        SoundLibrary library(GameSounds(), data_.Path() / "cache", kAssets);
        // The list mixes in an effect and an unknown name, neither of which may leave a file in
        // the cache. The second call asks for bgm_Normal again while the first request may still
        // be under way.
        library.Prepare({"bgm_Normal", "button", "bgm_nothing", "bgm_Double"});
        library.Prepare({"bgm_Normal"});
        for (const std::string name : {"bgm_Double", "bgm_Normal"}) {
            const auto clip = library.ProvideClip("sounds/" + name);
            ASSERT_TRUE(clip) << name;
            EXPECT_GT(RmsOf(clip->samples), 0.05) << name;
        }
    }
    std::set<std::string> cached;
    for (const auto& file : FilesIn(data_.Path() / "cache")) {
        // Keeps the part of the file name before the first hyphen, so "bgm_Double-1.wav" would
        // give "bgm_Double". A name without a hyphen is kept whole.
        cached.insert(file.filename().string().substr(0, file.filename().string().find('-')));
    }
    EXPECT_EQ(cached, (std::set<std::string>{"bgm_Double", "bgm_Normal"}));
    // A new library on the same folder has nothing in memory, so its answers must come from the
    // files left by the first one.
    SoundLibrary later(GameSounds(), data_.Path() / "cache", kAssets);
    EXPECT_EQ(later.RenderMusic("bgm_Normal").origin, MusicOrigin::Cache);
    EXPECT_EQ(later.RenderMusic("bgm_Double").origin, MusicOrigin::Cache);
}

}  // namespace
}  // namespace cc
