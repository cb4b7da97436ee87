#include "platform/persistent_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "platform/log.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<fs::path> KeptAside(const fs::path& dir) {
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("save.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos) {
            kept.push_back(entry.path());
        }
    }
    return kept;
}

// Reads the file with a connection of its own, bypassing the store's memory.
std::map<std::string, std::string> ReadFileDirectly(const fs::path& file) {
    sqlite3* db = nullptr;
    std::map<std::string, std::string> rows;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key, typeof(value) || ':' || value FROM kv", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

class PersistentStoreTest : public ::testing::Test {
protected:
    void OpenStore(PersistentStore& store) const {
        const auto error = store.Open(dir_);
        ASSERT_FALSE(error.has_value()) << error->message;
        ASSERT_TRUE(store.IsOpen());
    }

    fs::path File() const { return dir_ / PersistentStore::kFileName; }

    test::TempFolder folder_;
    const fs::path& dir_ = folder_.Path();
};

TEST_F(PersistentStoreTest, SavedValuesSurviveReopenWithTheirTypes) {
    {
        PersistentStore store;
        OpenStore(store);
        store.SetInt("Hint", 3);
        store.SetInt("min", INT_MIN);
        store.SetInt("max", INT_MAX);
        store.SetString("HintPressedTime", "01/01/2026 12:00:00");
        store.SetString("digits", "123");
        store.SetString("empty", "");
        store.SetString("unicode", "고양이 猫");
        ASSERT_TRUE(store.Save());
    }
    PersistentStore store;
    OpenStore(store);
    EXPECT_EQ(store.GetInt("Hint"), 3);
    EXPECT_EQ(store.GetInt("min"), INT_MIN);
    EXPECT_EQ(store.GetInt("max"), INT_MAX);
    EXPECT_EQ(store.GetString("HintPressedTime"), "01/01/2026 12:00:00");
    EXPECT_EQ(store.TypeOf("digits"), StoreValueType::String);
    EXPECT_EQ(store.GetString("digits"), "123");
    EXPECT_EQ(store.GetInt("digits"), 0);
    EXPECT_TRUE(store.Has("empty"));
    EXPECT_EQ(store.TypeOf("empty"), StoreValueType::String);
    EXPECT_EQ(store.GetString("unicode"), "고양이 猫");
    EXPECT_FALSE(store.HasUnsavedChanges());
}

TEST_F(PersistentStoreTest, UnsavedWritesAreLostWhenClosedWithoutSaving) {
    {
        PersistentStore store;
        OpenStore(store);
        store.SetInt("kept", 1);
        store.SetInt("deleted", 2);
        ASSERT_TRUE(store.Save());
        store.SetInt("kept", 10);
        store.SetInt("added", 3);
        store.Delete("deleted");
    }
    PersistentStore store;
    OpenStore(store);
    EXPECT_EQ(store.GetInt("kept"), 1);
    EXPECT_FALSE(store.Has("added"));
    EXPECT_EQ(store.GetInt("deleted"), 2);
}

TEST_F(PersistentStoreTest, ReadsSeeUnsavedWritesAndAbsentKeysReadAsDefaults) {
    PersistentStore store;
    OpenStore(store);
    EXPECT_FALSE(store.Has("Hint"));
    EXPECT_EQ(store.GetInt("Hint"), 0);
    EXPECT_EQ(store.GetString("Hint"), "");
    EXPECT_FALSE(store.TypeOf("Hint").has_value());
    store.SetInt("Hint", 7);
    EXPECT_TRUE(store.Has("Hint"));
    EXPECT_EQ(store.GetInt("Hint"), 7);
    EXPECT_EQ(store.GetString("Hint"), "");
    EXPECT_TRUE(store.HasUnsavedChanges());
    store.Delete("Hint");
    EXPECT_FALSE(store.Has("Hint"));
    EXPECT_EQ(store.GetInt("Hint"), 0);
}

TEST_F(PersistentStoreTest, EachSaveIsOneTransactionWrittenToTheFile) {
    PersistentStore store;
    OpenStore(store);
    store.SetInt("old", 1);
    ASSERT_TRUE(store.Save());
    const std::uint64_t before = store.CommittedTransactions();
    for (int i = 0; i < 50; ++i) {
        store.SetInt("level" + std::to_string(i), i);
    }
    store.SetString("text", "value");
    store.Delete("old");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(store.CommittedTransactions(), before + 1);

    const auto rows = ReadFileDirectly(File());
    EXPECT_EQ(rows.size(), 51u);
    EXPECT_EQ(rows.at("level49"), "integer:49");
    EXPECT_EQ(rows.at("text"), "text:value");
    EXPECT_FALSE(rows.contains("old"));

    ASSERT_TRUE(store.Save());
    EXPECT_EQ(store.CommittedTransactions(), before + 1) << "a save without changes commits";
    store.Delete("never-there");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(store.CommittedTransactions(), before + 1) << "deleting an absent key is a change";
}

TEST_F(PersistentStoreTest, TypeOfAKeyCanChange) {
    PersistentStore store;
    OpenStore(store);
    store.SetInt("k", 5);
    ASSERT_TRUE(store.Save());
    store.SetString("k", "five");
    EXPECT_EQ(store.TypeOf("k"), StoreValueType::String);
    EXPECT_EQ(store.GetInt("k"), 0);
    ASSERT_TRUE(store.Save());
    store.Close();
    OpenStore(store);
    EXPECT_EQ(store.TypeOf("k"), StoreValueType::String);
    EXPECT_EQ(store.GetString("k"), "five");
    store.SetInt("k", 6);
    ASSERT_TRUE(store.Save());
    store.Close();
    OpenStore(store);
    EXPECT_EQ(store.TypeOf("k"), StoreValueType::Int);
    EXPECT_EQ(store.GetInt("k"), 6);
}

TEST_F(PersistentStoreTest, DeleteThenSaveRemovesTheKeyFromTheFile) {
    PersistentStore store;
    OpenStore(store);
    store.SetInt("unlockTime", 1);
    store.SetInt("Hint", 3);
    ASSERT_TRUE(store.Save());
    store.Delete("unlockTime");
    ASSERT_TRUE(store.Save());
    store.Close();
    OpenStore(store);
    EXPECT_FALSE(store.Has("unlockTime"));
    EXPECT_EQ(store.Keys(), std::vector<std::string>{"Hint"});
}

TEST_F(PersistentStoreTest, KeysAndValuesHoldingSqlOrQuotesAreStoredAsText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"'; DROP TABLE kv; --", "x"},
        {"Robert'); DELETE FROM kv WHERE ('1'='1", "'); DELETE FROM kv; --"},
        {"\"double\" quotes", "\"\""},
        {"back\\slash", "line\nbreak"},
        {"", "empty key"},
        {"key = 1 OR 1=1", "value' || 'joined"},
    };
    {
        PersistentStore store;
        OpenStore(store);
        store.SetInt("sentinel", 42);
        for (const auto& [key, value] : cases) {
            store.SetString(key, value);
        }
        ASSERT_TRUE(store.Save());
    }
    PersistentStore store;
    OpenStore(store);
    EXPECT_EQ(store.Keys().size(), cases.size() + 1);
    EXPECT_EQ(store.GetInt("sentinel"), 42);
    for (const auto& [key, value] : cases) {
        EXPECT_EQ(store.GetString(key), value) << key;
    }
}

