/*
 * Follows a text score on its way to playable music: parsing into timed notes, rendering through a
 * soundfont into one seamless loop, and keeping the result in a disk cache. The parser tests feed
 * in small texts, mostly built on one shared header, and compare beats, seconds and error lines.
 * The render tests need an installed soundfont and are skipped without one, while the fallback
 * test expects silence either way. Log checks read a shared history, so it has to be cleared
 * before the action under test.
 */
#include "platform/music_score.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "media/game_sounds.hpp"
#include "platform/log.hpp"
#include "platform/music_renderer.hpp"
#include "platform/sound_library.hpp"
#include "platform/utf8.hpp"
#include "platform/wav_file.hpp"

namespace cc {
namespace {

const std::filesystem::path kAssets = CATCROWD_SOURCE_ASSETS;

class TempFolder {
public:
    TempFolder() {
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's folders.
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("catcrowd-music-" + std::to_string(random()) + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code error;
        // The overload with an error code does not throw; an exception leaving a destructor would
        // end the whole test run.
        std::filesystem::remove_all(path_, error);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened reads as an empty string, so callers that need the file must check
// for that. Binary mode keeps the bytes as they are, which the WAV test relies on when it cuts at
// exact offsets.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream closes on return, so the code under test can read
// the complete contents straight away.
void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Loudness of samples[begin, end) as a share of full scale. The bounds count interleaved samples,
// not frames, so a stereo caller doubles its frame numbers. An empty range divides by 1 and gives
// 0.
double Rms(const std::vector<int16_t>& samples, size_t begin, size_t end) {
    double sum = 0.0;
    for (size_t i = begin; i < end; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(1, end - begin))) / 32768.0;
}

int Peak(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (const int16_t sample : samples) {
        // Taken as an int because the magnitude of -32768 is 32768, one more than int16_t can
        // hold.
        peak = std::max(peak, std::abs(static_cast<int>(sample)));
    }
    return peak;
}

const std::string kHeader =
    "tempo 120\n"
    "meter 4/4\n"
    "bars 2\n"
    "instrument lead program 1\n"
    "instrument kit drums\n";

MusicScore Parsed(const std::string& text) {
    const ScoreParseResult result = ParseScore(text);
    // ASSERT_TRUE works only in functions returning void, so a refused score is recorded as a
    // failure here and the caller carries on with an empty one.
    EXPECT_TRUE(result.score) << "line " << result.errorLine << ": " << result.error;
    return result.score.value_or(MusicScore{});
}

TEST(MusicScoreParse, EveryShippedScoreIsAValidLoopOfFifteenToThirtySeconds) {
    int scores = 0;
    for (const SoundInfo& info : GameSounds().Sounds()) {
        if (info.kind != SoundKind::Music) {
            continue;
        }
        ++scores;
        const std::string name(info.name);
        const std::string text = ReadText(kAssets / "sounds" / (name + ".score"));
        ASSERT_FALSE(text.empty()) << name;
        const ScoreParseResult result = ParseScore(text);
        ASSERT_TRUE(result.score) << name << " line " << result.errorLine << ": " << result.error;
        EXPECT_GE(result.score->LengthSeconds(), 15.0) << name;
        EXPECT_LE(result.score->LengthSeconds(), 30.0) << name;
        for (const ScoreInstrument& instrument : result.score->instruments) {
            // Notes refer to their instrument only through the channel, so an instrument without a
            // note on its channel is dead weight in the score.
            const bool plays = std::any_of(
                result.score->notes.begin(), result.score->notes.end(),
                [&](const ScoreNote& note) { return note.channel == instrument.channel; });
            EXPECT_TRUE(plays) << name << ": instrument " << instrument.name << " never plays";
        }
    }
    // Pins the number of music entries, so that a loop which skipped them all could not pass.
    // Adding or removing a piece of music means changing this number.
    EXPECT_EQ(scores, 14);
}

// A note without a duration takes the one before it: F#4 follows C4:q and lasts one beat from beat
// 1. Bb3:e and r:e then fill beat 2, which puts the chord on beat 3 as three notes with the same
// start. In bar 2 the four eighths of A4 end at beat 6, and the tie lengthens B4 to 2 beats
// instead of adding a note.
TEST(MusicScoreParse, NotesDurationsChordsTiesAndRepeats) {
    const MusicScore score = Parsed(kHeader +
                                    "part lead\n"
                                    "| C4:q F#4 Bb3:e r:e C4+E4+G4:q | (A4:e)x4 B4:q ~:q |\n"
                                    "part kit\n"
                                    "@100 kick:h snare:q! hat? | (hat:e)x8 |\n");
    struct Expected {
        int key;
        double start;
        double length;
    };
    const std::vector<Expected> lead = {
        {60, 0.0, 1.0}, {66, 1.0, 1.0}, {58, 2.0, 0.5}, {60, 3.0, 1.0},
        {64, 3.0, 1.0}, {67, 3.0, 1.0}, {69, 4.0, 0.5}, {69, 4.5, 0.5},
        {69, 5.0, 0.5}, {69, 5.5, 0.5}, {71, 6.0, 2.0},
    };
    std::vector<ScoreNote> leadNotes;
    std::vector<ScoreNote> kitNotes;
    for (const ScoreNote& note : score.notes) {
        (note.channel == 9 ? kitNotes : leadNotes).push_back(note);
    }
    ASSERT_EQ(leadNotes.size(), lead.size());
    for (size_t i = 0; i < lead.size(); ++i) {
        EXPECT_EQ(leadNotes[i].key, lead[i].key) << i;
        EXPECT_DOUBLE_EQ(leadNotes[i].startBeat, lead[i].start) << i;
        EXPECT_DOUBLE_EQ(leadNotes[i].lengthBeats, lead[i].length) << i;
        EXPECT_EQ(leadNotes[i].channel, 0);
    }
    // Three hits in bar 1 and eight repeated hats in bar 2. With @100 in force, the mark ! raises
    // the snare to 125 and ? puts the hat below 100.
    ASSERT_EQ(kitNotes.size(), 11u);
    EXPECT_EQ(kitNotes[0].key, 36);
    EXPECT_EQ(kitNotes[0].velocity, 100);
    EXPECT_EQ(kitNotes[1].key, 38);
    EXPECT_EQ(kitNotes[1].velocity, 125);
    EXPECT_EQ(kitNotes[2].key, 42);
    EXPECT_LT(kitNotes[2].velocity, 100);
    // The last of the eight hats: bar 2 starts at beat 4, and seven steps of half a beat lead to
    // 7.5.
    EXPECT_DOUBLE_EQ(kitNotes[10].startBeat, 7.5);
}

// A # opens a comment at the start of a line or after a space, but inside C#5 it has to stay a
// sharp. Beats are quarter notes in every meter, which the 6/8 score checks.
TEST(MusicScoreParse, MetersSwingAndCommentsAgainstSharps) {
    const MusicScore waltz = Parsed(
        "# a comment line\n"
        "tempo 90   # quarter notes\n"
        "meter 3/4\n"
        "bars 4\n"
        "swing 0.75\n"
        "instrument lead program 22 volume 90 pan 10 reverb 5 chorus 3\n"
        "part lead\n"
        "| C#5:h. | D#5:q D5 C#5 | (F#4:q)x3 | G#4:h. |\n");
    EXPECT_DOUBLE_EQ(waltz.BarBeats(), 3.0);
    // Four bars of three beats at 90 a minute last 8 seconds.
    EXPECT_DOUBLE_EQ(waltz.LengthSeconds(), 12 * 60.0 / 90.0);
    // Swing moves the middle of a beat to 0.75 of its length, so beat 0.5 sounds after 0.5 seconds
    // instead of 0.33.
    EXPECT_DOUBLE_EQ(waltz.SecondsAt(0.5), 0.75 * 60.0 / 90.0);
    // The second half of a swung beat is squeezed into the remaining quarter: 2.75 is halfway
    // through it, so it lands at 2 + 0.75 + 0.125 = 2.875 beats. Whole beats do not move.
    EXPECT_DOUBLE_EQ(waltz.SecondsAt(2.75), (2.0 + 0.75 + 0.125) * 60.0 / 90.0);
    ASSERT_EQ(waltz.instruments.size(), 1u);
    // Scores number programs from 1, while the parsed instrument counts from 0.
    EXPECT_EQ(waltz.instruments[0].program, 21);
    EXPECT_EQ(waltz.instruments[0].pan, 10);
    EXPECT_EQ(waltz.notes.front().key, 73);

    const MusicScore sixEight = Parsed(
        "tempo 60\nmeter 6/8\nbars 1\ninstrument lead program 1\npart lead\n| C4:q. D4:q. |\n");
    // A 6/8 bar is three quarter-note beats long, filled here by two dotted quarters of 1.5 beats
    // each.
    EXPECT_DOUBLE_EQ(sixEight.LengthSeconds(), 3.0);
}

// A kit takes a program number just as a melodic instrument does, also counted from 1 in the text,
// and its notes still go to channel 9. The part has no bar lines, which are optional.
TEST(MusicScoreParse, DrumKitsAreChosenByProgram) {
    const MusicScore score = Parsed(
        "tempo 120\nbars 1\ninstrument brush drums program 41 volume 50\npart brush\n"
        "kick:w\n");
    ASSERT_EQ(score.instruments.size(), 1u);
    EXPECT_TRUE(score.instruments[0].drums);
    EXPECT_EQ(score.instruments[0].program, 40);
    EXPECT_EQ(score.instruments[0].volume, 50);
    EXPECT_EQ(score.notes.front().channel, 9);
}

// Channels are handed out in the order of declaration, stepping over 9: the ninth instrument gets
// 8 and the tenth gets 10. The nine instruments without a part do not make the score invalid.
TEST(MusicScoreParse, MelodicChannelsSkipTheDrumChannel) {
    std::string text = "tempo 120\nbars 1\n";
    for (int i = 0; i < 10; ++i) {
        text += "instrument i" + std::to_string(i) + " program 1\n";
    }
    text += "part i9\n| C4:w |\n";
    const MusicScore score = Parsed(text);
    EXPECT_EQ(score.instruments[8].channel, 8);
    EXPECT_EQ(score.instruments[9].channel, 10);
    EXPECT_EQ(score.notes.front().channel, 10);
}

TEST(MusicScoreParse, BrokenScoresAreRefusedWithTheirLine) {
    struct Case {
        std::string text;
        int line;
        std::string message;
    };
    const std::string lead = kHeader + "part lead\n";  // the part line is line 6
    // An error in a line is reported at that line, and an unclosed parenthesis at the line that
    // opened it, not where the text ends. Something absent from the whole score, such as bars or
    // notes, is reported at the last line. Beat counts in messages start at the bar: C4:h D4:q
    // E4:e is 2 + 1 + 0.5 = 3.5 beats into bar 2.
    const std::vector<Case> cases = {
        {lead + "| C4:q D4 E4 |\n", 7, "bar line 3 beats into bar 1"},
        {lead + "| C4:w |\n| C4:h D4:q E4:e |\n", 8, "bar line 3.5 beats into bar 2"},
        {lead + "| C4:w |\n| H4:w |\n", 8, "unknown note 'H4'"},
        {lead + "C4:w C4:w C4:q\n", 7, "runs past the end of bar 2"},
        {lead + "C4:x\n", 7, "bad duration"},
        {lead + "~:q\n", 7, "'~' has no note before it"},
        {lead + "C4:q r ~:q\n", 7, "'~' has no note before it"},
        {lead + "(C4:q\nD4:q\n", 7, "'(' is never closed"},
        {lead + "C4:q )x2\n", 7, "')' without '('"},
        {lead + "(C4:q)x0\n", 7, "')xN'"},
        {lead + "@0 C4:q\n", 7, "velocity"},
        {kHeader + "part kit\nkick:q cowbel:q\n", 7, "unknown drum 'cowbel'"},
        {kHeader + "part bass\nC2:q\n", 6, "part 'bass' has no instrument"},
        {kHeader + "tempo 5\n", 6, "tempo"},
        {kHeader + "meter 4/5\n", 6, "meter"},
        {kHeader + "swing 0.9\n", 6, "swing"},
        {kHeader + "instrument bad program 129\n", 6, "program"},
        {kHeader + "instrument lead program 2\n", 6, "declared twice"},
        {kHeader + "instrument kit2 drums\n", 6, "one drum kit"},
        {kHeader + "instrument loud program 1 volume 300\n", 6, "'volume'"},
        {kHeader + "tune 3\n", 6, "'tune' is not a score directive"},
        {"tempo 120\ninstrument lead program 1\npart lead\nC4:q\n", 4, "no 'bars' line"},
        {"tempo 120\nbars 1\n", 2, "no instrument"},
        {"tempo 120\nbars 1\ninstrument kit drums program 0\n", 3, "kit number"},
        {kHeader, 5, "no notes"},
    };
    for (const Case& c : cases) {
        const ScoreParseResult result = ParseScore(c.text);
        EXPECT_FALSE(result.score) << c.text;
        EXPECT_EQ(result.errorLine, c.line) << c.text << result.error;
        // Only part of the message is compared, so its wording can change around the fragment.
        EXPECT_NE(result.error.find(c.message), std::string::npos)
            << c.text << "gave: " << result.error;
    }
}

TEST(MusicScoreParse, DamagedScoresAreRefusedWithoutExhaustingTheStackOrTheClock) {
    const std::string lead = kHeader + "part lead\n";
    // Builds nested repeats that hold velocity marks but no notes. They take up no beats, so the
    // end of the piece never stops them: five levels of x64 would run the innermost mark 64^5
    // times, over a billion, from a very short text. The parser therefore has to limit the work
    // itself as well as the depth.
    const auto emptyRepeats = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) {
            text += "( ";
        }
        for (int i = 0; i < levels; ++i) {
            text += "@90 )x64 ";
        }
        return text + "\n";
    };
    const struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"100 000 nested repeats",
         lead + std::string(100000, '(') + "C4:q" + std::string(100000, ')') + "\n",
         "nest deeper than"},
        {"repeats of nothing nested five deep", lead + emptyRepeats(5), "play more than"},
        {"repeats of nothing nested beyond the limit", lead + emptyRepeats(12), "nest deeper"},
        {"a broken byte in a note", lead + "C4:q \xff\xfe:q\n", "unknown note '\\xFF\\xFE'"},
        {"a broken byte in a directive", "tem\xc0po 120\n", "is not a score directive"},
    };
    for (const auto& c : cases) {
        const ScoreParseResult result = ParseScore(c.text);
        EXPECT_FALSE(result.score) << c.what;
        EXPECT_NE(result.error.find(c.message), std::string::npos)
            << c.what << ": " << result.error;
        // ValidUtf8 must find nothing to change in the message, even when the score held broken
        // bytes; the message spells them out as text such as \xFF.
        EXPECT_EQ(ValidUtf8(result.error), result.error) << c.what;
    }
}

