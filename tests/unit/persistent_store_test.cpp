/*
 * Exercises the key-value store against real files in a temporary folder. Values are set in
 * memory, saved as one transaction, then read back through a reopened store or a separate SQLite
 * connection. Other tests put damaged files, odd entries, a full disk or missing permissions in
 * the store's way, and check that earlier data survives and that the user is told once. The log
 * history is shared by the tests, so it is cleared before its lines are counted. Stores must be
 * closed before their files are replaced or the wrapped file system is removed.
 */
#include "platform/persistent_store.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "platform/log.hpp"
#include "temp_folder.hpp"
#include "tests/unit/process_support.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps each byte as it is on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Lists the damaged saves that were renamed. The -wal and -shm companions are left out, so one
// damaged database counts once.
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
    // Joining the type to the value tells an integer from text: the number 3 reads as "integer:3"
    // and the string "3" as "text:3".
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT key, typeof(value) || ':' || value FROM kv", -1, &stmt,
                                 nullptr),
              SQLITE_OK);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // The search resumes one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

int LogLinesContaining(const std::string& text) {
    int count = 0;
    for (const std::string& line : LogHistory()) {
        // A line counts once however often it holds the text.
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// The names in a folder with the bytes of each regular file, but for the shared memory of the
// write-ahead journal, which every reader writes to.
std::map<std::string, std::string> Listing(const fs::path& dir) {
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        // The shared-memory file keeps its name in the listing with empty contents, so its
        // appearing or vanishing is still noticed.
        const bool shared = name.size() > 4 && name.compare(name.size() - 4, 4, "-shm") == 0;
        // symlink_status does not follow links, so a link is listed as itself. Reading is limited
        // to regular files, as opening a FIFO could block.
        if (!fs::is_regular_file(fs::symlink_status(entry.path()))) {
            listing[name] = "(not a file)";
        } else {
            listing[name] = shared ? std::string() : ReadBytes(entry.path());
        }
    }
    return listing;
}

// A disk that the test can fill: while full, every write of SQLite fails with SQLITE_FULL. It
// wraps the default file system and is the default while it lives.
class FullDisk {
public:
    // Starts from a copy of the default file system, so everything but opening a file goes
    // straight to it. The default has to be looked up before this one is registered in its place.
    // One FullDisk may live at a time, since the state behind it is static.
    FullDisk() {
        real_ = sqlite3_vfs_find(nullptr);
        vfs_ = *real_;
        vfs_.zName = "catcrowd-full-disk";
        // SQLite allocates this many bytes per open file: room for our File followed by the real
        // file system's own structure.
        vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
        vfs_.xOpen = &Open;
        full_ = false;
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Stores opened through this disk must be closed by now, since their files still call into it.
    // Tests get this by declaring the disk before the store, as locals are destroyed in reverse
    // order.
    ~FullDisk() {
        full_ = false;
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real_, 1);
    }
    // SQLite keeps the address of vfs_, so the object must stay where it was registered.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void SetFull(const bool full) { full_ = full; }

private:
    // `base` must come first: SQLite handles a file as a sqlite3_file pointer, and the casts here
    // rely on both having the same address.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };

    static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }
    static const sqlite3_io_methods& Of(sqlite3_file* file) { return *Real(file)->pMethods; }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        File* wrapped = reinterpret_cast<File*>(file);
        // The real file's structure sits right behind this one, in the extra bytes asked for
        // through szOsFile.
        wrapped->real = reinterpret_cast<sqlite3_file*>(wrapped + 1);
        // A null table tells SQLite that there is nothing to close. It stays null if the real open
        // leaves its own table null.
        wrapped->base.pMethods = nullptr;
        const int code = real_->xOpen(real_, name, wrapped->real, flags, out);
        if (wrapped->real->pMethods != nullptr) {
            // The real version number is passed on so that SQLite calls no method the real file
            // lacks: shared memory needs version 2, and xFetch and xUnfetch need version 3.
            methods_ = Wrap(wrapped->real->pMethods->iVersion);
            wrapped->base.pMethods = &methods_;
        }
        return code;
    }

    // Builds a table in which each call is forwarded to the real file. The lambdas capture
    // nothing, as they must turn into plain C function pointers.
    static sqlite3_io_methods Wrap(const int version) {
        sqlite3_io_methods m{};
        m.iVersion = version;
        m.xClose = [](sqlite3_file* f) { return Of(f).xClose(Real(f)); };
        m.xRead = [](sqlite3_file* f, void* data, int n, sqlite3_int64 at) {
            return Of(f).xRead(Real(f), data, n, at);
        };
        // The one method that can refuse. While the disk is full the data does not reach the real
        // file, but reads, locks, syncs and truncation still work, so the saved state can be
        // inspected meanwhile.
        m.xWrite = [](sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
            return full_ ? SQLITE_FULL : Of(f).xWrite(Real(f), data, n, at);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
            return Of(f).xTruncate(Real(f), size);
        };
        m.xSync = [](sqlite3_file* f, int flags) { return Of(f).xSync(Real(f), flags); };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
            return Of(f).xFileSize(Real(f), size);
        };
        m.xLock = [](sqlite3_file* f, int level) { return Of(f).xLock(Real(f), level); };
        m.xUnlock = [](sqlite3_file* f, int level) { return Of(f).xUnlock(Real(f), level); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return Of(f).xCheckReservedLock(Real(f), out);
        };
        m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return Of(f).xFileControl(Real(f), op, arg);
        };
        m.xSectorSize = [](sqlite3_file* f) { return Of(f).xSectorSize(Real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) {
            return Of(f).xDeviceCharacteristics(Real(f));
        };
        m.xShmMap = [](sqlite3_file* f, int region, int size, int extend, void volatile** out) {
            return Of(f).xShmMap(Real(f), region, size, extend, out);
        };
        m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return Of(f).xShmLock(Real(f), offset, n, flags);
        };
        m.xShmBarrier = [](sqlite3_file* f) { Of(f).xShmBarrier(Real(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int remove) { return Of(f).xShmUnmap(Real(f), remove); };
        m.xFetch = [](sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
            return Of(f).xFetch(Real(f), at, n, out);
        };
        m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 at, void* p) {
            return Of(f).xUnfetch(Real(f), at, p);
        };
        return m;
    }

    // These are static because the file methods receive just a file pointer and have no way to
    // reach a FullDisk object.
    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_io_methods methods_{};
    static inline std::atomic<bool> full_{false};
    sqlite3_vfs vfs_{};
};