struct UnreadableCase {
    const char* name;
    std::function<std::string(const std::string& validStore, const fs::path& scratch)> bytes;
};

class StoreUnreadableFileTest : public PersistentStoreTest,
                                public ::testing::WithParamInterface<UnreadableCase> {};

std::string ForeignSqliteFile(const fs::path& dir) {
    const fs::path file = dir / "foreign.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE players(name TEXT); INSERT INTO players VALUES('cat')", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    std::string bytes = ReadBytes(file);
    fs::remove(file);
    return bytes;
}

TEST_P(StoreUnreadableFileTest, IsKeptAsideAndTheStoreStartsEmpty) {
    {
        PersistentStore store;
        OpenStore(store);
        for (int i = 0; i < 400; ++i) {
            store.SetString("key" + std::to_string(i),
                            std::string(200, static_cast<char>('a' + i % 26)));
        }
        ASSERT_TRUE(store.Save());
    }
    const std::string valid = ReadBytes(File());
    ASSERT_GT(valid.size(), 16384u);
    const std::string original = GetParam().bytes(valid, dir_);
    WriteBytes(File(), original);
    ClearLogHistory();

    PersistentStore store;
    OpenStore(store);
    EXPECT_TRUE(store.Keys().empty());
    const auto kept = KeptAside(dir_);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(ReadBytes(kept[0]) == original) << "the kept file differs from the damaged one";
    EXPECT_TRUE(LogContains(kept[0].string()));

    store.SetInt("Hint", 3);
    ASSERT_TRUE(store.Save());
    store.Close();
    OpenStore(store);
    EXPECT_EQ(store.GetInt("Hint"), 3);
    EXPECT_EQ(KeptAside(dir_).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    StoreFiles, StoreUnreadableFileTest,
    ::testing::Values(
        UnreadableCase{"Garbage", [](const std::string&,
                                     const fs::path&) { return std::string(5000, '\x5a'); }},
        UnreadableCase{
            "TextFile",
            [](const std::string&, const fs::path&) { return std::string("Hint=3\nRevive=3\n"); }},
        UnreadableCase{"TruncatedHeader",
                       [](const std::string& v, const fs::path&) { return v.substr(0, 60); }},
        UnreadableCase{"FirstPageOnly",
                       [](const std::string& v, const fs::path&) { return v.substr(0, 4096); }},
        UnreadableCase{"TruncatedHalf", [](const std::string& v,
                                           const fs::path&) { return v.substr(0, v.size() / 2); }},
        UnreadableCase{"ZeroedPages",
                       [](const std::string& v, const fs::path&) {
                           std::string bytes = v;
                           std::fill(bytes.begin() + 4096, bytes.begin() + 12288, '\0');
                           return bytes;
                       }},
        UnreadableCase{"ForeignSchema",
                       [](const std::string&, const fs::path& scratch) {
                           return ForeignSqliteFile(scratch);
                       }}),
    [](const auto& unreadable) { return std::string(unreadable.param.name); });

TEST_F(PersistentStoreTest, EveryUnreadableFileIsKeptUnderItsOwnName) {
    const std::vector<std::string> garbage = {std::string(3000, 'x'), std::string(3000, 'y'),
                                              std::string(3000, 'z')};
    for (const std::string& bytes : garbage) {
        WriteBytes(File(), bytes);
        PersistentStore store;
        OpenStore(store);
    }
    std::set<std::string> keptBytes;
    for (const fs::path& file : KeptAside(dir_)) {
        keptBytes.insert(ReadBytes(file));
    }
    EXPECT_TRUE(keptBytes == std::set<std::string>(garbage.begin(), garbage.end()))
        << keptBytes.size() << " distinct files kept";
}

TEST_F(PersistentStoreTest, AnEmptyFileIsANewStoreAndIsNotMovedAside) {
    WriteBytes(File(), "");
    PersistentStore store;
    OpenStore(store);
    EXPECT_TRUE(KeptAside(dir_).empty());
    store.SetInt("Hint", 3);
    EXPECT_TRUE(store.Save());
}

TEST_F(PersistentStoreTest, AFolderInThePlaceOfTheFileIsMovedAside) {
    fs::create_directory(File());
    WriteBytes(File() / "inside", "kept");
    PersistentStore store;
    OpenStore(store);
    const auto kept = KeptAside(dir_);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadBytes(kept[0] / "inside"), "kept");
    store.SetInt("Hint", 3);
    EXPECT_TRUE(store.Save());
}

