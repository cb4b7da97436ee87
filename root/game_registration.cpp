/*
 * Hands the one shared registry to each group's registration function in turn, the root manager's
 * first.
 */
#include "root/game_registration.hpp"

#include "platform/registry.hpp"

namespace cc {

void RegisterGameBehaviours() {
    BehaviourRegistry& registry = BehaviourRegistry::Instance();
    RegisterRootUIManager(registry);
    RegisterCoreBehaviours(registry);
    RegisterEconomyBehaviours(registry);
    RegisterMediaBehaviours(registry);
}

}  // namespace cc
