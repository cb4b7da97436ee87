#pragma once

#include <string>
#include <vector>

#include "platform/animation_player.hpp"
#include "platform/audio.hpp"
#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/routine.hpp"
#include "platform/tween.hpp"

namespace cc {

class AudioManager;
class Timer;

// The single root-scene manager. Its operations belong to several subsystems; each subsystem
// implements its own group in its own folder (economy/root_ui_manager_economy.cpp,
// core/root_ui_manager_core.cpp, flow/root_ui_manager_flow.cpp, home/root_ui_manager_home.cpp,
// ...). Groups that a later subsystem fills stay as named operations that do nothing yet.
class RootUIManager : public BehaviourOf<RootUIManager> {
public:
    static RootUIManager* rootUIManager;

    // ---- shared run state ----
    std::string sceneName;
    std::string menuStatus = "home";
    bool clicked = false;
    std::string btnName;
    bool cutSceneEvent = false;
    std::string curScene;
    std::string nextScene;
    int unlockLevel = 5;
    int curHighScore = 0;
    Ref<AudioManager> audioManager;

    // ---- economy: saved state, hints and revives, cool-downs ----
    std::vector<Ref<SceneObject>> menuList;
    int coroutineHintDuration = 180;
    int coroutineReviveDuration = 300;
    int coroutineRewardDuration = 3600;
    int hintCount = 0;
    int reviveCount = 0;
    int hintUsage = 0;
    int reviveUsage = 0;
    int watchingHintAds = 0;
    int watchingReviveAds = 0;
    Ref<TextLabel> hintCountText;
    Ref<TextLabel> reviveCountText;
    Ref<SceneObject> particle;

    void OnCreate() override;  // economy: registration and first-run defaults
    void OnStart() override;   // economy: first frame
    void OnDestroy() override;

    void Hint();
    void Revive();
    std::string HintReviveParse(int c) const;
    void CountHintRevive(const std::string& type);
    void ResetHintReviveCount();
    void ResumeCooldowns();
    void RequestRewardedVideo();
    void InitialiseSecondAdNetwork();

    // ---- core: level choreography and the countdown ----
    Ref<SceneObject> levelTransition;
    Ref<TextLabel> levelCount;
    Ref<AnimationPlayer> animatorTransition;
    Ref<ButtonControl> pauseBtn;
    Ref<ButtonControl> hintBtn;
    RoutineHandle coroutineUI;
    Ref<Timer> timerControl;
    Tween cloudTween;

    void DoFirstTransition();
    void DoFirstComplete();
    TimedRoutine StayTransition(float pauseTime);
    TimedRoutine DanceStayTransition(float pauseTime);
    void DoLevelTransition();
    void DoDanceTransition();
    void DoComplete();
    void DoDanceComplete();
    void DoOutComplete();
    void DoDanceOutComplete();
    void objCreatorDance();
    TimedRoutine ReadyToPose(float timer);
    TimedRoutine JumpUI(SceneObject* a);
    void ExitCoroutine();
    void ActiveUI();
    void DeactiveUI();
    void RotateBackground(SceneObject* obj);
    void DoMove();
    void FlipSprite();
    // Whether the pointer was released inside the cat `obj` (screen position `pos`).
    bool TouchEffectController(SceneObject* obj, const Vec3& pos) const;
    // The in-stage interface: the manager's own child at index 3.
    SceneObject* InStageInterface() const;

    // ---- flow: game panel, notifications, stage start and return ----
    Ref<SceneObject> gamePanel;
    Ref<SceneObject> gameOverUnlockImg;
    Ref<ButtonControl> reviveBtn;
    Ref<SceneObject> extraPanel;
    Ref<SceneObject> inGameNotification;
    Ref<TextLabel> inGameDesc;
    Ref<SceneObject> inNotiZiDa;
    Ref<SceneObject> inNotiTarget;

    void PausePressed();
    void ActivePauseGameOver(int type, int index);
    void Resume();
    void ImageChanger(int option);
    void PauseChat();
    void GameOverChat();
    void PauseComplete();
    void PauseOutComplete();
    void SceneLoader();
    void Restart();
    void MainMenu();
    TimedRoutine UnloadScene(float pauseTime);
    TimedRoutine PauseAndLoadScene(float pauseTime);
    void ChangeInGameNotification();
    void PauseAni();
    void ResetInGameNotification();
    void IsNewLevelReached();

    // ---- home: menus, stage selection, settings ----
    Ref<SceneObject> menus;
    Ref<SceneObject> topBackground;
    Ref<SceneObject> playMenu;
    Ref<SceneObject> homeMenu;
    Ref<SceneObject> homeBattle;
    Ref<SceneObject> catInBattle;
    Vec3 bPos{};
    Ref<SceneObject> charZiDa;
    Ref<AnimationPlayer> animatorZiDa;
    Ref<AnimationPlayer> animatorCat;
    Ref<SceneObject> chatInBattleCat;
    Ref<SceneObject> chatInBattleZiDa;
    Ref<SceneObject> selectedCat;
    Tween menuTween;
    Vec3 menuPos{};
    Ref<TextLabel> playName;
    Ref<TextLabel> highScore;
    Ref<SceneObject> sceneNameRect;

    void CallCatName();
    void InitScene();
    void MenuSelectionCancel();
    void MoveCloud();
    void BuildHomeScreen();

    // ---- story ----
    void CutScene();

    // Plays an entry of the shared sound table; nothing without a table.
    void PlaySound(int index) const;
    void PlaySound(const std::string& name) const;
    void StopSound(const std::string& name) const;
};

}  // namespace cc
