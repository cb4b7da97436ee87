#pragma once

// The renderer's own parts, shared by the files that hold them: texture caches
// (texture_cache.cpp), the picture collected from the scene (draw_list.cpp) and drawing
// (renderer.cpp).

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/components.hpp"
#include "platform/math.hpp"
#include "platform/renderer.hpp"
#include "platform/resources.hpp"
#include "platform/text_layout.hpp"

namespace cc {

class SceneObject;

namespace drawing {

constexpr int kMaxTextureSide = 4096;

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

struct Rect {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

using PixelSize = std::pair<int, int>;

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

// An upright picture, mirrored or not: a copy on whole pixels when it is drawn at its
// texture's own size, else a scaled copy.
struct UprightCopy {
    SDL_Texture* picture = nullptr;
    SDL_RendererFlip flip = SDL_FLIP_NONE;
    std::optional<SDL_Rect> whole;
    SDL_FRect dst{};
};

}  // namespace drawing

using namespace drawing;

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

    // ---- texture caches (texture_cache.cpp) ----
    void ReportOnce(const std::string& key, const std::string& line);
    SpriteSource* Source(const std::string& path);
    PixelSize ChooseSize(SpriteSource& source, PixelSize wanted);
    CachedTexture* SpriteTexture(SpriteSource& source, PixelSize size);
    // Rasterises the pictures at once and keeps their textures.
    void RasteriseAll(std::vector<Raster>& jobs);
    CachedTexture* Adopt(Raster& job);
    SDL_Texture* Mirrored(const DrawItem& item, CachedTexture& texture, SDL_RendererFlip flip);
    const FontChoice& ChooseFont(const std::string& path, bool bold);
    TTF_Font* OpenFont(const FontChoice& choice, int pixels);
    TextEntry* Text(const TextLabel& label, int pixels, float wrapPx);
    CachedTexture* TextTexture(TextEntry& entry);
    void Evict();
    std::size_t Bytes() const;
    void Clear();

    // ---- the picture (draw_list.cpp) ----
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

    // ---- drawing (renderer.cpp) ----
    std::optional<UprightCopy> PlaceUpright(const DrawItem& item, CachedTexture& texture);
    void DrawQuad(const DrawItem& item, CachedTexture& texture);
    void Prefetch(std::size_t from, const SDL_Rect& region, bool coversOnly);
    CachedTexture* TextureOf(const DrawItem& item);
    std::size_t FirstVisible(const SDL_Rect& region);
    void Paint(const SDL_Rect& region, bool wholeTarget);
    std::optional<SDL_Rect> ChangedRegion() const;
    SDL_Rect ToOutput(const SDL_Rect& region) const;
    SDL_Rect WholeOutput() const;
    bool FillsOutput() const;
    float Margin() const { return 2.0f + 1.0f / outputScale; }
};

}  // namespace cc
