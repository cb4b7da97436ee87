/*
 * Publishes the most recently constructed Services object through a global pointer.
 */
#include "platform/services.hpp"

#include <stdexcept>

namespace cc {

namespace {
Services* current = nullptr;
}  // namespace

Services::Services(DeviceMode mode) : device(mode), config(Config::Defaults()) {
    current = this;
}

Services::~Services() {
    // Destroying an older instance must not withdraw a newer one that has replaced it.
    if (current == this) {
        current = nullptr;
    }
}

Services& Services::Current() {
    if (current == nullptr) {
        throw std::logic_error("no services are running");
    }
    return *current;
}

Services* Services::CurrentOrNull() {
    return current;
}

}  // namespace cc
