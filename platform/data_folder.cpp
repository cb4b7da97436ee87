/*
 * Finds or makes the data folder, opens files in it only if they are regular ones, and locks it
 * against other processes. The open functions return a DataFile whose fd is -1 on failure, with
 * the reason as text; what blocks a name is renamed, not deleted. DataFolderLock identifies the
 * lock file by device and inode and looks it up in one process-wide table, where several holders
 * share a single descriptor.
 */
#include "platform/data_folder.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/log.hpp"

namespace cc {

namespace {

namespace fs = std::filesystem;

fs::path HomeDir() {
    const char* home = std::getenv("HOME");
    // An empty HOME counts as unset; the password database comes next and the working directory
    // last.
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

std::optional<fs::path> MakeFolderIn(const fs::path& base) {
    // mkdtemp replaces the six X's in place, so pattern holds the real name afterwards.
    std::string pattern = (base / "catcrowd-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return std::nullopt;
    }
    return fs::path(pattern);
}

bool TakenByOtherThanAFile(const fs::path& file) {
    struct stat status {};
    // lstat looks at the link itself, so a link to a regular file counts as taken. A free name
    // gives false.
    return lstat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

// The descriptor stays open while holders is above zero; closing it gives up the lock.
struct HeldLock {
    int fd = -1;
    int holders = 0;
};

std::map<std::pair<dev_t, ino_t>, HeldLock>& HeldLocks() {
    static std::map<std::pair<dev_t, ino_t>, HeldLock> held;
    return held;
}

}  // namespace

fs::path DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative or empty value is ignored.
    if (xdg != nullptr && xdg[0] == '/') {
        return fs::path(xdg) / "catcrowd";
    }
    return HomeDir() / ".local" / "share" / "catcrowd";
}

std::optional<fs::path> MakeTemporaryDataDir() {
    std::error_code ec;
    const fs::path fallback = "/tmp";
    const fs::path base = fs::temp_directory_path(ec);
    if (!ec && base != fallback) {
        if (auto made = MakeFolderIn(base)) {
            return made;
        }
        LogLine("Cannot create a temporary folder in " + base.string() + " (" +
                std::strerror(errno) + "); using /tmp");
    }
    if (auto made = MakeFolderIn(fallback)) {
        return made;
    }
    LogError("Cannot create a temporary data folder in /tmp: " + std::string(std::strerror(errno)));
    return std::nullopt;
}

bool IsWritableFolder(const fs::path& folder) {
    return access(folder.c_str(), W_OK | X_OK) == 0;
}

std::optional<fs::path> MoveAside(const fs::path& entry, std::string& error) {
    const std::string base = entry.string() + ".corrupt-" + LocalStamp();
    std::string target = base;
    std::error_code ec;
    // symlink_status counts a dangling link as taken too. A second move of the same name within
    // one second gets "-2", the next "-3".
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
        target = base + "-" + std::to_string(n);
    }
    fs::rename(entry, target, ec);
    if (ec) {
        error = ec.message();
        return std::nullopt;
    }
    return fs::path(target);
}

DataFile OpenRegularFile(const fs::path& file, const int flags) {
    DataFile result;
    // O_NONBLOCK: opening a FIFO must not wait for its other end.
    const int fd = open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        // errno is saved because the lstat that follows may overwrite it. That look at the name is
        // needed since O_NOFOLLOW reports a link as a plain failure to open.
        const int code = errno;
        result.notRegular = TakenByOtherThanAFile(file);
        result.error = result.notRegular ? "not a regular file" : std::strerror(code);
        return result;
    }
    struct stat status {};
    // Checked on the open descriptor, so the answer holds for the file actually opened, even if
    // the name has changed since.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        result.notRegular = true;
        result.error = "not a regular file";
        return result;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    result.fd = fd;
    return result;
}

std::string PutAsideIfNotAFile(const fs::path& entry, const std::string& what) {
    if (!TakenByOtherThanAFile(entry)) {
        return {};
    }
    std::string error;
    const auto kept = MoveAside(entry, error);
    if (!kept) {
        return "not a regular file, and cannot be moved aside (" + error + ")";
    }
    LogLine(what + " " + entry.string() + " was not a regular file; kept as " + kept->string() +
            ", a new one is started");
    return {};
}

DataFile OpenDataFile(const fs::path& file, const int flags, const std::string& what) {
    DataFile opened = OpenRegularFile(file, flags);
    // Trying again makes sense only when the name is taken and the folder allows a rename;
    // otherwise the first result goes back with its error.
    if (!opened.notRegular || !IsWritableFolder(file.parent_path())) {
        return opened;
    }
    if (std::string error = PutAsideIfNotAFile(file, what); !error.empty()) {
        opened.error = error;
        return opened;
    }
    return OpenRegularFile(file, flags);
}

DataFolderLock::~DataFolderLock() {
    Release();
}

// Takes over the other's share in the count. Without the reset both destructors would lower
// holders for a single Acquire.
DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : key_(other.key_) {
    other.key_.reset();
}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        Release();
        key_ = other.key_;
        other.key_.reset();
    }
    return *this;
}

std::string DataFolderLock::Acquire(const fs::path& folder) {
    // A share already held is given back first, so acquiring again does not count twice.
    Release();
    if (folder.empty()) {
        return {};
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path file = folder / kFileName;
    DataFile opened = OpenDataFile(file, O_RDWR | O_CREAT, "The lock file");
    // A lock file that cannot be written may still be readable, and flock works on a read-only
    // descriptor too.
    if (opened.fd < 0 && !opened.notRegular) {
        opened = OpenRegularFile(file, O_RDONLY);
    }
    if (opened.fd < 0) {
        if (IsWritableFolder(folder)) {
            LogLine("Cannot lock the data folder " + folder.string() + " (" + file.string() + ": " +
                    opened.error + "); going on without the lock");
        }
        return {};
    }
    struct stat status {};
    fstat(opened.fd, &status);
    const std::pair<dev_t, ino_t> key{status.st_dev, status.st_ino};
    auto& held = HeldLocks();
    // flock belongs to the open file, not to the process, so locking a second descriptor here
    // would conflict with our own first one. The new descriptor is closed and the holder counted
    // instead.
    if (const auto found = held.find(key); found != held.end()) {
        close(opened.fd);
        ++found->second.holders;
        key_ = key;
        return {};
    }
    if (flock(opened.fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        close(opened.fd);
        // Only a lock held elsewhere turns the caller away; other failures, such as a file system
        // without flock, go on unlocked.
        if (code == EWOULDBLOCK) {
            return "Another copy of the game is using the data folder " + folder.string() +
                   " (it holds " + file.string() +
                   "); this copy stops so that neither overwrites the other's saves";
        }
        LogLine("Cannot lock the data folder " + folder.string() + ": " + std::strerror(code) +
                "; going on without the lock");
        return {};
    }
    held.emplace(key, HeldLock{opened.fd, 1});
    key_ = key;
    return {};
}

void DataFolderLock::Release() {
    if (!key_) {
        return;
    }
    auto& held = HeldLocks();
    // With two holders the first Release leaves 1 and keeps the descriptor; the second reaches 0
    // and closes it.
    if (const auto found = held.find(*key_); found != held.end() && --found->second.holders == 0) {
        close(found->second.fd);
        held.erase(found);
    }
    key_.reset();
}

}  // namespace cc
