#pragma once

#include <filesystem>

namespace cc {

// Registers the scene-file factories of the components that live outside the core (animation
// players, audio channels), reading animation controllers from assetsRoot.
void RegisterEngineComponents(const std::filesystem::path& assetsRoot);

}  // namespace cc
