/*
 * Slides one shared panel over the stage for a pause, a game over or a completed level, then
 * slides it away and carries on as the pressed button asks. ActivePauseGameOver dresses the panel
 * and starts it moving; for pause and game over PauseComplete runs on arrival. Resume notes the
 * button's name and sends the panel off, and PauseOutComplete then stops the bouncing buttons and
 * looks that name up in the route table. The `clicked` flag ties these steps together: it is set
 * when a slide starts and cleared when it ends, so presses in between are dropped.
 */
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "core/in_game_manager.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "media/localization_manager.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// ActivePauseGameOver receives these values as a plain int; any other number opens nothing and
// leaves a warning in the log.
enum PanelType { kPausePanel = 0, kGameOverPanel = 1, kLevelCompletePanel = 2 };

constexpr float kPanelShownY = 0.0f;
constexpr float kPanelHiddenY = 1920.0f;
constexpr float kPanelSlideSeconds = 0.5f;
constexpr float kGameOverSlideSeconds = 1.2f;
// The main menu button stays hidden for the whole of this slide, so the value is also the wait
// before that button appears.
constexpr float kLevelCompleteSlideSeconds = 10.0f;
constexpr float kMusicFadeSeconds = 0.5f;
constexpr float kPausedVolume = 0.15f;
constexpr float kPlayingVolume = 0.3f;
constexpr float kWarningSecondsLeft = 3.0f;
constexpr float kReviveBounceHeight = 10.0f;
constexpr float kReviveBounceSeconds = 0.2f;
constexpr float kReloadPause = 0.2f;
constexpr int kSharedChatUpTo = 45;
constexpr int kScoresPerSharedChat = 3;

const Color kTranslatedButton{1.0f, 0.9f, 0.09f, 1.0f};
const Color kCatSpeechButton{0.47f, 0.25f, 0.51f, 1.0f};

bool StageIsHighScore() {
    const InGameManager* run = StageRun();
    return run != nullptr && run->isHighScore;
}

AudioChannel* StageMusic() {
    const InGameManager* run = StageRun();
    return run != nullptr ? run->bgmSound.Get() : nullptr;
}

// The countdown, in a timed stage only.
Timer* Countdown(const RootUIManager& root) {
    return StageRules(root.sceneName).Timed() ? root.timerControl.Get() : nullptr;
}

// A row of the panel is tagged with its own name; the tag finds it only while it is shown.
SceneObject* PanelRow(const RootUIManager& root, const std::string& name) {
    if (SceneObject* shown = Tagged(name)) {
        return shown;
    }
    return ChildOf(root.gamePanel.Get(), name);
}

// Searches below the panel object instead of by tag, so ShowRows can reach a row that is hidden at
// the moment and turn it on.
SceneObject* PanelChild(const RootUIManager& root, const std::string& name) {
    return ChildOf(root.gamePanel.Get(), name);
}

// Sets all three rows on each call, so the row of an earlier panel never stays beside the new one.
// Callers pass true for a single row.
void ShowRows(const RootUIManager& root, const bool pause, const bool gameOver,
              const bool levelComplete) {
    SetShown(PanelChild(root, "pauseBtnLayout"), pause);
    SetShown(PanelChild(root, "gameOverBtnLayout"), gameOver);
    SetShown(PanelChild(root, "LevelCompleteBtns"), levelComplete);
}

void SetVolumeIfAny(AudioChannel* channel, const float volume) {
    if (channel != nullptr) {
        channel->SetVolume(volume);
    }
}

void FadeStageMusic(const float volume) {
    AudioChannel* music = StageMusic();
    if (music == nullptr) {
        return;
    }
    // The fade outlasts this call, so both lambdas hold a Ref and test it at each step instead of
    // keeping the bare pointer.
    const Ref<AudioChannel> channel(music);
    TweenFloat(
        &music->Object(), [channel] { return channel ? channel->Volume() : 0.0f; },
        [channel](const float v) { SetVolumeIfAny(channel.Get(), v); }, volume, kMusicFadeSeconds);
}

