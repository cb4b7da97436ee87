/*
 * Checks the device layer: text forms of local times, the choice of language, random numbers,
 * clocks, web addresses and platform names. Parsing and formatting are tested as plain functions,
 * while the rest goes through Device objects in headless or window mode. A headless device
 * advances with game time and gives exact results; a window device follows the real clock, so its
 * checks allow a tolerance. The language tests change environment variables shared by the whole
 * process and must put them back.
 */
#include "platform/device.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <set>

#include "platform/log.hpp"

namespace cc {
namespace {

// An invalid date is reported as a failure and replaced by a default time, so an empty optional is
// not dereferenced.
LocalTime At(int year, int month, int day, int hour, int minute, int second) {
    const auto time = MakeLocalTime(year, month, day, hour, minute, second);
    EXPECT_TRUE(time.has_value());
    return time.value_or(LocalTime{});
}

TEST(DeviceTimeText, InvariantFormIsMonthDayYearOnA24HourClock) {
    struct Case {
        LocalTime time;
        const char* text;
    };
    // The second row uses a different number in each field, so swapped fields would show. The last
    // two rows, years 1 and 9999, check that the year is padded to four digits.
    const Case cases[] = {
        {At(2026, 1, 1, 12, 0, 0), "01/01/2026 12:00:00"},
        {At(2026, 12, 3, 4, 5, 6), "12/03/2026 04:05:06"},
        {At(2024, 2, 29, 23, 59, 59), "02/29/2024 23:59:59"},
        {At(1, 1, 1, 0, 0, 0), "01/01/0001 00:00:00"},
        {At(9999, 12, 31, 23, 59, 59), "12/31/9999 23:59:59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatInvariantTime(c.time), c.text);
        EXPECT_EQ(ParseInvariantTime(c.text), c.time) << c.text;
    }
}

TEST(DeviceTimeText, RoundTripsEverySecondOfADay) {
    const LocalTime start = At(2026, 3, 29, 0, 0, 0);
    // As 7 shares no factor with 60, these steps still reach each value of the seconds field. The
    // limit lets the last sample, 12343 * 7 = 86401, fall one second into the next day. Much of
    // Europe skips an hour on this date, yet times such as 02:30 must survive, since a LocalTime
    // is a plain calendar reading.
    for (int s = 0; s < 86400 + 2; s += 7) {
        const LocalTime time = start + std::chrono::seconds{s};
        EXPECT_EQ(ParseInvariantTime(FormatInvariantTime(time)), time);
        EXPECT_EQ(ParseIsoTime(FormatIsoTime(time)), time);
    }
}

TEST(DeviceTimeText, ShortFieldsAreRead) {
    // Month, day and the time fields may have one digit when read, although formatting writes two.
    EXPECT_EQ(ParseInvariantTime("1/2/2026 3:04:05"), At(2026, 1, 2, 3, 4, 5));
    EXPECT_EQ(ParseInvariantTime("12/31/2025 0:0:0"), At(2025, 12, 31, 0, 0, 0));
}

TEST(DeviceTimeText, UnreadableTextsAreReportedAsSuch) {
    // The parser must consume the whole text: spaces at either end, a fraction or a suffix make it
    // fail. Fields allow no sign and at most two digits, the year exactly four. Dates must exist,
    // so 02/29 is refused for 2025.
    const char* bad[] = {
        "",
        " ",
        "01/01/2026",
        "01/01/2026 12:00",
        "13/01/2026 12:00:00",
        "00/01/2026 12:00:00",
        "01/00/2026 12:00:00",
        "01/32/2026 12:00:00",
        "02/30/2026 00:00:00",
        "02/29/2025 00:00:00",
        "01/01/0000 12:00:00",
        "01/01/2026 24:00:00",
        "01/01/2026 12:60:00",
        "01/01/2026 12:00:60",
        "01/01/2026 12:00:00 ",
        " 01/01/2026 12:00:00",
        "01/01/2026 12:00:00x",
        "01/01/2026 12:00:00.5",
        "01/01/2026 12:00:00 PM",
        "01/01/2026\t12:00:00",
        "01/01/2026  12:00:00",
        "01-01-2026 12:00:00",
        "2026-01-01T12:00:00",
        "01/01/26 12:00:00",
        "01/01/20260 12:00:00",
        "001/01/2026 12:00:00",
        "+1/01/2026 12:00:00",
        "-1/01/2026 12:00:00",
        "01/01/2026 123:00:00",
        "Localized text not found",
    };
    for (const char* text : bad) {
        EXPECT_FALSE(ParseInvariantTime(text).has_value()) << '"' << text << '"';
    }
}

TEST(DeviceTimeText, IsoFormOfScenarioFilesIsStrict) {
    EXPECT_EQ(ParseIsoTime("2026-01-01T12:00:00"), At(2026, 1, 1, 12, 0, 0));
    EXPECT_EQ(FormatIsoTime(At(2026, 7, 8, 9, 10, 11)), "2026-07-08T09:10:11");
    // Unlike the invariant form, this one does not accept one-digit fields: "2026-1-01" fails. A
    // zone suffix such as Z is refused too.
    const char* bad[] = {
        "2026-1-01T12:00:00",   "2026-01-01 12:00:00", "2026-01-01T12:00",    "2026-02-30T12:00:00",
        "2026-01-01T12:00:00Z", "01/01/2026 12:00:00", "2026-13-01T00:00:00", ""};
    for (const char* text : bad) {
        EXPECT_FALSE(ParseIsoTime(text).has_value()) << text;
    }
}

TEST(DeviceTimeText, DifferencesAreWholeSeconds) {
    struct Case {
        LocalTime from;
        LocalTime to;
        std::int64_t seconds;
    };
    // The result is negative when the second time is the earlier one. The step from 28 February to
    // 1 March is two days in 2024, a leap year, and one day in 2025.
    const Case cases[] = {
        {At(2026, 1, 1, 12, 0, 0), At(2026, 1, 1, 12, 0, 0), 0},
        {At(2026, 1, 1, 12, 0, 0), At(2026, 1, 1, 12, 3, 0), 180},
        {At(2026, 1, 1, 12, 5, 0), At(2026, 1, 1, 12, 0, 0), -300},
        {At(2025, 12, 31, 23, 59, 59), At(2026, 1, 1, 0, 0, 0), 1},
        {At(2024, 2, 28, 0, 0, 0), At(2024, 3, 1, 0, 0, 0), 2 * 86400},
        {At(2025, 2, 28, 0, 0, 0), At(2025, 3, 1, 0, 0, 0), 86400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WholeSecondsBetween(c.from, c.to), c.seconds)
            << FormatIsoTime(c.from) << " to " << FormatIsoTime(c.to);
    }
}

TEST(DeviceLanguage, LocalesMapToPlatformNames) {
    // For Chinese a script outranks the region: zh_Hans_HK is simplified although zh_HK alone is
    // traditional. Codes are compared whole, so zh_TWN is not taken for Taiwan and kok_IN is not
    // taken for Korean. Unknown languages become English.
    const std::map<std::string, std::string> cases = {
        {"ko", "Korean"},
        {"ko_KR.UTF-8", "Korean"},
        {"ja_JP.eucJP", "Japanese"},
        {"zh_CN.UTF-8", "ChineseSimplified"},
        {"zh_SG", "ChineseSimplified"},
        {"zh", "ChineseSimplified"},
        {"zh_TW.UTF-8@x", "ChineseTraditional"},
        {"zh_HK", "ChineseTraditional"},
        {"zh_MO.UTF-8", "ChineseTraditional"},
        {"zh_Hant", "ChineseTraditional"},
        {"zh-Hant-TW", "ChineseTraditional"},
        {"zh_Hans_HK", "ChineseSimplified"},
        {"zh_TWN", "ChineseSimplified"},
        {"de_DE@euro", "German"},
        {"de_AT.UTF-8", "German"},
        {"en_US.UTF-8", "English"},
        {"fr_CA", "French"},
        {"es_MX", "Spanish"},
        {"pt_BR", "Portuguese"},
        {"nb_NO", "Norwegian"},
        {"sr_RS@latin", "SerboCroatian"},
        {"ru_RU.KOI8-R", "Russian"},
        {"C", "English"},
        {"C.UTF-8", "English"},
        {"POSIX", "English"},
        {"", "English"},
        {"tlh_QO", "English"},
        {"kok_IN", "English"},
    };
    for (const auto& [locale, name] : cases) {
        EXPECT_EQ(LanguageFromLocale(locale), name) << locale;
    }
}

class DeviceEnvironmentTest : public ::testing::Test {
protected:
    // Listed in order of precedence, from the strongest to the weakest.
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

    void SetUp() override {
        for (const char* name : kVariables) {
            const char* value = std::getenv(name);
            // A variable that was unset is stored as nullopt, apart from one set to an empty text,
            // so TearDown can restore either state.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            Put(name.c_str(), value ? value->c_str() : nullptr);
        }
    }
    // A null value removes the variable, while an empty text sets it to empty. The tables below
    // use both.
    static void Put(const char* name, const char* value) {
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(DeviceEnvironmentTest, FirstNonEmptyOfLcAllLcMessagesLangDecides) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* expected;
    };
    // An empty variable is skipped like an unset one. "C" is not empty, so it decides and gives
    // English even though LANG asks for Korean.
    const Case cases[] = {
        {nullptr, nullptr, "ko_KR.UTF-8", "Korean"},
        {"", "", "ja_JP.UTF-8", "Japanese"},
        {"de_DE.UTF-8", "ko_KR.UTF-8", "ja_JP.UTF-8", "German"},
        {nullptr, "zh_TW.UTF-8", "ko_KR.UTF-8", "ChineseTraditional"},
        {"C", nullptr, "ko_KR.UTF-8", "English"},
        {nullptr, nullptr, nullptr, "English"},
    };
    for (const Case& c : cases) {
        Put("LC_ALL", c.lcAll);
        Put("LC_MESSAGES", c.lcMessages);
        Put("LANG", c.lang);
        EXPECT_EQ(LanguageFromEnvironment(), c.expected)
            << (c.lcAll ? c.lcAll : "-") << " " << (c.lcMessages ? c.lcMessages : "-") << " "
            << (c.lang ? c.lang : "-");
    }
}

TEST_F(DeviceEnvironmentTest, OverrideTakesPlatformNamesOrLocales) {
    // A known environment language makes it visible when an override is not applied.
    Put("LC_ALL", "ja_JP.UTF-8");
    struct Case {
        const char* override;
        const char* expected;
    };
    // An empty override falls back to the environment, hence Japanese. Platform names match in any
    // letter case, and other texts are tried as locales.
    const Case cases[] = {
        {"", "Japanese"},
        {"Korean", "Korean"},
        {"korean", "Korean"},
        {"CHINESETRADITIONAL", "ChineseTraditional"},
        {"ChineseSimplified", "ChineseSimplified"},
        {"de_DE.UTF-8", "German"},
        {"English", "English"},
    };
    Device device(DeviceMode::Headless);
    for (const Case& c : cases) {
        device.SetLanguageOverride(c.override);
        EXPECT_EQ(device.SystemLanguage(), c.expected) << c.override;
    }
    ClearLogHistory();
    device.SetLanguageOverride("Klingon");
    // An unknown override does not fall back to the environment, which would give Japanese; it
    // becomes English and is logged.
    EXPECT_EQ(device.SystemLanguage(), "English");
    EXPECT_TRUE(LogContains("Klingon"));
}

TEST(DeviceRandom, SeedFixesTheSequence) {
    Device first(DeviceMode::Headless);
    Device second(DeviceMode::Headless);
    first.Seed(7);
    second.Seed(7);
    std::vector<int> a;
    std::vector<int> b;
    // Twenty draws out of 1000 values make a chance match between different seeds practically
    // impossible.
    for (int i = 0; i < 20; ++i) {
        a.push_back(first.RandomIntBelow(1000));
        b.push_back(second.RandomIntBelow(1000));
    }
    EXPECT_EQ(a, b);
    // Seeding again restarts the generator, so the draws already made from this device do not
    // matter.
    second.Seed(8);
    std::vector<int> c;
    for (int i = 0; i < 20; ++i) {
        c.push_back(second.RandomIntBelow(1000));
    }
    EXPECT_NE(a, c);
}

TEST(DeviceRandom, IntegersCoverExactlyTheirRange) {
    struct Case {
        int low;
        int high;
        bool below;
    };
    // In all rows high is the largest value expected. RandomIntBelow excludes its bound, so {0, 4,
    // true} asks for values below 5. RandomIntBetween includes both ends and accepts them in
    // either order: 5 and 3 give 3 to 5.
    const Case cases[] = {{0, 4, true},  {0, 0, true},   {3, 5, false},
                          {5, 3, false}, {-2, 2, false}, {7, 7, false}};
    Device device(DeviceMode::Headless);
    for (const Case& c : cases) {
        std::set<int> seen;
        // With at most five possible values, 2000 draws leave practically no chance of missing
        // one, so the sets can be compared for equality.
        for (int i = 0; i < 2000; ++i) {
            seen.insert(c.below ? device.RandomIntBelow(c.high + 1)
                                : device.RandomIntBetween(c.low, c.high));
        }
        std::set<int> expected;
        for (int v = std::min(c.low, c.high); v <= std::max(c.low, c.high); ++v) {
            expected.insert(v);
        }
        EXPECT_EQ(seen, expected) << c.low << ".." << c.high;
    }
    // A bound of zero or less leaves no valid value, and the result is then 0.
    EXPECT_EQ(device.RandomIntBelow(0), 0);
    EXPECT_EQ(device.RandomIntBelow(-3), 0);
}

TEST(DeviceRandom, RealsIncludeBothEnds) {
    constexpr std::uint32_t kAllOnes = std::numeric_limits<std::uint32_t>::max();
    // RealInRange maps a raw 32-bit number onto the range: 0 gives the first end and the largest
    // number the second, also when the ends are in descending order.
    EXPECT_EQ(RealInRange(0, -1.5f, 2.5f), -1.5f);
    EXPECT_EQ(RealInRange(kAllOnes, -1.5f, 2.5f), 2.5f);
    // One raw step is 4 / 2^32, about 1e-9, far finer than the spacing of floats near 2.5, so the
    // result rounds to the end itself.
    EXPECT_EQ(RealInRange(kAllOnes - 1, -1.5f, 2.5f), 2.5f) << "rounds to the upper end";
    EXPECT_EQ(RealInRange(kAllOnes, 3.0f, 1.0f), 1.0f);
    EXPECT_EQ(RealInRange(0, 3.0f, 1.0f), 3.0f);
    EXPECT_NEAR(RealInRange(kAllOnes / 2, 0.0f, 10.0f), 5.0f, 1e-5f);

    Device device(DeviceMode::Headless);
    // Both start outside the range on the far side, so the first draw replaces them.
    float lowest = 10.0f;
    float highest = -10.0f;
    for (int i = 0; i < 20000; ++i) {
        const float value = device.RandomReal(-1.0f, 1.0f);
        ASSERT_GE(value, -1.0f);
        ASSERT_LE(value, 1.0f);
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    // The lowest hundredth is 0.5 % of the range, so 20000 draws should land there about 100
    // times.
    EXPECT_LT(lowest, -0.99f);
    EXPECT_GT(highest, 0.99f);
    EXPECT_EQ(device.RandomReal(0.25f, 0.25f), 0.25f);
}

TEST(DeviceClock, HeadlessClockStartsAtItsTimeAndFollowsGameTime) {
    Device device(DeviceMode::Headless);
    EXPECT_EQ(FormatIsoTime(device.Now()), "2026-01-01T12:00:00");
    device.SetClock(At(2026, 5, 1, 8, 0, 0));
    // Parts of a second are kept between calls: Now() does not move until the 60th frame completes
    // the second.
    for (int frame = 0; frame < 59; ++frame) {
        device.AdvanceGameTime(Device::kHeadlessFrameTime);
    }
    EXPECT_EQ(device.Now(), At(2026, 5, 1, 8, 0, 0)) << "59 frames are less than a second";
    device.AdvanceGameTime(Device::kHeadlessFrameTime);
    EXPECT_EQ(device.Now(), At(2026, 5, 1, 8, 0, 1));
    // Sixty frames have already run, so 215940 more complete the hour. The exact comparison means
    // that rounding in the sum of so many small steps must not cost a second.
    for (int frame = 0; frame < 60 * 3600 - 60; ++frame) {
        device.AdvanceGameTime(1.0 / 60.0);
    }
    EXPECT_EQ(device.Now(), At(2026, 5, 1, 9, 0, 0)) << "an hour of frames is an hour";
    // Game time does not run backwards: a negative step is ignored, unlike a negative MoveClock.
    device.AdvanceGameTime(-5.0);
    EXPECT_EQ(device.Now(), At(2026, 5, 1, 9, 0, 0));
}

TEST(DeviceClock, MovingTheClockNeedsNoFrame) {
    Device device(DeviceMode::Headless);
    // 181 s is 3 minutes and 1 second, and the move shows at once without any game time passing.
    device.MoveClock(181);
    EXPECT_EQ(device.Now(), At(2026, 1, 1, 12, 3, 1));
    device.MoveClock(-3600);
    EXPECT_EQ(device.Now(), At(2026, 1, 1, 11, 3, 1));
    EXPECT_EQ(device.FormatTime(device.Now()), "01/01/2026 11:03:01");
}

TEST(DeviceClock, DurationSecondsFollowTimeAndIgnoreClockMoves) {
    for (const DeviceMode mode : {DeviceMode::Headless, DeviceMode::Window}) {
        Device device(mode);
        const double start = device.MonotonicSeconds();
        device.MoveClock(-3600);
        device.MoveClock(-86400);
        EXPECT_GE(device.MonotonicSeconds(), start) << "a clock set back leaves durations alone";
        // A window device reads real time, which passes between the two calls, so the difference
        // may be slightly above zero.
        EXPECT_LT(device.MonotonicSeconds() - start, 2.0);
        EXPECT_GT(start, 0.0) << "readings are positive, so a recorded start reads as one";
    }
    Device headless(DeviceMode::Headless);
    const double start = headless.MonotonicSeconds();
    headless.AdvanceGameTime(2.5);
    headless.MoveClock(-7200);
    // The duration counts the 2.5 s of game time and nothing of the two hours that the clock was
    // set back.
    EXPECT_DOUBLE_EQ(headless.MonotonicSeconds() - start, 2.5);
}

TEST(DeviceClock, WindowClockIsTheRealLocalClockPlusItsMoves) {
    Device device(DeviceMode::Window);
    EXPECT_FALSE(device.UsesGameClock());
    // The two clocks are read one after the other and may fall into different seconds, so a
    // difference of up to 2 s is accepted.
    EXPECT_LE(std::abs(WholeSecondsBetween(RealLocalNow(), device.Now())), 2);
    // In window mode an hour of game time leaves the clock where it is, while MoveClock below
    // shifts it against the real time.
    device.AdvanceGameTime(3600.0);
    EXPECT_LE(std::abs(WholeSecondsBetween(RealLocalNow(), device.Now())), 2);
    device.MoveClock(600);
    EXPECT_NEAR(static_cast<double>(WholeSecondsBetween(RealLocalNow(), device.Now())), 600.0, 2.0);
}

TEST(DeviceOpenUrl, OnlyHttpAndHttpsAddressesOpen) {
    const char* accepted[] = {
        "https://play.google.com/store/apps/details?id=com.example.game",
        "http://example.com",
        "HTTPS://EXAMPLE.COM/path#frag",
    };
    // Besides other schemes, the list holds addresses without a host, with a space or line break
    // inside, and with something in front of the scheme. The scheme must match as a whole, so
    // "httpsx" fails, although its letter case does not matter.
    const char* refused[] = {
        "",
        "ftp://example.com",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "mailto:cat@example.com",
        "market://details?id=com.example.game",
        "https://",
        "http:///path",
        "https://exa mple.com",
        "https://example.com\n--flag",
        " https://example.com",
        "//example.com",
        "example.com",
        "https:/example.com",
        "httpsx://example.com",
        "-https://example.com",
    };
    Device device(DeviceMode::Headless);
    for (const char* url : accepted) {
        EXPECT_TRUE(device.OpenUrl(url)) << url;
    }
    ClearLogHistory();
    for (const char* url : refused) {
        EXPECT_FALSE(device.OpenUrl(url)) << url;
    }
    // Accepted addresses are recorded unchanged and in order, and a refused one leaves no entry.
    EXPECT_EQ(device.OpenedUrls(),
              std::vector<std::string>(std::begin(accepted), std::end(accepted)));
    EXPECT_TRUE(LogContains("Refused to open the address file:///etc/passwd"));
}

TEST(DevicePlatform, ParseAndPrint) {
    EXPECT_EQ(ParsePlatform("android"), Platform::Android);
    // Reading accepts the mixed-case "iOS", while printing gives the lower-case "ios".
    EXPECT_EQ(ParsePlatform("iOS"), Platform::Ios);
    EXPECT_FALSE(ParsePlatform("windows").has_value());
    EXPECT_FALSE(ParsePlatform("").has_value());
    EXPECT_EQ(PlatformName(Platform::Ios), "ios");
    // A device that is told nothing reports Android.
    EXPECT_EQ(Device().GetPlatform(), Platform::Android);
}

}  // namespace
}  // namespace cc
