/*
 * Checks how an argument list becomes settings, a run mode or an error text, and how a run is
 * handed to a front end. Tables of argument lists go through Parse, and the tests compare the
 * resulting mode and fields or look for a fragment of the error. One test then calls
 * RunCommandLine with a real argv. It swaps the hooks in the process-wide FrontEnds object, so it
 * has to put them back before its local variables go.
 */
#include "app/options.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/unit/process_support.hpp"

namespace cc {
namespace {

using Mode = Options::Mode;

// Takes the vector by value so that a test can write a braced list in the call. The list leaves
// out the program name, unlike the argv given to RunCommandLine.
OptionsParse Parse(std::vector<std::string> args) {
    return ParseOptions(args);
}

TEST(CommandLine, ChoosesTheMode) {
    struct Case {
        std::vector<std::string> args;
        Mode mode;
    };
    // The rows show that the order of options does not change the mode, that --help wins over
    // --version, and that --autoplay is its own mode with or without --headless.
    const std::vector<Case> cases = {
        {{}, Mode::Window},
        {{"--stage", "3"}, Mode::Stage},
        {{"--headless", "--scenario", "a.scn"}, Mode::Scenarios},
        {{"--scenario", "a.scn", "b.scn", "--headless"}, Mode::Scenarios},
        {{"--headless", "--autoplay", "2", "--runs", "5", "--miss-at", "3"}, Mode::Autoplay},
        {{"--autoplay", "2", "--miss-at", "3", "--frame-stats", "f.tsv"}, Mode::Autoplay},
        {{"--stage", "3", "--frame-stats", "f.tsv"}, Mode::Stage},
        {{"--help"}, Mode::Help},
        {{"--version"}, Mode::Version},
        {{"--version", "--help"}, Mode::Help},
        {{"--headless", "--scenario", "a.scn", "--help"}, Mode::Help},
        {{"--seed", "x", "--help"}, Mode::Help},
    };
    for (const Case& c : cases) {
        const OptionsParse parsed = Parse(c.args);
        const Mode mode = parsed.options.mode;
        // Help rows are spared the error check because help is expected even beside a bad value,
        // as in --seed x --help, and the table makes no claim about the error then.
        if (c.mode != Mode::Help) {
            EXPECT_EQ(parsed.error, "") << testing::PrintToString(c.args);
        }
        EXPECT_EQ(mode, c.mode) << testing::PrintToString(c.args);
    }
}

TEST(CommandLine, ReadsEveryOption) {
    // The seed 4294967295 is 2^32 - 1, the largest value accepted; the refusal table tries one
    // more.
    const OptionsParse parsed = Parse(
        {"--headless", "--autoplay", "4",      "--runs",      "3",      "--miss-at",    "7",
         "--data-dir", "/tmp/x",     "--seed", "4294967295",  "--lang", "Korean",       "--screen",
         "720x1280",   "--platform", "ios",    "--ads-first", "nofill", "--ads-second", "skipped"});
    // Stops here on an error, since the fields below say nothing useful about a refused command
    // line.
    ASSERT_EQ(parsed.error, "");
    const Options& o = parsed.options;
    EXPECT_TRUE(o.headless);
    // The stage stays text because it can be a number or a name: "4" here and "Chaos" further
    // down. --autoplay and --stage both fill this field.
    EXPECT_EQ(o.stage, "4");
    EXPECT_EQ(o.runs, 3);
    EXPECT_EQ(o.missAt, 7);
    EXPECT_EQ(o.dataDir, std::filesystem::path("/tmp/x"));
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.language, "Korean");
    EXPECT_EQ(o.screen, std::make_pair(720, 1280));
    EXPECT_EQ(o.platform, Platform::Ios);
    EXPECT_EQ(o.adsFirst, FirstAdsBehaviour::NoFill);
    EXPECT_EQ(o.adsSecond, SecondAdsBehaviour::Skipped);

    // The boot settings must carry over each parsed value; the screen pair 720x1280 is split into
    // a width and a height.
    const BootConfig config = o.ToBootConfig();
    EXPECT_EQ(config.seed, 4294967295u);
    EXPECT_EQ(config.screenWidth, 720);
    EXPECT_EQ(config.screenHeight, 1280);
    EXPECT_EQ(config.language, "Korean");
    EXPECT_EQ(config.platform, Platform::Ios);
    EXPECT_EQ(config.adsFirst, FirstAdsBehaviour::NoFill);
    EXPECT_EQ(config.adsSecond, SecondAdsBehaviour::Skipped);
    EXPECT_EQ(config.dataDir, std::filesystem::path("/tmp/x"));
    EXPECT_TRUE(config.headless);

