/*
 * Throws random input at the game at two levels and checks that it holds up. The parameterised
 * test queues input straight into the engine for each stage and inspects the run state after every
 * frame. The fixture tests call RunMonkey, break the game on purpose through its after-event hook
 * or its starting store, and feed the replay files it writes back through RunScenarioFile. A last
 * test covers the command-line options that lead to the same mode.
 */
#include "app/monkey.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/scenario_runner.hpp"
#include "core/in_game_manager.hpp"
#include "game_world.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "root/root_ui_manager.hpp"
#include "root/stage_table.hpp"
#include "temp_folder.hpp"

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
    // Seeding from the stage name gives each stage its own sequence without using the clock. The
    // exact input still depends on the standard library's string hash and distributions.
    std::mt19937 random(static_cast<unsigned>(std::hash<std::string>{}(stage)));
    std::uniform_real_distribution<float> x(0.0f, static_cast<float>(engine.ScreenWidth()));
    std::uniform_real_distribution<float> y(0.0f, static_cast<float>(engine.ScreenHeight()));
    std::uniform_int_distribution<int> action(0, 99);
    bool held = false;
    for (int frame = 0; frame < 3000; ++frame) {
        // One draw from 0 to 99 picks the action: 12 values press or release, 2 tap the answer,
        // and 14, 15 and 16 send back, focus and pause. Most of the rest queue nothing, so the
        // stage also gets frames to itself.
        const int a = action(random);
        if (a < 12) {
            const Vec2 at{x(random), y(random)};
            // Alternates press and release at separate random points, so a pointer can stay down
            // for many frames and come up far from where it went down.
            if (held) {
                engine.QueuePointerUp(at);
            } else {
                engine.QueuePointerDown(at);
            }
            held = !held;
        } else if (a < 14) {
            // Random points seldom hit the answer, so this taps it directly to move the stage on.
            // The lookup gives null when no object carries the tag.
            if (SceneObject* answer = engine.FindWithTag("answer")) {
                const Vec2 at = engine.ScreenPositionOf(*answer);
                engine.QueuePointerDown(at);
                engine.QueuePointerUp(at);
            }
        } else if (a == 14) {
            engine.QueueBackKey();
        } else if (a == 15) {
            // The extra draw picks gained or lost, and it also advances the generator, so adding
            // or removing one changes all later input.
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
        // An exit status would mean the game had ended itself, which no input here may cause, the
        // back key included.
        ASSERT_FALSE(app.ExitStatus().has_value()) << "the game stopped at frame " << frame;
        // The pointer is null while no stage runs, and then there is no run state to check.
        if (const InGameManager* game = InGameManager::inGameManager) {
            ASSERT_GE(game->index, 0);
            ASSERT_LE(game->index, 51);
            ASSERT_LE(game->obj.size(), 50u);
        }
    }
}

// The stage name becomes part of the test name, so GoogleTest requires each one to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(EveryStage, MonkeyTest, ::testing::ValuesIn(kStages),
                         [](const auto& stage) { return std::string(stage.param.name); });

// The command-line monkey (app/monkey.hpp): its replays and its checks.
class MonkeyRunTest : public ::testing::Test {
protected:
    BootConfig HeadlessConfig() const {
        BootConfig config = BootConfig::Defaults();
        config.headless = true;
        config.dataDir = dataDir_;
        return config;
    }
    // The fixed seed makes runs with the same settings repeatable. The replay name is placed in
    // the test's own data folder, and a broken check derives its file name from it.
    MonkeySettings Settings(long events, const std::string& replay) const {
        MonkeySettings settings;
        settings.events = events;
        settings.seed = 21;
        settings.base = HeadlessConfig();
        settings.replayFile = dataDir_ / replay;
        return settings;
    }

    test::InstalledGame game_;
    test::TempFolder folder_;
    // Must stay below folder_: members are initialised in declaration order, and this one binds to
    // what folder_.Path() returns.
    const std::filesystem::path& dataDir_ = folder_.Path();
};

TEST_F(MonkeyRunTest, AReplayOfARunReachesTheSameStoredState) {
    MonkeySettings settings = Settings(1000, "whole.scn");
    // Keeps the replay even though no check breaks, since the second half of the test has to run
    // it.
    settings.keepReplay = true;
    settings.endWithStateChecks = true;
    // Stages start from the menus only: one started over a running stage breaks a check.
    settings.stageOverStage = false;
    std::ostringstream out;
    const MonkeyOutcome outcome = RunMonkey(settings, out);
    ASSERT_TRUE(outcome.held) << out.str();
    EXPECT_EQ(outcome.eventsRun, 1000);
    EXPECT_GT(outcome.frames, 1000);
    // A missing action name makes at() throw, so renaming the action fails the test instead of
    // reading as zero.
    EXPECT_GT(outcome.counts.at("start-stage"), 0);
    EXPECT_GT(outcome.deepestLevel, 0);
    EXPECT_NE(out.str().find("every check held"), std::string::npos) << out.str();

    std::ostringstream replayed;
    // The settings are defaults, so the starting values and the events have to come from the
    // replay file itself.
    const FileOutcome replay =
        RunScenarioFile(settings.replayFile.string(), ScenarioSettings{}, replayed);
    EXPECT_EQ(replay.status, 0) << replayed.str();
    EXPECT_GT(replay.checksPassed, 50) << "the replay checks the whole store";
}

