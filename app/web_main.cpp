// The browser's front end: the page's canvas as the window, one frame per animation frame of the
// browser (emscripten_set_main_loop), WebGL drawing, and the hooks the page calls (saving when
// the tab hides, the back gesture, the browser test's look at the stage).
#include <SDL.h>
#include <SDL_image.h>
#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/game_setup.hpp"
#include "app/options.hpp"
#include "app/window.hpp"
#include "core/in_game_manager.hpp"
#include "economy/analytics_manager.hpp"
#include "platform/adverts.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/renderer.hpp"
#include "platform/scene.hpp"
#include "platform/svg_in_page.hpp"
#include "platform/svg_sizing.hpp"
#include "root/run_helpers.hpp"

namespace cc {

namespace {

constexpr const char* kTitle = "Cat Crowd";
constexpr const char* kSaveFolder = "/save";
constexpr float kLongestFrame = 0.1f;
// The first picture waits this long at most for the page to have read the large pictures.
constexpr double kPictureWaitSeconds = 0.3;
// Pictures still hidden are made after a frame while it has used less than this of the page's
// thread: a picture is made whole, so a large one may take a frame's time, while the cover over
// it is still.
constexpr std::chrono::milliseconds kSpareTimeEnds{6};

// The page's CSS size for the game (a portrait box in the viewport) and its device pixel ratio.
EM_JS(double, PageBoxWidth, (), { return Module["catcrowdBox"]().width; });
EM_JS(double, PageBoxHeight, (), { return Module["catcrowdBox"]().height; });
EM_JS(int, PagePicturesRead, (), {
    const read = Module["catcrowdPicturesReady"];
    return read && read() ? 1 : 0;
});

struct WebGame {
    std::unique_ptr<Application> app;
    SDL_Window* window = nullptr;
    SDL_Renderer* target = nullptr;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<AdvertOverlay> overlay;
    std::unique_ptr<WindowPresenter> presenter;
    InputTranslator input;
    double lastSeconds = 0.0;
    double startSeconds = 0.0;
    long frames = 0;
    bool picturesRead = false;
    bool pictureShown = false;
    bool soundOpened = false;
    bool stopped = false;
};

WebGame& Game() {
    static WebGame game;
    return game;
}

Engine* RunningEngine() {
    WebGame& game = Game();
    return game.app && game.app->Running() && !game.stopped ? &game.app->GetEngine() : nullptr;
}

void Stop(const std::string& why) {
    WebGame& game = Game();
    game.stopped = true;
    emscripten_cancel_main_loop();
    LogError("web: " + why);
    EM_ASM(
        {
            if (Module["catcrowdStopped"]) {
                Module["catcrowdStopped"](UTF8ToString($0));
            }
        },
        why.c_str());
}

// Channels asked to play before the output opened have no voice: they start now, from their
// clip's beginning, as they would have when the first touch let the browser's sound run.
void StartSilentChannels(const SceneObject& object) {
    for (AudioChannel* channel : object.GetAll<AudioChannel>()) {
        if ((channel->IsPlaying() || channel->IsPaused()) && channel->Voice() == 0) {
            const bool paused = channel->IsPaused();
            channel->Play();
            if (paused) {
                channel->Pause();
            }
        }
    }
    for (const auto& child : object.Children()) {
        StartSilentChannels(*child);
    }
}

// The sound output opens once the first picture shows: the browser plays nothing before a touch
// anyway, and opening it (the browser's audio context) and making the first clips took the
// first picture 40 to 80 ms.
void OpenSound(Engine& engine) {
    if (!AudioOutput::Current().Open(false)) {
        return;
    }
    for (const auto& scene : engine.Scenes()) {
        for (const auto& root : scene->Roots()) {
            StartSilentChannels(*root);
        }
    }
}

void Frame() {
    WebGame& game = Game();
    if (game.stopped) {
        return;
    }
    const auto frameStart = std::chrono::steady_clock::now();
    if (game.pictureShown && !game.soundOpened) {
        game.soundOpened = true;
        OpenSound(game.app->GetEngine());
    }
    const double now = emscripten_get_now() / 1000.0;
    if (!game.picturesRead) {
        game.picturesRead =
            PagePicturesRead() != 0 || now - game.startSeconds >= kPictureWaitSeconds;
        if (!game.picturesRead) {
            game.lastSeconds = now;
            return;
        }
    }
    Engine& engine = game.app->GetEngine();
    bool redraw = false;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        redraw = game.input.Translate(event, engine).redraw || redraw;
    }
    const float dt = std::clamp(static_cast<float>(now - game.lastSeconds), 0.0f, kLongestFrame);
    game.lastSeconds = now;
    try {
        game.app->Frame(dt);
    } catch (const std::exception& e) {
        Stop(std::string("a frame failed: ") + e.what());
        return;
    }
    if (const std::optional<int> status = game.app->ExitStatus()) {
        Stop("the game stopped with status " + std::to_string(*status));
        return;
    }
    const WindowPresenter::Presented presented =
        game.presenter->Frame(*game.renderer, engine, *game.overlay, redraw);
    ++game.frames;
    game.renderer->WorkUntil(frameStart + kSpareTimeEnds);
    if (!game.pictureShown && presented.whole) {
        game.pictureShown = true;
        HoldClipLoading(false);
        EM_ASM({
            if (Module["catcrowdFirstPicture"]) {
                Module["catcrowdFirstPicture"]();
            }
        });
    }
}

// WebGL unless the page asks for SDL's software renderer (?renderer=software).
bool SoftwareAsked() {
    return EM_ASM_INT({ return Module["catcrowdRenderer"] == "software" ? 1 : 0; }) != 0;
}

SDL_Renderer* CreateCanvasRenderer(SDL_Window* window, bool software) {
    // SDL's renderer draws in two dimensions: a depth buffer would only be one more screen's
    // worth of memory for WebGL to clear after every frame.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    const Uint32 flags = software ? SDL_RENDERER_SOFTWARE : SDL_RENDERER_ACCELERATED;
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, flags)) {
        return r;
    }
    LogLine(std::string("web: no renderer of the kind asked for (") + SDL_GetError() + ")");
    return SDL_CreateRenderer(window, -1, 0);
}

