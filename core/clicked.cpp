/*
 * Drives a single cat through a stage. At start it subscribes to the level controller's broadcasts
 * that suit the stage rule, records its resting scale and hides itself. From then on the broadcast
 * handlers act only while the cat is shown. A press shrinks it, and a release over it with taps
 * enabled passes it to the controller for judgement. Game over fades the cats that are not the
 * answer, and Restart paints them white again.
 */
#include "core/clicked.hpp"

#include <array>
#include <string>

#include "core/in_game_manager.hpp"
#include "economy/analytics_manager.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// These are animator trigger names, so each must match a trigger that the cat's animator knows.
const std::array<std::string, 4> kRandomPoses{"Origin", "cat_leg_up", "cat_tail_down", "cat_sit"};

// Without an analytics manager this reports false, which makes GameOver paint at full opacity.
bool IsInGame() {
    const AnalyticsManager* reports = Reports();
    return reports != nullptr && reports->gameStatus == "inGame";
}

void Paint(const Ref<SpriteImage>& image, const Color& color) {
    if (SpriteImage* target = image.Get()) {
        target->color = color;
    }
}

}  // namespace

void Clicked::OnStart() {
    if (InGameManager* game = StageRun()) {
        // The handlers capture a plain this, so the weak owner is what lets a broadcast skip a cat
        // that has been destroyed.
        const std::weak_ptr<void> owner = weak_from_this();
        const auto on = [this](void (Clicked::*handler)()) {
            return [this, handler] { (this->*handler)(); };
        };
        game->activeCollider.Subscribe(owner, on(&Clicked::ActiveCol));
        game->deactiveCollider.Subscribe(owner, on(&Clicked::DeActiveCol));
        game->gameOver.Subscribe(owner, on(&Clicked::GameOver));
        // Stage-specific broadcasts are joined only where the rule or mirror calls for them. The
        // checks are independent, so one stage can match more than one.
        const StageInfo& stage = CurrentStage();
        if (stage.rule == StageRule::Dance) {
            game->goIdle.Subscribe(owner, on(&Clicked::SetIdle));
            game->goMove.Subscribe(owner, on(&Clicked::SetMove));
            game->goRandomAni.Subscribe(owner, on(&Clicked::SetRandomAni));
            game->setAni.Subscribe(owner, on(&Clicked::SetSitAni));
        }
        if (stage.rule == StageRule::Sequence) {
            game->backToOriginColor.Subscribe(owner, on(&Clicked::ColorChange));
        }
        if (stage.mirror == MirrorAxis::Vertical) {
            game->verticalMove.Subscribe(owner, on(&Clicked::VerticalMoveAni));
        }
    }
    Object().SetActive(false);
    // Press and release animations return to this scale, so it has to be taken before any of them
    // runs.
    objScale = Object().LocalScale();
}

bool Clicked::Shown() const {
    return Object().ActiveSelf();
}

void Clicked::OnPointerDown() {
    PlaySound(sound::kCatPressed);
    // The target comes from the resting scale and not the current one, so quick repeated presses
    // do not shrink the cat further: a scale of 1.0 always goes to 0.8.
    TweenScale(&Object(), objScale * 0.8f, 0.1f).SetEase(Ease::InOutExpo);
}

// The release ends a press that the hit area took, but taps may have been switched off since
// (a time over, a pause): only a cat that still takes taps is judged.
void Clicked::OnPointerUp() {
    const Engine& engine = Engine::Current();
    const Vec2 pointer = engine.PointerPosition();
    const RootUIManager* root = Root();
    const bool inside =
        root != nullptr && root->TouchEffectController(&Object(), {pointer.x, pointer.y, 0.0f});
    const bool takesTaps = _collider && _collider->enabled;
    if (!inside || !takesTaps) {
        // A rejected release still has to undo the press shrink, but it plays no sound and asks
        // for no judgement.
        TweenScale(&Object(), objScale, 0.7f).SetEase(Ease::OutElastic);
        return;
    }
    PlaySound(sound::kCatReleased);
    TweenScale(&Object(), objScale, 0.5f).SetEase(Ease::OutElastic);
    if (InGameManager* game = StageRun()) {
        game->ComPos(&Object());
    }
}

void Clicked::ActiveCol() {
    // Hidden cats keep whatever collider state they had, as a broadcast changes only those on
    // screen.
    if (Shown() && _collider) {
        _collider->enabled = true;
    }
}

void Clicked::DeActiveCol() {
    if (Shown() && _collider) {
        _collider->enabled = false;
    }
}

