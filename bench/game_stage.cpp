/*
 * Boots the game headless, starts one stage and drives it frame by frame for benchmarks. Callers
 * check Error() first, then run to the stage's first frame or play on by tapping answers. Progress
 * is read from the game's own global manager and the engine's active scene, not tracked here.
 */
#include "game_stage.hpp"

#include "app/game_setup.hpp"
#include "core/in_game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/persistent_store.hpp"

namespace cc::bench {

GameStage::GameStage(const std::string& stage, int screenW, int screenH) : stage_(stage) {
    InstallGame();
    dataDir_ = MakeTemporaryDataDir().value_or(std::filesystem::temp_directory_path());
    BootConfig config = BootConfig::Defaults();
    config.headless = true;
    config.dataDir = dataDir_;
    config.screenWidth = screenW;
    config.screenHeight = screenH;
    app_ = std::make_unique<Application>(config);
    error_ = app_->Boot();
    // A failed boot keeps its own error text and no stage is started.
    if (error_.empty()) {
        error_ = app_->StartStage(stage, "home");
    }
}

GameStage::~GameStage() {
    if (app_->Running()) {
        app_->Kill();
    }
    app_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataDir_, ignored);
}

void GameStage::PlayLevels(int levels) {
    Engine& engine = app_->GetEngine();
    // Gives up silently after 36,000 passes, ten minutes at 60 a second, so returning does not
    // prove the levels were cleared.
    for (int frame = 0; frame < 60 * 600; ++frame) {
        const InGameManager* game = InGameManager::inGameManager;
        if (game != nullptr && game->index >= levels) {
            return;
        }
        SceneObject* answer = engine.FindWithTag("answer");
        // An object tagged "answer" must carry a HitArea, as the result is used unchecked.
        if (answer != nullptr && answer->Get<HitArea>()->enabled) {
            const Vec2 at = engine.ScreenPositionOf(*answer);
            engine.QueuePointerDown(at);
            // Press and release go to separate frames, so a tapping pass runs two.
            app_->Frame();
            engine.QueuePointerUp(at);
        }
        app_->Frame();
    }
}

void GameStage::PlayToWaitingLevel(int levels) {
    PlayLevels(levels);
    for (int i = 0; i < 120; ++i) {
        app_->Frame();
    }
}

bool GameStage::RunToStageStart() {
    Engine& engine = app_->GetEngine();
    // A frame runs before each check, so at least one runs even if the scene is already active;
    // false after 1800.
    for (int frame = 0; frame < 60 * 30; ++frame) {
        app_->Frame();
        const Scene* active = engine.ActiveScene();
        if (active != nullptr && active->Name() == stage_) {
            return true;
        }
    }
    return false;
}

int GameStage::CatsShown() const {
    int shown = 0;
    if (const InGameManager* game = InGameManager::inGameManager) {
        for (const auto& cat : game->obj) {
            shown += cat && cat->ActiveInHierarchy() ? 1 : 0;
        }
    }
    return shown;
}

}  // namespace cc::bench
