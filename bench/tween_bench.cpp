/*
 * Measures one frame of tween updates over an even mix of move, scale, fade and rotate animations.
 * All of them loop endlessly, so the load stays the same however many passes the benchmark library
 * runs.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/components.hpp"
#include "platform/scene_object.hpp"
#include "platform/tween.hpp"

namespace cc {
namespace {

// 200 running tweens of the kinds the game uses most, advanced by one frame.
void BM_TweenUpdate200(benchmark::State& state) {
    TweenManager tweens;
    std::vector<std::shared_ptr<SceneObject>> objects;
    constexpr int kTweens = 200;
    for (int i = 0; i < kTweens; ++i) {
        auto object = SceneObject::Create("Cat");
        SpriteImage* image = object->Add<SpriteImage>();
        const float f = static_cast<float>(i);
        Tween tween;
        // The remainder deals the kinds out evenly, 50 of each. For example, i = 4 is a move to
        // (4, 8, 0).
        switch (i % 4) {
            case 0:
                tween = TweenLocalMove(object.get(), {f, 2.0f * f, 0.0f}, 1.0f);
                break;
            case 1:
                tween = TweenScale(object.get(), 1.5f, 0.7f).SetEase(Ease::OutBack);
                break;
            case 2:
                tween = TweenFade(image, 0.0f, 0.5f).SetEase(Ease::InOutSine);
                break;
            default:
                tween = TweenLocalRotate(object.get(), Vec3{0.0f, 0.0f, 360.0f}, 2.0f,
                                         RotateMode::FullTurn)
                            .SetEase(Ease::Linear);
                break;
        }
        tween.SetLoops(kEndless, LoopType::Yoyo);
        // The tweens were given raw pointers, so this list keeps their targets alive during the
        // run.
        objects.push_back(std::move(object));
    }
    // One update before the clock starts keeps first-step work out of the measurement.
    tweens.Update(1.0f / 60.0f);
    for (auto _ : state) {
        tweens.Update(1.0f / 60.0f);
    }
    state.counters["tweens"] = static_cast<double>(tweens.RunningCount());
}
BENCHMARK(BM_TweenUpdate200);

}  // namespace
}  // namespace cc