void Clicked::SetIdle() {
    if (!Shown() || !animator) {
        return;
    }
    currentBaseState = animator->CurrentStateName();
    // A cat already in the pose is not triggered again, which would restart its animation.
    if (currentBaseState != "Origin") {
        animator->SetTrigger("Origin");
    }
}

void Clicked::SetSitAni() {
    if (Shown() && animator) {
        animator->SetTrigger("cat_ready");
    }
}

void Clicked::SetMove() {
    if (Shown() && animator) {
        animator->SetTrigger("cat_move");
    }
}

void Clicked::SetRandomAni() {
    if (!Shown()) {
        return;
    }
    // The number is drawn before the animator check, so every shown cat consumes one draw. Moving
    // it inside would shift the later random values whenever an animator is missing.
    const int a = GameDevice().RandomIntBelow(static_cast<int>(kRandomPoses.size()));
    if (animator) {
        animator->SetTrigger(kRandomPoses[static_cast<size_t>(a)]);
    }
}

void Clicked::ColorChange() {
    if (Shown()) {
        Paint(objImg, Color::White());
    }
}

void Clicked::VerticalMoveAni() {
    if (!Shown()) {
        return;
    }
    // Grows from the current scale, not the resting one, so 0.5 becomes 0.6 and a second call
    // would grow it again.
    Tween grow = TweenScale(&Object(), Object().LocalScale() * 1.2f, 0.8f).SetEase(Ease::InOutExpo);
    if (Object().CompareTag("answer")) {
        // Only the answer cat reports back, so the controller moves on once its growth ends. The
        // controller is looked up at that moment because it may be gone after the 0.8 seconds.
        grow.OnComplete([] {
            if (InGameManager* game = StageRun()) {
                game->VerticalMove();
            }
        });
    }
}

void Clicked::GameOver() {
    if (!Shown()) {
        return;
    }
    // The same handler fades and restores: half opacity during play, full opacity in any other
    // state.
    const float alpha = IsInGame() ? 0.5f : 1.0f;
    if (Object().CompareTag("answer")) {
        return;
    }
    const StageInfo& stage = CurrentStage();
    if (stage.eyedCats) {
        const InGameManager* game = StageRun();
        // A negative index turns into a huge unsigned value and fails the size check below, so
        // posList is never read out of range.
        const size_t i = game != nullptr ? static_cast<size_t>(game->index) : 0;
        // With eyed cats, the one standing at the current position is left untouched, in addition
        // to those tagged as the answer.
        if (game != nullptr && i < game->posList.size() &&
            Vec3::Near(Object().Position(), game->posList[i])) {
            return;
        }
        Paint(objImg, {1.0f, 1.0f, 1.0f, alpha});
        Paint(objEye, {1.0f, 1.0f, 1.0f, alpha});
    } else if (stage.rule == StageRule::Sequence) {
        // Only the alpha changes here, so a tint the cat has been given survives. The other
        // branches overwrite the whole color.
        if (SpriteImage* image = objImg.Get()) {
            image->color.a = alpha;
        }
    } else {
        Paint(objImg, {1.0f, 1.0f, 1.0f, alpha});
    }
}

// Unlike the broadcast handlers this has no visibility check, so a hidden cat is repainted too and
// does not reappear faded.
void Clicked::Restart() {
    Paint(objImg, Color::White());
    if (CurrentStage().eyedCats) {
        Paint(objEye, Color::White());
    }
}

void RegisterClicked(BehaviourRegistry& registry) {
    // objScale is private and exposed through its getter, so the registry can read it but not
    // replace it.
    registry.Register<Clicked>("Clicked")
        .Field("animator", &Clicked::animator)
        .Field("_collider", &Clicked::_collider)
        .Field("objImg", &Clicked::objImg)
        .Field("objEye", &Clicked::objEye)
        .Read("objScale", [](const Clicked& c) { return c.ObjScale(); })
        .Operation("ActiveCol", &Clicked::ActiveCol)
        .Operation("DeActiveCol", &Clicked::DeActiveCol)
        .Operation("GameOver", &Clicked::GameOver)
        .Operation("SetIdle", &Clicked::SetIdle)
        .Operation("SetMove", &Clicked::SetMove)
        .Operation("SetRandomAni", &Clicked::SetRandomAni)
        .Operation("SetSitAni", &Clicked::SetSitAni)
        .Operation("ColorChange", &Clicked::ColorChange)
        .Operation("VerticalMoveAni", &Clicked::VerticalMoveAni)
        .Operation("Restart", &Clicked::Restart);
}

}  // namespace cc
