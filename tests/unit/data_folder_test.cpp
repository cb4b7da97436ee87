/*
 * Exercises opening files in the data folder, the lock that keeps a second process out of it, and
 * the choice of a temporary folder. The file tests plant odd entries such as links and FIFOs and
 * check that nothing outside the folder is touched. The lock tests need a real second process,
 * which a forked helper provides, because holders within one process share the lock. Their order
 * of acquiring, releasing and killing is what is being tested.
 */
#include "platform/data_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/log.hpp"
#include "tests/unit/process_support.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;

// The make function plants the entry to be opened, and may point it at the outside file. The
// regular flag tells whether opening must succeed.
struct EntryCase {
    const char* name;
    std::function<void(const fs::path& entry, const fs::path& outside)> make;
    bool regular;
};

class OpenRegularFileTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(OpenRegularFileTest, OpensOnlyARegularFileAndNeverWaits) {
    const ScratchFolder scratch;
    const fs::path entry = scratch / "analytics.jsonl";
    const fs::path outside = scratch / "outside.txt";
    std::ofstream(outside) << "outside";
    GetParam().make(entry, outside);

    // With O_CREAT an absent entry is created, which is why the Absent case expects success.
    const DataFile opened = OpenRegularFile(entry, O_WRONLY | O_APPEND | O_CREAT);
    EXPECT_EQ(opened.fd >= 0, GetParam().regular) << opened.error;
    // The flag separates an entry of the wrong kind from other failures to open, so a caller can
    // react by moving it aside.
    EXPECT_EQ(opened.notRegular, !GetParam().regular);
    if (opened.fd >= 0) {
        // Had a link been followed, this byte would land in the outside file and the comparison
        // below would fail.
        EXPECT_EQ(write(opened.fd, "x", 1), 1);
        close(opened.fd);
    }
    EXPECT_EQ(test::ReadText(outside), "outside");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, OpenRegularFileTest,
    ::testing::Values(
        EntryCase{"Absent", [](const fs::path&, const fs::path&) {}, true},
        EntryCase{"RegularFile",
                  [](const fs::path& entry, const fs::path&) { std::ofstream(entry) << "kept"; },
                  true},
        EntryCase{"LinkToAFile",
                  [](const fs::path& entry, const fs::path& outside) {
                      fs::create_symlink(outside, entry);
                  },
                  false},
        EntryCase{"DanglingLink",
                  [](const fs::path& entry, const fs::path& outside) {
                      // Opening with O_CREAT normally follows such a link and creates its missing
                      // target, so this case must be refused just like a link to an existing file.
                      fs::create_symlink(outside.string() + ".none", entry);
                  },
                  false},
        EntryCase{"FifoWithoutReader",
                  [](const fs::path& entry, const fs::path&) {
                      // Opening a FIFO for writing with no reader blocks by default, so this case
                      // would hang if the open could wait. The ASSERT returns from this lambda
                      // alone.
                      ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0);
                  },
                  false},
        EntryCase{"Folder",
                  [](const fs::path& entry, const fs::path&) { fs::create_directory(entry); },
                  false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(OpenDataFile, MovesAnOddEntryAsideAndOpensAFreshFile) {
    const ScratchFolder scratch;
    const fs::path entry = scratch / "analytics.jsonl";
    ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0);
    ClearLogHistory();
    // Unlike OpenRegularFile, which merely refuses an odd entry, this call clears the name and
    // opens a new file there. The last argument starts the log line.
    const DataFile opened = OpenDataFile(entry, O_WRONLY | O_APPEND | O_CREAT, "The log");
    ASSERT_GE(opened.fd, 0) << opened.error;
    close(opened.fd);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
    // The entry is already known to be a regular file, so one FIFO in the folder means the old
    // entry was renamed and not deleted.
    int fifos = 0;
    for (const auto& other : fs::directory_iterator(scratch.Path())) {
        fifos += fs::is_fifo(fs::symlink_status(other.path())) ? 1 : 0;
    }
    EXPECT_EQ(fifos, 1) << "the FIFO was not kept";
    EXPECT_TRUE(LogContains("The log " + entry.string() + " was not a regular file"));
}

// Another process that takes the lock of `folder`, as a second copy of the game would, and holds
// it until it is killed. It locks a file description of its own: a forked child shares the
// parent's memory of the locks that it holds, which an executed copy would not.
class LockHolder {
public:
    // The constructor returns once the child has answered over the pipe, so Held() is settled from
    // then on. If the pipe cannot be made, no child exists and Held() stays false.
    explicit LockHolder(const fs::path& folder) {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        // The child gets a copy of unwritten stdout text; flushing first keeps that text from
        // being printed twice.
        std::fflush(stdout);
        pid_ = fork();
        if (pid_ == 0) {
            fs::create_directories(folder);
            const fs::path file = folder / DataFolderLock::kFileName;
            const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
            // LOCK_NB makes flock fail at once when the folder is taken, so the child can answer
            // 'n' where it would otherwise wait.
            const char answer = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
            if (write(ready[1], &answer, 1) != 1) {
                _exit(1);
            }
            // The lock lasts as long as the child keeps the file open. A child that was refused
            // waits here too, so it also has to be killed. _exit skips the exit handlers inherited
            // from the test process.
            pause();
            _exit(0);
        }
        // With the parent's write end closed, a child that dies early makes the read below return
        // end of file, which counts as not held, instead of blocking forever.
        close(ready[1]);
        char answer = 'n';
        held_ = read(ready[0], &answer, 1) == 1 && answer == 'y';
        close(ready[0]);
    }
    ~LockHolder() { KillHard(); }
    bool Held() const { return held_; }
    void KillHard() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Waiting for the child ensures that it is gone, and its lock with it, before the next
            // step. Resetting pid_ makes a second call, such as the one from the destructor, do
            // nothing.
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

TEST(DataFolderLock, KeepsOtherProcessesOutUntilTheHolderIsGoneHoweverItEnds) {
    const ScratchFolder scratch;
    const fs::path folder = scratch / "data";
    LockHolder holder(folder);
    ASSERT_TRUE(holder.Held());

    DataFolderLock lock;
    // Acquire returns an empty text on success and otherwise a message that names the folder.
    const std::string refused = lock.Acquire(folder);
    EXPECT_NE(refused.find("Another copy of the game"), std::string::npos) << refused;
    EXPECT_NE(refused.find(folder.string()), std::string::npos) << refused;
    EXPECT_FALSE(lock.Held());

    holder.KillHard();
    // The same lock object can try again after a refusal.
    EXPECT_EQ(lock.Acquire(folder), "");
    EXPECT_TRUE(lock.Held());
    LockHolder second(folder);
    EXPECT_FALSE(second.Held()) << "a second process took a held folder";
}

TEST(DataFolderLock, HoldersInOneProcessShareItAndTheLastReleaseLetsItGo) {
    const ScratchFolder scratch;
    const fs::path folder = scratch / "data";
    // The optional lets reset() end the first holder at a chosen point while the others live on.
    std::optional<DataFolderLock> first(std::in_place);
    ASSERT_EQ(first->Acquire(folder), "");
    DataFolderLock second;
    // The same folder is spelled differently here, with a dot and a trailing separator, and must
    // still be recognised as the one already held.
    EXPECT_EQ(second.Acquire(scratch.Path() / "." / "data" / ""), "");
    // Moving hands over the share of the lock: the source no longer holds it, and the number of
    // holders stays the same.
    DataFolderLock moved = std::move(second);
    EXPECT_TRUE(moved.Held());
    EXPECT_FALSE(second.Held());

    first.reset();
    // The unnamed holder lives until the end of this statement and is then killed, so it cannot
    // disturb the check after Release().
    EXPECT_FALSE(LockHolder(folder).Held()) << "released while a holder was left";
    moved.Release();
    EXPECT_TRUE(LockHolder(folder).Held());
}

TEST(DataFolderLock, ALinkInThePlaceOfTheLockFileIsNotFollowed) {
    const ScratchFolder scratch;
    const fs::path folder = scratch / "data";
    fs::create_directories(folder);
    const fs::path outside = scratch / "outside.txt";
    std::ofstream(outside) << "outside";
    fs::create_symlink(outside, folder / DataFolderLock::kFileName);

    DataFolderLock lock;
    // The link gives way to a regular lock file inside the folder, and its former target keeps its
    // content.
    EXPECT_EQ(lock.Acquire(folder), "");
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / DataFolderLock::kFileName)));
    EXPECT_EQ(test::ReadText(outside), "outside");
}

