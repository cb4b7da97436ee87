/*
 * Starts the chosen stage, restarts it, or leaves it for the menus. Restart and MainMenu both hand
 * the stage to UnloadScene, which unloads it, resets the battle view, waits and then slides the
 * panel away. The flag clicked admits one such move at a time, and gameStatus tells a departure
 * for the menus apart from other moves that hold the flag. What differs between stages is read
 * from StageRules, and RegisterStageStart makes the three press operations callable by name.
 */
#include <string>

#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "platform/engine.hpp"
#include "platform/math.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// How long the stage's leaving waits before the panel slides away.
constexpr float kLeavePause = 0.2f;

// Shared by the restart and the return to the menus: the stage's own overlays go away.
void ClearStageOverlays(RootUIManager& root) {
    if (root.inGameNotification && root.inGameNotification->ActiveSelf()) {
        root.ResetInGameNotification();
    }
    if (root.particle && root.particle->ActiveSelf()) {
        SetShown(root.particle.Get(), false);
    }
}

void ShowBattleBarAgain(RootUIManager& root) {
    // In a seated battle the cat keeps its rotation and the chat bubbles stay as they are; only
    // the play bar at the end comes back.
    if (!StageRules(root.sceneName).seatedBattle) {
        if (root.catInBattle) {
            root.catInBattle->SetRotation(Quat::Identity());
        }
        SetShown(root.chatInBattleCat.Get(), true);
        SetShown(root.chatInBattleZiDa.Get(), true);
        const std::string prefix =
            SpeechTranslated() ? "chat_cat_inbattle_translated_" : "chat_cat_inbattle_";
        SceneObject* chat = ChildOf(root.chatInBattleCat.Get(), "chat_cat_inbattle");
        if (TextLabel* label = chat != nullptr ? chat->Get<TextLabel>() : nullptr) {
            label->text = Localized(prefix + root.curScene);
        }
    }
    SetShown(ChildOf(root.menus.Get(), "PlayBarInBattle"), true);
}

void PutZiDaAtX(RootUIManager& root, const float x) {
    if (SceneObject* zida = root.charZiDa.Get()) {
        const Vec3 local = zida->LocalPosition();
        zida->SetLocalPosition({x, local.y, local.z});
    }
}

void PutBattleCatBack(RootUIManager& root) {
    if (root.catInBattle) {
        root.catInBattle->SetPosition(root.bPos);
    }
}

void ResetBattleView(RootUIManager& root) {
    const Engine& engine = Engine::Current();
    const int w = engine.ScreenWidth();
    const int h = engine.ScreenHeight();
    const bool seated = StageRules(root.sceneName).seatedBattle;
    // The cut scene case is tested first and applies in any menu. It also straightens the cat and
    // hides the battle bar, matching MainMenu, which does not bring the bar back while a cut scene
    // is pending.
    if (root.cutSceneEvent) {
        if (!seated) {
            PutBattleCatBack(root);
        }
        if (root.catInBattle) {
            root.catInBattle->SetRotation(Quat::Identity());
        }
        // Integer division comes first: on a 1080 by 1920 screen this is 1080 * -0.5 + 180 = -360.
        // Widths that do not divide evenly lose their fraction before the cast.
        PutZiDaAtX(root, static_cast<float>(w * 1920 / h) * -0.5f + 180.0f);
        SetShown(ChildOf(root.menus.Get(), "PlayBarInBattle"), false);
    } else if (root.menuStatus == "battle" && !seated) {
        PutBattleCatBack(root);
        PutZiDaAtX(root, static_cast<float>(w * -960 / h) + 180.0f);
    }
}

// The return to the menus sets the menu status before it holds the guard; nothing else sets it
// while the guard is held.
bool LeavingForTheMenus(const AnalyticsManager* reports) {
    // Without a report manager the status is unknown and the answer is false, so MainMenu then
    // ignores every press made while the guard is held.
    return reports != nullptr && reports->gameStatus == "menu";
}

void DropCountdown(RootUIManager& root) {
    SetShown(Tagged("warningPanel"), false);
    if (Timer* timer = root.timerControl.Get()) {
        timer->DropTimerAnimation();
    }
    // The interface around the timer is already hidden at this point, but ChildOf finds inactive
    // children too, so the timer gets its own hidden state.
    SetShown(ChildOf(root.InStageInterface(), "inGameBottomUI/Timer"), false);
}

}  // namespace

