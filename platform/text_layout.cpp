/*
 * Places a label's text in lines and draws the result in white. LayOutText cuts the text into
 * paragraphs at newlines and into units through SplitUnits, wraps the units, and shifts the pieces
 * once the widest line is known. RenderLayout then draws those pieces, and must be given the same
 * font, since their positions are in that font's pixels.
 */
#include "platform/text_layout.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

namespace cc {

namespace {

constexpr int kMaxFontPixels = 600;

// A stretch of text drawn in one go, with the number of blanks before it; `breakable` says whether
// a line may start with it.
struct TextUnit {
    std::string utf8;
    int spaces = 0;
    bool breakable = false;
};

// Ideographs and kana break anywhere; other scripts break at spaces.
bool BreaksAnywhere(char32_t c) {
    return (c >= 0x2E80 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

// Decodes one UTF-8 sequence at `i`; bad bytes read as one replacement character.
char32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = b;
    if (b >= 0xF0 && b < 0xF8) {
        extra = 3;
        c = b & 0x07;
    } else if (b >= 0xE0) {
        extra = 2;
        c = b & 0x0F;
    } else if (b >= 0xC0) {
        extra = 1;
        c = b & 0x1F;
    } else if (b >= 0x80) {
        ++i;
        return 0xFFFD;
    }
    ++i;
    for (int k = 0; k < extra; ++k) {
        // A sequence cut short leaves `i` on the byte that broke it, which is then read as a start
        // of its own. `i` moves by at least one byte per call, so the caller's loop ends.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        ++i;
    }
    return c;
}

// "ab  cd" gives "ab" and then a breakable "cd" with 2 spaces; blanks at the end are dropped. With
// perCharacter each character is a unit, but a letter inside a word is not breakable.
std::vector<TextUnit> SplitUnits(std::string_view paragraph, bool perCharacter) {
    std::vector<TextUnit> units;
    TextUnit current;
    int spaces = 0;
    bool afterIdeograph = false;
    const auto flush = [&] {
        if (!current.utf8.empty()) {
            units.push_back(std::move(current));
        }
        // The string has been moved from, so the unit is reset before it is filled again.
        current = TextUnit{};
    };
    size_t i = 0;
    while (i < paragraph.size()) {
        const size_t start = i;
        const char32_t c = NextCodepoint(paragraph, i);
        const std::string_view bytes = paragraph.substr(start, i - start);
        if (c == U' ' || c == U'\t') {
            flush();
            ++spaces;
            continue;
        }
        if (c == U'\r') {
            continue;
        }
        const bool ideograph = BreaksAnywhere(c);
        if (ideograph || perCharacter || spaces > 0 || afterIdeograph) {
            flush();
        }
        // Only a unit's first character records the gap and whether a line may break there.
        if (current.utf8.empty()) {
            current.spaces = spaces;
            current.breakable = spaces > 0 || ideograph || afterIdeograph;
        }
        current.utf8.append(bytes);
        spaces = 0;
        afterIdeograph = ideograph;
    }
    flush();
    return units;
}

float TextWidth(TTF_Font* font, const std::string& utf8) {
    int w = 0;
    int h = 0;
    if (TTF_SizeUTF8(font, utf8.c_str(), &w, &h) != 0) {
        return 0.0f;
    }
    return static_cast<float>(w);
}

void AlignLines(TextLayout& layout, TextAlign align) {
    const float factor =
        align == TextAlign::Left ? 0.0f : (align == TextAlign::Center ? 0.5f : 1.0f);
    for (TextPiece& piece : layout.pieces) {
        // Lines shift within the widest one: for a width of 200, a line of 120 moves by 40 when
        // centred and by 80 when set right.
        piece.x += (layout.width - layout.lineWidths[piece.line]) * factor;
    }
}

}  // namespace

int FontPixels(float exact) {
    // Written as a negation so that NaN also gives 0.
    if (!(exact > 0.5f)) {
        return 0;
    }
    if (exact <= 64.0f) {
        return static_cast<int>(std::lround(exact));
    }
    // Larger sizes snap to eighths of an octave, about 9 percent apart, so nearby sizes share one
    // font size: 95 and 102 both give 99.
    const float stepped = std::exp2(std::round(8.0f * std::log2(exact)) / 8.0f);
    return std::clamp(static_cast<int>(std::lround(stepped)), 1, kMaxFontPixels);
}

// The smallest shares of the font's own space and line skip that negative spacing can leave.
constexpr float kNarrowestSpace = 0.75f;
constexpr float kTightestLine = 0.85f;

TextLayout LayOutText(TTF_Font* font, const TextLabel& label, float px, float wrapPx) {
    TextLayout layout;
    // Label spacings are in hundredths of the font size: at 40 px a spacing of 5 adds 2 pixels.
    const float em = px / 100.0f;
    const float charExtra = label.characterSpacing * em;
    const bool perCharacter = std::fabs(label.characterSpacing) > 1e-4f;
    // A negative word spacing tightens the gaps but never closes them: words must stay apart.
    const float naturalSpace = TextWidth(font, " ");
    const float spaceWidth =
        std::max(naturalSpace * kNarrowestSpace, naturalSpace + label.wordSpacing * em + charExtra);
    // A negative line spacing brings the lines closer but never lays one over the next.
    const float lineSkip = static_cast<float>(TTF_FontLineSkip(font));
    layout.lineHeight = std::max(lineSkip * kTightestLine, lineSkip + label.lineSpacing * em);

    int line = 0;
    std::string_view rest = label.text;
    while (true) {
        const size_t newline = rest.find('\n');
        const std::string_view paragraph = rest.substr(0, newline);
        // Even an empty paragraph gets a width, so blank lines take up height and the maximum
        // below has at least one entry.
        layout.lineWidths.push_back(0.0f);
        float x = 0.0f;
        for (TextUnit& unit : SplitUnits(paragraph, perCharacter)) {
            const float w = TextWidth(font, unit.utf8) + (perCharacter ? charExtra : 0.0f);
            float gap = static_cast<float>(unit.spaces) * spaceWidth;
            // With a wrap of 100, a unit 30 wide after a gap of 5 at x = 70 would end at 105, so
            // it opens a new line and loses its gap. The test on x keeps a unit that is too wide
            // by itself from leaving an empty line before it. A wrapPx of 0 turns wrapping off.
            if (wrapPx > 0.0f && unit.breakable && x > 0.0f && x + gap + w > wrapPx) {
                ++line;
                layout.lineWidths.push_back(0.0f);
                x = 0.0f;
                gap = 0.0f;
            }
            layout.pieces.push_back({std::move(unit.utf8), x + gap, line});
            x += gap + w;
            layout.lineWidths[line] = x;
        }
        if (newline == std::string_view::npos) {
            break;
        }
        rest = rest.substr(newline + 1);
        ++line;
    }
    layout.width = *std::max_element(layout.lineWidths.begin(), layout.lineWidths.end());
    // The last line counts with the font's full height and the earlier ones with the line height,
    // so tightened lines do not cut off the bottom.
    layout.height = static_cast<float>(TTF_FontHeight(font)) +
                    static_cast<float>(layout.lineWidths.size() - 1) * layout.lineHeight;
    AlignLines(layout, label.align);
    return layout;
}

// The caller frees the surface. `maxSide` must be at least 1, and whatever lies beyond it is cut
// off.
SDL_Surface* RenderLayout(TTF_Font* font, const TextLayout& layout, int maxSide) {
    const int w = std::clamp(static_cast<int>(std::ceil(layout.width)), 1, maxSide);
    const int h = std::clamp(static_cast<int>(std::ceil(layout.height)), 1, maxSide);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return nullptr;
    }
    // Transparent white rather than black: blending soft glyph edges onto black would darken them.
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 255, 255, 0));
    const SDL_Color white{255, 255, 255, 255};
    for (const TextPiece& piece : layout.pieces) {
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, piece.utf8.c_str(), white);
        if (glyphs == nullptr) {
            continue;
        }
        // Blending lets pieces that overlap combine, where a plain copy would overwrite pixels
        // with transparent ones.
        SDL_SetSurfaceBlendMode(glyphs, SDL_BLENDMODE_BLEND);
        SDL_Rect at{
            static_cast<int>(std::lround(piece.x)),
            static_cast<int>(std::lround(static_cast<float>(piece.line) * layout.lineHeight)),
            glyphs->w, glyphs->h};
        SDL_BlitSurface(glyphs, nullptr, surface, &at);
        SDL_FreeSurface(glyphs);
    }
    return surface;
}

}  // namespace cc
