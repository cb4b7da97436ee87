#include "platform/registry.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

void RootUIManager::ResumeCooldowns() {}

void RegisterCoolDowns(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("coroutineHintDuration", &RootUIManager::coroutineHintDuration)
        .Field("coroutineReviveDuration", &RootUIManager::coroutineReviveDuration)
        .Field("coroutineRewardDuration", &RootUIManager::coroutineRewardDuration);
}

}  // namespace cc