std::string Start(const Options& options) {
    WebGame& game = Game();
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        return std::string("SDL video could not start: ") + SDL_GetError();
    }
    const int cssW = std::max(1, static_cast<int>(std::lround(PageBoxWidth())));
    const int cssH = std::max(1, static_cast<int>(std::lround(PageBoxHeight())));
    // SDL's software renderer fills only a CSS pixel's worth of the canvas per pixel: it draws on
    // a canvas of CSS pixels, which the browser scales.
    const bool software = SoftwareAsked();
    game.window = SDL_CreateWindow(
        kTitle, 0, 0, cssW, cssH,
        software ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE);
    if (game.window == nullptr) {
        return std::string("no canvas: ") + SDL_GetError();
    }
    game.target = CreateCanvasRenderer(game.window, software);
    if (game.target == nullptr) {
        return std::string("no renderer: ") + SDL_GetError();
    }
    // The game's screen is the canvas in device pixels, so that art and text are drawn sharp at
    // any pixel ratio; a later resize keeps that screen and fits it into the canvas.
    int pixelW = 0;
    int pixelH = 0;
    SDL_GetRendererOutputSize(game.target, &pixelW, &pixelH);
    SDL_RenderSetLogicalSize(game.target, pixelW, pixelH);

    BootConfig config = options.ToBootConfig();
    config.headless = false;
    config.dataDir = kSaveFolder;
    config.screenWidth = pixelW;
    config.screenHeight = pixelH;
    game.app = std::make_unique<Application>(config);
    if (std::string error = game.app->Boot(); !error.empty()) {
        return error;
    }
    if (options.mode == Options::Mode::Stage) {
        if (std::string error = game.app->StartStage(options.stage, "home"); !error.empty()) {
            return error;
        }
    }
    game.renderer = std::make_unique<Renderer>(game.target);
    game.renderer->SetSpareTimeWork(true);
    Renderer* renderer = game.renderer.get();
    TextLabel::SetMeasurer(
        [renderer](const TextLabel& label) { return renderer->MeasureText(label, 0.0f); });
    game.overlay = std::make_unique<AdvertOverlay>(game.app->AdvertsService());
    AdvertOverlay* overlay = game.overlay.get();
    game.input.SetPressFilter(
        [overlay, pixelW, pixelH](Vec2 at) { return overlay->TakePress(at, pixelW, pixelH); });
    game.presenter = std::make_unique<WindowPresenter>(game.window, game.target);
    game.lastSeconds = emscripten_get_now() / 1000.0;
    game.startSeconds = game.lastSeconds;
    LogLine("web: the game runs on a " + std::to_string(pixelW) + " x " + std::to_string(pixelH) +
            " screen");
    return {};
}

// Where a tap reaches the object: a cat whose hit area is on, or a button that answers.
nlohmann::json ScreenPoint(const Engine& engine, const SceneObject* object) {
    if (object == nullptr || !object->ActiveInHierarchy()) {
        return nullptr;
    }
    const HitArea* area = object->Get<HitArea>();
    const ButtonControl* button = object->Get<ButtonControl>();
    if ((area == nullptr || !area->enabled) && (button == nullptr || !button->interactable)) {
        return nullptr;
    }
    const Vec2 at = engine.ScreenPositionOf(*object);
    return {at.x, at.y};
}

// The picture of an SVG file at w x h by nanosvg, the game's own renderer, in 8-bit R, G, B, A.
SDL_Surface* GameDrawing(const std::string& file, int w, int h) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::optional<Vec2> natural = SvgNaturalSize(text);
    if (!natural) {
        return nullptr;
    }
    const std::string sized = SvgAtSize(text, *natural, w, h);
    SDL_RWops* rw = SDL_RWFromConstMem(sized.data(), static_cast<int>(sized.size()));
    SDL_Surface* drawn = rw != nullptr ? IMG_LoadSizedSVG_RW(rw, 0, 0) : nullptr;
    SDL_RWclose(rw);
    SDL_Surface* converted =
        drawn != nullptr ? SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
    SDL_FreeSurface(drawn);
    return converted;
}

