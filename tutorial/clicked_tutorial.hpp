#pragma once

#include "platform/behaviour.hpp"
#include "platform/components.hpp"

namespace cc {

class BehaviourRegistry;
class TutorialManager;

// One cat of a tutorial: tap feedback, and the tap reported to its controller.
class clickedTutorial : public BehaviourOf<clickedTutorial> {
public:
    Vec3 objScale{1.0f, 1.0f, 1.0f};
    Ref<TutorialManager> instance;

    void OnStart() override;
    void OnPointerDown() override;
    void OnPointerUp() override;

    void Jump();
    void DeactCol();
    void ActCol();

private:
    void SetHitArea(bool enabled);
};

void RegisterClickedTutorial(BehaviourRegistry& registry);

}  // namespace cc
