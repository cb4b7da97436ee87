#pragma once

#include <string>

#include "platform/behaviour.hpp"

namespace cc {

class BehaviourRegistry;

// Reports how the game is played and keeps the coarse screen status. One instance for the
// whole application; nothing of it is saved.
class AnalyticsManager : public BehaviourOf<AnalyticsManager> {
public:
    static AnalyticsManager* instance;

    // Local clock readings, in seconds (fractions kept so that durations truncate correctly).
    double gameStartTime = 0.0;
    double gameEndTime = 0.0;
    double gameStayingTime = 0.0;
    int totalPlayDuration = 0;
    int gamePlayDuration = 0;
    int totalGamePlayTime = 0;
    int totalReviveUsage = 0;
    int totalHintUsage = 0;
    int totalWatchingHintAds = 0;
    int totalWatchingReviveAds = 0;
    std::string gameStatus = "menu";

    void OnCreate() override;
    void OnDestroy() override;
    void OnPause(bool paused) override;

    void TutorialOpened(const std::string& tutorialName);
    void TheMostPlayed(const std::string& sceneName);
    void PausePressed();
    void ResumePressed();
    void WhenGameOver(const std::string& sceneName);
    void WhenRevivePressed(const std::string& sceneName);
    void WhenHintPressed(const std::string& sceneName);
    void Restarted(const std::string& sceneName);
    void QuitGame(const std::string& sceneName);
    void WhenAppClosed();
    void BounceRate();
    void AdsFinished(const std::string& type);

    // The local clock now, in seconds.
    static double Now();

private:
    // gameEndTime, gameStayingTime and gamePlayDuration for a run that ends now.
    void MeasureRun();
};

void RegisterAnalyticsManager(BehaviourRegistry& registry);

}  // namespace cc
