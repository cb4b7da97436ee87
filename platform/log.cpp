#include "platform/log.hpp"

#include <cstdio>
#include <mutex>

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

void Write(std::string_view line, bool error) {
    LogState& s = State();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.history.size() < kMaxHistory) {
        s.history.emplace_back(line);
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
