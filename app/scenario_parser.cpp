/*
 * Turns scenario text into typed commands, or into one error tied to a line. ParseScenario splits
 * the text into lines and words, handles repeat and end itself, and hands other lines to
 * CommandReader, which finds the first word in a table and calls the method that fills the
 * matching struct. Conditions go on to ConditionReader, built the same way, and both use the
 * shared parsers for values, selectors and field paths. Whether boot has been read is carried from
 * line to line and decides which commands may follow. Finally the worst-case running time and
 * command count are added up and checked against the limits.
 */
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <type_traits>

#include "app/scenario.hpp"
#include "platform/device.hpp"

namespace cc {

namespace {

// The carriage return counts as a space because ParseScenario cuts lines at \n alone, so a line
// that ends in \r\n would otherwise carry the \r into its last word.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Accepts a word only if the whole of it is one finite decimal number, such as "3.5", "-2" or
// "1e3". An empty word, trailing letters or a value outside the range of double give nothing.
std::optional<double> ParseNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // strtod needs a terminating zero, which a string_view does not promise, so it reads a copy.
    const std::string copy(text);
    char* end = nullptr;
    // strtod sets errno only when something goes wrong. Without this reset, an ERANGE left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    // The end pointer must reach the end of the copy, so "12px" is refused instead of being read
    // as 12.
    if (end != copy.c_str() + copy.size() || errno == ERANGE) {
        return std::nullopt;
    }
    // strtod also reads "inf", "nan" and hexadecimal forms; a scenario means none of them.
    for (const char c : copy) {
        // This also refuses the leading spaces that strtod skips. The cast is needed because
        // isdigit is undefined for a negative char, which bytes of non-ASCII text can be.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
              c == 'e' || c == 'E')) {
            return std::nullopt;
        }
    }
    return value;
}

// Digits with an optional sign; nothing for a number that does not fit.
std::optional<long long> ParseInteger(std::string_view text) {
    // std::from_chars takes a minus sign but no plus sign, so the plus is removed here. The second
    // test keeps "+-5" from being read as -5 once its plus is gone.
    if (StartsWith(text, "+")) {
        text.remove_prefix(1);
        if (StartsWith(text, "-")) {
            return std::nullopt;
        }
    }
    long long value = 0;
    const char* const end = text.data() + text.size();
    // Both the error code and the stop position count: an empty text or a number too large for
    // long long sets the error, while "12.5" stops at the dot without one.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// The largest index that fits the int fields tagIndex and SelectorStep::index. It is a long long
// so that ParseIndex can compare before it narrows.
constexpr long long kMaxIndex = std::numeric_limits<int>::max();

// A whole number from 0 to `max`.
std::optional<int> ParseIndex(std::string_view text, long long max) {
    const std::optional<long long> value = ParseInteger(text);
    if (!value || *value < 0 || *value > max) {
        return std::nullopt;
    }
    // The cast keeps the value only because `max` is at most the largest int; a caller that passes
    // a greater limit would break this.
    return static_cast<int>(*value);
}

// Decides which variable names are allowed, both where `let` defines one and where ParseValue
// reads $NAME, so a name that can be defined can also be used. The hyphen is part of a name: $a-1
// means the variable "a-1" and is no subtraction.
bool IsIdentifier(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) {
            return false;
        }
    }
    return true;
}

// A class or member name as the registry spells them.
bool IsCodeName(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
            return false;
        }
    }
    return true;
}

// Used for the limits in messages. std::to_string on a double would print six decimals, such as
// 86400.000000, where this gives 86400.
std::string FormatWhole(double value) {
    return std::to_string(std::llround(value));
}

std::string Quote(std::string_view text) {
    return QuoteScenarioWord(text);
}

// Joins the words from `from` up to but not including `to` with single spaces, quoting again those
// that were quoted. The result is a tidy form of the line, without its comment or its extra
// spaces, for messages and for the text of conditions.
std::string Render(const std::vector<ScenarioWord>& words, size_t from = 0, size_t to = SIZE_MAX) {
    std::string out;
    for (size_t i = from; i < words.size() && i < to; ++i) {
        if (!out.empty()) {
            out += ' ';
        }
        out += words[i].quoted ? Quote(words[i].text) : words[i].text;
    }
    return out;
}

// Both views point into the text given to SplitTolerance and must not outlive it. A missing
// tolerance means that no mark was found; an empty one means a mark with nothing after it, which
// ParseValue refuses.
struct ToleranceSplit {
    std::string_view value;
    std::optional<std::string_view> tolerance;
};

// Splits "3.5±0.01" or "3.5+-0.01" into the value and the tolerance.
ToleranceSplit SplitTolerance(std::string_view text) {
    // The step past the mark uses its size, since ± takes more than one byte in UTF-8. A word that
    // is only a tolerance, such as "±0.01", gives an empty value and the tolerance "0.01".
    for (const std::string_view mark : {std::string_view("±"), std::string_view("+-")}) {
        const size_t at = text.find(mark);
        if (at != std::string_view::npos) {
            return {text.substr(0, at), text.substr(at + mark.size())};
        }
    }
    return {text, std::nullopt};
}

// A quoted "±1" is a string and so no tolerance, even though its text begins with the mark.
bool IsToleranceWord(const ScenarioWord& word) {
    return !word.quoted && (StartsWith(word.text, "±") || StartsWith(word.text, "+-"));
}

// The map is built on the first call. Its keys are views of string literals, which last as long as
// the program, so nothing here has to own the text. A new property needs a line here as well as
// its enumerator, or scenarios cannot name it.
const std::map<std::string_view, ObjectProperty>& PropertyNames() {
    static const std::map<std::string_view, ObjectProperty> names = {
        {"local-x", ObjectProperty::LocalX},
        {"local-y", ObjectProperty::LocalY},
        {"local-z", ObjectProperty::LocalZ},
        {"world-x", ObjectProperty::WorldX},
        {"world-y", ObjectProperty::WorldY},
        {"world-z", ObjectProperty::WorldZ},
        {"screen-x", ObjectProperty::ScreenX},
        {"screen-y", ObjectProperty::ScreenY},
        {"scale-x", ObjectProperty::ScaleX},
        {"scale-y", ObjectProperty::ScaleY},
        {"rot-x", ObjectProperty::RotX},
        {"rot-y", ObjectProperty::RotY},
        {"rot-z", ObjectProperty::RotZ},
        {"alpha", ObjectProperty::Alpha},
        {"red", ObjectProperty::Red},
        {"green", ObjectProperty::Green},
        {"blue", ObjectProperty::Blue},
        {"group-alpha", ObjectProperty::GroupAlpha},
        {"width", ObjectProperty::Width},
        {"height", ObjectProperty::Height},
        {"interactable", ObjectProperty::Interactable},
        {"hitarea", ObjectProperty::HitAreaEnabled},
        {"volume", ObjectProperty::Volume},
        {"playing", ObjectProperty::Playing},
    };
    return names;
}

// ---- conditions ----

class ConditionReader {
public:
    // Keeps a reference to the words, not a copy, so they must outlive the reader. ParseCondition
    // meets this by making a reader and using it up within one expression.
    explicit ConditionReader(const std::vector<ScenarioWord>& words) : words_(words) {}

    // The text is stored before the predicate is read, so it covers the whole condition, including
    // any leading `not`. When `error` is set, the predicate may be half filled and must not be
    // used.
    ConditionParse Read() {
        ConditionParse result;
        if (words_.empty()) {
            result.error = "a condition is missing";
            return result;
        }
        result.condition.text = Render(words_);
        result.error = Fill(result.condition.predicate);
        return result;
    }

private:
    using Reader = std::string (ConditionReader::*)(Predicate&);

