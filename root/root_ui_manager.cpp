/*
 * Holds the pointer to the current root manager and runs the steps of its life. OnCreate publishes
 * the instance before its other work, OnStart prepares the menu state and home screen, and
 * OnDestroy withdraws the pointer. Other code reaches the manager through Root, which passes the
 * pointer through Live.
 */
#include "root/root_ui_manager.hpp"

#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "root/run_helpers.hpp"

namespace cc {

RootUIManager* RootUIManager::rootUIManager = nullptr;

RootUIManager* Root() {
    return Live(RootUIManager::rootUIManager);
}

void RootUIManager::OnCreate() {
    // The first instance keeps the place; a later one still runs the steps below.
    if (rootUIManager == nullptr) {
        rootUIManager = this;
    }
    GameDevice().SetTargetFrameRate(60);
    WriteFirstRunDefaults();
    ResumeCooldowns();
}

void RootUIManager::OnStart() {
    menuStatus = "home";
    RequestRewardedVideo();
    clicked = false;
    BuildHomeScreen();
    InitSettings();
    LoadUsageCounters();
    InitialiseSecondAdNetwork();
}

void RootUIManager::OnDestroy() {
    // Destroying a second instance must not unregister the first.
    if (rootUIManager == this) {
        rootUIManager = nullptr;
    }
}

SceneObject* RootUIManager::InStageInterface() const {
    // Depends on the order of the children, so reordering them changes what is returned.
    return Object().Child(3);
}

void RegisterRootUIManager(BehaviourRegistry& registry) {
    registry.Register<RootUIManager>("RootUIManager")
        .Field("sceneName", &RootUIManager::sceneName)
        .Field("menuStatus", &RootUIManager::menuStatus)
        .Field("clicked", &RootUIManager::clicked)
        .Field("btnName", &RootUIManager::btnName)
        .Field("cutSceneEvent", &RootUIManager::cutSceneEvent)
        .Field("curScene", &RootUIManager::curScene)
        .Field("nextScene", &RootUIManager::nextScene)
        .Field("unlockLevel", &RootUIManager::unlockLevel)
        .Field("curHighScore", &RootUIManager::curHighScore);
}

}  // namespace cc
