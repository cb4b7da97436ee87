#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/game_registration.hpp"
#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "media/audio_manager.hpp"
#include "media/localization_manager.hpp"
#include "platform/analytics.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/persistent_store.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {
namespace {

namespace fs = std::filesystem;

constexpr float kDt = 1.0f / 60.0f;
constexpr const char* kClip = "sounds/stage_start_test";
constexpr float kHidden = 1920.0f;
const Vec3 kBattleCatPlace{300.0f, 120.0f, 0.0f};
constexpr float kZiDaStartX = 500.0f;

int FramesFor(const double seconds) {
    return static_cast<int>(std::lround(seconds * 60.0));
}

bool Unrotated(const SceneObject* object) {
    return std::fabs(std::fabs(object->Rotation().w) - 1.0f) < 1e-5f;
}

// The root scene with the menus, the battle view, the game panel, the level banner and the
// scene-change cover, and a stage in play.
class StageStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterGameBehaviours();
        ForgetInstances();
        dataDir = MakeTemporaryDataDir().value();
        sceneDir = MakeTemporaryDataDir().value();
        ASSERT_FALSE(services.store.Open(dataDir).has_value());
        output.SetTimeSource([this] { return engine.Time(); });
        output.RegisterClip(kClip, 600.0);
        for (const char* stage : {"Normal", "Temptation", "DanceDance", "TimeAttack"}) {
            std::ofstream(sceneDir / (std::string(stage) + ".json"))
                << R"({"objects": [{"name": "Reloaded"}]})";
        }
        engine.SetSceneDirectory(sceneDir);
        BuildRootScene();
        engine.Frame(kDt);
        UseTestTexts();
    }

    void TearDown() override {
        ForgetInstances();
        std::error_code ignored;
        fs::remove_all(dataDir, ignored);
        fs::remove_all(sceneDir, ignored);
    }

    static void ForgetInstances() {
        RootUIManager::rootUIManager = nullptr;
        InGameManager::inGameManager = nullptr;
        RootSpawnManager::rootSpawnManager = nullptr;
        AnalyticsManager::instance = nullptr;
        LocalizationManager::instance = nullptr;
    }

    SceneObject* Make(const std::string& name, SceneObject* parent, const std::string& tag = "") {
        SceneObject* object = engine.CreateObject(name, parent);
        if (!tag.empty()) {
            object->SetTag(tag);
        }
        return object;
    }

    void BuildSoundTable() {
        const auto object = SceneObject::Create("AudioManager");
        table = AddBehaviour<AudioManager>(*object);
        for (int i = 0; i < 19; ++i) {
            Sound sound;
            sound.name = i == 0 ? "BGM_home" : i == 1 ? "BGM_battle" : "sound" + std::to_string(i);
            sound.clip = kClip;
            table->sounds.push_back(sound);
        }
        engine.AddRoot(rootScene, object);
    }

    void BuildMenus() {
        menus = Make("Menus", nullptr);
        playBar = Make("PlayBarInBattle", menus);
        topBackground = Make("TopBackground", nullptr);
        playMenu = Make("PlayMenu", nullptr);
        SceneObject* frame = Make("TitleFrame", playMenu);
        frame->SetSize({400.0f, 80.0f});
        playName = Make("Title", frame)->Add<TextLabel>();
        homeMenu = Make("HomeMenu", nullptr);
        Make("Top", homeMenu);
        SceneObject* bar = Make("Bar", homeMenu);
        Make("Left", bar);
        Make("Right", bar);
        menuCover = Make("Cover", Make("Middle", bar));
        catInBattle = Make("BattleCat", nullptr);
        zida = Make("ZiDa", nullptr);
        zidaPlayer = zida->Add<AnimationPlayer>();
        chatCat = Make("ChatCat", nullptr);
        chatLabel = Make("chat_cat_inbattle", chatCat)->Add<TextLabel>();
        chatZiDa = Make("ChatZiDa", nullptr);
    }

    void BuildPanelAndCover() {
        panel = Make("GamePanel", nullptr);
        panel->SetLocalPosition({0.0f, kHidden, 0.0f});
        Make("gameOverBtnLayout", panel, "gameOverBtnLayout");
        catName = Make("name", panel, "catName")->Add<TextLabel>();
        picture = Make("Picture", nullptr);
        picture->Add<SpriteImage>();
        banner = Make("LevelTransition", nullptr);
        banner->SetLocalPosition({0.0f, kHidden, 0.0f});
        Make("LevelCat", banner)->Add<SpriteImage>();
        SceneObject* cover = Make("TransitionCanvas", nullptr, "transitionPanelCanvas");
        fakeBackground = Make("FakeBackground", cover);
        fakeBackground->Add<SpriteImage>();
        pattern = Make("Pattern", fakeBackground, "fakebackground_dirt_pattern");
        pattern->Add<SpriteImage>();
        fakeBackground->SetActive(false);
    }

    void BuildRootScene() {
        BuildSoundTable();
        AddBehaviour<AnalyticsManager>(*Make("AnalyticsManager", nullptr));
        AddBehaviour<LocalizationManager>(*Make("LocalizationManager", nullptr));
        spawn = AddBehaviour<RootSpawnManager>(*Make("RootSpawnManager", nullptr));
        SceneObject* rootObject = Make("RootUIManager", nullptr);
        for (const char* slot : {"A", "B", "C"}) {
            Make(slot, rootObject);
        }
        inStage = Make("InStageUI", rootObject);
        timerDisplay = Make("Timer", Make("inGameBottomUI", inStage));
        timer = AddBehaviour<Timer>(*timerDisplay);
        root = AddBehaviour<RootUIManager>(*rootObject);
        BuildMenus();
        BuildPanelAndCover();
        notification = Make("Notification", inStage);
        particle = Make("HintMarker", nullptr);
        root->audioManager = table;
        root->menus = menus;
        root->topBackground = topBackground;
        root->playMenu = playMenu;
        root->playName = playName;
        root->homeMenu = homeMenu;
        root->catInBattle = catInBattle;
        root->bPos = kBattleCatPlace;
        root->charZiDa = zida;
        root->animatorZiDa = zidaPlayer;
        root->chatInBattleCat = chatCat;
        root->chatInBattleZiDa = chatZiDa;
        root->gamePanel = panel;
        root->gameOverUnlockImg = picture;
        root->levelTransition = banner;
        root->inGameNotification = notification;
        root->particle = particle;
        root->timerControl = timer;
    }

    // The stage scene of a run in progress.
    void StartRunIn(const std::string& stage) {
        Scene& scene = engine.CreateScene(stage);
        const auto stageRoot = SceneObject::Create(stage + "Stage");
        stageRoot->SetActive(false);
        run = AddBehaviour<InGameManager>(*stageRoot);
        engine.AddRoot(scene, stageRoot);
        InGameManager::inGameManager = run;
        root->sceneName = stage;
        AnalyticsManager::instance->gameStatus = "inGame";
    }

    void UseTestTexts() {
        LocalizationManager* texts = LocalizationManager::instance;
        ASSERT_NE(texts, nullptr);
        texts->localizedText = {
            {"cat_name_Normal", "cat_name_Normal"},
            {"chat_cat_inbattle_Chaos", "chat_cat_inbattle_Chaos"},
            {"chat_cat_inbattle_translated_Chaos", "chat_cat_inbattle_translated_Chaos"},
            {"level_count", "Level {0}"}};
    }

    void Frames(const int count) {
        for (int i = 0; i < count; ++i) {
            engine.Frame(kDt);
        }
    }

    void Wait(const double seconds) { Frames(FramesFor(seconds)); }

    void Press(const std::string& name, const std::string& operation) {
        OperationBinding binding;
        binding.behaviour = "RootUIManager";
        binding.operation = operation;
        ASSERT_TRUE(engine.Invoke(binding, name));
    }

    AudioChannel& Entry(const int index) const { return *table->sounds[index].source; }
    bool JustPlayed(const int index) const {
        return Entry(index).IsPlaying() && Entry(index).Position() == 0.0;
    }

    bool StageReloaded(const std::string& stage) const {
        const Scene* scene = engine.FindScene(stage);
        return scene != nullptr && scene->Loaded() && scene->FindRoot("Reloaded") != nullptr;
    }

    AnalyticsManager& Reports() const { return *AnalyticsManager::instance; }

    // The game-over panel of the current run, arrived and waiting for a button.
    void ShowGameOverPanel() {
        root->ActivePauseGameOver(1, 3);
        Wait(1.2);
        ASSERT_FALSE(root->clicked);
    }

    Services services{DeviceMode::Headless};
    Analytics sink;
    AudioOutput output;
    fs::path dataDir;
    fs::path sceneDir;
    Engine engine;
    Scene& rootScene = engine.CreateScene("SceneManager");

    RootUIManager* root = nullptr;
    AudioManager* table = nullptr;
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
    InGameManager* run = nullptr;
};

