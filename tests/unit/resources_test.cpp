/*
 * Checks how Resources turns extensionless names such as "img/cat" into files, text, fonts or
 * existence answers, using real files in a temporary folder and the fonts fontconfig finds on the
 * machine. The fixture writes a small assets tree and opens a Resources on it before each of its
 * tests, while the path-safety and assets-root tests stand alone. Expected warnings are counted in
 * the log history, so those tests either use a path of their own or clear the history first. Font
 * tests read family names back from the chosen file and skip when the fonts they need are absent.
 */
#include "platform/resources.hpp"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/log.hpp"
#include "platform/services.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;

// Counts matching lines, not matches: a line that holds the text twice still adds one. The search
// covers the whole history, so the text must be distinctive enough not to pick up another test's
// output.
int LogLinesContaining(std::string_view text) {
    int count = 0;
    for (const auto& line : LogHistory()) {
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

// Parent folders are created first because an output stream can't create them. The stream is a
// temporary, so it is flushed and closed at the end of its statement and the text is on disk when
// the function returns.
void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

using test::TempFolder;

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path assets = folder.Path() / "assets";
        WriteFile(assets / "img" / "cat.svg", "<svg/>");
        WriteFile(assets / "img" / "both.svg", "<svg/>");
        // Shares its stem with both.svg, so a lookup of "img/both" has two candidates and shows
        // which extension wins.
        WriteFile(assets / "img" / "both.png", "png");
        WriteFile(assets / "img" / "dog.png", "png");
        WriteFile(assets / "img" / "stage" / "Chaos_8.svg", "<svg/>");
        WriteFile(assets / "animation" / "Normal.json", "{}");
        WriteFile(assets / "lang" / "English.json", R"({"items":[]})");
        WriteFile(assets / "config.json", R"({"first":"x"})");
        WriteFile(assets / "notes" / "readme.txt", "hello");
        WriteFile(assets / "sounds" / "BGM_home.score", "C D E");
        // Sits one level above the assets, so the refusal tests aim at a file that is really there
        // instead of passing because nothing was found.
        WriteFile(folder.Path() / "outside.json", "secret");
        // Opened after the tree is written, so the tests never depend on whether Resources looks
        // at the disk early or late.
        resources.emplace(assets);
    }

    // Declared before resources, so it is destroyed after it and the folder outlives the object
    // that points into it.
    TempFolder folder;
    std::optional<Resources> resources;
};

// Names leave out the extension: "img/cat" is found, "img/cat.svg" is not, though "config.json" is
// accepted as written. A bare "English" finds lang/English.json. "img/../config.json" is false
// although it would land on an existing file inside the assets, because a ".." segment alone rules
// a path out.
TEST_F(ResourcesTest, ExistsByKindOfPath) {
    const struct {
        const char* path;
        bool exists;
    } cases[] = {
        {"img/cat", true},           {"img/dog", true},
        {"img/stage/Chaos_8", true}, {"img/bird", false},
        {"img/cat.svg", false},      {"animation/Normal", true},
        {"animation/Twins", false},  {"English", true},
        {"lang/English", true},      {"Korean", false},
        {"config.json", true},       {"notes/readme", true},
        {"sounds/BGM_home", true},   {"sounds/BGM_battle", false},
        {"Fonts/Klingon", false},    {"", false},
        {"../outside", false},       {"img/../config.json", false},
        {"/etc/passwd", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resources->Exists(c.path), c.exists) << c.path;
    }
}

TEST_F(ResourcesTest, SpritesPreferSvgOverPng) {
    EXPECT_EQ(resources->SpritePath("img/both").filename(), "both.svg");
    EXPECT_EQ(resources->SpritePath("img/dog").filename(), "dog.png");
    EXPECT_EQ(resources->AnimationPath("animation/Normal").filename(), "Normal.json");
    EXPECT_EQ(resources->SoundFile("sounds/BGM_home").filename(), "BGM_home.score");
}

TEST_F(ResourcesTest, ReadsTextFiles) {
    EXPECT_EQ(resources->ReadText("English"), R"({"items":[]})");
    EXPECT_EQ(resources->ReadText("lang/English"), R"({"items":[]})");
    EXPECT_EQ(resources->ReadText("config.json"), R"({"first":"x"})");
    EXPECT_EQ(resources->ReadText("notes/readme"), "hello");
}