// Starts Normal as the menus do whenever no stage runs.
void KeepAStageRunning(Application& app) {
    // Without the second condition a stage could be started before the menus exist. The manager
    // may still be null afterwards, so callers look it up again before using it.
    if (InGameManager::inGameManager == nullptr && RootUIManager::rootUIManager != nullptr) {
        app.StartStage("Normal", "home");
    }
}

std::string LastLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
        // Copied on each successful read because the final, failing getline can clear its string.
        // A missing or empty file gives an empty result.
        last = line;
    }
    return last;
}

TEST_F(MonkeyRunTest, EveryCheckStopsTheRunWithItsEventAndAReplayThatFails) {
    // Each case pairs one way of breaking the game with the message it must cause and the start of
    // the replay's last line. The first case has an empty breakGame because its preset store value
    // is already the fault.
    const struct {
        const char* name;
        // Runs after every event with that event's number, so a break is applied again if the game
        // undoes it.
        std::function<void(Application&, long)> breakGame;
        std::vector<StorePreset> store;
        const char* violation;
        // The replay's last line: the check as the grammar states it, else a comment.
        const char* lastLine;
    } cases[] = {
        {"a negative count",
         {},
         {{"Hint", -2}},
         "the stored count \"Hint\" is -2",
         "expect store Hint >= 0"},
        {"two answers",
         [](Application& app, long) {
             KeepAStageRunning(app);
             // Needs at least two objects to tag, and does nothing until a started stage has made
             // them.
             if (InGameManager* game = InGameManager::inGameManager; game && game->obj.size() > 1) {
                 for (size_t i = 0; i < 2; ++i) {
                     game->obj[i]->SetActive(true);
                     game->obj[i]->SetTag("answer");
                 }
             }
         },
         {},
         "2 active objects are tagged \"answer\" in Normal",
         "expect tag-count answer <= 1"},
        {"a panel left half way",
         [](Application&, long) {
             if (RootUIManager* root = RootUIManager::rootUIManager; root && root->gamePanel) {
                 // Setting the position after every event overrides any movement of the panel, so
                 // it is seen at rest at 900, far outside the 0±0.5 that the replay expects.
                 root->gamePanel->SetLocalPosition({0.0f, 900.0f, 0.0f});
             }
         },
         {},
         "the game panel stands still at local y 900",
         "expect prop field:RootUIManager.gamePanel local-y == 0±0.5"},
        {"nothing left to tap",
         [](Application& app, long) {
             KeepAStageRunning(app);
             std::vector<SceneObject*> stack;
             for (const auto& scene : app.GetEngine().Scenes()) {
                 for (const auto& root : scene->Roots()) {
                     stack.push_back(root.get());
                 }
             }
             // Walks every scene's object tree with an explicit stack, switching off both buttons
             // and hit areas, since either could take a tap. The walk is repeated after each event
             // to catch objects created since.
             while (!stack.empty()) {
                 SceneObject* object = stack.back();
                 stack.pop_back();
                 if (ButtonControl* button = object->Get<ButtonControl>()) {
                     button->interactable = false;
                 }
                 if (HitArea* area = object->Get<HitArea>()) {
                     area->enabled = false;
                 }
                 for (const auto& child : object->Children()) {
                     stack.push_back(child.get());
                 }
             }
         },
         {},
         "nothing on screen took a tap",
         "# event"},
        {"a leak of objects",
         [](Application& app, long event) {
             // Leaks once, at event 3, with enough objects to pass the bound in one go, so the
             // replay's last line can name that exact event.
             if (event == 3) {
                 for (int i = 0; i < 20001; ++i) {
                     app.GetEngine().CreateObject("leak");
                 }
             }
         },
         {},
         "live objects, above the bound",
         "# event 3 (above) broke a check"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 3000 events is only an upper limit; the run should stop at the first broken check.
        MonkeySettings settings = Settings(3000, "broken.scn");
        settings.base.store = c.store;
        settings.afterEvent = c.breakGame;
        settings.stageOverStage = false;
        std::ostringstream out;
        const MonkeyOutcome outcome = RunMonkey(settings, out);
        ASSERT_FALSE(outcome.held) << out.str();
        EXPECT_NE(outcome.violation.find(c.violation), std::string::npos) << outcome.violation;
        ASSERT_EQ(outcome.findings.size(), 1u);
        // The kept file carries the event number: a break at event 7 turns broken.scn into
        // broken-event7.scn, and nothing is left under the plain name.
        const std::filesystem::path kept = outcome.findings[0].replayFile;
        EXPECT_EQ(kept.filename().string(),
                  "broken-event" + std::to_string(outcome.failedEvent) + ".scn");
        const std::string report = out.str();
        EXPECT_NE(report.find("monkey: seed 21, event " + std::to_string(outcome.failedEvent)),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find(kept.string()), std::string::npos) << report;
        EXPECT_FALSE(std::filesystem::exists(settings.replayFile));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It lets "# event" match whatever number follows.
        EXPECT_EQ(LastLine(kept).rfind(c.lastLine, 0), 0u) << LastLine(kept);
    }
}

// A set-up value that breaks a check is in the replay too, so the replay fails on that check.
TEST_F(MonkeyRunTest, AReplayFailsOnTheCheckTheRunBroke) {
    MonkeySettings settings = Settings(50, "negative.scn");
    settings.base.store = {{"Hint", -2}};
    std::ostringstream out;
    const MonkeyOutcome outcome = RunMonkey(settings, out);
    // The bad value is there from the start, so the check after the first event must catch it;
    // events count from 1.
    ASSERT_EQ(outcome.failedEvent, 1) << out.str();
    std::ostringstream replayed;
    const FileOutcome replay =
        RunScenarioFile(outcome.findings.at(0).replayFile.string(), ScenarioSettings{}, replayed);
    EXPECT_EQ(replay.status, 1);
    EXPECT_NE(replayed.str().find("expected store Hint >= 0, got -2"), std::string::npos)
        << replayed.str();
}

TEST_F(MonkeyRunTest, GoingOnAfterABrokenCheckKeepsEachReplay) {
    MonkeySettings settings = Settings(30, "going.scn");
    settings.keepGoing = true;
    settings.afterEvent = [](Application& app, long event) {
        // True for events 5, 15 and 25 out of 30.
        if (event % 10 == 5) {
            app.Store().SetInt("PlayTimes", -1);
        }
    };
    std::ostringstream out;
    const MonkeyOutcome outcome = RunMonkey(settings, out);
    EXPECT_FALSE(outcome.held);
    EXPECT_EQ(outcome.eventsRun, 30);
    // Exactly three findings also means that the value spoilt at event 5 is not reported again for
    // events 6 to 14.
    ASSERT_EQ(outcome.findings.size(), 3u) << out.str();
    for (size_t i = 0; i < outcome.findings.size(); ++i) {
        // Index 0 gives event 5, index 1 gives 15 and index 2 gives 25, so the findings must be in
        // event order.
        EXPECT_EQ(outcome.findings[i].event, static_cast<long>(10 * i + 5));
        EXPECT_TRUE(std::filesystem::exists(outcome.findings[i].replayFile));
    }
    EXPECT_NE(out.str().find("3 broke a check"), std::string::npos) << out.str();
}

TEST(MonkeyOptions, TheCommandLineTakesEventsASeedAndGoingOn) {
    const OptionsParse parsed =
        ParseOptions({"--headless", "--monkey", "100", "--seed", "3", "--keep-going"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.options.mode, Options::Mode::Monkey);
    EXPECT_EQ(parsed.options.monkeyEvents, 100);
    EXPECT_EQ(parsed.options.seed, 3u);
    EXPECT_TRUE(parsed.options.monkeyKeepGoing);
    // Each refused command line is matched on part of its error, so the wording around that part
    // can change. The cases cover zero, non-numeric and absent counts, then options that lack or
    // clash with another.
    const struct {
        std::vector<std::string> args;
        const char* error;
    } refused[] = {
        {{"--headless", "--monkey", "0"}, "--monkey needs a whole number"},
        {{"--headless", "--monkey", "many"}, "--monkey needs a whole number"},
        {{"--headless", "--monkey"}, "--monkey needs"},
        {{"--monkey", "10"}, "add --headless"},
        {{"--headless", "--monkey", "10", "--autoplay", "Normal"}, "cannot be combined"},
        {{"--headless", "--scenario", "a.scn", "--keep-going"}, "--keep-going goes with --monkey"},
    };
    for (const auto& c : refused) {
        const OptionsParse bad = ParseOptions(c.args);
        EXPECT_NE(bad.error.find(c.error), std::string::npos) << bad.error;
    }
}

}  // namespace
}  // namespace cc
