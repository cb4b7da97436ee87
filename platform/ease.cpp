/*
 * Evaluates easing curves and translates between them and their names. One table, kept in the
 * order of the enum, holds the name and function of each curve; EaseValue and EaseName index it,
 * and EaseFromName searches it. Most of the Out and InOut curves are built from their In form by
 * two templates.
 */
#include "platform/ease.hpp"

#include <array>
#include <cctype>
#include <cmath>

#include "platform/math.hpp"

namespace cc {

namespace {

float QuadIn(float t) {
    return t * t;
}
float CubicIn(float t) {
    return t * t * t;
}
float QuintIn(float t) {
    return t * t * t * t * t;
}
float SineIn(float t) {
    return 1.0f - std::cos(t * kPi * 0.5f);
}
float ExpoIn(float t) {
    // The formula alone would give 2^-10, about 0.001, at t = 0; the test makes the curve start at
    // exactly 0.
    return t <= 0.0f ? 0.0f : std::exp2(10.0f * t - 10.0f);
}
float BackIn(float t) {
    return t * t * ((kBackOvershoot + 1.0f) * t - kBackOvershoot);
}

// Turns the In curve by half a turn, so that it starts fast and ends slowly: Out<QuadIn>(0.25) = 1
// - 0.75 * 0.75 = 0.4375.
template <float (*In)(float)>
float Out(float t) {
    return 1.0f - In(1.0f - t);
}

// Both halves meet at 0.5, since In(1) is 1. With QuadIn, 0.25 gives 0.125 and 0.75 gives 0.875.
template <float (*In)(float)>
float InOut(float t) {
    return t < 0.5f ? In(2.0f * t) * 0.5f : 1.0f - In(2.0f - 2.0f * t) * 0.5f;
}

// A fading sine wave around 1, which passes above 1 on its way. At t = 0 the sine is -1, so the
// curve starts at 0.
float ElasticOut(float t) {
    constexpr float period = 2.0f * kPi / 3.0f;
    return std::exp2(-10.0f * t) * std::sin((10.0f * t - 0.75f) * period) + 1.0f;
}

// Four parabolas, with t shifted to the lowest point of each later one. The added constants make
// neighbours meet at 1: at t = 2 / 2.75 the second gives 0.25 + 0.75.
float BounceOut(float t) {
    constexpr float strength = 7.5625f;
    constexpr float span = 2.75f;
    if (t < 1.0f / span) {
        return strength * t * t;
    }
    if (t < 2.0f / span) {
        t -= 1.5f / span;
        return strength * t * t + 0.75f;
    }
    if (t < 2.5f / span) {
        t -= 2.25f / span;
        return strength * t * t + 0.9375f;
    }
    t -= 2.625f / span;
    return strength * t * t + 0.984375f;
}

float Identity(float t) {
    return t;
}

struct EaseEntry {
    Ease ease;
    std::string_view name;
    float (*curve)(float);
};

// In the order of the enum, so that an ease indexes its own entry.
constexpr std::array<EaseEntry, 21> kEases{{
    {Ease::Linear, "Linear", Identity},
    {Ease::InQuad, "InQuad", QuadIn},
    {Ease::OutQuad, "OutQuad", Out<QuadIn>},
    {Ease::InOutQuad, "InOutQuad", InOut<QuadIn>},
    {Ease::InCubic, "InCubic", CubicIn},
    {Ease::OutCubic, "OutCubic", Out<CubicIn>},
    {Ease::InOutCubic, "InOutCubic", InOut<CubicIn>},
    {Ease::InQuint, "InQuint", QuintIn},
    {Ease::OutQuint, "OutQuint", Out<QuintIn>},
    {Ease::InOutQuint, "InOutQuint", InOut<QuintIn>},
    {Ease::InSine, "InSine", SineIn},
    {Ease::OutSine, "OutSine", Out<SineIn>},
    {Ease::InOutSine, "InOutSine", InOut<SineIn>},
    {Ease::InExpo, "InExpo", ExpoIn},
    {Ease::OutExpo, "OutExpo", Out<ExpoIn>},
    {Ease::InOutExpo, "InOutExpo", InOut<ExpoIn>},
    {Ease::InBack, "InBack", BackIn},
    {Ease::OutBack, "OutBack", Out<BackIn>},
    {Ease::InOutBack, "InOutBack", InOut<BackIn>},
    {Ease::OutElastic, "OutElastic", ElasticOut},
    {Ease::OutBounce, "OutBounce", BounceOut},
}};

constexpr bool EntriesFollowTheEnum() {
    for (size_t i = 0; i < kEases.size(); ++i) {
        if (static_cast<size_t>(kEases[i].ease) != i) {
            return false;
        }
    }
    return true;
}
// Entries out of step with the enum stop the build, since a lookup would otherwise return another
// curve.
static_assert(EntriesFollowTheEnum());

// A value beyond the table gets the default ease's entry, so the index stays in range.
const EaseEntry& EntryOf(Ease ease) {
    const auto index = static_cast<size_t>(ease);
    return index < kEases.size() ? kEases[index] : kEases[static_cast<size_t>(kDefaultEase)];
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // The casts matter: std::tolower is undefined for negative values other than EOF, which a
    // plain char can hold.
    for (size_t i = 0; i < a.size(); ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        if (std::tolower(ca) != std::tolower(cb)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The ends are exact for all curves, whatever their rounding. In between, the result is not
// clamped, and OutElastic goes above 1.
float EaseValue(const Ease ease, const float t) {
    if (t <= 0.0f) {
        return 0.0f;
    }
    if (t >= 1.0f) {
        return 1.0f;
    }
    return EntryOf(ease).curve(t);
}

// The whole name must match, without regard to case: "outquad" finds OutQuad. Unknown or empty
// names give nothing.
std::optional<Ease> EaseFromName(const std::string_view name) {
    for (const EaseEntry& entry : kEases) {
        if (SameName(entry.name, name)) {
            return entry.ease;
        }
    }
    return std::nullopt;
}

std::string_view EaseName(const Ease ease) {
    return EntryOf(ease).name;
}

}  // namespace cc
