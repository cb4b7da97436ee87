/*
 * Turns sound names into clips: effects are synthesised from recipes on request, while music is
 * rendered from score files through a cache. RegisterAll hands the audio output a length and
 * callbacks for each sound, and Prepare renders chosen loops ahead on a worker thread. Callbacks
 * and workers coordinate through preparing_ under mutex_, so a caller either takes over a queued
 * loop or waits for a running one. The callbacks capture the library, so it must outlive their
 * use.
 */
#include "platform/sound_library.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <utility>

#include "platform/log.hpp"
#include "platform/music_score.hpp"
#include "platform/wav_file.hpp"

namespace cc {

namespace {

constexpr double kRate = kEffectSampleRate;
constexpr std::string_view kPathPrefix = "sounds/";
// Used both for the reported length and for the silent clip of music without a readable score, so
// the two agree.
constexpr double kUnreadableMusicSeconds = 1.0;
// Scores above 1 MiB are treated as unreadable.
constexpr std::uintmax_t kMaxScoreBytes = 1u << 20;

}  // namespace

SoundCatalogue::SoundCatalogue(const std::vector<MusicLoop>& music,
                               std::vector<synth::EffectRecipe> effects)
    : effects_(std::move(effects)) {
    for (const MusicLoop& loop : music) {
        sounds_.push_back({loop.name, loop.role, SoundKind::Music, true});
    }
    // Reads the member because the parameter has been moved from. Music was added first, so Find
    // returns the loop if an effect shares its name.
    for (const synth::EffectRecipe& recipe : effects_) {
        sounds_.push_back({recipe.name, recipe.role, SoundKind::Effect, recipe.loop});
    }
}

const SoundInfo* SoundCatalogue::Find(std::string_view name) const {
    const auto found = std::find_if(sounds_.begin(), sounds_.end(),
                                    [&](const SoundInfo& info) { return info.name == name; });
    return found == sounds_.end() ? nullptr : &*found;
}

const synth::EffectRecipe* SoundCatalogue::FindRecipe(std::string_view name) const {
    const auto found =
        std::find_if(effects_.begin(), effects_.end(),
                     [&](const synth::EffectRecipe& recipe) { return recipe.name == name; });
    return found == effects_.end() ? nullptr : &*found;
}

std::optional<double> SoundCatalogue::EffectLength(std::string_view name) const {
    const synth::EffectRecipe* recipe = FindRecipe(name);
    if (recipe == nullptr) {
        return std::nullopt;
    }
    return synth::LengthOf(*recipe);
}

std::optional<ClipData> SoundCatalogue::RenderEffect(std::string_view name) const {
    const synth::EffectRecipe* recipe = FindRecipe(name);
    if (recipe == nullptr) {
        return std::nullopt;
    }
    return synth::Synthesise(*recipe);
}

std::string SoundPath(std::string_view name) {
    return std::string(kPathPrefix) + std::string(name);
}

SoundLibrary::SoundLibrary(const SoundCatalogue& catalogue, std::filesystem::path cacheFolder,
                           std::filesystem::path assetsRoot, std::optional<std::string> soundFont)
    : catalogue_(catalogue),
      assetsRoot_(std::move(assetsRoot)),
      cache_(std::move(cacheFolder), std::move(soundFont)) {}

SoundLibrary::~SoundLibrary() {
    // Workers skip the names they have not started, but a loop being rendered is finished first,
    // so the join can take that long. Joining is required: destroying a joinable std::thread ends
    // the program.
    stopping_ = true;
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

std::optional<std::string> SoundLibrary::NameOf(const std::string& path) const {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    if (path.rfind(kPathPrefix, 0) != 0) {
        return std::nullopt;
    }
    const std::string name = path.substr(kPathPrefix.size());
    if (catalogue_.Find(name) == nullptr) {
        return std::nullopt;
    }
    return name;
}

std::optional<ClipData> SoundLibrary::ProvideClip(const std::string& path) {
    const auto name = NameOf(path);
    if (!name) {
        return std::nullopt;
    }
    // NameOf has already found the name in the catalogue, so this pointer is not null.
    if (catalogue_.Find(*name)->kind == SoundKind::Effect) {
        return catalogue_.RenderEffect(*name);
    }
    ClaimOrWait(*name);
    return RenderMusic(*name).clip;
}

// Music is measured from its score, without rendering it.
std::optional<double> SoundLibrary::ClipLength(const std::string& path) const {
    const auto name = NameOf(path);
    if (!name) {
        return std::nullopt;
    }
    if (catalogue_.Find(*name)->kind == SoundKind::Effect) {
        return catalogue_.EffectLength(*name);
    }
    const auto text = ReadScore(*name);
    const ScoreParseResult parsed = text ? ParseScore(*text) : ScoreParseResult{};
    if (!parsed.score) {
        return kUnreadableMusicSeconds;
    }
    // Rounded to whole samples, as in the count CachedMusic expects. At 1000 samples a second,
    // 1.2344 s would become 1234 samples, or 1.234 s.
    return static_cast<double>(std::llround(parsed.score->LengthSeconds() * kRate)) / kRate;
}

ClipProvider SoundLibrary::Provider() {
    return [this](const std::string& path) { return ProvideClip(path); };
}

void SoundLibrary::RegisterAll(AudioOutput& output) {
    for (const SoundInfo& info : catalogue_.Sounds()) {
        const std::string path = SoundPath(info.name);
        ClipFileFinder file;
        // Effects keep an empty finder. For music the finder may block, either waiting for a
        // worker or rendering the loop itself.
        if (info.kind == SoundKind::Music) {
            file = [this, name = std::string(info.name)]() -> std::optional<std::string> {
                ClaimOrWait(name);
                const auto cached = CachedMusic(name);
                return cached ? std::optional<std::string>(cached->string()) : std::nullopt;
            };
        }
        output.RegisterClip(
            path, ClipLength(path).value_or(kUnreadableMusicSeconds),
            [this, path] { return ProvideClip(path).value_or(ClipData{}); }, std::move(file));
    }
}

void SoundLibrary::Prepare(const std::vector<std::string>& musicNames) {
#ifdef __EMSCRIPTEN__
    // Shipped loops need no rendering, and the browser build has no threads.
    (void)musicNames;
    return;
#endif
    std::vector<std::string> queued;
    {
        const std::lock_guard lock(mutex_);
        for (const std::string& name : musicNames) {
            const SoundInfo* info = catalogue_.Find(name);
            // The emplace succeeds only for a name not yet recorded, so duplicates and repeated
            // calls queue a loop once, even after it is done.
            if (info != nullptr && info->kind == SoundKind::Music &&
                preparing_.emplace(name, Preparation::Queued).second) {
                queued.push_back(name);
            }
        }
    }
    if (queued.empty()) {
        return;
    }
    // Each call with new names adds one thread, which renders them in order and is joined by the
    // destructor.
    workers_.emplace_back([this, queued = std::move(queued)] {
        for (const std::string& name : queued) {
            {
                const std::lock_guard lock(mutex_);
                // Checked and changed to Running under one lock, so a caller cannot claim the loop
                // in between. A name already claimed is Done and gets skipped.
                if (stopping_ || preparing_[name] != Preparation::Queued) {
                    continue;
                }
                preparing_[name] = Preparation::Running;
            }
            // Runs without the lock so that requests for other loops can proceed. The returned
            // path is dropped; the purpose is to leave the file in the cache.
            CachedMusic(name);
            {
                const std::lock_guard lock(mutex_);
                // Set even when no file resulted, or waiting callers would never wake.
                preparing_[name] = Preparation::Done;
            }
            prepared_.notify_all();
        }
        // SDL does not release its thread-local data by itself on threads it did not create.
        SDL_TLSCleanup();
    });
}

// Returns at once for a loop that was never queued. A queued one is marked Done, which makes the
// worker skip it and leaves the rendering to the caller, who need not wait for the loops ahead of
// it. Done therefore does not mean that a file exists.
void SoundLibrary::ClaimOrWait(const std::string& name) {
    std::unique_lock lock(mutex_);
    const auto found = preparing_.find(name);
    if (found == preparing_.end()) {
        return;
    }
    if (found->second == Preparation::Queued) {
        found->second = Preparation::Done;
        return;
    }
    // The wait releases the mutex, which the worker needs to record Done.
    prepared_.wait(lock, [&] { return found->second == Preparation::Done; });
}

MusicRender SoundLibrary::RenderMusic(const std::string& name) {
    const auto text = ReadScore(name);
    if (!text) {
        LogLine("music: no score for \"" + name + "\"; it plays silent");
        ClipData silence;
        silence.sampleRate = kEffectSampleRate;
        silence.samples.assign(static_cast<size_t>(kUnreadableMusicSeconds * kRate), 0);
        return {std::move(silence), MusicOrigin::Silence};
    }
    return cache_.Render(name, *text);
}

// Gives the path of a complete music file, rendering it first if needed. A missing or unparsable
// score, or no sound font, gives nullopt.
std::optional<std::filesystem::path> SoundLibrary::CachedMusic(const std::string& name) {
#ifdef __EMSCRIPTEN__
    // The browser build ships every loop rendered and compressed in <assets>/music.
    const std::filesystem::path shipped = assetsRoot_ / "music" / (name + ".ogg");
    std::error_code missing;
    // With the error_code overload, a missing file reads as false instead of throwing.
    if (catalogue_.Find(name) != nullptr && std::filesystem::is_regular_file(shipped, missing)) {
        return shipped;
    }
    LogLine("music: \"" + name + "\" is not shipped; it plays silent");
    return std::nullopt;
#endif
    const auto text = ReadScore(name);
    const ScoreParseResult parsed = text ? ParseScore(*text) : ScoreParseResult{};
    if (!parsed.score || !cache_.SoundFont()) {
        return std::nullopt;
    }
    // Two samples per frame, matching the 2 passed to the checks: a 2 s loop needs 4 *
    // kEffectSampleRate samples.
    const auto samples =
        static_cast<std::size_t>(std::llround(parsed.score->LengthSeconds() * kRate)) * 2;
    const std::filesystem::path file = cache_.FileFor(name, *text);
    if (!IsWholeWav(file, 2, kEffectSampleRate, samples)) {
        cache_.Render(name, *text);
    }
    // Checked again because the result of Render is ignored here, and the file may still be absent
    // or incomplete.
    if (!IsWholeWav(file, 2, kEffectSampleRate, samples)) {
        return std::nullopt;
    }
    return file;
}

std::optional<std::string> SoundLibrary::ReadScore(const std::string& name) const {
    const SoundInfo* info = catalogue_.Find(name);
    // Comes before the name is built into a path, so only music listed in the catalogue is looked
    // up on disk.
    if (info == nullptr || info->kind != SoundKind::Music) {
        return std::nullopt;
    }
    const std::filesystem::path file = assetsRoot_ / "sounds" / (name + ".score");
    std::error_code error;
    // A missing file sets error instead of throwing, and the size limit applies before anything is
    // read into memory.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxScoreBytes) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Catches a file that could not be opened. An empty file passes and returns an empty string,
    // which is distinct from nullopt.
    if (!in && !in.eof()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace cc
