/*
 * Gives the panel and flow code null-tolerant access to the running stage, the managers and tagged
 * scene objects. StageRun decides whether a stage is being played, and the score, high score and
 * music accessors all build on it, so they agree on when a run exists. The text and scene helpers
 * accept a missing object and do nothing, which lets callers chain them without checks.
 */
#include "flow/run_context.hpp"

#include "core/in_game_manager.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "media/localization_manager.hpp"
#include "platform/engine.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

namespace {

const std::string kMissingText = "Localized text not found";

}  // namespace

InGameManager* StageRun() {
    InGameManager* run = InGameManager::inGameManager;
    // The static pointer can outlast its scene object, so a controller without an owner, or with a
    // destroyed one, counts as no run. The order matters: Object() is used only after the owner is
    // known to exist.
    if (run == nullptr || run->OwnerPtr() == nullptr || run->Object().IsDestroyed()) {
        return nullptr;
    }
    return run;
}

int StageScore() {
    const InGameManager* run = StageRun();
    return run != nullptr ? run->index : 0;
}

bool StageIsHighScore() {
    const InGameManager* run = StageRun();
    return run != nullptr && run->isHighScore;
}

AudioChannel* StageMusic() {
    const InGameManager* run = StageRun();
    return run != nullptr ? run->bgmSound.Get() : nullptr;
}

Timer* TimeAttackTimer(const RootUIManager& root) {
    if (root.sceneName != "TimeAttack") {
        return nullptr;
    }
    return root.timerControl.Get();
}

AnalyticsManager* Reports() {
    return AnalyticsManager::instance;
}

std::string Localized(const std::string& key) {
    const LocalizationManager* table = LocalizationManager::instance;
    return table != nullptr ? table->GetLocalizedValue(key) : kMissingText;
}

bool SpeechTranslated() {
    return Store().GetInt("translated") == 1;
}

TextLabel* TaggedLabel(const std::string& tag) {
    // Asks for the engine in the form that may be null, so setting a text before an engine exists
    // is simply skipped.
    Engine* engine = Engine::CurrentOrNull();
    SceneObject* object = engine != nullptr ? engine->FindWithTag(tag) : nullptr;
    return object != nullptr ? object->Get<TextLabel>() : nullptr;
}

void SetTaggedText(const std::string& tag, const std::string& text) {
    if (TextLabel* label = TaggedLabel(tag)) {
        label->text = text;
    }
}

void SetActiveIfAny(SceneObject* object, const bool active) {
    if (object != nullptr) {
        object->SetActive(active);
    }
}

SceneObject* ChildOf(const SceneObject* parent, const std::string& path) {
    return parent != nullptr ? parent->Find(path) : nullptr;
}

}  // namespace cc
