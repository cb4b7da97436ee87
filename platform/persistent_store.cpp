/*
 * Keeps integers and texts by key in memory and writes the changed ones to an SQLite file. Reads
 * are answered from values_ alone; the setters change it and note the key in dirty_, and Save
 * writes the noted keys in one transaction. Open loads the file, while a later Save that finds no
 * writable connection connects again without loading, so that the changes in memory stay. After a
 * failed Save, Tick repeats it. While loaded_ is false nothing is written, as the file may hold
 * values that memory lacks. An optional journal file records in text what each save is about to
 * write.
 */
#include "platform/persistent_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/em_asm.h>
#endif

#include <cctype>
#include <climits>
#include <cstdio>

#include "platform/log.hpp"

namespace cc {

namespace {

namespace fs = std::filesystem;

// "CatC": tells our save file from any other SQLite file dropped in its place.
constexpr int kApplicationId = 0x43617443;
// Kept in the file as its user_version. CheckSchema accepts no other number, so raising it makes
// existing files unknown, and a load in a writable folder then moves them aside.
constexpr int kSchemaVersion = 1;
// No declared type on `value`: any declared type would give the column an affinity that turns
// a text such as "123" into an integer.
constexpr const char* kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, "
    "value NOT NULL CHECK(typeof(value) IN ('integer', 'text'))) WITHOUT ROWID";
// `excluded` is the new row that met an existing key, so one statement both adds and replaces.
constexpr const char* kUpsertSql =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDeleteSql = "DELETE FROM kv WHERE key = ?1";
// How long a statement waits for another connection's lock before it fails as busy.
constexpr int kBusyTimeoutMs = 2000;

// Errors that say the file itself cannot be read as a store, as opposed to errors of the
// environment (locks, permissions, a full disk), which must not cost the player the file.
bool IsUnreadableFile(const int extendedCode) {
    // The low byte of an extended code is its primary code. A short read is compared in full,
    // because its primary code is the general I/O error, which covers troubles that do not mean a
    // damaged file.
    const int primary = extendedCode & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT ||
           extendedCode == SQLITE_IOERR_SHORT_READ;
}

bool NeedsQuoting(const std::string_view word) {
    // Without quotes an empty word would vanish from its line.
    if (word.empty()) {
        return true;
    }
    for (const char c : word) {
        // The cast matters where char is signed: the byte 0xC3 of a UTF-8 letter would be -61 and
        // count as a control character.
        if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '#' ||
            static_cast<unsigned char>(c) < 0x20) {
            return true;
        }
    }
    return false;
}

// Escapes the quote, the backslash and the line feed, so that a text with line feeds still takes
// one line of a record. Other bytes pass unchanged.
std::string Quoted(const std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string Word(const std::string_view text) {
    return NeedsQuoting(text) ? Quoted(text) : std::string(text);
}

// A text value is quoted even when it needs no quotes, a number is not: the key coins gives
// `store-int coins 12` for the integer and `store-str coins "12"` for the text.
std::string SetUpLine(const std::string& key, const StoreValue& value) {
    if (const int* number = std::get_if<int>(&value)) {
        return "store-int " + Word(key) + " " + std::to_string(*number) + "\n";
    }
    return "store-str " + Word(key) + " " + Quoted(std::get<std::string>(value)) + "\n";
}

// Owns one prepared statement for the length of a scope. Code() is the result of the latest
// prepare or step, which lets a caller tell the end of the rows from an error. It cannot be
// copied, as two owners would finalize the same statement.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
        : code_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)), prepared_(code_ == SQLITE_OK) {}
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Prepared() const { return prepared_; }
    int Code() const { return code_; }
    int Step() {
        code_ = sqlite3_step(stmt_);
        return code_;
    }
    sqlite3_stmt* Get() const { return stmt_; }

private:
    // Must stay declared before code_: members are initialized in this order, and the prepare call
    // that sets code_ also fills stmt_. The other way round, the null here would overwrite the
    // pointer.
    sqlite3_stmt* stmt_ = nullptr;
    int code_;
    bool prepared_;
};

