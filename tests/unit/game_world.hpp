#pragma once

// The real game, booted headless from its own scene files on a fresh data folder, for every test
// of the game layer: the root scene with its managers, a stage started as the menus start it,
// and the frame driven one step at a time.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "app/application.hpp"
#include "app/game_setup.hpp"
#include "core/clicked.hpp"
#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "media/audio_manager.hpp"
#include "media/localization_manager.hpp"
#include "platform/analytics.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "temp_folder.hpp"

namespace cc::test {

inline constexpr float kFrame = 1.0f / 60.0f;
// Where the level banner and the game panel wait out of view.
inline constexpr float kBannerUp = 1920.0f;
// Game seconds of the pop of a cat that joins the stage; its resting scale holds after it.
inline constexpr double kEntrance = 0.25;

inline int LogLinesContaining(const std::string_view text) {
    int count = 0;
    for (const std::string& line : LogHistory()) {
        if (line.find(text) != std::string::npos) {
            ++count;
        }
    }
    return count;
}

inline int FramesFor(const double seconds) {
    return static_cast<int>(seconds * 60.0 + 0.5);
}

// The game's hooks plugged into the application for as long as it lives; whatever was there
// before is put back afterwards, so that other tests in the process keep theirs.
class InstalledGame {
public:
    InstalledGame() : saved_(Application::Hooks()) { InstallGame(); }
    ~InstalledGame() { Application::Hooks() = saved_; }
    InstalledGame(const InstalledGame&) = delete;
    InstalledGame& operator=(const InstalledGame&) = delete;

private:
    GameHooks saved_;
};

class GameWorld {
public:
    // Boots the game on the home screen; `stageName` is the stage that Load and Boot start.
    explicit GameWorld(std::string stageName = "Normal", const int width = 1080,
                       const int height = 1920)
        : stage(std::move(stageName)),
          app(Config(data_, width, height)),
          engine(Booted(app)),
          store(app.Store()),
          analytics(*app.AnalyticsSink()) {
        root = Root();
        spawn = Placement();
        reports = Reports();
        table = SoundTable();
        texts = LocalizationManager::instance;
        if (root == nullptr || spawn == nullptr || reports == nullptr || table == nullptr ||
            texts == nullptr) {
            throw std::runtime_error("the root scene lacks one of its managers");
        }
        root->sceneName = stage;
        banner = root->levelTransition.Get();
        inStage = root->InStageInterface();
        hintButton = &root->hintBtn->Object();
        pauseButton = &root->pauseBtn->Object();
        timer = root->timerControl.Get();
        clock = &timer->Object();
        warningPanel = ChildOf(Tagged("warningPanelCanvas"), "WarningPanel");
        panel = root->gamePanel.Get();
        ClearLogHistory();
        analytics.Clear();
    }

    // ---- time ----
    void Frames(const int count) {
        for (int i = 0; i < count; ++i) {
            app.Frame(kFrame);
        }
    }
    void Run(const double seconds) { Frames(FramesFor(seconds)); }
    // Frames until the condition holds (checked before each frame); false after `limit` s.
    bool RunUntil(const std::function<bool()>& condition, const double limit = 30.0) {
        for (int frame = 0; frame <= static_cast<int>(limit * 60.0); ++frame) {
            if (condition()) {
                return true;
            }
            app.Frame(kFrame);
        }
        return condition();
    }

    // ---- texts ----
    // Replaces the text table: each key reads as the given text.
    void UseTexts(std::map<std::string, std::string> entries) const {
        texts->localizedText = std::move(entries);
    }

