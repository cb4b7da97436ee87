/*
 * Turns text scores into looping 16-bit stereo clips with FluidSynth and keeps the results as WAV
 * files. MusicCache::Render parses the score, looks for a cached file and otherwise renders and
 * stores one; a bad score, a missing soundfont or a failed rendering gives silence. ScoreReader
 * first gathers the tokens of each part and plays them into timed notes once the whole text is
 * read. RenderScore feeds those notes to the synthesiser, folds the ringing tail back onto the
 * start of the loop and evens out the loudness.
 */
#include "media/music_score.hpp"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

#include "platform/log.hpp"

namespace cc {

namespace {

// Event times, clip lengths and the check of cached files all count in frames of this rate.
constexpr int kRate = 44100;
// Rendered beyond the loop's end so that released notes and reverb can ring out; FoldAndConvert
// adds this stretch to the loop's beginning.
constexpr double kTailSeconds = 3.0;
constexpr float kMusicPeak = 0.9f;
constexpr double kMusicRms = 0.17;    // about -15 dBFS
constexpr float kMaxLimiting = 2.0f;  // at most 6 dB taken off the loudest peaks
// Channels count from 0 here, so this is MIDI channel 10, the percussion channel of General MIDI.
constexpr int kDrumChannel = 9;
constexpr int kDefaultVelocity = 90;
// Slack, in beats, for comparing positions that are sums of floating-point durations.
constexpr double kEpsilon = 1e-6;
// Raised whenever the rendering changes, so cached loops from an older renderer are redone.
constexpr std::string_view kRendererVersion = "music-render-4";

// Maps the drum names of a score to General MIDI percussion keys. The map is built on the first
// call and shared afterwards; its names point at string literals, which live as long as the
// program.
const std::map<std::string_view, int, std::less<>>& DrumKeys() {
    static const std::map<std::string_view, int, std::less<>> keys = {
        {"kick", 36},     {"kick2", 35},      {"rim", 37},        {"snare", 38},
        {"clap", 39},     {"snare2", 40},     {"tom_lo", 45},     {"hat", 42},
        {"tom_mid", 47},  {"phat", 44},       {"tom_hi", 50},     {"ohat", 46},
        {"crash", 49},    {"ride", 51},       {"china", 52},      {"bell", 53},
        {"tamb", 54},     {"splash", 55},     {"cowbell", 56},    {"vibraslap", 58},
        {"bongo_hi", 60}, {"bongo_lo", 61},   {"conga_mute", 62}, {"conga_hi", 63},
        {"conga_lo", 64}, {"timbale_hi", 65}, {"timbale_lo", 66}, {"agogo_hi", 67},
        {"agogo_lo", 68}, {"cabasa", 69},     {"shaker", 70},     {"whistle", 72},
        {"guiro", 74},    {"clave", 75},      {"wood_hi", 76},    {"wood_lo", 77},
        {"cuica", 79},    {"tri_mute", 80},   {"triangle", 81},
    };
    return keys;
}

// A line whose first word is in this list is read as a directive even inside a part.
// ReadInstrument refuses these words as instrument names.
bool IsDirective(std::string_view word) {
    static constexpr std::array<std::string_view, 7> kDirectives = {
        "title", "tempo", "meter", "bars", "swing", "instrument", "part"};
    return std::find(kDirectives.begin(), kDirectives.end(), word) != kDirectives.end();
}

// The line number travels with the token because parts are played after the whole text is read,
// and errors found then must still name their line.
struct Token {
    std::string text;
    int line = 0;
};

// The reader's methods return this in an optional, so an empty result means success.
struct ParseFailure {
    int line = 0;
    std::string message;
};

// A stream prints 1.5 where std::to_string would print 1.500000.
std::string FormatBeats(double beats) {
    std::ostringstream out;
    out << beats;
    return out.str();
}

// '#' is also the sharp sign, so only a '#' that starts a word starts a comment.
std::string_view StripComment(std::string_view line) {
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            return line.substr(0, i);
        }
    }
    return line;
}

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Bar lines and opening brackets may touch the notes beside them.
std::vector<Token> SplitNoteLine(std::string_view line, int lineNumber) {
    std::vector<Token> tokens;
    std::string current;
    // Ends the word gathered so far. Empty words are dropped, so each token has at least one
    // character and text.front() may be used on it.
    const auto flush = [&] {
        if (!current.empty()) {
            tokens.push_back({current, lineNumber});
            current.clear();
        }
    };
    for (const char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            flush();
        } else if (c == '|' || c == '(') {
            flush();
            tokens.push_back({std::string(1, c), lineNumber});
        } else if (c == ')') {
            // The closing bracket starts a new word, so a repeat count written behind it stays
            // attached. "(C4:q D4)x2|" splits into "(", "C4:q", "D4", ")x2" and "|".
            flush();
            current.push_back(c);
        } else {
            current.push_back(c);
        }
    }
    flush();
    return tokens;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    // The whole text must be consumed: "12x" and an empty text both fail. A minus sign is
    // accepted, so callers check the range themselves.
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

// Gives the length in quarter notes. The form is an optional count from 1 to 64, one letter and
// any number of dots. "3e." is a count of 3 and a base of 0.5, which the dot raises to 0.75, so
// the result is 2.25.
std::optional<double> ParseDuration(std::string_view text) {
    size_t i = 0;
    int count = 1;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i > 0) {
        const auto parsed = ParseNumber<int>(text.substr(0, i));
        if (!parsed || *parsed <= 0 || *parsed > 64) {
            return std::nullopt;
        }
        count = *parsed;
    }
    if (i >= text.size()) {
        return std::nullopt;
    }
    double base = 0.0;
    switch (text[i]) {
        case 'w':
            base = 4.0;
            break;
        case 'h':
            base = 2.0;
            break;
        case 'q':
            base = 1.0;
            break;
        case 'e':
            base = 0.5;
            break;
        case 's':
            base = 0.25;
            break;
        case 't':
            base = 0.125;
            break;
        default:
            return std::nullopt;
    }
    double dotted = base;
    double add = base;
    for (++i; i < text.size(); ++i) {
        if (text[i] != '.') {
            return std::nullopt;
        }
        // Each further dot adds half of what the one before it added: "q.." is 1 + 0.5 + 0.25 =
        // 1.75 beats.
        add *= 0.5;
        dotted += add;
    }
    return dotted * count;
}

