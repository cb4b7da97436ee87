#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/persistent_store.hpp"

namespace cc::test {

// A fresh folder of its own under the system's temporary folder, removed with everything in it
// when the helper goes.
class TempFolder {
public:
    TempFolder() : path_(MakeTemporaryDataDir().value()) {}
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Writes `text` to the file at `name` below the folder, making the folders on the way.
    std::filesystem::path Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::filesystem::path path_;
};

}  // namespace cc::test
