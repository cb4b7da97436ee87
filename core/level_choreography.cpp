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
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// Local heights of the banner: at 0 it covers the stage, at 1920 it is parked above it.
constexpr float kBannerDown = 0.0f;
constexpr float kBannerUp = 1920.0f;
constexpr float kDancePause = 0.3f;
const char* const kRootScene = "SceneManager";

// Shortest round-trip text of a float, as the log lines print their numbers.
std::string Number(const float value) {
    // The shortest form of a float fits well within 32 characters. to_chars writes no terminator,
    // so the end comes from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

// ---------------------------------------------------------------- entering a stage

void RootUIManager::DoFirstTransition() {
    const StageInfo& stage = StageRules(sceneName);
    if (stage.rule == StageRule::Dance) {
        Engine::Current().Tweens().Complete("jumpDanceCat");
        if (levelCount) {
            levelCount->text = Localized("dancetime");
        }
        // The dance comes before the first level, so the buttons stay off until DoOutComplete
        // turns them on.
        DeactiveUI();
    } else {
        if (stage.Timed()) {
            SetShown(ChildOf(InStageInterface(), "inGameBottomUI/Timer"), true);
            if (Timer* timer = timerControl.Get()) {
                // The time is reset together with its label, so the bar does not show what was
                // left from an earlier run.
                timer->sec = 12.0f;
                if (timer->timerCounter) {
                    timer->timerCounter->text = FormatNumber(timer->sec, 0);
                    timer->timerCounter->color = Color::White();
                }
            }
        }
        if (levelCount) {
            // The number is fixed at 1 because the stage's scene, which holds the score, is loaded
            // only after this banner is down.
            levelCount->text = FormatPlaceholder(Localized("level_count"), 1);
        }
    }
    cloudTween.Kill();
    StopSound("BGM_" + menuStatus);
    PlaySound(sound::kLevelBanner);
    // The scene change waits for the end of this move, so it happens behind the banner.
    TweenLocalMoveY(levelTransition.Get(), kBannerDown, 0.4f)
        .SetEase(Ease::OutExpo)
        .OnComplete([this] { DoFirstComplete(); });
}

void RootUIManager::DoFirstComplete() {
    clicked = false;
    Engine& engine = Engine::Current();
    const Scene* active = engine.ActiveScene();
    if (active != nullptr && active->Name() != kRootScene) {
        engine.UnloadSceneAsync(sceneName + "Tutorial");
    }
    SetShown(ChildOf(Tagged("transitionPanelCanvas"), "FakeBackground"), false);
    SetShown(InStageInterface(), true);
    // Control passes to the stage here: OnStart of its InGameManager lays out the cats and starts
    // the routine that lifts the banner.
    engine.LoadSceneAsync(sceneName, true);
}

// ---------------------------------------------------------------- the level core

TimedRoutine RootUIManager::StayTransition(const float pauseTime) {
    if (StageRules(sceneName).sleepingBannerCat) {
        Fire(animatorTransition.Get(), "sleep");
    }
    // The banner stays down for this pause, and the new cat is put on stage just before it lifts.
    co_await Wait(pauseTime);
    // Looked up after the wait, since the stage may have been left in the meantime.
    RootSpawnManager* spawn = Placement();
    // On the dance DoComplete has already chosen the answer. objCreator would call SetCatPose a
    // second time and could leave two cats tagged as the answer.
    if (StageRules(sceneName).rule != StageRule::Dance && spawn != nullptr) {
        spawn->objCreator();
    }
    TweenLocalMoveY(levelTransition.Get(), kBannerUp, 0.2f)
        .SetEase(Ease::InExpo)
        .OnComplete([this] { DoOutComplete(); });
}

// The banner is out of the way, so this is where a level becomes playable: buttons, hint nudge,
// then taps, a swap or the clock, by the kind of stage.
void RootUIManager::DoOutComplete() {
    ActiveUI();
    if (Store().GetInt("IsRunningCoroutineHint") == 0 && hintBtn) {
        // The handle is kept so that a tap during the routine's wait can cancel the nudge.
        coroutineUI = StartRoutine(JumpUI(&hintBtn->Object()));
    }
    InGameManager* game = StageRun();
    const StageInfo& stage = StageRules(sceneName);
    if (stage.sleepingBannerCat) {
        Fire(animatorTransition.Get(), "idle");
    }
    // No ActiveHandler call is needed here, because the swap opens the taps itself, in DoMove or
    // in VerticalMove.
    if (stage.Mirrored()) {
        DoMove();
    } else if (stage.Timed()) {
        SetShown(Tagged("timer"), true);
        Timer* timer = timerControl.Get();
        if (timer != nullptr && timer->timeTicking) {
            timer->timeTicking->Play();
        }
        if (game != nullptr) {
            game->ActiveHandler();
        }
        if (timer != nullptr) {
            timer->setTimer = true;
            // An existing animation resumes from where JudgeTimeAttack paused it; TimerAnimation
            // is called when there is none yet.
            if (timer->timerAnimationExists) {
                timer->timerAnimation.Play();
            } else {
                timer->TimerAnimation();
            }
        }
    } else if (game != nullptr) {
        game->ActiveHandler();
    }
    MoveNotification();
}

void RootUIManager::DoLevelTransition() {
    PlaySound(sound::kLevelBanner);
    // The score counts solved levels, so a score of 4 announces level 5.
    const int level = StageScore() + 1;
    if (levelCount) {
        levelCount->text = FormatPlaceholder(Localized("level_count"), level);
    }
    TweenLocalMoveY(levelTransition.Get(), kBannerDown, 0.2f)
        .SetEase(Ease::OutExpo)
        .OnComplete([this] { DoComplete(); });
}

void RootUIManager::DoComplete() {
    const int index = StageScore();
    // The marker moves at multiples of five and rests in between. Score 5 gives 5 * 86 * 0.2 + 110
    // = 196 and score 50 gives 970.
    if (index % 5 == 0 && index != 0) {
        if (SceneObject* marker = Tagged("noti_zida")) {
            const float x = static_cast<float>(index * 86) * 0.2f + 110.0f;
            marker->SetLocalPosition({x, -70.0f, 0.0f});
        }
    }
    PauseAni();
    const StageInfo& stage = StageRules(sceneName);
    RootSpawnManager* spawn = Placement();
    // The pose changes while the banner hides the cats, so the player does not see which one it
    // was.
    if (stage.rule == StageRule::Dance && spawn != nullptr) {
        spawn->SetCatPose();
    }
    StartRoutine(StayTransition(stage.bannerPause));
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
    // The lamps are lit behind the banner and go out one by one in ReadyToPose. The opening dance
    // does not pass through here and starts with the lamps as the scene has them.
    if (InGameManager* game = StageRun()) {
        SetShown(game->light1.Get(), true);
        SetShown(game->light2.Get(), true);
        SetShown(game->light3.Get(), true);
    }
    StartRoutine(DanceStayTransition(kDancePause));
}

TimedRoutine RootUIManager::DanceStayTransition(const float pauseTime) {
    co_await Wait(pauseTime);
    // Runs before the banner lifts, so the joining cats are already in place when it does.
    objCreatorDance();
    TweenLocalMoveY(levelTransition.Get(), kBannerUp, 0.2f)
        .SetEase(Ease::InExpo)
        .OnComplete([this] { DoDanceOutComplete(); });
}

void RootUIManager::objCreatorDance() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    // -1 stands for a score at which nobody joins, and the loop below then does not run. Scores 0,
    // 8 and 15 bring in cats 0 to 2, 3 to 5 and 6 to 8.
    int first = -1;
    if (game->index == 0) {
        first = 0;
    } else if (game->index == 8) {
        // The goIdle signal is raised before the new cats are shown.
        game->EventHandler();
        first = 3;
    } else if (game->index == 15) {
        game->EventHandler();
        first = 6;
    }
    for (int i = first; first >= 0 && i < first + 3; ++i) {
        if (static_cast<size_t>(i) < game->obj.size()) {
            SetShown(game->obj[static_cast<size_t>(i)].Get(), true);
        }
    }
}