// Without a panel the flow must still go on, so its arrival step runs at once.
void SlidePanel(RootUIManager& root, const float y, const float seconds, const Ease ease,
                std::function<void()> arrive) {
    SceneObject* panel = root.gamePanel.Get();
    if (panel == nullptr) {
        LogWarning("RootUIManager: no game panel to slide");
        arrive();
        return;
    }
    // The arrival steps refer back to the root, which is why the tween is linked to the root's
    // object.
    TweenLocalMoveY(panel, y, seconds)
        .SetEase(ease)
        .SetLink(&root.Object())
        .OnComplete(std::move(arrive));
}

// Looks the button and its label up by tag, so the "translate" part has to be shown first;
// ActivePauseGameOver keeps that order.
void PaintTranslateButton() {
    const bool translated = SpeechTranslated();
    Tint(Tagged("btnTranslate"), translated ? kTranslatedButton : kCatSpeechButton);
    SetTaggedText("translateLabel", Localized(translated ? "btn_translated" : "btn_translate"));
}

// The same number fills the placeholder in either text; only the wording changes once the run
// counts as a high score.
void ShowScore(const int index) {
    const std::string key = StageIsHighScore() ? "gameOver_newHighscore" : "level_count";
    SetTaggedText("resultText", FormatPlaceholder(Localized(key), index));
}

void OpenPausePanel(RootUIManager& root, const int index) {
    ShowRows(root, true, false, false);
    if (SceneObject* restart = ChildOf(PanelRow(root, "pauseBtnLayout"), "Restart")) {
        if (ButtonControl* button = restart->Get<ButtonControl>()) {
            // While a cut scene is waiting, Restart is locked. The scene is started from the
            // MainMenu route, and a reload would go past it.
            button->interactable = !root.cutSceneEvent;
        }
    }
    if (InGameManager* run = StageRun()) {
        run->DeactiveHandler();
    }
    SetTaggedText("gameOverTitle", Localized("btn_pause"));
    root.PauseChat();
    ShowScore(index);
    SlidePanel(root, kPanelShownY, kPanelSlideSeconds, Ease::OutCubic,
               [&root] { root.PauseComplete(); });
}

void OpenGameOverPanel(RootUIManager& root, const int index) {
    if (AnalyticsManager* reports = Reports()) {
        reports->WhenGameOver(root.sceneName);
        reports->gameStatus = "gameOver";
    }
    PlaySound(sound::kGameOverPanel);
    ShowRows(root, false, true, false);
    SetTaggedText("gameOverTitle", Localized("gameOver_title"));
    ShowScore(index);
    SceneObject* highlight = PanelChild(root, "highlight");
    // A waiting cut scene turns the game over into an unlock: the highlight appears and the
    // level-complete buttons replace the game-over row. With that row hidden, PauseComplete finds
    // it inactive and starts no revive bounce.
    if (root.cutSceneEvent) {
        SetShown(highlight, true);
        SetShown(PanelChild(root, "translate"), false);
        ShowRows(root, false, false, true);
        SetTaggedText("talkingCat", Localized("unlock_newCat"));
    } else {
        root.GameOverChat();
        SetShown(highlight, false);
    }
    SlidePanel(root, kPanelShownY, kGameOverSlideSeconds, Ease::OutBounce,
               [&root] { root.PauseComplete(); });
}

void OpenLevelCompletePanel(RootUIManager& root, const int index) {
    if (AnalyticsManager* reports = Reports()) {
        reports->WhenGameOver(root.sceneName);
    }
    // Undoes the lock ActivePauseGameOver has just set. This slide does not end in PauseComplete,
    // so nothing on arrival would clear the flag and Resume would ignore the buttons.
    root.clicked = false;
    SetShown(PanelChild(root, "translate"), false);
    ShowRows(root, false, false, true);
    // The button is looked up after its row is shown and before it is hidden itself, because a tag
    // finds shown objects only. The Ref keeps hold of it until the arrival step brings it back.
    const Ref<SceneObject> mainMenu(Tagged("levelCompleteMainMenu"));
    SetShown(mainMenu.Get(), false);
    SetTaggedText("gameOverTitle", Localized("levelComplete_title"));
    ShowScore(index);
    root.IsNewLevelReached();
    root.ImageChanger(2);
    SetTaggedText("catName", Localized("cat_name_11"));
    SetTaggedText("talkingCat", Localized("levelComplete_desc"));
    SlidePanel(root, kPanelShownY, kLevelCompleteSlideSeconds, Ease::Linear,
               [mainMenu] { SetShown(mainMenu.Get(), true); });
    PlayChannel(root.gameOverUnlockImg.Get());
}

