#pragma once

namespace cc {

// Registers every behaviour class of the game, and every topic's group of the root manager's
// fields and operations, with the registry (idempotent).
void RegisterGameBehaviours();

}  // namespace cc
