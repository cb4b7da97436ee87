/*
 * Turns scene JSON into components and keeps the table of factories and behaviour types that a
 * load looks names up in. The JsonTo converters check shape and range before they convert, and the
 * Make factories build on them, rejecting unknown keys first and then filling a fresh component.
 * Bad input ends in a LoadError instead of a default value. Buttons tie the two halves together:
 * their bindings are checked against the registered behaviour types, so those types must be
 * registered before a button naming them is read. References to scene objects are handed to the
 * RefResolver and filled in later by callback.
 */
#include "platform/registry.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string_view>
#include <type_traits>

#include "platform/json_keys.hpp"
#include "platform/json_text.hpp"

namespace cc {

using nlohmann::json;

// Gives text for people to read, not for parsing back: numbers keep six significant digits, so
// 1234567 becomes 1.23457e+06. Lists and maps call this method again for each element, so nested
// values print in full.
std::string FieldValue::ToString() const {
    char buffer[64];
    switch (kind) {
        case Kind::None:
            return "none";
        case Kind::Number:
            std::snprintf(buffer, sizeof buffer, "%.6g", number);
            return buffer;
        case Kind::Bool:
            return boolean ? "true" : "false";
        case Kind::String:
            return "\"" + text + "\"";
        case Kind::Vector:
            return vec.ToString();
        case Kind::Object:
            return object != nullptr ? object->PathName() : "null";
        case Kind::List: {
            std::string out = "[";
            for (size_t i = 0; i < items.size(); ++i) {
                out += (i > 0 ? ", " : "") + items[i].ToString();
            }
            return out + "]";
        }
        case Kind::Map: {
            std::string out = "{";
            for (size_t i = 0; i < entries.size(); ++i) {
                out += (i > 0 ? ", " : "") + entries[i].first + ": " + entries[i].second.ToString();
            }
            return out + "}";
        }
    }
    // Reached only when kind holds a value outside the enumerators; the switch has no default.
    return "?";
}

// Never returns. The converters below end with this call in place of a return, so it must keep
// throwing on every path.
void ThrowFieldType(const char* expected, const json& got) {
    throw LoadError(std::string("expected ") + expected + ", got " + JsonExcerpt(got));
}

// Accepts a float spelling of a whole number too: 3.0 gives 3, while 2.5 and 3000000000 throw.
int JsonToInt(const json& j) {
    if (j.is_number_integer()) {
        // Unsigned and signed values are compared in their own types. An unsigned value above the
        // signed 64-bit maximum would turn negative if read as signed and could then pass the
        // range test.
        const bool fits =
            j.is_number_unsigned()
                ? j.get<json::number_unsigned_t>() <=
                      static_cast<json::number_unsigned_t>(std::numeric_limits<int>::max())
                : j.get<json::number_integer_t>() >= std::numeric_limits<int>::min() &&
                      j.get<json::number_integer_t>() <= std::numeric_limits<int>::max();
        if (fits) {
            return j.get<int>();
        }
    } else if (j.is_number_float()) {
        const double value = j.get<double>();
        // The range is tested before the cast because converting a double that does not fit an int
        // is undefined behaviour.
        if (value == std::floor(value) && value >= std::numeric_limits<int>::min() &&
            value <= std::numeric_limits<int>::max()) {
            return static_cast<int>(value);
        }
    }
    ThrowFieldType("a whole number that fits an integer", j);
}

// Takes integers as well as floats. A double beyond the float range, such as 1e39, throws instead
// of being converted.
float JsonToFloat(const json& j) {
    if (j.is_number()) {
        const double value = j.get<double>();
        if (std::abs(value) <= std::numeric_limits<float>::max()) {
            return static_cast<float>(value);
        }
    }
    ThrowFieldType("a number", j);
}

// Reads [x, y], [x, y, z] or an object. A missing z is 0, so [1, 2] gives (1, 2, 0).
Vec3 JsonToVec3(const json& j) {
    if (j.is_array() && (j.size() == 2 || j.size() == 3)) {
        for (const auto& v : j) {
            // Checked here so that the error quotes the whole array, not just the one bad element.
            if (!v.is_number()) {
                ThrowFieldType("a vector of numbers", j);
            }
        }
        return {JsonToFloat(j[0]), JsonToFloat(j[1]), j.size() == 3 ? JsonToFloat(j[2]) : 0.0f};
    }
    // The object form must have x, while y and z default to 0: {"x": 4} gives (4, 0, 0), but {"y":
    // 4} falls through to the error at the end.
    if (j.is_object() && j.contains("x")) {
        if (const auto key = UnknownKey(j, {"x", "y", "z"})) {
            ThrowFieldType("a vector {\"x\", \"y\", \"z\"}", j);
        }
        const auto axis = [&j](const char* name) {
            return j.contains(name) ? JsonToFloat(j[name]) : 0.0f;
        };
        return {axis("x"), axis("y"), axis("z")};
    }
    ThrowFieldType("a vector [x, y] or [x, y, z]", j);
}

// Array channels are taken as they stand, with no clamping to 0..1; hex channels are divided by
// 255. Alpha is 1 when left out in either form.
Color JsonToColor(const json& j) {
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        for (const auto& v : j) {
            if (!v.is_number()) {
                ThrowFieldType("a colour of numbers", j);
            }
        }
        return {JsonToFloat(j[0]), JsonToFloat(j[1]), JsonToFloat(j[2]),
                j.size() == 4 ? JsonToFloat(j[3]) : 1.0f};
    }
    if (j.is_string()) {
        // "#rrggbb" or "#rrggbbaa"
        const std::string& s = j.get_ref<const std::string&>();
        // Skips the leading '#', and steps over nothing when the string is empty, since moving
        // past end() is undefined. Each digit is tested because sscanf would stop quietly at the
        // first bad one and return a partial colour.
        const bool hex = std::all_of(s.begin() + (s.empty() ? 0 : 1), s.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        });
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' && hex) {
            unsigned value = 0;
            if (std::sscanf(s.c_str() + 1, "%x", &value) == 1) {
                // Six digits leave no alpha byte, so the value is shifted up and FF appended.
                // "#ff8000" reads as ff8000, becomes ff8000ff and gives about (1, 0.502, 0, 1).
                if (s.size() == 7) {
                    value = (value << 8) | 0xFFu;
                }
                return {static_cast<float>((value >> 24) & 0xFF) / 255.0f,
                        static_cast<float>((value >> 16) & 0xFF) / 255.0f,
                        static_cast<float>((value >> 8) & 0xFF) / 255.0f,
                        static_cast<float>(value & 0xFF) / 255.0f};
            }
        }
    }
    ThrowFieldType("a colour [r, g, b, a] or \"#rrggbb\"", j);
}

