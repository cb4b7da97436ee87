/*
 * Synthesises the effects in code and serves them, with the music, as clips. An effect is a recipe
 * of Tone values: a ToneVoice runs each through oscillator, filters and envelope, and Synthesise
 * sums them and scales the result to 16-bit mono. Music is read from score files, rendered by
 * MusicCache and kept as WAV files. SoundLibrary puts both behind paths such as "sounds/button".
 * Its Prepare renders music ahead on worker threads, and the `preparing_` table, guarded by
 * `mutex_`, lets a caller take over a queued loop or wait for a running one.
 */
#include "media/sound_synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <numbers>
#include <utility>

#include "platform/log.hpp"

namespace cc {

namespace {

constexpr double kRate = kEffectSampleRate;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Filter curves move slowly next to the sample rate, so the sines, cosines and logarithms behind
// the coefficients are worked out once in 16 samples.
constexpr int kFilterStep = 16;  // samples between filter coefficient updates

enum class Wave { Sine, Triangle, Square, Saw, Noise, Voice };

// (seconds from the tone's start, value); held flat before the first and after the last point.
using Curve = std::vector<std::pair<double, double>>;

// One voice of an effect. `start` counts from the start of the effect, while the times inside the
// curves count from the start of the tone.
struct Tone {
    Wave wave = Wave::Sine;
    double start = 0.0;
    double length = 0.1;
    // Needs at least one point and positive frequencies, because ValueAt reads the first point
    // unasked and interpolates pitch through logarithms.
    Curve pitch = {{0.0, 440.0}};
    double gain = 1.0;
    double attack = 0.005;
    double decay = 0.0;  // time constant of the fall from full level to `sustain`; 0 holds
    double sustain = 0.0;
    double release = 0.02;  // fade to silence over the tone's last seconds
    // The three fm fields act on Sine alone: a modulator at `fmRatio` times the pitch bends the
    // phase by up to `fmIndex` radians, fading with time constant `fmDecay`, or staying constant
    // when that is 0.
    double fmRatio = 0.0;
    double fmIndex = 0.0;
    double fmDecay = 0.0;
    double vibratoRate = 0.0;
    double vibratoCents = 0.0;
    double tremoloRate = 0.0;
    double tremoloDepth = 0.0;
    double pulseWidth = 0.5;
    // An empty filter curve means the filter is bypassed; otherwise the values are cutoff or
    // centre frequencies in hertz.
    Curve lowpass;
    Curve highpass;
    Curve bandpass;
    double bandQ = 1.5;
    Curve vowel;  // Voice only: 0 "i", 1 "e", 2 "a", 3 "o", 4 "u", in between blends
    double formantShift = 1.0;
    double breath = 0.0;
    // The same seed gives the same noise, so an effect renders identically each time.
    uint32_t seed = 1;
};

struct EffectRecipe {
    std::string_view name;
    std::string_view role;
    double length = 0.0;
    bool loop = false;
    // Level the loudest sample is scaled to, as a share of full scale; Synthesise also caps it at
    // kEffectPeakLimit.
    float peak = 0.85f;
    std::vector<Tone> tones;
};

// Reads a curve at time t. Points must be in time order and the curve must not be empty. Two
// points at the same time act as a jump, because the strict comparison below skips the pair and
// never divides by their zero distance.
double ValueAt(const Curve& curve, double t, bool logarithmic) {
    if (t <= curve.front().first) {
        return curve.front().second;
    }
    for (size_t i = 1; i < curve.size(); ++i) {
        const auto& [t1, v1] = curve[i];
        if (t < t1) {
            const auto& [t0, v0] = curve[i - 1];
            const double mix = (t - t0) / (t1 - t0);
            // Logarithmic mixing gives equal ratios in equal times, which is how pitch is heard:
            // halfway from 200 to 800 is 400, not 500. It needs values above zero.
            if (logarithmic) {
                return std::exp(std::log(v0) + (std::log(v1) - std::log(v0)) * mix);
            }
            return v0 + (v1 - v0) * mix;
        }
    }
    return curve.back().second;
}

// A second-order filter whose settings can change while it runs. Set replaces the coefficients but
// leaves the stored state alone, so a sweep carries on from the previous samples instead of
// restarting.
class Biquad {
public:
    enum class Kind { Lowpass, Highpass, Bandpass };

    void Set(Kind kind, double frequency, double q) {
        // Keeps the frequency above zero and below half the sample rate, where these formulas stop
        // giving a usable filter.
        const double f = std::clamp(frequency, 20.0, kRate * 0.45);
        const double w = kTwoPi * f / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double cosw = std::cos(w);
        const double a0 = 1.0 + alpha;
        double b0 = 0.0;
        double b1 = 0.0;
        double b2 = 0.0;
        switch (kind) {
            case Kind::Lowpass:
                b0 = (1.0 - cosw) / 2.0;
                b1 = 1.0 - cosw;
                b2 = b0;
                break;
            case Kind::Highpass:
                b0 = (1.0 + cosw) / 2.0;
                b1 = -(1.0 + cosw);
                b2 = b0;
                break;
            // b1 stays 0, and this form has a gain of 1 at the centre frequency whatever the q, so
            // a narrower band gets thinner but its centre no louder.
            case Kind::Bandpass:
                b0 = alpha;
                b2 = -alpha;
                break;
        }
        // Dividing through by a0 here spares Process that division on each sample.
        b0_ = b0 / a0;
        b1_ = b1 / a0;
        b2_ = b2 / a0;
        a1_ = -2.0 * cosw / a0;
        a2_ = (1.0 - alpha) / a0;
    }

    // Transposed direct form II. The order matters: z1_ must take the old z2_ before z2_ is
    // overwritten.
    double Process(double x) {
        const double y = b0_ * x + z1_;
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    // These defaults pass the input through unchanged until Set is called.
    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double z1_ = 0.0, z2_ = 0.0;
};

// A xorshift generator. Its state must not be zero, since shifts and xors of zero stay zero, so a
// seed of 0 is replaced by a constant.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed == 0 ? 0x9e3779b9u : seed) {}
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The state lies between 1 and 2^32 - 1, so the result stays strictly between -1 and 1.
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_;
};

// Correction that rounds off the jump of a saw or square wave over one sample on each side of the
// wrap, which reduces aliasing. At phase 0 it is -1 and just before phase 1 it nears 1, so a saw,
// which subtracts it, passes through 0 at the jump instead of leaping from 1 to -1.
double PolyBlep(double phase, double step) {
    if (phase < step) {
        const double x = phase / step;
        return x + x - x * x - 1.0;
    }
    if (phase > 1.0 - step) {
        const double x = (phase - 1.0) / step;
        return x * x + x + x + 1.0;
    }
    return 0.0;
}

struct Formants {
    std::array<double, 3> frequency;
};

// A grown-up's vowel formants; small creatures get them shifted up.
Formants VowelFormants(double vowel) {
    static constexpr std::array<std::array<double, 3>, 5> kVowels = {{
        {270.0, 2290.0, 3010.0},
        {530.0, 1840.0, 2480.0},
        {730.0, 1090.0, 2440.0},
        {570.0, 840.0, 2410.0},
        {300.0, 870.0, 2240.0},
    }};
    const double v = std::clamp(vowel, 0.0, 4.0);
    // Capped at 3 so that row low + 1 exists. A vowel of 4.0 gives low 3 and mix 1, which is
    // exactly the last row; 2.5 gives a first formant of 650, midway between 730 and 570.
    const auto low = static_cast<size_t>(std::min(3.0, std::floor(v)));
    const double mix = v - static_cast<double>(low);
    Formants f{};
    for (size_t i = 0; i < 3; ++i) {
        f.frequency[i] = kVowels[low][i] + (kVowels[low + 1][i] - kVowels[low][i]) * mix;
    }
    return f;
}

// Level of the tone at time t: a linear attack, then an exponential fall towards `sustain` when
// `decay` is set, or a steady 1 when it is 0.
double Envelope(const Tone& tone, double t) {
    double level = 1.0;
    if (t < tone.attack) {
        level = t / tone.attack;
    } else if (tone.decay > 0.0) {
        // With Brass's sustain of 0.7 and decay of 0.25, the level 0.25 s after the attack is 0.7
        // + 0.3 * 0.37, about 0.81.
        level = tone.sustain + (1.0 - tone.sustain) * std::exp(-(t - tone.attack) / tone.decay);
    }
    // The release multiplies whatever level the earlier stages gave, so the fade starts without a
    // jump and reaches zero at the tone's end even if the attack or decay is still under way.
    const double left = tone.length - t;
    if (left < tone.release) {
        level *= std::max(0.0, left / tone.release);
    }
    return level;
}

// Plays one Tone. Phases, filters and noise all advance with each call, so Sample must be called
// with indices 0, 1, 2 and so on, and a new ToneVoice is needed to play the tone again.
class ToneVoice {
public:
    explicit ToneVoice(const Tone& tone) : tone_(tone), noise_(tone.seed) {}

