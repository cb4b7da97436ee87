#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/scenario.hpp"

namespace cc {
namespace {

// Two commands on two lines. Changing their number shifts the command indices and line numbers
// expected by the tests that use ParseAfterBoot.
constexpr const char* kBoot = "scene-dir s\nboot\n";

// The alternative a variant holds, failing the test (and reading as empty) when it holds another.
template <class T, class Variant>
const T& As(const Variant& variant) {
    // The function returns a reference, so the fallback needs static storage. It also means that T
    // must be default constructible.
    static const T none{};
    const T* held = std::get_if<T>(&variant);
    if (held == nullptr) {
        // This failure is not fatal, so the caller continues with the empty value. Callers that
        // follow a pointer or index into the result therefore assert on it first.
        ADD_FAILURE() << "holds alternative " << variant.index();
        return none;
    }
    return *held;
}

// Unwraps a command so that tests can name the expected type directly. Being more specialised than
// the general template, this overload is chosen for a ScenarioCommand, and it then calls the
// general one on the variant inside.
template <class T>
const T& As(const ScenarioCommand& c) {
    return As<T>(c.command);
}

template <class T>
const T& As(const Condition& c) {
    return As<T>(c.predicate);
}

// Finds the variant index of a type by constructing that alternative, so the expected list names
// types and stays right if the alternatives are reordered.
template <class T>
size_t KindOf() {
    return Command(std::in_place_type<T>).index();
}

ParsedScenario ParseAfterBoot(const std::string& lines) {
    return ParseScenario(kBoot + lines);
}

// One line and the words it should split into. With error set, the words are not compared, so
// those rows leave them empty.
struct SplitCase {
    std::string line;
    std::vector<std::pair<std::string, bool>> words;  // text, quoted
    bool error = false;
};

TEST(ScenarioWords, SplitsQuotesEscapesAndComments) {
    // The rows fix the less obvious rules. A # opens a comment only where a word would start, so
    // tag:Cat#1 stays whole. A backslash escapes a quote or another backslash and is otherwise
    // kept, as in C:\dir. Quotes inside a word join its parts, so name="a b" becomes one word that
    // does not count as quoted. In the last row the final quote is escaped, which leaves the
    // string open.
    const std::vector<SplitCase> cases = {
        {"tap path:A/B", {{"tap", false}, {"path:A/B", false}}},
        {"  spaced\twords  ", {{"spaced", false}, {"words", false}}},
        {"log \"a b\"", {{"log", false}, {"a b", true}}},
        {"log \"say \\\"hi\\\" \\\\ ok\"", {{"log", false}, {"say \"hi\" \\ ok", true}}},
        {"log \"C:\\dir\"", {{"log", false}, {"C:\\dir", true}}},
        {"log \"\"", {{"log", false}, {"", true}}},
        {"frames 3 # three frames", {{"frames", false}, {"3", false}}},
        {"# only a comment", {}},
        {"", {}},
        {"tap tag:Cat#1", {{"tap", false}, {"tag:Cat#1", false}}},
        {"tap path:A/#2#x", {{"tap", false}, {"path:A/#2#x", false}}},
        {"log \"# kept\" # dropped", {{"log", false}, {"# kept", true}}},
        {"expect event e name=\"a b\"",
         {{"expect", false}, {"event", false}, {"e", false}, {"name=a b", false}}},
        {"log \"open", {}, true},
        {"log \"escaped end\\\"", {}, true},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        const SplitLine split = SplitScenarioLine(c.line);
        EXPECT_EQ(!split.error.empty(), c.error) << split.error;
        if (c.error) {
            continue;
        }
        // Fatal, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(split.words.size(), c.words.size());
        for (size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(split.words[i].text, c.words[i].first);
            // The flag has to be kept apart from the text, because later parsing treats "true" in
            // quotes as a string and the bare word as a boolean.
            EXPECT_EQ(split.words[i].quoted, c.words[i].second);
        }
    }
}

// A text to refuse, with the 1-based line to blame.
struct ErrorCase {
    std::string text;
    int line;
    std::string message;  // a part of the message
};

// Runs each text through the whole parser. Matching only part of the message leaves the rest of
// the wording free to change.
void CheckRefusals(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        // Some texts are hundreds of thousands of characters long, so the trace shows just the
        // start.
        SCOPED_TRACE(c.text.substr(0, 120));
        const ParsedScenario parsed = ParseScenario(c.text);
        EXPECT_FALSE(parsed.Ok());
        EXPECT_EQ(parsed.errorLine, c.line);
        EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
        // A refused scenario gives back nothing, even when earlier lines were fine, so a caller
        // cannot run half of it by mistake.
        EXPECT_TRUE(parsed.commands.empty());
    }
}

TEST(ScenarioParser, RejectsBadLinesWithTheirLineNumber) {
    const std::vector<ErrorCase> cases = {
        {"boot\nframes 1\nfrobnicate 3\n", 3, "unknown command \"frobnicate\""},
        {"boot\nrepeat 2\n  frames 1\n  repeat 1\n  end\n", 2, "repeat without end"},
        {"boot\nend\n", 2, "end without repeat"},
        {"boot\nseed 3\n", 2, "must come before boot"},
        {"frames 1\nboot\n", 1, "put boot before it"},
        {"boot\nboot\n", 2, "relaunch"},
        {"boot\nrepeat 2\nboot\nend\n", 3, "relaunch"},
        {"clock 2026-02-30T00:00:00\n", 1, "YYYY-MM-DDTHH:MM:SS"},
        {"clock 2026-1-01T00:00:00\n", 1, "YYYY-MM-DDTHH:MM:SS"},
        {"clock +5\nboot\n", 1, "before boot"},
        {"boot\nclock 2026-01-01T00:00:00\n", 2, "clock +S"},
        {"boot\nclock +1.5\n", 2, "whole seconds"},
        {"boot\nframes -1\n", 2, "frames N"},
        {"boot\nframes 1.5\n", 2, "frames N"},
        {"boot\nwait soon\n", 2, "wait S"},
        {"boot\nscreenshot a.jpg\n", 2, ".png"},
        {"boot\nexpect prop path:A colour == 1\n", 2, "unknown property \"colour\""},
        {"boot\nexpect field NoDot == 1\n", 2, "Class.member"},
        {"boot\nexpect field A.b[] == 1\n", 2, "index or a key"},
        {"boot\nexpect field A.b.w == 1\n", 2, "unknown part \".w\""},
        {"boot\nexpect field A.b ~ 1\n", 2, "unknown comparison \"~\""},
        {"boot\nexpect field A.b == bare\n", 2, "is not a value"},
        {"boot\nexpect field A.b == 3 4\n", 2, "unexpected \"4\""},
        {"boot\nexpect field A.b == 3±-1\n", 2, "tolerance"},
        {"boot\nexpect field A.b == 3 ±\n", 2, "tolerance"},
        {"boot\nexpect field A.b == \"s\" ±1\n", 2, "not a string"},
        {"boot\nexpect text path:A == bare\n", 2, "\"quoted\""},
        {"boot\nexpect store k\n", 2, "store needs"},
        {"boot\nexpect\n", 2, "condition is missing"},
        {"boot\nexpect shiny path:A\n", 2, "unknown condition \"shiny\""},
        {"boot\nexpect not\n", 2, "condition is missing"},
        {"boot\nexpect event e nonsense\n", 2, "PARAM=VALUE"},
        {"boot\nexpect sound a loud\n", 2, "sound needs"},
        {"boot\nexpect scene A open\n", 2, "loaded or NAME unloaded"},
        {"boot\nexpect log contains bare\n", 2, "contains \"TEXT\""},
        {"boot\nexpect active path:A path:B\n", 2, "one selector"},
        {"boot\ntap nothing:x\n", 2, "not a selector"},
        {"boot\ntap tag:Cat#x\n", 2, "TAG#K"},
        {"boot\ntap path:A//\n", 2, "empty name"},
        {"boot\ntap path:A/#b\n", 2, "/#N"},
        {"boot\ntap name:\n", 2, "names nothing"},
        {"boot\npress 1\n", 2, "not a selector"},
        {"boot\npress 1 y\n", 2, "two numbers"},
        {"boot\ncall Foo\n", 2, "Class.Operation"},
        {"boot\ncall A.B 1 2\n", 2, "usage: call"},
        {"boot\ncall A.B word\n", 2, "call argument"},
        {"boot\nlet x path:A nope\n", 2, "unknown property"},
        {"boot\nlet $x path:A alpha\n", 2, "variable name"},
        {"boot\nrepeat x\nend\n", 2, "repeat N"},
        {"boot\nrepeat 1 2\nend\n", 2, "repeat N"},
        {"ads first maybe\n", 1, "ads first fill|nofill"},
        {"ads third fill\n", 1, "ads first"},
        {"platform windows\n", 1, "android"},
        {"seed -1\n", 1, "seed"},
        {"seed 4294967296\n", 1, "seed"},
        {"screen 0 10\n", 1, "screen size"},
        {"screen 10\n", 1, "screen W H"},
        {"store-int k x\n", 1, "whole number"},
        {"store-int k 2147483648\n", 1, "whole number"},
        {"boot\ndump nonsense\n", 2, "usage: dump"},
        {"boot\nfocus maybe\n", 2, "focus on"},
        {"boot\nstart-stage 1 away\n", 2, "home"},
        {"boot\nuntil exists path:A within x\n", 2, "within"},
        {"boot\n\"quoted\" 1\n", 2, "starts with a command"},
    };
    CheckRefusals(cases);
}

// Joins copies of a piece to build deep nesting. A count of 0 gives an empty string, and
// separators must be part of the piece.
std::string Repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST(ScenarioParser, RefusesNotChainsAndRepeatBlocksNestedTooDeep) {
    const std::vector<ErrorCase> cases = {
        {"boot\nexpect " + Repeated("not ", 65) + "field A.b == 1\n", 2, "at most 64 deep"},
        {"boot\nuntil " + Repeated("not ", 100000) + "field A.b == 1\n", 2, "at most 64 deep"},
        {"boot\n" + Repeated("repeat 1\n", 65) + Repeated("end\n", 65), 66, "at most 64 deep"},
        {"boot\n" + Repeated("repeat 1\n", 100000), 66, "at most 64 deep"},
    };
    CheckRefusals(cases);

    // Both kinds of nesting at exactly 64, in one scenario. The expect becomes command 2 and the
    // outermost repeat command 3.
    const ParsedScenario deepest =
        ParseAfterBoot("expect " + Repeated("not ", 64) + "store k absent\n" +
                       Repeated("repeat 1\n", 64) + "frames 1\n" + Repeated("end\n", 64));
    ASSERT_TRUE(deepest.Ok()) << deepest.errorLine << ": " << deepest.error;
    const Condition* condition = &As<command::Expect>(deepest.commands[2]).condition;
    for (int level = 0; level < 64; ++level) {
        // Each level keeps its own source text, one "not " shorter than its parent: 64 of them at
        // level 0 and a single one at level 63.
        EXPECT_EQ(condition->text, Repeated("not ", 64 - level) + "store k absent");
        condition = As<condition::Not>(*condition).inner.get();
        // Stops before the next round would follow a null pointer, which is also what As leaves
        // behind when the condition is not a Not.
        ASSERT_NE(condition, nullptr);
    }
    EXPECT_EQ(As<condition::StoreAbsent>(*condition).key, "k");
    const ScenarioCommand* block = &deepest.commands[3];
    for (int level = 0; level < 64; ++level) {
        const auto& body = As<command::Repeat>(*block).body;
        ASSERT_EQ(body.size(), 1u);
        // Moves into the only child. After 64 moves the pointer is on the frames command inside
        // the innermost block.
        block = &body[0];
    }
    EXPECT_TRUE(std::holds_alternative<command::Frames>(block->command));
}

TEST(ScenarioParser, RefusesNumbersThatNoRunCanMeet) {
    // Three sorts of limit are covered: numbers too large for their type, numbers outside a
    // command's own range, and totals. One day is 86400 seconds, or 5184000 frames at 60 a second.
    // Totals multiply through repeats: 100000 times 100000 frames is 10^10, far over a day, and
    // logs alone run into the limit of 10000000 commands. The 64 nested repeats would give 10^448
    // rounds, more than a double can hold, so a total that wrapped or overflowed could slip under
    // the limit. These totals are blamed on the outermost repeat.
    const std::vector<ErrorCase> cases = {
        {"store-int Hint 99999999999\n", 1, "whole number"},
        {"store-int Hint 99999999999999999999999\n", 1, "whole number"},
        {"seed 99999999999999999999999\n", 1, "seed"},
        {"boot\nwait 1e300\n", 2, "wait S"},
        {"boot\nwait 86400.01\n", 2, "from 0 to 86400"},
        {"boot\nframes 5184001\n", 2, "from 0 to 5184000"},
        {"boot\nframes 99999999999999999999999\n", 2, "frames N"},
        {"boot\nrepeat 10000001\nend\n", 2, "from 0 to 10000000"},
        {"boot\nrepeat 99999999999999999999\nend\n", 2, "repeat N"},
        {"boot\nclock +1e300\n", 2, "whole seconds"},
        {"boot\nclock +99999999999999999999\n", 2, "whole seconds"},
        {"boot\nclock -316192377601\n", 2, "at most 316192377600"},
        {"boot\nclock +-5\n", 2, "whole seconds"},
        {"boot\nuntil exists path:A within 1e300\n", 2, "from 0 to 86400"},
        {"boot\nuntil exists path:A within -1\n", 2, "within"},
        {"boot\nexpect field A.b == 1 ±1e400\n", 2, "tolerance"},
        {"boot\nexpect field A.b == 1 ±inf\n", 2, "tolerance"},
        {"boot\nexpect field A.b == 1±nan\n", 2, "tolerance"},
        {"boot\nexpect field A.b == 1e400\n", 2, "is not a value"},
        {"boot\npress 1e300 10\n", 2, "from -1000000 to 1000000"},
        {"boot\nrelease 10 -1000001\n", 2, "pixels"},
        {"boot\ncall A.Op 1e300\n", 2, "from -2147483647 to 2147483647"},
        {"boot\ntap tag:Cat#2147483648\n", 2, "TAG#K"},
        {"boot\ntap path:A/#99999999999\n", 2, "/#N"},
        {"boot\nrepeat 100000\n  repeat 100000\n    frames 1\n  end\nend\n", 2,
         "more than 24 hours of game time"},
        {"boot\nframes 5183400\nframes 1\n", 3, "more than 24 hours"},
        {"boot\nrepeat 3000\n  until exists path:A\nend\n", 2, "more than 24 hours"},
        {"boot\nrepeat 10000000\n  repeat 10000000\n    log \"x\"\n  end\nend\n", 2,
         "more than 10000000 commands"},
        {"boot\n" + Repeated("repeat 10000000\n", 64) + "back\n" + Repeated("end\n", 64), 2,
         "more than 24 hours"},
    };
    // Two rows show that time is not counted from frames commands alone. 5183400 frames pass, but
    // one more is refused although the sum is still below 5184000. An until without a limit is
    // charged as well: 3000 rounds pass a day, so each must count for roughly 28 seconds or more.
    CheckRefusals(cases);
}

TEST(ScenarioParser, AcceptsNumbersUpToTheLimits) {
    // The companion to the refusals above, with values on or near the permitted side. The frames
    // and the wait stay a little under a day because the whole scenario shares one time budget.
    // Ten million rounds of an empty repeat are accepted, since they add neither time nor commands
    // to run.
    const ParsedScenario parsed = ParseScenario(
        "store-int a -2147483648\n"
        "boot\n"
        "frames 5183000\n"
        "wait 1\n"
        "clock +316192377600\n"
        "clock -316192377600\n"
        "press -1000000 1000000\n"
        "call A.Op -2147483647\n"
        "tap tag:Cat#2147483647/#2147483647\n"
        "repeat 10000000\n"
        "end\n"
        "expect field A.b == 1e300 ±1e300\n");
    ASSERT_TRUE(parsed.Ok()) << parsed.errorLine << ": " << parsed.error;
    const auto& c = parsed.commands;
    // store-int takes the full int range, down to -2147483648, whereas a call argument stops at
    // -2147483647.
    EXPECT_EQ(As<command::StoreInt>(c[0]).value, -2147483648LL);
    EXPECT_EQ(As<command::Frames>(c[2]).count.number, 5183000);
    // Ties the numbers written in the text to the parser's constant, so changing the constant
    // alone makes this test fail. The limit is the same in both directions.
    EXPECT_EQ(As<command::MoveClock>(c[4]).seconds, kMaxClockMove);
    EXPECT_EQ(As<command::MoveClock>(c[5]).seconds, -kMaxClockMove);
    EXPECT_EQ(As<command::Tap>(c[8]).object.tagIndex, 2147483647);
    // The tag index and the child index are separate numbers with the same upper limit. Using at
    // makes a missing step throw instead of reading past the end.
    EXPECT_EQ(As<command::Tap>(c[8]).object.steps.at(0).index, 2147483647);
    EXPECT_EQ(As<command::Repeat>(c[9]).count, 10000000);
}

TEST(ScenarioParser, ReportsTheWrittenLineOfAnError) {
    const ParsedScenario parsed = ParseScenario("boot\n\n   tapp  path:A   \n");
    EXPECT_EQ(parsed.errorLine, 3);
    EXPECT_EQ(parsed.errorText, "tapp  path:A");
}

TEST(ScenarioParser, AcceptsEveryCommandOfTheGrammar) {
    const std::string text = R"(# set-up
seed 7
screen 720 1280
language Korean
platform ios
clock 2026-02-28T23:59:59
store-int coins -3
store-str name "Tom Cat"
ads first nofill
ads second notready
scene-dir ../scenes
first-scene Main
ready-class Ready
boot
frames 3
wait 0.5
until exists path:A within 2
tap path:A
press path:A
release path:A
press 10 20.5
release $x -$y
back
focus on
focus off
pause on
pause off
clock +60
clock -5
relaunch
kill
start-stage 3 battle
call A.Op
call A.Op 5
call A.Op "text"
call A.Op name:B
let x path:A world-x
let y field A.b
repeat 2
  frames 1
end
expect active path:A
clear-events
dump store
dump events
dump tree
dump tree path:A
dump fields A
screenshot out.png
log "done"
)";
    const ParsedScenario parsed = ParseScenario(text);
    ASSERT_TRUE(parsed.Ok()) << parsed.errorLine << ": " << parsed.error;
    namespace k = command;
    // One entry per top-level command, in the order of the text. The same word can lead to
    // different types: press with a selector gives PressObject and with two numbers PressAt, and
    // let gives LetProperty or LetField. On and off share a type, so the flags are checked further
    // down. A new command in the text needs an entry here and shifts the indices used below.
    const std::vector<size_t> kinds = {
        KindOf<k::Seed>(),          KindOf<k::Screen>(),     KindOf<k::Language>(),
        KindOf<k::SetPlatform>(),   KindOf<k::SetClock>(),   KindOf<k::StoreInt>(),
        KindOf<k::StoreString>(),   KindOf<k::AdsFirst>(),   KindOf<k::AdsSecond>(),
        KindOf<k::SceneDir>(),      KindOf<k::FirstScene>(), KindOf<k::ReadyClass>(),
        KindOf<k::Boot>(),          KindOf<k::Frames>(),     KindOf<k::Wait>(),
        KindOf<k::Until>(),         KindOf<k::Tap>(),        KindOf<k::PressObject>(),
        KindOf<k::ReleaseObject>(), KindOf<k::PressAt>(),    KindOf<k::ReleaseAt>(),
        KindOf<k::Back>(),          KindOf<k::Focus>(),      KindOf<k::Focus>(),
        KindOf<k::Pause>(),         KindOf<k::Pause>(),      KindOf<k::MoveClock>(),
        KindOf<k::MoveClock>(),     KindOf<k::Relaunch>(),   KindOf<k::Kill>(),
        KindOf<k::StartStage>(),    KindOf<k::Call>(),       KindOf<k::Call>(),
        KindOf<k::Call>(),          KindOf<k::Call>(),       KindOf<k::LetProperty>(),
        KindOf<k::LetField>(),      KindOf<k::Repeat>(),     KindOf<k::Expect>(),
        KindOf<k::ClearEvents>(),   KindOf<k::DumpStore>(),  KindOf<k::DumpEvents>(),
        KindOf<k::DumpTree>(),      KindOf<k::DumpTree>(),   KindOf<k::DumpFields>(),
        KindOf<k::Screenshot>(),    KindOf<k::Log>(),
    };
    // Fatal, because the fixed indices below would otherwise read past the end of a shorter list.
    ASSERT_EQ(parsed.commands.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(parsed.commands[i].command.index(), kinds[i]) << "command " << i;
    }
    const auto& c = parsed.commands;
    EXPECT_EQ(As<k::Seed>(c[0]).seed, 7u);
    EXPECT_EQ(As<k::Screen>(c[1]).width, 720);
    EXPECT_EQ(As<k::Screen>(c[1]).height, 1280);
    EXPECT_EQ(As<k::Language>(c[2]).name, "Korean");
    EXPECT_EQ(As<k::SetPlatform>(c[3]).platform, Platform::Ios);
    EXPECT_EQ(As<k::SetClock>(c[4]).time, MakeLocalTime(2026, 2, 28, 23, 59, 59));
    EXPECT_EQ(As<k::StoreInt>(c[5]).key, "coins");
    EXPECT_EQ(As<k::StoreInt>(c[5]).value, -3);
    EXPECT_EQ(As<k::StoreString>(c[6]).key, "name");
    EXPECT_EQ(As<k::StoreString>(c[6]).text, "Tom Cat");
    EXPECT_EQ(As<k::AdsFirst>(c[7]).behaviour, FirstAdsBehaviour::NoFill);
    EXPECT_EQ(As<k::AdsSecond>(c[8]).behaviour, SecondAdsBehaviour::NotReady);
    EXPECT_EQ(As<k::SceneDir>(c[9]).path, "../scenes");
    EXPECT_EQ(As<k::FirstScene>(c[10]).scene, "Main");
    EXPECT_EQ(As<k::ReadyClass>(c[11]).className, "Ready");
    EXPECT_EQ(As<k::Frames>(c[13]).count.number, 3);
    EXPECT_EQ(As<k::Wait>(c[14]).seconds.number, 0.5);
    EXPECT_EQ(As<k::Until>(c[15]).within, 2.0);
    EXPECT_EQ(As<k::Tap>(c[16]).object.base, "A");
    EXPECT_EQ(As<k::PressAt>(c[19]).x.number, 10);
    EXPECT_FLOAT_EQ(As<k::PressAt>(c[19]).y.number, 20.5);
    // The variables x and y are used here well before the let lines that name them. Parsing
    // accepts this, so whether a variable has a value is not settled by the parser.
    const k::ReleaseAt& release = As<k::ReleaseAt>(c[20]);
    EXPECT_EQ(release.x.kind, ScenarioValue::Kind::Variable);
    EXPECT_FALSE(release.x.negated);
    // A minus before the dollar sign is kept as a flag, and the stored name is the bare "y".
    EXPECT_TRUE(release.y.negated);
    EXPECT_EQ(release.y.text, "y");
    EXPECT_TRUE(As<k::Focus>(c[22]).on);
    EXPECT_FALSE(As<k::Focus>(c[23]).on);
    EXPECT_TRUE(As<k::Pause>(c[24]).on);
    EXPECT_EQ(As<k::MoveClock>(c[26]).seconds, 60);
    EXPECT_EQ(As<k::MoveClock>(c[27]).seconds, -5);
    EXPECT_EQ(As<k::StartStage>(c[30]).stage, "3");
    EXPECT_EQ(As<k::StartStage>(c[30]).mode, "battle");
    EXPECT_EQ(As<k::Call>(c[31]).className, "A");
    EXPECT_EQ(As<k::Call>(c[31]).operation, "Op");
    // The four call lines cover the possible arguments: none, a number, quoted text and a
    // selector. Each is held as a different alternative, with monostate standing for none.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(As<k::Call>(c[31]).argument));
    EXPECT_EQ(As<ScenarioValue>(As<k::Call>(c[32]).argument).number, 5);
    EXPECT_EQ(As<std::string>(As<k::Call>(c[33]).argument), "text");
    EXPECT_EQ(As<Selector>(As<k::Call>(c[34]).argument).base, "B");
    EXPECT_EQ(As<k::LetProperty>(c[35]).name, "x");
    EXPECT_EQ(As<k::LetProperty>(c[35]).property, ObjectProperty::WorldX);
    EXPECT_EQ(As<k::LetField>(c[36]).name, "y");
    EXPECT_EQ(As<k::LetField>(c[36]).field.member, "b");
    ASSERT_EQ(As<k::Repeat>(c[37]).body.size(), 1u);
    EXPECT_EQ(As<k::Repeat>(c[37]).count, 2);
    // A bare dump tree must leave the root unset, which keeps it distinct from a dump that starts
    // at a selected object.
    EXPECT_FALSE(As<k::DumpTree>(c[42]).root.has_value());
    EXPECT_TRUE(As<k::DumpTree>(c[43]).root.has_value());
    EXPECT_EQ(As<k::DumpFields>(c[44]).className, "A");
    EXPECT_EQ(As<k::Screenshot>(c[45]).file, "out.png");
    EXPECT_EQ(As<k::Log>(c[46]).text, "done");
    EXPECT_EQ(c[46].line, 50);
    EXPECT_EQ(c[46].source, "log \"done\"");
}