// Gives the MIDI key of a note name, a capital letter with an optional '#' or 'b' and an octave
// from 0 to 9. C4 is 0 + 12 * 5 = 60 and Bb3 is 11 - 1 + 12 * 4 = 58. The accidental may cross the
// octave: B#4 gives 72, the same key as C5. G9 is 127, the highest key, and A9 is refused.
std::optional<int> ParsePitch(std::string_view text) {
    static constexpr std::array<int, 7> kSemitones = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') {
        return std::nullopt;
    }
    int key = kSemitones[static_cast<size_t>(text[0] - 'A')];
    size_t i = 1;
    if (text[i] == '#') {
        ++key;
        ++i;
    } else if (text[i] == 'b') {
        --key;
        ++i;
    }
    const auto octave = ParseNumber<int>(text.substr(i));
    if (!octave || *octave < 0 || *octave > 9) {
        return std::nullopt;
    }
    key += 12 * (*octave + 1);
    if (key < 0 || key > 127) {
        return std::nullopt;
    }
    return key;
}

// The running state of one part. It starts at beat 0 with quarter notes at the default velocity,
// and repeats carry it on rather than resetting it. The instrument pointer leads into the score's
// vector, which does not grow while parts are played.
struct PartPlayer {
    const ScoreInstrument* instrument = nullptr;
    double position = 0.0;
    double duration = 1.0;
    int velocity = kDefaultVelocity;
    std::vector<size_t> sounding;  // notes of the last chord, for ties
};

// Reads a score in two stages. Read goes through the lines, applies directives and stores note
// tokens per part; PlayParts then turns the tokens into notes. The second stage waits because the
// number of bars and the meter may be given after a part, and bar lines and the length check need
// their final values.
class ScoreReader {
public:
    std::optional<ParseFailure> Read(std::string_view text);
    MusicScore& Score() { return score_; }

private:
    std::optional<ParseFailure> ReadDirective(const std::vector<std::string>& words, int line,
                                              std::string_view rawLine);
    std::optional<ParseFailure> ReadInstrument(const std::vector<std::string>& words, int line);
    std::optional<ParseFailure> PlayParts();
    std::optional<ParseFailure> PlayRange(PartPlayer& player, const std::vector<Token>& tokens,
                                          const std::vector<size_t>& closing, size_t begin,
                                          size_t end);
    std::optional<ParseFailure> PlayToken(PartPlayer& player, const Token& token);
    std::optional<ParseFailure> Advance(PartPlayer& player, double beats, const Token& token);
    std::optional<std::vector<int>> Keys(const ScoreInstrument& instrument,
                                         std::string_view chord) const;
    const ScoreInstrument* FindInstrument(std::string_view name) const;

    MusicScore score_;
    bool haveBars_ = false;
    // Empty until the first 'part' line; note lines go to the part named here.
    std::string currentPart_;
    // Parts are played in the order of their first 'part' line, not in the alphabetical order of
    // the maps.
    std::vector<std::string> partOrder_;
    std::map<std::string, std::vector<Token>, std::less<>> partTokens_;
    std::map<std::string, int, std::less<>> partLine_;
};

std::optional<ParseFailure> ScoreReader::Read(std::string_view text) {
    int lineNumber = 0;
    size_t start = 0;
    // Lines are cut at '\n' and lose a trailing '\r', so Windows line ends work. A newline at the
    // very end of the text does not count as the start of another line.
    while (start <= text.size()) {
        const size_t newline = text.find('\n', start);
        const size_t stop = newline == std::string_view::npos ? text.size() : newline;
        std::string_view raw = text.substr(start, stop - start);
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        ++lineNumber;
        const std::string_view content = StripComment(raw);
        const std::vector<std::string> words = Words(content);
        if (!words.empty()) {
            // The first word decides: a directive is applied at once, and other lines are notes of
            // the current part. Before the first part such a line is an error, as there is nowhere
            // to put its notes.
            if (IsDirective(words[0])) {
                if (const auto failure = ReadDirective(words, lineNumber, content)) {
                    return failure;
                }
            } else if (currentPart_.empty()) {
                return ParseFailure{lineNumber, "'" + words[0] + "' is not a score directive"};
            } else {
                auto& tokens = partTokens_[currentPart_];
                const std::vector<Token> lineTokens = SplitNoteLine(content, lineNumber);
                tokens.insert(tokens.end(), lineTokens.begin(), lineTokens.end());
            }
        }
        if (newline == std::string_view::npos || newline + 1 == text.size()) {
            break;
        }
        start = newline + 1;
    }
    if (!haveBars_) {
        return ParseFailure{lineNumber, "the score has no 'bars' line"};
    }
    if (score_.instruments.empty()) {
        return ParseFailure{lineNumber, "the score has no instrument"};
    }
    // Runs once the directives are complete. Its errors carry the line of the offending token,
    // while the checks around it report the last line read.
    if (const auto failure = PlayParts()) {
        return failure;
    }
    if (score_.notes.empty()) {
        return ParseFailure{lineNumber, "the score has no notes"};
    }
    return std::nullopt;
}

