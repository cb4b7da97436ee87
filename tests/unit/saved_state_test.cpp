/*
 * Checks how the game's saved values are created, kept and counted, by running RootUIManager
 * against a real store in a temporary folder and comparing what the store holds with tables
 * written here. The tables sort first-run values into groups, and a missing guard key makes
 * manager creation write that key's group. The creation tests prepare the store, create a manager
 * through the fixture and read the contents back, while the usage-counter tests call methods on a
 * bare manager. The registered-manager pointer is static and outlives a test, so the fixture
 * clears it before and after each one.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/game_registration.hpp"
#include "platform/engine.hpp"
#include "platform/persistent_store.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;
using Stored = std::map<std::string, StoreValue>;

// Suffixes of the twelve HighScore keys. The unlock keys cover fewer names: Normal has a group of
// its own, and no group holds unlockAlone or unlockTriple, which the tests rely on.
const std::vector<std::string> kStages{"Normal",      "Alone",        "Chaos",      "Double",
                                       "FlipHorizon", "FlipVertical", "Temptation", "TimeAttack",
                                       "Track",       "Triple",       "Twins",      "DanceDance"};

// The first-run groups as the saved-state schema lists them: guard key, then every value.
struct Group {
    // The key whose absence triggers the group. It must also appear in values, because the
    // missing-guard test erases it and expects the group to bring it back.
    std::string guard;
    Stored values;
};

// Builds the largest group, 33 keys: the 12 listed here, 12 high scores and 9 unlock flags. Time
// stamps start as empty strings rather than 0, so the comparison checks the stored type as well as
// the value.
Group CountsGroup() {
    Group group{"Hint",
                {{"Hint", 3},
                 {"Revive", 3},
                 {"GetReviveCounter", 0},
                 {"GetHintCounter", 0},
                 {"IsRunningCoroutineHint", 0},
                 {"IsRunningCoroutineRevive", 0},
                 {"StartTimeCoroutineHint", std::string()},
                 {"StartTimeCoroutineRevive", std::string()},
                 {"HintPressedTime", std::string()},
                 {"RevivePressedTime", std::string()},
                 {"LeftTimeHint", 180},
                 {"LeftTimeRevive", 300}}};
    for (const std::string& stage : kStages) {
        group.values["HighScore" + stage] = 0;
    }
    // Four of these flags, FlipHorizon, FlipVertical, DanceDance and TimeAttack, also belong to
    // the unlockFlipHorizon group. Both places must give the same first-run value, or the expected
    // result would depend on which group was applied last.
    for (const char* stage : {"FlipHorizon", "FlipVertical", "Chaos", "DanceDance", "Twins",
                              "Temptation", "Track", "Double", "TimeAttack"}) {
        group.values["unlock" + std::string(stage)] = 0;
    }
    return group;
}

// Builds level0 to level15 and level46 to level50, 21 keys in all. The gap from 16 to 45 is
// deliberate: a key written there would make the whole-content comparisons fail.
Group MilestoneGroup() {
    Group group{"level0", {}};
    for (int n = 0; n <= 15; ++n) {
        group.values["level" + std::to_string(n)] = 0;
    }
    for (int n = 46; n <= 50; ++n) {
        group.values["level" + std::to_string(n)] = 0;
    }
    return group;
}

// The table is built on the first call and then shared, so the references handed out stay valid
// for the rest of the run.
const std::vector<Group>& Groups() {
    static const std::vector<Group> groups{
        CountsGroup(),
        {"IsRunningCoroutineReward",
         {{"IsRunningCoroutineReward", 0},
          {"StartTimeCoroutineReward", std::string()},
          {"RewardPressedTime", std::string()},
          {"LeftTimeReward", 600}}},
        {"HintUsage",
         {{"HintUsage", 0},
          {"ReviveUsage", 0},
          {"WatchHintAds", 0},
          {"WatchReviveAds", 0},
          {"TotalHintUsage", 0},
          {"TotalReviveUsage", 0},
          {"TotalWatchHintAds", 0},
          {"TotalWatchReviveAds", 0}}},
        {"unlockFlipHorizon",
         {{"unlockFlipHorizon", 0},
          {"unlockFlipVertical", 0},
          {"unlockDanceDance", 0},
          {"unlockTimeAttack", 0}}},
        {"unlockNormal", {{"unlockNormal", 0}}},
        {"translated", {{"translated", 0}, {"accel", 0}}},
        MilestoneGroup(),
        {"music", {{"music", 1}}},
        {"sound", {{"sound", 1}}},
        {"firstPlayNormal",
         {{"firstPlayNormal", 0},
          {"firstPlayTwins", 0},
          {"firstPlayTrack", 0},
          {"firstPlayDanceDance", 0}}},
    };
    return groups;
}

// Merges the groups into the content expected after a first launch. Insert keeps the value already
// present when a key occurs twice, which is harmless only while the overlapping groups agree.
Stored FreshInstall() {
    Stored all;
    for (const Group& group : Groups()) {
        all.insert(group.values.begin(), group.values.end());
    }
    return all;
}

// Old spellings that creation deletes. They must stay out of the groups above, since a key in both
// lists would be expected to be present and absent at once.
const std::vector<std::string> kObsoleteKeys{"unlockHorizontal", "unlockVertical", "unlockDance",
                                             "unlockTime"};

class SavedStateTest : public ::testing::Test {
protected:
    // Open yields a value only on failure, so an empty result means the store is ready. The
    // assertion ends the set-up at once, because no test makes sense without an open store.
    void SetUp() override {
        RegisterGameBehaviours();
        RootUIManager::rootUIManager = nullptr;
        ASSERT_FALSE(Store().Open(dataDir).has_value());
    }
    void TearDown() override {
        // The engine and its managers are destroyed after this method, as fixture members.
        // Clearing the static pointer here keeps the next test from seeing a dead manager.
        RootUIManager::rootUIManager = nullptr;
        Store().Close();
    }

    PersistentStore& Store() { return services.store; }

    // Brings a root manager to life as the root scene does; its first frame is not run.
    RootUIManager* CreateRootManager() {
        const auto object = SceneObject::Create("RootUIManager");
        auto* manager = AddBehaviour<RootUIManager>(*object);
        engine.AddRoot(scene, object);
        return manager;
    }

    // Copies the store into a map so that one comparison catches missing, extra and wrong values
    // together. Dereferencing Get without a check relies on the key having just come from Keys.
    Stored Contents() const {
        Stored out;
        for (const std::string& key : services.store.Keys()) {
            out[key] = *services.store.Get(key);
        }
        return out;
    }

    // Stores the values by their type and saves them, so a test starts with no unsaved changes. A
    // failed save ends only this helper; the calling test goes on with the failure recorded.
    void Write(const Stored& values) {
        for (const auto& [key, value] : values) {
            if (const int* number = std::get_if<int>(&value)) {
                Store().SetInt(key, *number);
            } else {
                Store().SetString(key, std::get<std::string>(value));
            }
        }
        ASSERT_TRUE(Store().Save());
    }

    // The order of these members matters: dataDir refers into temp and scene refers into engine,
    // so each owner has to be declared before its reference.
    test::TempFolder temp;
    const fs::path& dataDir = temp.Path();
    Services services{DeviceMode::Headless};
    Engine engine;
    Scene& scene = engine.CreateScene("SceneManager");
};

TEST_F(SavedStateTest, FreshInstallWritesEveryGroupAndNothingElseInOneSave) {
    const auto commitsBefore = Store().CommittedTransactions();
    CreateRootManager();

    EXPECT_EQ(Contents(), FreshInstall());
    EXPECT_FALSE(Store().HasUnsavedChanges());
    EXPECT_EQ(Store().CommittedTransactions() - commitsBefore, 1u);
    // None of these keys belongs to a group. The pair of checks separates absent from zero: GetInt
    // answers 0 for a missing key, so reading alone could not show that the key was never written.
    for (const char* key : {"unlockAlone", "unlockTriple", "firstPlayChaos", "firstPlayAlone"}) {
        EXPECT_FALSE(Store().Has(key)) << key;
        EXPECT_EQ(Store().GetInt(key), 0) << key;
    }

    // What was saved is what a later launch reads back.
    Store().Close();
    ASSERT_FALSE(Store().Open(dataDir).has_value());
    EXPECT_EQ(Contents(), FreshInstall());
}

// Runs one round per group in the same store and scene. Managers from earlier rounds remain, so
// from the second round on the new manager is not the registered one, yet it must still fill in
// the missing group.
TEST_F(SavedStateTest, AStoreMissingOneGuardKeyGetsExactlyThatGroup) {
    for (const Group& group : Groups()) {
        SCOPED_TRACE("guard " + group.guard);
        for (const std::string& key : Store().Keys()) {
            Store().Delete(key);
        }
        // Every value differs from its first-run value, so an overwrite shows.
        Stored earlier;
        for (const auto& [key, value] : FreshInstall()) {
            earlier[key] = std::holds_alternative<int>(value) ? StoreValue{7}
                                                              : StoreValue{std::string("kept")};
        }
        // With only this key gone, the other guards are still present with their altered values.
        // For the music group, everything else stays 7 or "kept" and just music comes back, as 1.
        earlier.erase(group.guard);
        Write(earlier);

        CreateRootManager();

        // Overlays the group on the earlier values. When Hint is missing, unlockFlipHorizon goes
        // from 7 to 0 although it guards another group, because the Hint group lists it too.
        Stored expected = earlier;
        for (const auto& [key, value] : group.values) {
            expected[key] = value;
        }
        EXPECT_EQ(Contents(), expected);
        EXPECT_FALSE(Store().Has("unlockAlone"));
        EXPECT_FALSE(Store().Has("unlockTriple"));
        EXPECT_FALSE(Store().HasUnsavedChanges());
    }
}

TEST_F(SavedStateTest, ALaterLaunchDeletesTheObsoleteKeysAndKeepsEverythingElse) {
    Stored earlier = FreshInstall();
    earlier["Hint"] = 12;
    earlier["HighScoreTrack"] = 33;
    earlier["unlockChaos"] = 1;
    earlier["HintPressedTime"] = std::string("01/02/2026 10:00:00");
    // This key is in no group and is not obsolete, so it must survive. Clean-up that deleted every
    // unknown key would fail here.
    earlier["unlockAlone"] = 1;
    Write(earlier);
    // Added after the main write so that earlier stays free of them and can serve unchanged as the
    // expected content.
    for (const std::string& key : kObsoleteKeys) {
        Store().SetInt(key, 1);
    }
    ASSERT_TRUE(Store().Save());

    CreateRootManager();
    EXPECT_EQ(Contents(), earlier);

    // Reopening from disk shows that the deletion was saved and not merely made in memory.
    Store().Close();
    ASSERT_FALSE(Store().Open(dataDir).has_value());
    for (const std::string& key : kObsoleteKeys) {
        EXPECT_FALSE(Store().Has(key)) << key;
    }
}

TEST_F(SavedStateTest, ALaterLaunchWithoutObsoleteKeysChangesNothing) {
    Write(FreshInstall());
    const auto commitsBefore = Store().CommittedTransactions();

    CreateRootManager();

    EXPECT_EQ(Contents(), FreshInstall());
    // An unchanged commit count proves that creation skips the save when it has nothing to write
    // or delete.
    EXPECT_EQ(Store().CommittedTransactions(), commitsBefore);
    EXPECT_FALSE(Store().HasUnsavedChanges());
}

TEST_F(SavedStateTest, CreationFixesTheFrameRateAndRegistersTheFirstManagerOnly) {
    // Starts from a different rate, so the 60 seen afterwards must have been set by creating the
    // manager.
    services.device.SetTargetFrameRate(30);
    RootUIManager* first = CreateRootManager();
    EXPECT_EQ(services.device.TargetFrameRate(), 60);
    EXPECT_EQ(RootUIManager::rootUIManager, first);

    RootUIManager* second = CreateRootManager();
    EXPECT_NE(second, first);
    EXPECT_EQ(RootUIManager::rootUIManager, first);

    // Once the registered manager is gone, the next one takes its place.
    first->Object().SetActive(false);
    second->Object().SetActive(false);
    engine.Destroy(&first->Object());
    // The pointer is checked after a frame has followed the Destroy call. It is then null although
    // the second manager still exists: a survivor is not promoted, and the place is filled by the
    // next manager created.
    engine.Frame(1.0f / 60.0f);
    EXPECT_EQ(RootUIManager::rootUIManager, nullptr);
    RootUIManager* third = CreateRootManager();
    EXPECT_EQ(RootUIManager::rootUIManager, third);
}

TEST_F(SavedStateTest, TheFirstFrameLoadsTheUsageCountersAndResetsTheRunState) {
    Stored earlier = FreshInstall();
    // Four different numbers, so a counter loaded from the wrong key shows up. The run state below
    // is likewise set to values that differ from the expected reset.
    earlier["HintUsage"] = 4;
    earlier["ReviveUsage"] = 3;
    earlier["WatchHintAds"] = 2;
    earlier["WatchReviveAds"] = 1;
    Write(earlier);
    RootUIManager* root = CreateRootManager();
    root->menuStatus = "battle";
    root->clicked = true;

    engine.Frame(1.0f / 60.0f);

    EXPECT_EQ(root->menuStatus, "home");
    EXPECT_FALSE(root->clicked);
    EXPECT_EQ(root->hintUsage, 4);
    EXPECT_EQ(root->reviveUsage, 3);
    EXPECT_EQ(root->watchingHintAds, 2);
    EXPECT_EQ(root->watchingReviveAds, 1);
}

// Adds nothing to the fixture and only groups the counter tests under their own name. Their
// managers are plain local objects outside the scene, so no first-run values are written and the
// store holds just what the test puts there.
class UsageCounterTest : public SavedStateTest {};

TEST_F(UsageCounterTest, EachTypeCountsItsOwnFieldAndKeyAndSaves) {
    const struct {
        const char* type;
        const char* key;
        int RootUIManager::*field;
    } cases[] = {
        {"hint", "HintUsage", &RootUIManager::hintUsage},
        {"revive", "ReviveUsage", &RootUIManager::reviveUsage},
        {"watchHintAds", "WatchHintAds", &RootUIManager::watchingHintAds},
        {"watchReviveAds", "WatchReviveAds", &RootUIManager::watchingReviveAds},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        RootUIManager root;
        // The field starts at 4 while the store has no such key. Two calls must give 6 in both
        // places, which shows that the count continues from the field and is then copied to the
        // store.
        root.*c.field = 4;
        root.CountHintRevive(c.type);
        root.CountHintRevive(c.type);
        EXPECT_EQ(root.*c.field, 6);
        EXPECT_EQ(Store().GetInt(c.key), 6);
        EXPECT_FALSE(Store().HasUnsavedChanges());
        for (const auto& other : cases) {
            if (other.field != c.field) {
                EXPECT_EQ(root.*other.field, 0) << other.type;
            }
        }
    }
}

TEST_F(UsageCounterTest, AnUnknownTypeChangesNothingButStillSaves) {
    Store().SetInt("Hint", 5);  // an unsaved change that the flush must write
    RootUIManager root;
    // "Hint" is a store key, not a counter type; the type is spelled "hint". An unmatched name, or
    // an empty one, leaves the counters alone but still reaches the save.
    root.CountHintRevive("Hint");
    root.CountHintRevive("");
    EXPECT_EQ(root.hintUsage + root.reviveUsage + root.watchingHintAds + root.watchingReviveAds, 0);
    for (const char* key : {"HintUsage", "ReviveUsage", "WatchHintAds", "WatchReviveAds"}) {
        EXPECT_FALSE(Store().Has(key)) << key;
    }
    EXPECT_FALSE(Store().HasUnsavedChanges());
}

TEST_F(UsageCounterTest, FoldingAddsTheCountersToTheTotalsAndClearsThem) {
    Write({{"TotalHintUsage", 10},
           {"TotalReviveUsage", 20},
           {"TotalWatchHintAds", 30},
           {"TotalWatchReviveAds", 40},
           {"HintUsage", 1},
           {"ReviveUsage", 2},
           {"WatchHintAds", 3},
           {"WatchReviveAds", 4}});
    // A bare manager loads nothing from the store, so the fields are set by hand to match the
    // saved counters.
    RootUIManager root;
    root.hintUsage = 1;
    root.reviveUsage = 2;
    root.watchingHintAds = 3;
    root.watchingReviveAds = 4;

    // Each total grows by its own counter, for example 10 + 1 = 11 and 40 + 4 = 44. The counters
    // then drop to 0 both in the fields and in the store, so the next fold starts from nothing.
    root.ResetHintReviveCount();

    EXPECT_EQ(Contents(), (Stored{{"TotalHintUsage", 11},
                                  {"TotalReviveUsage", 22},
                                  {"TotalWatchHintAds", 33},
                                  {"TotalWatchReviveAds", 44},
                                  {"HintUsage", 0},
                                  {"ReviveUsage", 0},
                                  {"WatchHintAds", 0},
                                  {"WatchReviveAds", 0}}));
    EXPECT_EQ(root.hintUsage + root.reviveUsage + root.watchingHintAds + root.watchingReviveAds, 0);
    EXPECT_FALSE(Store().HasUnsavedChanges());

    // A second fold adds nothing more.
    root.ResetHintReviveCount();
    EXPECT_EQ(Store().GetInt("TotalHintUsage"), 11);
    EXPECT_EQ(Store().GetInt("TotalWatchReviveAds"), 44);
}

}  // namespace
TEST_F(UsageCounterTest, CountsAndTotalsAtTheIntLimitStayThereInsteadOfWrapping) {
    // Covers both ways to pass the limit: INT_MAX - 1 plus INT_MAX for the hint total, and an
    // already full revive total plus 5. Signed overflow is undefined in C++, so the sum has to be
    // limited before it is formed.
    Write({{"HintUsage", INT_MAX}, {"TotalHintUsage", INT_MAX - 1}, {"TotalReviveUsage", INT_MAX}});
    RootUIManager root;
    root.hintUsage = INT_MAX;
    root.reviveUsage = 5;

    root.CountHintRevive("hint");
    EXPECT_EQ(root.hintUsage, INT_MAX);
    EXPECT_EQ(Store().GetInt("HintUsage"), INT_MAX);

    root.ResetHintReviveCount();
    EXPECT_EQ(Store().GetInt("TotalHintUsage"), INT_MAX);
    EXPECT_EQ(Store().GetInt("TotalReviveUsage"), INT_MAX);
    EXPECT_EQ(Store().GetInt("HintUsage"), 0);
}

}  // namespace cc
