/*
 * Turns slash-separated asset names into files under one root folder, and font names into faces
 * that fontconfig (or the bundled folder in the browser build) can supply. The prefix of a name
 * picks the search: pictures and animations try fixed extensions, sounds match whatever extension
 * is there, fonts go through a table of families per language, and the rest is text. Names are
 * checked by IsSafeResourcePath before they are joined to the root. Font results and reported
 * names are remembered in the object, so repeated requests neither search fonts again nor repeat a
 * report. The newest living Resources object answers for Current.
 */
#include "platform/resources.hpp"

#ifndef __EMSCRIPTEN__
#include <fontconfig/fontconfig.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/log.hpp"
#include "platform/services.hpp"

namespace cc {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImg = "img/";
constexpr std::string_view kAnimation = "animation/";
constexpr std::string_view kFonts = "Fonts/";
constexpr std::string_view kSounds = "sounds/";
constexpr const char* kFallbackFamily = "DejaVu Sans";

// The order of the families is the order of preference. The list must not be empty, because
// FindFont takes its front as the preferred face.
struct FontChoice {
    std::string_view language;
    std::vector<const char*> families;
    // For a language in a script of its own: its fontconfig tag, which every label's face
    // must cover on a device in that language.
    const char* script = "";
};

// The table below copies these two lists when it is first used, so FontTable must not be called
// from the static initialisation of another source file, where they may still be empty.
const std::vector<const char*> kRoundedLatin = {"Comfortaa", "Quicksand", kFallbackFamily};
const std::vector<const char*> kPlain = {kFallbackFamily};

// Languages by the platform's names; every one not listed with its own faces is written in
// the Latin alphabet or falls back to the plain face.
const std::vector<FontChoice>& FontTable() {
    // Built once and never changed, so pointers to its entries stay valid; FindFont relies on that
    // when it compares two entries by address.
    static const std::vector<FontChoice> table = {
        {"Korean", {"NanumSquareRound", "NanumGothic", "Noto Sans CJK KR", kFallbackFamily}, "ko"},
        {"Japanese", {"Noto Sans CJK JP", kFallbackFamily}, "ja"},
        {"Chinese", {"Noto Sans CJK SC", kFallbackFamily}, "zh-cn"},
        {"ChineseSimplified", {"Noto Sans CJK SC", kFallbackFamily}, "zh-cn"},
        {"ChineseTraditional", {"Noto Sans CJK TC", kFallbackFamily}, "zh-tw"},
        {"Arabic", kPlain},
        {"Belarusian", kPlain},
        {"Bulgarian", kPlain},
        {"Greek", kPlain},
        {"Hebrew", kPlain},
        {"Russian", kPlain},
        {"Thai", kPlain},
        {"Ukrainian", kPlain},
        {"Afrikaans", kRoundedLatin},
        {"Basque", kRoundedLatin},
        {"Catalan", kRoundedLatin},
        {"Czech", kRoundedLatin},
        {"Danish", kRoundedLatin},
        {"Dutch", kRoundedLatin},
        {"English", kRoundedLatin},
        {"Estonian", kRoundedLatin},
        {"Faroese", kRoundedLatin},
        {"Finnish", kRoundedLatin},
        {"French", kRoundedLatin},
        {"German", kRoundedLatin},
        {"Hungarian", kRoundedLatin},
        {"Icelandic", kRoundedLatin},
        {"Indonesian", kRoundedLatin},
        {"Italian", kRoundedLatin},
        {"Latvian", kRoundedLatin},
        {"Lithuanian", kRoundedLatin},
        {"Norwegian", kRoundedLatin},
        {"Polish", kRoundedLatin},
        {"Portuguese", kRoundedLatin},
        {"Romanian", kRoundedLatin},
        {"SerboCroatian", kRoundedLatin},
        {"Slovak", kRoundedLatin},
        {"Slovenian", kRoundedLatin},
        {"Spanish", kRoundedLatin},
        {"Swedish", kRoundedLatin},
        {"Turkish", kRoundedLatin},
        {"Vietnamese", kRoundedLatin},
        {"Unknown", kRoundedLatin},
    };
    return table;
}

// The match is exact, including case; null means the language is not listed, and callers then use
// the plain list.
const FontChoice* FindChoice(std::string_view language) {
    const auto& table = FontTable();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const FontChoice& c) { return c.language == language; });
    return found == table.end() ? nullptr : &*found;
}

// The language the player reads: the device's, or English without a running application.
std::string DeviceLanguage() {
    const Services* services = Services::CurrentOrNull();
    return services != nullptr ? services->device.SystemLanguage() : "English";
}

