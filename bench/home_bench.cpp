#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/application.hpp"
#include "app/options.hpp"
#include "bench/bench_game.hpp"
#include "platform/engine.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1280;

// The game booted headless at 720 × 1280 on a fresh data folder with five friends made, so the
// home screen has cats, scenery and counters to dress.
class HomeGame {
public:
    HomeGame() : dataDir_(MakeTemporaryDataDir().value()) {
        app_ = BenchGame(dataDir_, kWidth, kHeight);
        ok_ = app_->Boot().empty() && Root() != nullptr;
        if (ok_) {
            for (const char* stage : {"Normal", "FlipHorizon", "Double", "Twins", "FlipVertical"}) {
                Store().SetInt(std::string("unlock") + stage, 1);
            }
            Rebuild();
        }
    }
    ~HomeGame() {
        app_->Kill();
        app_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    bool Ok() const { return ok_; }
    Application& App() { return *app_; }

    // The battle view and its backdrop are looked up by tag, so they are shown first, as a new
    // start finds them.
    void Rebuild() {
        RootUIManager* root = Root();
        root->homeBattle->SetActive(true);
        SetShown(ChildOf(root->topBackground.Get(), "background_battle"), true);
        root->InitUI();
    }

private:
    std::filesystem::path dataDir_;
    std::unique_ptr<Application> app_;
    bool ok_ = false;
};

void BM_BuildHomeScreen(benchmark::State& state) {
    HomeGame game;
    if (!game.Ok()) {
        state.SkipWithError("the game did not start");
        return;
    }
    for (auto _ : state) {
        game.Rebuild();
    }
}
BENCHMARK(BM_BuildHomeScreen)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// One frame of the home screen, run and drawn whole offscreen: the clouds drift across the sky
// and ZiDa dances.
void BM_HomeFrameDrawnAt720x1280(benchmark::State& state) {
    HomeGame game;
    if (!game.Ok()) {
        state.SkipWithError("the game did not start");
        return;
    }
    SceneObject* clouds = Tagged("CloudGroup");
    TweenMoveX(clouds, -0.5f * kWidth, 30.0f).SetEase(Ease::Linear).SetLoops(kEndless);
    Fire(Tagged("kukuathome"), "dance");
    RunDrawnFrames(state, game.App(), kWidth, kHeight);
}
BENCHMARK(BM_HomeFrameDrawnAt720x1280)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace cc