class PersistentStoreTest : public ::testing::Test {
protected:
    // Open returns an error, or nothing on success. A failed ASSERT leaves this helper but not the
    // test that called it.
    void OpenStore(PersistentStore& store) const {
        const auto error = store.Open(dir_);
        ASSERT_FALSE(error.has_value()) << error->message;
        ASSERT_TRUE(store.IsOpen());
    }

    fs::path File() const { return dir_ / PersistentStore::kFileName; }

    // The store is local, so it is gone when this returns, and the caller can then change the
    // permissions of the file or folder.
    static void SaveHint(const fs::path& dir, const int hint) {
        PersistentStore store;
        const auto error = store.Open(dir);
        ASSERT_FALSE(error.has_value()) << error->message;
        store.SetInt("Hint", hint);
        ASSERT_TRUE(store.Save());
    }

    // Must be declared before dir_, which refers to a path inside it; members are initialized in
    // order of declaration.
    test::TempFolder folder_;
    const fs::path& dir_ = folder_.Path();
};

TEST_F(PersistentStoreTest, SavedValuesSurviveReopenWithTheirTypes) {
    {
        // The inner scope ends this store's life, so what the second one returns has to come from
        // the file.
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
    // Types are not converted: the text "123" read as an integer gives the default 0.
    EXPECT_EQ(store.GetInt("digits"), 0);
    // GetString gives "" for an absent key as well, so Has is needed to tell a saved empty string
    // from nothing.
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
        // These three changes follow the last save, so the reopened store must show the old 1, no
        // "added" key, and the deleted 2 again.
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
    // The key exists now, but as an integer, so reading it as text still gives the default.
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
    // Taken after the first save, so that the setup commit is not counted.
    const std::uint64_t before = store.CommittedTransactions();
    for (int i = 0; i < 50; ++i) {
        store.SetInt("level" + std::to_string(i), i);
    }
    store.SetString("text", "value");
    store.Delete("old");
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(store.CommittedTransactions(), before + 1);

    const auto rows = ReadFileDirectly(File());
    // Fifty levels and one text make 51; the deleted "old" must not be among them.
    EXPECT_EQ(rows.size(), 51u);
    EXPECT_EQ(rows.at("level49"), "integer:49");
    EXPECT_EQ(rows.at("text"), "text:value");
    EXPECT_FALSE(rows.contains("old"));

    ASSERT_TRUE(store.Save());
    EXPECT_EQ(store.CommittedTransactions(), before + 1) << "a save without changes commits";
    // Deleting a key that is not there leaves nothing to write, so the save succeeds without a
    // commit.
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
    // Closing and opening the same object drops what it held in memory and reads the file again,
    // which shows that the stored type changed too.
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
    // Comparing the whole list also rules out leftover keys, not just the deleted one.
    EXPECT_EQ(store.Keys(), std::vector<std::string>{"Hint"});
}

TEST_F(PersistentStoreTest, KeysAndValuesHoldingSqlOrQuotesAreStoredAsText) {
    // Both keys and values carry SQL fragments, quotes, a backslash and a line break. An empty key
    // is valid too.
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
        // This plain row would be lost if any of the texts above ran as a DROP or DELETE.
        store.SetInt("sentinel", 42);
        for (const auto& [key, value] : cases) {
            store.SetString(key, value);
        }
        ASSERT_TRUE(store.Save());
    }
    PersistentStore store;
    OpenStore(store);
    // Six cases and the sentinel give seven keys, so no two of them were merged.
    EXPECT_EQ(store.Keys().size(), cases.size() + 1);
    EXPECT_EQ(store.GetInt("sentinel"), 42);
    for (const auto& [key, value] : cases) {
        EXPECT_EQ(store.GetString(key), value) << key;
    }
}

