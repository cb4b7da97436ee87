#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/persistent_store.hpp"

namespace cc::test {

// A fresh folder of its own under the system's temporary folder, removed with everything in it
// when the helper goes, even where a test made parts of it read-only.
class TempFolder {
public:
    TempFolder() : path_(MakeTemporaryDataDir().value()) {}
    ~TempFolder() {
        std::error_code ignored;
        RestoreWriteAccess();
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Writes `text` to the file at `name` below the folder, making the folders on the way.
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    // Lets a child process of another user write its output and data here.
    void ShareWithEveryone() const {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::all,
                                     std::filesystem::perm_options::add, ignored);
    }

private:
    // A folder must be writable again for its entries to be removed.
    void RestoreWriteAccess() const {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& entry : fs::recursive_directory_iterator(path_, ec)) {
            if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
            }
        }
    }

    std::filesystem::path path_;
};

}  // namespace cc::test
