/*
 * Checks the language files in three layers. The first reads the JSON directly and compares keys,
 * placeholders and scripts, and scans the game's sources for the keys they look up. The second
 * opens the font faces and asks for a glyph for each character. The third boots a world under each
 * device locale, plays to the home screen, the game-over panel and the story, and walks the active
 * labels with the engine's own text measurement. The UTF-8 helpers near the top serve all three.
 */
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device_locales.hpp"
#include "game_world.hpp"
#include "platform/renderer.hpp"
#include "platform/resources.hpp"
#include "platform/services.hpp"
#include "root/stage_table.hpp"
#include "story/story_book.hpp"

// The shipped language files: each one complete and in its own script; every text shown in a
// face that has its glyphs; the home screen and the game-over panel of a device in each language
// with every text whole inside its label.

namespace cc {
namespace {

namespace fs = std::filesystem;

// The build defines this macro as the path of the asset folder in the source tree, so the tests
// read the files there and not a copy.
const fs::path kAssets{CATCROWD_SOURCE_ASSETS};
const char* const kTranslations[] = {"Korean", "Japanese", "ChineseSimplified",
                                     "ChineseTraditional"};

using Items = std::vector<std::pair<std::string, std::string>>;

// Keeps the items as a list in file order, repeats included, so that callers can detect a repeated
// key. Malformed JSON or an item without key or value throws.
Items ReadItems(const std::string& language) {
    std::ifstream in(kAssets / "lang" / (language + ".json"), std::ios::binary);
    const nlohmann::json file = nlohmann::json::parse(in);
    Items items;
    for (const nlohmann::json& item : file.at("items")) {
        items.emplace_back(item.at("key").get<std::string>(), item.at("value").get<std::string>());
    }
    return items;
}

// A map keeps the first of two equal keys, so a table smaller than its list means that a key is
// repeated.
std::map<std::string, std::string> Table(const Items& items) {
    return {items.begin(), items.end()};
}

// Collects numbered slots and markup tags: "<b>{0}</b> {1}" yields <b>, {0}, </b> and {1}. A
// multiset ignores order, which a translation may change, but still counts repeats, so a dropped
// second {0} is noticed.
std::multiset<std::string> Placeholders(const std::string& value) {
    static const std::regex placeholder(R"(\{\d+\}|<[^<>]*>)");
    std::multiset<std::string> found;
    for (auto it = std::sregex_iterator(value.begin(), value.end(), placeholder);
         it != std::sregex_iterator(); ++it) {
        found.insert(it->str());
    }
    return found;
}

// Decodes UTF-8 into code points. The lead byte tells how many bytes follow, and each of those
// adds six bits. For E7 8C AB, two follow: the lead gives 7, then 7 and 0x0C make 0x1CC, and
// adding 0x2B makes 0x732B.
std::u32string CodePoints(const std::string& utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        // The mask drops the length marker from the lead byte: 0x1F with one byte to follow, 0x0F
        // with two, 0x07 with three.
        char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
        // The second condition stops at the end of the string if the last character is cut short.
        for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

bool InRange(const char32_t c, const char32_t low, const char32_t high) {
    return c >= low && c <= high;
}
// Covers the composed syllables; single jamo letters do not count.
bool IsHangul(const char32_t c) {
    return InRange(c, 0xAC00, 0xD7A3);
}
// One range spans both hiragana and katakana.
bool IsKana(const char32_t c) {
    return InRange(c, 0x3041, 0x30FF);
}
bool IsHan(const char32_t c) {
    return InRange(c, 0x4E00, 0x9FFF);
}

TEST(LanguageFilesTest, EveryFileHasExactlyTheEnglishKeysWithTheirPlaceholders) {
    const Items english = ReadItems("English");
    const std::map<std::string, std::string> englishTable = Table(english);
    // English is the reference for the other files, so a repeat here stops the test before
    // anything is compared with it.
    ASSERT_EQ(englishTable.size(), english.size()) << "English repeats a key";
    for (const char* language : kTranslations) {
        SCOPED_TRACE(language);
        Items items;
        ASSERT_NO_THROW(items = ReadItems(language));
        const std::map<std::string, std::string> table = Table(items);
        EXPECT_EQ(table.size(), items.size()) << "a key is repeated";
        for (const auto& [key, value] : englishTable) {
            const auto found = table.find(key);
            if (found == table.end()) {
                ADD_FAILURE() << "missing " << key;
                // Goes on to the next key, so one run lists all the missing ones.
                continue;
            }
            EXPECT_FALSE(found->second.empty()) << key;
            EXPECT_EQ(Placeholders(found->second), Placeholders(value)) << key;
        }
        // The loop above finds keys the translation lacks; this one finds keys that English does
        // not have.
        for (const auto& [key, value] : table) {
            EXPECT_TRUE(englishTable.count(key) == 1) << "extra " << key;
        }
    }
}

// Nothing is left in English, cats' speech included: every text holds letters of its script.
TEST(LanguageFilesTest, EveryTextIsWrittenInItsLanguagesScript) {
    // One letter of the script is enough, so a text may still mix in Latin names, digits or
    // placeholders. Japanese accepts kana or Han, since a short text can be written in Han
    // characters alone.
    const struct {
        const char* language;
        bool (*letter)(char32_t);
    } cases[] = {
        {"Korean", IsHangul},
        {"Japanese", [](const char32_t c) { return IsKana(c) || IsHan(c); }},
        {"ChineseSimplified", IsHan},
        {"ChineseTraditional", IsHan},
    };
    for (const auto& c : cases) {
        for (const auto& [key, value] : ReadItems(c.language)) {
            const std::u32string text = CodePoints(value);
            EXPECT_TRUE(std::any_of(text.begin(), text.end(), c.letter))
                << c.language << " " << key << ": " << value;
        }
    }
}

// Characters that exist in one form of Chinese only, common in the game's texts.
TEST(LanguageFilesTest, EachChineseFileKeepsToItsOwnCharacters) {
    // The two lists hold the same characters in their traditional and simplified forms. Each file
    // is searched for the forms of the other, so a text pasted from the wrong file is caught at
    // its first listed character.
    const struct {
        const char* language;
        const char* foreign;
    } cases[] = {
        {"ChineseSimplified", "們這貓來時關過個選單設開戲嗎記錄說劃誰頭歡樂見覺"},
        {"ChineseTraditional", "们这猫来时关过个选单设开戏吗记录说划谁头欢乐见觉"},
    };
    for (const auto& c : cases) {
        const std::u32string foreign = CodePoints(c.foreign);
        for (const auto& [key, value] : ReadItems(c.language)) {
            for (const char32_t ch : CodePoints(value)) {
                EXPECT_EQ(foreign.find(ch), std::u32string::npos)
                    << c.language << " " << key << ": " << value;
            }
        }
    }
}

// The parent of the asset folder, where the source folders are looked for.
std::string SourceRoot() {
    return (kAssets / "..").lexically_normal().string();
}

// The keys the game code looks up with literals: Localized("key"), Localized(on ? "a" : "b").
std::set<std::string> LiteralKeysInCode() {
    // Group 2 takes a lone key or the second branch of a choice, and group 1 the first branch:
    // Localized(on ? "a" : "b") gives a and b. The condition may hold no quote, bracket or
    // semicolon, which keeps a match inside one call. The raw string needs its own delimiter
    // because the pattern itself contains a bracket followed by a quote.
    static const std::regex literal(
        R"re(Localized\((?:[^;()"]*\?\s*"([^"]+)"\s*:\s*)?\s*"([^"]+)"\s*\))re");
    std::set<std::string> keys;
    for (const char* folder : {"core", "economy", "flow", "home", "story", "tutorial", "media"}) {
        const fs::path dir = fs::path(SourceRoot()) / folder;
        if (!fs::is_directory(dir)) {
            continue;
        }
        // Looks at the .cpp files directly in the folder; subfolders are not entered.
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() != ".cpp") {
                continue;
            }
            // Read whole and not line by line, so a call broken over two lines still matches.
            std::ifstream in(entry.path());
            const std::string text{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
            for (auto it = std::sregex_iterator(text.begin(), text.end(), literal);
                 it != std::sregex_iterator(); ++it) {
                for (const int group : {1, 2}) {
                    // Group 1 is unmatched for a call with a lone key and would otherwise add an
                    // empty string.
                    if ((*it)[group].matched) {
                        keys.insert((*it)[group].str());
                    }
                }
            }
        }
    }
    return keys;
}

