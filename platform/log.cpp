#include "platform/log.hpp"

#include <cstdio>
#include <mutex>

#include "platform/utf8.hpp"

namespace cc {

namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::string> history;
    bool echo = false;
};

LogState& State() {
    static LogState state;
    return state;
}

constexpr size_t kMaxHistory = 200000;

// Lines often quote data files, so their bytes are made valid UTF-8 before anything reads them.
void Write(std::string_view raw, bool error) {
    const std::string line = ValidUtf8(raw);
    LogState& s = State();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.history.size() < kMaxHistory) {
        s.history.push_back(line);
    }
    if (s.echo || error) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    }
}

}  // namespace

void LogLine(std::string_view line) {
    Write(line, false);
}
void LogError(std::string_view line) {
    Write(line, true);
}

void SetLogEcho(bool echo) {
    const std::lock_guard<std::mutex> lock(State().mutex);
    State().echo = echo;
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