TEST(ScenarioParser, NestsRepeatBlocksAndKeepsLineNumbers) {
    const ParsedScenario parsed = ParseAfterBoot(
        "repeat 2\n"
        "  frames 1\n"
        "  repeat 3\n"
        "    back\n"
        "  end\n"
        "  frames 2\n"
        "end\n"
        "repeat 0\n"
        "end\n");
    ASSERT_TRUE(parsed.Ok()) << parsed.error;
    // Two preamble commands and two outer repeats. Nested commands belong to their block's body
    // and are not listed at the top level.
    ASSERT_EQ(parsed.commands.size(), 4u);
    EXPECT_EQ(parsed.commands[2].line, 3);
    const auto& outer = As<command::Repeat>(parsed.commands[2]).body;
    ASSERT_EQ(outer.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<command::Frames>(outer[0].command));
    const command::Repeat& inner = As<command::Repeat>(outer[1]);
    EXPECT_EQ(inner.count, 3);
    ASSERT_EQ(inner.body.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<command::Back>(inner.body[0].command));
    EXPECT_EQ(inner.body[0].line, 6);
    EXPECT_EQ(As<command::Frames>(outer[2]).count.number, 2);
    // Zero rounds and an empty body are both valid, so code that runs a repeat has to cope with
    // either.
    EXPECT_EQ(As<command::Repeat>(parsed.commands[3]).count, 0);
    EXPECT_TRUE(As<command::Repeat>(parsed.commands[3]).body.empty());
}

