/*
 * Gives the game its local time, random numbers, language and a way to open web addresses. In
 * headless mode the constructor starts a game clock at a fixed time, which AdvanceGameTime moves
 * on; otherwise the machine's clocks are read. Now, NowSeconds and MonotonicSeconds all pick their
 * source by the same flag, which SetClock and UseRealClock switch. The free functions parse and
 * format times and recognise locales, platform names and addresses; they answer bad input with an
 * empty optional, false or a default.
 */
#include "platform/device.hpp"

#include <SDL_error.h>
#include <SDL_misc.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <utility>

#include "platform/log.hpp"

namespace cc {

namespace {

namespace chr = std::chrono;

// Noon on 1 January 2026. RealLocalNow also falls back to it if the system's fields make no valid
// time.
constexpr LocalTime kHeadlessClockStart =
    chr::local_days{chr::year{2026} / chr::January / 1} + chr::hours{12};

struct Fields {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

Fields BreakDown(const LocalTime time) {
    // floor goes to the earlier day even before 1970, so the remainder lies within one day and is
    // not negative.
    const auto days = chr::floor<chr::days>(time);
    const chr::year_month_day date{days};
    const chr::hh_mm_ss<chr::seconds> clock{time - days};
    Fields fields;
    fields.year = static_cast<int>(date.year());
    fields.month = static_cast<int>(static_cast<unsigned>(date.month()));
    fields.day = static_cast<int>(static_cast<unsigned>(date.day()));
    fields.hour = static_cast<int>(clock.hours().count());
    fields.minute = static_cast<int>(clock.minutes().count());
    fields.second = static_cast<int>(clock.seconds().count());
    return fields;
}

// Reads fixed pieces of a text from left to right; any mismatch makes it fail for good.
class TextReader {
public:
    explicit TextReader(std::string_view text) : text_(text) {}

    // With limits 1 and 2, "7/" gives 7 and leaves the slash, while "123" gives 12 and the next
    // Expect fails on the 3. After a mismatch it reads nothing and returns 0, so a caller can read
    // all the pieces and ask Finished once.
    int Number(const size_t minDigits, const size_t maxDigits) {
        size_t count = 0;
        int value = 0;
        while (ok_ && count < maxDigits && pos_ < text_.size() &&
               std::isdigit(static_cast<unsigned char>(text_[pos_])) != 0) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++count;
        }
        ok_ = ok_ && count >= minDigits;
        return value;
    }

    void Expect(const char c) {
        ok_ = ok_ && pos_ < text_.size() && text_[pos_] == c;
        // Moves on even after a mismatch; ok_ is false by then, and both readers test it before
        // they index the text.
        ++pos_;
    }

