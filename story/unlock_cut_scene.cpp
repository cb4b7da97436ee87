#include "platform/registry.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

void RootUIManager::CutScene() {}

void RegisterUnlockCutScene(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>().Operation("CutScene", &RootUIManager::CutScene);
}

}  // namespace cc
