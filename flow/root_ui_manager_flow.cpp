/*
 * Runs the panel that slides in for a pause, a game over or a finished level, and the button
 * presses that lead out of it. ActivePauseGameOver dresses the panel and slides it in to y 0;
 * Resume slides it back out to y 1920, and Restart and MainMenu do so through UnloadScene. When
 * the outward slide arrives, PauseOutComplete picks the next move from btnName, so that name has
 * to be stored before the slide starts. The shared flag clicked drops further presses while a move
 * is under way; the arrival steps clear it, except that the level-complete panel clears it while
 * opening.
 */
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/stage_catalogue.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "flow/run_context.hpp"
#include "media/localization_manager.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

namespace {

// ActivePauseGameOver takes these as a plain int, and the names are local to this file, so callers
// elsewhere depend on the numbers staying as they are.
enum PanelType { kPausePanel = 0, kGameOverPanel = 1, kLevelCompletePanel = 2 };

constexpr float kPanelShownY = 0.0f;
constexpr float kPanelHiddenY = 1920.0f;
constexpr float kPanelSlideSeconds = 0.5f;
constexpr float kGameOverSlideSeconds = 1.2f;
constexpr float kLevelCompleteSlideSeconds = 10.0f;
constexpr float kMusicFadeSeconds = 0.5f;
constexpr float kPausedVolume = 0.15f;
constexpr float kPlayingVolume = 0.3f;
constexpr float kWarningSecondsLeft = 3.0f;
constexpr float kReviveBounceHeight = 10.0f;
constexpr float kReviveBounceSeconds = 0.2f;
constexpr float kLeavePause = 0.2f;
constexpr int kSharedChatUpTo = 45;
constexpr int kScoresPerSharedChat = 3;

constexpr int kButtonSound = 6;
constexpr int kGameOverSound = 14;
constexpr int kAttentionSound = 18;

const Color kTranslatedButton{1.0f, 0.9f, 0.09f, 1.0f};
const Color kCatSpeechButton{0.47f, 0.25f, 0.51f, 1.0f};

// Stages whose picture is drawn from its "body" and "eye" parts instead of its own image.
constexpr std::array<std::string_view, 3> kPicturesInParts{"FlipVertical", "Chaos", "Twins"};

SceneObject* Tagged(const std::string& tag) {
    return Engine::Current().FindWithTag(tag);
}

// A row of the panel is tagged with its own name; the tag finds it only while it is shown.
SceneObject* PanelRow(const RootUIManager& root, const std::string& name) {
    if (SceneObject* shown = Tagged(name)) {
        return shown;
    }
    return ChildOf(root.gamePanel.Get(), name);
}

SceneObject* PanelChild(const RootUIManager& root, const std::string& name) {
    return ChildOf(root.gamePanel.Get(), name);
}

// Sets all three rows on each call, so a later call fully replaces an earlier choice. The rows are
// looked up below the panel and not by tag, because a hidden row has to be found before it can be
// shown.
void ShowRows(const RootUIManager& root, const bool pause, const bool gameOver,
              const bool levelComplete) {
    SetActiveIfAny(PanelChild(root, "pauseBtnLayout"), pause);
    SetActiveIfAny(PanelChild(root, "gameOverBtnLayout"), gameOver);
    SetActiveIfAny(PanelChild(root, "LevelCompleteBtns"), levelComplete);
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
    // The two steps of the tween run over later frames, when the stage and its channel may be
    // gone, so each tests this reference first: a lost channel reads as volume 0 and is not
    // written.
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
        LogLine("RootUIManager: no game panel to slide");
        // This runs before SlidePanel returns, so a caller must have finished whatever its arrival
        // step depends on before it calls.
        arrive();
        return;
    }
    // The link ties the tween to the root object, which matters because the arrival steps capture
    // the root by reference or pointer.
    TweenLocalMoveY(panel, y, seconds)
        .SetEase(ease)
        .SetLink(&root.Object())
        .OnComplete(std::move(arrive));
}

void PaintTranslateButton() {
    const bool translated = SpeechTranslated();
    if (SceneObject* button = Tagged("btnTranslate")) {
        if (SpriteImage* image = button->Get<SpriteImage>()) {
            image->color = translated ? kTranslatedButton : kCatSpeechButton;
        }
    }
    SetTaggedText("translateLabel", Localized(translated ? "btn_translated" : "btn_translate"));
}