TEST_F(StageStartTest, StageStartReadsTheHighScoreOfKnownStagesOnly) {
    services.store.SetInt("HighScoreNormal", 17);
    services.store.SetInt("HighScorenormal", 23);
    services.store.SetInt("HighScoreNowhere", 31);
    const struct {
        const char* stage;
        int highScore;
    } cases[] = {{"Normal", 17}, {"Track", 0}, {"Nowhere", 5}, {"normal", 5}, {"", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("stage \"") + c.stage + "\"");
        root->clicked = false;
        root->curHighScore = 5;
        root->sceneName = c.stage;
        sink.Clear();
        root->SceneLoader();
        EXPECT_EQ(root->curHighScore, c.highScore);
        EXPECT_TRUE(root->clicked);
        EXPECT_TRUE(sink.Has("TheMostPlayed", {{"SceneName", c.stage}}));
        EXPECT_EQ(Reports().gameStatus, "inGame");
        EXPECT_FALSE(services.store.HasUnsavedChanges());
        engine.Tweens().KillTarget(banner);
    }
}

TEST_F(StageStartTest, ASecondStageStartWhileBusyOnlyCountsClicksAndSaves) {
    for (const char* status : {"home", "battle"}) {
        SCOPED_TRACE(status);
        root->menuStatus = status;
        root->sceneName = "Normal";
        root->clicked = true;
        Reports().totalGamePlayTime = 0;
        sink.Clear();
        Frames(1);
        services.store.SetInt("firstPlayNormal", 1);
        root->SceneLoader();
        EXPECT_EQ(Reports().totalGamePlayTime, 1);
        EXPECT_EQ(JustPlayed(6), std::string(status) == "home");
        EXPECT_FALSE(services.store.HasUnsavedChanges());
        EXPECT_EQ(sink.Count("TheMostPlayed"), 0);
        EXPECT_EQ(banner->LocalPosition().y, kHidden);
        Wait(0.5);
        EXPECT_EQ(banner->LocalPosition().y, kHidden);
    }
}

