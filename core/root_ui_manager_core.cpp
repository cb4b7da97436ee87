// The level choreography of the root manager: the level banner, the dance, the mirror swaps,
// the in-stage buttons and the release test of a tapped cat.
#include <charconv>
#include <string>

#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/timer.hpp"
#include "media/localization_manager.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

namespace {

// Local y of the banner: at 0 it covers the screen while levels are swapped, at 1920 it is out of
// the way.
constexpr float kBannerDown = 0.0f;
constexpr float kBannerUp = 1920.0f;
const char* const kRootScene = "SceneManager";

InGameManager* Game() {
    return InGameManager::inGameManager;
}

// Gives a fixed fallback text while no localization manager exists, so banner code can assign the
// result untested.
std::string Localized(const std::string& key) {
    if (LocalizationManager::instance == nullptr) {
        return "Localized text not found";
    }
    return LocalizationManager::instance->GetLocalizedValue(key);
}

// Null is accepted so that results of Find and FindWithTag can be passed straight in.
void SetShown(SceneObject* object, const bool shown) {
    if (object != nullptr) {
        object->SetActive(shown);
    }
}

void SetShown(const Ref<SceneObject>& object, const bool shown) {
    SetShown(object.Get(), shown);
}

void PlayChannel(SceneObject* object) {
    if (object != nullptr) {
        if (AudioChannel* channel = object->Get<AudioChannel>()) {
            channel->Play();
        }
    }
}

void Fire(SceneObject* object, const std::string_view trigger) {
    if (object != nullptr) {
        if (AnimationPlayer* player = object->Get<AnimationPlayer>()) {
            player->SetTrigger(trigger);
        }
    }
}

// On these stages DoOutComplete hands over to DoMove instead of calling ActiveHandler itself.
bool IsMirrorStage(const std::string& stage) {
    return stage == "FlipVertical" || stage == "FlipHorizon" || stage == "Chaos";
}

// Shortest round-trip text of a float, as the log lines print their numbers.
std::string Number(const float value) {
    // The shortest form of a float fits easily in 32 characters. to_chars writes no terminating
    // zero, so the string is built from the returned end pointer.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// The notification panel's step at the start of each level.

void BumpSequence(const RootUIManager& root, const float duration) {
    SceneObject* zida = root.inNotiZiDa.Get();
    SceneObject* target = root.inNotiTarget.Get();
    // Without a description the width counts as 0 and both figures run to x 0.
    const float w = root.inGameDesc ? root.inGameDesc->Object().Size().x : 0.0f;
    TweenSequence sequence = TweenSequence::Create();
    // The two figures run at the same time to the description's left and right edges: a width of
    // 600 gives -300 and 300.
    sequence.Append(TweenLocalMoveX(zida, -w * 0.5f, duration).SetEase(Ease::InExpo));
    sequence.Join(TweenLocalMoveX(target, w * 0.5f, duration).SetEase(Ease::InExpo));
    // Runs at the moment of contact. The manager is looked up again then, because it may be gone
    // before the sequence gets here.
    sequence.AppendCallback([] {
        if (RootUIManager::rootUIManager != nullptr) {
            RootUIManager::rootUIManager->PlaySound(16);
        }
    });
    // The rebound: both hop back outwards in half a second to fixed resting places, whatever the
    // width was.
    sequence.Append(
        TweenLocalJump(zida, {-377.0f, 0.0f, 0.0f}, 10.0f, 1, 0.5f).SetEase(Ease::OutExpo));
    sequence.Join(
        TweenLocalJump(target, {372.0f, 0.0f, 0.0f}, 10.0f, 1, 0.5f).SetEase(Ease::OutExpo));
}

void MeetingSequence(const RootUIManager& root) {
    SceneObject* zida = root.inNotiZiDa.Get();
    SceneObject* target = root.inNotiTarget.Get();
    SceneObject* desc = root.inGameDesc ? &root.inGameDesc->Object() : nullptr;
    const float halfWidth = static_cast<float>(Engine::Current().ScreenWidth()) * 0.5f;
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenLocalMoveY(desc, 130.0f, 0.3f).SetEase(Ease::InBack));
    // Unlike the other sequences this moves in world x, and both figures get the same target, half
    // the screen width, so that they meet. A screen 1080 wide gives 540.
    sequence.Append(TweenMoveX(zida, halfWidth, 0.4f).SetEase(Ease::InExpo));
    sequence.Join(TweenMoveX(target, halfWidth, 0.4f).SetEase(Ease::InExpo));
    // Two yoyo loops of 0.2 s make one hop up and back, 0.4 s in all.
    sequence.Append(
        TweenLocalMoveY(zida, 30.0f, 0.2f).SetEase(Ease::OutExpo).SetLoops(2, LoopType::Yoyo));
    sequence.Join(
        TweenLocalMoveY(target, 30.0f, 0.2f).SetEase(Ease::OutExpo).SetLoops(2, LoopType::Yoyo));
    // Held as a Ref and tested in the callback, since the panel may be destroyed while the
    // sequence runs.
    const Ref<SceneObject> panel = root.inGameNotification;
    // Inserted times count from the start of the sequence: 0.3 s for the description plus 0.4 s
    // for the approach puts this at the meeting, and 0.9 below at the top of the hop. Changing an
    // earlier duration means changing both.
    sequence.InsertCallback(0.7f, [panel] {
        if (panel) {
            SetShown(panel->Find("heartGroup"), true);
        }
    });
    const Ref<SceneObject> zidaRef(zida);
    sequence.InsertCallback(0.9f, [zidaRef] { Fire(zidaRef.Get(), "dance"); });
}

void HighScoreSequence(const RootUIManager& root) {
    SceneObject* panel = root.inGameNotification.Get();
    SceneObject* zida = root.inNotiZiDa.Get();
    SceneObject* target = root.inNotiTarget.Get();
    const float w = root.inGameDesc ? root.inGameDesc->Object().Size().x : 0.0f;
    const Ref<SceneObject> zidaRef(zida);
    const Ref<SceneObject> targetRef(target);
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenScale(panel, 0.9f, 0.1f).SetEase(Ease::InOutExpo));
    // The figures go 20 beyond the description's edges while the panel shrinks: a width of 600
    // gives -320 and 320.
    sequence.Join(TweenLocalMoveX(zida, -w * 0.5f - 20.0f, 0.1f).SetEase(Ease::OutExpo));
    sequence.Join(TweenLocalMoveX(target, w * 0.5f + 20.0f, 0.1f).SetEase(Ease::OutExpo));
    // Falls at the end of the 0.1 s squeeze, just as the panel starts to swell to 1.1.
    sequence.InsertCallback(0.1f, [zidaRef] { PlayChannel(zidaRef.Get()); });
    sequence.Append(TweenScale(panel, 1.1f, 0.3f).SetEase(Ease::OutExpo));
    sequence.Append(TweenScale(panel, 1.0f, 0.1f).SetEase(Ease::InOutExpo));
    sequence.Append(TweenLocalMoveY(zida, 30.0f, 0.3f).SetEase(Ease::OutExpo));
    sequence.Join(TweenLocalMoveY(target, 30.0f, 0.3f).SetEase(Ease::OutExpo));
    sequence.Append(TweenLocalMoveY(zida, 0.0f, 0.2f).SetEase(Ease::InOutExpo));
    sequence.Join(TweenLocalMoveY(target, 0.0f, 0.2f).SetEase(Ease::InOutExpo));
    // After the hop, 1.0 s into the sequence: 0.1 + 0.3 + 0.1 for the panel, then 0.3 up and 0.2
    // down. The second figure's sound and the first one's dance start together.
    sequence.AppendCallback([targetRef] { PlayChannel(targetRef.Get()); });
    sequence.AppendCallback([zidaRef] { Fire(zidaRef.Get(), "dance"); });
}