// Both texts take the score as their placeholder value. Without a run there is no high score, so
// the plain count text is used, with whatever index the caller passed.
void ShowScore(const int index) {
    const std::string key = StageIsHighScore() ? "gameOver_newHighscore" : "level_count";
    SetTaggedText("resultText", FormatPlaceholder(Localized(key), index));
}

void OpenPausePanel(RootUIManager& root, const int index) {
    ShowRows(root, true, false, false);
    if (SceneObject* restart = ChildOf(PanelRow(root, "pauseBtnLayout"), "Restart")) {
        if (ButtonControl* button = restart->Get<ButtonControl>()) {
            // Written on every pause in both directions, so a button locked during a cut scene
            // event becomes usable again at the next ordinary pause.
            button->interactable = !root.cutSceneEvent;
        }
    }
    if (InGameManager* run = StageRun()) {
        // ContinueAfterResume and ContinueAfterRevive make the matching ActiveHandler call once
        // the panel has slid out.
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
    root.PlaySound(kGameOverSound);
    ShowRows(root, false, true, false);
    SetTaggedText("gameOverTitle", Localized("gameOver_title"));
    ShowScore(index);
    SceneObject* highlight = PanelChild(root, "highlight");
    // With a cut scene pending, the second ShowRows call swaps the game-over row for the
    // level-complete buttons. PauseComplete then finds the game-over row inactive and starts no
    // revive bounce. The translate button is hidden too, and the cat announces the unlock in place
    // of the score chat.
    if (root.cutSceneEvent) {
        SetActiveIfAny(highlight, true);
        SetActiveIfAny(PanelChild(root, "translate"), false);
        ShowRows(root, false, false, true);
        SetTaggedText("talkingCat", Localized("unlock_newCat"));
    } else {
        root.GameOverChat();
        SetActiveIfAny(highlight, false);
    }
    SlidePanel(root, kPanelShownY, kGameOverSlideSeconds, Ease::OutBounce,
               [&root] { root.PauseComplete(); });
}

void OpenLevelCompletePanel(RootUIManager& root, const int index) {
    if (AnalyticsManager* reports = Reports()) {
        reports->WhenGameOver(root.sceneName);
    }
    // ActivePauseGameOver has just set this flag. It is released here because the slide lasts ten
    // seconds and its arrival step only reveals the main menu button; without this line the guard
    // would stay held after the panel had arrived.
    root.clicked = false;
    SetActiveIfAny(PanelChild(root, "translate"), false);
    ShowRows(root, false, false, true);
    // The tag finds active objects only, so the lookup has to come after ShowRows has shown the
    // row and before the next line hides the button. The reference is kept for the arrival step,
    // which could not find the hidden button by tag.
    const Ref<SceneObject> mainMenu(Tagged("levelCompleteMainMenu"));
    SetActiveIfAny(mainMenu.Get(), false);
    SetTaggedText("gameOverTitle", Localized("levelComplete_title"));
    ShowScore(index);
    root.IsNewLevelReached();
    root.ImageChanger(2);
    SetTaggedText("catName", Localized("cat_name_11"));
    SetTaggedText("talkingCat", Localized("levelComplete_desc"));
    SlidePanel(root, kPanelShownY, kLevelCompleteSlideSeconds, Ease::Linear,
               [mainMenu] { SetActiveIfAny(mainMenu.Get(), true); });
    if (SceneObject* picture = root.gameOverUnlockImg.Get()) {
        if (AudioChannel* voice = picture->Get<AudioChannel>()) {
            voice->Play();
        }
    }
}

// Does nothing unless the bounce is running. The height is written after Complete, so the button
// rests at y 0 wherever the finished tween left it, and Kill then removes the tween.
void StopHintBounce(RootUIManager& root, TweenManager& tweens) {
    if (!tweens.IsRunning("jumpUI")) {
        return;
    }
    tweens.Complete("jumpUI");
    if (root.hintBtn) {
        SceneObject& button = root.hintBtn->Object();
        button.SetLocalPosition({button.LocalPosition().x, 0.0f, 0.0f});
    }
    tweens.Kill("jumpUI");
}

// Undoes what PauseComplete started: the highlight goes off and the endless bounce ends. It must
// use the same tween id, "jumpReviveUI", or the button would go on moving.
void StopReviveBounce(RootUIManager& root, TweenManager& tweens) {
    if (!tweens.IsRunning("jumpReviveUI")) {
        return;
    }
    SetActiveIfAny(ChildOf(PanelRow(root, "gameOverBtnLayout"), "ReviveHighlight"), false);
    tweens.Complete("jumpReviveUI");
    if (root.reviveBtn) {
        SceneObject& button = root.reviveBtn->Object();
        const SceneObject* restart = Tagged("RestartBtn");
        // The bounce leaves the button somewhere between its resting height and 10 above it, so
        // the resting height is taken from the restart button beside it. If that button cannot be
        // found, the current height is kept.
        const float restY =
            restart != nullptr ? restart->LocalPosition().y : button.LocalPosition().y;
        button.SetLocalPosition({button.LocalPosition().x, restY, 0.0f});
    }
    tweens.Kill("jumpReviveUI");
}

void ContinueAfterResume(RootUIManager& root) {
    // Both ActivePauseGameOver and PauseOutComplete stop coroutineUI, so the hint routine has to
    // be started anew here. A nonzero saved value means that it is not restarted.
    if (Store().GetInt("IsRunningCoroutineHint") == 0 && root.hintBtn) {
        root.coroutineUI = root.StartRoutine(root.JumpUI(&root.hintBtn->Object()));
    }
    if (InGameManager* run = StageRun()) {
        run->ActiveHandler();
    }
    // Reverses PausePressed for the countdown: counting, animation and both sounds come back
    // together. The clock stays still until the panel is fully out, so the player loses no time to
    // the slide.
    if (Timer* timer = TimeAttackTimer(root)) {
        timer->setTimer = true;
        timer->timerAnimation.Play();
        SetVolumeIfAny(timer->timeTicking.Get(), kPlayingVolume);
        SetVolumeIfAny(timer->warningSound.Get(), kPlayingVolume);
    }
}

void ContinueAfterRestart(RootUIManager& root) {
    // This pause comes on top of the one in UnloadScene: 0.2 s there, 0.5 s of sliding and 0.2 s
    // here put about 0.9 s between the start of the unload and the first transition.
    root.StartRoutine(root.PauseAndLoadScene(kLeavePause));
}

void ContinueAfterRevive(RootUIManager& root) {
    if (InGameManager* run = StageRun()) {
        run->ActiveHandler();
    }
    if (root.sceneName == "Track") {
        root.ActiveUI();
    }
}

void ContinueAfterMainMenu(RootUIManager& root) {
    if (root.cutSceneEvent) {
        root.CutScene();
    } else {
        // The sound name is built from the menu status, so "battle" asks for "BGM_battle" and
        // "home" for "BGM_home"; a new status needs a sound of the matching name.
        root.PlaySound("BGM_" + root.menuStatus);
    }
    SetActiveIfAny(PanelChild(root, "highlight"), false);
}

// Pairs the name of the control that was selected when the panel began to leave with the step that
// follows its arrival.
struct SlideOutRoute {
    std::string_view buttonName;
    void (*next)(RootUIManager&);
};

constexpr std::array<SlideOutRoute, 4> kSlideOutRoutes{{
    {"Resume", ContinueAfterResume},
    {"Restart", ContinueAfterRestart},
    {"Revive", ContinueAfterRevive},
    {"MainMenu", ContinueAfterMainMenu},
}};

// The names must equal those of the button objects in the scene. A name outside the table, an
// empty one included, matches nothing, so the panel leaves and no next step runs.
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
    if (pose) {
        player->SetTrigger("pause");
    }
}