TEST_F(PersistentStoreTest, AFolderThatCannotBeCreatedGivesOneMessage) {
    WriteBytes(dir_ / "blocker", "not a folder");
    const fs::path dataDir = dir_ / "blocker" / "catcrowd";
    PersistentStore store;
    const auto error = store.Open(dataDir);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->message.find(dataDir.string()), std::string::npos) << error->message;
    EXPECT_EQ(error->message.find('\n'), std::string::npos);
    EXPECT_FALSE(store.IsOpen());
    store.SetInt("Hint", 3);
    EXPECT_EQ(store.GetInt("Hint"), 3);
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(store.HasUnsavedChanges());
}

TEST_F(PersistentStoreTest, AReadOnlyFolderGivesOneMessage) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    const fs::path dataDir = dir_ / "locked";
    fs::create_directory(dataDir);
    fs::permissions(dataDir, fs::perms::owner_read | fs::perms::owner_exec);
    PersistentStore store;
    const auto error = store.Open(dataDir);
    fs::permissions(dataDir, fs::perms::owner_all);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->message.find("not writable"), std::string::npos) << error->message;
}

TEST_F(PersistentStoreTest, DumpWritesSetUpCommandsWithQuoting) {
    PersistentStore store;
    OpenStore(store);
    store.SetInt("Hint", 3);
    store.SetString("a key", "say \"hi\"\\");
    store.SetString("HintPressedTime", "");
    EXPECT_EQ(store.Dump(),
              "store-int Hint 3\n"
              "store-str HintPressedTime \"\"\n"
              "store-str \"a key\" \"say \\\"hi\\\"\\\\\"\n");
}

class StoreDataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        Remember("XDG_DATA_HOME");
        Remember("HOME");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void Remember(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(StoreDataDirTest, FollowsXdgDataHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/xdg", "/data/xdg/catcrowd"},
        {"", "/home/cat/.local/share/catcrowd"},
        {nullptr, "/home/cat/.local/share/catcrowd"},
        {"relative/path", "/home/cat/.local/share/catcrowd"},
    };
    setenv("HOME", "/home/cat", 1);
    for (const Case& c : cases) {
        if (c.xdg) {
            setenv("XDG_DATA_HOME", c.xdg, 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(DefaultDataDir(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(StoreTemporaryDataDir, IsFreshAndEmptyEachTime) {
    const auto first = MakeTemporaryDataDir();
    const auto second = MakeTemporaryDataDir();
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(fs::is_directory(*first));
    EXPECT_TRUE(fs::is_empty(*second));
    fs::remove_all(*first);
    fs::remove_all(*second);
}

}  // namespace
}  // namespace cc
