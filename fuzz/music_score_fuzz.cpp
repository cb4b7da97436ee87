// The music score reader on any bytes, then the timing that rendering a read score asks for.
// It refuses a score by returning nothing with a line and a message; an exception or a crash is
// a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/music_score.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const cc::ScoreParseResult result =
        cc::ParseScore(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!result.score) {
        if (result.error.empty()) {
            __builtin_trap();  // a refusal always says why
        }
        return 0;
    }
    const cc::MusicScore& score = *result.score;
    double sum = score.LengthSeconds();
    for (const cc::ScoreNote& note : score.notes) {
        sum += score.SecondsAt(note.startBeat) + score.SecondsAt(note.startBeat + note.lengthBeats);
    }
    volatile double sink = sum;
    (void)sink;
    return 0;
}
