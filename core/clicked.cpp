#include "core/clicked.hpp"

#include <array>
#include <string>

#include "core/in_game_manager.hpp"
#include "economy/analytics_manager.hpp"
#include "platform/engine.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

namespace {

const std::array<std::string, 4> kRandomPoses{"Origin", "cat_leg_up", "cat_tail_down", "cat_sit"};

std::string StageName() {
    if (RootUIManager::rootUIManager == nullptr) {
        return {};
    }
    return RootUIManager::rootUIManager->sceneName;
}

void PlaySound(const int index) {
    if (RootUIManager::rootUIManager != nullptr) {
        RootUIManager::rootUIManager->PlaySound(index);
    }
}

bool IsInGame() {
    return AnalyticsManager::instance != nullptr &&
           AnalyticsManager::instance->gameStatus == "inGame";
}

void Paint(const Ref<SpriteImage>& image, const Color& color) {
    if (SpriteImage* target = image.Get()) {
        target->color = color;
    }
}

bool HasEyes(const std::string& stage) {
    return stage == "FlipVertical" || stage == "Chaos";
}

}  // namespace

void Clicked::OnStart() {
    if (InGameManager* game = InGameManager::inGameManager) {
        const std::weak_ptr<void> owner = weak_from_this();
        const auto on = [this](void (Clicked::*handler)()) {
            return [this, handler] { (this->*handler)(); };
        };
        game->activeCollider.Subscribe(owner, on(&Clicked::ActiveCol));
        game->deactiveCollider.Subscribe(owner, on(&Clicked::DeActiveCol));
        game->gameOver.Subscribe(owner, on(&Clicked::GameOver));
        const std::string stage = StageName();
        if (stage == "DanceDance") {
            game->goIdle.Subscribe(owner, on(&Clicked::SetIdle));
            game->goMove.Subscribe(owner, on(&Clicked::SetMove));
            game->goRandomAni.Subscribe(owner, on(&Clicked::SetRandomAni));
            game->setAni.Subscribe(owner, on(&Clicked::SetSitAni));
        } else if (stage == "Track") {
            game->backToOriginColor.Subscribe(owner, on(&Clicked::ColorChange));
        } else if (stage == "FlipVertical") {
            game->verticalMove.Subscribe(owner, on(&Clicked::VerticalMoveAni));
        }
    }
    Object().SetActive(false);
    objScale = Object().LocalScale();
}

bool Clicked::Shown() const {
    return Object().ActiveSelf();
}

void Clicked::OnPointerDown() {
    PlaySound(10);
    TweenScale(&Object(), objScale * 0.8f, 0.1f).SetEase(Ease::InOutExpo);
}

void Clicked::OnPointerUp() {
    const Engine& engine = Engine::Current();
    const Vec2 pointer = engine.PointerPosition();
    const bool inside = RootUIManager::rootUIManager != nullptr &&
                        RootUIManager::rootUIManager->TouchEffectController(
                            &Object(), {pointer.x, pointer.y, 0.0f});
    if (!inside) {
        TweenScale(&Object(), objScale, 0.7f).SetEase(Ease::OutElastic);
        return;
    }
    PlaySound(12);
    TweenScale(&Object(), objScale, 0.5f).SetEase(Ease::OutElastic);
    if (InGameManager* game = InGameManager::inGameManager) {
        game->ComPos(&Object());
    }
}

void Clicked::ActiveCol() {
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
    Tween grow = TweenScale(&Object(), Object().LocalScale() * 1.2f, 0.8f).SetEase(Ease::InOutExpo);
    if (Object().CompareTag("answer")) {
        grow.OnComplete([] {
            if (InGameManager* game = InGameManager::inGameManager) {
                game->VerticalMove();
            }
        });
    }
}

void Clicked::GameOver() {
    if (!Shown()) {
        return;
    }
    const float alpha = IsInGame() ? 0.5f : 1.0f;
    if (Object().CompareTag("answer")) {
        return;
    }
    const std::string stage = StageName();
    if (HasEyes(stage)) {
        const InGameManager* game = InGameManager::inGameManager;
        const size_t i = game != nullptr ? static_cast<size_t>(game->index) : 0;
        if (game != nullptr && i < game->posList.size() &&
            Vec3::Near(Object().Position(), game->posList[i])) {
            return;
        }
        Paint(objImg, {1.0f, 1.0f, 1.0f, alpha});
        Paint(objEye, {1.0f, 1.0f, 1.0f, alpha});
    } else if (stage == "Track") {
        if (SpriteImage* image = objImg.Get()) {
            image->color.a = alpha;
        }
    } else {
        Paint(objImg, {1.0f, 1.0f, 1.0f, alpha});
    }
}

void Clicked::Restart() {
    Paint(objImg, Color::White());
    if (HasEyes(StageName())) {
        Paint(objEye, Color::White());
    }
}

}  // namespace cc
