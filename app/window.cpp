/*
 * Runs the game in an SDL window, from opening it to the exit status. RunWindow turns the
 * command's options into a configuration and hooks, RunApplicationWindow opens the window and
 * boots the application, and RunFrames then loops until something ends it. A frame goes in a fixed
 * order: the bot's tap, SDL's events translated into the engine's queue, the application's update,
 * the presenting of what changed, the stats, and the wait for the next tick. SDL counts y
 * downwards and the engine upwards, so positions are flipped where input enters. While an advert
 * video shows, its overlay takes presses before the game and is painted over the picture.
 */
#include "app/window.hpp"

#include <SDL_image.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iomanip>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "app/application.hpp"
#include "app/autoplay.hpp"
#include "app/options.hpp"
#include "platform/adverts.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/renderer.hpp"
#include "platform/resources.hpp"
#include "platform/services.hpp"

namespace cc {

namespace {

constexpr const char* kTitle = "Cat Crowd";
constexpr const char* kOverlayFont = "Fonts/English";
// In seconds, the longest step handed to the application: after a stall of 2 s the game moves on
// by 0.1 s, not by 2.
constexpr float kLongestFrame = 0.1f;
constexpr int kIconPixels = 128;
constexpr int kDefaultScreenWidth = 540;
constexpr int kDefaultScreenHeight = 960;

// Flips y from SDL's top-down count to the engine's bottom-up one: on a screen 960 high, y 100
// becomes 860.
Vec2 FromLogical(float x, float y, const Engine& engine) {
    return {x, static_cast<float>(engine.ScreenHeight()) - y};
}

// Fingers arrive as fractions of the screen. On 540 by 960, (0.5, 0.25) is logical (270, 240), and
// after the flip (270, 720).
Vec2 FromNormalised(float x, float y, const Engine& engine) {
    return FromLogical(x * static_cast<float>(engine.ScreenWidth()),
                       y * static_cast<float>(engine.ScreenHeight()), engine);
}

// A held key keeps sending key-down events with repeat set; counting just the first makes one long
// press one step back.
bool IsBackKey(const SDL_KeyboardEvent& key) {
    return key.repeat == 0 && (key.keysym.scancode == SDL_SCANCODE_ESCAPE ||
                               key.keysym.scancode == SDL_SCANCODE_AC_BACK);
}

// The counter's zero is arbitrary, so only differences between two readings mean anything;
// FrameRecorder adds an offset to tie them to the process start.
double Seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// The logical screen shrunk, keeping its shape, until it fits the display.
SDL_Point InitialWindowSize(int screenW, int screenH) {
    SDL_Rect usable{0, 0, screenW, screenH};
    // Without usable bounds there is nothing to fit to, so the logical size is used as it is.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
        return {screenW, screenH};
    }
    // The 1.0 keeps the window from opening larger than the logical screen, and 0.92 leaves room
    // around it. For 540 by 960 on a usable 1920 by 1040 the height decides: 0.92 * 1040 / 960 is
    // 0.997, which gives 538 by 957.
    const float fit =
        std::min({1.0f, 0.92f * static_cast<float>(usable.w) / static_cast<float>(screenW),
                  0.92f * static_cast<float>(usable.h) / static_cast<float>(screenH)});
    return {std::max(1, static_cast<int>(std::lround(static_cast<float>(screenW) * fit))),
            std::max(1, static_cast<int>(std::lround(static_cast<float>(screenH) * fit)))};
}

// The icon is optional: one that is absent or unreadable leaves the window without it, and opening
// goes on.
void SetWindowIcon(SDL_Window* window) {
    const Resources& resources = Resources::Current();
    if (!resources.Exists("img/icon")) {
        return;
    }
    const std::string file = resources.SpritePath("img/icon").string();
    SDL_Surface* icon = nullptr;
    // An SVG has no pixel size of its own to rely on, so it is rasterised at kIconPixels. The
    // length test comes first because size() - 4 would wrap round for a shorter name.
    if (file.size() > 4 && file.compare(file.size() - 4, 4, ".svg") == 0) {
        if (SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb")) {
            icon = IMG_LoadSizedSVG_RW(rw, kIconPixels, kIconPixels);
            // The SVG loader leaves the stream open, so it is closed here whether or not the
            // picture was read.
            SDL_RWclose(rw);
        }
    } else {
        icon = IMG_Load(file.c_str());
    }
    if (icon == nullptr) {
        LogLine("window: the icon " + file + " could not be read: " + SDL_GetError());
        return;
    }
    SDL_SetWindowIcon(window, icon);
    // SDL keeps its own copy of the icon, so the surface is still ours to free.
    SDL_FreeSurface(icon);
}

// Tells whether the picture ends up in the window's surface, which is what allows presenting only
// parts of it. A failed query counts as no.
bool DrawsIntoWindowSurface(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

// Seconds since this process started, from the kernel's record of its start.
std::optional<double> SecondsSinceProcessStart() {
#if defined(__linux__)
    std::ifstream in("/proc/self/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or a ')', so fields can be
    // counted reliably only after the last one.
    const size_t nameEnd = stat.rfind(')');
    timespec now{};
    // The kernel counts a process's start from boot, time spent suspended included, and
    // CLOCK_BOOTTIME counts the same way; a clock that stops in suspend would give too small an
    // age.
    if (nameEnd == std::string::npos || clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(nameEnd + 1));
    // Each round of the loop overwrites this, so the last field read is what remains.
    std::string field;
    // The start time is the 22nd field; the 3rd follows the name.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    char* end = nullptr;
    const double ticks = std::strtod(field.c_str(), &end);
    // strtod leaves end at the beginning when it found no number.
    if (end == field.c_str()) {
        return std::nullopt;
    }
    // The start is recorded in clock ticks: 250000 ticks at 100 a second is 2500 s after boot, so
    // at 2501.2 s the process is 1.2 s old.
    const double started = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9 - started;
#else
    return std::nullopt;
#endif
}

// With --frame-stats: one line a frame (when it started, counted from the process start as the
// kernel records it; how long since the frame before; the time spent in the frame's work, its
// update and its drawing; whether it drew; the active scene), the first picture's time, and on
// closing how many frames ran and drew, the drawing's median and longest, the pixels presented a
// drawing and the most texture memory held.
class FrameRecorder {
public:
    // With no file given, or one that will not open, out_ stays closed; Enabled() is then false,
    // and Frame and Report do nothing.
    explicit FrameRecorder(const std::optional<std::filesystem::path>& file) {
        if (!file) {
            return;
        }
        out_.open(*file, std::ios::trunc);
        if (!out_) {
            LogLine("window: cannot write the frame stats to " + file->string());
            return;
        }
        const std::optional<double> since = SecondsSinceProcessStart();
        // The gap between the two clocks. If the process is 0.4 s old when Seconds() reads 100.0,
        // the offset is -99.6, and a frame starting at 100.5 is logged at 900 ms. Without a known
        // start the times are the bare counter's.
        startOffset_ = since ? *since - Seconds() : 0.0;
        out_ << "frame\tt_ms\tframe_ms\twork_ms\tupdate_ms\tdraw_ms\tdrawn\tstage\n";
    }
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;
    // Reporting from the destructor covers each way out of RunFrames. The members are still alive
    // at this point, so out_ can be written to.
    ~FrameRecorder() { Report(); }

    bool Enabled() const { return out_.is_open(); }

    // start and end are readings of Seconds(), while update and draw are durations.
    struct Times {
        double start = 0.0;
        double update = 0.0;
        double draw = 0.0;
        double end = 0.0;
    };
    void Frame(const Times& times, const WindowPresenter::Presented& presented,
               const Renderer& renderer, const Engine& engine) {
        if (!Enabled()) {
            return;
        }
        // A frame that presented nothing still gets its line, but stays out of the drawing
        // figures.
        const bool drawn = presented.whole || presented.part.w > 0;
        if (drawn) {
            Drawn(presented, times.draw, renderer);
        }
        const Scene* scene = engine.ActiveScene();
        const auto ms = [](double s) { return s * 1000.0; };
        out_ << frames_ << '\t' << std::fixed << std::setprecision(3)
             << ms(times.start + startOffset_) << '\t'
             << (frames_ == 0 ? 0.0 : ms(times.start - lastStart_)) << '\t'
             << ms(times.end - times.start) << '\t' << ms(times.update) << '\t' << ms(times.draw)
             << '\t'
             << (presented.whole ? "whole"
                 : drawn         ? "part"
                                 : "none")
             << '\t' << (scene != nullptr ? scene->Name() : std::string("-")) << '\n';
        lastStart_ = times.start;
        ++frames_;
    }

private:
    // Keeps the totals for the closing report. Texture memory is sampled here, so its peak is the
    // highest seen on frames that drew.
    void Drawn(const WindowPresenter::Presented& presented, double seconds,
               const Renderer& renderer) {
        textureBytes_ = std::max(textureBytes_, renderer.TextureBytes());
        // Tested before the counts below go up, so it holds for the first drawing alone. The
        // picture has been presented by now, which makes this the time until it could be seen.
        if (whole_ + partial_ == 0) {
            const std::optional<double> since = SecondsSinceProcessStart();
            const std::string line =
                "first picture shown " +
                (since ? std::to_string(std::lround(*since * 1000.0)) + " ms after the start"
                       : std::string("(no start time)"));
            LogLine("window: " + line);
            out_ << "# " << line << '\n';
        }
        (presented.whole ? whole_ : partial_) += 1;
        drawSeconds_.push_back(seconds);
        // Sums the rectangles really presented, so a few small changes far apart count for little.
        for (const SDL_Rect& part : presented.parts) {
            pixels_ += static_cast<double>(part.w) * static_cast<double>(part.h);
        }
    }

    void Report() {
        // Leaving when nothing was drawn also guards the median, the longest and the division
        // below, which need at least one drawing.
        if (!Enabled() || drawSeconds_.empty()) {
            return;
        }
        std::vector<double> sorted = drawSeconds_;
        std::sort(sorted.begin(), sorted.end());
        // Cuts the text to six characters without rounding: 12.345678 becomes 12.345.
        const auto ms = [](double s) { return std::to_string(s * 1000.0).substr(0, 6); };
        // With an even number of drawings the median is the upper of the middle two: of 1, 2, 3
        // and 4 ms it is 3.
        out_ << "# " << frames_ << " frames, " << whole_ << " drawn whole, " << partial_
             << " in part; drawing median " << ms(sorted[sorted.size() / 2]) << " ms, longest "
             << ms(sorted.back()) << " ms; presented "
             << std::lround(pixels_ / static_cast<double>(sorted.size()))
             << " pixels a drawing; textures at most "
             << std::lround(static_cast<double>(textureBytes_) / 1048576.0) << " MB\n";
    }

    std::ofstream out_;
    double startOffset_ = 0.0;
    double lastStart_ = 0.0;
    long frames_ = 0;
    long whole_ = 0;
    long partial_ = 0;
    double pixels_ = 0.0;
    std::size_t textureBytes_ = 0;
    std::vector<double> drawSeconds_;
};

// The bot's tap as the mouse would deliver it, in the renderer's logical pixels (y down).
void PushTap(const AutoplayBot::Tap& tap, const Engine& engine) {
    if (tap.kind == AutoplayBot::Tap::Kind::None) {
        return;
    }
    SDL_Event event{};
    const bool press = tap.kind == AutoplayBot::Tap::Kind::Press;
    event.type = press ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.type = event.type;
    event.button.timestamp = SDL_GetTicks();
    // Any id but SDL_TOUCH_MOUSEID will do: Translate drops events with that one as copies of
    // finger input.
    event.button.which = 0;
    event.button.button = SDL_BUTTON_LEFT;
    event.button.state = press ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    // The tap has the engine's upward y, so it is flipped here and Translate flips it back: on a
    // screen 960 high, 700 is sent as 260 and read as 700.
    event.button.x = static_cast<Sint32>(std::lround(tap.screen.x));
    event.button.y =
        static_cast<Sint32>(std::lround(static_cast<float>(engine.ScreenHeight()) - tap.screen.y));
    SDL_PushEvent(&event);
}

// Waits for the next 1/60 s tick; a frame that ran late starts the ticks again from now.
void WaitForNextTick(double& nextTick) {
    const double period = 1.0 / static_cast<double>(Engine::kTargetFrameRate);
    nextTick += period;
    const double now = Seconds();
    // A frame up to one period late keeps the schedule, so the next wait is shorter and makes up
    // for it. Beyond that the lost ticks are dropped; otherwise a long stall would be followed by
    // a burst of frames with no wait.
    if (nextTick < now - period) {
        nextTick = now;
    }
    const double wait = nextTick - now;
    if (wait > 0.0) {
        // SDL_Delay takes whole milliseconds, so 16.67 becomes 16. The fraction does not add up
        // over time, because nextTick advances by the exact period.
        SDL_Delay(static_cast<Uint32>(wait * 1000.0));
    }
}

}  // namespace

// ---------------------------------------------------------------- the advert overlay

bool AdvertOverlay::Showing() const {
    // Having no advert service counts as not showing; TakePress and Draw ask this before they use
    // adverts_.
    return adverts_ != nullptr && adverts_->ShowingVideo();
}

// A square in the top right corner, y up, sized by the width alone. On 540 by 960 it runs from
// (453.6, 873.6) to (518.4, 938.4). TakePress and Draw both get it from here, so the area that
// reacts is the one that is drawn.
void AdvertOverlay::CloseControl(int screenW, int screenH, Vec2& min, Vec2& max) {
    const float w = static_cast<float>(screenW);
    const float side = w * 0.12f;
    const float margin = w * 0.04f;
    max = {w - margin, static_cast<float>(screenH) - margin};
    min = {max.x - side, max.y - side};
}

// Returns true for a press anywhere while the video shows, so none reaches the game beneath; only
// one on the control, its edges included, asks for closing.
bool AdvertOverlay::TakePress(Vec2 screen, int screenW, int screenH) {
    if (!Showing()) {
        return false;
    }
    Vec2 min;
    Vec2 max;
    CloseControl(screenW, screenH, min, max);
    if (screen.x >= min.x && screen.x <= max.x && screen.y >= min.y && screen.y <= max.y) {
        adverts_->CloseRequested();
    }
    return true;
}

// Later calls paint over earlier ones, so the dark sheet over the game comes first and the X after
// its white square.
void AdvertOverlay::Draw(Renderer& renderer, int screenW, int screenH) const {
    if (!Showing()) {
        return;
    }
    const float w = static_cast<float>(screenW);
    const float h = static_cast<float>(screenH);
    renderer.FillScreenRect({0.0f, 0.0f}, {w, h}, {0.06f, 0.05f, 0.1f, 0.94f});
    const Color light{1.0f, 0.93f, 0.8f, 1.0f};
    renderer.DrawScreenText("Video", kOverlayFont, w * 0.08f, light, {w * 0.5f, h * 0.62f});
    // Rounded up, so 4.2 s left reads 5, and 0 appears only once the time has run out.
    const int left = static_cast<int>(std::ceil(std::max(0.0, adverts_->VideoSecondsLeft())));
    renderer.DrawScreenText(std::to_string(left), kOverlayFont, w * 0.24f, light,
                            {w * 0.5f, h * 0.47f});
    Vec2 min;
    Vec2 max;
    CloseControl(screenW, screenH, min, max);
    renderer.FillScreenRect(min, max, {1.0f, 1.0f, 1.0f, 0.9f});
    renderer.DrawScreenText("X", kOverlayFont, (max.y - min.y) * 0.7f, {0.1f, 0.1f, 0.15f, 1.0f},
                            {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f});
}

// ---------------------------------------------------------------- input

void InputTranslator::Press(Source source, SDL_FingerID finger, Vec2 screen, Engine& engine) {
    // There is a single pointer. A second finger is dropped here too, and Release ignores its
    // lifting because its id differs from the stored one.
    if (source_ != Source::None) {
        return;  // the pointer is held by the other source
    }
    source_ = source;
    finger_ = finger;
    // The filter's answer is kept until the release, so that a press it took has its release
    // withheld as well; the engine would otherwise get an up without a down. With no filter set,
    // nothing is taken.
    pressTaken_ = pressFilter_ && pressFilter_(screen);
    if (!pressTaken_) {
        engine.QueuePointerDown(screen);
    }
}

// Only the source, and for touch the finger, that holds the pointer can let it go; a stray release
// changes nothing.
void InputTranslator::Release(Source source, SDL_FingerID finger, Vec2 screen, Engine& engine) {
    if (source_ != source || (source == Source::Finger && finger != finger_)) {
        return;
    }
    source_ = Source::None;
    if (!pressTaken_) {
        engine.QueuePointerUp(screen);
    }
    pressTaken_ = false;
}

// The mouse may move without being pressed, which is hovering, as long as no finger holds the
// pointer. A finger's moves count only while that finger holds it.
void InputTranslator::Move(Source source, SDL_FingerID finger, Vec2 screen, Engine& engine) {
    const bool free = source_ == Source::None && source == Source::Mouse;
    const bool holder = source_ == source && (source == Source::Mouse || finger == finger_);
    if (free || holder) {
        engine.QueuePointerMove(screen);
    }
}

// Window events and the system's background events both lead here. Queueing only on a change turns
// a minimise followed by a move to the background into one pause.
void InputTranslator::SetMinimised(bool minimised, Engine& engine) {
    if (minimised_ != minimised) {
        minimised_ = minimised;
        engine.QueuePause(minimised);
    }
}

void InputTranslator::WindowEvent(const SDL_WindowEvent& event, Engine& engine, Result& result) {
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            engine.QueueFocus(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            engine.QueueFocus(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            SetMinimised(true, engine);
            break;
        // A minimised window may come back maximised, so both end the pause. If it was not
        // minimised, SetMinimised does nothing and just the redraw remains.
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            SetMinimised(false, engine);
            result.redraw = true;
            break;
        // What is on the screen may be lost or of the wrong size although nothing in the game
        // changed, so the presenter has to be told to draw.
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
            result.redraw = true;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            result.quit = true;
            break;
        default:
            break;
    }
}

// Input goes straight into the engine's queue; the result carries only what the frame loop itself
// must act on, quitting and redrawing.
InputTranslator::Result InputTranslator::Translate(const SDL_Event& event, Engine& engine) {
    Result result;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            const SDL_MouseButtonEvent& b = event.button;
            // SDL also reports touches as mouse events under this id. The finger events are
            // handled below, so taking these as well would count each touch twice.
            if (b.which == SDL_TOUCH_MOUSEID || b.button != SDL_BUTTON_LEFT) {
                break;
            }
            const Vec2 at = FromLogical(static_cast<float>(b.x), static_cast<float>(b.y), engine);
            if (event.type == SDL_MOUSEBUTTONDOWN) {
                // The finger id means nothing for the mouse; Release and Move compare it only for
                // fingers.
                Press(Source::Mouse, 0, at, engine);
            } else {
                Release(Source::Mouse, 0, at, engine);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID) {
                Move(Source::Mouse, 0,
                     FromLogical(static_cast<float>(event.motion.x),
                                 static_cast<float>(event.motion.y), engine),
                     engine);
            }
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            const SDL_TouchFingerEvent& f = event.tfinger;
            // The reverse case: touches SDL makes out of the mouse, which the mouse events already
            // cover.
            if (f.touchId == SDL_MOUSE_TOUCHID) {
                break;
            }
            const Vec2 at = FromNormalised(f.x, f.y, engine);
            if (event.type == SDL_FINGERDOWN) {
                Press(Source::Finger, f.fingerId, at, engine);
            } else if (event.type == SDL_FINGERUP) {
                Release(Source::Finger, f.fingerId, at, engine);
            } else {
                Move(Source::Finger, f.fingerId, at, engine);
            }
            break;
        }
        case SDL_KEYDOWN:
            if (IsBackKey(event.key)) {
                engine.QueueBackKey();
            }
            break;
        case SDL_WINDOWEVENT:
            WindowEvent(event.window, engine, result);
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            SetMinimised(true, engine);
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            SetMinimised(false, engine);
            result.redraw = true;
            break;
        case SDL_QUIT:
            result.quit = true;
            break;
        default:
            break;
    }
    return result;
}

// ---------------------------------------------------------------- presenting

// The software renderer draws the same pixels as the screenshots, can present a part of the
// window, and on a machine without a GPU costs a fraction of OpenGL through llvmpipe
// (docs/performance.md).
SDL_Renderer* CreateWindowRenderer(SDL_Window* window) {
    // Asks SDL for a plain window surface instead of one shown through an accelerated renderer. At
    // default priority, a value set in the environment still wins.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
    if (SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)) {
        return r;
    }
    LogLine(std::string("window: no software renderer (") + SDL_GetError() + "); trying others");
    // With index -1 and no flags SDL picks the first driver that works; the result may still be
    // null, which OpenWindow checks.
    return SDL_CreateRenderer(window, -1, 0);
}