// The keys the game code builds from stage names and numbers.
std::set<std::string> BuiltKeys() {
    std::set<std::string> keys;
    for (const StageInfo& info : kStages) {
        const std::string stage(info.name);
        for (const char* prefix :
             {"title_", "cat_name_", "pause_", "pause_translated_", "chat_cat_inbattle_",
              "chat_cat_inbattle_translated_", "chat_inbattle_"}) {
            keys.insert(prefix + stage);
        }
        // Expected for every stage in the table, while the numbered tutorial lines below depend on
        // hasTutorial.
        keys.insert(stage + "Tuto");
        if (info.hasTutorial) {
            // Four steps, 0 to 3, each with a second text for the wrong choice, so such a stage
            // adds eight keys.
            for (int n = 0; n <= 3; ++n) {
                keys.insert(stage + "Tutorial" + std::to_string(n));
                keys.insert(stage + "Tutorial" + std::to_string(n) + "Wrong");
            }
        }
    }
    for (const char* key :
         {"chat_cat_inbattle_catGOD", "chat_cat_inbattle_translated_catGOD", "cat_name_catGOD",
          "chat_inbattle_catGOD", "replay", "gotoplay", "adsskipped", "adsfailed"}) {
        keys.insert(key);
    }
    for (int n = 1; n <= 3; ++n) {
        keys.insert("tutorial_step_" + std::to_string(n));
    }
    // Scores up to 45 share a speech line and a milestone every three; 46 to 50 have their own.
    for (int score = 0; score <= 50; ++score) {
        // Integer division groups the scores: 42, 43 and 44 all give 14, 45 gives 15, and 46 gives
        // 46. The set absorbs the repeats, leaving 21 different numbers.
        const std::string n = std::to_string(score <= 45 ? score / 3 : score);
        keys.insert("gameOver_chat_" + n);
        keys.insert("gameOver_chat_translated_" + n);
        keys.insert("levelInfoName" + n);
    }
    return keys;
}

