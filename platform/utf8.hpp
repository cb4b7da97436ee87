#pragma once

#include <string>
#include <string_view>

namespace cc {

// The text with every byte that is not part of a well-formed UTF-8 sequence written as \xNN, so
// that text taken from a damaged file can go into a log line, a message or a JSON string.
std::string ValidUtf8(std::string_view text);

}  // namespace cc
