// Legibility of the stage's texts as drawn: each text against what lies behind it, measured on
// the game's own screenshots by the contrast ratio of WCAG 2 (at least 4.5:1, 3:1 for large
// titles).

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "device_locales.hpp"
#include "game_world.hpp"
#include "platform/renderer.hpp"

namespace cc {
namespace {

using test::GameWorld;

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

double Channel(const int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const Rgb& c) {
    return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b);
}

double ContrastRatio(const Rgb& a, const Rgb& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int Distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// A screenshot, read back as 8-bit RGB rows from the top.
class Picture {
public:
    explicit Picture(const std::string& file) {
        SDL_Surface* loaded = IMG_Load(file.c_str());
        if (loaded != nullptr) {
            surface_.reset(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0));
            SDL_FreeSurface(loaded);
        }
    }
    bool Loaded() const { return surface_ != nullptr; }
    int Width() const { return surface_->w; }
    int Height() const { return surface_->h; }
    Rgb At(const int x, const int y) const {
        const auto* p = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return {p[0], p[1], p[2]};
    }

private:
    struct Free {
        void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
    };
    std::unique_ptr<SDL_Surface, Free> surface_;
};

// What a text shows: its visible glyph pixels (those that change when it is hidden), the core
// of them drawn in the text's own colour, and the contrast of that colour against what each core
// pixel shows without the text.
struct TextSample {
    int glyphPixels = 0;
    // The worst twentieth of the core pixels: a text whose one part sits on a light patch fails.
    double contrast = 0.0;
    int glyphTop = 0;
    int glyphBottom = 0;
};

struct Screen {
    const char* name;
    int width;
    int height;
};

// Screenshots of a world with and without one of its texts.
class TextSampling {
protected:
    TextSample Sample(GameWorld& in, TextLabel& label) {
        const std::string with = Shoot(in);
        label.enabled = false;
        const std::string without = Shoot(in);
        label.enabled = true;
        const Picture shown(with);
        const Picture hidden(without);
        EXPECT_TRUE(shown.Loaded() && hidden.Loaded());
        TextSample sample;
        if (!shown.Loaded() || !hidden.Loaded()) {
            return sample;
        }
        struct Pixel {
            Rgb text;
            Rgb behind;
            int change;
        };
        std::vector<Pixel> glyphs;
        int most = 0;
        sample.glyphTop = shown.Height();
        for (int y = 0; y < shown.Height(); ++y) {
            for (int x = 0; x < shown.Width(); ++x) {
                const Rgb a = shown.At(x, y);
                const Rgb b = hidden.At(x, y);
                const int change = Distance(a, b);
                if (change > 24) {
                    glyphs.push_back({a, b, change});
                    most = std::max(most, change);
                    sample.glyphTop = std::min(sample.glyphTop, y);
                    sample.glyphBottom = std::max(sample.glyphBottom, y);
                }
            }
        }
        sample.glyphPixels = static_cast<int>(glyphs.size());
        // The core of the glyphs, where the text's own colour is drawn unblended.
        std::vector<Pixel> core;
        for (const Pixel& p : glyphs) {
            if (p.change * 10 >= most * 9) {
                core.push_back(p);
            }
        }
        if (core.empty()) {
            return sample;
        }
        std::sort(core.begin(), core.end(), [](const Pixel& a, const Pixel& b) {
            return Luminance(a.text) < Luminance(b.text);
        });
        const Rgb text = core[core.size() / 2].text;
        std::vector<double> ratios;
        for (const Pixel& p : core) {
            ratios.push_back(ContrastRatio(text, p.behind));
        }
        std::sort(ratios.begin(), ratios.end());
        sample.contrast = ratios[ratios.size() / 20];
        return sample;
    }

    std::string Shoot(GameWorld& in) {
        const std::string file =
            (in.dataDir / ("shot" + std::to_string(shots++) + ".png")).string();
        EXPECT_TRUE(Renderer::Screenshot(in.engine, file, in.engine.ScreenWidth(),
                                         in.engine.ScreenHeight()));
        return file;
    }

    int shots = 0;
};

class TextContrast : public ::testing::TestWithParam<Screen>, protected TextSampling {
protected:
    TextSample Sample(TextLabel& label) { return TextSampling::Sample(world, label); }

    TextLabel& Countdown() const { return *world.timer->timerCounter; }
    TextLabel& PanelTitle() const { return *Tagged("gameOverTitle")->Get<TextLabel>(); }

