#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/scene_object.hpp"

struct Mix_Chunk;

namespace cc {

// Interleaved 16-bit samples of one clip.
struct ClipData {
    int sampleRate = 44100;
    int channels = 1;
    std::vector<std::int16_t> samples;

    double LengthSeconds() const;
    bool IsValid() const;
};

using ClipRenderer = std::function<ClipData()>;
// The path of a 16-bit PCM WAV file that holds the clip, made on request; none when it cannot be
// had, and the clip's renderer is asked instead.
using ClipFileFinder = std::function<std::optional<std::string>()>;
using ClipProvider = std::function<std::optional<ClipData>(const std::string& path)>;
// One playing of a clip on the mixer; 0 is no voice.
using VoiceId = std::uint64_t;

#ifdef __EMSCRIPTEN__
// The browser build makes clips between frames on its only thread; while held (from the start),
// none is made unless waited for, so that the first picture need not wait for music.
void HoldClipLoading(bool held);
#endif

// Makes the mixer's copies of clips that have a file (music, which may first have to be
// rendered) on a thread of its own, one clip at a time. The browser build has no threads and
// makes them between frames instead, whenever the loaded ones are taken: an Ogg file a slice of
// about 3 ms at a time, any other clip whole.
class ClipLoader {
public:
    struct Loaded {
        std::string path;
        Mix_Chunk* chunk = nullptr;
    };

    ClipLoader();
    // Waits for the clip being loaded; the ones still queued are dropped.
    ~ClipLoader();
    ClipLoader(const ClipLoader&) = delete;
    ClipLoader& operator=(const ClipLoader&) = delete;

    void Load(std::string path, ClipFileFinder file, ClipRenderer render);
    // The clips loaded since the last call; the caller owns their chunks.
    std::vector<Loaded> TakeLoaded();
    // Waits until every clip asked for is loaded.
    void WaitIdle();

private:
    struct Job {
        std::string path;
        ClipFileFinder file;
        ClipRenderer render;
    };
    void Run();
#ifdef __EMSCRIPTEN__
    struct Decoding;
    // Works on the queued clips on the calling thread for about a slice's time; false when there
    // was nothing to do.
    bool LoadSliceHere();
    void Deliver(std::string path, Mix_Chunk* chunk);
#endif

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queued_;
    std::vector<Loaded> loaded_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
#ifdef __EMSCRIPTEN__
    std::unique_ptr<Decoding> decoding_;
#endif
};

// The audio service: the clip registry, the game clock the channels measure with, and the
// mixer. Without a device (headless, or none found) it keeps no voices and the channels
// keep their state from the clock alone. A clip with a file is made ready for the mixer on
// the loader's thread: its voices wait silently (they count as playing) and start from the
// clip's beginning once it is ready; a voice of a clip played once that would have ended by
// then is dropped.
class AudioOutput {
public:
    AudioOutput();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // The most recently created output that is still alive, else a silent one on wall time.
    static AudioOutput& Current();

    // Returns whether a device is in use. Headless never opens one.
    bool Open(bool headless);
    void Close();
    bool HasDevice() const { return deviceOpen_; }

    // Game seconds. The default counts wall seconds from the output's creation.
    void SetTimeSource(std::function<double()> now);
    double Now() const;

    // Asked for paths that were not registered; its answers are kept.
    void SetClipProvider(ClipProvider provider);
    void RegisterClip(const std::string& path, ClipData data);
    // The file finder, then the renderer, runs only when the clip must reach a device, on its
    // first playing. The mixer reads a found file itself, so no samples are kept outside it.
    void RegisterClip(const std::string& path, double lengthSeconds, ClipRenderer render = {},
                      ClipFileFinder file = {});
    bool IsRegistered(const std::string& path) const;
    // Resolves the clip on first use; an unknown clip is a silent second, logged once.
    double ClipLength(const std::string& path);

    // The share of its volume at which a clip is heard, by its path (1 for every clip without
    // one). It applies to every voice, those already playing included.
    void SetClipGain(std::function<float(const std::string& path)> gain);
    float ClipGain(const std::string& path) const;

