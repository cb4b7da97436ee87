#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/application.hpp"
#include "app/options.hpp"
#include "bench/bench_game.hpp"
#include "media/window_confetti.hpp"
#include "platform/engine.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {
namespace {

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

// The game at 1080 × 1920 with the celebration's confetti shown and grown to its full
// population of 51 pieces.
class Celebration {
public:
    Celebration() : dataDir_(MakeTemporaryDataDir().value()) {
        app_ = BenchGame(dataDir_, kWidth, kHeight);
        if (!app_->Boot().empty() || Root() == nullptr) {
            return;
        }
        // A first start opens the intro story over the home screen; the player here has seen it.
        for (int frame = 0; Root()->IntroStoryOpen() && frame < 10 * 60; ++frame) {
            Root()->EndIntroStory();
            app_->Frame();
        }
        SceneObject* spawner = ChildOf(Tagged("CutSceneCanvas"), "confetti");
        effect_ = spawner != nullptr ? spawner->Get<Window_Confetti>() : nullptr;
        if (effect_ == nullptr) {
            return;
        }
        spawner->SetActive(true);
        for (int i = 0; i < 6 * 60; ++i) {
            app_->Frame();
        }
    }
    ~Celebration() {
        app_->Kill();
        app_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    bool Ok() const { return effect_ != nullptr && effect_->confettiList.size() >= 50; }
    Application& App() { return *app_; }
    // Only the confetti's own canvas is left to draw.
    void HideTheMenus() {
        RootUIManager* root = Root();
        SetShown(root->menus.Get(), false);
        SetShown(root->topBackground.Get(), false);
    }
    size_t Pieces() const { return effect_->confettiList.size(); }

private:
    std::filesystem::path dataDir_;
    std::unique_ptr<Application> app_;
    Window_Confetti* effect_ = nullptr;
};

// The frame's work without drawing: every piece falls, spins and wraps.
void BM_ConfettiFrameUpdate(benchmark::State& state) {
    Celebration game;
    if (!game.Ok()) {
        state.SkipWithError("the confetti did not start");
        return;
    }
    game.HideTheMenus();
    for (auto _ : state) {
        game.App().Frame();
    }
    state.counters["pieces"] = static_cast<double>(game.Pieces());
}
BENCHMARK(BM_ConfettiFrameUpdate)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void DrawFrames(benchmark::State& state, Celebration& game) {
    RunDrawnFrames(state, game.App(), kWidth, kHeight);
    state.counters["pieces"] = static_cast<double>(game.Pieces());
}

// A frame of the confetti alone, run and drawn offscreen at 1080 × 1920: 51 turning pieces.
void BM_ConfettiFrameDrawn(benchmark::State& state) {
    Celebration game;
    if (!game.Ok()) {
        state.SkipWithError("the confetti did not start");
        return;
    }
    game.HideTheMenus();
    DrawFrames(state, game);
}
BENCHMARK(BM_ConfettiFrameDrawn)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same over the home screen behind it, for the share the confetti takes of a whole frame.
void BM_ConfettiOverTheHomeScreenDrawn(benchmark::State& state) {
    Celebration game;
    if (!game.Ok()) {
        state.SkipWithError("the confetti did not start");
        return;
    }
    DrawFrames(state, game);
}
BENCHMARK(BM_ConfettiOverTheHomeScreenDrawn)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace cc
