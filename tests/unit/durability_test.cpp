// The game killed at random moments, many times over one data folder: after every kill the save
// file is intact, nothing has been moved aside, and it holds every save that had returned. The
// store's journal (CATCROWD_SAVE_JOURNAL) tells which saves had returned. CATCROWD_DURABILITY_KILLS
// sets the number of kills (scripts/durability runs it long) and CATCROWD_DURABILITY_SEED the
// random moments.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/application.hpp"
#include "tests/unit/process_support.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;
using test::GameProcess;
using test::ScratchFolder;

// key -> "int:N" or "str:TEXT".
using Values = std::map<std::string, std::string>;

// An unset or empty variable gives the fallback. Text that does not begin with a number reads as 0
// through atoi, and a kill count of 0 skips the kill loop.
int FromEnvironment(const char* name, const int fallback) {
    const char* text = std::getenv(name);
    return text != nullptr && text[0] != '\0' ? std::atoi(text) : fallback;
}

// One word of a journal line: plain, or "quoted" with \" \\ and \n.
std::string NextWord(const std::string& line, size_t& at) {
    // `at` is the caller's cursor: each call starts where the last one stopped, so a line is read
    // word by word with the same variable.
    while (at < line.size() && line[at] == ' ') {
        ++at;
    }
    std::string word;
    if (at < line.size() && line[at] == '"') {
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            // A backslash that ends the line has nothing to escape, so it falls to the plain
            // branch and is kept as it is.
            if (line[at] == '\\' && at + 1 < line.size()) {
                ++at;
                word += line[at] == 'n' ? '\n' : line[at];
            } else {
                word += line[at];
            }
        }
        // Steps over the closing quote. If the quote was never closed, `at` ends one past the
        // size, and the bounds checks make the next call return an empty word.
        ++at;
        return word;
    }
    while (at < line.size() && line[at] != ' ') {
        word += line[at++];
    }
    return word;
}

// What one launch wrote to the journal. The entries of `done` stay in the order the saves
// returned, because a later save may overwrite a key of an earlier one.
struct JournalSegment {
    int returned = 0;
    // The changes of a save that was under way when the game was killed.
    std::optional<std::vector<std::string>> inFlight;
    std::vector<std::vector<std::string>> done;
};

// The saves that the journal records after `offset`, each as its change lines.
JournalSegment ReadJournal(const std::string& text, const size_t offset) {
    // `open` and `ready` live only for this call, so a save cut off by one kill can't be closed by
    // a "done" that the next launch writes. The offset may equal the size of the text, which gives
    // an empty segment.
    JournalSegment segment;
    std::istringstream in(text.substr(offset));
    std::optional<std::vector<std::string>> open;
    bool ready = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "save") {
            open.emplace();
            ready = false;
        } else if (line == "ready") {
            ready = true;
        } else if (line == "done" && open) {
            // The lines save, store-int "Hint" 4, ready, done give one finished save with one
            // change. Without the last line the same save is in flight, and without the last two
            // it is dropped.
            segment.done.push_back(*open);
            ++segment.returned;
            open.reset();
        } else if (line == "failed") {
            open.reset();
        } else if (open && !ready) {
            open->push_back(line);
        }
    }
    // Only "ready" shows that the list of changes is complete. A save killed before it is left
    // out, so the caller expects the file to show nothing of it.
    if (open && ready) {
        segment.inFlight = open;
    }
    return segment;
}

// Replays the lines in order, so the last change to a key wins and deleting an absent key does
// nothing. Values get the same "int:" and "str:" tags that ReadSaveFile gives, so the two maps
// compare directly: store-int "Hint" 4 becomes Hint -> "int:4".
void Apply(const std::vector<std::string>& changes, Values& values) {
    for (const std::string& line : changes) {
        size_t at = 0;
        const std::string command = NextWord(line, at);
        const std::string key = NextWord(line, at);
        if (command == "delete") {
            values.erase(key);
        } else if (command == "store-int") {
            values[key] = "int:" + NextWord(line, at);
        } else if (command == "store-str") {
            values[key] = "str:" + NextWord(line, at);
        } else {
            ADD_FAILURE() << "unknown journal line: " << line;
        }
    }
}