    // Voices, for AudioChannel. Calls with a voice that has ended or belongs to another
    // output do nothing.
    VoiceId StartVoice(const std::string& path, float volume, bool loop);
    void StopVoice(VoiceId voice);
    void PauseVoice(VoiceId voice);
    void ResumeVoice(VoiceId voice);
    void SetVoiceVolume(VoiceId voice, float volume);
    // Changes looping of a playing voice; the current pass ends in secondsToPassEnd.
    void SetVoiceLoop(VoiceId voice, bool loop, double secondsToPassEnd);
    bool VoiceActive(VoiceId voice) const;
    std::optional<float> VoiceVolume(VoiceId voice) const;
    size_t ActiveVoiceCount() const;

    // Bytes of samples held for the device: in the mixer's own copies, and outside the mixer
    // (clips registered with their samples, which cannot be made again).
    size_t MixerBytes() const;
    size_t SampleBytes() const;
    // The mixer's copies of clips that can be made again and are not playing are let go, least
    // recently started first, while the mixer holds more than this.
    static constexpr size_t kMixerBudgetBytes = size_t{16} << 20;

    // Once a frame: starts the voices whose clip has become ready, and continues voices whose
    // loop was switched on while they played once.
    void Update();
    // Waits for every clip being made ready, then starts their voices.
    void FinishLoading();
    size_t WaitingVoiceCount() const;

private:
    struct Clip {
        double length = 1.0;
        std::optional<ClipData> data;
        ClipRenderer render;
        ClipFileFinder file;
        Mix_Chunk* chunk = nullptr;
        bool chunkTried = false;
        bool loading = false;
        std::uint64_t lastStarted = 0;
    };
    struct Voice {
        int mixerChannel = -1;  // -1 while it waits for its clip
        std::string path;
        // While it waits: how it starts.
        float volume = 1.0f;
        bool loop = false;
        double startedAt = 0.0;
        std::optional<double> loopAt;
        std::optional<double> pausedLoopIn;
        std::optional<double> expireAt;
        std::optional<double> pausedExpireIn;
        bool paused = false;
    };

    void Replace(const std::string& path, Clip clip);
    Clip& Resolve(const std::string& path);
    Mix_Chunk* ChunkFor(Clip& clip);
    Mix_Chunk* LoadChunk(Clip& clip);
    void ReleaseIdleChunks(const Clip& keep);
    int PlayOnMixer(Mix_Chunk* chunk, bool loop);
    Voice* Find(VoiceId voice);
    const Voice* Find(VoiceId voice) const;
    void ForgetEndedVoices();
    void ContinueLooping(VoiceId id);
    void FreeChunks();
    void AdoptLoaded();
    void StartWaitingVoices(const std::string& path, Clip& clip);
    bool Waiting(const Voice& voice) const { return voice.mixerChannel < 0; }

    std::function<double()> now_;
    ClipProvider provider_;
    std::function<float(const std::string&)> gain_;
    std::unordered_map<std::string, Clip> clips_;
    bool deviceOpen_ = false;
    std::map<VoiceId, Voice> voices_;
    std::vector<VoiceId> channelOwners_;
    std::uint64_t starts_ = 0;
    std::unique_ptr<ClipLoader> loader_;
};

// A sound source on an object; an object may hold several. Its state follows the output's
// clock, so a clip played once stops "playing" when its length has passed, with or without
// a device.
class AudioChannel : public ComponentOf<AudioChannel> {
public:
    static constexpr const char* kTypeName = "AudioChannel";

    AudioChannel() = default;
    // A copy has the settings, not the playing.
    AudioChannel(const AudioChannel& other);
    AudioChannel& operator=(const AudioChannel&) = delete;
    ~AudioChannel() override;

    const std::string& Clip() const { return clip_; }
    // A different clip stops the channel.
    void SetClip(std::string path);
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    // The volume scaled by the output's gain for the clip: what is heard.
    float AudibleVolume() const;
    bool Loop() const { return loop_; }
    void SetLoop(bool loop);

    // From the start, also when paused or playing.
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    bool IsPlaying() const;
    bool IsPaused() const;
    // Seconds into the clip (0 when stopped).
    double Position() const;
    VoiceId Voice() const { return voice_; }

private:
    enum class State { Stopped, Playing, Paused };

    double Elapsed() const;
    bool Ended() const;
    void Settle();
    void ReleaseVoice();

    std::string clip_;
    float volume_ = 1.0f;
    bool loop_ = false;
    State state_ = State::Stopped;
    double length_ = 0.0;
    double startedAt_ = 0.0;
    double pausedPosition_ = 0.0;
    VoiceId voice_ = 0;
};

}  // namespace cc
