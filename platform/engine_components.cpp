/*
 * Turns the JSON of AnimationPlayer and AudioChannel components into objects.
 * RegisterEngineComponents puts one factory for each in the shared BehaviourRegistry under its
 * type name, so it has to run before anything looks those names up. Both factories pass the asset
 * paths they find to RefResolver::RequireResource before using them.
 */
#include "platform/engine_components.hpp"

#include "platform/animation_controller.hpp"
#include "platform/animation_player.hpp"
#include "platform/audio.hpp"
#include "platform/json_keys.hpp"
#include "platform/registry.hpp"

namespace cc {

namespace {

// Fields left out keep the defaults of a new AudioChannel. A field of the wrong JSON type goes to
// ThrowFieldType instead of being converted.
std::shared_ptr<Component> MakeAudioChannel(const nlohmann::json& j, RefResolver& r) {
    if (const auto key = UnknownKey(j, {"type", "clip", "volume", "loop"})) {
        throw LoadError("unknown field \"" + *key + "\" of component AudioChannel");
    }
    auto channel = std::make_shared<AudioChannel>();
    if (j.contains("clip")) {
        if (!j["clip"].is_string()) {
            ThrowFieldType("a clip path", j["clip"]);
        }
        const std::string clip = j["clip"].get<std::string>();
        r.RequireResource(clip);
        channel->SetClip(clip);
    }
    if (j.contains("volume")) {
        if (!j["volume"].is_number()) {
            ThrowFieldType("a volume from 0 to 1", j["volume"]);
        }
        channel->SetVolume(JsonToFloat(j["volume"]));
    }
    if (j.contains("loop")) {
        if (!j["loop"].is_boolean()) {
            ThrowFieldType("true or false", j["loop"]);
        }
        channel->SetLoop(j["loop"].get<bool>());
    }
    return channel;
}

}  // namespace

void RegisterEngineComponents(const std::filesystem::path& assetsRoot) {
    AnimationController::SetAssetsRoot(assetsRoot);
    BehaviourRegistry& registry = BehaviourRegistry::Instance();
    // The path is captured by copy because the factory is called later, when the caller's
    // reference may be gone.
    registry.RegisterComponent("AnimationPlayer",
                               [assetsRoot](const nlohmann::json& j, RefResolver& r) {
                                   // A missing or non-string controller is not reported here;
                                   // MakeAnimationPlayerFromJson gets the whole object either way.
                                   if (j.contains("controller") && j["controller"].is_string()) {
                                       r.RequireResource(j["controller"].get<std::string>());
                                   }
                                   return MakeAnimationPlayerFromJson(j, assetsRoot);
                               });
    registry.RegisterComponent("AudioChannel", MakeAudioChannel);
}

}  // namespace cc
