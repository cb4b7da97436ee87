/*
 * Runs scenario scripts against an Application and reports the result as text and a status number.
 * RunScenarios takes each path through RunScenarioFile to RunScenarioText, which parses the text
 * and hands the commands to a FileRun that executes them in order and stops at the first failure.
 * Checks go through ScenarioProbe, which finds objects, fields and properties in the running
 * engine, and ConditionCheck, which turns a condition into an Evaluation. Set-up commands only
 * edit the boot configuration, so they must come before the boot they are meant for, and commands
 * that use the application need a boot before them.
 */
#include "app/scenario_runner.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <ostream>
#include <sstream>

#include "app/fixture_behaviours.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace cc {

namespace {

std::string Quoted(std::string_view text) {
    return QuoteScenarioWord(text);
}

// Produces the "got" half of messages. Strings are quoted so that the text "5" can be told from
// the number 5, and numbers go through FormatNumber, so 3.0 reads as 3.
std::string Describe(const FieldValue& value) {
    switch (value.kind) {
        case FieldValue::Kind::Number:
            return FormatNumber(value.number);
        case FieldValue::Kind::String:
            return Quoted(value.text);
        default:
            return value.ToString();
    }
}

// For something that is not there now but may appear later, such as an object that has not been
// created. Run(Until) keeps polling on this state, while Run(Expect) fails on it.
template <class T>
Probed<T> Missing(std::string why) {
    Probed<T> p;
    p.state = ProbeState::Unavailable;
    p.why = std::move(why);
    return p;
}

// For a question that cannot be answered as written, such as an unregistered class or an unset
// variable. Run(Until) gives up at once on this state, because running more frames would not help.
template <class T>
Probed<T> Invalid(std::string why) {
    Probed<T> p;
    p.state = ProbeState::Invalid;
    p.why = std::move(why);
    return p;
}

// Carries a failed probe's state and reason over to another value type. The value itself is
// dropped, so this is meant only for probes that are not Ok.
template <class T, class U>
Probed<T> Forward(const Probed<U>& from) {
    Probed<T> p;
    p.state = from.state;
    p.why = from.why;
    return p;
}

// Leaves the state at the default of Probed, which the callers rely on being the successful one.
template <class T>
Probed<T> Found(T value) {
    Probed<T> p;
    p.value = std::move(value);
    return p;
}

Evaluation Holds(bool held, std::string got) {
    return {held ? ProbeState::Held : ProbeState::NotHeld, std::move(got)};
}

// Turns a failed probe into a failed evaluation. Unavailable and Invalid pass through with their
// reason, and Held is lowered to NotHeld, so this function cannot report success.
template <class T>
Evaluation Unheld(const Probed<T>& p) {
    return {p.state == ProbeState::Held ? ProbeState::NotHeld : p.state, p.why};
}

// Joins names for a message: {"a", "b"} gives "a, b", and an empty list gives "none" so that the
// message does not end in a gap.
std::string Names(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        out += (out.empty() ? "" : ", ") + n;
    }
    return out.empty() ? "none" : out;
}

// Puts the persistent scene first, then the loaded ones in engine order. Resolve takes the first
// match, so this order decides which of two equally named roots wins. The pointers are borrowed
// from the engine and must not be kept across frames.
std::vector<Scene*> LoadedScenes(const Engine& engine) {
    std::vector<Scene*> scenes;
    if (Scene* persistent = engine.FindScene("DontDestroy"); persistent != nullptr) {
        scenes.push_back(persistent);
    }
    for (const auto& s : engine.Scenes()) {
        if (s->Loaded()) {
            scenes.push_back(s.get());
        }
    }
    return scenes;
}

// Walks from an object along the selector's steps. A null start or a step that finds nothing gives
// null, and an empty step list gives the object itself, so callers can pass an unchecked base and
// test only the result.
SceneObject* ApplySteps(SceneObject* object, const std::vector<SelectorStep>& steps) {
    for (const SelectorStep& step : steps) {
        if (object == nullptr) {
            return nullptr;
        }
        switch (step.kind) {
            case SelectorStep::Kind::Child:
                object = object->Find(step.name);
                break;
            case SelectorStep::Kind::Descendant:
                object = object->FindDescendant(step.name);
                break;
            case SelectorStep::Kind::Index:
                // The bound is tested before Child is called, so an index past the end ends the
                // walk with null. A negative index becomes a huge size_t and fails the same test.
                object = static_cast<size_t>(step.index) < object->ChildCount()
                             ? object->Child(static_cast<size_t>(step.index))
                             : nullptr;
                break;
        }
    }
    return object;
}

// Applies the accesses from left to right, each replacing the value by a part of it. For a list of
// three vectors, [1] then .x first leaves the second vector and then its x as a number. With no
// accesses the value comes back whole.
Probed<FieldValue> Access(FieldValue value, const FieldPath& path) {
    for (const FieldAccess& access : path.accesses) {
        using K = FieldValue::Kind;
        switch (access.kind) {
            case FieldAccess::Kind::Count:
                if (value.kind == K::List) {
                    value = FieldValue::Number(static_cast<double>(value.items.size()));
                } else if (value.kind == K::Map) {
                    value = FieldValue::Number(static_cast<double>(value.entries.size()));
                } else {
                    return Invalid<FieldValue>(path.text + ": .count needs a list or a map, got " +
                                               Describe(value));
                }
                break;
            case FieldAccess::Kind::X:
            case FieldAccess::Kind::Y:
            case FieldAccess::Kind::Z: {
                if (value.kind != K::Vector) {
                    return Invalid<FieldValue>(path.text + ": .x .y .z need a vector, got " +
                                               Describe(value));
                }
                const Vec3 v = value.vec;
                value = FieldValue::Number(access.kind == FieldAccess::Kind::X   ? v.x
                                           : access.kind == FieldAccess::Kind::Y ? v.y
                                                                                 : v.z);
                break;
            }
            case FieldAccess::Kind::Subscript: {
                if (value.kind == K::Map) {
                    FieldValue next;
                    bool found = false;
                    // The item is copied into next before value is overwritten, because it lives
                    // inside value.entries and would be destroyed by the assignment.
                    for (auto& [key, item] : value.entries) {
                        if (key == access.subscript) {
                            next = item;
                            found = true;
                            break;
                        }
                    }
                    if (!found) {
                        // A key that is not in the map is Unavailable and not Invalid, since the
                        // game may add it later and a waiting check should go on.
                        return Missing<FieldValue>(path.text + ": no key \"" + access.subscript +
                                                   "\" in " + Describe(value));
                    }
                    value = std::move(next);
                    break;
                }
                if (value.kind != K::List) {
                    return Invalid<FieldValue>(path.text + ": [" + access.subscript +
                                               "] needs a list or a map, got " + Describe(value));
                }
                char* end = nullptr;
                // The whole subscript has to be a number: "2x" stops at the x and is refused, and
                // so is "-1". A number too large for long is clamped by strtol and then fails the
                // size test below.
                const long index = std::strtol(access.subscript.c_str(), &end, 10);
                if (*end != '\0' || index < 0) {
                    return Invalid<FieldValue>(path.text +
                                               ": a list index is a number of 0 or more");
                }
                if (static_cast<size_t>(index) >= value.items.size()) {
                    return Missing<FieldValue>(path.text + ": no item " + access.subscript +
                                               " in " + std::to_string(value.items.size()) +
                                               " items");
                }
                // Copied out first for the same reason as the map item: the element belongs to the
                // list that the next line replaces.
                FieldValue next = value.items[static_cast<size_t>(index)];
                value = std::move(next);
                break;
            }
        }
    }
    return Found(std::move(value));
}

