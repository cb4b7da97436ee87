/*
 * Plays stages without a window and prints one JSON line per run. RunAutoplay checks the stage
 * name, holds any given data folder and calls PlayOneRun for each run; that boots a fresh
 * Application, starts the stage and loops. In each turn the bot is asked first, its press or
 * release is queued, and then the frame runs, so input lands in the frame it was chosen for. The
 * bot reads the game through the global InGameManager and AnalyticsManager instances and keeps its
 * own state between frames.
 */
#include "app/autoplay.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "app/application.hpp"
#include "app/options.hpp"
#include "core/in_game_manager.hpp"
#include "economy/analytics_manager.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/persistent_store.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// A run that has not ended after this much game time is reported as stuck.
constexpr long kFrameLimit = 60L * 60 * 30;

// Accepts null, so callers can pass a failed lookup straight in.
bool Tappable(const SceneObject* cat) {
    if (cat == nullptr || !cat->ActiveInHierarchy()) {
        return false;
    }
    const HitArea* area = cat->Get<HitArea>();
    return area != nullptr && area->enabled;
}

// Takes the first tappable cat in the game's list that is not the answer, or null when there is
// none. Empty references are weeded out by Tappable.
SceneObject* WrongCat(const InGameManager& game, const SceneObject* answer) {
    for (const auto& ref : game.obj) {
        SceneObject* cat = ref.Get();
        if (cat != answer && Tappable(cat)) {
            return cat;
        }
    }
    return nullptr;
}

// Reads the peak resident memory that Linux reports. It covers the whole process, so in a series
// of runs a later figure includes the peaks of earlier ones. Where the file or the entry is
// missing the result is 0.
long PeakKilobytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return 0;
    }
    char line[256];
    long peak = 0;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) {
            break;
        }
    }
    std::fclose(status);
    return peak;
}

}  // namespace

// Decides in a fixed order: finish a pending tap, notice the end of the game, wait, then press. A
// press at frame 10 gives its release at frame 11, and the next press can come at frame 12 at the
// earliest.
AutoplayBot::Tap AutoplayBot::Next(Engine& engine, long frame) {
    // Comes before the game-over check so that a press is followed by its release even if it ended
    // the game.
    if (releaseAt_) {
        const Tap release{Tap::Kind::Release, *releaseAt_};
        releaseAt_.reset();
        return release;
    }
    InGameManager* game = InGameManager::inGameManager;
    AnalyticsManager* analytics = AnalyticsManager::instance;
    if (game != nullptr && analytics != nullptr && analytics->gameStatus == "gameOver") {
        finished_ = true;
        return {};
    }
    if (game == nullptr || frame < quietUntil_) {
        return {};
    }
    SceneObject* answer = engine.FindWithTag("answer");
    if (!Tappable(answer)) {
        // Forgetting the cat here lets the same object be tapped again when it next becomes a
        // tappable answer.
        lastTapped_ = nullptr;
        return {};
    }
    // In Track the tapped cat stays the answer while its tint runs: wait for the tag to move on
    // rather than tapping it twice.
    if (answer == lastTapped_) {
        return {};
    }
    SceneObject* target = answer;
    if (missAt_ >= 0 && game->index == missAt_) {
        // If no wrong cat can be tapped at the chosen level, the answer is tapped after all.
        if (SceneObject* wrong = WrongCat(*game, answer)) {
            target = wrong;
        }
    }
    // Only a tapped answer is remembered. After a wrong tap the answer must stay available, or the
    // check above would hold the bot back from it.
    lastTapped_ = target == answer ? answer : nullptr;
    quietUntil_ = frame + 2;
    // The position is stored, so the release lands where the press did even if the cat moves in
    // between.
    releaseAt_ = engine.ScreenPositionOf(*target);
    return {Tap::Kind::Press, *releaseAt_};
}

int AutoplayBot::Score() const {
    const InGameManager* game = InGameManager::inGameManager;
    return game != nullptr ? game->index : 0;
}

