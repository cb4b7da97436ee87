#include "platform/svg_in_page.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace cc {

#ifdef __EMSCRIPTEN__

namespace {

// Draws the page's image of the file stretched to w x h into `pixels` (R, G, B, A bytes, not
// premultiplied); 0 when the page has none.
EM_JS(int, DrawPagePicture, (const char* file, int w, int h, void* pixels), {
    const draw = Module["catcrowdDrawPicture"];
    return draw ? draw(UTF8ToString(file), w, h, pixels) : 0;
});

}  // namespace

SDL_Surface* RasteriseSvgInPage(const std::string& file, int w, int h) {
    if (w <= 0 || h <= 0) {
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (surface == nullptr) {
        return nullptr;
    }
    if (surface->pitch != w * 4 || DrawPagePicture(file.c_str(), w, h, surface->pixels) == 0) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    return surface;
}

#else

SDL_Surface* RasteriseSvgInPage(const std::string&, int, int) {
    return nullptr;
}

#endif

}  // namespace cc
