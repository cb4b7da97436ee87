#pragma once

#include <string>
#include <vector>

#include "core/broadcast.hpp"
#include "platform/audio.hpp"
#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/routine.hpp"

namespace cc {

class BehaviourRegistry;

// The tween that runs the banner of the tutorial's offer (the root manager's) and the one of
// its steps: a skip stops both.
inline constexpr const char* kTutorialOfferTween = "tutorialOffer";
inline constexpr const char* kTutorialStepTween = "tutorialTransition";

// The tutorial's broadcasts take no argument, like the stage's.
using Jump = GoToIdle;

// The controller of one tutorial scene: three guided steps of the stage's rule, the wrong-tap
// demonstration, the banner between steps and the end panel.
class TutorialManager : public BehaviourOf<TutorialManager> {
public:
    Ref<AudioChannel> bgmSound;
    Ref<AudioChannel> endSound;
    Ref<SceneObject> cat;
    Ref<SceneObject> hint;
    std::string currentBaseState;
    Jump catJump;
    Jump deactCol;
    Jump actCol;
    RoutineHandle coroutinePose;
    std::vector<Ref<SceneObject>> cats;
    Ref<TextLabel> tutorialText;
    int index = 0;
    int index_track = 0;
    int index_twins = 0;
    bool clicked = false;

    void OnStart() override;

    void TutorialFirstTransition();
    void IsAnswer(SceneObject* a);
    void SkipTutorial();
    void ActiveCollider();
    void SetMove();
    void SetSitAni();
    void SetRandomAni();
    void SetCatPose();
    TimedRoutine ReadyToPose(float timer);
    void LevelTransition();
    void LevelText();
    void ActCol();
    void IsClicked();
    void EndTutorial();

private:
    SceneObject* Cat(int i) const;
    void ShowText(const std::string& suffix);
    void Demonstrate();
};

void RegisterTutorialManager(BehaviourRegistry& registry);

}  // namespace cc
