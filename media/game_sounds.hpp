#pragma once

#include "platform/sound_library.hpp"

namespace cc {

// Every sound of the game: the music of the home screen, the battle view and each stage, then
// the effects and voices. Resource paths are "sounds/" + name.
const SoundCatalogue& GameSounds();

}  // namespace cc
