/*
 * Compares the wide sampling paths of SampleRows with its one-pixel path, bit for bit. A picture
 * of random opaque pixels is sampled through an inverse map, from output pixel to picture texel,
 * for a range of turns, scales and shifts. The one-at-a-time result is the reference, and the
 * eight and sixteen wide results must match both its pixels and its opaque flag.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/renderer_impl.hpp"

namespace cc {
namespace {

struct Sampled {
    std::vector<Uint32> pixels;
    bool opaque = false;
};

// A large picture turned on the CPU is sampled one pixel, eight or sixteen at a time, as the CPU
// allows; whichever it takes, every pixel of a turned, scaled and shifted picture comes out the
// same, inside the picture, along its edges and beyond them.
TEST(TurnSampling, EveryWidthGivesThePixelsOfOneAtATime) {
    constexpr int kW = 300;
    constexpr int kH = 200;
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    ASSERT_NE(picture, nullptr);
    // A fixed seed gives the same picture on every run, so a reported mismatch can be reproduced.
    std::mt19937 random(15);
    for (int y = 0; y < kH; ++y) {
        auto* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(picture->pixels) + y * picture->pitch);
        for (int x = 0; x < kW; ++x) {
            row[x] = 0xFF000000u | (random() & 0x00FFFFFFu);
        }
    }
    // A width of 203 is no multiple of 8 or 16 (it leaves 3 and 11 over), so the ends of the rows
    // are exercised too.
    const SDL_Rect rect{5, 3, 203, 137};
    const auto sample = [&](double degrees, double scale, double shift, SampleWidth width) {
        const double radians = degrees * std::numbers::pi / 180.0;
        TurnSampling s;
        s.source = picture;
        s.opaqueInside = true;
        // The map runs backwards, from output to picture, hence the division by scale: at 2 pixels
        // a texel, one step in the output is half a texel.
        s.map.exx = std::cos(radians) / scale;
        s.map.exy = -std::sin(radians) / scale;
        s.map.eyx = std::sin(radians) / scale;
        s.map.eyy = std::cos(radians) / scale;
        // The picture's centre lands `shift` pixels right of the rect's centre.
        const double cx = rect.x + rect.w * 0.5 + shift;
        const double cy = rect.y + rect.h * 0.5;
        // The offset makes the shifted rect centre land on the picture's centre. With no turn,
        // scale or shift, cx is 5 + 101.5 = 106.5, so ox is 150 - 106.5 = 43.5.
        s.map.ox = kW * 0.5 - (cx * s.map.exx + cy * s.map.eyx);
        s.map.oy = kH * 0.5 - (cx * s.map.exy + cy * s.map.eyy);
        s.rect = rect;
        Sampled out;
        // The fill's alpha is 0x12, so a pixel left unwritten is not counted among the opaque ones
        // below.
        out.pixels.assign(static_cast<std::size_t>(rect.w * rect.h), 0x12345678u);
        s.out = reinterpret_cast<Uint8*>(out.pixels.data());
        s.pitch = rect.w * 4;
        out.opaque = SampleRows(s, rect.y, rect.y + rect.h, width);
        return out;
    };
    struct Case {
        double degrees;
        double scale;  // pixels a texel
        double shift;
    };
    const Case cases[] = {{0.0, 1.0, 0.0},   {3.0, 1.0, 0.0},   {45.0, 0.6, 0.0},
                          {90.0, 1.0, 40.5}, {137.0, 1.7, 0.0}, {180.0, 1.0, -120.25},
                          {251.0, 0.8, 7.0}, {359.5, 2.4, 0.0}, {30.0, 0.45, 90.0}};
    for (const Case& c : cases) {
        const std::string what = "turned " + std::to_string(c.degrees) + ", scaled " +
                                 std::to_string(c.scale) + ", shifted " + std::to_string(c.shift);
        const Sampled one = sample(c.degrees, c.scale, c.shift, SampleWidth::One);
        std::size_t inside = 0;
        for (const Uint32 p : one.pixels) {
            inside += (p >> 24) == 0xFF ? 1 : 0;
        }
        // Guards against an empty comparison: if the map missed the picture, all widths could
        // agree on nothing but outside pixels. The bound is 27811 / 10 = 2781 pixels.
        EXPECT_GT(inside, one.pixels.size() / 10) << what << ": the picture shows";
        for (const SampleWidth width : {SampleWidth::Eight, SampleWidth::Sixteen}) {
            const Sampled wide = sample(c.degrees, c.scale, c.shift, width);
            EXPECT_EQ(wide.opaque, one.opaque) << what;
            std::size_t differ = 0;
            std::size_t first = 0;
            for (std::size_t i = 0; i < one.pixels.size(); ++i) {
                // The counter is raised only on a mismatch, and its old value is 0 just once, so
                // first keeps the earliest one. Index 500 would be reported as column 94, row 2.
                if (wide.pixels[i] != one.pixels[i] && differ++ == 0) {
                    first = i;
                }
            }
            EXPECT_EQ(differ, 0U) << what << ", " << (width == SampleWidth::Eight ? 8 : 16)
                                  << " at a time: first at " << first % rect.w << ","
                                  << first / rect.w;
        }
    }
    SDL_FreeSurface(picture);
}

}  // namespace
}  // namespace cc
