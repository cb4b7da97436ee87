/*
 * Builds small scenes in an Engine, renders them without a display and compares the resulting
 * pixels, counters and text sizes with values worked out from the geometry. The earlier tests and
 * the last one save PNG screenshots through the fixture and sample them by screen position. The
 * others wrap a renderer around a memory surface, where Prepare takes in the scene, Draw or
 * DrawChanges paints it, and Pixels copies the result out. Prepare has to follow a scene change
 * before a drawing can show it. Several of these tests run two renderers side by side on the same
 * scene, one plain and one with the feature under test, and expect identical pixels.
 */
#include "platform/renderer.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/animation_player.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"
#include "platform/svg_sizing.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;

// Channels on a 0 to 255 scale, held as int so that subtracting two of them can go negative before
// std::abs is taken.
struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

std::string Describe(const Rgb& c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ")";
}

// Adding 0.5 before the cast rounds to the nearest step instead of cutting off: 0.5 gives 127.5 +
// 0.5 = 128, and kBackground becomes (26, 77, 51). Nothing is clamped, so the channels have to lie
// within 0 to 1. Alpha is dropped.
Rgb ToRgb(const Color& c) {
    return {static_cast<int>(c.r * 255.0f + 0.5f), static_cast<int>(c.g * 255.0f + 0.5f),
            static_cast<int>(c.b * 255.0f + 0.5f)};
}

// Each channel is held to the limit on its own, and the limit itself still passes: with the
// default, 26 matches 32 but not 33. Small differences from blending and rounding are let through,
// while the test colours stay far apart.
bool Near(const Rgb& a, const Rgb& b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// A saved PNG, read back; coordinates are screen pixels (origin bottom left).
class Picture {
public:
    // The loaded surface has whatever pixel layout the file led to, so it is converted to RGBA32,
    // whose bytes lie in memory as r, g, b, a on either byte order; At depends on that. When
    // loading or converting fails, surface_ stays null.
    explicit Picture(const fs::path& file) {
        SDL_Surface* loaded = IMG_Load(file.string().c_str());
        if (loaded != nullptr) {
            surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(loaded);
        }
    }
    // SDL_FreeSurface accepts null, so a picture that failed to load needs no check here.
    ~Picture() { SDL_FreeSurface(surface_); }
    // The surface is owned through a raw pointer; a copy would free it a second time.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Has to be checked before the size or a pixel is read, since the methods below use surface_
    // without a test for null.
    bool Valid() const { return surface_ != nullptr; }
    int Width() const { return surface_->w; }
    int Height() const { return surface_->h; }
    // Screen y grows upwards while surface rows run downwards, so the row is height minus y: in a
    // picture 480 high, y = 475 reads row 5. At y = 0 the result would be row 480, one past the
    // end, and the clamp brings it to 479. Positions outside the picture therefore read the
    // nearest edge pixel instead of failing.
    Rgb At(float x, float y) const {
        const int col = std::clamp(static_cast<int>(x), 0, surface_->w - 1);
        const int row =
            std::clamp(static_cast<int>(static_cast<float>(surface_->h) - y), 0, surface_->h - 1);
        // Rows are stepped by pitch, not by width times 4, because SDL may pad them.
        const auto* p =
            static_cast<const Uint8*>(surface_->pixels) + row * surface_->pitch + col * 4;
        return {p[0], p[1], p[2]};
    }
    Rgb At(Vec2 p) const { return At(p.x, p.y); }

private:
    SDL_Surface* surface_ = nullptr;
};

// The background differs from every colour below by at least 26 in each channel, so a probe that
// finds it shows that no sprite covered the spot, even at the wider tolerance of 12 used for
// turned sprites.
const Color kBackground{0.1f, 0.3f, 0.2f, 1.0f};
const Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
const Color kGreen{0.0f, 1.0f, 0.0f, 1.0f};
const Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};
const Color kYellow{1.0f, 1.0f, 0.0f, 1.0f};
const Color kCyan{0.0f, 1.0f, 1.0f, 1.0f};
const Color kMagenta{1.0f, 0.0f, 1.0f, 1.0f};

