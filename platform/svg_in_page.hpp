#pragma once

#include <SDL.h>

#include <string>

namespace cc {

// The browser build's page draws the large SVG pictures it has read ahead itself: its renderer
// is several times faster than nanosvg on the page's only thread. Returns an ARGB8888 surface
// of w x h pixels, or nullptr when the page has no such picture (and always outside the browser).
SDL_Surface* RasteriseSvgInPage(const std::string& file, int w, int h);

}  // namespace cc
