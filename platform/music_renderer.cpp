/*
 * Turns score text into one loop of 16-bit stereo sound and keeps the result on disk.
 * MusicCache::Render parses the score, looks for a WAV file whose name carries a hash of the
 * inputs, and calls RenderScore when that file is absent or does not fit. RenderScore plays the
 * notes through FluidSynth as time-ordered events, then FoldAndConvert wraps the tail round and
 * levels the loudness. A failed parse or render ends in a silent clip, while a loop that cannot be
 * stored is still returned. Rendering runs under one process-wide lock.
 */
#include "platform/music_renderer.hpp"

#ifndef __EMSCRIPTEN__
#include <fluidsynth.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>

#include "platform/log.hpp"
#include "platform/wav_file.hpp"

namespace cc {

namespace {

// The synthesiser, the event times and the length check on cached files share this rate, so their
// frame counts agree.
constexpr int kRate = 44100;
// Raised whenever the rendering changes, so cached loops from an older renderer are redone.
constexpr std::string_view kRendererVersion = "music-render-4";

#ifndef __EMSCRIPTEN__
// Time rendered past the loop end for releases and reverb to die away: 132300 frames, later folded
// onto the start.
constexpr double kTailSeconds = 3.0;
constexpr float kMusicPeak = 0.9f;
constexpr double kMusicRms = 0.17;    // about -15 dBFS
constexpr float kMaxLimiting = 2.0f;  // at most 6 dB taken off the loudest peaks

// FluidSynth numbers its levels from the most severe upwards, so this test keeps panics, errors
// and warnings and drops the chattier levels.
void LogFromSynth(int level, const char* message, void* /*data*/) {
    if (level <= FLUID_WARN && message != nullptr) {
        LogLine(std::string("music: fluidsynth: ") + message);
    }
}

void RouteSynthLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The levels that LogFromSynth drops are routed too; left alone they would keep
        // FluidSynth's own handler, which prints to stderr.
        for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, LogFromSynth, nullptr);
        }
    });
}

// A key going down or up at a frame counted from the loop start. Velocity has no meaning for a
// release.
struct SynthEvent {
    int64_t frame = 0;
    bool on = false;
    int channel = 0;
    int key = 0;
    int velocity = 0;
};

std::vector<SynthEvent> EventsOf(const MusicScore& score) {
    std::vector<SynthEvent> events;
    events.reserve(score.notes.size() * 2);
    for (const ScoreNote& note : score.notes) {
        const double on = score.SecondsAt(note.startBeat);
        const double off = score.SecondsAt(note.startBeat + note.lengthBeats);
        // Each note is released a little early so that a repeat of the same key is heard as a new
        // stroke. A note of 0.5 s loses the full 0.02 s; one of 0.1 s loses a tenth, 0.01 s, so
        // short notes keep most of their length.
        const double gap = std::min(0.02, (off - on) * 0.1);
        events.push_back({std::llround(on * kRate), true, note.channel, note.key, note.velocity});
        events.push_back({std::llround((off - gap) * kRate), false, note.channel, note.key, 0});
    }
    // At the same frame releases go before strokes, or the end of one note would cut off a new one
    // on the same key. The stable sort keeps score order among the rest.
    std::stable_sort(events.begin(), events.end(), [](const SynthEvent& a, const SynthEvent& b) {
        if (a.frame != b.frame) {
            return a.frame < b.frame;
        }
        return !a.on && b.on;
    });
    return events;
}

struct SynthDeleter {
    void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
    void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
};

// A soundfont without the wanted preset falls back to the first of its bank.
void SelectProgram(fluid_synth_t* synth, int fontId, const ScoreInstrument& instrument) {
    // SoundFont files keep percussion kits in bank 128 and the General MIDI melodic presets in
    // bank 0.
    const int bank = instrument.drums ? 128 : 0;
    if (fluid_synth_program_select(synth, instrument.channel, fontId, bank, instrument.program) ==
        FLUID_OK) {
        return;
    }
    // Programs are stored from 0 but written from 1 in the score, so the log adds one to match the
    // text.
    LogLine("music: the soundfont has no program " + std::to_string(instrument.program + 1) +
            " for \"" + instrument.name + "\"");
    fluid_synth_program_select(synth, instrument.channel, fontId, bank, 0);
}