    // Picks the reader by the first word, which Read has made sure exists. Each reader returns an
    // empty string on success or else the message, and checks its own number of words.
    std::string Fill(Predicate& out) {
        const std::string& head = words_[0].text;
        if (words_[0].quoted) {
            return "a condition starts with a word such as field, store or active, not a string";
        }
        static const std::map<std::string_view, Reader> readers = {
            {"not", &ConditionReader::ReadNot},
            {"store", &ConditionReader::ReadStore},
            {"field", &ConditionReader::ReadField},
            {"active", &ConditionReader::ReadObjectState<condition::Active>},
            {"inactive", &ConditionReader::ReadObjectState<condition::Inactive>},
            {"exists", &ConditionReader::ReadObjectState<condition::Exists>},
            {"missing", &ConditionReader::ReadObjectState<condition::Missing>},
            {"text", &ConditionReader::ReadText},
            {"prop", &ConditionReader::ReadProp},
            {"event", &ConditionReader::ReadEvent},
            {"event-count", &ConditionReader::ReadEventCount},
            {"sound", &ConditionReader::ReadSound},
            {"tag-count", &ConditionReader::ReadTagCount},
            {"scene", &ConditionReader::ReadScene},
            {"active-scene", &ConditionReader::ReadActiveScene},
            {"log", &ConditionReader::ReadLog},
        };
        const auto it = readers.find(head);
        if (it == readers.end()) {
            return "unknown condition \"" + head + "\"";
        }
        // The table holds pointers to member functions, so the call has to be bound to this
        // reader. ReadObjectState appears once for each of its four condition types.
        return (this->*(it->second))(out);
    }

    // A chain of `not` is read in one pass, so that its length costs no stack.
    std::string ReadNot(Predicate& out) {
        size_t depth = 0;
        // A quoted "not" ends the chain, and Fill then refuses it as a string at the head of a
        // condition. The depth is at least 1 here, because Fill comes here only for an unquoted
        // `not`.
        while (depth < words_.size() && words_[depth].text == "not" && !words_[depth].quoted) {
            ++depth;
        }
        if (depth > static_cast<size_t>(kMaxScenarioNesting)) {
            return "not can be nested at most " + std::to_string(kMaxScenarioNesting) +
                   " deep, got " + std::to_string(depth);
        }
        // With nothing after the last `not`, the rest is empty and ParseCondition reports that a
        // condition is missing.
        const std::vector<ScenarioWord> rest(words_.begin() + static_cast<long>(depth),
                                             words_.end());
        ConditionParse inner = ParseCondition(rest);
        if (!inner.error.empty()) {
            return inner.error;
        }
        Condition negated = std::move(inner.condition);
        // Builds the chain from the inside out, leaving the outermost `not` to the line after the
        // loop. For `not not active path:A` the depth is 2: the inner condition is `active
        // path:A`, level 1 wraps it with the text "not active path:A", and the last step adds the
        // outer Not, whose text Read has already set.
        for (size_t level = depth - 1; level > 0; --level) {
            Condition wrapper;
            wrapper.text = Render(words_, level);
            wrapper.predicate =
                condition::Not{std::make_shared<const Condition>(std::move(negated))};
            negated = std::move(wrapper);
        }
        out = condition::Not{std::make_shared<const Condition>(std::move(negated))};
        return {};
    }

    std::string ReadStore(Predicate& out) {
        // The two forms without a value are tried first and only at exactly three words. `store
        // KEY == 5` has four and goes on to the comparison.
        if (words_.size() == 3 && words_[2].text == "absent") {
            out = condition::StoreAbsent{words_[1].text};
            return {};
        }
        if (words_.size() == 3 && words_[2].text == "present") {
            out = condition::StorePresent{words_[1].text};
            return {};
        }
        if (words_.size() < 4) {
            return "store needs KEY OP VALUE, KEY absent or KEY present";
        }
        auto& store = out.emplace<condition::Store>();
        store.key = words_[1].text;
        // Only the lower bound is tested above; ReadComparison refuses surplus words. The same
        // split of work holds for field, prop and tag-count.
        return ReadComparison(2, store.comparison);
    }

    std::string ReadField(Predicate& out) {
        if (words_.size() < 4) {
            return "field needs Class.member OP VALUE";
        }
        FieldPathParse path = ParseFieldPath(words_[1].text);
        if (!path.error.empty()) {
            return path.error;
        }
        auto& field = out.emplace<condition::Field>();
        field.field = std::move(path.path);
        return ReadComparison(2, field.comparison);
    }

    // active, inactive, exists, missing: a selector and nothing else.
    template <class State>
    std::string ReadObjectState(Predicate& out) {
        if (words_.size() != 2) {
            return words_[0].text + " needs one selector";
        }
        // emplace makes the condition type in place and returns it, so the selector is read
        // straight into its final home.
        return ReadSelector(1, out.emplace<State>().object);
    }

    std::string ReadText(Predicate& out) {
        if (words_.size() != 4) {
            return "text needs SELECTOR OP \"TEXT\" or SELECTOR contains \"TEXT\"";
        }
        Selector object;
        if (std::string error = ReadSelector(1, object); !error.empty()) {
            return error;
        }
        // Quotes are required so that the words are compared as text, even when they look like a
        // number, as in `text name:Score == "100"`.
        if (!words_[3].quoted) {
            return "the text to compare with must be a \"quoted\" string";
        }
        // `contains` is no CompareOp, so it has to be caught before ParseCompareOp, which would
        // report it as an unknown comparison.
        if (words_[2].text == "contains") {
            out = condition::TextContains{std::move(object), words_[3].text};
            return {};
        }
        const std::optional<CompareOp> op = ParseCompareOp(words_[2].text);
        if (!op) {
            return "unknown comparison \"" + words_[2].text + "\"";
        }
        out = condition::Text{std::move(object), *op, words_[3].text};
        return {};
    }

    std::string ReadProp(Predicate& out) {
        if (words_.size() < 5) {
            return "prop needs SELECTOR PROPERTY OP VALUE";
        }
        auto& prop = out.emplace<condition::Prop>();
        if (std::string error = ReadSelector(1, prop.object); !error.empty()) {
            return error;
        }
        const std::optional<ObjectProperty> property = ParseObjectProperty(words_[2].text);
        if (!property) {
            return "unknown property \"" + words_[2].text + "\"";
        }
        prop.property = *property;
        return ReadComparison(3, prop.comparison);
    }

    std::string ReadEvent(Predicate& out) {
        if (words_.size() < 2) {
            return "event needs a NAME";
        }
        auto& event = out.emplace<condition::Event>();
        event.name = words_[1].text;
        // An event without parameters is allowed: the range from 2 to the end is then empty and
        // `params` stays empty.
        return ReadParams(2, words_.size(), event.params);
    }

    std::string ReadEventCount(Predicate& out) {
        if (words_.size() < 4) {
            return "event-count needs NAME OP N";
        }
        auto& count = out.emplace<condition::EventCount>();
        count.name = words_[1].text;
        size_t opAt = 2;
        // The parameters have no fixed number, so the first word that is exactly an operator marks
        // their end. In `event-count shot kind=big >= 2` that is word 3, leaving word 2 as the one
        // parameter. If there is no operator, opAt ends at the word count, and ReadParams or
        // ReadComparison reports the error.
        while (opAt < words_.size() && !ParseCompareOp(words_[opAt].text)) {
            ++opAt;
        }
        if (std::string error = ReadParams(2, opAt, count.params); !error.empty()) {
            return error;
        }
        return ReadComparison(opAt, count.count);
    }

    std::string ReadSound(Predicate& out) {
        static const char* const kUsage =
            "sound needs NAME playing, NAME stopped or NAME volume OP VALUE";
        if (words_.size() < 3) {
            return kUsage;
        }
        const std::string& sound = words_[1].text;
        const std::string& what = words_[2].text;
        if (what == "playing" && words_.size() == 3) {
            out = condition::SoundPlaying{sound};
            return {};
        }
        if (what == "stopped" && words_.size() == 3) {
            out = condition::SoundStopped{sound};
            return {};
        }
        // `volume` with too few or too many words gets its message from ReadComparison, whereas
        // misplaced words after `playing` or `stopped` fall through to the usage line.
        if (what == "volume") {
            auto& volume = out.emplace<condition::SoundVolume>();
            volume.sound = sound;
            return ReadComparison(3, volume.volume);
        }
        return kUsage;
    }