struct UnreadableCase {
    // Used as the test's name suffix, for which GoogleTest accepts letters, digits and
    // underscores.
    const char* name;
    // Receives the bytes of a valid save and a folder to work in, and returns the bytes to put in
    // the save's place.
    std::function<std::string(const std::string& validStore, const fs::path& scratch)> bytes;
};

class StoreUnreadableFileTest : public PersistentStoreTest,
                                public ::testing::WithParamInterface<UnreadableCase> {};

// Makes a sound SQLite database that has no kv table, to show that a readable file of another kind
// is also kept aside.
std::string ForeignSqliteFile(const fs::path& dir) {
    const fs::path file = dir / "foreign.db";
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE players(name TEXT); INSERT INTO players VALUES('cat')", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    std::string bytes = ReadBytes(file);
    // Removed so that the folder holds nothing but the store's own files when the test looks at
    // it.
    fs::remove(file);
    return bytes;
}

TEST_P(StoreUnreadableFileTest, IsKeptAsideAndTheStoreStartsEmpty) {
    {
        PersistentStore store;
        OpenStore(store);
        // 400 values of 200 characters are 80,000 bytes, enough for the damage cases to cut or
        // blank pages in the middle.
        for (int i = 0; i < 400; ++i) {
            store.SetString("key" + std::to_string(i),
                            std::string(200, static_cast<char>('a' + i % 26)));
        }
        ASSERT_TRUE(store.Save());
    }
    const std::string valid = ReadBytes(File());
    // Guards the fixed offsets used by the damage cases, the highest of which is 12288.
    ASSERT_GT(valid.size(), 16384u);
    const std::string original = GetParam().bytes(valid, dir_);
    // The writing store is closed by now, so the damaged bytes replace a file that nobody holds
    // open.
    WriteBytes(File(), original);
    ClearLogHistory();

    PersistentStore store;
    OpenStore(store);
    EXPECT_TRUE(store.Keys().empty());
    const auto kept = KeptAside(dir_);
    ASSERT_EQ(kept.size(), 1u);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the bytes of both files.
    EXPECT_TRUE(ReadBytes(kept[0]) == original) << "the kept file differs from the damaged one";
    EXPECT_TRUE(LogContains(kept[0].string()));

    // The fresh store must be fully usable, and opening it again must not move the new file aside:
    // one kept file stays one.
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
                           // Blanks 8192 bytes from offset 4096. The start of the file is left
                           // alone, so it still looks like a database and the damage lies further
                           // in.
                           std::fill(bytes.begin() + 4096, bytes.begin() + 12288, '\0');
                           return bytes;
                       }},
        UnreadableCase{"ForeignSchema",
                       [](const std::string&, const fs::path& scratch) {
                           return ForeignSqliteFile(scratch);
                       }}),
    [](const auto& unreadable) { return std::string(unreadable.param.name); });