std::optional<ParseFailure> ScoreReader::ReadDirective(const std::vector<std::string>& words,
                                                       int line, std::string_view rawLine) {
    const std::string& word = words[0];
    if (word == "title") {
        // The title is taken from the line itself, and runs of blanks between its words become
        // single spaces. It is handled before the check for one value, so it may have several
        // words or none.
        const size_t at = rawLine.find("title") + 5;
        const std::vector<std::string> rest = Words(rawLine.substr(at));
        std::string title;
        for (const std::string& part : rest) {
            title += (title.empty() ? "" : " ") + part;
        }
        score_.title = title;
        return std::nullopt;
    }
    if (word == "instrument") {
        return ReadInstrument(words, line);
    }
    if (words.size() != 2) {
        return ParseFailure{line, "'" + word + "' takes one value"};
    }
    const std::string& value = words[1];
    if (word == "tempo") {
        const auto tempo = ParseNumber<double>(value);
        if (!tempo || *tempo < 20.0 || *tempo > 400.0) {
            return ParseFailure{line, "tempo must be 20 to 400 quarter notes a minute"};
        }
        score_.tempo = *tempo;
    } else if (word == "meter") {
        const size_t slash = value.find('/');
        // Without a slash, substr takes the whole text as the top number and the bottom becomes 0,
        // which the check below refuses.
        const int top = ParseNumber<int>(std::string_view(value).substr(0, slash)).value_or(0);
        const int bottom =
            slash == std::string::npos
                ? 0
                : ParseNumber<int>(std::string_view(value).substr(slash + 1)).value_or(0);
        if (top < 1 || top > 16 || (bottom != 2 && bottom != 4 && bottom != 8 && bottom != 16)) {
            return ParseFailure{line, "meter must look like 4/4, 3/4 or 6/8"};
        }
        score_.meterTop = top;
        score_.meterBottom = bottom;
    } else if (word == "bars") {
        const auto bars = ParseNumber<int>(value);
        if (!bars || *bars < 1 || *bars > 256) {
            return ParseFailure{line, "bars must be 1 to 256"};
        }
        score_.bars = *bars;
        haveBars_ = true;
    } else if (word == "swing") {
        const auto swing = ParseNumber<double>(value);
        if (!swing || *swing < 0.5 || *swing > 0.75) {
            return ParseFailure{line, "swing must be 0.5 (straight) to 0.75"};
        }
        score_.swing = *swing;
    } else if (word == "part") {
        // The instrument must be declared above its part, since the part's name is the
        // instrument's name.
        if (FindInstrument(value) == nullptr) {
            return ParseFailure{line, "part '" + value + "' has no instrument line before it"};
        }
        currentPart_ = value;
        // A part may be opened again further down: its new lines are added behind the earlier
        // ones, and just the first opening enters the playing order.
        if (partLine_.emplace(value, line).second) {
            partOrder_.push_back(value);
        }
    }
    return std::nullopt;
}

// Reads a line such as "instrument bass program 34 volume 100": a name, then the sound, then pairs
// of a setting and its value. Settings left out keep the defaults of ScoreInstrument. The
// instrument is added after the checks have passed, so a refused line leaves the score's list
// unchanged.
std::optional<ParseFailure> ScoreReader::ReadInstrument(const std::vector<std::string>& words,
                                                        int line) {
    if (words.size() < 3) {
        return ParseFailure{line, "instrument needs a name and 'program N' or 'drums'"};
    }
    ScoreInstrument instrument;
    instrument.name = words[1];
    const bool validName =
        std::all_of(instrument.name.begin(), instrument.name.end(), [](const char c) {
            return std::islower(static_cast<unsigned char>(c)) ||
                   std::isdigit(static_cast<unsigned char>(c)) || c == '_';
        });
    if (!validName || IsDirective(instrument.name)) {
        return ParseFailure{line, "instrument name '" + instrument.name +
                                      "' must be lower-case letters, digits and '_'"};
    }
    if (FindInstrument(instrument.name) != nullptr) {
        return ParseFailure{line, "instrument '" + instrument.name + "' is declared twice"};
    }
    size_t i = 2;
    if (words[i] == "drums") {
        instrument.drums = true;
        ++i;
    } else if (words[i] == "program" && i + 1 < words.size()) {
        const auto program = ParseNumber<int>(words[i + 1]);
        if (!program || *program < 1 || *program > 128) {
            return ParseFailure{line, "program must be a General MIDI number, 1 to 128"};
        }
        // Scores count programs from 1 and the synthesiser from 0, so "program 34" is stored as
        // 33.
        instrument.program = *program - 1;
        i += 2;
    } else {
        return ParseFailure{line, "instrument needs 'program N' or 'drums'"};
    }
    for (; i < words.size(); i += 2) {
        const std::string& key = words[i];
        // A setting without a value gives an empty optional and fails the check below, as a value
        // that is not a whole number does.
        const auto value = i + 1 < words.size() ? ParseNumber<int>(words[i + 1]) : std::nullopt;
        const int most = key == "program" ? 128 : 127;
        if (!value || *value < 0 || *value > most) {
            return ParseFailure{line,
                                "'" + key + "' needs a value from 0 to " + std::to_string(most)};
        }
        // A second 'program' is for drum kits. On a melodic instrument it falls through to the
        // unknown settings.
        if (key == "program" && instrument.drums) {
            if (*value < 1) {
                return ParseFailure{line, "a drum kit's program is a kit number, 1 to 128"};
            }
            instrument.program = *value - 1;
        } else if (key == "volume") {
            instrument.volume = *value;
        } else if (key == "pan") {
            instrument.pan = *value;
        } else if (key == "reverb") {
            instrument.reverb = *value;
        } else if (key == "chorus") {
            instrument.chorus = *value;
        } else {
            return ParseFailure{line, "unknown instrument setting '" + key + "'"};
        }
    }
    if (instrument.drums) {
        const bool kitTaken = std::any_of(score_.instruments.begin(), score_.instruments.end(),
                                          [](const ScoreInstrument& other) { return other.drums; });
        if (kitTaken) {
            return ParseFailure{line, "a score has one drum kit"};
        }
        instrument.channel = kDrumChannel;
    } else {
        const auto melodic =
            std::count_if(score_.instruments.begin(), score_.instruments.end(),
                          [](const ScoreInstrument& other) { return !other.drums; });
        if (melodic >= 15) {
            return ParseFailure{line, "a score has at most 15 melodic instruments"};
        }
        // Melodic instruments take channels in order of declaration and step over the drum
        // channel: the ninth gets channel 8, the tenth 10 and the fifteenth 15. MIDI has 16
        // channels, hence the limit of 15 beside the drums.
        instrument.channel =
            melodic < kDrumChannel ? static_cast<int>(melodic) : static_cast<int>(melodic) + 1;
    }
    score_.instruments.push_back(instrument);
    return std::nullopt;
}