// A missing file counts as intact and empty, since a kill can come before the first save.
struct FileState {
    bool intact = true;
    std::string problem;
    Values values;
};

// Reads the file as the next launch would find it, without changing it.
FileState ReadSaveFile(const fs::path& file) {
    FileState state;
    if (!fs::exists(file)) {
        return state;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.intact = false;
        // The message belongs to the connection, so it is copied before the close. The handle has
        // to be closed even when opening fails.
        state.problem = sqlite3_errmsg(db);
        sqlite3_close(db);
        return state;
    }
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
    // A sound database answers with a single row "ok". A damaged one gives a description of the
    // problem or no row at all, and both count as not intact.
    if (sqlite3_step(stmt) != SQLITE_ROW ||
        std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))) != "ok") {
        state.intact = false;
        state.problem = "integrity check: " + std::string(sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    // Preparing fails when there is no kv table. The values then stay empty, and finalizing the
    // null statement below does nothing.
    const bool hasTable = sqlite3_prepare_v2(db, "SELECT key, typeof(value), value FROM kv", -1,
                                             &stmt, nullptr) == SQLITE_OK;
    while (hasTable && sqlite3_step(stmt) == SQLITE_ROW) {
        // SQLite hands integers over as decimal text, so both kinds of value are read as strings
        // and only the tag keeps 4 and "4" apart.
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        state.values[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
            (type == "integer" ? "int:" : "str:") +
            std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return state;
}

// With the error code overload a folder that does not exist yet gives an empty list and no
// exception.
std::vector<std::string> MovedAside(const fs::path& dir) {
    std::vector<std::string> moved;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".corrupt-") != std::string::npos) {
            moved.push_back(name);
        }
    }
    return moved;
}

std::string Describe(const Values& values) {
    std::string text;
    for (const auto& [key, value] : values) {
        text += key + "=" + value + " ";
    }
    return text;
}

constexpr std::array<const char*, 12> kStages = {
    "Normal",     "FlipVertical", "FlipHorizon", "Chaos", "DanceDance", "Twins",
    "Temptation", "Track",        "TimeAttack",  "Alone", "Triple",     "Double"};