void RootUIManager::DoDanceOutComplete() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    game->CatDance();
    // The larger groups get more time: this value stretches the lamp phase of ReadyToPose.
    const float timer = game->index < 8 ? 1.0f : game->index < 15 ? 1.5f : 2.0f;
    StartRoutine(ReadyToPose(timer));
}

TimedRoutine RootUIManager::ReadyToPose(const float timer) {
    // The stage may be left while the lamps go out; every step checks that it is still there.
    const auto game = [] { return StageRun(); };
    // The switch sound sits on the parent of light1 and serves the three lamps, even once light1
    // itself is hidden.
    const auto lightSwitch = [game] {
        SceneObject* lamp = game() != nullptr ? game()->light1.Get() : nullptr;
        if (lamp != nullptr && lamp->Parent() != nullptr) {
            PlayChannel(lamp->Parent());
        }
    };
    // The steps add up to 4.6 s plus 2.7 times timer: 7.3 s for three cats, 8.65 s for six and 10
    // s for nine.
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
    // From here the cats hold the poses the player has to remember; SetCatPose later gives one of
    // them a different pose.
    game()->SetRandomAni();
    // The first lamp goes out after 0.7 of the step, the other two after a full one.
    co_await Wait(timer * 0.7f);
    if (game() == nullptr) {
        co_return;
    }
    lightSwitch();
    SetShown(game()->light1.Get(), false);
    co_await Wait(timer);
    if (game() == nullptr) {
        co_return;
    }
    lightSwitch();
    SetShown(game()->light2.Get(), false);
    co_await Wait(timer);
    if (game() == nullptr) {
        co_return;
    }
    lightSwitch();
    SetShown(game()->light3.Get(), false);
    // Leads by way of DoComplete to SetCatPose, and so to the level in which the changed cat must
    // be found.
    DoLevelTransition();
}

