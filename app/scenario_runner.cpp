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

template <class T>
Probed<T> Missing(std::string why) {
    Probed<T> p;
    p.state = ProbeState::Unavailable;
    p.why = std::move(why);
    return p;
}

template <class T>
Probed<T> Invalid(std::string why) {
    Probed<T> p;
    p.state = ProbeState::Invalid;
    p.why = std::move(why);
    return p;
}

template <class T, class U>
Probed<T> Forward(const Probed<U>& from) {
    Probed<T> p;
    p.state = from.state;
    p.why = from.why;
    return p;
}

template <class T>
Probed<T> Found(T value) {
    Probed<T> p;
    p.value = std::move(value);
    return p;
}

Evaluation Holds(bool held, std::string got) {
    return {held ? ProbeState::Held : ProbeState::NotHeld, std::move(got)};
}

template <class T>
Evaluation Unheld(const Probed<T>& p) {
    return {p.state == ProbeState::Held ? ProbeState::NotHeld : p.state, p.why};
}

std::string Names(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) {
        out += (out.empty() ? "" : ", ") + n;
    }
    return out.empty() ? "none" : out;
}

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
                object = static_cast<size_t>(step.index) < object->ChildCount()
                             ? object->Child(static_cast<size_t>(step.index))
                             : nullptr;
                break;
        }
    }
    return object;
}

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
                    for (auto& [key, item] : value.entries) {
                        if (key == access.subscript) {
                            next = item;
                            found = true;
                            break;
                        }
                    }
                    if (!found) {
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
                FieldValue next = value.items[static_cast<size_t>(index)];
                value = std::move(next);
                break;
            }
        }
    }
    return Found(std::move(value));
}

std::string ParamText(const AnalyticsValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        return std::to_string(*number);
    }
    return std::get<std::string>(value);
}

}  // namespace

std::string FormatNumber(double value) {
    char buffer[64];
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    } else {
        std::snprintf(buffer, sizeof buffer, "%.7g", value);
    }
    return buffer;
}

// `<` and `>` hold only beyond the tolerance, `<=` and `>=` within it.
bool CompareNumbers(double actual, CompareOp op, double expected, double tolerance) {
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
    if (value.kind == ScenarioValue::Kind::Variable) {
        const auto it = variables_.find(value.text);
        if (it == variables_.end()) {
            return Invalid<double>("no variable $" + value.text + " (set it with let)");
        }
        return Found(value.negated ? -it->second : it->second);
    }
    if (value.kind == ScenarioValue::Kind::String) {
        return Invalid<double>("a number is needed, not " + Quoted(value.text));
    }
    return Found(value.number);
}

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
    const BehaviourType* type = BehaviourRegistry::Instance().Find(path.className);
    const FieldInfo* field = type->FindField(path.member);
    if (field == nullptr || !field->read) {
        std::vector<std::string> names;
        for (const auto& f : type->fields) {
            names.push_back(f.name);
        }
        return Invalid<FieldValue>(path.className + " has no field " + path.member +
                                   " (fields: " + Names(names) + ")");
    }
    return Access(field->read(*instance.value), path);
}

Probed<SceneObject*> ScenarioProbe::Resolve(const Selector& s) const {
    const Engine& engine = app_.GetEngine();
    SceneObject* base = nullptr;
    switch (s.kind) {
        case Selector::Kind::Path:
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
            if (static_cast<size_t>(s.tagIndex) >= tagged.size()) {
                return Missing<SceneObject*>("no object " + s.text + " (" +
                                             std::to_string(tagged.size()) + " active with tag " +
                                             s.base + ")");
            }
            base = tagged[static_cast<size_t>(s.tagIndex)];
            break;
        }
        case Selector::Kind::Name:
            base = engine.FindByName(s.base);
            break;
        case Selector::Kind::Field: {
            const Probed<FieldValue> field = ReadField(s.field);
            if (!field.Ok()) {
                return Forward<SceneObject*>(field);
            }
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
            base = instance.value->OwnerPtr();
            break;
        }
    }
    SceneObject* found = ApplySteps(base, s.steps);
    if (found == nullptr || found->IsDestroyed()) {
        return Missing<SceneObject*>("no object " + s.text);
    }
    return Found(found);
}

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
    return Invalid<double>("unknown property");
}