// Scans in order and returns the first match, or null. The pointer leads into fields, so it must
// not be kept across a change to that container.
const FieldInfo* BehaviourType::FindField(std::string_view field) const {
    for (const auto& f : fields) {
        if (f.name == field) {
            return &f;
        }
    }
    return nullptr;
}

const OperationInfo* BehaviourType::FindOperation(std::string_view op) const {
    for (const auto& o : operations) {
        if (o.name == op) {
            return &o;
        }
    }
    return nullptr;
}

namespace {

// Rejects keys that a component does not know, so that a typo fails the load.
void CheckKeys(const json& j, std::initializer_list<std::string_view> known) {
    // The known list must include "type", because the component's own type key is still in the
    // object when it gets here.
    if (const auto key = UnknownKey(j, known)) {
        throw LoadError("unknown field \"" + *key + "\" of component " +
                        j.value("type", std::string("?")));
    }
}

// Reads an optional field. The fallback serves only an absent key: an explicit null counts as
// present and fails as a wrong type. Any T other than bool, std::string and int goes through the
// float branch.
template <class T>
T Value(const json& j, const char* key, T fallback) {
    const auto found = j.find(key);
    if (found == j.end()) {
        return fallback;
    }
    const json& value = *found;
    const auto wrong = [&]() {
        return LoadError(std::string("field \"") + key +
                         "\" has the wrong type: " + JsonExcerpt(value));
    };
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.is_boolean()) {
            throw wrong();
        }
        return value.get<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!value.is_string()) {
            throw wrong();
        }
        return value.get<std::string>();
    } else {
        // The converters do not know which key they are reading, so their error is caught and
        // replaced by one that names the field.
        try {
            if constexpr (std::is_same_v<T, int>) {
                return JsonToInt(value);
            } else {
                return JsonToFloat(value);
            }
        } catch (const LoadError&) {
            throw wrong();
        }
    }
}