TEST_F(PersistentStoreTest, EveryUnreadableFileIsKeptUnderItsOwnName) {
    // The three contents have the same length and differ in their bytes, so a kept file that
    // overwrote an earlier one would show up as a missing entry in the set.
    const std::vector<std::string> garbage = {std::string(3000, 'x'), std::string(3000, 'y'),
                                              std::string(3000, 'z')};
    for (const std::string& bytes : garbage) {
        WriteBytes(File(), bytes);
        // Goes out of scope at the end of each round, so the next round overwrites a file that is
        // no longer in use.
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
    // SQLite takes a file of zero bytes for a new database, so there is nothing worth keeping
    // aside.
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
    // The folder is renamed as a whole, so its contents are still inside.
    EXPECT_EQ(ReadBytes(kept[0] / "inside"), "kept");
    store.SetInt("Hint", 3);
    EXPECT_TRUE(store.Save());
}

TEST_F(PersistentStoreTest, AFolderThatCannotBeCreatedGivesOneMessage) {
    // A plain file stands where a parent folder is needed, so creating the data folder fails even
    // for root, whom permissions would not stop.
    WriteBytes(dir_ / "blocker", "not a folder");
    const fs::path dataDir = dir_ / "blocker" / "catcrowd";
    PersistentStore store;
    const auto error = store.Open(dataDir);
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->message.find(dataDir.string()), std::string::npos) << error->message;
    EXPECT_EQ(error->message.find('\n'), std::string::npos);
    EXPECT_FALSE(store.IsOpen());
    // A store that failed to open still works in memory. Saving returns false, and the change
    // stays pending.
    store.SetInt("Hint", 3);
    EXPECT_EQ(store.GetInt("Hint"), 3);
    EXPECT_FALSE(store.Save());
    EXPECT_TRUE(store.HasUnsavedChanges());
}

TEST_F(PersistentStoreTest, AFailedSaveIsReportedOnceOnStderrAndALaterSaveWritesIt) {
    // Declared before the store, so that the store opens through this disk and is closed before
    // the disk goes.
    FullDisk disk;
    PersistentStore store;
    OpenStore(store);
    store.SetInt("Hint", 3);
    ASSERT_TRUE(store.Save());
    disk.SetFull(true);
    ClearLogHistory();
    testing::internal::CaptureStderr();
    int failed = 0;
    for (int i = 1; i <= 200; ++i) {
        // The value changes each round, so each save has something to write and really tries. The
        // 200 failures must produce one message.
        store.SetInt("HighScoreNormal", i);
        failed += store.Save() ? 0 : 1;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed, 200);
    EXPECT_EQ(Occurrences(err, File().string()), 1) << err;
    EXPECT_NE(err.find("database or disk is full"), std::string::npos) << err;
    EXPECT_EQ(LogLinesContaining(File().string()), 1);
    EXPECT_TRUE(store.HasUnsavedChanges());
    EXPECT_TRUE(store.SaveFailing());
    // The failed transactions must leave no trace in the file.
    EXPECT_EQ(ReadFileDirectly(File()).count("HighScoreNormal"), 0u);

    disk.SetFull(false);
    // No value is set again here: the pending changes are still in memory, and the last one, 200,
    // is what gets written.
    EXPECT_TRUE(store.Save());
    EXPECT_FALSE(store.SaveFailing());
    EXPECT_TRUE(LogContains("again"));
    const auto rows = ReadFileDirectly(File());
    EXPECT_EQ(rows.at("HighScoreNormal"), "integer:200");
    EXPECT_EQ(rows.at("Hint"), "integer:3");

    disk.SetFull(true);
    store.SetInt("Hint", 2);
    EXPECT_FALSE(store.Save());
    // Three lines name the file: the first failure, the recovery, and this new failure. A success
    // in between makes the next failure worth telling again.
    EXPECT_EQ(LogLinesContaining(File().string()), 3) << "a new failure after a success is told";
}

TEST_F(PersistentStoreTest, AFailedSaveIsTriedAgainAtTheRetryIntervalWithoutANewRequest) {
    FullDisk disk;
    PersistentStore store;
    OpenStore(store);
    disk.SetFull(true);
    store.SetInt("Revive", 9);
    ASSERT_FALSE(store.Save());
    disk.SetFull(false);
    // Elapsed time adds up across calls: 0.6 of the interval is too early, and 1.2 after the
    // second call is enough for a retry.
    store.Tick(PersistentStore::kRetrySeconds * 0.6);
    EXPECT_TRUE(store.HasUnsavedChanges());
    store.Tick(PersistentStore::kRetrySeconds * 0.6);
    EXPECT_FALSE(store.HasUnsavedChanges());
    EXPECT_EQ(ReadFileDirectly(File()).at("Revive"), "integer:9");

    // Retrying belongs to a save that failed. With no save requested since this change, even two
    // full intervals write nothing.
    store.SetInt("Revive", 10);
    store.Tick(PersistentStore::kRetrySeconds * 2);
    EXPECT_TRUE(store.HasUnsavedChanges()) << "writes that no save asked for wait for one";
}