// Gives event parameters one textual form, so the integer 5 becomes "5" and Matches can compare
// integers and strings in the same way. Whatever is not an int64 must be a string, or std::get
// throws.
std::string ParamText(const AnalyticsValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    return std::get<std::string>(value);
}

}  // namespace

std::string FormatNumber(double value) {
    char buffer[64];
    // The finite and size tests protect the cast below, since converting a NaN, an infinity or a
    // value outside the range of long long is undefined behaviour.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(buffer, sizeof buffer, "%.7g", value);
    }
    return buffer;
}

// `<` and `>` hold only beyond the tolerance, `<=` and `>=` within it.
bool CompareNumbers(double actual, CompareOp op, double expected, double tolerance) {
    // With actual 1.05, expected 1 and tolerance 0.1 the two count as equal, so Equal, LessEqual
    // and GreaterEqual hold while Greater does not. A NaN on either side makes this false and
    // fails the order tests too, leaving only NotEqual to hold.
    const bool equal = std::fabs(actual - expected) <= tolerance;
    switch (op) {
        case CompareOp::Equal:
            return equal;
        case CompareOp::NotEqual:
            return !equal;
        case CompareOp::Less:
            return actual < expected && !equal;
        case CompareOp::LessEqual:
            return actual < expected || equal;
        case CompareOp::Greater:
            return actual > expected && !equal;
        case CompareOp::GreaterEqual:
            return actual > expected || equal;
    }
    return false;
}

