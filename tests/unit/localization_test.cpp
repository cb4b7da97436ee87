/*
 * Checks the language tables, from the choice of file on a device language through lookups and
 * labels to the English file the game ships. The fixture gives every test a temporary language
 * folder, an engine with one scene and a cleared LocalizationManager::instance, because that
 * static pointer outlives a single test. StartManager sets the device language and runs the frame
 * in which the manager loads its table, so the files have to be written before it is called. The
 * last tests need no engine and check placeholder filling and the keys of the shipped file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/game_registration.hpp"
#include "media/localization_manager.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/resources.hpp"
#include "platform/services.hpp"
#include "root/stage_table.hpp"
#include "temp_folder.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;
constexpr float kDt = 1.0f / 60.0f;
constexpr const char* kMissing = "Localized text not found";

// Counts lines and not occurrences, so a line holding the text twice adds one.
int LogLinesContaining(const std::string_view text) {
    int count = 0;
    for (const std::string& line : LogHistory()) {
        count += line.find(text) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Builds the form the manager reads, an "items" list of key and value objects. A map cannot hold a
// key twice, so the test of repeated keys writes its JSON by hand.
std::string LanguageFile(const std::map<std::string, std::string>& items) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [key, value] : items) {
        list.push_back({{"key", key}, {"value", value}});
    }
    return nlohmann::json{{"items", list}}.dump();
}

// The English table has two keys and the Korean one only "hello". A lookup of "level_count" can
// thus tell which table is loaded.
const std::string kEnglish = LanguageFile({{"level_count", "Level {0}"}, {"hello", "Hello"}});
const std::string kKorean = LanguageFile({{"hello", "Annyeong"}});

// A language folder of its own, with the resources and the device of a running game.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameBehaviours();
        // A pointer left from an earlier test would make the new manager give way to one whose
        // engine no longer exists.
        LocalizationManager::instance = nullptr;
        fs::create_directories(root / "lang");
        resources = std::make_unique<Resources>(root);
        ClearLogHistory();
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the pointer is cleared while the
        // manager it names still exists.
        LocalizationManager::instance = nullptr;
        resources.reset();
    }

    void WriteFile(const std::string& language, const std::string& content) const {
        std::ofstream(root / "lang" / (language + ".json")) << content;
    }

    // A manager on a device set to `language`, through its first frame.
    LocalizationManager& StartManager(const std::string& language) {
        // The override must be in place before the frame below, in which the manager chooses its
        // file.
        services.device.SetLanguageOverride(language);
        const auto object = SceneObject::Create("LocalizationManager");
        LocalizationManager* manager = AddBehaviour<LocalizationManager>(*object);
        engine.AddRoot(scene, object);
        engine.Frame(kDt);
        // The reference stays valid after the local handle is gone because the engine keeps the
        // object.
        return *manager;
    }

    // The order matters: `root` refers to a path inside `temp`, and `scene` is created by
    // `engine`, so each must come after what it depends on.
    test::TempFolder temp;
    const fs::path& root = temp.Path();
    std::unique_ptr<Resources> resources;
    Services services{DeviceMode::Headless};
    Engine engine;
    Scene& scene = engine.CreateScene("LoadingScene");
};

TEST_F(LocalizationTest, TheDeviceLanguageChoosesTheFileOrFallsBackToEnglish) {
    const struct {
        const char* language;
        bool english;
        // In the first German row the Korean file exists too, which shows that the fallback goes
        // to English and not to whatever file is there.
        bool korean;
        const char* hello;
        // The font follows the device language and not the file that was loaded: Japanese without
        // a file shows the English "Hello" in the Japanese font.
        const char* font;
        // One line is logged for each file that was tried and not found. German without either
        // file gives 2, its own and then English, while English gives 1 because there is nothing
        // further to fall back to.
        int cannotFind;
    } cases[] = {
        {"Korean", true, true, "Annyeong", "Fonts/Korean", 0},
        {"German", true, true, "Hello", "Fonts/English", 1},
        {"Japanese", true, false, "Hello", "Fonts/Japanese", 1},
        {"ChineseTraditional", true, false, "Hello", "Fonts/Chinese", 1},
        {"English", true, false, "Hello", "Fonts/English", 0},
        {"German", false, false, kMissing, "Fonts/English", 2},
        {"English", false, false, kMissing, "Fonts/English", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + (c.english ? "" : " without English"));
        // The folder is emptied so that a file written for an earlier row cannot answer for a
        // language that should have none.
        fs::remove_all(root / "lang");
        fs::create_directories(root / "lang");
        if (c.english) {
            WriteFile("English", kEnglish);
        }
        if (c.korean) {
            WriteFile("Korean", kKorean);
        }
        resources = std::make_unique<Resources>(root);
        // The managers of earlier rows are still in the engine, and the first one registered keeps
        // its place. Without this reset the new manager would not take over.
        LocalizationManager::instance = nullptr;
        ClearLogHistory();

        const LocalizationManager& manager = StartManager(c.language);

        EXPECT_TRUE(manager.GetIsReady());
        EXPECT_EQ(manager.language, c.language);
        EXPECT_EQ(manager._font, c.font);
        EXPECT_EQ(manager.GetLocalizedValue("hello"), c.hello);
        EXPECT_EQ(LogLinesContaining("Cannot Find Files."), c.cannotFind);
    }
}

TEST_F(LocalizationTest, AnUnusableFileIsTreatedAsAMissingOne) {
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"not JSON", "{\"items\": [ {\"key\": \"hello\", \"value\": \"Hallo\"}, "},
        {"empty", ""},
        {"no items", "{\"entries\": []}"},
        {"items not a list", "{\"items\": 5}"},
        {"a number value", "{\"items\": [{\"key\": \"hello\", \"value\": 3}]}"},
        {"no value", "{\"items\": [{\"key\": \"hello\"}]}"},
        {"an item not an object", "{\"items\": [\"hello\"]}"},
        {"a list at the top", "[1, 2]"},
    };
    // The English file stays good for all rows, and only the German one is overwritten on each
    // pass.
    WriteFile("English", kEnglish);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("German", c.content);
        LocalizationManager::instance = nullptr;
        ClearLogHistory();

        const LocalizationManager& manager = StartManager("German");

        EXPECT_TRUE(manager.GetIsReady());
        EXPECT_EQ(manager.GetLocalizedValue("hello"), "Hello");
        // Exactly the two English keys remain, so no entry from a partly read German file may be
        // left in the table.
        EXPECT_EQ(manager.localizedText.size(), 2u);
        // The library begins its exception messages with this prefix, so the log must pass on the
        // parser's own reason, also where the JSON is valid but has the wrong shape.
        EXPECT_EQ(LogLinesContaining("\"German\" is not usable: [json.exception."), 1);
        EXPECT_EQ(LogLinesContaining("Cannot Find Files."), 1);
    }
}

TEST_F(LocalizationTest, AnUnusableEnglishFileLeavesAnEmptyTableThatIsReady) {
    WriteFile("English", "{\"items\": [");
    const LocalizationManager& manager = StartManager("English");
    // There is no other language to fall back to, yet the manager still counts as ready. Loading
    // waits for that flag, so it would otherwise never show its objects.
    EXPECT_TRUE(manager.GetIsReady());
    EXPECT_TRUE(manager.localizedText.empty());
    EXPECT_EQ(manager.GetLocalizedValue("level_count"), kMissing);
}

TEST_F(LocalizationTest, ARepeatedKeyKeepsItsFirstValueAndIsLoggedOnce) {
    WriteFile("English",
              R"({"items": [{"key": "a", "value": "first"}, {"key": "b", "value": "bee"},
                            {"key": "a", "value": "second"}, {"key": "b", "value": "again"},
                            {"key": "a", "value": "third"}]})");
    const LocalizationManager& manager = StartManager("English");
    EXPECT_EQ(manager.GetLocalizedValue("a"), "first");
    EXPECT_EQ(manager.GetLocalizedValue("b"), "bee");
    // "a" is repeated twice and "b" once, which makes 3. They are summed up in one line that names
    // the first key found again, not logged one by one.
    EXPECT_EQ(LogLinesContaining("repeats keys 3 times (first \"a\")"), 1);
    EXPECT_EQ(LogLinesContaining("data loaded, dictionary contains: 2 entries"), 1);
}

TEST_F(LocalizationTest, LookupsAreExactAndALoadReplacesTheTable) {
    WriteFile("English", kEnglish);
    WriteFile("Korean", kKorean);
    LocalizationManager& manager = StartManager("English");
    EXPECT_EQ(LogLinesContaining("data loaded, dictionary contains: 2 entries"), 1);
    EXPECT_EQ(manager.GetLocalizedValue("level_count"), "Level {0}");
    // The keys differ from a real one in case or by a trailing space, are empty, or are unknown.
    // None of them is trimmed or matched loosely.
    for (const char* key : {"Level_count", "level_count ", "", "nothing"}) {
        EXPECT_EQ(manager.GetLocalizedValue(key), kMissing) << key;
    }

    manager.LoadLocalizedText("Korean");
    EXPECT_EQ(manager.GetLocalizedValue("hello"), "Annyeong");
    // The English entry is gone after the load, so a key absent from the current table is not
    // looked up in English. The fallback works for whole files only.
    EXPECT_EQ(manager.GetLocalizedValue("level_count"), kMissing);
}

TEST_F(LocalizationTest, TheFirstManagerStaysAndOutlivesItsScene) {
    WriteFile("English", kEnglish);
    LocalizationManager& first = StartManager("English");
    // The second manager finds the place taken, so the pointer keeps the first one although the
    // device language has changed.
    StartManager("Korean");
    EXPECT_EQ(LocalizationManager::instance, &first);

    engine.UnloadSceneAsync("LoadingScene");
    // The unload is asynchronous and needs frames to finish. The first manager must outlive the
    // scene it was added to, because later scenes go on using its table.
    for (int i = 0; i < 3; ++i) {
        engine.Frame(kDt);
    }
    EXPECT_EQ(LocalizationManager::instance, &first);
    EXPECT_FALSE(first.Object().IsDestroyed());
}

TEST_F(LocalizationTest, LabelsTakeTheFontSizeAndSpacingOfTheLanguage) {
    const struct {
        const char* language;
        // Only the Korean rows depend on the style: "bold" keeps the label bold, while "italic"
        // and an empty style turn it off. In the other languages the label is bold whatever the
        // style says.
        const char* fontStyle;
        // Korean leaves the label's own 99, both Chinese forms and Japanese take fontSizeTaipeiJpn
        // (30), and German and English take fontSize (40).
        float size;
        float wordSpacing;
        // Japanese changes only the line spacing, to 5. German and English change both spacings,
        // while Korean and Chinese keep what the label had.
        float lineSpacing;
        bool bold;
    } cases[] = {
        // The label starts at size 99, word spacing 1, line spacing 2.
        {"Korean", "bold", 99.0f, 1.0f, 2.0f, true},
        {"Korean", "italic", 99.0f, 1.0f, 2.0f, false},
        {"Korean", "", 99.0f, 1.0f, 2.0f, false},
        {"ChineseSimplified", "bold", 30.0f, 1.0f, 2.0f, true},
        {"ChineseTraditional", "", 30.0f, 1.0f, 2.0f, true},
        {"Japanese", "", 30.0f, 1.0f, 5.0f, true},
        {"German", "", 40.0f, -30.0f, -70.0f, true},
        {"English", "bold", 40.0f, -30.0f, -70.0f, true},
    };
    // Only the English file exists, so each language falls back to the same "Hello" and the rows
    // differ in style alone.
    WriteFile("English", kEnglish);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.fontStyle);
        LocalizationManager::instance = nullptr;
        const LocalizationManager& manager = StartManager(c.language);

        // The empty key is the second pass: font, sizes and weight are applied as usual, but the
        // label keeps the text it has in the scene.
        for (const char* key : {"hello", ""}) {
            const auto object = SceneObject::Create("Label");
            TextLabel* label = object->Add<TextLabel>();
            label->text = "scene text";
            label->size = 99.0f;
            label->wordSpacing = 1.0f;
            label->lineSpacing = 2.0f;
            // The label starts bold so that the Korean rows can show the style being switched off.
            label->bold = true;
            auto* text = AddBehaviour<LocalizedText>(*object);
            text->key = key;
            text->fontSize = 40.0f;
            text->fontSizeTaipeiJpn = 30.0f;
            text->fontStyle = c.fontStyle;
            engine.AddRoot(scene, object);
            engine.Frame(kDt);

            EXPECT_EQ(label->font, manager._font);
            EXPECT_FLOAT_EQ(label->size, c.size);
            EXPECT_FLOAT_EQ(label->wordSpacing, c.wordSpacing);
            EXPECT_FLOAT_EQ(label->lineSpacing, c.lineSpacing);
            EXPECT_EQ(label->bold, c.bold);
            EXPECT_EQ(label->text, *key != '\0' ? "Hello" : "scene text");
        }
    }
}

TEST_F(LocalizationTest, ALabelWithoutAManagerOrALabelIsLoggedAndLeftAlone) {
    const auto object = SceneObject::Create("Orphan");
    TextLabel* label = object->Add<TextLabel>();
    label->text = "scene text";
    // No manager has been started yet, and the fixture has cleared the static pointer, so this
    // label finds nothing to ask. The order of the two halves matters for that reason.
    AddBehaviour<LocalizedText>(*object)->key = "hello";
    engine.AddRoot(scene, object);
    engine.Frame(kDt);
    EXPECT_EQ(label->text, "scene text");
    EXPECT_EQ(LogLinesContaining("no localization manager"), 1);

    WriteFile("English", kEnglish);
    // With a manager present, the only thing the second object lacks is the label itself.
    StartManager("English");
    const auto bare = SceneObject::Create("NoLabel");
    AddBehaviour<LocalizedText>(*bare)->key = "hello";
    engine.AddRoot(scene, bare);
    engine.Frame(kDt);
    EXPECT_EQ(LogLinesContaining("no text label"), 1);
}

TEST_F(LocalizationTest, LoadingKeepsItsObjectsHiddenUntilTheTableIsReady) {
    WriteFile("English", kEnglish);
    const auto loading = SceneObject::Create("LocalizationLoading");
    loading->SetTag("LocalizationLoading");
    AddBehaviour<LocalizationLoading>(*loading);
    SceneObject* allObjects = engine.CreateObject("AllObjects", loading.get());
    // The group starts inactive, so the LocalizedText inside it cannot run before the table is
    // ready and write the missing-text message into the label.
    allObjects->SetActive(false);
    SceneObject* labelObject = engine.CreateObject("Title", allObjects);
    TextLabel* label = labelObject->Add<TextLabel>();
    AddBehaviour<LocalizedText>(*labelObject)->key = "hello";
    engine.AddRoot(scene, loading);

    // No manager yet, then a manager whose table is still loading.
    for (int i = 0; i < 3; ++i) {
        engine.Frame(kDt);
    }
    EXPECT_FALSE(allObjects->ActiveSelf());
    // Left inactive: the table is filled below, not by the manager's own start.
    const auto tableObject = SceneObject::Create("LocalizationManager");
    tableObject->SetActive(false);
    LocalizationManager& loadingTable = *AddBehaviour<LocalizationManager>(*tableObject);
    engine.AddRoot(scene, tableObject);
    loadingTable._font = "Fonts/English";
    // The pointer is set by hand because the manager's object is inactive and does not register
    // itself. This creates the state between a manager being there and its table being filled.
    LocalizationManager::instance = &loadingTable;
    for (int i = 0; i < 3; ++i) {
        engine.Frame(kDt);
    }
    EXPECT_FALSE(allObjects->ActiveSelf());
    EXPECT_EQ(label->text, "");

    loadingTable.LoadLocalizedText("English");
    engine.Frame(kDt);
    EXPECT_TRUE(allObjects->ActiveSelf());
    // The group became active in this frame, but its label text is set only in the next one. The
    // two frames are checked separately to fix that order.
    EXPECT_EQ(label->text, "");
    engine.Frame(kDt);
    EXPECT_EQ(label->text, "Hello");

    // Activated once: hiding it again is left to others.
    allObjects->SetActive(false);
    engine.Frame(kDt);
    EXPECT_FALSE(allObjects->ActiveSelf());
}

TEST_F(LocalizationTest, LoadingWithoutAllObjectsIsLoggedOnce) {
    WriteFile("English", kEnglish);
    const auto loading = SceneObject::Create("LocalizationLoading");
    AddBehaviour<LocalizationLoading>(*loading);
    engine.AddRoot(scene, loading);
    StartManager("English");
    // The missing child is met while the manager is already ready. Several frames run so that a
    // line logged on each of them would be counted more than once.
    for (int i = 0; i < 3; ++i) {
        engine.Frame(kDt);
    }
    EXPECT_EQ(LogLinesContaining("has no child AllObjects"), 1);
}

// Only the exact text "{0}" is replaced, as often as it occurs. "{1}" and an unclosed "{0" stay as
// they are, and the number is written without grouping, so 1000000 gives "1000000".
TEST(FormatPlaceholderTest, FillsEveryPlaceholderWithTheNumber) {
    const struct {
        const char* pattern;
        int number;
        const char* text;
    } cases[] = {
        {"Level {0}", 7, "Level 7"},
        {"{0}", -3, "-3"},
        {"{0} more to beat {0}", 12, "12 more to beat 12"},
        {"no number", 5, "no number"},
        {"{1} and {0}", 4, "{1} and 4"},
        {"{0", 4, "{0"},
        {"", 1, ""},
        {"Best: {0}!", 1000000, "Best: 1000000!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPlaceholder(c.pattern, c.number), c.text) << c.pattern;
    }
}

// Every key that the game builds, family by family.
std::vector<std::string> GameKeys() {
    std::vector<std::string> keys{"tutorial",
                                  "NormalTutorial3",
                                  "level_count",
                                  "dancetime",
                                  "gameOver_title",
                                  "levelComplete_title",
                                  "btn_pause",
                                  "levelComplete_desc",
                                  "unlock_newCat",
                                  "cat_name_11",
                                  "gameOver_newHighscore",
                                  "menu_highscore",
                                  "unlockLevel",
                                  "noti_newHighscore",
                                  "noti_highscore",
                                  "noti_newCat",
                                  "noti_mewbrook",
                                  "replay",
                                  "gotoplay",
                                  "adsskipped",
                                  "adsfailed",
                                  "accleration_desc_on",
                                  "accleration_desc_off",
                                  "btn_translate",
                                  "btn_translated",
                                  "rewardtimer",
                                  "rewardpromote",
                                  "cat_name_catGOD",
                                  "chat_cat_inbattle_catGOD",
                                  "chat_cat_inbattle_translated_catGOD"};
    // Four stages, steps 0 to 3 and a "Wrong" form of each give 32 keys, such as
    // "TwinsTutorial2Wrong". "NormalTutorial3" is also in the list above, which does no harm
    // because the keys are only looked up.
    for (const char* stage : {"Normal", "Twins", "Track", "DanceDance"}) {
        for (int n = 0; n <= 3; ++n) {
            keys.push_back(stage + std::string("Tutorial") + std::to_string(n));
            keys.push_back(stage + std::string("Tutorial") + std::to_string(n) + "Wrong");
        }
    }
    for (int n = 1; n <= 3; ++n) {
        keys.push_back("tutorial_step_" + std::to_string(n));
    }
    // The stage names come from the stage table, so a stage added there requires its seven texts
    // in the English file as well.
    for (const StageInfo& info : kStages) {
        const std::string stage(info.name);
        for (const char* prefix :
             {"pause_", "pause_translated_", "chat_cat_inbattle_", "chat_cat_inbattle_translated_",
              "chat_inbattle_", "cat_name_", "title_"}) {
            keys.push_back(prefix + stage);
        }
    }
    // The scores with a text of their own are 0 to 15 and 46 to 50. These are 21 numbers with
    // three keys each, 63 in all.
    std::vector<int> milestones;
    for (int n = 0; n <= 15; ++n) {
        milestones.push_back(n);
    }
    for (int n = 46; n <= 50; ++n) {
        milestones.push_back(n);
    }
    for (const int n : milestones) {
        keys.push_back("gameOver_chat_" + std::to_string(n));
        keys.push_back("gameOver_chat_translated_" + std::to_string(n));
        keys.push_back("levelInfoName" + std::to_string(n));
    }
    return keys;
}

TEST(EnglishFileTest, HoldsEveryKeyOnceWithANonEmptyText) {
    const Resources shipped{fs::path(CATCROWD_SOURCE_ASSETS)};
    const std::optional<std::string> text = shipped.ReadText("English");
    ASSERT_TRUE(text.has_value());
    // The file is parsed directly and not through the manager, which would keep the first value of
    // a repeated key and merely log the rest.
    const nlohmann::json file = nlohmann::json::parse(*text);
    std::map<std::string, std::string> values;
    for (const auto& item : file.at("items")) {
        const std::string key = item.at("key").get<std::string>();
        // The insertion reports false when the key is already there, and this is how a repeated
        // key is found.
        EXPECT_TRUE(values.emplace(key, item.at("value").get<std::string>()).second)
            << "repeated " << key;
    }

    for (const std::string& key : GameKeys()) {
        // The assertion must come before the access by brackets, which would otherwise insert an
        // empty entry for a missing key.
        ASSERT_TRUE(values.contains(key)) << key;
        EXPECT_FALSE(values[key].empty()) << key;
    }

    // The comparison below works both ways: each of these texts must contain "{0}", and no other
    // text may, because a placeholder nobody fills would appear on screen.
    const std::set<std::string> numbered{
        "level_count", "gameOver_newHighscore", "menu_highscore", "unlockLevel",
        "noti_newCat", "noti_newHighscore",     "noti_highscore"};
    for (const auto& [key, value] : values) {
        EXPECT_EQ(value.find("{0}") != std::string::npos, numbered.contains(key)) << key;
    }
    // Cat speech and its plain form are different lines.
    for (const StageInfo& info : kStages) {
        const std::string stage(info.name);
        // These keys were already shown to be present by the loop over GameKeys, so the brackets
        // read existing texts and do not compare two empty ones.
        EXPECT_NE(values["pause_" + stage], values["pause_translated_" + stage]) << stage;
        EXPECT_NE(values["chat_cat_inbattle_" + stage],
                  values["chat_cat_inbattle_translated_" + stage])
            << stage;
    }
}

}  // namespace
}  // namespace cc
