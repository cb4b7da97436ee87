/*
 * Turns a recipe of tones into 16-bit mono samples. Synthesise gives each tone its own ToneVoice,
 * adds the voice's output to a shared buffer of doubles from the tone's start, then scales the
 * finished mix to the recipe's peak, so tone gains matter only relative to one another. A voice
 * runs an oscillator through optional highpass, lowpass and bandpass filters, then applies
 * envelope and tremolo. Its phases, noise and filter memories carry over between samples, so they
 * must be asked for in order from 0. The builder functions only fill in Tone fields.
 */
#include "platform/sound_synth.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace cc::synth {

namespace {

constexpr double kRate = kEffectSampleRate;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// 16 samples last about 0.36 ms, short enough for a smooth sweep while sparing a sine and cosine
// per sample.
constexpr int kFilterStep = 16;  // samples between filter coefficient updates

// Needs at least one point, with times in ascending order. Logarithmic mixing moves by equal
// ratios, so halfway from 200 to 800 is 400 rather than 500; it needs values above zero.
double ValueAt(const Curve& curve, double t, bool logarithmic) {
    if (t <= curve.front().first) {
        return curve.front().second;
    }
    for (size_t i = 1; i < curve.size(); ++i) {
        const auto& [t1, v1] = curve[i];
        // Two points at the same time make a jump to the later value: the strict test skips that
        // pair, so the division never sees a zero span.
        if (t < t1) {
            const auto& [t0, v0] = curve[i - 1];
            const double mix = (t - t0) / (t1 - t0);
            if (logarithmic) {
                return std::exp(std::log(v0) + (std::log(v1) - std::log(v0)) * mix);
            }
            return v0 + (v1 - v0) * mix;
        }
    }
    return curve.back().second;
}

// A second-order filter whose Set replaces the coefficients but keeps the memories, so a cutoff
// can move mid-sound without restarting the filter. Until Set is called it passes its input
// through unchanged.
class Biquad {
public:
    enum class Kind { Lowpass, Highpass, Bandpass };

    void Set(Kind kind, double frequency, double q) {
        // The upper bound, 19845 Hz, stays below half the sample rate, where sin(w) reaches zero
        // and the filter degenerates.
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
            case Kind::Bandpass:
                // b1 stays 0, and the gain at the centre frequency is 1 whatever q is, so q
                // changes only the width of the band.
                b0 = alpha;
                b2 = -alpha;
                break;
        }
        b0_ = b0 / a0;
        b1_ = b1 / a0;
        b2_ = b2 / a0;
        a1_ = -2.0 * cosw / a0;
        a2_ = (1.0 - alpha) / a0;
    }

    double Process(double x) {
        const double y = b0_ * x + z1_;
        // z1_ must take the old z2_, so these two updates cannot be swapped.
        z1_ = b1_ * x - a1_ * y + z2_;
        z2_ = b2_ * x - a2_ * y;
        return y;
    }

private:
    double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
    double z1_ = 0.0, z2_ = 0.0;
};

class Noise {
public:
    // Xorshift can never leave a state of zero, so seed 0 is replaced. Equal seeds repeat the same
    // noise, which makes an effect come out the same on each rendering.
    explicit Noise(uint32_t seed) : state_(seed == 0 ? 0x9e3779b9u : seed) {}
    double Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    uint32_t state_;
};

// Smooths the jump where a phase wraps, over one sample on each side, to reduce aliasing. It rises
// from 0 to 1 just before the wrap and from -1 to 0 just after, so a saw that subtracts it passes
// through 0 instead of leaping from 1 to -1. A step below 0.5 keeps the two ranges apart.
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
    // Capped at 3 so that row low + 1 exists: vowel 4 becomes row 3 with a mix of 1. Vowel 2.5
    // mixes rows 2 and 3 equally, giving a first formant of 650 Hz.
    const auto low = static_cast<size_t>(std::min(3.0, std::floor(v)));
    const double mix = v - static_cast<double>(low);
    Formants f{};
    for (size_t i = 0; i < 3; ++i) {
        f.frequency[i] = kVowels[low][i] + (kVowels[low + 1][i] - kVowels[low][i]) * mix;
    }
    return f;
}

double Envelope(const Tone& tone, double t) {
    double level = 1.0;
    if (t < tone.attack) {
        level = t / tone.attack;
    } else if (tone.decay > 0.0) {
        // One decay time after the attack, about 37 percent of the distance to sustain is left.
        level = tone.sustain + (1.0 - tone.sustain) * std::exp(-(t - tone.attack) / tone.decay);
    }
    const double left = tone.length - t;
    if (left < tone.release) {
        // Multiplying lets the fade begin from whatever level the attack or decay has reached,
        // without a step.
        level *= std::max(0.0, left / tone.release);
    }
    return level;
}

// Keeps a reference to the tone, which must outlive the voice.
class ToneVoice {
public:
    explicit ToneVoice(const Tone& tone) : tone_(tone), noise_(tone.seed) {}