TEST_F(PersistentStoreTest, TheJournalRecordsEachSaveAroundItsCommit) {
    FullDisk disk;
    const fs::path journal = dir_ / "journal.txt";
    PersistentStore store;
    store.SetJournal(journal);
    OpenStore(store);
    store.SetInt("Hint", 3);
    store.SetString("a key", "say \"hi\"");
    ASSERT_TRUE(store.Save());
    store.Delete("Hint");
    ASSERT_TRUE(store.Save());
    // Nothing changed since the last save, so this one succeeds without adding to the journal.
    ASSERT_TRUE(store.Save());
    disk.SetFull(true);
    store.SetInt("z", 1);
    ASSERT_FALSE(store.Save());
    // Each entry opens with "save", lists its changes, and says "ready" before the outcome "done"
    // or "failed". Words with spaces or quotes are quoted and escaped, while plain ones stay bare.
    EXPECT_EQ(ReadBytes(journal),
              "save\nstore-int Hint 3\nstore-str \"a key\" \"say \\\"hi\\\"\"\nready\ndone\n"
              "save\ndelete Hint\nready\ndone\n"
              "save\nstore-int z 1\nready\nfailed\n");
}

TEST_F(PersistentStoreTest, AReadOnlySaveIsReadAndItsChangesWaitUntilItCanBeWritten) {
    SaveHint(dir_, 7);
    // Root ignores permission bits, so the read-only checks have to run as a user who is bound by
    // them and can still change the file's mode.
    test::HandToUnprivilegedUser(dir_);
    fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    test::RunWithoutPrivileges([&] {
        ClearLogHistory();
        testing::internal::CaptureStderr();
        PersistentStore store;
        // A save that can be read but not written is no error: the value 7 is available, and the
        // reason for not saving is given separately.
        EXPECT_FALSE(store.Open(dir_).has_value());
        EXPECT_EQ(store.GetInt("Hint"), 7);
        const auto why = store.WhyCannotSave();
        ASSERT_TRUE(why.has_value());
        EXPECT_NE(why->find(File().string()), std::string::npos) << *why;
        EXPECT_NE(why->find("read-only"), std::string::npos) << *why;
        store.SetInt("Hint", 6);
        for (int i = 0; i < 20; ++i) {
            EXPECT_FALSE(store.Save());
        }
        const std::string err = testing::internal::GetCapturedStderr();
        // The open and all twenty refused saves together may name the file once.
        EXPECT_EQ(Occurrences(err, File().string()), 1) << err;
        EXPECT_TRUE(KeptAside(dir_).empty());
        EXPECT_EQ(ReadFileDirectly(File()).at("Hint"), "integer:7");

        // The saved values were read, so writing is harmless once allowed: the next save stores
        // the pending 6 without a reopen.
        fs::permissions(File(), fs::perms::owner_write, fs::perm_options::add);
        EXPECT_TRUE(store.Save());
        EXPECT_FALSE(store.WhyCannotSave().has_value());
        PersistentStore reopened;
        EXPECT_FALSE(reopened.Open(dir_).has_value());
        EXPECT_EQ(reopened.GetInt("Hint"), 6);
    });
}

struct ReadOnlyFolderCase {
    const char* name;
    // The game was killed after its save, leaving the save in the write-ahead journal.
    bool killed;
    // ... and the journal's shared-memory file is gone as well.
    bool withoutSharedMemory;
    // The saved value can be read; otherwise the store says that it will never write.
    bool readable;
};

class StoreReadOnlyFolderTest : public PersistentStoreTest,
                                public ::testing::WithParamInterface<ReadOnlyFolderCase> {};