TEST(WavFile, RoundTripsAndRefusesDamagedFiles) {
    const TempFolder folder;
    ClipData clip;
    clip.sampleRate = 22050;
    clip.channels = 2;
    // Four stereo frames that include both ends of the 16-bit range, where a wrong sign or width
    // would show.
    clip.samples = {0, 1, -1, 32767, -32768, 1234, -4321, 7};
    const auto path = folder.Path() / "clip.wav";
    ASSERT_TRUE(WriteWav(path, clip));
    const auto read = ReadWav(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sampleRate, 22050);
    EXPECT_EQ(read->channels, 2);
    EXPECT_EQ(read->samples, clip.samples);

    const std::string bytes = ReadText(path);
    // The eight samples take 16 bytes at the end of the file, so cutting 2 leaves the data chunk
    // short. Byte 20 is the low byte of the format code in the header.
    const std::vector<std::string> damaged = {
        bytes.substr(0, bytes.size() - 2),                // data shorter than its chunk says
        "RIFX" + bytes.substr(4),                         // not a RIFF file
        bytes.substr(0, 20) + "\x03" + bytes.substr(21),  // float format
        std::string(10, 'x'),
    };
    for (size_t i = 0; i < damaged.size(); ++i) {
        WriteText(folder.Path() / "bad.wav", damaged[i]);
        EXPECT_FALSE(ReadWav(folder.Path() / "bad.wav")) << i;
    }
    EXPECT_FALSE(ReadWav(folder.Path() / "missing.wav"));
}

