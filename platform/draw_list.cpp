/*
 * Flattens the scene tree into the list of quads for one frame. Collect derives the camera's view,
 * then Walk and WalkContent carry transform, alpha and view down each tree, while AddSprite and
 * AddText append to the list. Screen-space canvases gather in layers of their own, which are
 * sorted and put after the world's items before the whole list is hashed. QueueMissing works on
 * the items Collect left behind, and LookAhead on the view it stored, so both need Collect to have
 * run first.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/animation_player.hpp"
#include "platform/engine.hpp"
#include "platform/renderer_impl.hpp"
#include "platform/scene.hpp"
#include "platform/scene_object.hpp"

namespace cc {

namespace {

// The same composition as SceneObject::TransformPoint: position + rotation(scale * point).
Affine LocalAffine(const SceneObject& o) {
    // Each column is a scaled axis after rotation, so a column's length is the size of the scale
    // on that axis. Fit and AddText rely on this. With no rotation, scale (2, 3, 1) gives columns
    // (2, 0, 0), (0, 3, 0) and (0, 0, 1).
    const Quat& q = o.LocalRotation();
    const Vec3& s = o.LocalScale();
    return {q.Rotate({s.x, 0.0f, 0.0f}), q.Rotate({0.0f, s.y, 0.0f}), q.Rotate({0.0f, 0.0f, s.z}),
            o.LocalPosition()};
}

// Neither upright nor turned half a turn: a picture SDL would have to turn.
bool TurnedInPlane(const DrawItem& item) {
    // Tests whether the bottom edge is level and the side edge upright, to one part in a thousand:
    // an edge 200 pixels long may rise 0.2. Absolute values let mirrored and half-turned quads
    // pass as not turned.
    const float ux = item.p10.x - item.p00.x;
    const float uy = item.p10.y - item.p00.y;
    const float vx = item.p01.x - item.p00.x;
    const float vy = item.p01.y - item.p00.y;
    return std::fabs(uy) > 1e-3f * std::fabs(ux) || std::fabs(vx) > 1e-3f * std::fabs(vy);
}

class Hasher {
public:
    void Add(const void* data, std::size_t n) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < n; ++i) {
            // The xor comes before the multiplication, as in FNV-1a, so the order of the bytes
            // matters. The unsigned product simply wraps at 64 bits.
            value_ = (value_ ^ bytes[i]) * 1099511628211ull;
        }
    }
    // Hashes the object's raw bytes. A pointer therefore counts by its address, not by what it
    // points to, and a type with padding would bring indeterminate bytes into the value.
    template <class T>
    void Add(const T& v) {
        Add(&v, sizeof(v));
    }
    std::uint64_t Value() const { return value_; }

private:
    std::uint64_t value_ = 1469598103934665603ull;
};

}  // namespace

// Three corners are enough, since the fourth of a parallelogram follows from them. Scene y grows
// upwards and SDL's downwards, hence the flip: on a screen 1920 high, y = 100 becomes 1820.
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

// Adds nothing when the path is empty, the combined alpha is not positive, no source is found or
// Fit finds the picture too small. The quad takes its extent from Fit's half size in local units,
// while the texture size is chosen separately in pixels.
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
    Vec2 half;
    const std::optional<PixelSize> wanted =
        Fit(o, *source, image.preserveAspect, world, viewScale, half);
    if (!wanted) {
        return;
    }
    DrawItem item = Quad(view * world, {-half.x, -half.y, half.x, half.y});
    item.color = {image.color.r, image.color.g, image.color.b, a};
    item.sprite = source;
    // The source is shared by path, and the flag only accumulates here: one turned use marks it,
    // and a later upright use does not clear it.
    source->turned = source->turned || TurnedInPlane(item);
    item.size = ChooseSize(*source, *wanted);
    out.push_back(item);
}

// Gives the texture size in output pixels and, through half, the half extents in the object's own
// units. half is left untouched when nothing is returned.
std::optional<PixelSize> Renderer::Impl::Fit(const SceneObject& o, const SpriteSource& source,
                                             bool aspect, const Affine& world, float viewScale,
                                             Vec2& half) const {
    const Vec2 size = o.Size();
    float w = std::fabs(size.x);
    float h = std::fabs(size.y);
    if (aspect) {
        // The smaller ratio keeps the whole picture inside the box: a 50 by 50 picture in a 200 by
        // 100 box gets min(4, 2) = 2 and becomes 100 by 100.
        const float fit = std::min(w / source.natural.x, h / source.natural.y);
        w = source.natural.x * fit;
        h = source.natural.y * fit;
    }
    const float pxW = w * world.c0.Length() * viewScale * outputScale;
    const float pxH = h * world.c1.Length() * viewScale * outputScale;
    // Written as a negation so that NaN is refused too. The lower bound of half a pixel also means
    // that lround gives at least 1 for each side.
    if (!(pxW >= 0.5f && pxH >= 0.5f) || !std::isfinite(pxW * pxH)) {
        return std::nullopt;
    }
    half = {w * 0.5f, h * 0.5f};
    // Only the texture is capped, each side by itself. half keeps the full extent, so a larger
    // picture is stretched over its quad.
    return PixelSize{std::min(kMaxTextureSide, static_cast<int>(std::lround(pxW))),
                     std::min(kMaxTextureSide, static_cast<int>(std::lround(pxH)))};
}

// Every picture that an object of a newly loaded scene may show, hidden or not: its sprite and
// the frames of its animations, at the size it has now.
void Renderer::Impl::LookAheadAt(SceneObject& o, const Affine& parent, const Affine& view,
                                 float viewScale) {
    // Follows the same transform chain as Walk, but without testing ActiveSelf or enabled, because
    // hidden objects are wanted here as well.
    const Affine world = parent * LocalAffine(o);
    const Canvas* layout = o.Get<Canvas>();
    const bool screen = layout != nullptr && layout->screenSpace;
    const float scale = screen ? 1.0f : viewScale;
    if (const SpriteImage* image = o.Get<SpriteImage>()) {
        std::vector<const std::string*> paths;
        if (!image->sprite.empty()) {
            paths.push_back(&image->sprite);
        }
        if (const AnimationPlayer* player = o.Get<AnimationPlayer>();
            player != nullptr && player->Controller() != nullptr) {
            for (const AnimationState& state : player->Controller()->States()) {
                for (const std::string& frame : state.frames) {
                    paths.push_back(&frame);
                }
                for (const AnimationTrack& track : state.tracks) {
                    for (const SpriteKey& key : track.spriteKeys) {
                        // Only tracks with an empty target are taken as frames of this object's
                        // own picture.
                        if (track.target.empty() && !key.sprite.empty()) {
                            paths.push_back(&key.sprite);
                        }
                    }
                }
            }
        }
        // A unit square will do for the object's real size, because the test compares the two
        // components of the same edge. The view's uniform scale and its shift do not affect the
        // result either.
        const bool turned = TurnedInPlane(Quad(view * world, {-0.5f, -0.5f, 0.5f, 0.5f}));
        for (const std::string* path : paths) {
            SpriteSource* source = Source(*path);
            if (source != nullptr) {
                source->turned = source->turned || turned;
            }
            Vec2 half;
            // Only SVG sources are queued ahead at a size; other sources just receive the turned
            // flag.
            const std::optional<PixelSize> size =
                source != nullptr && source->svg
                    ? Fit(o, *source, image->preserveAspect, world, scale, half)
                    : std::nullopt;
            if (size) {
                Queue(*source, *size, RasterUse::Texture, true);
            }
        }
    }
    // Below a screen-space canvas the view becomes the identity and the scale 1, matching what
    // Walk passes on, so the sizes queued agree with those drawn later.
    for (const auto& child : o.Children()) {
        LookAheadAt(*child, world, screen ? Affine{} : view, scale);
    }
}

// Each scene once it is live; the scene that is never unloaded again whenever roots join it.
void Renderer::Impl::LookAhead(const Engine& engine) {
    std::vector<const Scene*> scenes;
    if (const Scene* persistent = engine.FindScene("DontDestroy")) {
        scenes.push_back(persistent);
    }
    for (const auto& scene : engine.Scenes()) {
        scenes.push_back(scene.get());
    }
    for (const Scene* scene : scenes) {
        if (!scene->Loaded()) {
            continue;
        }
        // A scene not yet loaded is skipped without being recorded, so a later call picks it up.
        // For a recorded scene, a change in the number of roots walks all its roots again: with 5
        // noted and 6 present, all 6 are visited.
        const auto [seen, added] = scenesLookedAhead.try_emplace(scene->Handle(), 0);
        if (!added && seen->second == scene->Roots().size()) {
            continue;
        }
        seen->second = scene->Roots().size();
        for (const auto& root : scene->Roots()) {
            LookAheadAt(*root, Affine{}, worldView, worldViewScale);
        }
    }
}

// Pictures of this frame that lack a texture, hidden ones included, are rasterised on the
// workers; those that are shown are waited for when drawn. In spare time a picture is asked for
// one size at a time, so that one changing size while hidden leaves no pile of sizes to make.
void Renderer::Impl::QueueMissing() {
    for (const DrawItem& item : items) {
        // Text items have no sprite and are passed over. Outside spare time, a missing size is
        // queued even while other sizes of the same picture are pending.
        if (item.sprite != nullptr && item.sprite->textures.count(item.size) == 0 &&
            !(spareTimeWork && item.sprite->pendingCount > 0)) {
            Queue(*item.sprite, item.size, RasterUse::Texture, false);
        }
    }
}

void Renderer::Impl::AddText(SceneObject& o, const TextLabel& label, const Affine& world,
                             float alpha, const Affine& view, float viewScale,
                             std::vector<DrawItem>& out) {
    const float a = label.color.a * alpha;
    // The negated comparison also turns away a NaN font size.
    if (label.text.empty() || a <= 0.0f || !(label.size > 0.0f)) {
        return;
    }
    // The vertical scale alone decides the font's pixel size; horizontal stretching does not enter
    // into it.
    const float pxPerUnit = world.c1.Length() * viewScale * outputScale;
    const int pixels = FontPixels(label.size * pxPerUnit);
    if (pixels <= 0) {
        return;
    }
    // Leads back from font pixels to local units. A label of size 30 set at 45 pixels has 2/3 unit
    // per pixel, so a box 200 units wide gives the layout a width of 300 pixels.
    const float unitsPerPixel = label.size / static_cast<float>(pixels);
    const Vec2 size = o.Size();
    TextEntry* entry = Text(label, pixels, std::fabs(size.x) / unitsPerPixel);
    if (entry == nullptr) {
        return;
    }
    const float tw = std::ceil(entry->layout.width) * unitsPerPixel;
    const float th = std::ceil(entry->layout.height) * unitsPerPixel;
    // Places the text block within the box around the origin. With a box 200 wide and text 50
    // wide, the left edge is at -100 for left, 50 for right and -25 for centred. Vertically the
    // block is centred whatever the alignment.
    const float left = label.align == TextAlign::Left    ? -size.x * 0.5f
                       : label.align == TextAlign::Right ? size.x * 0.5f - tw
                                                         : -tw * 0.5f;
    DrawItem item = Quad(view * world, {left, -th * 0.5f, left + tw, th * 0.5f});
    item.color = {label.color.r, label.color.g, label.color.b, a};
    item.text = entry;
    out.push_back(item);
}

// An inactive object drops its whole subtree. alpha is passed by value, so a group's fading
// reaches its descendants but not its siblings.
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
    const Canvas* layout = o.Get<Canvas>();
    if (layout != nullptr && layout->screenSpace) {
        // The slot is taken before descending, so a nested canvas with the same sort order comes
        // after its parent. It is kept as an index, and the items go to a local list, because
        // nested canvases may grow the vector and invalidate references into it.
        const size_t index = canvases.size();
        canvases.push_back({layout->sortOrder, {}});
        std::vector<DrawItem> layer;
        WalkContent(o, world, alpha, Affine{}, 1.0f, canvases, layer);
        canvases[index].second = std::move(layer);
        return;
    }
    WalkContent(o, world, alpha, view, viewScale, canvases, out);
}

// The order of the list is the object's sprite, its text, then its children in turn. A disabled
// component hides only itself; the children are still walked.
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
    // The larger axis decides, so that pictures are sized for the finer of the two scales. The
    // floor keeps the factor above zero.
    outputScale = std::max(0.01f, std::max(sx, sy));

    Affine view;
    float viewScale = 1.0f;
    background = {0.0f, 0.0f, 0.0f, 1.0f};
    if (const Camera* camera = engine.MainCamera()) {
        background = camera->background;
        // orthographicSize is half the visible height: 5 on a screen 1920 high gives 192 pixels
        // per unit. Without a camera the view stays the identity, at one pixel per unit, on opaque
        // black.
        viewScale =
            static_cast<float>(screenH) / (2.0f * std::max(camera->orthographicSize, 1e-4f));
        const Vec3 cam = camera->Object().Position();
        view.c0 = {viewScale, 0.0f, 0.0f};
        view.c1 = {0.0f, viewScale, 0.0f};
        // Puts the camera's position at the centre of the screen. With width 1080, scale 192 and
        // the camera at x = 1, the shift is 348, and a point at x = 1 lands on 192 + 348 = 540.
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
    worldView = view;
    worldViewScale = viewScale;
    items.clear();
    std::vector<Layer> canvases;
    for (Scene* scene : order) {
        for (const auto& root : scene->Roots()) {
            Walk(*root, Affine{}, 1.0f, view, viewScale, canvases, items);
        }
    }
    // The sort must be stable: canvases of equal order keep the sequence in which the walk met
    // them. Even the lowest order comes after the world's items.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& layer : canvases) {
        items.insert(items.end(), layer.second.begin(), layer.second.end());
    }

    // Takes in what places and colours each item. Sprites and texts count by address, and whether
    // a texture is ready does not count, so its arrival leaves the hash unchanged.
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

}  // namespace cc
