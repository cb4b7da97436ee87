#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/components.hpp"

namespace cc {

class BehaviourRegistry;

struct LocalizationItem {
    std::string key;
    std::string value;
};

struct LocalizationData {
    std::vector<LocalizationItem> items;
};

// The text table in the device's language; one instance for the whole application.
class LocalizationManager : public BehaviourOf<LocalizationManager> {
public:
    static LocalizationManager* instance;

    std::map<std::string, std::string> localizedText;
    bool isReady = false;
    std::string missingTextString = "Localized text not found";
    std::string language;  // the platform's language name
    std::string _font;     // font resource path

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

    std::string GetLocalizedValue(const std::string& key) const;
    bool GetIsReady() const { return isReady; }
    void LoadLocalizedText(const std::string& fileName);
};

// Fills a text label from the table on its first frame, with the language's font and spacing.
class LocalizedText : public BehaviourOf<LocalizedText> {
public:
    std::string key;
    float fontSize = 48.0f;
    float fontSizeTaipeiJpn = 44.0f;
    std::string fontStyle;

    void OnStart() override;
};

// Keeps "AllObjects" inactive until the table is ready.
class LocalizationLoading : public BehaviourOf<LocalizationLoading> {
public:
    void OnUpdate() override;

private:
    bool done_ = false;
};

// Fills "{0}" in a table value with a number.
std::string FormatPlaceholder(const std::string& pattern, int number);

void RegisterLocalization(BehaviourRegistry& registry);

}  // namespace cc
