/*
 * Turns game events into analytics records and keeps the counters and status text that go with
 * them. The event methods read the score and the current run when called, log them, and some then
 * move gameStatus on. That status decides what a later pause reports: quitting is logged only from
 * "inGame" or "pause", and the bounce record carries the status itself. Run times are measured
 * from gameStartTime when a run ends or is quit, while the totals build up across runs.
 */
#include "economy/analytics_manager.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "core/in_game_manager.hpp"
#include "platform/analytics.hpp"
#include "platform/engine.hpp"
#include "platform/math.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {

// Set by the first object created and cleared only when that same object is destroyed.
AnalyticsManager* AnalyticsManager::instance = nullptr;

AnalyticsManager* Reports() {
    return Live(AnalyticsManager::instance);
}

namespace {

int NonNegative(const int value) {
    return std::max(value, 0);
}

// How far the score is below the stage's high score.
int HighScoreGap() {
    const RootUIManager* root = Root();
    // A high score of 120 against a score of 90 gives 30; a score of 150 gives 0, as does having
    // no root.
    return root != nullptr ? NonNegative(root->curHighScore - StageScore()) : 0;
}

// How far the score is below the unlock score, while the unlock is still to be earned.
int NewCatGap() {
    const RootUIManager* root = Root();
    const InGameManager* run = StageRun();
    // A missing run doesn't count as unlocked, so the gap is still worked out from the score.
    if (root == nullptr || (run != nullptr && run->chkUnlock == 1)) {
        return 0;
    }
    return NonNegative(root->unlockLevel - StageScore());
}

// Truncates toward zero; a span beyond the int range (a run that never recorded its start)
// is held at the range's ends instead of overflowing.
int WholeSeconds(const double seconds) {
    // Needed before the clamp, which lets NaN through, and converting NaN to int is undefined.
    if (std::isnan(seconds)) {
        return 0;
    }
    constexpr double kLow = std::numeric_limits<int>::min();
    constexpr double kHigh = std::numeric_limits<int>::max();
    // Both ends of the int range are exact as doubles, so the clamped value always fits the cast.
    // 63.9 becomes 63 and -3.7 becomes -3.
    return static_cast<int>(std::trunc(std::clamp(seconds, kLow, kHigh)));
}

void Log(std::string name, std::vector<AnalyticsParam> params = {}) {
    Analytics::Current().Log(std::move(name), std::move(params));
}

}  // namespace

void AnalyticsManager::OnCreate() {
    // A later duplicate leaves the first instance in place and isn't kept alive.
    if (instance != nullptr) {
        return;
    }
    instance = this;
    if (Engine* engine = Engine::CurrentOrNull()) {
        engine->KeepAlive(Object());
    }
}

void AnalyticsManager::OnDestroy() {
    // Without this test, destroying a duplicate would clear the pointer to the instance in use.
    if (instance == this) {
        instance = nullptr;
    }
}

void AnalyticsManager::OnPause(const bool paused) {
    // Resuming reports nothing, and neither does a pause while an ad is being watched.
    if (!paused || gameStatus == "WatchingAds") {
        return;
    }
    // The closing totals and the bounce go out on every pause that gets this far, while QuitGame
    // filters by status itself. The status isn't changed here, so pausing again sends the records
    // again.
    WhenAppClosed();
    QuitGame(StageName());
    BounceRate();
}

double AnalyticsManager::Now() {
    return Services::Current().device.MonotonicSeconds();
}

void AnalyticsManager::MeasureRun() {
    gameEndTime = Now();
    // A run whose start was never recorded has no duration to report.
    gameStayingTime = gameStartTime > 0.0 ? gameEndTime - gameStartTime : 0.0;
    gamePlayDuration = WholeSeconds(gameStayingTime);
}

void AnalyticsManager::TutorialOpened(const std::string& tutorialName) {
    Log("TutorialOpened", {{"TutorialName", tutorialName}});
}

void AnalyticsManager::TheMostPlayed(const std::string& sceneName) {
    Log("TheMostPlayed", {{"SceneName", sceneName}});
    // Marks a run as under way, which lets QuitGame report it if the app is paused.
    gameStatus = "inGame";
}

void AnalyticsManager::PausePressed() {
    Log("PausePressed");
    gameStatus = "pause";
}

void AnalyticsManager::ResumePressed() {
    Log("ResumePressed");
    gameStatus = "inGame";
}

void AnalyticsManager::WhenGameOver(const std::string& sceneName) {
    // Must run before the addition below, which uses the gamePlayDuration it sets.
    MeasureRun();
    totalPlayDuration = SaturatingAdd(totalPlayDuration, gamePlayDuration);
    // From here on QuitGame stays silent, so a pause on the game-over screen doesn't report this
    // run as quit too.
    gameStatus = "gameOver";

    const InGameManager* run = StageRun();
    const int score = StageScore();
    Log("GameOver", {{"Score", score},
                     {"PlayDuration", gamePlayDuration},
                     {"HintUsage", run != nullptr ? run->inGameHintUsage : 0},
                     {"WatchHintAds", run != nullptr ? run->inGameWatchingHintAds : 0},
                     {"SceneName", sceneName}});
    // Here the scene name is the parameter's key and not its value as in "GameOver", so each stage
    // gets a parameter of its own.
    Log("PlayDuration", {{sceneName, gamePlayDuration}});
    Log("Score", {{sceneName, score}});
}

