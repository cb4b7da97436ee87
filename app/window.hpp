#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/math.hpp"

namespace cc {

class Adverts;
class Application;
class Engine;
class Renderer;

// The full-screen cover of a rewarded video: a countdown and a close control. While a video
// shows, every press is the overlay's.
class AdvertOverlay {
public:
    explicit AdvertOverlay(Adverts* adverts) : adverts_(adverts) {}
    bool Showing() const;
    // True when the overlay takes the press; one on the close control asks the video to close.
    bool TakePress(Vec2 screen, int screenW, int screenH);
    void Draw(Renderer& renderer, int screenW, int screenH) const;
    // The close control, in screen pixels (origin bottom left).
    static void CloseControl(int screenW, int screenH, Vec2& min, Vec2& max);

private:
    Adverts* adverts_;
};

// Turns SDL events into the engine's input and notifications. The mouse and the touch screen
// are one pointer: a press from one holds it until that same source releases.
class InputTranslator {
public:
    struct Result {
        bool quit = false;
        bool redraw = false;
    };
    // Asked first for every press; true keeps the press and its release from the engine.
    void SetPressFilter(std::function<bool(Vec2 screen)> filter) {
        pressFilter_ = std::move(filter);
    }

    // Mouse coordinates are the renderer's logical pixels (y down) and finger coordinates are
    // normalised to the logical screen, as SDL delivers them once a logical size is set.
    Result Translate(const SDL_Event& event, Engine& engine);

private:
    enum class Source { None, Mouse, Finger };
    void Press(Source source, SDL_FingerID finger, Vec2 screen, Engine& engine);
    void Release(Source source, SDL_FingerID finger, Vec2 screen, Engine& engine);
    void Move(Source source, SDL_FingerID finger, Vec2 screen, Engine& engine);
    void WindowEvent(const SDL_WindowEvent& event, Engine& engine, Result& result);
    void SetMinimised(bool minimised, Engine& engine);

    std::function<bool(Vec2)> pressFilter_;
    Source source_ = Source::None;
    SDL_FingerID finger_ = 0;
    bool pressTaken_ = false;
    bool minimised_ = false;
};

// Draws each frame's picture into the window: whole after an event that asks for it, while the
// advert overlay shows and once after, or when the renderer does not keep the last picture in
// the window; otherwise only the part that changed is drawn and presented.
class WindowPresenter {
public:
    struct Presented {
        SDL_Rect part{0, 0, 0, 0};    // window pixels; empty when nothing was drawn
        std::vector<SDL_Rect> parts;  // inside `part`: those presented
        bool whole = false;
    };

    WindowPresenter(SDL_Window* window, SDL_Renderer* target);
    Presented Frame(Renderer& renderer, const Engine& engine, const AdvertOverlay& overlay,
                    bool redraw);
    bool PresentsParts() const { return presentsParts_; }

private:
    SDL_Window* window_;
    SDL_Renderer* target_;
    bool presentsParts_;
    bool overlayShown_ = false;
};

// SDL's software renderer on the window's own surface, unless SDL_RENDER_DRIVER names another;
// any renderer when that fails.
SDL_Renderer* CreateWindowRenderer(SDL_Window* window);

struct Options;

struct WindowOptions {
    // Stops after this many frames when positive (smoke runs).
    int frameLimit = 0;
    // Once booted, before the first frame of play; an error text stops the window.
    std::function<std::string(Application&)> booted;
    // The game asked to quit (the device's quit request).
    std::function<bool()> quitRequested;
    // Writes each frame's times there (see FrameRecorder in window.cpp).
    std::optional<std::filesystem::path> frameStats;
    // Set: the bot taps the answers (a wrong cat at this level, -1 never) and the window closes
    // when the stage ends.
    std::optional<int> autoplayMissAt;
    std::string autoplayStage;
};

// Opens the window on the application's logical screen (its BootConfig screen size), boots the
// application, runs it until the window closes, then closes it normally (the store is saved).
// Returns the process exit status.
int RunApplicationWindow(Application& app, const WindowOptions& options = {});

// The command line's window: 540 × 960 unless --screen says otherwise; with --stage or
// --autoplay, the stage is started as the menus do once the application has booted, and with
// --autoplay the bot plays it.
int RunWindow(const Options& options);

// For GameHooks::screenshot: the engine's frame offscreen at its screen size, as PNG.
std::string TakeScreenshot(Application& app, const std::filesystem::path& file);

}  // namespace cc
