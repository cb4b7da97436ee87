/*
 * Drives a tree of scene objects through one frame at a time. Frame lays out the canvases, hands
 * out queued input, starts and updates behaviours, advances routines, tweens and animated
 * components, and only then carries out scene changes and queued destruction, before drawing.
 * Scenes own their root objects, while the engine's own lists of behaviours, canvases and ticking
 * components hold weak pointers that are locked at use. Objects come to life through registration,
 * layout, creation and enabling, in that order, and end by being disabled and then destroyed. The
 * persistent scene stands apart from the scene list, so replacing scenes leaves its objects
 * running.
 */
#include "platform/engine.hpp"

#include <algorithm>
#include <stdexcept>

#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/tween.hpp"

namespace cc {

// Set by the constructor and again by Frame, so with several engines the static look-up gives the
// one that last ran.
Engine* Engine::current_ = nullptr;

namespace {

// The IsBehaviour check is what makes the static_cast valid. The result is a borrowed pointer, so
// the caller must keep its shared_ptr while using it; a null component gives null.
Behaviour* AsBehaviour(const std::shared_ptr<Component>& c) {
    return c && c->IsBehaviour() ? static_cast<Behaviour*>(c.get()) : nullptr;
}

// Visits a parent before its children. The child count is read again at each step, so children
// appended by f are visited too.
template <class F>
void ForEachInTree(SceneObject& root, const F& f) {
    f(root);
    for (size_t i = 0; i < root.ChildCount(); ++i) {
        ForEachInTree(*root.Child(i), f);
    }
}

// Drops dead entries but keeps the order of the rest, which matters because that order decides who
// updates first and which instance InstancesOf lists first.
template <class T>
void Compact(std::vector<std::weak_ptr<T>>& list) {
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& w) { return w.expired(); }),
               list.end());
}

}  // namespace

Engine::Engine()
    : persistent_(std::make_unique<Scene>(this, "DontDestroy")),
      tweens_(std::make_unique<TweenManager>()) {
    tweens_->MakeCurrent();
    // The persistent scene never passes through CreateScene or ActivateScene, so it is marked
    // loaded here; without that, AddRoot and OnBehaviourEnabledChanged would treat its objects as
    // not yet live.
    persistent_->loaded_ = true;
    persistent_->handle_ = 0;
    current_ = this;
}

Engine::~Engine() {
    // Closing the application ends every object's life as an unload would: disable, then
    // destroy, so single instances let go of themselves.
    current_ = this;
    tweens_->KillAll();
    for (auto& scene : scenes_) {
        if (scene->loaded_) {
            UnloadNow(*scene);
        }
    }
    // Goes last so that handlers in the ordinary scenes can still reach the persistent objects
    // while they shut down.
    UnloadNow(*persistent_);
    routines_.Clear();
    // A second pass, because OnDisable and OnDestroy handlers run by the unloads may have started
    // new tweens.
    tweens_->KillAll();
    persistent_->roots_.clear();
    if (current_ == this) {
        current_ = nullptr;
    }
}

// For callers that cannot work without an engine; code that may run before start-up or after
// shutdown can use CurrentOrNull and test the result.
Engine& Engine::Current() {
    if (current_ == nullptr) {
        throw std::logic_error("no engine is running");
    }
    return *current_;
}

Engine* Engine::CurrentOrNull() {
    return current_;
}

// ---------------------------------------------------------------- the frame

void Engine::Frame(float dt) {
    current_ = this;
    tweens_->MakeCurrent();
    deltaTime_ = dt;
    time_ += dt;
    ++frameCount_;

    // Cleared before the input is read, so a back key press is visible for exactly one frame.
    backDown_ = false;
    // Comes before the input so that hit tests measure against the current screen size and
    // anchors.
    LayoutCanvases();
    ProcessInput();

    // First-frame calls, including behaviours that became active during them.
    while (!pendingStart_.empty()) {
        // The list is taken out before the calls because OnStart may enable further behaviours,
        // which append to pendingStart_. The outer loop then starts those in the same frame.
        auto pending = std::move(pendingStart_);
        pendingStart_.clear();
        for (const auto& weak : pending) {
            auto c = weak.lock();
            Behaviour* b = AsBehaviour(c);
            // A behaviour enabled, disabled and enabled again before its first frame is queued
            // twice; started_ lets only the first entry call OnStart.
            if (b == nullptr || b->started_ || b->destroyed_) {
                continue;
            }
            // Dropping the entry loses nothing, since EnableBehaviour queues a behaviour again as
            // long as it has not started.
            if (!b->ActiveAndEnabled()) {
                continue;  // starts when it is next enabled
            }
            b->started_ = true;
            b->OnStart();
        }
    }

    // The count is fixed first, so behaviours created during OnUpdate wait for the next frame.
    // Access goes by index because push_back may move the vector's storage and would invalidate
    // iterators.
    const size_t count = behaviours_.size();
    for (size_t i = 0; i < count; ++i) {
        auto c = behaviours_[i].lock();
        Behaviour* b = AsBehaviour(c);
        if (b != nullptr && b->started_ && !b->destroyed_ && b->ActiveAndEnabled()) {
            b->OnUpdate();
        }
    }

    routines_.Tick(time_, frameCount_);
    tweens_->Update(dt);

    // Here the size is read afresh on each step, so a component registered by another's Animate is
    // reached in this same pass.
    for (size_t i = 0; i < ticking_.size(); ++i) {
        auto c = ticking_[i].lock();
        if (c && c->OwnerPtr() != nullptr && c->Object().ActiveInHierarchy()) {
            c->Animate(dt);
        }
    }

    // Scene changes come first, so whatever their handlers pass to Destroy is removed by the next
    // call, still before drawing.
    ProcessSceneOperations();
    ProcessDestruction();

    // Compacting shifts indices, so it is done here, after the loops that walk these lists by
    // index. Between runs, dead entries are skipped when their lock fails.
    if (frameCount_ % 120 == 0) {
        Compact(behaviours_);
        Compact(ticking_);
        Compact(canvases_);
        Compact(layouts_);
    }
    if (frameObserver_) {
        frameObserver_();
    }
    if (draw_) {
        draw_();
    }
}

