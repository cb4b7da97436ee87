/*
 * Ties a component's enabled flag, reference remapping and routines to the current engine. A
 * behaviour without a type still works: it reports a generic name and remaps nothing. When there
 * is no engine, SetEnabled changes just the flag and the routine calls do nothing.
 */
#include "platform/behaviour.hpp"

#include "platform/engine.hpp"
#include "platform/registry.hpp"

namespace cc {

// The lifecycle flags are not copied, so the copy of a started behaviour counts as neither created
// nor started.
Behaviour::Behaviour(const Behaviour& other)
    : Component(other), type_(other.type_), enabled_(other.enabled_) {}

Behaviour::~Behaviour() = default;

std::string_view Behaviour::TypeName() const {
    return type_ != nullptr ? std::string_view(type_->name) : std::string_view("Behaviour");
}

void Behaviour::RemapReferences(const CopyMap& map) {
    if (type_ == nullptr) {
        return;
    }
    for (const FieldInfo& field : type_->fields) {
        if (field.remap) {
            field.remap(*this, map);
        }
    }
}

void Behaviour::SetEnabled(bool enabled) {
    if (enabled_ == enabled) {
        return;
    }
    // Stored before the engine is told, so that ActiveAndEnabled gives the new value during that
    // call.
    enabled_ = enabled;
    if (Engine* engine = Engine::CurrentOrNull(); engine != nullptr && OwnerPtr() != nullptr) {
        engine->OnBehaviourEnabledChanged(*this);
    }
}

bool Behaviour::ActiveAndEnabled() const {
    return enabled_ && !destroyed_ && OwnerPtr() != nullptr && Object().ActiveInHierarchy();
}

RoutineHandle Behaviour::StartRoutine(TimedRoutine routine) {
    Engine* engine = Engine::CurrentOrNull();
    if (engine == nullptr || destroyed_) {
        return {};
    }
    return engine->Routines().Start(this, std::move(routine));
}

void Behaviour::StopAllRoutines() {
    if (Engine* engine = Engine::CurrentOrNull()) {
        engine->Routines().StopOwnedBy(this);
    }
}

}  // namespace cc