// Ends the endless bounce that PauseComplete started, and does nothing if that tween is not
// running, as after a plain pause.
void StopReviveBounce(RootUIManager& root) {
    TweenManager& tweens = Engine::Current().Tweens();
    if (!tweens.IsRunning("jumpReviveUI")) {
        return;
    }
    SetShown(ChildOf(PanelRow(root, "gameOverBtnLayout"), "ReviveHighlight"), false);
    tweens.Complete("jumpReviveUI");
    if (root.reviveBtn) {
        SceneObject& button = root.reviveBtn->Object();
        const SceneObject* restart = Tagged("RestartBtn");
        // The bounce can be stopped at any height, so the resting height is taken from the Restart
        // button in the same row. If that button is not found, the present height is kept.
        const float restY =
            restart != nullptr ? restart->LocalPosition().y : button.LocalPosition().y;
        button.SetLocalPosition({button.LocalPosition().x, restY, 0.0f});
    }
    tweens.Kill("jumpReviveUI");
}

void ContinueAfterResume(RootUIManager& root) {
    if (Store().GetInt("IsRunningCoroutineHint") == 0 && root.hintBtn) {
        // The handle is kept so that the next panel, or the next slide-out, can stop this hint
        // animation.
        root.coroutineUI = root.StartRoutine(root.JumpUI(&root.hintBtn->Object()));
    }
    if (InGameManager* run = StageRun()) {
        run->ActiveHandler();
    }
    // Reverses what PausePressed did to the countdown. Both sounds are raised here, even if the
    // warning was not lowered because more than three seconds were left.
    if (Timer* timer = Countdown(root)) {
        timer->setTimer = true;
        timer->timerAnimation.Play();
        SetVolumeIfAny(timer->timeTicking.Get(), kPlayingVolume);
        SetVolumeIfAny(timer->warningSound.Get(), kPlayingVolume);
    }
}

void ContinueAfterRestart(RootUIManager& root) {
    root.StartRoutine(root.PauseAndLoadScene(kReloadPause));
}

void ContinueAfterRevive(RootUIManager& root) {
    if (InGameManager* run = StageRun()) {
        run->ActiveHandler();
    }
    // Sequence stages need their interface switched on again after a revive; for the other rules
    // waking the run is enough.
    if (StageRules(root.sceneName).rule == StageRule::Sequence) {
        root.ActiveUI();
    }
}

void ContinueAfterMainMenu(RootUIManager& root) {
    // This is where a cat unlocked during the run gets its cut scene; otherwise the music for the
    // current menu status starts.
    if (root.cutSceneEvent) {
        root.CutScene();
    } else {
        PlaySound("BGM_" + root.menuStatus);
    }
    SetShown(PanelChild(root, "highlight"), false);
}

struct SlideOutRoute {
    std::string_view buttonName;
    void (*next)(RootUIManager&);
};

// Pairs a button's object name with the step that follows the slide-out. Renaming a button in the
// scene without changing its entry here breaks the route.
constexpr std::array<SlideOutRoute, 4> kSlideOutRoutes{{
    {"Resume", ContinueAfterResume},
    {"Restart", ContinueAfterRestart},
    {"Revive", ContinueAfterRevive},
    {"MainMenu", ContinueAfterMainMenu},
}};

// The match is exact and the first hit ends the search. With an unknown name the panel still goes
// away, but nothing follows.
void RouteSlideOut(RootUIManager& root) {
    for (const SlideOutRoute& route : kSlideOutRoutes) {
        if (route.buttonName == root.btnName) {
            route.next(root);
            return;
        }
    }
}

