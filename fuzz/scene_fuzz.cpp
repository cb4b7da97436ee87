// The scene file reader on any bytes, as a scene of the game's scene folder (so that its
// "include" finds the game's templates), with every game behaviour registered and resources
// looked up in the game's assets. The reader refuses a file only with LoadError; anything else
// that escapes it is a fault and ends the run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/game_registration.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/resources.hpp"
#include "platform/scene.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string label = std::string(CATCROWD_SOURCE_ASSETS) + "/scenes/Fuzzed.json";
    static cc::Resources resources(CATCROWD_SOURCE_ASSETS);
    static const bool registered = [] {
        cc::RegisterGameBehaviours();
        return true;
    }();
    (void)registered;
    const cc::SceneFileReader reader(cc::ResourceExists);
    try {
        reader.ReadText(std::string(reinterpret_cast<const char*>(data), size), label);
    } catch (const cc::LoadError&) {
    }
    cc::ClearLogHistory();
    return 0;
}
