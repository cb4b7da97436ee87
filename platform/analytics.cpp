/*
 * Records named events with typed parameters, keeping them in memory and, once a data folder is
 * set, appending them to a file as JSON lines. Logging stamps the event, tries the file first and
 * then stores the event in memory, so a failed write does not affect the counting and matching
 * queries. The file is opened at the first event after a folder is set, and one failure stops
 * writing until the folder is set again. Live sinks share one list, whose last entry is the
 * current sink.
 */
#include "platform/analytics.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/data_folder.hpp"
#include "platform/log.hpp"

namespace cc {

namespace {

constexpr const char* kFileName = "analytics.jsonl";

// Built on first use, and so finished before the first sink's constructor is. The list therefore
// outlives a static sink, whose destructor still has to remove itself from it.
std::vector<Analytics*>& LiveSinks() {
    static std::vector<Analytics*> live;
    return live;
}

std::string IsoLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

}  // namespace

const AnalyticsParam* AnalyticsEvent::Find(std::string_view paramName) const {
    const auto found = std::find_if(params.begin(), params.end(),
                                    [&](const AnalyticsParam& p) { return p.name == paramName; });
    return found == params.end() ? nullptr : &*found;
}

bool AnalyticsEvent::Matches(std::string_view eventName,
                             const std::vector<AnalyticsParam>& atLeast) const {
    if (name != eventName) {
        return false;
    }
    return std::all_of(atLeast.begin(), atLeast.end(), [&](const AnalyticsParam& wanted) {
        const AnalyticsParam* have = Find(wanted.name);
        return have != nullptr && have->value == wanted.value;
    });
}

std::string AnalyticsEvent::ToJsonLine() const {
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (const AnalyticsParam& p : params) {
        // A repeated name overwrites the earlier value, so the last one is written.
        std::visit([&](const auto& v) { values[p.name] = v; }, p.value);
    }
    const nlohmann::ordered_json line = {{"time", time}, {"event", name}, {"params", values}};
    // Text that is not valid UTF-8 is written with replacement characters, never refused.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

Analytics::Analytics() : timeText_(IsoLocalTime) {
    LiveSinks().push_back(this);
}

Analytics::~Analytics() {
    CloseFile();
    auto& live = LiveSinks();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// The fallback registers itself like other sinks, so it stays in the list and is current again
// once newer sinks are gone.
Analytics& Analytics::Current() {
    if (LiveSinks().empty()) {
        static Analytics fallback;
        return fallback;
    }
    return *LiveSinks().back();
}

// Closes the old file so that the next event opens one in the new folder, and clears the failure
// mark, which makes this the way to retry after an error.
void Analytics::SetDataFolder(const std::filesystem::path& folder) {
    CloseFile();
    folder_ = folder;
    fileFailed_ = false;
}

std::filesystem::path Analytics::FilePath() const {
    return folder_.empty() ? std::filesystem::path() : folder_ / kFileName;
}

void Analytics::SetTimeText(std::function<std::string()> timeText) {
    if (timeText) {
        timeText_ = std::move(timeText);
    }
}

void Analytics::Log(std::string name, std::vector<AnalyticsParam> params) {
    AnalyticsEvent event{timeText_(), std::move(name), std::move(params)};
    Append(event);
    events_.push_back(std::move(event));
}

void Analytics::Append(const AnalyticsEvent& event) {
    if (folder_.empty() || fileFailed_) {
        return;
    }
    if (file_ == nullptr) {
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        const DataFile opened =
            OpenDataFile(FilePath(), O_WRONLY | O_APPEND | O_CREAT, "The analytics log");
        // The stream takes over the descriptor and closes it in fclose. If fdopen fails, nothing
        // else owns it, so it is closed by hand below.
        file_ = opened.fd >= 0 ? fdopen(opened.fd, "a") : nullptr;
        if (file_ == nullptr) {
            if (opened.fd >= 0) {
                close(opened.fd);
            }
            fileFailed_ = true;
            LogLine("analytics: cannot open " + FilePath().string() + " (" + opened.error +
                    "); events are kept in memory only");
            return;
        }
    }
    const std::string line = event.ToJsonLine() + "\n";
    // Flushing after each event hands the line to the system before Log returns, so a later crash
    // of the game does not lose it.
    if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
        fileFailed_ = true;
        CloseFile();
        LogLine("analytics: cannot write " + FilePath().string() +
                "; events are kept in memory only");
    }
}

void Analytics::CloseFile() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

int Analytics::Count(std::string_view name) const {
    return CountMatching(name, {});
}

int Analytics::CountMatching(std::string_view name,
                             const std::vector<AnalyticsParam>& atLeast) const {
    return static_cast<int>(
        std::count_if(events_.begin(), events_.end(),
                      [&](const AnalyticsEvent& e) { return e.Matches(name, atLeast); }));
}

bool Analytics::Has(std::string_view name, const std::vector<AnalyticsParam>& atLeast) const {
    return CountMatching(name, atLeast) > 0;
}

void Analytics::Clear() {
    events_.clear();
}

}  // namespace cc
