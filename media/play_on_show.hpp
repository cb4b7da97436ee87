#pragma once

#include "platform/audio.hpp"
#include "platform/behaviour.hpp"

namespace cc {

class BehaviourRegistry;

// Plays a channel while its object is shown: from the start when it appears, stopped when it
// is hidden (the countdown's warning panel and its warning sound).
class PlayOnShow : public BehaviourOf<PlayOnShow> {
public:
    Ref<AudioChannel> channel;

    void OnEnable() override;
    void OnDisable() override;
};

void RegisterPlayOnShow(BehaviourRegistry& registry);

}  // namespace cc