    bool Finished() const { return ok_ && pos_ == text_.size(); }

private:
    std::string_view text_;
    size_t pos_ = 0;
    bool ok_ = true;
};

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because tolower is undefined for the negative values that a
    // plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](const unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

struct LanguageCode {
    std::string_view code;
    std::string_view name;
};

// ISO 639 codes to the platform's language names. Chinese is decided by region or script.
constexpr std::array kLanguages = {
    LanguageCode{"af", "Afrikaans"},     LanguageCode{"ar", "Arabic"},
    LanguageCode{"be", "Belarusian"},    LanguageCode{"bg", "Bulgarian"},
    LanguageCode{"bs", "SerboCroatian"}, LanguageCode{"ca", "Catalan"},
    LanguageCode{"cs", "Czech"},         LanguageCode{"da", "Danish"},
    LanguageCode{"de", "German"},        LanguageCode{"el", "Greek"},
    LanguageCode{"en", "English"},       LanguageCode{"es", "Spanish"},
    LanguageCode{"et", "Estonian"},      LanguageCode{"eu", "Basque"},
    LanguageCode{"fi", "Finnish"},       LanguageCode{"fo", "Faroese"},
    LanguageCode{"fr", "French"},        LanguageCode{"he", "Hebrew"},
    LanguageCode{"hi", "Hindi"},         LanguageCode{"hr", "SerboCroatian"},
    LanguageCode{"hu", "Hungarian"},     LanguageCode{"id", "Indonesian"},
    LanguageCode{"in", "Indonesian"},    LanguageCode{"is", "Icelandic"},
    LanguageCode{"it", "Italian"},       LanguageCode{"iw", "Hebrew"},
    LanguageCode{"ja", "Japanese"},      LanguageCode{"ko", "Korean"},
    LanguageCode{"lt", "Lithuanian"},    LanguageCode{"lv", "Latvian"},
    LanguageCode{"nb", "Norwegian"},     LanguageCode{"nl", "Dutch"},
    LanguageCode{"nn", "Norwegian"},     LanguageCode{"no", "Norwegian"},
    LanguageCode{"pl", "Polish"},        LanguageCode{"pt", "Portuguese"},
    LanguageCode{"ro", "Romanian"},      LanguageCode{"ru", "Russian"},
    LanguageCode{"sh", "SerboCroatian"}, LanguageCode{"sk", "Slovak"},
    LanguageCode{"sl", "Slovenian"},     LanguageCode{"sr", "SerboCroatian"},
    LanguageCode{"sv", "Swedish"},       LanguageCode{"th", "Thai"},
    LanguageCode{"tr", "Turkish"},       LanguageCode{"uk", "Ukrainian"},
    LanguageCode{"vi", "Vietnamese"},
};

constexpr std::array<std::string_view, 3> kChineseTraditionalRegions = {"tw", "hk", "mo"};

// Compares whole pieces between underscores: "hant_tw" has the parts "hant" and "tw", but not
// "han".
bool HasPart(const std::string& parts, const std::string_view part) {
    size_t start = 0;
    while (start <= parts.size()) {
        // The last piece has no underscore after it; min turns npos into the end of the text, and
        // the next start then ends the loop.
        const size_t end = std::min(parts.find('_', start), parts.size());
        if (std::string_view(parts).substr(start, end - start) == part) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// A script ("Hant", "Hans") decides before a region does.
std::string ChineseName(const std::string& parts) {
    // "zh_Hans_HK" is simplified because "hans" blocks the region test; "zh_HK" is traditional and
    // a bare "zh" simplified.
    const bool traditional =
        HasPart(parts, "hant") ||
        (!HasPart(parts, "hans") &&
         std::any_of(kChineseTraditionalRegions.begin(), kChineseTraditionalRegions.end(),
                     [&parts](const std::string_view region) { return HasPart(parts, region); }));
    return traditional ? "ChineseTraditional" : "ChineseSimplified";
}

// "pt-BR.UTF-8" loses its encoding, becomes "pt_br" and gives "Portuguese"; the region matters for
// Chinese only. An empty result leaves the fallback to the caller.
std::optional<std::string> LanguageOfLocale(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") {
        return std::nullopt;
    }
    std::string lowered = Lower(locale);
    std::replace(lowered.begin(), lowered.end(), '-', '_');
    const size_t split = lowered.find('_');
    const std::string language = lowered.substr(0, split);
    const std::string rest = split == std::string::npos ? "" : lowered.substr(split + 1);
    if (language == "zh") {
        return ChineseName(rest);
    }
    for (const LanguageCode& entry : kLanguages) {
        if (entry.code == language) {
            return std::string(entry.name);
        }
    }
    return std::nullopt;
}

// Fits outside text into one log line: control characters, line breaks among them, become '?', and
// what follows the first 200 bytes is replaced by "...".
std::string ForLog(std::string_view text) {
    constexpr size_t kMaxLogged = 200;
    std::string out;
    for (const char c : text.substr(0, kMaxLogged)) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7f ? '?' : c;
    }
    return text.size() > kMaxLogged ? out + "..." : out;
}

}  // namespace

std::optional<LocalTime> MakeLocalTime(const int year, const int month, const int day,
                                       const int hour, const int minute, const int second) {
    const chr::year_month_day date{chr::year{year}, chr::month{static_cast<unsigned>(month)},
                                   chr::day{static_cast<unsigned>(day)}};
    // The ints are tested as well as the date, because the casts to unsigned would turn a negative
    // month or day into another value. date.ok() knows the month lengths: 29 February passes in
    // 2024 but not in 2025.
    if (year < 1 || year > 9999 || month < 1 || day < 1 || !date.ok() || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    return chr::local_days{date} + chr::hours{hour} + chr::minutes{minute} + chr::seconds{second};
}

// The month comes first: 1 February 2026 at noon is "02/01/2026 12:00:00". ParseInvariantTime
// reads this form back.
std::string FormatInvariantTime(const LocalTime time) {
    const Fields f = BreakDown(time);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", f.month, f.day, f.year,
                  f.hour, f.minute, f.second);
    return text;
}

// Looser than the writer: all fields but the year may have a single digit. The reads share one
// position, so they must follow the order of the text; ranges are left to MakeLocalTime.
std::optional<LocalTime> ParseInvariantTime(const std::string_view text) {
    TextReader reader(text);
    const int month = reader.Number(1, 2);
    reader.Expect('/');
    const int day = reader.Number(1, 2);
    reader.Expect('/');
    const int year = reader.Number(4, 4);
    reader.Expect(' ');
    const int hour = reader.Number(1, 2);
    reader.Expect(':');
    const int minute = reader.Number(1, 2);
    reader.Expect(':');
    const int second = reader.Number(1, 2);
    if (!reader.Finished()) {
        return std::nullopt;
    }
    return MakeLocalTime(year, month, day, hour, minute, second);
}

std::string FormatIsoTime(const LocalTime time) {
    const Fields f = BreakDown(time);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", f.year, f.month, f.day,
                  f.hour, f.minute, f.second);
    return text;
}

