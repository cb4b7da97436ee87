/*
 * Converts the message before std::runtime_error stores it for what().
 */
#include "platform/load_error.hpp"

#include "platform/utf8.hpp"

namespace cc {

LoadError::LoadError(const std::string& message) : std::runtime_error(ValidUtf8(message)) {}

}  // namespace cc