// The parts and the picture's own image are switched in opposite directions, so exactly one of the
// two is drawn. Passing false is as important as passing true, since the same picture object is
// reused for other stages.
void ShowPictureParts(const RootUIManager& root, const bool parts) {
    SceneObject* picture = root.gameOverUnlockImg.Get();
    if (picture == nullptr) {
        return;
    }
    SetActiveIfAny(picture->Find("body"), parts);
    SetActiveIfAny(picture->Find("eye"), parts);
    if (SpriteImage* image = picture->Get<SpriteImage>()) {
        image->enabled = !parts;
    }
}

bool PictureInParts(const std::string& stage) {
    for (const std::string_view name : kPicturesInParts) {
        if (name == stage) {
            return true;
        }
    }
    return false;
}

// Most stages load the controller named after them and are put into the "pause" pose. Twins and
// DanceDance use controllers of their own without that trigger, and Twins is still drawn in parts
// because it is listed in kPicturesInParts.
void DressStageStartPicture(const RootUIManager& root) {
    const std::string& stage = root.sceneName;
    if (stage == "Twins") {
        SetPictureController(root, "animation/Twins_together", false);
    } else if (stage == "DanceDance") {
        SetPictureController(root, "animation/DanceDance_menu", false);
    } else {
        SetPictureController(root, "animation/" + stage, true);
    }
    ShowPictureParts(root, PictureInParts(stage));
}

