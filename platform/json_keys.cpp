/*
 * Compares the keys of a JSON object with a caller's list and stops at the first stranger.
 */
#include "platform/json_keys.hpp"

#include <algorithm>

namespace cc {

std::optional<std::string> UnknownKey(const nlohmann::json& object,
                                      std::initializer_list<std::string_view> known) {
    // On other kinds of value, it.key() below would throw.
    if (!object.is_object()) {
        return std::nullopt;
    }
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
            return it.key();
        }
    }
    return std::nullopt;
}

}  // namespace cc
