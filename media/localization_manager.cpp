/*
 * Loads a table of texts in the device's language and applies it to labels, together with a font
 * and spacing chosen per language. LocalizationManager picks the language and font in OnCreate and
 * reads the table in OnStart, falling back to English. The other classes and Localized reach it
 * through the static instance pointer. LocalizationLoading polls until the table is ready and then
 * activates the objects below it, so labels among them can read a filled table when they start.
 */
#include "media/localization_manager.hpp"

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/resources.hpp"
#include "platform/services.hpp"
#include "root/run_helpers.hpp"

namespace cc {

// Null before the first manager is created and after it is destroyed, so readers check the pointer
// through Live before using it.
LocalizationManager* LocalizationManager::instance = nullptr;

// Strict: a missing member or a member of another type makes the whole file unusable.
void from_json(const nlohmann::json& j, LocalizationItem& item) {
    j.at("key").get_to(item.key);
    j.at("value").get_to(item.value);
}

// The JSON library finds these overloads by argument-dependent lookup, so they must stay in the
// namespace of their types and outside the anonymous one. One bad item makes the conversion of the
// whole list throw.
void from_json(const nlohmann::json& j, LocalizationData& data) {
    j.at("items").get_to(data.items);
}

namespace {

constexpr std::string_view kFallbackLanguage = "English";
// Used by Localized when there is no manager; a live manager answers with its own
// missingTextString.
const char* const kMissingText = "Localized text not found";

// Selects which of a LocalizedText's two sizes goes to the label; Unchanged leaves the label's own
// size.
enum class SizeRule { Unchanged, Latin, TaipeiJpn };

// The font and the label adjustments of a language; the last row is every other language.
struct LanguageStyle {
    std::string_view language;
    std::string_view font;
    SizeRule size;
    std::optional<float> wordSpacing;
    std::optional<float> lineSpacing;
    bool boldByFontStyle;
};

// An empty spacing leaves the label's own value alone. "German", for example, matches no name and
// takes the last row: the English font, the text's fontSize, word spacing -30 and line spacing
// -70. StyleOf returns the last row by position, so new languages go above it.
constexpr std::array<LanguageStyle, 5> kLanguageStyles{{
    {"Korean", "Fonts/Korean", SizeRule::Unchanged, std::nullopt, std::nullopt, true},
    {"ChineseSimplified", "Fonts/Chinese", SizeRule::TaipeiJpn, std::nullopt, std::nullopt, false},
    {"ChineseTraditional", "Fonts/Chinese", SizeRule::TaipeiJpn, std::nullopt, std::nullopt, false},
    {"Japanese", "Fonts/Japanese", SizeRule::TaipeiJpn, std::nullopt, 5.0f, false},
    {"", "Fonts/English", SizeRule::Latin, -30.0f, -70.0f, false},
}};

const LanguageStyle& StyleOf(const std::string_view language) {
    for (const LanguageStyle& style : kLanguageStyles) {
        if (style.language == language) {
            return style;
        }
    }
    return kLanguageStyles.back();
}

// Nothing when the file is missing or unusable; an unusable one is logged with the reason.
std::optional<LocalizationData> ReadLanguageFile(const std::string& fileName) {
    const std::optional<std::string> text = Resources::Current().ReadText(fileName);
    if (!text) {
        return std::nullopt;
    }
    // Both the parsing and the conversion throw exceptions of this family, so one handler covers
    // broken JSON and a wrong structure.
    try {
        return nlohmann::json::parse(*text).get<LocalizationData>();
    } catch (const nlohmann::json::exception& error) {
        LogLine("Language file \"" + fileName + "\" is not usable: " + error.what());
        return std::nullopt;
    }
}

void ApplyStyle(const LanguageStyle& style, const LocalizedText& text, TextLabel& label) {
    if (style.size == SizeRule::Latin) {
        label.size = text.fontSize;
    } else if (style.size == SizeRule::TaipeiJpn) {
        label.size = text.fontSizeTaipeiJpn;
    }
    if (style.wordSpacing) {
        label.wordSpacing = *style.wordSpacing;
    }
    if (style.lineSpacing) {
        label.lineSpacing = *style.lineSpacing;
    }
    if (style.boldByFontStyle) {
        label.bold = text.fontStyle == "bold";
    }
}

}  // namespace

void LocalizationManager::OnCreate() {
    // The first manager takes the static slot and is kept alive by the engine. A later one still
    // sets its own language and font but does not replace the first.
    const bool first = instance == nullptr;
    if (first) {
        instance = this;
    }
    language = Services::Current().device.SystemLanguage();
    _font = std::string(StyleOf(language).font);
    if (first) {
        if (Engine* engine = Engine::CurrentOrNull()) {
            engine->KeepAlive(Object());
        }
    }
}

void LocalizationManager::OnStart() {
    LoadLocalizedText(language);
}

void LocalizationManager::OnDestroy() {
    // A second manager that goes away must not clear the pointer to the first.
    if (instance == this) {
        instance = nullptr;
    }
}

std::string LocalizationManager::GetLocalizedValue(const std::string& key) const {
    // Looking up with find keeps unknown keys from being added to the table, as operator[] would
    // do.
    const auto found = localizedText.find(key);
    return found != localizedText.end() ? found->second : missingTextString;
}

// Clears the old table before reading, so nothing of a previous language remains. When the file is
// unusable the method calls itself once with English, and a failure there ends the recursion. The
// language and font keep their values in that case. isReady is set even when no file could be
// read, otherwise LocalizationLoading would wait forever.
void LocalizationManager::LoadLocalizedText(const std::string& fileName) {
    localizedText.clear();
    if (const std::optional<LocalizationData> data = ReadLanguageFile(fileName)) {
        int repeats = 0;
        std::string firstRepeat;
        for (const LocalizationItem& item : data->items) {
            // An existing key makes emplace fail and keeps the first value. Items a, b, a, a leave
            // two entries, count two repeats and report a as the first.
            if (!localizedText.emplace(item.key, item.value).second && repeats++ == 0) {
                firstRepeat = item.key;
            }
        }
        if (repeats > 0) {
            LogLine("Language file \"" + fileName + "\" repeats keys " + std::to_string(repeats) +
                    " times (first \"" + firstRepeat + "\"); the first value of each is kept");
        }
        LogLine("data loaded, dictionary contains: " + std::to_string(localizedText.size()) +
                " entries");
    } else {
        LogLine("Cannot Find Files.");
        if (fileName != kFallbackLanguage) {
            LoadLocalizedText(std::string(kFallbackLanguage));
        }
    }
    isReady = true;
}

void LocalizedText::OnStart() {
    const LocalizationManager* manager = Live(LocalizationManager::instance);
    TextLabel* label = Object().Get<TextLabel>();
    if (manager == nullptr || label == nullptr) {
        LogLine("LocalizedText on \"" + Object().PathName() +
                "\": " + (label == nullptr ? "no text label" : "no localization manager"));
        return;
    }
    label->font = manager->_font;
    ApplyStyle(StyleOf(manager->language), *this, *label);
    // A label without a key keeps its own text and takes just the font and style.
    if (!key.empty()) {
        label->text = manager->GetLocalizedValue(key);
    }
}

void LocalizationLoading::OnUpdate() {
    const LocalizationManager* manager = Live(LocalizationManager::instance);
    if (done_ || manager == nullptr || !manager->GetIsReady()) {
        return;
    }
    // Set before the child is looked up, so a missing child is logged once and not on each frame.
    done_ = true;
    if (SceneObject* allObjects = Object().Find("AllObjects")) {
        allObjects->SetActive(true);
    } else {
        LogLine("LocalizationLoading on \"" + Object().PathName() + "\" has no child AllObjects");
    }
}

// With the number 7, "{0} of {0}" becomes "7 of 7". The search goes on behind each placeholder it
// replaces, and a pattern without one comes back unchanged.
std::string FormatPlaceholder(const std::string& pattern, const int number) {
    static constexpr std::string_view kPlaceholder = "{0}";
    const std::string digits = std::to_string(number);
    std::string out;
    size_t from = 0;
    for (size_t at = pattern.find(kPlaceholder); at != std::string::npos;
         at = pattern.find(kPlaceholder, from)) {
        out.append(pattern, from, at - from).append(digits);
        from = at + kPlaceholder.size();
    }
    return out.append(pattern, from, std::string::npos);
}

std::string Localized(const std::string& key) {
    const LocalizationManager* table = Live(LocalizationManager::instance);
    return table != nullptr ? table->GetLocalizedValue(key) : kMissingText;
}

void RegisterLocalization(BehaviourRegistry& registry) {
    registry.Register<LocalizationManager>("LocalizationManager")
        .Field("isReady", &LocalizationManager::isReady)
        .Field("missingTextString", &LocalizationManager::missingTextString)
        .Field("language", &LocalizationManager::language)
        .Field("_font", &LocalizationManager::_font)
        .Read("localizedText", [](const LocalizationManager& m) { return m.localizedText; })
        .Operation("LoadLocalizedText", &LocalizationManager::LoadLocalizedText);

    registry.Register<LocalizedText>("LocalizedText")
        .Field("key", &LocalizedText::key)
        .Field("fontSize", &LocalizedText::fontSize)
        .Field("fontSizeTaipeiJpn", &LocalizedText::fontSizeTaipeiJpn)
        .Field("fontStyle", &LocalizedText::fontStyle);

    registry.Register<LocalizationLoading>("LocalizationLoading");
}

}  // namespace cc
