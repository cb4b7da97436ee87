#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/routine.hpp"
#include "platform/scene.hpp"
#include "platform/scene_object.hpp"

namespace cc {

class TweenManager;
class Renderer;

struct PointerEvent {
    enum class Kind { Down, Up } kind;
    Vec2 screen;
};

// The runtime: scenes, objects, the frame, input and the timed systems. One engine is current
// at a time (Engine::Current()); game code reaches it through that.
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static Engine* CurrentOrNull();

    // ---- time and the frame ----
    // Runs one frame of dt seconds in the fixed order: notifications and input, first-frame
    // calls, per-frame calls, routines, tweens, animation players, scene loading, destruction,
    // drawing.
    void Frame(float dt);
    double Time() const { return time_; }
    float DeltaTime() const { return deltaTime_; }
    std::uint64_t FrameCount() const { return frameCount_; }
    static constexpr int kTargetFrameRate = 60;

    // ---- screen and input ----
    void SetScreenSize(int width, int height);
    int ScreenWidth() const { return screenW_; }
    int ScreenHeight() const { return screenH_; }
    // Screen pixels have their origin at the bottom left, y up.
    void QueuePointerDown(Vec2 screen);
    void QueuePointerUp(Vec2 screen);
    void QueuePointerMove(Vec2 screen);
    void QueueBackKey();
    void QueueFocus(bool focused);
    void QueuePause(bool paused);
    Vec2 PointerPosition() const { return pointer_; }
    bool PointerHeld() const { return pointerHeld_; }
    // True in the frame that follows a press of the device back key.
    bool BackKeyDown() const { return backDown_; }
    // The name of the control whose bound operation is being called, else "".
    const std::string& SelectedControlName() const { return selectedControl_; }
    Camera* MainCamera() const;
    Vec3 ScreenToWorld(const Vec3& screen) const;
    Vec3 WorldToScreen(const Vec3& world) const;
    // Where the object appears on screen (world objects through the main camera).
    Vec2 ScreenPositionOf(const SceneObject& object) const;

    // ---- scenes ----
    void SetSceneDirectory(std::filesystem::path dir) { sceneDir_ = std::move(dir); }
    const std::filesystem::path& SceneDirectory() const { return sceneDir_; }
    void SetResourceCheck(std::function<bool(const std::string&)> check) {
        resourceCheck_ = std::move(check);
    }
    // Loads a scene now (replacing every other scene unless additive). Throws LoadError.
    Scene& LoadScene(const std::string& name, bool additive = false);
    std::shared_ptr<SceneLoadOperation> LoadSceneAsync(const std::string& name,
                                                       bool additive = true);
    std::shared_ptr<SceneUnloadOperation> UnloadSceneAsync(const std::string& name);
    Scene* FindScene(std::string_view name) const;
    Scene* ActiveScene() const;
    bool SetActiveScene(std::string_view name);
    const std::vector<std::unique_ptr<Scene>>& Scenes() const { return scenes_; }
    // An empty scene made in code (tests, the persistent scene).
    Scene& CreateScene(const std::string& name);
    // Moves a root object to the scene that is never unloaded.
    void KeepAlive(SceneObject& object);
    // Called when loading fails; by default the error is logged and rethrown from Frame.
    void SetLoadFailureHandler(std::function<void(const std::string&)> handler) {
        loadFailure_ = std::move(handler);
    }

