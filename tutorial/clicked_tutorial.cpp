/*
 * A press shrinks the object, and letting go springs it back to the scale read in OnStart. A
 * release that still counts as inside is also handed to the manager as an answer. In the other
 * direction, the manager's three signals start the bobbing and switch the hit area off or on. The
 * press feedback needs no manager, because OnStart stores the scale before it looks for one.
 */
#include "tutorial/clicked_tutorial.hpp"

#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "tutorial/tutorial_manager.hpp"

namespace cc {

void clickedTutorial::OnStart() {
    objScale = Object().LocalScale();
    TutorialManager* manager = instance.Get();
    if (manager == nullptr) {
        return;
    }
    const std::weak_ptr<void> owner = weak_from_this();
    manager->catJump.Subscribe(owner, [this] { Jump(); });
    manager->deactCol.Subscribe(owner, [this] { DeactCol(); });
    manager->actCol.Subscribe(owner, [this] { ActCol(); });
}

void clickedTutorial::SetHitArea(const bool enabled) {
    if (HitArea* area = Object().Get<HitArea>()) {
        area->enabled = enabled;
    }
}

void clickedTutorial::DeactCol() {
    SetHitArea(false);
}

void clickedTutorial::ActCol() {
    SetHitArea(true);
}

void clickedTutorial::Jump() {
    // The target is 10 above the y held at the moment of the call, and the yoyo loop swings
    // between the two without end.
    TweenLocalMoveY(&Object(), Object().LocalPosition().y + 10.0f, 0.2f)
        .SetLoops(kEndless, LoopType::Yoyo);
}

void clickedTutorial::OnPointerDown() {
    PlaySound(sound::kCatPressed);
    // Works from objScale, not the current scale, so a press during the spring back still aims at
    // 80 percent of full size.
    TweenScale(&Object(), objScale * 0.8f, 0.1f).SetEase(Ease::InOutExpo);
}

void clickedTutorial::OnPointerUp() {
    const Vec2 pointer = Engine::Current().PointerPosition();
    const RootUIManager* root = Root();
    const bool inside =
        root != nullptr && root->TouchEffectController(&Object(), {pointer.x, pointer.y, 0.0f});
    if (!inside) {
        TweenScale(&Object(), objScale, 0.7f).SetEase(Ease::OutElastic);
        return;
    }
    PlaySound(sound::kCatReleased);
    TweenScale(&Object(), objScale, 0.5f).SetEase(Ease::OutElastic);
    if (TutorialManager* manager = instance.Get()) {
        manager->IsAnswer(&Object());
    }
}

void RegisterClickedTutorial(BehaviourRegistry& registry) {
    registry.Register<clickedTutorial>("clickedTutorial")
        .Field("objScale", &clickedTutorial::objScale)
        .Field("instance", &clickedTutorial::instance)
        .Operation("Jump", &clickedTutorial::Jump)
        .Operation("DeactCol", &clickedTutorial::DeactCol)
        .Operation("ActCol", &clickedTutorial::ActCol);
}

}  // namespace cc
