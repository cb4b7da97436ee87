#include "platform/renderer.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/resources.hpp"
#include "platform/scene.hpp"
#include "platform/scene_object.hpp"

namespace cc {

namespace {

constexpr std::size_t kTextureBudgetBytes = std::size_t{32} << 20;
constexpr std::uint64_t kIdleFramesKept = 600;
constexpr int kMaxTextureSide = 4096;
constexpr int kMaxFontPixels = 600;

// ---------------------------------------------------------------- geometry

// Columns of the linear part and the translation: p' = c0 x + c1 y + c2 z + t.
struct Affine {
    Vec3 c0{1.0f, 0.0f, 0.0f};
    Vec3 c1{0.0f, 1.0f, 0.0f};
    Vec3 c2{0.0f, 0.0f, 1.0f};
    Vec3 t{};

    Vec3 Linear(const Vec3& v) const { return c0 * v.x + c1 * v.y + c2 * v.z; }
    Vec3 Apply(const Vec3& v) const { return Linear(v) + t; }
    Affine operator*(const Affine& b) const {
        return {Linear(b.c0), Linear(b.c1), Linear(b.c2), Apply(b.t)};
    }
};

// The same composition as SceneObject::TransformPoint: position + rotation(scale * point).
Affine LocalAffine(const SceneObject& o) {
    const Quat& q = o.LocalRotation();
    const Vec3& s = o.LocalScale();
    return {q.Rotate({s.x, 0.0f, 0.0f}), q.Rotate({0.0f, s.y, 0.0f}), q.Rotate({0.0f, 0.0f, s.z}),
            o.LocalPosition()};
}

struct Rect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

using PixelSize = std::pair<int, int>;

// A texture this much larger or smaller stands in while a sprite's size keeps changing.
constexpr float kStandInRatio = 1.5f;

// Whole pixels for small text, steps of an eighth of an octave above, so that a size tween
// opens few fonts.
int FontPixels(float exact) {
    if (!(exact > 0.5f)) {
        return 0;
    }
    if (exact <= 64.0f) {
        return static_cast<int>(std::lround(exact));
    }
    const float stepped = std::exp2(std::round(8.0f * std::log2(exact)) / 8.0f);
    return std::clamp(static_cast<int>(std::lround(stepped)), 1, kMaxFontPixels);
}

Uint8 Channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

class Hasher {
public:
    void Add(const void* data, std::size_t n) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            value_ = (value_ ^ bytes[i]) * 1099511628211ull;
        }
    }
    template <class T>
    void Add(const T& v) {
        Add(&v, sizeof(v));
    }
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 1469598103934665603ull;
};

// ---------------------------------------------------------------- SVG header

std::optional<float> AttributeNumber(std::string_view tag, std::string_view name,
                                     std::string_view* rawOut = nullptr) {
    size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string_view::npos) {
        const bool startsWord = pos > 0 && std::isspace(static_cast<unsigned char>(tag[pos - 1]));
        size_t i = pos + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) {
            ++i;
        }
        if (!startsWord || i >= tag.size() || tag[i] != '=') {
            pos += name.size();
            continue;
        }
        ++i;
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) {
            ++i;
        }
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) {
            return std::nullopt;
        }
        const char quote = tag[i];
        const size_t end = tag.find(quote, i + 1);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view raw = tag.substr(i + 1, end - i - 1);
        if (rawOut != nullptr) {
            *rawOut = raw;
        }
        const std::string text(raw);
        char* stop = nullptr;
        const float v = std::strtof(text.c_str(), &stop);
        if (stop == text.c_str() || (*stop != '\0' && std::strncmp(stop, "px", 2) != 0)) {
            return std::nullopt;
        }
        return v;
    }
    return std::nullopt;
}

// The size SDL_image gives an SVG drawn at its own size: width and height, else the view box.
std::optional<Vec2> SvgNaturalSize(std::string_view text) {
    const size_t open = text.find("<svg");
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t close = text.find('>', open);
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view tag = text.substr(open, close - open);
    const auto w = AttributeNumber(tag, "width");
    const auto h = AttributeNumber(tag, "height");
    if (w && h && *w > 0.0f && *h > 0.0f) {
        return Vec2{*w, *h};
    }
    std::string_view box;
    AttributeNumber(tag, "viewBox", &box);
    if (box.empty()) {
        return std::nullopt;
    }
    std::string numbers(box);
    std::replace(numbers.begin(), numbers.end(), ',', ' ');
    float v[4] = {};
    const char* p = numbers.c_str();
    for (float& f : v) {
        char* stop = nullptr;
        f = std::strtof(p, &stop);
        if (stop == p) {
            return std::nullopt;
        }
        p = stop;
    }
    if (v[2] <= 0.0f || v[3] <= 0.0f) {
        return std::nullopt;
    }
    return Vec2{v[2], v[3]};
}

// Removes one attribute (name="value") from a start tag.
void EraseAttribute(std::string& tag, std::string_view name) {
    size_t pos = 0;
    while ((pos = tag.find(name, pos)) != std::string::npos) {
        const bool startsWord = pos > 0 && std::isspace(static_cast<unsigned char>(tag[pos - 1]));
        size_t i = pos + name.size();
        while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) {
            ++i;
        }
        if (!startsWord || i >= tag.size() || tag[i] != '=') {
            pos += name.size();
            continue;
        }
        i = tag.find_first_of("\"'", i);
        const size_t end = i == std::string::npos ? std::string::npos : tag.find(tag[i], i + 1);
        if (end == std::string::npos) {
            return;
        }
        tag.erase(pos - 1, end + 1 - (pos - 1));
        pos -= 1;
    }
}

// The same picture with a root that asks for exactly w × h pixels, stretched if need be.
std::string SvgAtSize(const std::string& text, Vec2 natural, int w, int h) {
    const size_t open = text.find("<svg");
    const size_t close = open == std::string::npos ? std::string::npos : text.find('>', open);
    if (close == std::string::npos) {
        return text;
    }
    std::string tag = text.substr(open + 4, close - open - 4);
    const bool hasViewBox =
        AttributeNumber(tag, "viewBox").has_value() || tag.find(" viewBox") != std::string::npos;
    EraseAttribute(tag, "width");
    EraseAttribute(tag, "height");
    EraseAttribute(tag, "preserveAspectRatio");
    std::string root = "<svg width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
                       "\" preserveAspectRatio=\"none\"";
    if (!hasViewBox) {
        root +=
            " viewBox=\"0 0 " + std::to_string(natural.x) + " " + std::to_string(natural.y) + "\"";
    }
    return text.substr(0, open) + root + tag + text.substr(close);
}