// ---------------------------------------------------------------- input

void Engine::SetScreenSize(int width, int height) {
    // A minimised window can report zero, and LayoutCanvases divides by the width, so both sides
    // are held at 1 or more.
    screenW_ = std::max(1, width);
    screenH_ = std::max(1, height);
    LayoutCanvases();
}

// The Queue methods only record events, in order of arrival; handlers run from ProcessInput in the
// next Frame.
void Engine::QueuePointerDown(Vec2 screen) {
    input_.push_back({PendingInput::Kind::Down, screen});
}
void Engine::QueuePointerUp(Vec2 screen) {
    input_.push_back({PendingInput::Kind::Up, screen});
}
void Engine::QueuePointerMove(Vec2 screen) {
    input_.push_back({PendingInput::Kind::Move, screen});
}
void Engine::QueueBackKey() {
    input_.push_back({PendingInput::Kind::Back, {}});
}
void Engine::QueueFocus(bool focused) {
    input_.push_back({PendingInput::Kind::Focus, {}, focused});
}
void Engine::QueuePause(bool paused) {
    input_.push_back({PendingInput::Kind::Pause, {}, paused});
}

void Engine::ProcessInput() {
    // Taking the queue out first means that events queued by a handler wait for the next frame
    // instead of changing the list being walked.
    auto events = std::move(input_);
    input_.clear();
    for (const PendingInput& e : events) {
        switch (e.kind) {
            case PendingInput::Kind::Down:
                DispatchPointerDown(e.screen);
                break;
            case PendingInput::Kind::Up:
                DispatchPointerUp(e.screen);
                break;
            // A move only updates the stored position. No hit test is made and no behaviour is
            // called.
            case PendingInput::Kind::Move:
                pointer_ = e.screen;
                break;
            case PendingInput::Kind::Back:
                backDown_ = true;
                break;
            case PendingInput::Kind::Focus:
            case PendingInput::Kind::Pause: {
                // As in the update loop, the count is fixed so that behaviours created by a
                // handler do not receive the event that led to their creation.
                const size_t count = behaviours_.size();
                for (size_t i = 0; i < count; ++i) {
                    auto c = behaviours_[i].lock();
                    Behaviour* b = AsBehaviour(c);
                    if (b == nullptr || b->destroyed_ || !b->ActiveAndEnabled()) {
                        continue;
                    }
                    if (e.kind == PendingInput::Kind::Focus) {
                        b->OnFocus(e.flag);
                    } else {
                        b->OnPause(e.flag);
                    }
                }
                break;
            }
        }
    }
}

namespace {

// Starts with the object itself and climbs to the root. A single non-interactable group on that
// path blocks the object, and a group further down cannot lift the block.
bool GroupsInteractable(const SceneObject& object) {
    for (const SceneObject* o = &object; o != nullptr; o = o->Parent()) {
        if (const CanvasGroup* g = o->Get<CanvasGroup>()) {
            if (!g->interactable) {
                return false;
            }
        }
    }
    return true;
}

// The rectangle is centred on the object's origin and its edges count as inside. A size of 200 by
// 80 accepts local x from -100 to 100 and local y from -40 to 40.
bool RectContains(const SceneObject& object, Vec2 screen) {
    const Vec3 local = object.InverseTransformPoint({screen.x, screen.y, 0.0f});
    const Vec2 size = object.Size();
    return local.x >= -size.x * 0.5f && local.x <= size.x * 0.5f && local.y >= -size.y * 0.5f &&
           local.y <= size.y * 0.5f;
}

}  // namespace

// The persistent scene comes first, then loaded scenes in the order they were added. Forward
// searches therefore prefer persistent objects, while HitTest reads backwards and prefers later
// scenes. A scene marked for unloading is still included until it is really unloaded.
std::vector<Scene*> Engine::ScenesInOrder() const {
    std::vector<Scene*> order;
    order.push_back(persistent_.get());
    for (const auto& s : scenes_) {
        if (s->loaded_) {
            order.push_back(s.get());
        }
    }
    return order;
}