const ScoreInstrument* ScoreReader::FindInstrument(std::string_view name) const {
    for (const ScoreInstrument& instrument : score_.instruments) {
        if (instrument.name == name) {
            return &instrument;
        }
    }
    return nullptr;
}

// Pairs the brackets of each part before playing it. A stack of open positions matches each ')'
// with the nearest open '(', which allows nesting, and whatever remains on the stack was never
// closed. PlayRange can then rely on each '(' having a partner.
std::optional<ParseFailure> ScoreReader::PlayParts() {
    for (const std::string& name : partOrder_) {
        const std::vector<Token>& tokens = partTokens_[name];
        // Holds the position of the matching ')' at the index of each '('; the other entries stay
        // 0 and are not read.
        std::vector<size_t> closing(tokens.size(), 0);
        std::vector<size_t> open;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].text == "(") {
                open.push_back(i);
            } else if (tokens[i].text.front() == ')') {
                if (open.empty()) {
                    return ParseFailure{tokens[i].line, "')' without '('"};
                }
                closing[open.back()] = i;
                open.pop_back();
            }
        }
        if (!open.empty()) {
            return ParseFailure{tokens[open.back()].line, "'(' is never closed"};
        }
        PartPlayer player;
        player.instrument = FindInstrument(name);
        if (const auto failure = PlayRange(player, tokens, closing, 0, tokens.size())) {
            return failure;
        }
    }
    return std::nullopt;
}

// Plays the tokens from begin up to, but not including, end. A bracket is played by calling this
// again for its inside, once per repeat, so "((C4:q)x2)x3" gives six notes. Position, duration and
// velocity run on through the repeats, so a velocity changed inside a bracket still holds in the
// next round.
std::optional<ParseFailure> ScoreReader::PlayRange(PartPlayer& player,
                                                   const std::vector<Token>& tokens,
                                                   const std::vector<size_t>& closing, size_t begin,
                                                   size_t end) {
    for (size_t i = begin; i < end; ++i) {
        if (tokens[i].text != "(") {
            if (const auto failure = PlayToken(player, tokens[i])) {
                return failure;
            }
            continue;
        }
        const size_t close = closing[i];
        const std::string& closer = tokens[close].text;
        int repeats = 1;
        if (closer.size() > 1) {
            // The count follows the 'x', as in ")x4". With nothing after the 'x' the number does
            // not parse and the token is refused.
            const auto count = closer[1] == 'x' ? ParseNumber<int>(closer.substr(2)) : std::nullopt;
            if (!count || *count < 1 || *count > 64) {
                return ParseFailure{tokens[close].line,
                                    "a repeat closes with ')' or ')xN', N 1 to 64"};
            }
            repeats = *count;
        }
        for (int r = 0; r < repeats; ++r) {
            if (const auto failure = PlayRange(player, tokens, closing, i + 1, close)) {
                return failure;
            }
        }
        // Goes on behind the bracket, as its inside has just been played and the closing token is
        // no note.
        i = close;
    }
    return std::nullopt;
}

