#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace cc {

// $XDG_DATA_HOME/catcrowd, else ~/.local/share/catcrowd.
std::filesystem::path DefaultDataDir();
// A fresh, empty folder under the system's temporary folder; the caller removes it.
std::optional<std::filesystem::path> MakeTemporaryDataDir();

enum class StoreValueType { Int, String };
using StoreValue = std::variant<int, std::string>;

struct StoreOpenError {
    std::string message;
};

// Integer and string values by key in `save.db` of a data folder. Writes stay in memory until
// Save, which writes them all in one transaction; reads always see the unsaved writes. Closing
// never saves: what was not saved is lost, as when the application is killed.
class PersistentStore {
public:
    static constexpr const char* kFileName = "save.db";

    PersistentStore() = default;
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    // Loads the store of dataDir, creating the folder and the file as needed. A file that is not
    // a readable store is moved aside and the store starts empty. On error the store stays
    // closed and empty; it still keeps values in memory.
    [[nodiscard]] std::optional<StoreOpenError> Open(const std::filesystem::path& dataDir);
    // Drops unsaved writes.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    const std::filesystem::path& FilePath() const { return filePath_; }

    bool Has(std::string_view key) const;
    // 0 when absent or holding a string.
    int GetInt(std::string_view key) const;
    // "" when absent or holding an integer.
    std::string GetString(std::string_view key) const;
    std::optional<StoreValue> Get(std::string_view key) const;
    std::optional<StoreValueType> TypeOf(std::string_view key) const;
    void SetInt(std::string_view key, int value);
    void SetString(std::string_view key, std::string_view value);
    void Delete(std::string_view key);
    // Writes every change since the last save in one transaction. False (changes kept) when the
    // store is not open or the write failed.
    bool Save();

    bool HasUnsavedChanges() const { return !dirty_.empty(); }
    std::vector<std::string> Keys() const;
    // One line a key, in key order, in the scenario set-up form: store-int KEY N / store-str KEY
    // "TEXT".
    std::string Dump() const;
    // Transactions committed on the file since Open.
    std::uint64_t CommittedTransactions() const { return commits_; }

private:
    enum class LoadResult { Ok, Unreadable, Failed };

    std::optional<StoreOpenError> OpenFile(bool allowMoveAside);
    LoadResult ConfigureAndLoad(std::string& error);
    LoadResult CheckSchema(std::string& error, bool& isNew);
    bool CreateSchema(std::string& error);
    LoadResult LoadValues(std::string& error);
    bool Prepare(std::string& error);
    void Finalize();
    bool WriteChange(const std::string& key);
    static int OnCommit(void* self);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    std::filesystem::path filePath_;
    std::map<std::string, StoreValue, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;
    std::uint64_t commits_ = 0;
    bool closedSaveLogged_ = false;
};

}  // namespace cc