TEST(LanguageFilesTest, EveryKeyTheCodeLooksUpIsInEnglish) {
    const std::map<std::string, std::string> english = Table(ReadItems("English"));
    const std::set<std::string> literal = LiteralKeysInCode();
    // Without this floor, a wrong source path would yield an empty set and the loop below would
    // pass having checked nothing.
    EXPECT_GT(literal.size(), 15u) << "the game's sources were not found under " << SourceRoot();
    for (const std::set<std::string>& keys : {literal, BuiltKeys()}) {
        for (const std::string& key : keys) {
            EXPECT_EQ(english.count(key), 1u) << key;
        }
    }
}

// The faces that show a language: the labels' own font of the language, and the scene's default
// font, which on a device in that language must also show it.
struct LanguageFaces {
    const char* language;
    const char* labelFont;
};
// Both forms of Chinese name the same label font, so their rows differ only in the language the
// device is set to.
constexpr LanguageFaces kFaces[] = {
    {"English", "Fonts/English"},
    {"Korean", "Fonts/Korean"},
    {"Japanese", "Fonts/Japanese"},
    {"ChineseSimplified", "Fonts/Chinese"},
    {"ChineseTraditional", "Fonts/Chinese"},
};

// Opens font faces on demand and keeps them until it is destroyed, so checking thousands of texts
// opens each face once. It owns the fonts and its own TTF_Init, which is why it cannot be copied.
class FontCoverage {
public:
    FontCoverage() : ready_(TTF_Init() == 0) {}
    ~FontCoverage() {
        // The fonts are closed before TTF_Quit, because a font must not be closed after the
        // library has shut down. TTF_Quit is called only if the matching TTF_Init succeeded.
        for (auto& [key, font] : fonts_) {
            if (font != nullptr) {
                TTF_CloseFont(font);
            }
        }
        if (ready_) {
            TTF_Quit();
        }
    }
    FontCoverage(const FontCoverage&) = delete;
    FontCoverage& operator=(const FontCoverage&) = delete;

