#include "platform/registry.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

void RootUIManager::MoveCloud() {}

void RegisterSettings(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>().Operation("MoveCloud", &RootUIManager::MoveCloud);
}

}  // namespace cc
