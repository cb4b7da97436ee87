#pragma once

namespace cc {

// Placeholder until the tween system lands.
class TweenManager {
public:
    void Update(float /*dt*/) {}
    void KillAll() {}
};

}  // namespace cc
