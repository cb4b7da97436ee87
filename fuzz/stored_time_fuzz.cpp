// The readers of stored time texts on any bytes: the invariant form that the game saves
// ("MM/dd/yyyy HH:mm:ss") and the scenario form ("YYYY-MM-DDTHH:MM:SS"). A time read is
// written and read again to the same time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/device.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto time = cc::ParseInvariantTime(text)) {
        if (cc::ParseInvariantTime(cc::FormatInvariantTime(*time)) != time) {
            __builtin_trap();
        }
    }
    if (const auto time = cc::ParseIsoTime(text)) {
        if (cc::ParseIsoTime(cc::FormatIsoTime(*time)) != time ||
            cc::FormatIsoTime(*time) != text) {
            __builtin_trap();
        }
    }
    return 0;
}
