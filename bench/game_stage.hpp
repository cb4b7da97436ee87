#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/application.hpp"

namespace cc::bench {

// The game booted headless in a temporary data folder with a stage started as the menus start
// it; the folder goes with it.
class GameStage {
public:
    GameStage(const std::string& stage, int screenW = 1080, int screenH = 1920);
    ~GameStage();
    GameStage(const GameStage&) = delete;
    GameStage& operator=(const GameStage&) = delete;

    // Empty when the game started, else why it did not.
    const std::string& Error() const { return error_; }
    Application& App() { return *app_; }
    // Plays until `levels` levels are cleared, tapping the answer as soon as it takes taps.
    void PlayLevels(int levels);
    // The same, then two seconds more: the next level's swap has ended and it waits for a tap.
    void PlayToWaitingLevel(int levels);
    // Runs frames until the stage's scene is the active one: the frame that first shows it.
    bool RunToStageStart();
    // Cats of the level that are shown.
    int CatsShown() const;

private:
    std::string stage_;
    std::filesystem::path dataDir_;
    std::unique_ptr<Application> app_;
    std::string error_;
};

}  // namespace cc::bench