// Splits a chord at '+' and gives its keys in order, so "C4+E4+G4" becomes 60, 64, 67. One unknown
// name makes the whole chord fail.
std::optional<std::vector<int>> ScoreReader::Keys(const ScoreInstrument& instrument,
                                                  std::string_view chord) const {
    std::vector<int> keys;
    size_t start = 0;
    // The equality matters: after a trailing '+', as in "C4+", one more round sees an empty name
    // and refuses it.
    while (start <= chord.size()) {
        const size_t plus = chord.find('+', start);
        const std::string_view item = chord.substr(
            start, plus == std::string_view::npos ? std::string_view::npos : plus - start);
        if (instrument.drums) {
            const auto found = DrumKeys().find(item);
            if (found == DrumKeys().end()) {
                return std::nullopt;
            }
            keys.push_back(found->second);
        } else {
            const auto key = ParsePitch(item);
            if (!key) {
                return std::nullopt;
            }
            keys.push_back(*key);
        }
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    return keys;
}

// Moves the part forward and fails once it passes the end of the score. A part that stops early is
// accepted and is silent for the rest of the loop.
std::optional<ParseFailure> ScoreReader::Advance(PartPlayer& player, double beats,
                                                 const Token& token) {
    player.position += beats;
    if (player.position > score_.LengthBeats() + kEpsilon) {
        return ParseFailure{token.line, "part '" + player.instrument->name +
                                            "' runs past the end of bar " +
                                            std::to_string(score_.bars)};
    }
    return std::nullopt;
}

// Handles one token: a bar line, a velocity, a rest, a tie or a chord. Bar lines and velocities
// return before the sounding notes are touched, so a tie can reach across a bar line.
std::optional<ParseFailure> ScoreReader::PlayToken(PartPlayer& player, const Token& token) {
    std::string_view text = token.text;
    if (text == "|") {
        const double bar = score_.BarBeats();
        // Shifting by the slack before and after the modulo keeps a position just short of a bar
        // line from looking like almost a full bar. In 4/4, position 5 gives 1 beat into bar 2,
        // which is reported as an error.
        const double into = std::fmod(player.position + kEpsilon, bar) - kEpsilon;
        if (std::abs(into) > kEpsilon) {
            const int barNumber = static_cast<int>(player.position / bar) + 1;
            return ParseFailure{token.line, "bar line " + FormatBeats(into) + " beats into bar " +
                                                std::to_string(barNumber) + " (a bar has " +
                                                FormatBeats(bar) + " beats)"};
        }
        return std::nullopt;
    }
    if (text.front() == ')') {
        return ParseFailure{token.line, "')' without '('"};
    }
    if (text.front() == '@') {
        const auto velocity = ParseNumber<int>(text.substr(1));
        if (!velocity || *velocity < 1 || *velocity > 127) {
            return ParseFailure{token.line, "velocity '@N' must be 1 to 127"};
        }
        // Holds for the rest of the part, until the next '@'.
        player.velocity = *velocity;
        return std::nullopt;
    }
    // '!' and '?' change this one note and leave the part's velocity alone. From the default 90
    // they give 115 and 55, kept within 1 to 127.
    int velocity = player.velocity;
    if (text.back() == '!') {
        velocity = std::min(127, velocity + 25);
        text.remove_suffix(1);
    } else if (text.back() == '?') {
        velocity = std::max(1, velocity - 35);
        text.remove_suffix(1);
    }
    const size_t colon = text.find(':');
    const std::string_view head = text.substr(0, colon);
    if (colon != std::string_view::npos) {
        const auto duration = ParseDuration(text.substr(colon + 1));
        if (!duration) {
            return ParseFailure{token.line,
                                "bad duration in '" + token.text +
                                    "' (use w h q e s t, a count before and dots after)"};
        }
        // A duration stays in force for later tokens that give none: in "C4:h D4 r" the note D4
        // and the rest are half notes too. Rests and ties set it in the same way.
        player.duration = *duration;
    }
    if (head == "r") {
        // After a rest there is nothing left to hold, so a '~' right behind it is an error.
        player.sounding.clear();
        return Advance(player, player.duration, token);
    }
    if (head == "~") {
        if (player.sounding.empty()) {
            return ParseFailure{token.line, "'~' has no note before it to hold"};
        }
        // A tie lengthens the notes already stored instead of striking them again: "C4:q ~:h"
        // leaves one note of 3 beats.
        for (const size_t index : player.sounding) {
            score_.notes[index].lengthBeats += player.duration;
        }
        return Advance(player, player.duration, token);
    }
    const auto keys = Keys(*player.instrument, head);
    if (!keys) {
        const std::string kind = player.instrument->drums ? "drum" : "note";
        return ParseFailure{token.line, "unknown " + kind + " '" + std::string(head) +
                                            "' in part '" + player.instrument->name + "'"};
    }
    player.sounding.clear();
    for (const int key : *keys) {
        // Indices are kept instead of pointers because the vector may move its notes as it grows.
        player.sounding.push_back(score_.notes.size());
        score_.notes.push_back(
            {player.instrument->channel, key, velocity, player.position, player.duration});
    }
    return Advance(player, player.duration, token);
}

// FluidSynth numbers its levels from the most severe upwards, so this passes panics, errors and
// warnings and drops information and debug messages.
void LogFromSynth(int level, const char* message, void* /*data*/) {
    if (level <= FLUID_WARN && message != nullptr) {
        LogLine(std::string("music: fluidsynth: ") + message);
    }
}

void RouteSynthLog() {
    // The log functions belong to the whole process, so they are set once, whichever thread
    // renders first.
    static std::once_flag once;
    std::call_once(once, [] {
        for (const int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG}) {
            fluid_set_log_function(level, LogFromSynth, nullptr);
        }
    });
}

struct SynthEvent {
    int64_t frame = 0;
    bool on = false;
    int channel = 0;
    int key = 0;
    int velocity = 0;
};

// Turns each note into an on and an off event, sorted by the frame at which it is due. Times go
// through SecondsAt, so swing and tempo are already in the frames.
std::vector<SynthEvent> EventsOf(const MusicScore& score) {
    std::vector<SynthEvent> events;
    events.reserve(score.notes.size() * 2);
    for (const ScoreNote& note : score.notes) {
        const double on = score.SecondsAt(note.startBeat);
        const double off = score.SecondsAt(note.startBeat + note.lengthBeats);
        // Notes end a little early so that a repeated key is heard as a new stroke. The gap is a
        // tenth of the length but at most 20 ms: a note of 0.5 s loses 20 ms and one of 0.1 s
        // loses 10 ms.
        const double gap = std::min(0.02, (off - on) * 0.1);
        events.push_back({std::llround(on * kRate), true, note.channel, note.key, note.velocity});
        events.push_back({std::llround((off - gap) * kRate), false, note.channel, note.key, 0});
    }
    std::stable_sort(events.begin(), events.end(), [](const SynthEvent& a, const SynthEvent& b) {
        if (a.frame != b.frame) {
            return a.frame < b.frame;
        }
        // On the same frame releases come before strokes; the other way round, the release of an
        // old note could silence a new one on the same key.
        return !a.on && b.on;
    });
    return events;
}

// One deleter with two overloads serves the unique pointers of both the synthesiser and its
// settings.
struct SynthDeleter {
    void operator()(fluid_synth_t* synth) const { delete_fluid_synth(synth); }
    void operator()(fluid_settings_t* settings) const { delete_fluid_settings(settings); }
};

// A soundfont without the wanted preset falls back to the first of its bank.
void SelectProgram(fluid_synth_t* synth, int fontId, const ScoreInstrument& instrument) {
    // Soundfonts keep drum kits in bank 128 and the General MIDI melodic sounds in bank 0.
    const int bank = instrument.drums ? 128 : 0;
    if (fluid_synth_program_select(synth, instrument.channel, fontId, bank, instrument.program) ==
        FLUID_OK) {
        return;
    }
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
        // The standard MIDI controllers for volume (7), pan (10), reverb send (91) and chorus send
        // (93).
        fluid_synth_cc(synth, channel, 7, instrument.volume);
        fluid_synth_cc(synth, channel, 10, instrument.pan);
        fluid_synth_cc(synth, channel, 91, instrument.reverb);
        fluid_synth_cc(synth, channel, 93, instrument.chorus);
    }
}