    // ---- objects ----
    // A new empty object, a root of the active scene (or of `parent`).
    SceneObject* CreateObject(const std::string& name, SceneObject* parent = nullptr);
    // Copies a template subtree; without a parent the copy lands in the active scene.
    SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr,
                             bool keepWorld = false);
    // Destroys at the end of the frame.
    void Destroy(SceneObject* object);
    // Adds an object made elsewhere as a root of a scene and brings it to life.
    SceneObject* AddRoot(Scene& scene, std::shared_ptr<SceneObject> object);

    // Look-ups. By tag: active objects only, in scene load order, then hierarchy order.
    SceneObject* FindWithTag(std::string_view tag) const;
    std::vector<SceneObject*> FindAllWithTag(std::string_view tag) const;
    // By path from a root ("A/B/C"): active objects only.
    SceneObject* FindPath(std::string_view path) const;
    // Any object by name, active or not (scene order, depth first).
    SceneObject* FindByName(std::string_view name) const;
    // Every live instance of a behaviour class, in creation order.
    std::vector<Behaviour*> InstancesOf(std::string_view typeName) const;
    template <class T>
    T* FindInstance() const;

    // ---- systems ----
    RoutineScheduler& Routines() { return routines_; }
    TweenManager& Tweens() { return *tweens_; }
    void SetRenderer(std::function<void()> draw) { draw_ = std::move(draw); }
    void SetFrameObserver(std::function<void()> observer) { frameObserver_ = std::move(observer); }

    // Runs a bound operation as a control would.
    bool Invoke(const OperationBinding& binding, const std::string& controlName = "");

    // Internal: lifecycle notifications from SceneObject.
    void OnActivationChanged(SceneObject& object, bool nowActive);
    // An object tree that has just joined a live scene.
    void AdoptTree(SceneObject& root);
    void OnComponentAdded(SceneObject& object, Component& component);
    void OnBehaviourEnabledChanged(Behaviour& b);
    void SetBehaviourEnabled(Behaviour& b, bool enabled);

private:
    struct PendingInput {
        enum class Kind { Down, Up, Move, Back, Focus, Pause } kind;
        Vec2 screen;
        bool flag = false;
    };

    void ProcessInput();
    void DispatchPointerDown(Vec2 screen);
    void DispatchPointerUp(Vec2 screen);
    void ProcessSceneOperations();
    void ProcessDestruction();
    void LayoutCanvases();
    void BringToLife(SceneObject& root);
    void ActivateTree(SceneObject& object);
    void CreateThenEnable(const std::vector<std::shared_ptr<Component>>& found);
    void DeactivateTree(SceneObject& object);
    void CreateBehaviour(Behaviour& b);
    void EnableBehaviour(Behaviour& b);
    void DisableBehaviour(Behaviour& b);
    void DestroyTreeNow(SceneObject& object);
    void RegisterTicking(SceneObject& object);
    std::vector<std::shared_ptr<SceneObject>> ReadSceneFile(const std::string& name);
    void ActivateScene(Scene& scene, std::vector<std::shared_ptr<SceneObject>> roots);
    void UnloadNow(Scene& scene);
    std::vector<Scene*> ScenesInOrder() const;
    SceneObject* HitTest(Vec2 screen, bool buttonsOnly) const;

    static Engine* current_;

    double time_ = 0.0;
    float deltaTime_ = 0.0f;
    std::uint64_t frameCount_ = 0;
    int screenW_ = 1080;
    int screenH_ = 1920;

    std::vector<std::unique_ptr<Scene>> scenes_;
    std::unique_ptr<Scene> persistent_;
    Scene* activeScene_ = nullptr;
    int nextSceneHandle_ = 1;
    std::filesystem::path sceneDir_;
    std::function<bool(const std::string&)> resourceCheck_;
    std::function<void(const std::string&)> loadFailure_;
    std::vector<std::shared_ptr<SceneLoadOperation>> loads_;
    std::vector<std::shared_ptr<SceneUnloadOperation>> unloads_;

    std::vector<std::weak_ptr<Component>> behaviours_;  // creation order
    std::vector<std::weak_ptr<Component>> pendingStart_;
    std::vector<std::weak_ptr<Component>> ticking_;
    std::vector<std::weak_ptr<SceneObject>> pendingDestroy_;
    std::vector<std::weak_ptr<SceneObject>> canvases_;
    std::vector<std::weak_ptr<SceneObject>> layouts_;  // edge anchors and height fits

    RoutineScheduler routines_;
    std::unique_ptr<TweenManager> tweens_;

    std::vector<PendingInput> input_;
    Vec2 pointer_{};
    bool pointerHeld_ = false;
    bool backDown_ = false;
    std::weak_ptr<SceneObject> pressedObject_;
    std::weak_ptr<SceneObject> pressedButton_;
    std::string selectedControl_;

    std::function<void()> draw_;
    std::function<void()> frameObserver_;
};

template <class T>
T* Engine::FindInstance() const {
    for (const auto& weak : behaviours_) {
        if (auto c = weak.lock()) {
            if (auto* typed = dynamic_cast<T*>(c.get())) {
                if (!static_cast<Behaviour*>(typed)->destroyed_) {
                    return typed;
                }
            }
        }
    }
    return nullptr;
}

}  // namespace cc
