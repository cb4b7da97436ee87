/*
 * Ties an audio channel to the enable and disable callbacks of its object; a `channel` reference
 * that resolves to null is skipped.
 */
#include "media/play_on_show.hpp"

#include "platform/registry.hpp"

namespace cc {

void PlayOnShow::OnEnable() {
    if (AudioChannel* c = channel.Get()) {
        c->Play();
    }
}

void PlayOnShow::OnDisable() {
    if (AudioChannel* c = channel.Get()) {
        c->Stop();
    }
}

void RegisterPlayOnShow(BehaviourRegistry& registry) {
    registry.Register<PlayOnShow>("PlayOnShow").Field("channel", &PlayOnShow::channel);
}

}  // namespace cc
