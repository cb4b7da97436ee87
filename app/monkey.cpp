/*
 * Plays the game with seeded random input and checks its state after each event. RunMonkeyCommand
 * turns the options into settings; MonkeyRun boots an application, then repeatedly chooses an
 * event, writes it to a replay scenario, runs it and checks the result. The event is written
 * before it runs, so a crash or a hang still leaves a replay that includes it. EventLine and
 * RunEvent are two renderings of the same event and have to stay in step. A failed check ends a
 * segment, and with keepGoing a fresh application carries on from the next event.
 */
#include "app/monkey.hpp"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "app/options.hpp"
#include "app/scenario.hpp"
#include "app/scenario_runner.hpp"
#include "core/in_game_manager.hpp"
#include "economy/analytics_manager.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/persistent_store.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

using Clock = std::chrono::steady_clock;

// The scenario runner's own default clock, so that a replay starts where the run started.
constexpr const char* kBootClock = "2026-01-01T12:00:00";

// The root scene and a stage hold a few hundred objects together; these bounds are far above, so
// only a leak reaches them.
constexpr long kMaxLiveObjects = 20000;
// CheckBounds compares with a strict greater-than, so exactly 5000 tweens or routines still pass.
constexpr std::size_t kMaxTweens = 5000;
constexpr std::size_t kMaxRoutines = 5000;
constexpr long long kFramesPerSecond = 60;
// 30 * 60 = 1800 frames in front with nothing to tap before CheckWayForward reports it.
constexpr long long kWayForwardFrames = 30 * kFramesPerSecond;
// 2 * 60 = 120 frames that a panel may stand between its two places before CheckPanels reports it.
constexpr long long kPanelRestFrames = 2 * kFramesPerSecond;
constexpr float kPanelShownY = 0.0f;
// A panel at local y 0.4 counts as shown and one at 0.6 does not. The same figure is written into
// the replay's check, so the replay judges by the same margin.
constexpr float kPanelTolerance = 0.5f;
// Raises the answer tap from weight 8 to 200. With nothing left out the total then goes from 104
// to 296, so the share of answer taps rises from about 8 to about 68 in a hundred.
constexpr int kWellPlayedFactor = 25;

// The order has to match kKinds, because RunSegment uses the enumerator's value as an index into
// that table.
enum class Kind {
    Press,
    Release,
    TapControl,
    TapArea,
    TapAnswer,
    Back,
    Focus,
    Pause,
    MoveClock,
    Wait,
    Relaunch,
    Kill,
    StartStage
};

// The name does more than label the summary: it is the key of the outcome's counts and the word by
// which settings leave a kind out, so renaming one changes both.
struct KindInfo {
    Kind kind;
    const char* name;
    int weight;
};

// A weight is relative to the sum of the weights, 104 here: a wait is drawn 14 times in 104. A new
// kind needs an entry at the position of its enumerator and a larger array size.
constexpr std::array<KindInfo, 13> kKinds{{
    {Kind::Press, "press", 12},
    {Kind::Release, "release", 12},
    {Kind::TapControl, "tap control", 20},
    {Kind::TapArea, "tap hit area", 20},
    {Kind::TapAnswer, "tap answer", 8},
    {Kind::Back, "back", 4},
    {Kind::Focus, "focus", 3},
    {Kind::Pause, "pause", 3},
    {Kind::MoveClock, "clock", 3},
    {Kind::Wait, "wait", 14},
    {Kind::Relaunch, "relaunch", 1},
    {Kind::Kill, "kill", 1},
    {Kind::StartStage, "start-stage", 3},
}};

// One event as the monkey runs it and as the replay writes it.
struct Event {
    // The kind decides which of the other fields carry meaning; the rest keep their defaults.
    Kind kind = Kind::Wait;
    // Screen position for presses, releases and taps. The live run taps here even when a selector
    // is set.
    Vec2 at{};
    std::string selector;  // a tap's target; empty: pressed and released at `at`
    bool on = false;
    // Signed shift for a clock event; negative moves the clock back.
    long long seconds = 0;
    // A wait is kept in whole tenths of a second so that the replay's text and the number of
    // frames come from the same integer.
    int tenths = 0;
    std::string stage;
    std::string mode;
};

// The result of a failed check. Functions that return an optional of this use an empty optional
// for success.
struct Violation {
    std::string what;
    // Scenario lines that fail when the replay reaches the same state; empty where the grammar
    // has no condition for the check.
    std::vector<std::string> checks;
};

// Nine significant digits are enough for a float to read back as the same value, so a replayed
// press lands on the same position. The longest result fits well within 32 characters.
std::string Number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

// A word as the scenario grammar reads it back.
std::string ScenarioWord(const std::string& text) {
    // An empty word, a leading # or a blank, tab, quote or backslash inside calls for quoting:
    // English stays as it is, while a key with a space in it is quoted.
    const bool plain =
        !text.empty() && text.front() != '#' && text.find_first_of(" \t\"\\") == std::string::npos;
    return plain ? text : QuoteScenarioWord(text);
}