TEST(SoundFontSearch, PrefersTimGm6mbThenTheFirstByName) {
    const TempFolder folder;
    // An empty folder gives no soundfont, just as a folder that does not exist does at the end.
    EXPECT_FALSE(FindSoundFont(folder.Path()));
    // Written before a.sf2 so that picking the file created first would fail. The contents are a
    // single letter, so the choice can rest only on the names.
    WriteText(folder.Path() / "b.sf2", "x");
    WriteText(folder.Path() / "a.sf2", "x");
    WriteText(folder.Path() / "readme.txt", "x");
    EXPECT_EQ(FindSoundFont(folder.Path()), (folder.Path() / "a.sf2").string());
    WriteText(folder.Path() / "TimGM6mb.sf2", "x");
    EXPECT_EQ(FindSoundFont(folder.Path()), (folder.Path() / "TimGM6mb.sf2").string());
    EXPECT_FALSE(FindSoundFont(folder.Path() / "none"));
}

class MusicRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        soundFont_ = FindSoundFont();
        if (!soundFont_) {
            // Skipping in SetUp keeps the test body from running, so the tests can dereference
            // soundFont_ without checking it.
            GTEST_SKIP() << "no soundfont installed under /usr/share/sounds/sf2";
        }
        ClearLogHistory();
    }

    // Two bars at 120: four seconds; the last note rings on past the loop end.
    const std::string score_ = kHeader +
                               "part lead\n"
                               "| C5:q E5 G5 C6 | r:h. G5+C6:q |\n"
                               "part kit\n"
                               "(| kick:q hat snare hat |)x2\n";
    std::optional<std::string> soundFont_;
};

