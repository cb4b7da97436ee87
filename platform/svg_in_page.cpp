#include "platform/svg_in_page.hpp"

#include <cstddef>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#ifdef __wasm_simd128__
#include <wasm_simd128.h>
#endif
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

// R, G, B, A bytes to B, G, R, A (ARGB8888), the renderer's own format, which it then need not
// convert: sixteen bytes at a time, a screen's worth in a few milliseconds.
void SwapRedAndBlue(Uint8* pixels, size_t count) {
    size_t i = 0;
#ifdef __wasm_simd128__
    for (; i + 4 <= count; i += 4) {
        Uint8* at = pixels + i * 4;
        const v128_t v = wasm_v128_load(at);
        wasm_v128_store(
            at, wasm_i8x16_shuffle(v, v, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15));
    }
#endif
    for (; i < count; ++i) {
        Uint8* at = pixels + i * 4;
        std::swap(at[0], at[2]);
    }
}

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
    SwapRedAndBlue(static_cast<Uint8*>(surface->pixels),
                   static_cast<size_t>(w) * static_cast<size_t>(h));
    return surface;
}

#else

SDL_Surface* RasteriseSvgInPage(const std::string&, int, int) {
    return nullptr;
}

#endif

}  // namespace cc
