/*
 * Fills the persistent store with first-run values and keeps the usage counters of hints, revives
 * and their videos. The defaults come in groups, each written only if its guard key is missing, so
 * existing progress stays as it is. The counters live both in fields of the root manager and in
 * the store: LoadUsageCounters must run before CountHintRevive, which writes the raised field over
 * the stored number. ResetHintReviveCount then moves the fields into lasting totals and starts
 * them again at zero.
 */
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/math.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// A first-run value: an integer, or (for the stored times) the empty text.
struct StoredDefault {
    // When emptyText is set, number is ignored and the key is stored as text.
    std::string key;
    int number = 0;
    bool emptyText = false;
};

StoredDefault Int(std::string key, const int number) {
    return {std::move(key), number, false};
}
StoredDefault EmptyText(std::string key) {
    return {std::move(key), 0, true};
}

// Written as a whole, and only when its guard key is absent.
struct FirstRunGroup {
    // The guard must be among the group's own values, or the group would be written again on every
    // call and wipe what was stored since. A key added to an existing group does not reach saves
    // that already have its guard; it needs a group of its own.
    std::string guard;
    std::vector<StoredDefault> values;
};

const char* const kFirstStageUnlock = "unlockNormal";

// These keys are deleted on every call, so they must not be used again for new values.
constexpr std::array<std::string_view, 4> kObsoleteKeys{"unlockHorizontal", "unlockVertical",
                                                        "unlockDance", "unlockTime"};

// A new player starts with three hints and three revives, and a zero high score for every stage in
// the table.
FirstRunGroup CountsGroup() {
    FirstRunGroup group{"Hint", {Int("Hint", 3), Int("Revive", 3)}};
    for (const StageInfo& stage : kStages) {
        group.values.push_back(Int("HighScore" + std::string(stage.name), 0));
    }
    for (const char* key : {"GetReviveCounter", "GetHintCounter", "IsRunningCoroutineHint",
                            "IsRunningCoroutineRevive"}) {
        group.values.push_back(Int(key, 0));
    }
    for (const char* key : {"StartTimeCoroutineHint", "StartTimeCoroutineRevive", "HintPressedTime",
                            "RevivePressedTime"}) {
        group.values.push_back(EmptyText(key));
    }
    // These match the full lengths of the hint and revive cool-downs.
    group.values.push_back(Int("LeftTimeHint", 180));
    group.values.push_back(Int("LeftTimeRevive", 300));
    // The unlock chain's keys; the first stage's key has a group of its own.
    for (const StageInfo& stage : kStages) {
        const std::string key = "unlock" + std::string(stage.name);
        if (stage.readsUnlock && key != kFirstStageUnlock) {
            group.values.push_back(Int(key, 0));
        }
    }
    return group;
}

// Levels 0 to 15 and 46 to 50 get a key, 21 in all; 16 to 45 are not written here.
FirstRunGroup MilestoneGroup() {
    FirstRunGroup group{"level0", {}};
    for (int n = 0; n <= 15; ++n) {
        group.values.push_back(Int("level" + std::to_string(n), 0));
    }
    for (int n = 46; n <= 50; ++n) {
        group.values.push_back(Int("level" + std::to_string(n), 0));
    }
    return group;
}

// The list follows the stage table, so a stage marked as having a tutorial gets its key without a
// change here. That reaches only saves which lack the guard.
const FirstRunGroup& TutorialGroup() {
    static const FirstRunGroup group = [] {
        FirstRunGroup tutorials{"firstPlayNormal", {}};
        for (const StageInfo& stage : kStages) {
            if (stage.hasTutorial) {
                tutorials.values.push_back(Int("firstPlay" + std::string(stage.name), 0));
            }
        }
        return tutorials;
    }();
    return group;
}

// The list is built once, on the first call. Each group is checked by itself, so a save that has
// "Hint" and skips the first group can still receive a later one.
const std::vector<FirstRunGroup>& FirstRunGroups() {
    static const std::vector<FirstRunGroup> groups{
        CountsGroup(),
        {"IsRunningCoroutineReward",
         {Int("IsRunningCoroutineReward", 0), EmptyText("StartTimeCoroutineReward"),
          EmptyText("RewardPressedTime"), Int("LeftTimeReward", 600)}},
        {"HintUsage",
         {Int("HintUsage", 0), Int("ReviveUsage", 0), Int("WatchHintAds", 0),
          Int("WatchReviveAds", 0), Int("TotalHintUsage", 0), Int("TotalReviveUsage", 0),
          Int("TotalWatchHintAds", 0), Int("TotalWatchReviveAds", 0)}},
        {"unlockFlipHorizon",
         {Int("unlockFlipHorizon", 0), Int("unlockFlipVertical", 0), Int("unlockDanceDance", 0),
          Int("unlockTimeAttack", 0)}},
        {kFirstStageUnlock, {Int(kFirstStageUnlock, 0)}},
        {"translated", {Int("translated", 0), Int("accel", 0)}},
        MilestoneGroup(),
        {"music", {Int("music", 1)}},
        {"sound", {Int("sound", 1)}},
    };
    return groups;
}

