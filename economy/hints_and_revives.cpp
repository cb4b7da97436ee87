// The two counted items: hints mark the cat to tap, revives continue a run after a wrong tap.
#include <string>

#include "core/in_game_manager.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// These lengths equal the full lengths in the cool-down table. A larger value here alone would be
// cut back when focus returns, because the time left is capped at the table's figure.
constexpr int kHintCoolDownSeconds = 180;
constexpr int kReviveCoolDownSeconds = 300;
constexpr float kRevivedSeconds = 6.0f;
const char* const kFreeText = "FREE";

void SetText(const Ref<TextLabel>& label, const std::string& text) {
    if (TextLabel* shown = label.Get()) {
        shown->text = text;
    }
}

void SetUsable(const Ref<ButtonControl>& button, const bool usable) {
    if (ButtonControl* control = button.Get()) {
        control->interactable = usable;
    }
}

// The menus' counter of an item: "UI"/item/item + "_count" under the menus.
void SetMenuCounter(const RootUIManager& root, const std::string& item, const std::string& text) {
    // The item's name occurs twice in the path, as in "UI/churus/churus_count". A missing object
    // or label is passed over.
    SceneObject* counter = ChildOf(root.menus.Get(), "UI/" + item + "/" + item + "_count");
    if (TextLabel* label = counter != nullptr ? counter->Get<TextLabel>() : nullptr) {
        label->text = text;
    }
}

// The countdown, in a timed stage only.
Timer* Countdown(const RootUIManager& root) {
    // A null result covers both an untimed stage and a missing timer, so callers need a single
    // check.
    return StageRules(root.sceneName).Timed() ? root.timerControl.Get() : nullptr;
}

// What an item's button does when its count has just run out: the first time it becomes free
// at once; every later time it locks for its cool-down, counted from now.
void RunOut(RootUIManager& root, const RootUIManager::CoolDown coolDown, const char* item,
            const Ref<ButtonControl>& button, const Ref<TextLabel>& label, const int seconds) {
    // Nothing is saved here: Hint and Revive save after this returns, together with the new count.
    PersistentStore& store = Store();
    const std::string counterKey = std::string("Get") + item + "Counter";
    // The counter is a lasting mark that the first run-out has happened. At 0 the button stays
    // usable and reads FREE, and a later press with the count still at 0 goes to the rewarded
    // video.
    if (store.GetInt(counterKey) == 1) {
        SetUsable(button, false);
        root.StartCoolDown(coolDown, seconds);
        // ResumeCooldowns measures from this time, so the key must keep the form of the item's
        // name followed by "PressedTime".
        store.SetString(std::string(item) + "PressedTime",
                        GameDevice().FormatTime(GameDevice().Now()));
    } else {
        store.SetInt(counterKey, 1);
        SetText(label, kFreeText);
    }
}

void StopReviveNudge(const RootUIManager& root) {
    SetShown(ChildOf(Tagged("gameOverBtnLayout"), "ReviveHighlight"), false);
    TweenManager& tweens = Engine::Current().Tweens();
    // The tween is completed before the position is set, since finishing it may still move the
    // button. The button then takes the height of the restart button, or keeps its own if there is
    // none.
    tweens.Complete("jumpReviveUI");
    if (SceneObject* button = root.reviveBtn ? &root.reviveBtn->Object() : nullptr) {
        const SceneObject* restart = Tagged("RestartBtn");
        const float y = restart != nullptr ? restart->LocalPosition().y : button->LocalPosition().y;
        button->SetLocalPosition({button->LocalPosition().x, y, 0.0f});
    }
    tweens.Kill("jumpReviveUI");
}

// A revive continues the run where it stopped; in the timed stage with at least 6 seconds.
void TopUpCountdown(const RootUIManager& root) {
    Timer* timer = Countdown(root);
    if (timer == nullptr) {
        return;
    }
    if (timer->sec < kRevivedSeconds) {
        timer->sec = kRevivedSeconds;
    }
    if (TextLabel* label = timer->timerCounter.Get()) {
        label->text = FormatNumber(kRevivedSeconds, 2);
        label->color = Color::White();
    }
}

// Without an analytics manager this is false for every status, so Revive then goes on to brighten
// the cats.
bool StatusIs(const char* status) {
    const AnalyticsManager* reports = Reports();
    return reports != nullptr && reports->gameStatus == status;
}

}  // namespace