void SetUpChannels(fluid_synth_t* synth, int fontId, const MusicScore& score) {
    for (const ScoreInstrument& instrument : score.instruments) {
        const int channel = instrument.channel;
        if (instrument.drums) {
            fluid_synth_set_channel_type(synth, channel, CHANNEL_TYPE_DRUM);
        }
        SelectProgram(synth, fontId, instrument);
        // Standard MIDI controllers: 7 is volume, 10 pan, 91 the reverb send and 93 the chorus
        // send.
        fluid_synth_cc(synth, channel, 7, instrument.volume);
        fluid_synth_cc(synth, channel, 10, instrument.pan);
        fluid_synth_cc(synth, channel, 91, instrument.reverb);
        fluid_synth_cc(synth, channel, 93, instrument.chorus);
    }
}

// Minimum over a window of 2 * radius + 1 frames, wrapping round the loop.
std::vector<float> WindowMinimum(const std::vector<float>& values, size_t radius) {
    // Each position enters and leaves the deque at most once, so the cost grows with the loop
    // length and not with the radius. The radius must not exceed the count, or the unsigned index
    // in `at` would go below zero.
    const size_t count = values.size();
    std::vector<float> out(count);
    std::deque<size_t> window;  // positions on the unrolled loop, their values increasing
    const auto at = [&](size_t position) { return values[(position + count - radius) % count]; };
    for (size_t position = 0; position < count + 2 * radius; ++position) {
        // An older value that is not smaller can no longer be the minimum, since the new one stays
        // in the window longer.
        while (!window.empty() && at(window.back()) >= at(position)) {
            window.pop_back();
        }
        window.push_back(position);
        // The position rises by one a step, so at most one entry falls out of the window each
        // time.
        if (window.front() + 2 * radius < position) {
            window.pop_front();
        }
        // The first full window belongs to frame 0. With radius 1 and four values, positions 0, 1
        // and 2 read values 3, 0 and 1, the neighbourhood of value 0 round the seam.
        if (position >= 2 * radius) {
            out[position - 2 * radius] = at(window.front());
        }
    }
    return out;
}

std::vector<float> WindowMean(const std::vector<float>& values, size_t radius) {
    const size_t count = values.size();
    std::vector<float> out(count);
    // A running sum in double keeps the rounding error small over the many additions and removals
    // of a long loop.
    double sum = 0.0;
    for (size_t k = 0; k <= 2 * radius; ++k) {
        sum += values[(k + count - radius) % count];
    }
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(sum / static_cast<double>(2 * radius + 1));
        // Moves the window from frame i to i + 1: the value entering on the right is added and the
        // one leaving on the left is dropped.
        sum += values[(i + radius + 1) % count] - values[(i + count - radius) % count];
    }
    return out;
}

