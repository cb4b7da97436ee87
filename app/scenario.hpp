#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cc {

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

struct EventParam {
    std::string name;
    ScenarioValue value;
};

struct Condition {
    enum class Kind {
        Store,
        StoreAbsent,
        StorePresent,
        Field,
        Active,
        Inactive,
        Exists,
        Missing,
        Text,
        TextContains,
        Prop,
        Event,
        EventCount,
        SoundPlaying,
        SoundStopped,
        SoundVolume,
        TagCount,
        SceneLoaded,
        SceneUnloaded,
        ActiveScene,
        LogContains,
        Not,
    } kind = Kind::Exists;
    // Store key, event name, sound name or index, tag, scene name or log text.
    std::string name;
    Selector selector;
    FieldPath field;
    ObjectProperty property = ObjectProperty::LocalX;
    CompareOp op = CompareOp::Equal;
    ScenarioValue value;
    std::vector<EventParam> params;
    std::shared_ptr<const Condition> inner;
    std::string text;  // as written, for messages
};

// ---- commands ----

struct CallArgument {
    enum class Kind { None, Number, String, Selector } kind = Kind::None;
    ScenarioValue number;
    std::string text;
    Selector selector;
};

struct ScenarioCommand {
    enum class Kind {
        // set-up
        Seed,
        Screen,
        Language,
        Platform,
        SetClock,
        StoreInt,
        StoreString,
        AdsFirst,
        AdsSecond,
        SceneDir,
        FirstScene,
        ReadyClass,
        // running
        Boot,
        Frames,
        Wait,
        Until,
        Tap,
        PressObject,
        ReleaseObject,
        PressAt,
        ReleaseAt,
        Back,
        Focus,
        Pause,
        MoveClock,
        Relaunch,
        Kill,
        StartStage,
        Call,
        LetProperty,
        LetField,
        Repeat,
        Expect,
        ClearEvents,
        DumpStore,
        DumpEvents,
        DumpTree,
        DumpFields,
        Screenshot,
        Log,
    } kind = Kind::Log;
    int line = 0;
    std::string text;    // names, keys, paths, strings
    std::string second;  // a store key's text, the stage mode, Operation of Class.Operation
    ScenarioValue a;     // counts, seconds, coordinates
    ScenarioValue b;
    bool flag = false;  // on / off
    std::optional<Selector> selector;
    FieldPath field;
    ObjectProperty property = ObjectProperty::LocalX;
    Condition condition;
    double within = 30.0;
    CallArgument argument;
    std::vector<ScenarioCommand> body;  // repeat
    std::string source;                 // the line's words, for messages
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
