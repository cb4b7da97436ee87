#include <SDL.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "app/application.hpp"
#include "app/game_setup.hpp"
#include "app/options.hpp"
#include "media/loading_manager.hpp"
#include "platform/engine.hpp"
#include "platform/renderer.hpp"

namespace cc {
namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

// From nothing to the loading scene's first frame drawn, as a start of the application opens
// it: the services, the engine, the scene read and brought to life, one frame run and drawn
// offscreen. The data folder, the fonts and the pictures' files stay warm between starts.
void BM_StartToTheLoadingScenesFirstFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    const std::filesystem::path dataDir = MakeTemporaryDataDir().value();
    InstallGame();
    BootConfig config = BootConfig::Defaults();
    config.headless = true;
    config.dataDir = dataDir;
    config.screenWidth = kWidth;
    config.screenHeight = kHeight;
    config.firstScene = LoadingManager::kLoadingScene;
    config.readyClass = "LoadingManager";
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* target = SDL_CreateSoftwareRenderer(surface);
    for (auto _ : state) {
        Application app(config);
        Renderer renderer(target);
        if (!app.Boot().empty()) {
            state.SkipWithError("the loading scene did not start");
            break;
        }
        renderer.Prepare(app.GetEngine());
        renderer.Draw();
        SDL_RenderFlush(target);
        state.PauseTiming();
        app.Kill();
        state.ResumeTiming();
    }
    SDL_DestroyRenderer(target);
    SDL_FreeSurface(surface);
    std::filesystem::remove_all(dataDir);
}
BENCHMARK(BM_StartToTheLoadingScenesFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace cc
