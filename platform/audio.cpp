/*
 * Plays clips through SDL_mixer and keeps the game's view of time apart from it. AudioOutput holds
 * clips by path, makes the mixer's copy when a clip is first started, and tracks each sound as a
 * voice tied to a mixer channel. Clips read from files are made by ClipLoader, on a thread or in
 * short slices in the browser; their voices wait until Update collects the result. AudioChannel
 * works out position and end from the output's clock, so it behaves the same when no device is
 * open. Update must run regularly to start waiting voices and carry on loops.
 */
#include "platform/audio.hpp"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "platform/log.hpp"
#include "platform/ogg_slices.hpp"
#include "platform/wav_file.hpp"

namespace cc {

namespace {

constexpr int kMixerRate = 44100;
constexpr int kMixerChunkSize = 1024;
constexpr int kInitialMixerChannels = 32;
// The length given to clips that cannot be found or used. The message in Resolve spells out this
// value, so the two must change together.
constexpr double kUnknownClipSeconds = 1.0;
constexpr int kMaxClipChannels = 8;

// Open to use before main, since the list is built on the first call. The newest output is last,
// and that is the one Current returns.
std::vector<AudioOutput*>& LiveOutputs() {
    static std::vector<AudioOutput*> outputs;
    return outputs;
}

// Ids start at 1 and are not handed out twice, which leaves 0 to mean no voice and, in
// channelOwners_, a free channel.
VoiceId NextVoiceId() {
    static VoiceId next = 0;
    return ++next;
}

float ClampVolume(float volume) {
    // Written as a negated test so that NaN, for which every comparison fails, also becomes 0.
    if (!(volume >= 0.0f)) {
        return 0.0f;
    }
    return std::min(volume, 1.0f);
}

// Maps 0..1 to the mixer's 0..128, rounded: 0.5 gives 64 and 0.4 gives 51.
int MixerVolume(float volume) {
    return static_cast<int>(std::lround(ClampVolume(volume) * MIX_MAX_VOLUME));
}

// At least 1, because the mixer takes an expiry of 0 or less as none: 0.0004 s would round to 0
// and the channel would play on.
int Milliseconds(double seconds) {
    return std::max(1, static_cast<int>(std::lround(seconds * 1000.0)));
}

// The mixer's copy of a clip: its file, if found, read by the mixer, else its samples (rendered
// into `data` when missing), converted by the mixer to the device's format. Safe on any thread.
Mix_Chunk* MakeChunkFrom(const std::optional<std::string>& found, const ClipRenderer& render,
                         std::optional<ClipData>& data) {
    // An unreadable file is logged and does not end the attempt; the samples or the renderer below
    // are tried next.
    if (found) {
        if (Mix_Chunk* chunk = Mix_LoadWAV(found->c_str())) {
            return chunk;
        }
        LogLine("audio: the mixer cannot read " + *found + " (" + Mix_GetError() + ")");
    }
    // Existing samples win over rendering. New ones go into the caller's `data`, and the caller
    // decides whether to keep them.
    if (!data && render) {
        ClipData rendered = render();
        if (rendered.IsValid()) {
            data = std::move(rendered);
        } else {
            LogLine("audio: a clip renderer gave an invalid sample format; it plays silent");
        }
    }
    if (!data || data->samples.empty()) {
        return nullptr;
    }
    // A WAV image, so that the mixer converts the clip to the device's format itself.
    const std::vector<std::uint8_t> image = WavImage(*data);
    // The final 1 has the mixer close the stream itself. The image is read only during this call,
    // so a local buffer is enough.
    Mix_Chunk* chunk =
        Mix_LoadWAV_RW(SDL_RWFromConstMem(image.data(), static_cast<int>(image.size())), 1);
    if (chunk == nullptr) {
        LogLine(std::string("audio: the mixer refused a clip (") + Mix_GetError() + ")");
    }
    return chunk;
}

// The file finder is called here and not when the clip is queued, so a search of the disk happens
// on whichever thread makes the chunk.
Mix_Chunk* MakeChunk(const ClipFileFinder& file, const ClipRenderer& render,
                     std::optional<ClipData>& data) {
    return MakeChunkFrom(file ? file() : std::nullopt, render, data);
}

}  // namespace

// ---- ClipLoader ----

#ifdef __EMSCRIPTEN__
namespace {

// Starts held: TakeLoaded makes no clips until HoldClipLoading(false) is called. WaitIdle does not
// look at it.
bool clipLoadingHeld = true;
// A frame lasts 16.7 ms, of which the game's own work takes about 2.
constexpr auto kSliceBudget = std::chrono::microseconds(3000);

// The comparison is case-sensitive; a file with another ending is read whole by the mixer.
bool IsOggFile(const std::string& path) {
    return std::filesystem::path(path).extension() == ".ogg";
}

}  // namespace

// The one Ogg clip being decoded across calls, with the path it will be delivered under.
struct ClipLoader::Decoding {
    std::string path;
    OggSliceDecoder decoder;
};

void HoldClipLoading(bool held) {
    clipLoadingHeld = held;
}

// The browser build has no threads: queued clips are made when the loaded ones are taken, so
// that no one frame waits for every clip, nor for the whole of a long one.
ClipLoader::ClipLoader() = default;
#else
// The thread can enter Run before this constructor returns, so the members that Run uses must be
// declared before thread_.
ClipLoader::ClipLoader()
    : thread_([this] {
          Run();
          // SDL keeps an error buffer for every thread that calls it; this one is not SDL's own.
          SDL_TLSCleanup();
      }) {}
#endif

// Drops the queue but waits for the clip in hand. Chunks that nobody has taken still belong to the
// loader and are freed here, so the mixer must still be open at this point.
ClipLoader::~ClipLoader() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queued_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    for (const Loaded& loaded : loaded_) {
        if (loaded.chunk != nullptr) {
            Mix_FreeChunk(loaded.chunk);
        }
    }
}

