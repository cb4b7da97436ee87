#pragma once

#include <string>
#include <string_view>

#include "platform/behaviour.hpp"
#include "platform/math.hpp"
#include "platform/services.hpp"

namespace cc {

class AnalyticsManager;
class AnimationPlayer;
class AudioManager;
class InGameManager;
class RootSpawnManager;
class RootUIManager;
class SceneObject;
struct StageInfo;
struct TextLabel;

// The small steps that every file of the game layer shares. Each is written once, here or (where
// it needs a subsystem's complete type) in that subsystem's source, named below.

// ---- the single instances ----
// Each accessor answers the instance only while it is there to be used: registered, attached
// to an object, and that object not about to be destroyed. The root scene's managers live for
// the whole application; the stage's level controller only during a run, once its scene has
// loaded. A caller skips the step that needs an absent instance.

template <class T>
T* Live(T* instance) {
    if (instance == nullptr || instance->OwnerPtr() == nullptr ||
        instance->Object().IsDestroyed()) {
        return nullptr;
    }
    return instance;
}

// root/root_ui_manager.cpp
RootUIManager* Root();
// core/in_game_manager.cpp
InGameManager* StageRun();
// core/root_spawn_manager.cpp
RootSpawnManager* Placement();
// economy/analytics_manager.cpp
AnalyticsManager* Reports();
// media/audio_manager.cpp: the root manager's sound table.
AudioManager* SoundTable();

// ---- the run ----
// The stage being played, by the root manager's `sceneName` (empty without a root manager).
std::string StageName();
// Its row of the stage table.
const StageInfo& CurrentStage();
// The current score, 0 without a run (core/in_game_manager.cpp).
int StageScore();

// ---- texts (media/localization_manager.cpp) ----
// The text of a key; before the table exists every key reads as missing.
std::string Localized(const std::string& key);
// The saved choice of plain speech over cat speech.
bool SpeechTranslated();

// ---- scene look-ups ----
// The first active object with the tag.
SceneObject* Tagged(const std::string& tag);
// The text label of the first active object with the tag.
TextLabel* TaggedLabel(const std::string& tag);
void SetTaggedText(const std::string& tag, const std::string& text);
// The child found by name or path below `parent`, inactive ones included.
SceneObject* ChildOf(const SceneObject* parent, const std::string& path);
// Shows or hides the object, if there is one.
void SetShown(SceneObject* object, bool shown);
// Colours the object's image, if it has one.
void Tint(SceneObject* object, const Color& colour);
// Plays the audio channel of the object, if it has one.
void PlayChannel(SceneObject* object);
// Fires the trigger on the object's animation player, if it has one.
void Fire(SceneObject* object, std::string_view trigger);
void Fire(AnimationPlayer* player, std::string_view trigger);

// ---- the shared sound table (media/audio_manager.cpp); nothing without a table ----
void PlaySound(int index);
void PlaySound(const std::string& name);
void StopSound(const std::string& name);

// The entries that the game plays by index.
namespace sound {
inline constexpr int kButtonPress = 6;
inline constexpr int kZiDaVoice = 8;
inline constexpr int kCatPressed = 10;
inline constexpr int kCatReleased = 12;
inline constexpr int kWrongTap = 13;
inline constexpr int kGameOverPanel = 14;
inline constexpr int kLevelBanner = 15;
inline constexpr int kNotificationSlide = 16;
inline constexpr int kAttention = 18;
}  // namespace sound

}  // namespace cc