void RootUIManager::Hint() {
    PlaySound(sound::kButtonPress);
    // The press is counted whatever follows, even when no hint is left and a video is asked for.
    CountHintRevive("hint");
    if (AnalyticsManager* reports = Reports()) {
        reports->WhenHintPressed(sceneName);
    }
    // The name is set before a video can be shown, because the video's handlers choose what to pay
    // and which state to restore by it.
    btnName = "Hint";
    // The clock, its animation and its ticking stop together. After a video asked for by this
    // button, HandleVideoClosed sets all three going again.
    if (Timer* timer = Countdown(*this)) {
        timer->setTimer = false;
        timer->timerAnimation.Pause();
        if (AudioChannel* ticking = timer->timeTicking.Get()) {
            ticking->Pause();
        }
    }
    if (hintCount != 0) {
        --hintCount;
        ShowHintMarker();
        // The count is shown before RunOut, which may replace it with FREE. In the other order a
        // last hint would leave "0" on the button.
        ShowHintCount();
        if (hintCount == 0) {
            RunOut(*this, CoolDown::Hint, "Hint", hintBtn, hintCountText, kHintCoolDownSeconds);
        }
    } else {
        ShowRewardVideo();
    }
    PersistentStore& store = Store();
    // The bounce is ended only while no hint cool-down is flagged as running.
    if (store.GetInt("IsRunningCoroutineHint") == 0) {
        coroutineUI.Stop();
        StopHintBounce();
    }
    // This save also covers the keys RunOut has set, so the count and the run-out mark are stored
    // together.
    store.SetInt("Hint", hintCount);
    store.Save();
    SetMenuCounter(*this, "churus", HintReviveParse(hintCount));
}

void RootUIManager::Revive() {
    PersistentStore& store = Store();
    // The nudge is stopped only while no revive cool-down is flagged as running.
    if (store.GetInt("IsRunningCoroutineRevive") == 0) {
        StopReviveNudge(*this);
    }
    PlaySound(sound::kButtonPress);
    CountHintRevive("revive");
    // The broadcast brightens the dimmed cats while the game-over status stands; a press that
    // follows another (before the panel has gone) finds the run's status and would dim them.
    InGameManager* run = StageRun();
    if (run != nullptr && !StatusIs("inGame")) {
        run->GameOverAlphaChange();
    }
    if (AnalyticsManager* reports = Reports()) {
        reports->WhenRevivePressed(sceneName);
    }
    if (run != nullptr) {
        run->indexWhenRevive = run->index;
    }
    btnName = "Revive";
    if (reviveCount == 0) {
        // With no revive left the press asks for a video and leaves clicked alone, so a revive
        // earned by that video can still be spent.
        ShowRewardVideo();
    } else if (!clicked) {
        // Until clicked is cleared, further presses spend nothing, so a double tap costs one
        // revive and not two.
        clicked = true;
        --reviveCount;
        ShowReviveCount();
        if (reviveCount == 0) {
            RunOut(*this, CoolDown::Revive, "Revive", reviveBtn, reviveCountText,
                   kReviveCoolDownSeconds);
        }
        SlidePanelAway();
        TopUpCountdown(*this);
        ShowHintMarker();
        if (run != nullptr && run->bgmSound) {
            run->bgmSound->Play();
        }
    }
    store.SetInt("Revive", reviveCount);
    store.Save();
}

// The marker is drawn at the answer's screen position and keeps its own depth. If either object is
// absent, nothing is shown or moved.
void RootUIManager::ShowHintMarker() {
    SceneObject* marker = particle.Get();
    if (marker == nullptr) {
        return;
    }
    const SceneObject* answer = Tagged("answer");
    if (answer == nullptr) {
        return;
    }
    const Vec2 screen = Engine::Current().ScreenPositionOf(*answer);
    SetShown(marker, true);
    marker->SetPosition({screen.x, screen.y, marker->Position().z});
}

// The count appears both on the stage's button and in the menus, where the hint counter is called
// "churus" and the revive counter "catnips".
void RootUIManager::ShowHintCount() {
    SetText(hintCountText, HintReviveParse(hintCount));
    SetMenuCounter(*this, "churus", HintReviveParse(hintCount));
}

void RootUIManager::ShowReviveCount() {
    SetText(reviveCountText, HintReviveParse(reviveCount));
    SetMenuCounter(*this, "catnips", HintReviveParse(reviveCount));
}

// Thousands are cut, not rounded, to keep the label short: 9999 stays "9999", 10000 gives "10K",
// 12999 gives "12K", 999999 gives "999K" and 1000000 gives "MAX".
std::string RootUIManager::HintReviveParse(const int c) const {
    if (c < 10000) {
        return std::to_string(c);
    }
    if (c < 1000000) {
        const float thousands = static_cast<float>(c) * 0.001f;
        return std::to_string(static_cast<int>(thousands)) + "K";
    }
    return "MAX";
}

void RegisterHintsAndRevives(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("hintCount", &RootUIManager::hintCount)
        .Field("reviveCount", &RootUIManager::reviveCount)
        .Field("hintCountText", &RootUIManager::hintCountText)
        .Field("reviveCountText", &RootUIManager::reviveCountText)
        .Field("particle", &RootUIManager::particle)
        .Operation("Hint", &RootUIManager::Hint)
        .Operation("Revive", &RootUIManager::Revive)
        .Operation("ShowHintMarker", &RootUIManager::ShowHintMarker);
}

}  // namespace cc
