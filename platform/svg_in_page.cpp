#include "platform/svg_in_page.hpp"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace cc {

#ifdef __EMSCRIPTEN__

namespace {

// Draws the page's image of the file stretched to w x h into `pixels` (B, G, R, A bytes, not
// premultiplied: ARGB8888, the renderer's own format, which it then need not convert); 0 when
// the page has none.
EM_JS(int, DrawPagePicture, (const char* file, int w, int h, void* pixels), {
    const draw = Module["catcrowdDrawPicture"];
    return draw ? draw(UTF8ToString(file), w, h, pixels) : 0;
});

}  // namespace

SDL_Surface* RasteriseSvgInPage(const std::string& file, int w, int h) {
    if (w <= 0 || h <= 0) {
        return nullptr;
    }
    // The page writes every pixel: the cleared surface SDL would make is a screen's worth of
    // memory written for nothing. Without SDL_PREALLOC the surface frees its pixels itself.
    void* pixels = SDL_malloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    if (pixels == nullptr) {
        return nullptr;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        SDL_free(pixels);
        return nullptr;
    }
    surface->flags &= ~SDL_PREALLOC;
    if (DrawPagePicture(file.c_str(), w, h, surface->pixels) == 0) {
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
