#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/adverts.hpp"
#include "platform/device.hpp"

namespace cc {

// ---- what one file may ask for ----

// Deeper `not` chains and `repeat` blocks are refused when the file is read.
inline constexpr int kMaxScenarioNesting = 64;
// A file ends within 24 hours of game time: `frames`, `wait` and `within` each ask for no more,
// and neither do all of a file's commands together, counting each repetition and the longest
// wait of each `until` and boot.
inline constexpr long long kMaxScenarioFrames = 24LL * 60 * 60 * 60;
inline constexpr double kMaxScenarioSeconds = 24.0 * 60 * 60;
// Commands run by one file, counting each repetition.
inline constexpr long long kMaxScenarioSteps = 10'000'000;
// Screen pixels of `press X Y` and `release X Y`, either way from the origin.
inline constexpr double kMaxScenarioPixels = 1'000'000.0;
// `clock +S` moves by less than the span of years 1 to 9999.
inline constexpr long long kMaxClockMove = 9999LL * 366 * 24 * 60 * 60;
// The number of `call Class.Operation N`: an operation may read it as a 32-bit whole number.
inline constexpr double kMaxCallNumber = 2147483647.0;

// ---- words ----

struct ScenarioWord {
    std::string text;
    // The whole word was one "double-quoted" string.
    bool quoted = false;
};

struct SplitLine {
    std::vector<ScenarioWord> words;
    std::string error;  // empty when the line could be split
};

// Splits a line into words: spaces separate, `#` at the start of a word begins a comment,
// "double quotes" hold spaces with \" and \\ as escapes.
SplitLine SplitScenarioLine(std::string_view line);
// A word in the file's quoted form, with \" and \\ escaped.
std::string QuoteScenarioWord(std::string_view text);

// ---- values, selectors, field paths ----

enum class CompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

std::optional<CompareOp> ParseCompareOp(std::string_view word);
std::string_view CompareOpText(CompareOp op);

struct ScenarioValue {
    enum class Kind { Number, Bool, String, Variable } kind = Kind::Number;
    double number = 0.0;
    double tolerance = 0.0001;
    bool boolean = false;
    std::string text;      // the string, or the variable's name
    bool negated = false;  // -$NAME
};

struct SelectorStep {
    enum class Kind { Child, Descendant, Index } kind = Kind::Child;
    std::string name;
    int index = 0;
};

struct FieldAccess {
    enum class Kind { Subscript, Count, X, Y, Z } kind = Kind::Subscript;
    std::string subscript;  // a list index or a map key
};

// Class.member followed by [i], [key], .count, .x, .y, .z
struct FieldPath {
    std::string className;
    std::string member;
    std::vector<FieldAccess> accesses;
    std::string text;
};

struct Selector {
    enum class Kind { Path, Tag, Name, Field, Object } kind = Kind::Path;
    std::string base;  // root name, tag, object name or class
    int tagIndex = 0;
    FieldPath field;
    std::vector<SelectorStep> steps;
    std::string text;
};

enum class ObjectProperty {
    LocalX,
    LocalY,
    LocalZ,
    WorldX,
    WorldY,
    WorldZ,
    ScreenX,
    ScreenY,
    ScaleX,
    ScaleY,
    RotX,
    RotY,
    RotZ,
    Alpha,
    Red,
    Green,
    Blue,
    GroupAlpha,
    Width,
    Height,
    Interactable,
    HitAreaEnabled,
    Volume,
    Playing,
};

std::optional<ObjectProperty> ParseObjectProperty(std::string_view word);

// ---- conditions ----

// OP VALUE, as in `field Class.member OP VALUE`.
struct Comparison {
    CompareOp op = CompareOp::Equal;
    ScenarioValue value;
};

struct EventParam {
    std::string name;
    ScenarioValue value;
};

struct Condition;

// One struct per condition of the grammar, holding exactly what its words say.
namespace condition {

struct Store {
    std::string key;
    Comparison comparison;
};
struct StoreAbsent {
    std::string key;
};
struct StorePresent {
    std::string key;
};
struct Field {
    FieldPath field;
    Comparison comparison;
};
struct Active {
    Selector object;
};
struct Inactive {
    Selector object;
};
struct Exists {
    Selector object;
};
struct Missing {
    Selector object;
};
struct Text {
    Selector object;
    CompareOp op = CompareOp::Equal;
    std::string text;
};
struct TextContains {
    Selector object;
    std::string text;
};
struct Prop {
    Selector object;
    ObjectProperty property = ObjectProperty::LocalX;
    Comparison comparison;
};
struct Event {
    std::string name;
    std::vector<EventParam> params;
};
struct EventCount {
    std::string name;
    std::vector<EventParam> params;
    Comparison count;
};
// A sound is named by its name or its index in the shared sound table.
struct SoundPlaying {
    std::string sound;
};
struct SoundStopped {
    std::string sound;
};
struct SoundVolume {
    std::string sound;
    Comparison volume;
};
struct TagCount {
    std::string tag;
    Comparison count;
};
struct SceneLoaded {
    std::string scene;
};
struct SceneUnloaded {
    std::string scene;
};
struct ActiveScene {
    std::string scene;
};
struct LogContains {
    std::string text;
};
struct Not {
    std::shared_ptr<const Condition> inner;
};

}  // namespace condition

using Predicate =
    std::variant<condition::Store, condition::StoreAbsent, condition::StorePresent,
                 condition::Field, condition::Active, condition::Inactive, condition::Exists,
                 condition::Missing, condition::Text, condition::TextContains, condition::Prop,
                 condition::Event, condition::EventCount, condition::SoundPlaying,
                 condition::SoundStopped, condition::SoundVolume, condition::TagCount,
                 condition::SceneLoaded, condition::SceneUnloaded, condition::ActiveScene,
                 condition::LogContains, condition::Not>;

struct Condition {
    Predicate predicate;
    std::string text;  // as written, for messages
};

// ---- commands ----

// Nothing, a number (or $NAME), a "string", or an object.
using CallArgument = std::variant<std::monostate, ScenarioValue, std::string, Selector>;

struct ScenarioCommand;

// One struct per command of the grammar, holding exactly its own arguments.
namespace command {

// set-up
struct Seed {
    std::uint32_t seed = 0;
};
struct Screen {
    int width = 0;
    int height = 0;
};
struct Language {
    std::string name;
};
struct SetPlatform {
    Platform platform = Platform::Android;
};
struct SetClock {
    LocalTime time;
};
struct StoreInt {
    std::string key;
    int value = 0;
};
struct StoreString {
    std::string key;
    std::string text;
};
struct AdsFirst {
    FirstAdsBehaviour behaviour = FirstAdsBehaviour::Fill;
};
struct AdsSecond {
    SecondAdsBehaviour behaviour = SecondAdsBehaviour::Finished;
};
struct SceneDir {
    std::string path;  // relative to the scenario file
};
struct FirstScene {
    std::string scene;
};
struct ReadyClass {
    std::string className;
};

// running
struct Boot {};
struct Frames {
    ScenarioValue count;
};
struct Wait {
    ScenarioValue seconds;
};
struct Until {
    Condition condition;
    double within = 30.0;
};
struct Tap {
    Selector object;
};
struct PressObject {
    Selector object;
};
struct ReleaseObject {
    Selector object;
};
// Screen pixels from the bottom left.
struct PressAt {
    ScenarioValue x;
    ScenarioValue y;
};
struct ReleaseAt {
    ScenarioValue x;
    ScenarioValue y;
};
struct Back {};
struct Focus {
    bool on = false;
};
struct Pause {
    bool on = false;
};
struct MoveClock {
    long long seconds = 0;
};
struct Relaunch {};
struct Kill {};
struct StartStage {
    std::string stage;
    std::string mode;  // home or battle
};
struct Call {
    std::string className;
    std::string operation;
    CallArgument argument;
};
struct LetProperty {
    std::string name;
    Selector object;
    ObjectProperty property = ObjectProperty::LocalX;
};
struct LetField {
    std::string name;
    FieldPath field;
};
struct Repeat {
    long long count = 0;
    std::vector<ScenarioCommand> body;
};
struct Expect {
    Condition condition;
};
struct ClearEvents {};
struct DumpStore {};
struct DumpEvents {};
struct DumpTree {
    std::optional<Selector> root;  // nothing: every loaded scene
};
struct DumpFields {
    std::string className;
};
struct Screenshot {
    std::string file;
};
struct Log {
    std::string text;
};

}  // namespace command

using Command =
    std::variant<command::Seed, command::Screen, command::Language, command::SetPlatform,
                 command::SetClock, command::StoreInt, command::StoreString, command::AdsFirst,
                 command::AdsSecond, command::SceneDir, command::FirstScene, command::ReadyClass,
                 command::Boot, command::Frames, command::Wait, command::Until, command::Tap,
                 command::PressObject, command::ReleaseObject, command::PressAt, command::ReleaseAt,
                 command::Back, command::Focus, command::Pause, command::MoveClock,
                 command::Relaunch, command::Kill, command::StartStage, command::Call,
                 command::LetProperty, command::LetField, command::Repeat, command::Expect,
                 command::ClearEvents, command::DumpStore, command::DumpEvents, command::DumpTree,
                 command::DumpFields, command::Screenshot, command::Log>;

struct ScenarioCommand {
    Command command;
    int line = 0;
    std::string source;  // the line's words, for messages
};

struct ParsedScenario {
    std::vector<ScenarioCommand> commands;
    int errorLine = 0;  // 0: parsed
    std::string error;
    std::string errorText;  // the line as written
    bool Ok() const { return errorLine == 0; }
};

ParsedScenario ParseScenario(std::string_view text);

// Pieces of the grammar, for the runner and the tests.
struct SelectorParse {
    Selector selector;
    std::string error;
};
SelectorParse ParseSelector(std::string_view text);
bool LooksLikeSelector(std::string_view text);

struct FieldPathParse {
    FieldPath path;
    std::string error;
};
FieldPathParse ParseFieldPath(std::string_view text);

struct ValueParse {
    ScenarioValue value;
    std::string error;
};
// A value word, optionally followed by a separate or attached ±TOL.
ValueParse ParseValue(const ScenarioWord& word, const ScenarioWord* toleranceWord = nullptr);

struct ConditionParse {
    Condition condition;
    std::string error;
};
ConditionParse ParseCondition(const std::vector<ScenarioWord>& words);

}  // namespace cc