// Minimum over a window of 2 * radius + 1 frames, wrapping round the loop.
std::vector<float> WindowMinimum(const std::vector<float>& values, size_t radius) {
    const size_t count = values.size();
    std::vector<float> out(count);
    std::deque<size_t> window;  // positions on the unrolled loop, their values increasing
    // Position p on the unrolled loop stands for frame p - radius, wrapped at both ends. Adding
    // count first keeps the unsigned subtraction from going below zero.
    const auto at = [&](size_t position) { return values[(position + count - radius) % count]; };
    for (size_t position = 0; position < count + 2 * radius; ++position) {
        // A value that is not below the new one can no longer be the minimum of a later window, so
        // it is dropped. The front therefore holds the current minimum, and since a position
        // enters and leaves once, the work grows with the length and not with the radius.
        while (!window.empty() && at(window.back()) >= at(position)) {
            window.pop_back();
        }
        window.push_back(position);
        if (window.front() + 2 * radius < position) {
            window.pop_front();
        }
        // The window is complete here and covers the positions from two radii back up to this one,
        // so its result belongs to the frame in its middle.
        if (position >= 2 * radius) {
            out[position - 2 * radius] = at(window.front());
        }
    }
    return out;
}

// Averages 2 * radius + 1 frames around each frame, wrapping round the loop. A running sum takes
// in the frame ahead and lets go of the one behind, instead of adding up the window anew.
std::vector<float> WindowMean(const std::vector<float>& values, size_t radius) {
    const size_t count = values.size();
    std::vector<float> out(count);
    double sum = 0.0;
    for (size_t k = 0; k <= 2 * radius; ++k) {
        sum += values[(k + count - radius) % count];
    }
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(sum / static_cast<double>(2 * radius + 1));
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
        // The mean of the two channels' squares, so a loop that is loud on one side counts half.
        energy += 0.5 * (static_cast<double>(left[i]) * left[i] + right[i] * right[i]);
        peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
    }
    // A silent loop gets a gain of 0, which also avoids the divisions by its peak and loudness
    // below.
    if (peak <= 0.0f) {
        return std::vector<float>(loopFrames, 0.0f);
    }
    const double rms = std::sqrt(energy / static_cast<double>(loopFrames));
    // The smaller of two limits: the gain that reaches the target loudness, and the gain that
    // lifts the peak to twice the ceiling. A loudness of 0.05 with a peak of 0.9 allows min(3.4,
    // 2.0) = 2.0. A loop louder than the target gets a gain below 1.
    const auto makeUp = static_cast<float>(
        std::min(kMusicRms / rms, static_cast<double>(kMaxLimiting * kMusicPeak / peak)));
    for (size_t i = 0; i < loopFrames; ++i) {
        // Both channels share one gain, taken from the louder, so limiting does not shift the
        // stereo image. A level of 1.8 wants 0.9 / 1.8 = 0.5.
        const float level = makeUp * std::max(std::abs(left[i]), std::abs(right[i]));
        wanted[i] = level > kMusicPeak ? kMusicPeak / level : 1.0f;
    }
    const size_t radius = static_cast<size_t>(kRate * 0.002);
    // The minimum spreads each dip 88 frames to both sides and the mean over 44 to each side
    // rounds its edges. Because the mean is the narrower one, it sees nothing but spread values at
    // the peak itself, so the gain there is no higher than the peak needs.
    std::vector<float> gain = WindowMean(WindowMinimum(wanted, radius), radius / 2);
    const auto recovery = static_cast<float>(1.0 - std::exp(-1.0 / (kRate * 0.1)));
    float held = 1.0f;
    // The first pass just brings held to the state it has at the loop's end. The second starts
    // from it and writes the gains, so the gain runs on smoothly where the loop repeats.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < loopFrames; ++i) {
            // Drops to the wanted gain at once but climbs back towards 1 by a small share of the
            // distance per frame.
            held = std::min(gain[i], held + (1.0f - held) * recovery);
            if (pass == 1) {
                gain[i] = held * makeUp;
            }
        }
    }
    return gain;
}

// Makes the clip loop without a break: what rings past the end is mixed into the beginning, where
// it would sound when the loop comes round again. The modulo lets a tail longer than the loop wrap
// more than once. The gain is worked out after the folding, since the added tail can raise the
// peaks.
ClipData FoldAndConvert(std::vector<float>& left, std::vector<float>& right, size_t loopFrames) {
    for (size_t i = loopFrames; i < left.size(); ++i) {
        left[i % loopFrames] += left[i];
        right[i % loopFrames] += right[i];
    }
    const std::vector<float> gain = LoopGain(left, right, loopFrames);
    const auto toSample = [](float value) {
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

// Mixes the text into the hash byte by byte. Passing an earlier result as the second argument
// continues that hash, which is how FileFor joins several texts.
uint64_t Fnv1a(std::string_view text, uint64_t hash = 1469598103934665603ull) {
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Writes 16 digits from the lowest upwards, with leading zeros, so file names have a fixed length.
std::string Hex(uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<size_t>(i)] = kDigits[value & 0xf];
        value >>= 4;
    }
    return out;
}

// Letters, digits and '_' keep path separators out of file names. They also exclude '-', which
// FileFor puts between the name and the hash.
bool IsSafeName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](const char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

// The samples of both channels are interleaved, hence twice as many as frames.
ClipData Silence(double seconds) {
    ClipData clip;
    clip.sampleRate = kRate;
    clip.channels = 2;
    clip.samples.assign(static_cast<size_t>(std::llround(seconds * kRate)) * 2, 0);
    return clip;
}

// Writes the lowest byte first, as WAV files need on whatever machine: 0x0102 in two bytes becomes
// 02 01.
void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// The reverse of PutLe. The caller makes sure that the bytes lie inside the text.
uint32_t GetLe(std::string_view in, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)]))
                 << (8 * i);
    }
    return value;
}

}  // namespace

// A beat is a quarter note whatever the meter: a bar of 6/8 has 6 * 4 / 8 = 3 beats.
double MusicScore::BarBeats() const {
    return meterTop * 4.0 / meterBottom;
}

