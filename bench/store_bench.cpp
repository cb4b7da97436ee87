/*
 * Measures how long a persistent store takes to save a few or many changed keys and to open from
 * disk. A scratch directory is seeded with typical values, then RunTimed clocks a step on each
 * pass and runs an untimed follow-up after it. The samples become percentile counters, and each
 * duration also goes to the benchmark library as manual time, so both benchmarks are registered
 * with UseManualTime.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/persistent_store.hpp"

namespace cc {
namespace {

constexpr int kSamples = 3000;
// About as many keys as the game keeps.
constexpr int kStoreKeys = 90;

class ScratchStore {
public:
    ScratchStore() : dir_(MakeTemporaryDataDir().value_or("/tmp/catcrowd-bench")) {
        PersistentStore store;
        if (store.Open(dir_)) {
            return;
        }
        // Every third key is text, which gives 30 strings (text0, text3, ...) and 60 integers
        // (number1, number2, number4, ...).
        for (int i = 0; i < kStoreKeys; ++i) {
            if (i % 3 == 0) {
                store.SetString("text" + std::to_string(i), "01/01/2026 12:00:00");
            } else {
                store.SetInt("number" + std::to_string(i), i);
            }
        }
        store.Save();
    }
    ~ScratchStore() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& Dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// Times each iteration and reports the median, the 99th percentile and the slowest in µs.
template <typename Step, typename Untimed>
void RunTimed(benchmark::State& state, Step step, Untimed afterStep) {
    std::vector<double> micros;
    micros.reserve(kSamples);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        step();
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        // SetIterationTime expects seconds, while the samples are kept in microseconds.
        state.SetIterationTime(took.count() / 1e6);
        micros.push_back(took.count());
        afterStep();
    }
    std::sort(micros.begin(), micros.end());
    // Picks by rank from the sorted samples: with 3000 of them, 0.5 reads index 1500 and 0.99
    // reads index 2970. The cap keeps q = 1 on the last element.
    const auto at = [&micros](const double q) {
        return micros[std::min(micros.size() - 1,
                               static_cast<size_t>(q * static_cast<double>(micros.size())))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

void SaveChangedKeys(benchmark::State& state) {
    const int changed = static_cast<int>(state.range(0));
    // Declared before the store so that it is destroyed after it, and the directory outlives its
    // user.
    const ScratchStore scratch;
    PersistentStore store;
    if (const auto error = store.Open(scratch.Dir())) {
        state.SkipWithError(error->message.c_str());
        return;
    }
    int round = 0;
    RunTimed(
        state,
        [&] {
            ++round;
            for (int k = 0; k < changed; ++k) {
                // k * 3 + 1 always lands on an integer key: 1, 4, 7 and so on. With 50 changes it
                // reaches number148, so the first round also adds keys beyond the seeded 90.
                store.SetInt("number" + std::to_string(k * 3 + 1), round);
            }
            if (!store.Save()) {
                state.SkipWithError("save failed");
            }
        },
        [] {});
}
BENCHMARK(SaveChangedKeys)->Arg(1)->Arg(50)->Iterations(kSamples)->UseManualTime();

void OpenStore(benchmark::State& state) {
    const ScratchStore scratch;
    PersistentStore store;
    RunTimed(
        state,
        [&] {
            if (store.Open(scratch.Dir())) {
                state.SkipWithError("open failed");
            }
        },
        [&] {
            // text0 was seeded as non-empty, so this proves that the open really loaded the data.
            if (store.GetString("text0").empty()) {
                state.SkipWithError("the store lost its values");
            }
            store.Close();
        });
}
BENCHMARK(OpenStore)->Iterations(kSamples)->UseManualTime();

}  // namespace
}  // namespace cc
