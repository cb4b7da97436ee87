#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cc {

// The platform log. Every line is kept (the scenario runner checks them) and echoed to
// stderr when echoing is on (the window) or when it is an error.
void LogLine(std::string_view line);
void LogError(std::string_view line);
void SetLogEcho(bool echo);
const std::vector<std::string>& LogHistory();
bool LogContains(std::string_view text);
void ClearLogHistory();

}  // namespace cc
