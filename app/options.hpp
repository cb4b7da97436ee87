#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/application.hpp"

namespace cc {

struct Options {
    enum class Mode {
        Window,
        Scenarios,
        Autoplay,
        Stage,
        Monkey,
        Help,
        Version
    } mode = Mode::Window;
    bool headless = false;
    bool verbose = false;
    std::vector<std::string> scenarios;
    std::string stage;  // --autoplay STAGE or --stage STAGE
    int runs = 1;
    std::optional<int> missAt;
    long monkeyEvents = 0;  // --monkey EVENTS
    bool monkeyKeepGoing = false;
    std::optional<std::filesystem::path> dataDir;
    std::optional<std::uint32_t> seed;
    std::optional<std::string> language;
    std::optional<std::pair<int, int>> screen;
    std::optional<Platform> platform;
    std::optional<FirstAdsBehaviour> adsFirst;
    std::optional<SecondAdsBehaviour> adsSecond;
    // The window writes one line a frame here: its times and the stage.
    std::optional<std::filesystem::path> frameStats;

    // The boot settings these options choose, on top of the game's defaults. The data folder is
    // the given one, else the user's data folder.
    BootConfig ToBootConfig() const;
};

struct OptionsParse {
    Options options;
    std::string error;  // empty when the command line is valid
};

OptionsParse ParseOptions(const std::vector<std::string>& args);
std::string HelpText();

// The front ends that the game provides; each returns the process's exit status.
struct FrontEnds {
    // The window, also for --stage (options.mode tells which).
    std::function<int(const Options&)> runWindow;
    std::function<int(const Options&)> runAutoplay;
};
FrontEnds& InstalledFrontEnds();

// main(): parses the command line and runs the chosen mode. A bad command line prints one
// message and returns 2.
int RunCommandLine(int argc, char** argv);

}  // namespace cc