bool Opaque(SDL_Surface* surface) {
    const SDL_PixelFormat* f = surface->format;
    if (f->Amask == 0) {
        return true;
    }
    if (f->BytesPerPixel != 4 || SDL_MUSTLOCK(surface)) {
        return false;
    }
    for (int y = 0; y < surface->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(
            static_cast<const Uint8*>(surface->pixels) + y * surface->pitch);
        for (int x = 0; x < surface->w; ++x) {
            if ((row[x] & f->Amask) != f->Amask) {
                return false;
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------- text layout

struct TextUnit {
    std::string utf8;
    int spaces = 0;
    bool breakable = false;
};

struct TextPiece {
    std::string utf8;
    float x = 0.0f;
    int line = 0;
};

struct TextLayout {
    std::vector<TextPiece> pieces;
    std::vector<float> lineWidths;
    float lineHeight = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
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
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        ++i;
    }
    return c;
}

std::vector<TextUnit> SplitUnits(std::string_view paragraph, bool perCharacter) {
    std::vector<TextUnit> units;
    TextUnit current;
    int spaces = 0;
    bool afterIdeograph = false;
    const auto flush = [&] {
        if (!current.utf8.empty()) {
            units.push_back(std::move(current));
        }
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
        piece.x += (layout.width - layout.lineWidths[piece.line]) * factor;
    }
}

// Spacings are hundredths of an em; wrapPx 0 does not wrap.
TextLayout LayOutText(TTF_Font* font, const TextLabel& label, float px, float wrapPx) {
    TextLayout layout;
    const float em = px / 100.0f;
    const float charExtra = label.characterSpacing * em;
    const bool perCharacter = std::fabs(label.characterSpacing) > 1e-4f;
    const float spaceWidth = TextWidth(font, " ") + label.wordSpacing * em + charExtra;
    layout.lineHeight = static_cast<float>(TTF_FontLineSkip(font)) + label.lineSpacing * em;

    int line = 0;
    std::string_view rest = label.text;
    while (true) {
        const size_t newline = rest.find('\n');
        const std::string_view paragraph = rest.substr(0, newline);
        layout.lineWidths.push_back(0.0f);
        float x = 0.0f;
        for (TextUnit& unit : SplitUnits(paragraph, perCharacter)) {
            const float w = TextWidth(font, unit.utf8) + (perCharacter ? charExtra : 0.0f);
            float gap = static_cast<float>(unit.spaces) * spaceWidth;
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
    layout.height = static_cast<float>(TTF_FontHeight(font)) +
                    static_cast<float>(layout.lineWidths.size() - 1) * layout.lineHeight;
    AlignLines(layout, label.align);
    return layout;
}

// White glyphs on transparent white, so that colour and alpha modulation tint them cleanly.
SDL_Surface* RenderLayout(TTF_Font* font, const TextLayout& layout) {
    const int w = std::clamp(static_cast<int>(std::ceil(layout.width)), 1, kMaxTextureSide);
    const int h = std::clamp(static_cast<int>(std::ceil(layout.height)), 1, kMaxTextureSide);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return nullptr;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 255, 255, 255, 0));
    const SDL_Color white{255, 255, 255, 255};
    for (const TextPiece& piece : layout.pieces) {
        SDL_Surface* glyphs = TTF_RenderUTF8_Blended(font, piece.utf8.c_str(), white);
        if (glyphs == nullptr) {
            continue;
        }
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

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EndsWith(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) {
        return false;
    }
    for (size_t i = 0; i < tail.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(s[s.size() - tail.size() + i])) != tail[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- caches

struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int w = 0;
    int h = 0;
    std::uint64_t lastUsed = 0;
    bool opaque = false;
    SDL_Texture* mirrored[2] = {nullptr, nullptr};  // left-right, top-bottom

    void Destroy() {
        for (SDL_Texture* t : {texture, mirrored[0], mirrored[1]}) {
            if (t != nullptr) {
                SDL_DestroyTexture(t);
            }
        }
        texture = mirrored[0] = mirrored[1] = nullptr;
    }
    std::size_t Bytes() const {
        const std::size_t copies =
            1 + (mirrored[0] != nullptr ? 1 : 0) + (mirrored[1] != nullptr ? 1 : 0);
        return texture == nullptr
                   ? 0
                   : copies * static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    }
};

struct SizeRequest {
    std::uint64_t last = 0;
    int frames = 0;
};

struct SpriteSource {
    std::string file;
    bool svg = false;
    bool broken = false;
    std::string svgText;
    Vec2 natural{};
    SDL_Surface* png = nullptr;
    std::map<PixelSize, CachedTexture> textures;  // a PNG has its own size only
    std::map<PixelSize, SizeRequest> requests;
};

// One sprite picture to rasterise; safe on any thread, as it only reads its source.
struct Raster {
    SpriteSource* source = nullptr;
    PixelSize size{};
    SDL_Surface* surface = nullptr;  // ARGB8888; the PNG's own when that is already so
    bool opaque = false;
};

struct FontChoice {
    FontFace face;
    bool synthesiseBold = false;
};

struct OpenedFont {
    TTF_Font* font = nullptr;
    std::uint64_t lastUsed = 0;
};

struct TextEntry {
    TTF_Font* font = nullptr;
    TextLayout layout;
    int pixels = 0;
    CachedTexture texture;
    bool renderFailed = false;
};

struct DrawItem {
    SDL_FPoint p00{};  // local bottom left, in target pixels (y down)
    SDL_FPoint p10{};  // bottom right
    SDL_FPoint p01{};  // top left
    Color color{};
    SpriteSource* sprite = nullptr;
    PixelSize size{};
    TextEntry* text = nullptr;
};

namespace {

bool SameItem(const DrawItem& a, const DrawItem& b) {
    const auto same = [](SDL_FPoint p, SDL_FPoint q) { return p.x == q.x && p.y == q.y; };
    return same(a.p00, b.p00) && same(a.p10, b.p10) && same(a.p01, b.p01) && a.color == b.color &&
           a.sprite == b.sprite && a.size == b.size && a.text == b.text;
}

// The target pixels an item can touch (y down), grown by `margin` for filtering and rounding.
Rect Bounds(const DrawItem& item, float margin) {
    const SDL_FPoint p11{item.p10.x + item.p01.x - item.p00.x,
                         item.p10.y + item.p01.y - item.p00.y};
    Rect r{item.p00.x, item.p00.y, item.p00.x, item.p00.y};
    for (const SDL_FPoint& p : {item.p10, item.p01, p11}) {
        r.x0 = std::min(r.x0, p.x);
        r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x);
        r.y1 = std::max(r.y1, p.y);
    }
    return {r.x0 - margin, r.y0 - margin, r.x1 + margin, r.y1 + margin};
}

void Grow(std::optional<Rect>& area, const Rect& r) {
    if (!area) {
        area = r;
        return;
    }
    area->x0 = std::min(area->x0, r.x0);
    area->y0 = std::min(area->y0, r.y0);
    area->x1 = std::max(area->x1, r.x1);
    area->y1 = std::max(area->y1, r.y1);
}

bool Overlaps(const Rect& r, const SDL_Rect& region) {
    return r.x1 > static_cast<float>(region.x) && r.y1 > static_cast<float>(region.y) &&
           r.x0 < static_cast<float>(region.x + region.w) &&
           r.y0 < static_cast<float>(region.y + region.h);
}

bool Contains(const Rect& r, const SDL_Rect& region) {
    return r.x0 <= static_cast<float>(region.x) && r.y0 <= static_cast<float>(region.y) &&
           r.x1 >= static_cast<float>(region.x + region.w) &&
           r.y1 >= static_cast<float>(region.y + region.h);
}

bool Upright(const DrawItem& item) {
    return std::fabs(item.p10.y - item.p00.y) <= 1e-3f &&
           std::fabs(item.p01.x - item.p00.x) <= 1e-3f;
}

}  // namespace

// An upright picture, mirrored or not: a copy on whole pixels when it is drawn at its
// texture's own size, else a scaled copy.
struct UprightCopy {
    SDL_Texture* picture = nullptr;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    std::optional<SDL_Rect> whole;
    SDL_FRect dst{};
};

struct Renderer::Impl {
    SDL_Renderer* target = nullptr;
    const Resources* resources = nullptr;
    bool ttfReady = false;

    std::unordered_map<std::string, SpriteSource> sprites;
    std::map<std::pair<std::string, bool>, FontChoice> fontChoices;
    std::unordered_map<std::string, OpenedFont> fonts;
    std::unordered_map<std::string, TextEntry> texts;
    std::set<std::string> reported;

    std::vector<DrawItem> items;
    int screenW = 0;
    int screenH = 0;
    Color background{0.0f, 0.0f, 0.0f, 1.0f};
    float outputScale = 1.0f;
    std::uint64_t hash = 0;
    std::uint64_t drawnHash = 0;
    bool drawnOnce = false;
    std::uint64_t tick = 0;  // one per prepared picture

    // What the target holds since the last drawing.
    std::vector<DrawItem> drawnItems;
    int drawnW = 0;
    int drawnH = 0;
    float drawnScale = 0.0f;
    Color drawnBackground{};
    bool drawnValid = false;
    std::size_t drawnCount = 0;

    const Resources& Res() const {
        return resources != nullptr ? *resources : Resources::Current();
    }
    void ReportOnce(const std::string& key, const std::string& line);

    // ---- sprites ----
    SpriteSource* Source(const std::string& path);
    PixelSize ChooseSize(SpriteSource& source, PixelSize wanted);
    CachedTexture* SpriteTexture(SpriteSource& source, PixelSize size);
    // ---- text ----
    const FontChoice& ChooseFont(const std::string& path, bool bold);
    TTF_Font* OpenFont(const FontChoice& choice, int pixels);
    TextEntry* Text(const TextLabel& label, int pixels, float wrapPx);
    CachedTexture* TextTexture(TextEntry& entry);
    // ---- the picture ----
    void Collect(const Engine& engine);
    using Layer = std::pair<int, std::vector<DrawItem>>;  // sort order, items
    void Walk(SceneObject& o, const Affine& parent, float alpha, const Affine& view,
              float viewScale, std::vector<Layer>& canvases, std::vector<DrawItem>& out);
    void WalkContent(SceneObject& o, const Affine& world, float alpha, const Affine& view,
                     float viewScale, std::vector<Layer>& canvases, std::vector<DrawItem>& out);
    void AddSprite(SceneObject& o, const SpriteImage& image, const Affine& world, float alpha,
                   const Affine& view, float viewScale, std::vector<DrawItem>& out);
    void AddText(SceneObject& o, const TextLabel& label, const Affine& world, float alpha,
                 const Affine& view, float viewScale, std::vector<DrawItem>& out);
    DrawItem Quad(const Affine& toScreen, const Rect& local) const;
    std::optional<UprightCopy> PlaceUpright(const DrawItem& item, CachedTexture& texture);
    void DrawQuad(const DrawItem& item, CachedTexture& texture);
    SDL_Texture* Mirrored(const DrawItem& item, CachedTexture& texture, SDL_RendererFlip flip);
    CachedTexture* Adopt(Raster& job);
    void Prefetch(std::size_t from, const SDL_Rect& region, bool coversOnly);
    // ---- drawing ----
    CachedTexture* TextureOf(const DrawItem& item);
    std::size_t FirstVisible(const SDL_Rect& region);
    void Paint(const SDL_Rect& region, bool wholeTarget);
    std::optional<SDL_Rect> ChangedRegion() const;
    SDL_Rect ToOutput(const SDL_Rect& region) const;
    SDL_Rect WholeOutput() const;
    bool FillsOutput() const;
    float Margin() const { return 2.0f + 1.0f / outputScale; }
    void Evict();
    std::size_t Bytes() const;
    void Clear();
};

void Renderer::Impl::ReportOnce(const std::string& key, const std::string& line) {
    if (reported.insert(key).second) {
        LogLine(line);
    }
}

namespace {

// Reads what drawing needs before any texture: an SVG's text and size, or a PNG's pixels.
// Returns why the file cannot be drawn, empty when it can.
std::string ReadSource(SpriteSource& source) {
    if (EndsWith(source.file, ".svg")) {
        source.svg = true;
        source.svgText = ReadFileBytes(source.file);
        const auto natural = SvgNaturalSize(source.svgText);
        if (!natural) {
            return "no <svg> root with a width and height or a view box";
        }
        source.natural = *natural;
        return {};
    }
    source.png = IMG_Load(source.file.c_str());
    if (source.png == nullptr || source.png->w <= 0 || source.png->h <= 0) {
        return SDL_GetError();
    }
    source.natural = {static_cast<float>(source.png->w), static_cast<float>(source.png->h)};
    return {};
}

}  // namespace

SpriteSource* Renderer::Impl::Source(const std::string& path) {
    auto found = sprites.find(path);
    if (found == sprites.end()) {
        SpriteSource source;
        source.file = Res().SpritePath(path).string();
        source.broken = source.file.empty();
        if (!source.broken) {
            const std::string why = ReadSource(source);
            source.broken = !why.empty();
            if (source.broken) {
                ReportOnce("sprite:" + path, "renderer: cannot read the sprite \"" + path + "\" (" +
                                                 source.file + "): " + why);
            }
        }
        found = sprites.emplace(path, std::move(source)).first;
    }
    return found->second.broken ? nullptr : &found->second;
}

// The exact size once it has been asked for in two frames running; until then, while a sprite's
// size keeps changing, a texture of a size near enough.
PixelSize Renderer::Impl::ChooseSize(SpriteSource& source, PixelSize wanted) {
    if (!source.svg) {
        return {source.png->w, source.png->h};
    }
    if (source.textures.count(wanted) > 0) {
        return wanted;
    }
    SizeRequest& request = source.requests[wanted];
    if (request.last + 1 == tick) {
        ++request.frames;
    } else if (request.last != tick) {
        request.frames = 1;
    }
    request.last = tick;
    if (request.frames >= 2) {
        return wanted;
    }
    const float limit = std::log(kStandInRatio);
    float best = 2.0f * limit;
    PixelSize chosen = wanted;
    for (const auto& [size, texture] : source.textures) {
        const float dx =
            std::fabs(std::log(static_cast<float>(size.first) / static_cast<float>(wanted.first)));
        const float dy = std::fabs(
            std::log(static_cast<float>(size.second) / static_cast<float>(wanted.second)));
        if (dx <= limit && dy <= limit && dx + dy < best) {
            best = dx + dy;
            chosen = size;
        }
    }
    return chosen;
}

namespace {

SDL_Surface* RasteriseSvg(const SpriteSource& source, PixelSize size) {
    const std::string text = SvgAtSize(source.svgText, source.natural, size.first, size.second);
    SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
    SDL_Surface* surface = rw != nullptr ? IMG_LoadSizedSVG_RW(rw, 0, 0) : nullptr;
    SDL_RWclose(rw);
    return surface;
}

// In the software target's own format, so that its textures blit without a conversion per pixel.
void Run(Raster& job) {
    SDL_Surface* drawn = job.source->svg ? RasteriseSvg(*job.source, job.size) : job.source->png;
    if (drawn == nullptr) {
        return;
    }
    job.surface = drawn->format->format == SDL_PIXELFORMAT_ARGB8888
                      ? drawn
                      : SDL_ConvertSurfaceFormat(drawn, SDL_PIXELFORMAT_ARGB8888, 0);
    if (drawn != job.source->png && drawn != job.surface) {
        SDL_FreeSurface(drawn);
    }
    if (job.surface != nullptr) {
        job.opaque = Opaque(job.surface);
    }
}

// Pictures are independent, so a frame that needs many (a new scene) rasterises them at once.
void RunAll(std::vector<Raster>& jobs) {
    const std::size_t threads =
        std::min<std::size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            Run(jobs[i]);
        }
    };
    std::vector<std::thread> workers;
    for (std::size_t i = 1; i < threads; ++i) {
        workers.emplace_back(work);
    }
    work();
    for (std::thread& worker : workers) {
        worker.join();
    }
}

}  // namespace

CachedTexture* Renderer::Impl::Adopt(Raster& job) {
    SpriteSource& source = *job.source;
    CachedTexture cached;
    cached.lastUsed = tick;
    if (job.surface != nullptr) {
        cached.texture = SDL_CreateTextureFromSurface(target, job.surface);
        cached.w = job.surface->w;
        cached.h = job.surface->h;
        cached.opaque = job.opaque;
        if (job.surface != source.png) {
            SDL_FreeSurface(job.surface);
        }
        job.surface = nullptr;
    }
    if (cached.texture == nullptr) {
        ReportOnce("texture:" + source.file,
                   "renderer: cannot make a texture of " + source.file + ": " + SDL_GetError());
    } else {
        SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(cached.texture, SDL_ScaleModeLinear);
    }
    CachedTexture& stored = source.textures[job.size] = cached;
    return stored.texture != nullptr ? &stored : nullptr;
}

CachedTexture* Renderer::Impl::SpriteTexture(SpriteSource& source, PixelSize size) {
    if (auto it = source.textures.find(size); it != source.textures.end()) {
        it->second.lastUsed = tick;
        return it->second.texture != nullptr ? &it->second : nullptr;
    }
    Raster job{&source, size};
    Run(job);
    return Adopt(job);
}

// Rasterises together the sprite pictures that items from `from` on lack, of those that reach
// the region; with `coversOnly`, of those that might hide everything below them there.
void Renderer::Impl::Prefetch(std::size_t from, const SDL_Rect& region, bool coversOnly) {
    std::vector<Raster> jobs;
    std::set<std::pair<SpriteSource*, PixelSize>> queued;
    const float margin = Margin();
    for (std::size_t i = from; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (item.sprite == nullptr || item.sprite->textures.count(item.size) > 0 ||
            !Overlaps(Bounds(item, margin), region)) {
            continue;
        }
        if (coversOnly && !(Channel(item.color.a) == 255 && Upright(item) &&
                            Contains(Bounds(item, 0.0f), region))) {
            continue;
        }
        if (queued.emplace(item.sprite, item.size).second) {
            jobs.push_back({item.sprite, item.size});
        }
    }
    RunAll(jobs);
    for (Raster& job : jobs) {
        Adopt(job);
    }
}

const FontChoice& Renderer::Impl::ChooseFont(const std::string& path, bool bold) {
    const auto key = std::make_pair(path, bold);
    auto found = fontChoices.find(key);
    if (found == fontChoices.end()) {
        FontChoice choice;
        choice.face = Res().Font(path, bold);
        if (bold) {
            const FontFace regular = Res().Font(path, false);
            choice.synthesiseBold =
                regular.file == choice.face.file && regular.index == choice.face.index;
        }
        found = fontChoices.emplace(key, std::move(choice)).first;
    }
    return found->second;
}

TTF_Font* Renderer::Impl::OpenFont(const FontChoice& choice, int pixels) {
    if (!ttfReady || choice.face.Empty() || pixels <= 0) {
        return nullptr;
    }
    const std::string key = choice.face.file.string() + '#' + std::to_string(choice.face.index) +
                            '@' + std::to_string(pixels) + (choice.synthesiseBold ? "b" : "");
    if (auto it = fonts.find(key); it != fonts.end()) {
        it->second.lastUsed = tick;
        return it->second.font;
    }
    TTF_Font* font = TTF_OpenFontIndex(choice.face.file.c_str(), pixels, choice.face.index);
    if (font == nullptr) {
        ReportOnce(
            "font:" + choice.face.file.string(),
            "renderer: cannot open the font " + choice.face.file.string() + ": " + TTF_GetError());
    } else if (choice.synthesiseBold) {
        TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    }
    fonts.emplace(key, OpenedFont{font, tick});
    return font;
}

TextEntry* Renderer::Impl::Text(const TextLabel& label, int pixels, float wrapPx) {
    TTF_Font* font = OpenFont(ChooseFont(label.font, label.bold), pixels);
    if (font == nullptr) {
        return nullptr;
    }
    std::string key;
    key.reserve(label.text.size() + 64);
    key.append(reinterpret_cast<const char*>(&font), sizeof(font));
    const float numbers[] = {label.lineSpacing, label.wordSpacing, label.characterSpacing,
                             std::round(wrapPx)};
    key.append(reinterpret_cast<const char*>(numbers), sizeof(numbers));
    key.push_back(static_cast<char>(label.align));
    key.append(label.text);
    auto found = texts.find(key);
    if (found == texts.end()) {
        TextEntry entry;
        entry.font = font;
        entry.pixels = pixels;
        entry.layout = LayOutText(font, label, static_cast<float>(pixels), std::round(wrapPx));
        found = texts.emplace(std::move(key), std::move(entry)).first;
    }
    found->second.texture.lastUsed = tick;
    return &found->second;
}

CachedTexture* Renderer::Impl::TextTexture(TextEntry& entry) {
    entry.texture.lastUsed = tick;
    if (entry.texture.texture != nullptr) {
        return &entry.texture;
    }
    if (entry.renderFailed) {
        return nullptr;
    }
    SDL_Surface* surface = RenderLayout(entry.font, entry.layout);
    SDL_Texture* texture =
        surface != nullptr ? SDL_CreateTextureFromSurface(target, surface) : nullptr;
    if (texture == nullptr) {
        entry.renderFailed = true;
        if (surface != nullptr) {
            SDL_FreeSurface(surface);
        }
        return nullptr;
    }
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
    entry.texture = {texture, surface->w, surface->h, tick};
    SDL_FreeSurface(surface);
    return &entry.texture;
}

// ---------------------------------------------------------------- the picture

DrawItem Renderer::Impl::Quad(const Affine& toScreen, const Rect& local) const {
    const auto project = [&](float x, float y) {
        const Vec3 p = toScreen.Apply({x, y, 0.0f});
        return SDL_FPoint{p.x, static_cast<float>(screenH) - p.y};
    };
    DrawItem item;
    item.p00 = project(local.x0, local.y0);
    item.p10 = project(local.x1, local.y0);
    item.p01 = project(local.x0, local.y1);
    return item;
}

void Renderer::Impl::AddSprite(SceneObject& o, const SpriteImage& image, const Affine& world,
                               float alpha, const Affine& view, float viewScale,
                               std::vector<DrawItem>& out) {
    const float a = image.color.a * alpha;
    if (image.sprite.empty() || a <= 0.0f) {
        return;
    }
    SpriteSource* source = Source(image.sprite);
    if (source == nullptr) {
        return;
    }
    const Vec2 size = o.Size();
    float w = std::fabs(size.x);
    float h = std::fabs(size.y);
    if (image.preserveAspect) {
        const float fit = std::min(w / source->natural.x, h / source->natural.y);
        w = source->natural.x * fit;
        h = source->natural.y * fit;
    }
    const float pxW = w * world.c0.Length() * viewScale * outputScale;
    const float pxH = h * world.c1.Length() * viewScale * outputScale;
    if (!(pxW >= 0.5f && pxH >= 0.5f) || !std::isfinite(pxW * pxH)) {
        return;
    }
    const PixelSize wanted{std::min(kMaxTextureSide, static_cast<int>(std::lround(pxW))),
                           std::min(kMaxTextureSide, static_cast<int>(std::lround(pxH)))};
    DrawItem item = Quad(view * world, {-w * 0.5f, -h * 0.5f, w * 0.5f, h * 0.5f});
    item.color = {image.color.r, image.color.g, image.color.b, a};
    item.sprite = source;
    item.size = ChooseSize(*source, wanted);
    out.push_back(item);
}

void Renderer::Impl::AddText(SceneObject& o, const TextLabel& label, const Affine& world,
                             float alpha, const Affine& view, float viewScale,
                             std::vector<DrawItem>& out) {
    const float a = label.color.a * alpha;
    if (label.text.empty() || a <= 0.0f || !(label.size > 0.0f)) {
        return;
    }
    const float pxPerUnit = world.c1.Length() * viewScale * outputScale;
    const int pixels = FontPixels(label.size * pxPerUnit);
    if (pixels <= 0) {
        return;
    }
    const float unitsPerPixel = label.size / static_cast<float>(pixels);
    const Vec2 size = o.Size();
    TextEntry* entry = Text(label, pixels, std::fabs(size.x) / unitsPerPixel);
    if (entry == nullptr) {
        return;
    }
    const float tw = std::ceil(entry->layout.width) * unitsPerPixel;
    const float th = std::ceil(entry->layout.height) * unitsPerPixel;
    const float left = label.align == TextAlign::Left    ? -size.x * 0.5f
                       : label.align == TextAlign::Right ? size.x * 0.5f - tw
                                                         : -tw * 0.5f;
    DrawItem item = Quad(view * world, {left, -th * 0.5f, left + tw, th * 0.5f});
    item.color = {label.color.r, label.color.g, label.color.b, a};
    item.text = entry;
    out.push_back(item);
}

void Renderer::Impl::Walk(SceneObject& o, const Affine& parent, float alpha, const Affine& view,
                          float viewScale, std::vector<Layer>& canvases,
                          std::vector<DrawItem>& out) {
    if (!o.ActiveSelf()) {
        return;
    }
    const Affine world = parent * LocalAffine(o);
    if (const CanvasGroup* group = o.Get<CanvasGroup>()) {
        alpha *= std::clamp(group->alpha, 0.0f, 1.0f);
    }
    // A screen-space canvas starts a layer of its own, drawn in screen pixels.
    const Canvas* canvas = o.Get<Canvas>();
    if (canvas != nullptr && canvas->screenSpace) {
        const size_t index = canvases.size();
        canvases.push_back({canvas->sortOrder, {}});
        std::vector<DrawItem> layer;
        WalkContent(o, world, alpha, Affine{}, 1.0f, canvases, layer);
        canvases[index].second = std::move(layer);
        return;
    }
    WalkContent(o, world, alpha, view, viewScale, canvases, out);
}

void Renderer::Impl::WalkContent(SceneObject& o, const Affine& world, float alpha,
                                 const Affine& view, float viewScale, std::vector<Layer>& canvases,
                                 std::vector<DrawItem>& out) {
    if (const SpriteImage* image = o.Get<SpriteImage>(); image != nullptr && image->enabled) {
        AddSprite(o, *image, world, alpha, view, viewScale, out);
    }
    if (const TextLabel* label = o.Get<TextLabel>(); label != nullptr && label->enabled) {
        AddText(o, *label, world, alpha, view, viewScale, out);
    }
    for (const auto& child : o.Children()) {
        Walk(*child, world, alpha, view, viewScale, canvases, out);
    }
}

void Renderer::Impl::Collect(const Engine& engine) {
    screenW = engine.ScreenWidth();
    screenH = engine.ScreenHeight();
    float sx = 1.0f;
    float sy = 1.0f;
    SDL_RenderGetScale(target, &sx, &sy);
    outputScale = std::max(0.01f, std::max(sx, sy));

    Affine view;
    float viewScale = 1.0f;
    background = {0.0f, 0.0f, 0.0f, 1.0f};
    if (const Camera* camera = engine.MainCamera()) {
        background = camera->background;
        viewScale =
            static_cast<float>(screenH) / (2.0f * std::max(camera->orthographicSize, 1e-4f));
        const Vec3 cam = camera->Object().Position();
        view.c0 = {viewScale, 0.0f, 0.0f};
        view.c1 = {0.0f, viewScale, 0.0f};
        view.t = {static_cast<float>(screenW) * 0.5f - cam.x * viewScale,
                  static_cast<float>(screenH) * 0.5f - cam.y * viewScale, 0.0f};
    }

    std::vector<Scene*> order;
    if (Scene* persistent = engine.FindScene("DontDestroy")) {
        order.push_back(persistent);
    }
    for (const auto& scene : engine.Scenes()) {
        if (scene->Loaded()) {
            order.push_back(scene.get());
        }
    }
    items.clear();
    std::vector<Layer> canvases;
    for (Scene* scene : order) {
        for (const auto& root : scene->Roots()) {
            Walk(*root, Affine{}, 1.0f, view, viewScale, canvases, items);
        }
    }
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& layer : canvases) {
        items.insert(items.end(), layer.second.begin(), layer.second.end());
    }

    Hasher h;
    h.Add(screenW);
    h.Add(screenH);
    h.Add(outputScale);
    h.Add(background);
    for (const DrawItem& item : items) {
        h.Add(item.p00);
        h.Add(item.p10);
        h.Add(item.p01);
        h.Add(item.color);
        h.Add(item.sprite);
        h.Add(item.size);
        h.Add(item.text);
    }
    hash = h.Value();
}

void Renderer::Impl::DrawQuad(const DrawItem& item, CachedTexture& texture) {
    const SDL_FPoint u{item.p10.x - item.p00.x, item.p10.y - item.p00.y};
    const SDL_FPoint v{item.p01.x - item.p00.x, item.p01.y - item.p00.y};
    const float lu = std::hypot(u.x, u.y);
    const float lv = std::hypot(v.x, v.y);
    if (lu < 0.01f || lv < 0.01f) {
        return;  // seen edge-on
    }
    const SDL_Color tint{Channel(item.color.r), Channel(item.color.g), Channel(item.color.b),
                         Channel(item.color.a)};
    const float cross = u.x * v.y - u.y * v.x;
    const bool box = std::fabs(u.x * v.x + u.y * v.y) <= 1e-3f * lu * lv;
    if (const std::optional<UprightCopy> copy = PlaceUpright(item, texture)) {
        SDL_SetTextureColorMod(copy->picture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(copy->picture, tint.a);
        SDL_SetTextureBlendMode(copy->picture, texture.opaque && tint.a == 255
                                                   ? SDL_BLENDMODE_NONE
                                                   : SDL_BLENDMODE_BLEND);
        if (copy->whole) {
            SDL_RenderCopy(target, copy->picture, nullptr, &*copy->whole);
        } else {
            SDL_RenderCopyExF(target, copy->picture, nullptr, &copy->dst, 0.0, nullptr, copy->flip);
        }
        return;
    }
    if (box) {
        // Turned in the plane; the software renderer rotates this one smoothly.
        const SDL_FPoint centre{item.p00.x + (u.x + v.x) * 0.5f, item.p00.y + (u.y + v.y) * 0.5f};
        const SDL_FRect dst{centre.x - lu * 0.5f, centre.y - lv * 0.5f, lu, lv};
        const double angle = std::atan2(u.y, u.x) * 180.0 / 3.14159265358979323846;
        SDL_SetTextureColorMod(texture.texture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(texture.texture, tint.a);
        SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_BLEND);
        SDL_RenderCopyExF(target, texture.texture, nullptr, &dst, angle, nullptr,
                          cross > 0.0f ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE);
        return;
    }
    // Sheared by turning about two axes at once: two textured triangles.
    const SDL_FPoint p11{item.p10.x + v.x, item.p10.y + v.y};
    const SDL_Vertex vertices[4] = {{item.p00, tint, {0.0f, 1.0f}},
                                    {item.p10, tint, {1.0f, 1.0f}},
                                    {item.p01, tint, {0.0f, 0.0f}},
                                    {p11, tint, {1.0f, 0.0f}}};
    const int indices[6] = {0, 1, 2, 1, 3, 2};
    SDL_SetTextureColorMod(texture.texture, 255, 255, 255);
    SDL_SetTextureAlphaMod(texture.texture, 255);
    SDL_SetTextureBlendMode(texture.texture, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(target, texture.texture, vertices, 4, indices, 6);
}

std::optional<UprightCopy> Renderer::Impl::PlaceUpright(const DrawItem& item,
                                                        CachedTexture& texture) {
    const SDL_FPoint u{item.p10.x - item.p00.x, item.p10.y - item.p00.y};
    const SDL_FPoint v{item.p01.x - item.p00.x, item.p01.y - item.p00.y};
    const float lu = std::hypot(u.x, u.y);
    const float lv = std::hypot(v.x, v.y);
    // Local +y points up, so an unmirrored picture has u × v < 0 in target pixels.
    const bool box = std::fabs(u.x * v.x + u.y * v.y) <= 1e-3f * lu * lv;
    if (lu < 0.01f || lv < 0.01f || !box || std::fabs(u.y) > 1e-3f * lu) {
        return std::nullopt;
    }
    UprightCopy copy;
    copy.flip = SDL_FLIP_NONE;
    if (u.x < 0.0f) {
        copy.flip = static_cast<SDL_RendererFlip>(copy.flip | SDL_FLIP_HORIZONTAL);
    }
    if (v.y > 0.0f) {
        copy.flip = static_cast<SDL_RendererFlip>(copy.flip | SDL_FLIP_VERTICAL);
    }
    copy.picture = Mirrored(item, texture, copy.flip);
    if (copy.picture != texture.texture) {
        copy.flip = SDL_FLIP_NONE;
    }
    const SDL_FPoint centre{item.p00.x + (u.x + v.x) * 0.5f, item.p00.y + (u.y + v.y) * 0.5f};
    copy.dst = {centre.x - lu * 0.5f, centre.y - lv * 0.5f, lu, lv};
    // The software renderer copies whole pixels without scaling.
    if (copy.flip == SDL_FLIP_NONE && outputScale == 1.0f &&
        std::fabs(lu - static_cast<float>(texture.w)) < 0.75f &&
        std::fabs(lv - static_cast<float>(texture.h)) < 0.75f) {
        copy.whole =
            SDL_Rect{static_cast<int>(std::lround(centre.x - static_cast<float>(texture.w) * 0.5f)),
                     static_cast<int>(std::lround(centre.y - static_cast<float>(texture.h) * 0.5f)),
                     texture.w, texture.h};
    }
    return copy;
}

// A sprite's texture with its pixels mirrored, made once; other pictures are flipped as drawn.
SDL_Texture* Renderer::Impl::Mirrored(const DrawItem& item, CachedTexture& texture,
                                      SDL_RendererFlip flip) {
    if (flip == SDL_FLIP_NONE || item.sprite == nullptr ||
        flip == (SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL)) {
        return texture.texture;
    }
    const int index = flip == SDL_FLIP_HORIZONTAL ? 0 : 1;
    if (texture.mirrored[index] != nullptr) {
        return texture.mirrored[index];
    }
    SpriteSource& source = *item.sprite;
    SDL_Surface* surface = source.svg ? RasteriseSvg(source, item.size) : source.png;
    SDL_Surface* argb = surface != nullptr
                            ? SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0)
                            : nullptr;
    if (surface != nullptr && surface != source.png) {
        SDL_FreeSurface(surface);
    }
    if (argb == nullptr) {
        return texture.texture;
    }
    auto* pixels = static_cast<Uint8*>(argb->pixels);
    for (int y = 0; y < argb->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(pixels + y * argb->pitch);
        if (index == 0) {
            std::reverse(row, row + argb->w);
        } else if (y < argb->h / 2) {
            auto* other = reinterpret_cast<Uint32*>(pixels + (argb->h - 1 - y) * argb->pitch);
            std::swap_ranges(row, row + argb->w, other);
        }
    }
    texture.mirrored[index] = SDL_CreateTextureFromSurface(target, argb);
    SDL_FreeSurface(argb);
    if (texture.mirrored[index] == nullptr) {
        return texture.texture;
    }
    SDL_SetTextureScaleMode(texture.mirrored[index], SDL_ScaleModeLinear);
    return texture.mirrored[index];
}

CachedTexture* Renderer::Impl::TextureOf(const DrawItem& item) {
    return item.sprite != nullptr ? SpriteTexture(*item.sprite, item.size)
                                  : TextTexture(*item.text);
}

// The last item that paints every pixel of the region opaquely: nothing before it shows there.
std::size_t Renderer::Impl::FirstVisible(const SDL_Rect& region) {
    Prefetch(0, region, true);
    for (std::size_t i = items.size(); i-- > 0;) {
        const DrawItem& item = items[i];
        if (item.sprite == nullptr || Channel(item.color.a) != 255 || !Upright(item) ||
            !Contains(Bounds(item, 0.0f), region)) {
            continue;
        }
        CachedTexture* texture = TextureOf(item);
        if (texture == nullptr || !texture->opaque) {
            continue;
        }
        const std::optional<UprightCopy> copy = PlaceUpright(item, *texture);
        if (!copy) {
            continue;
        }
        // A scaled copy may leave out a pixel at its edges.
        const Rect painted =
            copy->whole
                ? Rect{static_cast<float>(copy->whole->x), static_cast<float>(copy->whole->y),
                       static_cast<float>(copy->whole->x + copy->whole->w),
                       static_cast<float>(copy->whole->y + copy->whole->h)}
                : Rect{std::ceil(copy->dst.x) + 1.0f, std::ceil(copy->dst.y) + 1.0f,
                       std::floor(copy->dst.x + copy->dst.w) - 1.0f,
                       std::floor(copy->dst.y + copy->dst.h) - 1.0f};
        if (Contains(painted, region)) {
            return i;
        }
    }
    return items.size();
}

// Draws the items that reach the region, after clearing it; the whole target also gets its
// bars outside the screen cleared.
void Renderer::Impl::Paint(const SDL_Rect& region, bool wholeTarget) {
    const std::size_t cover = FirstVisible(region);
    if (wholeTarget && !(cover < items.size() && FillsOutput())) {
        SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(target, 0, 0, 0, 255);
        SDL_RenderClear(target);
    }
    if (cover == items.size()) {
        SDL_SetRenderDrawBlendMode(target, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(target, Channel(background.r), Channel(background.g),
                               Channel(background.b), 255);
        SDL_RenderFillRect(target, &region);
    }
    const std::size_t from = cover == items.size() ? 0 : cover;
    Prefetch(from, region, false);
    const float margin = Margin();
    drawnCount = 0;
    for (std::size_t i = from; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (!Overlaps(Bounds(item, margin), region)) {
            continue;
        }
        if (CachedTexture* texture = TextureOf(item)) {
            DrawQuad(item, *texture);
            ++drawnCount;
        }
    }
    drawnItems = items;
    drawnW = screenW;
    drawnH = screenH;
    drawnScale = outputScale;
    drawnBackground = background;
    drawnValid = true;
    drawnHash = hash;
    drawnOnce = true;
    Evict();
}

// The screen pixels where the prepared picture may differ from the drawn one. Outside them, the
// same items cover each pixel in the same order: the pictures share a first and a last run of
// items, and between those an item counts where it was and where it is unless it is the same
// item at the same place in the order.
std::optional<SDL_Rect> Renderer::Impl::ChangedRegion() const {
    const std::vector<DrawItem>& now = items;
    const std::vector<DrawItem>& was = drawnItems;
    std::size_t first = 0;
    while (first < now.size() && first < was.size() && SameItem(now[first], was[first])) {
        ++first;
    }
    std::size_t tail = 0;
    while (tail < now.size() - first && tail < was.size() - first &&
           SameItem(now[now.size() - 1 - tail], was[was.size() - 1 - tail])) {
        ++tail;
    }
    const std::size_t nowEnd = now.size() - tail;
    const std::size_t wasEnd = was.size() - tail;
    const bool aligned = nowEnd - first == wasEnd - first;
    std::optional<Rect> area;
    const float margin = Margin();
    for (std::size_t i = first; i < std::max(nowEnd, wasEnd); ++i) {
        const bool inNow = i < nowEnd;
        const bool inWas = i < wasEnd;
        if (aligned && SameItem(now[i], was[i])) {
            continue;
        }
        if (inNow) {
            Grow(area, Bounds(now[i], margin));
        }
        if (inWas) {
            Grow(area, Bounds(was[i], margin));
        }
    }
    if (!area) {
        return std::nullopt;
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(area->x0)));
    const int y0 = std::max(0, static_cast<int>(std::floor(area->y0)));
    const int x1 = std::min(screenW, static_cast<int>(std::ceil(area->x1)));
    const int y1 = std::min(screenH, static_cast<int>(std::ceil(area->y1)));
    if (x1 <= x0 || y1 <= y0) {
        return std::nullopt;
    }
    return SDL_Rect{x0, y0, x1 - x0, y1 - y0};
}

SDL_Rect Renderer::Impl::WholeOutput() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(target, &w, &h);
    return {0, 0, w, h};
}

bool Renderer::Impl::FillsOutput() const {
    const SDL_Rect whole = WholeOutput();
    float sx = 1.0f;
    float sy = 1.0f;
    SDL_RenderGetScale(target, &sx, &sy);
    return std::fabs(static_cast<float>(screenW) * sx - static_cast<float>(whole.w)) < 1e-3f &&
           std::fabs(static_cast<float>(screenH) * sy - static_cast<float>(whole.h)) < 1e-3f;
}

// Screen pixels to output pixels, rounded outwards, clipped to the output.
SDL_Rect Renderer::Impl::ToOutput(const SDL_Rect& region) const {
    float sx = 1.0f;
    float sy = 1.0f;
    SDL_RenderGetScale(target, &sx, &sy);
    SDL_Rect viewport{};
    SDL_RenderGetViewport(target, &viewport);
    const float padX = std::ceil(sx) + 1.0f;
    const float padY = std::ceil(sy) + 1.0f;
    const auto outX = [&](int x) { return static_cast<float>(viewport.x + x) * sx; };
    const auto outY = [&](int y) { return static_cast<float>(viewport.y + y) * sy; };
    const SDL_Rect whole = WholeOutput();
    const int x0 = std::max(0, static_cast<int>(std::floor(outX(region.x) - padX)));
    const int y0 = std::max(0, static_cast<int>(std::floor(outY(region.y) - padY)));
    const int x1 = std::min(whole.w, static_cast<int>(std::ceil(outX(region.x + region.w) + padX)));
    const int y1 = std::min(whole.h, static_cast<int>(std::ceil(outY(region.y + region.h) + padY)));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

std::size_t Renderer::Impl::Bytes() const {
    std::size_t total = 0;
    for (const auto& [path, source] : sprites) {
        for (const auto& [size, t] : source.textures) {
            total += t.Bytes();
        }
    }
    for (const auto& [key, entry] : texts) {
        total += entry.texture.Bytes();
    }
    return total;
}

// Drops what has not been drawn for a while, then the least recently drawn while over budget.
// Everything the prepared picture uses was touched in this frame and stays.
void Renderer::Impl::Evict() {
    const auto idle = [this](std::uint64_t lastUsed) { return lastUsed + kIdleFramesKept < tick; };
    for (auto& [path, source] : sprites) {
        for (auto it = source.textures.begin(); it != source.textures.end();) {
            if (idle(it->second.lastUsed)) {
                it->second.Destroy();
                it = source.textures.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::set<TTF_Font*> idleFonts;
    for (const auto& [key, font] : fonts) {
        if (idle(font.lastUsed)) {
            idleFonts.insert(font.font);
        }
    }
    for (auto& [path, source] : sprites) {
        std::erase_if(source.requests, [&](const auto& entry) { return idle(entry.second.last); });
    }
    for (auto it = texts.begin(); it != texts.end();) {
        if (idle(it->second.texture.lastUsed) || idleFonts.count(it->second.font) > 0) {
            // A new entry may take the address that the drawn picture remembers.
            drawnValid = false;
            it->second.texture.Destroy();
            it = texts.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = fonts.begin(); it != fonts.end();) {
        if (idleFonts.count(it->second.font) > 0) {
            if (it->second.font != nullptr) {
                TTF_CloseFont(it->second.font);
            }
            it = fonts.erase(it);
        } else {
            ++it;
        }
    }

    std::size_t total = Bytes();
    if (total <= kTextureBudgetBytes) {
        return;
    }
    struct Candidate {
        std::uint64_t lastUsed;
        CachedTexture* texture;
    };
    std::vector<Candidate> candidates;
    for (auto& [path, source] : sprites) {
        for (auto& [size, texture] : source.textures) {
            candidates.push_back({texture.lastUsed, &texture});
        }
    }
    for (auto& [key, entry] : texts) {
        if (entry.texture.texture != nullptr) {
            candidates.push_back({entry.texture.lastUsed, &entry.texture});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.lastUsed < b.lastUsed; });
    for (const Candidate& c : candidates) {
        if (total <= kTextureBudgetBytes || c.lastUsed >= tick) {
            break;
        }
        total -= c.texture->Bytes();
        c.texture->Destroy();
        *c.texture = CachedTexture{nullptr, 0, 0, c.lastUsed};
    }
    for (auto& [path, source] : sprites) {
        std::erase_if(source.textures,
                      [](const auto& entry) { return entry.second.texture == nullptr; });
    }
}

void Renderer::Impl::Clear() {
    for (auto& [path, source] : sprites) {
        for (auto& [size, t] : source.textures) {
            t.Destroy();
        }
        if (source.png != nullptr) {
            SDL_FreeSurface(source.png);
        }
    }
    sprites.clear();
    for (auto& [key, entry] : texts) {
        entry.texture.Destroy();
    }
    texts.clear();
    for (auto& [key, opened] : fonts) {
        if (opened.font != nullptr) {
            TTF_CloseFont(opened.font);
        }
    }
    fonts.clear();
}

// ---------------------------------------------------------------- Renderer

Renderer::Renderer(SDL_Renderer* target, const Resources* resources)
    : impl_(std::make_unique<Impl>()) {
    impl_->target = target;
    impl_->resources = resources;
    impl_->ttfReady = TTF_Init() == 0;
    if (!impl_->ttfReady) {
        LogLine(std::string("renderer: text is not available: ") + TTF_GetError());
    }
}

Renderer::~Renderer() {
    impl_->Clear();
    if (impl_->ttfReady) {
        TTF_Quit();
    }
}

bool Renderer::Prepare(const Engine& engine) {
    ++impl_->tick;
    impl_->Collect(engine);
    return !impl_->drawnOnce || impl_->hash != impl_->drawnHash;
}

void Renderer::Draw() {
    Impl& m = *impl_;
    m.Paint({0, 0, m.screenW, m.screenH}, true);
}

SDL_Rect Renderer::DrawChanges() {
    Impl& m = *impl_;
    const bool sameFrame = m.drawnValid && m.drawnW == m.screenW && m.drawnH == m.screenH &&
                           m.drawnScale == m.outputScale && m.drawnBackground == m.background;
    if (!sameFrame) {
        Draw();
        return m.WholeOutput();
    }
    const std::optional<SDL_Rect> region = m.ChangedRegion();
    if (!region) {
        // What changed is off the screen: the target already holds this picture.
        m.drawnItems = m.items;
        m.drawnHash = m.hash;
        m.drawnCount = 0;
        return {0, 0, 0, 0};
    }
    // Bars of a fraction of a pixel at the screen's edge are cleared only by a whole drawing.
    const bool atEdge = region->x == 0 || region->y == 0 || region->x + region->w == m.screenW ||
                        region->y + region->h == m.screenH;
    if (atEdge && !m.FillsOutput()) {
        Draw();
        return m.WholeOutput();
    }
    SDL_RenderSetClipRect(m.target, &*region);
    m.Paint(*region, false);
    SDL_RenderSetClipRect(m.target, nullptr);
    return m.ToOutput(*region);
}

void Renderer::Invalidate() {
    impl_->drawnValid = false;
}

void Renderer::FillScreenRect(Vec2 min, Vec2 max, Color color) {
    Impl& m = *impl_;
    SDL_SetRenderDrawBlendMode(m.target, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(m.target, Channel(color.r), Channel(color.g), Channel(color.b),
                           Channel(color.a));
    const SDL_FRect rect{min.x, static_cast<float>(m.screenH) - max.y, max.x - min.x,
                         max.y - min.y};
    SDL_RenderFillRectF(m.target, &rect);
}

void Renderer::DrawScreenText(const std::string& text, const std::string& font, float pixelSize,
                              Color color, Vec2 centre) {
    Impl& m = *impl_;
    TextLabel label;
    label.text = text;
    label.font = font;
    label.size = pixelSize;
    label.color = color;
    const int pixels = FontPixels(pixelSize * m.outputScale);
    TextEntry* entry = pixels > 0 ? m.Text(label, pixels, 0.0f) : nullptr;
    CachedTexture* texture = entry != nullptr ? m.TextTexture(*entry) : nullptr;
    if (texture == nullptr) {
        return;
    }
    const float unitsPerPixel = pixelSize / static_cast<float>(pixels);
    const float hw = static_cast<float>(texture->w) * unitsPerPixel * 0.5f;
    const float hh = static_cast<float>(texture->h) * unitsPerPixel * 0.5f;
    Affine at;
    at.t = {centre.x, centre.y, 0.0f};
    DrawItem item = m.Quad(at, {-hw, -hh, hw, hh});
    item.color = color;
    m.DrawQuad(item, *texture);
}

Vec2 Renderer::MeasureText(const TextLabel& label, float wrapWidth) {
    Impl& m = *impl_;
    const int pixels = FontPixels(label.size);
    if (label.text.empty() || pixels <= 0) {
        return {0.0f, 0.0f};
    }
    const float unitsPerPixel = label.size / static_cast<float>(pixels);
    TextEntry* open = m.Text(label, pixels, 0.0f);
    if (open == nullptr) {
        return label.PreferredSize();
    }
    const float width = open->layout.width * unitsPerPixel;
    if (!(wrapWidth > 0.0f)) {
        return {width, open->layout.height * unitsPerPixel};
    }
    TextEntry* wrapped = m.Text(label, pixels, wrapWidth / unitsPerPixel);
    return {width, wrapped->layout.height * unitsPerPixel};
}

std::size_t Renderer::ItemCount() const {
    return impl_->items.size();
}
std::uint64_t Renderer::PictureHash() const {
    return impl_->hash;
}
std::size_t Renderer::TextureBytes() const {
    return impl_->Bytes();
}
std::size_t Renderer::DrawnItemCount() const {
    return impl_->drawnCount;
}

bool Renderer::Screenshot(Engine& engine, const std::string& pngPath, int w, int h) {
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384) {
        LogLine("screenshot: bad picture size " + std::to_string(w) + "x" + std::to_string(h));
        return false;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        LogLine(std::string("screenshot: no surface: ") + SDL_GetError());
        return false;
    }
    SDL_Renderer* software = SDL_CreateSoftwareRenderer(surface);
    if (software == nullptr) {
        LogLine(std::string("screenshot: no renderer: ") + SDL_GetError());
        SDL_FreeSurface(surface);
        return false;
    }
    if (w != engine.ScreenWidth() || h != engine.ScreenHeight()) {
        SDL_RenderSetLogicalSize(software, engine.ScreenWidth(), engine.ScreenHeight());
    }
    bool saved = false;
    {
        Renderer renderer(software);
        renderer.Prepare(engine);
        renderer.Draw();
        SDL_RenderFlush(software);
        saved = IMG_SavePNG(surface, pngPath.c_str()) == 0;
    }
    if (!saved) {
        LogLine("screenshot: cannot write " + pngPath + ": " + SDL_GetError());
    }
    SDL_DestroyRenderer(software);
    SDL_FreeSurface(surface);
    return saved;
}

}  // namespace cc