TEST_P(StoreReadOnlyFolderTest, ShowsTheSavedProgressAndWritesNothing) {
    const ReadOnlyFolderCase& c = GetParam();
    // Empties the buffer before the fork, so that the child does not start with a copy of text the
    // parent has yet to print.
    std::fflush(stdout);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        PersistentStore store;
        const bool opened = !store.Open(dir_).has_value();
        store.SetInt("Hint", 7);
        const bool saved = opened && store.Save();
        if (c.killed) {
            // _exit runs no destructors, so the store is not closed and its write-ahead journal
            // stays behind, as after a kill.
            _exit(saved ? 0 : 1);
        }
        store.Close();
        // The child must end here, or it would go on to run the rest of the test as a second
        // process. Its exit code tells the parent whether the save worked.
        _exit(saved ? 0 : 1);
    }
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Confirms the setup: a normal close removes the journal, and the simulated kill leaves it.
    ASSERT_EQ(fs::exists(dir_ / "save.db-wal"), c.killed);
    if (c.withoutSharedMemory) {
        // SQLite needs this file to read the journal and cannot create it again once the folder is
        // read-only.
        fs::remove(dir_ / "save.db-shm");
    }
    test::HandToUnprivilegedUser(dir_);
    // The folder can be listed and entered, but nothing can be created, renamed or deleted in it.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = Listing(dir_);
    test::RunWithoutPrivileges([&] {
        ClearLogHistory();
        PersistentStore store;
        const auto error = store.Open(dir_);
        EXPECT_FALSE(error.has_value()) << error->message;
        const auto why = store.WhyCannotSave();
        ASSERT_TRUE(why.has_value());
        if (c.readable) {
            EXPECT_EQ(store.GetInt("Hint"), 7);
            EXPECT_NE(why->find("data folder is read-only"), std::string::npos) << *why;
        } else {
            // The save's latest contents are in a journal that cannot be read, so the store
            // reports this and refuses to write over them.
            EXPECT_TRUE(LogContains("without its write-ahead journal"));
            EXPECT_NE(why->find("left as it is"), std::string::npos) << *why;
        }
        store.SetInt("Revive", 1);
        EXPECT_FALSE(store.Save());
        EXPECT_TRUE(store.HasUnsavedChanges());
    });
    EXPECT_TRUE(Listing(dir_) == before) << "the read-only folder changed";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StoreReadOnlyFolderTest,
    ::testing::Values(ReadOnlyFolderCase{"AfterANormalClose", false, false, true},
                      ReadOnlyFolderCase{"AfterAKill", true, false, true},
                      ReadOnlyFolderCase{"AfterAKillThatLostItsSharedMemory", true, true, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PersistentStoreTest, AStoreWhoseFileCannotBeReadNeverWritesOverIt) {
    SaveHint(dir_, 7);
    test::HandToUnprivilegedUser(dir_);
    fs::permissions(File(), fs::perms::none);
    test::RunWithoutPrivileges([&] {
        PersistentStore store;
        // Unlike the read-only case, the saved value cannot be read at all, so opening gives an
        // error.
        EXPECT_TRUE(store.Open(dir_).has_value());
        ASSERT_TRUE(store.WhyCannotSave().has_value());
        EXPECT_NE(store.WhyCannotSave()->find("left as it is"), std::string::npos);
        store.SetInt("Hint", 3);
        EXPECT_FALSE(store.Save());
        // Permission alone does not lift the refusal. The store's memory lacks the saved 7, so
        // writing it out would lose that value.
        fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_FALSE(store.Save()) << "fresh values were written over the unread save";
        EXPECT_TRUE(KeptAside(dir_).empty());
    });
    // Given again because a failed ASSERT leaves the block early, with the file still closed to
    // reading.
    fs::permissions(File(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFileDirectly(File()).at("Hint"), "integer:7");
}

struct OddEntryCase {
    const char* name;
    // The file name in the data folder that the odd entry takes: the save itself or its journal.
    const char* entry;
    // Makes the entry; `elsewhere` is a folder outside the data folder.
    std::function<void(const fs::path& entry, const fs::path& elsewhere)> make;
};

class StoreOddEntryTest : public PersistentStoreTest,
                          public ::testing::WithParamInterface<OddEntryCase> {};

TEST_P(StoreOddEntryTest, IsMovedAsideAndNothingOutsideTheFolderIsTouched) {
    const fs::path elsewhere = dir_ / "elsewhere";
    const fs::path data = dir_ / "data";
    fs::create_directories(elsewhere);
    fs::create_directories(data);
    // A valid save is placed outside, so following a link to it would work and be noticed by the
    // later comparison.
    SaveHint(elsewhere, 7);
    WriteBytes(elsewhere / "notes.txt", "outside");
    const auto outside = Listing(elsewhere);
    const fs::path entry = data / GetParam().entry;
    GetParam().make(entry, elsewhere);
    // Read without following links, so that the kept entry can be compared by its own kind and not
    // by what it points to.
    const fs::file_type type = fs::symlink_status(entry).type();

    PersistentStore store;
    const auto error = store.Open(data);
    ASSERT_FALSE(error.has_value()) << error->message;
    store.SetInt("Hint", 3);
    EXPECT_TRUE(store.Save());
    store.Close();

    // The new save must be a file of its own in the data folder, not something reached through a
    // link.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "save.db")));
    bool kept = false;
    for (const auto& other : fs::directory_iterator(data)) {
        const std::string name = other.path().filename().string();
        // A match needs the entry's own name as prefix, such as "save.db-wal.corrupt-", and the
        // same kind: a link is kept as a link and a FIFO as a FIFO.
        kept = kept || (name.rfind(std::string(GetParam().entry) + ".corrupt-", 0) == 0 &&
                        fs::symlink_status(other.path()).type() == type);
    }
    EXPECT_TRUE(kept) << "the odd entry was not kept under a new name";
    EXPECT_TRUE(LogContains(entry.string()));
    EXPECT_TRUE(Listing(elsewhere) == outside) << "a file outside the data folder changed";
}

INSTANTIATE_TEST_SUITE_P(
    Entries, StoreOddEntryTest,
    ::testing::Values(OddEntryCase{"LinkToAnotherSave", "save.db",
                                   [](const fs::path& entry, const fs::path& elsewhere) {
                                       fs::create_symlink(elsewhere / "save.db", entry);
                                   }},
                      OddEntryCase{"Fifo", "save.db",
                                   [](const fs::path& entry, const fs::path&) {
                                       // A plain open for reading on a FIFO waits for a writer, so
                                       // treating this entry as a file could hang the test.
                                       ASSERT_EQ(mkfifo(entry.c_str(), 0644), 0);
                                   }},
                      OddEntryCase{"LinkedJournal", "save.db-wal",
                                   [](const fs::path& entry, const fs::path& elsewhere) {
                                       // Writing a journal through this link would change
                                       // notes.txt, which the listing of the outside folder would
                                       // reveal.
                                       fs::create_symlink(elsewhere / "notes.txt", entry);
                                   }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(PersistentStoreTest, DumpWritesSetUpCommandsWithQuoting) {
    PersistentStore store;
    OpenStore(store);
    store.SetInt("Hint", 3);
    store.SetString("a key", "say \"hi\"\\");
    store.SetString("HintPressedTime", "");
    // The order is by key and not by time of setting: "HintPressedTime" was set last but comes
    // before "a key", as capitals sort before small letters. Quotes and backslashes inside a value
    // get a backslash, and an empty value is written as two quotes.
    EXPECT_EQ(store.Dump(),
              "store-int Hint 3\n"
              "store-str HintPressedTime \"\"\n"
              "store-str \"a key\" \"say \\\"hi\\\"\\\\\"\n");
}

// The environment belongs to the whole process, so both variables are saved before each test and
// put back after it.
class StoreDataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        Remember("XDG_DATA_HOME");
        Remember("HOME");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // A variable that was unset must be removed again, which is different from setting it
            // to an empty string.
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    void Remember(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after setenv.
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(StoreDataDirTest, FollowsXdgDataHomeElseHome) {
    struct Case {
        const char* xdg;
        const char* expected;
    };
    // XDG_DATA_HOME counts only when it is an absolute path. Empty, unset and relative values fall
    // back to .local/share under HOME.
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
            // A null entry stands for an unset variable, which setenv cannot express.
            unsetenv("XDG_DATA_HOME");
        }
        EXPECT_EQ(DefaultDataDir(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(StoreTemporaryDataDir, IsFreshAndEmptyEachTime) {
    const auto first = MakeTemporaryDataDir();
    const auto second = MakeTemporaryDataDir();
    // Both results may be empty, so this has to come before they are dereferenced.
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(fs::is_directory(*first));
    EXPECT_TRUE(fs::is_empty(*second));
    // The folders stay on disk until someone removes them, so the test does it.
    fs::remove_all(*first);
    fs::remove_all(*second);
}

}  // namespace
}  // namespace cc
