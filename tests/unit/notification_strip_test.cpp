// Where the strip's sequences leave ZiDa and the target picture: clear of the speech line as the
// renderer draws it, in every state of the strip, language and screen shape, with the line laid
// out as the window lays it out (the real glyphs) and as a headless run does (the estimate).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "device_locales.hpp"
#include "game_world.hpp"

namespace cc {
namespace {

using test::GameWorld;

struct Box {
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
};

// The space between two boxes side by side, negative where they overlap; boxes one above the
// other are apart whatever their x.
float Gap(const Box& a, const Box& b) {
    if (a.top <= b.bottom || b.top <= a.bottom) {
        return 1000.0f;
    }
    return std::max(a.left, b.left) - std::min(a.right, b.right);
}

// In the panel's units: the figures and the line are its direct children.
Box BoxOf(const Vec3& centre, const Vec2& size) {
    return {centre.x - size.x * 0.5f, centre.x + size.x * 0.5f, centre.y - size.y * 0.5f,
            centre.y + size.y * 0.5f};
}

Box FigureBox(const SceneObject& figure) {
    const Vec3 scale = figure.LocalScale();
    return BoxOf(figure.LocalPosition(), {figure.Size().x * scale.x, figure.Size().y * scale.y});
}

// The glyphs as drawn inside the line's rectangle, wrapped to its width where they must be.
Box DrawnLineBox(Renderer& renderer, const TextLabel& line) {
    const SceneObject& o = line.Object();
    return BoxOf(o.LocalPosition(), renderer.MeasureText(line, o.Size().x));
}

struct Shape {
    const char* name;
    int width;
    int height;
};

constexpr Shape kShapes[] = {
    {"9:16", 1080, 1920},
    {"9:21", 1080, 2520},
    {"3:4", 1080, 1440},
    {"phone", 1170, 2532},
};

// One state of the strip: how a level's end brings it about.
struct StripState {
    const char* name;
    std::function<void(GameWorld&)> reach;
};

constexpr int kScore = 47;

void FromHome(GameWorld& world) {
    world.root->menuStatus = "home";
    world.root->cutSceneEvent = false;
    world.Game().isHighScore = false;
}

void FromBattle(GameWorld& world, const bool reachedUnlock) {
    world.root->menuStatus = "battle";
    world.root->cutSceneEvent = reachedUnlock;
    world.root->unlockLevel = kScore + 3;
}

const StripState kStates[] = {
    {"high-score countdown",
     [](GameWorld& world) {
         FromHome(world);
         world.root->curHighScore = kScore + 2;
         world.root->HighScoreNoti();
     }},
    {"unlock countdown",
     [](GameWorld& world) {
         FromBattle(world, false);
         world.root->NewCatNoti();
     }},
    {"new high score",
     [](GameWorld& world) {
         FromHome(world);
         world.root->curHighScore = kScore - 1;
         world.root->HighScoreNoti();
     }},
    {"meeting",
     [](GameWorld& world) {
         FromBattle(world, true);
         world.root->NewCatNoti();
     }},
};

// The panel slides in at one level's end and its sequence runs at the next.
void PlaySequence(GameWorld& world) {
    world.root->MoveNotification();
    world.Run(0.5);
    world.root->MoveNotification();
    world.Run(2.5);
}

// Lowers `smallest` to the smallest gap between a figure and the drawn line over every state;
// each failure names the state, the figure and the line.
void CheckEveryState(GameWorld& world, Renderer& renderer, float& smallest) {
    world.Game().index = kScore;
    for (const StripState& state : kStates) {
        SCOPED_TRACE(state.name);
        world.root->ResetInGameNotification();
        world.root->ChangeInGameNotification();
        state.reach(world);
        PlaySequence(world);
        ASSERT_TRUE(world.root->inGameDesc);
        const TextLabel& line = *world.root->inGameDesc;
        ASSERT_FALSE(line.text.empty());
        const Box drawn = DrawnLineBox(renderer, line);
        ASSERT_GT(drawn.right - drawn.left, 0.0f);
        for (SceneObject* figure : {world.root->inNotiZiDa.Get(), world.root->inNotiTarget.Get()}) {
            ASSERT_NE(figure, nullptr);
            ASSERT_TRUE(figure->ActiveInHierarchy()) << figure->Name();
            const float gap = Gap(FigureBox(*figure), drawn);
            EXPECT_GE(gap, 0.0f) << figure->Name() << " at local x " << figure->LocalPosition().x
                                 << " covers \"" << line.text << "\" drawn from " << drawn.left
                                 << " to " << drawn.right;
            smallest = std::min(smallest, gap);
        }
    }
    world.root->cutSceneEvent = false;
}

class FiguresBesideTheLine : public ::testing::TestWithParam<bool> {};

TEST_P(FiguresBesideTheLine, InEveryStateLanguageAndShape) {
    const bool measuredGlyphs = GetParam();
    test::OffscreenRenderer offscreen;
    struct MeasurerReset {
        ~MeasurerReset() { TextLabel::SetMeasurer({}); }
    } measurerReset;
    if (measuredGlyphs) {
        TextLabel::SetMeasurer([&offscreen](const TextLabel& label) {
            return offscreen.Get().MeasureText(label, 0.0f);
        });
    }
    for (const test::DeviceLocale& device : test::kLocales) {
        const test::LocaleVariable locale(device.locale);
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE(std::string(device.language) + " " + shape.name);
            GameWorld world("Normal", shape.width, shape.height);
            ASSERT_EQ(world.texts->language, device.language);
            world.Boot();
            float smallest = 1000.0f;
            CheckEveryState(world, offscreen.Get(), smallest);
            std::printf("%s %s %s: smallest gap %.1f\n", measuredGlyphs ? "glyphs" : "estimate",
                        device.language, shape.name, smallest);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FiguresBesideTheLine, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& layout) {
                             return std::string(layout.param ? "MeasuredGlyphs" : "Estimate");
                         });

}  // namespace
}  // namespace cc