// What the renderer can do is asked once, here. One that does not draw into the window's surface
// gets whole pictures only.
WindowPresenter::WindowPresenter(SDL_Window* window, SDL_Renderer* target)
    : window_(window), target_(target), presentsParts_(DrawsIntoWindowSurface(target)) {}

// Ends in one of three ways: a whole picture, only the changed parts, or nothing when neither the
// scene nor the window asks for drawing. The returned sizes are in output pixels, not logical
// ones.
WindowPresenter::Presented WindowPresenter::Frame(Renderer& renderer, const Engine& engine,
                                                  const AdvertOverlay& overlay, bool redraw) {
    const bool overlayShowing = overlay.Showing();
    const bool changed = renderer.Prepare(engine);
    // overlayShown_ is the state of the frame before: the first frame after a video must be whole
    // to wipe the overlay away.
    const bool whole = redraw || overlayShowing || overlayShown_ || !presentsParts_;
    Presented presented;
    // Without partial presenting, whole is true on every frame, so the second test is what skips
    // the unchanged ones.
    if (whole && (changed || redraw || overlayShowing || overlayShown_)) {
        renderer.Draw();
        if (overlayShowing) {
            overlay.Draw(renderer, engine.ScreenWidth(), engine.ScreenHeight());
            // The overlay has covered the renderer's picture, so the renderer must not treat the
            // target as still holding it.
            renderer.Invalidate();
        }
        SDL_RenderPresent(target_);
        presented.whole = true;
        SDL_GetRendererOutputSize(target_, &presented.part.w, &presented.part.h);
        presented.parts.assign(1, presented.part);
    } else if (changed) {
        presented.part = renderer.DrawChanges();
        presented.parts = renderer.RedrawnParts();
        if (!presented.parts.empty()) {
            // SDL batches drawing commands; they must reach the surface before its rectangles are
            // copied to the window, or old pixels would be shown.
            SDL_RenderFlush(target_);
            SDL_UpdateWindowSurfaceRects(window_, presented.parts.data(),
                                         static_cast<int>(presented.parts.size()));
        }
        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(target_, &w, &h);
        // Changes that cover the entire output are reported as whole, and the frame stats count
        // them so.
        presented.whole = presented.part.w == w && presented.part.h == h;
    }
    overlayShown_ = overlayShowing;
    return presented;
}

