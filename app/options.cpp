/*
 * Turns the command line into an Options value and then runs the mode it picks. ParseOptions hands
 * the arguments to an OptionReader, which walks them once from left to right, stores each setting,
 * and only then checks how the settings fit together, so options may come in any order. Bad input
 * is reported through the error text of the result, and the first error is the one kept.
 * RunCommandLine prints that error with status 2, or passes the settings on to the scenario
 * runner, the monkey or an installed front end. ToBootConfig carries over the settings that the
 * game itself starts with.
 */
#include "app/options.hpp"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>

#include "app/monkey.hpp"
#include "app/scenario_runner.hpp"
#include "platform/log.hpp"

#ifndef CATCROWD_VERSION
// Used when the build does not define the version itself, so that --version still compiles and
// prints something.
#define CATCROWD_VERSION "unknown"
#endif

namespace cc {

namespace {

// Accepts text only if all of it is a decimal number from min to max. The test of the first
// character refuses leading spaces and a plus sign, which strtoll would let through. A lone "-"
// passes that test, but strtoll then converts nothing and leaves end at the "-", so it is refused
// below.
std::optional<long long> WholeNumber(const std::string& text, long long min, long long max) {
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtoll sets errno only on failure, so an old ERANGE left from an earlier call would make a
    // good number look out of range.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // "12abc" stops at the "a", so end is not at the terminator. A number too big for long long
    // comes back clamped to the limit, which ERANGE tells apart from a real value.
    if (*end != '\0' || errno == ERANGE || value < min || value > max) {
        return std::nullopt;
    }
    return value;
}

// Splits at the first "x": "1080x1920" gives 1080 and 1920. In "1080x1920x2" the height text is
// "1920x2", which WholeNumber refuses, and a missing side as in "1080x" is an empty text, refused
// as well. The upper bound also keeps both casts to int in range.
std::optional<std::pair<int, int>> ScreenSize(const std::string& text) {
    const size_t x = text.find('x');
    if (x == std::string::npos) {
        return std::nullopt;
    }
    const auto w = WholeNumber(text.substr(0, x), 1, 16384);
    const auto h = WholeNumber(text.substr(x + 1), 1, 16384);
    if (!w || !h) {
        return std::nullopt;
    }
    return std::pair<int, int>(static_cast<int>(*w), static_cast<int>(*h));
}

// Reads one argument list, once: at_, seen_ and result_ carry over from step to step and are not
// reset. It refers to the caller's list, which has to outlive it.
class OptionReader {
public:
    explicit OptionReader(const std::vector<std::string>& args) : args_(args) {}

    OptionsParse Read() {
        // Help and the version answer whatever else the line holds.
        for (const std::string& arg : args_) {
            // Help returns at once while the version only gets noted, so "--version --help" shows
            // the help whichever comes first. Neither path reads the other arguments, so an
            // unknown option beside them raises no error.
            if (arg == "--help" || arg == "-h") {
                result_.options.mode = Options::Mode::Help;
                return result_;
            }
            if (arg == "--version") {
                helpOrVersion_ = Options::Mode::Version;
            }
        }
        if (helpOrVersion_) {
            result_.options.mode = *helpOrVersion_;
            return result_;
        }
        // at_ is the next unread argument. ReadOne moves it past any values it takes, so the loop
        // sees only options and stray words, and it ends at the first error.
        while (at_ < args_.size() && result_.error.empty()) {
            const std::string arg = args_[at_++];
            // Values were already consumed by ReadOne and never reach this test, so two options
            // may share the same value. An option is refused the second time even if its value is
            // the same.
            if (!seen_.insert({arg, true}).second && arg.rfind("--", 0) == 0) {
                return Error(arg + " is given twice");
            }
            ReadOne(arg);
        }
        // Needs the whole line read: "--runs 3 --autoplay STAGE" is valid although the mode comes
        // after the option that depends on it.
        if (result_.error.empty()) {
            Check();
        }
        return result_;
    }

private:
    // Keeps the first message and ignores later ones, so callers may go on after an error without
    // hiding its cause. The copy it returns serves Read, which ends with it; the other callers
    // drop it.
    OptionsParse Error(std::string message) {
        if (result_.error.empty()) {
            result_.error = std::move(message);
        }
        return result_;
    }