void DressBannerCat(const RootUIManager& root) {
    SceneObject* levelCat = ChildOf(root.levelTransition.Get(), "LevelCat");
    if (levelCat == nullptr) {
        return;
    }
    AnimationPlayer* player = levelCat->Get<AnimationPlayer>();
    if (root.sceneName == "Double") {
        if (player != nullptr) {
            player->SetController("animation/LevelCat");
        }
        return;
    }
    if (player != nullptr) {
        // The banner object is reused, so a controller left from a Double banner has to go before
        // the still image of another stage is set.
        player->ClearController();
    }
    if (SpriteImage* image = levelCat->Get<SpriteImage>()) {
        image->sprite = "img/" + root.sceneName + "_transition";
    }
}

// Shared by the restart and the return to the menus: the stage's own overlays go away.
void ClearStageOverlays(RootUIManager& root) {
    if (root.inGameNotification && root.inGameNotification->ActiveSelf()) {
        root.ResetInGameNotification();
    }
    if (root.particle && root.particle->ActiveSelf()) {
        root.particle->SetActive(false);
    }
}

void ShowBattleBarAgain(RootUIManager& root) {
    if (root.sceneName != "DanceDance") {
        if (root.catInBattle) {
            root.catInBattle->SetRotation(Quat::Identity());
        }
        SetActiveIfAny(root.chatInBattleCat.Get(), true);
        SetActiveIfAny(root.chatInBattleZiDa.Get(), true);
        const std::string prefix =
            SpeechTranslated() ? "chat_cat_inbattle_translated_" : "chat_cat_inbattle_";
        // The line is keyed by curScene and not by sceneName, with the prefix chosen by the saved
        // speech setting. DanceDance skips this whole block and only gets its bar back.
        if (SceneObject* chat = ChildOf(root.chatInBattleCat.Get(), "chat_cat_inbattle")) {
            if (TextLabel* label = chat->Get<TextLabel>()) {
                label->text = Localized(prefix + root.curScene);
            }
        }
    }
    SetActiveIfAny(ChildOf(root.menus.Get(), "PlayBarInBattle"), true);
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

// Puts the battle characters back where the menus expect them. A pending cut scene comes first and
// also hides the battle bar; otherwise only the battle menu needs the reset. DanceDance never has
// its cat moved back to bPos.
void ResetBattleView(RootUIManager& root) {
    const Engine& engine = Engine::Current();
    const int w = engine.ScreenWidth();
    const int h = engine.ScreenHeight();
    const bool dance = root.sceneName == "DanceDance";
    if (root.cutSceneEvent) {
        if (!dance) {
            PutBattleCatBack(root);
        }
        if (root.catInBattle) {
            root.catInBattle->SetRotation(Quat::Identity());
        }
        // Half the screen width in units of a 1920-high layout, to the left of centre, plus 180. A
        // 1080 by 2400 screen gives 1080 * 1920 / 2400 = 864, then -432 + 180 = -252. The division
        // is done in integers before the cast, so fractions are cut off.
        PutZiDaAtX(root, static_cast<float>(w * 1920 / h) * -0.5f + 180.0f);
        SetActiveIfAny(ChildOf(root.menus.Get(), "PlayBarInBattle"), false);
    } else if (root.menuStatus == "battle" && !dance) {
        PutBattleCatBack(root);
        // The same place as in the cut scene case, but halved before the integer division, so the
        // two can differ by half a unit: 1170 by 2532 gives -443 + 180 = -263 here and -443.5 +
        // 180 = -263.5 there.
        PutZiDaAtX(root, static_cast<float>(w * -960 / h) + 180.0f);
    }
}

void LeaveTimeAttack(RootUIManager& root) {
    SetActiveIfAny(Engine::Current().FindWithTag("warningPanel"), false);
    if (Timer* timer = root.timerControl.Get()) {
        timer->DropTimerAnimation();
    }
    // UnloadScene has already hidden the interface around it, yet ChildOf also finds inactive
    // children. Switching the timer off by itself keeps it hidden when the interface is shown for
    // another stage.
    SetActiveIfAny(ChildOf(root.InStageInterface(), "inGameBottomUI/Timer"), false);
}

}  // namespace

