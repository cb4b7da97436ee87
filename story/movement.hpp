#pragma once

#include "platform/animation_player.hpp"
#include "platform/audio.hpp"
#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/routine.hpp"

namespace cc {

class BehaviourRegistry;

// The intro story's timed effects on top of the pictures and animations of its scene: the Cat
// God grows as its words change, ZiDa walks by until the poster drops, the cats come out to
// meet her, and the last page's cat walks while the page grows.
class movement : public BehaviourOf<movement> {
public:
    // The story's animated figures; they play on their own.
    Ref<AnimationPlayer> animator1;
    Ref<AnimationPlayer> animator2;
    Ref<AnimationPlayer> animator3;
    Ref<AnimationPlayer> animator4;
    Ref<AnimationPlayer> animator5;
    Ref<AnimationPlayer> animator6;
    Ref<AnimationPlayer> animator7;
    Ref<AnimationPlayer> animator8;
    Ref<AnimationPlayer> animator9;
    Ref<AnimationPlayer> animator10;
    Ref<AnimationPlayer> zida;

    Ref<SceneObject> moveObj;
    Ref<SceneObject> poster;
    Ref<AudioChannel> footstep;
    Ref<SceneObject> catGod;
    Ref<SceneObject> mission;
    Ref<SceneObject> callsYou;
    Ref<SceneObject> catGroup;
    Ref<SceneObject> meetCat;
    Ref<SceneObject> catPanel;
    Ref<SpriteImage> cat1;
    Ref<SpriteImage> cat2;
    Ref<SpriteImage> cat3;
    Ref<SpriteImage> cat4;
    Ref<SpriteImage> cat5;
    Ref<SpriteImage> cat6;
    Ref<SpriteImage> cat7;
    Ref<SpriteImage> cat8;
    Ref<SceneObject> eye1;
    Ref<SceneObject> eye2;

    void OnStart() override;

    TimedRoutine CatGod();
    TimedRoutine MeetTheCats();
    TimedRoutine PlayCoroutine();
    void MovePoster();
    TimedRoutine Mewbrook();

    // The routines as the scene starts them.
    void StartCatGod();
    void StartMeetTheCats();
    void StartPlayCoroutine();
    void StartMewbrook();
};

void RegisterMovement(BehaviourRegistry& registry);

}  // namespace cc
