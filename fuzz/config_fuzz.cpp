// The configuration reader on any bytes. Every value it cannot use becomes the built-in one; an
// exception or a crash is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/config.hpp"
#include "platform/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cc::Config::Parse(std::string_view(reinterpret_cast<const char*>(data), size), "Fuzzed");
    cc::ClearLogHistory();
    return 0;
}
