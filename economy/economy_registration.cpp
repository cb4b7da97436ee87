/*
 * Publishes the analytics manager under text names in the behaviour registry: its counters and
 * status as fields, its times as read functions and its report methods as operations. Register
 * introduces the type here, whereas the RootUIManager parts of the economy code add to theirs with
 * Extend. The names are plain strings kept equal to the members by hand, so renaming a member does
 * not rename its entry.
 */
#include "economy/analytics_manager.hpp"
#include "platform/registry.hpp"
#include "root/game_registration.hpp"

namespace cc {

// The three times are bound through lambdas that return a value from a const manager, so these
// entries give no way to write them. The counters and gameStatus are bound by member pointer
// instead.
void RegisterEconomyBehaviours(BehaviourRegistry& registry) {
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
