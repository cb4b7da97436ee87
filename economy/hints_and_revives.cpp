#include <string>

#include "platform/registry.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

void RootUIManager::Hint() {}

void RootUIManager::Revive() {}

std::string RootUIManager::HintReviveParse(const int c) const {
    if (c < 10000) {
        return std::to_string(c);
    }
    if (c < 1000000) {
        const float thousands = static_cast<float>(c) * 0.001f;
        return std::to_string(static_cast<int>(thousands)) + "K";
    }
    return "MAX";
}

void RegisterHintsAndRevives(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("hintCount", &RootUIManager::hintCount)
        .Field("reviveCount", &RootUIManager::reviveCount)
        .Field("hintCountText", &RootUIManager::hintCountText)
        .Field("reviveCountText", &RootUIManager::reviveCountText)
        .Field("particle", &RootUIManager::particle)
        .Operation("Hint", &RootUIManager::Hint)
        .Operation("Revive", &RootUIManager::Revive);
}

}  // namespace cc