TEST_F(StageStartTest, CatNameIsHiddenForTheChallengerOfTheBattleView) {
    root->sceneName = "Normal";
    for (const auto& [status, name] :
         {std::pair{"home", "cat_name_Normal"}, std::pair{"battle", "?????"}}) {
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
        pattern->Get<SpriteImage>()->color = {0.1f, 0.2f, 0.3f, 0.4f};
        root->SceneLoader();
        EXPECT_EQ(pattern->Get<SpriteImage>()->color, c.pattern);
        EXPECT_EQ(fakeBackground->Get<SpriteImage>()->color, c.backdrop);
        EXPECT_FALSE(fakeBackground->ActiveSelf());
        EXPECT_FALSE(picture->ActiveSelf());
        EXPECT_FALSE(playMenu->ActiveSelf());
        Wait(0.4);
        EXPECT_EQ(banner->LocalPosition().y, 0.0f);
        Frames(3);
        EXPECT_TRUE(StageReloaded(c.stage));
        EXPECT_FALSE(root->clicked);
        engine.UnloadSceneAsync(c.stage);
        banner->SetLocalPosition({0.0f, kHidden, 0.0f});
        Frames(1);
    }
}

TEST_F(StageStartTest, ClosingThePlayMenuPutsTheHoppingCatBack) {
    SceneObject* cat = Make("HomeCat", nullptr);
    cat->SetPosition({50.0f, 60.0f, 0.0f});
    root->menuPos = cat->Position();
    root->selectedCat = cat;
    root->menuTween = TweenLocalMoveY(cat, 70.0f, 0.2f).SetLoops(4, LoopType::Yoyo);
    playName->Object().SetLocalPosition({-900.0f, 0.0f, 0.0f});
    TweenLocalMoveX(&playName->Object(), 300.0f, 2.5f).SetId("sceneNameScroll");
    playMenu->SetActive(true);
    Frames(3);

    root->MenuSelectionCancel();
    EXPECT_FALSE(playMenu->ActiveSelf());
    EXPECT_FALSE(menuCover->ActiveSelf());
    EXPECT_EQ(root->selectedCat.Get(), nullptr);
    EXPECT_FALSE(engine.Tweens().IsRunning("sceneNameScroll"));
    Frames(10);
    EXPECT_EQ(cat->Position().y, 60.0f);
    EXPECT_EQ(playName->Object().LocalPosition().x, -200.0f);
}

