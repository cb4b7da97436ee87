/*
 * Describes the game's sounds as lists of synthesised tones and gathers them, with the names of
 * the music loops, into one catalogue. A function per effect returns its tones, and Recipes pairs
 * them with a name, a role, a duration, a loop flag and a peak. GameSounds builds the catalogue on
 * first use and then hands out the same one. Start times count in seconds from the beginning of
 * the effect, while the points of a tone's curves count from the start of that tone.
 */
#include "media/game_sounds.hpp"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace cc {

namespace {

using namespace synth;

// A voice whose low-pass filter opens quickly and half closes again, like a mouth. For a length of
// 0.6 s it goes from 900 Hz to 7000 Hz at 0.09 s, then down to 3500 Hz at the end. A larger
// formantShift is used for the smaller voices, such as 1.8 for the kitten.
Tone Meow(double start, double length, Curve pitch, Curve vowel, double formantShift = 1.55) {
    Tone tone = Voice(start, length, std::move(pitch), std::move(vowel), formantShift);
    tone.lowpass = {{0.0, 900.0}, {length * 0.15, 7000.0}, {length, 3500.0}};
    return tone;
}

// Builds a step from a thump, a short noise tap and a quiet pluck. The walking loop asks for 4
// steps 0.25 s apart, at 0, 0.25, 0.5 and 0.75 s, which fills its 1.0 s exactly. The count should
// be even, or two strong steps would meet where the loop restarts.
std::vector<Tone> Footsteps(double every, int count) {
    std::vector<Tone> tones;
    for (int i = 0; i < count; ++i) {
        const double at = every * i;
        // Odd steps are softer and lower, so the two feet sound different.
        const double gain = i % 2 == 0 ? 1.0 : 0.8;
        tones.push_back(Thump(at, i % 2 == 0 ? 150.0 : 130.0, 0.09, gain));
        Tone tap = Whoosh(at, 0.035, {{0.0, 1500.0}}, 0.5 * gain, 11 + static_cast<uint32_t>(i));
        tap.attack = 0.002;
        tap.release = 0.025;
        tones.push_back(tap);
        tones.push_back(Pluck(at, i % 2 == 0 ? 84.0 : 81.0, 0.06, 0.12));
    }
    return tones;
}

// Three rising plucks, then a slide and a rush of air. The last tone ends at 0.3 + 0.5 = 0.8 s,
// the duration given in Recipes.
std::vector<Tone> WalkOff() {
    return {Pluck(0.00, 72, 0.18), Pluck(0.11, 76, 0.18), Pluck(0.22, 79, 0.45),
            Slide(Wave::Triangle, 0.28, 0.45, {{0.0, 330.0}, {0.45, 660.0}}, 0.35),
            Whoosh(0.3, 0.5, {{0.0, 600.0}, {0.5, 2400.0}}, 0.3)};
}

// The rush of air is brightest at 0.3 s, halfway through, while the sine climbs fivefold from 300
// to 1500 Hz.
std::vector<Tone> Dash() {
    return {Whoosh(0.0, 0.6, {{0.0, 400.0}, {0.3, 3500.0}, {0.6, 1500.0}}, 1.0),
            Slide(Wave::Sine, 0.0, 0.35, {{0.0, 300.0}, {0.35, 1500.0}}, 0.45)};
}

// The pitch leaps from 250 to 700 Hz in 0.12 s and then sags a little, and the vibrato adds the
// springy wobble.
std::vector<Tone> Hop() {
    Tone boing = Slide(Wave::Sine, 0.0, 0.35, {{0.0, 250.0}, {0.12, 700.0}, {0.35, 640.0}});
    boing.decay = 0.12;
    boing.release = 0.1;
    return {WithVibrato(boing, 18.0, 40.0)};
}

// Short brass notes lead to a chord at 0.95 s. It lasts 1.40 s and so ends at 2.35 s, within the
// 2.4 s of the recipe.
std::vector<Tone> UnlockFanfare() {
    std::vector<Tone> tones = {
        Brass(0.00, 67, 0.14),       Brass(0.15, 72, 0.14),      Brass(0.30, 76, 0.14),
        Brass(0.45, 79, 0.32),       Brass(0.80, 76, 0.14),      Brass(0.95, 79, 1.40, 1.1),
        Brass(0.95, 60, 1.40, 0.45), Brass(0.95, 64, 1.40, 0.4), Brass(0.95, 67, 1.40, 0.4),
    };
    // The crash falls together with the chord. It has no band curve; the high-pass at 5000 Hz
    // thins the noise to a hiss instead.
    Tone cymbal = Whoosh(0.95, 1.2, {}, 0.35, 21);
    cymbal.attack = 0.003;
    cymbal.decay = 0.3;
    cymbal.release = 0.5;
    cymbal.highpass = {{0.0, 5000.0}};
    tones.push_back(cymbal);
    // The glitter starts just after the chord and its notes enter 0.09 s apart, so the last begins
    // at 0.97 + 0.27 = 1.24 s.
    return Join({tones, Arpeggio(0.97, 0.09, {96, 100, 103, 108}, 0.6, 0.25)});
}

std::vector<Tone> Button() {
    Tone blip = Slide(Wave::Sine, 0.0, 0.12, {{0.0, 600.0}, {0.03, 1100.0}});
    blip.decay = 0.035;
    blip.release = 0.04;
    return {blip, Click(0.0, 0.25)};
}

// Eight notes of 0.2 s make exactly the 1.6 s of the loop. If the step or the number of notes
// changes, the duration in Recipes has to change with it.
std::vector<Tone> Celebration() {
    std::vector<Tone> tones = Arpeggio(0.0, 0.2, {84, 88, 91, 96, 91, 88, 86, 91}, 0.2, 0.8);
    for (int i = 0; i < 8; ++i) {
        // The shaker falls between the notes, at 0.1, 0.3 and so on up to 1.5 s; the last one ends
        // at 1.56 s, before the loop restarts.
        Tone shaker =
            Whoosh(0.2 * i + 0.1, 0.06, {{0.0, 8000.0}}, 0.25, 31 + static_cast<uint32_t>(i));
        shaker.attack = 0.01;
        shaker.release = 0.04;
        tones.push_back(shaker);
        // A thump on every second note, at 0, 0.4, 0.8 and 1.2 s, gives the beat.
        if (i % 2 == 0) {
            tones.push_back(Thump(0.2 * i, 90.0, 0.16, 0.7));
        }
    }
    return tones;
}

// Three syllables: one rising, one falling, one that rises and dips. The sine runs with the third
// at twice its pitch (1000 and 2000, 1450 and 2900, 1250 and 2500), so the two curves must be
// changed together.
std::vector<Tone> ZiDaVoice() {
    return {Voice(0.0, 0.13, {{0.0, 900.0}, {0.13, 1200.0}}, {{0.0, 1.0}}, 1.8, 2.5),
            Voice(0.15, 0.15, {{0.0, 1150.0}, {0.15, 820.0}}, {{0.0, 3.0}}, 1.8),
            Voice(0.32, 0.23, {{0.0, 1000.0}, {0.1, 1450.0}, {0.23, 1250.0}},
                  {{0.0, 2.0}, {0.23, 0.0}}, 1.8),
            Slide(Wave::Sine, 0.32, 0.23, {{0.0, 2000.0}, {0.1, 2900.0}, {0.23, 2500.0}}, 0.12)};
}

// The pitch peaks at 780 Hz after 0.12 s and falls to 480 Hz. Both curves run to 0.6 s, the length
// of the tone, and should be stretched along with it.
std::vector<Tone> CatVoice() {
    return {Meow(0.0, 0.6, {{0.0, 520.0}, {0.12, 780.0}, {0.3, 720.0}, {0.6, 480.0}},
                 {{0.0, 4.0}, {0.08, 0.2}, {0.25, 2.0}, {0.45, 3.0}, {0.6, 4.0}})};
}

// The second chime and the pluck start together at 0.1 s and last 0.5 s, which gives the 0.6 s of
// the recipe.
std::vector<Tone> StageChosen() {
    return {Chime(0.0, 79, 0.2), Chime(0.1, 84, 0.5), Pluck(0.1, 72, 0.5, 0.4)};
}

std::vector<Tone> CatRelease() {
    Tone pop = Slide(Wave::Sine, 0.0, 0.15, {{0.0, 350.0}, {0.05, 1000.0}});
    pop.decay = 0.03;
    pop.release = 0.05;
    return {pop};
}

// Two buzzes, the second lower and longer. It sags from note 53 to 52.6 while its filter closes,
// and a thump marks its start at 0.22 s.
std::vector<Tone> Wrong() {
    Tone first = Slide(Wave::Square, 0.0, 0.2, {{0.0, Hz(57)}});
    first.lowpass = {{0.0, 2200.0}};
    Tone second = Slide(Wave::Square, 0.22, 0.53, {{0.0, Hz(53)}, {0.53, Hz(52.6)}});
    second.lowpass = {{0.0, 2200.0}, {0.5, 700.0}};
    second.release = 0.15;
    return {first, WithVibrato(second, 8.0, 30.0), Thump(0.22, 90.0, 0.2, 0.6)};
}

// Four falling notes start 0.42 s apart. The first three last 0.38 s, leaving a gap of 0.04 s; the
// last starts at 1.26 s and ends at 2.21 s.
std::vector<Tone> SadTrombone() {
    std::vector<Tone> tones;
    const std::array<double, 4> notes = {55, 54, 53, 52};
    for (size_t i = 0; i < notes.size(); ++i) {
        const bool last = i + 1 == notes.size();
        Tone tone = Brass(0.42 * static_cast<double>(i), notes[i], last ? 0.95 : 0.38);
        tone.lowpass = {{0.0, 400.0}, {0.08, 1800.0}, {0.3, 700.0}};
        // The long note gets its own filter and pitch curves, drawn out to its 0.95 s. It holds
        // until 0.6 s and then droops to 51.4. The 52 here repeats the last entry of notes, so the
        // two must agree.
        if (last) {
            tone.lowpass = {{0.0, 400.0}, {0.1, 1600.0}, {0.95, 500.0}};
            tone.pitch = {{0.0, Hz(52)}, {0.6, Hz(52)}, {0.95, Hz(51.4)}};
            tone = WithVibrato(tone, 5.0, 40.0);
        }
        tones.push_back(tone);
    }
    return tones;
}

// The chimes enter while the rush of air is still rising. The last starts at 0.25 + 0.24 = 0.49 s
// and ends at 0.94 s.
std::vector<Tone> LevelTransition() {
    return Join({{Whoosh(0.0, 0.6, {{0.0, 500.0}, {0.6, 4000.0}}, 0.6)},
                 Arpeggio(0.25, 0.08, {84, 88, 91, 96}, 0.45, 0.7)});
}

std::vector<Tone> Notification() {
    return {Thump(0.0, 110.0, 0.15), Chime(0.03, 88, 0.3, 0.6), Chime(0.1, 93, 0.3, 0.6)};
}

// Chimes 0.055 s apart that grow from a gain of 0.5 to 0.85. The last starts at 0.385 s and rings
// until 0.665 s, just inside the 0.7 s of the recipe.
std::vector<Tone> Sparkle() {
    std::vector<Tone> tones;
    const std::array<double, 8> notes = {96, 91, 98, 93, 100, 96, 103, 108};
    for (size_t i = 0; i < notes.size(); ++i) {
        const double at = 0.055 * static_cast<double>(i);
        tones.push_back(Chime(at, notes[i], 0.28, 0.5 + 0.05 * static_cast<double>(i)));
    }
    return tones;
}

// Two upward slides, the second a little higher, with a gap of 0.02 s. The strong, fast vibrato
// makes them waver.
std::vector<Tone> Attention() {
    Tone first = Slide(Wave::Sine, 0.0, 0.18, {{0.0, 300.0}, {0.18, 600.0}});
    Tone second = Slide(Wave::Sine, 0.2, 0.25, {{0.0, 340.0}, {0.25, 720.0}});
    second.release = 0.1;
    return {WithVibrato(first, 20.0, 60.0), WithVibrato(second, 20.0, 60.0)};
}

// Both curves peak at 0.4 s, the middle, so the sound swells and dies away evenly.
std::vector<Tone> SceneWhoosh() {
    return {Whoosh(0.0, 0.8, {{0.0, 300.0}, {0.4, 2500.0}, {0.8, 500.0}}),
            Slide(Wave::Sine, 0.0, 0.8, {{0.0, 120.0}, {0.4, 220.0}, {0.8, 90.0}}, 0.25)};
}

// One sweep up and one down, crossing between 0.4 and 0.55 s as the cats pass each other. The
// quiet slide rises and falls over the whole second and binds them.
std::vector<Tone> SwapSwoosh() {
    return {Whoosh(0.0, 0.55, {{0.0, 600.0}, {0.55, 3000.0}}, 0.9, 51),
            Whoosh(0.4, 0.6, {{0.0, 3000.0}, {0.6, 600.0}}, 0.9, 52),
            Slide(Wave::Triangle, 0.0, 1.0, {{0.0, 500.0}, {0.5, 900.0}, {1.0, 500.0}}, 0.15)};
}

// A loud click with a thump, a softer click 0.05 s later as the switch settles, then a falling
// tone for the light going out.
std::vector<Tone> LightSwitch() {
    return {Click(0.0, 1.0), Thump(0.0, 120.0, 0.06, 0.7), Click(0.05, 0.5, 3500.0, 5),
            Slide(Wave::Sine, 0.06, 0.19, {{0.0, 600.0}, {0.19, 200.0}}, 0.2)};
}

// A pea whistle: the pea's flutter is a fast wobble of both pitch and loudness.
std::vector<Tone> Whistle() {
    std::vector<Tone> tones;
    // A short blast and a long one, with 0.08 s of silence between them; the second ends at 0.28 +
    // 0.62 = 0.9 s.
    for (const auto& [start, length] : {std::pair{0.0, 0.2}, std::pair{0.28, 0.62}}) {
        Tone pea = Slide(Wave::Sine, start, length, {{0.0, 2750.0}, {0.05, 2850.0}});
        pea.attack = 0.02;
        pea.release = 0.08;
        // The loudness wobbles at the same rate as the vibrato added below. Change both numbers
        // together, or pitch and loudness drift apart.
        pea.tremoloRate = 32.0;
        pea.tremoloDepth = 0.5;
        tones.push_back(WithVibrato(pea, 32.0, 45.0));
        // Quiet noise around the whistle's own pitch, kept narrow by the filter's Q of 4, adds the
        // blown air.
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
    // Replaces the pitch curve made by Thump with a single point, so the tick holds one pitch; the
    // very short decay makes it sound like wood.
    tick.pitch = {{0.0, frequency}};
    tick.decay = 0.012;
    return tick;
}

// A higher tick at 0 and a lower one at 0.5 s. In a loop of 1.0 s the half-second spacing also
// holds across the restart.
std::vector<Tone> ClockTick() {
    return {WoodTick(0.0, 2400.0), Click(0.0, 0.4, 3000.0), WoodTick(0.5, 1800.0),
            Click(0.5, 0.3, 3000.0, 9)};
}

// Twenty strokes 0.06 s apart alternate between two pitches like a clapper between two bells. The
// last starts at 1.14 s and rings until 1.34 s, within the recipe's 1.4 s.
std::vector<Tone> AlarmRing() {
    std::vector<Tone> tones;
    for (int i = 0; i < 20; ++i) {
        tones.push_back(Bell(0.06 * i, i % 2 == 0 ? 2600.0 : 2950.0, 0.2, 0.6));
    }
    return tones;
}

// Two beeps half a second apart keep a steady rhythm when the 1.0 s loop repeats. The sine doubles
// the square wave 12 notes higher to make it more piercing.
std::vector<Tone> TimerWarning() {
    std::vector<Tone> tones;
    for (const double start : {0.0, 0.5}) {
        Tone beep = Slide(Wave::Square, start, 0.15, {{0.0, Hz(88)}}, 0.6);
        beep.lowpass = {{0.0, 3000.0}};
        tones.push_back(beep);
        tones.push_back(Slide(Wave::Sine, start, 0.15, {{0.0, Hz(100)}}, 0.3));
    }
    return tones;
}

std::vector<Tone> TimeOver() {
    Tone buzz = Slide(Wave::Saw, 0.0, 0.7, {{0.0, 160.0}});
    buzz.lowpass = {{0.0, 2000.0}};
    // Copied before the tremolo is set, so only the first buzz pulses. At 160 and 163 Hz the two
    // also beat against each other 3 times a second.
    Tone beating = buzz;
    beating.pitch = {{0.0, 163.0}};
    buzz.tremoloRate = 12.0;
    buzz.tremoloDepth = 0.4;
    return {buzz, beating, Slide(Wave::Sine, 0.65, 0.55, {{0.0, 800.0}, {0.55, 200.0}}, 0.6)};
}

// The run of notes at 0, 0.12 and 0.24 s lands on the chime at 0.36 s, one more step of 0.12 s.
// The plucked chord under it ends at 1.56 s, within the 1.6 s of the recipe.
std::vector<Tone> TutorialComplete() {
    return Join({Arpeggio(0.0, 0.12, {84, 88, 91}, 0.3, 0.8),
                 {Chime(0.36, 96, 1.0), Pluck(0.36, 72, 1.2, 0.35), Pluck(0.36, 76, 1.2, 0.3),
                  Pluck(0.36, 79, 1.2, 0.3)},
                 Arpeggio(0.5, 0.06, {100, 103, 108}, 0.4, 0.25)});
}

// Short and high, between 800 and 1100 Hz, with the formants moved further up than Meow does by
// default, so the animal sounds small.
std::vector<Tone> MeowKitten() {
    return {Meow(0.0, 0.35, {{0.0, 800.0}, {0.08, 1100.0}, {0.35, 850.0}},
                 {{0.0, 4.0}, {0.05, 0.0}, {0.18, 2.0}, {0.35, 4.0}}, 1.8)};
}

// The same kind of voice stretched to a full second with a slow fall at the end; the gentle
// vibrato gives the pleading tone.
std::vector<Tone> MeowLong() {
    const Tone meow = Meow(0.0, 1.0, {{0.0, 500.0}, {0.2, 700.0}, {0.55, 650.0}, {1.0, 420.0}},
                           {{0.0, 4.0}, {0.1, 0.5}, {0.35, 2.0}, {0.75, 3.0}, {1.0, 4.0}});
    return {WithVibrato(meow, 5.5, 30.0)};
}

// "Mrrp?": a rolled, buzzing start that rises into a question.
std::vector<Tone> MeowQuestion() {
    // The trill lasts until 0.17 s and the rising part begins at 0.13 s, so they overlap without a
    // gap. The second part starts at 480 Hz, the pitch the trill is heading for.
    Tone trill = Meow(0.0, 0.17, {{0.0, 430.0}, {0.17, 480.0}}, {{0.0, 4.0}});
    trill.tremoloRate = 28.0;
    trill.tremoloDepth = 0.7;
    return {trill, Meow(0.13, 0.37, {{0.0, 480.0}, {0.37, 820.0}}, {{0.0, 1.0}, {0.37, 0.0}})};
}

// Two mews with 0.05 s between them, the second higher than the first.
std::vector<Tone> MeowHappy() {
    return {Meow(0.0, 0.3, {{0.0, 600.0}, {0.08, 820.0}, {0.3, 640.0}},
                 {{0.0, 4.0}, {0.06, 0.5}, {0.18, 2.0}, {0.3, 3.5}}, 1.65),
            Meow(0.35, 0.35, {{0.0, 680.0}, {0.1, 950.0}, {0.35, 700.0}},
                 {{0.0, 4.0}, {0.06, 0.5}, {0.2, 2.0}, {0.35, 3.5}}, 1.65)};
}

// A purr is breath through a low filter, gated at the rate of the cat's vocal folds.
std::vector<Tone> Purr() {
    Tone tone;
    tone.wave = Wave::Noise;
    tone.length = 1.0;
    tone.attack = 0.15;
    tone.release = 0.2;
    tone.lowpass = {{0.0, 320.0}};
    // 26 pulses a second make 26 whole pulses in the 1.0 s loop, so the rhythm is not broken at
    // the restart; a fractional count would leave a stumble there.
    tone.tremoloRate = 26.0;
    tone.tremoloDepth = 0.85;
    tone.seed = 41;
    return {tone};
}

// The second syllable follows at 0.22 s without a pause. The quiet sine above it keeps to twice
// its pitch, as in ZiDaVoice, so both curves have to change together.
std::vector<Tone> ZiDaHappy() {
    return {Voice(0.0, 0.22, {{0.0, 850.0}, {0.22, 1050.0}}, {{0.0, 4.0}, {0.22, 2.0}}, 1.8),
            Voice(0.22, 0.38, {{0.0, 1100.0}, {0.12, 1550.0}, {0.38, 1400.0}},
                  {{0.0, 2.0}, {0.15, 0.0}}, 1.8),
            Slide(Wave::Sine, 0.22, 0.38, {{0.0, 2200.0}, {0.12, 3100.0}, {0.38, 2800.0}}, 0.1)};
}

// Names and descriptions of the music; unlike the effects, these entries carry no tones. The names
// begin with "bgm_" in lower case, which the audio manager looks for after "sounds/" to tell music
// from effects.
std::vector<MusicLoop> Music() {
    return {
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
    };
}

// name, role, seconds, made to loop, peak, tones
std::vector<EffectRecipe> Recipes() {
    // The duration should cover the end of the last tone: the whistle's second blast ends at 0.9
    // s, so its recipe says 0.9. For a loop it also sets the rhythm at the restart. The table
    // numbers in the roles are plain text here, so reordering these rows does not change a sound's
    // index.
    return {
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
}

}  // namespace

const SoundCatalogue& GameSounds() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls do not assemble the tones again. The language makes this first
    // construction happen once even if threads call together.
    static const SoundCatalogue sounds(Music(), Recipes());
    return sounds;
}

}  // namespace cc
