/*
 * Builds a playable game out of plain code and drives it frame by frame, so that a test can play
 * levels by tapping places on the screen. The constructor writes the controller files, builds the
 * root scene and runs one frame of it, then builds the stage's object tree but leaves it outside
 * any scene. Load adds that tree to the stage scene; Boot and ClearLevel then run frames until the
 * answer cat can be tapped, and Tap sends pointer events through the same engine. Game code
 * reaches the managers through static pointers, which the destructor clears, so worlds must follow
 * one another and not overlap.
 */
#pragma once

// A root scene and one stage scene built in code, as the scene files lay them out, for the tests
// of stage play: the root manager with its banner, buttons and in-stage interface, the
// placement with its cat templates, and a stage with its level controller.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game_registration.hpp"
#include "core/clicked.hpp"
#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "media/localization_manager.hpp"
#include "platform/analytics.hpp"
#include "platform/animation_controller.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"

namespace cc::test {

// Run and RunUntil turn seconds into frames with a literal 60, so this step and those factors must
// change together.
inline constexpr float kFrame = 1.0f / 60.0f;
// The cat templates' layout rectangle, in world units before the size class's scale.
inline constexpr Vec2 kCatSize{2.5f, 2.5f};
// Local height at which the banner and the game panel are parked; Load brings the banner down to
// 0.
inline constexpr float kBannerUp = 1920.0f;

// Every state the game's cat controllers have, each reached by the trigger of its name.
inline const char* const kCatController = R"({
  "default": "Origin",
  "states": {
    "Origin": {"frames": ["img/cat"]},
    "enter": {"frames": ["img/cat"], "loop": false, "exit": "Origin"},
    "cat_leg_up": {"frames": ["img/cat"], "loop": false},
    "cat_tail_down": {"frames": ["img/cat"], "loop": false},
    "cat_sit": {"frames": ["img/cat"], "loop": false},
    "ready": {"frames": ["img/cat"]},
    "move": {"frames": ["img/cat"]},
    "sleep": {"frames": ["img/cat"]},
    "idle": {"frames": ["img/cat"]}
  },
  "transitions": [
    {"trigger": "inGame", "to": "enter"},
    {"trigger": "Origin", "to": "Origin"},
    {"trigger": "cat_leg_up", "to": "cat_leg_up"},
    {"trigger": "cat_tail_down", "to": "cat_tail_down"},
    {"trigger": "cat_sit", "to": "cat_sit"},
    {"trigger": "cat_ready", "to": "ready"},
    {"trigger": "cat_move", "to": "move"},
    {"trigger": "sleep", "to": "sleep"},
    {"trigger": "idle", "to": "idle"}
  ]
})";

