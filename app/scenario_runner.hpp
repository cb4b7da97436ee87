#pragma once

#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.hpp"
#include "app/scenario.hpp"
#include "platform/registry.hpp"

namespace cc {

class Behaviour;
class SceneObject;

// Held: the condition holds (or the thing was found). Unavailable: an object, an instance, a
// list item or a component is not there; `until` keeps waiting on it. Invalid: the scenario
// names something that cannot exist (an unregistered class or field, an unset variable).
enum class ProbeState { Held, NotHeld, Unavailable, Invalid };

struct Evaluation {
    ProbeState state = ProbeState::NotHeld;
    std::string got;
};

template <class T>
struct Probed {
    T value{};
    ProbeState state = ProbeState::Held;
    std::string why;
    bool Ok() const { return state == ProbeState::Held; }
};

// Reads a running application for the scenario's conditions, selectors, fields and properties.
class ScenarioProbe {
public:
    ScenarioProbe(Application& app, const std::map<std::string, double>& variables)
        : app_(app), variables_(variables) {}

    Evaluation Evaluate(const Condition& condition) const;
    Probed<SceneObject*> Resolve(const Selector& selector) const;
    // The first live instance of a registered behaviour class.
    Probed<Behaviour*> SingleInstance(const std::string& className) const;
    Probed<FieldValue> ReadField(const FieldPath& path) const;
    Probed<double> ReadProperty(const SceneObject& object, ObjectProperty property) const;
    Probed<double> ResolveNumber(const ScenarioValue& value) const;
    // A value read from the game against OP VALUE; `got` describes the value read.
    Evaluation Compare(const FieldValue& actual, const Comparison& comparison) const;

private:
    Application& app_;
    const std::map<std::string, double>& variables_;
};

struct ScenarioSettings {
    // The command line's choices; each file's set-up changes a copy.
    BootConfig base = BootConfig::Defaults();
    // Without a data folder each file runs in a fresh temporary one.
    bool dataDirGiven = false;
    // A file fails once it has run this many frames (after boot).
    long long maxFrames = kMaxScenarioFrames;
};

struct FileOutcome {
    int status = 0;  // 0 passed, 1 a check failed, 2 the file could not be read or parsed
    int checksPassed = 0;
};

// Runs one scenario; messages name the file as `label`, and set-up paths are relative to baseDir.
FileOutcome RunScenarioText(std::string_view text, const std::string& label,
                            const std::filesystem::path& baseDir, const ScenarioSettings& settings,
                            std::ostream& out);
FileOutcome RunScenarioFile(const std::string& file, const ScenarioSettings& settings,
                            std::ostream& out);
// Every file in turn, then "N passed, M failed". The status is the worst of the files'.
int RunScenarios(const std::vector<std::string>& files, const ScenarioSettings& settings,
                 std::ostream& out);

std::string FormatNumber(double value);
bool CompareNumbers(double actual, CompareOp op, double expected, double tolerance);

}  // namespace cc
