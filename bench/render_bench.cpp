#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game_stage.hpp"
#include "platform/engine.hpp"
#include "platform/renderer.hpp"
#include "platform/resources.hpp"
#include "platform/scene.hpp"

namespace cc {
namespace {

constexpr int kWidth = 720;
constexpr int kHeight = 1280;
constexpr int kCats = 50;

// SDL's software renderer on a 720 × 1280 picture, as the window draws.
class OffscreenTarget {
public:
    OffscreenTarget() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        target_ = SDL_CreateSoftwareRenderer(surface_);
    }
    ~OffscreenTarget() {
        SDL_DestroyRenderer(target_);
        SDL_FreeSurface(surface_);
    }
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    SDL_Renderer* Target() { return target_; }
    void Flush() { SDL_RenderFlush(target_); }

private:
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* target_ = nullptr;
};

// A level's picture in the game's own art: the stage background, 50 cats in a crowd (one in
// seven facing the other way), the top panel, the pause and hint buttons and two labels on the
// canvas; drawn offscreen at 720 × 1280.
class LevelPicture {
public:
    explicit LevelPicture(bool everyCatTurned = false) : resources_(CATCROWD_SOURCE_ASSETS) {
        engine_.SetScreenSize(kWidth, kHeight);
        engine_.CreateScene("Bench");
        SceneObject* camera = engine_.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        camera->Add<Camera>()->orthographicSize = 5.0f;  // 128 px a unit

        Sprite(nullptr, "img/background_Normal", {0.0f, 0.0f}, {5.625f, 10.0f}, Color::White());
        for (int i = 0; i < kCats; ++i) {
            const float x = -2.25f + 1.125f * static_cast<float>(i % 5);
            const float y = -4.0f + 0.8f * static_cast<float>(i / 5);
            SceneObject* cat =
                Sprite(nullptr, "img/cat_Normal_Origin", {x, y}, {0.8f, 0.8f}, Color::White());
            const float tilt = everyCatTurned ? static_cast<float>((i * 13) % 20) - 10.0f : 0.0f;
            cat->SetLocalEuler({0.0f, i % 7 == 0 ? 180.0f : 0.0f, tilt});
            cats_.push_back(cat);
        }
        SceneObject* canvas = engine_.CreateObject("Canvas");
        canvas->Add<Canvas>();
        Sprite(canvas, "img/noti_panel", {0.0f, 860.0f}, {1000.0f, 160.0f}, Color::White());
        Sprite(canvas, "img/btn_pause_0", {-440.0f, 860.0f}, {110.0f, 110.0f}, Color::White());
        hint_ =
            Sprite(canvas, "img/btn_hint_0", {440.0f, 860.0f}, {110.0f, 110.0f}, Color::White());
        Label(canvas, "Level 12", {-160.0f, 860.0f});
        Label(canvas, "00:42", {200.0f, 860.0f});

        renderer_ = std::make_unique<Renderer>(target_.Target());
        renderer_->Prepare(engine_);
        renderer_->Draw();
    }
    ~LevelPicture() { renderer_.reset(); }

    Engine& GetEngine() { return engine_; }
    SceneObject& Hint() { return *hint_; }
    const std::vector<SceneObject*>& Cats() const { return cats_; }
    Renderer& GetRenderer() { return *renderer_; }
    void Flush() { target_.Flush(); }

private:
    SceneObject* Sprite(SceneObject* parent, const std::string& sprite, Vec2 at, Vec2 size,
                        Color color) {
        SceneObject* o = engine_.CreateObject("Sprite", parent);
        o->SetLocalPosition({at.x, at.y, 0.0f});
        o->SetSize(size);
        SpriteImage* image = o->Add<SpriteImage>();
        image->sprite = sprite;
        image->color = color;
        image->preserveAspect = false;
        return o;
    }
    void Label(SceneObject* parent, const std::string& text, Vec2 at) {
        SceneObject* o = engine_.CreateObject("Label", parent);
        o->SetLocalPosition({at.x, at.y, 0.0f});
        o->SetSize({400.0f, 120.0f});
        TextLabel* label = o->Add<TextLabel>();
        label->text = text;
        label->size = 72.0f;
        label->color = Color::White();
        label->bold = true;
    }