// Topmost first: UI canvases above the world, higher sort order first, later drawn first.
SceneObject* Engine::HitTest(Vec2 screen, bool buttonsOnly) const {
    // Objects are gathered with parents before children, which is drawing order, and the lists are
    // later read from the back so that the last drawn is tried first. An inactive object hides its
    // whole subtree from the test.
    std::vector<SceneObject*> world;
    std::vector<std::pair<int, std::vector<SceneObject*>>> canvases;
    for (Scene* scene : ScenesInOrder()) {
        for (const auto& root : scene->roots_) {
            if (!root->ActiveSelf()) {
                continue;
            }
            const Canvas* canvas = root->Get<Canvas>();
            std::vector<SceneObject*>* target = &world;
            if (canvas != nullptr && canvas->screenSpace) {
                canvases.push_back({canvas->sortOrder, {}});
                target = &canvases.back().second;
            }
            std::function<void(SceneObject&)> walk = [&](SceneObject& o) {
                if (!o.ActiveSelf()) {
                    return;
                }
                if (const Canvas* nested = o.Get<Canvas>();
                    nested != nullptr && nested->screenSpace && &o != root.get()) {
                    canvases.push_back({nested->sortOrder, {}});
                    std::vector<SceneObject*>* saved = target;
                    target = &canvases.back().second;
                    target->push_back(&o);
                    for (const auto& child : o.Children()) {
                        walk(*child);
                    }
                    target = saved;
                    return;
                }
                target->push_back(&o);
                for (const auto& child : o.Children()) {
                    walk(*child);
                }
            };
            walk(*root);
        }
    }
    // Sorted upwards because the search runs from the back. Canvases found as A, B, C with orders
    // 0, 5, 0 become A, C, B and are tried as B, C, A: highest order first, and among equals the
    // later one. The sort must be stable for that tie to hold.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    const auto tryObject = [&](SceneObject* o, bool ui) -> bool {
        // Buttons count only on screen canvases. One that is disabled or lies in a blocked group
        // does not stop the search, so a button beneath it can still be found.
        if (buttonsOnly) {
            const ButtonControl* button = o->Get<ButtonControl>();
            return ui && button != nullptr && button->interactable && GroupsInteractable(*o) &&
                   RectContains(*o, screen);
        }
        const HitArea* area = o->Get<HitArea>();
        if (area == nullptr || !area->enabled) {
            return false;
        }
        // Screen canvases place their objects in screen coordinates, so the pointer is used as it
        // is; world objects need it converted through the main camera.
        const Vec3 worldPoint =
            ui ? Vec3{screen.x, screen.y, 0.0f} : ScreenToWorld({screen.x, screen.y, 0.0f});
        // The object's own z replaces that of the converted point, so the camera's depth does not
        // shift the point in the object's local space.
        const Vec3 local = o->InverseTransformPoint({worldPoint.x, worldPoint.y, o->Position().z});
        return area->Contains({local.x, local.y});
    };
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        for (auto o = it->second.rbegin(); o != it->second.rend(); ++o) {
            if (tryObject(*o, true)) {
                return *o;
            }
        }
    }
    if (!buttonsOnly) {
        for (auto o = world.rbegin(); o != world.rend(); ++o) {
            if (tryObject(*o, false)) {
                return *o;
            }
        }
    }
    return nullptr;
}

void Engine::DispatchPointerDown(Vec2 screen) {
    pointer_ = screen;
    pointerHeld_ = true;
    // Both targets are cleared because the release belonging to an earlier press may never have
    // arrived.
    pressedButton_.reset();
    pressedObject_.reset();
    // A button takes the press for itself: objects with hit areas are tried only when no button
    // was hit. The weak pointer lets the button be destroyed before the release without leaving a
    // dangling target.
    if (SceneObject* button = HitTest(screen, true)) {
        pressedButton_ = button->weak_from_this();
        return;
    }
    if (SceneObject* target = HitTest(screen, false)) {
        pressedObject_ = target->weak_from_this();
        // Works on a copy, since a handler may add or remove components on the object. The copy
        // also keeps the components alive for the length of the loop.
        const auto components = target->Components();
        for (const auto& c : components) {
            Behaviour* b = AsBehaviour(c);
            if (b != nullptr && b->ActiveAndEnabled()) {
                b->OnPointerDown();
            }
        }
    }
}

void Engine::DispatchPointerUp(Vec2 screen) {
    pointer_ = screen;
    pointerHeld_ = false;
    if (auto button = pressedButton_.lock()) {
        pressedButton_.reset();
        const ButtonControl* control = button->Get<ButtonControl>();
        // Conditions are tested again at release, as the button may have been switched off or
        // covered since the press. Sliding off it before letting go cancels the click.
        if (control != nullptr && control->interactable && button->ActiveInHierarchy() &&
            GroupsInteractable(*button) && HitTest(screen, true) == button.get()) {
            // Copied because an operation may change the control's bindings or destroy the control
            // while the loop runs.
            const auto bindings = control->onClick;
            for (const auto& binding : bindings) {
                Invoke(binding, button->Name());
            }
        }
        return;
    }
    // The release goes to the object that took the press, wherever the pointer is now, so that
    // OnPointerDown can be paired with OnPointerUp.
    if (auto target = pressedObject_.lock()) {
        pressedObject_.reset();
        const auto components = target->Components();
        for (const auto& c : components) {
            Behaviour* b = AsBehaviour(c);
            if (b != nullptr && b->ActiveAndEnabled()) {
                b->OnPointerUp();
            }
        }
    }
}

bool Engine::Invoke(const OperationBinding& binding, const std::string& controlName) {
    Behaviour* target = nullptr;
    // A binding that names a live object uses the behaviour found there by type name. Otherwise
    // the first entry of InstancesOf, the earliest created, is taken, which suits types that have
    // a single instance.
    if (SceneObject* o = binding.target.Get()) {
        target = dynamic_cast<Behaviour*>(o->GetByTypeName(binding.behaviour));
    } else {
        const auto instances = InstancesOf(binding.behaviour);
        target = instances.empty() ? nullptr : instances.front();
    }
    const BehaviourType* type = target != nullptr ? target->Type() : nullptr;
    const OperationInfo* op = type != nullptr ? type->FindOperation(binding.operation) : nullptr;
    // Also covers a missing target and a missing type, since each null carries through the two
    // lines above.
    if (op == nullptr) {
        LogLine("no live " + binding.behaviour + " for the operation " + binding.operation);
        return false;
    }
    OperationArg arg;
    switch (binding.argKind) {
        case OperationBinding::ArgKind::None:
            break;
        case OperationBinding::ArgKind::Int:
        case OperationBinding::ArgKind::Float:
            arg.kind = OperationArg::Kind::Number;
            arg.number = binding.number;
            break;
        case OperationBinding::ArgKind::String:
            arg.kind = OperationArg::Kind::String;
            arg.text = binding.text;
            break;
        case OperationBinding::ArgKind::Object:
            arg.kind = OperationArg::Kind::Object;
            arg.object = binding.object.Get();
            break;
    }
    // Saved and restored rather than cleared, because an operation may itself call Invoke; the
    // outer control's name is back in place once the inner call returns.
    const std::string previous = selectedControl_;
    selectedControl_ = controlName;
    op->invoke(*target, arg);
    selectedControl_ = previous;
    return true;
}