TEST_F(MusicRenderTest, RendersExactlyOneLoopWithTheTailFoldedOntoItsStart) {
    const auto parsed = ParseScore(score_);
    ASSERT_TRUE(parsed.score);
    const auto clip = RenderScore(*parsed.score, *soundFont_);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->sampleRate, 44100);
    // Exactly four seconds of stereo, although the last chord starts at 3.5 seconds and rings past
    // the end. A longer clip would leave a gap or a shift each time round.
    EXPECT_EQ(clip->samples.size(), 4u * 44100u * 2u);
    EXPECT_LE(Peak(clip->samples), static_cast<int>(0.9 * 32767) + 1);
    EXPECT_GT(Rms(clip->samples, 0, clip->samples.size()), 0.02);

    // Without drums, the first beat of the loop only hears the last chord's tail.
    const auto quiet = ParseScore(kHeader + "part lead\n| r:w | r:h. G5+C6:q |\n");
    ASSERT_TRUE(quiet.score);
    const auto tail = RenderScore(*quiet.score, *soundFont_);
    ASSERT_TRUE(tail);
    // The first quarter of a second, given as interleaved samples. The score rests there, so
    // whatever sounds has been carried over from the end.
    const double start = Rms(tail->samples, 0, 44100 / 4 * 2);
    EXPECT_GT(start, 0.002);
    // Compared with the stretch from 2.5 to 3 seconds, after the tail has faded and before the
    // chord enters at 3.5.
    EXPECT_GT(start, 10.0 * Rms(tail->samples, 44100 * 5 / 2 * 2, 44100 * 3 * 2));
}

