/*
 * Keeps a tree of named objects in which parents own their children through shared pointers and
 * children point back with raw ones. Only local transforms are stored; world values are computed
 * through the parents at each read. Activity changes, added components and trees entering a loaded
 * scene are reported to the engine, while a tree outside one can be built without reaching it.
 * Copying takes two passes: the nodes and components are cloned and recorded in a CopyMap, then
 * the cloned components remap their references through it.
 */
#include "platform/scene_object.hpp"

#include <algorithm>
#include <mutex>

#include "platform/engine.hpp"
#include "platform/scene.hpp"

namespace cc {

namespace {

// A tag's id is its index in names, so entries must not be removed or reordered. Id 0 is
// "Untagged", matching the initial tagId_ of an object.
struct TagTable {
    std::vector<std::string> names{"Untagged"};
    std::unordered_map<std::string, int> ids{{"Untagged", 0}};
};

TagTable& Tags() {
    static TagTable table;
    return table;
}

// Null means there is no engine to tell, which covers both detached objects and scenes that are
// not loaded.
Engine* LiveEngine(const Scene* scene) {
    if (scene == nullptr || !scene->Loaded()) {
        return nullptr;
    }
    return scene->GetEngine();
}

}  // namespace

// Anything not recorded maps to itself, so a reference leading out of the copied subtree keeps its
// target.
SceneObject* CopyMap::Map(SceneObject* original) const {
    const auto it = objects_.find(original);
    return it == objects_.end() ? original : it->second;
}

Component* CopyMap::Map(Component* original) const {
    const auto it = components_.find(original);
    return it == components_.end() ? original : it->second;
}

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}

SceneObject::~SceneObject() = default;

std::shared_ptr<SceneObject> SceneObject::Create(std::string name) {
    return std::make_shared<SceneObject>(std::move(name));
}

int SceneObject::InternTag(std::string_view tag) {
    TagTable& t = Tags();
    const std::string key(tag);
    const auto it = t.ids.find(key);
    if (it != t.ids.end()) {
        return it->second;
    }
    // Taken before the push, so it equals the index the name is about to get: the first new tag
    // becomes 1.
    const int id = static_cast<int>(t.names.size());
    t.names.push_back(key);
    t.ids.emplace(key, id);
    return id;
}

// An id that was never handed out throws std::out_of_range. The reference points into a vector
// that may reallocate when a new tag is interned, so copy the string to keep it.
const std::string& SceneObject::TagName(int id) {
    return Tags().names.at(static_cast<size_t>(id));
}

const std::string& SceneObject::Tag() const {
    return TagName(tagId_);
}

void SceneObject::SetTag(std::string_view tag) {
    tagId_ = InternTag(tag);
}

bool SceneObject::ActiveInHierarchy() const {
    for (const SceneObject* o = this; o != nullptr; o = o->parent_) {
        if (!o->activeSelf_) {
            return false;
        }
    }
    return true;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    // Must be read before the flag changes. Under an inactive parent both readings are false, so
    // the flag is stored but the engine hears nothing.
    const bool wasActive = ActiveInHierarchy();
    activeSelf_ = active;
    NotifyActivation(wasActive);
}

void SceneObject::NotifyActivation(bool wasActive) {
    const bool nowActive = ActiveInHierarchy();
    if (wasActive == nowActive) {
        return;
    }
    if (Engine* engine = LiveEngine(scene_)) {
        engine->OnActivationChanged(*this, nowActive);
    }
}

SceneObject* SceneObject::Child(size_t index) const {
    return index < children_.size() ? children_[index].get() : nullptr;
}

// Empty parts are skipped, so "/B//C" works as "B/C" and an empty path returns this object. The
// first child with a matching name is taken without backtracking: if it has no "C", the result is
// null even when a later "B" has one.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // The last part needs its own case: npos + 1 wraps to 0, which would restore the same path
        // and loop forever.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty()) {
            continue;
        }
        const SceneObject* next = nullptr;
        for (const auto& child : current->children_) {
            if (child->name_ == part) {
                next = child.get();
                break;
            }
        }
        if (next == nullptr) {
            return nullptr;
        }
        current = next;
    }
    return const_cast<SceneObject*>(current);
}

// A child's whole subtree is searched before its next sibling, so a deep match under the first
// child wins over a direct second child.
SceneObject* SceneObject::FindDescendant(std::string_view name) const {
    for (const auto& child : children_) {
        if (child->name_ == name) {
            return child.get();
        }
        if (SceneObject* found = child->FindDescendant(name)) {
            return found;
        }
    }
    return nullptr;
}

