#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cc {

using AnalyticsValue = std::variant<std::int64_t, std::string>;

struct AnalyticsParam {
    std::string name;
    AnalyticsValue value;

    AnalyticsParam(std::string n, std::int64_t v) : name(std::move(n)), value(v) {}
    AnalyticsParam(std::string n, int v) : name(std::move(n)), value(std::int64_t{v}) {}
    AnalyticsParam(std::string n, std::string v) : name(std::move(n)), value(std::move(v)) {}
    AnalyticsParam(std::string n, const char* v) : name(std::move(n)), value(std::string(v)) {}
    bool operator==(const AnalyticsParam&) const = default;
};

struct AnalyticsEvent {
    std::string time;
    std::string name;
    std::vector<AnalyticsParam> params;

    const AnalyticsParam* Find(std::string_view paramName) const;
    // Same name, and every one of `atLeast` present with an equal value of the same type.
    bool Matches(std::string_view eventName, const std::vector<AnalyticsParam>& atLeast) const;
    // {"time":…,"event":…,"params":{…}}, integers as JSON numbers.
    std::string ToJsonLine() const;
};

// The analytics sink: events stay on this machine, in memory and in analytics.jsonl in the
// data folder, one JSON object a line. That name is opened as a regular file only (OpenDataFile):
// a link, FIFO or folder in its place is moved aside, or, where it cannot be, nothing is written.
class Analytics {
public:
    Analytics();
    ~Analytics();
    Analytics(const Analytics&) = delete;
    Analytics& operator=(const Analytics&) = delete;

    // The most recently created live sink, else one kept in memory only.
    static Analytics& Current();

    // An empty folder keeps events in memory only.
    void SetDataFolder(const std::filesystem::path& folder);
    std::filesystem::path FilePath() const;
    // The device's local time text for each event; the default is ISO local time.
    void SetTimeText(std::function<std::string()> timeText);

    void Log(std::string name, std::vector<AnalyticsParam> params = {});

    const std::vector<AnalyticsEvent>& Events() const { return events_; }
    int Count(std::string_view name) const;
    int CountMatching(std::string_view name, const std::vector<AnalyticsParam>& atLeast) const;
    bool Has(std::string_view name, const std::vector<AnalyticsParam>& atLeast = {}) const;
    // Forgets the events in memory; the file keeps them.
    void Clear();

private:
    void Append(const AnalyticsEvent& event);
    void CloseFile();

    std::vector<AnalyticsEvent> events_;
    std::function<std::string()> timeText_;
    std::filesystem::path folder_;
    std::FILE* file_ = nullptr;
    bool fileFailed_ = false;
};

}  // namespace cc