Evaluation ScenarioProbe::Compare(const FieldValue& actual, CompareOp op,
                                  const ScenarioValue& expected) const {
    using K = FieldValue::Kind;
    const std::string got = Describe(actual);
    if (expected.kind == ScenarioValue::Kind::String) {
        if (actual.kind == K::String) {
            return Holds(CompareText(actual.text, op, expected.text), got);
        }
        if (actual.kind == K::Object && (op == CompareOp::Equal || op == CompareOp::NotEqual)) {
            const bool same = actual.object != nullptr
                                  ? (actual.object->Name() == expected.text ||
                                     actual.object->PathName() == expected.text)
                                  : expected.text == "null";
            return Holds(same == (op == CompareOp::Equal), got);
        }
        return Holds(false, got);
    }
    const Probed<double> number = ResolveNumber(expected);
    if (!number.Ok()) {
        return Unheld(number);
    }
    if (actual.kind != K::Number && actual.kind != K::Bool) {
        return Holds(false, got);
    }
    const double value = actual.kind == K::Bool ? (actual.boolean ? 1.0 : 0.0) : actual.number;
    return Holds(CompareNumbers(value, op, number.value, expected.tolerance), got);
}

Evaluation ScenarioProbe::Evaluate(const Condition& c) const {
    using K = Condition::Kind;
    switch (c.kind) {
        case K::Not: {
            const Evaluation inner = Evaluate(*c.inner);
            if (inner.state == ProbeState::Held || inner.state == ProbeState::NotHeld) {
                return Holds(inner.state == ProbeState::NotHeld, inner.got);
            }
            return inner;
        }
        case K::Store:
        case K::StoreAbsent:
        case K::StorePresent:
            return EvaluateStore(c);
        case K::Field: {
            const Probed<FieldValue> field = ReadField(c.field);
            if (!field.Ok()) {
                return Unheld(field);
            }
            return Compare(field.value, c.op, c.value);
        }
        case K::Active:
        case K::Inactive:
        case K::Exists:
        case K::Missing:
        case K::Prop:
            return EvaluateObject(c);
        case K::Text:
        case K::TextContains:
            return EvaluateText(c);
        case K::Event:
        case K::EventCount:
            return EvaluateEvent(c);
        case K::SoundPlaying:
        case K::SoundStopped:
        case K::SoundVolume:
            return EvaluateSound(c);
        case K::TagCount: {
            const auto count = app_.GetEngine().FindAllWithTag(c.name).size();
            return Compare(FieldValue::Number(static_cast<double>(count)), c.op, c.value);
        }
        case K::SceneLoaded:
        case K::SceneUnloaded:
        case K::ActiveScene:
            return EvaluateScene(c);
        case K::LogContains: {
            const bool found = LogContains(c.name);
            return Holds(found, found ? "a line containing it"
                                      : "no such line among " +
                                            std::to_string(LogHistory().size()) + " lines");
        }
    }
    return {ProbeState::Invalid, "unknown condition"};
}

Evaluation ScenarioProbe::EvaluateStore(const Condition& c) const {
    const std::optional<StoreValue> value = app_.Store().Get(c.name);
    std::string got = "absent";
    FieldValue actual;
    if (value) {
        if (const int* number = std::get_if<int>(&*value)) {
            actual = FieldValue::Number(*number);
        } else {
            actual.kind = FieldValue::Kind::String;
            actual.text = std::get<std::string>(*value);
        }
        got = Describe(actual);
    }
    if (c.kind == Condition::Kind::StoreAbsent) {
        return Holds(!value, got);
    }
    if (c.kind == Condition::Kind::StorePresent) {
        return Holds(value.has_value(), got);
    }
    if (!value) {
        return Holds(false, got);
    }
    return Compare(actual, c.op, c.value);
}

