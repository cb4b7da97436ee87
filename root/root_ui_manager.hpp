#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/adverts.hpp"
#include "platform/animation_player.hpp"
#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/routine.hpp"
#include "platform/tween.hpp"

namespace cc {

class AudioManager;
class BehaviourRegistry;
class SceneLoadOperation;
class Timer;

// The single root-scene manager. Its operations belong to several topics; each group below is
// one topic, headed by the file that holds its bodies and registers its fields and operations.
class RootUIManager : public BehaviourOf<RootUIManager> {
public:
    static RootUIManager* rootUIManager;

    // ---- the run state every topic shares, and the lifecycle: root/root_ui_manager.cpp ----
    std::string sceneName;
    std::string menuStatus = "home";
    bool clicked = false;
    std::string btnName;
    bool cutSceneEvent = false;
    std::string curScene;
    std::string nextScene;
    int unlockLevel = 5;
    int curHighScore = 0;

    // Registers this instance, fixes the frame rate, writes the first-run defaults and resumes
    // the cool-downs.
    void OnCreate() override;
    // Requests a rewarded video, builds the home screen and loads the usage counters.
    void OnStart() override;
    void OnDestroy() override;
    // The in-stage interface: the manager's own child at index 3.
    SceneObject* InStageInterface() const;

    // ---- the sound table: media/audio_manager.cpp ----
    Ref<AudioManager> audioManager;

    // ---- first-run defaults and usage counters: economy/saved_state.cpp ----
    int hintUsage = 0;
    int reviveUsage = 0;
    int watchingHintAds = 0;
    int watchingReviveAds = 0;

    // Writes each first-run group whose guard key is absent, deletes the obsolete keys, saves.
    void WriteFirstRunDefaults();
    void LoadUsageCounters();
    void CountHintRevive(const std::string& type);
    void ResetHintReviveCount();

    // ---- hints and revives: economy/hints_and_revives.cpp ----
    int hintCount = 0;
    int reviveCount = 0;
    Ref<TextLabel> hintCountText;
    Ref<TextLabel> reviveCountText;
    Ref<SceneObject> particle;

    void Hint();
    void Revive();
    std::string HintReviveParse(int c) const;
    // The count on the item's button label and on its menu counter ("churus", "catnips").
    void ShowHintCount();
    void ShowReviveCount();
    // The hint marker over the cat tagged "answer"; without an answer it stays hidden.
    void ShowHintMarker();

    // ---- cool-down timers: economy/cool_downs.cpp ----
    int coroutineHintDuration = 180;
    int coroutineReviveDuration = 300;
    int coroutineRewardDuration = 3600;
    Ref<ButtonControl> rewardBtn;
    RoutineHandle hintCoolDown;
    RoutineHandle reviveCoolDown;
    RoutineHandle rewardCoolDown;

    enum class CoolDown { Hint, Revive, Reward };

    // Resumes, at creation, each cool-down that was counting when the game was left.
    void ResumeCooldowns();
    // The countdown routines; starting one runs its first step at once.
    TimedRoutine GetHintCounter(int totalSec);
    TimedRoutine GetReviveCounter(int totalSec);
    TimedRoutine GetRewardCounter(int totalSec);
    // Starts the countdown and keeps its handle, stopping the one it replaces.
    void StartCoolDown(CoolDown which, int totalSec);
    // Ends a countdown started in this launch: its flag cleared, its button usable.
    void CancelCoolDown(CoolDown which);
    // On regaining the focus, the running countdowns are measured again on the clock.
    void OnFocus(bool focused) override;

    // ---- rewarded adverts: economy/rewarded_adverts.cpp ----
    // The first frame's request (RequestRewardAds): takes the first network's video, requests
    // one and listens to its reward and its closing.
    void RequestRewardedVideo();
    void InitialiseSecondAdNetwork();
    void ReloadRewardAds();
    void ShowRewardVideo();
    void HandleVideoRewarded();
    void HandleVideoClosed();
    void ShowRewardedAd();
    void HandleVideoResult(ShowResult result);