void SetPictureController(const RootUIManager& root, const std::string& path, const bool pose) {
    SceneObject* picture = root.gameOverUnlockImg.Get();
    AnimationPlayer* player = picture != nullptr ? picture->Get<AnimationPlayer>() : nullptr;
    if (player == nullptr) {
        return;
    }
    player->SetController(path);
    // The trigger comes after the controller is set, because it is meant for the new controller
    // and not the one being replaced.
    if (pose) {
        player->SetTrigger("pause");
    }
}

// The picture is drawn either as separate body and eye children or as one whole image. The two are
// switched in opposition so that they never show together.
void ShowPictureParts(const RootUIManager& root, const bool parts) {
    SceneObject* picture = root.gameOverUnlockImg.Get();
    if (picture == nullptr) {
        return;
    }
    SetShown(picture->Find("body"), parts);
    SetShown(picture->Find("eye"), parts);
    if (SpriteImage* image = picture->Get<SpriteImage>()) {
        image->enabled = !parts;
    }
}

void DressStageStartPicture(const RootUIManager& root) {
    const StageInfo& stage = StageRules(root.sceneName);
    SetPictureController(root, "animation/" + root.sceneName + std::string(stage.pictureSuffix),
                         stage.picturePosed);
    ShowPictureParts(root, stage.pictureInParts);
}

void DressBannerCat(const RootUIManager& root) {
    SceneObject* levelCat = ChildOf(root.levelTransition.Get(), "LevelCat");
    if (levelCat == nullptr) {
        return;
    }
    AnimationPlayer* player = levelCat->Get<AnimationPlayer>();
    if (StageRules(root.sceneName).sleepingBannerCat) {
        if (player != nullptr) {
            player->SetController("animation/LevelCat");
        }
        return;
    }
    // An awake cat is a still image: the controller is removed first, so that no earlier animation
    // goes on driving the sprite set below.
    if (player != nullptr) {
        player->ClearController();
    }
    if (SpriteImage* image = levelCat->Get<SpriteImage>()) {
        image->sprite = "img/" + root.sceneName + "_transition";
    }
}

}  // namespace

void RootUIManager::PausePressed() {
    PlaySound(sound::kButtonPress);
    if (AnalyticsManager* reports = Reports()) {
        reports->PausePressed();
    }
    if (Timer* timer = Countdown(*this)) {
        timer->setTimer = false;
        timer->timerAnimation.Pause();
        SetVolumeIfAny(timer->timeTicking.Get(), kPausedVolume);
        // The warning sound is lowered only near the end of the countdown: at 3.0 seconds left it
        // is, at 3.1 it is left alone.
        if (timer->sec <= kWarningSecondsLeft) {
            SetVolumeIfAny(timer->warningSound.Get(), kPausedVolume);
        }
    }
    FadeStageMusic(kPausedVolume);
    ActivePauseGameOver(kPausePanel, StageScore());
}

void RootUIManager::ActivePauseGameOver(const int type, const int index) {
    // The hint animation stops before a panel covers the stage. ContinueAfterResume can start it
    // again.
    coroutineUI.Stop();
    SetShown(gameOverUnlockImg.Get(), true);
    SetShown(PanelChild(*this, "translate"), true);
    PaintTranslateButton();
    // These first steps refresh the picture and the translate button even when a slide is under
    // way; only opening another panel is refused.
    if (clicked) {
        return;
    }
    switch (type) {
        case kPausePanel:
            clicked = true;
            OpenPausePanel(*this, index);
            break;
        case kGameOverPanel:
            clicked = true;
            OpenGameOverPanel(*this, index);
            break;
        case kLevelCompletePanel:
            clicked = true;
            OpenLevelCompletePanel(*this, index);
            break;
        default:
            LogWarning("ActivePauseGameOver: no panel of type " + std::to_string(type));
            break;
    }
}

