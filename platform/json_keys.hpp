#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace cc {

// The first key of a JSON object, in the object's own order, that is not one of `known`; none
// when every key is known or the value is not an object. Data files reject such keys so that a
// typo fails the load instead of being ignored.
std::optional<std::string> UnknownKey(const nlohmann::json& object,
                                      std::initializer_list<std::string_view> known);

}  // namespace cc