// Gives each test a fresh engine, a scene and a directory of its own, with helpers that build
// cameras, canvases and sprites. The objects belong to the engine; the helpers hand out plain
// pointers that the tests must not delete.
class RendererTest : public ::testing::Test {
protected:
    // SDL reads this variable when its video part starts, so it is set before the first test of
    // the suite. The dummy driver opens no window, which lets the tests run on a machine without a
    // display.
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        // The test's name is part of the path, so tests run at the same time in separate processes
        // do not overwrite each other's shots.
        dir_ = fs::temp_directory_path() /
               ("cc_renderer_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        // Many expected positions rest on this size: 270 pixels across 1080 canvas units is a
        // scale of 0.25, and 480 pixels over a camera height of 10 units is 48 pixels a unit.
        engine_.SetScreenSize(270, 480);
        scene_ = &engine_.CreateScene("Picture");
        // Cleared last, so that tests which count or search log lines see just what they caused
        // themselves, not messages from setting up.
        ClearLogHistory();
    }
    void TearDown() override {
        // With an error code remove_all reports failure instead of throwing, and the result is
        // ignored: a directory that cannot be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // The orthographic size is half the visible height in world units. With 5 the view is 10 units
    // high, so on a 480 pixel screen a unit is 48 pixels, and a width of 270 shows 5.625 units.
    SceneObject* MakeCamera(Color background = kBackground, float orthographicSize = 5.0f) {
        SceneObject* o = engine_.CreateObject("Main Camera");
        o->SetTag("MainCamera");
        o->SetLocalPosition({0.0f, 0.0f, -10.0f});
        Camera* camera = o->Add<Camera>();
        camera->background = background;
        camera->orthographicSize = orthographicSize;
        return o;
    }
    SceneObject* MakeCanvas(int sortOrder = 0) {
        SceneObject* o = engine_.CreateObject("Canvas");
        o->Add<Canvas>()->sortOrder = sortOrder;
        return o;
    }
    // A null parent puts the sprite in the world, where position and size are in units; under a
    // canvas both are in canvas units. The position is local to the parent. Aspect is kept unless
    // a caller turns preserveAspect off, which matters when the rect's shape differs from the
    // picture's.
    SceneObject* MakeSprite(SceneObject* parent, Color color, Vec2 position, Vec2 size,
                            const std::string& sprite = "img/square") {
        SceneObject* o = engine_.CreateObject("Sprite", parent);
        o->SetLocalPosition({position.x, position.y, 0.0f});
        o->SetSize(size);
        SpriteImage* image = o->Add<SpriteImage>();
        image->sprite = sprite;
        image->color = color;
        return o;
    }
    Vec2 ScreenOf(const SceneObject* o) const { return engine_.ScreenPositionOf(*o); }

    // A width or height of zero stands for the screen's own. Each call takes a new file number, so
    // an earlier shot is not overwritten. A failed save is recorded but the path is still
    // returned, so callers go on to a Picture that is not Valid.
    fs::path Shoot(int w = 0, int h = 0) {
        const fs::path file = dir_ / ("shot" + std::to_string(shots_++) + ".png");
        const bool saved =
            Renderer::Screenshot(engine_, file.string(), w > 0 ? w : engine_.ScreenWidth(),
                                 h > 0 ? h : engine_.ScreenHeight());
        EXPECT_TRUE(saved) << file;
        return file;
    }

    // Declared before the engine, so it is constructed first and destroyed after it.
    Resources resources_{CATCROWD_TEST_FIXTURES};
    Engine engine_;
    Scene* scene_ = nullptr;
    fs::path dir_;
    int shots_ = 0;
};

// The world sprite is expected at 135 + 48 = 183 across and 240 + 96 = 336 up. The canvas sprite
// lands at 135 - 50 = 85 and 240 - 100 = 140.
TEST_F(RendererTest, SpritesShowAtTheirScreenPositionsOverTheBackground) {
    MakeCamera();
    SceneObject* world = MakeSprite(nullptr, kBlue, {1.0f, 2.0f}, {1.0f, 1.0f});  // 48 px a unit
    SceneObject* canvas = MakeCanvas();
    SceneObject* ui = MakeSprite(canvas, kRed, {-200.0f, -400.0f}, {160.0f, 160.0f});  // 40 px

    const Picture shot(Shoot());
    ASSERT_TRUE(shot.Valid());
    EXPECT_EQ(shot.Width(), 270);
    EXPECT_EQ(shot.Height(), 480);
    const Vec2 w = ScreenOf(world);
    const Vec2 u = ScreenOf(ui);
    EXPECT_NEAR(w.x, 183.0f, 0.01f);
    EXPECT_NEAR(u.y, 140.0f, 0.01f);
    struct Probe {
        Vec2 at;
        Color expected;
    };
    // The world square reaches 24 pixels from its centre and the canvas one 20, so offsets of 20
    // and 17 lie inside, and 30 and 26 outside. The last probe is near the top left corner and
    // would show a picture that is upside down or stretched.
    const Probe probes[] = {
        {w, kBlue},
        {w + Vec2{20.0f, 20.0f}, kBlue},
        {w + Vec2{-20.0f, -20.0f}, kBlue},
        {w + Vec2{30.0f, 0.0f}, kBackground},
        {w + Vec2{0.0f, -30.0f}, kBackground},
        {u, kRed},
        {u + Vec2{17.0f, -17.0f}, kRed},
        {u + Vec2{-26.0f, 0.0f}, kBackground},
        {u + Vec2{0.0f, 26.0f}, kBackground},
        {{5.0f, 475.0f}, kBackground},
    };
    for (const Probe& probe : probes) {
        const Rgb got = shot.At(probe.at);
        EXPECT_TRUE(Near(got, ToRgb(probe.expected)))
            << "at " << probe.at.x << "," << probe.at.y << " got " << Describe(got) << ", expected "
            << Describe(ToRgb(probe.expected));
    }
}

TEST_F(RendererTest, DrawingOrderIsWorldThenCanvasesBySortOrderThenHierarchy) {
    // Objects are deliberately made in an order that contradicts the expected drawing order: the
    // top canvas first, the lower one next and the world last. Drawing in order of creation would
    // fail the probes.
    SceneObject* high = MakeCanvas(5);
    SceneObject* low = MakeCanvas(0);
    MakeCamera();

    // The world under a canvas made before it.
    MakeSprite(nullptr, kGreen, {0.0f, 0.0f}, {3.0f, 3.0f});
    // This square is 25 pixels wide on a green one of 144, so the centre shows the canvas, and a
    // probe 40 pixels higher shows the world around it.
    MakeSprite(low, kRed, {0.0f, 0.0f}, {100.0f, 100.0f});
    // A higher sort order above a canvas made after it.
    MakeSprite(high, kYellow, {300.0f, 600.0f}, {200.0f, 200.0f});
    MakeSprite(low, kBlue, {300.0f, 600.0f}, {200.0f, 200.0f});
    // A later sibling above an earlier one, a child above its parent.
    SceneObject* first = MakeSprite(low, kCyan, {-300.0f, -600.0f}, {200.0f, 200.0f});
    // Cyan is 50 pixels wide and magenta 20 around the same centre, so a probe 18 pixels to the
    // side still finds cyan.
    MakeSprite(low, kMagenta, {-300.0f, -600.0f}, {80.0f, 80.0f});
    // The child sits 15 pixels above its parent's centre and is 10 pixels high. It starts where
    // the magenta square ends, so this probe tests child over parent without depending on how
    // child and sibling are ordered.
    MakeSprite(first, kRed, {0.0f, 60.0f}, {40.0f, 40.0f});
    // The persistent scene below the loaded scenes, whatever the creation order.
    MakeSprite(nullptr, kBlue, {1.5f, -3.0f}, {1.0f, 1.0f});
    // Made after the blue square and twice its size, so it would hide it completely if creation
    // order decided. Blue at the centre with yellow 36 pixels to the side shows that it went
    // below.
    SceneObject* kept = MakeSprite(nullptr, kYellow, {1.5f, -3.0f}, {2.0f, 2.0f});
    engine_.KeepAlive(*kept);

    const Picture shot(Shoot());
    ASSERT_TRUE(shot.Valid());
    // Canvas units to pixels: a quarter, so the offset (300, 600) is (75, 150) pixels.
    const float s = 270.0f / 1080.0f;
    const Vec2 centre{135.0f, 240.0f};
    struct Probe {
        const char* what;
        Vec2 at;
        Color expected;
    };
    const Probe probes[] = {
        {"canvas over world", centre, kRed},
        {"world around it", centre + Vec2{0.0f, 40.0f}, kGreen},
        {"sort order", centre + Vec2{300.0f * s, 600.0f * s}, kYellow},
        {"later sibling", centre + Vec2{-300.0f * s, -600.0f * s}, kMagenta},
        {"earlier sibling around it", centre + Vec2{-300.0f * s + 18.0f, -600.0f * s}, kCyan},
        {"child over parent", centre + Vec2{-300.0f * s, -540.0f * s}, kRed},
        {"loaded scene over persistent", centre + Vec2{72.0f, -144.0f}, kBlue},
        {"persistent around it", centre + Vec2{72.0f + 36.0f, -144.0f}, kYellow},
    };
    for (const Probe& probe : probes) {
        const Rgb got = shot.At(probe.at);
        EXPECT_TRUE(Near(got, ToRgb(probe.expected))) << probe.what << ": got " << Describe(got);
    }
}

TEST_F(RendererTest, TurningSpritesFollowTheirTransform) {
    // A square screen of 540 makes the canvas scale 0.5, so the sprite of 320 units is 160 pixels
    // wide and centred on (270, 270).
    engine_.SetScreenSize(540, 540);
    MakeCamera();
    SceneObject* canvas = MakeCanvas();
    SceneObject* sprite =
        MakeSprite(canvas, Color::White(), {0.0f, 0.0f}, {320.0f, 320.0f}, "img/quadrants");
    struct Quadrant {
        Vec2 local;
        Color color;
    };
    // The fixture's quadrants: top left red, top right blue, bottom left green, bottom right
    // yellow.
    const Quadrant quadrants[] = {{{-80.0f, 80.0f}, kRed},
                                  {{80.0f, 80.0f}, kBlue},
                                  {{-80.0f, -80.0f}, kGreen},
                                  {{80.0f, -80.0f}, kYellow}};
    // Turns about z, mirrored half turns, foreshortened ones and mixtures. None is edge-on,
    // because every quadrant must still have visible area at its probe.
    const Vec3 turns[] = {{0, 0, 0},   {0, 180, 0}, {180, 0, 0}, {0, 0, 90},
                          {0, 0, 180}, {0, 0, 200}, {0, 60, 0},  {0, 120, 0},
                          {60, 0, 0},  {130, 0, 0}, {40, 40, 0}, {30, 150, 20}};
    for (const Vec3& turn : turns) {
        sprite->SetLocalEuler(turn);
        const Picture shot(Shoot());
        ASSERT_TRUE(shot.Valid());
        for (const Quadrant& q : quadrants) {
            // The local points are the middles of the quadrants. Sending them through the sprite's
            // own transform gives the pixel where each colour should be after the turn, so the
            // expected positions need no separate calculation for every angle.
            const Vec3 at = sprite->TransformPoint({q.local.x, q.local.y, 0.0f});
            const Rgb got = shot.At(at.x, at.y);
            EXPECT_TRUE(Near(got, ToRgb(q.color), 12))
                << "turn " << turn.ToString() << " quadrant " << Describe(ToRgb(q.color)) << " got "
                << Describe(got);
        }
    }

    // Half a turn about y mirrors; past 60 degrees the width is halved; edge-on shows nothing.
    sprite->SetLocalEuler({0, 180, 0});
    {
        const Picture shot(Shoot());
        EXPECT_TRUE(Near(shot.At(270.0f - 40.0f, 270.0f + 40.0f), ToRgb(kBlue)));
        EXPECT_TRUE(Near(shot.At(270.0f + 40.0f, 270.0f + 40.0f), ToRgb(kRed)));
    }
    // The cosine of 60 degrees is 0.5, so the width goes from 160 to 80 pixels and the side edges
    // lie 40 from the centre: 35 is still red and 45 is background.
    sprite->SetLocalEuler({0, 60, 0});
    {
        const Picture shot(Shoot());
        EXPECT_TRUE(Near(shot.At(270.0f - 35.0f, 270.0f + 40.0f), ToRgb(kRed)));
        EXPECT_TRUE(Near(shot.At(270.0f - 45.0f, 270.0f + 40.0f), ToRgb(kBackground)));
    }
    sprite->SetLocalEuler({0, 90, 0});
    {
        const Picture shot(Shoot());
        for (const Quadrant& q : quadrants) {
            // The probes are 20 pixels across and 40 up or down from the centre, well inside the
            // sprite when it faces the camera, so background here means that nothing was drawn.
            EXPECT_TRUE(Near(shot.At(270.0f + q.local.x * 0.25f, 270.0f + q.local.y * 0.5f),
                             ToRgb(kBackground)));
        }
    }
}

TEST_F(RendererTest, CanvasGroupsAndColourAlphaMultiply) {
    // On black, the red read back is the effective alpha times 255, with nothing of the background
    // mixed in.
    MakeCamera({0.0f, 0.0f, 0.0f, 1.0f});
    struct Case {
        std::vector<float> groups;
        float colourAlpha;
        int expectedRed;
    };
    const Case cases[] = {
        {{}, 1.0f, 255},    {{0.5f}, 1.0f, 128},       {{0.5f, 0.5f}, 1.0f, 64},
        {{0.5f}, 0.5f, 64}, {{1.0f, 0.25f}, 1.0f, 64}, {{0.0f}, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SceneObject* canvas = MakeCanvas();
        SceneObject* parent = canvas;
        // Every group becomes the parent of the next, so the sprite ends up below all of them; an
        // empty list puts it directly under the canvas.
        for (const float alpha : c.groups) {
            parent = engine_.CreateObject("Group", parent);
            parent->Add<CanvasGroup>()->alpha = alpha;
        }
        MakeSprite(parent, {1.0f, 0.0f, 0.0f, c.colourAlpha}, {0.0f, 0.0f}, {200.0f, 200.0f});
        const Picture shot(Shoot());
        ASSERT_TRUE(shot.Valid());
        const Rgb got = shot.At(135.0f, 240.0f);
        EXPECT_NEAR(got.r, c.expectedRed, 3)
            << "groups " << c.groups.size() << " alpha " << c.colourAlpha;
        EXPECT_EQ(got.g, 0);
        // The canvas is destroyed and a frame is run before the next case, so that the squares of
        // earlier cases do not add to the red being measured.
        engine_.Destroy(canvas);
        engine_.Frame(1.0f / 60.0f);
    }
}

TEST_F(RendererTest, HiddenAndMissingSpritesDrawNothing) {
    MakeCamera();
    SceneObject* canvas = MakeCanvas();
    // The hide function changes a sprite that would otherwise be visible. The last two cases
    // change nothing and differ in the sprite path instead, so there the file alone is the reason
    // for the empty picture.
    struct Case {
        const char* what;
        std::function<void(SceneObject&)> hide;
        std::string sprite = "img/square";
    };
    const Case cases[] = {
        {"image disabled", [](SceneObject& o) { o.Get<SpriteImage>()->enabled = false; }},
        {"object inactive", [](SceneObject& o) { o.SetActive(false); }},
        {"parent inactive", [](SceneObject& o) { o.Parent()->SetActive(false); }},
        {"transparent", [](SceneObject& o) { o.Get<SpriteImage>()->color.a = 0.0f; }},
        {"no sprite", [](SceneObject& o) { o.Get<SpriteImage>()->sprite.clear(); }},
        {"zero size",
         [](SceneObject& o) {
             o.SetSize({0.0f, 0.0f});
         }},
        {"missing file", [](SceneObject&) {}, "img/no_such_sprite"},
        {"broken file", [](SceneObject&) {}, "img/broken"},
    };
    for (const Case& c : cases) {
        // A holder for each case, because one of them switches the parent off; doing that to the
        // canvas would hide the sprites of the cases that follow.
        SceneObject* holder = engine_.CreateObject("Holder", canvas);
        SceneObject* sprite = MakeSprite(holder, kRed, {0.0f, 0.0f}, {400.0f, 400.0f}, c.sprite);
        c.hide(*sprite);
        // The second shot makes the log counts below meaningful: a message repeated for every
        // picture appears twice, one given a single time appears once.
        for (int twice = 0; twice < 2; ++twice) {
            const Picture shot(Shoot());
            ASSERT_TRUE(shot.Valid());
            EXPECT_TRUE(Near(shot.At(135.0f, 240.0f), ToRgb(kBackground))) << c.what;
        }
        engine_.Destroy(holder);
        engine_.Frame(1.0f / 60.0f);
    }
    // Two pictures of the broken sprite, one line (the renderer's); and one for the missing path.
    int broken = 0;
    int missing = 0;
    // Counts lines that mention a path, over all the cases, since the history was last cleared in
    // SetUp.
    for (const std::string& line : LogHistory()) {
        broken += line.find("img/broken") != std::string::npos ? 1 : 0;
        missing += line.find("img/no_such_sprite") != std::string::npos ? 1 : 0;
    }
    // Each screenshot has a renderer of its own, which reports the broken file once.
    EXPECT_EQ(broken, 2);
    EXPECT_EQ(missing, 1);
}

// Nothing sets preserveAspect before the first shot, so the test also pins that it is on by
// default.
TEST_F(RendererTest, PreserveAspectFitsTheSpriteInsideItsRect) {
    MakeCamera();
    SceneObject* canvas = MakeCanvas();
    SceneObject* sprite =
        MakeSprite(canvas, kRed, {0.0f, 0.0f}, {400.0f, 400.0f}, "img/wide");  // 4:1
    const float s = 270.0f / 1080.0f;
    // Fitted into 400 × 400 units, a 4:1 picture is 100 units high and reaches 50 from the centre.
    // The point 20 units up is inside it and the one 100 up is not, until stretching makes the
    // picture reach 200.
    const Vec2 inside{135.0f, 240.0f + 20.0f * s};
    const Vec2 above{135.0f, 240.0f + 100.0f * s};
    {
        const Picture shot(Shoot());
        EXPECT_TRUE(Near(shot.At(inside), ToRgb(kRed)));
        EXPECT_TRUE(Near(shot.At(above), ToRgb(kBackground)));
    }
    sprite->Get<SpriteImage>()->preserveAspect = false;
    {
        const Picture shot(Shoot());
        EXPECT_TRUE(Near(shot.At(inside), ToRgb(kRed)));
        EXPECT_TRUE(Near(shot.At(above), ToRgb(kRed)));
    }
}

TEST_F(RendererTest, PngSpritesAreDrawnToo) {
    const fs::path assets = dir_ / "assets";
    fs::create_directories(assets / "img");
    // The picture is written by the test itself, opaque magenta throughout, so the colour expected
    // does not depend on a fixture.
    SDL_Surface* dot = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(dot, nullptr, SDL_MapRGBA(dot->format, 255, 0, 255, 255));
    ASSERT_EQ(IMG_SavePNG(dot, (assets / "img" / "dot.png").string().c_str()), 0);
    SDL_FreeSurface(dot);
    // Nothing takes this object as an argument: the test relies on its existence for img/dot to be
    // found, so it has to be made after the file is written and stay alive until the shot is
    // taken.
    const Resources own(assets);
    MakeCamera();
    MakeSprite(MakeCanvas(), Color::White(), {0.0f, 0.0f}, {200.0f, 200.0f}, "img/dot");
    const Picture shot(Shoot());
    // The sprite is 50 pixels wide around y = 240, so a probe at 300 is past its upper edge at
    // 265.
    EXPECT_TRUE(Near(shot.At(135.0f, 240.0f), ToRgb(kMagenta)));
    EXPECT_TRUE(Near(shot.At(135.0f, 300.0f), ToRgb(kBackground)));
}

// A screen of 270 × 480 fits a 540 × 480 picture at scale 1, leaving black bars of 135 pixels on
// both sides. Positions 60 and 480 are in the bars, 150 is just inside the screen, and 270 is the
// middle of the sprite.
TEST_F(RendererTest, ScreenshotsOfAnotherShapeAreLetterboxed) {
    MakeCamera();
    MakeSprite(MakeCanvas(), kRed, {0.0f, 0.0f}, {200.0f, 200.0f});
    const Picture shot(Shoot(540, 480));
    ASSERT_TRUE(shot.Valid());
    EXPECT_EQ(shot.Width(), 540);
    EXPECT_TRUE(Near(shot.At(60.0f, 240.0f), {0, 0, 0}));
    EXPECT_TRUE(Near(shot.At(480.0f, 240.0f), {0, 0, 0}));
    EXPECT_TRUE(Near(shot.At(150.0f, 240.0f), ToRgb(kBackground)));
    EXPECT_TRUE(Near(shot.At(270.0f, 240.0f), ToRgb(kRed)));
}

// Two kinds of failure: a path whose directory does not exist, which has to be logged, and a width
// of zero, which must return false and leave no file behind.
TEST_F(RendererTest, ScreenshotReportsWhatItCannotDo) {
    MakeCamera();
    EXPECT_FALSE(Renderer::Screenshot(engine_, (dir_ / "no_dir" / "x.png").string(), 100, 100));
    EXPECT_TRUE(LogContains("screenshot: cannot write"));
    EXPECT_FALSE(Renderer::Screenshot(engine_, (dir_ / "y.png").string(), 0, 100));
    EXPECT_FALSE(fs::exists(dir_ / "y.png"));
}

// A renderer of its own on a software target, for the tests that look at its state. With a
// logical size, the screen is scaled to fit the w × h target as in a resized window.
class OffscreenRenderer {
public:
    // The surface is made first because the software renderer draws into it; the initialisers
    // follow the order in which the members are declared. The logical size is set before the
    // Renderer is made on the target. The format is passed on only when it is not ARGB8888.
    OffscreenRenderer(int w, int h, int logicalW = 0, int logicalH = 0,
                      Uint32 format = SDL_PIXELFORMAT_ARGB8888)
        : surface_(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format)),
          target_(SDL_CreateSoftwareRenderer(surface_)) {
        if (logicalW > 0) {
            SDL_RenderSetLogicalSize(target_, logicalW, logicalH);
        }
        renderer_ = std::make_unique<Renderer>(target_);
        if (format != SDL_PIXELFORMAT_ARGB8888) {
            renderer_->SetTargetFormat(format);
        }
    }
    // Taken down in reverse order of use: the Renderer works with target_, and target_ draws into
    // surface_, so each has to go before what it relies on.
    ~OffscreenRenderer() {
        renderer_.reset();
        SDL_DestroyRenderer(target_);
        SDL_FreeSurface(surface_);
    }
    // The arrow reaches the Renderer and the dot this wrapper, so tests write renderer->Draw() but
    // renderer.Pixels().
    Renderer& operator*() { return *renderer_; }
    Renderer* operator->() { return renderer_.get(); }
    // The target's pixels once every drawing queued so far is done.
    std::vector<Uint32> Pixels() {
        // SDL queues drawing commands. Without the flush the surface could still hold the picture
        // from before the last Draw.
        SDL_RenderFlush(target_);
        std::vector<Uint32> pixels(static_cast<size_t>(surface_->w * surface_->h));
        for (int y = 0; y < surface_->h; ++y) {
            const auto* row = reinterpret_cast<const Uint32*>(
                static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch);
            // Copied row by row because the surface's rows may be padded. The result is packed,
            // top row first, so pixel (x, y) is at y * width + x; Compare and Liken count on that.
            std::copy(row, row + surface_->w, pixels.begin() + y * surface_->w);
        }
        return pixels;
    }
    int Width() const { return surface_->w; }

private:
    // The declaration order matters: target_ is initialised from surface_.
    SDL_Surface* surface_;
    SDL_Renderer* target_;
    std::unique_ptr<Renderer> renderer_;
};

// Prepare tells whether the picture differs from the one last drawn, so that a caller can skip
// drawing. The test changes one thing at a time and checks that answer both before and after
// drawing.
TEST_F(RendererTest, PreparedPictureChangesOnlyWithWhatIsShown) {
    SceneObject* camera = MakeCamera();
    SceneObject* canvas = MakeCanvas();
    SceneObject* sprite = MakeSprite(canvas, kRed, {0.0f, 0.0f}, {200.0f, 200.0f});
    SceneObject* hidden = MakeSprite(canvas, kBlue, {100.0f, 0.0f}, {200.0f, 200.0f});
    hidden->SetActive(false);
    MakeSprite(nullptr, kYellow, {0.0f, 0.0f}, {1.0f, 1.0f});
    OffscreenRenderer renderer(270, 480);
    EXPECT_TRUE(renderer->Prepare(engine_)) << "nothing drawn yet";
    renderer->Draw();
    struct Case {
        const char* what;
        std::function<void()> change;
        bool shows;
    };
    // The cases run in order on the same scene and are not undone, so each is judged against the
    // picture left by the one before. Moving the hidden object shows nothing here, but its new
    // place counts once it is made active.
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a frame", [&] { engine_.Frame(1.0f / 60.0f); }, false},
        {"an inactive object moved",
         [&] {
             hidden->SetLocalPosition({0.0f, 50.0f, 0.0f});
         },
         false},
        {"moved",
         [&] {
             sprite->SetLocalPosition({10.0f, 0.0f, 0.0f});
         },
         true},
        {"turned",
         [&] {
             sprite->SetLocalEuler({0.0f, 0.0f, 10.0f});
         },
         true},
        {"tinted", [&] { sprite->Get<SpriteImage>()->color = kGreen; }, true},
        {"faded", [&] { canvas->Add<CanvasGroup>()->alpha = 0.5f; }, true},
        {"shown", [&] { hidden->SetActive(true); }, true},
        {"the camera moved",
         [&] {
             camera->SetLocalPosition({1.0f, 0.0f, -10.0f});
         },
         true},
        {"the background", [&] { camera->Get<Camera>()->background = kRed; }, true},
    };
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(renderer->Prepare(engine_), c.shows) << c.what;
        renderer->Draw();
        // Once the change has been drawn, preparing the same scene again must report nothing new;
        // otherwise an idle scene would be redrawn each frame.
        EXPECT_FALSE(renderer->Prepare(engine_)) << c.what << ", drawn";
    }
    // The three are the red sprite, now green, the one that was hidden until the cases switched it
    // on, and the yellow one in the world.
    EXPECT_EQ(renderer->ItemCount(), 3u);

    // A new size is first drawn from the nearest texture; once it holds for a second frame the
    // sprite is drawn sharp at its own size, which is one more change, and then none.
    sprite->SetLocalScale({1.1f, 1.1f, 1.0f});
    EXPECT_TRUE(renderer->Prepare(engine_));
    renderer->Draw();
    EXPECT_TRUE(renderer->Prepare(engine_)) << "sharpened";
    renderer->Draw();
    EXPECT_FALSE(renderer->Prepare(engine_));
    EXPECT_GT(renderer->TextureBytes(), 0u);
}