Evaluation ScenarioProbe::EvaluateObject(const Condition& c) const {
    using K = Condition::Kind;
    const Probed<SceneObject*> found = Resolve(c.selector);
    if (found.state == ProbeState::Invalid) {
        return Unheld(found);
    }
    if (c.kind == K::Exists || c.kind == K::Missing) {
        const std::string got = found.Ok() ? "found " + found.value->PathName() : found.why;
        return Holds(found.Ok() == (c.kind == K::Exists), got);
    }
    if (!found.Ok()) {
        return Unheld(found);
    }
    SceneObject& o = *found.value;
    if (c.kind == K::Active || c.kind == K::Inactive) {
        const bool active = o.ActiveInHierarchy();
        return Holds(active == (c.kind == K::Active), active ? "active" : "inactive");
    }
    const Probed<double> value = ReadProperty(o, c.property);
    if (!value.Ok()) {
        return Unheld(value);
    }
    return Compare(FieldValue::Number(value.value), c.op, c.value);
}

Evaluation ScenarioProbe::EvaluateText(const Condition& c) const {
    const Probed<SceneObject*> found = Resolve(c.selector);
    if (!found.Ok()) {
        return Unheld(found);
    }
    const TextLabel* label = found.value->Get<TextLabel>();
    if (label == nullptr) {
        label = found.value->GetInChildren<TextLabel>(true);
    }
    if (label == nullptr) {
        return {ProbeState::Unavailable, found.value->PathName() + " has no TextLabel"};
    }
    if (c.kind == Condition::Kind::TextContains) {
        return Holds(label->text.find(c.value.text) != std::string::npos, Quoted(label->text));
    }
    return Holds(CompareText(label->text, c.op, c.value.text), Quoted(label->text));
}

