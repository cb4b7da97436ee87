/*
 * Checks which events AnalyticsManager sends, with which parameters and in which order, and how
 * its status word, run times and totals change. The fixture puts the manager in a scene and points
 * the static run and root managers at inactive objects, whose fields supply the scores, goals and
 * scene name. Tests call the manager directly or queue a pause through the engine, then read what
 * arrived in the sink. The status word decides what a quit or a pause reports, and durations are
 * measured from gameStartTime, which tests move to give a run its length.
 */
#include "economy/analytics_manager.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/game_registration.hpp"
#include "core/in_game_manager.hpp"
#include "platform/analytics.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {
namespace {

using Params = std::vector<AnalyticsParam>;

class AnalyticsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameBehaviours();
        // The first manager to arrive keeps the static instance, so one left over from an earlier
        // test would keep the manager created below from taking its place.
        AnalyticsManager::instance = nullptr;
        const auto object = SceneObject::Create("AnalyticsManager");
        manager = AddBehaviour<AnalyticsManager>(*object);
        engine.AddRoot(scene, object);
        // The run and the root manager as a stage in play has them, on objects left inactive so
        // that their own lifecycle stays out of these tests.
        run = Attach<InGameManager>("InGameManager");
        root = Attach<RootUIManager>("RootUIManager");
        InGameManager::inGameManager = run;
        RootUIManager::rootUIManager = root;
        root->sceneName = "Normal";
    }
    template <class T>
    T* Attach(const std::string& name) {
        const auto holder = SceneObject::Create(name);
        // The object is deactivated before the behaviour is added, so the behaviour never sits on
        // an active object. The returned pointer is for access only; the object itself is handed
        // to the engine as a root.
        holder->SetActive(false);
        T* behaviour = AddBehaviour<T>(*holder);
        engine.AddRoot(scene, holder);
        return behaviour;
    }
    // These static pointers outlive the fixture's members, so they are cleared before the engine
    // goes and the next test cannot follow them to objects of this one.
    void TearDown() override {
        InGameManager::inGameManager = nullptr;
        RootUIManager::rootUIManager = nullptr;
        AnalyticsManager::instance = nullptr;
    }

    std::vector<std::string> EventNames() const {
        std::vector<std::string> names;
        for (const AnalyticsEvent& event : sink.Events()) {
            names.push_back(event.name);
        }
        return names;
    }

    // A run that started `seconds` ago on the device clock.
    void StartRunSecondsAgo(const double seconds) {
        // Moves the start back instead of advancing the clock, so any length can be set in one
        // step. The status word is left alone.
        manager->gameStartTime = AnalyticsManager::Now() - seconds;
    }

    // Members are built in this order and destroyed in reverse, so services and sink are there
    // before the engine and its scenes and outlast them. Keep the engine below both.
    Services services{DeviceMode::Headless};
    Analytics sink;
    Engine engine;
    Scene& scene = engine.CreateScene("LoadingScene");
    InGameManager* run = nullptr;
    RootUIManager* root = nullptr;
    AnalyticsManager* manager = nullptr;
};

