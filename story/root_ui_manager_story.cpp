#include "root/root_ui_manager.hpp"

namespace cc {

// The unlock celebration comes with the cut-scene work.
void RootUIManager::CutScene() {}

}  // namespace cc