    // One --scenario takes several files, and a name holding a space stays one entry.
    const OptionsParse scenarios = Parse({"--headless", "--scenario", "a.scn", "b c.scn"});
    EXPECT_EQ(scenarios.options.scenarios, (std::vector<std::string>{"a.scn", "b c.scn"}));
    // Without --data-dir the fallback folder shows up in the boot settings.
    EXPECT_EQ(Parse({}).options.ToBootConfig().dataDir, DefaultDataDir());

    // Autoplay without --headless runs in the window, which is where --frame-stats is allowed.
    const OptionsParse window = Parse({"--autoplay", "Chaos", "--frame-stats", "/tmp/f.tsv"});
    EXPECT_FALSE(window.options.headless);
    EXPECT_EQ(window.options.stage, "Chaos");
    EXPECT_EQ(window.options.frameStats, std::filesystem::path("/tmp/f.tsv"));
    EXPECT_FALSE(Parse({}).options.frameStats);
}

TEST(CommandLine, VerboseIsOffUnlessGiven) {
    EXPECT_FALSE(Parse({}).options.verbose);
    const OptionsParse parsed = Parse({"--headless", "--scenario", "a.scn", "--verbose"});
    ASSERT_EQ(parsed.error, "");
    EXPECT_TRUE(parsed.options.verbose);
    // Repeating a flag is refused even though it takes no value that could conflict.
    EXPECT_EQ(Parse({"--verbose", "--verbose"}).error, "--verbose is given twice");
}

TEST(CommandLine, RefusesBadCommandLinesWithAClearMessage) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is a fragment of the expected error. The rows cover unknown words, missing
    // values, options that do not go together, numbers out of range or with trailing letters, and
    // repeats. For example, --stage followed by --seed counts as a missing stage, not as a stage
    // called "--seed".
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"stray"}, "unexpected argument \"stray\""},
        {{"--headless", "--scenario"}, "--scenario needs at least one FILE"},
        {{"--scenario", "a.scn"}, "add --headless"},
        {{"--autoplay", "1", "--runs", "2"}, "--runs goes with --headless"},
        {{"--headless", "--autoplay", "1", "--frame-stats", "f"}, "--frame-stats is the window's"},
        {{"--frame-stats"}, "--frame-stats needs a FILE"},
        {{"--headless"}, "--headless needs --scenario"},
        {{"--headless", "--stage", "1"}, "--headless needs --scenario"},
        {{"--stage"}, "--stage needs a STAGE"},
        {{"--stage", "--seed", "1"}, "--stage needs a STAGE"},
        {{"--headless", "--scenario", "a", "--autoplay", "1"}, "cannot be combined"},
        {{"--runs", "2"}, "--runs goes with --autoplay"},
        {{"--headless", "--scenario", "a", "--miss-at", "2"}, "--miss-at goes with --autoplay"},
        {{"--headless", "--autoplay", "1", "--runs", "0"}, "--runs needs a whole number"},
        {{"--headless", "--autoplay", "1", "--miss-at", "two"}, "--miss-at needs a level"},
        {{"--seed", "-1"}, "--seed needs a whole number"},
        {{"--seed", "4294967296"}, "--seed needs a whole number"},
        {{"--seed", "12abc"}, "--seed needs a whole number"},
        {{"--screen", "1080"}, "--screen needs WxH"},
        {{"--screen", "0x100"}, "--screen needs WxH"},
        {{"--screen", "10x"}, "--screen needs WxH"},
        {{"--platform", "windows"}, "--platform needs android or ios"},
        {{"--ads-first", "maybe"}, "--ads-first needs fill or nofill"},
        {{"--ads-second", "done"}, "--ads-second needs finished, skipped"},
        {{"--data-dir"}, "--data-dir needs a folder"},
        {{"--lang"}, "--lang needs a language"},
        {{"--seed", "1", "--seed", "2"}, "--seed is given twice"},
    };
    for (const Case& c : cases) {
        const OptionsParse parsed = Parse(c.args);
        // Searching for a fragment lets the rest of the wording change; the full error is printed
        // when the fragment is absent.
        EXPECT_NE(parsed.error.find(c.message), std::string::npos)
            << testing::PrintToString(c.args) << ": " << parsed.error;
    }
}

