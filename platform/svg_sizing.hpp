#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/math.hpp"

namespace cc {

// The size SDL_image gives an SVG drawn at its own size: width and height, else the view box.
std::optional<Vec2> SvgNaturalSize(std::string_view text);
// The same picture with a root that asks for exactly w × h pixels, stretched if need be.
std::string SvgAtSize(const std::string& text, Vec2 natural, int w, int h);

}  // namespace cc