void RootUIManager::PausePressed() {
    PlaySound(kButtonSound);
    if (AnalyticsManager* reports = Reports()) {
        reports->PausePressed();
    }
    // The countdown is frozen before the panel opens, so the slide costs no time. Outside the
    // time-attack stage the accessor returns null and the block is skipped.
    if (Timer* timer = TimeAttackTimer(*this)) {
        timer->setTimer = false;
        timer->timerAnimation.Pause();
        SetVolumeIfAny(timer->timeTicking.Get(), kPausedVolume);
        // The warning sound is turned down only within the last three seconds, while
        // ContinueAfterResume raises it again in either case.
        if (timer->sec <= kWarningSecondsLeft) {
            SetVolumeIfAny(timer->warningSound.Get(), kPausedVolume);
        }
    }
    FadeStageMusic(kPausedVolume);
    ActivePauseGameOver(kPausePanel, StageScore());
}

// The picture, the translate button and the stopped hint routine are handled before the guard is
// tested, so they take effect even when the call is then ignored. The opening functions adjust
// these defaults, for example by hiding the translate button again.
void RootUIManager::ActivePauseGameOver(const int type, const int index) {
    coroutineUI.Stop();
    SetActiveIfAny(gameOverUnlockImg.Get(), true);
    SetActiveIfAny(PanelChild(*this, "translate"), true);
    PaintTranslateButton();
    if (clicked) {
        return;
    }
    switch (type) {
        case kPausePanel:
            // Has to be set before the panel is opened. With no panel to slide, the arrival step
            // runs inside the call and clears the flag; setting it afterwards would leave the
            // buttons locked. An unknown type leaves the flag alone for the same reason.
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
            LogLine("ActivePauseGameOver: no panel of type " + std::to_string(type));
            break;
    }
}

// Only starts the way out. The run, the hint and the countdown continue from ContinueAfterResume
// when the slide arrives, while the music begins to rise at once.
void RootUIManager::Resume() {
    PlaySound(kButtonSound);
    if (AnalyticsManager* reports = Reports()) {
        reports->ResumePressed();
    }
    if (clicked) {
        return;
    }
    clicked = true;
    // Stored now because the selection may have changed by the time the slide arrives half a
    // second later.
    btnName = Engine::Current().SelectedControlName();
    SlidePanel(*this, kPanelHiddenY, kPanelSlideSeconds, Ease::OutCubic,
               [this] { PauseOutComplete(); });
    FadeStageMusic(kPlayingVolume);
}