// Stricter than ParseInvariantTime: "2026-1-5T08:00:00" fails for its single digits, and a zone
// suffix such as "Z" fails as leftover text.
std::optional<LocalTime> ParseIsoTime(const std::string_view text) {
    TextReader reader(text);
    const int year = reader.Number(4, 4);
    reader.Expect('-');
    const int month = reader.Number(2, 2);
    reader.Expect('-');
    const int day = reader.Number(2, 2);
    reader.Expect('T');
    const int hour = reader.Number(2, 2);
    reader.Expect(':');
    const int minute = reader.Number(2, 2);
    reader.Expect(':');
    const int second = reader.Number(2, 2);
    if (!reader.Finished()) {
        return std::nullopt;
    }
    return MakeLocalTime(year, month, day, hour, minute, second);
}

// Negative when `to` is the earlier one. Both are wall-clock times, so a change to summer time
// between them counts as an hour passed.
std::int64_t WholeSecondsBetween(const LocalTime from, const LocalTime to) {
    return (to - from).count();
}

LocalTime RealLocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A leap second reads as the second before it.
    const auto time = MakeLocalTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, std::min(local.tm_sec, 59));
    return time.value_or(kHeadlessClockStart);
}

std::string LanguageFromLocale(const std::string_view locale) {
    return LanguageOfLocale(locale).value_or("English");
}

// Ignores letter case but returns the table's spelling, so "german" gives "German". The Chinese
// names are tried separately because kLanguages does not hold them.
std::optional<std::string> KnownLanguageName(const std::string_view name) {
    const std::string lowered = Lower(name);
    for (const std::string_view known : {"ChineseSimplified", "ChineseTraditional"}) {
        if (Lower(known) == lowered) {
            return std::string(known);
        }
    }
    for (const LanguageCode& entry : kLanguages) {
        if (Lower(entry.name) == lowered) {
            return std::string(entry.name);
        }
    }
    return std::nullopt;
}

std::string LanguageFromEnvironment() {
    // LC_ALL overrides the other two, as in POSIX. The first variable that is not empty decides,
    // even if its value is unknown and gives English.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') {
            return LanguageFromLocale(value);
        }
    }
    return "English";
}

std::string_view PlatformName(const Platform platform) {
    return platform == Platform::Ios ? "ios" : "android";
}

std::optional<Platform> ParsePlatform(const std::string_view name) {
    const std::string lowered = Lower(name);
    if (lowered == "android") {
        return Platform::Android;
    }
    if (lowered == "ios") {
        return Platform::Ios;
    }
    return std::nullopt;
}