// Where two pictures of the same size differ: the count and the bounding box (x, y down).
struct Difference {
    int count = 0;
    SDL_Rect box{0, 0, 0, 0};
};

// Turns each index back into a column and a row: with width 270, index 541 is x = 1, y = 2. Pixels
// are compared as whole 32 bit values, so a difference in alpha counts as well. If the lengths
// differ, just the common part is compared.
Difference Compare(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int width) {
    Difference d;
    // The limits start beyond any real pixel, the lower ones too high and the upper ones at -1, so
    // the first difference found sets all four.
    int x0 = width;
    int y0 = static_cast<int>(a.size());
    int x1 = -1;
    int y1 = -1;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            const int x = static_cast<int>(i) % width;
            const int y = static_cast<int>(i) / width;
            ++d.count;
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
    }
    // The one is added because both ends belong to the box: a single differing pixel gives 1 × 1.
    // Without a difference the box stays empty at the origin instead of being built from the
    // starting limits.
    if (d.count > 0) {
        d.box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    return d;
}

// Shared edges count as inside, so a rectangle is inside itself.
bool Inside(const SDL_Rect& inner, const SDL_Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Pixels that differ between the pictures outside every one of the parts.
int ChangedOutside(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int width,
                   const std::vector<SDL_Rect>& parts) {
    int outside = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const SDL_Point p{static_cast<int>(i) % width, static_cast<int>(i) / width};
        // SDL_PointInRect leaves out the right and bottom edges, so a pixel just past a part
        // counts as outside. With an empty list none_of is true, and every differing pixel is
        // counted.
        if (a[i] != b[i] && std::none_of(parts.begin(), parts.end(), [&p](const SDL_Rect& r) {
                return SDL_PointInRect(&p, &r);
            })) {
            ++outside;
        }
    }
    return outside;
}

