#pragma once

// The renderer's own parts, shared by the files that hold them: texture caches and the rasters
// made on the workers (texture_cache.cpp), the picture collected from the scene and the
// pictures a newly loaded scene will need (draw_list.cpp), turned pictures
// (renderer_turning.cpp) and drawing (renderer.cpp).

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/components.hpp"
#include "platform/math.hpp"
#include "platform/renderer.hpp"
#include "platform/renderer_workers.hpp"
#include "platform/resources.hpp"
#include "platform/text_layout.hpp"

namespace cc {

class Scene;
class SceneObject;

namespace drawing {

constexpr int kMaxTextureSide = 4096;

inline Uint8 Channel(float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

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

// A turned picture as SDL's software renderer turns it, kept for one angle step (fine enough
// that no point of the picture moves by more than a quarter of a pixel), flip and size.
struct TurnKey {
    long step = 0;
    bool flip = false;
    int w = 0;
    int h = 0;
    auto operator<=>(const TurnKey&) const = default;
};

struct TurnedCopy {
    SDL_Texture* texture = nullptr;
    int x = 0;  // where the picture's rect starts in the copy
    int y = 0;
    int w = 0;
    int h = 0;
    std::uint64_t lastUsed = 0;

    std::size_t Bytes() const {
        return static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    }
};

struct CachedTexture {
    SDL_Texture* texture = nullptr;
    int w = 0;
    int h = 0;
    std::uint64_t lastUsed = 0;
    bool opaque = false;
    bool opaqueInside = false;  // but for its outermost pixels, which may be antialiased
    SDL_Texture* mirrored[2] = {nullptr, nullptr};  // left-right, top-bottom
    // The pixels of a large picture, which is turned on the CPU rather than by SDL; with
    // background work they are let go when it has not turned for a while.
    SDL_Surface* pixels = nullptr;
    std::uint64_t pixelsUsed = 0;
    std::map<TurnKey, TurnedCopy> turned;
    std::size_t turnedBytes = 0;
    // Steps asked for that were not kept, with the tick of the asking.
    std::map<TurnKey, std::uint64_t> turnAsked;
    // A picture made ahead of its first use is kept at least until then.
    std::uint64_t keepUntil = 0;

    void Destroy() {
        for (SDL_Texture* t : {texture, mirrored[0], mirrored[1]}) {
            if (t != nullptr) {
                SDL_DestroyTexture(t);
            }
        }
        texture = mirrored[0] = mirrored[1] = nullptr;
        if (pixels != nullptr) {
            SDL_FreeSurface(pixels);
            pixels = nullptr;
        }
        for (auto& [key, copy] : turned) {
            SDL_DestroyTexture(copy.texture);
        }
        turned.clear();
        turnedBytes = 0;
        turnAsked.clear();
    }
    std::map<TurnKey, TurnedCopy>::iterator DropTurned(std::map<TurnKey, TurnedCopy>::iterator it) {
        SDL_DestroyTexture(it->second.texture);
        turnedBytes -= it->second.Bytes();
        return turned.erase(it);
    }
    // Without its turned copies.
    std::size_t OwnBytes() const {
        if (texture == nullptr) {
            return 0;
        }
        const std::size_t copies = 1 + (mirrored[0] != nullptr ? 1 : 0) +
                                   (mirrored[1] != nullptr ? 1 : 0) + (pixels != nullptr ? 1 : 0);
        return copies * static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4;
    }
    std::size_t Bytes() const { return OwnBytes() + turnedBytes; }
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
    int pendingCount = 0;
    bool turned = false;  // drawn turned in the plane at least once
};

// What a raster is for: a sprite's texture, one of its mirrored copies, or the pixels of a texture
// that has let them go, for turning it on the CPU.
enum class RasterUse { Texture, MirroredLeftRight, MirroredTopBottom, TurnPixels };

inline int MirrorIndex(RasterUse use) {
    return use == RasterUse::MirroredLeftRight ? 0 : use == RasterUse::MirroredTopBottom ? 1 : -1;
}

// One sprite picture to rasterise; safe on any thread, as it only reads its source.
struct Raster {
    SpriteSource* source = nullptr;
    PixelSize size{};
    RasterUse use = RasterUse::Texture;
    SDL_Surface* surface = nullptr;  // ARGB8888; the PNG's own when that is already so
    bool opaque = false;
    bool opaqueInside = false;
};

// A raster asked for and not yet made a texture, with the task that makes it.
struct PendingRaster {
    Raster raster;
    bool ahead = false;  // for a picture not shown yet
    std::shared_ptr<WorkerTask> task;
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

// Canvas pixel centres to texel coordinates (texel centres at +0.5):
// t = origin + x * ex + y * ey.
struct TexelMap {
    double ox = 0.0;
    double oy = 0.0;
    double exx = 0.0;
    double exy = 0.0;
    double eyx = 0.0;
    double eyy = 0.0;

    void At(double x, double y, double& tx, double& ty) const {
        tx = ox + x * exx + y * eyx;
        ty = oy + x * exy + y * eyy;
    }
};

// A large picture turned on the CPU: where its texels land in the rect of canvas pixels.
struct TurnSampling {
    const SDL_Surface* source = nullptr;  // ARGB8888
    bool opaqueInside = false;
    TexelMap map;
    SDL_Color tint{255, 255, 255, 255};
    SDL_Rect rect{};  // canvas pixels
    Uint8* out = nullptr;
    int pitch = 0;
};

// How many pixels a row's run inside an opaque picture is sampled at once: one, eight (AVX2) or
// sixteen (AVX-512), each as far as the CPU can. All give the same values.
enum class SampleWidth { One, Eight, Sixteen };

// Bilinear samples of the rows [y0, y1) of the rect into `out`; returns whether all are opaque.
bool SampleRows(const TurnSampling& s, int y0, int y1, SampleWidth widest = SampleWidth::Sixteen);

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
    std::uint64_t nextEvict = 0;
    // Every texture, turned copy and picture made ahead counts.
    std::size_t textureBudget = std::size_t{32} << 20;
    Affine worldView;  // the main camera's, as last collected
    float worldViewScale = 1.0f;

    // What the target holds since the last drawing.
    std::vector<DrawItem> drawnItems;
    int drawnW = 0;
    int drawnH = 0;
    float drawnScale = 0.0f;
    Color drawnBackground{};
    bool drawnValid = false;
    std::size_t drawnCount = 0;
    std::vector<SDL_Rect> redrawnParts;  // by the last drawing, output pixels

    // Background work (the window): the pictures of a newly loaded scene, a size that a picture
    // settles at while a near one stands in, and mirrored copies are rasterised on the workers
    // and become textures in a later frame. Without it everything is made when first drawn.
    bool backgroundWork = false;
    // Without threads: pictures held but not drawn are queued and made in spare time.
    bool spareTimeWork = false;
    // Made in spare time and not drawn yet: touched by the next whole drawing, unseen, so that
    // the GPU takes them in while they are still covered rather than when they first show.
    std::vector<std::pair<SpriteSource*, PixelSize>> untouched;
    bool software = false;  // the target is SDL's software renderer
    std::unique_ptr<Workers> workers;
    std::vector<std::shared_ptr<PendingRaster>> pending;
    std::map<int, std::size_t> scenesLookedAhead;  // roots seen, by scene handle
    std::size_t rasterisedWhileDrawing = 0;
    // Large turned pictures are drawn into this first; it covers the screen in output pixels.
    // One for pictures seen through, one in the target's format for those that cover the part.
    SDL_Texture* canvas[2] = {nullptr, nullptr};
    Uint32 targetFormat = SDL_PIXELFORMAT_ARGB8888;
    int canvasW = 0;
    int canvasH = 0;
    SDL_Rect paintRegion{};  // the part being drawn, screen pixels (y down)

    const Resources& Res() const {
        return resources != nullptr ? *resources : Resources::Current();
    }

    // ---- texture caches (texture_cache.cpp) ----
    void ReportOnce(const std::string& key, const std::string& line);
    SpriteSource* Source(const std::string& path);
    PixelSize ChooseSize(SpriteSource& source, PixelSize wanted);
    CachedTexture* SpriteTexture(SpriteSource& source, PixelSize size);
    Workers& Pool();
    PendingRaster* FindPending(const SpriteSource& source, PixelSize size, RasterUse use);
    // Asks for a raster unless it is there or asked for already.
    void Queue(SpriteSource& source, PixelSize size, RasterUse use, bool ahead);
    // Makes the rasters now, together on the workers and this thread, and keeps their textures.
    void Rasterise(const std::vector<std::pair<SpriteSource*, PixelSize>>& wanted, RasterUse use);
    // Keeps the textures of the rasters the workers have finished.
    void AdoptFinished();
    void Adopt(PendingRaster& job);
    SDL_Texture* Mirrored(const DrawItem& item, CachedTexture& texture, SDL_RendererFlip flip);
    const FontChoice& ChooseFont(const std::string& path, bool bold);
    TTF_Font* OpenFont(const FontChoice& choice, int pixels);
    TextEntry* Text(const TextLabel& label, int pixels, float wrapPx);
    CachedTexture* TextTexture(TextEntry& entry);
    void Evict();
    void DropIdle();
    void KeepToBudget();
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
    // The sprite's rect (its half width and height in its own units) and the pixels it takes.
    std::optional<PixelSize> Fit(const SceneObject& o, const SpriteSource& source, bool aspect,
                                 const Affine& world, float viewScale, Vec2& half) const;
    void LookAhead(const Engine& engine);
    void LookAheadAt(SceneObject& o, const Affine& parent, const Affine& view, float viewScale);
    void QueueMissing();

    // ---- turned pictures (renderer_turning.cpp) ----
    // Draws a turned, mirrored or sheared picture by its own means; false: SDL draws it.
    bool DrawTurned(const DrawItem& item, CachedTexture& texture, SDL_Color tint);
    // Turned and large enough to be sampled on the CPU, which needs the texture's pixels.
    bool LargeTurned(const DrawItem& item) const;
    bool TurnsOnCpu(const DrawItem& item, const CachedTexture& texture) const;
    // A picture turned on the CPU that paints every pixel of the region opaquely.
    bool CoversTurned(const DrawItem& item, const CachedTexture& texture,
                      const SDL_Rect& region) const;
    void DrawOnCanvas(const DrawItem& item, CachedTexture& texture, SDL_Color tint);
    TurnedCopy* TurnedCopyOf(CachedTexture& texture, const TurnKey& key, double angle, bool scaled);
    void DestroyCanvas();

    // ---- drawing (renderer.cpp) ----
    std::optional<UprightCopy> PlaceUpright(const DrawItem& item, CachedTexture& texture);
    void DrawQuad(const DrawItem& item, CachedTexture& texture);
    void Prefetch(std::size_t from, const SDL_Rect& region);
    CachedTexture* TextureOf(const DrawItem& item);
    std::size_t FirstVisible(const SDL_Rect& region);
    // The topmost cover of the region; with `all`, pictures not made yet are made to be asked.
    std::optional<std::size_t> FindCover(const SDL_Rect& region, bool all);
    void Paint(const SDL_Rect& region, bool wholeTarget);
    std::vector<SDL_Rect> ChangedRegions() const;
    SDL_Rect ToOutput(const SDL_Rect& region) const;
    SDL_Rect WholeOutput() const;
    bool FillsOutput() const;
    float Margin() const { return 2.0f + 1.0f / outputScale; }
};

}  // namespace cc