    // The characters of the text that the face does not have; spaces and controls aside.
    std::u32string Missing(const FontFace& face, const std::string& text) {
        TTF_Font* font = Open(face);
        std::u32string missing;
        for (const char32_t c : CodePoints(text)) {
            // A face that could not be opened counts as lacking every visible character, so it
            // shows up as a failure and is not passed over.
            if (c > 0x20 && (font == nullptr || TTF_GlyphIsProvided32(font, c) == 0)) {
                missing.push_back(c);
            }
        }
        return missing;
    }

private:
    TTF_Font* Open(const FontFace& face) {
        // The index is part of the key because one font file can hold several faces.
        const std::string key = face.file.string() + "#" + std::to_string(face.index);
        auto found = fonts_.find(key);
        if (found == fonts_.end()) {
            // A null result is stored too, so a face that fails is not opened again for each text.
            // The size of 24 has no bearing on which glyphs a face has.
            TTF_Font* font =
                face.Empty() ? nullptr : TTF_OpenFontIndex(face.file.c_str(), 24, face.index);
            found = fonts_.emplace(key, font).first;
        }
        return found->second;
    }

    bool ready_;
    std::map<std::string, TTF_Font*> fonts_;
};

// Turns the missing characters back into readable text for the failure messages. 0xAC00 takes the
// last branch and becomes EA B0 80.
std::string Utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

TEST(LanguageFontsTest, EveryCharacterOfEachFileHasAGlyphInTheFacesThatShowIt) {
    FontCoverage coverage;
    for (const LanguageFaces& faces : kFaces) {
        Services services(DeviceMode::Headless);
        // Set before any face is asked for, so that the lookup runs as on a device in this
        // language.
        services.device.SetLanguageOverride(faces.language);
        const Resources resources(kAssets);
        // For English both paths are the same, so its faces are simply checked twice.
        for (const char* path : {faces.labelFont, "Fonts/English"}) {
            for (const bool bold : {false, true}) {
                const FontFace face = resources.Font(path, bold);
                // Stops the test here, since with no face every text of the file would fail in
                // turn.
                ASSERT_FALSE(face.Empty()) << faces.language << " " << path;
                for (const auto& [key, value] : ReadItems(faces.language)) {
                    const std::u32string missing = coverage.Missing(face, value);
                    EXPECT_TRUE(missing.empty())
                        << faces.language << " " << path << (bold ? " bold " : " ") << key << " in "
                        << face.file << ": no glyph for \"" << Utf8(missing) << "\"";
                }
            }
        }
    }
}

// ---- the screens ----

using test::DeviceLocale;
using test::kLocales;
using test::LocaleVariable;

