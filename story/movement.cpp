/*
 * Times the fades, growth and movement of the intro story with coroutines that wait and then
 * launch tweens. OnStart launches only the Cat God's routine; the others are started through the
 * registered operations, which StoryBook invokes by name as its pages appear. A tween is not
 * awaited, so a routine runs on while its earlier effects are still playing, and the waits alone
 * set the rhythm.
 */
#include "story/movement.hpp"

#include <array>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/tween.hpp"
#include "root/run_helpers.hpp"

namespace cc {

namespace {

// A missing object and a missing canvas group both end in the log line, but only the second can
// name the object. The routine that asked for the fade goes on either way.
void FadeGroup(const Ref<SceneObject>& object, const float alpha, const float seconds) {
    SceneObject* target = object.Get();
    CanvasGroup* group = target != nullptr ? target->Get<CanvasGroup>() : nullptr;
    if (group == nullptr) {
        LogLine("movement: no canvas group to fade" +
                (target != nullptr ? " on \"" + target->PathName() + "\"" : std::string()));
        return;
    }
    TweenFade(group, alpha, seconds).SetEase(Ease::Linear);
}

// Unlike FadeGroup, this skips an absent object without a log line.
void Grow(const Ref<SceneObject>& object, const float seconds) {
    if (SceneObject* target = object.Get()) {
        TweenScale(target, 1.1f, seconds).SetEase(Ease::Linear);
    }
}

}  // namespace

void movement::OnStart() {
    StartCatGod();
}

// Counted from the start, the figure grows from 7 to 12.5 seconds, the mission text fades out from
// 8 to 9, and the next text fades in from 9 to 10.5, so both fades fall inside the growth.
TimedRoutine movement::CatGod() {
    co_await Wait(7.0);
    Grow(catGod, 5.5f);
    co_await Wait(1.0);
    FadeGroup(mission, 0.0f, 1.0f);
    co_await Wait(1.0);
    FadeGroup(callsYou, 1.0f, 1.5f);
}

// The group grows from 7 to 10.5 seconds; at 8 the caption, the six faces and both eyes start
// fading in together, as there is no wait between them.
TimedRoutine movement::MeetTheCats() {
    co_await Wait(7.0);
    Grow(catGroup, 3.5f);
    co_await Wait(1.0);
    FadeGroup(meetCat, 1.0f, 1.0f);
    // cat2 and cat3 are out in the open from the start.
    for (const Ref<SpriteImage>* face : std::array{&cat1, &cat4, &cat5, &cat6, &cat7, &cat8}) {
        // The array holds pointers to the members, so each reference is resolved here, after the
        // waits, and an unset face is passed over.
        if (SpriteImage* image = face->Get()) {
            TweenFade(image, 1.0f, 1.0f).SetEase(Ease::Linear);
        }
    }
    FadeGroup(eye1, 1.0f, 1.0f);
    FadeGroup(eye2, 1.0f, 1.0f);
}

TimedRoutine movement::PlayCoroutine() {
    co_await Wait(7.0);
    if (AudioChannel* steps = footstep.Get()) {
        steps->Play();
    }
    if (SceneObject* walker = moveObj.Get()) {
        // The walk lasts from 7 to 10.5 seconds, and its completion is what leads on to
        // MovePoster. The callback captures this, so the tween is linked to the behaviour's own
        // object.
        TweenLocalMoveX(walker, 2200.0f, 3.5f)
            .SetEase(Ease::Linear)
            .SetLink(&Object())
            .OnComplete([this] { MovePoster(); });
    }
}

// It is also registered as an operation of its own, so it cannot count on a walk having run and
// checks both references itself.
void movement::MovePoster() {
    if (AudioChannel* steps = footstep.Get()) {
        steps->Stop();
    }
    if (SceneObject* sheet = poster.Get()) {
        TweenLocalMoveY(sheet, 0.0f, 1.5f).SetEase(Ease::OutBounce);
    }
}

TimedRoutine movement::Mewbrook() {
    // The walk animation starts at once and the page's growth only 3 seconds later. A missing
    // panel or child ends as a null that Fire accepts.
    Fire(ChildOf(catPanel.Get(), "cat"), "walk");
    co_await Wait(3.0);
    Grow(catPanel, 5.5f);
}

// The coroutine is run through StartRoutine; this void wrapper is what the "CatGod" operation
// binds to, and the three below do the same for their routines.
void movement::StartCatGod() {
    StartRoutine(CatGod());
}

void movement::StartMeetTheCats() {
    StartRoutine(MeetTheCats());
}

void movement::StartPlayCoroutine() {
    StartRoutine(PlayCoroutine());
}

void movement::StartMewbrook() {
    StartRoutine(Mewbrook());
}

// The operation names are the strings that StoryBook puts into its bindings, so renaming one means
// changing the story's routine list too. "catGod" the field and "CatGod" the operation differ only
// in case.
void RegisterMovement(BehaviourRegistry& registry) {
    registry.Register<movement>("movement")
        .Field("animator1", &movement::animator1)
        .Field("animator2", &movement::animator2)
        .Field("animator3", &movement::animator3)
        .Field("animator4", &movement::animator4)
        .Field("animator5", &movement::animator5)
        .Field("animator6", &movement::animator6)
        .Field("animator7", &movement::animator7)
        .Field("animator8", &movement::animator8)
        .Field("animator9", &movement::animator9)
        .Field("animator10", &movement::animator10)
        .Field("zida", &movement::zida)
        .Field("moveObj", &movement::moveObj)
        .Field("poster", &movement::poster)
        .Field("footstep", &movement::footstep)
        .Field("catGod", &movement::catGod)
        .Field("mission", &movement::mission)
        .Field("callsYou", &movement::callsYou)
        .Field("catGroup", &movement::catGroup)
        .Field("meetCat", &movement::meetCat)
        .Field("catPanel", &movement::catPanel)
        .Field("cat1", &movement::cat1)
        .Field("cat2", &movement::cat2)
        .Field("cat3", &movement::cat3)
        .Field("cat4", &movement::cat4)
        .Field("cat5", &movement::cat5)
        .Field("cat6", &movement::cat6)
        .Field("cat7", &movement::cat7)
        .Field("cat8", &movement::cat8)
        .Field("eye1", &movement::eye1)
        .Field("eye2", &movement::eye2)
        .Operation("CatGod", &movement::StartCatGod)
        .Operation("MeetTheCats", &movement::StartMeetTheCats)
        .Operation("PlayCoroutine", &movement::StartPlayCoroutine)
        .Operation("MovePoster", &movement::MovePoster)
        .Operation("Mewbrook", &movement::StartMewbrook);
}

}  // namespace cc
