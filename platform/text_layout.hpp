#pragma once

#include <SDL_surface.h>
#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "platform/components.hpp"

namespace cc {

struct TextPiece {
    std::string utf8;
    float x = 0.0f;
    int line = 0;
};

// A label's text set out in one font's pixels: pieces placed on their lines, aligned.
struct TextLayout {
    std::vector<TextPiece> pieces;
    std::vector<float> lineWidths;
    float lineHeight = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

// Whole pixels for small text, steps of an eighth of an octave above, so that a size tween
// opens few fonts.
int FontPixels(float exact);
// Spacings are hundredths of an em; wrapPx 0 does not wrap. Ideographs and kana break
// anywhere, other scripts at spaces.
TextLayout LayOutText(TTF_Font* font, const TextLabel& label, float px, float wrapPx);
// White glyphs on transparent white, so that colour and alpha modulation tint them cleanly;
// at most maxSide pixels each way.
SDL_Surface* RenderLayout(TTF_Font* font, const TextLayout& layout, int maxSide);

}  // namespace cc