// Three rounds ask for the same four paths and expect one log line per path, so a repeated miss
// must still return its empty result but stay silent.
TEST_F(ResourcesTest, AMissingResourceIsEmptyAndLoggedOncePerPath) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(resources->SpritePath("img/missing_sprite").empty());
        EXPECT_FALSE(resources->ReadText("Missing_language").has_value());
        EXPECT_TRUE(resources->AnimationPath("animation/Missing_anim").empty());
        EXPECT_TRUE(resources->SoundFile("sounds/missing_sound").empty());
    }
    EXPECT_EQ(LogLinesContaining("img/missing_sprite"), 1);
    EXPECT_EQ(LogLinesContaining("Missing_language"), 1);
    EXPECT_EQ(LogLinesContaining("animation/Missing_anim"), 1);
    EXPECT_EQ(LogLinesContaining("sounds/missing_sound"), 1);
}

TEST_F(ResourcesTest, ExistsAsksWithoutLogging) {
    EXPECT_FALSE(resources->Exists("img/asked_only"));
    EXPECT_EQ(LogLinesContaining("img/asked_only"), 0);
}

TEST_F(ResourcesTest, PathsOutsideTheAssetsAreRefused) {
    EXPECT_FALSE(resources->ReadText("../outside").has_value());
    EXPECT_FALSE(resources->ReadText("lang/../../outside").has_value());
    EXPECT_TRUE(resources->SpritePath("img/../../outside").empty());
    // The quotes are part of the search text: without them, the line for "lang/../../outside"
    // would match too and the count would no longer be 1.
    EXPECT_EQ(LogLinesContaining("\"../outside\""), 1);
}

// Both files exist, so the empty results come from asking the wrong lookup: each of these methods
// accepts only paths of its own kind.
TEST_F(ResourcesTest, WrongKindOfPathIsRefused) {
    EXPECT_TRUE(resources->SpritePath("animation/Normal").empty());
    EXPECT_TRUE(resources->AnimationPath("img/cat").empty());
    EXPECT_TRUE(resources->SoundFile("img/cat").empty());
}

// The callback adds to the files and does not replace them: it answers false for
// "sounds/BGM_home", which still exists through its .score file. "sounds/dog_voice" has neither a
// file nor the callback's approval.
TEST_F(ResourcesTest, SoundsWithoutFilesExistThroughTheSoundCheck) {
    EXPECT_FALSE(resources->Exists("sounds/cat_voice"));
    resources->SetSoundCheck([](const std::string& path) { return path == "sounds/cat_voice"; });
    EXPECT_TRUE(resources->Exists("sounds/cat_voice"));
    EXPECT_TRUE(resources->Exists("sounds/BGM_home"));
    EXPECT_FALSE(resources->Exists("sounds/dog_voice"));
}

// The free function takes no instance, so finding "img/cat" shows that it asks the fixture's
// object through Current().
TEST_F(ResourcesTest, TheLatestLiveInstanceIsCurrent) {
    EXPECT_EQ(&Resources::Current(), &*resources);
    EXPECT_TRUE(ResourceExists("img/cat"));
    EXPECT_FALSE(ResourceExists("img/bird"));
}

// Rejects the empty path, absolute paths, "." and ".." segments, empty segments from a doubled or
// trailing slash, backslashes and the newline. This judges the text alone; none of these files has
// to exist.
TEST(ResourcePaths, SafeForms) {
    const struct {
        const char* path;
        bool safe;
    } cases[] = {
        {"img/cat", true}, {"English", true}, {"a/b/c.json", true}, {"", false},
        {"/abs", false},   {"a/../b", false}, {"..", false},        {"./a", false},
        {"a//b", false},   {"a/", false},     {"a\\b", false},      {"a\nb", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSafeResourcePath(c.path), c.safe) << c.path;
    }
}

