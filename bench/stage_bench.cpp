#include <benchmark/benchmark.h>

#include <filesystem>

#include "app/application.hpp"
#include "app/autoplay.hpp"
#include "app/game_setup.hpp"
#include "app/options.hpp"
#include "core/in_game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/persistent_store.hpp"

namespace cc {
namespace {

// Plays a stage until `levels` levels are cleared, tapping the answer as soon as it takes taps.
void PlayLevels(Application& app, int levels) {
    Engine& engine = app.GetEngine();
    for (int frame = 0; frame < 60 * 600; ++frame) {
        const InGameManager* game = InGameManager::inGameManager;
        if (game != nullptr && game->index >= levels) {
            return;
        }
        SceneObject* answer = engine.FindWithTag("answer");
        if (answer != nullptr && answer->Get<HitArea>()->enabled) {
            const Vec2 at = engine.ScreenPositionOf(*answer);
            engine.QueuePointerDown(at);
            app.Frame();
            engine.QueuePointerUp(at);
        }
        app.Frame();
    }
}

// One frame of a Chaos level with 50 cats shown, waiting for the tap: the background turns, the
// hint button bounces, the cats idle.
void BM_ChaosFrameWith50Cats(benchmark::State& state) {
    InstallGame();
    const auto dataDir = MakeTemporaryDataDir().value();
    BootConfig config = BootConfig::Defaults();
    config.headless = true;
    config.dataDir = dataDir;
    {
        Application app(config);
        if (!app.Boot().empty() || !app.StartStage("Chaos", "home").empty()) {
            state.SkipWithError("the game did not start");
            return;
        }
        PlayLevels(app, 49);
        for (int i = 0; i < 120; ++i) {
            app.Frame();  // the level's swap has ended
        }
        int shown = 0;
        for (const auto& cat : InGameManager::inGameManager->obj) {
            shown += cat && cat->ActiveInHierarchy() ? 1 : 0;
        }
        for (auto _ : state) {
            app.Frame();
        }
        state.counters["cats_shown"] = shown;
        app.Kill();
    }
    std::filesystem::remove_all(dataDir);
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
