/*
 * Exercises the event sink from both of its sides: logged events are kept in memory for queries,
 * and once a data folder is set they are also appended to analytics.jsonl, one JSON object per
 * line. The fixture supplies a temporary folder and a clock that ticks one second per call, so
 * both sides have predictable content. Tests log through the sink, then check what Count, Has and
 * Events report and the lines read back from disk. Later tests first put an obstacle at the file's
 * path and count the resulting messages in the shared log history.
 */
#include "platform/analytics.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "platform/log.hpp"
#include "temp_folder.hpp"
#include "tests/unit/process_support.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;
using Params = std::vector<AnalyticsParam>;

// Counts lines, not occurrences, so a line holding the text twice adds one. Callers include a path
// from their own folder in the text, which keeps unrelated lines out of the count.
int LogLinesContaining(std::string_view text) {
    int count = 0;
    for (const auto& line : LogHistory()) {
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

// A file that cannot be opened gives an empty list, since the first getline fails. The final
// newline adds no extra entry: "outside\n" reads back as one line.
std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

class AnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first call gives 12:00:00 and the second 12:00:01. The tick follows a fixed "0", so
        // the text stays a valid time for up to ten events per test.
        sink.SetTimeText([this] { return "01/01/2026 12:00:0" + std::to_string(tick++); });
    }
    test::TempFolder temp;
    // Refers into temp, so temp has to be declared first: members are initialised in declaration
    // order.
    const fs::path& folder = temp.Path();
    int tick = 0;
    Analytics sink;
};

