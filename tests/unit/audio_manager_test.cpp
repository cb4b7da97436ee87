/*
 * Drives an AudioManager through an Engine in fixed steps and looks at the audio channels behind
 * its table of sounds. The AudioOutput is not opened here, so whether a channel plays is worked
 * out from a clock, and that clock is the engine's own time: it moves only when a test calls
 * Frames. A test creates a table, usually runs one frame so that the home music starts, then acts
 * by name or by index and counts frames up to the end of a fade.
 */
#include "media/audio_manager.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/game_registration.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"

namespace cc {
namespace {

constexpr float kDt = 1.0f / 60.0f;
// 0.3 s of frames: the fade's last advance.
constexpr int kFadeFrames = 18;

// Each entry shares the one clip that SetUp registers with a length of 600 s. The tests run for a
// few seconds of engine time at most, so a channel that falls silent was stopped by the manager
// and did not reach the end of its clip.
Sound Entry(std::string name, const float volume, const bool loop = false) {
    Sound s;
    s.name = std::move(name);
    s.clip = "sounds/long";
    s.volume = volume;
    s.loop = loop;
    return s;
}

class AudioManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameBehaviours();
        output.SetTimeSource([this] { return engine.Time(); });
        output.RegisterClip("sounds/long", 600.0);
    }

    AudioManager& Create(std::vector<Sound> sounds) {
        const auto object = SceneObject::Create("AudioManager");
        manager = AddBehaviour<AudioManager>(*object);
        // The table has to be filled before AddRoot: the first test finds a channel for each entry
        // without having run a frame, so the entries must be there when the object enters the
        // scene.
        manager->sounds = std::move(sounds);
        engine.AddRoot(scene, object);
        return *manager;
    }

    // The usual table head: the two music entries, then effects.
    AudioManager& CreateTable() {
        return Create({Entry("BGM_home", 0.5f, true), Entry("BGM_battle", 0.6f, true),
                       Entry("click", 1.0f), Entry("dup", 0.9f), Entry("dup", 0.4f)});
    }

    // Does no range check, and the entry's source must already be set, so call it only after
    // Create and with an index inside the table.
    AudioChannel& Channel(const int index) const { return *manager->sounds[index].source; }

    void Frames(const int count) {
        for (int i = 0; i < count; ++i) {
            engine.Frame(kDt);
        }
    }

    // Members are destroyed in reverse order, so the output outlives the engine and the channels
    // on its objects. The scene reference is taken from the engine and must stay declared after
    // it.
    AudioOutput output;
    Engine engine;
    Scene& scene = engine.CreateScene("SceneManager");
    // Points at the newest table only. Nothing here clears it when the object is destroyed, so it
    // must not be used after that.
    AudioManager* manager = nullptr;
};

TEST_F(AudioManagerTest, CreationGivesEveryEntryItsOwnStoppedChannel) {
    AudioManager& table = CreateTable();
    const std::vector<AudioChannel*> channels = table.Object().GetAll<AudioChannel>();
    ASSERT_EQ(channels.size(), table.sounds.size());
    for (size_t i = 0; i < channels.size(); ++i) {
        SCOPED_TRACE(i);
        const Sound& entry = table.sounds[i];
        EXPECT_EQ(entry.source.Get(), channels[i]);
        EXPECT_EQ(channels[i]->Clip(), entry.clip);
        EXPECT_FLOAT_EQ(channels[i]->Volume(), entry.volume);
        EXPECT_EQ(channels[i]->Loop(), entry.loop);
        EXPECT_FALSE(channels[i]->IsPlaying());
    }
}

TEST_F(AudioManagerTest, TheFirstFrameStartsTheHomeMusicOnly) {
    CreateTable();
    Frames(1);
    EXPECT_TRUE(Channel(0).IsPlaying());
    for (int i = 1; i < 5; ++i) {
        EXPECT_FALSE(Channel(i).IsPlaying()) << i;
    }
}