    Resources resources_;
    Engine engine_;
    OffscreenTarget target_;
    std::unique_ptr<Renderer> renderer_;
    SceneObject* hint_ = nullptr;
    std::vector<SceneObject*> cats_;
};

void BM_DrawLevelOf50Cats(benchmark::State& state) {
    LevelPicture picture;
    for (auto _ : state) {
        picture.GetRenderer().Prepare(picture.GetEngine());
        picture.GetRenderer().Draw();
        picture.Flush();
    }
    state.counters["items"] = static_cast<double>(picture.GetRenderer().ItemCount());
}
BENCHMARK(BM_DrawLevelOf50Cats)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The worst case: every cat tilted at once, as in a dance.
void BM_DrawLevelOf50TiltedCats(benchmark::State& state) {
    LevelPicture picture(true);
    for (auto _ : state) {
        picture.GetRenderer().Prepare(picture.GetEngine());
        picture.GetRenderer().Draw();
        picture.Flush();
    }
}
BENCHMARK(BM_DrawLevelOf50TiltedCats)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// What a waiting window does each frame before it decides there is nothing new to draw.
void BM_PrepareUnchangedLevel(benchmark::State& state) {
    LevelPicture picture;
    bool changed = false;
    for (auto _ : state) {
        changed = picture.GetRenderer().Prepare(picture.GetEngine()) || changed;
    }
    if (changed) {
        state.SkipWithError("an unchanged level was seen as changed");
    }
}
BENCHMARK(BM_PrepareUnchangedLevel)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A waiting level: only the hint button bounces, and only around it is drawn again.
void BM_DrawWaitingLevel(benchmark::State& state) {
    LevelPicture picture;
    SceneObject& hint = picture.Hint();
    int frame = 0;
    for (auto _ : state) {
        const float y = 860.0f + 12.0f * std::sin(static_cast<float>(++frame) * 0.1f);
        hint.SetLocalPosition({440.0f, y, 0.0f});
        picture.GetRenderer().Prepare(picture.GetEngine());
        picture.GetRenderer().DrawChanges();
        picture.Flush();
    }
    state.counters["items"] = static_cast<double>(picture.GetRenderer().DrawnItemCount());
}
BENCHMARK(BM_DrawWaitingLevel)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A dance's worst case: every cat turning in the plane, each at its own phase, a new angle every
// frame (0 to 6 degrees and back twice a second, as the dance's keys), drawn as the window draws.
void BM_DrawLevelOf50TurningCats(benchmark::State& state) {
    LevelPicture picture(true);
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (std::size_t i = 0; i < picture.Cats().size(); ++i) {
            SceneObject* cat = picture.Cats()[i];
            const float phase =
                static_cast<float>(frame) / 60.0f * 2.0f + static_cast<float>(i) * 0.37f;
            const float tilt = 6.0f * (1.0f - std::fabs(std::fmod(phase, 2.0f) - 1.0f));
            cat->SetLocalEuler({0.0f, i % 7 == 0 ? 180.0f : 0.0f, tilt});
        }
        picture.GetRenderer().Prepare(picture.GetEngine());
        picture.GetRenderer().DrawChanges();
        picture.Flush();
    }
    state.counters["items"] = static_cast<double>(picture.GetRenderer().DrawnItemCount());
}
BENCHMARK(BM_DrawLevelOf50TurningCats)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The game's Chaos stage at 720 × 1280 with 50 cats shown while the level waits: the background
// turns every frame, so every frame is drawn whole. Only the drawing is timed.
void BM_DrawChaosFrame(benchmark::State& state) {
    bench::GameStage game("Chaos", kWidth, kHeight);
    if (!game.Error().empty()) {
        state.SkipWithError(game.Error().c_str());
        return;
    }
    game.PlayToWaitingLevel(49);
    OffscreenTarget target;
    Renderer renderer(target.Target());
    renderer.Prepare(game.App().GetEngine());
    renderer.Draw();
    for (auto _ : state) {
        state.PauseTiming();
        game.App().Frame();
        state.ResumeTiming();
        renderer.Prepare(game.App().GetEngine());
        renderer.DrawChanges();
        target.Flush();
    }
    state.counters["cats_shown"] = game.CatsShown();
    state.counters["items"] = static_cast<double>(renderer.DrawnItemCount());
}
BENCHMARK(BM_DrawChaosFrame)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A background larger than the screen turning a little every frame, as Chaos's does, alone.
void BM_DrawTurningBackground(benchmark::State& state) {
    const Resources resources(CATCROWD_SOURCE_ASSETS);
    Engine engine;
    engine.SetScreenSize(kWidth, kHeight);
    engine.CreateScene("Bench");
    SceneObject* camera = engine.CreateObject("Main Camera");
    camera->SetTag("MainCamera");
    camera->Add<Camera>()->orthographicSize = 21.0f;
    SceneObject* background = engine.CreateObject("Background");
    background->SetSize({49.0f, 49.0f});
    background->Add<SpriteImage>()->sprite = "img/background_Chaos";
    OffscreenTarget target;
    Renderer renderer(target.Target());
    renderer.Prepare(engine);
    renderer.Draw();
    float angle = 0.0f;
    // Between the window's frames other work takes the caches: with a range of 1 they are filled
    // with something else before each frame.
    std::vector<char> other(state.range(0) != 0 ? std::size_t{64} << 20 : 0);
    for (auto _ : state) {
        if (!other.empty()) {
            state.PauseTiming();
            for (std::size_t i = 0; i < other.size(); i += 64) {
                other[i] = static_cast<char>(other[i] + 1);
            }
            state.ResumeTiming();
        }
        angle += 0.5f;
        background->SetLocalEuler({0.0f, 0.0f, angle});
        renderer.Prepare(engine);
        renderer.DrawChanges();
        target.Flush();
    }
}
BENCHMARK(BM_DrawTurningBackground)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The frame that first shows a stage, drawn by a renderer that has drawn nothing yet: every
// picture is read and rasterised.
void BM_FirstDrawOfStage(benchmark::State& state, const char* stage) {
    bench::GameStage game(stage, kWidth, kHeight);
    if (!game.Error().empty() || !game.RunToStageStart()) {
        state.SkipWithError("the stage did not start");
        return;
    }
    OffscreenTarget target;
    for (auto _ : state) {
        Renderer renderer(target.Target());
        renderer.Prepare(game.App().GetEngine());
        renderer.Draw();
        target.Flush();
        state.counters["items"] = static_cast<double>(renderer.ItemCount());
    }
}
BENCHMARK_CAPTURE(BM_FirstDrawOfStage, Normal, "Normal")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstDrawOfStage, Chaos, "Chaos")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstDrawOfStage, DanceDance, "DanceDance")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FirstDrawOfStage, Twins, "Twins")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cc
