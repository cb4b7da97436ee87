#pragma once

// Child processes for tests of what only a whole process shows: file permissions (which do not
// bind the superuser, so its children run as nobody), several copies of the game on one folder,
// and kills.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.hpp"

extern char** environ;

namespace cc::test {

namespace fs = std::filesystem;

inline constexpr uid_t kNobody = 65534;
// The exit status of a child that could not give up the superuser's rights.
inline constexpr int kCannotDropPrivileges = 77;

inline bool RunningAsSuperuser() {
    return geteuid() == 0;
}

// Makes `path` and everything below it belong to the user that unprivileged children run as.
inline void HandToUnprivilegedUser(const fs::path& path) {
    if (!RunningAsSuperuser()) {
        return;
    }
    lchown(path.c_str(), kNobody, kNobody);
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        for (const auto& entry : fs::recursive_directory_iterator(path, ec)) {
            lchown(entry.path().c_str(), kNobody, kNobody);
        }
    }
}

// In a forked child: drops the superuser's rights; false when that is not possible.
inline bool DropPrivileges() {
    if (!RunningAsSuperuser()) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
           geteuid() != 0;
}

// Runs `body` in a child process in which file permissions bind. Failed expectations in the
// body are printed by the child and fail the calling test.
inline void RunWithoutPrivileges(const std::function<void()>& body) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!DropPrivileges()) {
            _exit(kCannotDropPrivileges);
        }
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotDropPrivileges) {
        GTEST_SKIP() << "no user is available for whom permissions bind";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the part run without privileges failed (its messages are above)";
}

inline std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct GameRun {
    // The exit status, or 128 + the signal that ended the process.
    int status = -1;
    std::string out;
    std::string err;
};

struct GameLaunch {
    std::vector<std::string> args;
    // NAME=VALUE, added to (or replacing in) the test's own environment.
    std::vector<std::string> env;
    bool unprivileged = false;
};

// A copy of the game's executable, started with its output going to files in `scratch`.
class GameProcess {
public:
    GameProcess(const fs::path& scratch, const GameLaunch& launch) {
        static int serial = 0;
        const std::string stem = "run" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        outFile_ = scratch / (stem + ".out");
        errFile_ = scratch / (stem + ".err");
        std::vector<std::string> args = {CATCROWD_EXE};
        args.insert(args.end(), launch.args.begin(), launch.args.end());
        const std::vector<std::string> env = Environment(launch.env);
        std::fflush(stdout);
        std::fflush(stderr);
        pid_ = fork();
        if (pid_ == 0) {
            Exec(args, env, launch.unprivileged);
        }
    }
    ~GameProcess() {
        if (Running()) {
            Kill();
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Running() {
        if (pid_ <= 0 || status_ >= 0) {
            return false;
        }
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = Decode(raw);
            return false;
        }
        return true;
    }
    void Kill() {
        if (Running()) {
            kill(pid_, SIGKILL);
        }
        Wait(60.0);
    }
    // Waits at most `seconds`; the copy is killed after that.
    GameRun Wait(const double seconds) {
        const auto until = Deadline(seconds);
        while (Running() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (Running()) {
            kill(pid_, SIGKILL);
            int raw = 0;
            waitpid(pid_, &raw, 0);
            status_ = Decode(raw);
        }
        return {status_, ReadText(outFile_), ReadText(errFile_)};
    }
    // Waits until the copy has written `text` to its output (at most `seconds`).
    bool WaitForOutput(const std::string& text, const double seconds) {
        const auto until = Deadline(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (ReadText(outFile_).find(text) != std::string::npos) {
                return true;
            }
            if (!Running()) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    static std::chrono::steady_clock::time_point Deadline(const double seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::microseconds(static_cast<long long>(seconds * 1e6));
    }
    static int Decode(const int raw) {
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
    static std::vector<std::string> Environment(const std::vector<std::string>& changes) {
        std::map<std::string, std::string> merged;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            merged[text.substr(0, text.find('='))] = text;
        }
        for (const std::string& change : changes) {
            merged[change.substr(0, change.find('='))] = change;
        }
        std::vector<std::string> env;
        for (const auto& [name, text] : merged) {
            env.push_back(text);
        }
        return env;
    }
    [[noreturn]] void Exec(const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const bool unprivileged) const {
        const int out = open(outFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(errFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
            _exit(126);
        }
        if (unprivileged && (!DropPrivileges() || access(args[0].c_str(), X_OK) != 0)) {
            _exit(kCannotDropPrivileges);
        }
        std::vector<char*> argv;
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& entry : env) {
            envp.push_back(const_cast<char*>(entry.c_str()));
        }
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }

    pid_t pid_ = -1;
    int status_ = -1;
    fs::path outFile_;
    fs::path errFile_;
};

// Runs the game to its end (at most `seconds`, then it is killed).
inline GameRun RunGame(const fs::path& scratch, const GameLaunch& launch,
                       const double seconds = 60.0) {
    GameProcess process(scratch, launch);
    return process.Wait(seconds);
}

// A test's own folder that the unprivileged children it starts can write in.
class ScratchFolder : public TempFolder {
public:
    ScratchFolder() { ShareWithEveryone(); }
};

}  // namespace cc::test