// Brings quiet loops up to a common loudness; the peaks that would then pass the ceiling are
// held down by a gain that falls 2 ms ahead of them and recovers over about 0.1 s.
std::vector<float> LoopGain(const std::vector<float>& left, const std::vector<float>& right,
                            size_t loopFrames) {
    double energy = 0.0;
    float peak = 0.0f;
    std::vector<float> wanted(loopFrames, 1.0f);
    for (size_t i = 0; i < loopFrames; ++i) {
        energy += 0.5 * (static_cast<double>(left[i]) * left[i] + right[i] * right[i]);
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    }
    // A silent loop has no level to raise, and going on would divide by a zero rms and a zero
    // peak.
    if (peak <= 0.0f) {
        return std::vector<float>(loopFrames, 0.0f);
    }
    const double rms = std::sqrt(energy / static_cast<double>(loopFrames));
    // Aims for the common rms unless the loudest peak would need more than the allowed limiting.
    // With rms 0.05 and peak 0.6 the choices are 3.4 and 3.0, so 3.0 is used; the peak then
    // reaches 1.8 and is halved to 0.9. A loop louder than the target gets a factor below 1.
    const auto makeUp = static_cast<float>(
        std::min(kMusicRms / rms, static_cast<double>(kMaxLimiting * kMusicPeak / peak)));
    for (size_t i = 0; i < loopFrames; ++i) {
        // Both channels share one gain, taken from the louder, so limiting does not shift the
        // stereo image.
        const float level = makeUp * std::max(std::abs(left[i]), std::abs(right[i]));
        wanted[i] = level > kMusicPeak ? kMusicPeak / level : 1.0f;
    }
    const size_t radius = static_cast<size_t>(kRate * 0.002);
    // The minimum spreads each dip 88 frames both ways and the mean over 44 each way rounds its
    // edges. The mean's radius must stay within the minimum's: then each value averaged at a peak
    // already covers that peak, and smoothing cannot let it through.
    std::vector<float> gain = WindowMean(WindowMinimum(wanted, radius), radius / 2);
    // Share of the remaining distance to 1 regained each frame; about 63 per cent is regained in
    // 0.1 s.
    const auto recovery = static_cast<float>(1.0 - std::exp(-1.0 / (kRate * 0.1)));
    float held = 1.0f;
    // The first pass only finds the gain still held at the loop end, so that the second starts
    // with it and the seam has no jump. The array must stay unchanged until the second pass, which
    // reads it again.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < loopFrames; ++i) {
            held = std::min(gain[i], held + (1.0f - held) * recovery);
            if (pass == 1) {
                gain[i] = held * makeUp;
            }
        }
    }
    return gain;
}

ClipData FoldAndConvert(std::vector<float>& left, std::vector<float>& right, size_t loopFrames) {
    // The modulo lets a tail longer than the loop go round several times: a loop of 22050 frames
    // takes the 132300 tail frames in six rounds.
    for (size_t i = loopFrames; i < left.size(); ++i) {
        left[i % loopFrames] += left[i];
        right[i % loopFrames] += right[i];
    }
    // The gain is measured after folding, because the overlap changes both the loudness and the
    // peaks.
    const std::vector<float> gain = LoopGain(left, right, loopFrames);
    const auto toSample = [](float value) {
        // Clamping comes before scaling, as a value beyond full scale would not fit in 16 bits.
        return static_cast<int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
    };
    ClipData clip;
    clip.sampleRate = kRate;
    clip.channels = 2;
    clip.samples.resize(loopFrames * 2);
    for (size_t i = 0; i < loopFrames; ++i) {
        clip.samples[2 * i] = toSample(left[i] * gain[i]);
        clip.samples[2 * i + 1] = toSample(right[i] * gain[i]);
    }
    return clip;
}

#endif  // __EMSCRIPTEN__

// Passing an earlier result as `hash` continues it, so hashing a and then b equals hashing the two
// joined together.
uint64_t Fnv1a(std::string_view text, uint64_t hash = 1469598103934665603ull) {
    for (const char c : text) {
        // Without the cast a negative char would be sign-extended, and the result would depend on
        // whether the platform's char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string Hex(uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    // Digits are filled from the right and the rest stay '0', so the length is fixed at 16: 255
    // gives fourteen zeros and then ff.
    for (int i = 15; i >= 0; --i) {
        out[static_cast<size_t>(i)] = kDigits[value & 0xf];
        value >>= 4;
    }
    return out;
}

// Keeps path separators and dots out of file names. It refuses '-' as well, which RemoveStaleFiles
// relies on to tell name from hash.
bool IsSafeName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](const char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

ClipData Silence(double seconds) {
    ClipData clip;
    clip.sampleRate = kRate;
    clip.channels = 2;
    // Frames are rounded before doubling for two channels, so the count is even and equals what a
    // rendered loop of that length has.
    clip.samples.assign(static_cast<size_t>(std::llround(seconds * kRate)) * 2, 0);
    return clip;
}

}  // namespace