// ---------------------------------------------------------------- the window

namespace {

// Owns what OpenWindow has made so far, so a failure halfway leaves nothing behind. The order
// matters: the renderer belongs to the window, and both need the video subsystem.
struct WindowParts {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool videoStarted = false;

    ~WindowParts() {
        if (renderer != nullptr) {
            SDL_DestroyRenderer(renderer);
        }
        if (window != nullptr) {
            SDL_DestroyWindow(window);
        }
        if (videoStarted) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        }
    }
};

// Stores each piece in parts as soon as it exists; on false the caller's WindowParts releases
// whatever was reached.
bool OpenWindow(WindowParts& parts, int screenW, int screenH) {
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Makes Android deliver its back button as the key IsBackKey looks for, instead of leaving the
    // app.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        LogError(std::string("window: SDL video could not start: ") + SDL_GetError());
        return false;
    }
    parts.videoStarted = true;
    const SDL_Point size = InitialWindowSize(screenW, screenH);
    parts.window = SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                                    size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (parts.window == nullptr) {
        LogError(std::string("window: no window: ") + SDL_GetError());
        return false;
    }
    parts.renderer = CreateWindowRenderer(parts.window);
    if (parts.renderer == nullptr) {
        LogError(std::string("window: no renderer: ") + SDL_GetError());
        return false;
    }
    // From here SDL scales drawing to the window and gives mouse positions in logical pixels,
    // which Translate relies on.
    SDL_RenderSetLogicalSize(parts.renderer, screenW, screenH);
    SetWindowIcon(parts.window);
    // Shows black at once, since booting comes next and the window's contents would be undefined
    // until the first frame.
    SDL_SetRenderDrawColor(parts.renderer, 0, 0, 0, 255);
    SDL_RenderClear(parts.renderer);
    SDL_RenderPresent(parts.renderer);
    return true;
}

