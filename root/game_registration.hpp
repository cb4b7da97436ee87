#pragma once

namespace cc {

class BehaviourRegistry;

// Registers every behaviour class of the game with the registry (idempotent).
void RegisterGameBehaviours();

void RegisterRootUIManager(BehaviourRegistry& registry);
void RegisterCoreBehaviours(BehaviourRegistry& registry);
void RegisterEconomyBehaviours(BehaviourRegistry& registry);
void RegisterMediaBehaviours(BehaviourRegistry& registry);

}  // namespace cc
