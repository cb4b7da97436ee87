/*
 * Boots a game world in the Normal stage and drives the root UI's game panel through pause, game
 * over, stage complete and the way back out. A test sets up state in the store, the run or the
 * root manager, calls a root method or presses a button, steps the engine by frames, then reads
 * labels, positions, volumes, sounds and counters. The root's clicked flag links the steps:
 * opening the pause or game-over panel raises it, arrival lowers it, and a press made in between
 * does not move the panel. Table-driven tests reuse one world for their cases, so whatever a case
 * leaves behind must be reset before the next one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "game_world.hpp"
#include "platform/ease.hpp"

namespace cc {
namespace {

using test::FramesFor;
using test::GameWorld;

// Local y of the panel when it is out of view. A slide in runs from here to 0 and a slide out ends
// here again, so both ends can be compared exactly.
constexpr float kHidden = 1920.0f;

// The root scene's game panel in a run of Normal that takes taps, with every text read as its
// own key except the two with a number, and the run's tap switches counted.
class GamePanelTest : public ::testing::Test {
protected:
    // Boot has to come first, because the pointers below are looked up in the world it creates.
    // They are plain pointers that own nothing and are not refreshed, so a test that unloads a
    // scene must not use those that came from it.
    void SetUp() override {
        world.Boot();
        run = &world.Game();
        root = world.root;
        panel = world.panel;
        translate = panel->Find("translate");
        translateImage = translate->Find("btnTranslate")->Get<SpriteImage>();
        translateLabel = translate->Find("translateLabel")->Get<TextLabel>();
        // The pause row and the game-over row each have a child named Restart, so the path has to
        // include the row. This one is the button that gets locked; restartRow below is the other.
        pauseRestart = panel->Find("pauseBtnLayout/Restart")->Get<ButtonControl>();
        reviveHighlight = panel->Find("gameOverBtnLayout/ReviveHighlight");
        revive = root->reviveBtn.Get();
        restartRow = panel->Find("gameOverBtnLayout/Restart");
        levelCompleteMenu = panel->Find("LevelCompleteBtns/MainMenu");
        highlight = panel->Find("highlight");
        title = panel->Find("gameOverTitle")->Get<TextLabel>();
        result = panel->Find("resultText")->Get<TextLabel>();
        speech = panel->Find("talkingCat")->Get<TextLabel>();
        catName = panel->Find("catName")->Get<TextLabel>();
        picture = root->gameOverUnlockImg.Get();
        picturePlayer = picture->Get<AnimationPlayer>();
        pictureVoice = picture->Get<AudioChannel>();
        levelCat = world.banner->Find("LevelCat");
        levelCatPlayer = levelCat->Get<AnimationPlayer>();
        hint = root->hintBtn.Get();
        pause = root->pauseBtn.Get();
        // An extra panel is open only while the player has opened one.
        extra = ChildOf(Tagged("extraPanels"), "settings");
        // Assigned by hand so that the slide-out test can switch the extra panel on and see that
        // closing the game panel switches it off.
        root->extraPanel = extra;
        timer = world.timer;
        ticking = timer->timeTicking.Get();
        warning = timer->warningSound.Get();
        music = run->bgmSound.Get();
        // Both callbacks capture the fixture and write its counters, so they must not fire after
        // the fixture is gone.
        run->activeCollider.Subscribe(token, [this] { ++activations; });
        run->deactiveCollider.Subscribe(token, [this] { ++deactivations; });
        UseTestTexts();
    }

    void UseTestTexts() const {
        std::map<std::string, std::string> texts;
        for (const std::string prefix : {"gameOver_chat_", "gameOver_chat_translated_"}) {
            // The range includes 50 because scores above 45 use their own number as the suffix: 46
            // and 50 need entries of their own, while scores up to 45 reach only suffixes 0 to 15.
            for (int n = 0; n <= 50; ++n) {
                texts[prefix + std::to_string(n)] = prefix + std::to_string(n);
            }
        }
        for (const char* key : {"btn_pause", "gameOver_title", "levelComplete_title",
                                "btn_translate", "btn_translated", "unlock_newCat", "cat_name_11",
                                "levelComplete_desc", "pause_Normal", "pause_translated_Normal"}) {
            texts[key] = key;
        }
        // The score replaces {0}, so a score of 12 reads "Level 12" or "New best 12".
        texts["level_count"] = "Level {0}";
        texts["gameOver_newHighscore"] = "New best {0}";
        world.UseTexts(std::move(texts));
    }

    void Frames(const int count) { world.Frames(count); }
    // Waiting means stepping a whole number of frames, so tests can split a duration and still
    // land on its last frame.
    void Wait(const double seconds) { Frames(FramesFor(seconds)); }
    void Press(const std::string& name, const std::string& operation) {
        // A fatal assertion in a helper returns from the helper only. After a failed press the
        // calling test is marked as failed but carries on with its next line.
        ASSERT_TRUE(world.Press(name, operation));
    }
    AudioChannel& Entry(const int index) const { return world.Entry(index); }
    bool JustPlayed(const int index) const { return world.JustPlayed(index); }
    float PanelY() const { return world.PanelY(); }
    int Reported(const std::string& name) const { return world.analytics.Count(name); }
    const std::string& GameStatus() const { return world.reports->gameStatus; }
    PersistentStore& Store() const { return world.store; }

    // Opens the game-over panel and waits until it has arrived.
    void ShowGameOverPanel() {
        // Type 1 is the game-over panel, whose slide takes 1.2 seconds. The position must be
        // exactly 0 afterwards, since callers go on to press buttons that are ignored while the
        // panel is still moving.
        root->ActivePauseGameOver(1, run->index);
        Wait(1.2);
        ASSERT_EQ(PanelY(), 0.0f);
    }

    GameWorld world{"Normal"};
    // Declared after world and therefore destroyed before it, as members are destroyed in reverse
    // order.
    std::shared_ptr<int> token = std::make_shared<int>(0);

    InGameManager* run = nullptr;
    RootUIManager* root = nullptr;
    SceneObject* panel = nullptr;
    SceneObject* translate = nullptr;
    SpriteImage* translateImage = nullptr;
    TextLabel* translateLabel = nullptr;
    ButtonControl* pauseRestart = nullptr;
    SceneObject* reviveHighlight = nullptr;
    ButtonControl* revive = nullptr;
    SceneObject* restartRow = nullptr;
    SceneObject* levelCompleteMenu = nullptr;
    SceneObject* highlight = nullptr;
    TextLabel* title = nullptr;
    TextLabel* result = nullptr;
    TextLabel* speech = nullptr;
    TextLabel* catName = nullptr;
    SceneObject* picture = nullptr;
    AnimationPlayer* picturePlayer = nullptr;
    AudioChannel* pictureVoice = nullptr;
    SceneObject* levelCat = nullptr;
    AnimationPlayer* levelCatPlayer = nullptr;
    ButtonControl* hint = nullptr;
    ButtonControl* pause = nullptr;
    SceneObject* extra = nullptr;
    Timer* timer = nullptr;
    AudioChannel* ticking = nullptr;
    AudioChannel* warning = nullptr;
    AudioChannel* music = nullptr;
    int activations = 0;
    int deactivations = 0;
};

// The child must exist, because the result of the lookup is dereferenced directly.
bool Shown(const SceneObject* panel, const std::string& child) {
    return panel->Find(child)->ActiveSelf();
}

// Up to 45 the suffix is the score divided by 3 and rounded down: 2 gives 0, 3 gives 1, 12 gives 4
// and 45 gives 15. From 46 on the score itself is the suffix, so the boundary is tested on both
// sides.
TEST_F(GamePanelTest, GameOverSpeechSharesALineEveryThreeScoresUpTo45) {
    const struct {
        int score;
        int suffix;
    } cases[] = {{0, 0}, {2, 0}, {3, 1}, {12, 4}, {45, 15}, {46, 46}, {50, 50}};
    for (const int translated : {0, 1}) {
        Store().SetInt("translated", translated);
        const std::string prefix = translated == 1 ? "gameOver_chat_translated_" : "gameOver_chat_";
        for (const auto& c : cases) {
            SCOPED_TRACE("score " + std::to_string(c.score));
            run->index = c.score;
            root->GameOverChat();
            EXPECT_EQ(speech->text, prefix + std::to_string(c.suffix));
        }
    }
}

TEST_F(GamePanelTest, PauseSpeechFollowsTheSpeechLanguage) {
    for (const auto& [translated, key] :
         {std::pair{0, "pause_Normal"}, std::pair{1, "pause_translated_Normal"}}) {
        Store().SetInt("translated", translated);
        root->PauseChat();
        EXPECT_EQ(speech->text, key);
    }
}

TEST_F(GamePanelTest, ScoreLabelSaysNewBestOnlyWhenTheRunBeatTheHighScore) {
    for (const bool best : {false, true}) {
        SCOPED_TRACE(best ? "new high score" : "below the high score");
        run->isHighScore = best;
        run->index = 12;
        root->ActivePauseGameOver(1, 12);
        EXPECT_EQ(result->text, best ? "New best 12" : "Level 12");
        // Opening type 1 raises the flag and no frame runs here to finish the slide, so it is
        // lowered by hand for the second case.
        root->clicked = false;
    }
}

// The stage-complete panel differs from the other two: it takes 10 seconds at constant speed and
// never raises clicked on opening, while pause and game over hold the flag until they arrive.
TEST_F(GamePanelTest, EachPanelTypeShowsItsRowTitleAndSlidesInItsTime) {
    const struct {
        int type;
        const char* row;
        const char* title;
        double seconds;
        Ease ease;
        bool busyWhileSliding;
        const char* status;
    } cases[] = {
        {0, "pauseBtnLayout", "btn_pause", 0.5, Ease::OutCubic, true, "menu"},
        {1, "gameOverBtnLayout", "gameOver_title", 1.2, Ease::OutBounce, true, "gameOver"},
        {2, "LevelCompleteBtns", "levelComplete_title", 10.0, Ease::Linear, false, "gameOver"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        panel->SetLocalPosition({0.0f, kHidden, 0.0f});
        root->clicked = false;
        // Type 0 must leave the status as it was, which shows only if the status starts from a
        // known value. Without this reset the last case would also pass on the "gameOver" left by
        // the case before it.
        AnalyticsManager::instance->gameStatus = "menu";
        root->ActivePauseGameOver(c.type, 3);
        for (const char* row : {"pauseBtnLayout", "gameOverBtnLayout", "LevelCompleteBtns"}) {
            EXPECT_EQ(Shown(panel, row), std::string(row) == c.row) << row;
        }
        EXPECT_EQ(title->text, c.title);
        EXPECT_EQ(root->clicked, c.busyWhileSliding);
        EXPECT_EQ(GameStatus(), c.status);
        EXPECT_TRUE(picture->ActiveSelf());
        const int frames = FramesFor(c.seconds);
        Frames(frames / 2);
        // Half the time is not half the way for every curve. The linear slide is at 1920 * (1 -
        // 0.5) = 960, while the cubic one has covered 0.875 of the distance and is already at 240.
        EXPECT_NEAR(PanelY(), kHidden * (1.0f - EaseValue(c.ease, 0.5f)), 0.5f);
        // Stops one frame short of the end, so the next checks prove that the panel arrives on
        // exactly the last frame, neither earlier nor later.
        Frames(frames - frames / 2 - 1);
        EXPECT_GT(PanelY(), 0.0f);
        Frames(1);
        EXPECT_EQ(PanelY(), 0.0f);
        EXPECT_FALSE(root->clicked);
    }
}

TEST_F(GamePanelTest, PauseRowRestartIsLockedOnceTheRunHasUnlockedItsCat) {
    for (const bool unlocked : {false, true}) {
        root->clicked = false;
        root->cutSceneEvent = unlocked;
        root->ActivePauseGameOver(0, 0);
        EXPECT_EQ(pauseRestart->interactable, !unlocked);
    }
}

TEST_F(GamePanelTest, GameOverAfterTheUnlockOffersOnlyTheWayHome) {
    // With cutSceneEvent set, a type 1 opening swaps the game-over row for the level-complete row.
    // The translate button and the highlight start in the opposite of their expected states, so
    // the checks cannot pass on leftovers.
    root->cutSceneEvent = true;
    translate->SetActive(true);
    highlight->SetActive(false);
    root->ActivePauseGameOver(1, 20);
    EXPECT_TRUE(highlight->ActiveSelf());
    EXPECT_FALSE(translate->ActiveSelf());
    EXPECT_FALSE(Shown(panel, "gameOverBtnLayout"));
    EXPECT_TRUE(Shown(panel, "LevelCompleteBtns"));
    EXPECT_EQ(speech->text, "unlock_newCat");
    EXPECT_TRUE(JustPlayed(14));
}

TEST_F(GamePanelTest, StageCompletePanelHidesItsMenuButtonUntilItHasArrived) {
    root->ActivePauseGameOver(2, 50);
    EXPECT_FALSE(root->clicked);
    EXPECT_FALSE(translate->ActiveSelf());
    EXPECT_FALSE(levelCompleteMenu->ActiveSelf());
    EXPECT_EQ(catName->text, "cat_name_11");
    EXPECT_EQ(speech->text, "levelComplete_desc");
    EXPECT_EQ(picturePlayer->ControllerPath(), "animation/catGOD");
    EXPECT_TRUE(pictureVoice->IsPlaying());
    EXPECT_EQ(Reported("GameOver"), 1);
    // Together the two waits make up the 10 second slide: at 9.9 seconds the menu button must
    // still be hidden, and the last 0.1 brings it in with the panel's arrival.
    Wait(9.9);
    EXPECT_FALSE(levelCompleteMenu->ActiveSelf());
    Wait(0.1);
    EXPECT_TRUE(levelCompleteMenu->ActiveSelf());
}

TEST_F(GamePanelTest, TranslateButtonIsPaintedFromTheSpeechLanguage) {
    const struct {
        int translated;
        Color colour;
        const char* label;
    } cases[] = {{0, {0.47f, 0.25f, 0.51f, 1.0f}, "btn_translate"},
                 {1, {1.0f, 0.9f, 0.09f, 1.0f}, "btn_translated"}};
    for (const auto& c : cases) {
        Store().SetInt("translated", c.translated);
        // The second case opens the panel while the first slide is still marked as busy, as no
        // frame has run. The button is repainted all the same, because painting does not depend on
        // clicked.
        root->ActivePauseGameOver(0, 0);
        EXPECT_EQ(translateImage->color, c.colour);
        EXPECT_EQ(translateLabel->text, c.label);
    }
}

TEST_F(GamePanelTest, PausingTwiceOpensThePanelOnce) {
    root->PausePressed();
    EXPECT_EQ(deactivations, 1);
    EXPECT_TRUE(JustPlayed(6));
    Frames(10);
    // Changing the language between the presses shows which parts of the second press still take
    // effect: the translate button is repainted, but the speech keeps the line chosen by the first
    // press.
    Store().SetInt("translated", 1);
    root->PausePressed();
    EXPECT_TRUE(JustPlayed(6));
    EXPECT_EQ(Reported("PausePressed"), 2);
    EXPECT_EQ(deactivations, 1);
    EXPECT_EQ(translateLabel->text, "btn_translated");
    EXPECT_EQ(speech->text, "pause_Normal");
    // The one slide that the first press started ends on time; a second would still be moving.
    Frames(FramesFor(0.5) - 10);
    EXPECT_EQ(PanelY(), 0.0f);
    EXPECT_FALSE(root->clicked);
    EXPECT_EQ(GameStatus(), "pause");
    // The music is read 0.7 seconds after the first press, so it has to be down to 0.15 by then.
    Wait(0.2);
    EXPECT_FLOAT_EQ(music->Volume(), 0.15f);
}

// The first press lands 5 frames into the slide in. It plays the click and is reported, but
// btnName stays empty, so nothing is queued for later and the panel still arrives at 0. The same
// press after arrival goes all the way through.
TEST_F(GamePanelTest, ResumeDuringTheSlideInOnlyClicksAndReports) {
    root->PausePressed();
    Frames(5);
    Press("Resume", "Resume");
    EXPECT_TRUE(JustPlayed(6));
    EXPECT_EQ(Reported("ResumePressed"), 1);
    EXPECT_TRUE(root->clicked);
    EXPECT_EQ(root->btnName, "");
    Wait(1.0);
    EXPECT_EQ(PanelY(), 0.0f);
    EXPECT_EQ(activations, 0);

    Press("Resume", "Resume");
    Wait(0.5);
    EXPECT_EQ(PanelY(), kHidden);
    EXPECT_EQ(activations, 1);
    EXPECT_FALSE(root->clicked);
    EXPECT_FALSE(picture->ActiveSelf());
    EXPECT_FLOAT_EQ(music->Volume(), 0.3f);
}

TEST_F(GamePanelTest, TimeAttackPauseQuietsTheCountdownAndResumeRestoresIt) {
    const struct {
        float secondsLeft;
        float warningWhilePaused;
    } cases[] = {{2.5f, 0.15f}, {3.0f, 0.15f}, {3.5f, 1.0f}};
    // The loaded stage is still Normal; the countdown branch is chosen by this name alone.
    root->sceneName = "TimeAttack";
    for (const auto& c : cases) {
        SCOPED_TRACE("seconds left " + std::to_string(c.secondsLeft));
        timer->sec = c.secondsLeft;
        timer->setTimer = true;
        // Full volume is neither the paused level nor the resumed one, so a later 0.15 or 0.3 must
        // have been written by the code under test.
        ticking->SetVolume(1.0f);
        warning->SetVolume(1.0f);
        root->PausePressed();
        EXPECT_FALSE(timer->setTimer);
        EXPECT_FLOAT_EQ(ticking->Volume(), 0.15f);
        EXPECT_FLOAT_EQ(warning->Volume(), c.warningWhilePaused);
        Wait(0.5);
        Press("Resume", "Resume");
        Wait(0.5);
        EXPECT_TRUE(timer->setTimer);
        EXPECT_FLOAT_EQ(ticking->Volume(), 0.3f);
        EXPECT_FLOAT_EQ(warning->Volume(), 0.3f);
        timer->setTimer = false;
    }
}

TEST_F(GamePanelTest, PauseOutsideTimeAttackLeavesTheCountdownAlone) {
    timer->setTimer = true;
    ticking->SetVolume(1.0f);
    root->PausePressed();
    EXPECT_TRUE(timer->setTimer);
    EXPECT_FLOAT_EQ(ticking->Volume(), 1.0f);
    timer->setTimer = false;
}

TEST_F(GamePanelTest, GameOverBouncesTheReviveButtonOnlyWithoutACooldown) {
    // The revive button stands on the row of the restart button tagged "RestartBtn".
    const float rowY = restartRow->LocalPosition().y;
    // Taken before any bounce, as the resting place the button has to return to in both cases.
    const float reviveX = revive->Object().LocalPosition().x;
    for (const int coolingDown : {0, 1}) {
        SCOPED_TRACE(coolingDown == 1 ? "cool-down running" : "no cool-down");
        Store().SetInt("IsRunningCoroutineRevive", coolingDown);
        root->clicked = false;
        panel->SetLocalPosition({0.0f, kHidden, 0.0f});
        ShowGameOverPanel();
        const bool bouncing = coolingDown == 0;
        EXPECT_EQ(world.engine.Tweens().IsRunning("jumpReviveUI"), bouncing);
        EXPECT_EQ(reviveHighlight->ActiveSelf(), bouncing);
        EXPECT_EQ(JustPlayed(18), bouncing);
        if (bouncing) {
            // A moment into the jump the button must be above its row, but by no more than 10
            // units.
            Wait(0.1);
            EXPECT_NEAR(revive->Object().LocalPosition().y, rowY, 10.0f);
            EXPECT_GT(revive->Object().LocalPosition().y, rowY);
        }
        // Of the buttons that close the panel, Settings adds neither taps, hint bounce, menu music
        // nor a banner, so only the clean-up of the bounce is seen here. The height must be
        // exactly the row's again, not wherever the tween was stopped.
        Press("Settings", "Resume");
        Wait(0.5);
        EXPECT_FALSE(world.engine.Tweens().IsRunning("jumpReviveUI"));
        EXPECT_FALSE(reviveHighlight->ActiveSelf());
        EXPECT_EQ(revive->Object().LocalPosition().y, rowY);
        EXPECT_EQ(revive->Object().LocalPosition().x, reviveX);
    }
}

// Each press uses the same "Resume" operation, so only the button's name, kept in btnName, decides
// what follows the slide out. Revive also depends on the stage: it turns the pause button on in
// Track but not in Normal.
TEST_F(GamePanelTest, SlideOutContinuesByTheNameOfThePressedButton) {
    const struct {
        const char* button;
        const char* stage;
        int activations;
        bool hintBounce;
        bool bannerDrops;
        bool menuMusic;
        bool highlightHidden;
        bool pauseButtonOn;
    } cases[] = {
        {"Resume", "Normal", 1, true, false, false, false, false},
        {"Revive", "Normal", 1, false, false, false, false, false},
        {"Revive", "Track", 1, false, false, false, false, true},
        {"MainMenu", "Normal", 0, false, false, true, true, false},
        {"Settings", "Normal", 0, false, false, false, false, false},
        // Last: the banner's arrival loads the stage once more.
        {"Restart", "Normal", 0, false, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " in " + c.stage);
        root->sceneName = c.stage;
        root->menuStatus = "battle";
        root->clicked = false;
        activations = 0;
        panel->SetLocalPosition({0.0f, kHidden, 0.0f});
        world.banner->SetLocalPosition({0.0f, kHidden, 0.0f});
        // The pause button, menu music and extra panel are put in the opposite of the state that a
        // case may produce, so that a change is visible.
        pause->interactable = false;
        world.table->StopSoundByIndex(1);
        extra->SetActive(true);
        ShowGameOverPanel();
        // Switched on after the panel has opened, because opening can change the highlight too;
        // only the press that follows may hide it.
        highlight->SetActive(true);

        Press(c.button, "Resume");
        EXPECT_EQ(root->btnName, c.button);
        Wait(0.5);
        EXPECT_EQ(PanelY(), kHidden);
        EXPECT_FALSE(root->clicked);
        EXPECT_FALSE(extra->ActiveSelf());
        EXPECT_FALSE(picture->ActiveSelf());
        EXPECT_EQ(activations, c.activations);
        EXPECT_EQ(root->coroutineUI.Running(), c.hintBounce);
        EXPECT_EQ(Entry(1).IsPlaying(), c.menuMusic);
        EXPECT_EQ(!highlight->ActiveSelf(), c.highlightHidden);
        EXPECT_EQ(pause->interactable, c.pauseButtonOn);
        // The banner gets 1.1 seconds from the press to come down. Only Restart may bring it to
        // exactly 0.
        Wait(0.6);
        EXPECT_EQ(world.banner->LocalPosition().y == 0.0f, c.bannerDrops);
        // Stops what this case started. A hint coroutine left over from Resume would still count
        // as running in the Revive cases, and a moving banner would disturb the position set for
        // the next case.
        root->coroutineUI.Stop();
        world.engine.Tweens().Kill("jumpUI");
        world.engine.Tweens().KillTarget(world.banner);
    }
}

TEST_F(GamePanelTest, SlideOutPutsABouncingHintButtonBackInPlace) {
    hint->Object().SetLocalPosition({40.0f, 0.0f, 0.0f});
    // Each leg lasts 0.2 seconds, so after the 0.55 second wait the button is in its third leg,
    // somewhere off its base. Killing the tween alone would leave it there; the y of 0 below needs
    // an explicit reset, and x must survive it.
    TweenLocalMoveY(&hint->Object(), 10.0f, 0.2f)
        .SetLoops(kEndless, LoopType::Yoyo)
        .SetId("jumpUI");
    root->PausePressed();
    Wait(0.55);
    Press("MainMenu", "Resume");
    Wait(0.5);
    EXPECT_FALSE(world.engine.Tweens().IsRunning("jumpUI"));
    EXPECT_EQ(hint->Object().LocalPosition().x, 40.0f);
    EXPECT_EQ(hint->Object().LocalPosition().y, 0.0f);
}

// Option 0 dresses the picture for the current stage, 1 for the next scene and 2 as catGOD. Option
// 4 leaves the picture alone and changes the banner cat: normally the controller is cleared and a
// transition sprite set, but Double gets a controller and keeps its sprite. Options 3, 5 and -1
// change nothing.
TEST_F(GamePanelTest, PictureIsDressedByOption) {
    const struct {
        int option;
        const char* stage;
        const char* controller;  // of the panel picture
        bool posed;
        bool inParts;
        const char* bannerController;
        const char* bannerSprite;
    } cases[] = {
        {0, "Normal", "animation/Normal", true, false, "animation/ZiDa", "img/start"},
        {0, "Chaos", "animation/Chaos", true, true, "animation/ZiDa", "img/start"},
        {0, "Twins", "animation/Twins_together", false, true, "animation/ZiDa", "img/start"},
        {0, "DanceDance", "animation/DanceDance_menu", false, false, "animation/ZiDa", "img/start"},
        {1, "Normal", "animation/FlipVertical", true, true, "animation/ZiDa", "img/start"},
        {2, "Twins", "animation/catGOD", false, false, "animation/ZiDa", "img/start"},
        {3, "Normal", "animation/ZiDa", false, false, "animation/ZiDa", "img/start"},
        {4, "Normal", "animation/ZiDa", false, false, "", "img/Normal_transition"},
        {4, "Double", "animation/ZiDa", false, false, "animation/LevelCat", "img/start"},
        {5, "Normal", "animation/ZiDa", false, false, "animation/ZiDa", "img/start"},
        {-1, "Normal", "animation/ZiDa", false, false, "animation/ZiDa", "img/start"},
    };
    root->nextScene = "FlipVertical";
    SpriteImage* image = picture->Get<SpriteImage>();
    SpriteImage* bannerImage = levelCat->Get<SpriteImage>();
    for (const auto& c : cases) {
        SCOPED_TRACE("option " + std::to_string(c.option) + " in " + c.stage);
        root->sceneName = c.stage;
        picturePlayer->SetController("animation/ZiDa");
        levelCatPlayer->SetController("animation/ZiDa");
        bannerImage->sprite = "img/start";
        // The starting look matches no rule, so every option that dresses the picture shows.
        picture->Find("body")->SetActive(false);
        picture->Find("eye")->SetActive(true);
        image->enabled = true;
        const bool dressed = c.option >= 0 && c.option <= 2;

        // No frame runs before the checks, so a "pause" trigger set by this call is still pending
        // when it is read.
        root->ImageChanger(c.option);
        EXPECT_EQ(picturePlayer->ControllerPath(), c.controller);
        EXPECT_EQ(picturePlayer->IsTriggerPending("pause"), c.posed);
        if (dressed) {
            // A picture is drawn either as separate parts or as one image, so body and eye are on
            // exactly when the whole image is off.
            EXPECT_EQ(picture->Find("body")->ActiveSelf(), c.inParts);
            EXPECT_EQ(picture->Find("eye")->ActiveSelf(), c.inParts);
            EXPECT_EQ(image->enabled, !c.inParts);
        } else {
            EXPECT_FALSE(picture->Find("body")->ActiveSelf());
            EXPECT_TRUE(picture->Find("eye")->ActiveSelf());
        }
        EXPECT_EQ(levelCatPlayer->ControllerPath(), c.bannerController);
        EXPECT_EQ(bannerImage->sprite, c.bannerSprite);
    }
}

TEST_F(GamePanelTest, EveryStepRunsWithoutAStageScene) {
    // The run pointer from SetUp refers to this stage's manager, so it must not be used from here
    // on.
    world.engine.UnloadSceneAsync("Normal");
    Frames(1);
    ASSERT_EQ(InGameManager::inGameManager, nullptr);
    // This name selects the countdown branch while there is no timer to quiet, so pause and resume
    // must both cope with a null timerControl.
    root->sceneName = "TimeAttack";
    root->timerControl = nullptr;

    root->PausePressed();
    // With no run to ask, the score counts as 0 in both the label and the speech.
    EXPECT_EQ(result->text, "Level 0");
    root->GameOverChat();
    EXPECT_EQ(speech->text, "gameOver_chat_0");
    Wait(0.5);
    Press("Resume", "Resume");
    Wait(0.5);
    EXPECT_EQ(PanelY(), kHidden);
    EXPECT_FALSE(root->clicked);

    root->ActivePauseGameOver(1, 0);
    Wait(1.2);
    Press("MainMenu", "MainMenu");
    Wait(0.7);
    EXPECT_EQ(PanelY(), kHidden);
    EXPECT_FALSE(root->clicked);
}

TEST_F(GamePanelTest, WithoutAPanelTheFlowStillFinishes) {
    root->gamePanel = nullptr;
    root->PausePressed();
    // No frame is stepped in this test. Without a panel there is no slide whose end could lower
    // the flag, so the flow must finish within each call, including switching the taps back on.
    EXPECT_FALSE(root->clicked);
    Press("Resume", "Resume");
    EXPECT_FALSE(root->clicked);
    EXPECT_EQ(activations, 1);
}

// Types 0 to 2 are the known ones. An unknown type must not raise clicked, since no slide would
// follow to lower it and later openings would be blocked; the valid opening at the end shows that
// the panel is still usable.
TEST_F(GamePanelTest, UnknownPanelTypeLeavesThePanelFree) {
    root->ActivePauseGameOver(7, 0);
    EXPECT_FALSE(root->clicked);
    Wait(0.5);
    EXPECT_EQ(PanelY(), kHidden);
    root->ActivePauseGameOver(0, 0);
    EXPECT_TRUE(root->clicked);
}

}  // namespace
}  // namespace cc
