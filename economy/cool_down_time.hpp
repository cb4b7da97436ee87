#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/device.hpp"

namespace cc {

// The arithmetic of the real-time cool-downs, apart from the routines that show it.

// A countdown label: minutes without a leading zero, then two digits of seconds (180 reads
// "3:00", 59 reads "0:59", 3600 reads "60:00").
std::string CountdownClock(int totalSec);

// Seconds still to count of a countdown `length` seconds long that began at `start`, read at
// `now` in whole seconds; 0 once it is over. A clock set back since the start never makes it
// longer than `fullLength`.
int SecondsLeft(LocalTime start, LocalTime now, int length, int fullLength);

// The same for a stored time text; nothing when the text cannot be read back.
std::optional<int> SecondsLeft(std::string_view startText, const Device& device, int length,
                               int fullLength);

}  // namespace cc