// A shared face name ("Chinese") stands for the device's own variant of it
// ("ChineseTraditional") when the device speaks one.
const FontChoice* ChoiceFor(std::string_view language, const std::string& device) {
    // On a "ChineseTraditional" device "Chinese" gets the list starting with Noto Sans CJK TC; on
    // a "Korean" device it keeps its own entry. A device name that merely extends the language but
    // is not listed also ends at the language's own entry.
    if (device != language && device.starts_with(language)) {
        if (const FontChoice* regional = FindChoice(device)) {
            return regional;
        }
    }
    return FindChoice(language);
}

#ifdef __EMSCRIPTEN__
// The browser build bundles its faces in one folder as "<family>.ttf" and "<family> Bold.ttf",
// each in the scripts it is named for.
std::optional<FontFace> QueryFamily(const char* family, bool bold, const std::string& languageTag) {
    (void)languageTag;
    const fs::path folder = "/fonts";
    // A bold request tries the bold files first and then settles for the regular ones, so a family
    // without a bold file still gives a face.
    for (const bool boldFile : {bold, false}) {
        for (const char* ext : {".ttf", ".otf"}) {
            fs::path file = folder / (std::string(family) + (boldFile ? " Bold" : "") + ext);
            std::error_code ec;
            if (fs::is_regular_file(file, ec)) {
                return FontFace{std::move(file), 0};
            }
        }
    }
    return std::nullopt;
}
#else
// Fontconfig keeps its configuration and caches until FcFini; releasing them at exit keeps
// the leak checker quiet.
class FontconfigSession {
public:
    FontconfigSession() : ready_(FcInit() == FcTrue) {}
    ~FontconfigSession() {
        if (ready_) {
            FcFini();
        }
    }
    FontconfigSession(const FontconfigSession&) = delete;
    FontconfigSession& operator=(const FontconfigSession&) = delete;
    bool Ready() const { return ready_; }

private:
    bool ready_;
};

// The local static starts fontconfig at the first font query and keeps that one session until
// exit; if the start failed, every later query fails at once without another try.
bool FontconfigReady() {
    static const FontconfigSession session;
    return session.Ready();
}

// `languageTag` empty: any face of the family; else only faces that cover that language.
std::optional<FontFace> QueryFamily(const char* family, bool bold, const std::string& languageTag) {
    if (!FontconfigReady()) {
        return std::nullopt;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    if (!languageTag.empty()) {
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(languageTag.c_str()));
    }
    // Only the properties named here are filled in for the listed fonts, so one read in the loop
    // below has to be in this set.
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (set == nullptr) {
        return std::nullopt;
    }
    // The lowest score wins: distance from the wanted weight, plus 1000 for a slanted face. With
    // fontconfig's regular at 80 and bold at 200, a bold request scores an upright regular face
    // 120 and a bold italic one 1000, so being upright counts for more than being bold.
    const int wantedWeight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    std::optional<FontFace> best;
    int bestScore = 0;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) {
            continue;
        }
        // These values stand when a font does not give the property as a plain integer, so such a
        // font counts as the first face in its file, regular and upright.
        int index = 0;
        int weight = FC_WEIGHT_REGULAR;
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &slant);
        const int score = std::abs(weight - wantedWeight) + (slant == FC_SLANT_ROMAN ? 0 : 1000);
        if (!best || score < bestScore) {
            // The string belongs to the font set, so the path copies it before the set is
            // destroyed below. Between equal scores the face listed first stays.
            best = FontFace{fs::path(reinterpret_cast<const char*>(file)), index};
            bestScore = score;
        }
    }
    FcFontSetDestroy(set);
    return best;
}
#endif

// With the error code overload a failed lookup, such as a folder that may not be read, counts as
// no file instead of throwing.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Living objects in the order they were made, the newest last. The list has no lock, so no object
// may be made or destroyed while another thread uses it.
std::vector<Resources*>& LiveResources() {
    static std::vector<Resources*> live;
    return live;
}

}  // namespace