    std::string ReadTagCount(Predicate& out) {
        if (words_.size() < 4) {
            return "tag-count needs TAG OP N";
        }
        auto& count = out.emplace<condition::TagCount>();
        count.tag = words_[1].text;
        return ReadComparison(2, count.count);
    }

    std::string ReadScene(Predicate& out) {
        if (words_.size() != 3 || (words_[2].text != "loaded" && words_[2].text != "unloaded")) {
            return "scene needs NAME loaded or NAME unloaded";
        }
        if (words_[2].text == "loaded") {
            out = condition::SceneLoaded{words_[1].text};
        } else {
            out = condition::SceneUnloaded{words_[1].text};
        }
        return {};
    }

    std::string ReadActiveScene(Predicate& out) {
        if (words_.size() != 2) {
            return "active-scene needs a NAME";
        }
        out = condition::ActiveScene{words_[1].text};
        return {};
    }

    std::string ReadLog(Predicate& out) {
        if (words_.size() != 3 || words_[1].text != "contains" || !words_[2].quoted) {
            return "log needs contains \"TEXT\"";
        }
        out = condition::LogContains{words_[2].text};
        return {};
    }

    std::string ReadSelector(size_t at, Selector& out) const {
        SelectorParse parsed = ParseSelector(words_[at].text);
        if (!parsed.error.empty()) {
            return parsed.error;
        }
        out = std::move(parsed.selector);
        return {};
    }

    // OP VALUE [±TOL] from `at` to the end.
    std::string ReadComparison(size_t at, Comparison& out) const {
        // At least an operator and a value must follow, and at most one more word for the
        // tolerance. With `at` 2, that means a condition of 4 or 5 words.
        if (at + 2 > words_.size() || at + 3 < words_.size()) {
            return "expected OP VALUE after \"" + Render(words_, 0, at) + "\"";
        }
        const std::optional<CompareOp> op = ParseCompareOp(words_[at].text);
        if (!op) {
            return "unknown comparison \"" + words_[at].text + "\"";
        }
        out.op = *op;
        // The third word is passed on without a look at its form; ParseValue refuses it unless it
        // is a tolerance.
        const ScenarioWord* tolerance = at + 2 < words_.size() ? &words_[at + 2] : nullptr;
        ValueParse value = ParseValue(words_[at + 1], tolerance);
        if (!value.error.empty()) {
            return value.error;
        }
        out.value = std::move(value.value);
        return {};
    }

    // Reads the words from `from` up to but not including `to` as PARAM=VALUE. The first = divides
    // them, so a value may hold further = signs, while an empty name is refused.
    std::string ReadParams(size_t from, size_t to, std::vector<EventParam>& out) const {
        for (size_t i = from; i < to; ++i) {
            const std::string& word = words_[i].text;
            const size_t eq = word.find('=');
            if (eq == std::string::npos || eq == 0) {
                return "an event parameter is written PARAM=VALUE, got \"" + word + "\"";
            }
            EventParam param;
            param.name = word.substr(0, eq);
            const std::string valueText = word.substr(eq + 1);
            // Only variables go through ParseValue. Everything else stays a string, so `level=5`
            // gives the text "5" and not the number 5, and code that compares parameters has to
            // expect that.
            if (StartsWith(valueText, "$") || StartsWith(valueText, "-$")) {
                ValueParse parsed = ParseValue({valueText, false});
                if (!parsed.error.empty()) {
                    return parsed.error;
                }
                param.value = parsed.value;
            } else {
                param.value.kind = ScenarioValue::Kind::String;
                param.value.text = valueText;
            }
            out.push_back(std::move(param));
        }
        return {};
    }

    const std::vector<ScenarioWord>& words_;
};

// ---- commands ----

struct LineContext {
    std::vector<ScenarioWord> words;
    int line = 0;
    // ParseScenario turns this on after it has read the boot line and does not turn it off again
    // within the file; relaunch and kill leave it set.
    bool booted = false;
};

// When a command is allowed: before boot, after boot, or at either time. Read checks this against
// LineContext::booted.
enum class Phase { SetUp, Running, Any };

// Reads one line at a time and keeps nothing from one line to the next except a pointer that each
// call replaces, so one reader serves a whole file. Which lines came before is known only through
// the LineContext.
class CommandReader {
public:
    // Returns an error, or fills `out`.
    std::string Read(const LineContext& context, ScenarioCommand& out) {
        // Points into the caller's context, so it is good only during this call. The words must
        // not be empty, since the first is read below; ParseScenario skips blank lines before it
        // gets here.
        words_ = &context.words;
        out.line = context.line;
        out.source = Render(context.words);
        const std::string& head = context.words[0].text;
        if (context.words[0].quoted) {
            return "a line starts with a command, not a string";
        }
        const auto it = Table().find(head);
        if (it == Table().end()) {
            return "unknown command \"" + head + "\"";
        }
        const Entry& entry = it->second;
        // Tested ahead of the phase check, which would also refuse a second boot but with a
        // message that names no way to start again.
        if (head == "boot" && context.booted) {
            return "boot comes once; to start again use relaunch or kill";
        }
        // `clock` has one form for each side of boot, so its reader needs the context and its
        // table entry has no function. This return must stay ahead of the call through entry.read,
        // which would otherwise use a null pointer.
        if (head == "clock") {
            return ReadClock(context, out.command);
        }
        if (entry.phase == Phase::SetUp && context.booted) {
            return "\"" + head + "\" is a set-up command and must come before boot";
        }
        if (entry.phase == Phase::Running && !context.booted) {
            return "\"" + head + "\" needs a running application: put boot before it";
        }
        return (this->*(entry.read))(out.command);
    }

private:
    using Reader = std::string (CommandReader::*)(Command&);
    struct Entry {
        Phase phase;
        Reader read;
    };

    // The one list of commands, apart from repeat and end, which ParseScenario deals with before
    // it calls the reader. A new command needs a line here with its phase, a struct in the Command
    // variant and, if it takes game time, a case in Measure.
    static const std::map<std::string_view, Entry>& Table() {
        static const std::map<std::string_view, Entry> table = {
            {"seed", {Phase::SetUp, &CommandReader::ReadSeed}},
            {"screen", {Phase::SetUp, &CommandReader::ReadScreen}},
            {"language", {Phase::SetUp, &CommandReader::ReadLanguage}},
            {"platform", {Phase::SetUp, &CommandReader::ReadPlatform}},
            {"clock", {Phase::Any, nullptr}},
            {"store-int", {Phase::SetUp, &CommandReader::ReadStoreInt}},
            {"store-str", {Phase::SetUp, &CommandReader::ReadStoreString}},
            {"ads", {Phase::SetUp, &CommandReader::ReadAds}},
            {"scene-dir", {Phase::SetUp, &CommandReader::ReadSceneDir}},
            {"first-scene", {Phase::SetUp, &CommandReader::ReadFirstScene}},
            {"ready-class", {Phase::SetUp, &CommandReader::ReadReadyClass}},
            {"boot", {Phase::SetUp, &CommandReader::ReadBare<command::Boot>}},
            {"frames", {Phase::Running, &CommandReader::ReadFrames}},
            {"wait", {Phase::Running, &CommandReader::ReadWait}},
            {"until", {Phase::Running, &CommandReader::ReadUntil}},
            {"tap", {Phase::Running, &CommandReader::ReadTap}},
            {"press", {Phase::Running, &CommandReader::ReadPressRelease}},
            {"release", {Phase::Running, &CommandReader::ReadPressRelease}},
            {"back", {Phase::Running, &CommandReader::ReadBare<command::Back>}},
            {"focus", {Phase::Running, &CommandReader::ReadOnOff}},
            {"pause", {Phase::Running, &CommandReader::ReadOnOff}},
            {"relaunch", {Phase::Running, &CommandReader::ReadBare<command::Relaunch>}},
            {"kill", {Phase::Running, &CommandReader::ReadBare<command::Kill>}},
            {"start-stage", {Phase::Running, &CommandReader::ReadStartStage}},
            {"call", {Phase::Running, &CommandReader::ReadCall}},
            {"let", {Phase::Running, &CommandReader::ReadLet}},
            {"expect", {Phase::Running, &CommandReader::ReadExpect}},
            {"clear-events", {Phase::Running, &CommandReader::ReadBare<command::ClearEvents>}},
            {"dump", {Phase::Running, &CommandReader::ReadDump}},
            {"screenshot", {Phase::Running, &CommandReader::ReadScreenshot}},
            {"log", {Phase::Any, &CommandReader::ReadLog}},
        };
        return table;
    }