// Parts that overlap are counted twice, so this is an upper limit on the area they cover.
int AreaOf(const std::vector<SDL_Rect>& parts) {
    int area = 0;
    for (const SDL_Rect& r : parts) {
        area += r.w * r.h;
    }
    return area;
}

// One renderer redraws just what changed while a second draws the whole picture from the same
// scene, and the two must agree in every pixel. The scene mixes upright, turned, sheared,
// mirrored, translucent and text items, so that each kind has a change of its own. The backdrop of
// 6 × 10.5 units is 288 × 504 pixels, a little more than the screen.
TEST_F(RendererTest, RedrawingOnlyTheChangesGivesTheWholePicture) {
    engine_.SetScreenSize(270, 480);
    SceneObject* camera = MakeCamera();
    // An opaque backdrop over the whole screen, as a stage background.
    MakeSprite(nullptr, {0.8f, 0.9f, 1.0f, 1.0f}, {0.0f, 0.0f}, {6.0f, 10.5f})
        ->Get<SpriteImage>()
        ->preserveAspect = false;
    // Large enough to be sampled on the CPU when turned.
    SceneObject* large =
        MakeSprite(nullptr, Color::White(), {0.5f, -0.5f}, {3.2f, 3.2f}, "img/quadrants");
    large->SetLocalEuler({0.0f, 0.0f, 10.0f});
    SceneObject* cat = MakeSprite(nullptr, Color::White(), {-1.0f, 2.0f}, {1.0f, 1.2f}, "img/cat");
    SceneObject* turned =
        MakeSprite(nullptr, Color::White(), {1.0f, 0.0f}, {1.5f, 1.5f}, "img/quadrants");
    turned->SetLocalEuler({0.0f, 0.0f, 20.0f});
    SceneObject* sheared =
        MakeSprite(nullptr, Color::White(), {-1.0f, -2.0f}, {1.2f, 1.2f}, "img/quadrants");
    sheared->SetLocalEuler({40.0f, 40.0f, 0.0f});
    SceneObject* mirrored =
        MakeSprite(nullptr, Color::White(), {1.2f, -3.0f}, {1.0f, 1.2f}, "img/cat");
    mirrored->SetLocalEuler({0.0f, 180.0f, 0.0f});
    SceneObject* canvas = MakeCanvas();
    SceneObject* panel =
        MakeSprite(canvas, {0.1f, 0.1f, 0.2f, 0.7f}, {0.0f, 860.0f}, {1000.0f, 160.0f});
    SceneObject* holder = engine_.CreateObject("Label", panel);
    holder->SetSize({400.0f, 120.0f});
    TextLabel* label = holder->Add<TextLabel>();
    label->text = "Level 1";
    label->size = 72.0f;
    SceneObject* button =
        MakeSprite(canvas, kYellow, {380.0f, -800.0f}, {120.0f, 120.0f}, "img/cat");

    struct Change {
        const char* what;
        std::function<void()> apply;
        bool small;  // touches a small part of the screen
    };
    // Lives outside the loop over the outputs and is not reset. The offsets are 3.5, 7, 10.5 and
    // 14 for the four outputs, none of which lands on the -790 where a later change leaves the
    // button, so it really moves each time.
    int bounce = 0;
    // Applied in this order without undoing, each compared with the picture before it. The camera
    // and the background come last because they change the whole screen.
    const Change changes[] = {
        {"nothing", [] {}, true},
        {"a bouncing button",
         [&] {
             button->SetLocalPosition(
                 {380.0f, -800.0f + static_cast<float>(++bounce % 7) * 3.5f, 0.0f});
         },
         true},
        {"a cat moved by a fraction of a pixel",
         [&] {
             cat->SetLocalPosition({-0.9871f, 2.0313f, 0.0f});
         },
         true},
        {"a turned picture turning",
         [&] {
             turned->SetLocalEuler({0.0f, 0.0f, 33.0f});
         },
         true},
        {"a large turned picture turning",
         [&] {
             large->SetLocalEuler({0.0f, 0.0f, 13.0f});
         },
         false},
        {"a sheared picture turning",
         [&] {
             sheared->SetLocalEuler({50.0f, 20.0f, 5.0f});
         },
         true},
        {"a mirrored cat tinted", [&] { mirrored->Get<SpriteImage>()->color = kCyan; }, true},
        {"a new text", [&] { label->text = "Level 2"; }, true},
        {"a button and a text far apart",
         [&] {
             label->text = "Level 3";
             button->SetLocalPosition({380.0f, -790.0f, 0.0f});
         },
         true},
        {"a cat hidden", [&] { cat->SetActive(false); }, true},
        {"a cat shown again", [&] { cat->SetActive(true); }, true},
        {"a panel faded", [&] { canvas->Add<CanvasGroup>()->alpha = 0.6f; }, false},
        {"a cat added",
         [&] {
             // Adds one more sprite for each output, and none is removed, so later outputs start
             // with those of the earlier ones at the same place.
             MakeSprite(nullptr, kMagenta, {0.0f, 3.5f}, {0.6f, 0.6f}, "img/cat");
         },
         true},
        {"the camera moved",
         [&] {
             camera->SetLocalPosition({0.3f, 0.0f, -10.0f});
         },
         false},
        {"the background colour", [&] { camera->Get<Camera>()->background = kRed; }, false},
    };
    struct Output {
        int w;
        int h;
    };
    // At the screen's own size, scaled up, scaled down, and letterboxed.
    const Output outputs[] = {{270, 480}, {405, 720}, {203, 360}, {360, 480}};
    // The four sizes give scales of 1, 1.5 and 0.75, and for 360 × 480 a scale of 1 with bars of
    // 45 pixels at the sides. Fractional scales are where a redrawn area could miss a pixel at its
    // border through rounding.
    for (const Output& out : outputs) {
        // Puts back what the changes of the previous output altered; without this, setting the
        // same values again would change nothing, and those steps would test nothing.
        camera->SetLocalPosition({0.0f, 0.0f, -10.0f});
        camera->Get<Camera>()->background = kBackground;
        cat->SetLocalPosition({-1.0f, 2.0f, 0.0f});
        turned->SetLocalEuler({0.0f, 0.0f, 20.0f});
        large->SetLocalEuler({0.0f, 0.0f, 10.0f});
        sheared->SetLocalEuler({40.0f, 40.0f, 0.0f});
        mirrored->Get<SpriteImage>()->color = Color::White();
        label->text = "Level 1";
        // The group is added by the fading change, so there is none to reset before the first
        // output.
        if (CanvasGroup* group = canvas->Get<CanvasGroup>()) {
            group->alpha = 1.0f;
        }
        // Both see the same pictures, so they choose the same textures while sizes settle.
        OffscreenRenderer kept(out.w, out.h, 270, 480);
        OffscreenRenderer whole(out.w, out.h, 270, 480);
        // One full drawing gives DrawChanges a picture to build on and fills the before image for
        // the first comparison.
        kept->Prepare(engine_);
        kept->Draw();
        whole->Prepare(engine_);
        std::vector<Uint32> before = kept.Pixels();
        for (const Change& change : changes) {
            const std::string what = std::string(change.what) + " at " + std::to_string(out.w) +
                                     "x" + std::to_string(out.h);
            change.apply();
            engine_.Frame(1.0f / 60.0f);
            kept->Prepare(engine_);
            // The returned rectangle is the box around everything redrawn; RedrawnParts, read
            // further down, gives the separate pieces in it.
            const SDL_Rect redrawn = kept->DrawChanges();
            const std::vector<Uint32> after = kept.Pixels();
            whole->Prepare(engine_);
            whole->Draw();
            // The main check: a pixel left over from the earlier picture, or blended twice, shows
            // up as a difference from the full drawing.
            const Difference wrong = Compare(after, whole.Pixels(), out.w);
            EXPECT_EQ(wrong.count, 0)
                << what << ": differs from a whole drawing in " << wrong.box.x << "," << wrong.box.y
                << " " << wrong.box.w << "x" << wrong.box.h;
            const Difference changed = Compare(before, after, out.w);
            // When nothing changed, the box is an empty one at the origin, which need not lie
            // within the redrawn rectangle, so that case is let through first.
            EXPECT_TRUE(changed.count == 0 || Inside(changed.box, redrawn))
                << what << ": changed pixels outside the redrawn box";
            const std::vector<SDL_Rect> parts = kept->RedrawnParts();
            for (const SDL_Rect& part : parts) {
                EXPECT_TRUE(Inside(part, redrawn)) << what << ": a part outside the box";
            }
            EXPECT_EQ(ChangedOutside(before, after, out.w, parts), 0)
                << what << ": changed pixels outside the redrawn parts";
            // Guards against passing by repainting everything: at 270 × 480 a small change must
            // stay below 43200 of the 129600 pixels. Two small changes far apart are held to it as
            // well, which a single box around both might not meet.
            if (change.small) {
                EXPECT_LT(AreaOf(parts), out.w * out.h / 3) << what;
            }
            // The next change is measured from the picture just shown, not from the one at the
            // start.
            before = after;
        }
    }
}