TEST_F(StageStartTest, RestartPressedTwiceRestartsTheRunOnce) {
    StartRunIn("Normal");
    ShowGameOverPanel();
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

    Frames(1);
    Press("Restart", "Restart");
    EXPECT_TRUE(JustPlayed(6));
    EXPECT_EQ(sink.Count("Restart"), 1);
    EXPECT_EQ(Reports().totalGamePlayTime, 2);
    EXPECT_EQ(InGameManager::inGameManager, nullptr);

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
    SceneObject* warningPanel = Make("WarningPanel", nullptr, "warningPanel");
    timer->TimerAnimation();
    ASSERT_TRUE(timer->timerAnimation.IsRunning());
    ShowGameOverPanel();

    Press("Restart", "Restart");
    EXPECT_FALSE(timer->timerAnimation.IsRunning());
    EXPECT_FALSE(timer->timerAnimationExists);
    EXPECT_FALSE(timerDisplay->ActiveSelf());
    EXPECT_FALSE(warningPanel->ActiveSelf());
}

TEST_F(StageStartTest, MainMenuPressedTwiceReturnsOnce) {
    StartRunIn("Normal");
    root->menuStatus = "battle";
    root->curScene = "Chaos";
    run->inGameReviveUsage = 1;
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
    services.store.SetInt("translated", 1);
    Frames(1);
    Press("MainMenu", "MainMenu");
    EXPECT_TRUE(JustPlayed(6));
    EXPECT_EQ(sink.Count("ScoreAfterRevive"), 1);
    EXPECT_TRUE(chatCat->ActiveSelf());
    EXPECT_EQ(chatLabel->text, "chat_cat_inbattle_translated_Chaos");
    EXPECT_TRUE(playBar->ActiveSelf());
    Wait(0.2 + 0.5);
    EXPECT_EQ(zida->LocalPosition().x, 999.0f);
    EXPECT_EQ(panel->LocalPosition().y, kHidden);
    EXPECT_TRUE(Entry(1).IsPlaying());
    EXPECT_FALSE(root->clicked);
}

TEST_F(StageStartTest, MainMenuResetsTheBattleViewForWhatFollows) {
    const struct {
        const char* what;
        const char* stage;
        const char* menuStatus;
        bool unlocked;
        int screenW;
        int screenH;
        bool catPutBack;
        bool catTurnedBack;
        float zidaX;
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
        engine.SetScreenSize(c.screenW, c.screenH);
        StartRunIn(c.stage);
        root->menuStatus = c.menuStatus;
        root->cutSceneEvent = c.unlocked;
        root->clicked = false;
        panel->SetLocalPosition({0.0f, kHidden, 0.0f});
        catInBattle->SetPosition({0.0f, 0.0f, 0.0f});
        catInBattle->SetEuler({0.0f, 180.0f, 0.0f});
        zida->SetLocalPosition({kZiDaStartX, 40.0f, 0.0f});
        zidaPlayer->ResetTrigger("fullSit");
        playBar->SetActive(false);
        table->StopSoundByIndex(0);
        table->StopSoundByIndex(1);
        ShowGameOverPanel();

        Press("MainMenu", "MainMenu");
        EXPECT_EQ(catInBattle->Position() == kBattleCatPlace, c.catPutBack);
        EXPECT_EQ(Unrotated(catInBattle), c.catTurnedBack);
        EXPECT_FLOAT_EQ(zida->LocalPosition().x, c.zidaX);
        EXPECT_EQ(zida->LocalPosition().y, 40.0f);
        EXPECT_EQ(playBar->ActiveSelf(), c.playBarShown);
        EXPECT_EQ(zidaPlayer->IsTriggerPending("fullSit"), c.fullSit);
        Wait(0.2 + 0.5);
        EXPECT_FALSE(root->clicked);
        EXPECT_EQ(Entry(0).IsPlaying(), c.musicEntry == 0);
        EXPECT_EQ(Entry(1).IsPlaying(), c.musicEntry == 1);
        Frames(1);
    }
}

}  // namespace
}  // namespace cc
