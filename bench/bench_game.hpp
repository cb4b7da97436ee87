#pragma once

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/application.hpp"
#include "app/game_setup.hpp"
#include "platform/engine.hpp"
#include "platform/renderer.hpp"

namespace cc {

// The game as a headless boot at width × height on the data folder, drawn by SDL's dummy video
// driver; booted by the caller.
inline std::unique_ptr<Application> BenchGame(const std::filesystem::path& dataDir, const int width,
                                              const int height) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    InstallGame();
    BootConfig config = BootConfig::Defaults();
    config.headless = true;
    config.dataDir = dataDir;
    config.screenWidth = width;
    config.screenHeight = height;
    return std::make_unique<Application>(config);
}

// Runs and draws the application's frames offscreen at width × height with SDL's software
// renderer, timing one frame an iteration after 30 frames to warm the texture cache. Reports
// the drawn items of the last frame as "items".
inline void RunDrawnFrames(benchmark::State& state, Application& app, const int width,
                           const int height) {
    Engine& engine = app.GetEngine();
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* target = SDL_CreateSoftwareRenderer(surface);
    {
        Renderer renderer(target);
        for (int i = 0; i < 30; ++i) {
            app.Frame();
            renderer.Prepare(engine);
            renderer.Draw();
        }
        for (auto _ : state) {
            app.Frame();
            renderer.Prepare(engine);
            renderer.Draw();
            SDL_RenderFlush(target);
        }
        state.counters["items"] = static_cast<double>(renderer.ItemCount());
    }
    SDL_DestroyRenderer(target);
    SDL_FreeSurface(surface);
}

}  // namespace cc
