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

#include "media/music_score.hpp"
#include "platform/audio.hpp"
#include "platform/resources.hpp"

namespace cc {

constexpr int kEffectSampleRate = 44100;
constexpr float kEffectPeakLimit = 0.98f;

enum class SoundKind { Music, Effect };

struct SoundInfo {
    std::string_view name;
    std::string_view role;
    SoundKind kind = SoundKind::Effect;
    bool loop = false;  // made to be played looping: ends join its start
};

// Every sound of the game, music first. Resource paths are "sounds/" + name.
const std::vector<SoundInfo>& SoundNames();
const SoundInfo* FindSound(std::string_view name);
std::string SoundPath(std::string_view name);

// Synthesised effects and voices: mono, 44100 Hz, peak within kEffectPeakLimit.
std::optional<double> EffectLength(std::string_view name);
std::optional<ClipData> RenderEffect(std::string_view name);

// Resolves "sounds/<name>" for the audio output: effects are synthesised on request, music is
// rendered from <assetsRoot>/sounds/<name>.score once and kept in the cache folder (the data
// folder's "cache/").
class SoundLibrary {
public:
    explicit SoundLibrary(std::filesystem::path cacheFolder,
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

    std::filesystem::path assetsRoot_;
    MusicCache cache_;
    std::mutex mutex_;
    std::condition_variable prepared_;
    std::map<std::string, Preparation> preparing_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopping_{false};
};

}  // namespace cc