bool ScenarioProbe::EventMatches(const AnalyticsEvent& event, const Condition& c,
                                 std::string& why) const {
    if (event.name != c.name) {
        return false;
    }
    for (const EventParam& param : c.params) {
        const AnalyticsParam* actual = event.Find(param.name);
        if (actual == nullptr) {
            return false;
        }
        std::string expected = param.value.text;
        if (param.value.kind == ScenarioValue::Kind::Variable) {
            const Probed<double> number = ResolveNumber(param.value);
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

Evaluation ScenarioProbe::EvaluateEvent(const Condition& c) const {
    const std::vector<AnalyticsEvent> events = app_.Events();
    int matching = 0;
    std::string why;
    std::vector<std::string> sameName;
    std::vector<std::string> names;
    for (const AnalyticsEvent& event : events) {
        if (EventMatches(event, c, why)) {
            ++matching;
        }
        if (!why.empty()) {
            return {ProbeState::Invalid, why};
        }
        if (event.name == c.name) {
            sameName.push_back(event.ToJsonLine());
        }
        if (std::find(names.begin(), names.end(), event.name) == names.end()) {
            names.push_back(event.name);
        }
    }
    if (c.kind == Condition::Kind::EventCount) {
        return Compare(FieldValue::Number(matching), c.op, c.value);
    }
    if (matching > 0) {
        return Holds(true, std::to_string(matching) + " such events");
    }
    if (!sameName.empty()) {
        return Holds(false, "only " + Names(sameName));
    }
    return Holds(false, "no " + c.name + " event (events: " + Names(names) + ")");
}

Evaluation ScenarioProbe::EvaluateSound(const Condition& c) const {
    std::string error;
    const std::optional<SoundState> sound = app_.Sound(c.name, error);
    if (!sound) {
        return {ProbeState::Unavailable, error.empty() ? "no sound " + c.name : error};
    }
    switch (c.kind) {
        case Condition::Kind::SoundPlaying:
            return Holds(sound->playing, sound->playing ? "playing" : "stopped");
        case Condition::Kind::SoundStopped:
            return Holds(!sound->playing, sound->playing ? "playing" : "stopped");
        default:
            return Compare(FieldValue::Number(sound->volume), c.op, c.value);
    }
}

Evaluation ScenarioProbe::EvaluateScene(const Condition& c) const {
    const Engine& engine = app_.GetEngine();
    if (c.kind == Condition::Kind::ActiveScene) {
        const Scene* active = engine.ActiveScene();
        const std::string name = active != nullptr ? active->Name() : std::string();
        return Holds(name == c.name, active != nullptr ? Quoted(name) : "no active scene");
    }
    // A scene that is being unloaded still counts as loaded until its objects are gone.
    bool loaded = false;
    std::vector<std::string> names;
    for (const Scene* s : LoadedScenes(engine)) {
        names.push_back(s->Name());
        loaded = loaded || s->Name() == c.name;
    }
    return Holds(
        loaded == (c.kind == Condition::Kind::SceneLoaded),
        (loaded ? "loaded" : "not loaded") + std::string(" (loaded: ") + Names(names) + ")");
}

// ---------------------------------------------------------------- running a file

namespace {

constexpr const char* kDefaultClock = "2026-01-01T12:00:00";

class FileRun {
public:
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
        app_.reset();
        if (tempDir_) {
            std::error_code ignored;
            std::filesystem::remove_all(*tempDir_, ignored);
        }
    }

    FileOutcome Run(const ParsedScenario& scenario) {
        if (!settings_.dataDirGiven) {
            tempDir_ = MakeTemporaryDataDir();
            if (!tempDir_) {
                out_ << label_ << ": no temporary data folder could be made\n";
                return {2, 0};
            }
            config_.dataDir = *tempDir_;
        }
        const bool ok = RunBlock(scenario.commands);
        if (app_) {
            app_->Close();
        }
        return {ok ? 0 : 1, passed_};
    }

private:
    using Kind = ScenarioCommand::Kind;

    bool RunBlock(const std::vector<ScenarioCommand>& commands) {
        for (const ScenarioCommand& command : commands) {
            if (!RunCommand(command)) {
                return false;
            }
        }
        return true;
    }

    bool Fail(const ScenarioCommand& command, const std::string& expected, const std::string& got) {
        out_ << label_ << ":" << command.line << ": expected " << expected << ", got " << got
             << "\n";
        out_.flush();
        return false;
    }

    ScenarioProbe Probe() { return ScenarioProbe(*app_, variables_); }

    bool RunFrames(const ScenarioCommand& command, long long count) {
        for (long long i = 0; i < count; ++i) {
            try {
                app_->Frame();
            } catch (const std::exception& e) {
                return Fail(command, "the frame to run", std::string("an error: ") + e.what());
            }
            if (const std::optional<int> status = app_->ExitStatus(); status && *status != 0) {
                const auto& log = LogHistory();
                return Fail(command, "the game to keep running",
                            "it stopped with status " + std::to_string(*status) +
                                (log.empty() ? std::string() : " after \"" + log.back() + "\""));
            }
        }
        return true;
    }

    bool SetUp(const ScenarioCommand& c) {
        switch (c.kind) {
            case Kind::Seed:
                config_.seed = static_cast<std::uint32_t>(c.a.number);
                return true;
            case Kind::Screen:
                config_.screenWidth = static_cast<int>(c.a.number);
                config_.screenHeight = static_cast<int>(c.b.number);
                return true;
            case Kind::Language:
                config_.language = c.text;
                return true;
            case Kind::Platform:
                config_.platform = ParsePlatform(c.text).value_or(config_.platform);
                return true;
            case Kind::SetClock:
                config_.clockAtBoot = ParseIsoTime(c.text);
                return true;
            case Kind::StoreInt:
                config_.store.push_back({c.text, static_cast<int>(c.a.number)});
                return true;
            case Kind::StoreString:
                config_.store.push_back({c.text, c.second});
                return true;
            case Kind::AdsFirst:
                config_.adsFirst = ParseFirstAdsBehaviour(c.text).value_or(config_.adsFirst);
                return true;
            case Kind::AdsSecond:
                config_.adsSecond = ParseSecondAdsBehaviour(c.text).value_or(config_.adsSecond);
                return true;
            case Kind::SceneDir:
                config_.sceneDir = baseDir_ / c.text;
                RegisterFixtureBehaviours();
                return true;
            case Kind::FirstScene:
                config_.firstScene = c.text;
                return true;
            case Kind::ReadyClass:
                config_.readyClass = c.text;
                return true;
            default:
                return true;
        }
    }

    bool Boot(const ScenarioCommand& c) {
        ClearLogHistory();
        app_ = std::make_unique<Application>(config_);
        const std::string error = app_->Boot();
        if (!error.empty()) {
            return Fail(c, "the application to boot", error);
        }
        return true;
    }

    bool Restart(const ScenarioCommand& c) {
        const std::string error = c.kind == Kind::Relaunch ? app_->Relaunch() : app_->KillAndBoot();
        if (!error.empty()) {
            return Fail(c, "the application to boot again", error);
        }
        return true;
    }

    bool Until(const ScenarioCommand& c) {
        const long long limit = std::llround(c.within * 60.0);
        for (long long frame = 0;; ++frame) {
            const Evaluation e = Probe().Evaluate(c.condition);
            if (e.state == ProbeState::Held) {
                ++passed_;
                return true;
            }
            if (e.state == ProbeState::Invalid) {
                return Fail(c, c.condition.text, e.got);
            }
            if (frame >= limit) {
                return Fail(c, c.condition.text + " within " + FormatNumber(c.within) + " s",
                            e.got);
            }
            if (!RunFrames(c, 1)) {
                return false;
            }
        }
    }

    bool Expect(const ScenarioCommand& c) {
        const Evaluation e = Probe().Evaluate(c.condition);
        if (e.state != ProbeState::Held) {
            return Fail(c, c.condition.text, e.got);
        }
        ++passed_;
        return true;
    }

    // The object's screen position, for pointer commands.
    std::optional<Vec2> Target(const ScenarioCommand& c) {
        const Probed<SceneObject*> found = Probe().Resolve(*c.selector);
        if (!found.Ok()) {
            Fail(c, "an object for " + c.selector->text, found.why);
            return std::nullopt;
        }
        if (!found.value->ActiveInHierarchy()) {
            Fail(c, c.selector->text + " to be active", "inactive");
            return std::nullopt;
        }
        return app_->GetEngine().ScreenPositionOf(*found.value);
    }

    std::optional<Vec2> Point(const ScenarioCommand& c) {
        const Probed<double> x = Probe().ResolveNumber(c.a);
        const Probed<double> y = Probe().ResolveNumber(c.b);
        if (!x.Ok() || !y.Ok()) {
            Fail(c, "a point in pixels", x.Ok() ? y.why : x.why);
            return std::nullopt;
        }
        return Vec2(static_cast<float>(x.value), static_cast<float>(y.value));
    }

    bool Pointer(const ScenarioCommand& c) {
        const bool byObject =
            c.kind == Kind::Tap || c.kind == Kind::PressObject || c.kind == Kind::ReleaseObject;
        const std::optional<Vec2> at = byObject ? Target(c) : Point(c);
        if (!at) {
            return false;
        }
        Engine& engine = app_->GetEngine();
        if (c.kind == Kind::Tap || c.kind == Kind::PressObject || c.kind == Kind::PressAt) {
            engine.QueuePointerDown(*at);
            if (!RunFrames(c, 1)) {
                return false;
            }
            if (c.kind != Kind::Tap) {
                return true;
            }
        }
        engine.QueuePointerUp(*at);
        return RunFrames(c, 1);
    }

    bool Call(const ScenarioCommand& c) {
        ScenarioProbe probe = Probe();
        const Probed<Behaviour*> instance = probe.SingleInstance(c.text);
        if (!instance.Ok()) {
            return Fail(c, "a live " + c.text, instance.why);
        }
        const BehaviourType* type = instance.value->Type();
        const OperationInfo* op = type != nullptr ? type->FindOperation(c.second) : nullptr;
        if (op == nullptr) {
            std::vector<std::string> names;
            for (const auto& o : type->operations) {
                names.push_back(o.name);
            }
            return Fail(c, "an operation " + c.text + "." + c.second,
                        "operations: " + Names(names));
        }
        OperationBinding binding;
        binding.target = Ref<SceneObject>(instance.value->OwnerPtr());
        binding.behaviour = c.text;
        binding.operation = c.second;
        const CallArgument& arg = c.argument;
        const auto wrongArgument = [&](const char* wanted) {
            return Fail(c, c.text + "." + c.second + " to take " + wanted + " argument",
                        "a call with " + (arg.kind == CallArgument::Kind::None ? std::string("none")
                                                                               : c.source));
        };
        switch (op->argKind) {
            case OperationArg::Kind::None:
                if (arg.kind != CallArgument::Kind::None) {
                    return wrongArgument("no");
                }
                break;
            case OperationArg::Kind::Number: {
                if (arg.kind != CallArgument::Kind::Number) {
                    return wrongArgument("a number");
                }
                const Probed<double> number = probe.ResolveNumber(arg.number);
                if (!number.Ok()) {
                    return Fail(c, "a number", number.why);
                }
                binding.argKind = OperationBinding::ArgKind::Float;
                binding.number = number.value;
                break;
            }
            case OperationArg::Kind::String:
                if (arg.kind != CallArgument::Kind::String) {
                    return wrongArgument("a string");
                }
                binding.argKind = OperationBinding::ArgKind::String;
                binding.text = arg.text;
                break;
            case OperationArg::Kind::Object: {
                if (arg.kind != CallArgument::Kind::Selector) {
                    return wrongArgument("an object");
                }
                const Probed<SceneObject*> found = probe.Resolve(arg.selector);
                if (!found.Ok()) {
                    return Fail(c, "an object for " + arg.selector.text, found.why);
                }
                binding.argKind = OperationBinding::ArgKind::Object;
                binding.object = Ref<SceneObject>(found.value);
                break;
            }
        }
        try {
            app_->GetEngine().Invoke(binding);
        } catch (const std::exception& e) {
            return Fail(c, c.text + "." + c.second + " to run",
                        std::string("an error: ") + e.what());
        }
        return true;
    }

    bool Let(const ScenarioCommand& c) {
        ScenarioProbe probe = Probe();
        if (c.kind == Kind::LetField) {
            const Probed<FieldValue> field = probe.ReadField(c.field);
            if (!field.Ok()) {
                return Fail(c, "a value for " + c.field.text, field.why);
            }
            if (field.value.kind != FieldValue::Kind::Number &&
                field.value.kind != FieldValue::Kind::Bool) {
                return Fail(c, "a number in " + c.field.text, Describe(field.value));
            }
            variables_[c.text] = field.value.kind == FieldValue::Kind::Bool
                                     ? (field.value.boolean ? 1.0 : 0.0)
                                     : field.value.number;
            return true;
        }
        const Probed<SceneObject*> found = probe.Resolve(*c.selector);
        if (!found.Ok()) {
            return Fail(c, "an object for " + c.selector->text, found.why);
        }
        const Probed<double> value = probe.ReadProperty(*found.value, c.property);
        if (!value.Ok()) {
            return Fail(c, "a value for " + c.source, value.why);
        }
        variables_[c.text] = value.value;
        return true;
    }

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

    bool Dump(const ScenarioCommand& c) {
        Engine& engine = app_->GetEngine();
        switch (c.kind) {
            case Kind::DumpStore:
                out_ << app_->Store().Dump();
                break;
            case Kind::DumpEvents:
                for (const AnalyticsEvent& event : app_->Events()) {
                    out_ << event.ToJsonLine() << "\n";
                }
                break;
            case Kind::DumpTree:
                if (c.selector) {
                    const Probed<SceneObject*> found = Probe().Resolve(*c.selector);
                    if (!found.Ok()) {
                        return Fail(c, "an object for " + c.selector->text, found.why);
                    }
                    DumpObject(*found.value, 0);
                    break;
                }
                for (Scene* scene : LoadedScenes(engine)) {
                    if (scene->Roots().empty() && scene != engine.ActiveScene()) {
                        continue;
                    }
                    out_ << "scene " << scene->Name()
                         << (scene == engine.ActiveScene() ? " (active)" : "") << "\n";
                    for (const auto& root : scene->Roots()) {
                        DumpObject(*root, 1);
                    }
                }
                break;
            case Kind::DumpFields: {
                const Probed<Behaviour*> instance = Probe().SingleInstance(c.text);
                if (!instance.Ok()) {
                    return Fail(c, "a live " + c.text, instance.why);
                }
                for (const FieldInfo& field : instance.value->Type()->fields) {
                    if (field.read) {
                        out_ << c.text << "." << field.name << " = "
                             << Describe(field.read(*instance.value)) << "\n";
                    }
                }
                break;
            }
            default:
                break;
        }
        out_.flush();
        return true;
    }

    bool RunCommand(const ScenarioCommand& c) {
        switch (c.kind) {
            case Kind::Boot:
                return Boot(c);
            case Kind::Frames:
            case Kind::Wait: {
                const Probed<double> n = Probe().ResolveNumber(c.a);
                if (!n.Ok() || n.value < 0) {
                    return Fail(c, "a count of frames or seconds of 0 or more",
                                n.Ok() ? FormatNumber(n.value) : n.why);
                }
                return RunFrames(c, c.kind == Kind::Frames ? std::llround(n.value)
                                                           : std::llround(n.value * 60.0));
            }
            case Kind::Until:
                return Until(c);
            case Kind::Expect:
                return Expect(c);
            case Kind::Tap:
            case Kind::PressObject:
            case Kind::ReleaseObject:
            case Kind::PressAt:
            case Kind::ReleaseAt:
                return Pointer(c);
            case Kind::Back:
                app_->GetEngine().QueueBackKey();
                return RunFrames(c, 1);
            case Kind::Focus:
                app_->NotifyFocus(c.flag);
                return RunFrames(c, 1);
            case Kind::Pause:
                app_->NotifyPause(c.flag);
                return RunFrames(c, 1);
            case Kind::MoveClock:
                app_->MoveClock(std::llround(c.a.number));
                return true;
            case Kind::Relaunch:
            case Kind::Kill:
                return Restart(c);
            case Kind::StartStage: {
                const std::string error = app_->StartStage(c.text, c.second);
                return error.empty() || Fail(c, "stage " + c.text + " to start", error);
            }
            case Kind::Call:
                return Call(c);
            case Kind::LetProperty:
            case Kind::LetField:
                return Let(c);
            case Kind::Repeat:
                for (long long i = 0; i < std::llround(c.a.number); ++i) {
                    if (!RunBlock(c.body)) {
                        return false;
                    }
                }
                return true;
            case Kind::ClearEvents:
                app_->ClearEvents();
                return true;
            case Kind::DumpStore:
            case Kind::DumpEvents:
            case Kind::DumpTree:
            case Kind::DumpFields:
                return Dump(c);
            case Kind::Screenshot: {
                const std::string error = app_->Screenshot(c.text);
                return error.empty() || Fail(c, "a screenshot in " + c.text, error);
            }
            case Kind::Log:
                out_ << c.text << "\n";
                out_.flush();
                return true;
            default:
                return SetUp(c);
        }
    }

    std::string label_;
    std::filesystem::path baseDir_;
    const ScenarioSettings& settings_;
    BootConfig config_;
    std::ostream& out_;
    std::unique_ptr<Application> app_;
    std::map<std::string, double> variables_;
    std::optional<std::filesystem::path> tempDir_;
    int passed_ = 0;
};

}  // namespace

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
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        out << file << ": cannot read the scenario file\n";
        return {2, 0};
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    return RunScenarioText(buffer.str(), file, std::filesystem::path(file).parent_path(), settings,
                           out);
}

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
