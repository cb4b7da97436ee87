#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/device.hpp"

namespace cc {

// Identifiers of the two advert networks and the store page addresses, from assets/config.json.
// Every value that the file lacks, or holds in a wrong form, is the built-in one.
struct Config {
    static constexpr const char* kFileName = "config.json";

    std::string firstNetworkAdUnitId;
    std::string secondNetworkGameIdAndroid;
    std::string secondNetworkGameIdIos;
    std::string storePageAndroid;
    std::string storePageIos;

    static Config Defaults();
    // A missing, unreadable or broken file gives the defaults and a log line.
    static Config Load(const std::filesystem::path& file);
    // sourceName names the text in log lines.
    static Config Parse(std::string_view json, std::string_view sourceName);

    const std::string& SecondNetworkGameId(Platform platform) const;
    const std::string& StorePage(Platform platform) const;

    bool operator==(const Config&) const = default;
};

}  // namespace cc