// A large turned picture that covers the part drawn is made in the format of the target's own
// pixels, as a window's surface has, and copied as it is: every colour is the one drawn into
// ARGB8888, whole and in part, at the screen's size, scaled and letterboxed.
TEST_F(RendererTest, ATurnedCoverInTheTargetsFormatHasTheSameColours) {
    MakeCamera();
    // A square of 13 units reaches 6.5 from its centre in every direction, and the screen's
    // corners are about 5.74 units away, so the picture covers the screen at any angle.
    SceneObject* cover =
        MakeSprite(nullptr, Color::White(), {0.0f, 0.0f}, {13.0f, 13.0f}, "img/quadrants");
    cover->Get<SpriteImage>()->preserveAspect = false;
    SceneObject* cat = MakeSprite(nullptr, Color::White(), {-1.0f, 2.0f}, {1.0f, 1.2f}, "img/cat");
    struct Output {
        int w;
        int h;
    };
    const Output outputs[] = {{270, 480}, {405, 720}, {203, 360}, {360, 480}};
    for (const Output& out : outputs) {
        OffscreenRenderer argb(out.w, out.h, 270, 480);
        // The one difference from the renderer above is the pixel format, which is also handed to
        // the Renderer through SetTargetFormat.
        OffscreenRenderer window(out.w, out.h, 270, 480, SDL_PIXELFORMAT_RGB888);
        const struct {
            float turn;
            // The third step keeps the angle and moves just the cat, so the cover is needed for a
            // part of the screen; the other steps turn it and call for all of it.
            float catX;
        } steps[] = {{5.0f, -1.0f}, {33.0f, -1.0f}, {33.0f, -0.6f}, {120.0f, 0.4f}};
        for (const auto& step : steps) {
            cover->SetLocalEuler({0.0f, 0.0f, step.turn});
            cat->SetLocalPosition({step.catX, 2.0f, 0.0f});
            engine_.Frame(1.0f / 60.0f);
            argb->Prepare(engine_);
            argb->Draw();
            window->Prepare(engine_);
            // The other renderer draws in full, so this also checks the partial path. On the first
            // step nothing has been drawn yet, and DrawChanges has to produce the entire picture.
            window->DrawChanges();
            const std::vector<Uint32> expected = argb.Pixels();
            const std::vector<Uint32> drawn = window.Pixels();
            int differ = 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                // The top byte is masked out because RGB888 has no alpha there, while ARGB8888
                // does; just the 24 colour bits can be compared.
                differ += (expected[i] & 0xFFFFFFu) != (drawn[i] & 0xFFFFFFu) ? 1 : 0;
            }
            EXPECT_EQ(differ, 0) << out.w << "x" << out.h << ", turned " << step.turn << ", cat at "
                                 << step.catX;
        }
    }
}

// How far apart two pictures of the same size are: the mean difference of a channel, and the
// share of pixels that differ by more than 48 in a channel from each pixel of the other picture
// within one pixel of their place.
struct Likeness {
    double meanDifference = 0.0;
    double farApart = 0.0;
};

// The largest difference among the three colour bytes, leaving out the top one: 0x100000 and
// 0x400000 are 64 - 16 = 48 apart, which Liken still accepts as near.
int MostApart(Uint32 a, Uint32 b) {
    int most = 0;
    for (const int shift : {0, 8, 16}) {
        most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                       static_cast<int>((b >> shift) & 0xFF)));
    }
    return most;
}

// The two measures complement each other: the mean notices a slight shift of colour everywhere,
// while the share notices a few pixels that are badly wrong. The search goes from pixels of a to
// places in b and not the other way round, so swapping the pictures can change the second result.
Likeness Liken(const std::vector<Uint32>& a, const std::vector<Uint32>& b, int width) {
    const int height = static_cast<int>(a.size()) / width;
    double sum = 0.0;
    int far = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Uint32 here = a[static_cast<size_t>(y * width + x)];
            for (const int shift : {0, 8, 16}) {
                sum += std::abs(
                    static_cast<int>((here >> shift) & 0xFF) -
                    static_cast<int>((b[static_cast<size_t>(y * width + x)] >> shift) & 0xFF));
            }
            bool near = false;
            // Looks at the pixel's own place and its eight neighbours and stops at the first
            // match, so an edge moved by one pixel is not counted. At the border the clamp repeats
            // edge pixels instead of reading outside the picture.
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    const int nx = std::clamp(x + dx, 0, width - 1);
                    const int ny = std::clamp(y + dy, 0, height - 1);
                    near = MostApart(here, b[static_cast<size_t>(ny * width + nx)]) <= 48;
                }
            }
            far += near ? 0 : 1;
        }
    }
    // The sum runs over three channels, hence the 3; the mean is on the 0 to 255 scale and the
    // second value is a share from 0 to 1.
    return {sum / (3.0 * static_cast<double>(a.size())),
            static_cast<double>(far) / static_cast<double>(a.size())};
}

// The fixture turned by SDL_RenderCopyExF on a target set up as the OffscreenRenderer's, from a
// raster of the size the renderer chooses: how the renderer drew a turned sprite before.
std::vector<Uint32> TurnedBySdl(int w, int h, int logicalW, int logicalH, const fs::path& svg,
                                float side, float degrees, Color background) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* target = SDL_CreateSoftwareRenderer(surface);
    SDL_RenderSetLogicalSize(target, logicalW, logicalH);
    float sx = 1.0f;
    float sy = 1.0f;
    // The scale follows from fitting the logical size into the target, and it decides the raster
    // size below.
    SDL_RenderGetScale(target, &sx, &sy);
    // The clear covers the whole target, bars included, and the rectangle then fills just the
    // logical screen, so the letterbox bars stay black.
    SDL_SetRenderDrawColor(target, 0, 0, 0, 255);
    SDL_RenderClear(target);
    SDL_SetRenderDrawColor(target, static_cast<Uint8>(background.r * 255.0f + 0.5f),
                           static_cast<Uint8>(background.g * 255.0f + 0.5f),
                           static_cast<Uint8>(background.b * 255.0f + 0.5f), 255);
    const SDL_Rect screen{0, 0, logicalW, logicalH};
    SDL_RenderFillRect(target, &screen);
    std::ifstream in(svg, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The raster has as many pixels as the sprite takes up on the target: a side of 72 at scale
    // 1.5 gives 108. That way SDL turns the picture without also enlarging or shrinking it.
    const int pixels = static_cast<int>(std::lround(side * std::max(sx, sy)));
    // The natural size is dereferenced unchecked, so the file must exist and state a size.
    const std::string sized = SvgAtSize(text, *SvgNaturalSize(text), pixels, pixels);
    // The stream reads directly from the string's memory, so sized has to stay alive and unchanged
    // until the raster has been loaded.
    SDL_RWops* source = SDL_RWFromConstMem(sized.data(), static_cast<int>(sized.size()));
    // Zero for width and height leaves the size to the document, which SvgAtSize has just set. The
    // call does not close the stream, so that is done separately.
    SDL_Surface* raster = IMG_LoadSizedSVG_RW(source, 0, 0);
    SDL_RWclose(source);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(target, raster);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    const SDL_FRect dst{static_cast<float>(logicalW) * 0.5f - side * 0.5f,
                        static_cast<float>(logicalH) * 0.5f - side * 0.5f, side, side};
    // SDL turns clockwise for positive angles, while the scene's z angle turns the other way with
    // y pointing up, hence the minus. A null centre means the middle of the destination.
    SDL_RenderCopyExF(target, texture, nullptr, &dst, -degrees, nullptr, SDL_FLIP_NONE);
    SDL_RenderFlush(target);
    std::vector<Uint32> out(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        std::copy(row, row + w, out.begin() + y * w);
    }
    // The texture belongs to the renderer and the renderer draws into the surface, so they are
    // released in that order, after the pixels have been copied out.
    SDL_DestroyTexture(texture);
    SDL_FreeSurface(raster);
    SDL_DestroyRenderer(target);
    SDL_FreeSurface(surface);
    return out;
}