TEST(DataFolderLock, AReadOnlyFolderIsLetInWithoutALock) {
    const ScratchFolder scratch;
    const fs::path folder = scratch / "data";
    fs::create_directories(folder);
    test::HandToUnprivilegedUser(folder);
    // Permissions are removed after the change of owner, so that the owner's bits apply to the
    // user who runs the block below.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    test::RunWithoutPrivileges([&] {
        DataFolderLock lock;
        // An empty text means the game may go on, not that the lock is held. No lock file can be
        // created here, so callers that need exclusive use must ask Held().
        EXPECT_EQ(lock.Acquire(folder), "");
        EXPECT_FALSE(lock.Held());
    });
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(TemporaryDataDir, FallsBackToTmpWhenTmpdirNamesNoFolder) {
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because a later setenv may invalidate the pointer that getenv returned.
    const std::optional<std::string> previous =
        saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
    setenv("TMPDIR", "/nonexistent/catcrowd", 1);
    const auto made = MakeTemporaryDataDir();
    // The variable is restored before the first assertion, so a failure cannot leave later tests
    // with the wrong TMPDIR.
    if (previous) {
        setenv("TMPDIR", previous->c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->parent_path(), fs::path("/tmp"));
    EXPECT_TRUE(fs::is_directory(*made));
    fs::remove_all(*made);
}

}  // namespace
}  // namespace cc
