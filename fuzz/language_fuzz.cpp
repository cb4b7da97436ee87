// The language file reader on any bytes: the text table loads the bytes as the language file of
// an assets folder of its own. A file it cannot use is logged and the English file (here a
// small valid one) is read instead; an exception or a crash is a fault.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/localization_manager.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"
#include "tests/unit/temp_folder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const cc::test::TempFolder folder;
    static const bool english = [] {
        const std::string text = R"({"items": [{"key": "hello", "value": "Hello"}]})";
        folder.Write("lang/English.json", text);
        return true;
    }();
    (void)english;
    static cc::Resources resources(folder.Path());
    folder.Write("lang/Fuzzed.json", std::string(reinterpret_cast<const char*>(data), size));
    cc::LocalizationManager manager;
    manager.LoadLocalizedText("Fuzzed");
    if (!manager.GetIsReady()) {
        __builtin_trap();  // the table is ready after any file, usable or not
    }
    cc::ClearLogHistory();
    return 0;
}
