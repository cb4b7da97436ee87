#pragma once

#include <optional>
#include <string_view>

namespace cc {

// Ease curves map a tween's time fraction (0 to 1) to its value fraction. Every curve gives
// exactly 0 at 0 and exactly 1 at 1; back, elastic and bounce pass beyond 1 on the way.
enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuint,
    OutQuint,
    InOutQuint,
    InSine,
    OutSine,
    InOutSine,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    OutElastic,
    OutBounce,
};

inline constexpr Ease kDefaultEase = Ease::OutQuad;
inline constexpr float kBackOvershoot = 1.70158f;

float EaseValue(Ease ease, float t);

// Names as written in data files ("OutQuad"); matched without regard to case.
std::optional<Ease> EaseFromName(std::string_view name);
std::string_view EaseName(Ease ease);

}  // namespace cc
