/*
 * Measures how long the root manager's search takes to place fifty cats. PlacementScreen sets up
 * just the engine, camera, template and managers the search works with, without booting the game.
 * Each iteration clears the last layout and times the search alone by hand; the samples are then
 * sorted to give the percentiles.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "app/game_registration.hpp"
#include "core/root_spawn_manager.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {
namespace {

constexpr int kLayouts = 2000;

// The root manager's placement on a phone screen, as a stage start uses it: an orthographic
// camera of half-height 5 and a cat template of 2.5 world units before the class scale.
class PlacementScreen {
public:
    PlacementScreen(const int width, const int height) {
        // Comes before the AddBehaviour call below, which needs the game's classes registered.
        RegisterGameBehaviours();
        engine_.CreateScene("SceneManager");
        SceneObject* camera = engine_.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        camera->Add<Camera>();
        engine_.SetScreenSize(width, height);
        spawn_ = AddBehaviour<RootSpawnManager>(*engine_.CreateObject("RootSpawnManager"));
        template_ = engine_.CreateObject("cats");
        template_->SetSize({2.5f, 2.5f});
        // The holder is created outside the engine and owned by rootHolder_; the global only
        // points at its component.
        RootUIManager::rootUIManager = rootHolder_->Add<RootUIManager>();
        RootUIManager::rootUIManager->sceneName = "Normal";
        spawn_->setScale(template_);
        // Room for fifty places is taken once. Reset's clear() keeps it, so these lists need not
        // grow during a timed search.
        posList_.reserve(50);
        objType_.reserve(50);
    }
    // The global is cleared before the members go, or it would point at a destroyed manager.
    ~PlacementScreen() { RootUIManager::rootUIManager = nullptr; }

    void Reset() {
        spawn_->allThingsDone = false;
        posList_.clear();
        objType_.clear();
    }
    void Search() { spawn_->PosSearch(posList_, objType_); }
    size_t Places() const { return posList_.size(); }

private:
    Services services_{DeviceMode::Headless};
    Engine engine_;
    std::shared_ptr<SceneObject> rootHolder_ = SceneObject::Create("RootUIManager");
    RootSpawnManager* spawn_ = nullptr;
    SceneObject* template_ = nullptr;
    std::vector<Vec3> posList_;
    std::vector<int> objType_;
};

// A new layout each iteration (the generator runs on); reports the median, the 99th percentile
// and the slowest in µs.
void PosSearchFiftyPlaces(benchmark::State& state) {
    PlacementScreen screen(1080, static_cast<int>(state.range(0)));
    std::vector<double> micros;
    micros.reserve(kLayouts);
    for (auto _ : state) {
        screen.Reset();
        const auto start = std::chrono::steady_clock::now();
        screen.Search();
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        // SetIterationTime takes seconds, hence the division of microseconds by 1e6. Reset stays
        // outside the timed span.
        state.SetIterationTime(took.count() / 1e6);
        micros.push_back(took.count());
        if (screen.Places() != 50) {
            state.SkipWithError("the search did not give 50 places");
        }
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&micros](const double q) {
        // With 2000 samples, 0.5 picks index 1000 and 0.99 picks 1980; the min keeps a q of 1 on
        // the last sample.
        return micros[std::min(micros.size() - 1,
                               static_cast<size_t>(q * static_cast<double>(micros.size())))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}
// With a view 10 units high, 1080 × 1920 is 5.625 units wide and 1080 × 2520 about 4.29, so the
// taller screen leaves less room. Fixed iterations give both the same sample count.
BENCHMARK(PosSearchFiftyPlaces)->Arg(1920)->Arg(2520)->Iterations(kLayouts)->UseManualTime();

}  // namespace
}  // namespace cc