    double Sample(size_t index) {
        const double t = static_cast<double>(index) / kRate;
        // Index 0 passes this test, so the coefficients are set before the first sample is
        // filtered.
        if (index % kFilterStep == 0) {
            UpdateFilters(t);
        }
        double frequency = ValueAt(tone_.pitch, t, true);
        if (tone_.vibratoCents > 0.0) {
            // Cents are hundredths of a semitone, 1200 to the octave. A depth of 25 swings the
            // frequency by a factor of about 1.0145 up and down, the same ratio both ways.
            frequency *=
                std::exp2(tone_.vibratoCents * std::sin(kTwoPi * tone_.vibratoRate * t) / 1200.0);
        }
        // Stays under half a cycle per sample, the highest frequency that can be represented. It
        // also keeps the two correction windows of PolyBlep from overlapping.
        const double step = std::min(frequency / kRate, 0.49);
        double value = Oscillate(t, step);
        // The phase is summed step by step rather than computed from time times frequency, so a
        // gliding or wobbling pitch never makes the wave jump. Wrapping keeps it from 0 up to 1,
        // as Oscillate and PolyBlep expect.
        phase_ += step;
        phase_ -= std::floor(phase_);
        modPhase_ += step * tone_.fmRatio;
        modPhase_ -= std::floor(modPhase_);
        if (!tone_.highpass.empty()) {
            value = highpass_.Process(value);
        }
        if (!tone_.lowpass.empty()) {
            value = lowpass_.Process(value);
        }
        if (!tone_.bandpass.empty()) {
            value = bandpass_.Process(value);
        }
        // The envelope is applied after the filters, so a filter that is still ringing is faded
        // out with the rest of the tone.
        double amplitude = tone_.gain * Envelope(tone_, t);
        if (tone_.tremoloDepth > 0.0) {
            // The factor moves between 1 and 1 - tremoloDepth, so tremolo only lowers the level: a
            // depth of 0.5 swings it between 1 and 0.5.
            amplitude *=
                1.0 - tone_.tremoloDepth * 0.5 * (1.0 + std::sin(kTwoPi * tone_.tremoloRate * t));
        }
        return value * amplitude;
    }

private:
    double Oscillate(double t, double step) {
        switch (tone_.wave) {
            case Wave::Sine: {
                double index = tone_.fmIndex;
                if (tone_.fmDecay > 0.0) {
                    index *= std::exp(-t / tone_.fmDecay);
                }
                // With an index of 0 this is a plain sine; a larger index adds overtones.
                return std::sin(kTwoPi * phase_ + index * std::sin(kTwoPi * modPhase_));
            }
            case Wave::Triangle:
                // Runs from -1 at phase 0 to 1 at phase 0.5 and back. It has no jump, so it needs
                // no PolyBlep.
                return 1.0 - 4.0 * std::abs(phase_ - 0.5);
            case Wave::Square: {
                const double width = tone_.pulseWidth;
                // A second phase that wraps to 0 just as phase_ reaches `width`. It lets PolyBlep
                // treat the falling edge like a wrap, with the opposite sign to the rising edge at
                // phase 0.
                double shifted = phase_ + 1.0 - width;
                shifted -= std::floor(shifted);
                return (phase_ < width ? 1.0 : -1.0) + PolyBlep(phase_, step) -
                       PolyBlep(shifted, step);
            }
            case Wave::Saw:
                return 2.0 * phase_ - 1.0 - PolyBlep(phase_, step);
            case Wave::Noise:
                return noise_.Next();
            case Wave::Voice: {
                // The source is a saw plus a little noise for breath. It feeds three band-pass
                // filters side by side, and their sum, weaker towards the top, gives the vowel.
                const double source =
                    2.0 * phase_ - 1.0 - PolyBlep(phase_, step) + tone_.breath * noise_.Next();
                return formant_[0].Process(source) + 0.6 * formant_[1].Process(source) +
                       0.3 * formant_[2].Process(source);
            }
        }
        return 0.0;
    }

    // Moves the filters in use to their settings at time t. Filters with an empty curve are left
    // alone, as Sample does not run them.
    void UpdateFilters(double t) {
        if (!tone_.lowpass.empty()) {
            lowpass_.Set(Biquad::Kind::Lowpass, ValueAt(tone_.lowpass, t, true), 0.707);
        }
        if (!tone_.highpass.empty()) {
            highpass_.Set(Biquad::Kind::Highpass, ValueAt(tone_.highpass, t, true), 0.707);
        }
        if (!tone_.bandpass.empty()) {
            bandpass_.Set(Biquad::Kind::Bandpass, ValueAt(tone_.bandpass, t, true), tone_.bandQ);
        }
        if (tone_.wave == Wave::Voice) {
            // The vowel is a position in a table and may be 0, so it is blended linearly; a
            // logarithm would fail there. With no curve the vowel is 2.
            const double vowel = tone_.vowel.empty() ? 2.0 : ValueAt(tone_.vowel, t, false);
            const Formants formants = VowelFormants(vowel);
            static constexpr std::array<double, 3> kQ = {6.0, 10.0, 14.0};
            for (size_t i = 0; i < 3; ++i) {
                formant_[i].Set(Biquad::Kind::Bandpass, formants.frequency[i] * tone_.formantShift,
                                kQ[i]);
            }
        }
    }

