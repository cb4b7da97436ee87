/*
 * Finds a root object by name; the first match wins, else null.
 */
#include "platform/scene.hpp"

namespace cc {

SceneObject* Scene::FindRoot(std::string_view name) const {
    for (const auto& root : roots_) {
        if (root->Name() == name) {
            return root.get();
        }
    }
    return nullptr;
}

}  // namespace cc
