// The scenario reader on any bytes. It refuses a file by returning an error line and message;
// an exception, a crash or a hang is a fault. Quoting a word and splitting it again must give
// the word back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/scenario.hpp"

namespace {

void CheckQuoting(std::string_view text) {
    const std::string line = "log " + cc::QuoteScenarioWord(text);
    const cc::SplitLine split = cc::SplitScenarioLine(line);
    if (!split.error.empty() || split.words.size() != 2 || !split.words[1].quoted ||
        split.words[1].text != text) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const cc::ParsedScenario parsed = cc::ParseScenario(text);
    if (!parsed.Ok() && (parsed.error.empty() || parsed.errorLine < 1)) {
        __builtin_trap();  // a refusal always names its line and says why
    }
    CheckQuoting(text.substr(0, text.find('\n')));
    return 0;
}