TEST_F(MusicRenderTest, LoopsJoinWithoutAClickAndSoftScoresComeOutAsLoudAsLoudOnes) {
    const std::string notes = "part lead\n| (C4+E4+G4:e C5)x4 | (F4+A4+C5:e A5)x4 |\n";
    std::vector<double> loudness;
    for (const std::string velocity : {"@25\n", "@120\n"}) {
        const auto parsed = ParseScore(kHeader + "part lead\n" + velocity + notes);
        ASSERT_TRUE(parsed.score);
        const auto clip = RenderScore(*parsed.score, *soundFont_);
        ASSERT_TRUE(clip);
        const auto& samples = clip->samples;
        const size_t frames = samples.size() / 2;
        for (size_t channel = 0; channel < 2; ++channel) {
            // The largest jump between neighbouring frames in the last 10 milliseconds shows how
            // steep the wave is there anyway.
            int largestStep = 0;
            for (size_t i = frames - 441; i < frames; ++i) {
                largestStep = std::max(largestStep, std::abs(samples[2 * i + channel] -
                                                             samples[2 * (i - 1) + channel]));
            }
            // In a loop the first frame follows the last, so this jump is heard like any other.
            // The limit scales with the music: a largest step of 300 allows 664.
            const int seam = std::abs(samples[channel] - samples[2 * (frames - 1) + channel]);
            EXPECT_LE(seam, 2 * largestStep + 64) << velocity << channel;
        }
        EXPECT_LE(Peak(samples), static_cast<int>(0.9 * 32767) + 1);
        loudness.push_back(20.0 * std::log10(Rms(samples, 0, samples.size())));
    }
    // In decibels: velocities of 25 and 120 have to end within 1.5 dB of each other.
    EXPECT_NEAR(loudness[0], loudness[1], 1.5);
}