TEST_F(AnalyticsManagerTest, EventsCarryTheirParametersInOrderWithTheirTypes) {
    // Six different values, so that two swapped parameters in the AppClosed event would fail the
    // comparison.
    manager->totalPlayDuration = 70;
    manager->totalGamePlayTime = 4;
    manager->totalHintUsage = 3;
    manager->totalReviveUsage = 2;
    manager->totalWatchingHintAds = 1;
    manager->totalWatchingReviveAds = 5;
    // The rows run in order on one manager. The last therefore also shows that the calls before
    // it, TheMostPlayed and AdsFinished among them, leave the totals as set above.
    const struct {
        const char* what;
        std::function<void(AnalyticsManager&)> call;
        const char* event;
        Params params;
    } cases[] = {
        {"tutorial",
         [](AnalyticsManager& m) { m.TutorialOpened("NormalTuto"); },
         "TutorialOpened",
         {{"TutorialName", "NormalTuto"}}},
        {"start",
         [](AnalyticsManager& m) { m.TheMostPlayed("Track"); },
         "TheMostPlayed",
         {{"SceneName", "Track"}}},
        {"pause", [](AnalyticsManager& m) { m.PausePressed(); }, "PausePressed", {}},
        {"resume", [](AnalyticsManager& m) { m.ResumePressed(); }, "ResumePressed", {}},
        {"restart",
         [](AnalyticsManager& m) { m.Restarted("Chaos"); },
         "Restart",
         {{"SceneName", "Chaos"}}},
        {"ads",
         [](AnalyticsManager& m) { m.AdsFinished("ReviveAdsFinished"); },
         "ReviveAdsFinished",
         {}},
        {"closed",
         [](AnalyticsManager& m) { m.WhenAppClosed(); },
         "AppClosed",
         {{"PlayDuration", 70},
          {"PlayTimes", 4},
          {"HintUsage", 3},
          {"ReviveUsage", 2},
          {"WatchHintAds", 1},
          {"WatchReviveAds", 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink.Clear();
        c.call(*manager);
        ASSERT_EQ(sink.Events().size(), 1u);
        EXPECT_EQ(sink.Events()[0].name, c.event);
        EXPECT_EQ(sink.Events()[0].params, c.params);
    }
}

TEST_F(AnalyticsManagerTest, OperationsSetTheGameStatusOrLeaveIt) {
    const struct {
        const char* what;
        std::function<void(AnalyticsManager&)> call;
        const char* status;  // nullptr: unchanged
    } cases[] = {
        {"TheMostPlayed", [](AnalyticsManager& m) { m.TheMostPlayed("Normal"); }, "inGame"},
        {"PausePressed", [](AnalyticsManager& m) { m.PausePressed(); }, "pause"},
        {"ResumePressed", [](AnalyticsManager& m) { m.ResumePressed(); }, "inGame"},
        {"WhenGameOver", [](AnalyticsManager& m) { m.WhenGameOver("Normal"); }, "gameOver"},
        {"WhenRevivePressed", [](AnalyticsManager& m) { m.WhenRevivePressed("Normal"); }, "inGame"},
        {"WhenHintPressed", [](AnalyticsManager& m) { m.WhenHintPressed("Normal"); }, nullptr},
        {"TutorialOpened", [](AnalyticsManager& m) { m.TutorialOpened("TwinsTuto"); }, nullptr},
        {"Restarted", [](AnalyticsManager& m) { m.Restarted("Normal"); }, nullptr},
        {"QuitGame", [](AnalyticsManager& m) { m.QuitGame("Normal"); }, nullptr},
        {"WhenAppClosed", [](AnalyticsManager& m) { m.WhenAppClosed(); }, nullptr},
        {"BounceRate", [](AnalyticsManager& m) { m.BounceRate(); }, nullptr},
        {"AdsFinished", [](AnalyticsManager& m) { m.AdsFinished("HintAdsFinished"); }, nullptr},
    };
    EXPECT_EQ(manager->gameStatus, "menu");
    // One starting word would not be enough. From "pause", PausePressed looks as if it changed
    // nothing; from "tutorial" it must visibly end in "pause". In the same way, a call that should
    // leave the status alone has to keep both words.
    for (const char* before : {"tutorial", "pause"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " from " + before);
            manager->gameStatus = before;
            c.call(*manager);
            EXPECT_EQ(manager->gameStatus, c.status != nullptr ? c.status : before);
        }
    }
}

TEST_F(AnalyticsManagerTest, GameOverLogsThreeEventsAndAddsTheDurationToTheTotal) {
    run->index = 12;
    run->inGameHintUsage = 2;
    run->inGameWatchingHintAds = 1;
    // The events carry whole seconds cut from this value, 59 and not a rounded 60, while
    // gameStayingTime keeps the fraction.
    StartRunSecondsAgo(59.9);

    manager->WhenGameOver("Twins");

    ASSERT_EQ(EventNames(), (std::vector<std::string>{"GameOver", "PlayDuration", "Score"}));
    EXPECT_EQ(sink.Events()[0].params, (Params{{"Score", 12},
                                               {"PlayDuration", 59},
                                               {"HintUsage", 2},
                                               {"WatchHintAds", 1},
                                               {"SceneName", "Twins"}}));
    // In these two events the scene name is the parameter's key and the number its value, unlike
    // GameOver, which has a SceneName parameter.
    EXPECT_EQ(sink.Events()[1].params, (Params{{"Twins", 59}}));
    EXPECT_EQ(sink.Events()[2].params, (Params{{"Twins", 12}}));
    EXPECT_EQ(manager->gamePlayDuration, 59);
    EXPECT_EQ(manager->totalPlayDuration, 59);
    EXPECT_NEAR(manager->gameStayingTime, 59.9, 1e-6);
    EXPECT_NEAR(manager->gameEndTime - manager->gameStartTime, 59.9, 1e-6);
}

TEST_F(AnalyticsManagerTest, DurationsTruncateTheFractionOfTheDeviceClock) {
    // The run starts half-way through a second, so whole-second readings would give 60.
    services.device.AdvanceGameTime(0.5);
    manager->gameStartTime = AnalyticsManager::Now();
    // Starting at half a second, the run ends at 60.4. Cutting both readings first gives 60 - 0 =
    // 60; cutting the difference of 59.9 gives 59.
    services.device.AdvanceGameTime(59.9);
    manager->WhenGameOver("Normal");
    EXPECT_EQ(manager->gamePlayDuration, 59);
}

TEST_F(AnalyticsManagerTest, ALocalClockSetBackDuringARunKeepsItsDuration) {
    manager->gameStartTime = AnalyticsManager::Now();
    services.device.AdvanceGameTime(5.0);
    // The end of daylight saving: the local clock goes back an hour in the middle of the run.
    services.device.MoveClock(-3600);
    services.device.AdvanceGameTime(5.0);
    // Five seconds on each side of the change make 10. A duration taken from the local clock would
    // come out as 10 - 3600 = -3590.
    manager->WhenGameOver("Normal");
    EXPECT_EQ(manager->gamePlayDuration, 10);
    EXPECT_EQ(manager->totalPlayDuration, 10);
}

TEST_F(AnalyticsManagerTest, OnlyGameOversAddUpForTheAppClosedReport) {
    for (const double seconds : {30.0, 40.0}) {
        manager->TheMostPlayed("Normal");
        // Set after TheMostPlayed, so that this start is the one in force when the run ends.
        StartRunSecondsAgo(seconds);
        manager->WhenGameOver("Normal");
    }
    manager->TheMostPlayed("Normal");
    StartRunSecondsAgo(25.0);
    // Quitting measures its own run, 25 seconds, but does not add it: the total stays at 30 + 40 =
    // 70.
    manager->QuitGame("Normal");
    EXPECT_EQ(manager->gamePlayDuration, 25);
    EXPECT_EQ(manager->totalPlayDuration, 70);

    sink.Clear();
    // QuitGame leaves the status at "inGame", and a pause would then report another QuitGame
    // between the two events expected here.
    manager->gameStatus = "menu";
    manager->OnPause(true);
    ASSERT_EQ(EventNames(), (std::vector<std::string>{"AppClosed", "Bounce"}));
    // The value is compared as a 64-bit integer inside AnalyticsValue, so the stored type has to
    // match as well as the number.
    EXPECT_EQ(sink.Events()[0].Find("PlayDuration")->value, AnalyticsValue{std::int64_t{70}});
}

TEST_F(AnalyticsManagerTest, QuitGameReportsOnlyARunInPlayOrPaused) {
    run->index = 7;
    const struct {
        const char* status;
        bool logged;
    } cases[] = {{"inGame", true},    {"pause", true},     {"menu", false},
                 {"gameOver", false}, {"tutorial", false}, {"WatchingAds", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        sink.Clear();
        manager->gameStatus = c.status;
        // A marker that a real end time would not equal. If it survives, QuitGame left the run's
        // times alone for that status and did not just hold back the event.
        manager->gameEndTime = -1.0;
        StartRunSecondsAgo(12.25);
        manager->QuitGame("Double");
        if (c.logged) {
            ASSERT_EQ(sink.Events().size(), 1u);
            EXPECT_EQ(sink.Events()[0].name, "QuitGame");
            EXPECT_EQ(sink.Events()[0].params,
                      (Params{{"Score", 7}, {"PlayDuration", 12}, {"SceneName", "Double"}}));
        } else {
            EXPECT_TRUE(sink.Events().empty());
            EXPECT_EQ(manager->gameEndTime, -1.0);
        }
    }
}

TEST_F(AnalyticsManagerTest, AnUnsetStartTimeCannotOverflowTheDuration) {
    manager->gameStartTime = 0.0;  // never set: no run to measure
    manager->gameStatus = "inGame";
    manager->QuitGame("Normal");
    EXPECT_EQ(manager->gamePlayDuration, 0);
    // A start this far ahead gives a difference of about -1e300 seconds. Converting such a double
    // straight to int is undefined in C++, so it has to be limited first; the test asks only for a
    // negative result.
    manager->gameStartTime = 1e300;
    manager->QuitGame("Normal");
    EXPECT_LT(manager->gamePlayDuration, 0);
    // The running total saturates instead of wrapping round.
    manager->totalPlayDuration = std::numeric_limits<int>::max() - 5;
    // The total has room for 5 more seconds and this run brings 60, so a plain int addition would
    // overflow.
    manager->gameStartTime = AnalyticsManager::Now() - 60.0;
    manager->WhenGameOver("Normal");
    EXPECT_EQ(manager->totalPlayDuration, std::numeric_limits<int>::max());
}

TEST_F(AnalyticsManagerTest, HintsAndRevivesReportHowFarTheScoreIsFromTheGoals) {
    // Each gap is the goal minus the score, but never below 0: a score of 12 against an unlock at
    // 30 leaves 18, and against a high score of 10 leaves 0. With chkUnlock at 1 the cat gap is 0
    // whatever the score, as in the fourth row, where 30 - 12 would give 18.
    const struct {
        int score;
        int highScore;
        int unlockScore;
        int chkUnlock;
        int highScoreGap;
        int newCatGap;
    } cases[] = {
        {12, 10, 30, 0, 0, 18},                         // above the high score
        {5, 10, 30, 0, 5, 25},  {35, 40, 30, 0, 5, 0},  // past the unlock score
        {12, 20, 30, 1, 8, 0},                          // the unlock was earned already
        {0, 0, 5, 0, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("score " + std::to_string(c.score));
        sink.Clear();
        // The counters of the run start again for each row and must end at 1. The manager's totals
        // are not reset, so after five rows they stand at 5.
        run->inGameReviveUsage = 0;
        run->inGameHintUsage = 0;
        run->index = c.score;
        run->chkUnlock = c.chkUnlock;
        root->curHighScore = c.highScore;
        root->unlockLevel = c.unlockScore;

        manager->WhenRevivePressed("Track");
        manager->WhenHintPressed("Track");

        ASSERT_EQ(EventNames(), (std::vector<std::string>{"Revive", "Hint"}));
        EXPECT_EQ(sink.Events()[0].params, (Params{{"SceneName", "Track"},
                                                   {"Score", c.score},
                                                   {"HighScoreRelated", c.highScoreGap},
                                                   {"NewCatRelated", c.newCatGap}}));
        // The hint event holds the same two gaps as the revive event, but under other keys and
        // with the score last. Parameters are compared in order, so the two lists cannot share one
        // expectation.
        EXPECT_EQ(sink.Events()[1].params, (Params{{"SceneName", "Track"},
                                                   {"HighScore", c.highScoreGap},
                                                   {"NewCat", c.newCatGap},
                                                   {"Score", c.score}}));
        EXPECT_EQ(run->inGameReviveUsage, 1);
        EXPECT_EQ(run->inGameHintUsage, 1);
    }
    EXPECT_EQ(manager->totalReviveUsage, 5);
    EXPECT_EQ(manager->totalHintUsage, 5);
}

TEST_F(AnalyticsManagerTest, ApplicationPauseReportsBySituation) {
    // AppClosed comes first and Bounce last, with QuitGame between them only for a run in play or
    // paused. While an advert is being watched the pause reports nothing, as the player has not
    // left the game.
    const struct {
        const char* status;
        std::vector<std::string> events;
    } cases[] = {
        {"menu", {"AppClosed", "Bounce"}},
        {"inGame", {"AppClosed", "QuitGame", "Bounce"}},
        {"pause", {"AppClosed", "QuitGame", "Bounce"}},
        {"gameOver", {"AppClosed", "Bounce"}},
        {"tutorial", {"AppClosed", "Bounce"}},
        {"WatchingAds", {}},
    };
    // A pause passes no scene name, so the QuitGame it causes takes the name from the root
    // manager. This value differs from the fixture's "Normal" to show that.
    root->sceneName = "FlipVertical";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        sink.Clear();
        manager->gameStatus = c.status;
        engine.QueuePause(true);
        engine.Frame(1.0f / 60.0f);
        // The resume goes through the same queue and needs its own frame. The names are compared
        // after both, so resuming must add no event.
        engine.QueuePause(false);
        engine.Frame(1.0f / 60.0f);
        EXPECT_EQ(EventNames(), c.events);
        // The "WatchingAds" row has no events, and back() on an empty vector is undefined, so that
        // row gets a null pointer and skips the check.
        if (const AnalyticsEvent* bounce =
                sink.Events().empty() ? nullptr : &sink.Events().back()) {
            EXPECT_EQ(bounce->params, (Params{{"BounceScreen", c.status}}));
        }
        if (sink.Count("QuitGame") == 1) {
            // Only SceneName is asked for here; the event's score and duration are checked in the
            // QuitGame test.
            EXPECT_TRUE(sink.Has("QuitGame", {{"SceneName", "FlipVertical"}}));
        }
    }
}

TEST_F(AnalyticsManagerTest, TheFirstManagerStaysAndOutlivesItsScene) {
    const auto other = SceneObject::Create("SecondAnalytics");
    AnalyticsManager* second = AddBehaviour<AnalyticsManager>(*other);
    engine.AddRoot(scene, other);
    EXPECT_EQ(AnalyticsManager::instance, manager);

    // The unload is asynchronous, so a few frames are run before looking at the result. The
    // manager was a root of this very scene, and its object must still be alive afterwards.
    engine.UnloadSceneAsync("LoadingScene");
    for (int i = 0; i < 3; ++i) {
        engine.Frame(1.0f / 60.0f);
    }
    EXPECT_EQ(AnalyticsManager::instance, manager);
    EXPECT_FALSE(manager->Object().IsDestroyed());
    // Only the pointer values are compared. The second manager is not read, because nothing here
    // establishes that its object outlived the scene.
    EXPECT_NE(second, manager);
}

}  // namespace
}  // namespace cc
