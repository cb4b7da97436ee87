#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace cc {

// The platform log. Every line is kept in memory (the scenario runner checks them) and written
// to the log file of the data folder while one is open. The terminal (stderr) shows warnings and
// errors, and every line when echoing is on (--verbose).
void LogLine(std::string_view line);
void LogWarning(std::string_view line);
void LogError(std::string_view line);
void SetLogEcho(bool echo);
const std::vector<std::string>& LogHistory();
bool LogContains(std::string_view text);
void ClearLogHistory();

inline constexpr const char* kLogFileName = "catcrowd.log";
// The current run's file and those of the runs before it: catcrowd.log, catcrowd.log.1, ...
inline constexpr int kLogFilesKept = 3;

// Starts a run's log file in `folder`, moving the earlier runs' files one place down and letting
// the oldest go. False (with a warning in memory and on the terminal) when the file cannot be
// written; the log then goes on without it.
bool OpenLogFile(const std::filesystem::path& folder);
// Ends the log file that OpenLogFile started in `folder`, if it is the one open.
void CloseLogFile(const std::filesystem::path& folder);

}  // namespace cc
