/*
 * Plays and stops the game's sounds from one table, in which an entry has its own channel and can
 * be addressed by name or by position. OnCreate makes the channels, and OnStart applies the
 * player's switches before it starts the home music. Stopping by name fades the sound out, while
 * stopping by index cuts it. The free functions at the end reach the table through the root UI
 * manager and do nothing when there is no root or no table.
 */
#include "media/audio_manager.hpp"

#include <algorithm>
#include <string_view>

#include "platform/log.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {

namespace {

constexpr float kFadeSeconds = 0.3f;
// The volume a channel is left with after a fade. Playing an entry does not set the volume again,
// so its next play starts from this value and not from the entry's own volume.
constexpr float kVolumeAfterKill = 0.3f;
// The menus' and the stages' music; every other clip is a sound effect.
constexpr std::string_view kMusicClipPrefix = "sounds/bgm_";

// A wrong name or index is logged and otherwise ignored, so a missing sound does not stop the
// game.
void ReportUnknownName(const std::string& name) {
    LogLine("AudioManager: no sound named \"" + name + "\"");
}

void ReportBadIndex(const int index) {
    LogLine("AudioManager: no sound at index " + std::to_string(index));
}

// Later entries with the same name are never reached.
template <class Sounds>
auto FirstNamed(Sounds& sounds, const std::string& name) -> decltype(sounds.data()) {
    const auto found =
        std::find_if(sounds.begin(), sounds.end(), [&](const Sound& s) { return s.name == name; });
    // Turns the iterator into a plain pointer into the vector, const or not as the table is. It is
    // valid until the table grows or shrinks.
    return found != sounds.end() ? &*found : nullptr;
}

bool IsMusicClip(const std::string& path) {
    // Tests the clip path, not the entry name, and case matters: "sounds/bgm_home" is music and
    // "sounds/hop" is an effect.
    return path.starts_with(kMusicClipPrefix);
}

// A switch key that is absent (or a store that is not there) reads as on.
bool SwitchedOn(const char* key) {
    const Services* services = Services::CurrentOrNull();
    // The checks run in this order so that the store is touched only if it exists, and an absent
    // key is settled without reading a number for it.
    return services == nullptr || !services->store.Has(key) || services->store.GetInt(key) != 0;
}

}  // namespace

// An entry has no channel until this has run, and one added to the table later gets none; playing
// such an entry is silently skipped.
void AudioManager::OnCreate() {
    for (Sound& sound : sounds) {
        AudioChannel* channel = Object().Add<AudioChannel>();
        channel->SetClip(sound.clip);
        channel->SetVolume(sound.volume);
        channel->SetLoop(sound.loop);
        sound.source = channel;
    }
}

void AudioManager::OnStart() {
    // Comes first so that the home music starts with the right gain.
    ApplySoundSwitches();
    PlaySound("BGM_home");
}

void AudioManager::ApplySoundSwitches() {
    musicOn = SwitchedOn("music");
    soundOn = SwitchedOn("sound");
    const float music = musicOn ? 1.0f : 0.0f;
    const float effects = soundOn ? 1.0f : 0.0f;
    // The function keeps copies of the two gains, so a changed switch is heard only after this
    // method runs again. The gain is set apart from the channel volumes, which fades go on
    // changing.
    AudioOutput::Current().SetClipGain(
        [music, effects](const std::string& path) { return IsMusicClip(path) ? music : effects; });
}

Sound* AudioManager::Find(const std::string& name) {
    return FirstNamed(sounds, name);
}

const Sound* AudioManager::Find(const std::string& name) const {
    return FirstNamed(sounds, name);
}

// Gives null for a negative index or one past the end; callers report it. In a table of 19
// entries, 0 to 18 are valid.
Sound* AudioManager::At(const int index) {
    if (index < 0 || static_cast<size_t>(index) >= sounds.size()) {
        return nullptr;
    }
    return &sounds[static_cast<size_t>(index)];
}

void AudioManager::PlaySound(const std::string& name) {
    Sound* sound = Find(name);
    if (sound == nullptr) {
        ReportUnknownName(name);
        return;
    }
    if (sound->source) {
        sound->source->Play();
    }
}

