/*
 * Follows a run from the menus into a stage and back out again: starting, restarting and returning
 * to the main menu, with the score, reports, sounds, animations and battle view each step must
 * leave behind. One fixture holds the world and direct pointers to the objects the tests look at.
 * The flag clicked is the common thread: it is set while a transition runs, makes further presses
 * do little more than sound, and must be false again before the next step. Time passes only
 * through Frames and Wait, so checks made right after a press see its immediate effects and later
 * ones see the tweens and the stage load. Tests that loop over cases put the shared world back in
 * order between rounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game_world.hpp"

namespace cc {
namespace {

using test::FramesFor;
using test::GameWorld;

// The height at which the game panel and the level banner are parked out of view; the banner drops
// from here to 0.
constexpr float kHidden = 1920.0f;
const Vec3 kBattleCatPlace{300.0f, 120.0f, 0.0f};
// Differs from every place the code moves the figure to, such as -360 and -263, so finding it here
// means it was not moved.
constexpr float kZiDaStartX = 500.0f;

// A quaternion and its negative describe the same rotation, so w may be 1 or -1. Half a turn, as
// the tests set it, gives w near 0.
bool Unrotated(const SceneObject* object) {
    return std::fabs(std::fabs(object->Rotation().w) - 1.0f) < 1e-5f;
}

// The root scene with the menus, the battle view, the game panel, the level banner and the
// scene-change cover, on the home screen; a run starts as the menus start it.
class StageStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = world.root;
        spawn = world.spawn;
        timer = world.timer;
        timerDisplay = world.clock;
        inStage = world.inStage;
        menus = root->menus.Get();
        playBar = menus->Find("PlayBarInBattle");
        topBackground = root->topBackground.Get();
        playMenu = root->playMenu.Get();
        playName = root->playName.Get();
        homeMenu = root->homeMenu.Get();
        // Reached by position, not by name, so changing the order of the home menu's children
        // breaks this lookup.
        menuCover = homeMenu->Child(1)->Child(2)->Child(0);
        catInBattle = root->catInBattle.Get();
        // A known resting place, so the tests can tell a cat that was put back from one left where
        // it stood.
        root->bPos = kBattleCatPlace;
        zida = root->charZiDa.Get();
        zidaPlayer = root->animatorZiDa.Get();
        chatCat = root->chatInBattleCat.Get();
        chatLabel = chatCat->Find("chat_cat_inbattle")->Get<TextLabel>();
        chatZiDa = root->chatInBattleZiDa.Get();
        panel = world.panel;
        catName = panel->Find("catName")->Get<TextLabel>();
        picture = root->gameOverUnlockImg.Get();
        banner = world.banner;
        fakeBackground = ChildOf(Tagged("transitionPanelCanvas"), "FakeBackground");
        pattern = fakeBackground->Find("pattern");
        notification = root->inGameNotification.Get();
        particle = root->particle.Get();
        // Most texts are equal to their keys, so a label shows directly which key was looked up.
        world.UseTexts(
            {{"cat_name_Normal", "cat_name_Normal"},
             {"chat_cat_inbattle_Chaos", "chat_cat_inbattle_Chaos"},
             {"chat_cat_inbattle_translated_Chaos", "chat_cat_inbattle_translated_Chaos"},
             {"level_count", "Level {0}"}});
    }

    // A run of `stage` in progress, started from the home screen.
    void StartRunIn(const std::string& stage) {
        // Menu status and busy flag are set first, so that the load begins as it would from an
        // idle home screen.
        world.root->menuStatus = "home";
        world.root->clicked = false;
        world.Load(stage);
        // Points at the level controller of the stage just loaded and is of no use once that stage
        // is unloaded.
        run = &world.Game();
    }

    void Frames(const int count) { world.Frames(count); }
    // Turns seconds into a number of frames, since the world advances only by frames.
    void Wait(const double seconds) { Frames(FramesFor(seconds)); }
    void Press(const std::string& name, const std::string& operation) {
        ASSERT_TRUE(world.Press(name, operation));
    }
    AudioChannel& Entry(const int index) const { return world.Entry(index); }
    bool JustPlayed(const int index) const { return world.JustPlayed(index); }

    // The stage's scene has been loaded, with a level controller of its own.
    bool StageReloaded(const std::string& stage) const {
        const Scene* scene = world.engine.FindScene(stage);
        const InGameManager* fresh = StageRun();
        // The current controller has to belong to the loaded scene; one left over from an earlier
        // run does not count.
        return scene != nullptr && scene->Loaded() && fresh != nullptr &&
               fresh->Object().GetScene() == scene;
    }

    AnalyticsManager& Reports() const { return *world.reports; }
    PersistentStore& Store() const { return world.store; }

    // The game-over panel of the current run, arrived and waiting for a button.
    void ShowGameOverPanel() {
        root->ActivePauseGameOver(1, 3);
        // The panel slides in during this wait. The assertion after it makes sure the busy flag is
        // down, as a button pressed earlier would be taken for a press during a transition.
        Wait(1.2);
        ASSERT_FALSE(root->clicked);
    }

    // Must stay ahead of the two references below: members are initialised in the order of their
    // declaration, and both refer into the world.
    GameWorld world{"Normal"};
    Analytics& sink = world.analytics;
    Engine& engine = world.engine;

    // These pointers are null until SetUp fills them and do not own what they point to; the
    // objects live in the world.
    RootUIManager* root = nullptr;
    RootSpawnManager* spawn = nullptr;
    Timer* timer = nullptr;
    SceneObject* timerDisplay = nullptr;
    SceneObject* inStage = nullptr;
    SceneObject* menus = nullptr;
    SceneObject* playBar = nullptr;
    SceneObject* topBackground = nullptr;
    SceneObject* playMenu = nullptr;
    TextLabel* playName = nullptr;
    SceneObject* homeMenu = nullptr;
    SceneObject* menuCover = nullptr;
    SceneObject* catInBattle = nullptr;
    SceneObject* zida = nullptr;
    AnimationPlayer* zidaPlayer = nullptr;
    SceneObject* chatCat = nullptr;
    TextLabel* chatLabel = nullptr;
    SceneObject* chatZiDa = nullptr;
    SceneObject* panel = nullptr;
    TextLabel* catName = nullptr;
    SceneObject* picture = nullptr;
    SceneObject* banner = nullptr;
    SceneObject* fakeBackground = nullptr;
    SceneObject* pattern = nullptr;
    SceneObject* notification = nullptr;
    SceneObject* particle = nullptr;
    // Set by StartRunIn, so tests that never call it must not use it.
    InGameManager* run = nullptr;
};

TEST_F(StageStartTest, StageStartReadsTheHighScoreOfKnownStagesOnly) {
    // Scores are stored for one known stage and two unknown names, so the test can tell a refused
    // lookup from a missing value.
    Store().SetInt("HighScoreNormal", 17);
    Store().SetInt("HighScorenormal", 23);
    Store().SetInt("HighScoreNowhere", 31);
    const struct {
        const char* stage;
        // Normal reads its stored 17, and Track, known but without a score, gives 0. The unknown
        // names keep the 5 set beforehand, although 23 and 31 are stored under two of them.
        int highScore;
    } cases[] = {{"Normal", 17}, {"Track", 0}, {"Nowhere", 5}, {"normal", 5}, {"", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("stage \"") + c.stage + "\"");
        // The loader leaves this flag set, so without the reset every case after the first would
        // count as a start while busy.
        root->clicked = false;
        root->curHighScore = 5;
        root->sceneName = c.stage;
        sink.Clear();
        root->SceneLoader();
        EXPECT_EQ(root->curHighScore, c.highScore);
        EXPECT_TRUE(root->clicked);
        EXPECT_TRUE(sink.Has("TheMostPlayed", {{"SceneName", c.stage}}));
        EXPECT_EQ(Reports().gameStatus, "inGame");
        EXPECT_FALSE(Store().HasUnsavedChanges());
        // Stops the banner on its way down, so that the next case does not begin with it still
        // moving.
        engine.Tweens().KillTarget(banner);
    }
}

TEST_F(StageStartTest, ASecondStageStartWhileBusyOnlySoundsAndSaves) {
    for (const char* status : {"home", "battle"}) {
        SCOPED_TRACE(status);
        root->menuStatus = status;
        root->sceneName = "Normal";
        // Stands for a transition already under way.
        root->clicked = true;
        Reports().totalGamePlayTime = 0;
        sink.Clear();
        // The home round plays entry 6 and the battle round expects it unheard, so a frame has to
        // separate the two.
        Frames(1);
        // Creates an unsaved change on purpose; finding none afterwards proves that the call saved
        // the store.
        Store().SetInt("firstPlayNormal", 1);
        root->SceneLoader();
        EXPECT_EQ(Reports().totalGamePlayTime, 0) << "no run starts, so none is counted";
        EXPECT_EQ(JustPlayed(6), std::string(status) == "home");
        EXPECT_FALSE(Store().HasUnsavedChanges());
        EXPECT_EQ(sink.Count("TheMostPlayed"), 0);
        EXPECT_EQ(banner->LocalPosition().y, kHidden);
        // Longer than the 0.4 seconds a normal start needs to bring the banner down, so a delayed
        // drop would be noticed.
        Wait(0.5);
        EXPECT_EQ(banner->LocalPosition().y, kHidden);
    }
}

TEST_F(StageStartTest, CatNameIsHiddenForTheChallengerOfTheBattleView) {
    root->sceneName = "Normal";
    for (const auto& [status, name] :
         {std::pair{"home", "cat_name_Normal"}, std::pair{"battle", "?????"}}) {
        // Nothing else changes between the rounds, so the menu status alone decides whether the
        // name is shown.
        root->menuStatus = status;
        root->CallCatName();
        EXPECT_EQ(catName->text, name);
    }
}

TEST_F(StageStartTest, StageStartTintsTheCoverThenDropsTheBannerAndLoadsTheStage) {
    const struct {
        const char* stage;
        Color pattern;
        Color backdrop;
    } cases[] = {
        {"Temptation", {0.5094f, 0.4919f, 0.4781f, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
        {"Normal", {1.0f, 1.0f, 1.0f, 1.0f}, {0.2666667f, 0.1764706f, 0.1333333f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        root->sceneName = c.stage;
        root->clicked = false;
        playMenu->SetActive(true);
        picture->SetActive(true);
        // A colour that no stage uses. Normal expects plain white, which could otherwise pass
        // without the loader having written anything.
        pattern->Get<SpriteImage>()->color = {0.1f, 0.2f, 0.3f, 0.4f};
        root->SceneLoader();
        EXPECT_EQ(pattern->Get<SpriteImage>()->color, c.pattern);
        EXPECT_EQ(fakeBackground->Get<SpriteImage>()->color, c.backdrop);
        EXPECT_FALSE(fakeBackground->ActiveSelf());
        EXPECT_FALSE(picture->ActiveSelf());
        EXPECT_FALSE(playMenu->ActiveSelf());
        Wait(0.4);
        EXPECT_EQ(banner->LocalPosition().y, 0.0f);
        // The banner is down by now; these frames give the stage time to finish loading.
        Frames(3);
        EXPECT_TRUE(StageReloaded(c.stage));
        EXPECT_FALSE(root->clicked);
        // Undoes the finished start, since the next case needs the stage gone and the banner back
        // in its hidden place.
        engine.UnloadSceneAsync(c.stage);
        banner->SetLocalPosition({0.0f, kHidden, 0.0f});
        Frames(1);
    }
}

TEST_F(StageStartTest, ClosingThePlayMenuPutsTheHoppingCatBack) {
    SceneObject* cat = engine.CreateObject("HomeCat");
    cat->SetPosition({50.0f, 60.0f, 0.0f});
    // Records the resting place, height 60, before the hop begins. The tween swings the cat
    // between 60 and 70, and closing the menu has to return it to this point.
    root->menuPos = cat->Position();
    root->selectedCat = cat;
    root->menuTween = TweenLocalMoveY(cat, 70.0f, 0.2f).SetLoops(4, LoopType::Yoyo);
    playName->Object().SetLocalPosition({-900.0f, 0.0f, 0.0f});
    TweenLocalMoveX(&playName->Object(), 300.0f, 2.5f).SetId("sceneNameScroll");
    playMenu->SetActive(true);
    // Lets the hop and the title scroll get going, so that the menu closes while both are in
    // motion.
    Frames(3);

    root->MenuSelectionCancel();
    EXPECT_FALSE(playMenu->ActiveSelf());
    EXPECT_FALSE(menuCover->ActiveSelf());
    EXPECT_EQ(root->selectedCat.Get(), nullptr);
    EXPECT_FALSE(engine.Tweens().IsRunning("sceneNameScroll"));
    // A hop that was still alive would have moved the cat away from 60 during these frames.
    Frames(10);
    EXPECT_EQ(cat->Position().y, 60.0f);
    // The title starts at the left edge of its frame.
    EXPECT_EQ(playName->Object().LocalPosition().x, -0.5f * root->sceneNameRect->Size().x);
}

TEST_F(StageStartTest, RestartPressedTwiceRestartsTheRunOnce) {
    StartRunIn("Normal");
    ShowGameOverPanel();
    // These values are the opposite of what the restart must leave, so the checks below cannot
    // pass by chance. The play count goes from 1 to 2.
    notification->SetActive(true);
    particle->SetActive(true);
    spawn->allThingsDone = true;
    Reports().totalGamePlayTime = 1;
    sink.Clear();

    Press("Restart", "Restart");
    EXPECT_TRUE(root->clicked);
    EXPECT_EQ(root->btnName, "Restart");
    EXPECT_TRUE(fakeBackground->ActiveSelf());
    EXPECT_FALSE(particle->ActiveSelf());
    EXPECT_FALSE(inStage->ActiveSelf());
    EXPECT_FALSE(spawn->allThingsDone);
    EXPECT_EQ(Reports().gameStatus, "inGame");
    EXPECT_EQ(Reports().totalGamePlayTime, 2);
    EXPECT_TRUE(sink.Has("Restart", {{"SceneName", "Normal"}}));
    EXPECT_TRUE(sink.Has("TheMostPlayed", {{"SceneName", "Normal"}}));

    // Puts the second press in a frame of its own, so the button sound heard there is not the one
    // from the first press.
    Frames(1);
    Press("Restart", "Restart");
    EXPECT_TRUE(JustPlayed(6));
    EXPECT_EQ(sink.Count("Restart"), 1);
    EXPECT_EQ(Reports().totalGamePlayTime, 2);
    // The old run is already gone here, long before the new stage is loaded.
    EXPECT_EQ(InGameManager::inGameManager, nullptr);

    // After 0.7 seconds the panel has left but the banner has not started. Another 0.6 seconds
    // bring the banner down to 0, and only then is the stage loaded, so the order of the steps is
    // checked as well as their result.
    Wait(0.2 + 0.5);
    EXPECT_EQ(panel->LocalPosition().y, kHidden);
    EXPECT_EQ(banner->LocalPosition().y, kHidden);
    Wait(0.2 + 0.4);
    EXPECT_EQ(banner->LocalPosition().y, 0.0f);
    Frames(3);
    EXPECT_TRUE(StageReloaded("Normal"));
    EXPECT_TRUE(inStage->ActiveSelf());
    EXPECT_FALSE(root->clicked);
}

TEST_F(StageStartTest, RestartingTimeAttackDropsTheCountdownBeforeTheReload) {
    StartRunIn("TimeAttack");
    SceneObject* warningPanel = world.warningPanel;
    // Warning panel and countdown are both put in action first, otherwise their absence after the
    // restart would prove nothing.
    warningPanel->SetActive(true);
    timer->TimerAnimation();
    ASSERT_TRUE(timer->timerAnimation.IsRunning());
    ShowGameOverPanel();

    Press("Restart", "Restart");
    // No frame runs between the press and these checks, so the countdown has to be dropped by the
    // press itself and not by the later reload.
    EXPECT_FALSE(timer->timerAnimation.IsRunning());
    EXPECT_FALSE(timer->timerAnimationExists);
    EXPECT_FALSE(timerDisplay->ActiveSelf());
    EXPECT_FALSE(warningPanel->ActiveSelf());
}

TEST_F(StageStartTest, MainMenuPressedTwiceReturnsOnce) {
    StartRunIn("Normal");
    root->menuStatus = "battle";
    // Differs from the running stage on purpose: the reports must name Normal, while the cat's
    // chat line follows this value and speaks for Chaos.
    root->curScene = "Chaos";
    run->inGameReviveUsage = 1;
    // The score reported after a revive is the distance since then, 9 - 4 = 5.
    run->index = 9;
    run->indexWhenRevive = 4;
    catInBattle->SetEuler({0.0f, 180.0f, 0.0f});
    ShowGameOverPanel();
    menus->SetActive(false);
    topBackground->SetActive(false);
    Reports().gameStatus = "pause";
    sink.Clear();

    Press("MainMenu", "MainMenu");
    EXPECT_TRUE(sink.Has("QuitGame", {{"SceneName", "Normal"}}));
    EXPECT_TRUE(sink.Has("ScoreAfterRevive", {{"Score", 5}}));
    EXPECT_EQ(Reports().gameStatus, "menu");
    EXPECT_TRUE(chatCat->ActiveSelf());
    EXPECT_TRUE(chatZiDa->ActiveSelf());
    EXPECT_EQ(chatLabel->text, "chat_cat_inbattle_Chaos");
    EXPECT_TRUE(playBar->ActiveSelf());
    EXPECT_TRUE(menus->ActiveSelf());
    EXPECT_TRUE(topBackground->ActiveSelf());
    EXPECT_TRUE(Unrotated(catInBattle));
    EXPECT_EQ(zida->LocalPosition().x, -360.0f);

    // The second press repeats the button sound and the battle bar but starts no second
    // unload, which would put ZiDa back again; the run is gone by then.
    zida->SetLocalPosition({999.0f, 0.0f, 0.0f});
    chatCat->SetActive(false);
    playBar->SetActive(false);
    // Switches the chat line to its translated key, so the changed text below shows that the
    // second press filled the label again.
    Store().SetInt("translated", 1);
    Frames(1);
    Press("MainMenu", "MainMenu");
    EXPECT_TRUE(JustPlayed(6));
    // The first press already made this report, and the second must not add another.
    EXPECT_EQ(sink.Count("ScoreAfterRevive"), 1);
    EXPECT_TRUE(chatCat->ActiveSelf());
    EXPECT_EQ(chatLabel->text, "chat_cat_inbattle_translated_Chaos");
    EXPECT_TRUE(playBar->ActiveSelf());
    Wait(0.2 + 0.5);
    EXPECT_EQ(zida->LocalPosition().x, 999.0f);
    EXPECT_EQ(panel->LocalPosition().y, kHidden);
    // Entry 1 is the music of the battle view, where this return ends.
    EXPECT_TRUE(Entry(1).IsPlaying());
    EXPECT_FALSE(root->clicked);
}

// While a restart or a resume is under way, or a panel is still sliding in, the run goes on: a
// main-menu press there only sounds.
TEST_F(StageStartTest, MainMenuWhileTheRunGoesOnOnlySounds) {
    for (const char* status : {"inGame", "pause", "gameOver"}) {
        SCOPED_TRACE(status);
        StartRunIn("Normal");
        root->menuStatus = "battle";
        // One revive used and an index of 6 would be enough for a score report, so the absence of
        // one below means that the press was turned away.
        run->inGameReviveUsage = 1;
        run->index = 6;
        playBar->SetActive(false);
        chatCat->SetActive(false);
        menus->SetActive(false);
        // The busy flag together with a status other than "menu" is what marks the run as still
        // going on.
        root->clicked = true;
        Reports().gameStatus = status;
        sink.Clear();

        Press("MainMenu", "MainMenu");
        EXPECT_TRUE(JustPlayed(6));
        EXPECT_EQ(sink.Count("QuitGame"), 0);
        EXPECT_EQ(sink.Count("ScoreAfterRevive"), 0);
        EXPECT_EQ(Reports().gameStatus, status);
        EXPECT_FALSE(playBar->ActiveSelf());
        EXPECT_FALSE(chatCat->ActiveSelf());
        EXPECT_FALSE(menus->ActiveSelf());
        Frames(3);
        // Comparing the controller itself also catches a stage that was unloaded and loaded again.
        EXPECT_EQ(StageRun(), run) << "the stage stays loaded";
        // Frees the flag and removes the stage, so that the next status starts from the same
        // point.
        root->clicked = false;
        engine.UnloadSceneAsync("Normal");
        Frames(1);
    }
}

TEST_F(StageStartTest, MainMenuResetsTheBattleViewForWhatFollows) {
    const struct {
        const char* what;
        const char* stage;
        const char* menuStatus;
        bool unlocked;
        // The odd width 1081 separates two results: the plain battle return gives -360.0 and the
        // return with an unlocked cat -360.5. At an even 1080 by 1920 the unlocked dance row gives
        // -360.0, and the tall screen moves the figure to -263.0.
        int screenW;
        int screenH;
        bool catPutBack;
        bool catTurnedBack;
        float zidaX;
        // The bar comes back for a plain battle return only; it stays hidden when the cut scene
        // follows and on the home screen.
        bool playBarShown;
        bool fullSit;
        int musicEntry;  // -1: the cut scene follows instead
    } cases[] = {
        {"battle", "Normal", "battle", false, 1081, 1920, true, true, -360.0f, true, false, 1},
        {"battle, tall", "Normal", "battle", false, 1080, 2340, true, true, -263.0f, true, false,
         1},
        {"unlocked", "Normal", "battle", true, 1081, 1920, true, true, -360.5f, false, false, -1},
        {"unlocked dance", "DanceDance", "battle", true, 1080, 1920, false, true, -360.0f, false,
         true, -1},
        {"battle dance", "DanceDance", "battle", false, 1080, 1920, false, false, kZiDaStartX, true,
         true, 1},
        {"home", "Normal", "home", false, 1080, 1920, false, false, kZiDaStartX, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The celebration that an earlier case started must not move this case's figures.
        engine.Tweens().KillAll();
        root->celebrating = false;
        engine.SetScreenSize(c.screenW, c.screenH);
        StartRunIn(c.stage);
        root->menuStatus = c.menuStatus;
        root->cutSceneEvent = c.unlocked;
        root->clicked = false;
        panel->SetLocalPosition({0.0f, kHidden, 0.0f});
        catInBattle->SetPosition({0.0f, 0.0f, 0.0f});
        catInBattle->SetEuler({0.0f, 180.0f, 0.0f});
        zida->SetLocalPosition({kZiDaStartX, 40.0f, 0.0f});
        // A trigger left pending by a dance case would be taken for one set in the next; the home
        // row follows such a case and expects none.
        zidaPlayer->ResetTrigger("fullSit");
        playBar->SetActive(false);
        // Both menu tracks are silenced, so whichever plays at the end was started by this return.
        world.table->StopSoundByIndex(0);
        world.table->StopSoundByIndex(1);
        ShowGameOverPanel();

        Press("MainMenu", "MainMenu");
        EXPECT_EQ(catInBattle->Position() == kBattleCatPlace, c.catPutBack);
        EXPECT_EQ(Unrotated(catInBattle), c.catTurnedBack);
        EXPECT_FLOAT_EQ(zida->LocalPosition().x, c.zidaX);
        // Only the horizontal place may change; the height of 40 set above has to survive.
        EXPECT_EQ(zida->LocalPosition().y, 40.0f);
        EXPECT_EQ(playBar->ActiveSelf(), c.playBarShown);
        EXPECT_EQ(zidaPlayer->IsTriggerPending("fullSit"), c.fullSit);
        Wait(0.2 + 0.5);
        EXPECT_FALSE(root->clicked);
        // With -1 both comparisons are false, so neither track may play when the cut scene comes
        // next.
        EXPECT_EQ(Entry(0).IsPlaying(), c.musicEntry == 0);
        EXPECT_EQ(Entry(1).IsPlaying(), c.musicEntry == 1);
        Frames(1);
    }
}

}  // namespace
}  // namespace cc
