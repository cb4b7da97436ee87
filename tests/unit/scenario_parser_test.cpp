#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/scenario.hpp"

namespace cc {
namespace {

using Kind = ScenarioCommand::Kind;

constexpr const char* kBoot = "scene-dir s\nboot\n";

ParsedScenario ParseAfterBoot(const std::string& lines) {
    return ParseScenario(kBoot + lines);
}

struct SplitCase {
    std::string line;
    std::vector<std::pair<std::string, bool>> words;  // text, quoted
    bool error = false;
};

TEST(ScenarioWords, SplitsQuotesEscapesAndComments) {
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
        ASSERT_EQ(split.words.size(), c.words.size());
        for (size_t i = 0; i < c.words.size(); ++i) {
            EXPECT_EQ(split.words[i].text, c.words[i].first);
            EXPECT_EQ(split.words[i].quoted, c.words[i].second);
        }
    }
}

struct ErrorCase {
    std::string text;
    int line;
    std::string message;  // a part of the message
};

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
        {"boot\ndump nonsense\n", 2, "usage: dump"},
        {"boot\nfocus maybe\n", 2, "focus on"},
        {"boot\nstart-stage 1 away\n", 2, "home"},
        {"boot\nuntil exists path:A within x\n", 2, "within"},
        {"boot\n\"quoted\" 1\n", 2, "starts with a command"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const ParsedScenario parsed = ParseScenario(c.text);
        EXPECT_FALSE(parsed.Ok());
        EXPECT_EQ(parsed.errorLine, c.line);
        EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
        EXPECT_TRUE(parsed.commands.empty());
    }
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
    const std::vector<Kind> kinds = {
        Kind::Seed,       Kind::Screen,      Kind::Language,      Kind::Platform,
        Kind::SetClock,   Kind::StoreInt,    Kind::StoreString,   Kind::AdsFirst,
        Kind::AdsSecond,  Kind::SceneDir,    Kind::FirstScene,    Kind::ReadyClass,
        Kind::Boot,       Kind::Frames,      Kind::Wait,          Kind::Until,
        Kind::Tap,        Kind::PressObject, Kind::ReleaseObject, Kind::PressAt,
        Kind::ReleaseAt,  Kind::Back,        Kind::Focus,         Kind::Focus,
        Kind::Pause,      Kind::Pause,       Kind::MoveClock,     Kind::MoveClock,
        Kind::Relaunch,   Kind::Kill,        Kind::StartStage,    Kind::Call,
        Kind::Call,       Kind::Call,        Kind::Call,          Kind::LetProperty,
        Kind::LetField,   Kind::Repeat,      Kind::Expect,        Kind::ClearEvents,
        Kind::DumpStore,  Kind::DumpEvents,  Kind::DumpTree,      Kind::DumpTree,
        Kind::DumpFields, Kind::Screenshot,  Kind::Log,
    };
    ASSERT_EQ(parsed.commands.size(), kinds.size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(parsed.commands[i].kind, kinds[i]) << "command " << i;
    }
    const auto& c = parsed.commands;
    EXPECT_EQ(c[0].a.number, 7);
    EXPECT_EQ(c[1].a.number, 720);
    EXPECT_EQ(c[1].b.number, 1280);
    EXPECT_EQ(c[5].a.number, -3);
    EXPECT_EQ(c[6].second, "Tom Cat");
    EXPECT_EQ(c[7].text, "nofill");
    EXPECT_EQ(c[14].a.number, 0.5);
    EXPECT_EQ(c[15].within, 2.0);
    EXPECT_EQ(c[19].a.number, 10);
    EXPECT_FLOAT_EQ(c[19].b.number, 20.5);
    EXPECT_EQ(c[20].a.kind, ScenarioValue::Kind::Variable);
    EXPECT_FALSE(c[20].a.negated);
    EXPECT_TRUE(c[20].b.negated);
    EXPECT_EQ(c[20].b.text, "y");
    EXPECT_TRUE(c[22].flag);
    EXPECT_FALSE(c[23].flag);
    EXPECT_EQ(c[26].a.number, 60);
    EXPECT_EQ(c[27].a.number, -5);
    EXPECT_EQ(c[30].text, "3");
    EXPECT_EQ(c[30].second, "battle");
    EXPECT_EQ(c[31].argument.kind, CallArgument::Kind::None);
    EXPECT_EQ(c[32].argument.kind, CallArgument::Kind::Number);
    EXPECT_EQ(c[33].argument.kind, CallArgument::Kind::String);
    EXPECT_EQ(c[33].argument.text, "text");
    EXPECT_EQ(c[34].argument.kind, CallArgument::Kind::Selector);
    EXPECT_EQ(c[34].argument.selector.base, "B");
    EXPECT_EQ(c[35].property, ObjectProperty::WorldX);
    EXPECT_EQ(c[36].field.member, "b");
    ASSERT_EQ(c[37].body.size(), 1u);
    EXPECT_EQ(c[37].a.number, 2);
    EXPECT_FALSE(c[42].selector.has_value());
    EXPECT_TRUE(c[43].selector.has_value());
    EXPECT_EQ(c[46].text, "done");
    EXPECT_EQ(c[46].line, 50);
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
    ASSERT_EQ(parsed.commands.size(), 4u);
    const ScenarioCommand& outer = parsed.commands[2];
    EXPECT_EQ(outer.line, 3);
    ASSERT_EQ(outer.body.size(), 3u);
    EXPECT_EQ(outer.body[0].kind, Kind::Frames);
    EXPECT_EQ(outer.body[1].kind, Kind::Repeat);
    EXPECT_EQ(outer.body[1].a.number, 3);
    ASSERT_EQ(outer.body[1].body.size(), 1u);
    EXPECT_EQ(outer.body[1].body[0].kind, Kind::Back);
    EXPECT_EQ(outer.body[1].body[0].line, 6);
    EXPECT_EQ(outer.body[2].a.number, 2);
    EXPECT_TRUE(parsed.commands[3].body.empty());
}