// A small turned sprite is drawn from a copy kept per angle step, a large one is sampled on the
// CPU for the pixels that show; both look as SDL turned them, at the screen's size, scaled and
// letterboxed: a quarter of a pixel of turn and a pixel of place apart at most inside.
TEST_F(RendererTest, TurnedPicturesLookAsSdlTurnsThem) {
    const fs::path quadrants = fs::path(CATCROWD_TEST_FIXTURES) / "img" / "quadrants.svg";
    MakeCamera(kBackground, 5.0f);  // 48 px a unit
    SceneObject* sprite =
        MakeSprite(nullptr, Color::White(), {0.0f, 0.0f}, {1.0f, 1.0f}, "img/quadrants");
    struct Output {
        int w;
        int h;
    };
    const Output outputs[] = {{270, 480}, {405, 720}, {203, 360}, {360, 480}};
    // At 48 pixels a unit these are 72 and 216 pixels. The larger covers 46656 pixels, above an
    // eighth of the screen's 129600, which is 16200; the smaller covers 5184.
    const float sides[] = {1.5f, 4.5f};  // a cat's size; over an eighth of the screen
    const float turns[] = {7.0f, 33.0f, 90.0f, 145.0f, 200.0f};
    for (const Output& out : outputs) {
        for (const float side : sides) {
            sprite->SetSize({side, side});
            // A new renderer for each size, so nothing kept from the other size can take part in
            // the drawing.
            OffscreenRenderer renderer(out.w, out.h, 270, 480);
            for (const float turn : turns) {
                sprite->SetLocalEuler({0.0f, 0.0f, turn});
                renderer->Prepare(engine_);
                renderer->Draw();
                const std::vector<Uint32> drawn = renderer.Pixels();
                const std::vector<Uint32> sdl =
                    TurnedBySdl(out.w, out.h, 270, 480, quadrants, side * 48.0f, turn, kBackground);
                const Likeness likeness = Liken(drawn, sdl, out.w);
                const std::string what = std::to_string(out.w) + "x" + std::to_string(out.h) +
                                         ", side " + std::to_string(side) + ", turn " +
                                         std::to_string(turn);
                // SDL leaves steps along the outline where the CPU's sampling smooths it: at most
                // a pixel all along it differs.
                const double outline = 4.0 * side * 48.0 * static_cast<double>(out.h) / 480.0;
                EXPECT_LT(likeness.meanDifference, 1.5) << what;
                EXPECT_LT(likeness.farApart, outline / (out.w * out.h)) << what;
            }
        }
    }
}

// How many pixels differ between two pictures of the same size, and by how much at most.
std::string Differences(const std::vector<Uint32>& a, const std::vector<Uint32>& b) {
    // Unlike MostApart this covers all four bytes, alpha included, to match the exact comparisons
    // whose failure messages it fills in.
    std::size_t count = 0;
    int most = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            ++count;
            for (int shift = 0; shift < 32; shift += 8) {
                most = std::max(most, std::abs(static_cast<int>((a[i] >> shift) & 255) -
                                               static_cast<int>((b[i] >> shift) & 255)));
            }
        }
    }
    return std::to_string(count) + " pixels differ, by " + std::to_string(most) + " at most";
}

// On an unscaled target a step of turn is drawn by SDL as it turns the picture the first time it
// is asked for and from a kept copy the next time; scaled or letterboxed, from its copy each time.
// Every drawing lands on the same pixels, tinted, seen through and mirrored.
TEST_F(RendererTest, ATurnedStepDrawsTheSameFromItsKeptCopy) {
    MakeCamera(kBackground, 5.0f);
    // The cat is opaque in tint while the square below is tinted and translucent, so blending is
    // tested along with turning.
    SceneObject* cat = MakeSprite(nullptr, Color::White(), {0.3f, -0.2f}, {1.3f, 1.1f}, "img/cat");
    cat->Get<SpriteImage>()->preserveAspect = false;
    SceneObject* square =
        MakeSprite(nullptr, {0.9f, 0.5f, 0.2f, 0.6f}, {-1.0f, 1.5f}, {0.7f, 0.4f}, "img/quadrants");
    struct Output {
        int w;
        int h;
    };
    const Output outputs[] = {{270, 480}, {405, 720}, {203, 360}, {360, 480}};
    // The last two add half a turn about y or x to the turn about z, which mirrors the picture in
    // one direction or the other.
    const Vec3 turns[] = {{0, 0, 7}, {0, 0, 33.3f}, {0, 0, 145}, {0, 180, 200}, {180, 0, 301}};
    for (const Output& out : outputs) {
        OffscreenRenderer renderer(out.w, out.h, 270, 480);
        for (const Vec3& turn : turns) {
            cat->SetLocalEuler(turn);
            // Turned the opposite way, so the two sprites do not share an angle.
            square->SetLocalEuler({turn.x, turn.y, -turn.z});
            renderer->Prepare(engine_);
            renderer->Draw();
            const std::vector<Uint32> turnedBySdl = renderer.Pixels();
            // Drawn again without another Prepare: the scene is unchanged, so the way the turned
            // picture is obtained is the one thing that can differ.
            renderer->Draw();
            const std::vector<Uint32> fromCopy = renderer.Pixels();
            renderer->Draw();
            const std::string what =
                std::to_string(out.w) + "x" + std::to_string(out.h) + ", turn " + turn.ToString();
            EXPECT_TRUE(fromCopy == turnedBySdl)
                << what << ": " << Differences(fromCopy, turnedBySdl);
            const std::vector<Uint32> again = renderer.Pixels();
            EXPECT_TRUE(again == turnedBySdl) << what << ": " << Differences(again, turnedBySdl);
        }
    }
}

// The textures, turned copies and mirrored copies stay within the budget however many pictures
// and angles are drawn, the least recently drawn going first, and what the picture shows is
// never let go: each frame draws as a renderer with room for everything draws it.
TEST_F(RendererTest, TheTextureBudgetHoldsForEveryCopyAndTheFrameDrawsTheSame) {
    MakeCamera(kBackground, 5.0f);
    std::vector<SceneObject*> sprites;
    const char* pictures[] = {"img/cat", "img/quadrants", "img/square", "img/wide"};
    // Twelve sprites share four pictures but differ in size, from 0.8 to 1.35 units, so copies
    // made for one do not simply serve the next.
    for (int i = 0; i < 12; ++i) {
        SceneObject* o =
            MakeSprite(nullptr, Color::White(), {-2.0f + 0.4f * (i % 10), 3.0f - 0.5f * i},
                       {0.8f + 0.05f * i, 0.8f + 0.05f * i}, pictures[i % 4]);
        o->Get<SpriteImage>()->preserveAspect = false;
        sprites.push_back(o);
    }
    constexpr std::size_t kBudget = 1536 * 1024;
    // Both renderers get the same scene and calls; the second keeps its default budget and serves
    // as the reference.
    OffscreenRenderer tight(405, 720, 270, 480);
    OffscreenRenderer roomy(405, 720, 270, 480);
    tight->SetTextureBudget(kBudget);
    std::size_t most = 0;
    std::size_t roomiest = 0;
    for (int frame = 0; frame < 90; ++frame) {
        // A few pictures at a time, each turning to new steps and back to old ones, some mirrored,
        // so that copies pile up beyond the budget.
        for (std::size_t i = 0; i < sprites.size(); ++i) {
            // Hides a third of the sprites and changes which third every ten frames: 0, 3, 6 and 9
            // at first, then 2, 5, 8 and 11. Hidden ones are not being drawn, so their copies
            // become the oldest and the first to go.
            const bool shown = (static_cast<int>(i) + frame / 10) % 3 != 0;
            sprites[i]->SetActive(shown);
            // The angles repeat every 20 frames in steps of 17 degrees, so a step comes back after
            // its copy may have been dropped and has to be made again with the same result.
            const float angle = static_cast<float>((frame % 20) * 17 + static_cast<int>(i) * 29);
            sprites[i]->SetLocalEuler({0.0f, i % 3 == 0 ? 180.0f : 0.0f, angle});
        }
        // The second round draws the unchanged scene, so a step of turn is seen both when new and
        // from its copy.
        for (int twice = 0; twice < 2; ++twice) {
            tight->Prepare(engine_);
            tight->Draw();
            roomy->Prepare(engine_);
            roomy->Draw();
        }
        const std::vector<Uint32> drawn = tight.Pixels();
        const std::vector<Uint32> expected = roomy.Pixels();
        ASSERT_TRUE(drawn == expected) << "frame " << frame << ": " << Differences(drawn, expected);
        most = std::max(most, tight->TextureBytes());
        roomiest = std::max(roomiest, roomy->TextureBytes());
    }
    // Shows that the limit was put to the test: without it the same frames held more than twice
    // the budget, over 3 MiB. If the scene were made lighter, the check below could pass without
    // anything being dropped.
    EXPECT_GT(roomiest, 2 * kBudget) << "the pictures drawn need more than the budget";
    EXPECT_LE(most, kBudget) << "roomy " << roomiest;
}

// Pictures made ahead of their drawing count within the budget too: a scene of hidden pictures
// larger than it never holds more, and each picture shown later settles at the picture drawn
// without background work.
TEST_F(RendererTest, PicturesMadeAheadStayWithinTheBudget) {
    MakeCamera();
    OffscreenRenderer ahead(270, 480);
    OffscreenRenderer plain(270, 480);
    ahead->SetBackgroundWork(true);
    constexpr std::size_t kBudget = 1024 * 1024;
    ahead->SetTextureBudget(kBudget);
    // The limit is checked after Prepare as well as after Draw, so that going over it for a moment
    // between the two is noticed too.
    const auto drawBoth = [&] {
        engine_.Frame(1.0f / 60.0f);
        ahead->Prepare(engine_);
        EXPECT_LE(ahead->TextureBytes(), kBudget);
        ahead->Draw();
        EXPECT_LE(ahead->TextureBytes(), kBudget);
        plain->Prepare(engine_);
        plain->Draw();
    };
    // One picture is drawn before any sprite exists, so the hidden ones are met by a renderer that
    // has already drawn.
    drawBoth();
    std::vector<SceneObject*> hidden;
    for (int i = 0; i < 24; ++i) {
        // Sizes grow by 0.05 units, which is 2.4 pixels, so each sprite asks for a picture of its
        // own size even though they share a file.
        const float side = 3.0f + 0.05f * static_cast<float>(i);  // about 150 kB each
        SceneObject* o = MakeSprite(nullptr, Color::White(), {0.0f, 0.0f}, {side, side}, "img/cat");
        o->SetActive(false);
        hidden.push_back(o);
    }
    // The workers' pictures are taken in as the frames go by.
    drawBoth();
    // Waits by running frames, up to 400 times with 5 ms between them, so the budget is checked
    // while the workers deliver. Running out of tries is not a failure; the loop further down
    // finishes the remaining work explicitly.
    for (int wait = 0; wait < 400 && ahead->BackgroundWorkLeft() > 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        drawBoth();
    }
    // The sprites lie on top of each other, so they are shown one at a time and hidden again
    // before the next.
    for (SceneObject* shown : hidden) {
        drawBoth();
        shown->SetActive(true);
        // One that the budget let go stands in at another size until it is made again.
        for (int frame = 0; frame < 3; ++frame) {
            drawBoth();
            // Waiting for the workers after each frame keeps the result independent of how fast
            // their threads run.
            ahead->FinishBackgroundWork();
        }
        const std::vector<Uint32> drawn = ahead.Pixels();
        const std::vector<Uint32> expected = plain.Pixels();
        EXPECT_TRUE(drawn == expected) << Differences(drawn, expected);
        shown->SetActive(false);
    }
}