    // ---- level choreography: core/level_choreography.cpp ----
    Ref<SceneObject> levelTransition;
    Ref<TextLabel> levelCount;
    Ref<AnimationPlayer> animatorTransition;
    Ref<ButtonControl> pauseBtn;
    Ref<ButtonControl> hintBtn;
    RoutineHandle coroutineUI;
    Ref<Timer> timerControl;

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
    // Ends the hint button's bounce and puts the button back on its row.
    void StopHintBounce();
    void ExitCoroutine();
    void ActiveUI();
    void DeactiveUI();
    void RotateBackground(SceneObject* obj);
    void DoMove();
    void FlipSprite();
    // Whether the pointer was released inside the cat `obj` (screen position `pos`).
    bool TouchEffectController(SceneObject* obj, const Vec3& pos) const;

    // ---- the game panel: flow/game_panel.cpp ----
    Ref<SceneObject> gamePanel;
    Ref<SceneObject> gameOverUnlockImg;
    Ref<ButtonControl> reviveBtn;
    Ref<SceneObject> extraPanel;

    void PausePressed();
    void ActivePauseGameOver(int type, int index);
    void Resume();
    void ImageChanger(int option);
    void PauseChat();
    void GameOverChat();
    void PauseComplete();
    void PauseOutComplete();
    // Slides the panel out of view; PauseOutComplete follows when it has left.
    void SlidePanelAway();

    // ---- in-stage notifications and level milestones: flow/notifications.cpp ----
    Ref<SceneObject> inGameNotification;
    Ref<TextLabel> inGameDesc;
    Ref<SceneObject> inNotiZiDa;
    Ref<SceneObject> inNotiTarget;

    void ChangeInGameNotification();
    void PauseAni();
    void ResetInGameNotification();
    void IsNewLevelReached();
    // The panel's step when a level starts: it slides in, or its figures greet the level.
    void MoveNotification();
    void NewCatNoti();
    void HighScoreNoti();
    // Records milestone k as earned and shows its badge.
    void LevelImgChanger(int k);

    // ---- stage start, restart and return to the menus: flow/stage_start.cpp ----
    void SceneLoader();
    void Restart();
    void MainMenu();
    TimedRoutine UnloadScene(float pauseTime);
    TimedRoutine PauseAndLoadScene(float pauseTime);

    // ---- the home screen and the unlock state: home/home_screen.cpp ----
    std::vector<Ref<SceneObject>> menuList;
    Ref<SceneObject> menus;
    Ref<SceneObject> topBackground;
    Ref<SceneObject> homeMenu;
    Ref<SceneObject> homeBattle;
    Ref<SceneObject> catInBattle;
    Ref<AnimationPlayer> animatorCat;
    Ref<SceneObject> charZiDa;
    Ref<SceneObject> chatInBattleCat;
    Ref<SceneObject> chatInBattleZiDa;
    Ref<TextLabel> rewardCountText;

    // Builds the home screen from the saved unlock keys (InitUI).
    void BuildHomeScreen();
    void InitUI();
    void GetScene();
    void InitUIObjects(const std::string& sceneNumber);
    void ChangeNewFriendImg();
    // ZiDa's home bubble with the text of `key`; a line that asks for a control also points at it.
    void ZiDaGuide(const std::string& key);
    // Takes ZiDa's bubble and the guide's pointer away, as doing what the guide asks does.
    void HideZiDaGuide(SceneObject* character);
    void HideGuidePointers();
    // The scenery set of the current challenger: "0", "4", "6" or "9".
    std::string SceneNumber() const;
    // The challenger's line in the battle view, in cat speech or translated.
    std::string BattleCatSpeech() const;

    // ---- stage selection and the battle bar: home/stage_selection.cpp ----
    Ref<SceneObject> playMenu;
    Ref<TextLabel> playName;
    Ref<TextLabel> highScore;
    Ref<SceneObject> sceneNameRect;
    Ref<SceneObject> selectedCat;
    Tween menuTween;
    Vec3 menuPos{};
    Vec3 bPos{};
    Ref<AnimationPlayer> animatorZiDa;

