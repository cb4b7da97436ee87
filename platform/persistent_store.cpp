#include "platform/persistent_store.hpp"

#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/log.hpp"

namespace cc {

namespace {

namespace fs = std::filesystem;

// "CatC": tells our save file from any other SQLite file dropped in its place.
constexpr int kApplicationId = 0x43617443;
constexpr int kSchemaVersion = 1;
// No declared type on `value`: any declared type would give the column an affinity that turns
// a text such as "123" into an integer.
constexpr const char* kCreateTable =
    "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, "
    "value NOT NULL CHECK(typeof(value) IN ('integer', 'text'))) WITHOUT ROWID";
constexpr const char* kUpsertSql =
    "INSERT INTO kv(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";
constexpr const char* kDeleteSql = "DELETE FROM kv WHERE key = ?1";
constexpr int kBusyTimeoutMs = 2000;

fs::path HomeDir() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return home;
    }
    const passwd* entry = getpwuid(getuid());
    if (entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return fs::current_path();
}

std::string LocalStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Errors that say the file itself cannot be read as a store, as opposed to errors of the
// environment (locks, permissions, a full disk), which must not cost the player the file.
bool IsUnreadableFile(const int extendedCode) {
    const int primary = extendedCode & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT || primary == SQLITE_FORMAT ||
           extendedCode == SQLITE_IOERR_SHORT_READ;
}

bool NeedsQuoting(const std::string_view word) {
    if (word.empty()) {
        return true;
    }
    for (const char c : word) {
        if (c == ' ' || c == '\t' || c == '"' || c == '\\' || c == '#' ||
            static_cast<unsigned char>(c) < 0x20) {
            return true;
        }
    }
    return false;
}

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
    sqlite3_stmt* stmt_ = nullptr;
    int code_;
    bool prepared_;
};

struct Failure {
    int code = SQLITE_OK;
    std::string message;
};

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
        if (statement.Code() == SQLITE_DONE) {
            return std::string();
        }
        failure = Failure{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
        return std::nullopt;
    }
    const unsigned char* text = sqlite3_column_text(statement.Get(), 0);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

std::optional<std::string> MoveAside(const fs::path& file, const std::string& reason) {
    const std::string base = file.string() + ".corrupt-" + LocalStamp();
    std::string target = base;
    std::error_code ec;
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
        target = base + "-" + std::to_string(n);
    }
    fs::rename(file, target, ec);
    if (ec) {
        return "Cannot move the unreadable save file " + file.string() + " aside: " + ec.message();
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        const fs::path companion = file.string() + suffix;
        if (fs::exists(fs::symlink_status(companion, ec))) {
            fs::rename(companion, target + suffix, ec);
        }
    }
    LogLine("The save file was not a readable store (" + reason + "); kept as " + target +
            ", starting with an empty store");
    return std::nullopt;
}

}  // namespace

fs::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return fs::path(xdg) / "catcrowd";
    }
    return HomeDir() / ".local" / "share" / "catcrowd";
}

std::optional<fs::path> MakeTemporaryDataDir() {
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    std::string pattern = ((ec ? fs::path("/tmp") : base) / "catcrowd-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        LogLine("Cannot create a temporary data folder: " + std::string(std::strerror(errno)));
        return std::nullopt;
    }
    return fs::path(pattern);
}

PersistentStore::~PersistentStore() {
    Close();
}

std::optional<StoreOpenError> PersistentStore::Open(const fs::path& dataDir) {
    Close();
    values_.clear();
    dirty_.clear();
    commits_ = 0;
    closedSaveLogged_ = false;
    std::error_code ec;
    fs::create_directories(dataDir, ec);
    if (ec || !fs::is_directory(dataDir, ec)) {
        return StoreOpenError{
            "Cannot create the data folder " + dataDir.string() + ": " +
            (ec ? ec.message() : std::string("a file of that name is in the way"))};
    }
    if (access(dataDir.c_str(), W_OK | X_OK) != 0) {
        return StoreOpenError{"The data folder " + dataDir.string() +
                              " is not writable: " + std::strerror(errno)};
    }
    filePath_ = dataDir / kFileName;
    const fs::file_status status = fs::symlink_status(filePath_, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        if (auto moveError = MoveAside(filePath_, "not a regular file")) {
            return StoreOpenError{*moveError};
        }
    }
    return OpenFile(true);
}

std::optional<StoreOpenError> PersistentStore::OpenFile(const bool allowMoveAside) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
    const int code = sqlite3_open_v2(filePath_.c_str(), &db_, flags, nullptr);
    std::string error;
    LoadResult result = LoadResult::Failed;
    if (code == SQLITE_OK) {
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_commit_hook(db_, &PersistentStore::OnCommit, this);
        result = ConfigureAndLoad(error);
    } else {
        error = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        result = IsUnreadableFile(code) ? LoadResult::Unreadable : LoadResult::Failed;
    }
    if (result == LoadResult::Ok) {
        return std::nullopt;
    }
    Close();
    values_.clear();
    commits_ = 0;
    if (result == LoadResult::Unreadable && allowMoveAside) {
        if (auto moveError = MoveAside(filePath_, error)) {
            return StoreOpenError{*moveError};
        }
        return OpenFile(false);
    }
    return StoreOpenError{"Cannot open the save file " + filePath_.string() + ": " + error};
}