TEST_F(AnalyticsTest, FileLinesAreJsonWithTheParamsInOrder) {
    sink.SetDataFolder(folder);
    sink.Log("GameOver", {{"Score", 12}, {"PlayDuration", 59}, {"SceneName", "Normal"}});
    sink.Log("PausePressed");
    sink.Log("Quote", {{"Text", "say \"hi\"\n\\"}});

    const auto lines = Lines(folder / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    // ordered_json keeps the keys as written. Plain json sorts them, which would hide a wrong
    // order from the check below.
    const auto first = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(first["time"], "01/01/2026 12:00:00");
    EXPECT_EQ(first["event"], "GameOver");
    // The type is checked separately because the JSON library compares numbers by value, so 12.0
    // would also equal 12.
    ASSERT_TRUE(first["params"]["Score"].is_number_integer());
    EXPECT_EQ(first["params"]["Score"], 12);
    EXPECT_EQ(first["params"]["PlayDuration"], 59);
    ASSERT_TRUE(first["params"]["SceneName"].is_string());
    EXPECT_EQ(first["params"]["SceneName"], "Normal");
    std::vector<std::string> order;
    for (const auto& [key, value] : first["params"].items()) {
        order.push_back(key);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Score", "PlayDuration", "SceneName"}));

    const auto second = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(second["event"], "PausePressed");
    EXPECT_TRUE(second["params"].is_object());
    EXPECT_TRUE(second["params"].empty());
    // The newline inside the text must be escaped in the file; a raw one would split this event
    // over two lines and break the count of 3 above.
    EXPECT_EQ(nlohmann::json::parse(lines[2])["params"]["Text"], "say \"hi\"\n\\");
}

TEST_F(AnalyticsTest, TextThatIsNotUtf8StillGivesAJsonLine) {
    sink.SetDataFolder(folder);
    // The bytes 0xFF and 0xFE occur in no valid UTF-8 text. The test leaves open what replaces
    // them and demands just a parsable line with a string.
    sink.Log("Bad", {{"Text", std::string("a\xff\xfe z")}});
    const auto lines = Lines(folder / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    const auto line = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(line["event"], "Bad");
    EXPECT_TRUE(line["params"]["Text"].is_string());
}

TEST_F(AnalyticsTest, EventsAreAppendedToWhatAnEarlierRunWrote) {
    sink.SetDataFolder(folder);
    sink.Log("First");
    {
        // A second sink on the same file while the first still exists; opening it must not
        // truncate what is there.
        Analytics later;
        later.SetDataFolder(folder);
        later.Log("Second");
    }
    const auto lines = Lines(folder / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(lines[1])["event"], "Second");
}

TEST_F(AnalyticsTest, CountsAndMatchesAtLeastTheGivenParams) {
    sink.Log("Revive", {{"SceneName", "Normal"}, {"Score", 12}, {"HighScoreRelated", 0}});
    sink.Log("Revive", {{"SceneName", "Chaos"}, {"Score", 3}, {"HighScoreRelated", 7}});
    sink.Log("Hint", {{"SceneName", "Normal"}});

    // One single event must carry all the listed params, while extra ones are ignored. Score 12
    // with HighScoreRelated 7 gives 0 because the two sit on different events, and the string "12"
    // does not equal the integer 12. Event names are case sensitive.
    const struct {
        const char* name;
        Params atLeast;
        int count;
    } cases[] = {
        {"Revive", {}, 2},
        {"Revive", {{"SceneName", "Normal"}}, 1},
        {"Revive", {{"SceneName", "Normal"}, {"Score", 12}}, 1},
        {"Revive", {{"Score", 12}, {"HighScoreRelated", 7}}, 0},
        {"Revive", {{"Score", "12"}}, 0},
        {"Revive", {{"NewCatRelated", 0}}, 0},
        {"Hint", {{"SceneName", "Normal"}}, 1},
        {"hint", {}, 0},
        {"Bounce", {}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sink.CountMatching(c.name, c.atLeast), c.count) << c.name;
        EXPECT_EQ(sink.Has(c.name, c.atLeast), c.count > 0) << c.name;
    }
    EXPECT_EQ(sink.Count("Revive"), 2);
    ASSERT_EQ(sink.Events().size(), 3u);
    EXPECT_EQ(sink.Events()[1].time, "01/01/2026 12:00:01");
    EXPECT_EQ(sink.Events()[1].Find("Score")->value, AnalyticsValue{std::int64_t{3}});
}

TEST_F(AnalyticsTest, ClearForgetsTheMemoryButNotTheFile) {
    sink.SetDataFolder(folder);
    sink.Log("AppClosed", {{"PlayDuration", 70}});
    sink.Clear();
    EXPECT_EQ(sink.Count("AppClosed"), 0);
    sink.Log("Bounce", {{"BounceScreen", "menu"}});
    EXPECT_EQ(sink.Events().size(), 1u);
    EXPECT_EQ(Lines(folder / "analytics.jsonl").size(), 2u);
}

TEST_F(AnalyticsTest, AnUnwritableFolderIsLoggedOnceAndEventsStayInMemory) {
    // A plain file in place of the folder makes opening fail even for root, whom permission bits
    // would not stop.
    const fs::path notAFolder = folder / "plain_file";
    std::ofstream(notAFolder) << "x";
    sink.SetDataFolder(notAFolder);
    sink.Log("One");
    sink.Log("Two");
    sink.Log("Three");
    EXPECT_EQ(LogLinesContaining((notAFolder / "analytics.jsonl").string()), 1);
    EXPECT_EQ(sink.Events().size(), 3u);
}

struct OddLogCase {
    const char* name;
    // Creates the odd entry at the log's path. Only the link case uses outside, as its target.
    std::function<void(const fs::path& entry, const fs::path& outside)> make;
};

class AnalyticsOddEntryTest : public AnalyticsTest,
                              public ::testing::WithParamInterface<OddLogCase> {};

TEST_P(AnalyticsOddEntryTest, IsMovedAsideAndNeverWrittenThrough) {
    const fs::path data = folder / "data";
    fs::create_directories(data);
    const fs::path outside = folder / "outside.jsonl";
    std::ofstream(outside) << "outside\n";
    const fs::path entry = data / "analytics.jsonl";
    GetParam().make(entry, outside);
    // symlink_status does not follow links; status would report the link's target as a regular
    // file.
    const fs::file_type type = fs::symlink_status(entry).type();
    ClearLogHistory();

    sink.SetDataFolder(data);
    sink.Log("One");
    sink.Log("Two");

    EXPECT_EQ(Lines(outside), std::vector<std::string>{"outside"});
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
    EXPECT_EQ(Lines(entry).size(), 2u);
    int kept = 0;
    for (const auto& other : fs::directory_iterator(data)) {
        // Looks for the odd entry under another name with its type unchanged, so deleting it would
        // give 0 and fail.
        kept += other.path() != entry && fs::symlink_status(other.path()).type() == type ? 1 : 0;
    }
    EXPECT_EQ(kept, 1) << "the odd entry was not kept under a new name";
    EXPECT_EQ(LogLinesContaining(entry.string()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, AnalyticsOddEntryTest,
    ::testing::Values(OddLogCase{"LinkOutOfTheFolder",
                                 [](const fs::path& entry, const fs::path& outside) {
                                     fs::create_symlink(outside, entry);
                                 }},
                      OddLogCase{"Fifo",
                                 [](const fs::path& entry, const fs::path&) {
                                     // Opening a FIFO write-only blocks until a reader comes, so a
                                     // sink that opened the path before checking its type could
                                     // hang here.
                                     ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0);
                                 }},
                      OddLogCase{"Folder", [](const fs::path& entry,
                                              const fs::path&) { fs::create_directory(entry); }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(AnalyticsTest, AnOddEntryThatCannotBeMovedIsLeftAloneAndNothingIsWritten) {
    const fs::path data = folder / "data";
    fs::create_directories(data);
    const fs::path outside = folder / "outside.jsonl";
    std::ofstream(outside) << "outside\n";
    fs::create_symlink(outside, data / "analytics.jsonl");
    test::HandToUnprivilegedUser(folder);
    // Without write permission on the folder, its entries can be looked up but not renamed or
    // created. Root would pass this barrier, hence the unprivileged run below.
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    test::RunWithoutPrivileges([&] {
        ClearLogHistory();
        sink.SetDataFolder(data);
        sink.Log("One");
        sink.Log("Two");
        EXPECT_EQ(sink.Count("One"), 1);
        EXPECT_EQ(LogLinesContaining("cannot open " + (data / "analytics.jsonl").string()), 1);
    });
    EXPECT_EQ(Lines(outside), std::vector<std::string>{"outside"});
    EXPECT_TRUE(fs::is_symlink(data / "analytics.jsonl"));
}

TEST_F(AnalyticsTest, WithoutAFolderNothingIsWritten) {
    sink.Log("Memory");
    EXPECT_TRUE(sink.FilePath().empty());
    EXPECT_EQ(sink.Count("Memory"), 1);
    EXPECT_TRUE(fs::is_empty(folder));
}

// Uses no fixture, so the sink keeps its built-in clock. Nineteen characters fit
// 2026-01-01T12:00:00, without a zone or fractions.
TEST(AnalyticsTime, DefaultTimeIsIsoLocalTime) {
    Analytics sink;
    sink.Log("Any");
    const std::string& time = sink.Events().at(0).time;
    ASSERT_EQ(time.size(), 19u) << time;
    EXPECT_EQ(time[4], '-');
    EXPECT_EQ(time[10], 'T');
    EXPECT_EQ(time[16], ':');
}

}  // namespace
}  // namespace cc