    GameWorld world{"TimeAttack", GetParam().width, GetParam().height};
};

class CountContrast : public ::testing::TestWithParam<Screen>, protected TextSampling {
protected:
    test::OffscreenRenderer offscreen;
};

// The plate's rounded ends, where a glyph would stand on its edge.
constexpr float kPlateRim = 10.0f;

constexpr double kText = 4.5;
constexpr double kLargeTitle = 3.0;

// The number while the player chooses, red in the warning with the warning panel shown, and the
// time-over text; the warning panel hides none of it, and "GAME OVER" stays on one line.
TEST_P(TextContrast, TheCountdownReadsInEveryState) {
    world.Boot();
    world.Run(0.5);
    const TextSample counting = Sample(Countdown());
    EXPECT_GE(counting.contrast, kText) << "while counting";

    ASSERT_TRUE(world.RunUntil([&] { return world.warningPanel->ActiveInHierarchy(); }, 12.0));
    world.Run(0.7);
    const TextSample warning = Sample(Countdown());
    EXPECT_GE(warning.contrast, kText) << "in the warning";
    // At either end of the warning's shake the number leans closest to the bottom stripe.
    Countdown().text = "8.88";
    const Quat resting = world.clock->LocalRotation();
    for (const float lean : {-15.0f, 15.0f}) {
        world.clock->SetLocalEuler({0.0f, 0.0f, lean});
        const TextSample covered = Sample(Countdown());
        world.warningPanel->SetActive(false);
        const TextSample uncovered = Sample(Countdown());
        world.warningPanel->SetActive(true);
        EXPECT_GE(covered.glyphPixels * 100, uncovered.glyphPixels * 98)
            << "leaning " << lean << "°, the warning panel hides part of the number";
    }
    world.clock->SetLocalRotation(resting);

    ASSERT_TRUE(world.RunUntil([&] { return !world.timer->setTimer; }, 6.0));
    world.Run(0.1);
    ASSERT_EQ(Countdown().text, "GAME OVER");
    const TextSample over = Sample(Countdown());
    EXPECT_GE(over.contrast, kText) << "at time over";
    const float canvasScale = static_cast<float>(GetParam().width) / 1080.0f;
    const float lineHeight = Countdown().size * 1.3f * canvasScale;
    EXPECT_LT(static_cast<float>(over.glyphBottom - over.glyphTop), lineHeight)
        << "GAME OVER is set on more than one line";
    std::printf("%s countdown contrast: counting %.2f, warning %.2f, time over %.2f\n",
                GetParam().name, counting.contrast, warning.contrast, over.contrast);
}

TEST_P(TextContrast, EachPanelTitleReads) {
    const struct {
        const char* panel;
        int type;
        double slideSeconds;
    } cases[] = {{"pause", 0, 0.5}, {"game over", 1, 1.2}, {"stage complete", 2, 10.0}};
    world.Boot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.panel);
        world.root->clicked = false;
        world.root->ActivePauseGameOver(c.type, 3);
        world.Run(c.slideSeconds + 0.1);
        ASSERT_EQ(world.PanelY(), 0.0f);
        const TextSample title = Sample(PanelTitle());
        EXPECT_GT(title.glyphPixels, 200);
        EXPECT_GE(title.contrast, kLargeTitle);
        std::printf("%s %s title contrast: %.2f\n", GetParam().name, c.panel, title.contrast);
        world.root->clicked = false;
        world.root->SlidePanelAway();
        world.Run(0.6);
    }
}

// The count under the hint button on a light and on a dark stage, and the count under the revive
// button of the game-over panel, whatever passes behind them: the count of a fresh store and the
// widest texts these labels show (the free refill, a running cool-down, a count in thousands),
// none of which runs off its plate.
TEST_P(CountContrast, TheHintAndReviveCountsReadOnEveryTheme) {
    for (const char* stage : {"Normal", "Chaos"}) {
        SCOPED_TRACE(stage);
        GameWorld themed{stage, GetParam().width, GetParam().height};
        const auto contrastOf = [&](const Ref<TextLabel>& count, const char* what) {
            EXPECT_TRUE(count && !count->text.empty()) << what << " shows nothing";
            if (!count) {
                return 0.0;
            }
            const SceneObject* parent = count->Object().Parent();
            const SceneObject* plate = parent != nullptr ? parent->Find("countPlate") : nullptr;
            EXPECT_NE(plate, nullptr) << what << " has no plate";
            const std::string shown = count->text;
            double worst = 1000.0;
            for (const std::string& text :
                 {shown, std::string("FREE"), std::string("02:59"), std::string("999K")}) {
                count->text = text;
                const TextSample sample = Sample(themed, *count);
                EXPECT_GT(sample.glyphPixels, 20) << what << " \"" << text << "\"";
                EXPECT_GE(sample.contrast, kText) << what << " \"" << text << "\"";
                worst = std::min(worst, sample.contrast);
                if (plate != nullptr) {
                    EXPECT_LE(offscreen.Get().MeasureText(*count, 0.0f).x,
                              plate->Size().x - kPlateRim * 2.0f)
                        << what << " \"" << text << "\" runs off its plate";
                }
            }
            count->text = shown;
            return worst;
        };
        themed.Boot();
        themed.Run(0.5);
        const double hint = contrastOf(themed.root->hintCountText, "the hint count");
        themed.root->clicked = false;
        themed.root->ActivePauseGameOver(1, 3);
        themed.Run(1.3);
        const double revive = contrastOf(themed.root->reviveCountText, "the revive count");
        std::printf("%s %s count contrast: hint %.2f, revive %.2f\n", GetParam().name, stage, hint,
                    revive);
    }
}

const auto kScreens =
    ::testing::Values(Screen{"Tablet3x4", 720, 960}, Screen{"Phone9x16", 1080, 1920},
                      Screen{"Phone9x21", 1080, 2520});

std::string ScreenName(const ::testing::TestParamInfo<Screen>& shape) {
    return shape.param.name;
}

INSTANTIATE_TEST_SUITE_P(Screens, TextContrast, kScreens, ScreenName);
INSTANTIATE_TEST_SUITE_P(Screens, CountContrast, kScreens, ScreenName);

}  // namespace
}  // namespace cc