// A window of any shape is filled: the logical screen takes the window's shape, at the density
// of logical pixels per window pixel it opened with, and the game lays itself out anew.
void FollowWindowShape(Application& app, SDL_Window* window, SDL_Renderer* target,
                       const float logicalPerWindowPixel) {
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) {
        return;
    }
    // Opened at 538 by 957 for a logical 540 by 960, the density is 960 / 957. Widened to 1200 by
    // 957, the logical screen becomes 1204 by 960: more room at the same scale. At least 1 keeps a
    // sliver of a window valid.
    const int logicalW =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * logicalPerWindowPixel)));
    const int logicalH =
        std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * logicalPerWindowPixel)));
    Engine& engine = app.GetEngine();
    if (logicalW == engine.ScreenWidth() && logicalH == engine.ScreenHeight()) {
        return;
    }
    // SDL, the engine and the device must hold the same size; if SDL's differed from the engine's,
    // presses would land away from what is drawn.
    SDL_RenderSetLogicalSize(target, logicalW, logicalH);
    engine.SetScreenSize(logicalW, logicalH);
    app.GetDevice().SetScreenSize(logicalW, logicalH);
}

// Returns the exit status.
int RunFrames(Application& app, SDL_Window* window, SDL_Renderer* target,
              const WindowOptions& options) {
    Engine& engine = app.GetEngine();
    int windowW = 0;
    int windowH = 0;
    SDL_GetWindowSize(window, &windowW, &windowH);
    // Taken once, from the opening heights, and kept for the run, so that resizing changes the
    // visible area and not the scale.
    const float logicalPerWindowPixel =
        windowH > 0 ? static_cast<float>(engine.ScreenHeight()) / static_cast<float>(windowH)
                    : 1.0f;
    Renderer renderer(target);
    renderer.SetBackgroundWork(true);
    if (DrawsIntoWindowSurface(target)) {
        renderer.SetTargetFormat(SDL_GetWindowPixelFormat(window));
    }
    // The measurer is shared by all labels and refers to the local renderer, so it must not
    // outlive this function.
    TextLabel::SetMeasurer(
        [&renderer](const TextLabel& label) { return renderer.MeasureText(label, 0.0f); });
    // Declared after the renderer and so destroyed before it, on each return below.
    struct MeasurerReset {
        ~MeasurerReset() { TextLabel::SetMeasurer({}); }
    } measurerReset;
    AdvertOverlay overlay(app.AdvertsService());
    InputTranslator input;
    input.SetPressFilter([&](Vec2 at) {
        return overlay.TakePress(at, engine.ScreenWidth(), engine.ScreenHeight());
    });

    WindowPresenter presenter(window, target);
    FrameRecorder recorder(options.frameStats);
    std::optional<AutoplayBot> bot;
    // Having a value here is what switches the bot on.
    if (options.autoplayMissAt) {
        bot.emplace(*options.autoplayMissAt);
    }
    double last = Seconds();
    double nextTick = last;
    for (int frame = 1;; ++frame) {
        FrameRecorder::Times times;
        times.start = Seconds();
        if (bot) {
            const AutoplayBot::Tap tap = bot->Next(engine, frame);
            if (bot->Finished()) {
                LogLine("window: the bot finished " + options.autoplayStage + " at level " +
                        std::to_string(bot->Score()));
                return 0;
            }
            // Pushed before the queue is read, so the tap is handled in this same frame and passes
            // through the press filter as a real one would.
            PushTap(tap, engine);
        }
        bool redraw = false;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            const InputTranslator::Result r = input.Translate(event, engine);
            if (r.quit) {
                return 0;
            }
            if (event.type == SDL_WINDOWEVENT &&
                event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                FollowWindowShape(app, window, target, logicalPerWindowPixel);
            }
            redraw = redraw || r.redraw;
        }
        const double now = Seconds();
        const float dt = std::clamp(static_cast<float>(now - last), 0.0f, kLongestFrame);
        last = now;
        try {
            // An exception ends the loop with status 1 instead of escaping, so the caller still
            // closes the application.
            app.Frame(dt);
        } catch (const std::exception& e) {
            LogError(std::string("window: a frame failed: ") + e.what());
            return 1;
        }
        // A scene that failed to load stops the game with its status.
        if (const std::optional<int> status = app.ExitStatus()) {
            return *status;
        }
        // Asked after the update, so a quit requested during it takes effect before anything more
        // is drawn.
        if (options.quitRequested && options.quitRequested()) {
            return 0;
        }
        const double drawStart = Seconds();
        // Counted from after the events, so work_ms, which runs from the frame's start, also holds
        // the bot and the event handling.
        times.update = drawStart - now;
        const WindowPresenter::Presented presented =
            presenter.Frame(renderer, engine, overlay, redraw);
        times.end = Seconds();
        times.draw = times.end - drawStart;
        recorder.Frame(times, presented, renderer, engine);
        // Checked after recording, so the last frame is in the stats. Frames count from 1: a limit
        // of 3 runs three, and 0 sets no limit.
        if (options.frameLimit > 0 && frame >= options.frameLimit) {
            return 0;
        }
        WaitForNextTick(nextTick);
    }
}

}  // namespace