std::optional<std::string> FindSoundFont(const std::filesystem::path& folder) {
    // With an error code a folder that cannot be opened yields an empty walk instead of an
    // exception.
    std::error_code error;
    if (std::filesystem::is_regular_file(folder / "TimGM6mb.sf2", error)) {
        return (folder / "TimGM6mb.sf2").string();
    }
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ".sf2" && entry.is_regular_file(error)) {
            found.push_back(entry.path().string());
        }
    }
    if (found.empty()) {
        return std::nullopt;
    }
    // Directory order is unspecified. Sorting picks the same font each time, which also keeps the
    // cache names steady, as they depend on its path.
    std::sort(found.begin(), found.end());
    return found.front();
}

std::optional<ClipData> RenderScore(const MusicScore& score, const std::string& soundFont) {
#ifdef __EMSCRIPTEN__
    // The browser build ships its loops rendered at build time.
    (void)score;
    (void)soundFont;
    LogLine("music: this build has no synthesiser");
    return std::nullopt;
#else
    // The synthesiser's soundfont loaders set up and tear down process-wide state with every
    // synthesiser, which is not safe from two threads at once.
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);
    RouteSynthLog();
    const std::unique_ptr<fluid_settings_t, SynthDeleter> settings(new_fluid_settings());
    if (!settings) {
        return std::nullopt;
    }
    fluid_settings_setnum(settings.get(), "synth.sample-rate", kRate);
    fluid_settings_setnum(settings.get(), "synth.gain", 0.4);
    fluid_settings_setint(settings.get(), "synth.polyphony", 256);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 1);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 1);
    fluid_settings_setint(settings.get(), "synth.threadsafe-api", 0);
    // Declared after the settings and so destroyed before them; FluidSynth needs the settings to
    // outlive the synthesiser.
    const std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth) {
        return std::nullopt;
    }
    const int fontId = fluid_synth_sfload(synth.get(), soundFont.c_str(), 1);
    if (fontId == FLUID_FAILED) {
        LogLine("music: cannot load the soundfont " + soundFont);
        return std::nullopt;
    }
    fluid_synth_set_reverb_group_roomsize(synth.get(), -1, 0.45);
    fluid_synth_set_reverb_group_level(synth.get(), -1, 0.7);
    SetUpChannels(synth.get(), fontId, score);

    const auto loopFrames = static_cast<size_t>(std::llround(score.LengthSeconds() * kRate));
    // The fold takes frame numbers modulo this length, so zero must stop here.
    if (loopFrames == 0) {
        return std::nullopt;
    }
    const size_t totalFrames = loopFrames + static_cast<size_t>(kTailSeconds * kRate);
    std::vector<float> left(totalFrames, 0.0f);
    std::vector<float> right(totalFrames, 0.0f);
    size_t written = 0;
    // Writes sound up to a frame in blocks that fit FluidSynth's int count. A note call affects
    // what is rendered after it, so the sound before an event has to be written first. A frame
    // already passed writes nothing.
    const auto renderTo = [&](size_t frame) {
        frame = std::min(frame, totalFrames);
        while (written < frame) {
            const int count = static_cast<int>(std::min<size_t>(frame - written, 4096));
            fluid_synth_write_float(synth.get(), count, left.data() + written, 0, 1,
                                    right.data() + written, 0, 1);
            written += static_cast<size_t>(count);
        }
    };
    for (const SynthEvent& event : EventsOf(score)) {
        renderTo(static_cast<size_t>(std::max<int64_t>(0, event.frame)));
        if (event.on) {
            fluid_synth_noteon(synth.get(), event.channel, event.key, event.velocity);
        } else {
            fluid_synth_noteoff(synth.get(), event.channel, event.key);
        }
    }
    // Nothing is struck after the last event, but the notes and the reverb still ring through the
    // tail.
    renderTo(totalFrames);
    return FoldAndConvert(left, right, loopFrames);
#endif
}

MusicCache::MusicCache(std::filesystem::path folder, std::optional<std::string> soundFont)
    : folder_(std::move(folder)), soundFont_(std::move(soundFont)) {}