// Channel differences of two pictures of the same size, as fractions of 255: their root mean
// square and the share of pixels with one above a tenth. Colour counts in proportion to alpha.
nlohmann::json Difference(const SDL_Surface& a, const SDL_Surface& b) {
    double squares = 0.0;
    long far = 0;
    for (int y = 0; y < a.h; ++y) {
        const auto* pa = static_cast<const Uint8*>(a.pixels) + y * a.pitch;
        const auto* pb = static_cast<const Uint8*>(b.pixels) + y * b.pitch;
        for (int x = 0; x < a.w; ++x, pa += 4, pb += 4) {
            double largest = 0.0;
            for (int c = 0; c < 4; ++c) {
                const double va = c < 3 ? pa[c] * pa[3] / 255.0 : pa[c];
                const double vb = c < 3 ? pb[c] * pb[3] / 255.0 : pb[c];
                const double d = (va - vb) / 255.0;
                squares += d * d;
                largest = std::max(largest, std::fabs(d));
            }
            far += largest > 0.1 ? 1 : 0;
        }
    }
    const double pixels = static_cast<double>(a.w) * a.h;
    return {{"rms", std::sqrt(squares / (pixels * 4.0))}, {"farShare", far / pixels}};
}

}  // namespace

}  // namespace cc

extern "C" {

// How the page's drawing of an SVG file at w x h differs from the game's own (see Difference);
// null when either cannot draw it.
EMSCRIPTEN_KEEPALIVE const char* catcrowd_web_picture_difference(const char* file, int w, int h) {
    static std::string text;
    SDL_Surface* drawn = cc::RasteriseSvgInPage(file, w, h);
    SDL_Surface* page =
        drawn != nullptr ? SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
    SDL_FreeSurface(drawn);
    SDL_Surface* game = cc::GameDrawing(file, w, h);
    nlohmann::json difference = nullptr;
    if (page != nullptr && game != nullptr) {
        difference = cc::Difference(*page, *game);
    }
    SDL_FreeSurface(page);
    SDL_FreeSurface(game);
    text = difference.dump();
    return text.c_str();
}

// What the browser test needs to play: the stage, the level, where the cat to tap, another cat
// and the hint button are, the run's status, and the screen, in the game's screen pixels (origin
// bottom left).
EMSCRIPTEN_KEEPALIVE const char* catcrowd_web_probe() {
    static std::string text;
    nlohmann::json probe = nlohmann::json::object();
    cc::Engine* engine = cc::RunningEngine();
    if (engine != nullptr) {
        probe["screen"] = {engine->ScreenWidth(), engine->ScreenHeight()};
        probe["frames"] = cc::Game().frames;
        probe["answer"] = cc::ScreenPoint(*engine, engine->FindWithTag("answer"));
        probe["other"] = nullptr;
        probe["hint"] = cc::ScreenPoint(*engine, engine->FindWithTag("btn_hint"));
        if (cc::InGameManager* run = cc::StageRun()) {
            probe["level"] = run->index;
            for (const auto& ref : run->obj) {
                const cc::SceneObject* cat = ref.Get();
                if (cat != engine->FindWithTag("answer") &&
                    !cc::ScreenPoint(*engine, cat).is_null()) {
                    probe["other"] = cc::ScreenPoint(*engine, cat);
                    break;
                }
            }
        }
        if (cc::AnalyticsManager* reports = cc::Reports()) {
            probe["status"] = reports->gameStatus;
        }
    }
    text = probe.dump();
    return text.c_str();
}

EMSCRIPTEN_KEEPALIVE int catcrowd_web_store_int(const char* key) {
    cc::WebGame& game = cc::Game();
    return game.app && game.app->Running() ? game.app->Store().GetInt(key) : 0;
}

// The tab is hidden or closing: what is pending is saved now (the page then copies the folder).
EMSCRIPTEN_KEEPALIVE void catcrowd_web_hidden(int hidden) {
    cc::WebGame& game = cc::Game();
    if (!game.app || !game.app->Running()) {
        return;
    }
    game.app->NotifyPause(hidden != 0);
    if (hidden != 0) {
        game.app->Store().Save();
    }
}

EMSCRIPTEN_KEEPALIVE void catcrowd_web_back() {
    if (cc::Engine* engine = cc::RunningEngine()) {
        engine->QueueBackKey();
    }
}

}  // extern "C"

int main(int argc, char** argv) {
    try {
        cc::InstallGame();
        cc::SetLogEcho(true);
        const cc::OptionsParse parsed =
            cc::ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (!parsed.error.empty()) {
            cc::Stop(parsed.error);
            return 2;
        }
        if (const std::string error = cc::Start(parsed.options); !error.empty()) {
            cc::Stop(error);
            return 1;
        }
    } catch (const std::exception& e) {
        cc::Stop(std::string("stopped on an error: ") + e.what());
        return 1;
    }
    emscripten_set_main_loop(cc::Frame, 0, 0);
    return 0;
}