void SceneObject::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (auto& child : children_) {
        child->SetSceneRecursive(scene);
    }
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
    // Moving an object below itself would close a cycle, and the walks up parent_ would not end.
    // Passing the present parent also returns here, so it does not move the object to the end.
    if (parent == parent_ || parent == this ||
        (parent != nullptr && parent->IsDescendantOf(this))) {
        return;
    }
    // These all read through the old parent, so they must be taken before the object is relinked.
    const Vec3 worldPos = Position();
    const Quat worldRot = Rotation();
    const Vec3 worldScale = LossyScale();
    const bool wasActive = ActiveInHierarchy();
    const bool wasLive = LiveEngine(scene_) != nullptr;

    // Erasing the list entry may drop the last owner, so this reference keeps the object alive
    // until it is stored again. The object must already be held by a shared_ptr, or
    // shared_from_this throws.
    std::shared_ptr<SceneObject> self = shared_from_this();
    if (parent_ != nullptr) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), self), siblings.end());
    } else if (scene_ != nullptr) {
        auto& roots = scene_->roots_;
        roots.erase(std::remove(roots.begin(), roots.end(), self), roots.end());
    }

    parent_ = parent;
    // Without a new parent the object stays in its scene as a root. With no scene either, no list
    // holds it and the caller's reference must keep it alive.
    Scene* newScene = scene_;
    if (parent != nullptr) {
        parent->children_.push_back(self);
        newScene = parent->scene_;
    } else if (scene_ != nullptr) {
        scene_->roots_.push_back(self);
    }
    SetSceneRecursive(newScene);

    // The setters solve for local values against the new parent, so parent_ must already be
    // updated.
    if (keepWorld) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        SetLossyScale(worldScale);
    }

    // A tree that was not live is handed over whole. One that already was reports only a change of
    // activity, so it is not adopted a second time.
    if (Engine* engine = LiveEngine(scene_)) {
        const bool nowActive = ActiveInHierarchy();
        if (!wasLive) {
            engine->AdoptTree(*this);
        } else if (wasActive != nowActive) {
            engine->OnActivationChanged(*this, nowActive);
        }
    }
}

int SceneObject::SiblingIndex() const {
    // A detached object falls back to its own children, where it cannot be found, and so gets
    // index 0.
    const auto& list =
        parent_ != nullptr ? parent_->children_ : (scene_ != nullptr ? scene_->roots_ : children_);
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].get() == this) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

void SceneObject::SetSiblingIndex(int index) {
    auto* list =
        parent_ != nullptr ? &parent_->children_ : (scene_ != nullptr ? &scene_->roots_ : nullptr);
    if (list == nullptr) {
        return;
    }
    const int current = SiblingIndex();
    auto self = (*list)[static_cast<size_t>(current)];
    list->erase(list->begin() + current);
    // Clamped after the removal, so index is the final position. In A, B, C, moving A to 5 leaves
    // B, C, clamps to 2 and gives B, C, A.
    const int clamped = std::clamp(index, 0, static_cast<int>(list->size()));
    list->insert(list->begin() + clamped, self);
}

void SceneObject::SetAsLastSibling() {
    // Far beyond a real list's length, and clamped to its end.
    SetSiblingIndex(1 << 30);
}

SceneObject* SceneObject::Root() {
    SceneObject* o = this;
    while (o->parent_ != nullptr) {
        o = o->parent_;
    }
    return o;
}

bool SceneObject::IsDescendantOf(const SceneObject* ancestor) const {
    for (const SceneObject* o = parent_; o != nullptr; o = o->parent_) {
        if (o == ancestor) {
            return true;
        }
    }
    return false;
}

std::string SceneObject::PathName() const {
    if (parent_ == nullptr) {
        return name_;
    }
    return parent_->PathName() + "/" + name_;
}

// Scales, rotates, then translates at each level up to the root. With scale 2, no rotation and
// position x = 5, local x = 1 becomes 7 in the parent's space.
Vec3 SceneObject::TransformPoint(const Vec3& local) const {
    const Vec3 inParent = localPosition_ + localRotation_.Rotate(Vec3::Scale(localScale_, local));
    return parent_ != nullptr ? parent_->TransformPoint(inParent) : inParent;
}