// ---------------------------------------------------------------- the hint button's nudge

TimedRoutine RootUIManager::JumpUI(SceneObject* a) {
    // Held as a Ref because the button may be gone by the end of the wait; it is looked up again
    // before use.
    const Ref<SceneObject> button(a);
    co_await Wait(1.5);
    if (SceneObject* target = button.Get()) {
        // The loop has no end of its own. The id is how StopHintBounce finds it, so the two
        // strings must match.
        TweenLocalMoveY(target, target->LocalPosition().y + 10.0f, 0.2f)
            .SetLoops(kEndless, LoopType::Yoyo)
            .SetId("jumpUI");
        PlaySound(sound::kAttention);
    }
}

void RootUIManager::StopHintBounce() {
    TweenManager& tweens = Engine::Current().Tweens();
    if (!tweens.IsRunning("jumpUI")) {
        return;
    }
    tweens.Complete("jumpUI");
    if (hintBtn) {
        SceneObject& button = hintBtn->Object();
        // A bounce may be cut off at any height, and JumpUI rises from wherever the button is.
        // Without this reset, one stopped at 6 would next swing up to 16.
        button.SetLocalPosition({button.LocalPosition().x, 0.0f, 0.0f});
    }
    tweens.Kill("jumpUI");
}

void RootUIManager::ExitCoroutine() {
    // Stops the routine alone. A bounce it has already started runs on until StopHintBounce.
    coroutineUI.Stop();
}

// ---------------------------------------------------------------- in-stage buttons

void RootUIManager::ActiveUI() {
    if (pauseBtn) {
        pauseBtn->interactable = true;
    }
    if (hintBtn) {
        // The hint stays off while the stored flag is set, even though the pause button comes
        // back.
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
    // A linear full turn ends in the angle it began with, so the restart every 12 s does not show.
    TweenRotate(obj, {0.0f, 0.0f, 360.0f}, 12.0f, RotateMode::FullTurn)
        .SetEase(Ease::Linear)
        .SetLoops(kEndless, LoopType::Restart);
}

// Swaps the revealed cats to the other side of the stage. The horizontal swap is done here; the
// vertical one is left to whoever listens to the verticalMove signal.
void RootUIManager::DoMove() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    if (StageRules(sceneName).mirror == MirrorAxis::Vertical) {
        game->VerticalMoveDel();
        return;
    }
    if (game->specialSound) {
        game->specialSound->Play();
    }
    for (int i = 0; i <= game->index; ++i) {
        const size_t at = static_cast<size_t>(i);
        // Taps open in the pass for the newest cat, so both lists need an entry for index.
        if (at >= game->obj.size() || at >= game->posList.size()) {
            break;
        }
        // Between two swaps the target alternates: a cat placed at x = 2 goes to -2 and on the
        // next level back to 2.
        const Vec3 target = game->turnChk && at < game->oppCenterPos.size() ? game->oppCenterPos[at]
                                                                            : game->posList[at];
        Tween move = TweenMove(game->obj[at].Get(), target, 1.1f).SetEase(Ease::InOutBack);
        // The moves take equally long, so the end of the newest cat's move stands for the whole
        // group and FlipSprite runs once.
        if (i == game->index) {
            move.OnComplete([this] { FlipSprite(); });
            game->ActiveHandler();
        }
    }
    // Turned over after the loop, so the group goes to the same side. SpawnObj_Flip reads it on
    // the next level to place the new cat on the side where the others now are.
    game->turnChk = !game->turnChk;
}