    // A reference, not a copy: the Tone must outlive the voice.
    const Tone& tone_;
    Noise noise_;
    double phase_ = 0.0;
    double modPhase_ = 0.0;
    Biquad lowpass_;
    Biquad highpass_;
    Biquad bandpass_;
    // One filter per formant, since each needs its own state.
    std::array<Biquad, 3> formant_;
};

// Equal temperament around note 69 at 440 Hz: 57 gives 220 and 81 gives 880. Fractions are
// allowed, and some recipes use them to sag slightly out of tune.
double Hz(double midiNote) {
    return 440.0 * std::exp2((midiNote - 69.0) / 12.0);
}

// The building blocks the recipes are written with.

Tone Chime(double start, double note, double length, double gain = 1.0) {
    Tone tone;
    tone.start = start;
    tone.length = length;
    tone.pitch = {{0.0, Hz(note)}};
    tone.gain = gain;
    tone.attack = 0.002;
    tone.decay = length * 0.35;
    // Capping the release at a share of the length keeps short notes from being all fade: 0.2 s
    // gets the full 0.06 s, 0.1 s gets 0.04 s.
    tone.release = std::min(0.06, length * 0.4);
    // The modulator is an octave above the note and dies away within a fraction of a second, so
    // the strike is bright and the rest nearly a pure sine.
    tone.fmRatio = 2.0;
    tone.fmIndex = 1.4;
    tone.fmDecay = 0.08;
    return tone;
}

// Takes hertz where Chime takes a note number; the 69.0 passed on is a filler that the next line
// overwrites.
Tone Bell(double start, double frequency, double length, double gain = 1.0) {
    Tone tone = Chime(start, 69.0, length, gain);
    tone.pitch = {{0.0, frequency}};
    // A ratio that is not a whole number puts the overtones off the harmonic series, which gives
    // the metallic sound.
    tone.fmRatio = 3.51;
    tone.fmIndex = 3.0;
    tone.fmDecay = length * 0.5;
    return tone;
}

// A triangle wave with no sustain, so it starts to die away as soon as the short attack is over.
Tone Pluck(double start, double note, double length, double gain = 1.0) {
    Tone tone;
    tone.wave = Wave::Triangle;
    tone.start = start;
    tone.length = length;
    tone.pitch = {{0.0, Hz(note)}};
    tone.gain = gain;
    tone.attack = 0.003;
    tone.decay = length * 0.3;
    tone.release = std::min(0.05, length * 0.4);
    return tone;
}

Tone Brass(double start, double note, double length, double gain = 1.0) {
    Tone tone;
    tone.wave = Wave::Saw;
    tone.start = start;
    tone.length = length;
    // Each note starts 1.5 percent flat and slides up to pitch in 40 ms, while the low-pass below
    // opens and then half closes, like a player's attack.
    tone.pitch = {{0.0, Hz(note) * 0.985}, {0.04, Hz(note)}};
    tone.gain = gain;
    tone.attack = 0.025;
    tone.decay = 0.25;
    tone.sustain = 0.7;
    tone.release = std::min(0.1, length * 0.4);
    tone.lowpass = {{0.0, 500.0}, {0.05, 3200.0}, {0.35, 1800.0}};
    tone.vibratoRate = 5.5;
    // Vibrato is kept for held notes; in a short one it would not complete enough cycles to be
    // heard as such.
    tone.vibratoCents = length > 0.5 ? 14.0 : 0.0;
    return tone;
}

// Noise that swells for 40 percent of its length and fades for 55 percent. An empty `band` leaves
// the noise unfiltered, so the caller can shape it with another filter.
Tone Whoosh(double start, double length, Curve band, double gain = 1.0, uint32_t seed = 7) {
    Tone tone;
    tone.wave = Wave::Noise;
    tone.start = start;
    tone.length = length;
    tone.gain = gain;
    tone.attack = length * 0.4;
    tone.release = length * 0.55;
    tone.bandpass = std::move(band);
    tone.bandQ = 1.2;
    tone.seed = seed;
    return tone;
}

// A bare glide in any wave. It has no decay, so it holds full level up to the release; callers
// that want a blip set `decay` afterwards.
Tone Slide(Wave wave, double start, double length, Curve pitch, double gain = 1.0) {
    Tone tone;
    tone.wave = wave;
    tone.start = start;
    tone.length = length;
    tone.pitch = std::move(pitch);
    tone.gain = gain;
    tone.attack = 0.004;
    tone.release = std::min(0.06, length * 0.4);
    return tone;
}

// A sine that drops an octave in its first 20 ms, which gives a drum-like knock before it settles
// on `frequency`.
Tone Thump(double start, double frequency, double length, double gain = 1.0) {
    Tone tone;
    tone.start = start;
    tone.length = length;
    tone.pitch = {{0.0, frequency * 2.0}, {0.02, frequency}};
    tone.gain = gain;
    tone.attack = 0.001;
    tone.decay = length * 0.3;
    tone.release = length * 0.3;
    return tone;
}

// A 12 ms burst of noise with the lows removed; the 2 ms decay leaves little beyond the first
// instant.
Tone Click(double start, double gain = 1.0, double highpass = 2500.0, uint32_t seed = 3) {
    Tone tone;
    tone.wave = Wave::Noise;
    tone.start = start;
    tone.length = 0.012;
    tone.gain = gain;
    tone.attack = 0.0005;
    tone.decay = 0.002;
    tone.release = 0.004;
    tone.highpass = {{0.0, highpass}};
    tone.seed = seed;
    return tone;
}

// A voiced syllable: pitch and vowel curves over a glottal buzz shaped by formants.
Tone Voice(double start, double length, Curve pitch, Curve vowel, double formantShift,
           double gain = 1.0) {
    Tone tone;
    tone.wave = Wave::Voice;
    tone.start = start;
    tone.length = length;
    tone.pitch = std::move(pitch);
    tone.vowel = std::move(vowel);
    tone.formantShift = formantShift;
    tone.gain = gain;
    // The fixed limits serve long syllables and the shares short ones: a 0.13 s syllable gets an
    // attack of 0.026 s instead of 0.04 s.
    tone.attack = std::min(0.04, length * 0.2);
    tone.release = std::min(0.12, length * 0.35);
    tone.vibratoRate = 6.0;
    tone.vibratoCents = 25.0;
    tone.breath = 0.12;
    return tone;
}

// A Voice whose low-pass opens over the first 15 percent and then slowly closes, as a mouth does.
// Gain is left at Voice's default of 1.
Tone Meow(double start, double length, Curve pitch, Curve vowel, double formantShift = 1.55) {
    Tone tone = Voice(start, length, std::move(pitch), std::move(vowel), formantShift);
    tone.lowpass = {{0.0, 900.0}, {length * 0.15, 7000.0}, {length, 3500.0}};
    return tone;
}

// Layers a thump, a noise tap and a faint pluck for each step, with odd steps lower and softer.
// Footsteps(0.25, 4) has its last step at 0.75 s, over by 0.84 s, so it repeats evenly in a 1 s
// loop.
std::vector<Tone> Footsteps(double every, int count) {
    std::vector<Tone> tones;
    for (int i = 0; i < count; ++i) {
        const double at = every * i;
        const double gain = i % 2 == 0 ? 1.0 : 0.8;
        tones.push_back(Thump(at, i % 2 == 0 ? 150.0 : 130.0, 0.09, gain));
        // A different seed per step keeps the taps from being exact copies. The swell that Whoosh
        // sets is replaced below by a 2 ms attack, because a step must start sharply.
        Tone tap = Whoosh(at, 0.035, {{0.0, 1500.0}}, 0.5 * gain, 11 + static_cast<uint32_t>(i));
        tap.attack = 0.002;
        tap.release = 0.025;
        tones.push_back(tap);
        tones.push_back(Pluck(at, i % 2 == 0 ? 84.0 : 81.0, 0.06, 0.12));
    }
    return tones;
}

// Starts one Chime per note, `every` seconds apart. With `length` longer than `every` the notes
// ring over each other.
std::vector<Tone> Arpeggio(double start, double every, std::initializer_list<double> notes,
                           double length, double gain) {
    std::vector<Tone> tones;
    double at = start;
    for (const double note : notes) {
        tones.push_back(Chime(at, note, length, gain));
        at += every;
    }
    return tones;
}

// Gathers groups into one list. The order within it has no bearing on timing, which comes from
// each tone's own `start`.
std::vector<Tone> Join(std::initializer_list<std::vector<Tone>> groups) {
    std::vector<Tone> all;
    for (const auto& group : groups) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

// Works on its own copy, so the caller's tone is unchanged. It replaces a vibrato already set by
// Voice or Brass rather than adding to it.
Tone WithVibrato(Tone tone, double rate, double cents) {
    tone.vibratoRate = rate;
    tone.vibratoCents = cents;
    return tone;
}

// Three rising plucks with a slide and a whoosh under the last. The whoosh ends at 0.8 s, the
// length given in the recipe table; anything later would be cut off.
std::vector<Tone> WalkOff() {
    return {Pluck(0.00, 72, 0.18), Pluck(0.11, 76, 0.18), Pluck(0.22, 79, 0.45),
            Slide(Wave::Triangle, 0.28, 0.45, {{0.0, 330.0}, {0.45, 660.0}}, 0.35),
            Whoosh(0.3, 0.5, {{0.0, 600.0}, {0.5, 2400.0}}, 0.3)};
}

std::vector<Tone> Dash() {
    return {Whoosh(0.0, 0.6, {{0.0, 400.0}, {0.3, 3500.0}, {0.6, 1500.0}}, 1.0),
            Slide(Wave::Sine, 0.0, 0.35, {{0.0, 300.0}, {0.35, 1500.0}}, 0.45)};
}

// The pitch leaps from 250 to 700 Hz in 0.12 s and sinks a little; the fast wobble makes it sound
// like a spring.
std::vector<Tone> Hop() {
    Tone boing = Slide(Wave::Sine, 0.0, 0.35, {{0.0, 250.0}, {0.12, 700.0}, {0.35, 640.0}});
    boing.decay = 0.12;
    boing.release = 0.1;
    return {WithVibrato(boing, 18.0, 40.0)};
}

std::vector<Tone> UnlockFanfare() {
    std::vector<Tone> tones = {
        Brass(0.00, 67, 0.14),       Brass(0.15, 72, 0.14),      Brass(0.30, 76, 0.14),
        Brass(0.45, 79, 0.32),       Brass(0.80, 76, 0.14),      Brass(0.95, 79, 1.40, 1.1),
        Brass(0.95, 60, 1.40, 0.45), Brass(0.95, 64, 1.40, 0.4), Brass(0.95, 67, 1.40, 0.4),
    };
    // The empty band turns off the band-pass, so the cymbal is noise above 5 kHz. The overrides
    // swap Whoosh's swell for a sudden hit that dies away.
    Tone cymbal = Whoosh(0.95, 1.2, {}, 0.35, 21);
    cymbal.attack = 0.003;
    cymbal.decay = 0.3;
    cymbal.release = 0.5;
    cymbal.highpass = {{0.0, 5000.0}};
    tones.push_back(cymbal);
    return Join({tones, Arpeggio(0.97, 0.09, {96, 100, 103, 108}, 0.6, 0.25)});
}

std::vector<Tone> Button() {
    Tone blip = Slide(Wave::Sine, 0.0, 0.12, {{0.0, 600.0}, {0.03, 1100.0}});
    blip.decay = 0.035;
    blip.release = 0.04;
    return {blip, Click(0.0, 0.25)};
}

// Eight chimes of 0.2 s fill the 1.6 s loop exactly, so no note is cut at the seam. Shakers fall
// between the chimes and thumps on every second one.
std::vector<Tone> Celebration() {
    std::vector<Tone> tones = Arpeggio(0.0, 0.2, {84, 88, 91, 96, 91, 88, 86, 91}, 0.2, 0.8);
    for (int i = 0; i < 8; ++i) {
        Tone shaker =
            Whoosh(0.2 * i + 0.1, 0.06, {{0.0, 8000.0}}, 0.25, 31 + static_cast<uint32_t>(i));
        shaker.attack = 0.01;
        shaker.release = 0.04;
        tones.push_back(shaker);
        if (i % 2 == 0) {
            tones.push_back(Thump(0.2 * i, 90.0, 0.16, 0.7));
        }
    }
    return tones;
}

// Three syllables with different vowels. The soft sine under the last one follows its pitch curve
// an octave up: 1000, 1450 and 1250 become 2000, 2900 and 2500.
std::vector<Tone> ZiDaVoice() {
    return {Voice(0.0, 0.13, {{0.0, 900.0}, {0.13, 1200.0}}, {{0.0, 1.0}}, 1.8, 2.5),
            Voice(0.15, 0.15, {{0.0, 1150.0}, {0.15, 820.0}}, {{0.0, 3.0}}, 1.8),
            Voice(0.32, 0.23, {{0.0, 1000.0}, {0.1, 1450.0}, {0.23, 1250.0}},
                  {{0.0, 2.0}, {0.23, 0.0}}, 1.8),
            Slide(Wave::Sine, 0.32, 0.23, {{0.0, 2000.0}, {0.1, 2900.0}, {0.23, 2500.0}}, 0.12)};
}

// The vowel curve runs from closed through bright to open and back to closed, spelling out the
// meow while the pitch rises and falls.
std::vector<Tone> CatVoice() {
    return {Meow(0.0, 0.6, {{0.0, 520.0}, {0.12, 780.0}, {0.3, 720.0}, {0.6, 480.0}},
                 {{0.0, 4.0}, {0.08, 0.2}, {0.25, 2.0}, {0.45, 3.0}, {0.6, 4.0}})};
}

std::vector<Tone> StageChosen() {
    return {Chime(0.0, 79, 0.2), Chime(0.1, 84, 0.5), Pluck(0.1, 72, 0.5, 0.4)};
}

std::vector<Tone> CatRelease() {
    Tone pop = Slide(Wave::Sine, 0.0, 0.15, {{0.0, 350.0}, {0.05, 1000.0}});
    pop.decay = 0.03;
    pop.release = 0.05;
    return {pop};
}

// Two square buzzes, about 220 Hz and then 175 Hz, the second sagging and growing duller as its
// low-pass closes.
std::vector<Tone> Wrong() {
    Tone first = Slide(Wave::Square, 0.0, 0.2, {{0.0, Hz(57)}});
    first.lowpass = {{0.0, 2200.0}};
    Tone second = Slide(Wave::Square, 0.22, 0.53, {{0.0, Hz(53)}, {0.53, Hz(52.6)}});
    second.lowpass = {{0.0, 2200.0}, {0.5, 700.0}};
    second.release = 0.15;
    return {first, WithVibrato(second, 8.0, 30.0), Thump(0.22, 90.0, 0.2, 0.6)};
}

std::vector<Tone> SadTrombone() {
    std::vector<Tone> tones;
    const std::array<double, 4> notes = {55, 54, 53, 52};
    for (size_t i = 0; i < notes.size(); ++i) {
        const bool last = i + 1 == notes.size();
        // Notes start 0.42 s apart and last 0.38 s, leaving a short gap between them. The last
        // begins at 1.26 s and ends at 2.21 s, inside the recipe's 2.3 s.
        Tone tone = Brass(0.42 * static_cast<double>(i), notes[i], last ? 0.95 : 0.38);
        tone.lowpass = {{0.0, 400.0}, {0.08, 1800.0}, {0.3, 700.0}};
        if (last) {
            tone.lowpass = {{0.0, 400.0}, {0.1, 1600.0}, {0.95, 500.0}};
            // This replaces Brass's slide into the note: the pitch holds for 0.6 s, then droops by
            // 0.6 of a semitone.
            tone.pitch = {{0.0, Hz(52)}, {0.6, Hz(52)}, {0.95, Hz(51.4)}};
            tone = WithVibrato(tone, 5.0, 40.0);
        }
        tones.push_back(tone);
    }
    return tones;
}

std::vector<Tone> LevelTransition() {
    return Join({{Whoosh(0.0, 0.6, {{0.0, 500.0}, {0.6, 4000.0}}, 0.6)},
                 Arpeggio(0.25, 0.08, {84, 88, 91, 96}, 0.45, 0.7)});
}

std::vector<Tone> Notification() {
    return {Thump(0.0, 110.0, 0.15), Chime(0.03, 88, 0.3, 0.6), Chime(0.1, 93, 0.3, 0.6)};
}

// The notes zigzag upwards while the gain grows from 0.5 to 0.85, so the run ends at its
// brightest. The last chime is over at 0.665 s of the 0.7 s.
std::vector<Tone> Sparkle() {
    std::vector<Tone> tones;
    const std::array<double, 8> notes = {96, 91, 98, 93, 100, 96, 103, 108};
    for (size_t i = 0; i < notes.size(); ++i) {
        const double at = 0.055 * static_cast<double>(i);
        tones.push_back(Chime(at, notes[i], 0.28, 0.5 + 0.05 * static_cast<double>(i)));
    }
    return tones;
}

std::vector<Tone> Attention() {
    Tone first = Slide(Wave::Sine, 0.0, 0.18, {{0.0, 300.0}, {0.18, 600.0}});
    Tone second = Slide(Wave::Sine, 0.2, 0.25, {{0.0, 340.0}, {0.25, 720.0}});
    second.release = 0.1;
    return {WithVibrato(first, 20.0, 60.0), WithVibrato(second, 20.0, 60.0)};
}

std::vector<Tone> SceneWhoosh() {
    return {Whoosh(0.0, 0.8, {{0.0, 300.0}, {0.4, 2500.0}, {0.8, 500.0}}),
            Slide(Wave::Sine, 0.0, 0.8, {{0.0, 120.0}, {0.4, 220.0}, {0.8, 90.0}}, 0.25)};
}

// One whoosh rises as the other falls, overlapping from 0.4 to 0.55 s. Separate seeds keep the two
// noises unrelated where they sound together.
std::vector<Tone> SwapSwoosh() {
    return {Whoosh(0.0, 0.55, {{0.0, 600.0}, {0.55, 3000.0}}, 0.9, 51),
            Whoosh(0.4, 0.6, {{0.0, 3000.0}, {0.6, 600.0}}, 0.9, 52),
            Slide(Wave::Triangle, 0.0, 1.0, {{0.0, 500.0}, {0.5, 900.0}, {1.0, 500.0}}, 0.15)};
}

std::vector<Tone> LightSwitch() {
    return {Click(0.0, 1.0), Thump(0.0, 120.0, 0.06, 0.7), Click(0.05, 0.5, 3500.0, 5),
            Slide(Wave::Sine, 0.06, 0.19, {{0.0, 600.0}, {0.19, 200.0}}, 0.2)};
}

// A pea whistle: the pea's flutter is a fast wobble of both pitch and loudness.
std::vector<Tone> Whistle() {
    std::vector<Tone> tones;
    // A short blast and a long one; the second ends at 0.9 s, the recipe's length.
    for (const auto& [start, length] : {std::pair{0.0, 0.2}, std::pair{0.28, 0.62}}) {
        Tone pea = Slide(Wave::Sine, start, length, {{0.0, 2750.0}, {0.05, 2850.0}});
        pea.attack = 0.02;
        pea.release = 0.08;
        // Same rate as the vibrato set below, so the two stay locked: the whistle is quietest when
        // its pitch is highest.
        pea.tremoloRate = 32.0;
        pea.tremoloDepth = 0.5;
        tones.push_back(WithVibrato(pea, 32.0, 45.0));
        Tone breath = Whoosh(start, length, {{0.0, 2800.0}}, 0.25, 61);
        breath.attack = 0.02;
        breath.release = 0.08;
        breath.bandQ = 4.0;
        tones.push_back(breath);
    }
    return tones;
}

Tone WoodTick(double start, double frequency) {
    Tone tick = Thump(start, frequency, 0.05);
    // Removes the octave drop that Thump adds, leaving a dry tick at one pitch.
    tick.pitch = {{0.0, frequency}};
    tick.decay = 0.012;
    return tick;
}

// A high tick at 0 and a lower one at 0.5 s, so the 1 s loop repeats as an even tick-tock.
std::vector<Tone> ClockTick() {
    return {WoodTick(0.0, 2400.0), Click(0.0, 0.4, 3000.0), WoodTick(0.5, 1800.0),
            Click(0.5, 0.3, 3000.0, 9)};
}

// Twenty strikes between two pitches, 0.06 s apart but 0.2 s long, so up to four ring at once and
// blur into a trill. The last ends at 1.34 s of 1.4 s.
std::vector<Tone> AlarmRing() {
    std::vector<Tone> tones;
    for (int i = 0; i < 20; ++i) {
        tones.push_back(Bell(0.06 * i, i % 2 == 0 ? 2600.0 : 2950.0, 0.2, 0.6));
    }
    return tones;
}

std::vector<Tone> TimerWarning() {
    std::vector<Tone> tones;
    for (const double start : {0.0, 0.5}) {
        Tone beep = Slide(Wave::Square, start, 0.15, {{0.0, Hz(88)}}, 0.6);
        beep.lowpass = {{0.0, 3000.0}};
        tones.push_back(beep);
        // Twelve notes above the beep's 88, so it adds a soft octave.
        tones.push_back(Slide(Wave::Sine, start, 0.15, {{0.0, Hz(100)}}, 0.3));
    }
    return tones;
}

std::vector<Tone> TimeOver() {
    Tone buzz = Slide(Wave::Saw, 0.0, 0.7, {{0.0, 160.0}});
    buzz.lowpass = {{0.0, 2000.0}};
    // Copied before the tremolo is set, so only the first buzz pulses. At 160 and 163 Hz the pair
    // also beats three times a second.
    Tone beating = buzz;
    beating.pitch = {{0.0, 163.0}};
    buzz.tremoloRate = 12.0;
    buzz.tremoloDepth = 0.4;
    return {buzz, beating, Slide(Wave::Sine, 0.65, 0.55, {{0.0, 800.0}, {0.55, 200.0}}, 0.6)};
}

// Three quick notes lead up to a chord at 0.36 s, with a fainter run on top. The chord's plucks
// last until 1.56 s of the 1.6 s.
std::vector<Tone> TutorialComplete() {
    return Join({Arpeggio(0.0, 0.12, {84, 88, 91}, 0.3, 0.8),
                 {Chime(0.36, 96, 1.0), Pluck(0.36, 72, 1.2, 0.35), Pluck(0.36, 76, 1.2, 0.3),
                  Pluck(0.36, 79, 1.2, 0.3)},
                 Arpeggio(0.5, 0.06, {100, 103, 108}, 0.4, 0.25)});
}

std::vector<Tone> MeowKitten() {
    return {Meow(0.0, 0.35, {{0.0, 800.0}, {0.08, 1100.0}, {0.35, 850.0}},
                 {{0.0, 4.0}, {0.05, 0.0}, {0.18, 2.0}, {0.35, 4.0}}, 1.8)};
}

std::vector<Tone> MeowLong() {
    const Tone meow = Meow(0.0, 1.0, {{0.0, 500.0}, {0.2, 700.0}, {0.55, 650.0}, {1.0, 420.0}},
                           {{0.0, 4.0}, {0.1, 0.5}, {0.35, 2.0}, {0.75, 3.0}, {1.0, 4.0}});
    return {WithVibrato(meow, 5.5, 30.0)};
}

// "Mrrp?": a rolled, buzzing start that rises into a question.
std::vector<Tone> MeowQuestion() {
    Tone trill = Meow(0.0, 0.17, {{0.0, 430.0}, {0.17, 480.0}}, {{0.0, 4.0}});
    trill.tremoloRate = 28.0;
    trill.tremoloDepth = 0.7;
    // Starts at 0.13 s, while the trill is fading, and at the 480 Hz the trill is heading for, so
    // the two sound like one cry.
    return {trill, Meow(0.13, 0.37, {{0.0, 480.0}, {0.37, 820.0}}, {{0.0, 1.0}, {0.37, 0.0}})};
}

std::vector<Tone> MeowHappy() {
    return {Meow(0.0, 0.3, {{0.0, 600.0}, {0.08, 820.0}, {0.3, 640.0}},
                 {{0.0, 4.0}, {0.06, 0.5}, {0.18, 2.0}, {0.3, 3.5}}, 1.65),
            Meow(0.35, 0.35, {{0.0, 680.0}, {0.1, 950.0}, {0.35, 700.0}},
                 {{0.0, 4.0}, {0.06, 0.5}, {0.2, 2.0}, {0.35, 3.5}}, 1.65)};
}

// A purr is breath through a low filter, gated at the rate of the cat's vocal folds.
std::vector<Tone> Purr() {
    // The tremolo makes 26 whole cycles in the 1 s loop, and attack and release bring both ends to
    // silence, so the repeat does not click.
    Tone tone;
    tone.wave = Wave::Noise;
    tone.length = 1.0;
    tone.attack = 0.15;
    tone.release = 0.2;
    tone.lowpass = {{0.0, 320.0}};
    tone.tremoloRate = 26.0;
    tone.tremoloDepth = 0.85;
    tone.seed = 41;
    return {tone};
}

// The second syllable starts as the first ends, and the quiet sine follows it an octave higher, as
// in ZiDaVoice.
std::vector<Tone> ZiDaHappy() {
    return {Voice(0.0, 0.22, {{0.0, 850.0}, {0.22, 1050.0}}, {{0.0, 4.0}, {0.22, 2.0}}, 1.8),
            Voice(0.22, 0.38, {{0.0, 1100.0}, {0.12, 1550.0}, {0.38, 1400.0}},
                  {{0.0, 2.0}, {0.15, 0.0}}, 1.8),
            Slide(Wave::Sine, 0.22, 0.38, {{0.0, 2200.0}, {0.12, 3100.0}, {0.38, 2800.0}}, 0.1)};
}

// name, role, seconds, made to loop, peak, tones
const std::vector<EffectRecipe>& Recipes() {
    // Built once on first use and not changed afterwards, so the pointers FindRecipe returns stay
    // valid. Lengths here are what is rendered: a tone running past its recipe's length is cut
    // short.
    static const std::vector<EffectRecipe> recipes = {
        {"walk_off", "sound table 2: ZiDa and the battle cat set off", 0.8, false, 0.8f, WalkOff()},
        {"dash", "sound table 3: ZiDa and the battle cat dash off screen", 0.6, false, 0.85f,
         Dash()},
        {"hop", "sound table 4: the battle cat jumps", 0.35, false, 0.85f, Hop()},
        {"unlock_fanfare", "sound table 5: the unlock cut scene's celebration", 2.4, false, 0.9f,
         UnlockFanfare()},
        {"button", "sound table 6: button press", 0.12, false, 0.8f, Button()},
        {"celebration_loop", "sound table 7: loop while ZiDa and the cat bounce in place", 1.6,
         true, 0.8f, Celebration()},
        {"zida_voice", "sound table 8: ZiDa's voice", 0.55, false, 0.85f, ZiDaVoice()},
        {"walking_loop", "sound table 9: loop while a character walks", 1.0, true, 0.7f,
         Footsteps(0.25, 4)},
        {"cat_voice", "sound table 10: cat voice, a pointer pressed on a cat", 0.6, false, 0.85f,
         CatVoice()},
        {"stage_chosen", "sound table 11: a stage is chosen in the stage selection", 0.6, false,
         0.85f, StageChosen()},
        {"cat_release", "sound table 12: pointer released on a cat", 0.15, false, 0.8f,
         CatRelease()},
        {"wrong", "sound table 13: wrong tap, the run ends", 0.75, false, 0.5f, Wrong()},
        {"game_over", "sound table 14: the game-over panel opens", 2.3, false, 0.65f,
         SadTrombone()},
        {"level_transition", "sound table 15: the level banner between levels", 1.0, false, 0.85f,
         LevelTransition()},
        {"notification", "sound table 16: an in-stage notification slides in", 0.4, false, 0.85f,
         Notification()},
        {"sparkle", "sound table 17: glitter chime, not played by the game", 0.7, false, 0.8f,
         Sparkle()},
        {"attention", "sound table 18: a button starts to bounce to draw the eye", 0.45, false,
         0.5f, Attention()},
        {"transition", "sound table \"transition\": scene-change whoosh", 0.8, false, 0.85f,
         SceneWhoosh()},
        {"swap_swoosh", "stage: the cats swap places (specialSound)", 1.0, false, 0.85f,
         SwapSwoosh()},
        {"light_switch", "stage: a lamp is switched off", 0.25, false, 0.85f, LightSwitch()},
        {"whistle", "stage: the referee's whistle before the lights go out", 0.9, false, 0.6f,
         Whistle()},
        {"clock_tick", "countdown: the ticking loop while choosing", 1.0, true, 0.9f, ClockTick()},
        {"timer_alarm", "countdown: the alarm when the clock hops", 1.4, false, 0.8f, AlarmRing()},
        {"timer_warning", "countdown: the warning panel's beeping loop", 1.0, true, 0.8f,
         TimerWarning()},
        {"time_over", "countdown: the time is up", 1.2, false, 0.7f, TimeOver()},
        {"tutorial_complete", "tutorial: completed (endSound)", 1.6, false, 0.85f,
         TutorialComplete()},
        {"meow_kitten", "cat voice: a kitten's tiny meow", 0.35, false, 0.85f, MeowKitten()},
        {"meow_long", "cat voice: a long pleading meow", 1.0, false, 0.85f, MeowLong()},
        {"meow_question", "cat voice: a questioning \"mrrp?\"", 0.5, false, 0.85f, MeowQuestion()},
        {"meow_happy", "cat voice: a happy double mew", 0.7, false, 0.85f, MeowHappy()},
        {"purr", "cat voice: a contented purr loop", 1.0, true, 0.6f, Purr()},
        {"zida_happy", "ZiDa's voice: a delighted \"wa-i!\"", 0.6, false, 0.85f, ZiDaHappy()},
    };
    return recipes;
}

const EffectRecipe* FindRecipe(std::string_view name) {
    const auto& recipes = Recipes();
    const auto found =
        std::find_if(recipes.begin(), recipes.end(),
                     [&](const EffectRecipe& recipe) { return recipe.name == name; });
    return found == recipes.end() ? nullptr : &*found;
}

// Mixes in double precision, where the sum of several tones may pass 1 without harm, and scales
// the finished mix. Tone gains therefore matter only relative to others in the same recipe;
// loudness is set by `peak`.
ClipData Synthesise(const EffectRecipe& recipe) {
    const auto frames = static_cast<size_t>(std::llround(recipe.length * kRate));
    std::vector<double> mix(frames, 0.0);
    for (const Tone& tone : recipe.tones) {
        ToneVoice voice(tone);
        const auto first = static_cast<size_t>(std::llround(tone.start * kRate));
        const auto count = static_cast<size_t>(std::llround(tone.length * kRate));
        // The second test drops samples past the end of the recipe, which keeps the writes inside
        // `mix`.
        for (size_t i = 0; i < count && first + i < frames; ++i) {
            mix[first + i] += voice.Sample(i);
        }
    }
    double peak = 0.0;
    for (const double value : mix) {
        peak = std::max(peak, std::abs(value));
    }
    const double target = std::min(recipe.peak, kEffectPeakLimit) * 32767.0;
    // An all-zero mix gets a gain of 0 instead of a division by zero. With a target share of 0.5
    // and a loudest sample of 2.0, the gain is 8191.75 and that sample becomes 16384.
    const double gain = peak > 0.0 ? target / peak : 0.0;
    ClipData clip;
    clip.sampleRate = kEffectSampleRate;
    clip.channels = 1;
    clip.samples.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        clip.samples[i] = static_cast<int16_t>(std::lround(mix[i] * gain));
    }
    return clip;
}

struct MusicEntry {
    std::string_view name;
    std::string_view role;
};

// Each name is also the stem of its score file, which ReadScore looks for as sounds/<name>.score,
// and the prefix of its cache file, so it must keep to letters, digits and '_'.
constexpr std::array<MusicEntry, 14> kMusic = {{
    {"bgm_home", "sound table \"BGM_home\" (index 0): home-screen music"},
    {"bgm_battle", "sound table \"BGM_battle\" (index 1): stage-selection (battle) view music"},
    {"bgm_Normal", "stage music of Normal"},
    {"bgm_FlipVertical", "stage music of FlipVertical"},
    {"bgm_FlipHorizon", "stage music of FlipHorizon"},
    {"bgm_Chaos", "stage music of Chaos"},
    {"bgm_DanceDance", "stage music of DanceDance"},
    {"bgm_Twins", "stage music of Twins"},
    {"bgm_Temptation", "stage music of Temptation"},
    {"bgm_Track", "stage music of Track"},
    {"bgm_TimeAttack", "stage music of TimeAttack"},
    {"bgm_Alone", "stage music of Alone"},
    {"bgm_Triple", "stage music of Triple"},
    {"bgm_Double", "stage music of Double"},
}};

constexpr std::string_view kPathPrefix = "sounds/";
constexpr double kUnreadableMusicSeconds = 1.0;
// One mebibyte; ReadScore treats a bigger file as no score at all, before reading it.
constexpr std::uintmax_t kMaxScoreBytes = 1u << 20;

}  // namespace

// Lists the music first and then the effects, built once from the two tables above. The list stays
// put afterwards, so pointers from FindSound remain valid.
const std::vector<SoundInfo>& SoundNames() {
    static const std::vector<SoundInfo> names = [] {
        std::vector<SoundInfo> all;
        for (const MusicEntry& music : kMusic) {
            all.push_back({music.name, music.role, SoundKind::Music, true});
        }
        for (const EffectRecipe& recipe : Recipes()) {
            all.push_back({recipe.name, recipe.role, SoundKind::Effect, recipe.loop});
        }
        return all;
    }();
    return names;
}

const SoundInfo* FindSound(std::string_view name) {
    const auto& names = SoundNames();
    const auto found = std::find_if(names.begin(), names.end(),
                                    [&](const SoundInfo& info) { return info.name == name; });
    return found == names.end() ? nullptr : &*found;
}

// The reverse of SoundLibrary::NameOf. The name is not checked here.
std::string SoundPath(std::string_view name) {
    return std::string(kPathPrefix) + std::string(name);
}

std::optional<double> EffectLength(std::string_view name) {
    const EffectRecipe* recipe = FindRecipe(name);
    if (recipe == nullptr) {
        return std::nullopt;
    }
    // Rounded to whole samples just as Synthesise does, so the length given matches the rendered
    // clip.
    return static_cast<double>(std::llround(recipe->length * kRate)) / kRate;
}

std::optional<ClipData> RenderEffect(std::string_view name) {
    const EffectRecipe* recipe = FindRecipe(name);
    if (recipe == nullptr) {
        return std::nullopt;
    }
    return Synthesise(*recipe);
}

SoundLibrary::SoundLibrary(std::filesystem::path cacheFolder, std::filesystem::path assetsRoot,
                           std::optional<std::string> soundFont)
    : assetsRoot_(std::move(assetsRoot)), cache_(std::move(cacheFolder), std::move(soundFont)) {}

// Workers use this object, so they must finish before its members go. They look at `stopping_`
// before starting a loop: one being rendered is completed, and the queued ones are skipped.
SoundLibrary::~SoundLibrary() {
    stopping_ = true;
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

std::optional<std::string> SoundLibrary::NameOf(const std::string& path) const {
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test that does not scan the path.
    if (path.rfind(kPathPrefix, 0) != 0) {
        return std::nullopt;
    }
    const std::string name = path.substr(kPathPrefix.size());
    if (FindSound(name) == nullptr) {
        return std::nullopt;
    }
    return name;
}

// Gives the samples for a path, or nothing for a path that names no known sound. Effects are
// synthesised afresh on each call; music goes through the cache.
std::optional<ClipData> SoundLibrary::ProvideClip(const std::string& path) {
    const auto name = NameOf(path);
    if (!name) {
        return std::nullopt;
    }
    if (FindSound(*name)->kind == SoundKind::Effect) {
        return RenderEffect(*name);
    }
    // Must come before rendering, so that this thread and a worker do not render the same loop at
    // the same time.
    ClaimOrWait(*name);
    return RenderMusic(*name).clip;
}

// Works out the length without rendering. Music without a usable score counts as 1 s, the same
// length as the silence played in its place.
std::optional<double> SoundLibrary::ClipLength(const std::string& path) const {
    const auto name = NameOf(path);
    if (!name) {
        return std::nullopt;
    }
    if (FindSound(*name)->kind == SoundKind::Effect) {
        return EffectLength(*name);
    }
    const auto text = ReadScore(*name);
    const ScoreParseResult parsed = text ? ParseScore(*text) : ScoreParseResult{};
    if (!parsed.score) {
        return kUnreadableMusicSeconds;
    }
    return std::llround(parsed.score->LengthSeconds() * kRate) / kRate;
}

// The returned function holds a pointer to this library, which must outlive it.
ClipProvider SoundLibrary::Provider() {
    return [this](const std::string& path) { return ProvideClip(path); };
}

// Registers each sound with its length and functions that fetch it later, so nothing is rendered
// here, though each score is read for its length. The functions capture this library, which must
// outlive their use by `output`.
void SoundLibrary::RegisterAll(AudioOutput& output) {
    for (const SoundInfo& info : SoundNames()) {
        const std::string path = SoundPath(info.name);
        ClipFileFinder file;
        if (info.kind == SoundKind::Music) {
            // Offers a music loop as a WAV file; an empty result means there is none. Effects keep
            // an empty finder, as they are never written to disk.
            file = [this, name = std::string(info.name)]() -> std::optional<std::string> {
                ClaimOrWait(name);
                const auto cached = CachedMusic(name);
                return cached ? std::optional<std::string>(cached->string()) : std::nullopt;
            };
        }
        output.RegisterClip(
            path, ClipLength(path).value_or(kUnreadableMusicSeconds),
            [this, path] { return ProvideClip(path).value_or(ClipData{}); }, std::move(file));
    }
}

// Queues music for rendering on a new worker thread, in the order given. Unknown names and effects
// are ignored.
void SoundLibrary::Prepare(const std::vector<std::string>& musicNames) {
    std::vector<std::string> queued;
    {
        const std::lock_guard lock(mutex_);
        for (const std::string& name : musicNames) {
            const SoundInfo* info = FindSound(name);
            if (info != nullptr && info->kind == SoundKind::Music &&
                preparing_.emplace(name, Preparation::Queued).second) {
                queued.push_back(name);
            }
        }
    }
    if (queued.empty()) {
        return;
    }
    workers_.emplace_back([this, queued = std::move(queued)] {
        for (const std::string& name : queued) {
            {
                const std::lock_guard lock(mutex_);
                // A name that is no longer Queued was claimed by a caller in ClaimOrWait. When
                // stopping, the loop runs through the remaining names without rendering them.
                if (stopping_ || preparing_[name] != Preparation::Queued) {
                    continue;
                }
                preparing_[name] = Preparation::Running;
            }
            // Runs without the lock, so other threads can claim or look up names during a long
            // render. The path returned is not needed; the point is to have the file in the cache.
            CachedMusic(name);
            {
                const std::lock_guard lock(mutex_);
                preparing_[name] = Preparation::Done;
            }
            // Wakes all waiters, since they may be waiting for different names; each checks its
            // own entry.
            prepared_.notify_all();
        }
    });
}

// Settles who renders a loop. For a name never queued the caller goes ahead, for a queued one it
// takes over, and for one being rendered it waits until the worker is done.
void SoundLibrary::ClaimOrWait(const std::string& name) {
    std::unique_lock lock(mutex_);
    const auto found = preparing_.find(name);
    if (found == preparing_.end()) {
        return;
    }
    if (found->second == Preparation::Queued) {
        // Done here means the worker need not bother, not that the file exists; the caller still
        // has to render it after returning.
        found->second = Preparation::Done;
        return;
    }
    // Releases the mutex while asleep, which the worker needs to mark the entry. A name that is
    // already Done passes at once.
    prepared_.wait(lock, [&] { return found->second == Preparation::Done; });
}

// Handles a missing or oversized score file itself with 1 s of silence; text that does not parse
// is left to the cache's own fallback.
MusicRender SoundLibrary::RenderMusic(const std::string& name) {
    const auto text = ReadScore(name);
    if (!text) {
        LogLine("music: no score for \"" + name + "\"; it plays silent");
        ClipData silence;
        silence.sampleRate = kEffectSampleRate;
        silence.samples.assign(static_cast<size_t>(kUnreadableMusicSeconds * kRate), 0);
        return {std::move(silence), MusicOrigin::Silence};
    }
    return cache_.Render(name, *text);
}

namespace {

// Goes from the last byte to the first, so the result does not depend on the machine's byte order:
// the bytes 2C 01 give 300. `count` may be at most 4.
std::uint32_t LittleEndian(const unsigned char* bytes, int count) {
    std::uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i) {
        v = (v << 8) | bytes[i];
    }
    return v;
}

// A loop as the cache writes it: one 44-byte header, 16-bit stereo at the effect rate, and
// exactly the loop's samples.
bool IsWholeLoop(const std::filesystem::path& file, std::size_t samples) {
    constexpr std::size_t kHeader = 44;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    // `samples` counts both channels, at two bytes each. An exact size match rejects a file cut
    // off in mid-write before its header is even read.
    if (error || size != kHeader + samples * 2) {
        return false;
    }
    unsigned char h[kHeader] = {};
    std::ifstream in(file, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(h), kHeader)) {
        return false;
    }
    const auto tag = [&](std::size_t at, const char* text) {
        return std::equal(text, text + 4, h + at);
    };
    // Checks for a 16-byte format block, plain PCM, two channels, the expected rate, 16 bits and a
    // data size that agrees with the score.
    return tag(0, "RIFF") && tag(8, "WAVE") && tag(12, "fmt ") && LittleEndian(h + 16, 4) == 16 &&
           LittleEndian(h + 20, 2) == 1 && LittleEndian(h + 22, 2) == 2 &&
           LittleEndian(h + 24, 4) == static_cast<std::uint32_t>(kEffectSampleRate) &&
           LittleEndian(h + 34, 2) == 16 && tag(36, "data") &&
           LittleEndian(h + 40, 4) == samples * 2;
}

}  // namespace

