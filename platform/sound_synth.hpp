#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/audio.hpp"

namespace cc {

constexpr int kEffectSampleRate = 44100;
constexpr float kEffectPeakLimit = 0.98f;

// Effects and voices built from tones: sine, triangle, square, saw, noise or a voice with
// formants, each with its envelope, pitch curve, FM, vibrato, tremolo and filters.
namespace synth {

enum class Wave { Sine, Triangle, Square, Saw, Noise, Voice };

// (seconds from the tone's start, value); held flat before the first and after the last point.
using Curve = std::vector<std::pair<double, double>>;

struct Tone {
    Wave wave = Wave::Sine;
    double start = 0.0;
    double length = 0.1;
    Curve pitch = {{0.0, 440.0}};
    double gain = 1.0;
    double attack = 0.005;
    double decay = 0.0;  // time constant of the fall from full level to `sustain`; 0 holds
    double sustain = 0.0;
    double release = 0.02;  // fade to silence over the tone's last seconds
    double fmRatio = 0.0;
    double fmIndex = 0.0;
    double fmDecay = 0.0;
    double vibratoRate = 0.0;
    double vibratoCents = 0.0;
    double tremoloRate = 0.0;
    double tremoloDepth = 0.0;
    double pulseWidth = 0.5;
    Curve lowpass;
    Curve highpass;
    Curve bandpass;
    double bandQ = 1.5;
    Curve vowel;  // Voice only: 0 "i", 1 "e", 2 "a", 3 "o", 4 "u", in between blends
    double formantShift = 1.0;
    double breath = 0.0;
    uint32_t seed = 1;
};

// One effect: its tones mixed over `length` seconds and brought to `peak` of full scale, never
// above kEffectPeakLimit. `loop` marks a sound made to be played looping: its ends join.
struct EffectRecipe {
    std::string_view name;
    std::string_view role;
    double length = 0.0;
    bool loop = false;
    float peak = 0.85f;
    std::vector<Tone> tones;
};

double Hz(double midiNote);

// The building blocks recipes are written with.
Tone Chime(double start, double note, double length, double gain = 1.0);
Tone Bell(double start, double frequency, double length, double gain = 1.0);
Tone Pluck(double start, double note, double length, double gain = 1.0);
Tone Brass(double start, double note, double length, double gain = 1.0);
Tone Whoosh(double start, double length, Curve band, double gain = 1.0, uint32_t seed = 7);
Tone Slide(Wave wave, double start, double length, Curve pitch, double gain = 1.0);
Tone Thump(double start, double frequency, double length, double gain = 1.0);
Tone Click(double start, double gain = 1.0, double highpass = 2500.0, uint32_t seed = 3);
// A voiced syllable: pitch and vowel curves over a glottal buzz shaped by formants.
Tone Voice(double start, double length, Curve pitch, Curve vowel, double formantShift,
           double gain = 1.0);
std::vector<Tone> Arpeggio(double start, double every, std::initializer_list<double> notes,
                           double length, double gain);
std::vector<Tone> Join(std::initializer_list<std::vector<Tone>> groups);
Tone WithVibrato(Tone tone, double rate, double cents);

// The recipe's length in whole samples.
double LengthOf(const EffectRecipe& recipe);
// Mono at kEffectSampleRate.
ClipData Synthesise(const EffectRecipe& recipe);

}  // namespace synth

}  // namespace cc