    const std::vector<ScenarioWord>& W() const { return *words_; }
    const std::string& Word(size_t i) const { return W()[i].text; }

    // `count` is the number of arguments without the command word, hence the plus one. Callers
    // return the message at once when it is not empty, so Word(1) and beyond are read only when
    // they exist.
    std::string Arity(size_t count, const std::string& usage) const {
        if (W().size() != count + 1) {
            return "usage: " + usage;
        }
        return {};
    }

    // A command without arguments.
    template <class T>
    std::string ReadBare(Command& out) {
        if (std::string e = Arity(0, Word(0)); !e.empty()) {
            return e;
        }
        out = T{};
        return {};
    }

    // A command whose one argument is a word kept as written.
    template <class T>
    std::string ReadWord(Command& out, const char* usage) {
        if (std::string e = Arity(1, usage); !e.empty()) {
            return e;
        }
        // This fills the first member of T, so T has to be a struct whose first member is the
        // string. The word may be quoted or not.
        out = T{Word(1)};
        return {};
    }

    std::string ReadSeed(Command& out) {
        if (std::string e = Arity(1, "seed N"); !e.empty()) {
            return e;
        }
        const std::optional<long long> seed = ParseInteger(Word(1));
        // The number is parsed as long long so that the full unsigned 32-bit range fits and both
        // ends can be tested before the cast. Otherwise -1 or 4294967296 would wrap round to
        // another seed.
        if (!seed || *seed < 0 || *seed > 4294967295LL) {
            return "the seed must be a whole number from 0 to 4294967295, got \"" + Word(1) + "\"";
        }
        out = command::Seed{static_cast<std::uint32_t>(*seed)};
        return {};
    }

    std::string ReadScreen(Command& out) {
        if (std::string e = Arity(2, "screen W H"); !e.empty()) {
            return e;
        }
        const std::optional<long long> w = ParseInteger(Word(1));
        const std::optional<long long> h = ParseInteger(Word(2));
        // Each side runs from 1 to 16384 pixels; the upper bound also keeps the casts to int
        // within range.
        if (!w || !h || *w <= 0 || *h <= 0 || *w > 16384 || *h > 16384) {
            return "the screen size must be two whole numbers of pixels, got \"" + Word(1) + " " +
                   Word(2) + "\"";
        }
        out = command::Screen{static_cast<int>(*w), static_cast<int>(*h)};
        return {};
    }

    std::string ReadLanguage(Command& out) {
        return ReadWord<command::Language>(out, "language NAME");
    }

    std::string ReadPlatform(Command& out) {
        if (W().size() != 2 || (Word(1) != "android" && Word(1) != "ios")) {
            return "usage: platform android or platform ios";
        }
        // value() throws when it is empty, so the words let through above must all be ones that
        // ParsePlatform knows. Adding a platform means changing both.
        out = command::SetPlatform{ParsePlatform(Word(1)).value()};
        return {};
    }

    std::string ReadClock(const LineContext& context, Command& out) {
        if (W().size() != 2) {
            return "usage: clock YYYY-MM-DDTHH:MM:SS before boot, clock +S or clock -S after";
        }
        const std::string& arg = Word(1);
        // The sign tells a move from a time of day. `clock +3600` moves a running clock one hour
        // on, and the phase is checked here by hand because Read passes over its own check for
        // this command.
        if (StartsWith(arg, "+") || StartsWith(arg, "-")) {
            if (!context.booted) {
                return "clock " + arg + " moves a running clock: before boot, set it with " +
                       "clock YYYY-MM-DDTHH:MM:SS";
            }
            const std::optional<long long> seconds = ParseInteger(arg);
            // The limit holds in both directions. A number too large for long long has already
            // been refused by ParseInteger.
            if (!seconds || *seconds < -kMaxClockMove || *seconds > kMaxClockMove) {
                return "clock needs +S or -S in whole seconds, at most " +
                       std::to_string(kMaxClockMove) + ", got \"" + arg + "\"";
            }
            out = command::MoveClock{*seconds};
            return {};
        }
        if (context.booted) {
            return "after boot the clock moves with clock +S or clock -S";
        }
        const std::optional<LocalTime> time = ParseIsoTime(arg);
        if (!time) {
            return "the clock must be YYYY-MM-DDTHH:MM:SS, got \"" + arg + "\"";
        }
        out = command::SetClock{*time};
        return {};
    }

    std::string ReadStoreInt(Command& out) {
        if (std::string e = Arity(2, "store-int KEY N"); !e.empty()) {
            return e;
        }
        const std::optional<long long> value = ParseInteger(Word(2));
        // Tested in long long before the cast, so 2147483648 is refused instead of turning
        // negative.
        if (!value || *value < std::numeric_limits<int>::min() ||
            *value > std::numeric_limits<int>::max()) {
            return "store-int needs a whole number, got \"" + Word(2) + "\"";
        }
        out = command::StoreInt{Word(1), static_cast<int>(*value)};
        return {};
    }

    std::string ReadStoreString(Command& out) {
        if (std::string e = Arity(2, "store-str KEY \"TEXT\""); !e.empty()) {
            return e;
        }
        out = command::StoreString{Word(1), Word(2)};
        return {};
    }

    std::string ReadAds(Command& out) {
        static const char* const kUsage =
            "usage: ads first fill|nofill, or ads second finished|skipped|failed|notready";
        if (W().size() != 3) {
            return kUsage;
        }
        if (Word(1) == "first") {
            // A word that is not a known behaviour leaves the branch without returning and reaches
            // the usage line at the end, as does an unknown word after `ads`.
            if (const std::optional<FirstAdsBehaviour> first = ParseFirstAdsBehaviour(Word(2))) {
                out = command::AdsFirst{*first};
                return {};
            }
        } else if (Word(1) == "second") {
            if (const std::optional<SecondAdsBehaviour> second = ParseSecondAdsBehaviour(Word(2))) {
                out = command::AdsSecond{*second};
                return {};
            }
        }
        return kUsage;
    }

    std::string ReadSceneDir(Command& out) {
        return ReadWord<command::SceneDir>(out, "scene-dir PATH");
    }
    std::string ReadFirstScene(Command& out) {
        return ReadWord<command::FirstScene>(out, "first-scene NAME");
    }
    std::string ReadReadyClass(Command& out) {
        return ReadWord<command::ReadyClass>(out, "ready-class CLASS");
    }

    // A count of frames or seconds: a number from 0 to `max` (whole, if asked), or a $NAME.
    std::string ReadAmount(const char* usage, bool whole, double max, ScenarioValue& out) const {
        if (std::string e = Arity(1, usage); !e.empty()) {
            return e;
        }
        ValueParse value = ParseValue(W()[1]);
        const bool numeric =
            value.error.empty() && (value.value.kind == ScenarioValue::Kind::Number ||
                                    value.value.kind == ScenarioValue::Kind::Variable);
        // A variable is let through unchecked, as its amount is not known yet. For whole amounts
        // the word itself is parsed again as an integer, so `frames 1.5` and `frames 1e3` are
        // refused while `wait 1.5` is accepted.
        if (!numeric || (value.value.kind == ScenarioValue::Kind::Number &&
                         (value.value.number < 0 || value.value.number > max ||
                          (whole && !ParseInteger(Word(1)))))) {
            return std::string("usage: ") + usage + " (a number from 0 to " + FormatWhole(max) +
                   " or a $NAME)";
        }
        out = value.value;
        return {};
    }

