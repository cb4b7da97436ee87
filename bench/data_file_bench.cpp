#include <benchmark/benchmark.h>

#include <string>

#include "platform/animation_controller.hpp"
#include "platform/json_text.hpp"

namespace cc {
namespace {

// About 1 MB: one state whose frames are listed one a line, the last of them `last`.
std::string ControllerOfFrames(const std::string& last) {
    std::string text = "{\n\"default\": \"A\",\n\"states\": {\"A\": {\"frames\": [\n";
    for (int i = 0; i < 60000; ++i) {
        text += "\"img/cat_frame\",\n";
    }
    return text + last + "]}}\n}\n";
}

// A controller read in full, and one refused at its last value: the refusal walks the text a
// second time to find the line, and both grow with the size of the text alone.
void BM_ControllerOfOneMegabyte(benchmark::State& state) {
    const bool broken = state.range(0) != 0;
    const std::string text = ControllerOfFrames(broken ? "5" : "\"img/cat_last\"");
    for (auto _ : state) {
        std::string error;
        benchmark::DoNotOptimize(ParseController(text, "bench.json", error));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.SetLabel(broken ? "refused at its last line" : "read");
}
BENCHMARK(BM_ControllerOfOneMegabyte)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A megabyte of opening brackets is refused at the depth limit, after a few hundred bytes.
void BM_DeeplyNestedText(benchmark::State& state) {
    const std::string text(1 << 20, '[');
    for (auto _ : state) {
        JsonTextError error;
        benchmark::DoNotOptimize(ReadJsonText(text, error));
    }
}
BENCHMARK(BM_DeeplyNestedText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace cc
