/*
 * Turns a small JSON file into a Config with no field left unset, whatever the input. Load reads
 * the text and hands it to Parse, which starts from Defaults and overwrites what ReadField
 * accepts, so one bad value costs only itself. A table of JSON pointers and member pointers drives
 * that loop. Bad input is reported in the log, not to the caller.
 */
#include "platform/config.hpp"

#include <array>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/log.hpp"

namespace cc {

namespace {

// 1 MiB; a larger file is treated as unreadable before any of it is loaded.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

struct Field {
    const char* pointer;
    std::string Config::*member;
    bool isAddress;
};

// A new setting needs a row here as well as a member and a default, since Parse reads only what is
// listed. The last column asks for the address check on top of the test for a non-empty string.
const std::array<Field, 5> kFields = {{
    {"/firstNetwork/rewardedAdUnitId", &Config::firstNetworkAdUnitId, false},
    {"/secondNetwork/gameIdAndroid", &Config::secondNetworkGameIdAndroid, false},
    {"/secondNetwork/gameIdIos", &Config::secondNetworkGameIdIos, false},
    {"/storePages/android", &Config::storePageAndroid, true},
    {"/storePages/ios", &Config::storePageIos, true},
}};

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxFileBytes) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The value at pointer if it is a usable text, else nothing.
std::optional<std::string> ReadField(const nlohmann::json& root, const Field& field) {
    const nlohmann::json::json_pointer pointer(field.pointer);
    // Asked first because at() throws when the path is not there.
    if (!root.contains(pointer)) {
        return std::nullopt;
    }
    const nlohmann::json& value = root.at(pointer);
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    const std::string& text = value.get_ref<const std::string&>();
    // Device::OpenUrl applies the same test, so an address accepted here is not refused there
    // later.
    if (field.isAddress && !IsOpenableUrl(text)) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

Config Config::Defaults() {
    Config config;
    config.firstNetworkAdUnitId = "ca-app-pub-0000000000000000/1000000001";
    config.secondNetworkGameIdAndroid = "1000001";
    config.secondNetworkGameIdIos = "1000002";
    config.storePageAndroid = "https://play.google.com/store/apps/details?id=com.catcrowd.game";
    config.storePageIos = "https://apps.apple.com/app/id1000000001";
    return config;
}

Config Config::Load(const std::filesystem::path& file) {
    const auto text = ReadSmallFile(file);
    if (!text) {
        LogLine("Cannot read the configuration " + file.string() + "; using built-in values");
        return Defaults();
    }
    return Parse(*text, file.string());
}

Config Config::Parse(const std::string_view json, const std::string_view sourceName) {
    // With exceptions off, a syntax error gives a discarded value. The next test catches it
    // together with valid JSON of another kind, such as an array.
    const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        LogLine("The configuration " + std::string(sourceName) +
                " is not a JSON object; using built-in values");
        return Defaults();
    }
    Config config = Defaults();
    std::string missing;
    for (const Field& field : kFields) {
        if (auto value = ReadField(root, field)) {
            config.*field.member = std::move(*value);
        } else {
            // Collects the failures for a single log line, as in "/storePages/android,
            // /storePages/ios".
            missing += missing.empty() ? "" : ", ";
            missing += field.pointer;
        }
    }
    if (!missing.empty()) {
        LogLine("The configuration " + std::string(sourceName) + " lacks a usable " + missing +
                "; using built-in values for those");
    }
    return config;
}

const std::string& Config::SecondNetworkGameId(const Platform platform) const {
    return platform == Platform::Ios ? secondNetworkGameIdIos : secondNetworkGameIdAndroid;
}

const std::string& Config::StorePage(const Platform platform) const {
    return platform == Platform::Ios ? storePageIos : storePageAndroid;
}

}  // namespace cc