    std::string ReadFrames(Command& out) {
        // emplace turns `out` into a Frames command and returns it, so ReadAmount writes straight
        // into `count`. If it fails, the half-made command is dropped along with the error.
        return ReadAmount("frames N", true, static_cast<double>(kMaxScenarioFrames),
                          out.emplace<command::Frames>().count);
    }
    std::string ReadWait(Command& out) {
        return ReadAmount("wait S", false, kMaxScenarioSeconds,
                          out.emplace<command::Wait>().seconds);
    }

    std::string ReadUntil(Command& out) {
        size_t end = W().size();
        auto& until = out.emplace<command::Until>();
        // The limit is looked for at the end of the line, since the condition has no fixed length.
        // In `until active path:A within 5` there are five words; the last two are cut off, `end`
        // becomes 3 and the condition is words 1 and 2. Without this part `within` keeps its
        // default of 30 seconds.
        if (end >= 3 && Word(end - 2) == "within" && !W()[end - 2].quoted) {
            const std::optional<double> seconds = ParseNumber(Word(end - 1));
            if (!seconds || *seconds < 0 || *seconds > kMaxScenarioSeconds) {
                return "within needs a number of seconds from 0 to " +
                       FormatWhole(kMaxScenarioSeconds) + ", got \"" + Word(end - 1) + "\"";
            }
            until.within = *seconds;
            end -= 2;
        }
        // ParseCondition starts at the first word it is given, so the command word and the
        // `within` part are left out of this copy. `until within 5` leaves nothing, which is
        // reported as a missing condition.
        const std::vector<ScenarioWord> words(W().begin() + 1,
                                              W().begin() + static_cast<long>(end));
        ConditionParse condition = ParseCondition(words);
        if (!condition.error.empty()) {
            return condition.error;
        }
        until.condition = std::move(condition.condition);
        return {};
    }

    std::string ReadSelectorAt(size_t at, Selector& out) const {
        SelectorParse parsed = ParseSelector(Word(at));
        if (!parsed.error.empty()) {
            return parsed.error;
        }
        out = std::move(parsed.selector);
        return {};
    }

    std::string ReadTap(Command& out) {
        if (std::string e = Arity(1, "tap SELECTOR"); !e.empty()) {
            return e;
        }
        return ReadSelectorAt(1, out.emplace<command::Tap>().object);
    }

    std::string ReadPressRelease(Command& out) {
        // The table sends both press and release here, so the command word decides which struct is
        // made. The number of words then separates an object (2) from a point (3).
        const bool press = Word(0) == "press";
        if (W().size() == 2) {
            return press ? ReadSelectorAt(1, out.emplace<command::PressObject>().object)
                         : ReadSelectorAt(1, out.emplace<command::ReleaseObject>().object);
        }
        if (W().size() == 3) {
            ValueParse x = ParseValue(W()[1]);
            ValueParse y = ParseValue(W()[2]);
            // fabs makes the limit hold on both sides of the origin. Strings and true or false
            // parse without error, so the kind has to be tested as well.
            const auto pixels = [](const ValueParse& v) {
                return v.error.empty() && (v.value.kind == ScenarioValue::Kind::Variable ||
                                           (v.value.kind == ScenarioValue::Kind::Number &&
                                            std::fabs(v.value.number) <= kMaxScenarioPixels));
            };
            if (!pixels(x) || !pixels(y)) {
                return Word(0) + " X Y needs two numbers of pixels (from -" +
                       FormatWhole(kMaxScenarioPixels) + " to " + FormatWhole(kMaxScenarioPixels) +
                       ") or $NAMEs";
            }
            if (press) {
                out = command::PressAt{std::move(x.value), std::move(y.value)};
            } else {
                out = command::ReleaseAt{std::move(x.value), std::move(y.value)};
            }
            return {};
        }
        return "usage: " + Word(0) + " SELECTOR or " + Word(0) + " X Y";
    }

    std::string ReadOnOff(Command& out) {
        if (W().size() != 2 || (Word(1) != "on" && Word(1) != "off")) {
            return "usage: " + Word(0) + " on or " + Word(0) + " off";
        }
        const bool on = Word(1) == "on";
        if (Word(0) == "focus") {
            out = command::Focus{on};
        } else {
            out = command::Pause{on};
        }
        return {};
    }

    std::string ReadStartStage(Command& out) {
        if (W().size() != 3 || (Word(2) != "home" && Word(2) != "battle")) {
            return "usage: start-stage STAGE home or start-stage STAGE battle";
        }
        out = command::StartStage{Word(1), Word(2)};
        return {};
    }

    std::string ReadCall(Command& out) {
        if (W().size() != 2 && W().size() != 3) {
            return "usage: call Class.Operation [ARG]";
        }
        const std::string& target = Word(1);
        const size_t dot = target.find('.');
        // Refuses a target without a dot and one where either side of the first dot is empty, such
        // as ".Run" or "Game.".
        if (dot == std::string::npos || dot == 0 || dot + 1 == target.size()) {
            return "call needs Class.Operation, got \"" + target + "\"";
        }
        auto& call = out.emplace<command::Call>();
        call.className = target.substr(0, dot);
        call.operation = target.substr(dot + 1);
        // Without an argument, `argument` keeps its first alternative, monostate, which stands for
        // no argument.
        if (W().size() == 2) {
            return {};
        }
        return ReadCallArgument(W()[2], call.argument);
    }

    static std::string ReadCallArgument(const ScenarioWord& word, CallArgument& out) {
        // Quotes are tested first, so "tag:ENEMY" in quotes is passed as text, while the same word
        // without quotes becomes a selector.
        if (word.quoted) {
            out.emplace<std::string>(word.text);
            return {};
        }
        if (LooksLikeSelector(word.text)) {
            SelectorParse parsed = ParseSelector(word.text);
            if (!parsed.error.empty()) {
                return parsed.error;
            }
            out.emplace<Selector>(std::move(parsed.selector));
            return {};
        }
        ValueParse value = ParseValue(word);
        // ParseValue also accepts true and false, which have no place among the call arguments, so
        // the kind is checked along with the error.
        if (!value.error.empty() || (value.value.kind != ScenarioValue::Kind::Number &&
                                     value.value.kind != ScenarioValue::Kind::Variable)) {
            return "a call argument is a number, a \"string\" or a selector, got \"" + word.text +
                   "\"";
        }
        if (value.value.kind == ScenarioValue::Kind::Number &&
            std::fabs(value.value.number) > kMaxCallNumber) {
            return "a call's number is from -" + FormatWhole(kMaxCallNumber) + " to " +
                   FormatWhole(kMaxCallNumber) + ", got \"" + word.text + "\"";
        }
        out.emplace<ScenarioValue>(std::move(value.value));
        return {};
    }

    std::string ReadLet(Command& out) {
        static const char* const kUsage =
            "usage: let NAME SELECTOR PROPERTY or let NAME field Class.member";
        if (W().size() != 4) {
            return kUsage;
        }
        // Checked with the same rule as ParseValue uses for $NAME; a name taken here but refused
        // there could never be used.
        if (!IsIdentifier(Word(1))) {
            return "a variable name is letters, digits, _ and -, got \"" + Word(1) + "\"";
        }
        // Both forms have four words and differ in the third. A selector written
        // `field:Class.member` is another word than the bare `field`, so the two do not collide.
        if (Word(2) == "field") {
            FieldPathParse path = ParseFieldPath(Word(3));
            if (!path.error.empty()) {
                return path.error;
            }
            out = command::LetField{Word(1), std::move(path.path)};
            return {};
        }
        auto& let = out.emplace<command::LetProperty>();
        let.name = Word(1);
        if (std::string e = ReadSelectorAt(2, let.object); !e.empty()) {
            return e;
        }
        const std::optional<ObjectProperty> property = ParseObjectProperty(Word(3));
        if (!property) {
            return "unknown property \"" + Word(3) + "\"";
        }
        let.property = *property;
        return {};
    }