void ClipLoader::Load(std::string path, ClipFileFinder file, ClipRenderer render) {
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back({std::move(path), std::move(file), std::move(render)});
    }
    // The worker and WaitIdle wait on the same condition variable with different conditions, so
    // all of them are woken.
    changed_.notify_all();
}

// Hands over everything finished so far, null chunks for failed clips included. The caller owns
// the chunks from here on.
std::vector<ClipLoader::Loaded> ClipLoader::TakeLoaded() {
#ifdef __EMSCRIPTEN__
    if (!clipLoadingHeld) {
        LoadSliceHere();
    }
#endif
    const std::lock_guard lock(mutex_);
    return std::exchange(loaded_, {});
}

void ClipLoader::WaitIdle() {
#ifdef __EMSCRIPTEN__
    // Makes every queued clip on this thread first, so the wait below finds nothing left to wait
    // for.
    while (LoadSliceHere()) {
    }
#endif
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the worker takes a job off it before making the clip, and
    // busy_ covers that span.
    changed_.wait(lock, [this] { return queued_.empty() && !busy_; });
}

// Takes one job at a time. The lock is released while a clip is made, so Load and TakeLoaded do
// not stall behind a long decode.
void ClipLoader::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        // Tested before the queue, so stopping does not begin another clip.
        if (stopping_) {
            return;
        }
        Job job = std::move(queued_.front());
        queued_.pop_front();
        // Set under the same lock as the removal from the queue; otherwise WaitIdle could see an
        // empty queue and no work in between.
        busy_ = true;
        lock.unlock();
        std::optional<ClipData> data;
        Mix_Chunk* chunk = MakeChunk(job.file, job.render, data);
        lock.lock();
        // A null chunk is delivered as well, because AdoptLoaded needs the answer to clear the
        // clip's loading mark and drop its waiting voices.
        loaded_.push_back({std::move(job.path), chunk});
        busy_ = false;
        changed_.notify_all();
    }
}

#ifdef __EMSCRIPTEN__
// Does about one time slice of work and returns false only when nothing is being decoded or
// queued. Only Ogg files are split across calls; any other clip is made whole and ends the call.
bool ClipLoader::LoadSliceHere() {
    const auto deadline = std::chrono::steady_clock::now() + kSliceBudget;
    do {
        if (!decoding_) {
            std::optional<Job> job;
            {
                const std::lock_guard lock(mutex_);
                if (queued_.empty()) {
                    return false;
                }
                job = std::move(queued_.front());
                queued_.pop_front();
            }
            const std::optional<std::string> found = job->file ? job->file() : std::nullopt;
            if (!found || !IsOggFile(*found)) {
                std::optional<ClipData> data;
                Deliver(std::move(job->path), MakeChunkFrom(found, job->render, data));
                return true;
            }
            decoding_ = std::make_unique<Decoding>(
                Decoding{std::move(job->path), OggSliceDecoder::FromFile(*found)});
            // In a do-while loop this goes to the deadline test, so decoding starts now only if
            // time is left.
            continue;
        }
        OggSliceDecoder& decoder = decoding_->decoder;
        if (decoder.State() == OggSliceDecoder::Status::Decoding) {
            // The mixer's copy of a loop takes 3-8 ms itself: it waits for the next call.
            if (decoder.DecodeFor(deadline - std::chrono::steady_clock::now()) ==
                OggSliceDecoder::Status::Done) {
                return true;
            }
            continue;
        }
        // Reached once the decoder has stopped, with or without a clip. A failed one gives no data
        // and is delivered as a null chunk.
        std::optional<ClipData> data = decoder.TakeClip();
        if (!data) {
            LogLine("audio: " + decoder.Error() + "; it plays silent");
        }
        Deliver(std::move(decoding_->path), data ? MakeChunkFrom(std::nullopt, {}, data) : nullptr);
        // Only after the path has been moved out, since it lives in the same object.
        decoding_.reset();
        return true;
    } while (std::chrono::steady_clock::now() < deadline);
    return true;
}

