/*
 * Does the geometry of the visual components: text size, hit testing and conversion between screen
 * pixels and world units, and remaps a button's references. Text size comes from one process-wide
 * measurer if it is set, else from an estimate over the decoded UTF-8 text. The two camera
 * conversions undo each other for the same screen size and camera position.
 */
#include "platform/components.hpp"

#include <algorithm>

namespace cc {

namespace {
std::function<Vec2(const TextLabel&)>& Measurer() {
    static std::function<Vec2(const TextLabel&)> measurer;
    return measurer;
}

// Hangul, kana, ideographs and full-width forms.
bool IsWideGlyph(const char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}
}  // namespace

void TextLabel::SetMeasurer(std::function<Vec2(const TextLabel&)> measurer) {
    Measurer() = std::move(measurer);
}

Vec2 TextLabel::PreferredSize() const {
    if (Measurer()) {
        return Measurer()(*this);
    }
    // Headless estimate: average glyph width 0.55 em, a whole em for the wide glyphs of Korean,
    // Japanese and Chinese; lines split on '\n'.
    float longest = 0.0f;
    size_t lines = 1;
    float current = 0.0f;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow: 0xEA gives 2, and the mask 0x3F >> 2 = 0x0F
        // keeps its low four bits.
        const size_t extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        char32_t c = extra == 0 ? lead : lead & (0x3Fu >> extra);
        // A sequence cut off by the end of the text is decoded from the bytes there are; i then
        // passes the end and the outer loop stops.
        for (size_t k = 1; k <= extra && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        i += extra + 1;
        if (c == '\n') {
            longest = std::max(longest, current);
            current = 0.0f;
            ++lines;
        } else {
            current += IsWideGlyph(c) ? 1.0f : 0.55f;
        }
    }
    longest = std::max(longest, current);
    const float lineHeight = size * (1.2f + lineSpacing / 100.0f);
    // Line spacing counts from the second line on: at size 50 with lineSpacing -70, two lines are
    // 60 + 25 = 85 high.
    return {longest * size, size * 1.2f + static_cast<float>(lines - 1) * lineHeight};
}

void ButtonControl::RemapReferences(const CopyMap& map) {
    for (auto& binding : onClick) {
        binding.target = Remap(binding.target, map);
        binding.object = Remap(binding.object, map);
    }
}

bool HitArea::Contains(const Vec2& p) const {
    // Fewer than three points enclose no area, so the box decides; its edges count as inside.
    if (polygon.size() < 3) {
        const float hw = boxSize.x * 0.5f;
        const float hh = boxSize.y * 0.5f;
        return p.x >= offset.x - hw && p.x <= offset.x + hw && p.y >= offset.y - hh &&
               p.y <= offset.y + hh;
    }
    // Even-odd rule.
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const Vec2 a = polygon[i] + offset;
        const Vec2 b = polygon[j] + offset;
        // True when exactly one end lies above p.y. A horizontal edge is skipped, which keeps the
        // divisor b.y - a.y from being zero.
        if ((a.y > p.y) != (b.y > p.y)) {
            const float xCross = a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (p.x < xCross) {
                inside = !inside;
            }
        }
    }
    return inside;
}

Vec3 Camera::ScreenToWorld(const Vec3& screen, int screenW, int screenH) const {
    const Vec3 cam = Object().Position();
    // With orthographicSize 5 and a screen 1000 pixels high, a pixel is 0.01 units, so 100 pixels
    // right of the centre is 1 unit right of the camera. Both axes use this factor.
    const float unitsPerPixel = 2.0f * orthographicSize / static_cast<float>(screenH);
    return {cam.x + (screen.x - static_cast<float>(screenW) * 0.5f) * unitsPerPixel,
            cam.y + (screen.y - static_cast<float>(screenH) * 0.5f) * unitsPerPixel,
            cam.z + screen.z};
}

Vec3 Camera::WorldToScreen(const Vec3& world, int screenW, int screenH) const {
    const Vec3 cam = Object().Position();
    const float pixelsPerUnit = static_cast<float>(screenH) / (2.0f * orthographicSize);
    return {(world.x - cam.x) * pixelsPerUnit + static_cast<float>(screenW) * 0.5f,
            (world.y - cam.y) * pixelsPerUnit + static_cast<float>(screenH) * 0.5f,
            world.z - cam.z};
}

}  // namespace cc