    std::string ReadExpect(Command& out) {
        const std::vector<ScenarioWord> words(W().begin() + 1, W().end());
        ConditionParse condition = ParseCondition(words);
        if (!condition.error.empty()) {
            return condition.error;
        }
        out = command::Expect{std::move(condition.condition)};
        return {};
    }

    std::string ReadDump(Command& out) {
        static const char* const kUsage =
            "usage: dump store, dump events, dump tree [SELECTOR] or dump fields Class";
        if (W().size() < 2) {
            return kUsage;
        }
        const std::string& what = Word(1);
        if (what == "store" && W().size() == 2) {
            out = command::DumpStore{};
            return {};
        }
        if (what == "events" && W().size() == 2) {
            out = command::DumpEvents{};
            return {};
        }
        if (what == "tree" && W().size() <= 3) {
            // Without a selector `root` stays empty, which means every loaded scene. Otherwise
            // root.emplace() makes the Selector inside the optional so that it can be filled in
            // place.
            auto& tree = out.emplace<command::DumpTree>();
            if (W().size() == 2) {
                return {};
            }
            return ReadSelectorAt(2, tree.root.emplace());
        }
        if (what == "fields" && W().size() == 3) {
            out = command::DumpFields{Word(2)};
            return {};
        }
        return kUsage;
    }

    std::string ReadScreenshot(Command& out) {
        if (std::string e = Arity(1, "screenshot FILE.png"); !e.empty()) {
            return e;
        }
        const std::string& file = Word(1);
        // Five characters are the shortest name with something before ".png". The size test also
        // has to come first because size() - 4 would wrap round for a shorter name.
        if (file.size() < 5 || file.substr(file.size() - 4) != ".png") {
            return "a screenshot is written to a .png file, got \"" + file + "\"";
        }
        out = command::Screenshot{file};
        return {};
    }

    std::string ReadLog(Command& out) { return ReadWord<command::Log>(out, "log \"TEXT\""); }

    const std::vector<ScenarioWord>* words_ = nullptr;
};

// The most frames and commands that running a command can take; both stop growing past the
// file's limits, so that no product of repeats overflows.
struct Workload {
    long long frames = 0;
    long long steps = 0;

    // The sum is held at one more than the limit, not at the limit, so that a total that was cut
    // still compares as greater in ParseScenario, while a file that just meets the limit passes.
    void Add(const Workload& other) {
        frames = std::min(frames + other.frames, kMaxScenarioFrames + 1);
        steps = std::min(steps + other.steps, kMaxScenarioSteps + 1);
    }
    // The count must not be negative, which ParseScenario makes sure of for repeat. A count of 0
    // brings both numbers to 0.
    void Times(long long count) {
        frames = Product(frames, count, kMaxScenarioFrames + 1);
        steps = Product(steps, count, kMaxScenarioSteps + 1);
    }

private:
    // Dividing first avoids a product that overflows, and the test for 0 avoids dividing by it.
    // With 600 frames and a cap of 5184001, cap / a is 8640: 8640 repetitions give 5184000, which
    // is allowed, and 8641 give the cap.
    static long long Product(long long a, long long b, long long cap) {
        return a != 0 && b > cap / a ? cap : std::min(a * b, cap);
    }
};

// Frames that boot, relaunch and kill wait at most for the first frame of the game.
constexpr long long kBootFrames = 10 * 60;

// The amount is rounded to the nearest frame: `wait 0.5` at 60 frames a second is 30. ReadAmount
// has already bounded the number, so the product fits easily.
long long FramesOf(const ScenarioValue& amount, double framesPerUnit) {
    // A $NAME's amount is known only when it runs, and is checked then.
    return amount.kind == ScenarioValue::Kind::Number ? std::llround(amount.number * framesPerUnit)
                                                      : 0;
}

// Gives the upper bound for one command including everything inside it. Each command counts as one
// step, and those without a branch below count no frames. The recursion goes no deeper than the
// nesting limit that ParseScenario sets on repeat.
Workload Measure(const ScenarioCommand& line) {
    Workload load;
    load.steps = 1;
    std::visit(
        [&load](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, command::Frames>) {
                load.frames = FramesOf(c.count, 1.0);
            } else if constexpr (std::is_same_v<T, command::Wait>) {
                load.frames = FramesOf(c.seconds, 60.0);
            } else if constexpr (std::is_same_v<T, command::Until>) {
                // An `until` may end early, but the bound has to assume that it waits its full
                // time: the default of 30 seconds counts as 1800 frames.
                load.frames = std::llround(c.within * 60.0);
            } else if constexpr (std::is_same_v<T, command::Tap>) {
                load.frames = 2;
            } else if constexpr (std::is_same_v<T, command::PressObject> ||
                                 std::is_same_v<T, command::ReleaseObject> ||
                                 std::is_same_v<T, command::PressAt> ||
                                 std::is_same_v<T, command::ReleaseAt> ||
                                 std::is_same_v<T, command::Back> ||
                                 std::is_same_v<T, command::Focus> ||
                                 std::is_same_v<T, command::Pause>) {
                load.frames = 1;
            } else if constexpr (std::is_same_v<T, command::Boot> ||
                                 std::is_same_v<T, command::Relaunch> ||
                                 std::is_same_v<T, command::Kill>) {
                load.frames = kBootFrames;
            } else if constexpr (std::is_same_v<T, command::Repeat>) {
                // The body is summed once and then multiplied, so a large count costs no time
                // here. `repeat 3` around `tap` and `wait 1` has a body of 62 frames and 2 steps,
                // giving 186 frames and 6 steps, plus 1 step for the repeat itself.
                Workload body;
                for (const ScenarioCommand& inner : c.body) {
                    body.Add(Measure(inner));
                }
                body.Times(c.count);
                load.Add(body);
            }
        },
        line.command);
    return load;
}

}  // namespace

// Quoted and unquoted pieces that touch form one word, so `name="two words"` is the single word
// `name=two words`. On an error the words read so far stay in the result, and callers look at the
// error first.
SplitLine SplitScenarioLine(std::string_view line) {
    SplitLine out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) {
            ++i;
        }
        // The # is tested only where a word begins, so selectors such as tag:ENEMY#2 and
        // path:Root/#0 keep theirs.
        if (i >= line.size() || line[i] == '#') {
            break;
        }
        ScenarioWord word;
        // Together with closedAtEnd this decides `quoted`. `"a"b` starts with a quote but ends
        // outside one, and `a"b"` ends in one but does not start with it, so neither counts as
        // quoted.
        const bool startsQuoted = line[i] == '"';
        bool closedAtEnd = false;
        while (i < line.size() && !IsSpace(line[i])) {
            if (line[i] != '"') {
                word.text += line[i++];
                closedAtEnd = false;
                continue;
            }
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i];
                // A backslash escapes only a quote or another backslash. Before any other
                // character it is kept as it stands, so "a\b" is three characters long.
                if (c == '\\' && i + 1 < line.size() &&
                    (line[i + 1] == '"' || line[i + 1] == '\\')) {
                    word.text += line[i + 1];
                    i += 2;
                } else if (c == '"') {
                    ++i;
                    closed = true;
                    break;
                } else {
                    word.text += c;
                    ++i;
                }
            }
            // The inner loop ran to the end of the line, so the quote was never closed; a string
            // cannot go on into the next line.
            if (!closed) {
                out.error = "a quoted word has no closing \"";
                return out;
            }
            closedAtEnd = true;
        }
        word.quoted = startsQuoted && closedAtEnd;
        // An empty pair of quotes arrives here too and is kept as a word with no text, so
        // `store-str KEY ""` still has its two arguments.
        out.words.push_back(std::move(word));
    }
    return out;
}

