#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio.hpp"
#include "platform/music_renderer.hpp"
#include "platform/resources.hpp"
#include "platform/sound_synth.hpp"

namespace cc {

enum class SoundKind { Music, Effect };

struct SoundInfo {
    std::string_view name;
    std::string_view role;
    SoundKind kind = SoundKind::Effect;
    bool loop = false;  // made to be played looping: ends join its start
};

// A music loop, rendered from <assets>/sounds/<name>.score.
struct MusicLoop {
    std::string_view name;
    std::string_view role;
};

// A game's sounds by name: music loops and synthesised effects.
class SoundCatalogue {
public:
    SoundCatalogue(const std::vector<MusicLoop>& music, std::vector<synth::EffectRecipe> effects);

    // Music first, then the effects, each in the order given.
    const std::vector<SoundInfo>& Sounds() const { return sounds_; }
    const SoundInfo* Find(std::string_view name) const;
    std::optional<double> EffectLength(std::string_view name) const;
    std::optional<ClipData> RenderEffect(std::string_view name) const;

private:
    const synth::EffectRecipe* FindRecipe(std::string_view name) const;

    std::vector<synth::EffectRecipe> effects_;
    std::vector<SoundInfo> sounds_;
};

// A sound's resource path: "sounds/" + name.
std::string SoundPath(std::string_view name);

// Resolves "sounds/<name>" for the audio output: effects are synthesised on request, music is
// rendered from <assetsRoot>/sounds/<name>.score once and kept in the cache folder (the data
// folder's "cache/"). The catalogue must outlive the library.
class SoundLibrary {
public:
    SoundLibrary(const SoundCatalogue& catalogue, std::filesystem::path cacheFolder,
                 std::filesystem::path assetsRoot = Resources::Current().Root(),
                 std::optional<std::string> soundFont = FindSoundFont());
    ~SoundLibrary();
    SoundLibrary(const SoundLibrary&) = delete;
    SoundLibrary& operator=(const SoundLibrary&) = delete;

    std::optional<ClipData> ProvideClip(const std::string& path);
    // Without rendering anything.
    std::optional<double> ClipLength(const std::string& path) const;
    // The provider refers to this library, which must outlive the output's use of it.
    ClipProvider Provider();
    // Every sound with its length; the output renders each on its first playing on a device,
    // and has the mixer read music from its cached file.
    void RegisterAll(AudioOutput& output);
    // Renders music into the cache on a background thread, so a later ProvideClip only reads
    // the file. A request for a loop that is being rendered waits for it; one for a loop still
    // queued renders it at once.
    void Prepare(const std::vector<std::string>& musicNames);

    MusicRender RenderMusic(const std::string& name);
    // The loop's whole WAV in the cache folder, rendered into it first when missing or damaged;
    // none without a soundfont, for an unreadable score, or when the file cannot be kept.
    std::optional<std::filesystem::path> CachedMusic(const std::string& name);
    std::optional<std::string> ReadScore(const std::string& name) const;
    const MusicCache& Cache() const { return cache_; }

private:
    enum class Preparation { Queued, Running, Done };

    std::optional<std::string> NameOf(const std::string& path) const;
    void ClaimOrWait(const std::string& name);

    const SoundCatalogue& catalogue_;
    std::filesystem::path assetsRoot_;
    MusicCache cache_;
    std::mutex mutex_;
    std::condition_variable prepared_;
    std::map<std::string, Preparation> preparing_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopping_{false};
};

}  // namespace cc