bool AudioManager::IsPlaying(const std::string& name) const {
    const Sound* sound = Find(name);
    if (sound == nullptr) {
        // An unknown name is logged here too, and counts as not playing.
        ReportUnknownName(name);
        return false;
    }
    return sound->source && sound->source->IsPlaying();
}

void AudioManager::StopSound(const std::string& name) {
    const Sound* sound = Find(name);
    if (sound == nullptr) {
        ReportUnknownName(name);
        return;
    }
    // The distance from the first entry is the index. The fade keeps that number, because a
    // pointer could go stale if the table changed meanwhile.
    FadeOut(static_cast<size_t>(sound - sounds.data()));
}

void AudioManager::PlaySoundByIndex(const int index) {
    Sound* sound = At(index);
    if (sound == nullptr) {
        ReportBadIndex(index);
        return;
    }
    if (sound->source) {
        sound->source->Play();
    }
}

void AudioManager::StopSoundByIndex(const int index) {
    Sound* sound = At(index);
    if (sound == nullptr) {
        ReportBadIndex(index);
        return;
    }
    if (sound->source) {
        // Immediate, and the channel's volume stays as it is.
        sound->source->Stop();
    }
}

// The fading stop for callers that know the index; StopSoundByIndex is the abrupt one.
void AudioManager::FadeSound(const int index) {
    if (At(index) == nullptr) {
        ReportBadIndex(index);
        return;
    }
    FadeOut(static_cast<size_t>(index));
}

void AudioManager::SoundKill(Sound& s) {
    if (AudioChannel* channel = s.source.Get()) {
        // Stopped first, so that the jump from silence back to 0.3 is not heard.
        channel->Stop();
        channel->SetVolume(kVolumeAfterKill);
    }
}

void AudioManager::FadeOut(const size_t index) {
    const Ref<AudioChannel> channel = sounds[index].source;
    // An entry without a channel has nothing to fade, so no tween is started.
    if (!channel) {
        return;
    }
    // The tween is linked to this object, so `this` outlives every step below.
    TweenFloat(
        &Object(), [channel] { return channel ? channel->Volume() : 0.0f; },
        [channel](const float volume) {
            // Checked at each step, since the channel may go away during the fade.
            if (channel) {
                channel->SetVolume(volume);
            }
        },
        0.0f, kFadeSeconds)
        .OnComplete([this, index] {
            // The table may have become shorter in the 0.3 s since the index was taken.
            if (index < sounds.size()) {
                SoundKill(sounds[index]);
            }
        });
}

// Looks the table up afresh on each call, so callers should test the result for null and not keep
// it.
AudioManager* SoundTable() {
    const RootUIManager* root = Root();
    return root != nullptr ? root->audioManager.Get() : nullptr;
}

// Plays by position; the overload below takes a name. A plain number selects this one and a string
// literal the other.
void PlaySound(const int index) {
    if (AudioManager* table = SoundTable()) {
        table->PlaySoundByIndex(index);
    }
}

void PlaySound(const std::string& name) {
    if (AudioManager* table = SoundTable()) {
        table->PlaySound(name);
    }
}

void StopSound(const std::string& name) {
    if (AudioManager* table = SoundTable()) {
        table->StopSound(name);
    }
}

void RegisterSoundTable(BehaviourRegistry& registry) {
    registry.Register<AudioManager>("AudioManager")
        .Field("sounds", &AudioManager::sounds)
        .Field("musicOn", &AudioManager::musicOn)
        .Field("soundOn", &AudioManager::soundOn)
        .Operation("PlaySound", &AudioManager::PlaySound)
        .Operation("StopSound", &AudioManager::StopSound)
        .Operation("PlaySoundByIndex", &AudioManager::PlaySoundByIndex)
        .Operation("StopSoundByIndex", &AudioManager::StopSoundByIndex)
        .Operation("FadeSound", &AudioManager::FadeSound);
    // The root's link to the table is registered here because SoundTable finds the table through
    // it.
    registry.Extend<RootUIManager>().Field("audioManager", &RootUIManager::audioManager);
}

}  // namespace cc