// Returns the cache file for a loop, rendering it first if needed. Without a readable score or a
// soundfont there is no file to offer, and callers fall back to ProvideClip's samples.
std::optional<std::filesystem::path> SoundLibrary::CachedMusic(const std::string& name) {
    const auto text = ReadScore(name);
    const ScoreParseResult parsed = text ? ParseScore(*text) : ScoreParseResult{};
    if (!parsed.score || !cache_.SoundFont()) {
        return std::nullopt;
    }
    const auto samples =
        static_cast<std::size_t>(std::llround(parsed.score->LengthSeconds() * kRate)) * 2;
    const std::filesystem::path file = cache_.FileFor(name, *text);
    if (!IsWholeLoop(file, samples)) {
        cache_.Render(name, *text);
    }
    // Checked again because the render may have ended in silence or the file may not have been
    // written; the file on disk decides, not the result of Render.
    if (!IsWholeLoop(file, samples)) {
        return std::nullopt;
    }
    return file;
}

// The name must be in the music list before it becomes part of a file path, so arbitrary text
// never reaches the file system.
std::optional<std::string> SoundLibrary::ReadScore(const std::string& name) const {
    const SoundInfo* info = FindSound(name);
    if (info == nullptr || info->kind != SoundKind::Music) {
        return std::nullopt;
    }
    const std::filesystem::path file = assetsRoot_ / "sounds" / (name + ".score");
    std::error_code error;
    // The error code form reports a missing file without throwing.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || size > kMaxScoreBytes) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that could not be opened leaves the stream failed but not at its end, which tells it
    // apart from an empty score.
    if (!in && !in.eof()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace cc