// Gives the scenario text for an event, without the final line break, which Write adds. Whatever
// RunEvent does for a kind has to be expressible here, or the replay drifts from the run.
std::string EventLine(const Event& e) {
    switch (e.kind) {
        case Kind::Press:
            return "press " + Number(e.at.x) + " " + Number(e.at.y);
        case Kind::Release:
            return "release " + Number(e.at.x) + " " + Number(e.at.y);
        case Kind::TapControl:
        case Kind::TapArea:
        case Kind::TapAnswer:
            // With a selector the replay finds the object again by itself. Without one the tap
            // becomes a press line and a release line at the recorded position, so this result can
            // span two lines.
            if (!e.selector.empty()) {
                return "tap " + ScenarioWord(e.selector);
            }
            return "press " + Number(e.at.x) + " " + Number(e.at.y) + "\nrelease " +
                   Number(e.at.x) + " " + Number(e.at.y);
        case Kind::Back:
            return "back";
        case Kind::Focus:
            return std::string("focus ") + (e.on ? "on" : "off");
        case Kind::Pause:
            return std::string("pause ") + (e.on ? "on" : "off");
        case Kind::MoveClock:
            // The sign is written apart from the magnitude so that a forward move carries an
            // explicit plus: 3600 gives "clock +3600" and -90 gives "clock -90".
            return "clock " + std::string(e.seconds >= 0 ? "+" : "-") +
                   std::to_string(std::llabs(e.seconds));
        case Kind::Wait:
            // Integer division and remainder keep the text exact: 37 tenths become "wait 3.7", and
            // 5 become "wait 0.5".
            return "wait " + std::to_string(e.tenths / 10) + "." + std::to_string(e.tenths % 10);
        case Kind::Relaunch:
            return "relaunch";
        case Kind::Kill:
            return "kill";
        case Kind::StartStage:
            return "start-stage " + e.stage + " " + e.mode;
    }
    // Every enumerator returns above; this satisfies the compiler for a value outside the
    // enumeration.
    return "";
}

const char* FirstAdsWord(FirstAdsBehaviour behaviour) {
    return behaviour == FirstAdsBehaviour::Fill ? "fill" : "nofill";
}

// Gives the word for the "ads second" line of the replay's set-up, so it has to be one the
// scenario grammar accepts.
const char* SecondAdsWord(SecondAdsBehaviour behaviour) {
    switch (behaviour) {
        case SecondAdsBehaviour::Finished:
            return "finished";
        case SecondAdsBehaviour::Skipped:
            return "skipped";
        case SecondAdsBehaviour::Failed:
            return "failed";
        case SecondAdsBehaviour::NotReady:
            return "notready";
    }
    return "finished";
}

// Every object of every loaded scene, the scene that is never unloaded included, depth first;
// `visit` returns whether to go below the object.
void ForEachObject(const Engine& engine, const std::function<bool(SceneObject&)>& visit) {
    // The scene that is never unloaded goes by the engine's own name for it.
    const Scene* kept = engine.FindScene("DontDestroy");
    // The kept scene is added by hand and skipped in the loop below, so its objects are visited
    // once whether or not the engine's list also holds it.
    std::vector<const Scene*> scenes;
    if (kept != nullptr) {
        scenes.push_back(kept);
    }
    for (const auto& scene : engine.Scenes()) {
        if (scene->Loaded() && scene.get() != kept) {
            scenes.push_back(scene.get());
        }
    }
    // An explicit stack replaces recursion. Roots and children are pushed in reverse so that the
    // first one is popped first: roots A and B are pushed as B, A, and A's whole subtree is
    // visited before B.
    std::vector<SceneObject*> stack;
    for (const Scene* scene : scenes) {
        for (auto it = scene->Roots().rbegin(); it != scene->Roots().rend(); ++it) {
            stack.push_back(it->get());
        }
        while (!stack.empty()) {
            SceneObject* object = stack.back();
            stack.pop_back();
            // The object itself has been visited by now; a false result leaves out just what is
            // below it.
            if (!visit(*object)) {
                continue;
            }
            const auto& children = object->Children();
            for (auto it = children.rbegin(); it != children.rend(); ++it) {
                stack.push_back(it->get());
            }
        }
    }
}

// Walks from the object up to its root; a single group that is not interactable, on the object
// itself or on any ancestor, blocks it.
bool GroupsLetThrough(const SceneObject& object) {
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (const CanvasGroup* group = o->Get<CanvasGroup>();
            group != nullptr && !group->interactable) {
            return false;
        }
    }
    return true;
}

// The pointers are borrowed from the live scenes. Callers use them before another frame runs,
// since a frame may destroy the objects.
struct Tappable {
    std::vector<SceneObject*> controls;  // interactable buttons with a binding
    std::vector<SceneObject*> areas;     // enabled hit areas
};

// What a player could tap now: shown, on screen, and taking taps.
Tappable FindTappable(const Engine& engine) {
    Tappable found;
    // Tests the single point that a tap would hit, edges included. An object that is partly
    // visible but has this point outside the screen does not count.
    const auto onScreen = [&engine](const SceneObject& object) {
        const Vec2 at = engine.ScreenPositionOf(object);
        return at.x >= 0.0f && at.y >= 0.0f && at.x <= static_cast<float>(engine.ScreenWidth()) &&
               at.y <= static_cast<float>(engine.ScreenHeight());
    };
    ForEachObject(engine, [&](SceneObject& object) {
        // Dropping the subtree here makes ActiveSelf sufficient: an object is reached only when
        // its ancestors were active too.
        if (!object.ActiveSelf()) {
            return false;
        }
        // A button without a click binding is left out, as tapping it would not move the game on;
        // counting it would also hide a dead end from CheckWayForward.
        if (const ButtonControl* button = object.Get<ButtonControl>();
            button != nullptr && button->interactable && !button->onClick.empty() &&
            GroupsLetThrough(object) && onScreen(object)) {
            found.controls.push_back(&object);
        }
        // Tested independently of the button, so an object that has both components appears in
        // both lists. Canvas groups are not consulted for hit areas.
        if (const HitArea* area = object.Get<HitArea>();
            area != nullptr && area->enabled && onScreen(object)) {
            found.areas.push_back(&object);
        }
        return true;
    });
    return found;
}

// The visitor returns true throughout, so inactive objects are counted as well; a leak of hidden
// objects shows up too.
long CountObjects(const Engine& engine) {
    long count = 0;
    ForEachObject(engine, [&count](SceneObject&) {
        ++count;
        return true;
    });
    return count;
}

