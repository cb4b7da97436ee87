#pragma once

#include <functional>
#include <memory>

#include "platform/behaviour.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"

namespace cc {

class BehaviourRegistry;

// The first scene: a cat walks along a progress bar while the main scene loads additively,
// then the loading screen slides away, the camera pans up to the main scene, its localized
// objects fade in, the home menu drops into place and the loading scene unloads itself.
class LoadingManager : public BehaviourOf<LoadingManager> {
public:
    static constexpr const char* kMainScene = "SceneManager";
    static constexpr const char* kLoadingScene = "LoadingScene";

    Ref<SceneObject> cat;
    Ref<SceneObject> loadingObj;
    Ref<SceneObject> loadingBarRect;
    Ref<SceneObject> loadingInnerBarRect;
    // The picture of the fill: it follows the fill rectangle, which grows from its left edge.
    Ref<SceneObject> loadingInnerBarImage;
    // How far above its place the home menu waits before it drops in.
    float homeMenuDrop = 1920.0f;
    bool loading = false;

    std::shared_ptr<SceneLoadOperation> sceneLoad;

    void OnStart() override;

    TimedRoutine LoadSceneManager();
    // Follows the main scene's load frame by frame until the final growth has started.
    TimedRoutine FollowSceneLoad();
    void LoadScene();
    void MoveLoadingScene();
    void UnloadScene();
    void UnloadSceneLast();

private:
    // The fill grows to `share` of the frame's width and the cat walks to its end.
    void Grow(float share, float seconds, std::function<void()> then);
    void FollowFill();

    bool handOverStarted_ = false;
    // Clock readings for the hand-over's log line: the scene's start and the load's end.
    double startedAt_ = 0.0;
    double loadedAt_ = 0.0;
};

void RegisterLoadingManager(BehaviourRegistry& registry);

}  // namespace cc