// Looked up by tag on each call, so a change of scene or camera needs no notice here. Null when no
// active object has the tag, or when the first one found has no Camera.
Camera* Engine::MainCamera() const {
    SceneObject* o = FindWithTag("MainCamera");
    return o != nullptr ? o->Get<Camera>() : nullptr;
}

// Without a main camera the point comes back unchanged, as if world and screen units were the
// same. WorldToScreen does likewise.
Vec3 Engine::ScreenToWorld(const Vec3& screen) const {
    if (const Camera* camera = MainCamera()) {
        return camera->ScreenToWorld(screen, screenW_, screenH_);
    }
    return screen;
}

Vec3 Engine::WorldToScreen(const Vec3& world) const {
    if (const Camera* camera = MainCamera()) {
        return camera->WorldToScreen(world, screenW_, screenH_);
    }
    return world;
}

Vec2 Engine::ScreenPositionOf(const SceneObject& object) const {
    const Vec3 p = object.Position();
    if (object.IsUI()) {
        return {p.x, p.y};
    }
    const Vec3 s = WorldToScreen(p);
    return {s.x, s.y};
}

void Engine::LayoutCanvases() {
    // A root canvas is 1080 units wide on any screen and its height follows the screen's shape. On
    // a 540 by 960 screen the scale is 0.5, the size 1080 by 1920 and the centre (270, 480).
    const float canvasScale = static_cast<float>(screenW_) / 1080.0f;
    for (const auto& weak : canvases_) {
        auto o = weak.lock();
        // Only root canvases are fitted to the screen; a nested one keeps the transform it has
        // under its parent.
        if (!o || o->Parent() != nullptr) {
            continue;
        }
        o->SetLocalPosition(
            {static_cast<float>(screenW_) * 0.5f, static_cast<float>(screenH_) * 0.5f, 0.0f});
        o->SetLocalScale({canvasScale, canvasScale, 1.0f});
        o->SetLocalRotation(Quat::Identity());
        o->SetSize(
            {1080.0f, static_cast<float>(screenH_) * 1080.0f / static_cast<float>(screenW_)});
    }
    for (const auto& weak : layouts_) {
        auto o = weak.lock();
        if (!o || o->Parent() == nullptr) {
            continue;
        }
        // Measured against the screen canvas the object sits on; its parents are plain UI
        // containers (moved, not scaled).
        SceneObject* root = o->Root();
        const Canvas* canvas = root->Get<Canvas>();
        if (canvas == nullptr || !canvas->screenSpace) {
            continue;
        }
        const float canvasHeight = root->Size().y;
        // The edge is worked out in canvas units and then made relative to the parent. With a
        // canvas height of 1920, a top anchor with offset 100 sits at 860; if the parent is at
        // 200, the local y becomes 660.
        if (const EdgeAnchor* anchor = o->Get<EdgeAnchor>()) {
            const float half = canvasHeight * 0.5f;
            const float parentY = root->InverseTransformPoint(o->Parent()->Position()).y;
            const float edgeY = anchor->edge == EdgeAnchor::Edge::Top ? half - anchor->offset
                                                                      : -half + anchor->offset;
            Vec3 p = o->LocalPosition();
            p.y = edgeY - parentY;
            o->SetLocalPosition(p);
        }
        if (const FitHeight* fit = o->Get<FitHeight>()) {
            // Never below 1, so a canvas shorter than the reference leaves the scale alone. A
            // height of 2400 against a reference of 1920 gives 1.25, or 0.8 when inverse is set.
            const float grown = std::max(1.0f, canvasHeight / fit->referenceHeight);
            const float scale = fit->inverse ? 1.0f / grown : grown;
            o->SetLocalScale({scale, scale, 1.0f});
        }
    }
}

// ---------------------------------------------------------------- lifecycle

void Engine::CreateBehaviour(Behaviour& b) {
    if (b.created_ || b.destroyed_) {
        return;
    }
    // The flag is set and the behaviour listed before OnCreate runs, so a nested call cannot
    // create it twice and InstancesOf already finds it from inside OnCreate.
    b.created_ = true;
    behaviours_.push_back(b.weak_from_this());
    b.OnCreate();
}

void Engine::EnableBehaviour(Behaviour& b) {
    // enableCalled_ records that OnEnable has run without a matching OnDisable, which keeps the
    // two strictly alternating however often activation is reported.
    if (b.enableCalled_ || !b.enabled_ || b.destroyed_ || !b.created_) {
        return;
    }
    b.enableCalled_ = true;
    b.OnEnable();
    // OnStart is left to the next pass over pendingStart_ in Frame, so it runs after the whole
    // tree has been created and enabled.
    if (!b.started_) {
        pendingStart_.push_back(b.weak_from_this());
    }
}

void Engine::DisableBehaviour(Behaviour& b) {
    if (!b.enableCalled_) {
        return;
    }
    b.enableCalled_ = false;
    // Routines stop on disabling and are not resumed by enabling again; a behaviour that needs
    // them must start them anew, for example in OnEnable.
    routines_.StopOwnedBy(&b);
    b.OnDisable();
}