std::optional<CompareOp> ParseCompareOp(std::string_view word) {
    static const std::map<std::string_view, CompareOp> ops = {
        {"==", CompareOp::Equal},     {"!=", CompareOp::NotEqual}, {"<", CompareOp::Less},
        {"<=", CompareOp::LessEqual}, {">", CompareOp::Greater},   {">=", CompareOp::GreaterEqual}};
    const auto it = ops.find(word);
    if (it == ops.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string_view CompareOpText(CompareOp op) {
    switch (op) {
        case CompareOp::Equal:
            return "==";
        case CompareOp::NotEqual:
            return "!=";
        case CompareOp::Less:
            return "<";
        case CompareOp::LessEqual:
            return "<=";
        case CompareOp::Greater:
            return ">";
        case CompareOp::GreaterEqual:
            return ">=";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new operator is not handled.
    return "?";
}

std::optional<ObjectProperty> ParseObjectProperty(std::string_view word) {
    const auto it = PropertyNames().find(word);
    if (it == PropertyNames().end()) {
        return std::nullopt;
    }
    return it->second;
}

// Reads in a fixed order: quoted string, tolerance, then true or false, a variable, and last a
// number. The tolerance is taken off before the rest, so it works for `$X±0.5` as well as for
// `3.5±0.01`. Without one the default in ScenarioValue stays. When `error` is set the value may be
// half filled.
ValueParse ParseValue(const ScenarioWord& word, const ScenarioWord* toleranceWord) {
    ValueParse out;
    ScenarioValue& v = out.value;
    if (word.quoted) {
        if (toleranceWord != nullptr) {
            out.error = "a tolerance goes with a number, not a string";
            return out;
        }
        v.kind = ScenarioValue::Kind::String;
        v.text = word.text;
        return out;
    }
    auto [valueText, toleranceText] = SplitTolerance(word.text);
    if (toleranceWord != nullptr) {
        // A tolerance may be attached or stand apart but not both, so `3±1 ±2` is refused, as is a
        // third word that is no tolerance at all.
        if (toleranceText || !IsToleranceWord(*toleranceWord)) {
            out.error = "unexpected \"" + toleranceWord->text + "\" after the value";
            return out;
        }
        toleranceText = SplitTolerance(toleranceWord->text).tolerance;
    }
    if (toleranceText) {
        const std::optional<double> tolerance = ParseNumber(*toleranceText);
        if (!tolerance || *tolerance < 0) {
            out.error = "the tolerance must be a number of 0 or more, got \"" +
                        std::string(*toleranceText) + "\"";
            return out;
        }
        v.tolerance = *tolerance;
    }
    // This is what a word such as "±1" or "+-5" comes to: the mark is at its start and nothing is
    // left for the value.
    if (valueText.empty()) {
        out.error = "a value is missing before the tolerance in \"" + word.text + "\"";
        return out;
    }
    if (valueText == "true" || valueText == "false") {
        v.kind = ScenarioValue::Kind::Bool;
        v.boolean = valueText == "true";
        // The number is set along with the truth value, so true can also be read as 1 and false as
        // 0.
        v.number = v.boolean ? 1.0 : 0.0;
        return out;
    }
    if (StartsWith(valueText, "$") || StartsWith(valueText, "-$")) {
        v.kind = ScenarioValue::Kind::Variable;
        v.negated = valueText[0] == '-';
        // Skips "-$" or "$", so the stored name has neither sign nor dollar, and the minus lives
        // on in `negated`. A bare "$" leaves an empty name, which IsIdentifier refuses.
        v.text = std::string(valueText.substr(v.negated ? 2 : 1));
        if (!IsIdentifier(v.text)) {
            out.error = "\"" + std::string(valueText) + "\" is not a $NAME";
        }
        return out;
    }
    const std::optional<double> number = ParseNumber(valueText);
    if (!number) {
        out.error = "\"" + word.text +
                    "\" is not a value (a number, true, false, $NAME or a \"quoted\" string)";
        return out;
    }
    v.kind = ScenarioValue::Kind::Number;
    v.number = *number;
    return out;
}

// Tests the prefix alone; the rest may still be faulty, and ParseSelector reports that. The
// prefixes repeat those in ParseSelector and have to be changed together, or ReadCallArgument
// would treat a new kind of selector as a plain value.
bool LooksLikeSelector(std::string_view text) {
    for (const std::string_view prefix : {"path:", "tag:", "name:", "field:", "object:"}) {
        if (StartsWith(text, prefix)) {
            return true;
        }
    }
    return false;
}

// Reads the prefix, then the base up to the first slash, then the steps.
// `tag:ENEMY#2/Body//Icon/#0` gives the tag ENEMY with tagIndex 2, followed by a Child step Body,
// a Descendant step Icon and an Index step 0.
SelectorParse ParseSelector(std::string_view text) {
    SelectorParse out;
    Selector& s = out.selector;
    s.text = std::string(text);
    static const std::pair<std::string_view, Selector::Kind> kPrefixes[] = {
        {"path:", Selector::Kind::Path},
        {"tag:", Selector::Kind::Tag},
        {"name:", Selector::Kind::Name},
        {"field:", Selector::Kind::Field},
        {"object:", Selector::Kind::Object}};
    std::string_view rest;
    bool matched = false;
    for (const auto& [prefix, kind] : kPrefixes) {
        if (StartsWith(text, prefix)) {
            s.kind = kind;
            rest = text.substr(prefix.size());
            matched = true;
            break;
        }
    }
    if (!matched) {
        out.error = "\"" + std::string(text) +
                    "\" is not a selector (path:, tag:, name:, field: or object:)";
        return out;
    }
    const size_t slash = rest.find('/');
    // When there is no slash, `slash` is npos and substr takes the whole rest, leaving no steps.
    const std::string_view base = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (base.empty()) {
        out.error = "selector \"" + s.text + "\" names nothing";
        return out;
    }
    s.base = std::string(base);
    if (s.kind == Selector::Kind::Tag) {
        // Searches from the end, so only the last # separates the number and a tag may contain
        // others: `tag:A#B#1` is the tag A#B with index 1. Without a # the index stays 0.
        const size_t hash = base.rfind('#');
        if (hash != std::string_view::npos) {
            const std::optional<int> index = ParseIndex(base.substr(hash + 1), kMaxIndex);
            // The hash at position 0 would leave an empty tag. A # that is not followed by a
            // number is an error, not part of the tag.
            if (!index || hash == 0) {
                out.error = "selector \"" + s.text + "\": tag:TAG#K needs a number K from 0 to " +
                            std::to_string(kMaxIndex);
                return out;
            }
            s.base = std::string(base.substr(0, hash));
            s.tagIndex = *index;
        }
    }
    if (s.kind == Selector::Kind::Field) {
        FieldPathParse field = ParseFieldPath(base);
        if (!field.error.empty()) {
            out.error = field.error;
            return out;
        }
        s.field = std::move(field.path);
    }
    // `rest` begins with a slash at the top of each round, because the base and each part are cut
    // just before one. Every round removes at least that slash, so the loop ends.
    while (!rest.empty()) {
        SelectorStep step;
        if (StartsWith(rest, "//")) {
            step.kind = SelectorStep::Kind::Descendant;
            rest = rest.substr(2);
        } else if (StartsWith(rest, "/#")) {
            step.kind = SelectorStep::Kind::Index;
            rest = rest.substr(2);
        } else {
            rest = rest.substr(1);
        }
        const size_t next = rest.find('/');
        const std::string_view part = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
        // Catches a slash at the end of the selector and a run of three slashes, both of which
        // leave no name between the separators.
        if (part.empty()) {
            out.error = "selector \"" + s.text + "\" has an empty name after /";
            return out;
        }
        if (step.kind == SelectorStep::Kind::Index) {
            const std::optional<int> index = ParseIndex(part, kMaxIndex);
            if (!index) {
                out.error = "selector \"" + s.text + "\": /#N needs a number N from 0 to " +
                            std::to_string(kMaxIndex);
                return out;
            }
            step.index = *index;
        } else {
            step.name = std::string(part);
        }
        s.steps.push_back(std::move(step));
    }
    return out;
}

// Reads the class up to the first dot, the member up to the next dot or bracket, then any number
// of accesses. `Player.items[2].count` gives class Player, member items, a Subscript "2" and a
// Count.
FieldPathParse ParseFieldPath(std::string_view text) {
    FieldPathParse out;
    FieldPath& p = out.path;
    p.text = std::string(text);
    // Returns a copy of `out` with the error set, so each failing check can return in one line.
    // The path inside may be half filled.
    const auto fail = [&](const std::string& why) {
        out.error = "field \"" + p.text + "\": " + why;
        return out;
    };
    const size_t dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0) {
        return fail("write it Class.member");
    }
    p.className = std::string(text.substr(0, dot));
    if (!IsCodeName(p.className)) {
        return fail("\"" + p.className + "\" is not a class name");
    }
    size_t i = dot + 1;
    // npos is the largest size_t, so min picks whichever mark comes first and yields npos only
    // when neither is there. The same trick finds the end of a .count or .x part below.
    const size_t memberEnd = std::min(text.find('.', i), text.find('[', i));
    p.member = std::string(
        text.substr(i, memberEnd == std::string_view::npos ? text.npos : memberEnd - i));
    if (p.member.empty()) {
        return fail("the member name is missing");
    }
    if (!IsCodeName(p.member)) {
        return fail("\"" + p.member + "\" is not a member name");
    }
    i = memberEnd == std::string_view::npos ? text.size() : memberEnd;
    while (i < text.size()) {
        FieldAccess access;
        if (text[i] == '[') {
            const size_t close = text.find(']', i);
            // The subscript runs to the first closing bracket and may hold dots, as in `[a.b]`; it
            // may not be empty. It is kept as text because only the field's own type can tell an
            // index from a key.
            if (close == std::string_view::npos || close == i + 1) {
                return fail("[ needs an index or a key and a closing ]");
            }
            access.kind = FieldAccess::Kind::Subscript;
            access.subscript = std::string(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (text[i] == '.') {
            const size_t end = std::min(text.find('.', i + 1), text.find('[', i + 1));
            const std::string_view word =
                text.substr(i + 1, end == std::string_view::npos ? text.npos : end - i - 1);
            static const std::map<std::string_view, FieldAccess::Kind> kinds = {
                {"count", FieldAccess::Kind::Count},
                {"x", FieldAccess::Kind::X},
                {"y", FieldAccess::Kind::Y},
                {"z", FieldAccess::Kind::Z}};
            const auto it = kinds.find(word);
            if (it == kinds.end()) {
                return fail("unknown part \"." + std::string(word) +
                            "\" (use .count, .x, .y, .z or [i])");
            }
            access.kind = it->second;
            i = end == std::string_view::npos ? text.size() : end;
        } else {
            // Reached when something follows a closing bracket directly, such as the x in
            // `items[2]x`.
            return fail("unexpected \"" + std::string(1, text[i]) + "\"");
        }
        p.accesses.push_back(std::move(access));
    }
    return out;
}

ConditionParse ParseCondition(const std::vector<ScenarioWord>& words) {
    return ConditionReader(words).Read();
}

// Stops at the first error and then returns no commands at all. The limits on the whole file are
// checked last, when every repeat is complete.
ParsedScenario ParseScenario(std::string_view text) {
    ParsedScenario result;
    // An open repeat: the list that the repeat command stands in, which becomes current again at
    // `end`, and the line to blame if no `end` comes.
    struct Open {
        std::vector<ScenarioCommand>* body;
        int line;
    };
    std::vector<Open> open;
    std::vector<ScenarioCommand>* current = &result.commands;
    std::vector<std::string_view> lines;
    // Drops the commands read so far, so a failed result cannot be run in part. This leaves
    // `current` and the pointers in `open` without a target, so every caller returns at once.
    const auto fail = [&](int line, std::string why) {
        result.commands.clear();
        result.errorLine = line;
        result.error = std::move(why);
        std::string_view written = lines[static_cast<size_t>(line - 1)];
        while (!written.empty() && IsSpace(written.back())) {
            written.remove_suffix(1);
        }
        while (!written.empty() && IsSpace(written.front())) {
            written.remove_prefix(1);
        }
        result.errorText = std::string(written);
        return result;
    };
    LineContext context;
    CommandReader reader;
    size_t start = 0;
    int lineNumber = 0;
    // The bound is <= because `start` equals the size after a final \n, which gives one last empty
    // line. After the line without a \n, `start` is set one past the size to end the loop.
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        const std::string_view line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        start = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNumber;
        // Must come before anything that can fail on this line, since `fail` looks the text up by
        // line number in this list.
        lines.push_back(line);
        SplitLine split = SplitScenarioLine(line);
        if (!split.error.empty()) {
            return fail(lineNumber, split.error);
        }
        if (split.words.empty()) {
            continue;
        }
        const std::string& head = split.words[0].text;
        if (head == "repeat" && !split.words[0].quoted) {
            // A count of 0 is allowed, and the body is still read and checked. A wrong number of
            // words gives nothing here and so the same usage message as a bad number.
            const std::optional<long long> count =
                split.words.size() == 2 ? ParseInteger(split.words[1].text) : std::nullopt;
            if (!count || *count < 0 || *count > kMaxScenarioSteps) {
                return fail(lineNumber, "usage: repeat N (a whole number from 0 to " +
                                            std::to_string(kMaxScenarioSteps) + "), then end");
            }
            // `open` holds the blocks around this one, so 64 can be open and the next is refused.
            // This also bounds the recursion in Measure.
            if (open.size() >= static_cast<size_t>(kMaxScenarioNesting)) {
                return fail(lineNumber, "repeat blocks can be nested at most " +
                                            std::to_string(kMaxScenarioNesting) + " deep");
            }
            ScenarioCommand repeat;
            repeat.command = command::Repeat{*count, {}};
            repeat.line = lineNumber;
            repeat.source = Render(split.words);
            current->push_back(std::move(repeat));
            open.push_back({current, lineNumber});
            // Taken only after the push, as the push may move the elements of the list. The
            // pointer then stays good while the block is open, because new commands go into the
            // body and not into the lists around it.
            current = &std::get<command::Repeat>(current->back().command).body;
            continue;
        }
        if (head == "end" && !split.words[0].quoted) {
            if (open.empty()) {
                return fail(lineNumber, "end without repeat");
            }
            if (split.words.size() != 1) {
                return fail(lineNumber, "usage: end");
            }
            current = open.back().body;
            open.pop_back();
            continue;
        }
        // With boot kept out of every block, it runs at most once and the order of lines matches
        // the order of running. That is what lets a single `booted` flag judge all later lines,
        // including those inside blocks.
        if (head == "boot" && !open.empty()) {
            return fail(lineNumber, "boot cannot be repeated; use relaunch");
        }
        context.words = std::move(split.words);
        context.line = lineNumber;
        ScenarioCommand command;
        if (std::string error = reader.Read(context, command); !error.empty()) {
            return fail(lineNumber, error);
        }
        // Set only after the reader has accepted the line, so boot itself is still judged as a
        // set-up command.
        if (std::holds_alternative<command::Boot>(command.command)) {
            context.booted = true;
        }
        current->push_back(std::move(command));
    }
    if (!open.empty()) {
        return fail(open.back().line, "repeat without end");
    }
    Workload total;
    // Only the outer commands are walked here, since Measure goes into the blocks itself. If the
    // limit is passed inside a block, the error therefore points to the line of the outermost
    // repeat.
    for (const ScenarioCommand& command : result.commands) {
        total.Add(Measure(command));
        if (total.frames > kMaxScenarioFrames) {
            return fail(command.line, "the file could run more than 24 hours of game time (" +
                                          std::to_string(kMaxScenarioFrames) +
                                          " frames), counting repeats and the longest waits");
        }
        if (total.steps > kMaxScenarioSteps) {
            return fail(command.line, "the file could run more than " +
                                          std::to_string(kMaxScenarioSteps) +
                                          " commands, counting repeats");
        }
    }
    return result;
}

// The reverse of what SplitScenarioLine does with a quoted word: `say "hi"` becomes `"say
// \"hi\""`. Backslashes need escaping too, or a text that ends in one would turn the closing quote
// into part of the word.
std::string QuoteScenarioWord(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

}  // namespace cc
