#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace cc {

// The data folder holds the save file, the analytics log and the lock that keeps a second copy
// of the game out. Its files are regular files: a link is never followed and a FIFO or device is
// never opened, so that nothing is written outside the folder and nothing waits on a reader.

// $XDG_DATA_HOME/catcrowd, else ~/.local/share/catcrowd.
std::filesystem::path DefaultDataDir();
// A fresh, empty folder under the system's temporary folder ($TMPDIR, else /tmp when $TMPDIR
// cannot be used); the caller removes it.
std::optional<std::filesystem::path> MakeTemporaryDataDir();

// Files can be created, renamed and removed in `folder`.
bool IsWritableFolder(const std::filesystem::path& folder);

// Renames `entry` (any kind of file) to ENTRY.corrupt-STAMP beside it, never over another file.
// Returns the new name, or nullopt with `error` set to the system's reason.
std::optional<std::filesystem::path> MoveAside(const std::filesystem::path& entry,
                                               std::string& error);

// When `entry` exists and is not a regular file, moves it aside with a log line that names it as
// `what` and gives the new name. Empty when the name is free or holds a regular file, else the
// error.
std::string PutAsideIfNotAFile(const std::filesystem::path& entry, const std::string& what);

struct DataFile {
    int fd = -1;
    // The name is taken by something else than a regular file (a link, a FIFO, a folder).
    bool notRegular = false;
    std::string error;
};

// open(2) of a regular file only, with `flags` (O_WRONLY | O_APPEND | O_CREAT, ...). The file
// descriptor belongs to the caller.
DataFile OpenRegularFile(const std::filesystem::path& file, int flags);

// As OpenRegularFile; a name taken by something else than a regular file is put aside first
// (PutAsideIfNotAFile) when the folder allows it.
DataFile OpenDataFile(const std::filesystem::path& file, int flags, const std::string& what);

// Keeps other processes out of a data folder: an advisory lock on its `catcrowd.lock`, taken
// without waiting. Holders in one process share the lock; it is let go when the last of them is
// released, and by the system when the process ends, however it ends.
class DataFolderLock {
public:
    static constexpr const char* kFileName = "catcrowd.lock";

    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // Empty on success; else the message that another copy of the game holds the folder. A
    // folder in which no lock file can be made (read-only), or no folder at all, is let in
    // without a lock, since nothing can be written there.
    [[nodiscard]] std::string Acquire(const std::filesystem::path& folder);
    void Release();
    bool Held() const { return key_.has_value(); }

private:
    std::optional<std::pair<dev_t, ino_t>> key_;
};

}  // namespace cc
