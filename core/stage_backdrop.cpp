/*
 * Scales and places a picture so that it covers the camera's view. Start stores the object's own
 * scale, and each fit multiplies that stored value. A fit records the screen size and, when there
 * is a camera, the view it used; the per-frame update compares these to decide on another fit.
 */
#include "core/stage_backdrop.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine.hpp"
#include "platform/registry.hpp"

namespace cc {

void StageBackdrop::OnStart() {
    restingScale = Object().LocalScale();
    Fit();
}

void StageBackdrop::OnUpdate() {
    const Engine& engine = Engine::Current();
    const Camera* camera = engine.MainCamera();
    if (engine.ScreenWidth() != fittedWidth || engine.ScreenHeight() != fittedHeight ||
        (camera != nullptr && camera->orthographicSize != fittedView)) {
        Fit();
    }
}

void StageBackdrop::Fit() {
    const Engine& engine = Engine::Current();
    fittedWidth = engine.ScreenWidth();
    fittedHeight = engine.ScreenHeight();
    const Camera* camera = engine.MainCamera();
    if (camera == nullptr) {
        return;
    }
    fittedView = camera->orthographicSize;
    const Vec3 low = engine.ScreenToWorld({0.0f, 0.0f, 0.0f});
    const Vec3 high = engine.ScreenToWorld(
        {static_cast<float>(fittedWidth), static_cast<float>(fittedHeight), 0.0f});
    const float viewWidth = high.x - low.x;
    const float viewHeight = high.y - low.y;
    const SceneObject* parent = Object().Parent();
    // Only x is read from both scales, so the height is right only under uniform scaling.
    const float unit = (parent != nullptr ? parent->LossyScale().x : 1.0f) * restingScale.x;
    const float width = Object().Size().x * unit;
    const float height = Object().Size().y * unit;
    if (width <= 0.0f || height <= 0.0f) {
        return;
    }
    // A 9 by 16 picture in a 12 by 16 view gives max(1.33, 1) = 1.33; when turning, the diagonal
    // 20 over the shorter side 9 gives 2.22.
    const float cover = turning ? std::hypot(viewWidth, viewHeight) / std::min(width, height)
                                : std::max(viewWidth / width, viewHeight / height);
    const float k = std::max(1.0f, cover);
    // Multiplying the current scale instead would compound with every fit.
    Object().SetLocalScale(restingScale * k);
    const float centreY = keepTop ? high.y - height * k * 0.5f : (low.y + high.y) * 0.5f;
    Object().SetPosition({(low.x + high.x) * 0.5f, centreY, Object().Position().z});
}

void RegisterStageBackdrop(BehaviourRegistry& registry) {
    registry.Register<StageBackdrop>("StageBackdrop")
        .Field("keepTop", &StageBackdrop::keepTop)
        .Field("turning", &StageBackdrop::turning);
}

}  // namespace cc