    // Takes the next argument as the value of option. One that starts with "--" counts as the next
    // option, so the value is missing; a single dash is let through, so "--seed -5" gets the
    // message about the range instead. On an empty result the error is already recorded and the
    // caller has nothing to add.
    std::optional<std::string> Value(const std::string& option, const char* what) {
        if (at_ >= args_.size() || args_[at_].rfind("--", 0) == 0) {
            Error(option + " needs " + what);
            return std::nullopt;
        }
        return args_[at_++];
    }

    void ReadOne(const std::string& arg) {
        Options& o = result_.options;
        if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--scenario") {
            // Takes every argument up to the next one starting with "--", so in "--scenario a.scn
            // b.scn --headless" both files are taken and --headless is read as an option.
            while (at_ < args_.size() && args_[at_].rfind("--", 0) != 0) {
                o.scenarios.push_back(args_[at_++]);
            }
            if (o.scenarios.empty()) {
                Error("--scenario needs at least one FILE");
            }
            SetMode(Options::Mode::Scenarios, arg);
        } else if (arg == "--autoplay") {
            if (const auto stage = Value(arg, "a STAGE")) {
                o.stage = *stage;
                SetMode(Options::Mode::Autoplay, arg);
            }
        } else if (arg == "--stage") {
            if (const auto stage = Value(arg, "a STAGE")) {
                o.stage = *stage;
                SetMode(Options::Mode::Stage, arg);
            }
        } else if (arg == "--monkey") {
            if (const auto v = Value(arg, "a number of EVENTS")) {
                // The upper limit fits a long of 32 bits, so the cast below loses nothing on
                // platforms where long is that short.
                if (const auto events = WholeNumber(*v, 1, 1000000000)) {
                    o.monkeyEvents = static_cast<long>(*events);
                    SetMode(Options::Mode::Monkey, arg);
                } else {
                    Error("--monkey needs a whole number of events of 1 or more, got \"" + *v +
                          "\"");
                }
            }
        } else if (arg == "--keep-going") {
            o.monkeyKeepGoing = true;
        } else if (arg == "--runs") {
            if (const auto v = Value(arg, "a number of runs")) {
                // Recorded apart from the number, because "--runs 1" equals the default and Check
                // must still see that the option was given.
                runsGiven_ = true;
                if (const auto runs = WholeNumber(*v, 1, 1000000)) {
                    o.runs = static_cast<int>(*runs);
                } else {
                    Error("--runs needs a whole number of 1 or more, got \"" + *v + "\"");
                }
            }
        } else if (arg == "--frame-stats") {
            if (const auto v = Value(arg, "a FILE")) {
                o.frameStats = *v;
            }
        } else if (arg == "--miss-at") {
            if (const auto v = Value(arg, "a level")) {
                if (const auto level = WholeNumber(*v, 1, 1000000)) {
                    o.missAt = static_cast<int>(*level);
                } else {
                    Error("--miss-at needs a level of 1 or more, got \"" + *v + "\"");
                }
            }
        } else {
            ReadCommon(arg);
        }
    }

