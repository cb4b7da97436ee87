#include <string>

#include "core/in_game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {

namespace {

void BumpSequence(const RootUIManager& root, const float duration) {
    SceneObject* zida = root.inNotiZiDa.Get();
    SceneObject* target = root.inNotiTarget.Get();
    const float w = root.inGameDesc ? root.inGameDesc->Object().Size().x : 0.0f;
    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenLocalMoveX(zida, -w * 0.5f, duration).SetEase(Ease::InExpo));
    sequence.Join(TweenLocalMoveX(target, w * 0.5f, duration).SetEase(Ease::InExpo));
    sequence.AppendCallback([] { PlaySound(sound::kNotificationSlide); });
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
    sequence.Append(TweenMoveX(zida, halfWidth, 0.4f).SetEase(Ease::InExpo));
    sequence.Join(TweenMoveX(target, halfWidth, 0.4f).SetEase(Ease::InExpo));
    sequence.Append(
        TweenLocalMoveY(zida, 30.0f, 0.2f).SetEase(Ease::OutExpo).SetLoops(2, LoopType::Yoyo));
    sequence.Join(
        TweenLocalMoveY(target, 30.0f, 0.2f).SetEase(Ease::OutExpo).SetLoops(2, LoopType::Yoyo));
    const Ref<SceneObject> panel = root.inGameNotification;
    sequence.InsertCallback(0.7f, [panel] { SetShown(ChildOf(panel.Get(), "heartGroup"), true); });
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
    sequence.Join(TweenLocalMoveX(zida, -w * 0.5f - 20.0f, 0.1f).SetEase(Ease::OutExpo));
    sequence.Join(TweenLocalMoveX(target, w * 0.5f + 20.0f, 0.1f).SetEase(Ease::OutExpo));
    sequence.InsertCallback(0.1f, [zidaRef] { PlayChannel(zidaRef.Get()); });
    sequence.Append(TweenScale(panel, 1.1f, 0.3f).SetEase(Ease::OutExpo));
    sequence.Append(TweenScale(panel, 1.0f, 0.1f).SetEase(Ease::InOutExpo));
    sequence.Append(TweenLocalMoveY(zida, 30.0f, 0.3f).SetEase(Ease::OutExpo));
    sequence.Join(TweenLocalMoveY(target, 30.0f, 0.3f).SetEase(Ease::OutExpo));
    sequence.Append(TweenLocalMoveY(zida, 0.0f, 0.2f).SetEase(Ease::InOutExpo));
    sequence.Join(TweenLocalMoveY(target, 0.0f, 0.2f).SetEase(Ease::InOutExpo));
    sequence.AppendCallback([targetRef] { PlayChannel(targetRef.Get()); });
    sequence.AppendCallback([zidaRef] { Fire(zidaRef.Get(), "dance"); });
}

}  // namespace

void RootUIManager::MoveNotification() {
    SceneObject* panel = inGameNotification.Get();
    if (panel == nullptr || !panel->ActiveInHierarchy()) {
        return;
    }
    const Engine& engine = Engine::Current();
    const float H = static_cast<float>(engine.ScreenHeight());
    if (panel->Position().y > H) {
        const SceneObject* path = ChildOf(panel->Parent(), "path");
        const float pathY = path != nullptr ? path->LocalPosition().y : 0.0f;
        TweenLocalMoveY(panel, pathY - 70.0f, 0.3f).SetEase(Ease::OutExpo);
    }
    if (panel->Position().y >= H) {
        return;
    }
    if (menuStatus == "battle") {
        if (cutSceneEvent) {
            MeetingSequence(*this);
        } else {
            BumpSequence(*this, 0.4f);
        }
    } else if (menuStatus == "home") {
        const InGameManager* run = StageRun();
        if (run != nullptr && run->isHighScore) {
            HighScoreSequence(*this);
        } else {
            BumpSequence(*this, 0.3f);
        }
    }
}

void RootUIManager::ChangeInGameNotification() {}

void RootUIManager::PauseAni() {}

void RootUIManager::ResetInGameNotification() {}

void RootUIManager::IsNewLevelReached() {}

void RegisterNotifications(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("inGameNotification", &RootUIManager::inGameNotification)
        .Field("inGameDesc", &RootUIManager::inGameDesc)
        .Field("inNotiZiDa", &RootUIManager::inNotiZiDa)
        .Field("inNotiTarget", &RootUIManager::inNotiTarget)
        .Operation("ChangeInGameNotification", &RootUIManager::ChangeInGameNotification)
        .Operation("PauseAni", &RootUIManager::PauseAni)
        .Operation("ResetInGameNotification", &RootUIManager::ResetInGameNotification)
        .Operation("IsNewLevelReached", &RootUIManager::IsNewLevelReached);
}

}  // namespace cc
