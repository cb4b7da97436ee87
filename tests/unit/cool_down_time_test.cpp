/*
 * Covers the countdown arithmetic and its text form. One test formats seconds as a clock, one
 * subtracts two times directly, and one goes through the device, whose stored text and moving
 * clock supply the same two times.
 */
#include "economy/cool_down_time.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/device.hpp"

namespace cc {
namespace {

// The result is dereferenced unchecked, so callers must pass a valid time of day.
LocalTime At(const int hour, const int minute, const int second) {
    return *MakeLocalTime(2026, 1, 1, hour, minute, second);
}

TEST(CountdownClockTest, ShowsMinutesAndTwoDigitSeconds) {
    // Minutes are not carried into hours: 4000 s is 66 * 60 + 40 and reads "66:40".
    const struct {
        int seconds;
        const char* text;
    } cases[] = {
        {180, "3:00"},   {179, "2:59"}, {80, "1:20"},    {60, "1:00"},    {59, "0:59"},
        {10, "0:10"},    {9, "0:09"},   {1, "0:01"},     {3600, "60:00"}, {3570, "59:30"},
        {3000, "50:00"}, {300, "5:00"}, {4000, "66:40"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountdownClock(c.seconds), c.text) << c.seconds;
    }
}

TEST(SecondsLeftTest, CountsFromTheStartInWholeSecondsAndNeverBeyondTheFullLength) {
    // A clock set back makes the elapsed time negative, which adds to what is left, up to
    // fullLength. With 80 s and a clock 50 s before the start, 80 + 50 = 130 are left; two hours
    // before, 7280 is cut to 180. A length of zero or less gives 0 even then.
    const struct {
        const char* what;
        LocalTime now;
        int length;
        int fullLength;
        int left;
    } cases[] = {
        {"at the start", At(12, 0, 0), 180, 180, 180},
        {"100 s later", At(12, 1, 40), 180, 180, 80},
        {"a second before the end", At(12, 2, 59), 180, 180, 1},
        {"at the end", At(12, 3, 0), 180, 180, 0},
        {"long after", At(12, 6, 40), 300, 300, 0},
        {"the reward 30 s in", At(12, 0, 30), 3600, 3600, 3570},
        {"the reward 600 s in", At(12, 10, 0), 3600, 3600, 3000},
        {"a clock set back an hour", At(11, 0, 0), 180, 180, 180},
        {"a clock set back a little", At(11, 59, 50), 180, 180, 180},
        {"a shortened length, set back", At(11, 59, 10), 80, 180, 130},
        {"a shortened length, set far back", At(10, 0, 0), 80, 180, 180},
        {"a length of nothing", At(11, 0, 0), 0, 180, 0},
        {"a negative length", At(12, 0, 0), -5, 180, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecondsLeft(At(12, 0, 0), c.now, c.length, c.fullLength), c.left) << c.what;
    }
}

TEST(SecondsLeftTest, ReadsTheStoredTextOfTheDeviceAndRefusesWhatItCannotRead) {
    Device device(DeviceMode::Headless);
    device.SetClock(At(12, 1, 40));
    const std::string start = device.FormatTime(At(12, 0, 0));
    // The clock is 100 s past the start, so 180 - 100 = 80 are left.
    EXPECT_EQ(SecondsLeft(start, device, 180, 180), std::optional<int>(80)) << start;
    // a fraction of a second does not count
    device.AdvanceGameTime(0.99);
    EXPECT_EQ(SecondsLeft(start, device, 180, 180), std::optional<int>(80));
    // The two steps add up to one whole second, which brings the elapsed time to 101 s and the
    // rest to 79.
    device.AdvanceGameTime(0.01);
    EXPECT_EQ(SecondsLeft(start, device, 180, 180), std::optional<int>(79));
    // An unreadable start yields nullopt and not 0, so a caller can tell it from a countdown that
    // has ended.
    for (const char* unreadable :
         {"", "garbage", "2026-01-01 12:00:00", "13/01/2026 12:00:00", "01/01/2026"}) {
        EXPECT_EQ(SecondsLeft(unreadable, device, 180, 180), std::nullopt) << unreadable;
    }
}

}  // namespace
}  // namespace cc
