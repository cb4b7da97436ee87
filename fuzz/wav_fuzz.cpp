// The reader of the music cache's WAV files on any bytes, as a file in the cache folder. It
// refuses a file by returning nothing; an exception or a crash is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/wav_file.hpp"
#include "tests/unit/temp_folder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const cc::test::TempFolder folder;
    const auto file =
        folder.Write("Fuzzed.wav", std::string(reinterpret_cast<const char*>(data), size));
    if (const auto clip = cc::ReadWav(file)) {
        if (!clip->IsValid()) {
            __builtin_trap();  // a clip read is one that can be played
        }
    }
    return 0;
}