// Code and message are copied as soon as a call fails, since the next call on the connection, such
// as a ROLLBACK, replaces them.
struct Failure {
    int code = SQLITE_OK;
    std::string message;
};

// Runs one or more statements and drops their rows. Nothing returned means success.
std::optional<Failure> Exec(sqlite3* db, const char* sql) {
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (code == SQLITE_OK) {
        return std::nullopt;
    }
    return Failure{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

// The first column of the first row as text; nullopt with `failure` set on error.
std::optional<std::string> QueryText(sqlite3* db, const char* sql, Failure& failure) {
    Statement statement(db, sql);
    if (!statement.Prepared() || statement.Step() != SQLITE_ROW) {
        // A query without rows is an empty text, not a failure. A statement that was not prepared
        // holds an error code and so does not pass here.
        if (statement.Code() == SQLITE_DONE) {
            return std::string();
        }
        failure = Failure{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
        return std::nullopt;
    }
    const unsigned char* text = sqlite3_column_text(statement.Get(), 0);
    // SQL NULL also becomes an empty text. CheckSchema relies on this: group_concat over a
    // database without tables gives one row holding NULL.
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

// What SQLite adds to the save file's name for its write-ahead journal, its shared memory and its
// rollback journal.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// The damaged file and its journals, under names of their own, so that none is lost.
std::optional<std::string> MoveStoreAside(const fs::path& file, const std::string& reason) {
    std::string error;
    const auto kept = MoveAside(file, error);
    if (!kept) {
        return "Cannot move the unreadable save file " + file.string() + " aside: " + error;
    }
    std::error_code ec;
    // The companions take the kept file's new name, so they still belong to it. Left behind, an
    // old journal would lie beside the new store under the name SQLite looks for.
    for (const char* suffix : kCompanions) {
        const fs::path companion = file.string() + suffix;
        if (fs::exists(fs::symlink_status(companion, ec))) {
            fs::rename(companion, kept->string() + suffix, ec);
        }
    }
    LogLine("The save file was not a readable store (" + reason + "); kept as " + kept->string() +
            ", starting with an empty store");
    return std::nullopt;
}

// A file: URI, so that SQLite can be told how to read a file that it cannot lock or journal.
std::string FileUri(const fs::path& file, const char* query) {
    // A question mark or hash sign in the path would end it early, and a percent sign would start
    // an escape, so bytes outside the plain set are written as escapes: a space becomes %20.
    std::string uri = "file:";
    for (const unsigned char c : file.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the closing zero.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri + "?" + query;
}

// A file that is missing, or whose size cannot be read, counts as holding nothing.
bool HoldsData(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return !ec && size > 0;
}

}  // namespace

// Does not save: changes still in dirty_ are lost unless Save has run before.
PersistentStore::~PersistentStore() {
    Close();
    SetJournal({});
}

// Starts from a clean state, so unsaved changes of an earlier folder are dropped. The save journal
// is kept open. An error returned here still leaves a store that works in memory.
std::optional<StoreOpenError> PersistentStore::Open(const fs::path& dataDir) {
    Close();
    values_.clear();
    dirty_.clear();
    commits_ = 0;
    failing_ = false;
    reported_.clear();
    sinceTry_ = 0.0;
    loaded_ = true;
    // Close has just set this to "the store is closed", which Connect would otherwise keep as the
    // reason when the folder is empty.
    cannotSave_.clear();
    dataDir_ = dataDir;
    filePath_ = dataDir / kFileName;
    return Connect(true);
}

// Open calls this with `load` true, Reconnect with false, which leaves values_ as they are. No
// error does not mean that saving works: the store may be open for reading only, or have no file
// at all, so writable_ has to be checked too.
std::optional<StoreOpenError> PersistentStore::Connect(const bool load) {
    writable_ = false;
    if (dataDir_.empty()) {
        // After Close the folder is empty but a reason is set, and a later Save should report that
        // one.
        if (cannotSave_.empty()) {
            cannotSave_ = "no data folder is given";
        }
        return StoreOpenError{cannotSave_};
    }
    std::error_code ec;
    fs::create_directories(dataDir_, ec);
    if (ec || !fs::is_directory(dataDir_, ec)) {
        const std::string why =
            ec ? ec.message() : std::string("a file of that name is in the way");
        cannotSave_ = "the data folder cannot be created (" + why + ")";
        return StoreOpenError{"Cannot create the data folder " + dataDir_.string() + ": " + why};
    }
    const bool folderWritable = IsWritableFolder(dataDir_);
    if (folderWritable) {
        // SQLite opens the journals by name, so something other than a file in their place would
        // be in its way just as it would in place of the save file.
        std::vector<fs::path> entries = {filePath_};
        for (const char* suffix : kCompanions) {
            entries.push_back(filePath_.string() + suffix);
        }
        for (const fs::path& entry : entries) {
            if (std::string error = PutAsideIfNotAFile(entry, "The save file"); !error.empty()) {
                cannotSave_ = "the file is " + error;
                return StoreOpenError{"The save file " + entry.string() + " is " + error};
            }
        }
    }
    // Read after the entries were put aside, so that it describes what is there now. A link is
    // looked at itself, not followed.
    const fs::file_status status = fs::symlink_status(filePath_, ec);
    if (folderWritable) {
        // A missing file is not a read-only one: it goes on to OpenFile, which creates it.
        if (fs::exists(status) && access(filePath_.c_str(), W_OK) != 0) {
            return OpenReadOnly(Access::ReadOnlyFile, load);
        }
        MatchJournalModes();
        return OpenFile(load);
    }
    // Nothing to read and no way to create it, yet no error: loaded_ stays true, so Save can still
    // succeed once the folder can be written.
    if (!fs::exists(status)) {
        cannotSave_ = "the data folder is read-only";
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        cannotSave_ = "the file is not a regular file, and the data folder is read-only";
        return StoreOpenError{"The save file " + filePath_.string() +
                              " is not a regular file, and the data folder is read-only"};
    }
    return OpenReadOnly(Access::ReadOnlyFolder, load);
}

// SQLite makes the journal files of a read-only save file read-only too; once the save file can
// be written again, they must be as well.
void PersistentStore::MatchJournalModes() const {
    std::error_code ec;
    // The save file's own mode is the pattern. Journals that can already be written keep theirs.
    const fs::perms mode = fs::status(filePath_, ec).permissions();
    if (ec) {
        return;
    }
    for (const char* suffix : kCompanions) {
        const fs::path companion = filePath_.string() + suffix;
        if (fs::is_regular_file(fs::symlink_status(companion, ec)) &&
            access(companion.c_str(), W_OK) != 0) {
            fs::permissions(companion, mode, ec);
        }
    }
}

// Moves an unreadable file aside just while loading. StartAfresh calls back with `load` false, so
// a second unreadable result ends in OpenFailed instead of going round again.
std::optional<StoreOpenError> PersistentStore::OpenFile(const bool load) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
    std::string error;
    const LoadResult result =
        OpenConnection(filePath_.string(), flags, Access::ReadWrite, load, error);
    if (result == LoadResult::Ok) {
        return std::nullopt;
    }
    if (result == LoadResult::Unreadable && load) {
        return StartAfresh(error);
    }
    return OpenFailed(load, error);
}

std::optional<StoreOpenError> PersistentStore::OpenReadOnly(const Access access, const bool load) {
    const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW;
    // Without saves waiting in its write-ahead journal, the file is read as immutable: SQLite
    // then makes no journal files, which would keep the file's read-only mode after it is
    // writable again. The journal itself takes a shared-memory file, which a read-only folder may
    // not give; then the file is read without its journal.
    const bool journalHoldsSaves = HoldsData(filePath_.string() + "-wal");
    std::string error;
    // Starts as Failed so that, with no journal to read, the immutable open below is the first
    // attempt and not the fallback.
    LoadResult result = LoadResult::Failed;
    if (journalHoldsSaves) {
        result = OpenConnection(FileUri(filePath_, "mode=ro"), flags, access, load, error);
    }
    if (result != LoadResult::Ok) {
        result = OpenConnection(FileUri(filePath_, "immutable=1"), flags, access, load, error);
        if (result == LoadResult::Ok && journalHoldsSaves) {
            LogLine("The save file " + filePath_.string() +
                    " was read without its write-ahead journal, which cannot be used here: the "
                    "latest saves may be missing");
            if (load) {
                // What is missing would be written over by the values shown in its place.
                loaded_ = false;
            }
        }
    }
    if (result == LoadResult::Ok) {
        return std::nullopt;
    }
    // In a read-only folder the file cannot be renamed, so there an unreadable file is reported
    // and left in place.
    if (result == LoadResult::Unreadable && load && access == Access::ReadOnlyFile) {
        return StartAfresh(error);
    }
    return OpenFailed(load, error);
}

std::optional<StoreOpenError> PersistentStore::StartAfresh(const std::string& why) {
    if (auto moveError = MoveStoreAside(filePath_, why)) {
        cannotSave_ = "the file cannot be read (" + why + ") nor moved aside";
        // The old file is still there under the store's name, so Save must not write to it.
        loaded_ = false;
        return StoreOpenError{*moveError};
    }
    // A new file: nothing to load, and nothing more to move aside.
    return OpenFile(false);
}

std::optional<StoreOpenError> PersistentStore::OpenFailed(const bool load, const std::string& why) {
    if (load) {
        // A file with bytes in it may hold values that were not read, and saving would overwrite
        // them. A missing or empty one has nothing to lose. On a reconnect the earlier verdict
        // stands.
        loaded_ = !HoldsData(filePath_);
    }
    cannotSave_ = "the file cannot be opened (" + why + ")";
    return StoreOpenError{"Cannot open the save file " + filePath_.string() + ": " + why};
}

// Opens db_, then checks and loads through ConfigureAndLoad. On failure it leaves no connection
// and, when loading, no half-read values.
PersistentStore::LoadResult PersistentStore::OpenConnection(const std::string& name,
                                                            const int flags, const Access access,
                                                            const bool load, std::string& error) {
    const int code = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    LoadResult result = LoadResult::Failed;
    // SQLite opens a file that it may not write for reading only.
    const bool writable =
        access == Access::ReadWrite && code == SQLITE_OK && sqlite3_db_readonly(db_, "main") == 0;
    if (code == SQLITE_OK) {
        sqlite3_extended_result_codes(db_, 1);
        // Set before the file is configured, so the commit that creates the schema is counted as
        // well.
        sqlite3_commit_hook(db_, &PersistentStore::OnCommit, this);
        result = ConfigureAndLoad(writable, load, error);
    } else {
        // SQLite mostly gives a handle even when opening fails. It carries the message and still
        // has to be closed, which CloseConnection does below.
        error = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        result = IsUnreadableFile(code) ? LoadResult::Unreadable : LoadResult::Failed;
    }
    if (result != LoadResult::Ok) {
        CloseConnection();
        if (load) {
            values_.clear();
            commits_ = 0;
        }
        return result;
    }
    // Set last, since CloseConnection clears it. From here on Save may use the prepared
    // statements.
    writable_ = writable;
    if (writable) {
        cannotSave_.clear();
    } else {
        cannotSave_ = access == Access::ReadOnlyFolder ? "the data folder is read-only"
                                                       : "the file is read-only";
    }
    return result;
}

PersistentStore::LoadResult PersistentStore::ConfigureAndLoad(const bool writable, const bool load,
                                                              std::string& error) {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    bool isNew = false;
    // Only reads until the file is known to be ours, so that a file moved aside keeps its bytes.
    if (const LoadResult schema = CheckSchema(error, isNew); schema != LoadResult::Ok) {
        return schema;
    }
    if (writable) {
        Failure failure;
        const auto mode = QueryText(db_, "PRAGMA journal_mode=WAL", failure);
        if (!mode) {
            error = failure.message;
            return IsUnreadableFile(failure.code) ? LoadResult::Unreadable : LoadResult::Failed;
        }
        if (*mode != "wal") {
            LogLine("The save file could not use a write-ahead journal; using " + *mode);
        }
        // With the write-ahead journal, NORMAL keeps every committed save through a crash of the
        // game and never corrupts the file; only a power cut can drop the last saves.
        if (const auto syncFailure = Exec(db_, "PRAGMA synchronous=NORMAL")) {
            error = syncFailure->message;
            return LoadResult::Failed;
        }
        if (isNew && !CreateSchema(error)) {
            return LoadResult::Failed;
        }
    }
    // A new file opened for reading only has no kv table, and selecting from it would fail.
    if (load && !isNew) {
        if (const LoadResult values = LoadValues(error); values != LoadResult::Ok) {
            return values;
        }
    }
    // The write statements are prepared just for a writable store. Otherwise they stay null, and
    // Save stops at writable_ before it reaches them.
    return !writable || Prepare(error) ? LoadResult::Ok : LoadResult::Failed;
}

PersistentStore::LoadResult PersistentStore::CheckSchema(std::string& error, bool& isNew) {
    Failure failure;
    const auto check = QueryText(db_, "PRAGMA quick_check", failure);
    // Each query runs only if the one before it succeeded, so `failure` holds the first error and
    // testing the last result covers all four.
    const auto appId = check ? QueryText(db_, "PRAGMA application_id", failure) : std::nullopt;
    const auto version = appId ? QueryText(db_, "PRAGMA user_version", failure) : std::nullopt;
    const auto schema =
        version ? QueryText(db_, "SELECT group_concat(sql, ';') FROM sqlite_master", failure)
                : std::nullopt;
    if (!schema) {
        error = failure.message;
        return IsUnreadableFile(failure.code) ? LoadResult::Unreadable : LoadResult::Failed;
    }
    if (*check != "ok") {
        error = "integrity check: " + *check;
        return LoadResult::Unreadable;
    }
    // An empty file answers "" for the schema and "0" for both numbers. All three are needed: a
    // database of another program with a table in it is unknown, not new.
    isNew = schema->empty() && *appId == "0" && *version == "0";
    // SQLite keeps the text of the statement that made the table, and it is compared character by
    // character. Even a changed space in kCreateTable would make existing files unknown.
    if (!isNew && (*appId != std::to_string(kApplicationId) ||
                   *version != std::to_string(kSchemaVersion) || *schema != kCreateTable)) {
        error = "unknown schema";
        return LoadResult::Unreadable;
    }
    return LoadResult::Ok;
}

// The table and both marks go in as one transaction, so a crash midway leaves a file that still
// counts as new.
bool PersistentStore::CreateSchema(std::string& error) {
    const std::string create = std::string("BEGIN IMMEDIATE;") + kCreateTable +
                               ";PRAGMA application_id=" + std::to_string(kApplicationId) +
                               ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT";
    if (const auto failure = Exec(db_, create.c_str())) {
        // Execution stops at the failing statement and may leave the transaction open. The message
        // is already copied, so this call cannot replace it.
        Exec(db_, "ROLLBACK");
        error = failure->message;
        return false;
    }
    return true;
}

PersistentStore::LoadResult PersistentStore::LoadValues(std::string& error) {
    Statement select(db_, "SELECT key, value FROM kv");
    int skipped = 0;
    while (select.Prepared() && select.Step() == SQLITE_ROW) {
        sqlite3_stmt* row = select.Get();
        const char* key = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
        // Asked for after the text, when it is the length in UTF-8 bytes; with it a key that
        // contains a zero byte stays whole.
        const int keyBytes = sqlite3_column_bytes(row, 0);
        const int type = sqlite3_column_type(row, 1);
        // Read as 64 bits because SQLite stores integers that wide. A value of 3000000000 is then
        // seen to exceed INT_MAX and is skipped, where a narrower read would change it silently.
        const sqlite3_int64 number = sqlite3_column_int64(row, 1);
        if (key == nullptr) {
            ++skipped;
        } else if (type == SQLITE_INTEGER && number >= INT_MIN && number <= INT_MAX) {
            values_.emplace(std::string(key, keyBytes), static_cast<int>(number));
        } else if (type == SQLITE_TEXT) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(row, 1));
            values_.emplace(
                std::string(key, keyBytes),
                text == nullptr ? std::string() : std::string(text, sqlite3_column_bytes(row, 1)));
        } else {
            ++skipped;
        }
    }
    // The loop also ends on an error or when the statement was not prepared; only SQLITE_DONE says
    // that every row was read.
    if (select.Code() != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return IsUnreadableFile(sqlite3_extended_errcode(db_)) ? LoadResult::Unreadable
                                                               : LoadResult::Failed;
    }
    // Skipped rows are not noted in dirty_, so they stay in the file until their key is set.
    if (skipped > 0) {
        LogLine("The save file held " + std::to_string(skipped) +
                " values of no known type; they were ignored");
    }
    return LoadResult::Ok;
}

// These two statements live as long as the connection and are reused for each change, which the
// persistent flag tells SQLite. If the second fails, OpenConnection frees the first by closing.
bool PersistentStore::Prepare(std::string& error) {
    if (sqlite3_prepare_v3(db_, kUpsertSql, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr) !=
            SQLITE_OK ||
        sqlite3_prepare_v3(db_, kDeleteSql, -1, SQLITE_PREPARE_PERSISTENT, &erase_, nullptr) !=
            SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

// Finalizing null does nothing, so a second call is harmless once the pointers are cleared.
void PersistentStore::Finalize() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    upsert_ = nullptr;
    erase_ = nullptr;
}

void PersistentStore::CloseConnection() {
    // Has to come before the close: sqlite3_close refuses while a statement is still prepared.
    Finalize();
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
    writable_ = false;
}

// Leaves values_ and dirty_ alone, so reads go on working. With the folder emptied, a later Save
// cannot connect again and reports the reason set here.
void PersistentStore::Close() {
    CloseConnection();
    dataDir_.clear();
    cannotSave_ = "the store is closed";
}

std::optional<std::string> PersistentStore::WhyCannotSave() const {
    if (writable_) {
        return std::nullopt;
    }
    // Tells apart a file that was read and is waiting to be written from one that must not be
    // overwritten.
    const std::string consequence =
        loaded_ ? "the game goes on, keeps the changes and saves them once it can"
                : "the file is left as it is, and the changes of this launch are kept in memory "
                  "only";
    return "Cannot save to " + filePath_.string() + ": " + cannotSave_ + "; " + consequence;
}

// SQLite calls this with the store's address given in OpenConnection, so the store must stay where
// it is while connected. Returning 0 lets the commit go on; another value would turn it into a
// rollback.
int PersistentStore::OnCommit(void* self) {
    ++static_cast<PersistentStore*>(self)->commits_;
    return 0;
}

bool PersistentStore::Has(const std::string_view key) const {
    return values_.contains(key);
}

// Gives 0 for a missing key and also for a text: the text "12" is not converted. Get or TypeOf
// tells these cases from a stored 0.
int PersistentStore::GetInt(const std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return 0;
    }
    const int* number = std::get_if<int>(&found->second);
    return number != nullptr ? *number : 0;
}

std::string PersistentStore::GetString(const std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return {};
    }
    // An integer is not converted either: a stored 12 reads as an empty text.
    const std::string* text = std::get_if<std::string>(&found->second);
    return text != nullptr ? *text : std::string();
}

