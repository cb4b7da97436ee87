/*
 * Gives fixture scenes small behaviours whose effects can be read back: counters, a timer,
 * notification records, scene changes, store writes and reports. RegisterFixtureBehaviours
 * publishes them in the behaviour registry under text names, with fields, readable values and
 * operations. The operations act on the behaviour's own members or pass the request on to the
 * current engine, store, analytics or log. Store access goes through RunningStore, which lets
 * those operations do nothing when no services exist.
 */
#include "app/fixture_behaviours.hpp"

#include "platform/analytics.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"

namespace cc {

// Records the new total, not the step, so three calls from zero leave 1, 2, 3 in the history. The
// selected control is read during the call to show which one caused it.
void FixtureCounter::Increment() {
    ++count;
    lastControl = Engine::Current().SelectedControlName();
    // An empty control name is counted under "(none)", which keeps calls made with nothing
    // selected apart from named controls.
    ++byControl[lastControl.empty() ? "(none)" : lastControl];
    history.push_back(count);
    Show();
}

// With a count of 2, adding 3 stores 5 in the count and the history and moves the point's x by 3.
// A negative amount lowers both. Unlike Increment, this leaves the per-control tally alone.
void FixtureCounter::Add(int amount) {
    count += amount;
    lastControl = Engine::Current().SelectedControlName();
    history.push_back(count);
    point = {point.x + static_cast<float>(amount), point.y, point.z};
    Show();
}

void FixtureCounter::Rename(const std::string& newName) {
    name = newName;
}

// Held as a Ref rather than a plain pointer, the same form the registry reads it in.
void FixtureCounter::Pick(SceneObject* object) {
    picked = Ref<SceneObject>(object);
}

// Resets the count, the history and the tally only; the name, point, picked object and last
// control stay. The label is redrawn so that it does not show the old count.
void FixtureCounter::Clear() {
    count = 0;
    history.clear();
    byControl.clear();
    Show();
}

// The label is optional: without one the count still changes, it just is not displayed. Methods
// that change the count must call this to keep the text in step.
void FixtureCounter::Show() {
    if (TextLabel* text = label.Get()) {
        text->text = "Count " + std::to_string(count);
    }
}

void FixtureTimer::OnStart() {
    if (autoStart) {
        Begin();
    }
}

// Each call starts another routine and does not cancel one that is already waiting. It works
// whether or not autoStart is set.
void FixtureTimer::Begin() {
    StartRoutine(Run());
}

// A coroutine that resumes after the wait. The flag is set even when there is no target, and
// nothing here sets it back, so after a second Begin it still reads true from the first.
TimedRoutine FixtureTimer::Run() {
    co_await Wait(delay);
    fired = true;
    // Looked up after the wait, so the target that counts is the one set when the delay ends.
    if (SceneObject* o = target.Get()) {
        o->SetActive(true);
    }
}

void FixtureNotifications::OnUpdate() {
    // Polled once per update, so the total is the number of updates in which the engine reported
    // the key as down.
    if (Engine::Current().BackKeyDown()) {
        ++backPresses;
    }
}

// Counts notifications, not real changes: being told the same state twice adds two.
void FixtureNotifications::OnFocus(bool nowFocused) {
    focused = nowFocused;
    ++focusChanges;
}

// Counts in the same way as OnFocus, so a repeated pause is visible in the total.
void FixtureNotifications::OnPause(bool nowPaused) {
    paused = nowPaused;
    ++pauseChanges;
}

// The request goes to whichever engine is current; this behaviour keeps no record of the scenes it
// asked for.
void FixtureScenes::LoadAdditive(const std::string& scene) {
    Engine::Current().LoadSceneAsync(scene, true);
}

void FixtureScenes::Unload(const std::string& scene) {
    Engine::Current().UnloadSceneAsync(scene);
}

void FixtureScenes::MakeActive(const std::string& scene) {
    Engine::Current().SetActiveScene(scene);
}

namespace {

// Null when no services are current. The callers test for that, so a write made then is dropped
// without an error.
PersistentStore* RunningStore() {
    Services* services = Services::CurrentOrNull();
    return services != nullptr ? &services->store : nullptr;
}

}  // namespace

// With 2 in the store, bootsSeen becomes 3 and 3 is written back. There is no save here, so the
// new count lasts only if something saves later, as a normal close does and Kill does not.
void FixtureSaver::OnStart() {
    if (PersistentStore* store = RunningStore()) {
        bootsSeen = store->GetInt("fixture.boots") + 1;
        store->SetInt("fixture.boots", bootsSeen);
    }
}

// Changes the value in the open store only; call Save to have it written without waiting for
// another save.
void FixtureSaver::SetValue(int value) {
    if (PersistentStore* store = RunningStore()) {
        store->SetInt("fixture.value", value);
    }
}

void FixtureSaver::SetText(const std::string& text) {
    if (PersistentStore* store = RunningStore()) {
        store->SetString("fixture.text", text);
    }
}

void FixtureSaver::Save() {
    if (PersistentStore* store = RunningStore()) {
        store->Save();
    }
}

// The counter goes up before the event is logged, so the first event carries a count of 1.
void FixtureReporter::Track(const std::string& event) {
    ++tracked;
    Analytics::Current().Log(event, {{"count", tracked}, {"source", "fixture"}});
}

void FixtureReporter::Say(const std::string& line) {
    LogLine(line);
}

// The strings are the names by which types and members are found, so they must match the scenes
// and scenarios that use them. Renaming a C++ member does not change its string.
void RegisterFixtureBehaviours() {
    BehaviourRegistry& registry = BehaviourRegistry::Instance();
    registry.Register<FixtureReady>("FixtureReady")
        .Read("started", [](const FixtureReady& r) { return r.started; })
        .Read("frames", [](const FixtureReady& r) { return r.frames; });
    // Field binds the member itself, while Read only hands a const object to a getter. Results
    // such as lastControl and byControl are therefore offered for reading, and set-up values such
    // as label as fields.
    registry.Register<FixtureCounter>("FixtureCounter")
        .Field("count", &FixtureCounter::count)
        .Field("name", &FixtureCounter::name)
        .Field("point", &FixtureCounter::point)
        .Field("label", &FixtureCounter::label)
        .Field("history", &FixtureCounter::history)
        .Read("lastControl", [](const FixtureCounter& c) { return c.lastControl; })
        .Read("byControl", [](const FixtureCounter& c) { return c.byControl; })
        .Read("picked", [](const FixtureCounter& c) { return c.picked; })
        .Operation("Increment", &FixtureCounter::Increment)
        .Operation("Add", &FixtureCounter::Add)
        .Operation("Rename", &FixtureCounter::Rename)
        .Operation("Pick", &FixtureCounter::Pick)
        .Operation("Clear", &FixtureCounter::Clear);
    registry.Register<FixturePressPad>("FixturePressPad")
        .Read("downs", [](const FixturePressPad& p) { return p.downs; })
        .Read("ups", [](const FixturePressPad& p) { return p.ups; });
    // The delay, autoStart and target are fields because a scene sets them up; fired is an outcome
    // and is only read.
    registry.Register<FixtureTimer>("FixtureTimer")
        .Field("delay", &FixtureTimer::delay)
        .Field("autoStart", &FixtureTimer::autoStart)
        .Field("target", &FixtureTimer::target)
        .Read("fired", [](const FixtureTimer& t) { return t.fired; })
        .Operation("Begin", &FixtureTimer::Begin);
    registry.Register<FixtureNotifications>("FixtureNotifications")
        .Read("focused", [](const FixtureNotifications& n) { return n.focused; })
        .Read("paused", [](const FixtureNotifications& n) { return n.paused; })
        .Read("focusChanges", [](const FixtureNotifications& n) { return n.focusChanges; })
        .Read("pauseChanges", [](const FixtureNotifications& n) { return n.pauseChanges; })
        .Read("backPresses", [](const FixtureNotifications& n) { return n.backPresses; });
    registry.Register<FixtureScenes>("FixtureScenes")
        .Operation("LoadAdditive", &FixtureScenes::LoadAdditive)
        .Operation("Unload", &FixtureScenes::Unload)
        .Operation("MakeActive", &FixtureScenes::MakeActive);
    registry.Register<FixtureSaver>("FixtureSaver")
        .Read("bootsSeen", [](const FixtureSaver& s) { return s.bootsSeen; })
        .Operation("SetValue", &FixtureSaver::SetValue)
        .Operation("SetText", &FixtureSaver::SetText)
        .Operation("Save", &FixtureSaver::Save);
    registry.Register<FixtureReporter>("FixtureReporter")
        .Read("tracked", [](const FixtureReporter& r) { return r.tracked; })
        .Read("clock",
              [](const FixtureReporter&) {
                  // The clock is worked out at each read from the device's current time, with an
                  // empty text when no services are running.
                  const Services* services = Services::CurrentOrNull();
                  return services != nullptr ? FormatIsoTime(services->device.Now())
                                             : std::string();
              })
        .Operation("Track", &FixtureReporter::Track)
        .Operation("Say", &FixtureReporter::Say);
}

}  // namespace cc