// With background work, pictures a drawing will need are made on the workers beforehand: those
// of hidden objects and of their animations' frames, a size a picture settles at, a mirrored
// copy, the pixels of a large picture that turns again. Each ends in the picture a renderer
// without background work draws, and the drawing that first shows it makes nothing itself.
TEST_F(RendererTest, BackgroundWorkMakesPicturesBeforeTheyAreDrawn) {
    MakeCamera();
    MakeSprite(nullptr, {0.8f, 0.9f, 1.0f, 1.0f}, {0.0f, 0.0f}, {6.0f, 10.5f})
        ->Get<SpriteImage>()
        ->preserveAspect = false;
    SceneObject* hidden =
        MakeSprite(nullptr, Color::White(), {-1.0f, 2.0f}, {1.2f, 1.2f}, "img/cat");
    hidden->SetActive(false);
    // Starts with the fixture's square; the controller below replaces that with the frames of its
    // current state.
    SceneObject* animated = MakeSprite(nullptr, Color::White(), {1.0f, 2.0f}, {1.2f, 1.2f});
    std::string error;
    const auto controller = ParseController(
        R"({"default": "still", "states": {"still": {"frames": ["img/square"]},
            "moving": {"frames": ["img/wide", "img/quadrants"], "frameRate": 4}},
            "transitions": [{"trigger": "go", "to": "moving"}]})",
        "test", error);
    // The controller is dereferenced a few lines down, so a parse failure has to end the test here
    // and show its message.
    ASSERT_TRUE(controller) << error;
    AnimationPlayer* player = animated->Add<AnimationPlayer>();
    player->UseController(std::make_shared<const AnimationController>(*controller));
    SceneObject* growing = MakeSprite(nullptr, kYellow, {0.0f, -2.0f}, {1.0f, 1.0f}, "img/cat");
    SceneObject* mirrored =
        MakeSprite(nullptr, Color::White(), {-1.5f, -3.5f}, {1.0f, 1.2f}, "img/cat");
    SceneObject* large =
        MakeSprite(nullptr, Color::White(), {0.0f, 0.0f}, {4.5f, 4.5f}, "img/quadrants");
    large->SetLocalEuler({0.0f, 0.0f, 12.0f});

    OffscreenRenderer ahead(270, 480);
    OffscreenRenderer plain(270, 480);
    ahead->SetBackgroundWork(true);
    const auto drawBoth = [&] {
        engine_.Frame(1.0f / 60.0f);
        ahead->Prepare(engine_);
        ahead->Draw();
        plain->Prepare(engine_);
        plain->Draw();
    };
    drawBoth();
    // Preparing once more after the first drawing is what queues the pictures to be made ahead;
    // without it there might be nothing for the next line to finish.
    ahead->Prepare(engine_);  // the first picture is drawn: the rest is asked for
    ahead->FinishBackgroundWork();
    ASSERT_EQ(ahead->BackgroundWorkLeft(), 0u);

    struct Change {
        const char* what;
        std::function<void()> apply;
        int frames;  // after which the picture has settled
    };
    const Change changes[] = {
        {"a hidden cat shown", [&] { hidden->SetActive(true); }, 1},
        {"an animation's next frames", [&] { player->SetTrigger("go"); }, 20},
        {"a cat settling at a new size",
         [&] {
             growing->SetLocalScale({1.4f, 1.4f, 1.0f});
         },
         3},
        {"a cat mirrored",
         [&] {
             mirrored->SetLocalEuler({0.0f, 180.0f, 0.0f});
         },
         2},
        {"a large picture turning after a long while upright",
         [&] {
             large->SetLocalEuler({0.0f, 0.0f, 0.0f});
             // These frames run inside apply, before the counter is read, so anything made during
             // the upright spell is not held against the turn that follows.
             for (int i = 0; i < 400; ++i) {
                 drawBoth();
             }
             large->SetLocalEuler({0.0f, 0.0f, 17.0f});
         },
         2},
    };
    for (const Change& change : changes) {
        change.apply();
        // The counter grows over the renderer's life, so each change is judged by the difference
        // from here.
        const std::size_t madeBefore = ahead->RasterisedWhileDrawing();
        for (int frame = 0; frame < change.frames; ++frame) {
            drawBoth();
            // Finishing the work between frames stands for workers that keep up; otherwise a slow
            // machine could force the drawing to make a picture itself.
            ahead->FinishBackgroundWork();
        }
        drawBoth();
        EXPECT_EQ(ahead->RasterisedWhileDrawing(), madeBefore) << change.what;
        const Difference wrong = Compare(ahead.Pixels(), plain.Pixels(), 270);
        EXPECT_EQ(wrong.count, 0) << change.what << ": " << wrong.box.x << "," << wrong.box.y << " "
                                  << wrong.box.w << "x" << wrong.box.h;
    }
    // A control: the plain renderer had to make pictures while drawing, so the equal counts above
    // were not reached because nothing needed making.
    EXPECT_GT(plain->RasterisedWhileDrawing(), ahead->RasterisedWhileDrawing());
}

// Without threads, a picture held under an opaque cover is made in a frame's spare time, one size
// at a time while it changes; the drawing that uncovers it then makes nothing. Given no spare
// time, it is made when first drawn. Either way the picture is the one drawn without that work.
TEST_F(RendererTest, SpareTimeMakesCoveredPicturesBeforeTheyShow) {
    MakeCamera();
    SceneObject* covered =
        MakeSprite(nullptr, Color::White(), {0.5f, 1.0f}, {1.5f, 1.5f}, "img/quadrants");
    SceneObject* cover = MakeSprite(nullptr, kRed, {0.0f, 0.0f}, {6.0f, 10.5f});
    cover->Get<SpriteImage>()->preserveAspect = false;
    // Deadlines for WorkUntil: ten seconds ahead is ample for one small picture, and one that has
    // already passed allows no work.
    const auto later = [] { return std::chrono::steady_clock::now() + std::chrono::seconds(10); };
    const auto past = [] { return std::chrono::steady_clock::now() - std::chrono::seconds(1); };

    for (const bool spareTime : {true, false}) {
        SCOPED_TRACE(spareTime ? "given spare time" : "given none");
        // The previous round left the sprite stretched and the cover off, so both are put back
        // before new renderers are made.
        covered->SetLocalScale({1.0f, 1.0f, 1.0f});
        cover->SetActive(true);
        OffscreenRenderer spare(270, 480);
        OffscreenRenderer plain(270, 480);
        spare->SetSpareTimeWork(true);
        const auto drawBoth = [&] {
            engine_.Frame(1.0f / 60.0f);
            spare->Prepare(engine_);
            spare->Draw();
            plain->Prepare(engine_);
            plain->Draw();
        };
        drawBoth();
        // WorkUntil returns whether work is left, so false means there is nothing to do.
        EXPECT_FALSE(spare->WorkUntil(later())) << "nothing is asked for before the first picture";
        // Growing under the cover: each new size replaces none queued before it is made.
        for (int frame = 0; frame < 5; ++frame) {
            // The width goes from 1.0 to 1.4 times in five steps while the count stays at one:
            // sizes that are already out of date do not pile up in the queue.
            covered->SetLocalScale({1.0f + 0.1f * static_cast<float>(frame), 1.0f, 1.0f});
            drawBoth();
            EXPECT_EQ(spare->BackgroundWorkLeft(), 1u) << "frame " << frame;
        }
        // The deadline is over, so it returns true and the queued picture is still waiting, as the
        // next line confirms.
        EXPECT_TRUE(spare->WorkUntil(past())) << "no time, nothing made";
        EXPECT_EQ(spare->BackgroundWorkLeft(), 1u);
        if (spareTime) {
            EXPECT_FALSE(spare->WorkUntil(later()));
            // The picture just made was for a size asked for while the sprite was still changing.
            // Another frame at the final scale queues the right size, and the call after it makes
            // that one.
            drawBoth();  // the size it settles at
            EXPECT_FALSE(spare->WorkUntil(later()));
            EXPECT_EQ(spare->BackgroundWorkLeft(), 0u);
        }
        // Read just before the cover goes away, so the difference is what the uncovering drawing
        // had to make itself.
        const std::size_t madeBefore = spare->RasterisedWhileDrawing();
        cover->SetActive(false);
        drawBoth();
        if (spareTime) {
            EXPECT_EQ(spare->RasterisedWhileDrawing(), madeBefore);
        } else {
            EXPECT_GT(spare->RasterisedWhileDrawing(), madeBefore);
        }
        const Difference wrong = Compare(spare.Pixels(), plain.Pixels(), 270);
        EXPECT_EQ(wrong.count, 0) << wrong.box.x << "," << wrong.box.y << " " << wrong.box.w << "x"
                                  << wrong.box.h;
    }
}

