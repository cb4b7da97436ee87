// The game's executable on data folders that are shared, read-only, oddly made or named wrongly
// on the command line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/persistent_store.hpp"
#include "tests/unit/process_support.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;
using test::GameLaunch;
using test::GameProcess;
using test::GameRun;
using test::ScratchFolder;

const fs::path kFixtures = CATCROWD_TEST_FIXTURES;
// The window without a display or a sound card.
const std::vector<std::string> kNoDevices = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};

std::string Show(const GameRun& run) {
    return "status " + std::to_string(run.status) + "\nstdout: " + run.out + "\nstderr: " + run.err;
}

// The store is local, so it is gone before the game is started on the same folder. A failed ASSERT
// leaves just this helper; the calling test carries on.
void SaveHint(const fs::path& dataDir, const int hint) {
    PersistentStore store;
    // Open reports trouble through its return value, so an empty optional means success.
    ASSERT_FALSE(store.Open(dataDir).has_value());
    store.SetInt("Hint", hint);
    ASSERT_TRUE(store.Save());
}

TEST(GameProcess, AutoplayRunsWhenTmpdirNamesNoFolder) {
    const ScratchFolder scratch;
    // No --data-dir is given and TMPDIR names a folder that does not exist, so the run has to find
    // another place for its data and still finish normally.
    const GameRun run = test::RunGame(
        scratch.Path(), {{"--headless", "--autoplay", "Normal"}, {"TMPDIR=/nonexistent/catcrowd"}});
    EXPECT_EQ(run.status, 0) << Show(run);
    EXPECT_NE(run.out.find("\"finished\":true"), std::string::npos) << Show(run);
}

TEST(GameProcess, AFolderAsScenarioOrAFileOrNothingAsDataFolderEndsWithStatus2) {
    const ScratchFolder scratch;
    const std::string file = (scratch / "plain.txt").string();
    std::ofstream(file) << "not a folder";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each entry pairs a bad argument with a part of the message it must cause. Status 2 marks a
    // command line that cannot be used, as opposed to status 1 for a folder that is in use.
    const std::vector<Case> cases = {
        {{"--headless", "--scenario", scratch.Path().string()}, "is a folder"},
        {{"--headless", "--autoplay", "Normal", "--data-dir", file}, "is a file"},
        {{"--headless", "--autoplay", "Normal", "--data-dir", ""}, "got an empty name"},
    };
    for (const Case& c : cases) {
        const GameRun run = test::RunGame(scratch.Path(), {c.args, {}});
        EXPECT_EQ(run.status, 2) << testing::PrintToString(c.args) << "\n" << Show(run);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << Show(run);
    }
    // The refused run must not have overwritten the file that was named as its data folder.
    EXPECT_EQ(test::ReadText(file), "not a folder");
}

TEST(GameProcess, ASecondCopyOnAFolderInUseSaysSoAndStopsUntilTheFirstIsGone) {
    const ScratchFolder scratch;
    const std::string data = (scratch / "data").string();
    // A million runs keep this process busy, and so holding the folder, while the other copies are
    // tried.
    GameProcess first(
        scratch.Path(),
        {{"--headless", "--autoplay", "Normal", "--runs", "1000000", "--data-dir", data}, {}});
    // Output from a finished run proves that the first copy is past its start. Without this wait a
    // second copy could reach the folder first and the test would depend on timing.
    ASSERT_TRUE(first.WaitForOutput("\"finished\":true", 60)) << Show(first.Wait(0));

    // Autoplay, a scenario and the window must all respect the lock. The window launch gets dummy
    // video and audio drivers so that it can start on a machine without either.
    const std::vector<GameLaunch> seconds = {
        {{"--headless", "--autoplay", "Normal", "--data-dir", data}, {}},
        {{"--headless", "--scenario", (kFixtures / "store" / "counting.scn").string(), "--data-dir",
          data},
         {}},
        {{"--data-dir", data}, kNoDevices},
    };
    for (const GameLaunch& second : seconds) {
        const GameRun run = test::RunGame(scratch.Path(), second, 60);
        EXPECT_EQ(run.status, 1) << testing::PrintToString(second.args) << "\n" << Show(run);
        EXPECT_NE(run.err.find("Another copy of the game is using the data folder " + data),
                  std::string::npos)
            << Show(run);
    }

    // The first copy is killed, so the folder must become free without help from an orderly exit.
    first.Kill();
    const GameRun after = test::RunGame(
        scratch.Path(), {{"--headless", "--autoplay", "Normal", "--data-dir", data}, {}});
    EXPECT_EQ(after.status, 0) << "the folder stayed taken after a kill\n" << Show(after);
}