void RootUIManager::FlipSprite() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    for (int i = 0; i <= game->index && static_cast<size_t>(i) < game->obj.size(); ++i) {
        SceneObject* cat = game->obj[static_cast<size_t>(i)].Get();
        if (cat == nullptr) {
            continue;
        }
        // Cats on the right half face 0 degrees and the others 180, which matches the turn
        // SpawnObj_Flip gives a cat that appears at a negative x. A cat at exactly 0 counts as
        // left.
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
    // The release point arrives in screen coordinates, while the cat's box below is in world
    // units.
    const Vec3 p = Engine::Current().ScreenToWorld(pos);
    LogLine("Release Pos: " + p.ToString());
    const Vec3 centre = obj->Position();
    const Vec2 size = obj->Size();
    const Vec3 scale = obj->LocalScale();
    // Half of the scaled size times 0.04: a width of 100 at scale 1.5 reaches 3 units to either
    // side of the centre. The box ignores the cat's rotation.
    const float halfWidth = size.x * scale.x * 0.04f * 0.5f;
    const float halfHeight = size.y * scale.y * 0.04f * 0.5f;
    const float left = centre.x - halfWidth;
    const float top = centre.y + halfHeight;
    const float right = centre.x + halfWidth;
    const float bottom = centre.y - halfHeight;
    LogLine("4 pos: " + Number(left) + Number(top) + Number(right) + Number(bottom));
    // The edges belong to the box, so a release exactly on the border counts as on the cat.
    return left <= p.x && p.x <= right && bottom <= p.y && p.y <= top;
}

void RegisterLevelChoreography(BehaviourRegistry& registry) {
    // The routine handle itself is not exposed; coroutineUIRunning offers just a read-only view of
    // whether it runs.
    registry.Extend<RootUIManager>()
        .Field("levelTransition", &RootUIManager::levelTransition)
        .Field("levelCount", &RootUIManager::levelCount)
        .Field("animatorTransition", &RootUIManager::animatorTransition)
        .Field("pauseBtn", &RootUIManager::pauseBtn)
        .Field("hintBtn", &RootUIManager::hintBtn)
        .Field("timerControl", &RootUIManager::timerControl)
        .Read("coroutineUIRunning", [](const RootUIManager& r) { return r.coroutineUI.Running(); })
        .Operation("DoFirstTransition", &RootUIManager::DoFirstTransition)
        .Operation("DoFirstComplete", &RootUIManager::DoFirstComplete)
        .Operation("DoLevelTransition", &RootUIManager::DoLevelTransition)
        .Operation("DoComplete", &RootUIManager::DoComplete)
        .Operation("DoOutComplete", &RootUIManager::DoOutComplete)
        .Operation("DoDanceComplete", &RootUIManager::DoDanceComplete)
        .Operation("DoDanceOutComplete", &RootUIManager::DoDanceOutComplete)
        .Operation("objCreatorDance", &RootUIManager::objCreatorDance)
        .Operation("DoDanceTransition", &RootUIManager::DoDanceTransition)
        .Operation("ExitCoroutine", &RootUIManager::ExitCoroutine)
        .Operation("ActiveUI", &RootUIManager::ActiveUI)
        .Operation("DeactiveUI", &RootUIManager::DeactiveUI)
        .Operation("RotateBackground", &RootUIManager::RotateBackground)
        .Operation("DoMove", &RootUIManager::DoMove)
        .Operation("FlipSprite", &RootUIManager::FlipSprite);
}

}  // namespace cc
