// Rewarded videos of the two advert networks: the first pays hints and revives in a stage, the
// second pays both at home and locks the reward button for its cool-down.
#include <array>
#include <string>

#include "core/in_game_manager.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "platform/adverts.hpp"
#include "platform/math.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// The amount goes to each item, so one video at home pays five hints and five revives.
constexpr int kItemsPerHomeVideo = 5;

// What a finished video of the first network pays, by the button that asked for it.
struct VideoReward {
    // This is compared with the root manager's btnName, so it must match the text that Hint or
    // Revive sets there.
    const char* btnName;
    int RootUIManager::*count;
    int amount;
    const char* countKey;
    Ref<ButtonControl> RootUIManager::*button;
    void (RootUIManager::*showCount)();
    const char* reportType;
    int InGameManager::*runCounter;
    int AnalyticsManager::*totalCounter;
    // This must be one of the types in the usage counter table; CountHintRevive adds nothing for
    // another text.
    const char* usageType;
};

constexpr std::array<VideoReward, 2> kVideoRewards{{
    {"Hint", &RootUIManager::hintCount, 3, "Hint", &RootUIManager::hintBtn,
     &RootUIManager::ShowHintCount, "HintAdsFinished", &InGameManager::inGameWatchingHintAds,
     &AnalyticsManager::totalWatchingHintAds, "watchHintAds"},
    {"Revive", &RootUIManager::reviveCount, 2, "Revive", &RootUIManager::reviveBtn,
     &RootUIManager::ShowReviveCount, "ReviveAdsFinished", &InGameManager::inGameWatchingReviveAds,
     &AnalyticsManager::totalWatchingReviveAds, "watchReviveAds"},
}};

RewardedVideoAd& FirstNetwork() {
    return Adverts::Current().First();
}

RewardedPlacements& SecondNetwork() {
    return Adverts::Current().Second();
}

// Without an analytics manager the status is dropped here and read back as empty by GameStatus.
void SetGameStatus(const std::string& status) {
    if (AnalyticsManager* reports = Reports()) {
        reports->gameStatus = status;
    }
}

std::string GameStatus() {
    const AnalyticsManager* reports = Reports();
    return reports != nullptr ? reports->gameStatus : std::string();
}

}  // namespace

void RootUIManager::RequestRewardedVideo() {
    RewardedVideoAd& video = FirstNetwork();
    video.Request(Services::Current().config.firstNetworkAdUnitId);
    // The root manager is the video's only listener; each launch listens afresh.
    video.ClearHandlers();
    // Both handlers look the root manager up when they are called instead of capturing this one,
    // so an event that arrives after it has gone does nothing.
    video.OnRewarded([](const AdReward&) {
        if (RootUIManager* root = Root()) {
            root->HandleVideoRewarded();
        }
    });
    video.OnClosed([] {
        if (RootUIManager* root = Root()) {
            root->HandleVideoClosed();
        }
    });
}

void RootUIManager::InitialiseSecondAdNetwork() {
    const Services& services = Services::Current();
    SecondNetwork().Initialize(services.config.SecondNetworkGameId(services.device.GetPlatform()));
}

void RootUIManager::ReloadRewardAds() {
    FirstNetwork().Request(Services::Current().config.firstNetworkAdUnitId);
}

// If no video is loaded, the press only asks for one and leaves the status unchanged; it does not
// wait to show it.
void RootUIManager::ShowRewardVideo() {
    RewardedVideoAd& video = FirstNetwork();
    if (!video.IsLoaded()) {
        ReloadRewardAds();
        return;
    }
    video.Show();
    SetGameStatus("WatchingAds");
}

// The reward follows the last button pressed: after "Hint" a count of 0 becomes 3, after "Revive"
// it becomes 2. Another name pays nothing and only the reload check runs.
void RootUIManager::HandleVideoRewarded() {
    for (const VideoReward& reward : kVideoRewards) {
        if (btnName != reward.btnName) {
            continue;
        }
        int& count = this->*reward.count;
        // The sum stops at the limit of the integer, so a huge count cannot wrap round to a
        // negative one.
        count = SaturatingAdd(count, reward.amount);
        // The new count is saved before the button, labels and reports are dealt with, so closing
        // the game in between does not lose what was earned.
        Store().SetInt(reward.countKey, count);
        Store().Save();
        if (ButtonControl* button = (this->*reward.button).Get()) {
            button->interactable = true;
        }
        (this->*reward.showCount)();
        if (AnalyticsManager* reports = Reports()) {
            reports->AdsFinished(reward.reportType);
            int& total = reports->*reward.totalCounter;
            total = SaturatingAdd(total, 1);
        }
        if (InGameManager* run = StageRun()) {
            // A video is counted three ways: for the current run if there is one, in the analytics
            // total, and in the stored usage counter.
            ++(run->*reward.runCounter);
        }
        CountHintRevive(reward.usageType);
    }
    if (!FirstNetwork().IsLoaded()) {
        ReloadRewardAds();
    }
}