    // ---- the run ----
    // Starts the stage as the menus do, from the root manager's menu status, and plays until
    // the stage scene has come to life behind the dropped banner; its first frame is next.
    void Load() { Load(std::string(stage)); }
    // The same for another stage, which becomes the world's stage.
    void Load(const std::string& name) {
        stage = name;
        const std::string error = app.StartStage(stage, root->menuStatus);
        if (!error.empty()) {
            throw std::runtime_error(error);
        }
        if (!RunUntil([] { return StageRun() != nullptr; }, 5.0)) {
            throw std::runtime_error("the stage " + stage + " did not load");
        }
        game = StageRun();
        stageScene = engine.FindScene(stage);
        background = game->backgroundCanvas.Get();
        bgm = game->bgmSound.Get();
    }
    // Loads the stage and plays until the first level takes taps.
    void Boot() {
        Load();
        ASSERT_TRUE(RunUntil([this] { return LevelTakesTaps(); }, 20.0));
    }
    InGameManager& Game() const { return *game; }
    SceneObject* Cat(const int i) const {
        return i >= 0 && static_cast<size_t>(i) < game->obj.size()
                   ? game->obj[static_cast<size_t>(i)].Get()
                   : nullptr;
    }
    SceneObject* Answer() const { return engine.FindWithTag("answer"); }
    bool TakesTaps(const SceneObject* cat) const {
        return cat != nullptr && cat->ActiveInHierarchy() && cat->Get<HitArea>()->enabled;
    }
    bool LevelTakesTaps() const { return TakesTaps(Answer()); }
    float BannerY() const { return banner->LocalPosition().y; }
    float PanelY() const { return panel->LocalPosition().y; }
    // A press and a release on the cat's place on screen, one frame each.
    void Tap(const SceneObject* cat) {
        const Vec2 at = engine.ScreenPositionOf(*cat);
        engine.QueuePointerDown(at);
        app.Frame(kFrame);
        engine.QueuePointerUp(at);
        app.Frame(kFrame);
    }
    // Plays one level: waits until it takes taps and taps the answer.
    void ClearLevel() {
        ASSERT_TRUE(RunUntil([this] { return LevelTakesTaps(); }));
        Tap(Answer());
    }
    bool PanelOpened() const { return analytics.Has("GameOver"); }

    // ---- the menus ----
    // A press of the control named `name` that is bound to the root manager's `operation`.
    bool Press(const std::string& name, const std::string& operation) {
        OperationBinding binding;
        binding.behaviour = "RootUIManager";
        binding.operation = operation;
        return engine.Invoke(binding, name);
    }
    // Entry `index` of the shared sound table.
    AudioChannel& Entry(const int index) const { return *table->sounds[index].source; }
    // Started in this very frame (a replay starts from the beginning again).
    bool JustPlayed(const int index) const {
        return Entry(index).IsPlaying() && Entry(index).Position() == 0.0;
    }

private:
    static BootConfig Config(const TempFolder& data, const int width, const int height) {
        BootConfig config = BootConfig::Defaults();
        config.headless = true;
        config.dataDir = data.Path();
        config.screenWidth = width;
        config.screenHeight = height;
        return config;
    }
    // Boots as the window does and plays the loading scene out, so that every test starts on
    // the home screen at rest.
    static Engine& Booted(Application& application) {
        const std::string error = application.Boot();
        if (!error.empty()) {
            throw std::runtime_error("the game did not boot: " + error);
        }
        Engine& engine = application.GetEngine();
        for (int frame = 0; engine.FindScene("LoadingScene") != nullptr; ++frame) {
            if (frame > FramesFor(10.0)) {
                throw std::runtime_error("the loading scene did not go");
            }
            application.Frame(kFrame);
        }
        return engine;
    }

    InstalledGame installed_;
    TempFolder data_;

public:
    std::string stage;
    Application app;
    Engine& engine;
    PersistentStore& store;
    Analytics& analytics;
    const std::filesystem::path& dataDir = data_.Path();

    RootUIManager* root = nullptr;
    RootSpawnManager* spawn = nullptr;
    AnalyticsManager* reports = nullptr;
    AudioManager* table = nullptr;
    LocalizationManager* texts = nullptr;
    SceneObject* banner = nullptr;
    SceneObject* inStage = nullptr;
    SceneObject* hintButton = nullptr;
    SceneObject* pauseButton = nullptr;
    Timer* timer = nullptr;
    SceneObject* clock = nullptr;
    SceneObject* warningPanel = nullptr;
    SceneObject* panel = nullptr;

    // Set by Load.
    InGameManager* game = nullptr;
    Scene* stageScene = nullptr;
    SceneObject* background = nullptr;
    AudioChannel* bgm = nullptr;
};

}  // namespace cc::test