TEST_F(RendererTest, PicturesUnderAnOpaqueOneAreNotDrawn) {
    MakeCamera();
    MakeSprite(nullptr, kBlue, {0.5f, 0.0f}, {1.0f, 1.0f});
    // Fills the screen with an opaque red, so the blue square made before it can be left out; the
    // cat and the last sprite come after it and lie above.
    MakeSprite(nullptr, kRed, {0.0f, 0.0f}, {6.0f, 10.5f})->Get<SpriteImage>()->preserveAspect =
        false;
    MakeSprite(nullptr, kGreen, {0.0f, 0.0f}, {1.0f, 1.0f}, "img/cat");
    // Created last and therefore on top. The cases change just its alpha, which decides whether
    // the three items below can be skipped.
    SceneObject* see = MakeSprite(nullptr, {1.0f, 1.0f, 1.0f, 0.5f}, {0.0f, 0.0f}, {6.0f, 10.5f});
    see->Get<SpriteImage>()->preserveAspect = false;
    OffscreenRenderer renderer(270, 480);
    const struct {
        const char* what;
        Color cover;
        std::size_t drawn;
    } cases[] = {
        {"a see-through cover on top", {1.0f, 1.0f, 1.0f, 0.5f}, 3},
        {"an opaque cover on top", {1.0f, 1.0f, 1.0f, 1.0f}, 1},
    };
    for (const auto& c : cases) {
        see->Get<SpriteImage>()->color = c.cover;
        renderer->Prepare(engine_);
        renderer->Draw();
        // The scene still has four items in both cases; only the number drawn drops. With the
        // translucent cover three are drawn, since blue stays hidden under red, and with the
        // opaque one just the cover.
        EXPECT_EQ(renderer->ItemCount(), 4u) << c.what;
        EXPECT_EQ(renderer->DrawnItemCount(), c.drawn) << c.what;
    }
}

// Measuring needs a renderer but draws nothing, so a target of 64 × 64 is enough, and it is reused
// for all the measurements. A wrap of 0 means no wrapping.
struct TextMeasurer {
    OffscreenRenderer renderer{64, 64};
    Vec2 operator()(const std::string& text, std::function<void(TextLabel&)> adjust = {},
                    float wrap = 0.0f) {
        TextLabel label;
        label.text = text;
        label.size = 40.0f;
        // Runs after the defaults are set, so a test can replace the size of 40 as well as the
        // spacings.
        if (adjust) {
            adjust(label);
        }
        return renderer->MeasureText(label, wrap);
    }
};

TEST_F(RendererTest, MeasuredTextFollowsItsTextAndSpacing) {
    TextMeasurer measure;
    const Vec2 cat = measure("Cat");
    const Vec2 crowd = measure("Cat Crowd");
    ASSERT_GT(cat.x, 0.0f);
    EXPECT_GT(crowd.x, cat.x * 2.0f);
    EXPECT_NEAR(crowd.y, cat.y, 0.5f);
    EXPECT_GT(cat.y, 40.0f * 0.9f);

    const Vec2 two = measure("Cat\nCrowd");
    // The height of one further line is found by taking away a single line, which leaves out
    // whatever is counted once for the whole text.
    const float lineHeight = two.y - cat.y;
    EXPECT_GT(lineHeight, 40.0f * 0.9f);
    EXPECT_LT(lineHeight, 40.0f * 2.0f);
    EXPECT_NEAR(two.x, measure("Crowd").x, 0.5f);

    const std::string sentence = "one two three four five six";
    const Vec2 open = measure(sentence);
    // At 40% of its full width the sentence cannot fit on two lines, so at least three are
    // expected, meaning two extra line heights.
    const Vec2 wrapped = measure(sentence, {}, open.x * 0.4f);
    EXPECT_NEAR(wrapped.x, open.x, 0.5f) << "the width is the unwrapped one";
    EXPECT_GE(wrapped.y, cat.y + 2.0f * lineHeight - 0.5f);
    const Vec2 spread = measure(
        sentence, [](TextLabel& l) { l.lineSpacing = 50.0f; }, open.x * 0.4f);
    const float extraLines = (wrapped.y - cat.y) / lineHeight;
    // Line spacing is in hundredths of the text size: 50 at size 40 adds 20 pixels for each line
    // after the first.
    EXPECT_NEAR(spread.y - wrapped.y, extraLines * 20.0f, 1.5f);
    // Taken literally, -70 would remove 28 pixels from a line, so a result above 0.8 of the normal
    // height shows that the reduction is limited.
    const float tightLine =
        measure("Cat\nCrowd", [](TextLabel& l) { l.lineSpacing = -70.0f; }).y - cat.y;
    EXPECT_LT(tightLine, lineHeight);
    EXPECT_GT(tightLine, lineHeight * 0.8f) << "lines never lie over each other";

    const Vec2 words = measure("a b c", [](TextLabel& l) { l.wordSpacing = 100.0f; });
    // Word spacing uses the same unit: 100 at size 40 is 40 pixels for each space, and there are
    // two spaces.
    EXPECT_NEAR(words.x - measure("a b c").x, 2.0f * 40.0f, 2.0f);
    const Vec2 tight = measure("a b c", [](TextLabel& l) { l.wordSpacing = -30.0f; });
    // At -200 the spaces would shrink by 80 pixels each and the words would overlap; the check
    // below expects a gap to remain.
    const Vec2 closed = measure("a b c", [](TextLabel& l) { l.wordSpacing = -200.0f; });
    EXPECT_LT(tight.x, measure("a b c").x);
    EXPECT_GT(closed.x, measure("abc").x + 2.0f) << "words never run together";
    const Vec2 letters = measure("abcd", [](TextLabel& l) { l.characterSpacing = 10.0f; });
    // Spacing of 10 at size 40 is 4 pixels, and it is counted after the last letter too: four
    // letters give 16, not 12.
    EXPECT_NEAR(letters.x - measure("abcd").x, 4.0f * 4.0f, 2.0f);
    EXPECT_GT(measure("Cat Crowd", [](TextLabel& l) { l.bold = true; }).x, crowd.x);
    // Twice the size should give about twice the width; the 15% allows for glyphs whose widths do
    // not scale exactly.
    EXPECT_NEAR(measure("Cat", [](TextLabel& l) { l.size = 80.0f; }).x, cat.x * 2.0f,
                cat.x * 0.15f);

    // Ideographs wrap between characters, without spaces.
    const Vec2 ideographs =
        measure("猫猫猫猫猫猫猫猫", [](TextLabel& l) { l.font = "Fonts/Japanese"; });
    // Eight equal characters at 55% of the width leave room for four on a line, so two lines are
    // expected, well above 1.5 times the height of one.
    const Vec2 ideographsWrapped = measure(
        "猫猫猫猫猫猫猫猫", [](TextLabel& l) { l.font = "Fonts/Japanese"; }, ideographs.x * 0.55f);
    EXPECT_GT(ideographsWrapped.y, ideographs.y * 1.5f);
    EXPECT_EQ(measure("").x, 0.0f);
}

TEST_F(RendererTest, TextIsDrawnInItsColourAlignedInItsRect) {
    // Black behind the text means that any red found comes from the glyphs.
    MakeCamera({0.0f, 0.0f, 0.0f, 1.0f});
    engine_.SetScreenSize(540, 540);
    SceneObject* canvas = MakeCanvas();
    SceneObject* holder = engine_.CreateObject("Label", canvas);
    holder->SetSize({800.0f, 200.0f});
    TextLabel* label = holder->Add<TextLabel>();
    label->text = "HHHH";
    label->size = 100.0f;
    label->color = {1.0f, 0.5f, 0.0f, 1.0f};
    // The rect spans 70..470 on screen (half scale).
    struct Case {
        TextAlign align;
        float expectedLeft;   // screen x of the first lit column, or -1
        float expectedRight;  // of the last, or -1
    };
    const Case cases[] = {{TextAlign::Left, 70.0f, -1.0f},
                          {TextAlign::Right, -1.0f, 470.0f},
                          {TextAlign::Center, -1.0f, -1.0f}};
    for (const Case& c : cases) {
        // The same label is realigned for each case, so nothing else differs between the three
        // shots.
        label->align = c.align;
        const Picture shot(Shoot());
        ASSERT_TRUE(shot.Valid());
        int first = -1;
        int last = -1;
        int brightest = 0;
        Rgb brightestColour;
        for (int x = 0; x < 540; ++x) {
            for (int y = 0; y < 540; y += 2) {
                // Half a pixel is added to aim at pixel centres: y = 0.5 on a height of 540 gives
                // row 539, the bottom one.
                const Rgb p = shot.At(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                // The threshold skips faint pixels at smoothed glyph edges. Columns are visited
                // from left to right, so first keeps the earliest hit and last ends at the latest.
                // The rect is 100 pixels high around 270, hence the limits of 220 and 320.
                if (p.r > 40) {
                    first = first < 0 ? x : first;
                    last = x;
                    EXPECT_GE(y, 270 - 50) << "below the rect";
                    EXPECT_LE(y, 270 + 50) << "above the rect";
                }
                // Smoothed edges are darker because they mix with black, so the pixel with the
                // most red is one that a glyph covers fully and shows the label's colour unmixed:
                // (255, 128, 0).
                if (p.r > brightest) {
                    brightest = p.r;
                    brightestColour = p;
                }
            }
        }
        ASSERT_GE(first, 0) << "no text drawn";
        EXPECT_TRUE(Near(brightestColour, {255, 128, 0}, 8)) << Describe(brightestColour);
        if (c.expectedLeft >= 0.0f) {
            // The 12 pixels leave room for the blank margin that a glyph may have at its side.
            EXPECT_NEAR(first, c.expectedLeft, 12.0f);
        }
        if (c.expectedRight >= 0.0f) {
            EXPECT_NEAR(last, c.expectedRight, 12.0f);
        }
        // Centred text has no fixed edge to compare, so the middle between its first and last lit
        // columns is checked instead.
        if (c.align == TextAlign::Center) {
            EXPECT_NEAR(static_cast<float>(first + last) * 0.5f, 270.0f, 6.0f);
        }
    }
}

}  // namespace
}  // namespace cc