// This depends on the button and not on whether the video paid, so a video closed early also sets
// a timed stage going again.
void RootUIManager::HandleVideoClosed() {
    if (btnName == "Hint" && CurrentStage().Timed()) {
        if (Timer* timer = timerControl.Get()) {
            timer->setTimer = true;
            timer->timerAnimation.Play();
            if (AudioChannel* ticking = timer->timeTicking.Get()) {
                ticking->Play();
            }
        }
    }
    // A hint is asked for during play, so the run goes on; for another button the status returns
    // to the game-over state.
    SetGameStatus(btnName == "Hint" ? "inGame" : "gameOver");
    if (!FirstNetwork().IsLoaded()) {
        ReloadRewardAds();
    }
}

void RootUIManager::ShowRewardedAd() {
    PlaySound(sound::kButtonPress);
    // The old status is read before it is overwritten, so that it can be put back when no video is
    // ready.
    const std::string statusBefore = GameStatus();
    SetGameStatus("WatchingAds");
    RewardedPlacements& placements = SecondNetwork();
    if (!placements.IsReady(Adverts::kRewardedPlacement)) {
        // No video comes, so nothing is being watched.
        SetGameStatus(statusBefore);
        return;
    }
    placements.Show(Adverts::kRewardedPlacement, [](const ShowResult result) {
        if (RootUIManager* root = Root()) {
            root->HandleVideoResult(result);
        }
    });
}

void RootUIManager::HandleVideoResult(const ShowResult result) {
    // The reward button lives on the home screen; with the video over the menus are back.
    SetGameStatus("menu");
    // Failed and skipped videos show their guide message and return before anything is paid or
    // locked.
    if (result == ShowResult::Failed) {
        ZiDaGuide("adsfailed");
        return;
    }
    if (result == ShowResult::Skipped) {
        ZiDaGuide("adsskipped");
        return;
    }
    // Both item cool-downs end first, since a countdown left running would keep writing its clock
    // over the new counts and end by showing FREE.
    CancelCoolDown(CoolDown::Hint);
    CancelCoolDown(CoolDown::Revive);
    StartCoolDown(CoolDown::Reward, coroutineRewardDuration);
    PersistentStore& store = Store();
    store.SetInt("IsRunningCoroutineReward", 1);
    if (rewardBtn) {
        rewardBtn->interactable = false;
    }
    // ResumeCooldowns measures the reward's lock from this time, which Countdown does not write
    // itself.
    store.SetString("RewardPressedTime", GameDevice().FormatTime(GameDevice().Now()));
    // With 2 hints and 0 revives the player now has 7 and 5.
    hintCount = SaturatingAdd(hintCount, kItemsPerHomeVideo);
    reviveCount = SaturatingAdd(reviveCount, kItemsPerHomeVideo);
    store.SetInt("Hint", hintCount);
    store.SetInt("Revive", reviveCount);
    // The labels are repainted after the cancellations, which leave the last clock text standing.
    ShowHintCount();
    ShowReviveCount();
    store.Save();
}

// The registered name RequestRewardAds belongs to RequestRewardedVideo, which also attaches the
// handlers, while ReloadRewardAds only asks for another video.
void RegisterRewardedAdverts(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Read("rewardVideoLoaded", [](const RootUIManager&) { return FirstNetwork().IsLoaded(); })
        .Operation("RequestRewardAds", &RootUIManager::RequestRewardedVideo)
        .Operation("ReloadRewardAds", &RootUIManager::ReloadRewardAds)
        .Operation("ShowRewardVideo", &RootUIManager::ShowRewardVideo)
        .Operation("HandleVideoRewarded", &RootUIManager::HandleVideoRewarded)
        .Operation("HandleVideoClosed", &RootUIManager::HandleVideoClosed)
        .Operation("ShowRewardedAd", &RootUIManager::ShowRewardedAd);
}

}  // namespace cc