TEST(CommandLine, RefusesAFolderAsScenarioAndAFileOrNothingAsDataFolder) {
    const test::ScratchFolder scratch;
    const std::string folder = scratch.Path().string();
    const std::string file = (scratch / "plain.txt").string();
    // The temporary stream closes at the end of this statement, so the file is on disk before any
    // parsing.
    std::ofstream(file) << "not a folder";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The second row puts a good file before the folder, so checking just the first name would not
    // pass. In the fourth row a parent of the wanted folder is a plain file, so the folder cannot
    // be created.
    const std::vector<Case> cases = {
        {{"--headless", "--scenario", folder},
         "--scenario needs files; \"" + folder + "\" is a folder"},
        {{"--headless", "--scenario", file, folder}, "is a folder"},
        {{"--headless", "--autoplay", "Normal", "--data-dir", file}, "\"" + file + "\" is a file"},
        {{"--data-dir", file + "/sub/dir"}, "cannot be made"},
        {{"--headless", "--autoplay", "Normal", "--data-dir", ""},
         "--data-dir needs a folder, got an empty name"},
    };
    for (const Case& c : cases) {
        const OptionsParse parsed = Parse(c.args);
        EXPECT_NE(parsed.error.find(c.message), std::string::npos)
            << testing::PrintToString(c.args) << ": " << parsed.error;
    }
    // A folder that does not exist yet is accepted, and so is a relative one.
    for (const std::string& dir : {folder, folder + "/not/yet/made", std::string("relative/dir")}) {
        EXPECT_EQ(Parse({"--data-dir", dir}).error, "") << dir;
    }
}

TEST(CommandLine, HelpNamesEveryOption) {
    const std::string help = HelpText();
    // A new option has to be added to this list by hand to be covered.
    for (const char* option :
         {"--headless", "--scenario", "--autoplay", "--runs", "--miss-at", "--stage", "--data-dir",
          "--seed", "--lang", "--screen", "--platform", "--ads-first", "--ads-second",
          "--frame-stats", "--help", "--version", "--verbose"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
}

TEST(CommandLine, RunsFrontEndsThroughTheirHooks) {
    // This is a reference to shared state, so a copy is kept for restoring. The checks below are
    // EXPECT, not ASSERT, so a failed one still reaches the restore.
    FrontEnds& frontEnds = InstalledFrontEnds();
    const FrontEnds saved = frontEnds;
    std::string seen;
    // The hook holds a reference to the local `seen`, so it must not stay installed after this
    // test. Its result 7 differs from the codes 1 and 2 expected below, which shows that the
    // hook's result is passed through.
    frontEnds.runWindow = [&seen](const Options& o) {
        seen = o.mode == Mode::Stage      ? "stage " + o.stage
               : o.mode == Mode::Autoplay ? "autoplay " + o.stage
                                          : "window";
        return 7;
    };
    frontEnds.runAutoplay = nullptr;
    // argv needs pointers to writable characters, which string literals do not give.
    char name[] = "catcrowd";
    char stage[] = "--stage";
    char three[] = "3";
    char* stageArgs[] = {name, stage, three};
    EXPECT_EQ(RunCommandLine(3, stageArgs), 7);
    EXPECT_EQ(seen, "stage 3");
    char* windowArgs[] = {name};
    EXPECT_EQ(RunCommandLine(1, windowArgs), 7);
    EXPECT_EQ(seen, "window");
    char headless[] = "--headless";
    char autoplay[] = "--autoplay";
    char* autoplayArgs[] = {name, headless, autoplay, three};
    // Headless autoplay needs the hook that was cleared above, so the run ends with 1.
    EXPECT_EQ(RunCommandLine(4, autoplayArgs), 1);
    char* windowAutoplayArgs[] = {name, autoplay, three};
    // The same autoplay without --headless goes to the window hook, so the cleared hook does not
    // matter.
    EXPECT_EQ(RunCommandLine(3, windowAutoplayArgs), 7);
    EXPECT_EQ(seen, "autoplay 3");
    char bad[] = "--nope";
    char* badArgs[] = {name, bad};
    // A command line that cannot be parsed gives 2, distinct from the 1 for a front end that is
    // not there.
    EXPECT_EQ(RunCommandLine(2, badArgs), 2);
    frontEnds = saved;
}

}  // namespace
}  // namespace cc
