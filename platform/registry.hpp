/*
 * Describes behaviour classes at run time, so that other code can create them, read and write
 * their fields and invoke their operations without knowing the class. A registration function
 * calls Register, or Extend later on, and chains calls on the returned TypeBuilder, which wraps
 * members and methods in type-erased functions and appends them to the shared BehaviourType.
 * FieldTraits picks the conversion by the field's C++ type at compile time. Plain values are
 * written at once, while object references go through a RefResolver and land in the member later,
 * so the instance must stay in place until then.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/load_error.hpp"

namespace cc {

// A value read from a behaviour field by the scenario runner and the tests.
struct FieldValue {
    // The kind says which member holds the value; the others keep their defaults. Bool is the
    // exception: FieldTraits<bool> also sets number to 1 or 0, so a numeric comparison works on it
    // too.
    enum class Kind { None, Number, Bool, String, Vector, Object, List, Map } kind = Kind::None;
    double number = 0.0;
    bool boolean = false;
    std::string text;
    Vec3 vec{};
    // A borrowed pointer, null when the reference it was read from is empty. It does not keep the
    // object alive.
    SceneObject* object = nullptr;
    std::vector<FieldValue> items;
    std::vector<std::pair<std::string, FieldValue>> entries;

    // Declared so that clang accepts a member list of the type's own pairs.
    FieldValue() = default;

    static FieldValue Number(double v) {
        FieldValue f;
        f.kind = Kind::Number;
        f.number = v;
        return f;
    }
    std::string ToString() const;
};

// Resolves references while a scene file is built: an object path is looked up once the whole
// file exists, and the result is handed to the setter.
class RefResolver {
public:
    virtual ~RefResolver() = default;
    // Asks for the object named by a reference value ({"ref": "A/B"} or null), relative to
    // `from` ("./Child", "../Sibling") or to the scene's roots ("Root/Child").
    virtual void Defer(const nlohmann::json& value, std::function<void(SceneObject*)> assign) = 0;
    // Checks that a resource exists ("img/cat", "animation/Normal"); throws LoadError if not.
    virtual void RequireResource(const std::string& path) = 0;
};

// Declared without a body, so a field whose type has no specialisation fails to compile.
// Supporting a new type means providing Read, Write and Remap for it.
template <class T>
struct FieldTraits;

struct FieldInfo {
    std::string name;
    std::function<FieldValue(const Behaviour&)> read;
    // Entries made by TypeBuilder::Read leave write and remap empty, so test them before calling:
    // an empty std::function throws std::bad_function_call.
    std::function<void(Behaviour&, const nlohmann::json&, RefResolver&)> write;
    std::function<void(Behaviour&, const CopyMap&)> remap;
};

struct OperationArg {
    enum class Kind { None, Number, String, Object } kind = Kind::None;
    double number = 0.0;
    std::string text;
    SceneObject* object = nullptr;
};

struct OperationInfo {
    std::string name;
    // Tells the caller which member of OperationArg to fill. The stored functions read that member
    // without looking at the argument's own kind, so after a mismatch the method receives the
    // default: 0, empty text or null.
    OperationArg::Kind argKind = OperationArg::Kind::None;
    std::function<void(Behaviour&, const OperationArg&)> invoke;
};

struct BehaviourType {
    std::string name;
    // std::type_index has no default constructor, so void stands in until Register stores the real
    // class.
    std::type_index type = typeid(void);
    std::function<std::shared_ptr<Behaviour>()> create;
    std::vector<FieldInfo> fields;
    std::vector<OperationInfo> operations;

    const FieldInfo* FindField(std::string_view field) const;
    const OperationInfo* FindOperation(std::string_view op) const;
};

// Builder used by a behaviour class's registration function.
template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(BehaviourType& type) : type_(type) {}

    // A scene-set field that the runner can also read.
    template <class M>
    TypeBuilder& Field(std::string name, M T::*member);
    // A read-only run-state value.
    template <class F>
    TypeBuilder& Read(std::string name, F getter);
    // An operation with at most one argument (int, float, string, object), bindable by scenes.
    TypeBuilder& Operation(std::string name, void (T::*method)());
    TypeBuilder& Operation(std::string name, void (T::*method)(int));
    TypeBuilder& Operation(std::string name, void (T::*method)(float));
    TypeBuilder& Operation(std::string name, void (T::*method)(std::string));
    TypeBuilder& Operation(std::string name, void (T::*method)(const std::string&));
    TypeBuilder& Operation(std::string name, void (T::*method)(SceneObject*));

private:
    template <class Arg, class Call>
    TypeBuilder& AddOperation(std::string name, OperationArg::Kind kind, Call call);
    // Refers to the type owned by the registry, so the builder itself may be a temporary: what it
    // adds remains after it is gone.
    BehaviourType& type_;
};

using ComponentFactory =
    std::function<std::shared_ptr<Component>(const nlohmann::json&, RefResolver&)>;

class BehaviourRegistry {
public:
    static BehaviourRegistry& Instance();

    template <class T>
    TypeBuilder<T> Register(std::string name);
    // Adds fields and operations to the registration of class T, which must exist already.
    template <class T>
    TypeBuilder<T> Extend();
    void RegisterComponent(std::string name, ComponentFactory factory);

    const BehaviourType* Find(std::string_view name) const;
    const BehaviourType* Find(std::type_index type) const;
    const ComponentFactory* FindComponent(std::string_view name) const;
    std::shared_ptr<Behaviour> Create(std::string_view name) const;
    std::vector<std::string> TypeNames() const;

private:
    BehaviourRegistry();
    // The unique_ptr keeps a type at one address, which byType_, the create functions and the
    // behaviours they make hold as a raw pointer. std::less<> allows a lookup by string_view
    // without building a std::string.
    std::map<std::string, std::unique_ptr<BehaviourType>, std::less<>> types_;
    std::unordered_map<std::type_index, BehaviourType*> byType_;
    std::map<std::string, ComponentFactory, std::less<>> components_;
};

// Attaches a registered behaviour of class T, created as a scene file would create it.
template <class T>
T* AddBehaviour(SceneObject& object);

// ---- field conversions ----

[[noreturn]] void ThrowFieldType(const char* expected, const nlohmann::json& got);
// A JSON number as the field's type; anything else, a fraction for an integer or a number out of
// the type's range throws LoadError.
int JsonToInt(const nlohmann::json& j);
float JsonToFloat(const nlohmann::json& j);

template <>
struct FieldTraits<int> {
    static FieldValue Read(int v) { return FieldValue::Number(v); }
    static void Write(int& m, const nlohmann::json& j, RefResolver&) { m = JsonToInt(j); }
    static void Remap(int&, const CopyMap&) {}
};
template <>
struct FieldTraits<float> {
    // Widening to double is exact but exposes the float's own rounding: a field set to 0.1 reads
    // back as about 0.10000000149, so compare with a tolerance.
    static FieldValue Read(float v) { return FieldValue::Number(v); }
    static void Write(float& m, const nlohmann::json& j, RefResolver&) { m = JsonToFloat(j); }
    static void Remap(float&, const CopyMap&) {}
};
template <>
struct FieldTraits<double> {
    static FieldValue Read(double v) { return FieldValue::Number(v); }
    static void Write(double& m, const nlohmann::json& j, RefResolver&) {
        // is_number accepts JSON integers as well as fractions, so 3 is stored as 3.0.
        if (!j.is_number()) {
            ThrowFieldType("a number", j);
        }
        m = j.get<double>();
    }
    static void Remap(double&, const CopyMap&) {}
};
template <>
struct FieldTraits<bool> {
    static FieldValue Read(bool v) {
        FieldValue f;
        f.kind = FieldValue::Kind::Bool;
        f.boolean = v;
        f.number = v ? 1.0 : 0.0;
        return f;
    }
    static void Write(bool& m, const nlohmann::json& j, RefResolver&) {
        // A JSON 0 or 1 is a number and is refused here, even though Read reports a bool as a
        // number as well.
        if (!j.is_boolean()) {
            ThrowFieldType("true or false", j);
        }
        m = j.get<bool>();
    }
    static void Remap(bool&, const CopyMap&) {}
};
template <>
struct FieldTraits<std::string> {
    static FieldValue Read(const std::string& v) {
        FieldValue f;
        f.kind = FieldValue::Kind::String;
        f.text = v;
        return f;
    }
    static void Write(std::string& m, const nlohmann::json& j, RefResolver&) {
        if (!j.is_string()) {
            ThrowFieldType("a string", j);
        }
        m = j.get<std::string>();
    }
    static void Remap(std::string&, const CopyMap&) {}
};
Vec3 JsonToVec3(const nlohmann::json& j);
Color JsonToColor(const nlohmann::json& j);
template <>
struct FieldTraits<Vec3> {
    static FieldValue Read(const Vec3& v) {
        FieldValue f;
        f.kind = FieldValue::Kind::Vector;
        f.vec = v;
        return f;
    }
    static void Write(Vec3& m, const nlohmann::json& j, RefResolver&) { m = JsonToVec3(j); }
    static void Remap(Vec3&, const CopyMap&) {}
};
template <>
struct FieldTraits<Vec2> {
    // Shares the Vector kind with Vec3 by setting z to 0, so {3, 4} reads as {3, 4, 0}. Write goes
    // the other way and drops the z of the parsed vector.
    static FieldValue Read(const Vec2& v) { return FieldTraits<Vec3>::Read({v.x, v.y, 0.0f}); }
    static void Write(Vec2& m, const nlohmann::json& j, RefResolver&) {
        const Vec3 v = JsonToVec3(j);
        m = {v.x, v.y};
    }
    static void Remap(Vec2&, const CopyMap&) {}
};
template <>
struct FieldTraits<Color> {
    static FieldValue Read(const Color& c) {
        FieldValue f;
        f.kind = FieldValue::Kind::List;
        // The order is r, g, b, a, so item 3 of the list is the alpha.
        for (float v : {c.r, c.g, c.b, c.a}) {
            f.items.push_back(FieldValue::Number(v));
        }
        return f;
    }
    static void Write(Color& m, const nlohmann::json& j, RefResolver&) { m = JsonToColor(j); }
    static void Remap(Color&, const CopyMap&) {}
};
template <class T>
struct FieldTraits<Ref<T>> {
    static FieldValue Read(const Ref<T>& r) {
        FieldValue f;
        f.kind = FieldValue::Kind::Object;
        if constexpr (std::is_base_of_v<SceneObject, T>) {
            f.object = r.Get();
        } else {
            // FieldValue has no slot for a component, so a component reference is reported as the
            // object that owns it. The test comes first because r-> needs a target.
            f.object = r ? r->OwnerPtr() : nullptr;
        }
        return f;
    }
    static void Write(Ref<T>& m, const nlohmann::json& j, RefResolver& resolver) {
        std::string component;
        // The optional component name is checked right away, before the object is looked up, and
        // is copied into the setter so that the setter does not depend on the JSON value. A null
        // reference skips this step.
        if (j.is_object() && j.contains("component")) {
            if (!j["component"].is_string()) {
                ThrowFieldType("a component type name", j["component"]);
            }
            component = j["component"].get<std::string>();
        }
        // The setter holds the address of the member itself. The field, or the list or map item it
        // is part of, must neither move nor be destroyed before the resolver has run the setter.
        resolver.Defer(j, [&m, component](SceneObject* o) {
            if (o == nullptr) {
                m.Reset();
                return;
            }
            if constexpr (std::is_base_of_v<SceneObject, T>) {
                m = Ref<T>(o);
            } else {
                T* c = nullptr;
                if (!component.empty()) {
                    // A named component must also be a T: dynamic_cast turns another class, like a
                    // missing component, into null, and both end in the LoadError below. Without a
                    // name, the class T alone decides.
                    c = dynamic_cast<T*>(o->GetByTypeName(component));
                } else {
                    c = o->Get<T>();
                }
                if (c == nullptr) {
                    throw LoadError("object \"" + o->PathName() +
                                    "\" has no component of the referenced type");
                }
                m = Ref<T>(c);
            }
        });
    }
    // The cc:: is needed: inside this struct a plain Remap would name this static member and hide
    // the namespace function.
    static void Remap(Ref<T>& m, const CopyMap& map) { m = cc::Remap(m, map); }
};
template <class T>
struct FieldTraits<std::vector<T>> {
    static FieldValue Read(const std::vector<T>& v) {
        FieldValue f;
        f.kind = FieldValue::Kind::List;
        for (const auto& item : v) {
            f.items.push_back(FieldTraits<T>::Read(item));
        }
        return f;
    }
    static void Write(std::vector<T>& m, const nlohmann::json& j, RefResolver& resolver) {
        if (!j.is_array()) {
            ThrowFieldType("a list", j);
        }
        // Clearing first makes the items start from defaults instead of old values. The full size
        // is then set once, because items may hand their address to the resolver and growing the
        // vector one by one would move them. If an item fails to convert, the exception leaves
        // with the old contents already gone.
        m.clear();
        m.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            FieldTraits<T>::Write(m[i], j[i], resolver);
        }
    }
    static void Remap(std::vector<T>& m, const CopyMap& map) {
        for (auto& item : m) {
            FieldTraits<T>::Remap(item, map);
        }
    }
};
template <class T>
struct FieldTraits<std::map<std::string, T>> {
    static FieldValue Read(const std::map<std::string, T>& v) {
        FieldValue f;
        f.kind = FieldValue::Kind::Map;
        // std::map iterates in key order, so the entries come out sorted by name and not in the
        // order of the scene file.
        for (const auto& [key, item] : v) {
            f.entries.emplace_back(key, FieldTraits<T>::Read(item));
        }
        return f;
    }
    static void Write(std::map<std::string, T>& m, const nlohmann::json& j, RefResolver& r) {
        if (!j.is_object()) {
            ThrowFieldType("an object of named values", j);
        }
        m.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            // operator[] creates a default item and Write fills it in place. Nodes of a std::map
            // do not move when others are added, so addresses held by deferred references stay
            // valid.
            FieldTraits<T>::Write(m[it.key()], it.value(), r);
        }
    }
    static void Remap(std::map<std::string, T>& m, const CopyMap& map) {
        for (auto& [key, item] : m) {
            FieldTraits<T>::Remap(item, map);
        }
    }
};

// ---- template definitions ----

template <class T>
template <class M>
TypeBuilder<T>& TypeBuilder<T>::Field(std::string name, M T::*member) {
    FieldInfo info;
    info.name = std::move(name);
    // The casts to T in these three functions are unchecked. They rely on the behaviour having
    // been created from the BehaviourType that holds this field.
    info.read = [member](const Behaviour& b) {
        return FieldTraits<M>::Read(static_cast<const T&>(b).*member);
    };
    // Captures the member by address so that deferred references land in the live field.
    info.write = [member](Behaviour& b, const nlohmann::json& j, RefResolver& r) {
        FieldTraits<M>::Write(static_cast<T&>(b).*member, j, r);
    };
    info.remap = [member](Behaviour& b, const CopyMap& map) {
        FieldTraits<M>::Remap(static_cast<T&>(b).*member, map);
    };
    type_.fields.push_back(std::move(info));
    return *this;
}

template <class T>
template <class F>
TypeBuilder<T>& TypeBuilder<T>::Read(std::string name, F getter) {
    FieldInfo info;
    info.name = std::move(name);
    info.read = [getter](const Behaviour& b) {
        // The getter must accept a const T&. Its result is copied and decay_t strips the const, so
        // a getter returning const std::string& is read through FieldTraits<std::string>.
        const auto value = getter(static_cast<const T&>(b));
        return FieldTraits<std::decay_t<decltype(value)>>::Read(value);
    };
    type_.fields.push_back(std::move(info));
    return *this;
}

// Common end of the Operation overloads. They supply the argument kind to announce and a lambda
// that unpacks the argument; this adds the cast from Behaviour to T and stores the result in the
// type.
template <class T>
template <class Arg, class Call>
TypeBuilder<T>& TypeBuilder<T>::AddOperation(std::string name, OperationArg::Kind kind, Call call) {
    OperationInfo info;
    info.name = std::move(name);
    info.argKind = kind;
    info.invoke = [call](Behaviour& b, const OperationArg& arg) { call(static_cast<T&>(b), arg); };
    type_.operations.push_back(std::move(info));
    return *this;
}

template <class T>
TypeBuilder<T>& TypeBuilder<T>::Operation(std::string name, void (T::*method)()) {
    return AddOperation<void>(std::move(name), OperationArg::Kind::None,
                              [method](T& t, const OperationArg&) { (t.*method)(); });
}
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Operation(std::string name, void (T::*method)(int)) {
    return AddOperation<int>(
        std::move(name), OperationArg::Kind::Number,
        [method](T& t, const OperationArg& a) { (t.*method)(static_cast<int>(a.number)); });
}
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Operation(std::string name, void (T::*method)(float)) {
    return AddOperation<float>(
        std::move(name), OperationArg::Kind::Number,
        [method](T& t, const OperationArg& a) { (t.*method)(static_cast<float>(a.number)); });
}
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Operation(std::string name, void (T::*method)(std::string)) {
    return AddOperation<std::string>(
        std::move(name), OperationArg::Kind::String,
        [method](T& t, const OperationArg& a) { (t.*method)(a.text); });
}
// Needs its own overload because a pointer to a method taking const std::string& does not convert
// to one taking std::string. The reference points into the OperationArg, so a method that keeps
// the text must copy it.
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Operation(std::string name, void (T::*method)(const std::string&)) {
    return AddOperation<std::string>(
        std::move(name), OperationArg::Kind::String,
        [method](T& t, const OperationArg& a) { (t.*method)(a.text); });
}
// The object is passed on as it is, null included, so the method has to cope with an argument that
// was left unset.
template <class T>
TypeBuilder<T>& TypeBuilder<T>::Operation(std::string name, void (T::*method)(SceneObject*)) {
    return AddOperation<SceneObject*>(
        std::move(name), OperationArg::Kind::Object,
        [method](T& t, const OperationArg& a) { (t.*method)(a.object); });
}

template <class T>
TypeBuilder<T> BehaviourRegistry::Register(std::string name) {
    // Registering a name again refills the same type, so live instances keep a valid type.
    auto& slot = types_[name];
    if (!slot) {
        slot = std::make_unique<BehaviourType>();
    }
    BehaviourType* raw = slot.get();
    raw->name = name;
    raw->type = typeid(T);
    // Empties the lists so that a repeated registration does not add its fields twice. This also
    // drops whatever Extend had added, so the extension has to run again afterwards.
    raw->fields.clear();
    raw->operations.clear();
    raw->create = [raw]() -> std::shared_ptr<Behaviour> {
        auto b = std::make_shared<T>();
        // Set after construction, so the constructor of T cannot rely on type_ yet.
        static_cast<Behaviour&>(*b).type_ = raw;
        return b;
    };
    // One entry per class: registering T under a second name keeps both names in types_, but
    // Extend then reaches the latest one.
    byType_[typeid(T)] = raw;
    return TypeBuilder<T>(*raw);
}

template <class T>
TypeBuilder<T> BehaviourRegistry::Extend() {
    // Extend appends to what Register set up, so the order of the two calls matters. Coming first
    // is a programming error and throws instead of creating a type without a name.
    const auto found = byType_.find(typeid(T));
    if (found == byType_.end()) {
        throw std::logic_error("behaviour class is not registered");
    }
    return TypeBuilder<T>(*found->second);
}

// Throws std::logic_error when T has no registration. The object takes ownership of the behaviour;
// the returned pointer is borrowed and is taken before the move, while b still holds the instance.
template <class T>
T* AddBehaviour(SceneObject& object) {
    const BehaviourType* type = BehaviourRegistry::Instance().Find(typeid(T));
    if (type == nullptr) {
        throw std::logic_error("behaviour class is not registered");
    }
    auto b = type->create();
    T* raw = static_cast<T*>(b.get());
    object.AddComponent(std::move(b));
    return raw;
}

}  // namespace cc
