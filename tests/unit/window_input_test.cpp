/*
 * Tests the way from SDL events to the engine and from the engine back to the window, on SDL's
 * dummy video driver. The input tests push made-up events through SDL's real queue, let
 * InputTranslator turn them into engine input, run a frame and read what the TapProbe targets
 * counted. The presenter tests compare the window's surface, pixel by pixel, with a full drawing
 * of the same frame, to show that presenting only the changed parts loses nothing. The last tests
 * run a whole Application in a window for a few frames and check its exit code and its frame
 * recording.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/window.hpp"
#include "platform/adverts.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/renderer.hpp"
#include "platform/resources.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;

// Counts presses and releases and writes down focus and pause calls in the order they came, so
// that a test can compare the sequence as well as the totals.
struct TapProbe : BehaviourOf<TapProbe> {
    int presses = 0;
    int releases = 0;
    std::vector<std::string> notes;
    void OnPointerDown() override { ++presses; }
    void OnPointerUp() override { ++releases; }
    void OnFocus(bool focused) override { notes.push_back(focused ? "focus" : "blur"); }
    void OnPause(bool paused) override { notes.push_back(paused ? "pause" : "resume"); }
    void Reset() {
        presses = 0;
        releases = 0;
        notes.clear();
    }
};

// Exists for its side effect: the lambda runs during static initialisation, which puts the
// registration ahead of every test that adds a probe.
const bool registered = [] {
    BehaviourRegistry::Instance().Register<TapProbe>("WindowTapProbe");
    return true;
}();

// Positions are window pixels with y running down, as SDL reports them. Passing SDL_TOUCH_MOUSEID
// as which marks the event as one that SDL made from a touch.
SDL_Event MouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}

// SDL gives finger positions as fractions of the window, not pixels: on the 200 by 400 screen of
// these tests (0.5, 0.25) is SDL's (100, 100), the middle of the top target.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Only the scancode is filled in and the key symbol stays zero, so a key has to be recognised by
// its scancode here. A repeat other than zero stands for a key that is held down.
SDL_Event Key(SDL_Scancode code, Uint8 repeat = 0, Uint32 type = SDL_KEYDOWN) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = code;
    e.key.repeat = repeat;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event Window(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    return e;
}

SDL_Event Plain(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// A 200 × 400 screen, 40 pixels a world unit: the top target is at screen (100, 300), which is
// SDL's (100, 100); the bottom one at screen (100, 100), SDL's (100, 300).
class WindowInputTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The driver is chosen when the video subsystem starts, so the variable has to be set
        // before that; the final 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    // SDL counts the starts of each subsystem, so this takes back exactly the one made in
    // SetUpTestSuite.
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

    void SetUp() override {
        // SDL's queue belongs to the process and outlives each test; an event left in it would be
        // picked up by the first Deliver and change its counts.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        engine_.SetScreenSize(200, 400);
        engine_.CreateScene("Input");
        SceneObject* camera = engine_.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        // Half the height of the view in world units: 400 pixels over 10 units give the 40 pixels
        // a unit on which the positions in the tests rest.
        camera->Add<Camera>()->orthographicSize = 5.0f;
        top_ = MakeTarget("Top", 2.5f);
        bottom_ = MakeTarget("Bottom", -2.5f);
    }

    TapProbe* MakeTarget(const std::string& name, float y) {
        SceneObject* o = engine_.CreateObject(name);
        o->SetLocalPosition({0.0f, y, 0.0f});
        o->Add<HitArea>()->boxSize = {1.0f, 1.0f};
        return AddBehaviour<TapProbe>(*o);
    }

    // Pushes one event through SDL's queue, translates what comes out, and runs a frame.
    InputTranslator::Result Deliver(const SDL_Event& event) {
        // SDL_PushEvent wants a pointer it may write through, and the caller's event is const. It
        // returns 1 when the event was queued, 0 when a filter dropped it and a negative number on
        // an error.
        SDL_Event copy = event;
        EXPECT_EQ(SDL_PushEvent(&copy), 1) << SDL_GetError();
        InputTranslator::Result all;
        SDL_Event out;
        // Drains the queue rather than taking one event, since SDL may have added some of its own;
        // the results are joined with "or", so that a request to quit or redraw isn't lost to a
        // later event.
        while (SDL_PollEvent(&out) != 0) {
            const InputTranslator::Result r = input_.Translate(out, engine_);
            all.quit = all.quit || r.quit;
            all.redraw = all.redraw || r.redraw;
        }
        // Each delivery is followed by one frame, so a click sent as two events is pressed in one
        // frame and released in the next.
        engine_.Frame(1.0f / 60.0f);
        return all;
    }

    Engine engine_;
    InputTranslator input_;
    TapProbe* top_ = nullptr;
    TapProbe* bottom_ = nullptr;
};

TEST_F(WindowInputTest, MouseAndTouchAreOnePointer) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        int topPresses;
        int topReleases;
        int bottomPresses;
        int bottomReleases;
    };
    // The four numbers are the presses and releases of the top target, then those of the bottom
    // one. In the second-finger case finger 1 goes down at 0.75 * 400 = 300, on the bottom target;
    // finger 2 comes down over the top one while the first still holds and must count for nothing,
    // which gives 0, 0, 1, 1.
    const Case cases[] = {
        {"mouse click",
         {MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100), MouseButton(SDL_MOUSEBUTTONUP, 100, 100)},
         1,
         1,
         0,
         0},
        {"release elsewhere goes to the pressed object",
         {MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100), MouseButton(SDL_MOUSEBUTTONUP, 10, 390)},
         1,
         1,
         0,
         0},
        {"y is flipped",
         {MouseButton(SDL_MOUSEBUTTONDOWN, 100, 300), MouseButton(SDL_MOUSEBUTTONUP, 100, 300)},
         0,
         0,
         1,
         1},
        {"touch",
         {Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f), Finger(SDL_FINGERUP, 7, 0.5f, 0.25f)},
         1,
         1,
         0,
         0},
        {"mouse events made from touches",
         {MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
          MouseButton(SDL_MOUSEBUTTONUP, 100, 100, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)},
         0,
         0,
         0,
         0},
        {"right button",
         {MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_BUTTON_RIGHT),
          MouseButton(SDL_MOUSEBUTTONUP, 100, 100, SDL_BUTTON_RIGHT)},
         0,
         0,
         0,
         0},
        {"a second finger while the first holds",
         {Finger(SDL_FINGERDOWN, 1, 0.5f, 0.75f), Finger(SDL_FINGERDOWN, 2, 0.5f, 0.25f),
          Finger(SDL_FINGERUP, 2, 0.5f, 0.25f), Finger(SDL_FINGERUP, 1, 0.5f, 0.75f)},
         0,
         0,
         1,
         1},
        {"the mouse while a finger holds",
         {Finger(SDL_FINGERDOWN, 3, 0.5f, 0.25f), MouseButton(SDL_MOUSEBUTTONDOWN, 100, 300),
          MouseButton(SDL_MOUSEBUTTONUP, 100, 300), Finger(SDL_FINGERUP, 3, 0.5f, 0.25f)},
         1,
         1,
         0,
         0},
        {"a release without a press", {MouseButton(SDL_MOUSEBUTTONUP, 100, 100)}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The translator remembers which pointer is down, so each case gets a new one; otherwise
        // the lone release in the last case could be matched with an earlier press.
        input_ = InputTranslator{};
        top_->Reset();
        bottom_->Reset();
        for (const SDL_Event& e : c.events) {
            Deliver(e);
        }
        EXPECT_EQ(top_->presses, c.topPresses) << c.what;
        EXPECT_EQ(top_->releases, c.topReleases) << c.what;
        EXPECT_EQ(bottom_->presses, c.bottomPresses) << c.what;
        EXPECT_EQ(bottom_->releases, c.bottomReleases) << c.what;
        // The engine, unlike the translator, is shared by all the cases, and a pointer still held
        // here would spill over into the next one.
        EXPECT_FALSE(engine_.PointerHeld()) << c.what;
    }
}

TEST_F(WindowInputTest, PointerMotionMovesThePointer) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 50;
    Deliver(motion);
    // The y axis is turned over on the way: 50 pixels from the top of a 400 pixel screen is 350
    // from the bottom.
    EXPECT_EQ(engine_.PointerPosition(), (Vec2{30.0f, 350.0f}));
    Deliver(Finger(SDL_FINGERDOWN, 4, 0.25f, 0.5f));
    Deliver(Finger(SDL_FINGERMOTION, 4, 0.75f, 0.5f));
    // 0.75 * 200 = 150 across, and 0.5 * 400 = 200, which is the same from either end.
    EXPECT_EQ(engine_.PointerPosition(), (Vec2{150.0f, 200.0f}));
    Deliver(motion);  // the mouse does not move a pointer that a finger holds
    EXPECT_EQ(engine_.PointerPosition(), (Vec2{150.0f, 200.0f}));
}

TEST_F(WindowInputTest, EscapeAndTheAndroidBackKeyAreTheBackKey) {
    struct Case {
        const char* what;
        SDL_Event event;
        bool back;
    };
    const Case cases[] = {
        {"Esc", Key(SDL_SCANCODE_ESCAPE), true},
        {"Android back", Key(SDL_SCANCODE_AC_BACK), true},
        {"Esc held down", Key(SDL_SCANCODE_ESCAPE, 1), false},
        {"Esc let go", Key(SDL_SCANCODE_ESCAPE, 0, SDL_KEYUP), false},
        {"another key", Key(SDL_SCANCODE_A), false},
    };
    for (const Case& c : cases) {
        Deliver(c.event);
        // Deliver has already run a frame, so the key must still read as down after the frame that
        // took it in; the next Frame has to clear it, or one press would act twice.
        EXPECT_EQ(engine_.BackKeyDown(), c.back) << c.what;
        engine_.Frame(1.0f / 60.0f);
        EXPECT_FALSE(engine_.BackKeyDown()) << c.what << ", a frame later";
    }
}

TEST_F(WindowInputTest, WindowNotificationsReachTheBehaviours) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<std::string> notes;
    };
    // Pause and resume come in pairs: a second minimise adds no note, a restore without a minimise
    // adds none, and being maximised also ends a minimise.
    const Case cases[] = {
        {"focus",
         {Window(SDL_WINDOWEVENT_FOCUS_LOST), Window(SDL_WINDOWEVENT_FOCUS_GAINED)},
         {"blur", "focus"}},
        {"minimise and restore",
         {Window(SDL_WINDOWEVENT_MINIMIZED), Window(SDL_WINDOWEVENT_RESTORED)},
         {"pause", "resume"}},
        {"restored without a minimise", {Window(SDL_WINDOWEVENT_RESTORED)}, {}},
        {"minimised twice",
         {Window(SDL_WINDOWEVENT_MINIMIZED), Window(SDL_WINDOWEVENT_MINIMIZED),
          Window(SDL_WINDOWEVENT_MAXIMIZED)},
         {"pause", "resume"}},
        {"the application sent away and back",
         {Plain(SDL_APP_WILLENTERBACKGROUND), Plain(SDL_APP_DIDENTERFOREGROUND)},
         {"pause", "resume"}},
    };
    for (const Case& c : cases) {
        // Whether the window is minimised is carried from event to event, so a new translator
        // keeps one case from deciding the next.
        input_ = InputTranslator{};
        top_->notes.clear();
        for (const SDL_Event& e : c.events) {
            Deliver(e);
        }
        EXPECT_EQ(top_->notes, c.notes) << c.what;
    }
}

TEST_F(WindowInputTest, ClosingQuitsAndExposingRedraws) {
    struct Case {
        const char* what;
        SDL_Event event;
        bool quit;
        bool redraw;
    };
    const Case cases[] = {
        {"quit", Plain(SDL_QUIT), true, false},
        {"window closed", Window(SDL_WINDOWEVENT_CLOSE), true, false},
        {"exposed", Window(SDL_WINDOWEVENT_EXPOSED), false, true},
        {"resized", Window(SDL_WINDOWEVENT_SIZE_CHANGED), false, true},
        {"a key", Key(SDL_SCANCODE_A), false, false},
    };
    for (const Case& c : cases) {
        // Quitting and redrawing are only reported in the result; acting on them is left to the
        // caller, so these cases need no window.
        const InputTranslator::Result r = Deliver(c.event);
        EXPECT_EQ(r.quit, c.quit) << c.what;
        EXPECT_EQ(r.redraw, c.redraw) << c.what;
    }
}

TEST_F(WindowInputTest, TheAdvertOverlayTakesThePointerAndClosesTheVideo) {
    Adverts adverts;
    // Much longer than the few tenths of a second this test lets pass, so the video can't run out
    // by itself and its end must come from the close control.
    adverts.SetVideoSeconds(30.0);
    adverts.First().Request("unit");
    // A little more than the loading time, so that the requested advert is ready to be shown.
    adverts.Update(Adverts::kLoadSeconds + 0.1);
    ASSERT_TRUE(adverts.First().IsLoaded());
    adverts.First().Show();
    adverts.Update(0.0);
    AdvertOverlay overlay(&adverts);
    ASSERT_TRUE(overlay.Showing());
    // A press for which the filter returns true is kept from the game. The lambda holds overlay by
    // reference, so events may be delivered only while this local is alive.
    input_.SetPressFilter([&](Vec2 at) { return overlay.TakePress(at, 200, 400); });

    // A tap on the game under the overlay reaches nothing, its release neither.
    Deliver(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100));
    Deliver(MouseButton(SDL_MOUSEBUTTONUP, 100, 100));
    EXPECT_EQ(top_->presses, 0);
    EXPECT_EQ(top_->releases, 0);
    // The tap in the middle missed the close control, so the video has to be still playing after
    // an update.
    adverts.Update(0.1);
    EXPECT_TRUE(adverts.ShowingVideo());

    Vec2 min;
    Vec2 max;
    AdvertOverlay::CloseControl(200, 400, min, max);
    EXPECT_GT(min.x, 100.0f) << "the close control sits at the top right";
    EXPECT_GT(min.y, 200.0f);
    const int x = static_cast<int>((min.x + max.x) * 0.5f);
    // CloseControl measures y upwards from the bottom, as the engine does, while SDL's mouse
    // counts from the top; without the subtraction the click would land in the lower half.
    const int y = 400 - static_cast<int>((min.y + max.y) * 0.5f);
    Deliver(MouseButton(SDL_MOUSEBUTTONDOWN, x, y));
    Deliver(MouseButton(SDL_MOUSEBUTTONUP, x, y));
    adverts.Update(0.1);
    EXPECT_FALSE(adverts.ShowingVideo());
    EXPECT_FALSE(overlay.Showing());

    // With the video gone, taps reach the game again.
    Deliver(MouseButton(SDL_MOUSEBUTTONDOWN, 100, 100));
    Deliver(MouseButton(SDL_MOUSEBUTTONUP, 100, 100));
    EXPECT_EQ(top_->presses, 1);
    EXPECT_EQ(top_->releases, 1);
}

TEST_F(WindowInputTest, TheAdvertOverlayCoversTheScreen) {
    Adverts adverts;
    adverts.First().Request("unit");
    adverts.Update(Adverts::kLoadSeconds + 0.1);
    adverts.First().Show();
    AdvertOverlay overlay(&adverts);
    ASSERT_TRUE(overlay.Showing());

    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 200, 400, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* target = SDL_CreateSoftwareRenderer(surface);
    {
        // The inner block ends the Renderer before the SDL_Renderer it draws with is destroyed
        // below.
        Renderer renderer(target);
        engine_.SetScreenSize(200, 400);
        engine_.MainCamera()->background = {1.0f, 1.0f, 1.0f, 1.0f};
        renderer.Prepare(engine_);
        renderer.Draw();
        overlay.Draw(renderer, 200, 400);
        // SDL may hold drawing commands back in a batch; the pixels of the surface can be read
        // only once they have been flushed.
        SDL_RenderFlush(target);
    }
    // Reads red, green and blue at a point counted from the bottom left. Rows are stored from the
    // top, so yUp 5 is row 399 - 5 = 394, and RGBA32 keeps the bytes in the order R, G, B, A on
    // any machine.
    const auto at = [&](int x, int yUp) {
        const auto* p =
            static_cast<const Uint8*>(surface->pixels) + (399 - yUp) * surface->pitch + x * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    const std::vector<int> corner = at(5, 5);
    EXPECT_LT(corner[0], 40) << "the white background is covered";
    Vec2 min;
    Vec2 max;
    AdvertOverlay::CloseControl(200, 400, min, max);
    // Two pixels in from the corner, because the cast rounds down: were min.x 150.7, the cast
    // alone would give 150, just outside the control, while 152 is inside.
    const std::vector<int> control = at(static_cast<int>(min.x) + 2, static_cast<int>(min.y) + 2);
    EXPECT_GT(control[0], 200) << "the close control is light";
    SDL_DestroyRenderer(target);
    SDL_FreeSurface(surface);
}

// The dummy driver's window keeps its surface between frames, as a real one does.
class WindowPresenterTest : public ::testing::Test {
protected:
    static constexpr int kW = 180;
    static constexpr int kH = 320;

    static void SetUpTestSuite() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }

    void SetUp() override {
        engine_.SetScreenSize(kW, kH);
        engine_.CreateScene("Presented");
        SceneObject* camera = engine_.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        Camera* lens = camera->Add<Camera>();
        lens->orthographicSize = 5.0f;
        lens->background = {0.2f, 0.5f, 0.3f, 1.0f};
        const auto sprite = [&](Vec2 at, Vec2 size, Color color) {
            SceneObject* o = engine_.CreateObject("Sprite");
            o->SetLocalPosition({at.x, at.y, 0.0f});
            o->SetSize(size);
            SpriteImage* image = o->Add<SpriteImage>();
            image->sprite = "img/cat";
            image->color = color;
            return o;
        };
        sprite({-1.0f, 2.0f}, {2.0f, 2.0f}, Color::White());
        // The one sprite the steps move. At 320 / 10 = 32 pixels a unit it sits near the bottom,
        // 112 pixels below the middle, well away from the still sprite at the top.
        button_ = sprite({1.2f, -3.5f}, {1.0f, 1.0f}, {1.0f, 0.9f, 0.2f, 1.0f});
        window_ = SDL_CreateWindow("Presented", 0, 0, kW, kH, 0);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        target_ = CreateWindowRenderer(window_);
        ASSERT_NE(target_, nullptr) << SDL_GetError();
        SDL_RenderSetLogicalSize(target_, kW, kH);
        renderer_ = std::make_unique<Renderer>(target_);
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp: the Renderer uses target_, which in turn draws
        // into window_. The null checks matter because googletest runs TearDown even when an
        // assertion stopped SetUp halfway.
        renderer_.reset();
        if (target_ != nullptr) {
            SDL_DestroyRenderer(target_);
        }
        if (window_ != nullptr) {
            SDL_DestroyWindow(window_);
        }
    }

    // The window surface and a whole drawing of the same frame, as pixels.
    std::vector<Uint32> Shown() const { return Pixels(SDL_GetWindowSurface(window_)); }
    // Draws the engine's present state from nothing with a second Renderer. The surface takes the
    // pixel format of the window's own, so that the raw 32-bit values of the two can be compared
    // directly.
    std::vector<Uint32> Expected() {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
            0, kW, kH, 32, SDL_GetWindowSurface(window_)->format->format);
        SDL_Renderer* software = SDL_CreateSoftwareRenderer(surface);
        std::vector<Uint32> pixels;
        {
            Renderer whole(software);
            whole.Prepare(engine_);
            whole.Draw();
            SDL_RenderFlush(software);
            pixels = Pixels(surface);
        }
        SDL_DestroyRenderer(software);
        SDL_FreeSurface(surface);
        return pixels;
    }
    // Copies row by row, since the pitch of a surface may be larger than the width of its pixels.
    // Assumes 4 bytes a pixel and leaves the rows joined without gaps, so index i is x = i % w, y
    // = i / w.
    static std::vector<Uint32> Pixels(SDL_Surface* surface) {
        std::vector<Uint32> pixels;
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
            pixels.insert(pixels.end(), row, row + surface->w);
        }
        return pixels;
    }

    // Declared ahead of engine_, so it is built before the engine and destroyed after it.
    Resources resources_{CATCROWD_TEST_FIXTURES};
    Engine engine_;
    SceneObject* button_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* target_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
};

TEST_F(WindowPresenterTest, OnlyTheChangedPartIsPresentedAndTheWindowShowsTheWholePicture) {
    WindowPresenter presenter(window_, target_);
    ASSERT_TRUE(presenter.PresentsParts()) << "the software renderer draws into the window";
    // Made without any adverts, so the window should match Expected, which draws no overlay.
    AdvertOverlay noAdverts(nullptr);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool redraw;
        bool whole;
        bool presents;
    };
    // The steps share this by reference and move the button on from where the last one left it:
    // -3.43, then -3.36. Each move is 0.07 * 32 = 2.24 pixels.
    float bounce = -3.5f;
    // The order matters, as each step is judged against the frame before it: the first frame and
    // an exposed window must be presented whole, an unchanged frame not at all, and a moved or
    // turned button only in part.
    const Step steps[] = {
        {"the first frame", [] {}, false, true, true},
        {"nothing new", [] {}, false, false, false},
        {"a bouncing button",
         [&] {
             button_->SetLocalPosition({1.2f, bounce += 0.07f, 0.0f});
         },
         false, false, true},
        {"bouncing on",
         [&] {
             button_->SetLocalPosition({1.2f, bounce += 0.07f, 0.0f});
         },
         false, false, true},
        {"an exposed window", [] {}, true, true, true},
        {"the button turned",
         [&] {
             button_->SetLocalEuler({0.0f, 0.0f, 15.0f});
         },
         false, false, true},
    };
    std::vector<Uint32> before = Shown();
    for (const Step& step : steps) {
        step.change();
        engine_.Frame(1.0f / 60.0f);
        const WindowPresenter::Presented presented =
            presenter.Frame(*renderer_, engine_, noAdverts, step.redraw);
        const std::vector<Uint32> after = Shown();
        // A pixel that changed in the surface but lies in none of the presented parts would stay
        // out of date on a real screen. For example, index 365 is the point (5, 2), as 365 = 2 *
        // 180 + 5. The loop stops at the first such pixel, so a step adds one failure and not
        // thousands.
        for (size_t i = 0; i < after.size(); ++i) {
            const SDL_Point p{static_cast<int>(i) % kW, static_cast<int>(i) / kW};
            const bool presentedHere =
                std::any_of(presented.parts.begin(), presented.parts.end(),
                            [&p](const SDL_Rect& part) { return SDL_PointInRect(&p, &part); });
            if (after[i] != before[i] && !presentedHere) {
                ADD_FAILURE() << step.what << ": " << p.x << "," << p.y
                              << " changed but was not presented";
                break;
            }
        }
        before = after;
        EXPECT_EQ(presented.whole, step.whole) << step.what;
        EXPECT_EQ(presented.part.w > 0 && presented.part.h > 0, step.presents) << step.what;
        if (step.presents && !step.whole) {
            // A quarter of the window is 14400 pixels; more than that for one small button would
            // mean the changed area was drawn far too wide.
            EXPECT_LT(presented.part.w * presented.part.h, kW * kH / 4) << step.what;
        }
        // Catches the opposite mistake to the loop above: a change that was never drawn, or old
        // pixels left behind where the button used to be.
        EXPECT_TRUE(Shown() == Expected()) << step.what << ": the window differs from the picture";
    }
}

// A window on the dummy driver that boots a scene of one object, in a folder of its own.
BootConfig SmokeWindow(const fs::path& dir) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    fs::create_directories(dir / "scenes");
    // The temporary stream closes at the end of this statement, so the scene is complete on disk
    // before an Application looks for it.
    std::ofstream(dir / "scenes" / "Smoke.json") << R"({"objects": [{"name": "Root"}]})";
    BootConfig config;
    config.sceneDir = dir / "scenes";
    config.firstScene = "Smoke";
    config.dataDir = dir / "data";
    config.screenWidth = 180;
    config.screenHeight = 320;
    return config;
}

TEST(WindowRun, OpensRunsAndClosesOnTheDummyDriver) {
    const test::TempFolder temp;
    BootConfig config = SmokeWindow(temp.Path());
    Application app(config);
    WindowOptions options;
    // Ends the run after five frames; nobody is there to close the window.
    options.frameLimit = 5;
    EXPECT_EQ(RunApplicationWindow(app, options), 0);
    EXPECT_FALSE(app.Running()) << "the window closes the application";
    EXPECT_EQ(app.Boots(), 1);

    Application refused(config);
    // A text returned by this callback refuses the start: the run ends with 1 and the application
    // is no longer running.
    options.booted = [](Application&) { return std::string("no such stage"); };
    EXPECT_EQ(RunApplicationWindow(refused, options), 1);
    EXPECT_FALSE(refused.Running());
    // Cleared so that the 1 of the last run comes from the missing scene and not from this
    // callback.
    options.booted = {};

    config.firstScene = "NoSuchScene";
    Application failing(config);
    EXPECT_EQ(RunApplicationWindow(failing, options), 1);
}

// --frame-stats: a line a frame with its times, what was drawn and the active scene, the first
// picture's time, and a summary once the window closes.
TEST(WindowRun, TheFrameRecorderWritesALineAFrame) {
    // The length of one tick in milliseconds, about 16.67 at 60 frames a second.
    constexpr double kTickMs = 1000.0 / Engine::kTargetFrameRate;
    const test::TempFolder temp;
    const fs::path& dir = temp.Path();
    Application app(SmokeWindow(dir));
    WindowOptions options;
    options.frameLimit = 5;
    options.frameStats = dir / "frames.tsv";
    ASSERT_EQ(RunApplicationWindow(app, options), 0);

    std::ifstream in(dir / "frames.tsv");
    std::vector<std::vector<std::string>> frames;
    std::vector<std::string> notes;
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "frame\tt_ms\tframe_ms\twork_ms\tupdate_ms\tdraw_ms\tdrawn\tstage");
    for (std::string line; std::getline(in, line);) {
        // Lines that begin with "# " are notes among the frames; they are kept apart so that the
        // rest can be counted as one line a frame.
        if (line.rfind("# ", 0) == 0) {
            notes.push_back(line);
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        frames.push_back(fields);
    }
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        // An empty last column would yield no field from std::getline, so a line without its stage
        // has seven fields and fails here as well.
        ASSERT_EQ(f.size(), 8u) << "frame " << i;
        EXPECT_EQ(f[0], std::to_string(i));
        EXPECT_EQ(f[7], "Smoke");
        EXPECT_TRUE(f[6] == "whole" || f[6] == "part" || f[6] == "none") << f[6];
        const double sinceLast = std::stod(f[2]);
        // The first frame has none before it and must record exactly zero; after that some time
        // has to have passed.
        EXPECT_TRUE(i == 0 ? sinceLast == 0.0 : sinceLast > 0.0)
            << "frame " << i << " came " << sinceLast << " ms after the one before";
        // Drawing is part of a frame's work, so work_ms can't be less than draw_ms.
        EXPECT_GE(std::stod(f[3]), std::stod(f[5]));
        if (i > 0) {
            EXPECT_GT(std::stod(f[1]), std::stod(frames[i - 1][1]));
            // Frames keep to the 60 Hz ticks: one after a late frame may come sooner, to catch
            // up, but none before its tick (the wait is rounded down to a millisecond).
            const double sinceFirst = std::stod(f[1]) - std::stod(frames[0][1]);
            // For the last frame, i = 4, this asks for at least 4 * 16.67 - 1.5, about 65.2 ms
            // since the first.
            EXPECT_GE(sinceFirst, static_cast<double>(i) * kTickMs - 1.5) << "frame " << i;
        }
    }
    EXPECT_EQ(frames[0][6], "whole");
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("first picture shown"), std::string::npos) << notes[0];
    // Agrees with the lines above it: nothing in the scene moves, so only the first of the five
    // frames is drawn whole.
    EXPECT_EQ(notes[1].rfind("# 5 frames, 1 drawn whole", 0), 0u) << notes[1];
    std::error_code ec;
    // With an error code the removal reports a failure there instead of throwing, so a folder that
    // can't be deleted doesn't fail the test.
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace cc