    // Continues the chain of ReadOne with the settings that are not tied to one mode, and ends it:
    // whatever matches nothing here is an error.
    void ReadCommon(const std::string& arg) {
        Options& o = result_.options;
        if (arg == "--data-dir") {
            if (const auto v = Value(arg, "a folder")) {
                o.dataDir = *v;
            }
        } else if (arg == "--verbose") {
            o.verbose = true;
        } else if (arg == "--seed") {
            if (const auto v = Value(arg, "a number")) {
                // The limits are those of the 32-bit seed, so the cast keeps the number as typed.
                if (const auto seed =
                        WholeNumber(*v, 0, std::numeric_limits<std::uint32_t>::max())) {
                    o.seed = static_cast<std::uint32_t>(*seed);
                } else {
                    Error("--seed needs a whole number from 0 to 4294967295, got \"" + *v + "\"");
                }
            }
        } else if (arg == "--lang") {
            if (const auto v = Value(arg, "a language NAME such as English or Korean")) {
                o.language = *v;
            }
        } else if (arg == "--screen") {
            if (const auto v = Value(arg, "WxH")) {
                o.screen = ScreenSize(*v);
                if (!o.screen) {
                    Error("--screen needs WxH in pixels, such as 1080x1920, got \"" + *v + "\"");
                }
            }
        } else if (arg == "--platform") {
            if (const auto v = Value(arg, "android or ios")) {
                o.platform = ParsePlatform(*v);
                if (!o.platform) {
                    Error("--platform needs android or ios, got \"" + *v + "\"");
                }
            }
        } else if (arg == "--ads-first") {
            if (const auto v = Value(arg, "fill or nofill")) {
                o.adsFirst = ParseFirstAdsBehaviour(*v);
                if (!o.adsFirst) {
                    Error("--ads-first needs fill or nofill, got \"" + *v + "\"");
                }
            }
        } else if (arg == "--ads-second") {
            if (const auto v = Value(arg, "finished, skipped, failed or notready")) {
                o.adsSecond = ParseSecondAdsBehaviour(*v);
                if (!o.adsSecond) {
                    Error("--ads-second needs finished, skipped, failed or notready, got \"" + *v +
                          "\"");
                }
            }
        } else if (arg.rfind("-", 0) == 0) {
            // A single dash is enough to be called an option, so "-x" is an unknown option while
            // "foo" is an unexpected argument.
            Error("unknown option " + arg);
        } else {
            Error("unexpected argument \"" + arg + "\"");
        }
    }

    // The first mode option wins and is remembered by name, so that a second one can name both:
    // "--autoplay A --stage B" gives "--stage cannot be combined with --autoplay".
    void SetMode(Options::Mode mode, const std::string& option) {
        if (modeOption_.empty()) {
            result_.options.mode = mode;
            modeOption_ = option;
        } else if (modeOption_ != option) {
            Error(option + " cannot be combined with " + modeOption_);
        }
    }

    // Checks the rules between options once all are read. The chain reports the first rule broken;
    // the path checks after it still run, but Error keeps the earlier message.
    void Check() {
        Options& o = result_.options;
        const bool autoplay = o.mode == Options::Mode::Autoplay;
        // The modes that can run without a window. Scenarios and the monkey must do so, while
        // autoplay works either way, which is why it is exempted below.
        const bool headlessMode =
            o.mode == Options::Mode::Scenarios || autoplay || o.mode == Options::Mode::Monkey;
        if ((runsGiven_ || o.missAt) && !autoplay) {
            Error(std::string(runsGiven_ ? "--runs" : "--miss-at") + " goes with --autoplay");
        } else if (o.monkeyKeepGoing && o.mode != Options::Mode::Monkey) {
            Error("--keep-going goes with --monkey");
        } else if (o.headless && !headlessMode) {
            Error("--headless needs --scenario FILE..., --autoplay STAGE or --monkey EVENTS");
        } else if (!o.headless && headlessMode && !autoplay) {
            // modeOption_ cannot be empty here, since these modes are set only through SetMode,
            // which stores the name with them.
            Error(modeOption_ + " runs without a window: add --headless");
        } else if (!o.headless && runsGiven_) {
            // The first test has already refused --runs outside autoplay, so this is autoplay in
            // the window.
            Error("--runs goes with --headless: the window plays once");
        } else if (o.headless && o.frameStats) {
            Error("--frame-stats is the window's: leave out --headless");
        }
        for (const std::string& file : o.scenarios) {
            std::error_code ec;
            // The error_code overload does not throw. A file that does not exist counts as no
            // folder and passes this check.
            if (std::filesystem::is_directory(file, ec)) {
                Error("--scenario needs files; \"" + file + "\" is a folder");
            }
        }
        if (o.dataDir) {
            CheckDataDir(*o.dataDir);
        }
    }

