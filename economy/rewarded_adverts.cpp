#include "root/root_ui_manager.hpp"

namespace cc {

void RootUIManager::RequestRewardedVideo() {}

void RootUIManager::InitialiseSecondAdNetwork() {}

}  // namespace cc