bool IsOpenableUrl(const std::string_view url) {
    const std::string lowered = Lower(url.substr(0, 8));
    size_t hostStart = 0;
    if (lowered.rfind("https://", 0) == 0) {
        hostStart = 8;
    } else if (lowered.rfind("http://", 0) == 0) {
        hostStart = 7;
    } else {
        return false;
    }
    if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == '?' ||
        url[hostStart] == '#') {
        return false;
    }
    return std::none_of(url.begin(), url.end(), [](const char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

// Maps 0 to a and all ones to b, so both ends can come up; b is returned directly to keep it free
// of rounding. With a = 10 and b = 20, bits of 0x80000000 give about 15.
float RealInRange(const std::uint32_t bits, const float a, const float b) {
    constexpr std::uint32_t kAllOnes = std::numeric_limits<std::uint32_t>::max();
    if (bits == kAllOnes) {
        return b;
    }
    const double t = static_cast<double>(bits) / static_cast<double>(kAllOnes);
    return static_cast<float>(static_cast<double>(a) + (static_cast<double>(b) - a) * t);
}

Device::Device(const DeviceMode mode) : mode_(mode) {
    if (mode_ == DeviceMode::Headless) {
        SetClock(kHeadlessClockStart);
    }
    // Set in headless mode too, since UseRealClock may be called later and MonotonicSeconds then
    // counts from this value.
    realClockStart_ = static_cast<double>(RealLocalNow().time_since_epoch().count());
}

void Device::SetScreenSize(const int width, const int height) {
    screenWidth_ = width;
    screenHeight_ = height;
}

float Device::RandomReal(const float a, const float b) {
    return RealInRange(static_cast<std::uint32_t>(generator_()), a, b);
}

int Device::RandomIntBelow(const int n) {
    // The distribution needs a lower bound no greater than the upper one, so this case returns
    // early and draws nothing. An n of 6 gives 0 to 5.
    if (n <= 0) {
        return 0;
    }
    return std::uniform_int_distribution<int>(0, n - 1)(generator_);
}

int Device::RandomIntBetween(const int low, const int high) {
    // The bounds may come in either order and both are included: 5 and 2 give 2 to 5.
    const auto [first, last] = std::minmax(low, high);
    return std::uniform_int_distribution<int>(first, last)(generator_);
}

// Clears the counted time and the offset together, so Now returns exactly `start` afterwards.
void Device::SetClock(const LocalTime start) {
    gameClock_ = true;
    clockStart_ = start;
    gameWholeSeconds_ = 0;
    gameFraction_ = 0.0;
    clockOffset_ = 0;
}

void Device::UseRealClock() {
    gameClock_ = false;
    clockOffset_ = 0;
}

void Device::AdvanceGameTime(const double seconds) {
    // The negated comparison refuses NaN as well as zero and negative steps.
    if (!(seconds > 0.0) || !std::isfinite(seconds)) {
        return;
    }
    // Kept as whole seconds plus a fraction so that 60 frames of 1/60 s make exactly one second
    // however long the run.
    constexpr double kTolerance = 1e-9;
    gameFraction_ += seconds;
    // If the fraction has summed to just under 1, such as 0.9999999999, the tolerance still lets
    // floor give 1. The subtraction then leaves a tiny negative rest, which max turns into 0.
    const double whole = std::floor(gameFraction_ + kTolerance);
    gameWholeSeconds_ += static_cast<std::int64_t>(whole);
    gameFraction_ = std::max(0.0, gameFraction_ - whole);
}

LocalTime Device::Now() const {
    const LocalTime base =
        gameClock_ ? clockStart_ + chr::seconds{gameWholeSeconds_} : RealLocalNow();
    return base + chr::seconds{clockOffset_};
}

// Leaves clockOffset_ out on both branches, so an offset that shifts Now does not disturb measured
// durations. SetClock and a switch between the clocks do move it.
double Device::MonotonicSeconds() const {
    if (!gameClock_) {
        return realClockStart_ +
               chr::duration<double>(chr::steady_clock::now() - steadyStart_).count();
    }
    return static_cast<double>(
               (clockStart_ + chr::seconds{gameWholeSeconds_}).time_since_epoch().count()) +
           gameFraction_;
}

// Now counts whole seconds, so the fraction is added from the clock in use. On the real clock it
// comes from UTC, which serves local time too because zones differ by whole seconds.
double Device::NowSeconds() const {
    if (!gameClock_) {
        const auto real = chr::system_clock::now().time_since_epoch();
        const double fraction = chr::duration<double>(real).count() -
                                static_cast<double>(chr::floor<chr::seconds>(real).count());
        return static_cast<double>(Now().time_since_epoch().count()) + fraction;
    }
    return static_cast<double>(Now().time_since_epoch().count()) + gameFraction_;
}

// The override may be a name or a locale: "Japanese" and "ja_JP" give the same result. One that is
// neither ends in English, without a look at the environment.
std::string Device::SystemLanguage() const {
    if (languageOverride_.empty()) {
        return LanguageFromEnvironment();
    }
    if (auto known = KnownLanguageName(languageOverride_)) {
        return *known;
    }
    // LanguageFromLocale would turn an unknown locale into English unseen, and the log line below
    // would not be reached.
    if (auto fromLocale = LanguageOfLocale(languageOverride_)) {
        return *fromLocale;
    }
    LogLine("Unknown language " + ForLog(languageOverride_) + "; using English");
    return "English";
}

bool Device::OpenUrl(const std::string_view url) {
    if (!IsOpenableUrl(url)) {
        LogLine("Refused to open the address " + ForLog(url) +
                ": only http and https addresses are opened");
        return false;
    }
    // Recorded before the attempt, so the list also holds addresses that SDL fails to open.
    // Headless mode stops after this and reports success.
    openedUrls_.emplace_back(url);
    if (IsHeadless()) {
        return true;
    }
    // SDL needs a zero-terminated string, which a view does not promise.
    const std::string address(url);
    if (SDL_OpenURL(address.c_str()) != 0) {
        LogLine("Could not open the address " + ForLog(url) + ": " + SDL_GetError());
        return false;
    }
    return true;
}

}  // namespace cc
