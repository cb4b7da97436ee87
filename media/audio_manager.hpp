#pragma once

#include <string>
#include <vector>

#include "platform/audio.hpp"
#include "platform/behaviour.hpp"

namespace cc {

// One entry of the shared sound table.
struct Sound {
    std::string name;
    std::string clip;  // resource path, "sounds/..."
    float volume = 1.0f;
    bool loop = false;
    Ref<AudioChannel> source;  // made on creation of the manager
};

// The shared sound table: entries by name or by index, each with its own channel.
class AudioManager : public BehaviourOf<AudioManager> {
public:
    std::vector<Sound> sounds;
    // The player's music and sound-effect switches ("music", "sound" in the store); a kind that
    // is switched off plays on without being heard.
    bool musicOn = true;
    bool soundOn = true;

    void OnCreate() override;
    void OnStart() override;

    void PlaySound(const std::string& name);
    bool IsPlaying(const std::string& name) const;
    void StopSound(const std::string& name);
    void PlaySoundByIndex(int index);
    void StopSoundByIndex(int index);
    void FadeSound(int index);
    void SoundKill(Sound& s);

    Sound* Find(const std::string& name);
    const Sound* Find(const std::string& name) const;
    Sound* At(int index);

    // Reads the two switches from the store and applies them to every channel of the game.
    void ApplySoundSwitches();

private:
    // Tweens the volume of entry `index` to 0 over 0.3 s, then kills the entry.
    void FadeOut(size_t index);
};

}  // namespace cc

#include "platform/registry.hpp"

namespace cc {

// A sound entry in a scene file: {"name": "BGM_home", "clip": "sounds/bgm_home", "volume": 0.3,
// "loop": true}.
template <>
struct FieldTraits<Sound> {
    static FieldValue Read(const Sound& s) {
        FieldValue f;
        f.kind = FieldValue::Kind::Map;
        f.entries.emplace_back("name", FieldTraits<std::string>::Read(s.name));
        f.entries.emplace_back("clip", FieldTraits<std::string>::Read(s.clip));
        f.entries.emplace_back("volume", FieldValue::Number(s.volume));
        f.entries.emplace_back("loop", FieldTraits<bool>::Read(s.loop));
        return f;
    }
    static void Write(Sound& s, const nlohmann::json& j, RefResolver& resolver) {
        if (!j.is_object()) {
            ThrowFieldType("a sound entry {name, clip, volume, loop}", j);
        }
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() != "name" && it.key() != "clip" && it.key() != "volume" &&
                it.key() != "loop") {
                throw LoadError("unknown key \"" + it.key() + "\" in a sound entry");
            }
        }
        s.name = j.value("name", std::string());
        s.clip = j.value("clip", std::string());
        if (!s.clip.empty()) {
            resolver.RequireResource(s.clip);
        }
        s.volume = j.value("volume", 1.0f);
        s.loop = j.value("loop", false);
    }
    static void Remap(Sound& s, const CopyMap& map) { s.source = cc::Remap(s.source, map); }
};

}  // namespace cc
