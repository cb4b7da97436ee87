/*
 * Measures the cost of getting game audio ready: a music loop rendered from nothing, the same loop
 * read back from a disk cache, and one effect rendered directly. Both music cases share one
 * function, whose flag decides whether the cache is filled once before timing or emptied before
 * each pass.
 */
#include <benchmark/benchmark.h>

#include <filesystem>

#include "media/game_sounds.hpp"
#include "platform/persistent_store.hpp"
#include "platform/resources.hpp"
#include "platform/sound_library.hpp"

namespace cc {
namespace {

// A stage's music loop the first time (rendered with FluidSynth into an empty cache) and
// afterwards (read back from the cache).
void BM_MusicLoop(benchmark::State& state, bool cached) {
    Resources resources(Resources::FindAssetsRoot());
    const auto cache = MakeTemporaryDataDir().value();
    if (cached) {
        // This library is a temporary, gone before the loop starts, so the timed passes depend on
        // the cache directory and not on its memory.
        SoundLibrary(GameSounds(), cache).RenderMusic("bgm_Normal");
    }
    for (auto _ : state) {
        if (!cached) {
            // Wiping the cache stays off the clock, so only the render that follows is counted.
            state.PauseTiming();
            std::filesystem::remove_all(cache);
            std::filesystem::create_directories(cache);
            state.ResumeTiming();
        }
        SoundLibrary library(GameSounds(), cache);
        const MusicRender render = library.RenderMusic("bgm_Normal");
        if (render.origin == MusicOrigin::Silence) {
            state.SkipWithError("no soundfont: the loop is silence");
            break;
        }
        benchmark::DoNotOptimize(render.clip.samples.data());
        state.counters["seconds_of_audio"] = render.clip.LengthSeconds();
    }
    std::filesystem::remove_all(cache);
}
BENCHMARK_CAPTURE(BM_MusicLoop, FirstRender, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_MusicLoop, FromCache, true)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_EffectRender(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(GameSounds().RenderEffect("cat_voice"));
    }
}
BENCHMARK(BM_EffectRender)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cc