// Counts lines, not occurrences: a line holding the text twice adds one, and an empty text matches
// every line. The constructor clears the history, so the count starts with the current world.
inline int LogLinesContaining(const std::string_view text) {
    int count = 0;
    for (const std::string& line : LogHistory()) {
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

class StageWorld {
public:
    // The order matters: the data folder is chosen before the controllers are written below it,
    // and those files exist before BuildRootScene loads one. The root scene's first frame runs
    // before the text table is in place.
    explicit StageWorld(std::string stageName, const int width = 1080, const int height = 1920)
        : stage(std::move(stageName)) {
        RegisterGameBehaviours();
        ClearLogHistory();
        dataDir = MakeTemporaryDataDir().value_or(std::filesystem::temp_directory_path());
        static_cast<void>(services.store.Open(dataDir));
        WriteControllers();
        // Sound reads the engine's time, so it keeps step with the frames a test runs. The lambda
        // keeps this pointer, so the world must stay where it was built.
        audio.SetTimeSource([this] { return engine.Time(); });
        engine.SetScreenSize(width, height);
        BuildRootScene();
        BuildStageScene();
        BuildTextTable();
    }

    // The body runs while the members still exist. The static pointers are cleared here because
    // the objects behind them go with the members right afterwards, and the next test would
    // otherwise find them dangling.
    ~StageWorld() {
        RootUIManager::rootUIManager = nullptr;
        RootSpawnManager::rootSpawnManager = nullptr;
        InGameManager::inGameManager = nullptr;
        AnalyticsManager::instance = nullptr;
        LocalizationManager::instance = nullptr;
        // The cache does not belong to this world, while the controller files it was filled from
        // do; the next world writes its own under another folder.
        AnimationController::ClearCache();
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }

    // ---- time ----
    void Frames(const int count) {
        for (int i = 0; i < count; ++i) {
            engine.Frame(kFrame);
        }
    }
    // Rounds to the nearest whole frame: 0.51 s gives 30.6 + 0.5 = 31.1, so 31 frames. Less than
    // half a frame runs none.
    void Run(const double seconds) { Frames(static_cast<int>(seconds * 60.0 + 0.5)); }
    // Frames until the condition holds (checked before each frame); false after `limit` s.
    bool RunUntil(const std::function<bool()>& condition, const double limit = 30.0) {
        // The bound is inclusive, so a limit of 1 s allows 61 frames, numbered 0 to 60.
        for (int frame = 0; frame <= static_cast<int>(limit * 60.0); ++frame) {
            if (condition()) {
                return true;
            }
            engine.Frame(kFrame);
        }
        // The last frame ran after its check, so its result is looked at once more.
        return condition();
    }

    // ---- the run ----
    // Brings the stage scene to life as its loading would, behind the dropped banner.
    void Load() {
        banner->SetLocalPosition({0.0f, 0.0f, 0.0f});
        inStage->SetActive(true);
        if (stage == "TimeAttack") {
            clock->SetActive(true);
            // Set before the stage joins its scene, so its first frame already finds the full
            // count and the plain colour.
            timer->sec = 12.0f;
            timer->timerCounter->color = Color::White();
        }
        reports->gameStatus = "inGame";
        // Comes last, so that the banner, the interface and the status are ready when the stage
        // tree enters a scene.
        engine.AddRoot(*stageScene, stageRoot);
    }
    // Loads the stage and plays until the first level takes taps.
    void Boot() {
        Load();
        // A failed ASSERT_TRUE leaves only this helper; the calling test goes on unless it checks
        // for the failure itself.
        ASSERT_TRUE(RunUntil([this] { return LevelTakesTaps(); }, 20.0));
    }
    // Valid from construction on, so a test can change the manager's fields before Load.
    InGameManager& Game() const { return *game; }
    // An index outside the manager's list gives null, which TakesTaps accepts. The sign is tested
    // before the cast, which would turn -1 into a huge number.
    SceneObject* Cat(const int i) const {
        return i >= 0 && static_cast<size_t>(i) < game->obj.size()
                   ? game->obj[static_cast<size_t>(i)].Get()
                   : nullptr;
    }
    // Searched afresh on each call, so it follows the tag from level to level; a kept pointer
    // would not.
    SceneObject* Answer() const { return engine.FindWithTag("answer"); }
    // Null counts as not tappable, but an active object passed here must have a HitArea.
    bool TakesTaps(const SceneObject* cat) const {
        return cat != nullptr && cat->ActiveInHierarchy() && cat->Get<HitArea>()->enabled;
    }
    bool LevelTakesTaps() const { return TakesTaps(Answer()); }
    float BannerY() const { return banner->LocalPosition().y; }
    // A press and a release on the cat's place on screen, one frame each.
    void Tap(const SceneObject* cat) {
        // The cat must not be null. Its place is read once, so the release lands where the press
        // did even if the cat moves in between.
        const Vec2 at = engine.ScreenPositionOf(*cat);
        engine.QueuePointerDown(at);
        engine.Frame(kFrame);
        engine.QueuePointerUp(at);
        engine.Frame(kFrame);
    }
    // Plays one level: waits until it takes taps and taps the answer.
    void ClearLevel() {
        ASSERT_TRUE(RunUntil([this] { return LevelTakesTaps(); }));
        // No frame runs between the successful check and this search, so the answer is still there
        // and tappable. The level's end is not waited for.
        Tap(Answer());
    }
    // Judged by the reported event, not by where the panel stands.
    bool PanelOpened() const { return analytics.Has("GameOver"); }

    const std::string stage;
    std::filesystem::path dataDir;
    Services services{DeviceMode::Headless};
    Analytics analytics;
    AudioOutput audio;
    // Members go in reverse order: the world first lets go of stageRoot and textHolder, then the
    // engine is destroyed, and audio and services last.
    Engine engine;

    // The raw pointers from here on own nothing; the constructor fills them.
    Scene* rootScene = nullptr;
    Scene* stageScene = nullptr;
    RootUIManager* root = nullptr;
    RootSpawnManager* spawn = nullptr;
    AnalyticsManager* reports = nullptr;
    SceneObject* banner = nullptr;
    SceneObject* inStage = nullptr;
    SceneObject* hintButton = nullptr;
    SceneObject* pauseButton = nullptr;
    SceneObject* catTemplate = nullptr;
    SceneObject* flyingTemplate = nullptr;
    Timer* timer = nullptr;
    SceneObject* warningPanel = nullptr;
    SceneObject* clock = nullptr;

    // Never enters a scene, so this pointer is what keeps the text table alive.
    std::shared_ptr<SceneObject> textHolder = SceneObject::Create("LocalizationManager");
    // Keeps the stage tree alive until Load hands it to the engine.
    std::shared_ptr<SceneObject> stageRoot;
    InGameManager* game = nullptr;
    SceneObject* background = nullptr;
    SceneObject* lamps = nullptr;
    AudioChannel* bgm = nullptr;

private:
    std::filesystem::path AssetsRoot() const { return dataDir / "assets"; }

    void WriteControllers() const {
        std::filesystem::create_directories(AssetsRoot() / "animation");
        for (const std::string& name :
             {stage, std::string("Twins"), std::string("4_2"), std::string("LevelCat")}) {
            // The temporary stream closes at the end of the statement, so each file is complete
            // before a scene reads it.
            std::ofstream(AssetsRoot() / "animation" / (name + ".json")) << kCatController;
        }
    }

    // Serves the root scene only. Stage objects come from SceneObject::Create, which keeps them
    // out of the engine until Load.
    SceneObject* Make(const std::string& name, SceneObject* parent) {
        return engine.CreateObject(name, parent);
    }

    ButtonControl* MakeButton(const std::string& name, SceneObject* parent) {
        SceneObject* object = Make(name, parent);
        return object->Add<ButtonControl>();
    }

    SceneObject* MakeCatTemplate(const std::string& name, SceneObject* parent) {
        SceneObject* cat = Make(name, parent);
        cat->SetSize(kCatSize);
        auto* image = cat->Add<SpriteImage>();
        auto* player = cat->Add<AnimationPlayer>(AssetsRoot());
        auto* hit = cat->Add<HitArea>();
        hit->boxSize = kCatSize;
        // Starts off, the state TakesTaps reads as not yet playable.
        hit->enabled = false;
        SceneObject* eye = Make("eye", cat);
        auto* eyeImage = eye->Add<SpriteImage>();
        auto* clicked = AddBehaviour<Clicked>(*cat);
        clicked->animator = player;
        clicked->_collider = hit;
        clicked->objImg = image;
        clicked->objEye = eyeImage;
        return cat;
    }

    void BuildRootScene() {
        rootScene = &engine.CreateScene("SceneManager");
        SceneObject* camera = Make("Main Camera", nullptr);
        camera->SetTag("MainCamera");
        camera->Add<Camera>();
        reports = AddBehaviour<AnalyticsManager>(*Make("AnalyticsManager", nullptr));

        SceneObject* manager = Make("RootUIManager", nullptr);
        root = AddBehaviour<RootUIManager>(*manager);
        spawn = AddBehaviour<RootSpawnManager>(*manager);
        // These stay empty but take the manager's first three child places, which makes InStage
        // the fourth; adding or dropping one shifts the later children.
        for (const char* name : {"Menus", "Panels", "Effects"}) {
            Make(name, manager);
        }
        inStage = Make("InStage", manager);
        SceneObject* bottom = Make("inGameBottomUI", inStage);
        clock = Make("Timer", bottom);
        clock->SetTag("timer");
        auto* counter = Make("Count", clock)->Add<TextLabel>();
        SceneObject* warningCanvas = Make("WarningCanvas", manager);
        warningCanvas->SetTag("warningPanelCanvas");
        warningPanel = Make("WarningPanel", warningCanvas);
        warningPanel->SetTag("warningPanel");
        warningPanel->SetActive(false);
        // Switched off separately from its parent, so that Load can show the interface without the
        // clock in stages other than TimeAttack.
        clock->SetActive(false);
        inStage->SetActive(false);

        SceneObject* panel = Make("GamePanel", manager);
        panel->SetLocalPosition({0.0f, kBannerUp, 0.0f});
        root->gamePanel = panel;

        banner = Make("LevelTransition", manager);
        banner->SetLocalPosition({0.0f, kBannerUp, 0.0f});
        root->levelTransition = banner;
        root->levelCount = banner->Add<TextLabel>();
        root->animatorTransition = banner->Add<AnimationPlayer>(AssetsRoot());
        // Needs the LevelCat.json that WriteControllers made; the name is given without its
        // extension.
        root->animatorTransition->SetController("animation/LevelCat");
        root->pauseBtn = MakeButton("PauseBtn", manager);
        root->hintBtn = MakeButton("HintBtn", manager);
        pauseButton = &root->pauseBtn->Object();
        hintButton = &root->hintBtn->Object();

        SceneObject* templates = Make("Templates", manager);
        // The inactive parent hides both templates while their own active flags stay on.
        templates->SetActive(false);
        catTemplate = MakeCatTemplate("cats", templates);
        flyingTemplate = MakeCatTemplate("flyingCat", templates);
        spawn->cats = catTemplate;
        spawn->flyingCat = flyingTemplate;

        timer = AddBehaviour<Timer>(*clock);
        timer->timerCounter = counter;
        timer->timeTicking = clock->Add<AudioChannel>();
        timer->timeOver = clock->Add<AudioChannel>();
        timer->timerAlarm = clock->Add<AudioChannel>();
        timer->warningSound = clock->Add<AudioChannel>();
        for (AudioChannel* channel : {timer->timeTicking.Get(), timer->timeOver.Get(),
                                      timer->timerAlarm.Get(), timer->warningSound.Get()}) {
            channel->SetClip("sounds/test");
        }
        timer->timeTicking->SetLoop(true);
        root->timerControl = timer;
        root->sceneName = stage;
        // The fields assigned above must be set by now, as this is the world's first frame.
        Frames(1);
    }

    // The texts the banner shows, in a table that is ready at once.
    void BuildTextTable() {
        LocalizationManager* table = textHolder->Add<LocalizationManager>();
        table->localizedText = {{"level_count", "Level {0}"}, {"dancetime", "Dance time!"}};
        table->isReady = true;
        LocalizationManager::instance = table;
    }

    void BuildStageScene() {
        stageScene = &engine.CreateScene(stage);
        stageRoot = SceneObject::Create("InGameManager");
        game = AddBehaviour<InGameManager>(*stageRoot);
        auto canvas = SceneObject::Create("backgroundCanvas");
        canvas->SetLocalScale({0.01f, 0.01f, 0.01f});
        // The parent holds the canvas from here on; the local shared pointer ends with this
        // method, and background would dangle without it. The lamps and the scenery work the same
        // way.
        canvas->SetParent(stageRoot.get(), false);
        background = canvas.get();
        bgm = stageRoot->Add<AudioChannel>();
        bgm->SetClip("sounds/bgm");
        bgm->SetLoop(true);
        game->bgmSound = bgm;
        game->specialSound = stageRoot->Add<AudioChannel>();
        game->backgroundCanvas = background;
        auto lampHolder = SceneObject::Create("Lamps");
        lampHolder->SetParent(stageRoot.get(), false);
        lampHolder->Add<AudioChannel>()->SetClip("sounds/switch");
        lamps = lampHolder.get();
        for (const char* name : {"light1", "light2", "light3"}) {
            auto lamp = SceneObject::Create(name);
            lamp->SetParent(lamps, false);
            // Wrapped in a string because comparing two character pointers would compare
            // addresses.
            if (std::string(name) == "light2") {
                lamp->Add<AudioChannel>()->SetClip("sounds/whistle");
            }
        }
        // The indexes follow the order of names in the loop above.
        game->light1 = lamps->Child(0);
        game->light2 = lamps->Child(1);
        game->light3 = lamps->Child(2);
        auto scenery = SceneObject::Create("inGameBackground");
        scenery->SetParent(stageRoot.get(), false);
        game->inGameBackground = scenery.get();
    }
};

}  // namespace cc::test