TEST_F(AudioManagerTest, AFadeOutEndsStoppedAtThreeTenthsWhateverTheStartingState) {
    const struct {
        const char* what;
        bool playing;
        std::function<void(AudioManager&)> stop;
    } cases[] = {
        {"by name, playing", true, [](AudioManager& m) { m.StopSound("click"); }},
        {"by name, silent", false, [](AudioManager& m) { m.StopSound("click"); }},
        {"by index, playing", true, [](AudioManager& m) { m.FadeSound(2); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case adds a fresh table, because the fade of the case before left "click" at 0.3.
        // The older tables stay in the scene, but manager and Channel now refer to the new one.
        Create({Entry("BGM_home", 0.5f), Entry("BGM_battle", 0.5f), Entry("click", 1.0f)});
        Frames(1);
        if (c.playing) {
            manager->PlaySound("click");
        }
        c.stop(*manager);
        Frames(kFadeFrames / 2);
        // Fading a silent entry moves its volume without starting it, so the playing state has to
        // match the case until the fade ends.
        EXPECT_EQ(Channel(2).IsPlaying(), c.playing);
        EXPECT_GT(Channel(2).Volume(), 0.0f);
        EXPECT_LT(Channel(2).Volume(), 1.0f);
        // 9 + 8 = 17 frames so far, one short of the end; the next single frame is the 18th and
        // brings the stop.
        Frames(kFadeFrames / 2 - 1);
        EXPECT_EQ(Channel(2).IsPlaying(), c.playing);
        Frames(1);
        EXPECT_FALSE(Channel(2).IsPlaying());
        EXPECT_FLOAT_EQ(Channel(2).Volume(), 0.3f);

        // Played again, the entry keeps the volume the fade left, not its own.
        manager->PlaySound("click");
        EXPECT_TRUE(Channel(2).IsPlaying());
        EXPECT_FLOAT_EQ(Channel(2).Volume(), 0.3f);
    }
}

TEST_F(AudioManagerTest, ByNameOperationsReachTheFirstOfTwoEntriesWithOneName) {
    CreateTable();
    Frames(1);
    manager->PlaySound("dup");
    EXPECT_TRUE(Channel(3).IsPlaying());
    EXPECT_FALSE(Channel(4).IsPlaying());
    EXPECT_TRUE(manager->IsPlaying("dup"));

    // The second "dup" is started by index so that a stop reaching both entries would show. The
    // name lookup ends at entry 3, which is why IsPlaying("dup") is false below while entry 4
    // still sounds.
    manager->PlaySoundByIndex(4);
    manager->StopSound("dup");
    Frames(kFadeFrames);
    EXPECT_FALSE(Channel(3).IsPlaying());
    EXPECT_FALSE(manager->IsPlaying("dup"));
    EXPECT_TRUE(Channel(4).IsPlaying());
    EXPECT_FLOAT_EQ(Channel(4).Volume(), 0.4f);
}

TEST_F(AudioManagerTest, StopByIndexIsImmediateAndKeepsTheVolume) {
    CreateTable();
    Frames(1);
    manager->PlaySoundByIndex(1);
    EXPECT_TRUE(manager->IsPlaying("BGM_battle"));
    manager->StopSoundByIndex(1);
    EXPECT_FALSE(Channel(1).IsPlaying());
    EXPECT_FLOAT_EQ(Channel(1).Volume(), 0.6f);
    // Waiting out a whole fade shows that the stop by index started none: the volume is still 0.6
    // and not 0.3.
    Frames(kFadeFrames);
    EXPECT_FLOAT_EQ(Channel(1).Volume(), 0.6f);
}

TEST_F(AudioManagerTest, PlayingDuringAFadeStillEndsWithTheFadesStop) {
    CreateTable();
    Frames(1);
    manager->StopSound("BGM_home");
    Frames(6);
    manager->PlaySound("BGM_home");
    EXPECT_TRUE(Channel(0).IsPlaying());
    // 6 + 11 = 17 frames since the fade began. Playing again neither cancels nor restarts the
    // fade, so the 18th frame still stops the music.
    Frames(kFadeFrames - 7);
    EXPECT_TRUE(Channel(0).IsPlaying());
    Frames(1);
    EXPECT_FALSE(Channel(0).IsPlaying());
    EXPECT_FLOAT_EQ(Channel(0).Volume(), 0.3f);
}

TEST_F(AudioManagerTest, EachOfTwoOverlappingFadesStopsTheEntry) {
    CreateTable();
    Frames(1);
    manager->StopSound("BGM_home");
    Frames(6);
    manager->StopSound("BGM_home");
    // The first fade ends on frame 18 and the second, begun on frame 6, on frame 24. The music is
    // played again at 18, survives five more frames to 23 and is stopped by the second fade on 24.
    Frames(kFadeFrames - 6);
    EXPECT_FALSE(Channel(0).IsPlaying());
    manager->PlaySound("BGM_home");
    Frames(5);
    EXPECT_TRUE(Channel(0).IsPlaying());
    Frames(1);
    EXPECT_FALSE(Channel(0).IsPlaying());
    EXPECT_FLOAT_EQ(Channel(0).Volume(), 0.3f);
}

TEST_F(AudioManagerTest, UnknownNamesAndIndexesAreLoggedAndChangeNothing) {
    // The capital H in "BGM_Home" shows that names are matched by exact case. Index 5 is the first
    // one past the five entries.
    const struct {
        const char* what;
        std::function<void(AudioManager&)> call;
        const char* logged;
    } cases[] = {
        {"play", [](AudioManager& m) { m.PlaySound("BGM_Home"); }, "\"BGM_Home\""},
        {"stop", [](AudioManager& m) { m.StopSound("missing"); }, "\"missing\""},
        {"is playing", [](AudioManager& m) { EXPECT_FALSE(m.IsPlaying("")); }, "\"\""},
        {"play -1", [](AudioManager& m) { m.PlaySoundByIndex(-1); }, "index -1"},
        {"play past the end", [](AudioManager& m) { m.PlaySoundByIndex(5); }, "index 5"},
        {"stop past the end", [](AudioManager& m) { m.StopSoundByIndex(19); }, "index 19"},
        {"fade past the end", [](AudioManager& m) { m.FadeSound(100); }, "index 100"},
    };
    CreateTable();
    Frames(1);
    manager->PlaySoundByIndex(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearLogHistory();
        c.call(*manager);
        // Runs for the length of a fade, so that one started by mistake on some entry would have
        // changed a volume or stopped a channel before the checks. The log must still hold a
        // single line after these frames.
        Frames(kFadeFrames);
        ASSERT_EQ(LogHistory().size(), 1u);
        EXPECT_NE(LogHistory()[0].find(c.logged), std::string::npos) << LogHistory()[0];
        const float volumes[] = {0.5f, 0.6f, 1.0f, 0.9f, 0.4f};
        for (int i = 0; i < 5; ++i) {
            EXPECT_FLOAT_EQ(Channel(i).Volume(), volumes[i]) << i;
            EXPECT_EQ(Channel(i).IsPlaying(), i == 0 || i == 2) << i;
        }
    }
}

TEST_F(AudioManagerTest, AFadeDiesWithTheTable) {
    CreateTable();
    Frames(1);
    manager->StopSound("BGM_home");
    Frames(3);
    engine.Destroy(&manager->Object());
    // 15 frames of the fade were left, so these 18 run past the point where it would have touched
    // the destroyed table's channel.
    Frames(kFadeFrames);
    EXPECT_EQ(engine.FindByName("AudioManager"), nullptr);
}

}  // namespace
}  // namespace cc
