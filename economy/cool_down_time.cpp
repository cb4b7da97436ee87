/*
 * Works out the seconds left on a countdown from its start, the present time and its length, and
 * formats seconds for a label. The text overload parses the start and hands on to the arithmetic
 * one.
 */
#include "economy/cool_down_time.hpp"

#include <algorithm>
#include <cstdint>

namespace cc {

std::string CountdownClock(const int totalSec) {
    const int seconds = totalSec % 60;
    return std::to_string(totalSec / 60) + ":" + (seconds < 10 ? "0" : "") +
           std::to_string(seconds);
}

int SecondsLeft(const LocalTime start, const LocalTime now, const int length,
                const int fullLength) {
    const std::int64_t elapsed = WholeSecondsBetween(start, now);
    if (length <= 0 || elapsed >= length) {
        return 0;
    }
    // A clock set back makes elapsed negative: length 180 and elapsed -60 give 240, which the cap
    // below cuts to a fullLength of 180.
    const std::int64_t left = static_cast<std::int64_t>(length) - elapsed;
    return static_cast<int>(std::min<std::int64_t>(left, std::max(fullLength, 0)));
}

std::optional<int> SecondsLeft(const std::string_view startText, const Device& device,
                               const int length, const int fullLength) {
    const std::optional<LocalTime> start = device.ParseTime(startText);
    if (!start) {
        return std::nullopt;
    }
    return SecondsLeft(*start, device.Now(), length, fullLength);
}

}  // namespace cc