void MoveNotification(RootUIManager& root) {
    SceneObject* panel = root.inGameNotification.Get();
    if (panel == nullptr || !panel->ActiveInHierarchy()) {
        return;
    }
    const Engine& engine = Engine::Current();
    const float H = static_cast<float>(engine.ScreenHeight());
    // A panel still above the top edge is first slid in, to 70 below the "path" object's local y,
    // or to -70 if there is none.
    if (panel->Position().y > H) {
        const SceneObject* parent = panel->Parent();
        const SceneObject* path = parent != nullptr ? parent->Find("path") : nullptr;
        const float pathY = path != nullptr ? path->LocalPosition().y : 0.0f;
        TweenLocalMoveY(panel, pathY - 70.0f, 0.3f).SetEase(Ease::OutExpo);
    }
    // Reads the position again: a panel that is at or above the top edge gets no step this time,
    // which keeps the step from running on top of the slide.
    if (panel->Position().y >= H) {
        return;
    }
    if (root.menuStatus == "battle") {
        if (root.cutSceneEvent) {
            MeetingSequence(root);
        } else {
            BumpSequence(root, 0.4f);
        }
    } else if (root.menuStatus == "home") {
        if (Game() != nullptr && Game()->isHighScore) {
            HighScoreSequence(root);
        } else {
            BumpSequence(root, 0.3f);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- entering a stage

void RootUIManager::DoFirstTransition() {
    // The dance stage has no numbered first level: its running jump is completed, its banner shows
    // the dance text, and the buttons are locked until ActiveUI runs in DoOutComplete.
    if (sceneName == "DanceDance") {
        Engine::Current().Tweens().Complete("jumpDanceCat");
        if (levelCount) {
            levelCount->text = Localized("dancetime");
        }
        DeactiveUI();
    } else {
        if (sceneName == "TimeAttack") {
            if (SceneObject* inStage = InStageInterface()) {
                SetShown(inStage->Find("inGameBottomUI/Timer"), true);
            }
            // Only the seconds and their display are reset here. The ticking sound and setTimer
            // wait for DoOutComplete, after the banner has left.
            if (Timer* timer = timerControl.Get()) {
                timer->sec = 12.0f;
                if (timer->timerCounter) {
                    timer->timerCounter->text = FormatNumber(timer->sec, 0);
                    timer->timerCounter->color = Color::White();
                }
            }
        }
        if (levelCount) {
            levelCount->text = FormatPlaceholder(Localized("level_count"), 1);
        }
    }
    cloudTween.Kill();
    // The sound's name follows the menu being left, for example "BGM_battle".
    StopSound("BGM_" + menuStatus);
    PlaySound(15);
    TweenLocalMoveY(levelTransition.Get(), kBannerDown, 0.4f)
        .SetEase(Ease::OutExpo)
        .OnComplete([this] { DoFirstComplete(); });
}

// Runs once the banner covers the screen, so the tutorial, the fake background and the stage can
// be exchanged unseen.
void RootUIManager::DoFirstComplete() {
    clicked = false;
    Engine& engine = Engine::Current();
    const Scene* active = engine.ActiveScene();
    // While the root scene itself is active there is no tutorial scene to unload.
    if (active != nullptr && active->Name() != kRootScene) {
        engine.UnloadSceneAsync(sceneName + "Tutorial");
    }
    if (SceneObject* cover = engine.FindWithTag("transitionPanelCanvas")) {
        SetShown(cover->Find("FakeBackground"), false);
    }
    SetShown(InStageInterface(), true);
    engine.LoadSceneAsync(sceneName, true);
}

// ---------------------------------------------------------------- the level core

TimedRoutine RootUIManager::StayTransition(const float pauseTime) {
    if (sceneName == "Double" && animatorTransition) {
        animatorTransition->SetTrigger("sleep");
    }
    co_await Wait(pauseTime);
    // The cats are created while the banner still hides the screen. The dance stage is left out
    // because DoComplete has already posed its cats through SetCatPose.
    if (sceneName != "DanceDance" && RootSpawnManager::rootSpawnManager != nullptr) {
        RootSpawnManager::rootSpawnManager->objCreator();
    }
    TweenLocalMoveY(levelTransition.Get(), kBannerUp, 0.2f)
        .SetEase(Ease::InExpo)
        .OnComplete([this] { DoOutComplete(); });
}

// The banner is gone and play starts: buttons first, then the stage's own start, and last the
// notification, which every branch reaches.
void RootUIManager::DoOutComplete() {
    ActiveUI();
    // The nudge starts under the same condition that lets ActiveUI enable the hint button. The
    // routine is kept so that ExitCoroutine can stop it.
    if (Store().GetInt("IsRunningCoroutineHint") == 0 && hintBtn) {
        coroutineUI = StartRoutine(JumpUI(&hintBtn->Object()));
    }
    InGameManager* game = Game();
    if (sceneName == "Double") {
        if (animatorTransition) {
            animatorTransition->SetTrigger("idle");
        }
        if (game != nullptr) {
            game->ActiveHandler();
        }
    } else if (IsMirrorStage(sceneName)) {
        // ActiveHandler is not called here, because DoMove calls it for the last cat or passes
        // control to VerticalMoveDel.
        DoMove();
    } else if (sceneName == "TimeAttack") {
        SetShown(Engine::Current().FindWithTag("timer"), true);
        Timer* timer = timerControl.Get();
        if (timer != nullptr && timer->timeTicking) {
            timer->timeTicking->Play();
        }
        if (game != nullptr) {
            game->ActiveHandler();
        }
        if (timer != nullptr) {
            timer->setTimer = true;
            if (timer->timerAnimationExists) {
                timer->timerAnimation.Play();
            } else {
                timer->TimerAnimation();
            }
        }
    } else if (game != nullptr) {
        game->ActiveHandler();
    }
    MoveNotification(*this);
}

void RootUIManager::DoLevelTransition() {
    PlaySound(15);
    // The index counts from 0 and the banner from 1, so index 4 shows level 5. Without a game it
    // shows 1.
    const int level = Game() != nullptr ? Game()->index + 1 : 1;
    if (levelCount) {
        levelCount->text = FormatPlaceholder(Localized("level_count"), level);
    }
    TweenLocalMoveY(levelTransition.Get(), kBannerDown, 0.2f)
        .SetEase(Ease::OutExpo)
        .OnComplete([this] { DoComplete(); });
}

void RootUIManager::DoComplete() {
    InGameManager* game = Game();
    const int index = game != nullptr ? game->index : 0;
    // The marker moves every fifth level, by 86 each time: index 5 gives 430 * 0.2 + 110 = 196,
    // index 10 gives 282. Index 0 is excluded, since 0 % 5 is 0 too.
    if (index % 5 == 0 && index != 0) {
        if (SceneObject* marker = Engine::Current().FindWithTag("noti_zida")) {
            const float x = static_cast<float>(index * 86) * 0.2f + 110.0f;
            marker->SetLocalPosition({x, -70.0f, 0.0f});
        }
    }
    PauseAni();
    if (sceneName == "DanceDance" && RootSpawnManager::rootSpawnManager != nullptr) {
        RootSpawnManager::rootSpawnManager->SetCatPose();
    }
    // "Double" holds the banner longer, after StayTransition has fired its "sleep" trigger.
    StartRoutine(StayTransition(sceneName == "Double" ? 0.6f : 0.2f));
}

// ---------------------------------------------------------------- the dance

void RootUIManager::DoDanceTransition() {
    if (levelCount) {
        levelCount->text = Localized("dancetime");
    }
    TweenLocalMoveY(levelTransition.Get(), kBannerDown, 0.2f)
        .SetEase(Ease::OutExpo)
        .OnComplete([this] { DoDanceComplete(); });
}

void RootUIManager::DoDanceComplete() {
    // ReadyToPose put all three lamps out in the previous round, so they are lit again behind the
    // banner.
    if (InGameManager* game = Game()) {
        SetShown(game->light1, true);
        SetShown(game->light2, true);
        SetShown(game->light3, true);
    }
    StartRoutine(DanceStayTransition(0.3f));
}

TimedRoutine RootUIManager::DanceStayTransition(const float pauseTime) {
    co_await Wait(pauseTime);
    objCreatorDance();
    TweenLocalMoveY(levelTransition.Get(), kBannerUp, 0.2f)
        .SetEase(Ease::InExpo)
        .OnComplete([this] { DoDanceOutComplete(); });
}

void RootUIManager::objCreatorDance() {
    InGameManager* game = Game();
    if (game == nullptr) {
        return;
    }
    // Stays -1 on levels that add no cats, and the loop then does not run. Index 0 shows cats 0 to
    // 2, index 8 shows 3 to 5, index 15 shows 6 to 8; groups shown earlier are not touched here.
    int first = -1;
    if (game->index == 0) {
        first = 0;
    } else if (game->index == 8) {
        game->EventHandler();
        first = 3;
    } else if (game->index == 15) {
        game->EventHandler();
        first = 6;
    }
    for (int i = first; first >= 0 && i < first + 3; ++i) {
        if (static_cast<size_t>(i) < game->obj.size()) {
            SetShown(game->obj[static_cast<size_t>(i)], true);
        }
    }
}

void RootUIManager::DoDanceOutComplete() {
    InGameManager* game = Game();
    if (game == nullptr) {
        return;
    }
    game->CatDance();
    // The steps match the groups of objCreatorDance: index 7 still gives 1.0, 8 gives 1.5 and 15
    // gives 2.0, so more cats mean more time to look.
    const float timer = game->index < 8 ? 1.0f : game->index < 15 ? 1.5f : 2.0f;
    StartRoutine(ReadyToPose(timer));
}

TimedRoutine RootUIManager::ReadyToPose(const float timer) {
    // The stage may be left while the lamps go out; every step checks that it is still there.
    const auto game = [] { return InGameManager::inGameManager; };
    // All three lamps use the sound on the parent of light1, so the object whose channel plays is
    // not the lamp being hidden.
    const auto lightSwitch = [game] {
        SceneObject* lamp = game() != nullptr ? game()->light1.Get() : nullptr;
        if (lamp != nullptr && lamp->Parent() != nullptr) {
            PlayChannel(lamp->Parent());
        }
    };
    co_await Wait(0.2);
    if (game() == nullptr) {
        co_return;
    }
    if (game()->bgmSound) {
        game()->bgmSound->Play();
    }
    co_await Wait(3.1);
    if (game() == nullptr) {
        co_return;
    }
    game()->SetSitAni();
    co_await Wait(0.1);
    if (game() == nullptr) {
        co_return;
    }
    PlayChannel(game()->light2.Get());
    co_await Wait(1.2);
    if (game() == nullptr) {
        co_return;
    }
    game()->SetRandomAni();
    // 4.6 s have passed by now. With a timer of 1.0 the lamps go out at 5.3, 6.3 and 7.3 s; with
    // 2.0 at 6.0, 8.0 and 10.0 s.
    co_await Wait(timer * 0.7f);
    if (game() == nullptr) {
        co_return;
    }
    lightSwitch();
    SetShown(game()->light1, false);
    co_await Wait(timer);
    if (game() == nullptr) {
        co_return;
    }
    lightSwitch();
    SetShown(game()->light2, false);
    co_await Wait(timer);
    if (game() == nullptr) {
        co_return;
    }
    lightSwitch();
    SetShown(game()->light3, false);
    // Reached only if the stage lasted through every wait; an early co_return starts no further
    // level.
    DoLevelTransition();
}

// ---------------------------------------------------------------- the hint button's nudge

TimedRoutine RootUIManager::JumpUI(SceneObject* a) {
    // The button may be destroyed during the wait, so the pointer is kept as a Ref and fetched
    // again afterwards.
    const Ref<SceneObject> button(a);
    co_await Wait(1.5);
    if (SceneObject* target = button.Get()) {
        // Swings without end between the present height and 10 above it. The tween has its own id
        // because stopping the routine only matters during the 1.5 s wait.
        TweenLocalMoveY(target, target->LocalPosition().y + 10.0f, 0.2f)
            .SetLoops(kEndless, LoopType::Yoyo)
            .SetId("jumpUI");
        PlaySound(18);
    }
}

void RootUIManager::ExitCoroutine() {
    coroutineUI.Stop();
}

// ---------------------------------------------------------------- in-stage buttons

void RootUIManager::ActiveUI() {
    if (pauseBtn) {
        pauseBtn->interactable = true;
    }
    if (hintBtn) {
        hintBtn->interactable = Store().GetInt("IsRunningCoroutineHint") == 0;
    }
}

void RootUIManager::DeactiveUI() {
    if (pauseBtn) {
        pauseBtn->interactable = false;
    }
    if (hintBtn) {
        hintBtn->interactable = false;
    }
}

// ---------------------------------------------------------------- the mirror stages

void RootUIManager::RotateBackground(SceneObject* obj) {
    // Linear easing and a restart after exactly 360 degrees join the turns without a visible seam;
    // another ease would make the speed vary within each turn.
    TweenRotate(obj, {0.0f, 0.0f, 360.0f}, 12.0f, RotateMode::FullTurn)
        .SetEase(Ease::Linear)
        .SetLoops(kEndless, LoopType::Restart);
}

void RootUIManager::DoMove() {
    InGameManager* game = Game();
    if (game == nullptr) {
        return;
    }
    if (sceneName == "FlipVertical") {
        game->VerticalMoveDel();
        return;
    }
    if (game->specialSound) {
        game->specialSound->Play();
    }
    // Moves the cats up to and including the current index, so index 2 moves three, and stops
    // where the shorter list ends.
    for (int i = 0; i <= game->index; ++i) {
        const size_t at = static_cast<size_t>(i);
        if (at >= game->obj.size() || at >= game->posList.size()) {
            break;
        }
        // turnChk selects the side: the opposite place when set, the original one otherwise or
        // when no opposite place exists. It is toggled after the loop, so calls alternate between
        // the two.
        const Vec3 target = game->turnChk && at < game->oppCenterPos.size() ? game->oppCenterPos[at]
                                                                            : game->posList[at];
        Tween move = TweenMove(game->obj[at].Get(), target, 1.1f).SetEase(Ease::InOutBack);
        // Tied to the last cat so that both happen once per move. The handler is called as the
        // move starts, while FlipSprite waits until its 1.1 s are over.
        if (i == game->index) {
            move.OnComplete([this] { FlipSprite(); });
            game->ActiveHandler();
        }
    }
    game->turnChk = !game->turnChk;
}

void RootUIManager::FlipSprite() {
    InGameManager* game = Game();
    if (game == nullptr) {
        return;
    }
    for (int i = 0; i <= game->index && static_cast<size_t>(i) < game->obj.size(); ++i) {
        SceneObject* cat = game->obj[static_cast<size_t>(i)].Get();
        if (cat == nullptr) {
            continue;
        }
        // Facing depends on where the cat has landed: right of the middle it is unturned, at x 0
        // or left of it it is turned half round the y axis.
        const Vec3 facing =
            cat->Position().x > 0.0f ? Vec3{0.0f, 0.0f, 0.0f} : Vec3{0.0f, 180.0f, 0.0f};
        TweenRotate(cat, facing, 0.3f);
    }
}

// ---------------------------------------------------------------- the release test

bool RootUIManager::TouchEffectController(SceneObject* obj, const Vec3& pos) const {
    if (obj == nullptr) {
        return false;
    }
    const Vec3 p = Engine::Current().ScreenToWorld(pos);
    LogLine("Release Pos: " + p.ToString());
    const Vec3 centre = obj->Position();
    const Vec2 size = obj->Size();
    const Vec3 scale = obj->LocalScale();
    // Half the box's extent in world units: size 100 at scale 0.3 gives 100 * 0.3 * 0.04 * 0.5 =
    // 0.6, so a cat at x 2 accepts 1.4 to 2.6. The box is upright and ignores the cat's rotation.
    const float halfWidth = size.x * scale.x * 0.04f * 0.5f;
    const float halfHeight = size.y * scale.y * 0.04f * 0.5f;
    const float left = centre.x - halfWidth;
    const float top = centre.y + halfHeight;
    const float right = centre.x + halfWidth;
    const float bottom = centre.y - halfHeight;
    LogLine("4 pos: " + Number(left) + Number(top) + Number(right) + Number(bottom));
    // The edges count as hits, and z is not compared.
    return left <= p.x && p.x <= right && bottom <= p.y && p.y <= top;
}

}  // namespace cc
