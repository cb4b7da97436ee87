// The platform log's file in the data folder, and what the terminal shows of the log.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/log.hpp"
#include "temp_folder.hpp"
#include "tests/unit/process_support.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;
using test::ReadText;

// Drives the log through three routes: direct calls in the test process, a headless game run as a
// separate process, and a windowed one. The direct tests open a folder's log, write lines, close
// it and compare the files left on disk, while the process tests compare the log file with the
// error stream. The in-memory log history belongs to the test process and outlasts a single test,
// so an earlier line can satisfy a later lookup unless the history is cleared first.
const fs::path kFixtures = CATCROWD_TEST_FIXTURES;

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(LogFile, HoldsEveryLineWithItsLevelAndKeepsTheLastThreeRuns) {
    const test::TempFolder data;
    for (int run = 1; run <= 4; ++run) {
        // Opening shifts the older files by one name. After four runs catcrowd.log holds run 4, .1
        // holds run 3 and .2 holds run 2, while run 1 has dropped off the end.
        ASSERT_TRUE(OpenLogFile(data.Path()));
        LogLine("run " + std::to_string(run));
        LogWarning("a warning of run " + std::to_string(run));
        LogError("an error of run " + std::to_string(run));
        CloseLogFile(data.Path());
    }
    LogLine("after the last run");
    const std::string current = ReadText(data.Path() / "catcrowd.log");
    // The exact match also shows that the line logged after closing did not reach the file.
    EXPECT_EQ(current, "run 4\nwarning: a warning of run 4\nerror: an error of run 4\n");
    EXPECT_TRUE(Holds(ReadText(data.Path() / "catcrowd.log.1"), "run 3\n"));
    EXPECT_TRUE(Holds(ReadText(data.Path() / "catcrowd.log.2"), "run 2\n"));
    EXPECT_FALSE(fs::exists(data.Path() / "catcrowd.log.3"));
    EXPECT_TRUE(LogContains("after the last run")) << "the lines in memory do not depend on it";
}

TEST(LogFile, ClosingAnotherFolderLeavesTheOpenFileWriting) {
    const test::TempFolder first;
    const test::TempFolder second;
    ASSERT_TRUE(OpenLogFile(first.Path()));
    // The second open takes over from the first without a close between them, so later lines go to
    // the second folder.
    ASSERT_TRUE(OpenLogFile(second.Path()));
    LogLine("to the second");
    // Closing names a folder that no longer owns the open file, so this must change nothing;
    // otherwise the next line would be lost.
    CloseLogFile(first.Path());
    LogLine("still the second");
    CloseLogFile(second.Path());
    EXPECT_EQ(ReadText(first.Path() / "catcrowd.log"), "");
    EXPECT_EQ(ReadText(second.Path() / "catcrowd.log"), "to the second\nstill the second\n");
}

TEST(LogFile, AFolderInItsPlaceIsPutAsideAndAFolderThatCannotBeMadeIsReported) {
    const test::TempFolder data;
    // The folder is not empty, so a plain remove of a single entry would not clear the name for
    // the log file.
    fs::create_directories(data.Path() / "catcrowd.log" / "inside");
    ASSERT_TRUE(OpenLogFile(data.Path()));
    LogLine("written");
    CloseLogFile(data.Path());
    EXPECT_EQ(ReadText(data.Path() / "catcrowd.log"), "written\n");

    // A folder cannot be created beneath a regular file, which makes the next open fail on any
    // platform.
    const fs::path file = data.Write("plain", "a file, not a folder");
    // Clearing first ensures that the message found below comes from this failed open.
    ClearLogHistory();
    EXPECT_FALSE(OpenLogFile(file / "data"));
    EXPECT_TRUE(LogContains("Cannot write the log file"));
    LogLine("kept in memory");
    EXPECT_TRUE(LogContains("kept in memory"));
    EXPECT_EQ(ReadText(file), "a file, not a folder");
}

// The terminal shows warnings and errors only, unless --verbose; the file in the data folder
// holds every line either way.
TEST(LogFile, TheTerminalIsQuietUnlessVerbose) {
    const test::ScratchFolder scratch;
    const std::string scenario = (kFixtures / "log" / "stage_start.scn").string();
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        const fs::path data = scratch / (verbose ? "verbose" : "quiet");
        test::GameLaunch launch{{"--headless", "--scenario", scenario, "--data-dir", data.string()},
                                {}};
        if (verbose) {
            launch.args.emplace_back("--verbose");
        }
        const test::GameRun run = test::RunGame(scratch.Path(), launch);
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // One comparison covers both passes: the line must be absent when quiet and present when
        // verbose.
        EXPECT_EQ(Holds(run.err, "All Things Done 50!"), verbose) << run.err;
        EXPECT_TRUE(Holds(ReadText(data / "catcrowd.log"), "All Things Done 50!"));
    }
}

// The window used to echo every line; it too shows only warnings and errors now.
TEST(LogFile, TheWindowKeepsTheTerminalQuietToo) {
    const test::ScratchFolder scratch;
    const fs::path data = scratch / "data";
    test::GameProcess window(scratch.Path(), {{"--stage", "Normal", "--data-dir", data.string()},
                                              {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}});
    bool placed = false;
    // Polls for about 30 seconds at most (600 waits of 50 ms) and stops early if the game ends.
    // The log is read while the game is still running, so lines have to reach the disk before it
    // is closed.
    for (int i = 0; i < 600 && !placed && window.Running(); ++i) {
        placed = Holds(ReadText(data / "catcrowd.log"), "All Things Done 50!");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    window.Kill();
    const test::GameRun run = window.Wait(10);
    // Checked after the process has ended, so its error output can be shown. Without this, a game
    // that never placed the stage would pass the quiet check below.
    ASSERT_TRUE(placed) << run.err;
    EXPECT_FALSE(Holds(run.err, "All Things Done 50!")) << run.err;
}

}  // namespace
}  // namespace cc