// Each round launches the game on the same data folder, kills it after a random delay, then
// compares the file with the last confirmed content plus the saves journalled since. The modes
// alternate by round, so the default of 8 kills gives four bot runs and four scenario runs.
TEST(Durability, EverySaveThatReturnedSurvivesAKillAtARandomMoment) {
    const int kills = FromEnvironment("CATCROWD_DURABILITY_KILLS", 8);
    const char* seedText = std::getenv("CATCROWD_DURABILITY_SEED");
    // The seed is drawn when none is given and is part of each failure message. Giving it again
    // repeats the delays, stages and miss positions, but not the exact instruction at which a kill
    // lands.
    const auto seed = seedText != nullptr && seedText[0] != '\0'
                          ? static_cast<unsigned>(std::strtoul(seedText, nullptr, 10))
                          : std::random_device{}();
    std::mt19937 random(seed);
    // Both ends are included, so a delay of 0 can kill the game while it is still starting.
    std::uniform_int_distribution<int> delayMs(0, 250);
    const ScratchFolder scratch;
    const fs::path data = scratch / "data";
    const fs::path journal = scratch / "journal.txt";
    const fs::path counting = fs::path(CATCROWD_TEST_FIXTURES) / "store" / "counting.scn";

    // The content confirmed after the previous kill, from which the next round is predicted.
    Values known;
    // The journal grows across launches, so this marks where the current launch's part begins.
    size_t journalRead = 0;
    int returned = 0;
    int inFlight = 0;
    int inFlightKept = 0;
    for (int kill = 0; kill < kills; ++kill) {
        const bool bot = kill % 2 == 0;
        std::vector<std::string> args = {"--headless"};
        if (bot) {
            // The huge number of runs keeps the bot busy until the kill. The miss falls on 1 to
            // 20.
            args.insert(args.end(), {"--autoplay", kStages[random() % kStages.size()], "--runs",
                                     "1000000", "--miss-at", std::to_string(1 + random() % 20)});
        } else {
            args.insert(args.end(), {"--scenario", counting.string()});
        }
        args.insert(args.end(), {"--data-dir", data.string()});
        GameProcess game(scratch.Path(),
                         {args, {std::string(kSaveJournalVariable) + "=" + journal.string()}});
        ASSERT_TRUE(game.Started());
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        // Asked before the kill, because afterwards a game that had ended by itself would look the
        // same as a killed one.
        const bool stillRunning = game.Running();
        game.Kill();
        ASSERT_TRUE(stillRunning) << "kill " << kill << ": the game ended by itself\n"
                                  << game.Wait(0).err;

        const std::string context = "kill " + std::to_string(kill) + " (seed " +
                                    std::to_string(seed) + ", " + (bot ? "bot" : "scenario") + ")";
        const FileState file = ReadSaveFile(data / "save.db");
        ASSERT_TRUE(file.intact) << context << ": " << file.problem;
        ASSERT_TRUE(MovedAside(data).empty()) << context << ": " << MovedAside(data)[0];

        const std::string text = test::ReadText(journal);
        const JournalSegment segment = ReadJournal(text, journalRead);
        journalRead = text.size();
        // Saves that returned must be in the file, so they are applied without condition.
        Values expected = known;
        for (const auto& changes : segment.done) {
            Apply(changes, expected);
        }
        returned += segment.returned;
        if (segment.inFlight) {
            ++inFlight;
            // A save that was ready but not done may or may not have been committed, so both
            // contents are accepted, but no mixture of them. A save that changes no value looks
            // the same either way and is not counted as kept.
            Values committed = expected;
            Apply(*segment.inFlight, committed);
            if (file.values == committed && file.values != expected) {
                ++inFlightKept;
                expected = committed;
            }
        }
        ASSERT_EQ(file.values, expected) << context << "\nfile:     " << Describe(file.values)
                                         << "\nexpected: " << Describe(expected);
        known = file.values;
    }

    // The launch after the last kill finds everything where it was; its own run can only add
    // to the records (a high score, a milestone, an unlock).
    GameProcess last(scratch.Path(),
                     {{"--headless", "--autoplay", "Normal", "--data-dir", data.string()}, {}});
    // This launch is given no journal, so its changes can't be predicted, and records are checked
    // only for not falling.
    const test::GameRun run = last.Wait(60);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(MovedAside(data).empty());
    const FileState after = ReadSaveFile(data / "save.db");
    const auto isRecord = [](const std::string& key) {
        return key.starts_with("HighScore") || key.starts_with("level") ||
               key.starts_with("unlock");
    };
    const auto number = [](const std::string& value) {
        return value.starts_with("int:") ? std::stoll(value.substr(4)) : -1;
    };
    // Walks the old keys only, so keys the last run added are ignored. A lost key becomes
    // "(absent)", which has no "int:" prefix and therefore fails the equality check even for a
    // record.
    for (const auto& [key, value] : known) {
        const std::string now = after.values.count(key) ? after.values.at(key) : "(absent)";
        if (isRecord(key) && value.starts_with("int:") && now.starts_with("int:")) {
            EXPECT_GE(number(now), number(value)) << key;
        } else {
            EXPECT_EQ(now, value) << key;
        }
    }
    std::cout << "durability: " << kills << " kills (seed " << seed << "), " << returned
              << " saves returned and all kept, " << inFlight << " kills during a save ("
              << inFlightKept << " of those saves committed), integrity ok and nothing moved aside "
              << "after each\n";
}

}  // namespace
}  // namespace cc
