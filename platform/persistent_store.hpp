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

#include "platform/data_folder.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace cc {

enum class StoreValueType { Int, String };
using StoreValue = std::variant<int, std::string>;

struct StoreOpenError {
    std::string message;
};

// Integer and string values by key in `save.db` of a data folder. Writes stay in memory until
// Save, which writes them all in one transaction; reads always see the unsaved writes. Closing
// never saves: what was not saved is lost, as when the application is killed.
//
// A save that fails keeps its changes pending: the next Save writes them, and Tick tries again
// every kRetrySeconds. Each failure is logged once, as an error, naming the file and the reason.
// A file or folder that cannot be written is still read, so that the saved progress shows; a
// file that cannot be read is never written over. A link, FIFO or folder in the place of the file
// or of its journals is never opened: it is moved aside like a damaged file.
class PersistentStore {
public:
    static constexpr const char* kFileName = "save.db";
    static constexpr double kRetrySeconds = 10.0;

    PersistentStore() = default;
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    // Loads the store of dataDir, creating the folder and the file as needed. A file that is not
    // a readable store is moved aside and the store starts empty. A read-only file or folder is
    // opened for reading only (WhyCannotSave says so). On error the store stays closed and
    // empty; it still keeps values in memory.
    [[nodiscard]] std::optional<StoreOpenError> Open(const std::filesystem::path& dataDir);
    // Drops unsaved writes.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    const std::filesystem::path& FilePath() const { return filePath_; }
    // One line naming the file, why a save cannot be written now and what becomes of the
    // changes; nullopt while saves can be written.
    std::optional<std::string> WhyCannotSave() const;
    // The last save failed and its changes are still pending.
    bool SaveFailing() const { return failing_; }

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
    // store cannot be written or the write failed.
    bool Save();
    // Passes time; a failed save is tried again once kRetrySeconds have passed since the last try.
    void Tick(double seconds);

    // Appends each save to `file`: "save", its changes in the form of Dump ("delete KEY" for a
    // removed key) and "ready" before the transaction, then "done" once it has committed or
    // "failed". A checker of saves that survive a kill reads it. An empty path stops it.
    void SetJournal(const std::filesystem::path& file);

    bool HasUnsavedChanges() const { return !dirty_.empty(); }
    std::vector<std::string> Keys() const;
    // One line a key, in key order, in the scenario set-up form: store-int KEY N / store-str KEY
    // "TEXT".
    std::string Dump() const;
    // Transactions committed on the file since Open.
    std::uint64_t CommittedTransactions() const { return commits_; }

private:
    enum class LoadResult { Ok, Unreadable, Failed };
    enum class Access { ReadWrite, ReadOnlyFile, ReadOnlyFolder };

    std::optional<StoreOpenError> Connect(bool load);
    void MatchJournalModes() const;
    std::optional<StoreOpenError> OpenFile(bool load);
    std::optional<StoreOpenError> OpenReadOnly(Access access, bool load);
    std::optional<StoreOpenError> StartAfresh(const std::string& why);
    std::optional<StoreOpenError> OpenFailed(bool load, const std::string& why);
    LoadResult OpenConnection(const std::string& name, int flags, Access access, bool load,
                              std::string& error);
    LoadResult ConfigureAndLoad(bool writable, bool load, std::string& error);
    LoadResult CheckSchema(std::string& error, bool& isNew);
    bool CreateSchema(std::string& error);
    LoadResult LoadValues(std::string& error);
    bool Prepare(std::string& error);
    void Finalize();
    void CloseConnection();
    bool Reconnect();
    bool WriteDirty();
    bool WriteChange(const std::string& key);
    void ReportFailure(const std::string& reason);
    void Journal(const std::string& text) const;
    std::string DirtyLines() const;
    static int OnCommit(void* self);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    std::filesystem::path dataDir_;
    std::filesystem::path filePath_;
    std::map<std::string, StoreValue, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;
    std::uint64_t commits_ = 0;
    // Saves can be written: the connection is open for writing.
    bool writable_ = false;
    // The values came from the file, or there was no file to read. A store whose file could not
    // be read never writes, as that would put fresh values over saved ones.
    bool loaded_ = false;
    std::string cannotSave_;
    bool failing_ = false;
    std::string reported_;
    double sinceTry_ = 0.0;
    int journal_ = -1;
};

}  // namespace cc