// Option 0 dresses the picture for the current stage, 1 for nextScene, 2 for the finished level,
// and 4 changes the banner cat instead of the picture. Other values, 3 among them, change nothing.
void RootUIManager::ImageChanger(const int option) {
    switch (option) {
        case 0:
            DressStageStartPicture(*this);
            break;
        case 1:
            SetPictureController(*this, "animation/" + nextScene, true);
            ShowPictureParts(*this, PictureInParts(nextScene));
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

void RootUIManager::GameOverChat() {
    const int score = StageScore();
    const int suffix = score <= kSharedChatUpTo ? score / kScoresPerSharedChat : score;
    const std::string prefix = SpeechTranslated() ? "gameOver_chat_translated_" : "gameOver_chat_";
    SetTaggedText("talkingCat", Localized(prefix + std::to_string(suffix)));
}

void RootUIManager::PauseComplete() {
    clicked = false;
    const SceneObject* row = PanelRow(*this, "gameOverBtnLayout");
    // The pause panel also arrives here, and so does a game over with a cut scene pending; in both
    // the game-over row is hidden, so only the guard is released. A nonzero saved value suppresses
    // the bounce as well.
    if (Store().GetInt("IsRunningCoroutineRevive") != 0 || row == nullptr || !row->ActiveSelf()) {
        return;
    }
    SetActiveIfAny(row->Find("ReviveHighlight"), true);
    if (reviveBtn) {
        SceneObject& button = reviveBtn->Object();
        // Moves up 10 units in 0.2 s and back down in the next 0.2 s without end, until
        // StopReviveBounce finds it by its id.
        TweenLocalMoveY(&button, button.LocalPosition().y + kReviveBounceHeight,
                        kReviveBounceSeconds)
            .SetLoops(kEndless, LoopType::Yoyo)
            .SetId("jumpReviveUI");
    }
    PlaySound(kAttentionSound);
}

// The guard is released before routing, so the next step starts with it free. The bounces are
// stopped first because ContinueAfterResume may start the hint bounce again, which a later stop
// would end at once.
void RootUIManager::PauseOutComplete() {
    clicked = false;
    coroutineUI.Stop();
    TweenManager& tweens = Engine::Current().Tweens();
    StopHintBounce(*this, tweens);
    StopReviveBounce(*this, tweens);
    RouteSlideOut(*this);
    SetActiveIfAny(extraPanel.Get(), false);
    // Hidden last, once the panel is off screen; ActivePauseGameOver shows the picture again at
    // the next opening.
    SetActiveIfAny(gameOverUnlockImg.Get(), false);
}

void RootUIManager::SceneLoader() {
    AnalyticsManager* reports = Reports();
    if (reports != nullptr) {
        ++reports->totalGamePlayTime;
    }
    if (menuStatus == "home") {
        PlaySound(kButtonSound);
    }
    Store().Save();
    if (clicked) {
        return;
    }
    clicked = true;
    if (reports != nullptr) {
        reports->TheMostPlayed(sceneName);
    }
    // Only real stages have a stored score under "HighScore" plus their name; for other scene
    // names curHighScore keeps its earlier value.
    if (IsStageName(sceneName)) {
        curHighScore = Store().GetInt("HighScore" + sceneName);
    }
    CallCatName();
    SetActiveIfAny(playMenu.Get(), false);
    MenuSelectionCancel();
    InitScene();
}

// Takes the stage down first and reloads it later: UnloadScene slides the panel out, and the name
// "Restart" then leads PauseOutComplete to the step that loads the stage. The fake background is
// shown before the stage disappears.
void RootUIManager::Restart() {
    PlaySound(kButtonSound);
    if (clicked) {
        return;
    }
    clicked = true;
    SetActiveIfAny(ChildOf(Tagged("transitionPanelCanvas"), "FakeBackground"), true);
    ClearStageOverlays(*this);
    StartRoutine(UnloadScene(kLeavePause));
    if (AnalyticsManager* reports = Reports()) {
        reports->gameStatus = "inGame";
        ++reports->totalGamePlayTime;
        reports->TheMostPlayed(sceneName);
        reports->Restarted(sceneName);
    }
}

void RootUIManager::MainMenu() {
    PlaySound(kButtonSound);
    AnalyticsManager* reports = Reports();
    if (reports != nullptr) {
        reports->QuitGame(sceneName);
    }
    if (InGameManager* run = StageRun()) {
        // Has to come before the unload below, since StageRun returns null once the stage's
        // controller is destroyed.
        run->ScoreAfterRevive();
    }
    if (reports != nullptr) {
        reports->gameStatus = "menu";
    }
    if (menuStatus == "battle" && !cutSceneEvent) {
        ShowBattleBarAgain(*this);
    }
    if (!clicked) {
        clicked = true;
        SetActiveIfAny(menus.Get(), true);
        SetActiveIfAny(topBackground.Get(), true);
        if (sceneName == "DanceDance" && menuStatus == "battle" && animatorZiDa) {
            animatorZiDa->SetTrigger("fullSit");
        }
        ClearStageOverlays(*this);
        StartRoutine(UnloadScene(kLeavePause));
    }
    MoveCloud();
}

// Shared by Restart and MainMenu, which differ afterwards only through btnName. The stage's
// interface and battle view are reset before the wait, so they are already in place when the panel
// starts to leave.
TimedRoutine RootUIManager::UnloadScene(const float pauseTime) {
    Engine& engine = Engine::Current();
    engine.UnloadSceneAsync(sceneName);
    btnName = engine.SelectedControlName();
    SetActiveIfAny(InStageInterface(), false);
    if (RootSpawnManager* spawn = RootSpawnManager::rootSpawnManager) {
        spawn->allThingsDone = false;
    }
    if (sceneName == "TimeAttack") {
        LeaveTimeAttack(*this);
    }
    ResetBattleView(*this);
    co_await Wait(pauseTime);
    SlidePanel(*this, kPanelHiddenY, kPanelSlideSeconds, Ease::OutCubic,
               [this] { PauseOutComplete(); });
}

TimedRoutine RootUIManager::PauseAndLoadScene(const float pauseTime) {
    co_await Wait(pauseTime);
    DoFirstTransition();
}

// The notification strip and the level milestones are filled in by later work.
void RootUIManager::ChangeInGameNotification() {}
void RootUIManager::PauseAni() {}
void RootUIManager::ResetInGameNotification() {}
void RootUIManager::IsNewLevelReached() {}

}  // namespace cc