// Uses the Vec3 reader, so a third coordinate is accepted and dropped: [3, 4, 9] gives (3, 4).
Vec2 Vec2Value(const json& j, const char* key, Vec2 fallback) {
    if (!j.contains(key)) {
        return fallback;
    }
    const Vec3 v = JsonToVec3(j.at(key));
    return {v.x, v.y};
}

std::shared_ptr<Component> MakeSprite(const json& j, RefResolver& r) {
    CheckKeys(j, {"type", "sprite", "color", "enabled", "preserveAspect"});
    auto c = std::make_shared<SpriteImage>();
    c->sprite = Value<std::string>(j, "sprite", "");
    // An empty name means no sprite, so no resource is asked for. A non-empty one is reported to
    // the resolver while the scene loads.
    if (!c->sprite.empty()) {
        r.RequireResource(c->sprite);
    }
    if (j.contains("color")) {
        c->color = JsonToColor(j["color"]);
    }
    c->enabled = Value<bool>(j, "enabled", true);
    c->preserveAspect = Value<bool>(j, "preserveAspect", true);
    return c;
}

std::shared_ptr<Component> MakeText(const json& j, RefResolver& r) {
    CheckKeys(j, {"type", "text", "font", "size", "color", "lineSpacing", "wordSpacing",
                  "characterSpacing", "bold", "align", "enabled"});
    auto c = std::make_shared<TextLabel>();
    c->text = Value<std::string>(j, "text", "");
    c->font = Value<std::string>(j, "font", c->font);
    // Required even when the JSON names no font, because the label then uses the component's
    // default font.
    r.RequireResource(c->font);
    c->size = Value<float>(j, "size", c->size);
    if (j.contains("color")) {
        c->color = JsonToColor(j["color"]);
    }
    c->lineSpacing = Value<float>(j, "lineSpacing", 0.0f);
    c->wordSpacing = Value<float>(j, "wordSpacing", 0.0f);
    c->characterSpacing = Value<float>(j, "characterSpacing", 0.0f);
    c->bold = Value<bool>(j, "bold", false);
    const std::string align = Value<std::string>(j, "align", "center");
    if (align == "left") {
        c->align = TextAlign::Left;
    } else if (align == "right") {
        c->align = TextAlign::Right;
    } else if (align == "center") {
        c->align = TextAlign::Center;
    } else {
        throw LoadError("unknown text alignment \"" + align + "\"");
    }
    c->enabled = Value<bool>(j, "enabled", true);
    return c;
}

