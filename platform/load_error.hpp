#pragma once

#include <stdexcept>
#include <string>

namespace cc {

// What the engine's loaders throw: a message naming the file and the place of the problem. The
// message is always valid UTF-8, whatever bytes the broken file held, so that it can go into a
// log, a JSON line or a terminal as it is.
class LoadError : public std::runtime_error {
public:
    explicit LoadError(const std::string& message);
};

}  // namespace cc