void ClipLoader::Deliver(std::string path, Mix_Chunk* chunk) {
    const std::lock_guard lock(mutex_);
    loaded_.push_back({std::move(path), chunk});
}
#endif

// ---- ClipData ----

double ClipData::LengthSeconds() const {
    if (!IsValid()) {
        return 0.0;
    }
    // Samples are counted over all channels: 88200 samples in 2 channels are 44100 frames, which
    // last 1 s at 44100 Hz.
    const double frames = static_cast<double>(samples.size()) / channels;
    return frames / sampleRate;
}

bool ClipData::IsValid() const {
    // The channel range is tested before the remainder, which would otherwise divide by zero. No
    // samples at all is valid and has length 0.
    return sampleRate > 0 && channels >= 1 && channels <= kMaxClipChannels &&
           samples.size() % static_cast<size_t>(channels) == 0;
}

// ---- AudioOutput ----

AudioOutput::AudioOutput() {
    // The default clock counts seconds from the output's creation and does not follow changes of
    // the system time.
    const auto start = std::chrono::steady_clock::now();
    now_ = [start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    LiveOutputs().push_back(this);
}

AudioOutput::~AudioOutput() {
    Close();
    auto& outputs = LiveOutputs();
    outputs.erase(std::remove(outputs.begin(), outputs.end(), this), outputs.end());
}

// With no output alive, a fallback is built once. Its constructor adds it to the list, so later
// calls find it there, until a newer output is placed behind it.
AudioOutput& AudioOutput::Current() {
    if (LiveOutputs().empty()) {
        static AudioOutput fallback;
        return fallback;
    }
    return *LiveOutputs().back();
}

// Returns true only when a device is open. Without one StartVoice gives 0, while clips and their
// lengths still work, so channels keep their timing.
bool AudioOutput::Open(bool headless) {
    Close();
    if (headless) {
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        LogLine(std::string("audio: no audio device (") + SDL_GetError() + "); sounds are silent");
        return false;
    }
    if (Mix_OpenAudio(kMixerRate, AUDIO_S16SYS, 2, kMixerChunkSize) != 0) {
        LogLine(std::string("audio: cannot open the audio device (") + Mix_GetError() +
                "); sounds are silent");
        // Balances the successful SDL_InitSubSystem above, which Close would not undo because
        // deviceOpen_ is still false.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    const int channels = Mix_AllocateChannels(kInitialMixerChannels);
    // One entry for each mixer channel, holding the id of the voice on it.
    channelOwners_.assign(static_cast<size_t>(channels), 0);
    deviceOpen_ = true;
    return true;
}

void AudioOutput::Close() {
    voices_.clear();
    channelOwners_.clear();
    // Waits for the loader's thread and frees its untaken chunks, so it must happen before the
    // mixer closes.
    loader_.reset();
    for (auto& [path, clip] : clips_) {
        // The loader that would have answered is gone; without this the clips would never be
        // queued again after a reopen.
        clip.loading = false;
    }
    if (!deviceOpen_) {
        return;
    }
    Mix_HaltChannel(-1);
    // The chunks are in this device's format and are made anew for the next one. The clips
    // themselves stay registered.
    FreeChunks();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    deviceOpen_ = false;
}

void AudioOutput::FreeChunks() {
    for (auto& [path, clip] : clips_) {
        if (clip.chunk != nullptr) {
            Mix_FreeChunk(clip.chunk);
            clip.chunk = nullptr;
        }
        // Clips that failed before get another attempt with the next device.
        clip.chunkTried = false;
    }
}

void AudioOutput::SetTimeSource(std::function<double()> now) {
    // An empty function is ignored, so now_ can be called at any time.
    if (now) {
        now_ = std::move(now);
    }
}

double AudioOutput::Now() const {
    return now_();
}

void AudioOutput::SetClipGain(std::function<float(const std::string& path)> gain) {
    gain_ = std::move(gain);
    // Selects the const Find, which erases no stale voices; an erase would break the loop over
    // voices_.
    const AudioOutput& self = *this;
    for (const auto& [id, voice] : voices_) {
        // A voice still waiting for its clip takes the gain when it starts.
        if (!Waiting(voice) && self.Find(id) != nullptr) {
            Mix_Volume(voice.mixerChannel, MixerVolume(voice.volume * ClipGain(voice.path)));
        }
    }
}

// Clamped to 0..1, so a gain can only lower a volume: 0.8 with gain 0.5 plays at 0.4.
float AudioOutput::ClipGain(const std::string& path) const {
    return gain_ ? ClampVolume(gain_(path)) : 1.0f;
}

void AudioOutput::SetClipProvider(ClipProvider provider) {
    provider_ = std::move(provider);
}

void AudioOutput::RegisterClip(const std::string& path, ClipData data) {
    if (!data.IsValid()) {
        LogLine("audio: clip \"" + path + "\" has an invalid sample format; it plays silent");
        RegisterClip(path, kUnknownClipSeconds);
        return;
    }
    Clip clip;
    // Measured before the samples are moved out of `data`.
    clip.length = data.LengthSeconds();
    clip.data = std::move(data);
    Replace(path, std::move(clip));
}

// The mixer's copy of the clip it replaces is freed, which stops its voices, and the voices
// waiting for it are dropped.
void AudioOutput::Replace(const std::string& path, Clip clip) {
    const auto found = clips_.find(path);
    if (found != clips_.end() && found->second.chunk != nullptr) {
        Mix_FreeChunk(found->second.chunk);
    }
    // Voices already playing the old clip are not erased here; with their chunk freed they no
    // longer count as active and go at the next clean-up.
    std::erase_if(voices_, [&](const auto& entry) {
        return Waiting(entry.second) && entry.second.path == path;
    });
    clips_.insert_or_assign(path, std::move(clip));
}

// The length is taken as given, with negative or non-finite values becoming 0. Neither the
// renderer nor the file finder is called until the clip is first needed by the mixer.
void AudioOutput::RegisterClip(const std::string& path, double lengthSeconds, ClipRenderer render,
                               ClipFileFinder file) {
    Clip clip;
    clip.length = std::isfinite(lengthSeconds) ? std::max(0.0, lengthSeconds) : 0.0;
    clip.render = std::move(render);
    clip.file = std::move(file);
    Replace(path, std::move(clip));
}

bool AudioOutput::IsRegistered(const std::string& path) const {
    return clips_.contains(path);
}

// Not a pure query: an unknown path is looked up and registered on the way.
double AudioOutput::ClipLength(const std::string& path) {
    return Resolve(path).length;
}

// Asks the provider at most once for a path, because its answer is registered. A miss registers a
// silent clip too, so the log line does not repeat with each play.
AudioOutput::Clip& AudioOutput::Resolve(const std::string& path) {
    if (const auto found = clips_.find(path); found != clips_.end()) {
        return found->second;
    }
    std::optional<ClipData> provided;
    if (provider_) {
        provided = provider_(path);
    }
    if (provided) {
        RegisterClip(path, std::move(*provided));
    } else {
        LogLine("audio: no clip \"" + path + "\"; a silent clip of 1 s plays instead");
        RegisterClip(path, kUnknownClipSeconds);
    }
    return clips_.at(path);
}

Mix_Chunk* AudioOutput::ChunkFor(Clip& clip) {
    // A running count of starts, not a time; ReleaseIdleChunks uses it to find the clips left
    // unused longest.
    clip.lastStarted = ++starts_;
    if (clip.chunk != nullptr || clip.chunkTried) {
        return clip.chunk;
    }
    // Remembers a failure as well, so a clip that cannot be made is not attempted on every play.
    clip.chunkTried = true;
    clip.chunk = LoadChunk(clip);
    if (clip.chunk != nullptr) {
        ReleaseIdleChunks(clip);
    }
    return clip.chunk;
}

Mix_Chunk* AudioOutput::LoadChunk(Clip& clip) {
    Mix_Chunk* chunk = MakeChunk(clip.file, clip.render, clip.data);
    // The mixer has its own copy; a clip that can be rendered again need not keep one.
    if (chunk != nullptr && (clip.render || clip.file)) {
        clip.data.reset();
    }
    return chunk;
}

// Music of stages left long ago would otherwise stay in the mixer for the whole session.
void AudioOutput::ReleaseIdleChunks(const Clip& keep) {
    if (MixerBytes() <= kMixerBudgetBytes) {
        return;
    }
    // Waiting and paused voices count as active, so their clips are kept.
    std::set<std::string> playing;
    for (const auto& [id, voice] : voices_) {
        if (VoiceActive(id)) {
            playing.insert(voice.path);
        }
    }
    std::vector<std::pair<std::uint64_t, Clip*>> idle;
    for (auto& [path, clip] : clips_) {
        // A clip with no samples, renderer or file could not be made again, so its chunk is never
        // released. `keep` needs its own test because its voice may not be playing yet.
        const bool remade = clip.data || clip.render || clip.file;
        if (clip.chunk != nullptr && &clip != &keep && remade && playing.count(path) == 0) {
            idle.emplace_back(clip.lastStarted, &clip);
        }
    }
    // Least recently started first: of idle clips stamped 4, 9 and 12, the one stamped 4 goes
    // first. Releasing stops as soon as the total fits, and may end above the budget if the rest
    // is in use.
    std::sort(idle.begin(), idle.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t total = MixerBytes();
    for (const auto& [started, clip] : idle) {
        if (total <= kMixerBudgetBytes) {
            break;
        }
        // The size has to be read before the chunk is freed.
        total -= clip->chunk->alen;
        Mix_FreeChunk(clip->chunk);
        clip->chunk = nullptr;
        // Lets the next start make the clip again.
        clip->chunkTried = false;
    }
}

size_t AudioOutput::MixerBytes() const {
    size_t total = 0;
    for (const auto& [path, clip] : clips_) {
        total += clip.chunk != nullptr ? clip.chunk->alen : 0;
    }
    return total;
}

size_t AudioOutput::SampleBytes() const {
    size_t total = 0;
    for (const auto& [path, clip] : clips_) {
        total += clip.data ? clip.data->samples.size() * sizeof(std::int16_t) : 0;
    }
    return total;
}

// Takes any free channel, with -1 looping endlessly and 0 playing once. If that fails, the channel
// count is doubled, for example from 32 to 64, and the start is tried once more. channelOwners_
// grows in step and keeps its ids. Returns a negative number if the second try fails too.
int AudioOutput::PlayOnMixer(Mix_Chunk* chunk, bool loop) {
    int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0) {
        const int more = Mix_AllocateChannels(static_cast<int>(channelOwners_.size()) * 2);
        channelOwners_.resize(static_cast<size_t>(more), 0);
        channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    }
    return channel;
}

// Returns 0 when nothing will be heard, and the later voice calls ignore that id. The clip is
// resolved even without a device, so a missing one is still reported.
VoiceId AudioOutput::StartVoice(const std::string& path, float volume, bool loop) {
    Clip& clip = Resolve(path);
    if (!deviceOpen_) {
        return 0;
    }
    // Frees the records of finished sounds before the mixer gives their channels to new ones.
    ForgetEndedVoices();
    // Only a clip that must come from a file is made in the background. One with samples in
    // memory, or with a renderer alone, is made on the spot below.
    if (clip.chunk == nullptr && !clip.chunkTried && clip.file && !clip.data) {
        clip.lastStarted = ++starts_;
        // Starting the clip again while it loads adds another waiting voice but not another job.
        if (!clip.loading) {
            if (!loader_) {
                loader_ = std::make_unique<ClipLoader>();
            }
            clip.loading = true;
            loader_->Load(path, clip.file, clip.render);
        }
        const VoiceId id = NextVoiceId();
        Voice& record = voices_[id];
        record.path = path;
        record.volume = ClampVolume(volume);
        record.loop = loop;
        // Lets StartWaitingVoices tell whether the sound would already be over.
        record.startedAt = Now();
        return id;
    }
    Mix_Chunk* chunk = ChunkFor(clip);
    if (chunk == nullptr) {
        return 0;
    }
    const int channel = PlayOnMixer(chunk, loop);
    if (channel < 0 || static_cast<size_t>(channel) >= channelOwners_.size()) {
        LogLine(std::string("audio: no mixer channel free (") + Mix_GetError() + ")");
        return 0;
    }
    // Set on every start, since a mixer channel keeps the volume of the sound it played before.
    Mix_Volume(channel, MixerVolume(volume * ClipGain(path)));
    const VoiceId id = NextVoiceId();
    // From here on, an older voice that still names this channel fails the check in Find.
    channelOwners_[static_cast<size_t>(channel)] = id;
    Voice& record = voices_[id];
    record.mixerChannel = channel;
    record.path = path;
    record.volume = volume;
    return id;
}

void AudioOutput::AdoptLoaded() {
    if (!loader_) {
        return;
    }
    for (const ClipLoader::Loaded& loaded : loader_->TakeLoaded()) {
        const auto found = clips_.find(loaded.path);
        // The clip was replaced or no longer expects a result, so the chunk handed over by the
        // loader is freed here.
        if (found == clips_.end() || !found->second.loading) {
            if (loaded.chunk != nullptr) {
                Mix_FreeChunk(loaded.chunk);
            }
            continue;
        }
        Clip& clip = found->second;
        clip.loading = false;
        // Also set for a null chunk, after which StartVoice returns 0 at once and does not queue
        // the clip again.
        clip.chunkTried = true;
        clip.chunk = loaded.chunk;
        if (clip.chunk != nullptr) {
            ReleaseIdleChunks(clip);
        }
        StartWaitingVoices(loaded.path, clip);
    }
}

void AudioOutput::StartWaitingVoices(const std::string& path, Clip& clip) {
    const double now = Now();
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& voice = it->second;
        if (!Waiting(voice) || voice.path != path) {
            ++it;
            continue;
        }
        // Sounds start late but from their beginning. A one-shot of 0.3 s asked for at 10.0 is
        // dropped at 10.4, while loops and paused voices are kept whatever the delay.
        const bool over = !voice.loop && !voice.paused && now - voice.startedAt >= clip.length;
        const int channel =
            clip.chunk != nullptr && !over ? PlayOnMixer(clip.chunk, voice.loop) : -1;
        if (channel < 0 || static_cast<size_t>(channel) >= channelOwners_.size()) {
            // The owner's id then finds nothing, and its later calls have no effect.
            it = voices_.erase(it);
            continue;
        }
        Mix_Volume(channel, MixerVolume(voice.volume * ClipGain(voice.path)));
        if (voice.paused) {
            // Started and paused at once, so that ResumeVoice can treat it like any other paused
            // channel.
            Mix_Pause(channel);
        }
        voice.mixerChannel = channel;
        channelOwners_[static_cast<size_t>(channel)] = it->first;
        ++it;
    }
}

void AudioOutput::FinishLoading() {
    // Blocks until all queued clips are made, then starts their voices without waiting for Update.
    if (loader_) {
        loader_->WaitIdle();
        AdoptLoaded();
    }
}

size_t AudioOutput::WaitingVoiceCount() const {
    size_t count = 0;
    for (const auto& [id, voice] : voices_) {
        count += Waiting(voice) ? 1 : 0;
    }
    return count;
}

// Checks that the mixer channel still belongs to this voice, since channels are reused. A stale
// record is erased on the way, so callers that are looping over voices_ need the const overload.
AudioOutput::Voice* AudioOutput::Find(VoiceId voice) {
    const auto found = voices_.find(voice);
    if (found == voices_.end()) {
        return nullptr;
    }
    if (Waiting(found->second)) {
        return &found->second;
    }
    const auto channel = static_cast<size_t>(found->second.mixerChannel);
    if (channel >= channelOwners_.size() || channelOwners_[channel] != voice) {
        voices_.erase(found);
        return nullptr;
    }
    return &found->second;
}

const AudioOutput::Voice* AudioOutput::Find(VoiceId voice) const {
    const auto found = voices_.find(voice);
    if (found == voices_.end()) {
        return nullptr;
    }
    if (Waiting(found->second)) {
        return &found->second;
    }
    const auto channel = static_cast<size_t>(found->second.mixerChannel);
    if (channel >= channelOwners_.size() || channelOwners_[channel] != voice) {
        return nullptr;
    }
    return &found->second;
}

void AudioOutput::StopVoice(VoiceId voice) {
    if (Voice* v = Find(voice)) {
        if (Waiting(*v)) {
            // Only the record goes; the load carries on, and its result serves later starts.
            voices_.erase(voice);
            return;
        }
        Mix_HaltChannel(v->mixerChannel);
        // The channel is given back, so no later lookup can tie it to the stopped voice.
        channelOwners_[static_cast<size_t>(v->mixerChannel)] = 0;
        voices_.erase(voice);
    }
}

void AudioOutput::PauseVoice(VoiceId voice) {
    Voice* v = Find(voice);
    if (v == nullptr || v->paused) {
        return;
    }
    if (Waiting(*v)) {
        v->paused = true;
        return;
    }
    const double now = Now();
    // Deadlines are turned into seconds left, as the clock runs on during a pause: loopAt 12.0 at
    // time 11.2 leaves 0.8, and resuming at 20.0 sets 20.8.
    if (v->loopAt) {
        v->pausedLoopIn = *v->loopAt - now;
        v->loopAt.reset();
    }
    if (v->expireAt) {
        v->pausedExpireIn = *v->expireAt - now;
        v->expireAt.reset();
        // The mixer's own expiry is cancelled here and set again from the remaining time on
        // resume.
        Mix_ExpireChannel(v->mixerChannel, -1);
    }
    Mix_Pause(v->mixerChannel);
    v->paused = true;
}

void AudioOutput::ResumeVoice(VoiceId voice) {
    Voice* v = Find(voice);
    if (v == nullptr || !v->paused) {
        return;
    }
    if (Waiting(*v)) {
        v->paused = false;
        return;
    }
    const double now = Now();
    if (v->pausedLoopIn) {
        v->loopAt = now + *v->pausedLoopIn;
        v->pausedLoopIn.reset();
    }
    if (v->pausedExpireIn) {
        v->expireAt = now + *v->pausedExpireIn;
        Mix_ExpireChannel(v->mixerChannel, Milliseconds(*v->pausedExpireIn));
        v->pausedExpireIn.reset();
    }
    Mix_Resume(v->mixerChannel);
    v->paused = false;
}

void AudioOutput::SetVoiceVolume(VoiceId voice, float volume) {
    if (Voice* v = Find(voice)) {
        if (Waiting(*v)) {
            // Kept in the record until the voice gets a channel; the clip's gain is added then.
            v->volume = ClampVolume(volume);
        } else {
            v->volume = volume;
            Mix_Volume(v->mixerChannel, MixerVolume(volume * ClipGain(v->path)));
        }
    }
}

// The mixer cannot change the loop count of a channel that is playing, so the change is scheduled
// for the end of the current pass. Turning looping on sets loopAt, at which Update restarts the
// clip; turning it off sets an expiry. With 1.5 s left at time 10, either falls at 11.5.
void AudioOutput::SetVoiceLoop(VoiceId voice, bool loop, double secondsToPassEnd) {
    Voice* v = Find(voice);
    if (v == nullptr) {
        return;
    }
    if (Waiting(*v)) {
        v->loop = loop;
        return;
    }
    // A new call replaces whatever an earlier one had scheduled.
    v->loopAt.reset();
    v->pausedLoopIn.reset();
    v->expireAt.reset();
    v->pausedExpireIn.reset();
    Mix_ExpireChannel(v->mixerChannel, -1);
    const double passEnd = Now() + secondsToPassEnd;
    // A paused voice stores the seconds left, which ResumeVoice turns into a deadline.
    if (loop && v->paused) {
        v->pausedLoopIn = secondsToPassEnd;
    } else if (loop) {
        v->loopAt = passEnd;
    } else if (v->paused) {
        v->pausedExpireIn = secondsToPassEnd;
    } else {
        v->expireAt = passEnd;
        Mix_ExpireChannel(v->mixerChannel, Milliseconds(secondsToPassEnd));
    }
}

bool AudioOutput::VoiceActive(VoiceId voice) const {
    const Voice* v = Find(voice);
    return v != nullptr &&
           (Waiting(*v) || v->paused || v->loopAt || Mix_Playing(v->mixerChannel) != 0);
}

std::optional<float> AudioOutput::VoiceVolume(VoiceId voice) const {
    const Voice* v = Find(voice);
    if (v == nullptr) {
        return std::nullopt;
    }
    if (Waiting(*v)) {
        return v->volume;
    }
    // The argument -1 asks for the volume without changing it. Unlike that of a waiting voice, the
    // result includes the clip's gain.
    return static_cast<float>(Mix_Volume(v->mixerChannel, -1)) / MIX_MAX_VOLUME;
}

size_t AudioOutput::ActiveVoiceCount() const {
    size_t count = 0;
    for (const auto& [id, voice] : voices_) {
        if (VoiceActive(id)) {
            ++count;
        }
    }
    return count;
}

// VoiceActive uses the const Find, so the erase below is the only change to voices_ during the
// loop.
void AudioOutput::ForgetEndedVoices() {
    for (auto it = voices_.begin(); it != voices_.end();) {
        if (VoiceActive(it->first)) {
            ++it;
        } else {
            it = voices_.erase(it);
        }
    }
}

void AudioOutput::Update() {
    if (!deviceOpen_) {
        return;
    }
    AdoptLoaded();
    const double now = Now();
    // Ids are collected first because ContinueLooping can erase from voices_.
    std::vector<VoiceId> due;
    for (const auto& [id, voice] : voices_) {
        if (voice.loopAt && now >= *voice.loopAt) {
            due.push_back(id);
        }
    }
    for (const VoiceId id : due) {
        ContinueLooping(id);
    }
    // Comes last, after loops that were due have been restarted.
    ForgetEndedVoices();
}

void AudioOutput::ContinueLooping(VoiceId id) {
    Voice* voice = Find(id);
    if (voice == nullptr) {
        return;
    }
    voice->loopAt.reset();
    // Read before the channel is halted. It already contains the clip's gain, so the gain is not
    // applied again below.
    const float volume = static_cast<float>(Mix_Volume(voice->mixerChannel, -1)) / MIX_MAX_VOLUME;
    Mix_HaltChannel(voice->mixerChannel);
    channelOwners_[static_cast<size_t>(voice->mixerChannel)] = 0;
    Mix_Chunk* chunk = ChunkFor(Resolve(voice->path));
    // Starts from the beginning with endless looping, possibly on another channel, so the voice
    // and channelOwners_ are both updated.
    const int channel = chunk != nullptr ? PlayOnMixer(chunk, true) : -1;
    if (channel < 0 || static_cast<size_t>(channel) >= channelOwners_.size()) {
        voices_.erase(id);
        return;
    }
    Mix_Volume(channel, MixerVolume(volume));
    voice->mixerChannel = channel;
    channelOwners_[static_cast<size_t>(channel)] = id;
}

// ---- AudioChannel ----

AudioChannel::AudioChannel(const AudioChannel& other)
    : ComponentOf<AudioChannel>(other),
      clip_(other.clip_),
      volume_(other.volume_),
      loop_(other.loop_) {}

AudioChannel::~AudioChannel() {
    ReleaseVoice();
}

void AudioChannel::SetClip(std::string path) {
    // Setting the same clip again does not interrupt it.
    if (path == clip_) {
        return;
    }
    Stop();
    clip_ = std::move(path);
}

void AudioChannel::SetVolume(float volume) {
    volume_ = ClampVolume(volume);
    if (voice_ != 0) {
        AudioOutput::Current().SetVoiceVolume(voice_, volume_);
    }
}

float AudioChannel::AudibleVolume() const {
    return volume_ * AudioOutput::Current().ClipGain(clip_);
}

void AudioChannel::SetLoop(bool loop) {
    // An ended one-shot is turned into a stopped channel first, so that switching looping on does
    // not bring it back.
    Settle();
    if (loop == loop_) {
        return;
    }
    if (state_ == State::Stopped) {
        loop_ = loop;
        return;
    }
    // Whether it loops or not from now on, the pass under way keeps its place.
    const double position = Position();
    loop_ = loop;
    if (state_ == State::Playing) {
        // Drops the completed passes: a 2 s loop after 5 s is at 1 s, and without this a
        // non-looping channel would count as ended at once.
        startedAt_ = AudioOutput::Current().Now() - position;
    }
    if (voice_ != 0) {
        AudioOutput::Current().SetVoiceLoop(voice_, loop_, length_ - position);
    }
}

// Starts over even while playing. The state becomes Playing whether or not a voice was obtained,
// so a silent clip still runs for its length.
void AudioChannel::Play() {
    ReleaseVoice();
    state_ = State::Stopped;
    if (clip_.empty()) {
        return;
    }
    AudioOutput& output = AudioOutput::Current();
    length_ = output.ClipLength(clip_);
    startedAt_ = output.Now();
    pausedPosition_ = 0.0;
    state_ = State::Playing;
    voice_ = output.StartVoice(clip_, volume_, loop_);
}

void AudioChannel::Stop() {
    ReleaseVoice();
    state_ = State::Stopped;
    pausedPosition_ = 0.0;
}

void AudioChannel::Pause() {
    Settle();
    if (state_ != State::Playing) {
        return;
    }
    // Taken while the state is still Playing, since a paused channel reports the stored position.
    pausedPosition_ = Position();
    state_ = State::Paused;
    if (voice_ != 0) {
        AudioOutput::Current().PauseVoice(voice_);
    }
}

void AudioChannel::UnPause() {
    if (state_ != State::Paused) {
        return;
    }
    // Moves the start so that the elapsed time carries on: paused at 0.7 and resumed at 20.0, it
    // counts as started at 19.3.
    startedAt_ = AudioOutput::Current().Now() - pausedPosition_;
    state_ = State::Playing;
    if (voice_ != 0) {
        AudioOutput::Current().ResumeVoice(voice_);
    }
}

// Decided by the clock and not by the mixer. An ended channel may still be in the Playing state,
// hence the second test.
bool AudioChannel::IsPlaying() const {
    return state_ == State::Playing && !Ended();
}

bool AudioChannel::IsPaused() const {
    return state_ == State::Paused;
}

double AudioChannel::Position() const {
    switch (state_) {
        case State::Stopped:
            return 0.0;
        case State::Paused:
            return pausedPosition_;
        case State::Playing:
            break;
    }
    if (Ended()) {
        return 0.0;
    }
    const double elapsed = Elapsed();
    // A loop of zero length would divide by zero, so it falls through and reports 0.
    if (loop_ && length_ > 0.0) {
        return std::fmod(elapsed, length_);
    }
    return std::min(elapsed, length_);
}

double AudioChannel::Elapsed() const {
    // Never negative, even if the time source is replaced by one that reads earlier.
    return std::max(0.0, AudioOutput::Current().Now() - startedAt_);
}

bool AudioChannel::Ended() const {
    // A one-shot of zero length has ended as soon as it starts.
    return state_ == State::Playing && !loop_ && Elapsed() >= length_;
}

// Nothing stops a channel at the moment its clip ends; the calls that change state do it here
// first.
void AudioChannel::Settle() {
    if (Ended()) {
        Stop();
    }
}

void AudioChannel::ReleaseVoice() {
    if (voice_ != 0) {
        AudioOutput::Current().StopVoice(voice_);
        // Cleared so that a later call does not try to stop the same voice again.
        voice_ = 0;
    }
}

}  // namespace cc
