#pragma once

#include "platform/animation_player.hpp"
#include "platform/behaviour.hpp"
#include "platform/components.hpp"

namespace cc {

class BehaviourRegistry;

// One cat of a stage: tap feedback, the judgement request, and the answers to the level
// controller's broadcasts.
class Clicked : public BehaviourOf<Clicked> {
public:
    Ref<AnimationPlayer> animator;
    Ref<HitArea> _collider;
    Ref<SpriteImage> objImg;
    Ref<SpriteImage> objEye;

    void OnStart() override;
    void OnPointerDown() override;
    void OnPointerUp() override;

    void ActiveCol();
    void DeActiveCol();
    void GameOver();
    void SetIdle();
    void SetMove();
    void SetRandomAni();
    void SetSitAni();
    void ColorChange();
    void VerticalMoveAni();
    void Restart();

    const Vec3& ObjScale() const { return objScale; }

private:
    bool Shown() const;
    std::string currentBaseState;
    Vec3 objScale{1.0f, 1.0f, 1.0f};
};

void RegisterClicked(BehaviourRegistry& registry);

}  // namespace cc