    // The folder may not exist yet; then the nearest part of its path that exists must be a
    // folder, or the game could not make it.
    void CheckDataDir(const std::filesystem::path& dir) {
        // An empty path would skip the loop below altogether and be accepted.
        if (dir.empty()) {
            Error("--data-dir needs a folder, got an empty name");
            return;
        }
        std::error_code ec;
        // Climbs from the full path to the first part that exists. With "a/b/c" where "a" is a
        // plain file, "a/b/c" and "a/b" are not found, then "a" is, and the message names "a" and
        // adds that "a/b/c" cannot be made. A relative path with no existing part ends at the
        // empty path and is accepted.
        for (std::filesystem::path part = dir; !part.empty(); part = part.parent_path()) {
            const auto status = std::filesystem::status(part, ec);
            if (std::filesystem::exists(status)) {
                if (!std::filesystem::is_directory(status)) {
                    Error("--data-dir needs a folder; \"" + part.string() + "\" is a file" +
                          (part == dir ? "" : ", so \"" + dir.string() + "\" cannot be made"));
                }
                return;
            }
            // A root is its own parent, so without this stop a root that does not exist would be
            // tested forever.
            if (part == part.parent_path()) {
                return;
            }
        }
    }

    const std::vector<std::string>& args_;
    size_t at_ = 0;
    OptionsParse result_;
    // Only the keys matter: the arguments Read has met so far.
    std::map<std::string, bool> seen_;
    // The option that chose the mode, empty while the default mode stands.
    std::string modeOption_;
    std::optional<Options::Mode> helpOrVersion_;
    bool runsGiven_ = false;
};

// Reports a front end that is not installed and returns the exit status to pass on.
int Unavailable(const char* what) {
    std::cerr << "catcrowd: " << what << " is not available in this build\n";
    return 1;
}

}  // namespace

// Starts from the defaults and replaces only what was given, so an option left out keeps the value
// of BootConfig::Defaults. The data folder is the exception: it is always set, which hides whether
// the user chose it.
BootConfig Options::ToBootConfig() const {
    BootConfig config = BootConfig::Defaults();
    config.headless = headless;
    config.dataDir = dataDir.value_or(DefaultDataDir());
    if (seed) {
        config.seed = *seed;
    }
    if (language) {
        config.language = *language;
    }
    if (screen) {
        config.screenWidth = screen->first;
        config.screenHeight = screen->second;
    }
    if (platform) {
        config.platform = *platform;
    }
    if (adsFirst) {
        config.adsFirst = *adsFirst;
    }
    if (adsSecond) {
        config.adsSecond = *adsSecond;
    }
    return config;
}

// The reader lives until the end of this statement, within the lifetime of args, and the result is
// returned by value.
OptionsParse ParseOptions(const std::vector<std::string>& args) {
    return OptionReader(args).Read();
}