double MusicScore::LengthBeats() const {
    return BarBeats() * bars;
}

double MusicScore::LengthSeconds() const {
    return SecondsAt(LengthBeats());
}

// Converts beats to seconds with swing, which moves the middle of each beat and leaves whole beats
// in place. With a swing of 0.6 at tempo 120, beat 2.5 becomes 2.6 and falls at 1.3 s, while beat
// 3 stays at 1.5 s. The two halves are stretched evenly and meet at the swing point, so time does
// not jump there.
double MusicScore::SecondsAt(double beat) const {
    const double whole = std::floor(beat);
    const double part = beat - whole;
    const double swung =
        part < 0.5 ? part * 2.0 * swing : swing + (part - 0.5) * 2.0 * (1.0 - swing);
    return (whole + swung) * 60.0 / tempo;
}

// Gives either a score or an error with its line; callers test the score to tell which.
ScoreParseResult ParseScore(std::string_view text) {
    ScoreReader reader;
    ScoreParseResult result;
    if (const auto failure = reader.Read(text)) {
        result.errorLine = failure->line;
        result.error = failure->message;
        return result;
    }
    result.score = std::move(reader.Score());
    return result;
}

// Prefers one known file and otherwise takes the first .sf2 by path. Sorting matters because a
// directory is listed in no fixed order, and another font would change the sound and the cache's
// file names. A folder that cannot be read gives nothing.
std::optional<std::string> FindSoundFont(const std::filesystem::path& folder) {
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
    std::sort(found.begin(), found.end());
    return found.front();
}

std::optional<ClipData> RenderScore(const MusicScore& score, const std::string& soundFont) {
    // The synthesiser's soundfont loaders set up and tear down process-wide state with every
    // synthesiser, which is not safe from two threads at once.
    static std::mutex oneAtATime;
    const std::lock_guard lock(oneAtATime);
    RouteSynthLog();
    // Declared before the synthesiser and so destroyed after it, as the synthesiser uses its
    // settings while it lives.
    const std::unique_ptr<fluid_settings_t, SynthDeleter> settings(new_fluid_settings());
    if (!settings) {
        return std::nullopt;
    }
    fluid_settings_setnum(settings.get(), "synth.sample-rate", kRate);
    fluid_settings_setnum(settings.get(), "synth.gain", 0.4);
    fluid_settings_setint(settings.get(), "synth.polyphony", 256);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 1);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 1);
    // One thread uses this synthesiser, so its own locking is turned off.
    fluid_settings_setint(settings.get(), "synth.threadsafe-api", 0);
    const std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth) {
        return std::nullopt;
    }
    const int fontId = fluid_synth_sfload(synth.get(), soundFont.c_str(), 1);
    if (fontId == FLUID_FAILED) {
        LogLine("music: cannot load the soundfont " + soundFont);
        return std::nullopt;
    }
    // The group -1 applies the reverb settings to all effect groups.
    fluid_synth_set_reverb_group_roomsize(synth.get(), -1, 0.45);
    fluid_synth_set_reverb_group_level(synth.get(), -1, 0.7);
    SetUpChannels(synth.get(), fontId, score);

    const auto loopFrames = static_cast<size_t>(std::llround(score.LengthSeconds() * kRate));
    // The folding takes frames modulo this length and the loudness divides by it, so it must not
    // be zero.
    if (loopFrames == 0) {
        return std::nullopt;
    }
    const size_t totalFrames = loopFrames + static_cast<size_t>(kTailSeconds * kRate);
    std::vector<float> left(totalFrames, 0.0f);
    std::vector<float> right(totalFrames, 0.0f);
    size_t written = 0;
    // Renders up to the given frame and no further, in blocks of at most 4096 frames. Called
    // before each event, it makes the synthesiser produce the sound up to that moment in its old
    // state. The events are sorted, so the position just moves forward.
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
    // After the last event the rest is rendered to the end of the tail, which lets the released
    // notes fade.
    renderTo(totalFrames);
    return FoldAndConvert(left, right, loopFrames);
}