// A path selector that the scenario runner resolves to this very object: names where they are
// unique among the siblings, child indexes elsewhere.
std::string SelectorFor(Application& app, SceneObject& object) {
    // Holds the path from the root down to the object: parents are inserted at the front while
    // walking up.
    std::vector<SceneObject*> chain;
    for (SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        chain.insert(chain.begin(), o);
    }
    const std::string& rootName = chain.front()->Name();
    // The root is written by name with no index to fall back on, so a name that is empty or holds
    // the path separator cannot be expressed. The caller gets an empty string and records a
    // position instead.
    if (rootName.empty() || rootName.find('/') != std::string::npos) {
        return {};
    }
    std::string text = "path:" + rootName;
    for (size_t i = 1; i < chain.size(); ++i) {
        const auto& siblings = chain[i - 1]->Children();
        size_t index = 0;
        // Counts the object itself, so 1 means the name is unique. Among siblings Row, Row and
        // Close, the second Row becomes "/#1" and Close becomes "/Close".
        int sameName = 0;
        for (size_t k = 0; k < siblings.size(); ++k) {
            if (siblings[k].get() == chain[i]) {
                index = k;
            }
            sameName += siblings[k]->Name() == chain[i]->Name() ? 1 : 0;
        }
        const std::string& name = chain[i]->Name();
        // A name starting with # would read as an index and one holding a slash as two steps, so
        // such names also use the child index.
        const bool byName = sameName == 1 && !name.empty() && name.front() != '#' &&
                            name.front() != '/' && name.find('/') == std::string::npos;
        text += byName ? "/" + name : "/#" + std::to_string(index);
    }
    // Names can still contain something the selector grammar rejects, so the text is parsed before
    // it is used.
    const SelectorParse parsed = ParseSelector(text);
    if (!parsed.error.empty()) {
        return {};
    }
    const std::map<std::string, double> noVariables;
    // The final proof is to resolve the text and compare addresses. If it leads to another object
    // or to none, the result is empty and the tap is replayed by position.
    const Probed<SceneObject*> resolved = ScenarioProbe(app, noVariables).Resolve(parsed.selector);
    return resolved.Ok() && resolved.value == &object ? text : std::string();
}

// A panel slides between its shown place (local y 0) and its hidden place, where the scene puts
// it; it may stand still at either, never between them.
struct PanelWatch {
    const char* name;
    // The field as a scenario's "field:" selector names it, used for the check that ends the
    // replay.
    const char* field;
    Ref<SceneObject> panel;
    // Measured by WatchPanels right after a boot instead of being fixed here, so it follows the
    // scene's layout.
    float hiddenY = 0.0f;
    float lastY = 0.0f;
    // Frames in front since the panel was last seen to move; it is compared with kPanelRestFrames.
    long long stillFrames = 0;
};

// Ends the process when one event's frames do not come back: the engine is stuck.
class Watchdog {
public:
    Watchdog(double limitSeconds, std::string label, std::string replay)
        : limit_(limitSeconds), label_(std::move(label)), replay_(std::move(replay)) {
        // Started in the body, after the other members are initialised, since Watch reads them at
        // once.
        thread_ = std::thread([this] { Watch(); });
    }
    // The flag is set under the mutex, so it cannot slip in between the thread's test of done_ and
    // its wait. The join then keeps the members alive until the thread has finished with them.
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Restarts the time limit. The game's thread calls this before each event, so the limit
    // applies to one event and not to the whole run.
    void EventStarted(long number) {
        const std::lock_guard<std::mutex> lock(mutex_);
        event_ = number;
        started_ = Clock::now();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            // Waiting releases the mutex, which lets EventStarted in. The thread wakes about once
            // a second, so a limit of 20 s is noticed within roughly 21 s.
            wake_.wait_for(lock, std::chrono::seconds(1));
            const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
            // An event number of 0 means that no event has started, which keeps the first boot out
            // of the limit.
            if (!done_ && event_ > 0 && seconds > limit_) {
                std::fprintf(stderr, "%s, event %ld: its frames did not end within %.0f s; %s\n",
                             label_.c_str(), event_, limit_, replay_.c_str());
                std::fflush(stderr);
                // Leaves without running destructors or exit handlers, which could block on the
                // stuck thread. The message is flushed by hand for that reason, and the replay was
                // already flushed line by line.
                std::_Exit(1);
            }
        }
    }

    double limit_;
    std::string label_;
    std::string replay_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    long event_ = 0;
    Clock::time_point started_ = Clock::now();
    std::thread thread_;
};

// The line a crash prints, written ahead of every event since a signal handler cannot build it.
char crashLine[512];
// Zero means that no event is prepared, and the handler then prints nothing.
std::size_t crashLineLength = 0;