PersistentStore::LoadResult PersistentStore::ConfigureAndLoad(std::string& error) {
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    bool isNew = false;
    // Only reads until the file is known to be ours, so that a file moved aside keeps its bytes.
    if (const LoadResult schema = CheckSchema(error, isNew); schema != LoadResult::Ok) {
        return schema;
    }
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
    if (const LoadResult values = LoadValues(error); values != LoadResult::Ok) {
        return values;
    }
    return Prepare(error) ? LoadResult::Ok : LoadResult::Failed;
}

PersistentStore::LoadResult PersistentStore::CheckSchema(std::string& error, bool& isNew) {
    Failure failure;
    const auto check = QueryText(db_, "PRAGMA quick_check", failure);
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
    isNew = schema->empty() && *appId == "0" && *version == "0";
    if (!isNew && (*appId != std::to_string(kApplicationId) ||
                   *version != std::to_string(kSchemaVersion) || *schema != kCreateTable)) {
        error = "unknown schema";
        return LoadResult::Unreadable;
    }
    return LoadResult::Ok;
}

bool PersistentStore::CreateSchema(std::string& error) {
    const std::string create = std::string("BEGIN IMMEDIATE;") + kCreateTable +
                               ";PRAGMA application_id=" + std::to_string(kApplicationId) +
                               ";PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";COMMIT";
    if (const auto failure = Exec(db_, create.c_str())) {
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
        const int keyBytes = sqlite3_column_bytes(row, 0);
        const int type = sqlite3_column_type(row, 1);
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
    if (select.Code() != SQLITE_DONE) {
        error = sqlite3_errmsg(db_);
        return IsUnreadableFile(sqlite3_extended_errcode(db_)) ? LoadResult::Unreadable
                                                               : LoadResult::Failed;
    }
    if (skipped > 0) {
        LogLine("The save file held " + std::to_string(skipped) +
                " values of no known type; they were ignored");
    }
    return LoadResult::Ok;
}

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

void PersistentStore::Finalize() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    upsert_ = nullptr;
    erase_ = nullptr;
}

void PersistentStore::Close() {
    Finalize();
    if (db_ != nullptr) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

int PersistentStore::OnCommit(void* self) {
    ++static_cast<PersistentStore*>(self)->commits_;
    return 0;
}

bool PersistentStore::Has(const std::string_view key) const {
    return values_.contains(key);
}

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

void PersistentStore::SetInt(const std::string_view key, const int value) {
    values_.insert_or_assign(std::string(key), value);
    dirty_.emplace(key);
}

void PersistentStore::SetString(const std::string_view key, const std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
    dirty_.emplace(key);
}

void PersistentStore::Delete(const std::string_view key) {
    const auto found = values_.find(key);
    if (found != values_.end()) {
        values_.erase(found);
        dirty_.emplace(key);
    }
}

bool PersistentStore::WriteChange(const std::string& key) {
    const auto found = values_.find(key);
    sqlite3_stmt* const statement = found == values_.end() ? erase_ : upsert_;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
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

bool PersistentStore::Save() {
    if (dirty_.empty()) {
        return true;
    }
    if (db_ == nullptr) {
        if (!closedSaveLogged_) {
            LogLine("The store is not open; its changes stay in memory only");
            closedSaveLogged_ = true;
        }
        return false;
    }
    if (const auto failure = Exec(db_, "BEGIN IMMEDIATE")) {
        LogLine("Saving the store failed: " + failure->message);
        return false;
    }
    for (const std::string& key : dirty_) {
        if (!WriteChange(key)) {
            LogLine("Saving the store failed at key " + Word(key) + ": " + sqlite3_errmsg(db_));
            Exec(db_, "ROLLBACK");
            return false;
        }
    }
    if (const auto failure = Exec(db_, "COMMIT")) {
        LogLine("Saving the store failed: " + failure->message);
        Exec(db_, "ROLLBACK");
        return false;
    }
    dirty_.clear();
    return true;
}

std::vector<std::string> PersistentStore::Keys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& [key, value] : values_) {
        keys.push_back(key);
    }
    return keys;
}

std::string PersistentStore::Dump() const {
    std::string out;
    for (const auto& [key, value] : values_) {
        if (const int* number = std::get_if<int>(&value)) {
            out += "store-int " + Word(key) + " " + std::to_string(*number) + "\n";
        } else {
            out += "store-str " + Word(key) + " " + Quoted(std::get<std::string>(value)) + "\n";
        }
    }
    return out;
}

}  // namespace cc