TEST(ScenarioParser, ReadsSelectors) {
    struct Case {
        std::string text;
        Selector::Kind kind;
        std::string base;
        int tagIndex;
        std::vector<std::pair<SelectorStep::Kind, std::string>> steps;
    };
    using S = SelectorStep::Kind;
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
    const SelectorParse field = ParseSelector("field:A.cats[2]");
    EXPECT_EQ(field.selector.field.className, "A");
    EXPECT_EQ(field.selector.field.member, "cats");
    ASSERT_EQ(field.selector.field.accesses.size(), 1u);
    EXPECT_EQ(field.selector.field.accesses[0].subscript, "2");
}

TEST(ScenarioParser, ReadsFieldPaths) {
    using A = FieldAccess::Kind;
    struct Case {
        std::string text;
        std::string className;
        std::string member;
        std::vector<std::pair<A, std::string>> accesses;
    };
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
    for (const char* bad :
         {"Game", ".score", "Game.", "Game.[1]", "Game.a[1", "Game.a.b", "Game.a]"}) {
        EXPECT_FALSE(ParseFieldPath(bad).error.empty()) << bad;
    }
}

TEST(ScenarioParser, ReadsValuesWithTolerancesAndVariables) {
    struct Case {
        ScenarioWord word;
        const char* tolerance;
        ScenarioValue::Kind kind;
        double number;
        double tol;
        std::string text;
        bool negated;
    };
    using V = ScenarioValue::Kind;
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
        const ScenarioWord tolerance{c.tolerance != nullptr ? c.tolerance : "", false};
        const ValueParse v = ParseValue(c.word, c.tolerance != nullptr ? &tolerance : nullptr);
        ASSERT_TRUE(v.error.empty()) << v.error;
        EXPECT_EQ(v.value.kind, c.kind);
        EXPECT_DOUBLE_EQ(v.value.number, c.number);
        EXPECT_DOUBLE_EQ(v.value.tolerance, c.tol);
        EXPECT_EQ(v.value.text, c.text);
        EXPECT_EQ(v.value.negated, c.negated);
    }
    for (const char* bad : {"inf", "nan", "0x10", "3.5.1", "$", "-$", "$a b", "yes"}) {
        EXPECT_FALSE(ParseValue({bad, false}).error.empty()) << bad;
    }
}

TEST(ScenarioParser, ReadsConditions) {
    using C = Condition::Kind;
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
    const Condition& notNot = c[2].condition;
    EXPECT_EQ(notNot.kind, C::Not);
    EXPECT_EQ(notNot.text, "not not store coins >= 10");
    ASSERT_TRUE(notNot.inner && notNot.inner->inner);
    EXPECT_EQ(notNot.inner->inner->kind, C::Store);
    EXPECT_EQ(notNot.inner->inner->op, CompareOp::GreaterEqual);
    const Condition& event = c[3].condition;
    EXPECT_EQ(event.kind, C::Event);
    ASSERT_EQ(event.params.size(), 2u);
    EXPECT_EQ(event.params[0].name, "stage");
    EXPECT_EQ(event.params[0].value.text, "3");
    EXPECT_EQ(event.params[1].value.kind, ScenarioValue::Kind::Variable);
    const Condition& count = c[4].condition;
    EXPECT_EQ(count.kind, C::EventCount);
    ASSERT_EQ(count.params.size(), 1u);
    EXPECT_EQ(count.op, CompareOp::Less);
    EXPECT_EQ(count.value.number, 4);
    EXPECT_EQ(c[5].condition.kind, C::SoundStopped);
    EXPECT_EQ(c[5].condition.name, "2");
    EXPECT_EQ(c[6].condition.kind, C::SoundVolume);
    EXPECT_DOUBLE_EQ(c[6].condition.value.tolerance, 0.1);
    EXPECT_EQ(c[7].kind, Kind::Until);
    EXPECT_EQ(c[7].within, 0.0);
    EXPECT_EQ(c[7].condition.kind, C::TextContains);
    EXPECT_EQ(c[7].condition.text, "text name:Title contains \"Cat\"");
    EXPECT_EQ(c[8].condition.property, ObjectProperty::Alpha);
    EXPECT_EQ(c[9].condition.value.kind, ScenarioValue::Kind::String);
    EXPECT_EQ(c[10].condition.kind, C::StoreAbsent);
    EXPECT_EQ(c[11].condition.kind, C::TagCount);
    EXPECT_EQ(c[12].condition.kind, C::SceneUnloaded);
}

}  // namespace
}  // namespace cc