// Scripts that break between any two characters, so that only a word of other scripts can be
// wider than its label.
bool BreaksAnywhere(const char32_t c) {
    // From first to last: Hangul jamo, the span from CJK radicals through kana to the main Han
    // block, Hangul syllables, compatibility ideographs, and full-width forms.
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

std::vector<std::string> Words(const std::string& text) {
    // Starts with one empty word so that back() is valid from the first byte. Two separators in a
    // row leave an empty word between them, which the caller skips. Splitting by bytes works
    // because the bytes of a longer UTF-8 character are all 0x80 or above.
    std::vector<std::string> words(1);
    for (const char c : text) {
        if (c == ' ' || c == '\n') {
            words.emplace_back();
        } else {
            words.back() += c;
        }
    }
    return words;
}

// Measures with the engine's own text layout, in an offscreen software renderer.
class LabelInspector {
public:
    LabelInspector() = default;
    LabelInspector(const LabelInspector&) = delete;
    LabelInspector& operator=(const LabelInspector&) = delete;

    // Every shown label of every loaded scene; a failure names the label and what is wrong.
    int Inspect(const Engine& engine, const std::string& screen) {
        // The count is returned so that a test can demand a minimum; a screen that shows no labels
        // would otherwise pass.
        int labels = 0;
        for (const auto& scene : engine.Scenes()) {
            for (const auto& root : scene->Roots()) {
                Walk(*root, screen, labels);
            }
        }
        return labels;
    }

    Vec2 Measure(const TextLabel& label) { return offscreen_.Get().MeasureText(label, 0.0f); }

private:
    void Walk(const SceneObject& o, const std::string& screen, int& labels) {
        // Ends the walk for this whole branch, since nothing below an inactive object is shown.
        if (!o.ActiveInHierarchy()) {
            return;
        }
        const TextLabel* label = o.Get<TextLabel>();
        if (label != nullptr && label->enabled && !label->text.empty()) {
            ++labels;
            Check(o, *label, screen + " " + o.PathName() + " \"" + label->text + "\"");
        }
        for (const auto& child : o.Children()) {
            Walk(*child, screen, labels);
        }
    }

    void Check(const SceneObject& o, const TextLabel& label, const std::string& what) {
        // The missing-text message is itself valid text with glyphs and a size, so no later check
        // would notice it.
        EXPECT_EQ(label.text.find("Localized text not found"), std::string::npos) << what;
        const FontFace face = Resources::Current().Font(label.font, label.bold);
        const std::u32string missing = coverage_.Missing(face, label.text);
        EXPECT_TRUE(missing.empty())
            << what << " in " << face.file << ": no glyph for \"" << Utf8(missing) << "\"";
        const Vec2 rect = o.Size();
        if (!(rect.x > 0.0f)) {
            return;  // sized to its text
        }
        for (const std::string& word : Words(label.text)) {
            const std::u32string points = CodePoints(word);
            // One character that allows a break is enough to skip the word, as the layout can then
            // split it.
            if (word.empty() || std::any_of(points.begin(), points.end(), BreaksAnywhere)) {
                continue;
            }
            // A copy keeps the font, size and style of the label, so just the text differs in what
            // is measured. The extra unit on the limit absorbs rounding.
            TextLabel alone = label;
            alone.text = word;
            EXPECT_LE(offscreen_.Get().MeasureText(alone, 0.0f).x, rect.x + 1.0f)
                << what << ": \"" << word << "\" is wider than its label";
        }
        TextLabel line = label;
        line.text = "A";
        // The height of a single line sets the least that is allowed. If the rect is 30 high and a
        // line measures 36, the limit is 37: one line passes, while two lines at 72 fail.
        const float oneLine = offscreen_.Get().MeasureText(line, 0.0f).y;
        // A label always holds one line, even one drawn taller than its rect.
        EXPECT_LE(offscreen_.Get().MeasureText(label, rect.x).y, std::max(rect.y, oneLine) + 1.0f)
            << what << ": more lines than its label holds (" << rect.x << " x " << rect.y << ")";
    }

    test::OffscreenRenderer offscreen_;
    FontCoverage coverage_;
};

// As the window does, for as long as it lives: labels sized to their text get the real glyphs'
// size.
class MeasuredBy {
public:
    // The measurer is shared by all labels and holds a reference to the inspector, so the
    // inspector has to outlive this object. Declaring it first in the test ensures that.
    explicit MeasuredBy(LabelInspector& inspector) {
        TextLabel::SetMeasurer(
            [&inspector](const TextLabel& label) { return inspector.Measure(label); });
    }
    // Puts back the empty measurer, on which the test of estimated widths relies.
    ~MeasuredBy() { TextLabel::SetMeasurer({}); }
    MeasuredBy(const MeasuredBy&) = delete;
    MeasuredBy& operator=(const MeasuredBy&) = delete;
};

TEST(LanguageScreensTest, WithoutAMeasurerWideGlyphsAreEstimatedAWholeEmEach) {
    const struct {
        const char* text;
        float ems;
    } cases[] = {
        {"Cat", 3 * 0.55f}, {"고양이", 3.0f}, {"ネコ！", 3.0f}, {"猫咪 a", 2 * 1.0f + 2 * 0.55f},
        {"ab\n猫", 1.1f},
    };
    // The estimate is 0.55 em for a narrow character, space included, and 1 em for a wide one: two
    // wide and two narrow make 3.1 em, or 124 at size 40. With a line break the widest line
    // counts, so 1.1 em beats the single wide character below it.
    for (const auto& c : cases) {
        TextLabel label;
        label.size = 40.0f;
        label.text = c.text;
        EXPECT_NEAR(label.PreferredSize().x, c.ems * 40.0f, 0.01f) << c.text;
    }
}

TEST(LanguageScreensTest, HomeAndGameOverShowEveryTextWholeInEachLanguage) {
    LabelInspector inspector;
    const MeasuredBy measured(inspector);
    for (const DeviceLocale& device : kLocales) {
        SCOPED_TRACE(device.language);
        // Has to be in place before the world is built, because booting settles the language; the
        // assertion after it confirms that the right one was taken.
        const LocaleVariable locale(device.locale);
        test::GameWorld world("Normal");
        ASSERT_EQ(world.texts->language, device.language);
        world.Run(2.0);
        EXPECT_GT(inspector.Inspect(world.engine, "home"), 5);
        EXPECT_TRUE(
            Renderer::Screenshot(world.engine, (world.dataDir / "home.png").string(), 540, 960));

        world.Boot();
        for (int level = 0; level < 3; ++level) {
            world.ClearLevel();
        }
        // Waits for the fourth level to accept taps, as a cat tapped earlier would not count.
        ASSERT_TRUE(world.RunUntil([&] { return world.LevelTakesTaps(); }));
        SceneObject* wrong = nullptr;
        // Cat returns null past the last index, which ends the search. A cat that is not the
        // answer and takes taps is needed, since tapping it is what ends the run.
        for (int i = 0; wrong == nullptr && world.Cat(i) != nullptr; ++i) {
            if (world.Cat(i) != world.Answer() && world.TakesTaps(world.Cat(i))) {
                wrong = world.Cat(i);
            }
        }
        ASSERT_NE(wrong, nullptr);
        world.Tap(wrong);
        ASSERT_TRUE(world.RunUntil([&] { return world.PanelOpened(); }, 10.0));
        // PanelOpened reports the GameOver event and not the panel's position, so three more
        // seconds let the panel come to rest before its labels are measured.
        world.Run(3.0);
        EXPECT_GT(inspector.Inspect(world.engine, "game over"), 3);
        EXPECT_TRUE(Renderer::Screenshot(world.engine, (world.dataDir / "gameover.png").string(),
                                         540, 960));
    }
}

// Each page of the intro story on a 3:4 tablet, where the captions have the least room around
// them: every text whole in its card, and each caption's lines opened up beyond the tight
// spacing of the Latin style, whatever the language.
TEST(LanguageScreensTest, TheIntroStoryShowsEveryCaptionWholeAndAiredInEachLanguage) {
    LabelInspector inspector;
    const MeasuredBy measured(inspector);
    for (const DeviceLocale& device : kLocales) {
        SCOPED_TRACE(device.language);
        const LocaleVariable locale(device.locale);
        test::GameWorld world("Normal", 720, 960);
        world.root->PlayIntroStory();
        ASSERT_TRUE(
            world.RunUntil([&] { return world.engine.FindScene("IntroStory") != nullptr; }, 2.0));
        SceneObject* canvas = world.engine.FindScene("IntroStory")->FindRoot("IntroStory");
        StoryBook* book = canvas != nullptr ? canvas->Get<StoryBook>() : nullptr;
        ASSERT_NE(book, nullptr);
        int aired = 0;
        // Held in a std::function so that the lambda can call itself by name. It counts the
        // captions active on the current page and compares their line spacing with the least that
        // CaptionSpacing asks for.
        const std::function<void(const SceneObject&)> walk = [&](const SceneObject& o) {
            const CaptionSpacing* spacing = o.Get<CaptionSpacing>();
            if (spacing != nullptr && o.ActiveInHierarchy()) {
                ++aired;
                EXPECT_GE(o.Get<TextLabel>()->lineSpacing, spacing->lineSpacing) << o.PathName();
            }
            for (const auto& child : o.Children()) {
                walk(*child);
            }
        };
        const int pages = static_cast<int>(book->pages.size());
        for (int page = 0; page < pages; ++page) {
            // NextPage may take some frames to turn the page, so the wait makes sure that the
            // labels inspected belong to this page.
            ASSERT_TRUE(world.RunUntil([&] { return book->page == page; }, 2.0));
            world.Frames(2);
            EXPECT_GE(inspector.Inspect(world.engine, "story page " + std::to_string(page)), 2);
            walk(*canvas);
            // The last page is not turned.
            if (page + 1 < pages) {
                book->NextPage();
            }
        }
        // Summed over all pages, so it fails if a caption is never shown, lacks its
        // CaptionSpacing, or is still active on a second page.
        EXPECT_EQ(aired, 6) << "the story's captions";
    }
}

}  // namespace
}  // namespace cc