void AnalyticsManager::WhenRevivePressed(const std::string& sceneName) {
    Log("Revive", {{"SceneName", sceneName},
                   {"Score", StageScore()},
                   {"HighScoreRelated", HighScoreGap()},
                   {"NewCatRelated", NewCatGap()}});
    // Puts the run back in play after "gameOver", so leaving it is reported as quitting again.
    gameStatus = "inGame";
    if (InGameManager* run = StageRun()) {
        ++run->inGameReviveUsage;
    }
    totalReviveUsage = SaturatingAdd(totalReviveUsage, 1);
}

void AnalyticsManager::WhenHintPressed(const std::string& sceneName) {
    // "HighScore" and "NewCat" hold the distances still to go, not the scores themselves; the
    // revive event sends the same two values under other keys.
    Log("Hint", {{"SceneName", sceneName},
                 {"HighScore", HighScoreGap()},
                 {"NewCat", NewCatGap()},
                 {"Score", StageScore()}});
    // The run's own count needs a live run, but the total below goes up even without one.
    if (InGameManager* run = StageRun()) {
        ++run->inGameHintUsage;
    }
    totalHintUsage = SaturatingAdd(totalHintUsage, 1);
}

void AnalyticsManager::Restarted(const std::string& sceneName) {
    Log("Restart", {{"SceneName", sceneName}});
}

void AnalyticsManager::QuitGame(const std::string& sceneName) {
    if (gameStatus != "inGame" && gameStatus != "pause") {
        return;
    }
    // Refreshes the run's duration for this record only; totalPlayDuration isn't touched, so a run
    // that was quit adds nothing to the total.
    MeasureRun();
    Log("QuitGame",
        {{"Score", StageScore()}, {"PlayDuration", gamePlayDuration}, {"SceneName", sceneName}});
}

void AnalyticsManager::WhenAppClosed() {
    // Sends the totals as they stand, without resetting them. The play time covers runs that
    // reached game over, not the one in progress.
    Log("AppClosed", {{"PlayDuration", totalPlayDuration},
                      {"PlayTimes", totalGamePlayTime},
                      {"HintUsage", totalHintUsage},
                      {"ReviveUsage", totalReviveUsage},
                      {"WatchHintAds", totalWatchingHintAds},
                      {"WatchReviveAds", totalWatchingReviveAds}});
}

void AnalyticsManager::BounceRate() {
    Log("Bounce", {{"BounceScreen", gameStatus}});
}

void AnalyticsManager::AdsFinished(const std::string& type) {
    // The type is itself the event name, so each kind of ad is logged as its own event with no
    // parameters.
    Log(type);
}

void RegisterAnalyticsManager(BehaviourRegistry& registry) {
    registry.Register<AnalyticsManager>("AnalyticsManager")
        .Field("totalPlayDuration", &AnalyticsManager::totalPlayDuration)
        .Field("gamePlayDuration", &AnalyticsManager::gamePlayDuration)
        .Field("totalGamePlayTime", &AnalyticsManager::totalGamePlayTime)
        .Field("totalReviveUsage", &AnalyticsManager::totalReviveUsage)
        .Field("totalHintUsage", &AnalyticsManager::totalHintUsage)
        .Field("totalWatchingHintAds", &AnalyticsManager::totalWatchingHintAds)
        .Field("totalWatchingReviveAds", &AnalyticsManager::totalWatchingReviveAds)
        .Field("gameStatus", &AnalyticsManager::gameStatus)
        .Read("gameStartTime", [](const AnalyticsManager& a) { return a.gameStartTime; })
        .Read("gameEndTime", [](const AnalyticsManager& a) { return a.gameEndTime; })
        .Read("gameStayingTime", [](const AnalyticsManager& a) { return a.gameStayingTime; })
        .Operation("TutorialOpened", &AnalyticsManager::TutorialOpened)
        .Operation("TheMostPlayed", &AnalyticsManager::TheMostPlayed)
        .Operation("PausePressed", &AnalyticsManager::PausePressed)
        .Operation("ResumePressed", &AnalyticsManager::ResumePressed)
        .Operation("WhenGameOver", &AnalyticsManager::WhenGameOver)
        .Operation("WhenRevivePressed", &AnalyticsManager::WhenRevivePressed)
        .Operation("WhenHintPressed", &AnalyticsManager::WhenHintPressed)
        .Operation("Restarted", &AnalyticsManager::Restarted)
        .Operation("QuitGame", &AnalyticsManager::QuitGame)
        .Operation("WhenAppClosed", &AnalyticsManager::WhenAppClosed)
        .Operation("BounceRate", &AnalyticsManager::BounceRate)
        .Operation("AdsFinished", &AnalyticsManager::AdsFinished);
}

}  // namespace cc
