#pragma once

#include <string>

#include "platform/audio.hpp"
#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/tween.hpp"

namespace cc {

class BehaviourRegistry;

// The countdown of the time-attack stage: 12 s for a whole run, running only while the player
// is choosing.
class Timer : public BehaviourOf<Timer> {
public:
    bool setTimer = false;
    float sec = 12.0f;
    Ref<TextLabel> timerCounter;
    // The warning sequence; it exists from its building at the first level of a run until the
    // stage is left, also after it has been completed.
    TweenSequence timerAnimation;
    bool timerAnimationExists = false;
    Ref<AudioChannel> timeTicking;
    Ref<AudioChannel> warningSound;
    Ref<AudioChannel> timeOver;
    Ref<AudioChannel> timerAlarm;

    void OnEnable() override;
    void OnUpdate() override;
    void TimerAnimation();
    // Completes the sequence and forgets it (leaving the stage).
    void DropTimerAnimation();

private:
    void TimeOver();
};

// A number as the display formats "N0" and "N2" write it: rounded half away from zero to
// `decimals` places, with thousands grouped by commas.
std::string FormatNumber(double value, int decimals);

void RegisterTimer(BehaviourRegistry& registry);

}  // namespace cc