void WriteIfAbsent(PersistentStore& store, const FirstRunGroup& group) {
    // Only the presence of the key counts, so a stored 0 also stops the group. The test is made
    // once, before the loop, because the guard is itself one of the values and would otherwise
    // block those after it.
    if (store.Has(group.guard)) {
        return;
    }
    for (const StoredDefault& value : group.values) {
        if (value.emptyText) {
            store.SetString(value.key, "");
        } else {
            store.SetInt(value.key, value.number);
        }
    }
}

// The usage counters in the order in which they fold into their totals.
struct UsageCounter {
    // This is the text callers pass to CountHintRevive; the two keys name the running count and
    // the total it is added to.
    const char* type;
    const char* key;
    const char* totalKey;
    int RootUIManager::*field;
};

constexpr std::array<UsageCounter, 4> kUsageCounters{{
    {"hint", "HintUsage", "TotalHintUsage", &RootUIManager::hintUsage},
    {"revive", "ReviveUsage", "TotalReviveUsage", &RootUIManager::reviveUsage},
    {"watchHintAds", "WatchHintAds", "TotalWatchHintAds", &RootUIManager::watchingHintAds},
    {"watchReviveAds", "WatchReviveAds", "TotalWatchReviveAds", &RootUIManager::watchingReviveAds},
}};

}  // namespace

void RootUIManager::WriteFirstRunDefaults() {
    PersistentStore& store = Store();
    for (const FirstRunGroup& group : FirstRunGroups()) {
        WriteIfAbsent(store, group);
    }
    for (const std::string_view key : kObsoleteKeys) {
        store.Delete(key);
    }
    WriteIfAbsent(store, TutorialGroup());
    // One save at the end covers the new defaults and the deletions together.
    store.Save();
}

// A field left unloaded would start from its old value, and the next count would overwrite the
// stored one with it.
void RootUIManager::LoadUsageCounters() {
    const PersistentStore& store = Store();
    for (const UsageCounter& counter : kUsageCounters) {
        this->*counter.field = store.GetInt(counter.key);
    }
}

// A "hint" with hintUsage at 4 stores 5 under "HintUsage". An unknown type changes no counter,
// though the store is still saved.
void RootUIManager::CountHintRevive(const std::string& type) {
    PersistentStore& store = Store();
    for (const UsageCounter& counter : kUsageCounters) {
        if (type == counter.type) {
            int& field = this->*counter.field;
            field = SaturatingAdd(field, 1);
            store.SetInt(counter.key, field);
        }
    }
    store.Save();
}

// The amount added is the field, not the stored count: a total of 10 and a field of 4 give 14, and
// the field and its key return to 0.
void RootUIManager::ResetHintReviveCount() {
    PersistentStore& store = Store();
    for (const UsageCounter& counter : kUsageCounters) {
        store.SetInt(counter.totalKey,
                     SaturatingAdd(store.GetInt(counter.totalKey), this->*counter.field));
    }
    for (const UsageCounter& counter : kUsageCounters) {
        store.SetInt(counter.key, 0);
        this->*counter.field = 0;
    }
    // Totals and cleared counters are saved together. A save between the two loops could leave
    // both on record, and the same uses would be added again at the next reset.
    store.Save();
}

// The fields are exposed directly, so a value set through the registry is not in the store until
// the next CountHintRevive of that type.
void RegisterSavedState(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("hintUsage", &RootUIManager::hintUsage)
        .Field("reviveUsage", &RootUIManager::reviveUsage)
        .Field("watchingHintAds", &RootUIManager::watchingHintAds)
        .Field("watchingReviveAds", &RootUIManager::watchingReviveAds)
        .Operation("CountHintRevive", &RootUIManager::CountHintRevive)
        .Operation("ResetHintReviveCount", &RootUIManager::ResetHintReviveCount);
}

}  // namespace cc
