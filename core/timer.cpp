/*
 * Counts a stage's remaining seconds down, shows them as text and ends the run when they reach
 * zero. Each frame with setTimer on subtracts the frame time, writes the label and, at zero or
 * below, hands over to the ending step, which turns setTimer off. The warning is a separate tween
 * sequence, built by one call and finished by another, and it doesn't read the remaining seconds.
 */
#include "core/timer.hpp"

#include <cmath>
#include <cstdint>

#include "core/in_game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {

namespace {

constexpr float kWarningAt = 5.0f;
constexpr float kShakeAngle = 15.0f;
constexpr float kShakeStep = 0.04f;
constexpr int kShakes = 4;
const Color kWarningRed{1.0f, 0.0f, 0.0f, 1.0f};

// A comma goes before a digit when the digits left, itself included, are a multiple of three:
// "1234567" becomes "1,234,567". The test i > 0 keeps "123" from starting with a comma.
std::string GroupThousands(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return out;
}

}  // namespace

std::string FormatNumber(const double value, const int decimals) {
    const int places = decimals < 0 ? 0 : decimals;
    const double scale = std::pow(10.0, places);
    // Rounding happens once, on the scaled whole number, so a carry reaches the integer part:
    // 9.999 with 2 places gives 1000, which splits into 10 and 00.
    const auto scaled = static_cast<std::uint64_t>(std::llround(std::fabs(value) * scale));
    const auto unit = static_cast<std::uint64_t>(scale);
    std::string text = GroupThousands(std::to_string(scaled / unit));
    if (places > 0) {
        std::string fraction = std::to_string(scaled % unit);
        // Restores the leading zeros lost in the remainder: 5.05 gives 505 % 100 = 5, padded to
        // "05".
        fraction.insert(0, static_cast<size_t>(places) - fraction.size(), '0');
        text += "." + fraction;
    }
    // A negative value that rounds to zero gets no minus sign, so -0.001 shows as "0.00".
    return value < 0.0 && scaled != 0 ? "-" + text : text;
}

void Timer::OnEnable() {
    const Vec3 local = Object().LocalPosition();
    Object().SetLocalPosition({local.x, 0.0f, 0.0f});
}

void Timer::OnUpdate() {
    if (!setTimer) {
        return;
    }
    sec -= Engine::Current().DeltaTime();
    if (timerCounter) {
        timerCounter->text = FormatNumber(sec, 2);
    }
    if (sec <= 0.0f) {
        TimeOver();
    }
}

void Timer::TimeOver() {
    if (timeOver) {
        timeOver->Play();
    }
    // Stops the countdown, so the next frame doesn't end the run again.
    setTimer = false;
    if (timerCounter) {
        timerCounter->color = Color::White();
    }
    SetShown(Tagged("warningPanel"), false);
    if (timeTicking) {
        timeTicking->Stop();
    }
    InGameManager* game = StageRun();
    if (game != nullptr) {
        game->DeactiveHandler();
    }
    if (RootUIManager* root = Root()) {
        root->DeactiveUI();
    }
    if (timerCounter) {
        timerCounter->text = "GAME OVER";
    }
    if (game != nullptr) {
        // An index outside obj, including a negative one made huge by the cast, passes null to
        // GameOver.
        const size_t i = static_cast<size_t>(game->index);
        game->GameOver(i < game->obj.size() ? game->obj[i].Get() : nullptr);
    }
}

void Timer::TimerAnimation() {
    SceneObject* display = &Object();
    const float y0 = display->Position().y;
    const int H = Engine::Current().ScreenHeight();
    // Integer arithmetic drops the fraction: a height of 1920 raises by 50, and 1280 by 33.
    const float raised = y0 + static_cast<float>(50 * H / 1920);

    TweenSequence sequence = TweenSequence::Create();
    sequence.Append(TweenMoveY(display, raised, 0.4f).SetEase(Ease::InOutBack));
    sequence.AppendCallback([this] {
        if (timerAlarm) {
            timerAlarm->Play();
        }
    });
    sequence.Append(TweenRotate(display, {0.0f, 360.0f, 0.0f}, 0.6f, RotateMode::FullTurn)
                        .SetEase(Ease::OutExpo));
    sequence.Append(TweenMoveY(display, y0, 0.2f).SetEase(Ease::InExpo));
    sequence.AppendInterval(2.8f);
    sequence.AppendCallback(
        [] { SetShown(ChildOf(Tagged("warningPanelCanvas"), "WarningPanel"), true); });
    if (timerCounter) {
        sequence.Join(TweenColor(timerCounter.Get(), kWarningRed, 0.0f));
    }
    // Four rounds of four turns at 0.04 s each last 0.64 s, and each round ends upright at angle
    // 0.
    for (int i = 0; i < kShakes; ++i) {
        for (const float angle : {kShakeAngle, 0.0f, -kShakeAngle, 0.0f}) {
            sequence.Append(TweenRotate(display, {0.0f, 0.0f, angle}, kShakeStep));
        }
    }
    // Prepended after the rest is built, so it delays every step above by 5 s: the rise starts at
    // 5 s and the panel shows at 5 + 0.4 + 0.6 + 0.2 + 2.8 = 9 s.
    sequence.PrependInterval(kWarningAt);
    sequence.SetLink(display);
    timerAnimation = sequence;
    timerAnimationExists = true;
}

void Timer::DropTimerAnimation() {
    // Must come before the next line, which overwrites the only handle kept to the sequence.
    timerAnimation.Complete();
    timerAnimation = TweenSequence();
    timerAnimationExists = false;
}

void RegisterTimer(BehaviourRegistry& registry) {
    registry.Register<Timer>("Timer")
        .Field("setTimer", &Timer::setTimer)
        .Field("sec", &Timer::sec)
        .Field("timerCounter", &Timer::timerCounter)
        .Field("timeTicking", &Timer::timeTicking)
        .Field("warningSound", &Timer::warningSound)
        .Field("timeOver", &Timer::timeOver)
        .Field("timerAlarm", &Timer::timerAlarm)
        .Field("timerAnimationExists", &Timer::timerAnimationExists)
        .Read("timerAnimationPlaying", [](const Timer& t) { return t.timerAnimation.IsPlaying(); })
        .Operation("TimerAnimation", &Timer::TimerAnimation)
        .Operation("DropTimerAnimation", &Timer::DropTimerAnimation);
}

}  // namespace cc