std::optional<StoreValue> PersistentStore::Get(const std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<StoreValueType> PersistentStore::TypeOf(const std::string_view key) const {
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    return std::holds_alternative<int>(found->second) ? StoreValueType::Int
                                                      : StoreValueType::String;
}

// Just the key is noted; Save looks the value up later. Several changes to one key between two
// saves therefore write its last value, and setting a key to the value it already has still causes
// a write.
void PersistentStore::SetInt(const std::string_view key, const int value) {
    values_.insert_or_assign(std::string(key), value);
    dirty_.emplace(key);
}

void PersistentStore::SetString(const std::string_view key, const std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
    dirty_.emplace(key);
}

// The key leaves values_ but is noted in dirty_, and WriteChange takes that absence as a deletion.
// Deleting a missing key leaves nothing to save.
void PersistentStore::Delete(const std::string_view key) {
    const auto found = values_.find(key);
    if (found != values_.end()) {
        values_.erase(found);
        dirty_.emplace(key);
    }
}

// Writes one noted key inside the transaction that WriteDirty has begun. Whether the key is still
// in values_ chooses between the upsert and the delete.
bool PersistentStore::WriteChange(const std::string& key) {
    const auto found = values_.find(key);
    sqlite3_stmt* const statement = found == values_.end() ? erase_ : upsert_;
    sqlite3_reset(statement);
    // Bindings outlive a reset, and the old ones point at the texts of an earlier change.
    sqlite3_clear_bindings(statement);
    // SQLITE_STATIC makes no copy, so the key, like the text below, must stay unchanged until the
    // step has run. Both belong to the store's containers, which are not touched in between.
    sqlite3_bind_text(statement, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (found != values_.end()) {
        if (const int* number = std::get_if<int>(&found->second)) {
            sqlite3_bind_int64(statement, 2, *number);
        } else {
            const std::string& text = std::get<std::string>(found->second);
            sqlite3_bind_text(statement, 2, text.data(), static_cast<int>(text.size()),
                              SQLITE_STATIC);
        }
    }
    const int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    return code == SQLITE_DONE;
}

// Tries to get a writable connection without reloading, since loading would mix the file's old
// values with the changes in memory.
bool PersistentStore::Reconnect() {
    std::error_code ec;
    const bool mayWrite =
        IsWritableFolder(dataDir_) &&
        (!fs::exists(fs::symlink_status(filePath_, ec)) || access(filePath_.c_str(), W_OK) == 0);
    // A read-only connection stays while nothing has changed. With no connection at all it tries
    // even so, which brings the reason in cannotSave_ up to date.
    if (!mayWrite && db_ != nullptr) {
        return false;
    }
    CloseConnection();
    // Connect may succeed for reading only, so writable_ has the last word.
    return !Connect(false).has_value() && writable_;
}

// Sets failing_, which starts the retries in Tick. The same line is logged once and not at every
// retry; a new reason, or a failure after a good save, is logged again.
void PersistentStore::ReportFailure(const std::string& reason) {
    failing_ = true;
    const std::string consequence = loaded_ ? "the changes are kept and saving is tried again"
                                            : "the changes of this launch are kept in memory only";
    const std::string line =
        "Cannot save to " + filePath_.string() + ": " + reason + "; " + consequence;
    if (line != reported_) {
        LogError(line);
        reported_ = line;
    }
}

// The journal gets the changes and "ready" before the transaction starts, then "done" or "failed".
// A record without such an ending shows that the process stopped before the outcome was written.
bool PersistentStore::WriteDirty() {
    Journal("save\n" + DirtyLines() + "ready\n");
    // Takes the write lock at the start, so a busy file is found out before the first change is
    // written.
    std::optional<Failure> failure = Exec(db_, "BEGIN IMMEDIATE");
    for (auto key = dirty_.begin(); !failure && key != dirty_.end(); ++key) {
        if (!WriteChange(*key)) {
            failure = Failure{sqlite3_extended_errcode(db_), sqlite3_errmsg(db_)};
        }
    }
    if (!failure) {
        failure = Exec(db_, "COMMIT");
    }
    if (failure) {
        // Undoes the changes already made, so the file holds all of them or none. dirty_ is
        // untouched, and the next Save writes the full set again.
        Exec(db_, "ROLLBACK");
        Journal("failed\n");
        ReportFailure(failure->message);
        return false;
    }
    Journal("done\n");
    return true;
}

// With nothing changed this succeeds even when the file cannot be written, so success here does
// not prove that saving works.
bool PersistentStore::Save() {
    if (dirty_.empty()) {
        return true;
    }
    // Each real attempt restarts the wait, including those made by the game between two retries.
    sinceTry_ = 0.0;
    if (!loaded_) {
        ReportFailure(cannotSave_.empty() ? "the file could not be read" : cannotSave_);
        return false;
    }
    if (!writable_ && !Reconnect()) {
        ReportFailure(cannotSave_);
        return false;
    }
    if (!WriteDirty()) {
        return false;
    }
    // Cleared only after the commit; doing it earlier would forget changes that a failed save
    // still has to write.
    dirty_.clear();
    if (failing_) {
        LogError("Saved to " + filePath_.string() + " again: the pending changes are written");
    }
    failing_ = false;
    reported_.clear();
#ifdef __EMSCRIPTEN__
    // The page copies the data folder into the browser's own storage after every save.
    EM_ASM(if (Module["catcrowdSaved"]) { Module["catcrowdSaved"](); });
#endif
    return true;
}

// Repeats a failed save but does not start the first one: until Save has failed once, changes wait
// here untouched. Save sets the wait back to zero, so a retry that fails is followed by a full
// interval.
void PersistentStore::Tick(const double seconds) {
    if (!failing_ || dirty_.empty()) {
        sinceTry_ = 0.0;
        return;
    }
    sinceTry_ += seconds;
    if (sinceTry_ >= kRetrySeconds) {
        Save();
    }
}

// An empty path ends journaling. The old file is closed first, so if the new one cannot be opened
// no journal is kept, and saving goes on without it.
void PersistentStore::SetJournal(const fs::path& file) {
    if (journal_ >= 0) {
        close(journal_);
        journal_ = -1;
    }
    if (file.empty()) {
        return;
    }
    // Appending keeps the records already in the file and puts each write at its end.
    const DataFile opened = OpenRegularFile(file, O_WRONLY | O_APPEND | O_CREAT);
    if (opened.fd < 0) {
        LogError("Cannot keep the save journal " + file.string() + ": " + opened.error);
        return;
    }
    journal_ = opened.fd;
}

// One write a record: a killed process loses nothing that it has written, so no sync is needed
// for what the journal is for.
void PersistentStore::Journal(const std::string& text) const {
    if (journal_ < 0) {
        return;
    }
    // A write may take just part of the text, so the loop goes on from where it stopped. On an
    // error the rest of the record is dropped, and the save itself is not affected.
    for (size_t at = 0; at < text.size();) {
        const ssize_t written = write(journal_, text.data() + at, text.size() - at);
        if (written <= 0) {
            return;
        }
        at += static_cast<size_t>(written);
    }
}

// Uses the same test as WriteChange, so the record names the deletions and values that the
// transaction is about to write. Without a journal the text is not built.
std::string PersistentStore::DirtyLines() const {
    if (journal_ < 0) {
        return {};
    }
    std::string lines;
    for (const std::string& key : dirty_) {
        const auto found = values_.find(key);
        lines +=
            found == values_.end() ? "delete " + Word(key) + "\n" : SetUpLine(key, found->second);
    }
    return lines;
}

std::vector<std::string> PersistentStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_) {
        keys.push_back(key);
    }
    return keys;
}

// Writes the values in the line format of the journal. They come from memory, so unsaved changes
// are included.
std::string PersistentStore::Dump() const {
    std::string out;
    for (const auto& [key, value] : values_) {
        out += SetUpLine(key, value);
    }
    return out;
}

}  // namespace cc