    double Sample(size_t index) {
        const double t = static_cast<double>(index) / kRate;
        // Index 0 passes this test, so the filters have their coefficients before the first sample
        // goes through them.
        if (index % kFilterStep == 0) {
            UpdateFilters(t);
        }
        double frequency = ValueAt(tone_.pitch, t, true);
        if (tone_.vibratoCents > 0.0) {
            // 1200 cents make an octave; a depth of 25 swings the pitch by about 1.5 percent each
            // way.
            frequency *=
                std::exp2(tone_.vibratoCents * std::sin(kTwoPi * tone_.vibratoRate * t) / 1200.0);
        }
        // Cycles per sample, held under the half cycle that sampling can represent.
        const double step = std::min(frequency / kRate, 0.49);
        double value = Oscillate(t, step);
        phase_ += step;
        phase_ -= std::floor(phase_);
        // The modulator advances by the carrier's own step, so it follows slides and vibrato and
        // the FM ratio holds throughout.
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
        double amplitude = tone_.gain * Envelope(tone_, t);
        if (tone_.tremoloDepth > 0.0) {
            // The factor swings between 1 and 1 - depth: a depth of 0.4 starts at 0.8 and moves
            // between 1.0 and 0.6.
            amplitude *=
                1.0 - tone_.tremoloDepth * 0.5 * (1.0 + std::sin(kTwoPi * tone_.tremoloRate * t));
        }
        return value * amplitude;
    }

private:
    double Oscillate(double t, double step) {
        switch (tone_.wave) {
            case Wave::Sine: {
                // The index sets how strong the overtones are; with fmDecay they fade, leaving a
                // purer sine.
                double index = tone_.fmIndex;
                if (tone_.fmDecay > 0.0) {
                    index *= std::exp(-t / tone_.fmDecay);
                }
                return std::sin(kTwoPi * phase_ + index * std::sin(kTwoPi * modPhase_));
            }
            case Wave::Triangle:
                // Runs from -1 at phase 0 to 1 at phase 0.5 and back. It has no jump, so it needs
                // no PolyBlep.
                return 1.0 - 4.0 * std::abs(phase_ - 0.5);
            case Wave::Square: {
                const double width = tone_.pulseWidth;
                // The phase counted from the falling edge: with width 0.25, phase 0.25 becomes 0.
                // The fall gets its own correction, with the opposite sign to the rise at phase 0.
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
                // A saw buzz with some breath noise feeds three bandpasses side by side, the
                // higher formants weighted less.
                const double source =
                    2.0 * phase_ - 1.0 - PolyBlep(phase_, step) + tone_.breath * noise_.Next();
                return formant_[0].Process(source) + 0.6 * formant_[1].Process(source) +
                       0.3 * formant_[2].Process(source);
            }
        }
        return 0.0;
    }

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
            // Mixed linearly because vowel 0 is valid and has no logarithm. An empty curve means a
            // steady "a".
            const double vowel = tone_.vowel.empty() ? 2.0 : ValueAt(tone_.vowel, t, false);
            const Formants formants = VowelFormants(vowel);
            static constexpr std::array<double, 3> kQ = {6.0, 10.0, 14.0};
            for (size_t i = 0; i < 3; ++i) {
                formant_[i].Set(Biquad::Kind::Bandpass, formants.frequency[i] * tone_.formantShift,
                                kQ[i]);
            }
        }
    }

    const Tone& tone_;
    Noise noise_;
    double phase_ = 0.0;
    double modPhase_ = 0.0;
    Biquad lowpass_;
    Biquad highpass_;
    Biquad bandpass_;
    std::array<Biquad, 3> formant_;
};

}  // namespace

// Note 69 is 440 Hz and 12 notes double it, so 81 gives 880. Fractions of a note are fine.
double Hz(double midiNote) {
    return 440.0 * std::exp2((midiNote - 69.0) / 12.0);
}

// The modulator at twice the pitch keeps the overtones harmonic, and its quick fade makes a bright
// strike over a softer ring. Tones shorter than 0.15 s release over 40 percent of their length
// instead of 0.06 s.
Tone Chime(double start, double note, double length, double gain) {
    Tone tone;
    tone.start = start;
    tone.length = length;
    tone.pitch = {{0.0, Hz(note)}};
    tone.gain = gain;
    tone.attack = 0.002;
    tone.decay = length * 0.35;
    tone.release = std::min(0.06, length * 0.4);
    tone.fmRatio = 2.0;
    tone.fmIndex = 1.4;
    tone.fmDecay = 0.08;
    return tone;
}

// Takes hertz, not a note: the 69 passed to Chime is overwritten at once. The ratio 3.51 puts the
// overtones off the harmonic series, which gives the metallic clang.
Tone Bell(double start, double frequency, double length, double gain) {
    Tone tone = Chime(start, 69.0, length, gain);
    tone.pitch = {{0.0, frequency}};
    tone.fmRatio = 3.51;
    tone.fmIndex = 3.0;
    tone.fmDecay = length * 0.5;
    return tone;
}

