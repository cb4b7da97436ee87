/*
 * Reads a line-based score into notes with absolute starts and lengths in beats. ScoreReader::Read
 * goes through the lines, obeying directives at once and only collecting the note words under
 * their part; PlayParts then walks each part, unrolls its repeats and appends the notes. Because
 * playing waits for the last line, tempo, meter and bars may stand anywhere, though an instrument
 * must come before its part. The first failure travels back as a line and a message, and
 * ParseScore then gives no score. Swing does not touch the stored beats; SecondsAt applies it when
 * beats become seconds.
 */
#include "platform/music_score.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <sstream>

#include "platform/utf8.hpp"

namespace cc {

namespace {

// Channels count from 0 here, so this is MIDI channel 10, the General MIDI percussion channel.
constexpr int kDrumChannel = 9;
// Shipped scores nest repeats two deep and play a few thousand notes; these bounds keep a damaged
// score from exhausting the stack or spinning through repeats of nothing.
constexpr int kMaxRepeatDepth = 8;
// Depth alone is not enough of a bound: eight levels of 64 repeats would make 2^48 passes.
constexpr long kMaxPlayedTokens = 1L << 20;
constexpr int kDefaultVelocity = 90;
// In beats. Positions may differ by this much before a bar line or the end of the score is
// reported as wrong.
constexpr double kEpsilon = 1e-6;

// Built on the first call. The keys are views of string literals, which live as long as the
// program, and the values are MIDI percussion keys.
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

// A line starting with one of these words is never read as notes, and ReadInstrument refuses them
// as instrument names.
bool IsDirective(std::string_view word) {
    static constexpr std::array<std::string_view, 7> kDirectives = {
        "title", "tempo", "meter", "bars", "swing", "instrument", "part"};
    return std::find(kDirectives.begin(), kDirectives.end(), word) != kDirectives.end();
}

// The line number stays with each word because most note errors are found while playing, long
// after the line was read.
struct Token {
    std::string text;
    int line = 0;
};

// The reading methods return this in an optional, where an empty optional means success.
struct ParseFailure {
    int line = 0;
    std::string message;
};

std::string FormatBeats(double beats) {
    std::ostringstream out;
    // A stream drops trailing zeros, so messages say 2 and 1.5 where std::to_string would give
    // 2.000000 and 1.500000.
    out << beats;
    return out.str();
}

// '#' is also the sharp sign, so only a '#' that starts a word starts a comment.
std::string_view StripComment(std::string_view line) {
    // In "F#4:q # lead" the first '#' follows a letter and stays; the second follows a space, so
    // the text is cut there.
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
    // Extraction skips runs of spaces, so no word is empty and a blank line gives no words.
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

// Bar lines and opening brackets may touch the notes beside them.
std::vector<Token> SplitNoteLine(std::string_view line, int lineNumber) {
    // "|(C4:q D4)x2|" becomes "|", "(", "C4:q", "D4", ")x2" and "|". No token is empty, which the
    // later calls to front and back depend on.
    std::vector<Token> tokens;
    std::string current;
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
            flush();
            // The bracket begins a new word instead of standing alone, so a count written straight
            // after it stays attached. A space between them would leave "x2" as a word of its own.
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
    const auto result = std::from_chars(text.data(), end, value);
    // The whole text must be used, so "12x" is refused. from_chars also refuses leading spaces, a
    // plus sign and numbers out of range, and it ignores the locale.
    if (result.ec != std::errc() || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

// Reads an optional count, one letter and any dots into quarter-note beats: "3e." is 3 times 0.75,
// so 2.25. The beat is a quarter note in every meter.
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
    // A count with no letter, such as "4", is not a duration.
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
    // Each dot adds half of what was added before it: "q.." is 1 + 0.5 + 0.25 = 1.75. Anything but
    // a dot here spoils the duration.
    for (++i; i < text.size(); ++i) {
        if (text[i] != '.') {
            return std::nullopt;
        }
        add *= 0.5;
        dotted += add;
    }
    return dotted * count;
}

std::optional<int> ParsePitch(std::string_view text) {
    static constexpr std::array<int, 7> kSemitones = {9, 11, 0, 2, 4, 5, 7};  // A..G
    // Two characters are needed at least, a letter and an octave, which also makes the look at
    // text[1] below valid. Lower-case letters are refused.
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
    // from_chars accepts a minus sign, so "C-1" arrives here as -1 and is refused.
    if (!octave || *octave < 0 || *octave > 9) {
        return std::nullopt;
    }
    // C4 is key 60, so A4 is 9 + 12 * 5 = 69. The octave belongs to the letter and not to the
    // sounding pitch: Cb4 is -1 + 60 = 59, the same key as B3.
    key += 12 * (*octave + 1);
    // Octave 9 runs past the MIDI range: G9 is 127 and passes, A9 would be 129.
    if (key < 0 || key > 127) {
        return std::nullopt;
    }
    return key;
}

// What carries over from one token to the next, including through repeats. A part starts at beat 0
// with quarter notes at the default velocity.
struct PartPlayer {
    const ScoreInstrument* instrument = nullptr;
    double position = 0.0;
    double duration = 1.0;
    int velocity = kDefaultVelocity;
    // Indexes and not pointers, because adding notes can move the vector's storage.
    std::vector<size_t> sounding;  // notes of the last chord, for ties
};

// Serves one text: Read adds to the score, the parts and the played count without clearing them
// first.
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
    std::string currentPart_;
    // Parts are played in the order they first appear; the maps would give alphabetical order.
    std::vector<std::string> partOrder_;
    std::map<std::string, std::vector<Token>, std::less<>> partTokens_;
    std::map<std::string, int, std::less<>> partLine_;
    // Runs on over all parts and repeats, so the limit holds for the whole score and not for each
    // part.
    long played_ = 0;
};

std::optional<ParseFailure> ScoreReader::Read(std::string_view text) {
    int lineNumber = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t newline = text.find('\n', start);
        const size_t stop = newline == std::string_view::npos ? text.size() : newline;
        std::string_view raw = text.substr(start, stop - start);
        // Drops the carriage return of files with Windows line ends.
        if (!raw.empty() && raw.back() == '\r') {
            raw.remove_suffix(1);
        }
        ++lineNumber;
        const std::string_view content = StripComment(raw);
        const std::vector<std::string> words = Words(content);
        if (!words.empty()) {
            // Directives are recognised inside a part too. One other than 'part' leaves the
            // current part open, so notes may go on after a tempo line.
            if (IsDirective(words[0])) {
                if (const auto failure = ReadDirective(words, lineNumber, content)) {
                    return failure;
                }
            } else if (currentPart_.empty()) {
                return ParseFailure{lineNumber, "'" + words[0] + "' is not a score directive"};
            } else {
                // A part named a second time continues its earlier notes instead of starting again
                // at beat 0.
                auto& tokens = partTokens_[currentPart_];
                const std::vector<Token> lineTokens = SplitNoteLine(content, lineNumber);
                tokens.insert(tokens.end(), lineTokens.begin(), lineTokens.end());
            }
        }
        // A final newline closes the last line and does not open an empty one, so the errors below
        // carry the number of the last real line.
        if (newline == std::string_view::npos || newline + 1 == text.size()) {
            break;
        }
        start = newline + 1;
    }
    // These checks wait for the end of the text, since the lines they need may stand anywhere in
    // it.
    if (!haveBars_) {
        return ParseFailure{lineNumber, "the score has no 'bars' line"};
    }
    if (score_.instruments.empty()) {
        return ParseFailure{lineNumber, "the score has no instrument"};
    }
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
        // The title is the first word here, so the first match is the directive itself. The
        // remaining words are joined by single spaces, and a bare 'title' gives an empty one.
        const size_t at = rawLine.find("title") + 5;
        const std::vector<std::string> rest = Words(rawLine.substr(at));
        std::string title;
        for (const std::string& part : rest) {
            title += (title.empty() ? "" : " ") + part;
        }
        score_.title = title;
        return std::nullopt;
    }
    // Handled ahead of the check for one value, as an instrument line takes several words.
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
        // Unreadable numbers become 0, which the range check below refuses. With no slash the
        // whole value is read as the top, but the bottom is then 0 and the line fails.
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
        if (FindInstrument(value) == nullptr) {
            return ParseFailure{line, "part '" + value + "' has no instrument line before it"};
        }
        currentPart_ = value;
        // The insertion succeeds only the first time a part is named, so the order list holds no
        // name twice.
        if (partLine_.emplace(value, line).second) {
            partOrder_.push_back(value);
        }
    }
    return std::nullopt;
}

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
        // Kept from 0 as MIDI sends it: 'program 1' is stored as 0.
        instrument.program = *program - 1;
        i += 2;
    } else {
        return ParseFailure{line, "instrument needs 'program N' or 'drums'"};
    }
    for (; i < words.size(); i += 2) {
        const std::string& key = words[i];
        // A missing or unreadable value turns into -1 and so fails the range check with the same
        // message.
        const int value = i + 1 < words.size() ? ParseNumber<int>(words[i + 1]).value_or(-1) : -1;
        // Program numbers are written from 1 and reach 128; the other settings are MIDI controller
        // values, which end at 127.
        const int most = key == "program" ? 128 : 127;
        if (value < 0 || value > most) {
            return ParseFailure{line,
                                "'" + key + "' needs a value from 0 to " + std::to_string(most)};
        }
        // This form is for drum kits, where 'drums' takes the place of 'program N'. On a melodic
        // instrument a second 'program' falls through to the unknown-setting error.
        if (key == "program" && instrument.drums) {
            if (value < 1) {
                return ParseFailure{line, "a drum kit's program is a kit number, 1 to 128"};
            }
            instrument.program = value - 1;
        } else if (key == "volume") {
            instrument.volume = value;
        } else if (key == "pan") {
            instrument.pan = value;
        } else if (key == "reverb") {
            instrument.reverb = value;
        } else if (key == "chorus") {
            instrument.chorus = value;
        } else {
            return ParseFailure{line, "unknown instrument setting '" + key + "'"};
        }
    }
    if (instrument.drums) {
        // All drums go to the one percussion channel, so a second kit would replace the settings
        // of the first.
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
        // MIDI has 16 channels and one is kept for drums.
        if (melodic >= 15) {
            return ParseFailure{line, "a score has at most 15 melodic instruments"};
        }
        // The count of melodic instruments so far is the next channel, stepping over 9: the first
        // nine take 0 to 8, the tenth takes 10 and the fifteenth 15.
        instrument.channel =
            melodic < kDrumChannel ? static_cast<int>(melodic) : static_cast<int>(melodic) + 1;
    }
    score_.instruments.push_back(instrument);
    return std::nullopt;
}