namespace {

// The behaviours of a tree that are (or, for the root itself, were) active in the hierarchy:
// subtrees whose own flag is off are skipped.
void CollectBehaviours(SceneObject& o, bool isRoot, bool includeInactiveRoot,
                       std::vector<std::shared_ptr<Component>>& found) {
    if (!o.ActiveSelf() && !(isRoot && includeInactiveRoot)) {
        return;
    }
    for (const auto& c : o.Components()) {
        if (c->IsBehaviour()) {
            // Shared pointers are collected so that the components outlive handlers that remove
            // them or destroy their objects.
            found.push_back(c);
        }
    }
    for (size_t i = 0; i < o.ChildCount(); ++i) {
        CollectBehaviours(*o.Child(i), false, false, found);
    }
}

}  // namespace

// Creation for every behaviour first, then enabling, so that single instances set up in
// OnCreate are there for every OnEnable.
void Engine::CreateThenEnable(const std::vector<std::shared_ptr<Component>>& found) {
    for (const auto& c : found) {
        auto* b = static_cast<Behaviour*>(c.get());
        // Checked again for each behaviour, since an earlier handler may have detached it or
        // switched its object off. A behaviour that is itself disabled still gets OnCreate here;
        // only EnableBehaviour looks at enabled_.
        if (b->OwnerPtr() != nullptr && b->Object().ActiveInHierarchy()) {
            CreateBehaviour(*b);
        }
    }
    for (const auto& c : found) {
        auto* b = static_cast<Behaviour*>(c.get());
        if (b->OwnerPtr() != nullptr && b->Object().ActiveInHierarchy()) {
            EnableBehaviour(*b);
        }
    }
}

void Engine::ActivateTree(SceneObject& root) {
    std::vector<std::shared_ptr<Component>> found;
    CollectBehaviours(root, true, false, found);
    CreateThenEnable(found);
}

void Engine::DeactivateTree(SceneObject& root) {
    std::vector<std::shared_ptr<Component>> found;
    // The root's own flag is already off by now, so it must be let through explicitly or nothing
    // would be collected.
    CollectBehaviours(root, true, true, found);
    for (const auto& c : found) {
        DisableBehaviour(*static_cast<Behaviour*>(c.get()));
    }
}

void Engine::OnActivationChanged(SceneObject& object, bool nowActive) {
    if (nowActive) {
        // Harmless when a parent is still inactive: CreateThenEnable skips the behaviours, and
        // activating the parent later picks them up.
        ActivateTree(object);
    } else {
        DeactivateTree(object);
    }
}

void Engine::OnComponentAdded(SceneObject& object, Component& component) {
    if (component.Animated()) {
        ticking_.push_back(component.weak_from_this());
    }
    if (auto* canvas = dynamic_cast<Canvas*>(&component); canvas != nullptr) {
        canvases_.push_back(object.weak_from_this());
        LayoutCanvases();
    }
    if (dynamic_cast<EdgeAnchor*>(&component) != nullptr ||
        dynamic_cast<FitHeight*>(&component) != nullptr) {
        layouts_.push_back(object.weak_from_this());
        LayoutCanvases();
    }
    // Comes after the registration and layout above. On an inactive object nothing is called yet;
    // ActivateTree creates and enables the behaviour when the object becomes active.
    if (component.IsBehaviour() && object.ActiveInHierarchy()) {
        auto& b = static_cast<Behaviour&>(component);
        CreateBehaviour(b);
        EnableBehaviour(b);
    }
}

void Engine::OnBehaviourEnabledChanged(Behaviour& b) {
    // Nothing to do while the object is not live: enabled_ already holds the new value, and
    // EnableBehaviour reads it when the tree is activated.
    if (b.OwnerPtr() == nullptr || b.Object().GetScene() == nullptr ||
        !b.Object().GetScene()->Loaded() || !b.Object().ActiveInHierarchy()) {
        return;
    }
    if (b.enabled_) {
        CreateBehaviour(b);
        EnableBehaviour(b);
    } else {
        DisableBehaviour(b);
    }
}

void Engine::SetBehaviourEnabled(Behaviour& b, bool enabled) {
    b.SetEnabled(enabled);
}

void Engine::RegisterTicking(SceneObject& root) {
    // Covers inactive objects as well, because activating them later goes through ActivateTree,
    // which registers nothing.
    ForEachInTree(root, [this](SceneObject& o) {
        for (const auto& c : o.Components()) {
            if (c->Animated()) {
                ticking_.push_back(c);
            }
            if (auto* canvas = dynamic_cast<Canvas*>(c.get()); canvas != nullptr) {
                canvases_.push_back(o.weak_from_this());
            }
            if (dynamic_cast<EdgeAnchor*>(c.get()) != nullptr ||
                dynamic_cast<FitHeight*>(c.get()) != nullptr) {
                layouts_.push_back(o.weak_from_this());
            }
        }
    });
}

void Engine::AdoptTree(SceneObject& root) {
    // Layout needs the tree's canvases registered, and handlers should see objects already in
    // their laid-out places, so activation comes last even when the root is active from the start.
    RegisterTicking(root);
    LayoutCanvases();
    if (root.ActiveInHierarchy()) {
        ActivateTree(root);
    }
}

void Engine::BringToLife(SceneObject& root) {
    AdoptTree(root);
}

// ---------------------------------------------------------------- objects

SceneObject* Engine::AddRoot(Scene& scene, std::shared_ptr<SceneObject> object) {
    if (!object) {
        return nullptr;
    }
    SceneObject* raw = object.get();
    scene.roots_.push_back(object);
    raw->SetSceneRecursive(&scene);
    // In a scene that is not loaded the tree is only stored, and no handler runs.
    if (scene.loaded_) {
        AdoptTree(*raw);
    }
    return raw;
}

