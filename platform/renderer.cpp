/*
 * Draws a list of sprite and text quads on an SDL renderer, redrawing just the changed parts where
 * it can. Prepare collects the items and tells whether the picture differs from the one drawn
 * last, so it comes before either drawing call. Draw paints the whole screen; DrawChanges compares
 * the items with the drawn ones and paints a few clipped regions. Both go through Paint, which
 * starts at an opaque item hiding what lies below and records the state for the next comparison.
 * Pictures are cached by size and can be made ahead between frames.
 */
#include "platform/renderer.hpp"

#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <set>
#include <vector>

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/renderer_impl.hpp"
#include "platform/text_layout.hpp"

namespace cc {

namespace {

// Compares floats exactly, so the smallest movement counts as a change. Sprites and texts are
// compared by address, not by content. Three corners are enough because the fourth follows from
// them.
bool SameItem(const DrawItem& a, const DrawItem& b) {
    const auto same = [](SDL_FPoint p, SDL_FPoint q) { return p.x == q.x && p.y == q.y; };
    return same(a.p00, b.p00) && same(a.p10, b.p10) && same(a.p01, b.p01) && a.color == b.color &&
           a.sprite == b.sprite && a.size == b.size && a.text == b.text;
}

// The target pixels an item can touch (y down), grown by `margin` for filtering and rounding.
Rect Bounds(const DrawItem& item, float margin) {
    // The quad is a parallelogram, so the fourth corner is p10 + p01 - p00. With p00 (10, 20), p10
    // (30, 20) and p01 (10, 5) it is (30, 5), and a margin of 1 gives the box from (9, 4) to (31,
    // 21).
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

// Clamping both sides keeps an inverted box at area 0; otherwise two negative sides would multiply
// to a positive area.
float Area(const Rect& r) {
    return std::max(0.0f, r.x1 - r.x0) * std::max(0.0f, r.y1 - r.y0);
}

Rect Union(const Rect& a, const Rect& b) {
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Each part redrawn costs a search for its cover and a pass over the items: two boxes become one
// part when that redraws little more than both, and there are a few parts at most.
constexpr std::size_t kMostParts = 4;
constexpr float kPartSlack = 64.0f * 64.0f;  // screen pixels

// The extra area redrawn if two boxes become one. Boxes of 10x10 at x 0 and x 100 have a union of
// 110x10, a waste of 900, and are merged. Boxes of 100x100 at x 0 and x 200 waste 10000, more than
// the slack of 4096, and stay apart. Overlapping boxes can give a negative result, which also
// merges.
float Waste(const Rect& a, const Rect& b) {
    return Area(Union(a, b)) - Area(a) - Area(b);
}

// Adds a box in two stages: it first merges the new part with others for as long as that is cheap,
// then forces the cheapest merges until the limit is kept. The parts may still overlap each other
// afterwards.
void AddToParts(std::vector<Rect>& parts, const Rect& box) {
    parts.push_back(box);
    // The part just grown may now reach others.
    for (std::size_t grown = parts.size() - 1;;) {
        std::size_t other = 0;
        while (other < parts.size() &&
               (other == grown || Waste(parts[grown], parts[other]) > kPartSlack)) {
            ++other;
        }
        if (other == parts.size()) {
            break;
        }
        // The union goes to the lower index and the higher one is erased, so the lower index still
        // names the grown part after the elements have shifted.
        parts[std::min(grown, other)] = Union(parts[grown], parts[other]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(std::max(grown, other)));
        grown = std::min(grown, other);
    }
    while (parts.size() > kMostParts) {
        std::size_t bestA = 0;
        std::size_t bestB = 1;
        // The pair search keeps bestA below bestB, so erasing bestB does not move the part that
        // was just enlarged.
        for (std::size_t a = 0; a < parts.size(); ++a) {
            for (std::size_t b = a + 1; b < parts.size(); ++b) {
                if (Waste(parts[a], parts[b]) < Waste(parts[bestA], parts[bestB])) {
                    bestA = a;
                    bestB = b;
                }
            }
        }
        parts[bestA] = Union(parts[bestA], parts[bestB]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(bestB));
    }
}

// Strict comparisons: a box that merely touches the region's edge does not overlap it. A box
// ending at x 10 misses a region starting at pixel 10.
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

// True when the edges run along the axes within a thousandth of a pixel. Mirrored items and those
// turned by 180 degrees pass as well.
bool Upright(const DrawItem& item) {
    return std::fabs(item.p10.y - item.p00.y) <= 1e-3f &&
           std::fabs(item.p01.x - item.p00.x) <= 1e-3f;
}

}  // namespace

// Tries the ways of drawing in order: an upright copy, DrawTurned, SDL's rotated copy for
// right-angled quads, and two triangles for the rest. The colour, alpha and blend settings stay on
// an SDL texture between draws, so each way that draws here sets them again first.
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
    // The dot product relative to both lengths is the cosine of the angle between the edges, so
    // 1e-3 accepts about 0.06 degrees off a right angle.
    const bool box = std::fabs(u.x * v.x + u.y * v.y) <= 1e-3f * lu * lv;
    if (const std::optional<UprightCopy> copy = PlaceUpright(item, texture)) {
        SDL_SetTextureColorMod(copy->picture, tint.r, tint.g, tint.b);
        SDL_SetTextureAlphaMod(copy->picture, tint.a);
        // With an opaque picture and full alpha, blending would give the source pixel anyway, so
        // it is turned off.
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
    if (DrawTurned(item, texture, tint)) {
        return;
    }
    if (box) {
        // Turned in the plane; the software renderer rotates this one smoothly.
        const SDL_FPoint centre{item.p00.x + (u.x + v.x) * 0.5f, item.p00.y + (u.y + v.y) * 0.5f};
        // SDL wants the rectangle before rotation and turns it about its middle, hence the one
        // rebuilt around the quad's centre. The angle is that of the x edge, clockwise because y
        // points down: u = (0, 10) gives 90. For a quad mirrored in x, u = (-10, 0) and v = (0,
        // -20) give 180 degrees and a cross of 200, and the vertical flip completes the mirroring.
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
    // Picture rows run downwards while local y runs up, so p00 takes the texture's bottom left
    // corner, (0, 1). The tint travels in the vertices, and the texture's own modulation is
    // therefore set back to neutral.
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

// Works out how to draw an axis-aligned quad, and returns nothing for one that is edge-on, sheared
// or turned by another angle. DrawQuad draws from the result and FindCover judges coverage by it,
// so both see the same placement.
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
    // A half turn is two mirrorings: u = (-10, 0) and v = (0, 20) set both flags.
    if (u.x < 0.0f) {
        copy.flip = static_cast<SDL_RendererFlip>(copy.flip | SDL_FLIP_HORIZONTAL);
    }
    if (v.y > 0.0f) {
        copy.flip = static_cast<SDL_RendererFlip>(copy.flip | SDL_FLIP_VERTICAL);
    }
    copy.picture = Mirrored(item, texture, copy.flip);
    // If Mirrored hands back another picture than the original, the flip is already in it and must
    // not be applied a second time.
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

// Rasterises together the sprite pictures that items from `from` on lack, of those that reach
// the region.
void Renderer::Impl::Prefetch(std::size_t from, const SDL_Rect& region) {
    std::vector<std::pair<SpriteSource*, PixelSize>> jobs;
    // Several items may share a sprite at one size. The set keeps such a pair from being queued
    // twice, while the vector keeps the drawing order.
    std::set<std::pair<SpriteSource*, PixelSize>> queued;
    const float margin = Margin();
    for (std::size_t i = from; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (item.sprite == nullptr || item.sprite->textures.count(item.size) > 0 ||
            !Overlaps(Bounds(item, margin), region)) {
            continue;
        }
        if (queued.emplace(item.sprite, item.size).second) {
            jobs.emplace_back(item.sprite, item.size);
        }
    }
    Rasterise(jobs, RasterUse::Texture);
}

CachedTexture* Renderer::Impl::TextureOf(const DrawItem& item) {
    return item.sprite != nullptr ? SpriteTexture(*item.sprite, item.size)
                                  : TextTexture(*item.text);
}

// The last item that paints every pixel of the region opaquely: nothing before it shows there.
// The pictures already made are asked first, then the others from the top down, so that a cover
// spares rasterising the pictures below it.
std::size_t Renderer::Impl::FirstVisible(const SDL_Rect& region) {
    // A cover found by the first pass need not be the topmost one. Starting from a lower cover
    // gives the same picture and just draws more items. Without a cover the result is
    // items.size().
    if (const std::optional<std::size_t> cover = FindCover(region, false)) {
        return *cover;
    }
    return FindCover(region, true).value_or(items.size());
}

// Goes from the top item down and tests cheaply first: sprite, full alpha, and a bounding box
// around the region. With all false, items whose picture has no cache entry are skipped; with all
// true, TextureOf may have to make the picture.
std::optional<std::size_t> Renderer::Impl::FindCover(const SDL_Rect& region, bool all) {
    for (std::size_t i = items.size(); i-- > 0;) {
        const DrawItem& item = items[i];
        if (item.sprite == nullptr || Channel(item.color.a) != 255 ||
            !Contains(Bounds(item, 0.0f), region) ||
            (!all && item.sprite->textures.count(item.size) == 0)) {
            continue;
        }
        CachedTexture* texture = TextureOf(item);
        if (texture == nullptr) {
            continue;
        }
        if (!Upright(item)) {
            if (CoversTurned(item, *texture, region)) {
                return i;
            }
            continue;
        }
        if (!texture->opaque) {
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
    return std::nullopt;
}

// Draws the items that reach the region, after clearing it; the whole target also gets its
// bars outside the screen cleared.
void Renderer::Impl::Paint(const SDL_Rect& region, bool wholeTarget) {
    paintRegion = region;
    const std::size_t cover = FirstVisible(region);
    // SDL_RenderClear ignores the clip rectangle and wipes the entire target, so it is kept to
    // whole drawings. It can be left out when a cover paints the screen and the screen fills the
    // output, as no old pixel would remain.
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
    if (wholeTarget) {
        const SDL_Rect pixel{0, 0, 1, 1};
        // Uses each picture made in spare time once, with a one-pixel copy at alpha 0, before the
        // items are drawn over it. Pictures are looked up again by size because one may have left
        // the cache since it was listed.
        for (const auto& [source, size] : untouched) {
            const auto found = source->textures.find(size);
            if (found != source->textures.end() && found->second.texture != nullptr) {
                SDL_SetTextureAlphaMod(found->second.texture, 0);
                SDL_RenderCopy(target, found->second.texture, &pixel, &pixel);
                SDL_SetTextureAlphaMod(found->second.texture, 255);
            }
        }
        untouched.clear();
    }
    const std::size_t from = cover == items.size() ? 0 : cover;
    // Runs after the cover is known, so pictures for items hidden below it are not made.
    Prefetch(from, region);
    const float margin = Margin();
    for (std::size_t i = from; i < items.size(); ++i) {
        const DrawItem& item = items[i];
        if (!Overlaps(Bounds(item, margin), region)) {
            continue;
        }
        if (CachedTexture* texture = TextureOf(item)) {
            DrawQuad(item, *texture);
            // Counts draws, not distinct items: when several regions are painted, an item reaching
            // two of them is counted twice.
            ++drawnCount;
        }
    }
    // From here on the target counts as showing the current items, even after one region of
    // several. DrawChanges must therefore have its full list of regions before the first call to
    // Paint.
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

// The screen pixels where the prepared picture may differ from the drawn one, as a few boxes.
// Outside them, the same items cover each pixel in the same order: the pictures share a first
// and a last run of items, and between those an item counts where it was and where it is unless
// it is the same item at the same place in the order.
std::vector<SDL_Rect> Renderer::Impl::ChangedRegions() const {
    const std::vector<DrawItem>& now = items;
    const std::vector<DrawItem>& was = drawnItems;
    std::size_t first = 0;
    while (first < now.size() && first < was.size() && SameItem(now[first], was[first])) {
        ++first;
    }
    std::size_t tail = 0;
    // Limiting the tail to what the first run left over keeps the runs from sharing an item. Going
    // from [A, A] to [A], first is 1 and the tail stays 0, so the removed A is still found.
    while (tail < now.size() - first && tail < was.size() - first &&
           SameItem(now[now.size() - 1 - tail], was[was.size() - 1 - tail])) {
        ++tail;
    }
    const std::size_t nowEnd = now.size() - tail;
    const std::size_t wasEnd = was.size() - tail;
    // With equally long middles, items are compared place by place: from [A, B, C] to [X, B, Y], B
    // is skipped. With different lengths the order may have shifted, so the entire middle counts,
    // old and new.
    const bool aligned = nowEnd - first == wasEnd - first;
    std::vector<Rect> boxes;
    const float margin = Margin();
    for (std::size_t i = first; i < std::max(nowEnd, wasEnd); ++i) {
        if (aligned && SameItem(now[i], was[i])) {
            continue;
        }
        if (i < nowEnd) {
            AddToParts(boxes, Bounds(now[i], margin));
        }
        if (i < wasEnd) {
            AddToParts(boxes, Bounds(was[i], margin));
        }
    }
    std::vector<SDL_Rect> regions;
    for (const Rect& box : boxes) {
        // Rounds outwards to whole pixels and clips to the screen: a box from -3.2 to 10.4 becomes
        // 0 to 11. Boxes entirely off the screen vanish, so the list can be empty although items
        // changed.
        const int x0 = std::max(0, static_cast<int>(std::floor(box.x0)));
        const int y0 = std::max(0, static_cast<int>(std::floor(box.y0)));
        const int x1 = std::min(screenW, static_cast<int>(std::ceil(box.x1)));
        const int y1 = std::min(screenH, static_cast<int>(std::ceil(box.y1)));
        if (x1 > x0 && y1 > y0) {
            regions.push_back({x0, y0, x1 - x0, y1 - y0});
        }
    }
    return regions;
}

SDL_Rect Renderer::Impl::WholeOutput() const {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(target, &w, &h);
    return {0, 0, w, h};
}

// False when the scaled screen leaves bars on the output. A 640x360 screen at scale 2 fills
// 1280x720 but not 1280x800.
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
    // The padding allows for scaled drawing that reaches past the exact edge. At scale 1.5 with no
    // viewport offset, x 10 and width 20 map to 15 and 45; the padding of 3 makes that 12 to 48.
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

// ---------------------------------------------------------------- Renderer

Renderer::Renderer(SDL_Renderer* target, const Resources* resources)
    : impl_(std::make_unique<Impl>()) {
    impl_->target = target;
    impl_->resources = resources;
    // SDL_ttf counts its initialisations, so several Renderers can exist as long as each success
    // is matched by one TTF_Quit. A failure leaves sprites working.
    impl_->ttfReady = TTF_Init() == 0;
    SDL_RendererInfo info{};
    impl_->software =
        SDL_GetRendererInfo(target, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    if (!impl_->ttfReady) {
        LogLine(std::string("renderer: text is not available: ") + TTF_GetError());
    }
}

Renderer::~Renderer() {
    // Clear must come before TTF_Quit, since fonts have to be closed while SDL_ttf is still
    // running.
    impl_->Clear();
    if (impl_->ttfReady) {
        TTF_Quit();
    }
}

bool Renderer::Prepare(const Engine& engine) {
    Impl& m = *impl_;
    // The order matters: finished background pictures are adopted before the items are collected,
    // and the pictures in use get the new tick before the budget is applied.
    ++m.tick;
    m.AdoptFinished();
    m.Collect(engine);
    // What this picture shows is the last to go when the budget is kept.
    for (const DrawItem& item : m.items) {
        if (item.sprite != nullptr) {
            if (const auto found = item.sprite->textures.find(item.size);
                found != item.sprite->textures.end()) {
                found->second.lastUsed = m.tick;
            }
        }
    }
    m.KeepToBudget();
    // Not before the first picture, which needs every thread.
    if (m.backgroundWork && m.drawnOnce) {
        m.LookAhead(engine);
        m.QueueMissing();
    } else if (m.spareTimeWork && m.drawnOnce) {
        m.QueueMissing();
    }
    // The first picture is requested whatever its hash, because drawnHash means nothing until
    // something has been drawn.
    return !m.drawnOnce || m.hash != m.drawnHash;
}

void Renderer::Draw() {
    Impl& m = *impl_;
    m.drawnCount = 0;
    m.Paint({0, 0, m.screenW, m.screenH}, true);
    m.redrawnParts.assign(1, m.WholeOutput());
}

// Returns the bounding box of what was redrawn, in output pixels, or an empty rectangle if the
// target was already right; RedrawnParts gives the separate parts. A change of size, scale or
// background falls back to a whole drawing, as the item comparison would not notice it.
SDL_Rect Renderer::DrawChanges() {
    Impl& m = *impl_;
    const bool sameFrame = m.drawnValid && m.drawnW == m.screenW && m.drawnH == m.screenH &&
                           m.drawnScale == m.outputScale && m.drawnBackground == m.background;
    if (!sameFrame) {
        Draw();
        return m.WholeOutput();
    }
    const std::vector<SDL_Rect> regions = m.ChangedRegions();
    m.redrawnParts.clear();
    if (regions.empty()) {
        // What changed is off the screen: the target already holds this picture.
        m.drawnItems = m.items;
        m.drawnHash = m.hash;
        m.drawnCount = 0;
        return {0, 0, 0, 0};
    }
    // Bars of a fraction of a pixel at the screen's edge are cleared only by a whole drawing.
    const bool atEdge = std::any_of(regions.begin(), regions.end(), [&m](const SDL_Rect& r) {
        return r.x == 0 || r.y == 0 || r.x + r.w == m.screenW || r.y + r.h == m.screenH;
    });
    if (atEdge && !m.FillsOutput()) {
        Draw();
        return m.WholeOutput();
    }
    m.drawnCount = 0;
    SDL_Rect bounds{0, 0, 0, 0};
    for (const SDL_Rect& region : regions) {
        // The clip keeps items that reach beyond the region from blending a second time over
        // pixels that were not cleared. It is removed after the loop so that later drawing is not
        // cut off.
        SDL_RenderSetClipRect(m.target, &region);
        m.Paint(region, false);
        const SDL_Rect part = m.ToOutput(region);
        m.redrawnParts.push_back(part);
        if (bounds.w == 0) {
            bounds = part;
        } else {
            SDL_UnionRect(&bounds, &part, &bounds);
        }
    }
    SDL_RenderSetClipRect(m.target, nullptr);
    return bounds;
}

const std::vector<SDL_Rect>& Renderer::RedrawnParts() const {
    return impl_->redrawnParts;
}

// Makes the next DrawChanges a whole drawing, for when the target no longer holds the last
// picture. The answer of Prepare does not change, as it looks at the hash and drawnOnce.
void Renderer::Invalidate() {
    impl_->drawnValid = false;
}

void Renderer::SetTargetFormat(Uint32 format) {
    Impl& m = *impl_;
    // The canvas is tied to the target's format, so it is dropped on a real change; setting the
    // same format again costs nothing.
    if (format != m.targetFormat) {
        m.DestroyCanvas();
        m.targetFormat = format;
    }
}

void Renderer::SetBackgroundWork(bool on) {
    impl_->backgroundWork = on;
}

void Renderer::SetSpareTimeWork(bool on) {
    impl_->spareTimeWork = on;
}

// Runs queued jobs on the calling thread. The time is checked between jobs, so one begun just
// before the limit still runs to its end and may overshoot. Returns true while work is left.
bool Renderer::WorkUntil(std::chrono::steady_clock::time_point until) {
    Impl& m = *impl_;
    std::vector<std::pair<SpriteSource*, PixelSize>> made;
    // Noted before AdoptFinished changes the pending list. Afterwards, the pairs that did get a
    // cache entry are put in untouched for the next whole drawing.
    for (const auto& job : m.pending) {
        if (job->raster.use == RasterUse::Texture) {
            made.emplace_back(job->raster.source, job->raster.size);
        }
    }
    while (!m.pending.empty() && std::chrono::steady_clock::now() < until &&
           m.Pool().RunOneHere()) {
    }
    m.AdoptFinished();
    for (const auto& [source, size] : made) {
        if (source->textures.count(size) > 0) {
            m.untouched.emplace_back(source, size);
        }
    }
    return !m.pending.empty();
}

void Renderer::FinishBackgroundWork() {
    Impl& m = *impl_;
    std::vector<std::shared_ptr<WorkerTask>> tasks;
    for (const auto& job : m.pending) {
        tasks.push_back(job->task);
    }
    // The pool is not asked for when nothing is pending. The tasks are held by shared pointers, so
    // they outlive their entries in the pending list.
    if (!tasks.empty()) {
        m.Pool().Need(tasks);
    }
    m.AdoptFinished();
}

std::size_t Renderer::BackgroundWorkLeft() const {
    return impl_->pending.size();
}

std::size_t Renderer::RasterisedWhileDrawing() const {
    return impl_->rasterisedWhileDrawing;
}

void Renderer::FillScreenRect(Vec2 min, Vec2 max, Color color) {
    Impl& m = *impl_;
    SDL_SetRenderDrawBlendMode(m.target, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(m.target, Channel(color.r), Channel(color.g), Channel(color.b),
                           Channel(color.a));
    // Callers use y upwards from the bottom and SDL uses y downwards, so the top edge is screenH -
    // max.y. At height 720, min (10, 20) and max (110, 70) give x 10, y 650, 100 wide and 50 high.
    // The rectangle is not recorded among the drawn items, so DrawChanges does not know of it.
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
    // The text is rasterised for the output's resolution and then sized back to screen units. If
    // size 20 at scale 2 gives 40 font pixels, a unit per pixel is 0.5 and a texture 200 wide
    // covers 100 units. Text that cannot be made is silently not drawn.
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

// The width is that of the text without wrapping, even when wrapWidth is given; wrapping affects
// the height alone. If no layout can be made, the label's own estimate is returned.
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
    // Written as a negation so that NaN also counts as no wrapping, along with zero and negative
    // widths.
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

// Stores the number and frees nothing at this point.
void Renderer::SetTextureBudget(std::size_t bytes) {
    impl_->textureBudget = bytes;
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
    // Keeps the engine's layout at another picture size: SDL scales the logical screen to fit and
    // centres it, leaving bars if the proportions differ.
    if (w != engine.ScreenWidth() || h != engine.ScreenHeight()) {
        SDL_RenderSetLogicalSize(software, engine.ScreenWidth(), engine.ScreenHeight());
    }
    bool saved = false;
    {
        // Has its own scope because a Renderer must release its textures before the SDL renderer
        // they belong to is destroyed. Being new, it shares no cache with the one on screen and
        // starts with a whole drawing.
        Renderer renderer(software);
        renderer.Prepare(engine);
        renderer.Draw();
        // SDL may queue drawing commands. The PNG is written straight from the surface's memory,
        // so the queue has to be carried out first.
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
