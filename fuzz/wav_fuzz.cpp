// The reader of the music cache's WAV files on any bytes, as a file in the cache folder. It
// refuses a file by returning nothing; an exception or a crash is a fault.
#include <cstddef>
#include <cstdint>

#include "fuzz/temp_folder.hpp"
#include "media/music_score.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const FuzzFolder folder;
    const auto file = folder.Write("Fuzzed.wav", reinterpret_cast<const char*>(data), size);
    if (const auto clip = cc::ReadWav(file)) {
        if (!clip->IsValid()) {
            __builtin_trap();  // a clip read is one that can be played
        }
    }
    return 0;
}
