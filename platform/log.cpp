/*
 * Keeps one process-wide log and passes each line to memory, the open log file and stderr.
 * LogLine, LogWarning and LogError all end in Write, which converts the bytes, takes the mutex and
 * then serves the three in that order. OpenLogFile closes the old file, moves earlier ones down
 * and hands the new one to the shared state only once it is open. The mutex is not recursive, so
 * code that holds it must not log.
 */
#include "platform/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/data_folder.hpp"
#include "platform/utf8.hpp"

namespace cc {

namespace {

namespace fs = std::filesystem;

enum class Level { Info, Warning, Error };

struct LogState {
    std::mutex mutex;
    std::vector<std::string> history;
    bool echo = false;
    std::FILE* file = nullptr;
    fs::path folder;
    // Bytes written since OpenLogFile, prefixes and line ends included.
    long fileBytes = 0;
};

LogState& State() {
    // Built on first use, so code that logs during static initialisation finds it ready.
    static LogState state;
    return state;
}

constexpr size_t kMaxHistory = 200000;
// A long session that logs every tap must not fill the disk.
constexpr long kMaxFileBytes = 8L * 1024 * 1024;

std::string_view Prefix(const Level level) {
    switch (level) {
        case Level::Warning:
            return "warning: ";
        case Level::Error:
            return "error: ";
        case Level::Info:
            break;
    }
    return {};
}

// Called with the state locked.
void CloseFileLocked(LogState& s) {
    if (s.file != nullptr) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    s.folder.clear();
}

// Called with the state locked.
void WriteToFile(LogState& s, std::string_view line, const Level level) {
    if (s.file == nullptr || s.fileBytes > kMaxFileBytes) {
        return;
    }
    const std::string text = std::string(Prefix(level)) + std::string(line) + "\n";
    s.fileBytes += static_cast<long>(text.size());
    bool written = std::fputs(text.c_str(), s.file) >= 0;
    // The line that crosses the limit is still written, followed by this notice. At 8388600 bytes,
    // a 20-byte line brings the count to 8388620, over 8388608, and the next call returns at the
    // top.
    if (written && s.fileBytes > kMaxFileBytes) {
        written =
            std::fputs("warning: the log file is full; later lines are not written\n", s.file) >= 0;
    }
    // Flushing each line hands it to the system at once, so a crash of the program does not lose
    // it. The failure goes straight to stderr because LogWarning would wait for the mutex already
    // held here, and it is printed before closing clears the folder.
    if (!written || std::fflush(s.file) != 0) {
        std::fprintf(stderr, "warning: the log file %s cannot be written any more\n",
                     (s.folder / kLogFileName).c_str());
        CloseFileLocked(s);
    }
}

// Lines often quote data files, so their bytes are made valid UTF-8 before anything reads them.
void Write(std::string_view raw, const Level level) {
    const std::string line = ValidUtf8(raw);
    LogState& s = State();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // Once full, the history keeps its earliest lines; later ones still reach the file and stderr.
    if (s.history.size() < kMaxHistory) {
        s.history.push_back(line);
    }
    WriteToFile(s, line, level);
    if (s.echo || level != Level::Info) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

fs::path Kept(const fs::path& folder, const int run) {
    fs::path name = folder / kLogFileName;
    if (run > 0) {
        name += "." + std::to_string(run);
    }
    return name;
}

// Each earlier run's file moves one place down; what sits in the last place is let go. A name
// that cannot be moved keeps its file, and the new run appends to it.
void MoveEarlierRunsDown(const fs::path& folder) {
    std::error_code ec;
    // The oldest goes first: with three files kept, .1 replaces .2, then the bare name becomes .1.
    // The other order would overwrite .1 before it had moved.
    for (int run = kLogFilesKept - 2; run >= 0; --run) {
        const fs::path from = Kept(folder, run);
        // is_regular_file follows links, so links are tested separately; rename moves the link
        // itself. Directories stay where they are.
        if (fs::is_symlink(from, ec) || fs::is_regular_file(from, ec)) {
            fs::rename(from, Kept(folder, run + 1), ec);
        }
    }
}

}  // namespace

void LogLine(std::string_view line) {
    Write(line, Level::Info);
}
void LogWarning(std::string_view line) {
    Write(line, Level::Warning);
}
void LogError(std::string_view line) {
    Write(line, Level::Error);
}

void SetLogEcho(bool echo) {
    const std::lock_guard<std::mutex> lock(State().mutex);
    State().echo = echo;
}

bool OpenLogFile(const fs::path& folder) {
    LogState& s = State();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        CloseFileLocked(s);
    }
    // Unlocked: putting a strange entry aside writes a log line.
    std::error_code ec;
    fs::create_directories(folder, ec);
    MoveEarlierRunsDown(folder);
    const fs::path path = Kept(folder, 0);
    const DataFile opened = OpenDataFile(path, O_WRONLY | O_APPEND | O_CREAT, "The log file");
    std::FILE* file = opened.fd >= 0 ? fdopen(opened.fd, "a") : nullptr;
    if (file == nullptr) {
        // When fdopen fails, the descriptor still belongs to this function.
        if (opened.fd >= 0) {
            close(opened.fd);
        }
        LogWarning("Cannot write the log file " + path.string() + " (" + opened.error +
                   "); the log goes on without it");
        return false;
    }
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.file = file;
    s.folder = folder;
    s.fileBytes = 0;
    return true;
}

void CloseLogFile(const fs::path& folder) {
    LogState& s = State();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // A close for one folder leaves a file opened since in another folder alone.
    if (s.file != nullptr && s.folder == folder) {
        CloseFileLocked(s);
    }
}

const std::vector<std::string>& LogHistory() {
    return State().history;
}

bool LogContains(std::string_view text) {
    const std::lock_guard<std::mutex> lock(State().mutex);
    for (const auto& line : State().history) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void ClearLogHistory() {
    const std::lock_guard<std::mutex> lock(State().mutex);
    State().history.clear();
}

}  // namespace cc