// Builds the candidates from lowest to highest priority in one folder: with neither directory
// present the source tree is the answer, then ../share/catcrowd/assets relative to bin takes over,
// then bin/assets outranks both. Creating them in another order would hide the lower steps.
TEST(AssetsRoot, InstalledBesideTheExecutableThenInShareThenTheSourceTree) {
    TempFolder folder;
    const fs::path bin = folder.Path() / "bin";
    fs::create_directories(bin);
    EXPECT_EQ(Resources::FindAssetsRoot(bin), fs::path(CATCROWD_SOURCE_ASSETS));
    fs::create_directories(folder.Path() / "share" / "catcrowd" / "assets");
    EXPECT_EQ(Resources::FindAssetsRoot(bin), folder.Path() / "share" / "catcrowd" / "assets");
    fs::create_directories(bin / "assets");
    EXPECT_EQ(Resources::FindAssetsRoot(bin), bin / "assets");
}

// The families that fontconfig reads from the face itself, not from our choice.
std::vector<std::string> FamiliesOfFace(const FontFace& face) {
    std::vector<std::string> families;
    int count = 0;
    FcPattern* pattern = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.file.c_str()),
                                         face.index, nullptr, &count);
    // A file that can't be read as a font gives no families, so the caller's HasFamily check fails
    // instead of crashing.
    if (pattern == nullptr) {
        return families;
    }
    FcChar8* family = nullptr;
    // A face can carry several family names, for instance in different languages, so the index
    // rises until fontconfig reports no further match.
    for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        // The pattern owns the string, so it is copied before the pattern is destroyed.
        families.emplace_back(reinterpret_cast<const char*>(family));
    }
    FcPatternDestroy(pattern);
    return families;
}