// The pointer leads into the instrument list, so it holds only until another instrument is added.
// Parts are played after all lines are read, when the list no longer grows.
const ScoreInstrument* ScoreReader::FindInstrument(std::string_view name) const {
    for (const ScoreInstrument& instrument : score_.instruments) {
        if (instrument.name == name) {
            return &instrument;
        }
    }
    return nullptr;
}

std::optional<ParseFailure> ScoreReader::PlayParts() {
    for (const std::string& name : partOrder_) {
        const std::vector<Token>& tokens = partTokens_[name];
        // Gives for each '(' the index of its ')'; for "(", "C4", ")x2" entry 0 is 2. Entries for
        // other tokens stay 0 and are not read.
        std::vector<size_t> closing(tokens.size(), 0);
        std::vector<size_t> open;
        for (size_t i = 0; i < tokens.size(); ++i) {
            if (tokens[i].text == "(") {
                open.push_back(i);
                // Checking the depth before anything is played is what limits the recursion in
                // PlayRange.
                if (open.size() > static_cast<size_t>(kMaxRepeatDepth)) {
                    return ParseFailure{
                        tokens[i].line,
                        "repeats nest deeper than " + std::to_string(kMaxRepeatDepth) + " levels"};
                }
            } else if (tokens[i].text.front() == ')') {
                if (open.empty()) {
                    return ParseFailure{tokens[i].line, "')' without '('"};
                }
                // The latest open bracket is the innermost one, so it is the one this bracket
                // closes.
                closing[open.back()] = i;
                open.pop_back();
            }
        }
        if (!open.empty()) {
            return ParseFailure{tokens[open.back()].line, "'(' is never closed"};
        }
        // A new player for each part starts again at beat 0, so the parts sound together and not
        // one after another.
        PartPlayer player;
        player.instrument = FindInstrument(name);
        if (const auto failure = PlayRange(player, tokens, closing, 0, tokens.size())) {
            return failure;
        }
    }
    return std::nullopt;
}