SceneObject* Engine::CreateObject(const std::string& name, SceneObject* parent) {
    auto object = SceneObject::Create(name);
    if (parent != nullptr) {
        object->SetParent(parent, false);
        return object.get();
    }
    Scene* scene = ActiveScene();
    // The new scene becomes the active one because none was set, so further objects without a
    // parent join it instead of each making a scene.
    if (scene == nullptr) {
        scene = &CreateScene("Untitled");
    }
    return AddRoot(*scene, object);
}

SceneObject* Engine::Instantiate(const SceneObject& original, SceneObject* parent, bool keepWorld) {
    CopyMap map;
    auto copy = original.CloneTree(map);
    if (parent != nullptr) {
        const Vec3 worldPos = original.Position();
        SceneObject* raw = copy.get();
        raw->SetParent(parent, false);
        // Only the world position is carried over; rotation and scale follow from the new parent.
        // Without a parent the flag is not consulted.
        if (keepWorld) {
            raw->SetPosition(worldPos);
        }
        if (raw->GetScene() == nullptr || !raw->GetScene()->Loaded()) {
            // The parent is not in a live scene; nothing to bring to life yet.
        }
        return raw;
    }
    Scene* scene = ActiveScene();
    if (scene == nullptr) {
        scene = &CreateScene("Untitled");
    }
    return AddRoot(*scene, copy);
}

void Engine::Destroy(SceneObject* object) {
    if (object == nullptr || object->destroyRequested_) {
        return;
    }
    // Destruction is put off to the end of the frame, so the object stays in its tree and pointers
    // to it hold while the current handlers finish. The flag makes repeated requests harmless.
    object->destroyRequested_ = true;
    pendingDestroy_.push_back(object->weak_from_this());
}

void Engine::DestroyTreeNow(SceneObject& object) {
    std::vector<std::shared_ptr<Component>> found;
    // Marks the whole tree first, so a handler that calls Destroy on one of its objects queues
    // nothing, and kills the tweens so that none acts on an object that is going away.
    ForEachInTree(object, [this, &found](SceneObject& o) {
        o.destroyRequested_ = true;
        tweens_->KillTarget(&o);
        for (const auto& c : o.Components()) {
            if (c->IsBehaviour()) {
                found.push_back(c);
            }
        }
    });
    // All behaviours are disabled before the first OnDestroy runs, so OnDisable handlers can still
    // use their neighbours in the tree.
    for (const auto& c : found) {
        DisableBehaviour(*static_cast<Behaviour*>(c.get()));
    }
    for (const auto& c : found) {
        auto* b = static_cast<Behaviour*>(c.get());
        // DisableBehaviour stopped the routines before calling OnDisable, and does nothing for a
        // behaviour that was not enabled; this catches routines started since, or owned by such a
        // behaviour.
        routines_.StopOwnedBy(b);
        // OnDestroy is called only where OnCreate was. The flag goes up before the call so that a
        // nested destruction cannot repeat it.
        if (b->created_ && !b->destroyed_) {
            b->destroyed_ = true;
            b->OnDestroy();
        }
        // Reaches behaviours that were never created, too, and CreateBehaviour then refuses them
        // for good.
        b->destroyed_ = true;
    }
}

void Engine::ProcessDestruction() {
    // OnDestroy handlers may queue more objects, and the loop clears those in the same frame.
    while (!pendingDestroy_.empty()) {
        auto pending = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        for (const auto& weak : pending) {
            auto object = weak.lock();
            if (!object) {
                continue;
            }
            DestroyTreeNow(*object);
            // The object is unlinked only after its handlers have run, so they still see its
            // parent and scene. The local shared_ptr keeps it alive after its owner lets go.
            if (SceneObject* parent = object->Parent()) {
                auto& siblings = parent->children_;
                siblings.erase(std::remove(siblings.begin(), siblings.end(), object),
                               siblings.end());
                object->parent_ = nullptr;
            } else if (Scene* scene = object->GetScene()) {
                auto& roots = scene->roots_;
                roots.erase(std::remove(roots.begin(), roots.end(), object), roots.end());
            }
            object->SetSceneRecursive(nullptr);
        }
    }
}

// ---------------------------------------------------------------- look-ups

namespace {

SceneObject* FindTagIn(SceneObject& o, int tagId) {
    // An inactive object ends the search of its subtree, so the tag look-ups return only objects
    // active in the hierarchy.
    if (!o.ActiveSelf()) {
        return nullptr;
    }
    if (o.TagId() == tagId) {
        return &o;
    }
    for (const auto& child : o.Children()) {
        if (SceneObject* found = FindTagIn(*child, tagId)) {
            return found;
        }
    }
    return nullptr;
}

void FindAllTagIn(SceneObject& o, int tagId, std::vector<SceneObject*>& out) {
    if (!o.ActiveSelf()) {
        return;
    }
    if (o.TagId() == tagId) {
        out.push_back(&o);
    }
    for (const auto& child : o.Children()) {
        FindAllTagIn(*child, tagId, out);
    }
}

}  // namespace

SceneObject* Engine::FindWithTag(std::string_view tag) const {
    // The text is turned into an id once, so the walk compares integers rather than strings.
    const int id = SceneObject::InternTag(tag);
    for (Scene* scene : ScenesInOrder()) {
        for (const auto& root : scene->roots_) {
            if (SceneObject* found = FindTagIn(*root, id)) {
                return found;
            }
        }
    }
    return nullptr;
}

std::vector<SceneObject*> Engine::FindAllWithTag(std::string_view tag) const {
    const int id = SceneObject::InternTag(tag);
    std::vector<SceneObject*> out;
    for (Scene* scene : ScenesInOrder()) {
        for (const auto& root : scene->roots_) {
            FindAllTagIn(*root, id, out);
        }
    }
    return out;
}