// Lists fonts instead of matching them: FcFontMatch substitutes the nearest font for a missing
// family, while FcFontList returns an empty set.
bool FamilyInstalled(const char* family) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    const bool found = set != nullptr && set->nfont > 0;
    if (set != nullptr) {
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

bool HasFamily(const std::vector<std::string>& families, const std::string& wanted) {
    return std::find(families.begin(), families.end(), wanted) != families.end();
}

// The first installed of the faces, else nothing.
const char* FirstInstalled(std::initializer_list<const char*> families) {
    // List order is the preference order. The returned pointer is one of the caller's own, so it
    // stays valid as long as those strings do; the callers pass literals.
    for (const char* family : families) {
        if (FamilyInstalled(family)) {
            return family;
        }
    }
    return nullptr;
}

TEST_F(ResourcesTest, CjkLanguagesGetTheFaceOfTheirScript) {
    const char* korean = FirstInstalled({"NanumSquareRound", "NanumGothic", "Noto Sans CJK KR"});
    if (korean == nullptr) {
        GTEST_SKIP() << "no Korean face is installed";
    }
    const struct {
        const char* path;
        const char* family;
    } cases[] = {
        {"Fonts/Korean", korean},
        {"Fonts/Japanese", "Noto Sans CJK JP"},
        {"Fonts/ChineseSimplified", "Noto Sans CJK SC"},
        {"Fonts/Chinese", "Noto Sans CJK SC"},
        {"Fonts/ChineseTraditional", "Noto Sans CJK TC"},
    };
    for (const auto& c : cases) {
        if (!FamilyInstalled(c.family)) {
            // A skip returns from the whole test, so rows after the first missing family are not
            // run.
            GTEST_SKIP() << c.family << " is not installed";
        }
        const FontFace face = resources->Font(c.path);
        ASSERT_FALSE(face.Empty()) << c.path;
        EXPECT_TRUE(HasFamily(FamiliesOfFace(face), c.family)) << c.path << " " << face.file;
        EXPECT_TRUE(resources->Exists(c.path));
    }
}

// Labels keep the font their scene gives them; on a device in another script, a face that cannot
// show the device's language gives way to the device language's own, with a log line.
TEST_F(ResourcesTest, AFontThatCannotShowTheDeviceLanguageGivesWayToTheLanguagesOwnFace) {
    const char* korean = FirstInstalled({"NanumSquareRound", "NanumGothic", "Noto Sans CJK KR"});
    if (korean == nullptr || !FamilyInstalled("Comfortaa") ||
        !FamilyInstalled("Noto Sans CJK TC") || !FamilyInstalled("Noto Sans CJK SC")) {
        GTEST_SKIP() << "the Latin, Korean or Chinese faces are not installed";
    }
    // A logged switch happens only when the named face can't serve the device: "Fonts/English" on
    // a Korean device gives the Korean face with a log line, yet "Fonts/Japanese" there stays
    // Japanese. "Fonts/Chinese" follows the device's variant silently, giving TC on a traditional
    // device and SC on an English one.
    const struct {
        const char* device;
        const char* path;
        const char* family;
        int logLines;
    } cases[] = {
        {"English", "Fonts/English", "Comfortaa", 0},
        {"German", "Fonts/English", "Comfortaa", 0},
        {"Korean", "Fonts/English", korean, 1},
        {"Korean", "Fonts/Korean", korean, 0},
        {"Japanese", "Fonts/English", "Noto Sans CJK JP", 1},
        {"ChineseTraditional", "Fonts/Chinese", "Noto Sans CJK TC", 0},
        {"ChineseTraditional", "Fonts/English", "Noto Sans CJK TC", 1},
        {"ChineseSimplified", "Fonts/Chinese", "Noto Sans CJK SC", 0},
        {"English", "Fonts/Chinese", "Noto Sans CJK SC", 0},
        {"Korean", "Fonts/Japanese", "Noto Sans CJK JP", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " on a device in " + c.device);
        Services services(DeviceMode::Headless);
        services.device.SetLanguageOverride(c.device);
        resources.emplace(folder.Path() / "assets");
        // Cleared after the new Resources is built, so the count below covers just this row's two
        // Font calls.
        ClearLogHistory();
        for (const bool bold : {false, true}) {
            const FontFace face = resources->Font(c.path, bold);
            EXPECT_TRUE(HasFamily(FamiliesOfFace(face), c.family)) << face.file;
        }
        // Regular and bold each log their own switch, hence the factor two: a row with logLines 1
        // expects 2 lines, a row with 0 expects none.
        EXPECT_EQ(LogLinesContaining(std::string("\"") + c.path + "\" uses"), 2 * c.logLines);
    }
}

TEST_F(ResourcesTest, LatinLanguagesGetTheRoundedFaceFirstInstalled) {
    const char* const preference[] = {"Comfortaa", "Quicksand", "DejaVu Sans"};
    // Finds the expected face by the same preference order on this machine, so the test holds
    // whichever of the three is installed.
    const auto installed = std::find_if(std::begin(preference), std::end(preference),
                                        [](const char* f) { return FamilyInstalled(f); });
    if (installed == std::end(preference)) {
        GTEST_SKIP() << "none of the Latin faces is installed";
    }
    for (const char* path : {"Fonts/English", "Fonts/German", "Fonts/Spanish"}) {
        const FontFace face = resources->Font(path);
        EXPECT_TRUE(HasFamily(FamiliesOfFace(face), *installed)) << path << " " << face.file;
        EXPECT_EQ(resources->FontFile(path), face.file);
    }
}

// Font falls back to a usable face for an unknown name, while Exists still answers false for it.
// Three requests leave a single log line.
TEST_F(ResourcesTest, AnUnknownFontNameGetsThePlainFaceAndOneLogLine) {
    if (!FamilyInstalled("DejaVu Sans")) {
        GTEST_SKIP() << "DejaVu Sans is not installed";
    }
    for (int i = 0; i < 3; ++i) {
        const FontFace face = resources->Font("Fonts/Elvish");
        EXPECT_TRUE(HasFamily(FamiliesOfFace(face), "DejaVu Sans")) << face.file;
    }
    EXPECT_FALSE(resources->Exists("Fonts/Elvish"));
    EXPECT_EQ(LogLinesContaining("Fonts/Elvish"), 1);
}

TEST_F(ResourcesTest, BoldAsksForAHeavierFace) {
    const FontFace regular = resources->Font("Fonts/English");
    const FontFace bold = resources->Font("Fonts/English", true);
    if (regular.Empty() || bold.Empty()) {
        GTEST_SKIP() << "no Latin face installed";
    }
    int count = 0;
    auto weightOf = [&](const FontFace& face) {
        FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(face.file.c_str()),
                                       face.index, nullptr, &count);
        // Stays 0 when the face reports no integer weight, since fontconfig writes the output only
        // on a match.
        int weight = 0;
        FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
        FcPatternDestroy(p);
        return weight;
    };
    // Equal weights pass, because a machine may have no heavier face to offer; only a lighter
    // result for bold is an error.
    EXPECT_GE(weightOf(bold), weightOf(regular));
}

}  // namespace
}  // namespace cc