// Plays the tokens from begin up to but not including end, calling itself for the inside of each
// repeat. The same player goes through every pass, so each repeat starts where the last one
// stopped.
std::optional<ParseFailure> ScoreReader::PlayRange(PartPlayer& player,
                                                   const std::vector<Token>& tokens,
                                                   const std::vector<size_t>& closing, size_t begin,
                                                   size_t end) {
    for (size_t i = begin; i < end; ++i) {
        // Opening brackets count as well, so nested repeats with no notes in them still reach the
        // limit.
        if (++played_ > kMaxPlayedTokens) {
            return ParseFailure{tokens[i].line, "the repeats play more than " +
                                                    std::to_string(kMaxPlayedTokens) +
                                                    " notes and marks"};
        }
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
            // In ")x3" the number starts after the 'x'. A bare ')' skips this and plays its
            // contents once.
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
        // Lands on the closing bracket, and the loop's own step then moves past it.
        i = close;
    }
    return std::nullopt;
}

// Splits a chord at '+': "C4+E4+G4" gives 60, 64 and 67. One unknown item refuses the whole chord,
// and a stray '+' at the end counts as such, because it leaves an empty item.
std::optional<std::vector<int>> ScoreReader::Keys(const ScoreInstrument& instrument,
                                                  std::string_view chord) const {
    std::vector<int> keys;
    size_t start = 0;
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

std::optional<ParseFailure> ScoreReader::Advance(PartPlayer& player, double beats,
                                                 const Token& token) {
    player.position += beats;
    // Tested after the move, so a note may end exactly with the last bar. The note is already
    // stored when this fails, but a failed score is thrown away as a whole.
    if (player.position > score_.LengthBeats() + kEpsilon) {
        return ParseFailure{token.line, "part '" + player.instrument->name +
                                            "' runs past the end of bar " +
                                            std::to_string(score_.bars)};
    }
    return std::nullopt;
}

std::optional<ParseFailure> ScoreReader::PlayToken(PartPlayer& player, const Token& token) {
    std::string_view text = token.text;
    if (text == "|") {
        const double bar = score_.BarBeats();
        // The tolerance is added before fmod, so a position just short of a bar line counts as on
        // it and not as almost a full bar in. In 4/4, 7.9999999 gives about -0.0000001, which
        // passes.
        const double into = std::fmod(player.position + kEpsilon, bar) - kEpsilon;
        if (std::abs(into) > kEpsilon) {
            // A bar line after 7 beats of 4/4 is reported as 3 beats into bar 2.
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
        // Holds until the next '@' in the part, and a change inside a repeat is still in force on
        // its next pass.
        player.velocity = *velocity;
        return std::nullopt;
    }
    // An accent works on a copy, so it affects this note alone: from 90, '!' gives 115 and '?'
    // gives 55. The floor is 1 because MIDI treats a stroke of velocity 0 as a release.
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
        // The length stays for the tokens that follow, so in "C4:e D4" both are eighths. Rests and
        // ties set it too.
        player.duration = *duration;
    }
    if (head == "r") {
        // Forgetting the last chord makes a '~' after a rest an error.
        player.sounding.clear();
        return Advance(player, player.duration, token);
    }
    if (head == "~") {
        if (player.sounding.empty()) {
            return ParseFailure{token.line, "'~' has no note before it to hold"};
        }
        // A tie lengthens the stored notes and adds none: "C4:h ~:q" is one note of 3 beats. The
        // list is kept, so several ties can follow one another.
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
    // The notes of a chord share their start and length, and the position moves on once for all of
    // them. Their indexes replace the old ones for a following '~'.
    player.sounding.clear();
    for (const int key : *keys) {
        player.sounding.push_back(score_.notes.size());
        score_.notes.push_back(
            {player.instrument->channel, key, velocity, player.position, player.duration});
    }
    return Advance(player, player.duration, token);
}

}  // namespace

double MusicScore::BarBeats() const {
    // In quarter-note beats: 6/8 gives 6 * 4 / 8 = 3.
    return meterTop * 4.0 / meterBottom;
}

double MusicScore::LengthBeats() const {
    return BarBeats() * bars;
}

double MusicScore::LengthSeconds() const {
    return SecondsAt(LengthBeats());
}

double MusicScore::SecondsAt(double beat) const {
    const double whole = std::floor(beat);
    const double part = beat - whole;
    // Swing is the share of the beat given to its first half. Each half is stretched or squeezed
    // evenly and whole beats stay put. At swing 0.6 and tempo 120, beat 2.5 becomes 2.6 and falls
    // at 1.3 s instead of 1.25 s; 0.5 changes nothing.
    const double swung =
        part < 0.5 ? part * 2.0 * swing : swing + (part - 0.5) * 2.0 * (1.0 - swing);
    return (whole + swung) * 60.0 / tempo;
}

ScoreParseResult ParseScore(std::string_view text) {
    ScoreReader reader;
    ScoreParseResult result;
    if (const auto failure = reader.Read(text)) {
        result.errorLine = failure->line;
        // Messages quote words from the score, and those bytes need not be valid UTF-8.
        result.error = ValidUtf8(failure->message);
        return result;
    }
    // Set only on success, so whether a score is present tells the caller if the text was read.
    // The reader is about to go, so its score can be moved out.
    result.score = std::move(reader.Score());
    return result;
}

}  // namespace cc
