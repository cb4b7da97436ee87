#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/math.hpp"
#include "platform/ref.hpp"

namespace cc {

class Engine;
class Scene;
class SceneObject;
class Component;

// Maps the parts of a copied subtree to the copy's own parts.
class CopyMap {
public:
    void Add(const SceneObject* from, SceneObject* to) { objects_[from] = to; }
    void Add(const Component* from, Component* to) { components_[from] = to; }
    SceneObject* Map(SceneObject* original) const;
    Component* Map(Component* original) const;

private:
    std::unordered_map<const SceneObject*, SceneObject*> objects_;
    std::unordered_map<const Component*, Component*> components_;
};

class Component : public std::enable_shared_from_this<Component> {
public:
    Component() = default;
    Component(const Component&) : std::enable_shared_from_this<Component>() {}
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    SceneObject& Object() const { return *owner_; }
    SceneObject* OwnerPtr() const { return owner_; }
    virtual std::string_view TypeName() const = 0;
    // A copy of this component's state, unattached; references are remapped afterwards.
    virtual std::shared_ptr<Component> Clone() const = 0;
    virtual void RemapReferences(const CopyMap&) {}
    virtual bool IsBehaviour() const { return false; }
    // Components that advance with the frame (animation players) return true and are
    // stepped by the engine while their object is active in the hierarchy.
    virtual bool Animated() const { return false; }
    virtual void Animate(float /*dt*/) {}

private:
    friend class SceneObject;
    SceneObject* owner_ = nullptr;
};

// Helper for engine components: implements TypeName and Clone from the copy constructor.
template <class Derived>
class ComponentOf : public Component {
public:
    std::string_view TypeName() const override { return Derived::kTypeName; }
    std::shared_ptr<Component> Clone() const override {
        return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    }
};

class SceneObject : public std::enable_shared_from_this<SceneObject> {
public:
    explicit SceneObject(std::string name = "GameObject");
    ~SceneObject();
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    static std::shared_ptr<SceneObject> Create(std::string name = "GameObject");

    // Identity
    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const;
    int TagId() const { return tagId_; }
    void SetTag(std::string_view tag);
    bool CompareTag(std::string_view tag) const { return Tag() == tag; }
    static int InternTag(std::string_view tag);
    static const std::string& TagName(int id);

    // Activity: an object is active in the hierarchy when it and all its parents are active.
    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    bool IsDestroyed() const { return destroyRequested_; }

    // Hierarchy
    SceneObject* Parent() const { return parent_; }
    size_t ChildCount() const { return children_.size(); }
    SceneObject* Child(size_t index) const;
    const std::vector<std::shared_ptr<SceneObject>>& Children() const { return children_; }
    // A child by name, or a path of names below this object ("B/C"); inactive ones included.
    SceneObject* Find(std::string_view path) const;
    // The first descendant with that name, depth first.
    SceneObject* FindDescendant(std::string_view name) const;
    // Moves this object under parent (nullptr: a root of its scene), at the end of its children.
    void SetParent(SceneObject* parent, bool keepWorld = true);
    int SiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling();
    Scene* GetScene() const { return scene_; }
    SceneObject* Root();
    bool IsDescendantOf(const SceneObject* ancestor) const;
    // Full path from the scene root, for messages ("Root/Panel/Button").
    std::string PathName() const;

    // Transform: local values are kept; world values follow through the parents.
    const Vec3& LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vec3& p) { localPosition_ = p; }
    const Quat& LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const Quat& q) { localRotation_ = q.Normalized(); }
    Vec3 LocalEuler() const { return localRotation_.ToEuler(); }
    void SetLocalEuler(const Vec3& degrees) { localRotation_ = Quat::FromEuler(degrees); }
    const Vec3& LocalScale() const { return localScale_; }
    void SetLocalScale(const Vec3& s) { localScale_ = s; }

    Vec3 Position() const;
    void SetPosition(const Vec3& world);
    Quat Rotation() const;
    void SetRotation(const Quat& world);
    Vec3 Euler() const { return Rotation().ToEuler(); }
    void SetEuler(const Vec3& degrees) { SetRotation(Quat::FromEuler(degrees)); }
    // The world scale as the product of the local scales (exact without rotated parents).
    Vec3 LossyScale() const;
    void SetLossyScale(const Vec3& world);
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;

    // Layout rectangle of UI objects: its anchored position is the local (x, y) from the
    // parent's centre.
    Vec2 Size() const { return size_; }
    void SetSize(const Vec2& size) { size_ = size; }
    Vec2 AnchoredPosition() const { return {localPosition_.x, localPosition_.y}; }
    void SetAnchoredPosition(const Vec2& p) { localPosition_.x = p.x, localPosition_.y = p.y; }
    // Under a screen-space canvas, where world units are screen pixels.
    bool IsUI() const;

    // Components
    template <class T, class... Args>
    T* Add(Args&&... args);
    Component* AddComponent(std::shared_ptr<Component> component);
    template <class T>
    T* Get() const;
    template <class T>
    std::vector<T*> GetAll() const;
    template <class T>
    T* GetInChildren(bool includeInactive = false) const;
    Component* GetByTypeName(std::string_view typeName) const;
    const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }

    // Template copies: the whole subtree with components and behaviours; references inside
    // the subtree point to the copy's own parts. Use Engine::Instantiate to place it in a scene.
    std::shared_ptr<SceneObject> CloneTree(CopyMap& map) const;

private:
    friend class Engine;
    friend class Scene;

    void SetSceneRecursive(Scene* scene);
    void NotifyActivation(bool wasActive);

    std::string name_;
    int tagId_ = 0;
    bool activeSelf_ = true;
    bool destroyRequested_ = false;
    SceneObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::shared_ptr<SceneObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
    Vec3 localPosition_{};
    Quat localRotation_{};
    Vec3 localScale_{1.0f, 1.0f, 1.0f};
    Vec2 size_{100.0f, 100.0f};
};

template <class T, class... Args>
T* SceneObject::Add(Args&&... args) {
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    AddComponent(std::move(component));
    return raw;
}

template <class T>
T* SceneObject::Get() const {
    for (const auto& c : components_) {
        if (auto* typed = dynamic_cast<T*>(c.get())) {
            return typed;
        }
    }
    return nullptr;
}

template <class T>
std::vector<T*> SceneObject::GetAll() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (auto* typed = dynamic_cast<T*>(c.get())) {
            out.push_back(typed);
        }
    }
    return out;
}

template <class T>
T* SceneObject::GetInChildren(bool includeInactive) const {
    if (!includeInactive && !ActiveInHierarchy()) {
        return nullptr;
    }
    if (T* own = Get<T>()) {
        return own;
    }
    for (const auto& child : children_) {
        if (T* found = child->GetInChildren<T>(includeInactive)) {
            return found;
        }
    }
    return nullptr;
}

template <class T>
Ref<T> RemapRefImpl(const Ref<T>& ref, const CopyMap& map) {
    T* target = ref.Get();
    if (target == nullptr) {
        return ref;
    }
    if constexpr (std::is_base_of_v<SceneObject, T>) {
        return Ref<T>(static_cast<T*>(map.Map(target)));
    } else {
        return Ref<T>(static_cast<T*>(map.Map(static_cast<Component*>(target))));
    }
}

// Remaps a reference into a copied subtree; references outside it are kept.
template <class T>
Ref<T> Remap(const Ref<T>& ref, const CopyMap& map) {
    return RemapRefImpl(ref, map);
}

}  // namespace cc