// Undoes TransformPoint in reverse, starting at the root: x = 7 gives (7 - 5) / 2 = 1. An axis
// with zero scale has no inverse and yields 0 instead of infinity or NaN.
Vec3 SceneObject::InverseTransformPoint(const Vec3& world) const {
    const Vec3 inParent = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
    const Vec3 unrotated = localRotation_.Inverse().Rotate(inParent - localPosition_);
    const auto safeDiv = [](float v, float s) { return s == 0.0f ? 0.0f : v / s; };
    return {safeDiv(unrotated.x, localScale_.x), safeDiv(unrotated.y, localScale_.y),
            safeDiv(unrotated.z, localScale_.z)};
}

Vec3 SceneObject::Position() const {
    return parent_ != nullptr ? parent_->TransformPoint(localPosition_) : localPosition_;
}

// The local position is expressed in the parent's space, so the parent's inverse is applied and
// this object's own rotation and scale play no part.
void SceneObject::SetPosition(const Vec3& world) {
    localPosition_ = parent_ != nullptr ? parent_->InverseTransformPoint(world) : world;
}

Quat SceneObject::Rotation() const {
    return parent_ != nullptr ? parent_->Rotation() * localRotation_ : localRotation_;
}

// Rotation() puts the parent on the left of the product, so its inverse must be applied from the
// left too. Normalizing keeps rounding errors from building up.
void SceneObject::SetRotation(const Quat& world) {
    localRotation_ =
        (parent_ != nullptr ? parent_->Rotation().Inverse() * world : world).Normalized();
}

Vec3 SceneObject::LossyScale() const {
    return parent_ != nullptr ? Vec3::Scale(parent_->LossyScale(), localScale_) : localScale_;
}

void SceneObject::SetLossyScale(const Vec3& world) {
    if (parent_ == nullptr) {
        localScale_ = world;
        return;
    }
    const Vec3 p = parent_->LossyScale();
    // Under a parent scale of 2, a world scale of 6 is stored as 3. Under a zero scale the
    // requested value is kept as it is, since no local value could produce it.
    const auto safeDiv = [](float v, float s) { return s == 0.0f ? v : v / s; };
    localScale_ = {safeDiv(world.x, p.x), safeDiv(world.y, p.y), safeDiv(world.z, p.z)};
}

// The walk starts at the object itself, and a canvas that is not in screen space does not end it:
// one further up still counts.
bool SceneObject::IsUI() const {
    for (const SceneObject* o = this; o != nullptr; o = o->parent_) {
        if (const Canvas* canvas = o->Get<Canvas>()) {
            if (canvas->screenSpace) {
                return true;
            }
        }
    }
    return false;
}

Component* SceneObject::AddComponent(std::shared_ptr<Component> component) {
    // Set before the engine is told, because Object() dereferences the owner.
    component->owner_ = this;
    Component* raw = component.get();
    components_.push_back(std::move(component));
    if (Engine* engine = LiveEngine(scene_)) {
        engine->OnComponentAdded(*this, *raw);
    }
    return raw;
}

Component* SceneObject::GetByTypeName(std::string_view typeName) const {
    for (const auto& c : components_) {
        if (c->TypeName() == typeName) {
            return c.get();
        }
    }
    return nullptr;
}

namespace {

// The copy has no scene, so the setters, AddComponent and SetParent below make no engine calls.
// The clones list collects components from all levels for the later remapping.
std::shared_ptr<SceneObject> CloneNode(const SceneObject& from, CopyMap& map,
                                       std::vector<Component*>& clones) {
    auto copy = SceneObject::Create(from.Name());
    map.Add(&from, copy.get());
    copy->SetTag(from.Tag());
    copy->SetActive(from.ActiveSelf());
    copy->SetLocalPosition(from.LocalPosition());
    copy->SetLocalRotation(from.LocalRotation());
    copy->SetLocalScale(from.LocalScale());
    copy->SetSize(from.Size());
    for (const auto& c : from.Components()) {
        auto cloned = c->Clone();
        map.Add(c.get(), cloned.get());
        clones.push_back(cloned.get());
        copy->AddComponent(std::move(cloned));
    }
    for (const auto& child : from.Children()) {
        auto childCopy = CloneNode(*child, map, clones);
        // The local values are already copied, so keeping world values here would overwrite them
        // with recomputed ones.
        childCopy->SetParent(copy.get(), false);
    }
    return copy;
}

}  // namespace

std::shared_ptr<SceneObject> SceneObject::CloneTree(CopyMap& map) const {
    std::vector<Component*> clones;
    auto copy = CloneNode(*this, map, clones);
    // Waits until the whole tree is cloned, because a component may refer to an object or
    // component that is copied after it.
    for (Component* c : clones) {
        c->RemapReferences(map);
    }
    return copy;
}

}  // namespace cc