// The error key is present only when there is an error. Memory is measured when the line is made,
// not when the run ended.
std::string AutoplayResult::ToJsonLine() const {
    nlohmann::json line = {{"stage", stage},       {"score", score},
                           {"frames", frames},     {"wall", wallSeconds},
                           {"finished", finished}, {"peak_kb", PeakKilobytes()}};
    if (!error.empty()) {
        line["error"] = error;
    }
    return line.dump();
}

// Forces headless mode whatever the options say. Without a given data folder the run gets a
// temporary one, so it starts with no earlier save.
AutoplayResult PlayOneRun(const Options& options, const std::string& stage, int missAt) {
    AutoplayResult result;
    result.stage = stage;
    BootConfig config = options.ToBootConfig();
    config.headless = true;
    std::optional<std::filesystem::path> temporary;
    if (!options.dataDir) {
        temporary = MakeTemporaryDataDir();
        if (!temporary) {
            result.error = "no temporary data folder could be made";
            return result;
        }
        config.dataDir = *temporary;
    }
    // Started before the boot and read after the application is gone, so the wall time covers
    // start and shutdown as well as play.
    const auto started = std::chrono::steady_clock::now();
    {
        Application app(config);
        if (std::string error = app.Boot(); !error.empty()) {
            result.error = error;
            return result;
        }
        if (std::string error = app.StartStage(stage, "home"); !error.empty()) {
            result.error = error;
            return result;
        }
        Engine& engine = app.GetEngine();
        AutoplayBot bot(missAt);
        // The limit is 108,000 frames, thirty minutes at the default sixtieth of a second.
        for (long frame = 0; frame < kFrameLimit; ++frame) {
            if (const std::optional<int> status = app.ExitStatus()) {
                result.error = "the game stopped with status " + std::to_string(*status);
                break;
            }
            const AutoplayBot::Tap tap = bot.Next(engine, frame);
            // Checked before the frame runs, so the frame count holds completed frames only.
            if (bot.Finished()) {
                result.score = bot.Score();
                result.finished = true;
                break;
            }
            if (tap.kind == AutoplayBot::Tap::Kind::Press) {
                engine.QueuePointerDown(tap.screen);
            } else if (tap.kind == AutoplayBot::Tap::Kind::Release) {
                engine.QueuePointerUp(tap.screen);
            }
            app.Frame();
            result.frames = frame + 1;
        }
        if (!result.finished && result.error.empty()) {
            result.error = "the run did not end within " + std::to_string(kFrameLimit) + " frames";
            result.score = bot.Score();
        }
        // Without this the destructor would close normally and save. The enclosing block also
        // makes sure the application is gone before its temporary folder is deleted.
        app.Kill();
    }
    result.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (temporary) {
        // Passing an error code keeps a failed deletion from throwing and losing the result.
        std::error_code ignored;
        std::filesystem::remove_all(*temporary, ignored);
    }
    return result;
}

// Returns 2 for an unknown stage, 1 when the folder cannot be taken or a run did not finish, and 0
// otherwise. A failed run does not stop the ones after it.
int RunAutoplay(const Options& options) {
    if (!IsStageName(options.stage)) {
        std::cerr << "unknown stage \"" << options.stage << "\"\n";
        return 2;
    }
    // Held across the runs, so that no other copy takes the folder between two of them.
    DataFolderLock folderLock;
    // Each run's Boot acquires the same folder again while this lock is held, so the lock has to
    // allow that within one process.
    if (options.dataDir) {
        if (std::string error = folderLock.Acquire(*options.dataDir); !error.empty()) {
            LogError(error);
            return 1;
        }
    }
    int status = 0;
    // Zero or a negative number of runs still plays one.
    for (int run = 0; run < std::max(1, options.runs); ++run) {
        const AutoplayResult result =
            PlayOneRun(options, options.stage, options.missAt.value_or(-1));
        // The flush makes each result visible to a reading program as soon as its run ends.
        std::cout << result.ToJsonLine() << std::endl;
        if (!result.finished) {
            status = 1;
        }
    }
    return status;
}

}  // namespace cc