// Builds one binding and returns it by value. The owner and index are there for the deferred
// callbacks, which must find the stored copy in owner->onClick, as the local b is gone by the time
// they run.
OperationBinding ReadBinding(const json& j, RefResolver& r, std::shared_ptr<ButtonControl> owner,
                             size_t index) {
    if (!j.is_object() || !j.contains("call")) {
        throw LoadError("a control binding needs \"call\": \"Class.Operation\"");
    }
    if (!j["call"].is_string()) {
        ThrowFieldType("\"call\": \"Class.Operation\"", j["call"]);
    }
    OperationBinding b;
    const std::string call = j["call"].get<std::string>();
    // Splits at the first dot: "Door.Open" gives behaviour "Door" and operation "Open", and any
    // later dot stays in the operation name.
    const size_t dot = call.find('.');
    if (dot == std::string::npos) {
        throw LoadError("control binding \"" + call + "\" is not Class.Operation");
    }
    b.behaviour = call.substr(0, dot);
    b.operation = call.substr(dot + 1);
    const BehaviourType* type = BehaviourRegistry::Instance().Find(b.behaviour);
    if (type == nullptr) {
        throw LoadError("control binding names an unknown behaviour \"" + b.behaviour + "\"");
    }
    const OperationInfo* op = type->FindOperation(b.operation);
    if (op == nullptr) {
        throw LoadError("control binding names an unknown operation \"" + call + "\"");
    }
    // Whether an argument is present must agree with the operation's declaration in both
    // directions, so a mismatch fails the load, not the click.
    const bool hasArg = j.contains("arg");
    if (op->argKind == OperationArg::Kind::None && hasArg) {
        throw LoadError("operation \"" + call + "\" takes no argument");
    }
    if (op->argKind != OperationArg::Kind::None && !hasArg) {
        throw LoadError("operation \"" + call + "\" needs an argument");
    }
    if (hasArg) {
        const json& arg = j["arg"];
        switch (op->argKind) {
            case OperationArg::Kind::Number:
                if (!arg.is_number()) {
                    throw LoadError("operation \"" + call + "\" takes a number");
                }
                // The spelling in the JSON picks the kind: 2 is Int and 2.0 is Float. The value is
                // held as a double in both cases.
                b.argKind = arg.is_number_integer() ? OperationBinding::ArgKind::Int
                                                    : OperationBinding::ArgKind::Float;
                b.number = arg.get<double>();
                break;
            case OperationArg::Kind::String:
                if (!arg.is_string()) {
                    throw LoadError("operation \"" + call + "\" takes a string");
                }
                b.argKind = OperationBinding::ArgKind::String;
                b.text = arg.get<std::string>();
                break;
            case OperationArg::Kind::Object:
                b.argKind = OperationBinding::ArgKind::Object;
                // Captures the index, not a pointer to the element, and shares ownership so the
                // button lives as long as the callback. It must run after MakeButton has stored
                // the returned binding, or that assignment would overwrite the object set here.
                // The Ref is weak, so the button does not keep the object alive.
                r.Defer(arg, [owner, index](SceneObject* o) {
                    owner->onClick[index].object = Ref<SceneObject>(o);
                });
                break;
            case OperationArg::Kind::None:
                break;
        }
    }
    // The target is optional, and without it the binding's target stays as constructed. It is
    // resolved in the same deferred way as an object argument.
    if (j.contains("target")) {
        r.Defer(j["target"], [owner, index](SceneObject* o) {
            owner->onClick[index].target = Ref<SceneObject>(o);
        });
    }
    return b;
}

std::shared_ptr<Component> MakeButton(const json& j, RefResolver& r) {
    CheckKeys(j, {"type", "interactable", "onClick"});
    auto c = std::make_shared<ButtonControl>();
    c->interactable = Value<bool>(j, "interactable", true);
    if (j.contains("onClick")) {
        // A single binding may be written without brackets; it is wrapped into a list of one so
        // that the loop handles both forms.
        const json& list = j["onClick"].is_array() ? j["onClick"] : json::array({j["onClick"]});
        // Sized before the loop so that every index handed to a deferred callback names an
        // existing element.
        c->onClick.resize(list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            c->onClick[i] = ReadBinding(list[i], r, c, i);
        }
    }
    return c;
}

// Polygon, box and offset are read independently, so one area may carry them all. Without
// "polygon" the point list stays as constructed.
std::shared_ptr<Component> MakeHitArea(const json& j, RefResolver&) {
    CheckKeys(j, {"type", "polygon", "box", "offset", "enabled"});
    auto c = std::make_shared<HitArea>();
    if (j.contains("polygon")) {
        if (!j["polygon"].is_array()) {
            ThrowFieldType("a polygon: a list of points [x, y]", j["polygon"]);
        }
        for (const auto& p : j["polygon"]) {
            const Vec3 v = JsonToVec3(p);
            c->polygon.push_back({v.x, v.y});
        }
        // An empty list is rejected here too: to have no polygon, leave the key out.
        if (c->polygon.size() < 3) {
            throw LoadError("a hit area polygon needs at least 3 points");
        }
    }
    c->boxSize = Vec2Value(j, "box", c->boxSize);
    c->offset = Vec2Value(j, "offset", c->offset);
    c->enabled = Value<bool>(j, "enabled", true);
    return c;
}

std::shared_ptr<Component> MakeCanvasGroup(const json& j, RefResolver&) {
    CheckKeys(j, {"type", "alpha", "interactable"});
    auto c = std::make_shared<CanvasGroup>();
    c->alpha = Value<float>(j, "alpha", 1.0f);
    c->interactable = Value<bool>(j, "interactable", true);
    return c;
}

std::shared_ptr<Component> MakeCanvas(const json& j, RefResolver&) {
    CheckKeys(j, {"type", "sortOrder", "screenSpace"});
    auto c = std::make_shared<Canvas>();
    // Must be a whole number: 2.0 is accepted as 2, while 1.5 fails with an error naming
    // "sortOrder".
    c->sortOrder = Value<int>(j, "sortOrder", 0);
    c->screenSpace = Value<bool>(j, "screenSpace", true);
    return c;
}

