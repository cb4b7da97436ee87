#pragma once

namespace cc {

// Plugs the game into the application: its first scene and ready check, its behaviours and
// components, its sounds, the stage start of scenarios and the bot, and the front ends.
void InstallGame();

}  // namespace cc