SceneObject* Engine::FindPath(std::string_view path) const {
    // "UI/Panel/Title" splits into root name "UI" and rest "Panel/Title". With no slash, substr
    // takes the whole text as the root name and the rest is empty, which selects the root itself.
    const size_t slash = path.find('/');
    const std::string_view rootName = path.substr(0, slash);
    const std::string_view rest =
        slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    for (Scene* scene : ScenesInOrder()) {
        for (const auto& root : scene->roots_) {
            if (root->Name() != rootName || !root->ActiveSelf()) {
                continue;
            }
            SceneObject* found = rest.empty() ? root.get() : root->Find(rest);
            // Several roots may share a name. A miss or an inactive match moves on to the next
            // root rather than ending the search.
            if (found != nullptr && found->ActiveInHierarchy()) {
                return found;
            }
        }
    }
    return nullptr;
}

SceneObject* Engine::FindByName(std::string_view name) const {
    for (Scene* scene : ScenesInOrder()) {
        for (const auto& root : scene->roots_) {
            // Unlike FindPath, this accepts a root whether or not it is active.
            if (root->Name() == name) {
                return root.get();
            }
            if (SceneObject* found = root->FindDescendant(name)) {
                return found;
            }
        }
    }
    return nullptr;
}

std::vector<Behaviour*> Engine::InstancesOf(std::string_view typeName) const {
    std::vector<Behaviour*> out;
    // Results follow creation order and include disabled and inactive behaviours. The raw pointers
    // do not keep their objects alive, so they should not be stored.
    for (const auto& weak : behaviours_) {
        auto c = weak.lock();
        Behaviour* b = AsBehaviour(c);
        if (b != nullptr && !b->destroyed_ && b->TypeName() == typeName) {
            out.push_back(b);
        }
    }
    return out;
}

// ---------------------------------------------------------------- scenes

Scene* Engine::FindScene(std::string_view name) const {
    if (name == persistent_->name_) {
        return persistent_.get();
    }
    for (const auto& s : scenes_) {
        // A scene marked for unloading is passed over, so a second scene of the same name can be
        // found, and unloaded in its turn.
        if (s->name_ == name && !s->unloading_) {
            return s.get();
        }
    }
    return nullptr;
}

Scene* Engine::ActiveScene() const {
    return activeScene_;
}

bool Engine::SetActiveScene(std::string_view name) {
    // Searches scenes_ only, so the persistent scene cannot be made active and its name returns
    // false.
    for (const auto& s : scenes_) {
        if (s->name_ == name && s->loaded_ && !s->unloading_) {
            activeScene_ = s.get();
            return true;
        }
    }
    return false;
}

Scene& Engine::CreateScene(const std::string& name) {
    auto scene = std::make_unique<Scene>(this, name);
    // Live from the start: there is no file to read, and objects added through AddRoot are
    // activated at once.
    scene->loaded_ = true;
    scene->handle_ = nextSceneHandle_++;
    Scene& ref = *scene;
    scenes_.push_back(std::move(scene));
    if (activeScene_ == nullptr) {
        activeScene_ = &ref;
    }
    return ref;
}

void Engine::KeepAlive(SceneObject& object) {
    // The whole tree above the object moves, since only roots belong to a scene's list. Its parent
    // and siblings are therefore kept as well.
    SceneObject* root = object.Root();
    Scene* from = root->GetScene();
    if (from == persistent_.get()) {
        return;
    }
    // Holds the tree while it is in neither list; erasing it from the old scene could otherwise
    // drop the last reference.
    std::shared_ptr<SceneObject> keep = root->shared_from_this();
    if (from != nullptr) {
        auto& roots = from->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), keep), roots.end());
    }
    persistent_->roots_.push_back(keep);
    const bool wasLive = from != nullptr && from->loaded_;
    keep->SetSceneRecursive(persistent_.get());
    // A tree from a loaded scene is already registered and running, and adopting it again would
    // list its ticking components twice.
    if (!wasLive) {
        AdoptTree(*keep);
    }
}

std::vector<std::shared_ptr<SceneObject>> Engine::ReadSceneFile(const std::string& name) {
    const std::filesystem::path file = sceneDir_ / (name + ".json");
    // Only builds detached roots and touches no scene, so a missing file can be reported by
    // LoadError before anything has changed.
    if (!std::filesystem::exists(file)) {
        throw LoadError("scene \"" + name + "\" not found (" + file.string() + ")");
    }
    SceneFileReader reader(resourceCheck_);
    return reader.ReadFile(file);
}

void Engine::ActivateScene(Scene& scene, std::vector<std::shared_ptr<SceneObject>> roots) {
    for (auto& root : roots) {
        scene.roots_.push_back(root);
        root->SetSceneRecursive(&scene);
    }
    // Must be set before any handler runs, because AddRoot and OnBehaviourEnabledChanged ignore
    // scenes that are not loaded.
    scene.loaded_ = true;
    // Register everything first, then bring the roots to life in order, creation before enabling.
    for (auto& root : roots) {
        RegisterTicking(*root);
    }
    LayoutCanvases();
    std::vector<std::shared_ptr<Component>> found;
    // Gathers the behaviours of all roots into one list, so each OnCreate in the scene comes
    // before the first OnEnable, across roots too.
    for (auto& root : roots) {
        CollectBehaviours(*root, true, false, found);
    }
    CreateThenEnable(found);
}

