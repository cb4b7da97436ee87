#include <benchmark/benchmark.h>

#include "app/autoplay.hpp"
#include "app/game_setup.hpp"
#include "app/options.hpp"
#include "game_stage.hpp"

namespace cc {
namespace {

// One frame of a Chaos level with 50 cats shown, waiting for the tap: the background turns, the
// hint button bounces, the cats idle.
void BM_ChaosFrameWith50Cats(benchmark::State& state) {
    bench::GameStage game("Chaos");
    if (!game.Error().empty()) {
        state.SkipWithError(game.Error().c_str());
        return;
    }
    game.PlayToWaitingLevel(49);
    const int shown = game.CatsShown();
    for (auto _ : state) {
        game.App().Frame();
    }
    state.counters["cats_shown"] = shown;
}
BENCHMARK(BM_ChaosFrameWith50Cats)->Unit(benchmark::kMicrosecond);

// Whole bot runs, as `catcrowd --headless --autoplay STAGE`.
void BM_AutoplayRun(benchmark::State& state, const char* stage) {
    InstallGame();
    Options options;
    options.headless = true;
    for (auto _ : state) {
        const AutoplayResult result = PlayOneRun(options, stage, -1);
        if (!result.finished) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        state.counters["score"] = result.score;
        state.counters["frames"] = static_cast<double>(result.frames);
    }
}
BENCHMARK_CAPTURE(BM_AutoplayRun, Normal, "Normal")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_AutoplayRun, Track, "Track")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace cc
