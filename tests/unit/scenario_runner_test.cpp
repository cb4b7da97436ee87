/*
 * Runs short scenario scripts against a fixture game and compares the exit status, the number of
 * passed checks and the printed text with what each script must give. The scenario tests build a
 * script as a string or a temporary file, pass it to RunScenarioText or RunScenarios, and look for
 * messages with the file name and line number, so script text and expected line numbers have to
 * change together. The number tests call the comparison and formatting functions directly, and the
 * fixture tests at the end drive Application without a script. Game hooks are shared by the whole
 * process, so a test that replaces them holds a guard that puts them back.
 */
#include "app/scenario_runner.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/application.hpp"
#include "app/fixture_behaviours.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/persistent_store.hpp"

namespace cc {
namespace {

// The macro has to come from the build. Subfolders are appended with a leading slash, as in
// kFixtures + "/scenes", so the value needs no slash at its end.
const std::string kFixtures = CATCROWD_TEST_FIXTURES;
// Three lines, so that a body given after them starts on line 5 (after boot).
const std::string kHeader =
    "scene-dir ../scenes\nfirst-scene FixtureMain\nready-class FixtureReady\n";

// Keeps the status and check count together with everything printed, so that a failed expectation
// can show the whole output of the run.
struct InlineRun {
    FileOutcome outcome;
    std::string output;
};

// The text in setUp goes before the boot command, for settings such as the screen size or stored
// values that have to be there when the game starts. Each line of it moves the body down by one,
// so tests that check line numbers leave it empty.
InlineRun RunInline(const std::string& body, const std::string& setUp = "") {
    std::ostringstream out;
    const ScenarioSettings settings;
    // The script has no file of its own, so its name and folder are passed in. The name shows up
    // in messages, and the folder is the one from which "../scenes" in the header leads to the
    // fixture scenes.
    const FileOutcome outcome = RunScenarioText(kHeader + setUp + "boot\n" + body, "inline.scn",
                                                kFixtures + "/scenarios", settings, out);
    return {outcome, out.str()};
}

// Restores the game hooks that a test replaced.
class HooksGuard {
public:
    // Takes a copy, not a reference, because Hooks() gives access to the live object that the test
    // is about to change. Create the guard before the first assignment to a hook.
    HooksGuard() : saved_(Application::Hooks()) {}
    ~HooksGuard() { Application::Hooks() = saved_; }

private:
    GameHooks saved_;
};

// Owns a new folder for one test and deletes it with its contents at the end, also when an ASSERT
// leaves the test early.
class TempFolder {
public:
    // value() throws when no folder could be made, so a test cannot go on with an empty path.
    TempFolder() : path_(MakeTemporaryDataDir().value()) {}
    ~TempFolder() {
        // The overload with an error code is used because an exception leaving a destructor would
        // end the whole test program. A folder that cannot be removed is left behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string Write(const std::string& name, const std::string& text) const {
        const std::filesystem::path file = path_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement, and
        // the scenario runner can read the full text as soon as Write returns.
        std::ofstream(file) << text;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

// One command or condition with its result. Status 0 means the script ran to its end, and 1 means
// that a check or command failed while it ran.
struct OutcomeCase {
    std::string body;
    int status;
    std::string output;  // a part of the output; empty: anything
};

// Every case boots its own game, so a case cannot see what an earlier one changed. EXPECT is used
// instead of ASSERT so that one wrong case does not hide the rest, and the trace names the body
// that failed.
void CheckOutcomes(const std::vector<OutcomeCase>& cases) {
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.body);
        const InlineRun run = RunInline(c.body + "\n");
        EXPECT_EQ(run.outcome.status, c.status) << run.output;
        // find returns 0 for an empty string, which is how a case with empty output accepts any
        // text.
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    }
}

// Numbers closer than the default tolerance count as equal. With count at 0, "== 0.00005" holds
// and "< 0.00005" fails for the same reason, while 0.001 is too far away. A written tolerance
// includes its edge: 0 is exactly 0.5 from 0.5 and passes with ±0.5. Text is compared by
// character, so "start" < "stz". A number and a string are never converted to each other here, but
// a bool compares with 0, and references compare as an object path or "null".
TEST(ScenarioConditions, CompareFieldsByKindAndTolerance) {
    CheckOutcomes({
        {"expect field FixtureCounter.count == 0.00005", 0, "1 checks passed"},
        {"expect field FixtureCounter.count == 0.001", 1,
         "inline.scn:5: expected field FixtureCounter.count == 0.001, got 0\n"},
        {"expect field FixtureCounter.count == 0.5 ±0.5", 0, ""},
        {"expect field FixtureCounter.count < 0.00005", 1, "got 0"},
        {"expect field FixtureCounter.count <= 0.00005", 0, ""},
        {"expect field FixtureCounter.name == 3", 1, "got \"start\""},
        {"expect field FixtureCounter.name < \"stz\"", 0, ""},
        {"expect field FixtureCounter.count == \"0\"", 1, "got 0"},
        {"expect field FixtureTimer.fired == 0", 0, ""},
        {"expect field FixtureTimer.fired != true", 0, ""},
        {"expect field FixtureCounter.point == 1", 1, "got "},
        {"expect field FixtureCounter.label == \"Canvas/PlusButton/Label\"", 0, ""},
        {"expect field FixtureCounter.picked == \"null\"", 0, ""},
    });
}

// Separates things that are absent from names that are wrong. An absent object satisfies "missing"
// or "not exists", but an unregistered class fails even under "missing", so a typing error cannot
// pass as absence. In the same way, "not prop" on an absent object fails, because there is no
// value to negate. An event that never happened has a count of 0, whereas an absent store key is
// not equal to 0.
TEST(ScenarioConditions, ReportWhatIsMissingOrMisnamed) {
    CheckOutcomes({
        {"expect field FixtureCounter.history[0] == 1", 1,
         "got FixtureCounter.history[0]: no item 0 in 0 items"},
        {"expect field FixtureCounter.byControl[Nobody] == 1", 1, "no key \"Nobody\""},
        {"expect field FixtureCounter.count.x == 1", 1, ".x .y .z need a vector"},
        {"expect field FixtureCounter.name.count == 1", 1, ".count needs a list or a map"},
        {"expect field FixtureCounter.history[a] == 1", 1, "list index"},
        {"expect field FixtureNope.x == 1", 1, "no behaviour class FixtureNope is registered"},
        {"expect field FixtureCounter.cuont == 1", 1, "has no field cuont (fields: count, name"},
        {"expect field FixtureCounter.count == $unset", 1, "no variable $unset"},
        {"expect not exists path:Nope", 0, ""},
        {"expect not prop path:Nope alpha == 1", 1, "got no object path:Nope"},
        {"expect active path:Nope", 1, "got no object path:Nope"},
        {"expect missing object:FixtureNope", 1, "no behaviour class FixtureNope"},
        {"expect exists field:FixtureCounter.count", 1, "is not a reference"},
        {"expect missing field:FixtureCounter.picked", 0, ""},
        {"expect prop path:CatA alpha == 1", 1, "CatA has no SpriteImage or TextLabel"},
        {"expect prop path:CatA group-alpha == 1", 1, "has no CanvasGroup"},
        {"expect prop path:CatA volume == 1", 1, "has no AudioChannel"},
        {"expect prop path:CatA interactable == 1", 1, "has no ButtonControl"},
        {"expect text path:CatA == \"\"", 1, "has no TextLabel"},
        {"expect sound Meow playing", 1, "expected sound Meow playing, got no sound table"},
        {"expect store never absent", 0, ""},
        {"expect store never == 0", 1, "got absent"},
        {"expect event-count nothing == 0", 0, ""},
        {"expect event nothing", 1, "got no nothing event (events: none)"},
        {"expect scene FixtureMain unloaded", 1, "got loaded (loaded: DontDestroy, FixtureMain)"},
        {"expect active-scene Other", 1, "got \"FixtureMain\""},
        {"expect log contains \"nothing like this\"", 1, "no such line"},
    });
}

// These scripts are well formed and fail while running, so the status is 1. The messages name the
// argument kind or object that was needed, and a wrong operation name gets the list of valid ones.
TEST(ScenarioCommands, FailClearlyOnWhatTheyCannotDo) {
    CheckOutcomes({
        {"start-stage 1 home", 1, "expected stage 1 to start, got no stage start"},
        {"call FixtureCounter.Nope", 1, "operations: Increment, Add, Rename, Pick, Clear"},
        {"call FixtureNope.Run", 1, "expected a live FixtureNope, got no behaviour class"},
        {"call FixtureCounter.Add \"five\"", 1, "FixtureCounter.Add to take a number argument"},
        {"call FixtureCounter.Increment 3", 1, "to take no argument"},
        {"call FixtureCounter.Rename 3", 1, "to take a string argument"},
        {"call FixtureCounter.Pick path:Nope", 1, "expected an object for path:Nope"},
        {"tap path:Canvas/Reward", 1, "expected path:Canvas/Reward to be active, got inactive"},
        {"tap path:Nope", 1, "expected an object for path:Nope, got no object path:Nope"},
        {"press $x 10", 1, "no variable $x"},
        {"let x field FixtureCounter.name", 1, "a number in FixtureCounter.name"},
        {"let x path:CatA alpha", 1, "has no SpriteImage"},
        {"dump fields FixtureNope", 1, "no behaviour class"},
        {"frames $nothing", 1, "no variable $nothing"},
    });
}

// A variable gets its value while the script runs, so these limits are checked when the command is
// carried out.
TEST(ScenarioCommands, RefuseAmountsFromVariablesThatNoRunCanMeet) {
    const std::string huge =
        "call FixtureCounter.Add 2000000000\nlet x field FixtureCounter.count\n";
    // The clock starts in 2026. Going back 64000000000 s is about 2028 years, which passes below
    // year 1, and going forward 252000000000 s is about 7986 years, which passes beyond 9999.
    CheckOutcomes({
        {huge + "frames $x", 1,
         "inline.scn:7: expected a count of frames or seconds from 0 to 24 "
         "hours of game time (5184000 frames), got 2000000000"},
        {huge + "frames -$x", 1, "got -2000000000"},
        {huge + "wait $x", 1, "got 2000000000"},
        {huge + "press $x 10", 1, "expected a point within 1000000 pixels, got 2000000000 10"},
        {huge + "release 10 -$x", 1, "got 10 -2000000000"},
        {"clock -64000000000", 1,
         "inline.scn:5: expected the clock to stay between years 1 and 9999, got "
         "2026-01-01T12:00:00 moved by -64000000000 s"},
        {"clock +252000000000", 1, "between years 1 and 9999"},
    });
    // The counterpart to the refusals: about 729 days back and forth stays within the allowed
    // years, so the script reaches its log line.
    CheckOutcomes({{"clock -63000000\nclock +63000000\nlog \"moved\"", 0, "moved"}});
}

TEST(ScenarioCommands, StopAFileThatRunsMoreFramesThanAllowed) {
    ScenarioSettings settings;
    settings.maxFrames = 10;
    std::ostringstream out;
    const FileOutcome outcome = RunScenarioText(
        kHeader +
            "boot\nframes 4\ncall FixtureCounter.Add 4\nlet n field FixtureCounter.count\n"
            "repeat 2\n  frames $n\nend\nlog \"not reached\"\n",
        "inline.scn", kFixtures + "/scenarios", settings, out);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(out.str().find("inline.scn:9: expected the file to end within 10 frames, got more"),
              std::string::npos)
        << out.str();
    // The limit ends the whole file and not just the loop, so the command after "end" must not
    // run.
    EXPECT_EQ(out.str().find("not reached"), std::string::npos);
}

TEST(ScenarioCommands, UntilWaitsForMissingThingsButNotForMisnamedOnes) {
    // History is empty now but could be filled by a later frame, so "until" keeps trying. When the
    // time is up, the message gives both the limit and the last reason.
    const InlineRun missing = RunInline("until field FixtureCounter.history[0] == 1 within 0.1\n");
    EXPECT_EQ(missing.outcome.status, 1);
    EXPECT_NE(missing.output.find("inline.scn:5: expected field FixtureCounter.history[0] == 1 "
                                  "within 0.1 s, got FixtureCounter.history[0]: no item 0"),
              std::string::npos)
        << missing.output;

    // Loading a scene does not take effect within the call, so ExtraRoot is still missing on the
    // next line and appears after some frames. The last line shows that a limit of 0 still tests
    // the condition once.
    const InlineRun later = RunInline(
        "call FixtureScenes.LoadAdditive \"FixtureExtra\"\n"
        "expect missing path:ExtraRoot\n"
        "until exists path:ExtraRoot/ExtraCat within 0.5\n"
        "until field FixtureTimer.fired == false within 0\n");
    EXPECT_EQ(later.outcome.status, 0) << later.output;
    // One expect and two until commands: a satisfied "until" counts as a passed check, and a call
    // does not.
    EXPECT_EQ(later.outcome.checksPassed, 3);

    // No amount of waiting can create a field that the class lacks, so this has to fail without
    // using up the 30 seconds.
    const InlineRun misnamed = RunInline("until field FixtureCounter.cuont == 1 within 30\n");
    EXPECT_EQ(misnamed.outcome.status, 1);
    EXPECT_NE(misnamed.output.find("expected field FixtureCounter.cuont == 1, got"),
              std::string::npos)
        << misnamed.output;
    // The time limit appears in the message of a wait that ran out, so its absence tells the two
    // kinds of failure apart.
    EXPECT_EQ(misnamed.output.find("within 30 s"), std::string::npos) << misnamed.output;
}

TEST(ScenarioCommands, StopAtTheFirstFailureOfAFile) {
    const InlineRun run = RunInline(
        "expect field FixtureCounter.count == 0\n"
        "tap path:Canvas/PlusButton\n"
        "expect field FixtureCounter.count == 2\n"
        "log \"not reached\"\n");
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_EQ(run.outcome.checksPassed, 1);
    EXPECT_EQ(run.output,
              "inline.scn:7: expected field FixtureCounter.count == 2, got 1\n"
              "inline.scn: 1 checks passed\n");
}

TEST(ScenarioCommands, StopWhenASceneCannotBeLoaded) {
    const InlineRun run =
        RunInline("call FixtureScenes.LoadAdditive \"NoSuchScene\"\nwait 1\nlog \"not reached\"\n");
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_NE(run.output.find("inline.scn:6: expected the game to keep running, got it stopped "
                              "with status 1 after \"scene \"NoSuchScene\" not found"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(run.output.find("not reached"), std::string::npos);
}

TEST(ScenarioCommands, DumpPrintsFieldsTreeStoreAndEvents) {
    // The third argument of the script's store-str line holds escaped quotes, and dump store
    // prints it escaped again, in the same form as the set-up command. Track runs before dump
    // events so that there is an event to print.
    const InlineRun run = RunInline(
        "dump fields FixtureCounter\n"
        "dump tree path:Canvas/Panel\n"
        "dump store\n"
        "call FixtureReporter.Track \"seen\"\n"
        "dump events\n"
        "log \"end of dump\"\n",
        "store-int coins 3\nstore-str who \"a \\\"cat\\\"\"\n");
    // Stops here on failure, since every search below would otherwise fail for the same cause.
    ASSERT_EQ(run.outcome.status, 0) << run.output;
    for (const char* part :
         {"FixtureCounter.count = 0\n", "FixtureCounter.name = \"start\"\n",
          "FixtureCounter.history = []\n", "Panel: CanvasGroup\n  Caption: TextLabel\n",
          "store-int coins 3\n", "store-str who \"a \\\"cat\\\"\"\n", "\"event\":\"seen\"",
          "end of dump\n"}) {
        EXPECT_NE(run.output.find(part), std::string::npos) << part << "\n" << run.output;
    }
}

TEST(ScenarioCommands, UseTheGameHooksForSoundsAndStages) {
    // Declared before any hook is replaced. The startStage hook refers to the local vector below,
    // so it must not stay installed after this test.
    const HooksGuard guard;
    std::vector<std::string> started;
    // Stands in for a sound table with two entries. Meow plays at 0.5 and "2" is stopped at 0,
    // which shows that a number in the script reaches the hook as text. Any other name gives no
    // state and fills in error, which the runner prints after "got no".
    Application::Hooks().sound = [](Application&, const std::string& name,
                                    std::string& error) -> std::optional<SoundState> {
        if (name == "Meow" || name == "2") {
            return SoundState{name == "Meow", name == "Meow" ? 0.5f : 0.0f};
        }
        error = "no sound " + name + " in the table";
        return std::nullopt;
    };
    Application::Hooks().startStage = [&started](Application&, const std::string& stage,
                                                 const std::string& mode) {
        started.push_back(stage + " " + mode);
        // An empty string reports success; the recorded entry shows that stage and mode arrived as
        // written.
        return std::string();
    };
    const InlineRun run = RunInline(
        "expect sound Meow playing\n"
        "expect sound 2 stopped\n"
        "expect sound Meow volume == 0.5\n"
        "start-stage 4 battle\n"
        "until sound Purr playing within 0.1\n");
    EXPECT_EQ(run.outcome.status, 1);
    EXPECT_EQ(run.outcome.checksPassed, 3);
    EXPECT_NE(run.output.find("inline.scn:9: expected sound Purr playing within 0.1 s, got no "
                              "sound Purr in the table"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(started, std::vector<std::string>{"4 battle"});
}

TEST(ScenarioCommands, ScreenshotWritesAPicture) {
    const TempFolder folder;
    const std::string file = (folder.Path() / "shot.png").string();
    // The small screen is set before boot.
    const InlineRun run = RunInline("screenshot " + file + "\n", "screen 108 192\n");
    ASSERT_EQ(run.outcome.status, 0) << run.output;
    // Has to be an ASSERT, because file_size throws when the file does not exist.
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

TEST(ScenarioRuns, PrintOneLinePerFileAndTheTotals) {
    const TempFolder folder;
    const std::string header = "scene-dir " + kFixtures + "/scenes\nfirst-scene FixtureMain\n" +
                               "ready-class FixtureReady\nboot\n";
    const std::string good = folder.Write(
        "good.scn", header + "expect field FixtureCounter.count == 0\nexpect tag-count Cat == 2\n");
    // AddFive brings the counter to 5, which is 1 away from 4 and so outside ±0.5.
    const std::string bad =
        folder.Write("bad.scn", header +
                                    "tap path:Canvas/AddFiveButton\n"
                                    "expect field FixtureCounter.count == 4 ±0.5\n");
    const std::string broken = folder.Write("broken.scn", header + "# comment\ntapp path:A\n");
    const std::string absent = (folder.Path() / "absent.scn").string();
    const ScenarioSettings settings;

    std::ostringstream out;
    // A failing file does not stop the run: each one gets its own total, and the last line sums up
    // the files. The result is 1 because a check failed.
    EXPECT_EQ(RunScenarios({good, bad}, settings, out), 1);
    EXPECT_EQ(out.str(), good + ": 2 checks passed\n" + bad +
                             ":6: expected field FixtureCounter.count == 4 ±0.5, got 5\n" + bad +
                             ": 0 checks passed\n1 passed, 1 failed\n");

    std::ostringstream all;
    // Files that cannot be parsed or read give 2 instead of 1, even though the good file between
    // them still runs and passes. The broken file is quoted below its message and has no total,
    // since none of its checks ran.
    EXPECT_EQ(RunScenarios({broken, good, absent}, settings, all), 2);
    EXPECT_EQ(all.str(), broken + ":6: unknown command \"tapp\"\n    tapp path:A\n" + good +
                             ": 2 checks passed\n" + absent +
                             ": cannot read the scenario file\n1 passed, 2 failed\n");

    std::ostringstream none;
    EXPECT_EQ(RunScenarios({good}, settings, none), 0);
}

TEST(ScenarioRuns, GiveEachFileAFreshDataFolderUnlessOneIsGiven) {
    const TempFolder folder;
    const std::string header = "scene-dir " + kFixtures + "/scenes\nfirst-scene FixtureMain\n" +
                               "ready-class FixtureReady\nboot\n";
    // The store value fixture.boots has to be 1 after boot, so this file passes only on a store
    // without earlier boots. Running it twice shows whether data is carried over.
    const std::string first =
        folder.Write("first.scn", header + "expect store fixture.boots == 1\n");
    ScenarioSettings fresh;
    std::ostringstream out;
    EXPECT_EQ(RunScenarios({first, first}, fresh, out), 0) << out.str();

    ScenarioSettings shared;
    // The flag and the folder are set together: here both runs use the same folder, so the second
    // finds the count of the first and gets 2.
    shared.dataDirGiven = true;
    shared.base.dataDir = folder.Path() / "data";
    std::ostringstream again;
    EXPECT_EQ(RunScenarios({first, first}, shared, again), 1) << again.str();
    EXPECT_NE(again.str().find("expected store fixture.boots == 1, got 2"), std::string::npos)
        << again.str();
}

// The tolerance applies to all six operators. Values within it are equal, so strict operators
// reject them and inclusive ones accept them: 1.0 and 1.00005 differ by 0.00005, less than 0.0001,
// which makes Less false although 1.0 is the smaller number. At 1.0002 the difference is too large
// and the plain order decides.
TEST(ScenarioNumbers, CompareWithTolerance) {
    struct Case {
        double actual;
        CompareOp op;
        double expected;
        bool holds;
    };
    const double tol = 0.0001;
    const std::vector<Case> cases = {
        {1.0, CompareOp::Equal, 1.00005, true},
        {1.0, CompareOp::Equal, 1.0002, false},
        {1.0, CompareOp::NotEqual, 1.00005, false},
        {1.0, CompareOp::NotEqual, 1.0002, true},
        {1.0, CompareOp::Less, 1.00005, false},
        {1.0, CompareOp::Less, 1.0002, true},
        {1.0, CompareOp::LessEqual, 0.99995, true},
        {1.0, CompareOp::LessEqual, 0.9998, false},
        {2.0, CompareOp::Greater, 1.99995, false},
        {2.0, CompareOp::Greater, 1.9998, true},
        {2.0, CompareOp::GreaterEqual, 2.00005, true},
        {2.0, CompareOp::GreaterEqual, 2.0002, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNumbers(c.actual, c.op, c.expected, tol), c.holds)
            << c.actual << " " << CompareOpText(c.op) << " " << c.expected;
    }
    // The edge belongs to the tolerance: the difference is exactly 1.0. With a tolerance of 0 in
    // the next line, the numbers must match exactly.
    EXPECT_TRUE(CompareNumbers(5.0, CompareOp::Equal, 4.0, 1.0));
    EXPECT_FALSE(CompareNumbers(5.0, CompareOp::Equal, 4.0, 0.0));
}

// The float 0.1f becomes slightly more than 0.1 as a double and must still print as "0.1". The
// price is precision in large values: 1234567.5 loses its half and prints as "1234568".
TEST(ScenarioNumbers, PrintWholeNumbersWithoutDecimals) {
    const std::vector<std::pair<double, std::string>> cases = {
        {3.0, "3"},    {-2.0, "-2"},    {0.5, "0.5"},
        {0.1f, "0.1"}, {1e20, "1e+20"}, {1234567.5, "1234568"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(FormatNumber(value), text);
    }
}

// A new instance is made for each test, so every test has its own data folder and its own
// settings. Tests change config_ before they construct the Application from it.
class FixtureApplication : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterFixtureBehaviours();
        config_.sceneDir = kFixtures + "/scenes";
        config_.firstScene = "FixtureMain";
        config_.readyClass = "FixtureReady";
        config_.dataDir = folder_.Path();
    }
    // Declared first so that the folder exists before SetUp takes its path. Applications are
    // locals of the test bodies, so they are gone before the folder is deleted.
    TempFolder folder_;
    BootConfig config_;
    std::map<std::string, double> variables_;
};

TEST_F(FixtureApplication, ReadsTheFirstAudioChannelOfAnObject) {
    Application app(config_);
    ASSERT_EQ(app.Boot(), "");
    SceneObject* cat = app.GetEngine().FindByName("CatA");
    ASSERT_NE(cat, nullptr);
    // Gives the clip a length of 0.5 s, which decides when playback ends below.
    AudioOutput::Current().RegisterClip("sounds/fixture", 0.5);
    // CatA has no audio channel in its scene, so this one really is the first. The second gets a
    // different volume to expose a probe that reads the wrong channel.
    AudioChannel* first = cat->Add<AudioChannel>();
    AudioChannel* second = cat->Add<AudioChannel>();
    first->SetClip("sounds/fixture");
    first->SetVolume(0.25f);
    second->SetVolume(0.75f);
    first->Play();
    const ScenarioProbe probe(app, variables_);
    EXPECT_FLOAT_EQ(probe.ReadProperty(*cat, ObjectProperty::Volume).value, 0.25f);
    EXPECT_EQ(probe.ReadProperty(*cat, ObjectProperty::Playing).value, 1.0);
    // At 60 frames a second the clip lasts 30 frames; the extra frame takes the time safely past
    // its end.
    for (int i = 0; i < 31; ++i) {
        app.Frame();
    }
    EXPECT_EQ(probe.ReadProperty(*cat, ObjectProperty::Playing).value, 0.0);
}

TEST_F(FixtureApplication, BootFailsWhenTheReadyClassNeverAppears) {
    // No such class appears, so boot can end only by its limit: 0.5 s at 60 frames a second is the
    // 30 frames in the message. A failed boot must also leave the application stopped.
    config_.readyClass = "FixturePressPadThatIsNot";
    config_.bootLimitSeconds = 0.5;
    Application app(config_);
    const std::string error = app.Boot();
    EXPECT_NE(error.find("not ready after 30 frames"), std::string::npos) << error;
    EXPECT_FALSE(app.Running());
}

TEST_F(FixtureApplication, BootEndsAfterTheReadyInstanceRanAFrame) {
    Application app(config_);
    ASSERT_EQ(app.Boot(), "");
    const auto ready = app.GetEngine().InstancesOf("FixtureReady");
    ASSERT_EQ(ready.size(), 1u);
    // The cast relies on InstancesOf returning instances of the class that was asked for.
    const auto* marker = static_cast<const FixtureReady*>(ready.front());
    EXPECT_TRUE(marker->started);
    // Exactly 1: boot waits until the ready instance has been started and has run a frame, and
    // adds no further frames, so scripts begin from a known point.
    EXPECT_EQ(marker->frames, 1);

    // A ready function can hold boot back for longer than the ready class does. The exact count of
    // 5 shows that it is tested after every frame.
    config_.ready = [](const Application& a) { return a.GetEngine().FrameCount() >= 5; };
    Application custom(config_);
    ASSERT_EQ(custom.Boot(), "");
    EXPECT_EQ(custom.GetEngine().FrameCount(), 5u);
}

TEST_F(FixtureApplication, RelaunchSavesAndKillDoesNot) {
    // These values fill the store for the first boot. Were they applied again on relaunch, coins
    // would return to 4 below.
    config_.store = {{"coins", 4}};
    Application app(config_);
    ASSERT_EQ(app.Boot(), "");
    EXPECT_EQ(app.Store().GetInt("coins"), 4);
    app.Store().SetInt("coins", 5);
    ASSERT_EQ(app.Relaunch(), "");
    EXPECT_EQ(app.Store().GetInt("coins"), 5);
    app.Store().SetInt("coins", 6);
    // The 6 was never saved, so after the kill the store is read back with the 5 that Relaunch
    // wrote.
    ASSERT_EQ(app.KillAndBoot(), "");
    EXPECT_EQ(app.Store().GetInt("coins"), 5);
    // The first boot, the relaunch and the boot after the kill each count.
    EXPECT_EQ(app.Boots(), 3);
}

}  // namespace
}  // namespace cc
