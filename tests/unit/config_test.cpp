/*
 * Checks how the configuration is read from a JSON file and what replaces the parts that cannot be
 * used. Most tests write a text into a temporary folder, load it, and compare the result with the
 * built-in values. They also read the log history, because a fallback has to be reported there.
 * That history is shared by the whole process, so it must be cleared before each load whose log
 * lines are counted.
 */
#include "platform/config.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/log.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;

class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ClearLogHistory(); }
    // Binary mode keeps the bytes exactly as given, including invalid ones. The unnamed stream is
    // destroyed at the end of its statement, so the file is flushed and closed before the caller
    // loads it.
    fs::path Write(const std::string& text) const {
        const fs::path file = dir_ / Config::kFileName;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    test::TempFolder folder_;
    // This reference is bound to folder_, which must stay declared above it because members are
    // initialised in declaration order.
    const fs::path& dir_ = folder_.Path();
};

TEST_F(ConfigTest, ShippedFileHoldsTheBuiltInValues) {
    const Config config = Config::Load(fs::path(CATCROWD_SOURCE_ASSETS) / Config::kFileName);
    // The streamed message is evaluated on failure alone, so front() is not called on an empty
    // history.
    EXPECT_TRUE(LogHistory().empty()) << LogHistory().front();
    // The shipped file and the built-in values must be changed together, or this comparison fails.
    EXPECT_EQ(config, Config::Defaults());
    for (const Platform platform : {Platform::Android, Platform::Ios}) {
        EXPECT_TRUE(IsOpenableUrl(config.StorePage(platform)));
        EXPECT_FALSE(config.SecondNetworkGameId(platform).empty());
    }
}

TEST_F(ConfigTest, ValuesComeFromTheFileAndFollowThePlatform) {
    // The Android and iOS values differ, so a mix-up between platforms would show. The unknown key
    // at the end must be ignored without a log line.
    const Config config = Config::Load(Write(R"json({
        "firstNetwork": {"rewardedAdUnitId": "unit-7"},
        "secondNetwork": {"gameIdAndroid": "A-1", "gameIdIos": "I-2"},
        "storePages": {"android": "https://a.example/cat", "ios": "https://i.example/cat"},
        "unused": true
    })json"));
    EXPECT_TRUE(LogHistory().empty());
    EXPECT_EQ(config.firstNetworkAdUnitId, "unit-7");
    EXPECT_EQ(config.SecondNetworkGameId(Platform::Android), "A-1");
    EXPECT_EQ(config.SecondNetworkGameId(Platform::Ios), "I-2");
    EXPECT_EQ(config.StorePage(Platform::Android), "https://a.example/cat");
    EXPECT_EQ(config.StorePage(Platform::Ios), "https://i.example/cat");
}

TEST_F(ConfigTest, UnusableFilesGiveTheBuiltInValuesAndALogLine) {
    const char* texts[] = {
        "", "not json", "[1, 2]", "\"text\"", "{\"firstNetwork\": {", "{}", "null",
    };
    // Even "{}", which is valid JSON, counts as unusable because it supplies no field. Each text
    // yields one log line, not one for each absent field.
    for (const char* text : texts) {
        ClearLogHistory();
        EXPECT_EQ(Config::Load(Write(text)), Config::Defaults()) << text;
        EXPECT_EQ(LogHistory().size(), 1u) << text;
    }
    ClearLogHistory();
    EXPECT_EQ(Config::Load(dir_ / "absent.json"), Config::Defaults());
    EXPECT_TRUE(LogContains("absent.json"));
}

TEST_F(ConfigTest, EachUnusableFieldFallsBackAlone) {
    // Three fields are unusable for different reasons: a number in place of text, an empty text
    // and an address that is not a web page. Their valid neighbours must survive.
    const Config config = Config::Load(Write(R"json({
        "firstNetwork": {"rewardedAdUnitId": 12345},
        "secondNetwork": {"gameIdAndroid": "A-1", "gameIdIos": ""},
        "storePages": {"android": "javascript:alert(1)", "ios": "https://i.example/cat"}
    })json"));
    const Config defaults = Config::Defaults();
    EXPECT_EQ(config.firstNetworkAdUnitId, defaults.firstNetworkAdUnitId);
    EXPECT_EQ(config.secondNetworkGameIdAndroid, "A-1");
    EXPECT_EQ(config.secondNetworkGameIdIos, defaults.secondNetworkGameIdIos);
    EXPECT_EQ(config.storePageAndroid, defaults.storePageAndroid);
    EXPECT_EQ(config.storePageIos, "https://i.example/cat");
    // Rejected fields are gathered into a single line that names them by their path in the JSON.
    ASSERT_EQ(LogHistory().size(), 1u);
    const std::string& line = LogHistory().front();
    EXPECT_NE(line.find("/firstNetwork/rewardedAdUnitId"), std::string::npos) << line;
    EXPECT_NE(line.find("/storePages/android"), std::string::npos) << line;
    EXPECT_EQ(line.find("/storePages/ios"), std::string::npos) << line;
}

TEST_F(ConfigTest, DamagedFilesGiveTheBuiltInValuesWithoutThrowing) {
    // Half a million nested arrays would exhaust the stack of a parser that calls itself for each
    // level.
    const std::string deep = std::string(500000, '[') + std::string(500000, ']');
    // Besides wrong types at several depths, the texts include a byte that is not valid UTF-8 and
    // a number too large for a double.
    const std::string texts[] = {
        R"({"firstNetwork": "unit", "secondNetwork": [1], "storePages": 5})",
        R"({"firstNetwork": [{"rewardedAdUnitId": "u"}], "storePages": {"android": {"a": 1}}})",
        R"({"storePages": {"android": ["https://a.example"], "ios": null}})",
        "{\"firstNetwork\": " + deep + "}",
        "{\"firstNetwork\": {\"rewardedAdUnitId\": \"u\xff\"}}",
        R"({"firstNetwork": {"rewardedAdUnitId": 1e999}})",
    };
    for (const std::string& text : texts) {
        // The nested text is over a million characters long, so failure messages show just its
        // beginning.
        const std::string shown = text.substr(0, 80);
        ClearLogHistory();
        Config config;
        EXPECT_NO_THROW(config = Config::Load(Write(text))) << shown;
        EXPECT_EQ(config.firstNetworkAdUnitId, Config::Defaults().firstNetworkAdUnitId) << shown;
        EXPECT_EQ(config.StorePage(Platform::Android), Config::Defaults().storePageAndroid)
            << shown;
        EXPECT_EQ(LogHistory().size(), 1u) << shown;
    }
}

}  // namespace
}  // namespace cc