void RootUIManager::Resume() {
    PlaySound(sound::kButtonPress);
    if (AnalyticsManager* reports = Reports()) {
        reports->ResumePressed();
    }
    if (clicked) {
        return;
    }
    clicked = true;
    // The name is read at the press, since the selection may have changed by the time the slide
    // ends and RouteSlideOut needs it.
    btnName = Engine::Current().SelectedControlName();
    SlidePanelAway();
    FadeStageMusic(kPlayingVolume);
}

// Option 0 dresses the current stage's picture, 1 the next scene's, 2 the level-complete one and 4
// the banner cat. Other values, 3 among them, change nothing.
void RootUIManager::ImageChanger(const int option) {
    switch (option) {
        case 0:
            DressStageStartPicture(*this);
            break;
        case 1:
            SetPictureController(*this, "animation/" + nextScene, true);
            ShowPictureParts(*this, StageRules(nextScene).pictureInParts);
            break;
        case 2:
            SetPictureController(*this, "animation/catGOD", false);
            ShowPictureParts(*this, false);
            break;
        case 4:
            DressBannerCat(*this);
            break;
        default:
            break;
    }
}

void RootUIManager::PauseChat() {
    const std::string prefix = SpeechTranslated() ? "pause_translated_" : "pause_";
    SetTaggedText("talkingCat", Localized(prefix + sceneName));
}

// Up to 45 points, three neighbouring scores share a line: 43 and 44 both give suffix 14, and 45
// gives 15. From 46 on the score itself is the suffix, so each needs its own text.
void RootUIManager::GameOverChat() {
    const int score = StageScore();
    const int suffix = score <= kSharedChatUpTo ? score / kScoresPerSharedChat : score;
    const std::string prefix = SpeechTranslated() ? "gameOver_chat_translated_" : "gameOver_chat_";
    SetTaggedText("talkingCat", Localized(prefix + std::to_string(suffix)));
}

void RootUIManager::PauseComplete() {
    clicked = false;
    const SceneObject* row = PanelRow(*this, "gameOverBtnLayout");
    // The flag is cleared above before this test, so buttons work even when no bounce is wanted. A
    // bounce needs the game-over row shown and a stored value of zero.
    if (Store().GetInt("IsRunningCoroutineRevive") != 0 || row == nullptr || !row->ActiveSelf()) {
        return;
    }
    SetShown(row->Find("ReviveHighlight"), true);
    if (reviveBtn) {
        SceneObject& button = reviveBtn->Object();
        // Moves 10 units up from the present height and back without end. StopReviveBounce finds
        // the tween by this id, so the two strings must agree.
        TweenLocalMoveY(&button, button.LocalPosition().y + kReviveBounceHeight,
                        kReviveBounceSeconds)
            .SetLoops(kEndless, LoopType::Yoyo)
            .SetId("jumpReviveUI");
    }
    PlaySound(sound::kAttention);
}

void RootUIManager::PauseOutComplete() {
    clicked = false;
    // Old animations stop before the route runs. In the other order, the hint animation that
    // ContinueAfterResume starts would be stopped at once.
    coroutineUI.Stop();
    StopHintBounce();
    StopReviveBounce(*this);
    RouteSlideOut(*this);
    SetShown(extraPanel.Get(), false);
    SetShown(gameOverUnlockImg.Get(), false);
}

void RootUIManager::SlidePanelAway() {
    SlidePanel(*this, kPanelHiddenY, kPanelSlideSeconds, Ease::OutCubic,
               [this] { PauseOutComplete(); });
}

// Adds this part's fields and operations to RootUIManager's registration; RegisterNotifications
// extends the same type with its own.
void RegisterGamePanel(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("gamePanel", &RootUIManager::gamePanel)
        .Field("gameOverUnlockImg", &RootUIManager::gameOverUnlockImg)
        .Field("reviveBtn", &RootUIManager::reviveBtn)
        .Field("extraPanel", &RootUIManager::extraPanel)
        .Operation("PausePressed", &RootUIManager::PausePressed)
        .Operation("Resume", &RootUIManager::Resume)
        .Operation("ImageChanger", &RootUIManager::ImageChanger);
}

}  // namespace cc
