#pragma once

#include <string_view>

#include "platform/routine.hpp"
#include "platform/scene_object.hpp"

namespace cc {

struct BehaviourType;

// Base of every game behaviour. The engine calls the hooks at fixed moments:
// OnCreate when the object is first active in the hierarchy, OnEnable / OnDisable,
// OnStart once before the first OnUpdate, OnUpdate every frame, OnDestroy, the pointer hooks
// for presses and releases on the object's hit area, and the application notifications.
class Behaviour : public Component {
public:
    Behaviour() = default;
    Behaviour(const Behaviour& other);
    ~Behaviour() override;

    std::string_view TypeName() const override;
    bool IsBehaviour() const override { return true; }
    // Remaps the registered reference fields of a copy.
    void RemapReferences(const CopyMap& map) override;
    const BehaviourType* Type() const { return type_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool ActiveAndEnabled() const;

    RoutineHandle StartRoutine(TimedRoutine routine);
    void StopAllRoutines();

    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnStart() {}
    virtual void OnUpdate() {}
    virtual void OnDestroy() {}
    virtual void OnPointerDown() {}
    virtual void OnPointerUp() {}
    virtual void OnPause(bool /*paused*/) {}
    virtual void OnFocus(bool /*focused*/) {}

private:
    friend class Engine;
    friend class BehaviourRegistry;

    const BehaviourType* type_ = nullptr;
    bool enabled_ = true;
    bool created_ = false;
    bool started_ = false;
    bool enableCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
    bool destroyed_ = false;
};

// Implements Clone for a behaviour class from its copy constructor.
template <class Derived>
class BehaviourOf : public Behaviour {
public:
    std::shared_ptr<Component> Clone() const override {
        return std::make_shared<Derived>(static_cast<const Derived&>(*this));
    }
};

}  // namespace cc
