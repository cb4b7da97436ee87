// Registers every behaviour class of the game with the engine's registry.
namespace cc {
void RegisterGameBehaviours() {}
}  // namespace cc