// Runs inside a signal handler, where allocating or using streams could deadlock or crash again.
// It therefore makes one write call on text that already exists.
void ReportCrash(int signal) {
    if (crashLineLength > 0) {
        const ssize_t ignored = write(STDERR_FILENO, crashLine, crashLineLength);
        static_cast<void>(ignored);
    }
    // Restoring the default action and raising the signal again lets the process end by that
    // signal, so the caller still sees a crash and not a normal exit.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// A sanitizer build reports a crash itself, with more than this line could say.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerReportsCrashes = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerReportsCrashes = true;
#else
constexpr bool kSanitizerReportsCrashes = false;
#endif
#else
constexpr bool kSanitizerReportsCrashes = false;
#endif

constexpr std::array<int, 5> kCrashSignals{SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL};

void InstallCrashReport() {
    if (!kSanitizerReportsCrashes) {
        for (const int signal : kCrashSignals) {
            std::signal(signal, ReportCrash);
        }
    }
}

// Puts the default actions back and clears the line, so a crash after the run is not blamed on its
// last event.
void RemoveCrashReport() {
    if (!kSanitizerReportsCrashes) {
        for (const int signal : kCrashSignals) {
            std::signal(signal, SIG_DFL);
        }
    }
    crashLineLength = 0;
}

// Owns one run: the application, its temporary data folder, the replay file and the random
// generator. A run consists of one or more segments, each with a freshly booted application, while
// the outcome and the generator carry over between them.
class MonkeyRun {
public:
    MonkeyRun(const MonkeySettings& settings, std::ostream& out)
        : settings_(settings), out_(out), random_(settings.seed), config_(settings.base) {
        // The configuration is completed here, before any segment starts, because WriteSetUp
        // copies it into the replay. The game and the event generator share the same seed.
        config_.headless = true;
        config_.seed = settings.seed;
        if (config_.language.empty()) {
            config_.language = "English";
        }
        // WriteSetUp dereferences the boot clock, so it needs a value even when the caller set
        // none.
        if (!config_.clockAtBoot) {
            config_.clockAtBoot = ParseIsoTime(kBootClock);
        }
        label_ = "monkey: seed " + std::to_string(settings.seed);
    }

    ~MonkeyRun() {
        // The application goes before its data folder is deleted. The error code overload keeps a
        // failed deletion from throwing out of the destructor.
        app_.reset();
        if (tempDir_) {
            std::error_code ignored;
            std::filesystem::remove_all(*tempDir_, ignored);
        }
    }

    // Drives the segments and returns the outcome. Meant to be called once per object, since the
    // counters are not reset.
    MonkeyOutcome Run() {
        out_ << label_ << ", " << settings_.events << " events; replaying scenario "
             << settings_.replayFile.string() << "\n";
        // Flushed before the game starts, so the seed and the replay's name are known even if the
        // process dies.
        out_.flush();
        // Lives for the whole run across segments; its thread is joined when this method returns.
        Watchdog watchdog(settings_.eventWallSeconds, label_,
                          "replay: " + settings_.replayFile.string());
        InstallCrashReport();
        long number = 1;
        // Events are numbered from 1 across segments. With 1000 events and a failure at 40,
        // keepGoing starts the next segment at 41; a failure at 1000 makes the number 1001 and
        // ends the loop.
        while (number <= settings_.events) {
            if (const std::optional<std::string> why = StartSegment(number)) {
                RemoveCrashReport();
                return Stopped(number, *why);
            }
            const std::optional<long> failed = RunSegment(number, watchdog);
            if (!failed) {
                break;
            }
            // Violated has already filled in the outcome and closed the replay, so nothing is left
            // to write.
            if (!settings_.keepGoing) {
                RemoveCrashReport();
                return outcome_;
            }
            number = *failed + 1;
        }
        RemoveCrashReport();
        if (settings_.endWithStateChecks) {
            WriteStateChecks();
        }
        replay_.close();
        if (!settings_.keepReplay) {
            std::error_code ignored;
            std::filesystem::remove(settings_.replayFile, ignored);
        }
        out_ << label_ << ": " << outcome_.eventsRun << " events in " << outcome_.frames
             << " frames (" << Counts() << "), runs up to level " << outcome_.deepestLevel << "; "
             << (outcome_.findings.empty()
                     ? std::string("every check held")
                     : std::to_string(outcome_.findings.size()) + " broke a check")
             << "\n";
        out_.flush();
        return outcome_;
    }

private:
    // A fresh application on a fresh data folder, and a replay that starts with it.
    std::optional<std::string> StartSegment(long first) {
        // The old application is destroyed before its folder is removed and before the new one is
        // built, so two never exist side by side.
        app_.reset();
        noWayFrames_ = 0;
        // A folder given by the caller is used as it stands in every segment and is not deleted;
        // only a folder made here is replaced.
        if (!settings_.dataDirGiven) {
            if (tempDir_) {
                std::error_code ignored;
                std::filesystem::remove_all(*tempDir_, ignored);
            }
            tempDir_ = MakeTemporaryDataDir();
            if (!tempDir_) {
                return "no temporary data folder could be made";
            }
            config_.dataDir = *tempDir_;
        }
        // The previous segment closed the stream in Violated, which reopening requires. Truncating
        // drops the earlier segment's text, as this replay begins from its own boot.
        replay_.open(settings_.replayFile, std::ios::binary | std::ios::trunc);
        if (!replay_) {
            return "the replay file " + settings_.replayFile.string() + " could not be written";
        }
        // Written before the boot, so a crash while booting leaves a replay that ends in the boot
        // line.
        WriteSetUp(first);
        // Frames quotes the last log line when the game stops; clearing the history keeps lines
        // from an earlier segment out of that message.
        ClearLogHistory();
        app_ = std::make_unique<Application>(config_);
        if (const std::string error = app_->Boot(); !error.empty()) {
            return "the application did not boot: " + error;
        }
        WatchPanels();
        return std::nullopt;
    }

    // Runs events from `number` on; the event that broke a check, or nothing when all ran.
    std::optional<long> RunSegment(long number, Watchdog& watchdog) {
        for (; number <= settings_.events; ++number) {
            // The event, the replay line, the crash line and the watchdog are all in place before
            // RunEvent. Moving any of them after it would lose or misname the event that crashed
            // or hung.
            const Event event = Choose();
            const std::string line = EventLine(event);
            // A marker every hundred events helps to find an event number in a long replay.
            if (number % 100 == 0) {
                Write("# event " + std::to_string(number));
            }
            Write(line);
            PrepareCrashLine(number, line);
            watchdog.EventStarted(number);
            ++outcome_.counts[kKinds[static_cast<size_t>(event.kind)].name];
            outcome_.eventsRun = number;
            std::optional<Violation> violation = RunEvent(event);
            // The caller's hook runs before the checks, so whatever it changes is checked under
            // the same event. It is skipped when the event has already failed or the application
            // has stopped.
            if (!violation && settings_.afterEvent && app_->Running()) {
                settings_.afterEvent(*app_, number);
            }
            if (!violation) {
                violation = Check();
            }
            // Read before the violation is handled, so a failing event still counts towards the
            // deepest level. Outside a stage there may be no manager.
            if (const InGameManager* game = InGameManager::inGameManager) {
                outcome_.deepestLevel = std::max(outcome_.deepestLevel, game->index);
            }
            if (violation) {
                Violated(number, line, *violation);
                return number;
            }
        }
        return std::nullopt;
    }

    // ---- the replay

    void Write(const std::string& line) {
        replay_ << line << '\n';
        // Flushing each line hands it to the system at once, so neither a crash nor the watchdog's
        // exit can lose it.
        replay_.flush();
    }

    // Records the configuration that the application is booted with. A setting that influences the
    // game but is missing here would make the replay behave differently.
    void WriteSetUp(long first) {
        Write("# A monkey run: seed " + std::to_string(settings_.seed) + ", " +
              std::to_string(settings_.events) + " events of random input" +
              (first > 1 ? ", afresh from event " + std::to_string(first) : std::string()) + ".");
        Write("# Replay: catcrowd --headless --scenario " +
              settings_.replayFile.filename().string());
        Write("seed " + std::to_string(config_.seed));
        Write("screen " + std::to_string(config_.screenWidth) + " " +
              std::to_string(config_.screenHeight));
        Write("language " + ScenarioWord(config_.language));
        Write("platform " + std::string(PlatformName(config_.platform)));
        Write("clock " + FormatIsoTime(*config_.clockAtBoot));
        Write(std::string("ads first ") + FirstAdsWord(config_.adsFirst));
        Write(std::string("ads second ") + SecondAdsWord(config_.adsSecond));
        for (const StorePreset& preset : config_.store) {
            if (const int* number = std::get_if<int>(&preset.value)) {
                Write("store-int " + ScenarioWord(preset.key) + " " + std::to_string(*number));
            } else {
                // A string value is quoted without exception, which keeps the text "12" apart from
                // the number 12 that store-int writes. The key is quoted only when it needs it.
                Write("store-str " + ScenarioWord(preset.key) + " " +
                      QuoteScenarioWord(std::get<std::string>(preset.value)));
            }
        }
        // Comes last, because the lines above have to take effect before the application starts.
        Write("boot");
    }

    // Turns the stored values at the end into expect lines, so that replaying the file also shows
    // whether the game reaches the same stored state.
    void WriteStateChecks() {
        Write("# The state the run ended in.");
        const PersistentStore& store = app_->Store();
        for (const std::string& key : store.Keys()) {
            if (store.TypeOf(key) == StoreValueType::Int) {
                Write("expect store " + ScenarioWord(key) +
                      " == " + std::to_string(store.GetInt(key)));
            } else {
                Write("expect store " + ScenarioWord(key) +
                      " == " + QuoteScenarioWord(store.GetString(key)));
            }
        }
    }

    void PrepareCrashLine(long number, const std::string& line) {
        const int length = std::snprintf(
            crashLine, sizeof crashLine, "%s, event %ld (%s): the game crashed; replay: %s\n",
            label_.c_str(), number, line.c_str(), settings_.replayFile.string().c_str());
        // snprintf returns the length the full text would have had, not what fitted. A text of 600
        // characters returns 600 and is cut to 511, so the handler cannot read past the buffer; a
        // negative error result gives 0.
        crashLineLength =
            length > 0 ? std::min(static_cast<std::size_t>(length), sizeof crashLine - 1) : 0;
    }

    // Goes through the table and not the counts, so kinds that never ran appear with 0 and the
    // order is the same from run to run.
    std::string Counts() const {
        std::string text;
        for (const KindInfo& info : kKinds) {
            const auto found = outcome_.counts.find(info.name);
            text += (text.empty() ? "" : ", ") + std::string(info.name) + " " +
                    std::to_string(found != outcome_.counts.end() ? found->second : 0);
        }
        return text;
    }

    // Used when a segment could not start. The number is that of the event that would have come
    // first, and no finding is added, as there is no event to replay.
    MonkeyOutcome Stopped(long number, const std::string& why) {
        outcome_.held = false;
        outcome_.failedEvent = number;
        outcome_.violation = why;
        out_ << label_ << ": " << why << "\n";
        out_.flush();
        return outcome_;
    }

    // Ends the replay with the check that failed and keeps it under the event's own name.
    void Violated(long number, const std::string& line, const Violation& violation) {
        Write("# event " + std::to_string(number) + " (above) broke a check: " + violation.what);
        for (const std::string& check : violation.checks) {
            Write(check);
        }
        replay_.close();
        std::filesystem::path kept = settings_.replayFile;
        // For event 42 "monkey-seed7.scn" becomes "monkey-seed7-event42.scn" in the same folder,
        // which leaves the plain name free for the next segment.
        kept.replace_filename(settings_.replayFile.stem().string() + "-event" +
                              std::to_string(number) + settings_.replayFile.extension().string());
        std::error_code renamed;
        std::filesystem::rename(settings_.replayFile, kept, renamed);
        if (renamed) {
            kept = settings_.replayFile;
        }
        // The single-failure fields keep the first failure of the run; later ones under keepGoing
        // are added to the findings alone.
        if (outcome_.held) {
            outcome_.held = false;
            outcome_.failedEvent = number;
            outcome_.violation = violation.what;
        }
        outcome_.findings.push_back({number, line, violation.what, kept});
        out_ << label_ << ", event " << number << " (" << line << "): " << violation.what << "\n"
             << label_ << ": replay with catcrowd --headless --scenario " << kept.string() << "\n";
        out_.flush();
    }

    // ---- choosing events

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // ChooseKind asks twice per draw, for the sum and for the pick. Both have to see the same
    // weights, so nothing here may draw a random number.
    int WeightOf(const KindInfo& info) const {
        if (settings_.leftOut.contains(info.name)) {
            return 0;
        }
        return info.kind == Kind::TapAnswer && playingWell_ ? info.weight * kWellPlayedFactor
                                                            : info.weight;
    }

    // Now and then the monkey plays a run well, so that runs also reach their late levels, the
    // unlocks and the end of a stage.
    void NoticeNewRun() {
        const InGameManager* game = InGameManager::inGameManager;
        // A different manager address is taken as a new run, and one run in three is then played
        // well. Without a manager the flag is cleared and no random number is drawn.
        if (game != lastRun_) {
            lastRun_ = game;
            playingWell_ = game != nullptr && Below(3) == 0;
        }
    }

    Kind ChooseKind() {
        int total = 0;
        for (const KindInfo& info : kKinds) {
            total += WeightOf(info);
        }
        // Happens when settings leave every kind out. Below(0) would ask for the invalid range 0
        // to -1, so this has to return first.
        if (total == 0) {
            return Kind::Wait;
        }
        // Walks the table and subtracts weights until the pick falls inside one. With the plain
        // weights a pick of 30 passes press (18 left) and release (6 left) and lands in tap
        // control, as 6 is below 20.
        int pick = Below(total);
        for (const KindInfo& info : kKinds) {
            if (pick < WeightOf(info)) {
                return info.kind;
            }
            pick -= WeightOf(info);
        }
        return Kind::Wait;
    }

    // Coordinates run from 0 to the size minus 1. The braces fix the order of the two draws, x
    // before y, which keeps a seed's sequence of numbers the same.
    Vec2 AnyPixel() {
        const Engine& engine = app_->GetEngine();
        return {static_cast<float>(Below(engine.ScreenWidth())),
                static_cast<float>(Below(engine.ScreenHeight()))};
    }

    Event Choose() {
        NoticeNewRun();
        // A kind that is impossible at the moment, such as an answer tap without an answer, uses
        // continue to draw a new kind, so the event count is not spent on events that do nothing.
        for (;;) {
            Event e;
            e.kind = ChooseKind();
            switch (e.kind) {
                case Kind::Press:
                case Kind::Release:
                    e.at = AnyPixel();
                    return e;
                case Kind::TapControl:
                case Kind::TapArea: {
                    const Tappable tappable = FindTappable(app_->GetEngine());
                    const auto& list =
                        e.kind == Kind::TapControl ? tappable.controls : tappable.areas;
                    if (list.empty()) {
                        continue;
                    }
                    SceneObject* target =
                        list[static_cast<size_t>(Below(static_cast<int>(list.size())))];
                    // The run taps the position while the replay prefers the selector, so both are
                    // taken from the same object in the same state.
                    e.at = app_->GetEngine().ScreenPositionOf(*target);
                    e.selector = SelectorFor(*app_, *target);
                    return e;
                }
                case Kind::TapAnswer: {
                    // Right taps carry a run through its levels, panels and unlocks.
                    SceneObject* answer = app_->GetEngine().FindWithTag("answer");
                    if (answer == nullptr) {
                        continue;
                    }
                    e.at = app_->GetEngine().ScreenPositionOf(*answer);
                    e.selector = "tag:answer";
                    return e;
                }
                case Kind::Focus:
                case Kind::Pause:
                    e.on = Below(2) == 0;
                    return e;
                case Kind::MoveClock: {
                    // Mostly minutes to hours, now and then days, either way.
                    const long long span =
                        Below(8) == 0 ? 86400LL * (1 + Below(40)) : 1 + Below(7200);
                    // One draw in eight spans 1 to 40 whole days, the others 1 to 7200 seconds;
                    // one in three of them goes backwards.
                    e.seconds = Below(3) == 0 ? -span : span;
                    return e;
                }
                case Kind::Wait:
                    // The inner draw picks the upper limit: one wait in ten lasts up to 15.0 s,
                    // the others up to 3.0 s, and none is shorter than 0.1 s.
                    e.tenths = 1 + Below(Below(10) == 0 ? 150 : 30);
                    return e;
                case Kind::StartStage:
                    // A stage start needs the root manager. Unless settings allow starting over a
                    // running stage, it also waits until a player could start one from the menus.
                    if (RootUIManager::rootUIManager == nullptr ||
                        (!settings_.stageOverStage && !InMenus())) {
                        continue;
                    }
                    e.stage = std::string(
                        kStages[static_cast<size_t>(Below(static_cast<int>(kStages.size())))].name);
                    e.mode = Below(2) == 0 ? "home" : "battle";
                    return e;
                case Kind::Back:
                case Kind::Relaunch:
                case Kind::Kill:
                    return e;
            }
        }
    }

    // ---- running events, each as the scenario runner runs its command

    std::optional<Violation> Frames(long long count) {
        // Stops at the first frame that fails. Exceptions are turned into violations here, so the
        // run can report the event and keep its replay.
        for (long long i = 0; i < count; ++i) {
            try {
                app_->Frame();
            } catch (const std::exception& e) {
                return Violation{std::string("an error escaped a frame: ") + e.what(), {}};
            }
            ++outcome_.frames;
            ++eventFrames_;
            // Only a status other than 0 is a violation at this point; whether the application
            // still runs is left to Check.
            if (const std::optional<int> status = app_->ExitStatus(); status && *status != 0) {
                const auto& log = LogHistory();
                return Violation{
                    "the game stopped with status " + std::to_string(*status) +
                        (log.empty() ? std::string() : " after \"" + log.back() + "\""),
                    {}};
            }
        }
        return std::nullopt;
    }

    // Each half is followed by a frame, so the game sees the press and the release in different
    // frames. A lone press leaves the pointer down until a later event releases it.
    std::optional<Violation> PressAndRelease(const Event& e, bool press, bool release) {
        if (press) {
            app_->GetEngine().QueuePointerDown(e.at);
            if (auto v = Frames(1)) {
                return v;
            }
        }
        if (release) {
            app_->GetEngine().QueuePointerUp(e.at);
            return Frames(1);
        }
        return std::nullopt;
    }

    // A restart replaces the scenes, so the panels watched so far belong to the old ones and have
    // to be looked up and measured again.
    std::optional<Violation> Rebooted(const std::string& error) {
        if (!error.empty()) {
            return Violation{"the application did not boot again: " + error, {}};
        }
        WatchPanels();
        return std::nullopt;
    }

    std::optional<Violation> RunEvent(const Event& e) {
        // Reset per event, so the checks add just this event's frames. Kinds that do not go
        // through Frames, such as a clock move or a relaunch, leave it at 0.
        eventFrames_ = 0;
        switch (e.kind) {
            case Kind::Press:
                return PressAndRelease(e, true, false);
            case Kind::Release:
                return PressAndRelease(e, false, true);
            case Kind::TapControl:
            case Kind::TapArea:
            case Kind::TapAnswer:
                return PressAndRelease(e, true, true);
            case Kind::Back:
                app_->GetEngine().QueueBackKey();
                return Frames(1);
            case Kind::Focus:
                app_->NotifyFocus(e.on);
                return Frames(1);
            case Kind::Pause:
                app_->NotifyPause(e.on);
                return Frames(1);
            case Kind::MoveClock:
                app_->MoveClock(e.seconds);
                return std::nullopt;
            case Kind::Wait:
                // 37 tenths give 3.7 * 60 = 222 frames. Rounding matters because the product in
                // floating point can fall just short of the whole number.
                return Frames(std::llround(e.tenths / 10.0 * 60.0));
            case Kind::Relaunch:
                return Rebooted(app_->Relaunch());
            case Kind::Kill:
                return Rebooted(app_->KillAndBoot());
            case Kind::StartStage:
                // The start may run frames of its own while it waits for the loading scene. Those
                // bypass Frames, so they count neither in the outcome nor in the checks' timers.
                if (const std::string error = app_->StartStage(e.stage, e.mode); !error.empty()) {
                    return Violation{"the stage did not start: " + error, {}};
                }
                return std::nullopt;
        }
        return std::nullopt;
    }

    // ---- the checks

    // The home menus are shown, no press of theirs is under way and no stage or tutorial scene
    // is loaded: where a player can start a stage. A shortcut start also waits until the level
    // banner of a start already under way has gone.
    bool InMenus() const {
        const RootUIManager* root = RootUIManager::rootUIManager;
        // The null test on root comes before its members are read, so the order of these
        // conditions has to stay.
        if (InGameManager::inGameManager != nullptr || root == nullptr || !root->menus ||
            !root->menus->ActiveInHierarchy() || root->clicked) {
            return false;
        }
        // The home screen at rest shows its bottom bar; going to the battle view hides it at
        // once, and the battle bar's play starts its own stage.
        const SceneObject* homeBar = root->menus->Find("homeMenu/BottomUI");
        if (homeBar == nullptr || !homeBar->ActiveInHierarchy()) {
            return false;
        }
        // The level banner out of view: no stage or tutorial is on its way in.
        if (const SceneObject* banner = root->levelTransition.Get();
            banner != nullptr && banner->LocalPosition().y < 1920.0f) {
            return false;
        }
        // Any other scene in the list rules the menus out, be it a stage, a tutorial or the
        // loading scene.
        for (const auto& scene : app_->GetEngine().Scenes()) {
            if (scene->Name() != "SceneManager" && scene->Name() != "DontDestroy") {
                return false;
            }
        }
        return true;
    }

    // The panel and way-forward timers advance only in this state, as a game in the background is
    // not expected to move on.
    bool InFront() const {
        const Device& device = app_->GetDevice();
        return device.Focused() && !device.Paused();
    }

    // Returns the first failure and skips the remaining checks. The running test leads because the
    // others read the live engine and store. The last two keep counters between calls, so this is
    // to be called once per event.
    std::optional<Violation> Check() {
        if (!app_->Running()) {
            return Violation{"the application is not running", {}};
        }
        if (auto v = CheckBounds()) {
            return v;
        }
        if (auto v = CheckAnswer()) {
            return v;
        }
        if (auto v = CheckStore()) {
            return v;
        }
        // The state after the event decides for all its frames: they count in full or not at all.
        const long long frontFrames = InFront() ? eventFrames_ : 0;
        if (auto v = CheckPanels(frontFrames)) {
            return v;
        }
        return CheckWayForward(frontFrames);
    }

    std::optional<Violation> CheckBounds() {
        Engine& engine = app_->GetEngine();
        const long objects = CountObjects(engine);
        if (objects > kMaxLiveObjects) {
            return Violation{std::to_string(objects) + " live objects, above the bound of " +
                                 std::to_string(kMaxLiveObjects),
                             {}};
        }
        const std::size_t tweens = engine.Tweens().RunningCount();
        if (tweens > kMaxTweens) {
            return Violation{std::to_string(tweens) + " running tweens, above the bound of " +
                                 std::to_string(kMaxTweens),
                             {}};
        }
        const std::size_t routines = engine.Routines().Count();
        if (routines > kMaxRoutines) {
            return Violation{std::to_string(routines) + " timed routines, above the bound of " +
                                 std::to_string(kMaxRoutines),
                             {}};
        }
        return std::nullopt;
    }

    // Every stage of the table designates one answer at a time.
    std::optional<Violation> CheckAnswer() {
        const RootUIManager* root = RootUIManager::rootUIManager;
        if (InGameManager::inGameManager == nullptr || root == nullptr ||
            !IsStageName(root->sceneName)) {
            return std::nullopt;
        }
        const std::size_t answers = app_->GetEngine().FindAllWithTag("answer").size();
        // No answer at all is accepted; only two or more at once break the rule.
        if (answers <= 1) {
            return std::nullopt;
        }
        std::string scenes;
        for (const auto& scene : app_->GetEngine().Scenes()) {
            scenes += (scenes.empty() ? "" : ", ") + scene->Name();
        }
        return Violation{std::to_string(answers) + " active objects are tagged \"answer\" in " +
                             root->sceneName + " (scenes: " + scenes + ")",
                         {"expect tag-count answer <= 1"}};
    }

    std::optional<Violation> CheckStore() {
        const PersistentStore& store = app_->Store();
        for (const std::string& key : store.Keys()) {
            // The type is tested first, so a string value is never read as a number.
            if (store.TypeOf(key) == StoreValueType::Int && store.GetInt(key) < 0) {
                return Violation{
                    "the stored count \"" + key + "\" is " + std::to_string(store.GetInt(key)),
                    {"expect store " + ScenarioWord(key) + " >= 0"}};
            }
        }
        return std::nullopt;
    }

    // Right after a boot the panels rest at their hidden places.
    void WatchPanels() {
        // Cleared before the root manager is looked up, so without one no panel of an earlier boot
        // stays under watch.
        panels_.clear();
        const RootUIManager* root = RootUIManager::rootUIManager;
        if (root == nullptr) {
            return;
        }
        panels_ = {
            PanelWatch{"the game panel", "RootUIManager.gamePanel", root->gamePanel},
            PanelWatch{"the level banner", "RootUIManager.levelTransition", root->levelTransition}};
        for (PanelWatch& watch : panels_) {
            if (SceneObject* panel = watch.panel.Get()) {
                watch.hiddenY = panel->LocalPosition().y;
                watch.lastY = watch.hiddenY;
            }
        }
    }

    std::optional<Violation> CheckPanels(long long frontFrames) {
        for (PanelWatch& watch : panels_) {
            SceneObject* panel = watch.panel.Get();
            // A missing or inactive panel cannot be judged; its counter is kept as it is and
            // continues when the panel returns.
            if (panel == nullptr || !panel->ActiveInHierarchy()) {
                continue;
            }
            const float y = panel->LocalPosition().y;
            // Positions are sampled once per event and compared exactly, so any movement between
            // two samples restarts the count.
            if (y != watch.lastY) {
                watch.lastY = y;
                watch.stillFrames = 0;
                continue;
            }
            // A panel stuck at y 700 through three waits of 45 frames after it was last seen to
            // move counts 45, 90 and 135; the third passes 120 and is reported.
            watch.stillFrames += frontFrames;
            const bool atRest = std::abs(y - kPanelShownY) <= kPanelTolerance ||
                                std::abs(y - watch.hiddenY) <= kPanelTolerance;
            if (atRest || watch.stillFrames < kPanelRestFrames) {
                continue;
            }
            // The replay's check expects the closer resting place. With a hidden place of 1900 and
            // a panel stuck at 300, it demands 0 within 0.5, which fails as the run did.
            const float nearest = std::abs(y - kPanelShownY) < std::abs(y - watch.hiddenY)
                                      ? kPanelShownY
                                      : watch.hiddenY;
            return Violation{std::string(watch.name) + " stands still at local y " + Number(y) +
                                 ", between its shown place " + Number(kPanelShownY) +
                                 " and its hidden place " + Number(watch.hiddenY),
                             {"expect prop field:" + std::string(watch.field) +
                              " local-y == " + Number(nearest) + "±" + Number(kPanelTolerance)}};
        }
        return std::nullopt;
    }

    std::optional<Violation> CheckWayForward(long long frontFrames) {
        const Tappable tappable = FindTappable(app_->GetEngine());
        // The menus offer no control of their own yet; a stage is started from them directly.
        if (InMenus() || !tappable.controls.empty() || !tappable.areas.empty()) {
            // A single moment with something to tap clears the whole count, so the limit applies
            // to one unbroken stretch.
            noWayFrames_ = 0;
            return std::nullopt;
        }
        noWayFrames_ += frontFrames;
        // 1800 frames still pass and 1801 do not. Events in the background add 0 without clearing
        // what has built up.
        if (noWayFrames_ <= kWayForwardFrames) {
            return std::nullopt;
        }
        const AnalyticsManager* analytics = AnalyticsManager::instance;
        return Violation{"for " + Number(static_cast<double>(noWayFrames_) / kFramesPerSecond) +
                             " s in front (game status \"" +
                             (analytics != nullptr ? analytics->gameStatus : std::string()) +
                             "\") nothing on screen took a tap",
                         {}};
    }

    // Held by reference, so the caller's settings have to outlive the run.
    const MonkeySettings& settings_;
    std::ostream& out_;
    // The one source of the event choices. An added, removed or reordered draw changes every later
    // choice for the same seed.
    std::mt19937 random_;
    BootConfig config_;
    std::string label_;
    // Set only for a folder made here, which is why the destructor can delete it without touching
    // a folder the caller gave.
    std::optional<std::filesystem::path> tempDir_;
    std::unique_ptr<Application> app_;
    std::ofstream replay_;
    MonkeyOutcome outcome_;
    long long eventFrames_ = 0;
    long long noWayFrames_ = 0;
    std::vector<PanelWatch> panels_;
    // Kept for comparison alone and never dereferenced, since the manager it points to may be
    // gone.
    const InGameManager* lastRun_ = nullptr;
    bool playingWell_ = false;
};

}  // namespace

// The outcome is returned by value, so it stays valid after the temporary run object has destroyed
// the application and its folder.
MonkeyOutcome RunMonkey(const MonkeySettings& settings, std::ostream& out) {
    return MonkeyRun(settings, out).Run();
}

int RunMonkeyCommand(const Options& options) {
    MonkeySettings settings;
    settings.events = options.monkeyEvents;
    // Without a seed the run uses 1 and not a random value, so the plain command repeats the same
    // choices.
    settings.seed = options.seed.value_or(1);
    settings.base = options.ToBootConfig();
    settings.dataDirGiven = options.dataDir.has_value();
    settings.keepGoing = options.monkeyKeepGoing;
    // A relative name, so the file lands in the working directory; a second run with the same seed
    // writes over it.
    settings.replayFile = "monkey-seed" + std::to_string(settings.seed) + ".scn";
    // The exit status is 0 when every check held and 1 otherwise, which lets a script judge the
    // run.
    return RunMonkey(settings, std::cout).held ? 0 : 1;
}

}  // namespace cc
