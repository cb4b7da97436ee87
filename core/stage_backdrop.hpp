#pragma once

#include "platform/behaviour.hpp"

namespace cc {

class BehaviourRegistry;

// Keeps a stage's background over the camera's whole view on a screen of any shape. The picture
// is made for the 9:16 view; another view scales it up, keeping its shape, until it covers, and
// what is left over is cropped. It follows the screen when the window changes shape, and the
// camera when the view widens.
class StageBackdrop : public BehaviourOf<StageBackdrop> {
public:
    // Crops only at the bottom, so that what hangs from the picture's top edge stays in view.
    bool keepTop = false;
    // The picture turns about its centre, so it must cover the circle through the view's corners.
    bool turning = false;

    void OnStart() override;
    void OnUpdate() override;

private:
    void Fit();

    Vec3 restingScale{1.0f, 1.0f, 1.0f};
    int fittedWidth = 0;
    int fittedHeight = 0;
    float fittedView = 0.0f;
};

void RegisterStageBackdrop(BehaviourRegistry& registry);

}  // namespace cc
