#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace cc {

// A local date and time, to the second, with no time zone attached.
using LocalTime = std::chrono::local_seconds;

// Nothing when a field is out of range (the 30th of February, hour 24, year 0).
std::optional<LocalTime> MakeLocalTime(int year, int month, int day, int hour, int minute,
                                       int second);
// The invariant culture's general form, "MM/dd/yyyy HH:mm:ss" on a 24-hour clock.
std::string FormatInvariantTime(LocalTime time);
// Reads what FormatInvariantTime writes; month, day and the time fields may also have one
// digit. Nothing for any other text.
std::optional<LocalTime> ParseInvariantTime(std::string_view text);
// "YYYY-MM-DDTHH:MM:SS", the form of scenario files.
std::string FormatIsoTime(LocalTime time);
std::optional<LocalTime> ParseIsoTime(std::string_view text);
// to − from in whole seconds.
std::int64_t WholeSecondsBetween(LocalTime from, LocalTime to);
LocalTime RealLocalNow();

// The platform's language name for a POSIX locale ("ko_KR.UTF-8" → "Korean"); "English" for
// "C", "POSIX" and anything unknown.
std::string LanguageFromLocale(std::string_view locale);
// The canonical spelling of a platform language name, matched without regard to case.
std::optional<std::string> KnownLanguageName(std::string_view name);
// From LC_ALL, LC_MESSAGES, LANG: the first that is set and not empty.
std::string LanguageFromEnvironment();

enum class Platform { Android, Ios };
std::string_view PlatformName(Platform platform);
std::optional<Platform> ParsePlatform(std::string_view name);

// Only http:// and https:// addresses with a host and without spaces or control characters.
bool IsOpenableUrl(std::string_view url);

// Maps 32 random bits onto [a, b] with both ends reachable: 0 gives a, all ones give b.
float RealInRange(std::uint32_t bits, float a, float b);

enum class DeviceMode { Window, Headless };

// The device facilities. Headless: frame time 1/60 s, the clock a game-time clock that starts at
// 2026-01-01T12:00:00, and addresses recorded instead of opened. Window: the real local clock.
// The frame loop calls AdvanceGameTime with each frame's game time; only the game-time clock
// follows it.
class Device {
public:
    static constexpr float kHeadlessFrameTime = 1.0f / 60.0f;

    explicit Device(DeviceMode mode = DeviceMode::Window);

    DeviceMode Mode() const { return mode_; }
    bool IsHeadless() const { return mode_ == DeviceMode::Headless; }

    void SetScreenSize(int width, int height);
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    void SetFrameTime(float seconds) { frameTime_ = seconds; }
    float FrameTime() const { return frameTime_; }
    void SetTargetFrameRate(int framesPerSecond) { targetFrameRate_ = framesPerSecond; }
    int TargetFrameRate() const { return targetFrameRate_; }

    void Seed(std::uint32_t seed) { generator_.seed(seed); }
    // a and b included; a > b is allowed.
    float RandomReal(float a, float b);
    // 0 to n − 1; 0 when n ≤ 0.
    int RandomIntBelow(int n);
    // low to high, both included; the ends may come in either order.
    int RandomIntBetween(int low, int high);

    // Switches to the game-time clock, reading `start` now.
    void SetClock(LocalTime start);
    void UseRealClock();
    bool UsesGameClock() const { return gameClock_; }
    void AdvanceGameTime(double seconds);
    // Moves the clock forward (or back, negative) without game time passing; both clocks.
    void MoveClock(std::int64_t seconds) { clockOffset_ += seconds; }
    LocalTime Now() const;
    // The same clock in seconds with the fraction of the current second kept.
    double NowSeconds() const;
    // Seconds for durations: they only move forward, whatever happens to the local clock (daylight
    // saving, a user setting it back, MoveClock). On the game clock they are its start plus the
    // game time; otherwise the local clock when the device was made plus the system's steady time.
    double MonotonicSeconds() const;
    // The culture's date-time text; the culture is the invariant one.
    std::string FormatTime(LocalTime time) const { return FormatInvariantTime(time); }
    std::optional<LocalTime> ParseTime(std::string_view text) const {
        return ParseInvariantTime(text);
    }

    // A platform name ("Korean") or a locale ("ko_KR"); empty returns to the environment.
    void SetLanguageOverride(std::string language) { languageOverride_ = std::move(language); }
    std::string SystemLanguage() const;

    void SetPlatform(Platform platform) { platform_ = platform; }
    Platform GetPlatform() const { return platform_; }

    // Refuses (false, with a log line) anything IsOpenableUrl refuses. Every accepted address
    // is recorded; headless records only.
    bool OpenUrl(std::string_view url);
    const std::vector<std::string>& OpenedUrls() const { return openedUrls_; }

    void RequestQuit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    void ClearQuitRequest() { quitRequested_ = false; }

    void SetFocused(bool focused) { focused_ = focused; }
    bool Focused() const { return focused_; }
    void SetPaused(bool paused) { paused_ = paused; }
    bool Paused() const { return paused_; }

private:
    DeviceMode mode_;
    int screenWidth_ = 1080;
    int screenHeight_ = 1920;
    float frameTime_ = kHeadlessFrameTime;
    int targetFrameRate_ = 60;
    std::mt19937 generator_{1};
    bool gameClock_ = false;
    double realClockStart_ = 0.0;
    std::chrono::steady_clock::time_point steadyStart_ = std::chrono::steady_clock::now();
    LocalTime clockStart_{};
    std::int64_t gameWholeSeconds_ = 0;
    double gameFraction_ = 0.0;
    std::int64_t clockOffset_ = 0;
    std::string languageOverride_;
    Platform platform_ = Platform::Android;
    std::vector<std::string> openedUrls_;
    bool quitRequested_ = false;
    bool focused_ = true;
    bool paused_ = false;
};

}  // namespace cc