void RootUIManager::SceneLoader() {
    if (menuStatus == "home") {
        PlaySound(sound::kButtonPress);
    }
    Store().Save();
    // The sound and the save above happen even for a press that is dropped here; the play count
    // and the stage report below belong to accepted presses only.
    if (clicked) {
        return;
    }
    clicked = true;
    if (AnalyticsManager* reports = Reports()) {
        // The count stops at its largest value instead of overflowing.
        reports->totalGamePlayTime = SaturatingAdd(reports->totalGamePlayTime, 1);
        reports->TheMostPlayed(sceneName);
    }
    if (IsStageName(sceneName)) {
        curHighScore = Store().GetInt("HighScore" + sceneName);
    }
    CallCatName();
    SetShown(playMenu.Get(), false);
    MenuSelectionCancel();
    InitScene();
}

void RootUIManager::Restart() {
    PlaySound(sound::kButtonPress);
    if (clicked) {
        return;
    }
    // Taken before the unload begins, so a second press cannot unload the same stage twice.
    // PauseOutComplete releases it after the panel has left.
    clicked = true;
    SetShown(ChildOf(Tagged("transitionPanelCanvas"), "FakeBackground"), true);
    ClearStageOverlays(*this);
    StartRoutine(UnloadScene(kLeavePause));
    if (AnalyticsManager* reports = Reports()) {
        // This also keeps MainMenu out during a restart: with the guard held and a status other
        // than "menu", LeavingForTheMenus is false and the press is dropped.
        reports->gameStatus = "inGame";
        reports->totalGamePlayTime = SaturatingAdd(reports->totalGamePlayTime, 1);
        reports->TheMostPlayed(sceneName);
        reports->Restarted(sceneName);
    }
}

void RootUIManager::MainMenu() {
    PlaySound(sound::kButtonPress);
    AnalyticsManager* reports = Reports();
    // A press while a restart, a resume or a panel is under way would report a quit and set the
    // menu status for a run that goes on; only a second press on the way out repeats its steps.
    if (clicked && !LeavingForTheMenus(reports)) {
        return;
    }
    if (reports != nullptr) {
        reports->QuitGame(sceneName);
    }
    if (InGameManager* run = StageRun()) {
        // Called while the stage still exists; once UnloadScene has taken it down, StageRun finds
        // no run.
        run->ScoreAfterRevive();
    }
    if (reports != nullptr) {
        reports->gameStatus = "menu";
    }
    if (menuStatus == "battle" && !cutSceneEvent) {
        ShowBattleBarAgain(*this);
    }
    // A repeated press on the way out gets this far with the guard already held. It skips this
    // block, so the stage is unloaded once, but it still reaches MoveCloud.
    if (!clicked) {
        clicked = true;
        SetShown(menus.Get(), true);
        SetShown(topBackground.Get(), true);
        if (StageRules(sceneName).seatedBattle && menuStatus == "battle") {
            Fire(animatorZiDa.Get(), "fullSit");
        }
        ClearStageOverlays(*this);
        StartRoutine(UnloadScene(kLeavePause));
    }
    MoveCloud();
}

TimedRoutine RootUIManager::UnloadScene(const float pauseTime) {
    Engine& engine = Engine::Current();
    engine.UnloadSceneAsync(sceneName);
    // Read before the wait, while the pressed button is still the selected one; the step after the
    // slide is chosen by this name.
    btnName = engine.SelectedControlName();
    SetShown(InStageInterface(), false);
    if (RootSpawnManager* spawn = Placement()) {
        spawn->allThingsDone = false;
    }
    // StageRules is looked up by sceneName, so that name must still be the stage being left, here
    // and in ResetBattleView below.
    if (StageRules(sceneName).Timed()) {
        DropCountdown(*this);
    }
    ResetBattleView(*this);
    co_await Wait(pauseTime);
    SlidePanelAway();
}

// Used after a restart's panel has gone: it waits once more and then begins the transition into
// the stage.
TimedRoutine RootUIManager::PauseAndLoadScene(const float pauseTime) {
    co_await Wait(pauseTime);
    DoFirstTransition();
}

// The strings are the names by which these operations are looked up, so renaming a method leaves
// them valid, while changing a string breaks whatever refers to it.
void RegisterStageStart(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Operation("SceneLoader", &RootUIManager::SceneLoader)
        .Operation("Restart", &RootUIManager::Restart)
        .Operation("MainMenu", &RootUIManager::MainMenu);
}

}  // namespace cc