// Builds a 44-byte header and the samples in memory and writes them in one go. The order and
// widths of the header's fields are fixed by the format.
bool WriteWav(const std::filesystem::path& path, const ClipData& clip) {
    if (!clip.IsValid()) {
        return false;
    }
    const auto dataBytes = static_cast<uint32_t>(clip.samples.size() * 2);
    std::string bytes = "RIFF";
    // The size that follows "RIFF" leaves out the first 8 bytes of the file, so it is the header's
    // other 36 bytes plus the samples.
    PutLe(bytes, 36 + dataBytes, 4);
    bytes += "WAVEfmt ";
    PutLe(bytes, 16, 4);
    PutLe(bytes, 1, 2);
    PutLe(bytes, static_cast<uint32_t>(clip.channels), 2);
    PutLe(bytes, static_cast<uint32_t>(clip.sampleRate), 4);
    // Bytes per second, then bytes per frame: stereo at 44100 gives 176400 and 4.
    PutLe(bytes, static_cast<uint32_t>(clip.sampleRate * clip.channels * 2), 4);
    PutLe(bytes, static_cast<uint32_t>(clip.channels * 2), 2);
    PutLe(bytes, 16, 2);
    bytes += "data";
    PutLe(bytes, dataBytes, 4);
    bytes.reserve(bytes.size() + dataBytes);
    for (const int16_t sample : clip.samples) {
        PutLe(bytes, static_cast<uint16_t>(sample), 2);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Accepts 16-bit uncompressed files with 1 to 8 channels and gives nothing for whatever else it
// meets, so Render can treat a bad file as missing. The size is checked before reading to bound
// the memory used.
std::optional<ClipData> ReadWav(const std::filesystem::path& path) {
    constexpr std::uintmax_t kMaxBytes = 256u << 20;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < 44 || size > kMaxBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A different size means that the file could not be read in full or changed in between.
    if (bytes.size() != size || bytes.compare(0, 4, "RIFF") != 0 ||
        bytes.compare(8, 4, "WAVE") != 0) {
        return std::nullopt;
    }
    std::optional<ClipData> clip;
    bool haveFormat = false;
    size_t at = 12;
    // Walks the chunks behind the 12-byte file header. Each has a 4-byte tag, a 4-byte length and
    // a body; unknown ones are skipped, and a data chunk counts once the format is known.
    while (at + 8 <= bytes.size()) {
        const std::string_view tag(bytes.data() + at, 4);
        const size_t length = GetLe(bytes, at + 4, 4);
        const size_t body = at + 8;
        // Comparing with the bytes left, rather than adding length to body, cannot overflow. The
        // loop's condition has already made sure that body is inside the file.
        if (length > bytes.size() - body) {
            return std::nullopt;
        }
        if (tag == "fmt " && length >= 16) {
            const uint32_t format = GetLe(bytes, body, 2);
            const uint32_t channels = GetLe(bytes, body + 2, 2);
            const uint32_t rate = GetLe(bytes, body + 4, 4);
            const uint32_t bits = GetLe(bytes, body + 14, 2);
            if (format != 1 || bits != 16 || channels < 1 || channels > 8 || rate < 8000 ||
                rate > 192000) {
                return std::nullopt;
            }
            clip.emplace();
            clip->channels = static_cast<int>(channels);
            clip->sampleRate = static_cast<int>(rate);
            haveFormat = true;
        } else if (tag == "data" && haveFormat) {
            // The data must consist of whole frames: stereo needs a multiple of 4 bytes.
            if (length % (2 * static_cast<size_t>(clip->channels)) != 0) {
                return std::nullopt;
            }
            clip->samples.resize(length / 2);
            for (size_t i = 0; i < clip->samples.size(); ++i) {
                clip->samples[i] = static_cast<int16_t>(GetLe(bytes, body + 2 * i, 2));
            }
            return clip->IsValid() ? clip : std::nullopt;
        }
        // Chunks start at even offsets, so a body of odd length is followed by one padding byte.
        at = body + length + (length & 1);
    }
    return std::nullopt;
}

MusicCache::MusicCache(std::filesystem::path folder, std::optional<std::string> soundFont)
    : folder_(std::move(folder)), soundFont_(std::move(soundFont)) {}

// The name carries a hash of all that shapes the sound: the renderer version, the score text, and
// the soundfont's path and size. A change in one of them leads to another file name, so an
// outdated loop is not found and needs no further check.
std::filesystem::path MusicCache::FileFor(const std::string& name,
                                          std::string_view scoreText) const {
    uint64_t hash = Fnv1a(kRendererVersion);
    // The zero byte between the texts marks where one ends, so "ab" with "c" and "a" with "bc"
    // hash differently.
    hash = Fnv1a(scoreText, Fnv1a(std::string_view("\0", 1), hash));
    hash = Fnv1a(soundFont_.value_or(""), Fnv1a(std::string_view("\0", 1), hash));
    if (soundFont_) {
        std::error_code error;
        // The size catches a soundfont replaced under the same path by one of another length.
        const auto size = std::filesystem::file_size(*soundFont_, error);
        hash = Fnv1a(error ? "" : std::to_string(size), hash);
    }
    const std::string prefix = IsSafeName(name) ? name : "score";
    return folder_ / (prefix + "-" + Hex(hash) + ".wav");
}

// Returns a clip in every case, with its origin beside it. The score is parsed even when a cached
// file exists, because its length is needed to check that file.
MusicRender MusicCache::Render(const std::string& name, std::string_view scoreText) const {
    const ScoreParseResult parsed = ParseScore(scoreText);
    if (!parsed.score) {
        LogLine("music: score \"" + name + "\" line " + std::to_string(parsed.errorLine) + ": " +
                parsed.error + "; it plays silent");
        // Without a valid score there is no length to go by, so the silence lasts one second. The
        // later failures know the length and keep it.
        return {Silence(1.0), MusicOrigin::Silence};
    }
    const MusicScore& score = *parsed.score;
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
        // A file that reads well may still be of the wrong length, so its format and sample count
        // are compared with the score's before it is used.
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
    // Numbers the temporary files, so two threads that render the same score in this process do
    // not write to the same one.
    static std::atomic<unsigned> nextTemp{0};
    std::filesystem::create_directories(folder_, error);
    std::filesystem::path temp = file;
    temp += ".tmp" + std::to_string(nextTemp++);
    // The clip is written under a temporary name and then renamed, so a reader does not find a
    // half-written file under the final name.
    if (WriteWav(temp, *rendered)) {
        std::filesystem::rename(temp, file, error);
    } else {
        error = std::make_error_code(std::errc::io_error);
    }
    // A clip that cannot be stored is still returned and played; it will be rendered again next
    // time. Older files are removed after the new one is in place, not before.
    if (error) {
        std::filesystem::remove(temp, error);
        LogLine("music: cannot keep \"" + name + "\" in " + folder_.string());
    } else {
        RemoveStaleFiles(name, file);
    }
    return {std::move(*rendered), MusicOrigin::Rendered};
}

// Deletes earlier renderings of the same score, which have the same prefix but another hash. For
// the name "battle" this matches "battle-" plus a hash and ".wav". A further '-' after the prefix
// excludes a file, and the ending leaves temporary files alone.
void MusicCache::RemoveStaleFiles(const std::string& name,
                                  const std::filesystem::path& keep) const {
    const std::string prefix = (IsSafeName(name) ? name : "score") + "-";
    std::error_code error;
    std::vector<std::filesystem::path> stale;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(prefix, 0) == 0 && entry.path().extension() == ".wav" &&
            entry.path() != keep && file.find('-', prefix.size()) == std::string::npos) {
            // Paths are collected first and deleted afterwards, since removing files during a
            // directory walk can affect what the walk still finds.
            stale.push_back(entry.path());
        }
    }
    for (const auto& path : stale) {
        std::filesystem::remove(path, error);
    }
}

}  // namespace cc