TEST(ScenarioParser, ReadsSelectors) {
    struct Case {
        std::string text;
        Selector::Kind kind;
        std::string base;
        int tagIndex;
        // The string holds a name for child and descendant steps and the decimal number for index
        // steps, which lets one pair type describe both.
        std::vector<std::pair<SelectorStep::Kind, std::string>> steps;
    };
    using S = SelectorStep::Kind;
    // One slash steps to a child, two slashes to a descendant, and /#N to a position. For
    // tag:Cat#2//Eye/#1 the first #2 picks among the tagged objects and is not a step, so two
    // steps remain. A tag without a number gets index 0. Names may contain spaces.
    const std::vector<Case> cases = {
        {"path:A", Selector::Kind::Path, "A", 0, {}},
        {"path:A/B/C", Selector::Kind::Path, "A", 0, {{S::Child, "B"}, {S::Child, "C"}}},
        {"tag:Cat", Selector::Kind::Tag, "Cat", 0, {}},
        {"tag:Cat#3", Selector::Kind::Tag, "Cat", 3, {}},
        {"tag:Cat#2//Eye/#1",
         Selector::Kind::Tag,
         "Cat",
         2,
         {{S::Descendant, "Eye"}, {S::Index, "1"}}},
        {"name:Play Button/Label", Selector::Kind::Name, "Play Button", 0, {{S::Child, "Label"}}},
        {"object:RootManager/#0", Selector::Kind::Object, "RootManager", 0, {{S::Index, "0"}}},
        {"field:A.cats[2]/Face", Selector::Kind::Field, "A.cats[2]", 0, {{S::Child, "Face"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const SelectorParse parsed = ParseSelector(c.text);
        ASSERT_TRUE(parsed.error.empty()) << parsed.error;
        const Selector& s = parsed.selector;
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.base, c.base);
        EXPECT_EQ(s.tagIndex, c.tagIndex);
        // The selector keeps its original text, independent of how it was taken apart.
        EXPECT_EQ(s.text, c.text);
        ASSERT_EQ(s.steps.size(), c.steps.size());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(s.steps[i].kind, c.steps[i].first);
            if (c.steps[i].first == S::Index) {
                EXPECT_EQ(std::to_string(s.steps[i].index), c.steps[i].second);
            } else {
                EXPECT_EQ(s.steps[i].name, c.steps[i].second);
            }
        }
    }
    // A field selector is stored twice: as raw text in base, checked above, and as a parsed path,
    // checked here. The brackets belong to the path, so they do not become a selector step.
    const SelectorParse field = ParseSelector("field:A.cats[2]");
    EXPECT_EQ(field.selector.field.className, "A");
    EXPECT_EQ(field.selector.field.member, "cats");
    ASSERT_EQ(field.selector.field.accesses.size(), 1u);
    // The subscript stays text even when it looks like a number, because the parser cannot know
    // whether the member is indexed by position or by key.
    EXPECT_EQ(field.selector.field.accesses[0].subscript, "2");
}

TEST(ScenarioParser, ReadsFieldPaths) {
    using A = FieldAccess::Kind;
    struct Case {
        std::string text;
        std::string className;
        std::string member;
        // Each access in order, with the subscript text. The string is empty for count, x, y and
        // z, which carry no subscript.
        std::vector<std::pair<A, std::string>> accesses;
    };
    // A path is a class, a member and then any number of accesses. In Game.spots[3].y the member
    // is spots, followed by a subscript and a coordinate. Brackets can be chained, and a key such
    // as Tom Cat keeps its space.
    const std::vector<Case> cases = {
        {"Game.score", "Game", "score", {}},
        {"Game.cats.count", "Game", "cats", {{A::Count, ""}}},
        {"Game.spots[3].y", "Game", "spots", {{A::Subscript, "3"}, {A::Y, ""}}},
        {"Game.byName[Tom Cat].count",
         "Game",
         "byName",
         {{A::Subscript, "Tom Cat"}, {A::Count, ""}}},
        {"Game.grid[1][2].z",
         "Game",
         "grid",
         {{A::Subscript, "1"}, {A::Subscript, "2"}, {A::Z, ""}}},
        {"Game.pos.x", "Game", "pos", {{A::X, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const FieldPathParse p = ParseFieldPath(c.text);
        ASSERT_TRUE(p.error.empty()) << p.error;
        EXPECT_EQ(p.path.className, c.className);
        EXPECT_EQ(p.path.member, c.member);
        ASSERT_EQ(p.path.accesses.size(), c.accesses.size());
        for (size_t i = 0; i < c.accesses.size(); ++i) {
            EXPECT_EQ(p.path.accesses[i].kind, c.accesses[i].first);
            EXPECT_EQ(p.path.accesses[i].subscript, c.accesses[i].second);
        }
    }
    // Each text breaks the shape at another point: no dot, an empty class or member, a bracket
    // with no member before it, an unclosed or stray bracket, and an unknown part after the
    // member.
    for (const char* bad :
         {"Game", ".score", "Game.", "Game.[1]", "Game.a[1", "Game.a.b", "Game.a]"}) {
        EXPECT_FALSE(ParseFieldPath(bad).error.empty()) << bad;
    }
}

TEST(ScenarioParser, ReadsValuesWithTolerancesAndVariables) {
    struct Case {
        ScenarioWord word;
        // The tolerance as a separate word, or null when the line has none. In that case tol is
        // what the value itself should yield.
        const char* tolerance;
        ScenarioValue::Kind kind;
        double number;
        double tol;
        std::string text;
        bool negated;
    };
    using V = ScenarioValue::Kind;
    // A number without a tolerance gets 0.0001. The tolerance can be attached, as in 3±0.5 or
    // 3+-0.25, or follow as its own word, and an explicit ±0 demands an exact match. Bare true and
    // false become 1 and 0, while quoted "true" is a string with number 0. A variable keeps only
    // its name and number 0, because its value is not known while parsing.
    const std::vector<Case> cases = {
        {{"3", false}, nullptr, V::Number, 3, 0.0001, "", false},
        {{"-2.5", false}, nullptr, V::Number, -2.5, 0.0001, "", false},
        {{"1e3", false}, nullptr, V::Number, 1000, 0.0001, "", false},
        {{"3±0.5", false}, nullptr, V::Number, 3, 0.5, "", false},
        {{"3+-0.25", false}, nullptr, V::Number, 3, 0.25, "", false},
        {{"3", false}, "±0", V::Number, 3, 0, "", false},
        {{"true", false}, nullptr, V::Bool, 1, 0.0001, "", false},
        {{"false", false}, nullptr, V::Bool, 0, 0.0001, "", false},
        {{"true", true}, nullptr, V::String, 0, 0.0001, "true", false},
        {{"$speed", false}, "±2", V::Variable, 0, 2, "speed", false},
        {{"-$speed", false}, nullptr, V::Variable, 0, 0.0001, "speed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word.text);
        // A string must not be built from a null pointer, so an empty word stands in here. The
        // call below still passes null when there is no tolerance word.
        const ScenarioWord tolerance{c.tolerance != nullptr ? c.tolerance : "", false};
        const ValueParse v = ParseValue(c.word, c.tolerance != nullptr ? &tolerance : nullptr);
        ASSERT_TRUE(v.error.empty()) << v.error;
        EXPECT_EQ(v.value.kind, c.kind);
        EXPECT_DOUBLE_EQ(v.value.number, c.number);
        EXPECT_DOUBLE_EQ(v.value.tolerance, c.tol);
        EXPECT_EQ(v.value.text, c.text);
        EXPECT_EQ(v.value.negated, c.negated);
    }
    // Several of these, such as inf, nan and 0x10, are accepted by the standard strtod, so the
    // parser has to be stricter than a plain conversion. A dollar sign needs a name after it, and
    // the name may not contain a space.
    for (const char* bad : {"inf", "nan", "0x10", "3.5.1", "$", "-$", "$a b", "yes"}) {
        EXPECT_FALSE(ParseValue({bad, false}).error.empty()) << bad;
    }
}

TEST(ScenarioParser, ReadsConditions) {
    namespace k = condition;
    // The commands start at index 2 after the preamble, so the sixth line, the until, is command 7
    // and sits between the expects.
    const ParsedScenario parsed = ParseAfterBoot(
        "expect not not store coins >= 10\n"
        "expect event stage_clear stage=3 mode=$m\n"
        "expect event-count tap kind=cat < 4\n"
        "expect sound 2 stopped\n"
        "expect sound Meow volume == 0.5 ±0.1\n"
        "until text name:Title contains \"Cat\" within 0\n"
        "expect prop tag:Cat alpha != 1\n"
        "expect store name == \"Tom\"\n"
        "expect store name absent\n"
        "expect tag-count Cat == 0\n"
        "expect scene Home unloaded\n");
    ASSERT_TRUE(parsed.Ok()) << parsed.errorLine << ": " << parsed.error;
    const auto& c = parsed.commands;
    // Fetches the condition of an expect by command index. Calling it with 7 would report a
    // failure, because that command is an until.
    const auto expected = [&c](size_t i) -> const Condition& {
        return As<command::Expect>(c[i]).condition;
    };
    const Condition& notNot = expected(2);
    // The text leaves out the word expect, and each Not owns the condition it negates, so the two
    // have to be unwrapped one after the other.
    EXPECT_EQ(notNot.text, "not not store coins >= 10");
    const k::Not& outer = As<k::Not>(notNot);
    ASSERT_TRUE(outer.inner);
    const k::Not& inner = As<k::Not>(*outer.inner);
    ASSERT_TRUE(inner.inner);
    const k::Store& store = As<k::Store>(*inner.inner);
    EXPECT_EQ(store.key, "coins");
    EXPECT_EQ(store.comparison.op, CompareOp::GreaterEqual);
    EXPECT_EQ(store.comparison.value.number, 10);
    const k::Event& event = As<k::Event>(expected(3));
    EXPECT_EQ(event.name, "stage_clear");
    ASSERT_EQ(event.params.size(), 2u);
    EXPECT_EQ(event.params[0].name, "stage");
    // The value is checked through its text, so the characters written after the equals sign
    // remain available even when they form a number. The mode parameter shows that a variable
    // works in the same place.
    EXPECT_EQ(event.params[0].value.text, "3");
    EXPECT_EQ(event.params[1].value.kind, ScenarioValue::Kind::Variable);
    const k::EventCount& count = As<k::EventCount>(expected(4));
    // Parameters end where the comparison begins: kind=cat is the only one, and < 4 becomes the
    // count to compare with.
    ASSERT_EQ(count.params.size(), 1u);
    EXPECT_EQ(count.count.op, CompareOp::Less);
    EXPECT_EQ(count.count.value.number, 4);
    // A sound can be named by digits. The 2 stays text and is not turned into a number.
    EXPECT_EQ(As<k::SoundStopped>(expected(5)).sound, "2");
    EXPECT_DOUBLE_EQ(As<k::SoundVolume>(expected(6)).volume.value.tolerance, 0.1);
    const command::Until& until = As<command::Until>(c[7]);
    // A limit of 0 is valid and must come through as written, not be mistaken for a missing one.
    EXPECT_EQ(until.within, 0.0);
    EXPECT_EQ(As<k::TextContains>(until.condition).text, "Cat");
    EXPECT_EQ(As<k::TextContains>(until.condition).object.base, "Title");
    // The within part belongs to the until command, so it is cut from the condition's text.
    EXPECT_EQ(until.condition.text, "text name:Title contains \"Cat\"");
    EXPECT_EQ(As<k::Prop>(expected(8)).property, ObjectProperty::Alpha);
    EXPECT_EQ(As<k::Prop>(expected(8)).comparison.op, CompareOp::NotEqual);
    // Quoting decides the type: "Tom" gives a string to compare with, while the 10 in the first
    // line was read as a number.
    EXPECT_EQ(As<k::Store>(expected(9)).comparison.value.kind, ScenarioValue::Kind::String);
    // absent has a condition type of its own because a missing key cannot be expressed as a
    // comparison with a value.
    EXPECT_EQ(As<k::StoreAbsent>(expected(10)).key, "name");
    EXPECT_EQ(As<k::TagCount>(expected(11)).tag, "Cat");
    EXPECT_EQ(As<k::SceneUnloaded>(expected(12)).scene, "Home");
}

}  // namespace
}  // namespace cc
