#include "media/play_on_show.hpp"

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

}  // namespace cc
