/*
 * Renders a running stage to picture files and judges the drawing by its pixels. The world is
 * stepped until the answer takes taps, then shot twice with no frame between, once with the answer
 * active and once without it. One picture is sampled on a coarse grid for variety, and the two are
 * compared around the answer's screen position.
 */
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "game_world.hpp"
#include "platform/engine.hpp"
#include "platform/renderer.hpp"

namespace cc {
namespace {

struct Rgb {
    int r, g, b;
};

Rgb PixelAt(SDL_Surface* surface, int x, int y) {
    // RGBA32 puts the bytes in the order red, green, blue, alpha on any machine, whatever format
    // the file was loaded in. The converted copy is freed before returning.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
    const auto* pixels = static_cast<const Uint8*>(rgba->pixels);
    const Uint8* p = pixels + y * rgba->pitch + x * 4;
    const Rgb rgb{p[0], p[1], p[2]};
    SDL_FreeSurface(rgba);
    return rgb;
}

// Sum of the channel differences, from 0 to 765: (255, 0, 0) against (250, 10, 0) gives 15.
int Distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// A level drawn offscreen: the picture is not blank, and where the answer cat stands the picture
// shows the cat, not the background behind it.
TEST(GameScreenshotTest, ALevelShowsTheAnswerCatAtItsScreenPosition) {
    test::GameWorld world("Normal", 540, 960);
    Application& app = world.app;
    ASSERT_EQ(app.StartStage("Normal", "home"), "");
    Engine& engine = app.GetEngine();
    SceneObject* answer = nullptr;
    for (int frame = 0; frame < 600 && answer == nullptr; ++frame) {
        app.Frame();
        SceneObject* candidate = engine.FindWithTag("answer");
        // The tagged object may exist before its hit area is switched on, so both are asked for.
        if (candidate != nullptr && candidate->Get<HitArea>()->enabled) {
            answer = candidate;
        }
    }
    ASSERT_NE(answer, nullptr) << "the first level never took taps";
    for (int frame = 0; frame < 60; ++frame) {
        app.Frame();  // the entrance animation settles
    }

    const auto withCat = (world.dataDir / "with.png").string();
    const auto without = (world.dataDir / "without.png").string();
    ASSERT_TRUE(Renderer::Screenshot(engine, withCat, 540, 960));
    // No frame runs between the shots, so the answer is their one difference.
    answer->SetActive(false);
    ASSERT_TRUE(Renderer::Screenshot(engine, without, 540, 960));
    answer->SetActive(true);

    SDL_Surface* shotWith = IMG_Load(withCat.c_str());
    SDL_Surface* shotWithout = IMG_Load(without.c_str());
    ASSERT_NE(shotWith, nullptr);
    ASSERT_NE(shotWithout, nullptr);
    // Not blank: the picture holds many different colours.
    int varied = 0;
    const Rgb corner = PixelAt(shotWith, 5, 5);
    for (int y = 0; y < 960; y += 40) {
        for (int x = 0; x < 540; x += 40) {
            varied += Distance(PixelAt(shotWith, x, y), corner) > 30 ? 1 : 0;
        }
    }
    EXPECT_GT(varied, 20);

    const Vec2 at = engine.ScreenPositionOf(*answer);
    const int px = static_cast<int>(at.x);
    const int py = 960 - 1 - static_cast<int>(at.y);  // pictures run top down
    ASSERT_TRUE(px >= 0 && px < 540 && py >= 0 && py < 960);
    int changed = 0;
    for (int dy = -4; dy <= 4; dy += 2) {
        for (int dx = -4; dx <= 4; dx += 2) {
            changed += Distance(PixelAt(shotWith, px + dx, py + dy),
                                PixelAt(shotWithout, px + dx, py + dy)) > 40
                           ? 1
                           : 0;
        }
    }
    // The 5 by 5 samples make 25, so more than half must differ.
    EXPECT_GT(changed, 12) << "the answer's place looks like the background";
    SDL_FreeSurface(shotWith);
    SDL_FreeSurface(shotWithout);
}

}  // namespace
}  // namespace cc
