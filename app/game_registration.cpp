/*
 * Fills the one shared behaviour registry before the game runs: Started in the game's set-up calls
 * this ahead of registering the engine components. The work is a fixed sequence of calls that all
 * receive the same registry, and the root manager's registration has to lead, because the topic
 * groups add to the type it begins.
 */
#include "app/game_registration.hpp"

#include "core/clicked.hpp"
#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/stage_backdrop.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "media/loading_manager.hpp"
#include "media/localization_manager.hpp"
#include "media/play_on_show.hpp"
#include "media/window_confetti.hpp"
#include "platform/registry.hpp"
#include "root/root_ui_manager.hpp"
#include "story/movement.hpp"
#include "story/story_book.hpp"
#include "tutorial/clicked_tutorial.hpp"
#include "tutorial/tutorial_manager.hpp"

namespace cc {

void RegisterGameBehaviours() {
    BehaviourRegistry& registry = BehaviourRegistry::Instance();
    // The root manager's own registration starts its type afresh; every topic extends it.
    RegisterRootUIManager(registry);
    // Called before the root manager's registration, a topic's additions would be lost when that
    // type is started afresh, so a new topic goes somewhere in this block.
    RegisterSoundTable(registry);
    RegisterSavedState(registry);
    RegisterHintsAndRevives(registry);
    RegisterCoolDowns(registry);
    RegisterRewardedAdverts(registry);
    RegisterLevelChoreography(registry);
    RegisterGamePanel(registry);
    RegisterNotifications(registry);
    RegisterStageStart(registry);
    RegisterHomeScreen(registry);
    RegisterStageSelection(registry);
    RegisterSettings(registry);
    RegisterUnlockCutScene(registry);
    RegisterTutorialFlow(registry);

    // Classes with a type of their own start here; they do not add to the root manager's.
    RegisterInGameManager(registry);
    RegisterRootSpawnManager(registry);
    RegisterStageBackdrop(registry);
    RegisterClicked(registry);
    RegisterTimer(registry);
    RegisterAnalyticsManager(registry);
    RegisterLocalization(registry);
    RegisterPlayOnShow(registry);
    RegisterTutorialManager(registry);
    RegisterClickedTutorial(registry);
    RegisterWindowConfetti(registry);
    RegisterLoadingManager(registry);
    RegisterMovement(registry);
    RegisterStoryBook(registry);
}

}  // namespace cc
