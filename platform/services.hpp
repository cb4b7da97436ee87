#pragma once

#include "platform/config.hpp"
#include "platform/device.hpp"
#include "platform/persistent_store.hpp"

namespace cc {

// The device, the save store and the configuration of the running application. The
// application makes one at boot; game code reaches it as Services::Current(). Analytics,
// audio, adverts and resources have their own Current().
class Services {
public:
    explicit Services(DeviceMode mode = DeviceMode::Window);
    ~Services();
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    static Services& Current();
    static Services* CurrentOrNull();

    Device device;
    PersistentStore store;
    Config config;
};

// Shorthands for game code.
inline PersistentStore& Store() {
    return Services::Current().store;
}
inline Device& GameDevice() {
    return Services::Current().device;
}

}  // namespace cc