Tone Pluck(double start, double note, double length, double gain) {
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

Tone Brass(double start, double note, double length, double gain) {
    Tone tone;
    tone.wave = Wave::Saw;
    tone.start = start;
    tone.length = length;
    // Slides up into the note from 1.5 percent below, while the lowpass opens with the attack and
    // then settles darker.
    tone.pitch = {{0.0, Hz(note) * 0.985}, {0.04, Hz(note)}};
    tone.gain = gain;
    tone.attack = 0.025;
    tone.decay = 0.25;
    tone.sustain = 0.7;
    tone.release = std::min(0.1, length * 0.4);
    tone.lowpass = {{0.0, 500.0}, {0.05, 3200.0}, {0.35, 1800.0}};
    tone.vibratoRate = 5.5;
    tone.vibratoCents = length > 0.5 ? 14.0 : 0.0;
    return tone;
}

Tone Whoosh(double start, double length, Curve band, double gain, uint32_t seed) {
    Tone tone;
    tone.wave = Wave::Noise;
    tone.start = start;
    tone.length = length;
    tone.gain = gain;
    // Attack and release leave only 5 percent of the length at full level, so the noise swells and
    // fades.
    tone.attack = length * 0.4;
    tone.release = length * 0.55;
    tone.bandpass = std::move(band);
    tone.bandQ = 1.2;
    tone.seed = seed;
    return tone;
}

// With no decay set, the level holds until the release.
Tone Slide(Wave wave, double start, double length, Curve pitch, double gain) {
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

Tone Thump(double start, double frequency, double length, double gain) {
    Tone tone;
    tone.start = start;
    tone.length = length;
    // Drops an octave in the first 20 ms, which is heard as the knock of the hit.
    tone.pitch = {{0.0, frequency * 2.0}, {0.02, frequency}};
    tone.gain = gain;
    tone.attack = 0.001;
    tone.decay = length * 0.3;
    tone.release = length * 0.3;
    return tone;
}

Tone Click(double start, double gain, double highpass, uint32_t seed) {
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

Tone Voice(double start, double length, Curve pitch, Curve vowel, double formantShift,
           double gain) {
    Tone tone;
    tone.wave = Wave::Voice;
    tone.start = start;
    tone.length = length;
    tone.pitch = std::move(pitch);
    tone.vowel = std::move(vowel);
    tone.formantShift = formantShift;
    tone.gain = gain;
    // Short syllables scale both ramps down: at 0.1 s the attack is 0.02 s and the release 0.035
    // s.
    tone.attack = std::min(0.04, length * 0.2);
    tone.release = std::min(0.12, length * 0.35);
    tone.vibratoRate = 6.0;
    tone.vibratoCents = 25.0;
    tone.breath = 0.12;
    return tone;
}

// Notes start `every` seconds apart and overlap when `length` is longer than that.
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

std::vector<Tone> Join(std::initializer_list<std::vector<Tone>> groups) {
    std::vector<Tone> all;
    for (const auto& group : groups) {
        all.insert(all.end(), group.begin(), group.end());
    }
    return all;
}

// Works on its own copy and replaces any vibrato the tone had, such as that of Brass.
Tone WithVibrato(Tone tone, double rate, double cents) {
    tone.vibratoRate = rate;
    tone.vibratoCents = cents;
    return tone;
}

// Must round as Synthesise does, so the reported length matches the frames rendered.
double LengthOf(const EffectRecipe& recipe) {
    return static_cast<double>(std::llround(recipe.length * kRate)) / kRate;
}

ClipData Synthesise(const EffectRecipe& recipe) {
    const auto frames = static_cast<size_t>(std::llround(recipe.length * kRate));
    std::vector<double> mix(frames, 0.0);
    for (const Tone& tone : recipe.tones) {
        ToneVoice voice(tone);
        const auto first = static_cast<size_t>(std::llround(tone.start * kRate));
        const auto count = static_cast<size_t>(std::llround(tone.length * kRate));
        // A tone that runs past the recipe's end is cut there, before its release is finished.
        for (size_t i = 0; i < count && first + i < frames; ++i) {
            mix[first + i] += voice.Sample(i);
        }
    }
    // Measured on the doubles, so overlapping tones may add up past 1 without clipping.
    double peak = 0.0;
    for (const double value : mix) {
        peak = std::max(peak, std::abs(value));
    }
    const double target = std::min(recipe.peak, kEffectPeakLimit) * 32767.0;
    // A mix peaking at 2.5 with a recipe peak of 0.85 gets a gain of about 11141, putting its
    // loudest sample at 27852. Silence keeps a gain of 0 rather than dividing by zero.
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

}  // namespace cc::synth
