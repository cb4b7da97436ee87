/*
 * Times three engine costs on a crowd of 500 objects: a frame with tweens and routines running, a
 * lookup by tag, and loading a similar crowd from scene text. The first two build the crowd
 * through BuildCrowd; the third writes it as JSON once, then loads it into a new engine each
 * iteration. Idler is the behaviour in all three.
 */
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/tween.hpp"

namespace cc {
namespace {

struct Idler : BehaviourOf<Idler> {
    int ticks = 0;
    void OnUpdate() override { ++ticks; }
    TimedRoutine Loop() {
        for (;;) {
            // At the bench's step of 1/60 s the wait spans about 30 frames, so a routine is idle
            // in nearly all of them.
            co_await Wait(0.5);
            ++ticks;
        }
    }
};

// Set during static initialisation, before a benchmark runs. The name and field must match the
// "type" and "ticks" that SceneText500 writes.
const bool registered = [] {
    BehaviourRegistry::Instance().Register<Idler>("BenchIdler").Field("ticks", &Idler::ticks);
    return true;
}();

// 500 objects in 50 groups of 10, 100 of them with a behaviour.
void BuildCrowd(Engine& engine, std::vector<SceneObject*>& objects) {
    for (int g = 0; g < 50; ++g) {
        SceneObject* group = engine.CreateObject("group" + std::to_string(g));
        objects.push_back(group);
        for (int i = 0; i < 9; ++i) {
            SceneObject* o = engine.CreateObject("cat" + std::to_string(i), group);
            o->Add<SpriteImage>();
            objects.push_back(o);
            // True for i = 0 and 5, so two cats a group: 2 × 50 = 100 behaviours.
            if (i % 5 == 0) {
                AddBehaviour<Idler>(*o);
            }
        }
    }
}

void BM_FrameWith500Objects200Tweens50Routines(benchmark::State& state) {
    Engine engine;
    engine.CreateScene("Bench");
    std::vector<SceneObject*> objects;
    BuildCrowd(engine, objects);
    for (int i = 0; i < 200; ++i) {
        // Takes indices 0, 2, … 398, so both groups and cats move; endless loops keep the tweens
        // running however many iterations are timed.
        TweenLocalMove(objects[static_cast<size_t>(i * 2)], {10, 10, 0}, 1.0f)
            .SetLoops(kEndless, LoopType::Yoyo);
    }
    int routines = 0;
    for (SceneObject* o : objects) {
        if (auto* idler = o->Get<Idler>(); idler != nullptr && routines < 50) {
            idler->StartRoutine(idler->Loop());
            ++routines;
        }
    }
    // One untimed frame first, to keep first-frame work out of the measure.
    engine.Frame(1.0f / 60.0f);
    for (auto _ : state) {
        engine.Frame(1.0f / 60.0f);
    }
    state.counters["tweens"] = static_cast<double>(engine.Tweens().RunningCount());
    state.counters["routines"] = static_cast<double>(engine.Routines().Count());
}
BENCHMARK(BM_FrameWith500Objects200Tweens50Routines);

void BM_FindWithTagAmong500(benchmark::State& state) {
    Engine engine;
    engine.CreateScene("Bench");
    std::vector<SceneObject*> objects;
    BuildCrowd(engine, objects);
    objects.back()->SetTag("answer");  // the last object in hierarchy order: the worst case
    for (auto _ : state) {
        benchmark::DoNotOptimize(engine.FindWithTag("answer"));
    }
}
BENCHMARK(BM_FindWithTagAmong500);

// A braced list whose elements are all name and value pairs becomes a JSON object, others an
// array. Unlike BuildCrowd, every cat here has a behaviour: 450, not 100.
std::string SceneText500() {
    nlohmann::json objects = nlohmann::json::array();
    for (int g = 0; g < 50; ++g) {
        nlohmann::json group = {{"name", "group" + std::to_string(g)},
                                {"children", nlohmann::json::array()}};
        for (int i = 0; i < 9; ++i) {
            group["children"].push_back(
                {{"name", "cat" + std::to_string(i)},
                 {"position", {i * 10, g * 10, 0}},
                 {"size", {256, 256}},
                 {"components",
                  {{{"type", "SpriteImage"}, {"color", {1, 1, 1, 1}}},
                   {{"type", "HitArea"}, {"box", {256, 256}}}}},
                 {"behaviours", {{{"type", "BenchIdler"}, {"fields", {{"ticks", i}}}}}}});
        }
        objects.push_back(group);
    }
    return nlohmann::json{{"objects", objects}}.dump();
}

void BM_Load500ObjectSceneFile(benchmark::State& state) {
    const std::string text = SceneText500();
    const SceneFileReader reader(nullptr);
    for (auto _ : state) {
        // Made inside the loop, so building and destroying the engine count in the time.
        Engine engine;
        Scene& scene = engine.CreateScene("Bench");
        for (auto& root : reader.ReadText(text, "bench.json")) {
            engine.AddRoot(scene, root);
        }
        benchmark::DoNotOptimize(scene.Roots().size());
    }
}
BENCHMARK(BM_Load500ObjectSceneFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cc
