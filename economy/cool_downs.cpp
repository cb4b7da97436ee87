// The real-time cool-downs of the hint, revive and reward buttons: countdown routines whose
// start and length are stored, so that a closed or suspended game finds the rest on the clock.
#include <array>
#include <optional>
#include <string>

#include "economy/cool_down_time.hpp"
#include "media/localization_manager.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {

namespace {

using CoolDown = RootUIManager::CoolDown;

// Member pointers let one set of routines serve the three cool-downs. The name is part of the
// stored keys as well as the log text, so changing it would cut a save off from its running
// cool-down.
struct CoolDownRow {
    CoolDown which;
    const char* name;
    int fullLength;
    int RootUIManager::*length;
    RoutineHandle RootUIManager::*handle;
    Ref<TextLabel> RootUIManager::*label;
    Ref<ButtonControl> RootUIManager::*button;
};

// The rows must stand in the order of the CoolDown values, because Row uses the value as an index
// without checking it.
constexpr std::array<CoolDownRow, 3> kCoolDowns{{
    {CoolDown::Hint, "Hint", 180, &RootUIManager::coroutineHintDuration,
     &RootUIManager::hintCoolDown, &RootUIManager::hintCountText, &RootUIManager::hintBtn},
    {CoolDown::Revive, "Revive", 300, &RootUIManager::coroutineReviveDuration,
     &RootUIManager::reviveCoolDown, &RootUIManager::reviveCountText, &RootUIManager::reviveBtn},
    {CoolDown::Reward, "Reward", 3600, &RootUIManager::coroutineRewardDuration,
     &RootUIManager::rewardCoolDown, &RootUIManager::rewardCountText, &RootUIManager::rewardBtn},
}};

constexpr float kLockedOpacity = 0.2f;

const CoolDownRow& Row(const CoolDown which) {
    return kCoolDowns[static_cast<size_t>(which)];
}

// For the hint this gives "IsRunningCoroutineHint". Hint, Revive and HandleVideoResult spell the
// same keys out as literals, and the first-run defaults do too, so a change here must be made
// there as well.
std::string FlagKey(const CoolDownRow& row) {
    return std::string("IsRunningCoroutine") + row.name;
}
std::string LengthKey(const CoolDownRow& row) {
    return std::string("LeftTime") + row.name;
}
// This time is written afresh whenever Countdown begins, and belongs with the length stored under
// LengthKey at that moment.
std::string StartKey(const CoolDownRow& row) {
    return std::string("StartTimeCoroutine") + row.name;
}
// This time is written by the code that locks the button, not by Countdown, so restarting a
// countdown for its remaining seconds leaves the moment of the press as it was.
std::string PressedKey(const CoolDownRow& row) {
    return std::string(row.name) + "PressedTime";
}

void SetLabel(const RootUIManager& root, const CoolDownRow& row, const std::string& text) {
    if (TextLabel* label = (root.*row.label).Get()) {
        label->text = text;
    }
}

void SetUsable(const RootUIManager& root, const CoolDownRow& row, const bool usable) {
    if (ButtonControl* button = (root.*row.button).Get()) {
        button->interactable = usable;
    }
}

// The opacity belongs to the "objects" child, not to the button itself. A missing button, child or
// group leaves the picture as it is.
void SetRewardOpacity(const RootUIManager& root, const float alpha) {
    SceneObject* objects = root.rewardBtn ? root.rewardBtn->Object().Find("objects") : nullptr;
    if (CanvasGroup* group = objects != nullptr ? objects->Get<CanvasGroup>() : nullptr) {
        group->alpha = alpha;
    }
}

// Before the text table has loaded, the reward's countdown shows its clock alone.
std::string RewardTimerText(const int totalSec) {
    const LocalizationManager* texts = Live(LocalizationManager::instance);
    const bool ready = texts != nullptr && texts->isReady;
    return (ready ? Localized("rewardtimer") : std::string()) + CountdownClock(totalSec);
}

std::string CountingText(const CoolDownRow& row, const int totalSec) {
    return row.which == CoolDown::Reward ? RewardTimerText(totalSec) : CountdownClock(totalSec);
}

std::string FreeText(const CoolDownRow& row) {
    return row.which == CoolDown::Reward ? Localized("rewardpromote") : "FREE";
}

// The button usable again, its label offering it, the flag cleared.
void FinishCoolDown(const RootUIManager& root, const CoolDownRow& row) {
    SetUsable(root, row, true);
    SetLabel(root, row, FreeText(row));
    if (row.which == CoolDown::Reward) {
        SetRewardOpacity(root, 1.0f);
    }
    // With the flag at 0, ResumeCooldowns and OnFocus pass this row over, so a finished cool-down
    // is not started again.
    PersistentStore& store = Store();
    store.SetInt(FlagKey(row), 0);
    store.Save();
}

// The row is held by reference across the waits, so it must come from the static table and not
// from a temporary.
TimedRoutine Countdown(RootUIManager& root, const CoolDownRow& row, int totalSec) {
    PersistentStore& store = Store();
    // Flag, length and start are saved together before the first wait. The rest can then be worked
    // out from the clock at any later moment, and the loop need not write to the store every
    // second.
    store.SetInt(FlagKey(row), 1);
    store.SetInt(LengthKey(row), totalSec);
    store.SetString(StartKey(row), GameDevice().FormatTime(GameDevice().Now()));
    store.Save();
    SetUsable(root, row, false);
    if (row.which == CoolDown::Reward) {
        SetRewardOpacity(root, kLockedOpacity);
    }
    // A total of 3 shows 0:03, 0:02 and 0:01, one second each, and then finishes. A total of 0 or
    // less skips the loop and frees the button at once.
    while (totalSec > 0) {
        SetLabel(root, row, CountingText(row, totalSec));
        --totalSec;
        co_await Wait(1.0);
    }
    FinishCoolDown(root, row);
}

// Seconds left of a cool-down measured from a stored time; a time that cannot be read (a
// damaged save, a changed format) ends the cool-down rather than lock its button for good.
int StoredSecondsLeft(const CoolDownRow& row, const std::string& timeKey, const int length) {
    // The caller chooses which stored time to measure from, and must pass the length that was
    // counted from that same time.
    const std::string text = Store().GetString(timeKey);
    const std::optional<int> left = SecondsLeft(text, GameDevice(), length, row.fullLength);
    if (!left) {
        LogLine(std::string("RootUIManager: the stored time \"") + text + "\" of " + timeKey +
                " cannot be read; the " + row.name + " cool-down is over");
        return 0;
    }
    return *left;
}

}  // namespace