// Returns 0 for an ordinary end and 1 when opening, booting or a frame fails; otherwise the status
// the application set. An application that is already running is not booted again.
int RunApplicationWindow(Application& app, const WindowOptions& options) {
    WindowParts parts;
    if (!OpenWindow(parts, app.Config().screenWidth, app.Config().screenHeight)) {
        return 1;
    }
    if (!app.Running()) {
        const std::string error = app.Boot();
        if (!error.empty()) {
            LogError("window: " + error);
            return 1;
        }
    }
    if (options.booted) {
        const std::string error = options.booted(app);
        // An empty text means success, for the hook as for Boot. The application is up by now, so
        // a failing hook closes it before leaving.
        if (!error.empty()) {
            LogError("window: " + error);
            app.Close();
            return 1;
        }
    }
    const int status = RunFrames(app, parts.window, parts.renderer, options);
    // Closed while the window and renderer still exist; parts releases them only on return.
    app.Close();
    return status;
}

// The allocator settings come first, before the application and its threads take memory.
int RunWindow(const Options& options) {
#if defined(__GLIBC__)
    // The renderer's and the music loader's threads would each keep a heap of their own, holding
    // tens of megabytes of rasters and samples long freed.
    mallopt(M_ARENA_MAX, 2);
    // Rasters and textures are mapped on their own and given back when freed: otherwise, once one
    // large picture is freed, the rest come from the heap, whose freed middle stays resident.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    BootConfig config = options.ToBootConfig();
    config.headless = false;
    // Only a screen size given in the options replaces the portrait default.
    if (!options.screen) {
        config.screenWidth = kDefaultScreenWidth;
        config.screenHeight = kDefaultScreenHeight;
    }
    Application app(config);
    WindowOptions window;
    window.frameStats = options.frameStats;
    const bool autoplay = options.mode == Options::Mode::Autoplay;
    if (autoplay) {
        // RunFrames makes a bot only if this holds a value, so -1 fills it when no miss was asked
        // for.
        window.autoplayMissAt = options.missAt.value_or(-1);
        window.autoplayStage = options.stage;
    }
    // The game opens at the home screen; --stage and the bot open straight into a stage.
    if (options.mode == Options::Mode::Stage || autoplay) {
        const std::string stage = options.stage;
        window.booted = [stage](Application& booted) { return booted.StartStage(stage, "home"); };
    }
    // RunFrames calls this on each frame; while no services exist the answer is no.
    window.quitRequested = [] {
        const Services* services = Services::CurrentOrNull();
        return services != nullptr && services->device.QuitRequested();
    };
    return RunApplicationWindow(app, window);
}

// Returns an empty text on success and the reason otherwise. The picture has the engine's logical
// size, whatever the window's.
std::string TakeScreenshot(Application& app, const std::filesystem::path& file) {
    Engine& engine = app.GetEngine();
    if (file.has_parent_path()) {
        // Taking an error code keeps a failure here from throwing; if the folder is missing, the
        // write below fails and is reported.
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    if (!Renderer::Screenshot(engine, file.string(), engine.ScreenWidth(), engine.ScreenHeight())) {
        return "the screenshot could not be written to " + file.string();
    }
    return {};
}

}  // namespace cc