Scene& Engine::LoadScene(const std::string& name, bool additive) {
    // Read before anything is unloaded: if the file is missing, the exception leaves the present
    // scenes running.
    auto roots = ReadSceneFile(name);
    if (!additive) {
        for (auto& s : scenes_) {
            if (s->loaded_) {
                UnloadNow(*s);
            }
        }
        scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(),
                                     [](const auto& s) { return !s->loaded_; }),
                      scenes_.end());
        activeScene_ = nullptr;
    }
    auto scene = std::make_unique<Scene>(this, name);
    scene->handle_ = nextSceneHandle_++;
    Scene& ref = *scene;
    scenes_.push_back(std::move(scene));
    // Set before activation, so objects that handlers create without a parent land in the new
    // scene. An additive load leaves an existing active scene in place.
    if (activeScene_ == nullptr || !additive) {
        activeScene_ = &ref;
    }
    ActivateScene(ref, std::move(roots));
    return ref;
}

std::shared_ptr<SceneLoadOperation> Engine::LoadSceneAsync(const std::string& name, bool additive) {
    auto op = std::make_shared<SceneLoadOperation>();
    op->sceneName_ = name;
    op->additive_ = additive;
    // Only queued here. ProcessSceneOperations reads the file in one frame and activates the scene
    // in a later one.
    loads_.push_back(op);
    return op;
}

std::shared_ptr<SceneUnloadOperation> Engine::UnloadSceneAsync(const std::string& name) {
    auto op = std::make_shared<SceneUnloadOperation>();
    op->sceneName_ = name;
    Scene* scene = FindScene(name);
    // The caller still gets an operation, already done, so it need not test for null. The
    // persistent scene cannot be unloaded this way.
    if (scene == nullptr || scene == persistent_.get()) {
        LogLine("cannot unload scene \"" + name + "\": it is not loaded");
        op->done_ = true;
        return op;
    }
    // Hides the scene from FindScene and SetActiveScene at once, while its objects keep running
    // until ProcessSceneOperations unloads it.
    scene->unloading_ = true;
    unloads_.push_back(op);
    return op;
}

void Engine::UnloadNow(Scene& scene) {
    // A copy, because handlers may add or remove roots of this scene while the loop runs; it also
    // keeps the trees alive until they are detached below.
    auto roots = scene.roots_;
    for (auto& root : roots) {
        DestroyTreeNow(*root);
    }
    scene.roots_.clear();
    for (auto& root : roots) {
        root->SetSceneRecursive(nullptr);
    }
    // The Scene itself stays in scenes_; callers erase the entries that are no longer loaded.
    scene.loaded_ = false;
    if (activeScene_ == &scene) {
        activeScene_ = nullptr;
    }
}

void Engine::ProcessSceneOperations() {
    // Unloads first: their objects are destroyed in this frame.
    auto unloads = std::move(unloads_);
    unloads_.clear();
    for (auto& op : unloads) {
        for (auto& s : scenes_) {
            if (s->name_ == op->sceneName_ && s->unloading_) {
                UnloadNow(*s);
                // One operation unloads one scene. Two scenes of the same name need two
                // operations.
                break;
            }
        }
        scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(),
                                     [](const auto& s) { return !s->loaded_; }),
                      scenes_.end());
        // Falls back to the earliest added of the remaining scenes, so that new objects without a
        // parent still have a place to go.
        if (activeScene_ == nullptr && !scenes_.empty()) {
            activeScene_ = scenes_.front().get();
        }
        op->done_ = true;
        if (op->completed_) {
            op->completed_();
        }
    }

    // A copy, since handlers and callbacks may append to loads_ during the loop.
    auto loads = loads_;
    std::vector<std::shared_ptr<SceneLoadOperation>> stillLoading;
    for (auto& op : loads) {
        if (!op->read_) {
            try {
                op->roots_ = ReadSceneFile(op->sceneName_);
                op->read_ = true;
                // Reading and activating take separate passes, so progress rests at 0.9 for at
                // least one frame, and longer while allowActivation_ is off.
                op->progress_ = 0.9f;
            } catch (const LoadError& e) {
                // A failed load counts as done and leaves the queue, so waiting code must look at
                // failed_ as well. The scenes already loaded are untouched.
                op->failed_ = true;
                op->done_ = true;
                op->error_ = e.what();
                LogError(e.what());
                if (loadFailure_) {
                    loadFailure_(e.what());
                }
                continue;
            }
            stillLoading.push_back(op);
            continue;
        }
        if (!op->allowActivation_) {
            stillLoading.push_back(op);
            continue;
        }
        // The old scenes go only now, not when the load was requested, so they keep running while
        // the file is read or activation is held back.
        if (!op->additive_) {
            for (auto& s : scenes_) {
                if (s->loaded_) {
                    UnloadNow(*s);
                }
            }
            scenes_.erase(std::remove_if(scenes_.begin(), scenes_.end(),
                                         [](const auto& s) { return !s->loaded_; }),
                          scenes_.end());
            activeScene_ = nullptr;
        }
        auto scene = std::make_unique<Scene>(this, op->sceneName_);
        scene->handle_ = nextSceneHandle_++;
        Scene& ref = *scene;
        scenes_.push_back(std::move(scene));
        if (activeScene_ == nullptr) {
            activeScene_ = &ref;
        }
        ActivateScene(ref, std::move(op->roots_));
        op->progress_ = 1.0f;
        op->done_ = true;
        if (op->completed_) {
            op->completed_();
        }
    }
    // Loads requested during this phase wait for the next frame.
    for (auto& op : loads_) {
        // Whatever is in loads_ but not in the copy was added during the loop. It must be carried
        // over, because the assignment below replaces the whole list.
        if (std::find(loads.begin(), loads.end(), op) == loads.end()) {
            stillLoading.push_back(op);
        }
    }
    loads_ = std::move(stillLoading);
}

}  // namespace cc