// The protect step takes write permission away, reason is the ending expected in the game's
// message, and name becomes the suffix of the test's name.
struct CannotSaveCase {
    const char* name;
    std::function<void(const fs::path& dataDir)> protect;
    const char* reason;
};

class CannotSaveTest : public ::testing::TestWithParam<CannotSaveCase> {};

TEST_P(CannotSaveTest, TheGameShowsTheSavedValuesAndSaysAtStartThatItCannotSave) {
    const ScratchFolder scratch;
    const fs::path data = scratch / "data";
    // The order matters: the save must exist before the folder changes owner, and both must happen
    // before protect removes the permission to write.
    SaveHint(data, 7);
    test::HandToUnprivilegedUser(data);
    GetParam().protect(data);
    const fs::path scenario = kFixtures / "store" / "cannot_save.scn";
    GameLaunch launch{{"--headless", "--scenario", scenario.string(), "--data-dir", data.string()},
                      {}};
    // Permission bits do not stop root, so under a root account the game has to run as an ordinary
    // user for the protection to take effect.
    launch.unprivileged = true;
    const GameRun run = test::RunGame(scratch.Path(), launch);
    // This status means the switch to another user failed, so the run says nothing about saving
    // and the test is skipped, not failed.
    if (run.status == test::kCannotDropPrivileges) {
        GTEST_SKIP() << "no user is available for whom permissions bind";
    }
    // Being unable to save is reported but is not fatal: the scenario still runs to a successful
    // end.
    EXPECT_EQ(run.status, 0) << Show(run);
    const std::string line =
        "Cannot save to " + (data / "save.db").string() + ": " + GetParam().reason;
    EXPECT_NE(run.err.find(line), std::string::npos) << Show(run);
    EXPECT_TRUE(fs::exists(data / "save.db"));
    // A save that cannot be written must not be taken for a damaged one and set aside under a
    // ".corrupt-" name.
    for (const auto& entry : fs::directory_iterator(data)) {
        EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Protections, CannotSaveTest,
                         ::testing::Values(CannotSaveCase{"ReadOnlyFolder",
                                                          [](const fs::path& data) {
                                                              // Without the write bit no file can be created in
                                                              // the folder, while read and execute still let
                                                              // existing entries be listed and opened.
                                                              fs::permissions(
                                                                  data, fs::perms::owner_read |
                                                                            fs::perms::owner_exec);
                                                          },
                                                          "the data folder is read-only"},
                                           CannotSaveCase{"ReadOnlySaveFile",
                                                          [](const fs::path& data) {
                                                              // Here the folder itself stays writable and just the
                                                              // save file is protected, so the game has to give a
                                                              // different reason.
                                                              fs::permissions(
                                                                  data / "save.db",
                                                                  fs::perms::owner_read |
                                                                      fs::perms::group_read |
                                                                      fs::perms::others_read);
                                                          },
                                                          "the file is read-only"}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(GameProcess, AFifoInThePlaceOfADataFileDoesNotStopTheGame) {
    // A new scratch folder for each name makes sure that a single odd entry is present at a time.
    for (const char* name : {"analytics.jsonl", "save.db", "catcrowd.lock"}) {
        const ScratchFolder scratch;
        const fs::path data = scratch / "data";
        fs::create_directories(data);
        // Opening one end of a FIFO normally blocks until another process opens the other end, so
        // a plain open of this entry could hang the game.
        ASSERT_EQ(mkfifo((data / name).c_str(), 0644), 0);
        const GameRun run = test::RunGame(
            scratch.Path(),
            {{"--headless", "--autoplay", "Normal", "--data-dir", data.string()}, {}}, 30);
        EXPECT_EQ(run.status, 0) << name << "\n" << Show(run);
        // symlink_status looks at the entry itself and does not follow a link, so this holds if a
        // real file now stands where the FIFO was.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / name))) << name;
    }
}

}  // namespace
}  // namespace cc
