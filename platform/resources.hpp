#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace cc {

// A font file and the face inside it (collections such as Noto CJK hold several).
struct FontFace {
    std::filesystem::path file;
    int index = 0;
    bool Empty() const { return file.empty(); }
};

// Resources by path under the assets folder:
//   "img/NAME"        assets/img/NAME.svg, else NAME.png
//   "animation/NAME"  assets/animation/NAME.json
//   "Fonts/LANGUAGE"  a font found with fontconfig for that language, covering the device's
//                     language too (else the device language's own face, logged); "Fonts/Chinese"
//                     is the device's own Chinese
//   "sounds/NAME"     assets/sounds/NAME.* (any extension), or a clip the sound check knows
//   "NAME"            a language file, assets/lang/NAME.json, else assets/NAME
//   other "A/B"       assets/A/B, else with .json or .txt
// A path that would leave the assets folder is refused. Fetching a missing resource gives an
// empty result and one log line per path.
class Resources {
public:
    explicit Resources(std::filesystem::path assetsRoot);

    // The installed assets next to the executable, else the source tree's.
    static std::filesystem::path FindAssetsRoot();
    static std::filesystem::path FindAssetsRoot(const std::filesystem::path& exeDir);
    // The most recently created live instance, else one on FindAssetsRoot().
    static Resources& Current();

    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    ~Resources();

    const std::filesystem::path& Root() const { return root_; }
    // For sounds that exist without a file of their own (synthesised clips).
    void SetSoundCheck(std::function<bool(const std::string& path)> check);

    // A question, never logged.
    bool Exists(const std::string& path) const;

    std::optional<std::string> ReadText(const std::string& path) const;
    std::filesystem::path SpritePath(const std::string& path) const;
    std::filesystem::path AnimationPath(const std::string& path) const;
    std::filesystem::path SoundFile(const std::string& path) const;
    std::filesystem::path FontFile(const std::string& path) const;
    // An unknown font name gives the plain fallback face, with its log line.
    FontFace Font(const std::string& path, bool bold = false) const;

private:
    std::optional<std::filesystem::path> Locate(std::string_view path) const;
    // A path of one kind ("img/", "animation/", "sounds/"), checked, found, or reported once.
    std::filesystem::path LocateKind(const std::string& path, std::string_view prefix,
                                     std::string_view what) const;
    std::optional<std::filesystem::path> LocateText(std::string_view path) const;
    std::optional<std::filesystem::path> LocateSound(std::string_view name) const;
    std::optional<std::filesystem::path> FirstFile(const std::filesystem::path& base,
                                                   std::initializer_list<const char*> exts) const;
    std::optional<FontFace> FindFont(std::string_view language, bool bold) const;
    void ReportMissing(const std::string& path, std::string_view why = "missing") const;

    std::filesystem::path root_;
    std::function<bool(const std::string&)> soundCheck_;
    mutable std::set<std::string> reported_;
    mutable std::map<std::tuple<std::string, bool, std::string>, std::optional<FontFace>> fonts_;
};

// The scene loader's resource check, on Resources::Current().
bool ResourceExists(const std::string& path);

// Whether a resource path stays inside the assets folder: relative, no "." or ".." parts, no
// empty parts, no backslashes or control characters.
bool IsSafeResourcePath(std::string_view path);

}  // namespace cc
