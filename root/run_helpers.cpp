/*
 * Runs each scene look-up so that it ends quietly at the first missing link: Tagged feeds
 * TaggedLabel, which feeds SetTaggedText, and the show, tint, play and fire steps test what they
 * are given before acting. A caller can therefore pass one look-up's result straight into the next
 * step without a check of its own. A skipped step is not logged.
 */
#include "root/run_helpers.hpp"

#include "platform/animation_player.hpp"
#include "platform/audio.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "root/root_ui_manager.hpp"
#include "root/stage_table.hpp"

namespace cc {

std::string StageName() {
    const RootUIManager* root = Root();
    return root != nullptr ? root->sceneName : std::string();
}

const StageInfo& CurrentStage() {
    const RootUIManager* root = Root();
    // The reference points into the stage table's static storage, so it stays valid when sceneName
    // changes later.
    return StageRules(root != nullptr ? std::string_view(root->sceneName) : std::string_view());
}

bool SpeechTranslated() {
    // Only a stored 1 counts as translated; any other number reads as cat speech.
    return Store().GetInt("translated") == 1;
}

SceneObject* Tagged(const std::string& tag) {
    Engine* engine = Engine::CurrentOrNull();
    return engine != nullptr ? engine->FindWithTag(tag) : nullptr;
}

TextLabel* TaggedLabel(const std::string& tag) {
    SceneObject* object = Tagged(tag);
    return object != nullptr ? object->Get<TextLabel>() : nullptr;
}

void SetTaggedText(const std::string& tag, const std::string& text) {
    if (TextLabel* label = TaggedLabel(tag)) {
        label->text = text;
    }
}

SceneObject* ChildOf(const SceneObject* parent, const std::string& path) {
    return parent != nullptr ? parent->Find(path) : nullptr;
}

void SetShown(SceneObject* object, const bool shown) {
    if (object != nullptr) {
        object->SetActive(shown);
    }
}

void Tint(SceneObject* object, const Color& colour) {
    SpriteImage* image = object != nullptr ? object->Get<SpriteImage>() : nullptr;
    if (image != nullptr) {
        image->color = colour;
    }
}

void PlayChannel(SceneObject* object) {
    AudioChannel* channel = object != nullptr ? object->Get<AudioChannel>() : nullptr;
    if (channel != nullptr) {
        channel->Play();
    }
}

void Fire(SceneObject* object, const std::string_view trigger) {
    // The conditional has the type AnimationPlayer*, so even its null branch reaches the overload
    // below and not this one again.
    Fire(object != nullptr ? object->Get<AnimationPlayer>() : nullptr, trigger);
}

void Fire(AnimationPlayer* player, const std::string_view trigger) {
    if (player != nullptr) {
        player->SetTrigger(trigger);
    }
}

}  // namespace cc