// This hands back the countdown without touching the stored handle, so unlike StartCoolDown it
// does not stop one that is already running.
TimedRoutine RootUIManager::GetHintCounter(const int totalSec) {
    return Countdown(*this, Row(CoolDown::Hint), totalSec);
}

TimedRoutine RootUIManager::GetReviveCounter(const int totalSec) {
    return Countdown(*this, Row(CoolDown::Revive), totalSec);
}

TimedRoutine RootUIManager::GetRewardCounter(const int totalSec) {
    return Countdown(*this, Row(CoolDown::Reward), totalSec);
}

// The old routine is stopped before its handle is replaced. Otherwise two countdowns would write
// to the same label, and the earlier one would free the button too soon.
void RootUIManager::StartCoolDown(const CoolDown which, const int totalSec) {
    const CoolDownRow& row = Row(which);
    (this->*row.handle).Stop();
    this->*row.handle = StartRoutine(Countdown(*this, row, totalSec));
}

// A row whose handle has id 0 is left untouched, flag and button included. The label keeps its
// last text, so the caller has to repaint it, as HandleVideoResult does by showing the counts.
void RootUIManager::CancelCoolDown(const CoolDown which) {
    const CoolDownRow& row = Row(which);
    RoutineHandle& handle = this->*row.handle;
    if (handle.Id() == 0) {
        return;
    }
    handle.Stop();
    PersistentStore& store = Store();
    store.SetInt(FlagKey(row), 0);
    SetUsable(*this, row, true);
    store.Save();
}

// The rest is measured from the press with the length field, whereas OnFocus measures from the
// last start with the stored length. With 180 seconds and a press 60 seconds ago, the countdown
// starts again at 120.
void RootUIManager::ResumeCooldowns() {
    for (const CoolDownRow& row : kCoolDowns) {
        if (Store().GetInt(FlagKey(row)) != 1) {
            continue;
        }
        const int left = StoredSecondsLeft(row, PressedKey(row), this->*row.length);
        if (left > 0) {
            StartCoolDown(row.which, left);
        } else {
            // Only the flag is cleared here; the button and label are not touched, unlike the
            // finish in OnFocus.
            Store().SetInt(FlagKey(row), 0);
            Store().Save();
        }
    }
}

// The rest is recomputed from the clock on each return of focus. A stored length of 180 that began
// 70 seconds ago restarts at 110, and Countdown then stores 110 with a new start, so the same 70
// seconds are not taken off twice.
void RootUIManager::OnFocus(const bool focused) {
    if (!focused) {
        return;
    }
    for (const CoolDownRow& row : kCoolDowns) {
        if (Store().GetInt(FlagKey(row)) != 1) {
            continue;
        }
        int& length = this->*row.length;
        length = Store().GetInt(LengthKey(row));
        const int left = StoredSecondsLeft(row, StartKey(row), length);
        (this->*row.handle).Stop();
        if (left > 0) {
            length = left;
            StartCoolDown(row.which, left);
        } else {
            // The field goes back from a shortened rest to the full length; for the reward,
            // HandleVideoResult reads it as the length of the next cool-down.
            length = row.fullLength;
            FinishCoolDown(*this, row);
        }
    }
}

// The routine handles are exposed only as a running state, so a user of the registry cannot stop
// or replace a countdown through them.
void RegisterCoolDowns(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("coroutineHintDuration", &RootUIManager::coroutineHintDuration)
        .Field("coroutineReviveDuration", &RootUIManager::coroutineReviveDuration)
        .Field("coroutineRewardDuration", &RootUIManager::coroutineRewardDuration)
        .Field("rewardBtn", &RootUIManager::rewardBtn)
        .Read("hintCoolDownRunning",
              [](const RootUIManager& r) { return r.hintCoolDown.Running(); })
        .Read("reviveCoolDownRunning",
              [](const RootUIManager& r) { return r.reviveCoolDown.Running(); })
        .Read("rewardCoolDownRunning",
              [](const RootUIManager& r) { return r.rewardCoolDown.Running(); });
}

}  // namespace cc