TEST_F(MusicRenderTest, AMissingSoundFontRendersNothing) {
    const auto parsed = ParseScore(score_);
    ASSERT_TRUE(parsed.score);
    EXPECT_FALSE(RenderScore(*parsed.score, "/nonexistent/font.sf2"));
    EXPECT_TRUE(LogContains("cannot load the soundfont"));
}

TEST_F(MusicRenderTest, TheCacheIsUsedOnTheSecondRequestAndRenewedWhenTheScoreChanges) {
    const TempFolder folder;
    // The cache folder does not exist yet; rendering has to create it.
    const MusicCache cache(folder.Path() / "cache", soundFont_);
    const MusicRender first = cache.Render("bgm_test", score_);
    EXPECT_EQ(first.origin, MusicOrigin::Rendered);
    const auto file = cache.FileFor("bgm_test", score_);
    EXPECT_TRUE(std::filesystem::exists(file));

    const MusicRender second = cache.Render("bgm_test", score_);
    EXPECT_EQ(second.origin, MusicOrigin::Cache);
    EXPECT_EQ(second.clip.samples, first.clip.samples);

    // The extra part line adds no notes, but the file name depends on the text of the score, so
    // this counts as a new score.
    const std::string changed = score_ + "part lead\n";
    EXPECT_NE(cache.FileFor("bgm_test", changed), file);
    EXPECT_EQ(cache.Render("bgm_test", changed).origin, MusicOrigin::Rendered);
    // Rendering a changed score also removes the file of the earlier one with the same name, so
    // edits do not pile up files.
    EXPECT_FALSE(std::filesystem::exists(file));

    // A damaged file is rendered again and replaced; the request after it is answered from the
    // cache, which shows that the new file was written.
    WriteText(cache.FileFor("bgm_test", changed), "RIFF broken");
    const MusicRender repaired = cache.Render("bgm_test", changed);
    EXPECT_EQ(repaired.origin, MusicOrigin::Rendered);
    EXPECT_TRUE(LogContains("is damaged"));
    EXPECT_EQ(cache.Render("bgm_test", changed).origin, MusicOrigin::Cache);

    // The soundfont's path is part of the file name too, so switching fonts cannot bring back
    // music made with another. The font is not opened here.
    const MusicCache other(folder.Path() / "cache", std::string("/elsewhere/font.sf2"));
    EXPECT_NE(other.FileFor("bgm_test", score_), file);
}

TEST(MusicCacheFallback, BadScoresAndNoSoundFontPlaySilence) {
    ClearLogHistory();
    const TempFolder folder;
    const MusicCache noFont(folder.Path(), std::nullopt);
    const MusicRender silent = noFont.Render("bgm_x", kHeader + "part lead\nC4:w\n");
    EXPECT_EQ(silent.origin, MusicOrigin::Silence);
    // The silence keeps the length of the score, taken from its two bars and not from the single
    // note, which ends after 2 seconds.
    EXPECT_DOUBLE_EQ(silent.clip.LengthSeconds(), 4.0);
    EXPECT_EQ(Peak(silent.clip.samples), 0);
    EXPECT_TRUE(LogContains("no soundfont"));

    // The score is refused whether or not a soundfont is installed, so the outcome does not depend
    // on the machine.
    const MusicCache cache(folder.Path(), FindSoundFont());
    const MusicRender broken = cache.Render("bgm_x", kHeader + "part lead\n| C4:q |\n");
    EXPECT_EQ(broken.origin, MusicOrigin::Silence);
    // A score that cannot be parsed has no length to keep, so one second stands in for it.
    EXPECT_DOUBLE_EQ(broken.clip.LengthSeconds(), 1.0);
    EXPECT_TRUE(LogContains("score \"bgm_x\" line 7"));
    // Neither kind of silence is stored; a cached one would go on playing after the score or the
    // font had been put right.
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path()));
}

}  // namespace
}  // namespace cc