std::shared_ptr<Component> MakeCamera(const json& j, RefResolver&) {
    CheckKeys(j, {"type", "orthographicSize", "background"});
    auto c = std::make_shared<Camera>();
    c->orthographicSize = Value<float>(j, "orthographicSize", 5.0f);
    if (j.contains("background")) {
        c->background = JsonToColor(j["background"]);
    }
    return c;
}

// An absent edge means top. Matching is exact and case-sensitive, so "Top" fails the load.
std::shared_ptr<Component> MakeEdgeAnchor(const json& j, RefResolver&) {
    CheckKeys(j, {"type", "edge", "offset"});
    auto c = std::make_shared<EdgeAnchor>();
    const std::string edge = Value<std::string>(j, "edge", "top");
    if (edge == "top") {
        c->edge = EdgeAnchor::Edge::Top;
    } else if (edge == "bottom") {
        c->edge = EdgeAnchor::Edge::Bottom;
    } else {
        throw LoadError("an edge anchor is \"top\" or \"bottom\", got \"" + edge + "\"");
    }
    c->offset = Value<float>(j, "offset", 0.0f);
    return c;
}

std::shared_ptr<Component> MakeFitHeight(const json& j, RefResolver&) {
    CheckKeys(j, {"type", "referenceHeight", "inverse"});
    auto c = std::make_shared<FitHeight>();
    c->referenceHeight = Value<float>(j, "referenceHeight", 1920.0f);
    c->inverse = Value<bool>(j, "inverse", false);
    // Tested after the read, so the default passes while an explicit 0 or a negative height fails
    // the load.
    if (c->referenceHeight <= 0.0f) {
        throw LoadError("referenceHeight must be positive");
    }
    return c;
}

}  // namespace

// Adds the built-in components only. The names are the lookup keys of FindComponent, so renaming
// one breaks the scenes that use it.
BehaviourRegistry::BehaviourRegistry() {
    RegisterComponent("EdgeAnchor", MakeEdgeAnchor);
    RegisterComponent("FitHeight", MakeFitHeight);
    RegisterComponent("SpriteImage", MakeSprite);
    RegisterComponent("TextLabel", MakeText);
    RegisterComponent("ButtonControl", MakeButton);
    RegisterComponent("HitArea", MakeHitArea);
    RegisterComponent("CanvasGroup", MakeCanvasGroup);
    RegisterComponent("Canvas", MakeCanvas);
    RegisterComponent("Camera", MakeCamera);
}

// Built on the first call, so the built-in components are in place before any caller gets the
// registry, even one that runs during static initialisation.
BehaviourRegistry& BehaviourRegistry::Instance() {
    static BehaviourRegistry registry;
    return registry;
}

// Registering a name again replaces the earlier factory without an error, so the last registration
// wins.
void BehaviourRegistry::RegisterComponent(std::string name, ComponentFactory factory) {
    components_[std::move(name)] = std::move(factory);
}

// Returns null for an unknown name. The registry keeps ownership, so callers must not delete the
// result.
const BehaviourType* BehaviourRegistry::Find(std::string_view name) const {
    const auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

// Finds the type description from the C++ type instead of its name, with null when that type is
// not registered.
const BehaviourType* BehaviourRegistry::Find(std::type_index type) const {
    const auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

const ComponentFactory* BehaviourRegistry::FindComponent(std::string_view name) const {
    const auto it = components_.find(name);
    return it == components_.end() ? nullptr : &it->second;
}

// An unknown name gives a null pointer, not an exception, so the caller has to test the result.
std::shared_ptr<Behaviour> BehaviourRegistry::Create(std::string_view name) const {
    const BehaviourType* type = Find(name);
    return type != nullptr ? type->create() : nullptr;
}

// Lists behaviour types only, in the iteration order of types_; component names are kept in a
// separate table and do not appear.
std::vector<std::string> BehaviourRegistry::TypeNames() const {
    std::vector<std::string> names;
    for (const auto& [name, type] : types_) {
        names.push_back(name);
    }
    return names;
}

}  // namespace cc