namespace {

// Orders text character by character, not by numeric value, so "10" is less than "9".
bool CompareText(const std::string& actual, CompareOp op, const std::string& expected) {
    switch (op) {
        case CompareOp::Equal:
            return actual == expected;
        case CompareOp::NotEqual:
            return actual != expected;
        case CompareOp::Less:
            return actual < expected;
        case CompareOp::LessEqual:
            return actual <= expected;
        case CompareOp::Greater:
            return actual > expected;
        case CompareOp::GreaterEqual:
            return actual >= expected;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the probe

Probed<double> ScenarioProbe::ResolveNumber(const ScenarioValue& value) const {
    // The negated flag is applied here for variables only: with x set to 3, a negated reference
    // gives -3. A literal number is returned as it is stored.
    if (value.kind == ScenarioValue::Kind::Variable) {
        const auto it = variables_.find(value.text);
        if (it == variables_.end()) {
            // An unset variable is Invalid because running frames cannot set one; only a let
            // command can.
            return Invalid<double>("no variable $" + value.text + " (set it with let)");
        }
        return Found(value.negated ? -it->second : it->second);
    }
    if (value.kind == ScenarioValue::Kind::String) {
        return Invalid<double>("a number is needed, not " + Quoted(value.text));
    }
    return Found(value.number);
}

// Separates two failures: a class that is not registered is Invalid, while a registered class with
// no live instance is Unavailable and may still turn up. When several instances are live, the
// first one the engine lists is used.
Probed<Behaviour*> ScenarioProbe::SingleInstance(const std::string& className) const {
    if (BehaviourRegistry::Instance().Find(className) == nullptr) {
        return Invalid<Behaviour*>("no behaviour class " + className + " is registered");
    }
    const auto instances = app_.GetEngine().InstancesOf(className);
    if (instances.empty()) {
        return Missing<Behaviour*>("no live " + className);
    }
    return Found(instances.front());
}

Probed<FieldValue> ScenarioProbe::ReadField(const FieldPath& path) const {
    const Probed<Behaviour*> instance = SingleInstance(path.className);
    if (!instance.Ok()) {
        return Forward<FieldValue>(instance);
    }
    // This lookup cannot give null, because SingleInstance has already refused unregistered
    // classes.
    const BehaviourType* type = BehaviourRegistry::Instance().Find(path.className);
    const FieldInfo* field = type->FindField(path.member);
    // A field that is known but has no read function is treated like an unknown one, since there
    // is no way to get its value.
    if (field == nullptr || !field->read) {
        std::vector<std::string> names;
        for (const auto& f : type->fields) {
            names.push_back(f.name);
        }
        return Invalid<FieldValue>(path.className + " has no field " + path.member +
                                   " (fields: " + Names(names) + ")");
    }
    // The member is read as a whole and Access then picks out the part that the path asks for.
    return Access(field->read(*instance.value), path);
}

// Finds the starting object by the rule of the selector's kind and then follows its steps. A
// selector that matches nothing is Unavailable, so a waiting check can go on until the object
// appears. Invalid comes only from the kinds that go through a class or a field.
Probed<SceneObject*> ScenarioProbe::Resolve(const Selector& s) const {
    const Engine& engine = app_.GetEngine();
    SceneObject* base = nullptr;
    switch (s.kind) {
        case Selector::Kind::Path:
            // Roots that share a name are tried in turn until the steps succeed under one of them.
            // If two roots are called "UI" and only the second has the child "Menu", the second is
            // used. Inactive roots are not skipped.
            for (Scene* scene : LoadedScenes(engine)) {
                for (const auto& root : scene->Roots()) {
                    if (root->Name() == s.base && !root->IsDestroyed()) {
                        if (SceneObject* found = ApplySteps(root.get(), s.steps)) {
                            return Found(found);
                        }
                    }
                }
            }
            return Missing<SceneObject*>("no object " + s.text);
        case Selector::Kind::Tag: {
            const auto tagged = engine.FindAllWithTag(s.base);
            // The index counts from 0 among the objects the engine returns for the tag, so index 1
            // with a single tagged object fails and the message reports 1 active.
            if (static_cast<size_t>(s.tagIndex) >= tagged.size()) {
                return Missing<SceneObject*>("no object " + s.text + " (" +
                                             std::to_string(tagged.size()) + " active with tag " +
                                             s.base + ")");
            }
            base = tagged[static_cast<size_t>(s.tagIndex)];
            break;
        }
        case Selector::Kind::Name:
            // A null result needs no test here, because ApplySteps passes it on and the check
            // after the switch reports it.
            base = engine.FindByName(s.base);
            break;
        case Selector::Kind::Field: {
            const Probed<FieldValue> field = ReadField(s.field);
            if (!field.Ok()) {
                return Forward<SceneObject*>(field);
            }
            // A field of another type can never name an object, so this is Invalid. A reference
            // that is merely null goes on and ends as Unavailable below.
            if (field.value.kind != FieldValue::Kind::Object) {
                return Invalid<SceneObject*>(s.field.text + " is not a reference, it holds " +
                                             Describe(field.value));
            }
            base = field.value.object;
            break;
        }
        case Selector::Kind::Object: {
            const Probed<Behaviour*> instance = SingleInstance(s.base);
            if (!instance.Ok()) {
                return Forward<SceneObject*>(instance);
            }
            // Starts from the object that owns the first live instance of the class.
            base = instance.value->OwnerPtr();
            break;
        }
    }
    SceneObject* found = ApplySteps(base, s.steps);
    // An object can be marked destroyed while its pointer can still be reached, so it is reported
    // as gone here and not handed to the caller.
    if (found == nullptr || found->IsDestroyed()) {
        return Missing<SceneObject*>("no object " + s.text);
    }
    return Found(found);
}

// Returns every property as a double so that conditions and let share one numeric path; yes-or-no
// properties become 1 or 0. An object that lacks the component needed is Unavailable and not 0, so
// a check cannot pass by accident on the wrong object.
Probed<double> ScenarioProbe::ReadProperty(const SceneObject& o, ObjectProperty property) const {
    using P = ObjectProperty;
    const auto need = [&o](const char* component) {
        return Missing<double>(o.PathName() + " has no " + component);
    };
    switch (property) {
        case P::LocalX:
            return Found<double>(o.LocalPosition().x);
        case P::LocalY:
            return Found<double>(o.LocalPosition().y);
        case P::LocalZ:
            return Found<double>(o.LocalPosition().z);
        case P::WorldX:
            return Found<double>(o.Position().x);
        case P::WorldY:
            return Found<double>(o.Position().y);
        case P::WorldZ:
            return Found<double>(o.Position().z);
        case P::ScreenX:
            return Found<double>(app_.GetEngine().ScreenPositionOf(o).x);
        case P::ScreenY:
            return Found<double>(app_.GetEngine().ScreenPositionOf(o).y);
        case P::ScaleX:
            return Found<double>(o.LocalScale().x);
        case P::ScaleY:
            return Found<double>(o.LocalScale().y);
        case P::RotX:
            return Found<double>(o.LocalEuler().x);
        case P::RotY:
            return Found<double>(o.LocalEuler().y);
        case P::RotZ:
            return Found<double>(o.LocalEuler().z);
        case P::Alpha:
        case P::Red:
        case P::Green:
        case P::Blue: {
            Color c;
            // An object that has both components answers with the colour of its SpriteImage; the
            // TextLabel is looked at only when there is no image.
            if (const SpriteImage* image = o.Get<SpriteImage>()) {
                c = image->color;
            } else if (const TextLabel* text = o.Get<TextLabel>()) {
                c = text->color;
            } else {
                return need("SpriteImage or TextLabel");
            }
            return Found<double>(property == P::Alpha   ? c.a
                                 : property == P::Red   ? c.r
                                 : property == P::Green ? c.g
                                                        : c.b);
        }
        case P::GroupAlpha:
            if (const CanvasGroup* group = o.Get<CanvasGroup>()) {
                return Found<double>(group->alpha);
            }
            return need("CanvasGroup");
        case P::Width:
            return Found<double>(o.Size().x);
        case P::Height:
            return Found<double>(o.Size().y);
        case P::Interactable:
            if (const ButtonControl* button = o.Get<ButtonControl>()) {
                return Found<double>(button->interactable ? 1.0 : 0.0);
            }
            return need("ButtonControl");
        case P::HitAreaEnabled:
            if (const HitArea* area = o.Get<HitArea>()) {
                return Found<double>(area->enabled ? 1.0 : 0.0);
            }
            return need("HitArea");
        case P::Volume:
        case P::Playing:
            if (const AudioChannel* channel = o.Get<AudioChannel>()) {
                return Found<double>(property == P::Volume ? channel->Volume()
                                                           : (channel->IsPlaying() ? 1.0 : 0.0));
            }
            return need("AudioChannel");
    }
    // Each case above returns, so this is reached only by a value outside them.
    return Invalid<double>("unknown property");
}

// The kind of the expected value selects the comparison. When the two kinds do not fit, the result
// is NotHeld whatever the operator, so even "not equal" fails for a number compared with a string.
Evaluation ScenarioProbe::Compare(const FieldValue& actual, const Comparison& comparison) const {
    using K = FieldValue::Kind;
    const CompareOp op = comparison.op;
    const ScenarioValue& expected = comparison.value;
    const std::string got = Describe(actual);
    if (expected.kind == ScenarioValue::Kind::String) {
        if (actual.kind == K::String) {
            return Holds(CompareText(actual.text, op, expected.text), got);
        }
        // A reference is compared by name and may be given as the object's plain name or its full
        // path. A null reference matches only the text "null". Order operators mean nothing for
        // objects and fall through to NotHeld.
        if (actual.kind == K::Object && (op == CompareOp::Equal || op == CompareOp::NotEqual)) {
            const bool same = actual.object != nullptr
                                  ? (actual.object->Name() == expected.text ||
                                     actual.object->PathName() == expected.text)
                                  : expected.text == "null";
            // Holds when the match agrees with the operator: with same false and NotEqual both
            // sides are false, so the condition holds.
            return Holds(same == (op == CompareOp::Equal), got);
        }
        return Holds(false, got);
    }
    // Resolved before the actual kind is looked at, so an unset variable is reported as Invalid
    // even when the actual value is not numeric.
    const Probed<double> number = ResolveNumber(expected);
    if (!number.Ok()) {
        return Unheld(number);
    }
    if (actual.kind != K::Number && actual.kind != K::Bool) {
        return Holds(false, got);
    }
    // A Bool counts as 1 or 0, so a script can check it against a number.
    const double value = actual.kind == K::Bool ? (actual.boolean ? 1.0 : 0.0) : actual.number;
    return Holds(CompareNumbers(value, op, number.value, expected.tolerance), got);
}

namespace {

// One overload per condition of the grammar.
class ConditionCheck {
public:
    ConditionCheck(const ScenarioProbe& probe, Application& app) : probe_(probe), app_(app) {}

    // Flips only a definite answer. Unavailable and Invalid pass through unchanged, so negating
    // "active" for an object that does not exist does not hold; the Missing condition is the one
    // to use for that.
    Evaluation operator()(const condition::Not& c) const {
        const Evaluation inner = probe_.Evaluate(*c.inner);
        if (inner.state == ProbeState::Held || inner.state == ProbeState::NotHeld) {
            return Holds(inner.state == ProbeState::NotHeld, inner.got);
        }
        return inner;
    }

    // An absent key counts as a plain NotHeld and not as Unavailable, so a negated store condition
    // holds when the key is absent. Field conditions differ here, since they keep the Unavailable
    // state.
    Evaluation operator()(const condition::Store& c) const {
        const Probed<FieldValue> value = ReadStore(c.key);
        if (!value.Ok()) {
            return Holds(false, value.why);
        }
        return probe_.Compare(value.value, c.comparison);
    }
    Evaluation operator()(const condition::StoreAbsent& c) const {
        const Probed<FieldValue> value = ReadStore(c.key);
        return Holds(!value.Ok(), value.Ok() ? Describe(value.value) : value.why);
    }
    Evaluation operator()(const condition::StorePresent& c) const {
        const Probed<FieldValue> value = ReadStore(c.key);
        return Holds(value.Ok(), value.Ok() ? Describe(value.value) : value.why);
    }

    Evaluation operator()(const condition::Field& c) const {
        const Probed<FieldValue> field = probe_.ReadField(c.field);
        if (!field.Ok()) {
            return Unheld(field);
        }
        return probe_.Compare(field.value, c.comparison);
    }

    // Active and Inactive both need the object to exist, so a missing object satisfies neither of
    // them.
    Evaluation operator()(const condition::Active& c) const { return Activity(c.object, true); }
    Evaluation operator()(const condition::Inactive& c) const { return Activity(c.object, false); }
    Evaluation operator()(const condition::Exists& c) const { return Presence(c.object, true); }
    Evaluation operator()(const condition::Missing& c) const { return Presence(c.object, false); }

    Evaluation operator()(const condition::Text& c) const {
        const Probed<std::string> text = LabelText(c.object);
        if (!text.Ok()) {
            return Unheld(text);
        }
        return Holds(CompareText(text.value, c.op, c.text), Quoted(text.value));
    }
    // A search for empty text holds for every label, because find then succeeds at position 0.
    Evaluation operator()(const condition::TextContains& c) const {
        const Probed<std::string> text = LabelText(c.object);
        if (!text.Ok()) {
            return Unheld(text);
        }
        return Holds(text.value.find(c.text) != std::string::npos, Quoted(text.value));
    }

    Evaluation operator()(const condition::Prop& c) const {
        const Probed<SceneObject*> found = probe_.Resolve(c.object);
        if (!found.Ok()) {
            return Unheld(found);
        }
        const Probed<double> value = probe_.ReadProperty(*found.value, c.property);
        if (!value.Ok()) {
            return Unheld(value);
        }
        // Going through Compare gives properties the same tolerance and variables as fields. The
        // left side is a number here, so a string on the right does not hold.
        return probe_.Compare(FieldValue::Number(value.value), c.comparison);
    }

    Evaluation operator()(const condition::Event& c) const {
        const EventTally tally = Tally(c.name, c.params);
        // Tested before the counts, because a tally that stopped on an unset variable is
        // incomplete.
        if (!tally.invalid.empty()) {
            return {ProbeState::Invalid, tally.invalid};
        }
        if (tally.matching > 0) {
            return Holds(true, std::to_string(tally.matching) + " such events");
        }
        // The message narrows down the cause: events of the right name are shown in full so that
        // the differing parameter can be seen, and otherwise the names seen so far are listed.
        if (!tally.sameName.empty()) {
            return Holds(false, "only " + Names(tally.sameName));
        }
        return Holds(false, "no " + c.name + " event (events: " + Names(tally.names) + ")");
    }
    Evaluation operator()(const condition::EventCount& c) const {
        const EventTally tally = Tally(c.name, c.params);
        if (!tally.invalid.empty()) {
            return {ProbeState::Invalid, tally.invalid};
        }
        // A count of 0 is a normal number here, so a script can check that an event was not sent.
        return probe_.Compare(FieldValue::Number(tally.matching), c.count);
    }

    Evaluation operator()(const condition::SoundPlaying& c) const {
        const Probed<SoundState> sound = ReadSound(c.sound);
        if (!sound.Ok()) {
            return Unheld(sound);
        }
        return Holds(sound.value.playing, PlayingText(sound.value));
    }
    // An unknown sound is Unavailable for both the playing and the stopped condition, so a
    // misspelt name does not pass as stopped.
    Evaluation operator()(const condition::SoundStopped& c) const {
        const Probed<SoundState> sound = ReadSound(c.sound);
        if (!sound.Ok()) {
            return Unheld(sound);
        }
        return Holds(!sound.value.playing, PlayingText(sound.value));
    }
    Evaluation operator()(const condition::SoundVolume& c) const {
        const Probed<SoundState> sound = ReadSound(c.sound);
        if (!sound.Ok()) {
            return Unheld(sound);
        }
        return probe_.Compare(FieldValue::Number(sound.value.volume), c.volume);
    }

    // Having no object with the tag gives the count 0 and not a failure, so a comparison with 0
    // can hold.
    Evaluation operator()(const condition::TagCount& c) const {
        const auto count = app_.GetEngine().FindAllWithTag(c.tag).size();
        return probe_.Compare(FieldValue::Number(static_cast<double>(count)), c.count);
    }

    Evaluation operator()(const condition::SceneLoaded& c) const { return Loaded(c.scene, true); }
    Evaluation operator()(const condition::SceneUnloaded& c) const {
        return Loaded(c.scene, false);
    }
    Evaluation operator()(const condition::ActiveScene& c) const {
        const Scene* active = app_.GetEngine().ActiveScene();
        const std::string name = active != nullptr ? active->Name() : std::string();
        return Holds(name == c.scene, active != nullptr ? Quoted(name) : "no active scene");
    }

    Evaluation operator()(const condition::LogContains& c) const {
        // Searches the log history, which Run(Boot) clears, so lines written before the latest
        // boot command are not found.
        const bool found = LogContains(c.text);
        return Holds(
            found, found ? "a line containing it"
                         : "no such line among " + std::to_string(LogHistory().size()) + " lines");
    }

private:
    // The store's value (saved or not yet saved); missing when the key is absent.
    Probed<FieldValue> ReadStore(const std::string& key) const {
        const std::optional<StoreValue> value = app_.Store().Get(key);
        if (!value) {
            return Missing<FieldValue>("absent");
        }
        // An int becomes a Number and the other alternative a String. A stored text "5" therefore
        // does not equal the number 5, because Compare refuses mixed kinds.
        if (const int* number = std::get_if<int>(&*value)) {
            return Found(FieldValue::Number(*number));
        }
        FieldValue text;
        text.kind = FieldValue::Kind::String;
        text.text = std::get<std::string>(*value);
        return Found(std::move(text));
    }

    // Here an object that cannot be found is an answer, so Unavailable counts as "not there" and
    // lets the Missing condition hold. Only an Invalid selector is passed on, since it says
    // nothing about presence.
    Evaluation Presence(const Selector& object, bool wanted) const {
        const Probed<SceneObject*> found = probe_.Resolve(object);
        if (found.state == ProbeState::Invalid) {
            return Unheld(found);
        }
        const std::string got = found.Ok() ? "found " + found.value->PathName() : found.why;
        return Holds(found.Ok() == wanted, got);
    }

    // Asks for the state within the hierarchy and not the object's own flag, which is what
    // DumpObject prints, so a dump may show no mark on an object that counts as inactive here.
    Evaluation Activity(const Selector& object, bool wanted) const {
        const Probed<SceneObject*> found = probe_.Resolve(object);
        if (!found.Ok()) {
            return Unheld(found);
        }
        const bool active = found.value->ActiveInHierarchy();
        return Holds(active == wanted, active ? "active" : "inactive");
    }

    // The object's own TextLabel, else the first one below it.
    Probed<std::string> LabelText(const Selector& object) const {
        const Probed<SceneObject*> found = probe_.Resolve(object);
        if (!found.Ok()) {
            return Forward<std::string>(found);
        }
        const TextLabel* label = found.value->Get<TextLabel>();
        if (label == nullptr) {
            label = found.value->GetInChildren<TextLabel>(true);
        }
        if (label == nullptr) {
            // An object without a label is Unavailable, so a waiting check goes on in case one is
            // added.
            return Missing<std::string>(found.value->PathName() + " has no TextLabel");
        }
        return Found(label->text);
    }

    // What one pass over the events found. When invalid is not empty the pass was cut short, and
    // the other members must not be used as totals.
    struct EventTally {
        int matching = 0;
        std::vector<std::string> sameName;  // the events of that name, as JSON lines
        std::vector<std::string> names;     // every event name seen
        std::string invalid;                // a parameter names an unset variable
    };

    // Gathers the count and the material for failure messages in one pass, so Event and EventCount
    // agree on what matches.
    EventTally Tally(const std::string& name, const std::vector<EventParam>& params) const {
        EventTally tally;
        for (const AnalyticsEvent& event : app_.Events()) {
            if (Matches(event, name, params, tally.invalid)) {
                ++tally.matching;
            }
            // Matches returns false both for an ordinary mismatch and for an unset variable, and
            // only this text tells them apart.
            if (!tally.invalid.empty()) {
                return tally;
            }
            if (event.name == name) {
                tally.sameName.push_back(event.ToJsonLine());
            }
            // Keeps each name once, in the order first seen, so a message stays short however
            // often an event was sent.
            if (std::find(tally.names.begin(), tally.names.end(), event.name) ==
                tally.names.end()) {
                tally.names.push_back(event.name);
            }
        }
        return tally;
    }

    // An event matches when its name is equal and each listed parameter is present with the same
    // text. Parameters the event has beyond these are ignored, so an empty list matches on the
    // name alone.
    bool Matches(const AnalyticsEvent& event, const std::string& name,
                 const std::vector<EventParam>& params, std::string& why) const {
        if (event.name != name) {
            return false;
        }
        for (const EventParam& param : params) {
            const AnalyticsParam* actual = event.Find(param.name);
            if (actual == nullptr) {
                return false;
            }
            // Literals are compared by the text the scenario value holds, and variables by their
            // formatted number. A variable holding 3.0 becomes "3" and so matches the integer
            // parameter 3.
            std::string expected = param.value.text;
            if (param.value.kind == ScenarioValue::Kind::Variable) {
                const Probed<double> number = probe_.ResolveNumber(param.value);
                if (!number.Ok()) {
                    why = number.why;
                    return false;
                }
                expected = FormatNumber(number.value);
            }
            if (ParamText(actual->value) != expected) {
                return false;
            }
        }
        return true;
    }

    // A lookup that yields no sound is Unavailable, with the application's own error as the reason
    // if it gave one.
    Probed<SoundState> ReadSound(const std::string& name) const {
        std::string error;
        const std::optional<SoundState> sound = app_.Sound(name, error);
        if (!sound) {
            return Missing<SoundState>(error.empty() ? "no sound " + name : error);
        }
        return Found(*sound);
    }

    static std::string PlayingText(const SoundState& sound) {
        return sound.playing ? "playing" : "stopped";
    }

    // A scene that is being unloaded still counts as loaded until its objects are gone.
    Evaluation Loaded(const std::string& scene, bool wanted) const {
        bool loaded = false;
        std::vector<std::string> names;
        for (const Scene* s : LoadedScenes(app_.GetEngine())) {
            // Each scene's name is collected even after a match, because the message lists them in
            // both outcomes.
            names.push_back(s->Name());
            loaded = loaded || s->Name() == scene;
        }
        return Holds(loaded == wanted, (loaded ? "loaded" : "not loaded") +
                                           std::string(" (loaded: ") + Names(names) + ")");
    }

    const ScenarioProbe& probe_;
    Application& app_;
};

}  // namespace

// Picks the ConditionCheck overload for the predicate's type. The Not overload calls back into
// this method, so nested negations are evaluated from the inside out.
Evaluation ScenarioProbe::Evaluate(const Condition& condition) const {
    return std::visit(ConditionCheck(*this, app_), condition.predicate);
}

// ---------------------------------------------------------------- running a file

namespace {

// The boot time used when the settings carry none; a SetClock command later in the script still
// overrides it.
constexpr const char* kDefaultClock = "2026-01-01T12:00:00";

// The state of one scenario file's run. Variables, the frame count and the number of passed checks
// belong to the file and not to the application, so they carry on across boots, relaunches and
// kills. Configuration edits pile up in the same way and are not reset by a boot.
class FileRun {
public:
    // The base configuration is copied, so set-up commands in one file do not affect the next. The
    // settings and the stream are held by reference and must outlive the run.
    FileRun(std::string label, std::filesystem::path baseDir, const ScenarioSettings& settings,
            std::ostream& out)
        : label_(std::move(label)),
          baseDir_(std::move(baseDir)),
          settings_(settings),
          config_(settings.base),
          out_(out) {
        if (config_.language.empty()) {
            config_.language = "English";
        }
        if (!config_.clockAtBoot) {
            config_.clockAtBoot = ParseIsoTime(kDefaultClock);
        }
    }

    ~FileRun() {
        // The application goes first, so that it is no longer using the folder when the folder is
        // deleted. The error_code form of remove_all is used because an exception must not leave a
        // destructor.
        app_.reset();
        if (tempDir_) {
            std::error_code ignored;
            std::filesystem::remove_all(*tempDir_, ignored);
        }
    }

    // Status 0 means that all commands succeeded, 1 that one failed, and 2 that the run could not
    // begin. The count of passed checks is returned even when a later command failed.
    FileOutcome Run(const ParsedScenario& scenario) {
        // The folder has to be set before any command runs, because a boot hands config_ to the
        // application. A folder given by the caller is used as it is.
        if (!settings_.dataDirGiven) {
            tempDir_ = MakeTemporaryDataDir();
            if (!tempDir_) {
                out_ << label_ << ": no temporary data folder could be made\n";
                return {2, 0};
            }
            config_.dataDir = *tempDir_;
        }
        const bool ok = RunBlock(scenario.commands);
        // Also reached after a failed command. The pointer is null when the script never booted or
        // failed before doing so.
        if (app_) {
            app_->Close();
        }
        return {ok ? 0 : 1, passed_};
    }

private:
    // Stops at the first failing command. Repeat calls this again for its body, so a failure
    // inside nested loops unwinds all of them.
    bool RunBlock(const std::vector<ScenarioCommand>& commands) {
        for (const ScenarioCommand& line : commands) {
            if (!RunCommand(line)) {
                return false;
            }
        }
        return true;
    }

    bool RunCommand(const ScenarioCommand& line) {
        return std::visit(
            [this, &line](const auto& what) {
                // The choice is made at compile time: a command type that some SetUp overload
                // accepts only changes the configuration and cannot fail, and any other type needs
                // a Run overload. A new command without either does not compile.
                if constexpr (requires { SetUp(what); }) {
                    SetUp(what);
                    return true;
                } else {
                    return Run(what, line);
                }
            },
            line.command);
    }

    bool Fail(const ScenarioCommand& at, const std::string& expected, const std::string& got) {
        out_ << label_ << ":" << at.line << ": expected " << expected << ", got " << got << "\n";
        out_.flush();
        return false;
    }

    // A new probe is made for each command because a boot replaces the application it refers to.
    // It dereferences app_, so it can be used only after a boot.
    ScenarioProbe Probe() { return ScenarioProbe(*app_, variables_); }

    // The single way in which frames are run, so the frame budget, exceptions and early exits are
    // handled alike for waits, input and polling.
    bool RunFrames(const ScenarioCommand& at, long long count) {
        for (long long i = 0; i < count; ++i) {
            // The budget covers the whole file and not one command. With a maximum of 100, frame
            // 100 still runs, and the attempt at frame 101 fails.
            if (++framesRun_ > settings_.maxFrames) {
                return Fail(
                    at, "the file to end within " + std::to_string(settings_.maxFrames) + " frames",
                    "more");
            }
            // An exception from the game becomes a failure at this script line, which says more
            // than the general message in RunScenarioText.
            try {
                app_->Frame();
            } catch (const std::exception& e) {
                return Fail(at, "the frame to run", std::string("an error: ") + e.what());
            }
            // Only a non-zero status is a failure; an exit with status 0 lets the loop go on. The
            // last log line is added because it often tells why the game stopped.
            if (const std::optional<int> status = app_->ExitStatus(); status && *status != 0) {
                const auto& log = LogHistory();
                return Fail(at, "the game to keep running",
                            "it stopped with status " + std::to_string(*status) +
                                (log.empty() ? std::string() : " after \"" + log.back() + "\""));
            }
        }
        return true;
    }

    // ---- set-up: each changes the configuration of the next boot, and none can fail

    void SetUp(const command::Seed& seed) { config_.seed = seed.seed; }
    void SetUp(const command::Screen& screen) {
        config_.screenWidth = screen.width;
        config_.screenHeight = screen.height;
    }
    void SetUp(const command::Language& language) { config_.language = language.name; }
    void SetUp(const command::SetPlatform& platform) { config_.platform = platform.platform; }
    void SetUp(const command::SetClock& clock) { config_.clockAtBoot = clock.time; }
    void SetUp(const command::StoreInt& preset) {
        // Presets are appended and earlier ones stay, so the list keeps the script's order, may
        // hold the same key twice, and is passed on again at a later boot.
        config_.store.push_back({preset.key, preset.value});
    }
    void SetUp(const command::StoreString& preset) {
        config_.store.push_back({preset.key, preset.text});
    }
    void SetUp(const command::AdsFirst& ads) { config_.adsFirst = ads.behaviour; }
    void SetUp(const command::AdsSecond& ads) { config_.adsSecond = ads.behaviour; }
    void SetUp(const command::SceneDir& dir) {
        // A relative path is taken from the folder of the scenario file and not from the working
        // directory. An absolute path replaces baseDir_, as the path operator defines.
        config_.sceneDir = baseDir_ / dir.path;
        RegisterFixtureBehaviours();
    }
    void SetUp(const command::FirstScene& first) { config_.firstScene = first.scene; }
    void SetUp(const command::ReadyClass& ready) { config_.readyClass = ready.className; }

    // ---- the application's life

    bool Run(const command::Boot&, const ScenarioCommand& at) {
        // Cleared before the application is built, so lines logged while it starts up are kept and
        // can be checked by a later condition.
        ClearLogHistory();
        app_ = std::make_unique<Application>(config_);
        const std::string error = app_->Boot();
        if (!error.empty()) {
            return Fail(at, "the application to boot", error);
        }
        return true;
    }
    // Works on the existing Application and does not hand it config_ again, unlike Boot. Kill
    // takes the same way through KillAndBoot, and both report through Rebooted.
    bool Run(const command::Relaunch&, const ScenarioCommand& at) {
        return Rebooted(app_->Relaunch(), at);
    }
    bool Run(const command::Kill&, const ScenarioCommand& at) {
        return Rebooted(app_->KillAndBoot(), at);
    }
    bool Rebooted(const std::string& error, const ScenarioCommand& at) {
        return error.empty() || Fail(at, "the application to boot again", error);
    }

    // ---- time

    bool Run(const command::Frames& frames, const ScenarioCommand& at) {
        return RunAmount(frames.count, 1.0, at);
    }
    bool Run(const command::Wait& wait, const ScenarioCommand& at) {
        // One second is 60 frames, so a wait of 0.5 runs 30.
        return RunAmount(wait.seconds, 60.0, at);
    }
    // Turns an amount into whole frames, rounding to the nearest: 0.01 seconds is 0.6 frames and
    // runs one, while 0.008 seconds is 0.48 and runs none. An amount of 0 is allowed.
    bool RunAmount(const ScenarioValue& amount, double framesPerUnit, const ScenarioCommand& at) {
        const Probed<double> n = Probe().ResolveNumber(amount);
        const double frames = n.value * framesPerUnit;
        // The range is checked before llround, whose result is unspecified for values that do not
        // fit. isfinite is needed as well, because a NaN would slip through both comparisons. If
        // the probe failed, the product above is meaningless and the first test discards it.
        if (!n.Ok() || !std::isfinite(frames) || frames < 0 ||
            frames > static_cast<double>(kMaxScenarioFrames)) {
            return Fail(at,
                        "a count of frames or seconds from 0 to 24 hours of game time (" +
                            std::to_string(kMaxScenarioFrames) + " frames)",
                        n.Ok() ? FormatNumber(n.value) : n.why);
        }
        return RunFrames(at, std::llround(frames));
    }
    bool Run(const command::MoveClock& clock, const ScenarioCommand& at) {
        const LocalTime now = app_->LocalClock();
        const LocalTime first = MakeLocalTime(1, 1, 1, 0, 0, 0).value();
        const LocalTime last = MakeLocalTime(9999, 12, 31, 23, 59, 59).value();
        const LocalTime moved = now + std::chrono::seconds(clock.seconds);
        // Checked before the application is touched, so a refused move leaves the clock as it was.
        // Both ends are tested because the seconds may be negative.
        if (moved < first || moved > last) {
            return Fail(at, "the clock to stay between years 1 and 9999",
                        FormatIsoTime(now) + " moved by " + std::to_string(clock.seconds) + " s");
        }
        app_->MoveClock(clock.seconds);
        return true;
    }
    // Checks in the body count once per pass, so three passes over two successful checks add six.
    // A count of 0 runs nothing and succeeds.
    bool Run(const command::Repeat& repeat, const ScenarioCommand&) {
        for (long long i = 0; i < repeat.count; ++i) {
            if (!RunBlock(repeat.body)) {
                return false;
            }
        }
        return true;
    }

    // ---- checks

    bool Run(const command::Until& until, const ScenarioCommand& at) {
        // A limit of 2 seconds is 120 frames. The condition is tested before the first frame and
        // again after each one, up to 121 times, so a limit of 0 still gives one test.
        const long long limit = std::llround(until.within * 60.0);
        for (long long frame = 0;; ++frame) {
            const Evaluation e = Probe().Evaluate(until.condition);
            if (e.state == ProbeState::Held) {
                ++passed_;
                return true;
            }
            // Waiting cannot mend an invalid condition, so it fails now and does not use up the
            // time limit.
            if (e.state == ProbeState::Invalid) {
                return Fail(at, until.condition.text, e.got);
            }
            if (frame >= limit) {
                return Fail(at,
                            until.condition.text + " within " + FormatNumber(until.within) + " s",
                            e.got);
            }
            // This can fail before the time limit is reached, when the file's frame budget runs
            // out or the game stops with an error.
            if (!RunFrames(at, 1)) {
                return false;
            }
        }
    }
    // Tests once, without running a frame, and accepts nothing but Held, so something that is not
    // there yet is a failure here. Use until when it needs time to appear.
    bool Run(const command::Expect& expect, const ScenarioCommand& at) {
        const Evaluation e = Probe().Evaluate(expect.condition);
        if (e.state != ProbeState::Held) {
            return Fail(at, expect.condition.text, e.got);
        }
        ++passed_;
        return true;
    }

    // ---- input: each runs one frame per press, release or notification

    bool Run(const command::Tap& tap, const ScenarioCommand& at) {
        // The position is taken once, so the release lands on the same point even if the object
        // moves or vanishes during the press frame. The chain stops at the first failure, and a
        // full tap costs two frames.
        const std::optional<Vec2> where = Target(tap.object, at);
        return where && Press(*where, at) && Release(*where, at);
    }
    // Sends no release, so the pointer stays down until a later release command, with other
    // commands free to run in between.
    bool Run(const command::PressObject& press, const ScenarioCommand& at) {
        const std::optional<Vec2> where = Target(press.object, at);
        return where && Press(*where, at);
    }
    bool Run(const command::ReleaseObject& release, const ScenarioCommand& at) {
        // Looked up anew and not remembered from the press, so pressing one object and releasing
        // on another is possible.
        const std::optional<Vec2> where = Target(release.object, at);
        return where && Release(*where, at);
    }
    bool Run(const command::PressAt& press, const ScenarioCommand& at) {
        const std::optional<Vec2> where = Point(press.x, press.y, at);
        return where && Press(*where, at);
    }
    bool Run(const command::ReleaseAt& release, const ScenarioCommand& at) {
        const std::optional<Vec2> where = Point(release.x, release.y, at);
        return where && Release(*where, at);
    }
    bool Press(Vec2 where, const ScenarioCommand& at) {
        // The pointer event is only queued; the frame that follows gives the engine the chance to
        // handle it.
        app_->GetEngine().QueuePointerDown(where);
        return RunFrames(at, 1);
    }
    bool Release(Vec2 where, const ScenarioCommand& at) {
        app_->GetEngine().QueuePointerUp(where);
        return RunFrames(at, 1);
    }

    // The object's screen position; a player cannot touch what is not shown.
    std::optional<Vec2> Target(const Selector& object, const ScenarioCommand& at) {
        const Probed<SceneObject*> found = Probe().Resolve(object);
        if (!found.Ok()) {
            // Fail has written the message and its result is not needed: the empty optional makes
            // the caller's chain false.
            Fail(at, "an object for " + object.text, found.why);
            return std::nullopt;
        }
        if (!found.value->ActiveInHierarchy()) {
            Fail(at, object.text + " to be active", "inactive");
            return std::nullopt;
        }
        return app_->GetEngine().ScreenPositionOf(*found.value);
    }

    std::optional<Vec2> Point(const ScenarioValue& x, const ScenarioValue& y,
                              const ScenarioCommand& at) {
        const Probed<double> px = Probe().ResolveNumber(x);
        const Probed<double> py = Probe().ResolveNumber(y);
        if (!px.Ok() || !py.Ok()) {
            // Only one reason is reported, that of x when both coordinates fail.
            Fail(at, "a point in pixels", px.Ok() ? py.why : px.why);
            return std::nullopt;
        }
        // Written as a negated "within the limit" so that a NaN, which fails every comparison, is
        // refused as well. This comes before the narrowing to float below.
        if (!(std::fabs(px.value) <= kMaxScenarioPixels &&
              std::fabs(py.value) <= kMaxScenarioPixels)) {
            Fail(at, "a point within " + FormatNumber(kMaxScenarioPixels) + " pixels",
                 FormatNumber(px.value) + " " + FormatNumber(py.value));
            return std::nullopt;
        }
        return Vec2(static_cast<float>(px.value), static_cast<float>(py.value));
    }

    bool Run(const command::Back&, const ScenarioCommand& at) {
        app_->GetEngine().QueueBackKey();
        return RunFrames(at, 1);
    }
    bool Run(const command::Focus& focus, const ScenarioCommand& at) {
        // The notification is given at once, and the frame after it lets the game react before the
        // next command.
        app_->NotifyFocus(focus.on);
        return RunFrames(at, 1);
    }
    bool Run(const command::Pause& pause, const ScenarioCommand& at) {
        app_->NotifyPause(pause.on);
        return RunFrames(at, 1);
    }

    // ---- the game's own entry points

    bool Run(const command::StartStage& start, const ScenarioCommand& at) {
        // Runs no frame itself, unlike the input commands, so a script has to wait before it
        // checks what the stage shows.
        const std::string error = app_->StartStage(start.stage, start.mode);
        return error.empty() || Fail(at, "stage " + start.stage + " to start", error);
    }

    // Calls an operation by name on the first live instance of a class. The argument is checked
    // against the kind the operation declares before anything is invoked, so a wrong call has no
    // effect on the game. No frame is run afterwards.
    bool Run(const command::Call& call, const ScenarioCommand& at) {
        ScenarioProbe probe = Probe();
        const Probed<Behaviour*> instance = probe.SingleInstance(call.className);
        if (!instance.Ok()) {
            return Fail(at, "a live " + call.className, instance.why);
        }
        const std::string name = call.className + "." + call.operation;
        const BehaviourType* type = instance.value->Type();
        // A missing type is treated like a missing operation, and the message then lists "none".
        const OperationInfo* op = type != nullptr ? type->FindOperation(call.operation) : nullptr;
        if (op == nullptr) {
            std::vector<std::string> names;
            if (type != nullptr) {
                for (const auto& o : type->operations) {
                    names.push_back(o.name);
                }
            }
            return Fail(at, "an operation " + name, "operations: " + Names(names));
        }
        // The target is the object that owns the instance found above, and the behaviour and
        // operation are given by name, so the engine gets all it needs in this one record.
        OperationBinding binding;
        binding.target = Ref<SceneObject>(instance.value->OwnerPtr());
        binding.behaviour = call.className;
        binding.operation = call.operation;
        const CallArgument& arg = call.argument;
        // Shared by the cases below. It returns the false from Fail, so each case can return it
        // directly, and the message shows either "none" or the source of the command.
        const auto wrongArgument = [&](const char* wanted) {
            return Fail(
                at, name + " to take " + wanted + " argument",
                "a call with " + (std::holds_alternative<std::monostate>(arg) ? std::string("none")
                                                                              : at.source));
        };
        switch (op->argKind) {
            case OperationArg::Kind::None:
                // The binding keeps its default argument kind, so an argument that was given would
                // be lost without this test.
                if (!std::holds_alternative<std::monostate>(arg)) {
                    return wrongArgument("no");
                }
                break;
            case OperationArg::Kind::Number: {
                const ScenarioValue* value = std::get_if<ScenarioValue>(&arg);
                if (value == nullptr) {
                    return wrongArgument("a number");
                }
                const Probed<double> number = probe.ResolveNumber(*value);
                if (!number.Ok()) {
                    return Fail(at, "a number", number.why);
                }
                // The negated form refuses a NaN too, as in Point.
                if (!(std::fabs(number.value) <= kMaxCallNumber)) {
                    return Fail(at,
                                "a number from -" + FormatNumber(kMaxCallNumber) + " to " +
                                    FormatNumber(kMaxCallNumber),
                                FormatNumber(number.value));
                }
                binding.argKind = OperationBinding::ArgKind::Float;
                binding.number = number.value;
                break;
            }
            case OperationArg::Kind::String: {
                const std::string* text = std::get_if<std::string>(&arg);
                if (text == nullptr) {
                    return wrongArgument("a string");
                }
                binding.argKind = OperationBinding::ArgKind::String;
                binding.text = *text;
                break;
            }
            case OperationArg::Kind::Object: {
                const Selector* object = std::get_if<Selector>(&arg);
                if (object == nullptr) {
                    return wrongArgument("an object");
                }
                // The selector is resolved when the command runs, so it names whatever object
                // matches at that moment.
                const Probed<SceneObject*> found = probe.Resolve(*object);
                if (!found.Ok()) {
                    return Fail(at, "an object for " + object->text, found.why);
                }
                binding.argKind = OperationBinding::ArgKind::Object;
                binding.object = Ref<SceneObject>(found.value);
                break;
            }
        }
        try {
            app_->GetEngine().Invoke(binding);
        } catch (const std::exception& e) {
            // An exception from the operation fails this command with its line number and does not
            // end the run as a general error.
            return Fail(at, name + " to run", std::string("an error: ") + e.what());
        }
        return true;
    }

    // ---- variables

    bool Run(const command::LetField& let, const ScenarioCommand& at) {
        const Probed<FieldValue> field = Probe().ReadField(let.field);
        if (!field.Ok()) {
            return Fail(at, "a value for " + let.field.text, field.why);
        }
        // Variables are doubles, so strings, lists, vectors and references are refused here and
        // not converted.
        if (field.value.kind != FieldValue::Kind::Number &&
            field.value.kind != FieldValue::Kind::Bool) {
            return Fail(at, "a number in " + let.field.text, Describe(field.value));
        }
        // A Bool is stored as 1 or 0, the same mapping Compare uses, so checking the field against
        // the variable later compares like with like. An existing variable of that name is
        // overwritten.
        variables_[let.name] = field.value.kind == FieldValue::Kind::Bool
                                   ? (field.value.boolean ? 1.0 : 0.0)
                                   : field.value.number;
        return true;
    }
    bool Run(const command::LetProperty& let, const ScenarioCommand& at) {
        ScenarioProbe probe = Probe();
        const Probed<SceneObject*> found = probe.Resolve(let.object);
        if (!found.Ok()) {
            return Fail(at, "an object for " + let.object.text, found.why);
        }
        const Probed<double> value = probe.ReadProperty(*found.value, let.property);
        // On failure a value stored earlier under the name is left as it was.
        if (!value.Ok()) {
            return Fail(at, "a value for " + at.source, value.why);
        }
        variables_[let.name] = value.value;
        return true;
    }

    // ---- output

    bool Run(const command::ClearEvents&, const ScenarioCommand&) {
        app_->ClearEvents();
        return true;
    }
    bool Run(const command::DumpStore&, const ScenarioCommand&) {
        out_ << app_->Store().Dump();
        out_.flush();
        return true;
    }
    bool Run(const command::DumpEvents&, const ScenarioCommand&) {
        for (const AnalyticsEvent& event : app_->Events()) {
            out_ << event.ToJsonLine() << "\n";
        }
        out_.flush();
        return true;
    }
    bool Run(const command::DumpTree& tree, const ScenarioCommand& at) {
        // With a root only that object and what lies below it are printed, without a scene
        // heading. Otherwise the loop below covers all loaded scenes.
        if (tree.root) {
            const Probed<SceneObject*> found = Probe().Resolve(*tree.root);
            if (!found.Ok()) {
                return Fail(at, "an object for " + tree.root->text, found.why);
            }
            DumpObject(*found.value, 0);
            out_.flush();
            return true;
        }
        const Engine& engine = app_->GetEngine();
        for (Scene* scene : LoadedScenes(engine)) {
            // Scenes without objects are left out to keep the dump short, except the active one,
            // whose heading tells the reader which scene is active.
            if (scene->Roots().empty() && scene != engine.ActiveScene()) {
                continue;
            }
            out_ << "scene " << scene->Name() << (scene == engine.ActiveScene() ? " (active)" : "")
                 << "\n";
            for (const auto& root : scene->Roots()) {
                DumpObject(*root, 1);
            }
        }
        out_.flush();
        return true;
    }
    // Prints one line per object and then its children two spaces deeper, for example "  Play
    // [Button] (inactive): HitArea" at depth 1. The default tag is left out. The inactive mark
    // reflects the object's own flag, so children of an inactive parent are not marked for that
    // reason.
    void DumpObject(const SceneObject& o, int depth) {
        out_ << std::string(static_cast<size_t>(depth) * 2, ' ') << o.Name();
        if (o.Tag() != "Untagged") {
            out_ << " [" << o.Tag() << "]";
        }
        if (!o.ActiveSelf()) {
            out_ << " (inactive)";
        }
        std::string components;
        for (const auto& component : o.Components()) {
            components += (components.empty() ? "" : ", ") + std::string(component->TypeName());
        }
        if (!components.empty()) {
            out_ << ": " << components;
        }
        out_ << "\n";
        for (const auto& child : o.Children()) {
            DumpObject(*child, depth + 1);
        }
    }
    bool Run(const command::DumpFields& dump, const ScenarioCommand& at) {
        const Probed<Behaviour*> instance = Probe().SingleInstance(dump.className);
        if (!instance.Ok()) {
            return Fail(at, "a live " + dump.className, instance.why);
        }
        for (const FieldInfo& field : instance.value->Type()->fields) {
            // Fields without a read function are passed over, because there is no value to show.
            if (field.read) {
                out_ << dump.className << "." << field.name << " = "
                     << Describe(field.read(*instance.value)) << "\n";
            }
        }
        out_.flush();
        return true;
    }
    bool Run(const command::Screenshot& shot, const ScenarioCommand& at) {
        // The file name is passed on as written and is not joined to baseDir_, unlike a scene
        // folder.
        const std::string error = app_->Screenshot(shot.file);
        return error.empty() || Fail(at, "a screenshot in " + shot.file, error);
    }
    bool Run(const command::Log& log, const ScenarioCommand&) {
        out_ << log.text << "\n";
        out_.flush();
        return true;
    }

    std::string label_;
    std::filesystem::path baseDir_;
    const ScenarioSettings& settings_;
    // What the next Boot uses; changing it does not go through the running application.
    BootConfig config_;
    std::ostream& out_;
    // Null until the first Boot.
    std::unique_ptr<Application> app_;
    std::map<std::string, double> variables_;
    // Set only when this run made the folder itself, so the destructor does not delete a folder
    // supplied by the caller.
    std::optional<std::filesystem::path> tempDir_;
    int passed_ = 0;
    // Counts frames over the whole file, across boots, and is what RunFrames measures against the
    // limit.
    long long framesRun_ = 0;
};

}  // namespace

// Parses everything before running anything, so a syntax error near the end means that no command
// runs. That case gives status 2 and prints the faulty line without the summary of checks.
FileOutcome RunScenarioText(std::string_view text, const std::string& label,
                            const std::filesystem::path& baseDir, const ScenarioSettings& settings,
                            std::ostream& out) {
    const ParsedScenario parsed = ParseScenario(text);
    if (!parsed.Ok()) {
        out << label << ":" << parsed.errorLine << ": " << parsed.error << "\n    "
            << parsed.errorText << "\n";
        out.flush();
        return {2, 0};
    }
    FileOutcome outcome;
    // Catches what the handlers around frames and calls do not cover, such as an exception during
    // a boot. The FileRun lives inside the block, so its destructor has already removed the
    // temporary folder when the message is written.
    try {
        FileRun run(label, baseDir, settings, out);
        outcome = run.Run(parsed);
    } catch (const std::exception& e) {
        out << label << ": the run stopped on an error: " << e.what() << "\n";
        outcome.status = 1;
    }
    out << label << ": " << outcome.checksPassed << " checks passed\n";
    out.flush();
    return outcome;
}

FileOutcome RunScenarioFile(const std::string& file, const ScenarioSettings& settings,
                            std::ostream& out) {
    // Binary mode passes the bytes to the parser unchanged, without line-ending conversion by the
    // platform.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        out << file << ": cannot read the scenario file\n";
        return {2, 0};
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    // The file's own folder becomes the base for relative scene folders, and its name as given
    // becomes the label in messages.
    return RunScenarioText(buffer.str(), file, std::filesystem::path(file).parent_path(), settings,
                           out);
}

// Runs all the files even when some fail and returns the worst status. Results 0, 2 and 1 print "1
// passed, 2 failed" and return 2. An empty list returns 0.
int RunScenarios(const std::vector<std::string>& files, const ScenarioSettings& settings,
                 std::ostream& out) {
    int passed = 0;
    int failed = 0;
    int status = 0;
    for (const std::string& file : files) {
        const FileOutcome outcome = RunScenarioFile(file, settings, out);
        if (outcome.status == 0) {
            ++passed;
        } else {
            ++failed;
        }
        status = std::max(status, outcome.status);
    }
    out << passed << " passed, " << failed << " failed\n";
    out.flush();
    return status;
}

}  // namespace cc