// Plain text that is not built from the reader: a new option, or a changed default or choice, has
// to be edited here as well.
std::string HelpText() {
    return R"(Cat Crowd: a memory game about a crowd of cats.

usage:
  catcrowd                                   play in a window
  catcrowd --stage STAGE                     open the window straight in STAGE
  catcrowd --headless --monkey EVENTS [--seed N] [--keep-going]
                                             random input with checks after every event; a
                                             broken check prints the seed and the event and
                                             keeps a replaying scenario, monkey-seedN-eventE.scn
                                             (--keep-going: then on afresh)
  catcrowd --headless --scenario FILE...     run scenarios; exit 0 only if every check held
  catcrowd --headless --autoplay STAGE [--runs N] [--miss-at L]
                                             a bot plays STAGE from its start, tapping the right
                                             cats (or a wrong one at level L); one JSON line per
                                             run: stage, score, frames, wall seconds
  catcrowd --autoplay STAGE [--miss-at L]    the same bot plays once in the window

options:
  --data-dir DIR      the folder of the save file and the analytics log (default: the user's
                      data folder, $XDG_DATA_HOME/catcrowd or ~/.local/share/catcrowd; scenarios
                      use a fresh temporary folder); one copy of the game at a time uses it
  --seed N            the random seed (default 1)
  --lang NAME         the system language, by the platform's names (English, Korean, ...)
  --screen WxH        the screen size in pixels (default 1080x1920)
  --platform P        android or ios (default android)
  --ads-first B       the first advert network: fill or nofill (default fill)
  --ads-second B      the second network: finished, skipped, failed or notready
                      (default finished)
  --runs N            autoplay: how many runs (default 1)
  --miss-at L         autoplay: tap a wrong cat at level L
  --headless          no window and no sound; with --scenario, --autoplay or --monkey
  --verbose           every log line on the terminal, not only warnings and errors (all of
                      them go to catcrowd.log in the data folder)
  --frame-stats FILE  the window writes each frame's times and stage to FILE
  --help              this text
  --version           the version

exit status: 0 success; 1 a scenario or monkey check failed, the game stopped on an error or
another copy of the game is using the data folder; 2 a bad command line or a scenario file that
cannot be parsed.
)";
}

// One shared set, created on the first call, so it can be filled even during static
// initialisation. Callers get a reference to change or read; an entry that was never set tests as
// false, and RunCommandLine then answers with Unavailable.
FrontEnds& InstalledFrontEnds() {
    static FrontEnds frontEnds;
    return frontEnds;
}

int RunCommandLine(int argc, char** argv) {
    std::vector<std::string> args;
    // Skips argv[0], the program name.
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    const OptionsParse parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        std::cerr << "catcrowd: " << parsed.error << "\nTry 'catcrowd --help'.\n";
        return 2;
    }
    const Options& options = parsed.options;
    // Set before any mode starts, so that the log lines of the run already follow --verbose.
    SetLogEcho(options.verbose);
    switch (options.mode) {
        case Options::Mode::Help:
            std::cout << HelpText();
            return 0;
        case Options::Mode::Version:
            std::cout << "catcrowd " << CATCROWD_VERSION << "\n";
            return 0;
        case Options::Mode::Scenarios: {
            ScenarioSettings settings;
            settings.base = options.ToBootConfig();
            // The base settings hold a data folder in either case, so the runner has to be told
            // separately whether it came from the user.
            settings.dataDirGiven = options.dataDir.has_value();
            return RunScenarios(options.scenarios, settings, std::cout);
        }
        case Options::Mode::Monkey:
            return RunMonkeyCommand(options);
        case Options::Mode::Autoplay:
            // Autoplay has two front ends: without --headless the window gets the whole options
            // and plays the stage itself, otherwise the separate autoplay entry runs.
            if (!options.headless) {
                if (!InstalledFrontEnds().runWindow) {
                    return Unavailable("--autoplay in the window");
                }
                return InstalledFrontEnds().runWindow(options);
            }
            if (!InstalledFrontEnds().runAutoplay) {
                return Unavailable("--autoplay");
            }
            return InstalledFrontEnds().runAutoplay(options);
        case Options::Mode::Window:
        case Options::Mode::Stage:
            if (!InstalledFrontEnds().runWindow) {
                return Unavailable(options.mode == Options::Mode::Stage ? "--stage" : "the window");
            }
            return InstalledFrontEnds().runWindow(options);
    }
    // Each case above returns, so this is reached only by a mode value that has no case.
    return 1;
}

}  // namespace cc
