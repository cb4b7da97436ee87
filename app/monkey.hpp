#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/application.hpp"

namespace cc {

struct Options;

// The monkey plays the game headless with random input through the application's own entry
// points, the ones a scenario uses: presses and releases anywhere, taps on the controls and hit
// areas on screen, the back key, focus and pause notifications, clock jumps, waits, relaunches,
// kills and stage starts over whatever screen is showing. After every event it checks:
//
// - the game is still running and no error escaped a frame; one event's frames end within a
//   wall-clock limit (a watchdog ends the process otherwise);
// - live objects, running tweens and timed routines stay under their bounds;
// - while a stage runs, at most one active object is tagged "answer";
// - no integer in the store is negative (every one of them is a count, a score, a flag or
//   seconds left);
// - no panel (the game panel, the level banner) stops between its shown and hidden places;
// - while the game is in front (focused, not paused) and outside the menus, within 30 s of game
//   time there is a way forward: an interactable control with a binding on screen, or an enabled
//   hit area on screen.
//
// Every event is written as it runs to a scenario file in the fixed grammar, so the run can be
// replayed with `catcrowd --headless --scenario FILE`; on a violation the file ends with the
// check that failed, where the grammar can state it.
struct MonkeySettings {
    long events = 1000;
    std::uint32_t seed = 1;
    // The boot settings; the seed and, unless dataDirGiven, a fresh data folder replace theirs.
    BootConfig base = BootConfig::Defaults();
    bool dataDirGiven = false;
    std::filesystem::path replayFile = "monkey.scn";
    // Kept even when every check held (for tests that replay a whole run).
    bool keepReplay = false;
    // Ends the run with a state check of the store, so that a replay can show it reached the
    // same state.
    bool endWithStateChecks = false;
    // After a broken check, goes on with a fresh application and a fresh replay; each broken
    // check keeps its own replay.
    bool keepGoing = false;
    double eventWallSeconds = 120.0;
    // Kinds of event this run never chooses, by the names its report counts them with.
    std::set<std::string> leftOut;
    // Whether a stage may be started while another one runs (the menus cannot do that, the
    // scenario command can).
    bool stageOverStage = false;
    // Runs after each event, before the checks (tests break the game on purpose with it).
    std::function<void(Application&, long event)> afterEvent;
};

struct MonkeyFinding {
    long event = 0;  // from 1
    std::string line;
    std::string violation;
    std::filesystem::path replayFile;
};

struct MonkeyOutcome {
    bool held = true;
    long eventsRun = 0;
    // The first broken check; 0 and empty when every check held.
    long failedEvent = 0;
    std::string violation;
    std::vector<MonkeyFinding> findings;
    std::map<std::string, long> counts;  // events by kind
    long long frames = 0;
    int deepestLevel = 0;  // the highest score of a run seen
};

MonkeyOutcome RunMonkey(const MonkeySettings& settings, std::ostream& out);

// --monkey EVENTS [--seed N] [--keep-going]: the replay is written to monkey-seed<N>.scn in the
// current folder as the run goes, kept as monkey-seed<N>-event<E>.scn when event E breaks a check
// and removed when every check held. Returns the exit status: 0 every check held, 1 otherwise.
int RunMonkeyCommand(const Options& options);

}  // namespace cc
