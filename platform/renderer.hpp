#pragma once

#include <SDL_rect.h>
#include <SDL_stdinc.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.hpp"

struct SDL_Renderer;

namespace cc {

class Engine;
class Resources;
struct TextLabel;

// Draws an engine's scene graph into an SDL renderer: the world through the main camera first,
// then the screen-space canvases by sort order, each in scene load order and hierarchy order.
// Sprite and text textures are kept between frames. When the target has a logical size, the
// picture is drawn at that size and textures are rasterised at the output's resolution.
class Renderer {
public:
    // `resources` null: Resources::Current() at each look-up.
    explicit Renderer(SDL_Renderer* target, const Resources* resources = nullptr);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Collects what the engine shows now. True when the picture differs from the last drawn one.
    bool Prepare(const Engine& engine);
    // Clears the target and draws the prepared picture; the caller presents it.
    void Draw();
    // For a target that still holds the last picture drawn (a window surface): redraws only
    // where the prepared picture differs from it, or everything after Invalidate, a change of
    // screen, scale or background, or a first drawing. Changes far apart are redrawn as
    // separate parts. Returns the box around the redrawn parts in the target's output pixels
    // (empty when nothing differs); the caller presents the parts.
    SDL_Rect DrawChanges();
    // The parts the last Draw or DrawChanges redrew, in the target's output pixels.
    const std::vector<SDL_Rect>& RedrawnParts() const;
    // The target no longer holds the last picture (it was resized, exposed or drawn over).
    void Invalidate();
    // The pixel format of what the target draws into (a window's surface): opaque pictures
    // turned on the CPU are made in it, so that they are copied without conversion. Without
    // it, ARGB8888, as offscreen pictures are.
    void SetTargetFormat(Uint32 format);

    // For the window: the pictures of a newly loaded scene (shown or not, and every frame of
    // its animations), a size that a picture settles at while a near one stands in, and
    // mirrored copies are rasterised on worker threads ahead of their drawing. Off (the
    // default), every picture is made when it is first drawn, so that offscreen pictures never
    // depend on timing.
    void SetBackgroundWork(bool on);
    // For a target without worker threads (the browser's page): pictures this frame holds but
    // does not draw (those under an opaque picture) are queued, to be made by WorkUntil in a
    // frame's spare time, so that one uncovered later shows without a wait. Everything else is
    // made when first drawn, as without background work.
    void SetSpareTimeWork(bool on);
    // Makes queued pictures on this thread, each whole, until `until` has passed; true while
    // some are left.
    bool WorkUntil(std::chrono::steady_clock::time_point until);
    // Waits for the background work asked for so far and keeps its textures.
    void FinishBackgroundWork();
    std::size_t BackgroundWorkLeft() const;
    // Sprite pictures a drawing had to rasterise (or wait for) before it could go on, so far.
    std::size_t RasterisedWhileDrawing() const;

    // Overlays drawn after Draw, in the engine's screen pixels (origin bottom left, y up).
    void FillScreenRect(Vec2 min, Vec2 max, Color color);
    void DrawScreenText(const std::string& text, const std::string& font, float pixelSize,
                        Color color, Vec2 centre);

    // A label's text in its own units (canvas units under a canvas): the width without
    // wrapping, and the height when wrapped at wrapWidth (0: no wrapping).
    Vec2 MeasureText(const TextLabel& label, float wrapWidth);

    // The last prepared picture.
    std::size_t ItemCount() const;
    std::uint64_t PictureHash() const;
    // Sprite and text textures with their mirrored and turned copies, the pixels kept for turning
    // and pictures made ahead.
    std::size_t TextureBytes() const;
    // Beyond it, what was drawn least recently goes first, but never what the picture shows.
    void SetTextureBudget(std::size_t bytes);
    // Items the last drawing drew; those under an opaque picture or outside the redrawn parts
    // are left out, and one drawn in two parts counts twice.
    std::size_t DrawnItemCount() const;

    // Draws the engine's current frame offscreen into a w × h picture (the engine's screen
    // scaled to fit) and saves it as PNG.
    static bool Screenshot(Engine& engine, const std::string& pngPath, int w, int h);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace cc