// Accepts relative names whose parts are all real names, so that joining one to the root cannot
// climb out through ".."; a leading slash is refused because joining an absolute path would
// replace the root altogether.
bool IsSafeResourcePath(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    for (const char c : path) {
        // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
        // UTF-8 names would be refused as control characters.
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    size_t start = 0;
    // The comparison includes the end so that a trailing slash is caught: for "img/" the second
    // round starts at 4, the length, finds an empty part and refuses the name.
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

Resources::Resources(fs::path assetsRoot) : root_(std::move(assetsRoot)) {
    LiveResources().push_back(this);
}

// Objects may go in any order; taking out one that is not the newest leaves Current unchanged.
Resources::~Resources() {
    auto& live = LiveResources();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

fs::path Resources::FindAssetsRoot() {
    std::error_code ec;
    // Where this link cannot be read, the empty folder passed on skips the search beside the
    // program and leads straight to the default root.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return FindAssetsRoot(ec ? fs::path() : exe.parent_path());
}

// For a program in /opt/x/bin the "assets" folder there is tried first, then the one under
// /opt/x/share, with the ".." folded away. The default at the end is returned without checking
// that it exists.
fs::path Resources::FindAssetsRoot(const fs::path& exeDir) {
    if (!exeDir.empty()) {
        for (const fs::path& candidate :
             {exeDir / "assets", exeDir / ".." / "share" / "catcrowd" / "assets"}) {
            if (IsDirectory(candidate)) {
                return candidate.lexically_normal();
            }
        }
    }
#ifdef CATCROWD_SOURCE_ASSETS
    return fs::path(CATCROWD_SOURCE_ASSETS);
#else
    return fs::path("assets");
#endif
}

// The fallback registers itself in its constructor, so later calls find it in the list like any
// other object, and one made afterwards takes precedence while it lives. The reference is good
// only as long as the object behind it.
Resources& Resources::Current() {
    if (LiveResources().empty()) {
        static Resources fallback(FindAssetsRoot());
        return fallback;
    }
    return *LiveResources().back();
}

// Only Exists asks this check, and it passes the full name with its "sounds/" prefix.
void Resources::SetSoundCheck(std::function<bool(const std::string&)> check) {
    soundCheck_ = std::move(check);
}

std::optional<fs::path> Resources::FirstFile(const fs::path& base,
                                             std::initializer_list<const char*> exts) const {
    for (const char* ext : exts) {
        fs::path candidate = base;
        // Appends to the name itself instead of replacing an extension, so "a.b" becomes "a.b.svg"
        // and keeps its dot. The order of the extensions decides when several files exist.
        candidate += ext;
        if (IsFile(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// A bare name such as "menu" is looked up as lang/menu.json first, then as menu, menu.json and
// menu.txt under the root; a name with a slash skips the lang folder. The empty extension lets
// callers give the full file name.
std::optional<fs::path> Resources::LocateText(std::string_view path) const {
    if (path.find('/') == std::string_view::npos) {
        if (auto lang = FirstFile(root_ / "lang" / path, {".json"})) {
            return lang;
        }
    }
    return FirstFile(root_ / path, {"", ".json", ".txt"});
}

std::optional<fs::path> Resources::LocateSound(std::string_view name) const {
    const fs::path base = root_ / "sounds" / name;
    const fs::path dir = base.parent_path();
    if (!IsDirectory(dir)) {
        return std::nullopt;
    }
    std::vector<fs::path> matches;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        // For "ui/click" this accepts click with any extension in sounds/ui. The stem drops only
        // the last extension, so click.alt.ogg does not match, and a name given with its extension
        // finds nothing.
        if (entry.is_regular_file(ec) && entry.path().stem() == base.filename()) {
            matches.push_back(entry.path());
        }
    }
    if (matches.empty()) {
        return std::nullopt;
    }
    // Directories are listed in no fixed order; taking the smallest path gives the same file on
    // each run when one sound has several formats.
    return *std::min_element(matches.begin(), matches.end());
}

// Does not check the name itself, so callers run IsSafeResourcePath first. The picture and
// animation prefixes double as folder names under the root and stay in the path.
std::optional<fs::path> Resources::Locate(std::string_view path) const {
    if (path.starts_with(kImg)) {
        return FirstFile(root_ / path, {".svg", ".png"});
    }
    if (path.starts_with(kAnimation)) {
        return FirstFile(root_ / path, {".json"});
    }
    if (path.starts_with(kSounds)) {
        return LocateSound(path.substr(kSounds.size()));
    }
    return LocateText(path);
}

bool Resources::Exists(const std::string& path) const {
    if (!IsSafeResourcePath(path)) {
        return false;
    }
    if (path.starts_with(kFonts)) {
        const std::string_view language = std::string_view(path).substr(kFonts.size());
        // Only listed languages count here, although Font still serves an unlisted one with a
        // plain face.
        return FindChoice(language) != nullptr && FindFont(language, false).has_value();
    }
    // A refusal by the check is not final: the search for a file below still decides.
    if (path.starts_with(kSounds) && soundCheck_ && soundCheck_(path)) {
        return true;
    }
    return Locate(path).has_value();
}

// Remembers the name alone, not the reason, so the first reason reported for a name is the only
// one logged.
void Resources::ReportMissing(const std::string& path, std::string_view why) const {
    if (reported_.insert(path).second) {
        LogLine("resources: " + std::string(why) + " \"" + path + "\"");
    }
}

std::optional<std::string> Resources::ReadText(const std::string& path) const {
    if (!IsSafeResourcePath(path)) {
        ReportMissing(path, "refused path");
        return std::nullopt;
    }
    const auto file = LocateText(path);
    if (!file) {
        ReportMissing(path);
        return std::nullopt;
    }
    std::ifstream in(*file, std::ios::binary);
    if (!in.is_open()) {
        ReportMissing(path, "unreadable");
        return std::nullopt;
    }
    // An empty file gives an empty string, which callers can tell from the nullopt of a failure.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty path stands for failure, after a report. For sounds the answer comes from files alone,
// so a name that only the sound check knows exists but has no path here.
fs::path Resources::LocateKind(const std::string& path, std::string_view prefix,
                               std::string_view what) const {
    if (!path.starts_with(prefix) || !IsSafeResourcePath(path)) {
        ReportMissing(path, what);
        return {};
    }
    const auto file = Locate(path);
    if (!file) {
        ReportMissing(path);
        return {};
    }
    return *file;
}

fs::path Resources::SpritePath(const std::string& path) const {
    return LocateKind(path, kImg, "not a sprite path");
}

fs::path Resources::AnimationPath(const std::string& path) const {
    return LocateKind(path, kAnimation, "not an animation path");
}

fs::path Resources::SoundFile(const std::string& path) const {
    return LocateKind(path, kSounds, "not a sound path");
}

// On a device in a script of its own: the first family of the name's own list that covers the
// device's language, else the first of the device language's list; elsewhere, and when none
// covers it, the first of the name's own list. Any face but the first preferred one is logged.
std::optional<FontFace> Resources::FindFont(std::string_view language, bool bold) const {
    const std::string device = DeviceLanguage();
    // The device language is part of the key, so a change of it while running leads to a new
    // search instead of an old face.
    const auto key = std::make_tuple(std::string(language), bold, device);
    // The test is on the entry, not its value: a search that found nothing is remembered too and
    // is not run again.
    if (const auto cached = fonts_.find(key); cached != fonts_.end()) {
        return cached->second;
    }
    const FontChoice* choice = ChoiceFor(language, device);
    const FontChoice* deviceChoice = FindChoice(device);
    const std::vector<const char*>& own = choice != nullptr ? choice->families : kPlain;
    const std::string tag = deviceChoice != nullptr ? deviceChoice->script : "";
    struct Attempt {
        const std::vector<const char*>* families;
        std::string tag;
    };
    // For "English" on a "Korean" device the rounds are Comfortaa, Quicksand and DejaVu Sans
    // covering "ko", then the Korean list covering "ko", then the English list with no such
    // demand. Without a script tag the first round is the only one.
    std::vector<Attempt> attempts = {{&own, tag}};
    if (!tag.empty()) {
        if (deviceChoice != nullptr && deviceChoice != choice) {
            attempts.push_back({&deviceChoice->families, tag});
        }
        attempts.push_back({&own, ""});
    }
    std::optional<FontFace> face;
    const char* used = nullptr;
    for (const Attempt& attempt : attempts) {
        for (const char* family : *attempt.families) {
            face = QueryFamily(family, bold, attempt.tag);
            if (face) {
                used = family;
                break;
            }
        }
        if (face) {
            break;
        }
    }
    // Compares the text of the names, not the pointers. Since the result is cached just below, the
    // line is logged once for each language, weight and device language.
    if (face && std::string_view(used) != own.front()) {
        LogLine("resources: \"" + std::string(kFonts) + std::string(language) + "\" uses " + used +
                (bold ? " bold" : "") + " for " + device + ": no " + own.front() +
                " face covers it");
    }
    fonts_[key] = face;
    return face;
}

// The part after the prefix is only compared with the table and never becomes a file path, so it
// needs no path check. An unlisted language is reported but still served from the plain list.
FontFace Resources::Font(const std::string& path, bool bold) const {
    if (!path.starts_with(kFonts)) {
        ReportMissing(path, "not a font path");
        return {};
    }
    const std::string_view language = std::string_view(path).substr(kFonts.size());
    if (FindChoice(language) == nullptr) {
        ReportMissing(path, "unknown font, the plain face is used for");
    }
    const auto face = FindFont(language, bold);
    if (!face) {
        ReportMissing(path, "no font file found for");
        return {};
    }
    return *face;
}

fs::path Resources::FontFile(const std::string& path) const {
    return Font(path).file;
}

bool ResourceExists(const std::string& path) {
    return Resources::Current().Exists(path);
}

}  // namespace cc
