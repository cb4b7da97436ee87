#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scene_object.hpp"

namespace cc {

class Behaviour;

struct SpriteImage : ComponentOf<SpriteImage> {
    static constexpr const char* kTypeName = "SpriteImage";
    std::string sprite;  // resource path, "img/..."
    Color color{};
    bool enabled = true;
    // Mirror and fit options for the renderer.
    bool preserveAspect = true;
};

enum class TextAlign { Left, Center, Right };

struct TextLabel : ComponentOf<TextLabel> {
    static constexpr const char* kTypeName = "TextLabel";
    std::string text;
    std::string font = "Fonts/English";  // resource path
    float size = 48.0f;
    Color color{0.0f, 0.0f, 0.0f, 1.0f};
    // Extra spacing in hundredths of an em added to the font's own (0 = the font's spacing;
    // -70 brings lines closer, 5 spreads them a little).
    float lineSpacing = 0.0f;
    float wordSpacing = 0.0f;
    float characterSpacing = 0.0f;
    bool bold = false;
    TextAlign align = TextAlign::Center;
    bool enabled = true;

    // Preferred size for the current text, font and size. Without a text measurer installed
    // (headless), an estimate from the character count.
    Vec2 PreferredSize() const;
    // The window's renderer measures real glyphs; an empty function returns to the estimate.
    static void SetMeasurer(std::function<Vec2(const TextLabel&)> measurer);
};

// A bound operation: a registered operation of a behaviour on a target object, with its
// optional argument.
struct OperationBinding {
    Ref<SceneObject> target;
    std::string behaviour;
    std::string operation;
    enum class ArgKind { None, Int, Float, String, Object } argKind = ArgKind::None;
    double number = 0.0;
    std::string text;
    Ref<SceneObject> object;
};

struct ButtonControl : ComponentOf<ButtonControl> {
    static constexpr const char* kTypeName = "ButtonControl";
    bool interactable = true;
    std::vector<OperationBinding> onClick;
    void RemapReferences(const CopyMap& map) override;
};

struct HitArea : ComponentOf<HitArea> {
    static constexpr const char* kTypeName = "HitArea";
    // Polygon points in the object's local units; an empty polygon means the box.
    std::vector<Vec2> polygon;
    Vec2 boxSize{100.0f, 100.0f};
    Vec2 offset{};
    bool enabled = true;
    bool Contains(const Vec2& localPoint) const;
};

struct CanvasGroup : ComponentOf<CanvasGroup> {
    static constexpr const char* kTypeName = "CanvasGroup";
    float alpha = 1.0f;
    bool interactable = true;
};

// A screen-space canvas: 1080 reference units wide, matched to the screen width. The engine
// places it so that world units under it are screen pixels.
struct Canvas : ComponentOf<Canvas> {
    static constexpr const char* kTypeName = "Canvas";
    int sortOrder = 0;
    bool screenSpace = true;
};

// Keeps a UI object `offset` canvas units from the top or bottom edge of its screen canvas, so
// that bars stay at the screen's edges on taller screens. The engine sets the local y at each
// layout; the parents between it and the canvas are moved, not scaled.
struct EdgeAnchor : ComponentOf<EdgeAnchor> {
    static constexpr const char* kTypeName = "EdgeAnchor";
    enum class Edge { Top, Bottom } edge = Edge::Top;
    float offset = 0.0f;  // from the edge inwards
};

// Scales a UI object uniformly so that `referenceHeight` units fill its screen canvas's height
// when the canvas is taller: a banner made for 1920 units still covers, and still hides above,
// a 9:21 screen.
// `inverse` scales it by the inverse instead: under a parent fitted to the same height, its
// content keeps the size it has on a 9:16 screen (a banner's card, while its backdrop covers).
struct FitHeight : ComponentOf<FitHeight> {
    static constexpr const char* kTypeName = "FitHeight";
    float referenceHeight = 1920.0f;
    bool inverse = false;
};

struct Camera : ComponentOf<Camera> {
    static constexpr const char* kTypeName = "Camera";
    float orthographicSize = 5.0f;  // half the visible height, in world units
    Color background{0.0f, 0.0f, 0.0f, 1.0f};
    // Screen pixels (origin bottom left, y up) to a world point on the camera's z plane.
    Vec3 ScreenToWorld(const Vec3& screen, int screenW, int screenH) const;
    Vec3 WorldToScreen(const Vec3& world, int screenW, int screenH) const;
};

}  // namespace cc
