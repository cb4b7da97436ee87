/*
 * Tells the behaviour registry which media classes exist and which of their fields and operations
 * can be reached by name. Each Register call ties a class to a string name, and the calls chained
 * to it pair further names with member pointers.
 */
#include "media/audio_manager.hpp"
#include "media/localization_manager.hpp"
#include "media/play_on_show.hpp"
#include "platform/registry.hpp"
#include "root/game_registration.hpp"

namespace cc {

// The strings are separate from the C++ names beside them: renaming a member leaves its registered
// name as it was, so the two can be changed independently.
void RegisterMediaBehaviours(BehaviourRegistry& registry) {
    registry.Register<AudioManager>("AudioManager")
        .Field("sounds", &AudioManager::sounds)
        .Operation("PlaySound", &AudioManager::PlaySound)
        .Operation("StopSound", &AudioManager::StopSound)
        .Operation("PlaySoundByIndex", &AudioManager::PlaySoundByIndex)
        .Operation("StopSoundByIndex", &AudioManager::StopSoundByIndex)
        .Operation("FadeSound", &AudioManager::FadeSound);

    // The table is given out through a function that returns a copy, so a reader of it cannot
    // change the manager's own entries.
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

    registry.Register<PlayOnShow>("PlayOnShow").Field("channel", &PlayOnShow::channel);
}

}  // namespace cc
