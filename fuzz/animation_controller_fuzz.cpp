// The animation controller reader on any bytes. It refuses a file by returning nothing with a
// message; an exception or a crash is a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/animation_controller.hpp"
#include "platform/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto controller = cc::ParseController(
        std::string_view(reinterpret_cast<const char*>(data), size), "Fuzzed.json", error);
    if (!controller && error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    cc::ClearLogHistory();
    return 0;
}
