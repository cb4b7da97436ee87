#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/ref.hpp"

namespace cc {

// Small behaviours for the runner's own fixture scenes (tests/fixtures/scenes). They are
// registered only for scenarios that load those scenes.
void RegisterFixtureBehaviours();

// Marks the end of boot: the ready class of the fixture scenes.
class FixtureReady : public BehaviourOf<FixtureReady> {
public:
    void OnStart() override { started = true; }
    void OnUpdate() override { ++frames; }
    bool started = false;
    int frames = 0;
};

class FixtureCounter : public BehaviourOf<FixtureCounter> {
public:
    void Increment();
    void Add(int amount);
    void Rename(const std::string& name);
    void Pick(SceneObject* object);
    void Clear();

    int count = 0;
    std::string name;
    std::string lastControl;
    std::vector<int> history;
    std::map<std::string, int> byControl;
    Vec3 point{};
    Ref<SceneObject> picked;
    Ref<TextLabel> label;

private:
    void Show();
};

// Counts the presses and releases that reach its object's hit area.
class FixturePressPad : public BehaviourOf<FixturePressPad> {
public:
    void OnPointerDown() override { ++downs; }
    void OnPointerUp() override { ++ups; }
    int downs = 0;
    int ups = 0;
};

// Activates its target after `delay` seconds of game time, once started.
class FixtureTimer : public BehaviourOf<FixtureTimer> {
public:
    void OnStart() override;
    void Begin();
    float delay = 1.0f;
    bool autoStart = false;
    bool fired = false;
    Ref<SceneObject> target;

private:
    TimedRoutine Run();
};

// Records the application's notifications and the back key.
class FixtureNotifications : public BehaviourOf<FixtureNotifications> {
public:
    void OnUpdate() override;
    void OnFocus(bool focused) override;
    void OnPause(bool paused) override;
    bool focused = true;
    bool paused = false;
    int focusChanges = 0;
    int pauseChanges = 0;
    int backPresses = 0;
};

// Loads, unloads and activates scenes by name, as menus do.
class FixtureScenes : public BehaviourOf<FixtureScenes> {
public:
    void LoadAdditive(const std::string& scene);
    void Unload(const std::string& scene);
    void MakeActive(const std::string& scene);
};

// Writes the store; counts its boots in the store without saving.
class FixtureSaver : public BehaviourOf<FixtureSaver> {
public:
    void OnStart() override;
    void SetValue(int value);
    void SetText(const std::string& text);
    void Save();
    int bootsSeen = 0;
};

// Logs analytics events and diagnostic lines.
class FixtureReporter : public BehaviourOf<FixtureReporter> {
public:
    void Track(const std::string& event);
    void Say(const std::string& line);
    int tracked = 0;
};

}  // namespace cc