    void MenuSelection(SceneObject* obj);
    void MenuSelectionCancel();
    void PickaCat(SceneObject* character);
    void MenuBackgroundChange();
    void ResetZiDaInBattle();
    void PlayInBattle();
    void GoHome(SceneObject* character);
    void AtHome(SceneObject* character, AnimationPlayer* animatorChar);
    void AtHomeComplete(SceneObject* character);
    void CallCatName();
    void InitScene();

    // ---- settings and navigation: home/settings.cpp ----
    int levelInfoIndex = 0;
    float currentPos = 0.0f;
    float levelInfoRectWidth = 0.0f;
    bool exit = false;
    Tween cloudTween;
    // What the exit prompt took from a running stage, to give back when it closes.
    bool exitTookPause = false;
    bool exitTookHint = false;
    bool exitTookCats = false;

    // The back key.
    void OnUpdate() override;
    // Lays out the switches and the badge gallery and hides the settings panel.
    void InitSettings();
    void PanelOpenClose(const std::string& option);
    void SwitchManager(SceneObject* knob);
    void NavigationControl(const std::string& where);
    void Translate();
    void TranslateInBattle();
    void ExitGame();
    void CancelPressed();
    void OpenURL(const std::string& url);
    void MoveCloud();
    void RepeatCloud(SceneObject* cloud);
    void EnableDisableObj(SceneObject* obj, int option);
    // Shows milestone k's badge as earned, if the settings panel's badge is found.
    void DressBadge(int k);

    // ---- the unlock cut scene: story/unlock_cut_scene.cpp ----
    // Set from the start of the celebration until its unlock panel has gone.
    bool celebrating = false;
    std::shared_ptr<SceneLoadOperation> introStoryLoad;

    void CutScene();
    void JumpJump();
    void SetCatPosition(SceneObject* cat);
    void ResetPos();
    // The unlock panel that going home opens while cutSceneEvent is set.
    void UnlockPanel(SceneObject* character);
    void CutSceneImgChanger(SceneObject* character);
    void DisableCutScene();
    // ZiDa's guide line that waits for the intro story to end, "" for none.
    std::string guideAfterStory;

    // Opens the intro story over whatever is shown; nothing while it is already open.
    void PlayIntroStory();
    // The story's scene is loaded or on its way.
    bool IntroStoryOpen() const;
    // Ends the story as its skip control does; nothing while it is not loaded yet.
    void EndIntroStory();

    // ---- tutorial: tutorial/tutorial_flow.cpp ----
    Ref<SceneObject> popUpPanel;

    // Offers the stage's tutorial on its first play, else starts the stage.
    void IsFirstPlay();
    void TutorialLoader();
    void TutorialFirstTransition();
    void TutorialEndImgChanger();
    void TutorialRestart();
    void TutorialMainMenu();
    void TutorialSceneLoader();
    void Clicked();
    // Opens the rule page of the selected stage.
    void Tutorial();
    // The home screen's help control: the rule page of the challenger's stage.
    void HowToPlay();
    void TutorialComplete(SceneObject* a, SceneObject* b);
    void FlipObject(SceneObject* a);
    void ExitTutorial();
    void DeactiveTutorial();
};

// Each registers its group of RootUIManager's fields and operations (and the behaviour classes
// of its topic) at the foot of the file named in the group's heading; RegisterRootUIManager
// comes first.
void RegisterRootUIManager(BehaviourRegistry& registry);
void RegisterSoundTable(BehaviourRegistry& registry);
void RegisterSavedState(BehaviourRegistry& registry);
void RegisterHintsAndRevives(BehaviourRegistry& registry);
void RegisterCoolDowns(BehaviourRegistry& registry);
void RegisterRewardedAdverts(BehaviourRegistry& registry);
void RegisterLevelChoreography(BehaviourRegistry& registry);
void RegisterGamePanel(BehaviourRegistry& registry);
void RegisterNotifications(BehaviourRegistry& registry);
void RegisterStageStart(BehaviourRegistry& registry);
void RegisterHomeScreen(BehaviourRegistry& registry);
void RegisterStageSelection(BehaviourRegistry& registry);
void RegisterSettings(BehaviourRegistry& registry);
void RegisterUnlockCutScene(BehaviourRegistry& registry);
void RegisterTutorialFlow(BehaviourRegistry& registry);

}  // namespace cc
