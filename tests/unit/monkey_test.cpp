#include <gtest/gtest.h>

#include <random>

#include "core/in_game_manager.hpp"
#include "game_world.hpp"
#include "platform/engine.hpp"
#include "root/stage_table.hpp"

namespace cc {
namespace {

// Random presses, releases, back keys, focus and pause changes all over the screen while a
// stage runs: the game must keep running, never crash, and keep its run state sane.
class MonkeyTest : public ::testing::TestWithParam<StageInfo> {};

TEST_P(MonkeyTest, RandomInputNeverBreaksARun) {
    const std::string stage(GetParam().name);
    test::GameWorld world(stage);
    Application& app = world.app;
    ASSERT_EQ(app.StartStage(stage, "home"), "");
    Engine& engine = app.GetEngine();
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(stage)));
    std::uniform_real_distribution<float> x(0.0f, static_cast<float>(engine.ScreenWidth()));
    std::uniform_real_distribution<float> y(0.0f, static_cast<float>(engine.ScreenHeight()));
    std::uniform_int_distribution<int> action(0, 99);
    bool held = false;
    for (int frame = 0; frame < 3000; ++frame) {
        const int a = action(random);
        if (a < 12) {
            const Vec2 at{x(random), y(random)};
            if (held) {
                engine.QueuePointerUp(at);
            } else {
                engine.QueuePointerDown(at);
            }
            held = !held;
        } else if (a < 14) {
            if (SceneObject* answer = engine.FindWithTag("answer")) {
                const Vec2 at = engine.ScreenPositionOf(*answer);
                engine.QueuePointerDown(at);
                engine.QueuePointerUp(at);
            }
        } else if (a == 14) {
            engine.QueueBackKey();
        } else if (a == 15) {
            app.NotifyFocus(action(random) % 2 == 0);
        } else if (a == 16) {
            app.NotifyPause(action(random) % 2 == 0);
        } else if (a == 17 && frame % 500 == 17) {
            // Leave the run for the menus or restart it, as the panel's buttons would.
            if (engine.InstancesOf("InGameManager").empty()) {
                app.StartStage(stage, "home");
            }
        }
        app.Frame();
        ASSERT_FALSE(app.ExitStatus().has_value()) << "the game stopped at frame " << frame;
        if (const InGameManager* game = InGameManager::inGameManager) {
            ASSERT_GE(game->index, 0);
            ASSERT_LE(game->index, 51);
            ASSERT_LE(game->obj.size(), 50u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStage, MonkeyTest, ::testing::ValuesIn(kStages),
                         [](const auto& stage) { return std::string(stage.param.name); });

}  // namespace
}  // namespace cc