// The name changes with the renderer version, the score text, the font's path or its size, so an
// outdated loop is simply not found. The font's contents are not read.
std::filesystem::path MusicCache::FileFor(const std::string& name,
                                          std::string_view scoreText) const {
    uint64_t hash = Fnv1a(kRendererVersion);
    // A zero byte between the fields keeps "ab" then "c" apart from "a" then "bc". Its length is
    // given because a view made from the literal alone would stop at the zero and be empty.
    hash = Fnv1a(scoreText, Fnv1a(std::string_view("\0", 1), hash));
    hash = Fnv1a(soundFont_.value_or(""), Fnv1a(std::string_view("\0", 1), hash));
    if (soundFont_) {
        std::error_code error;
        const auto size = std::filesystem::file_size(*soundFont_, error);
        hash = Fnv1a(error ? "" : std::to_string(size), hash);
    }
    const std::string prefix = IsSafeName(name) ? name : "score";
    return folder_ / (prefix + "-" + Hex(hash) + ".wav");
}

MusicRender MusicCache::Render(const std::string& name, std::string_view scoreText) const {
    const ScoreParseResult parsed = ParseScore(scoreText);
    if (!parsed.score) {
        LogLine("music: score \"" + name + "\" line " + std::to_string(parsed.errorLine) + ": " +
                parsed.error + "; it plays silent");
        return {Silence(1.0), MusicOrigin::Silence};
    }
    const MusicScore& score = *parsed.score;
    // Rounded the same way as in RenderScore. A loop of 8 s has 352800 frames, so 705600 samples.
    const auto expectedSamples =
        static_cast<size_t>(std::llround(score.LengthSeconds() * kRate)) * 2;
    if (!soundFont_) {
        LogLine("music: no soundfont under /usr/share/sounds/sf2; \"" + name + "\" plays silent");
        return {Silence(score.LengthSeconds()), MusicOrigin::Silence};
    }
    const std::filesystem::path file = FileFor(name, scoreText);
    std::error_code error;
    if (std::filesystem::exists(file, error)) {
        std::optional<ClipData> cached = ReadWav(file);
        // A file that reads well but has another format or length, such as one cut short, is
        // rendered again.
        if (cached && cached->channels == 2 && cached->sampleRate == kRate &&
            cached->samples.size() == expectedSamples) {
            return {std::move(*cached), MusicOrigin::Cache};
        }
        LogLine("music: cached " + file.filename().string() + " is damaged; rendering again");
    }
    std::optional<ClipData> rendered = RenderScore(score, *soundFont_);
    if (!rendered) {
        LogLine("music: rendering \"" + name + "\" failed; it plays silent");
        return {Silence(score.LengthSeconds()), MusicOrigin::Silence};
    }
    // The counter gives concurrent calls in this process separate temporary files. Renaming after
    // the write means that a half-written loop does not appear under the final name.
    static std::atomic<unsigned> nextTemp{0};
    std::filesystem::create_directories(folder_, error);
    std::filesystem::path temp = file;
    temp += ".tmp" + std::to_string(nextTemp++);
    if (WriteWav(temp, *rendered)) {
        std::filesystem::rename(temp, file, error);
    } else {
        // WriteWav is tested only as true or false, so an error is set here for the shared branch
        // below.
        error = std::make_error_code(std::errc::io_error);
    }
    if (error) {
        std::filesystem::remove(temp, error);
        LogLine("music: cannot keep \"" + name + "\" in " + folder_.string());
    } else {
        // Runs once the new file is in place, so a failed write leaves the older loops alone.
        RemoveStaleFiles(name, file);
    }
    return {std::move(*rendered), MusicOrigin::Rendered};
}

void MusicCache::RemoveStaleFiles(const std::string& name,
                                  const std::filesystem::path& keep) const {
    const std::string prefix = (IsSafeName(name) ? name : "score") + "-";
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string file = entry.path().filename().string();
        // The '-' in the prefix keeps "boss" from matching "boss2-" files. A further '-' means
        // that the file does not have the name-and-hash form FileFor builds, so it is left.
        if (file.rfind(prefix, 0) == 0 && entry.path().extension() == ".wav" &&
            entry.path() != keep && file.find('-', prefix.size()) == std::string::npos) {
            stale.push_back(entry.path());
        }
    }
    // Removal waits until the walk is over, as changing a folder while iterating it gives
    // unspecified results.
    for (const auto& path : stale) {
        std::filesystem::remove(path, error);
    }
}

}  // namespace cc
