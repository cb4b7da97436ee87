#pragma once

#include <vector>

#include "platform/behaviour.hpp"
#include "platform/math.hpp"

namespace cc {

class BehaviourRegistry;

// One paper piece of the confetti: a copy of the spawner's template, falling and spinning, that
// wraps back above the top edge when it has fallen past the bottom one.
class Confetti {
public:
    Confetti(const SceneObject& pfConfetti, SceneObject& container, Vec2 position,
             const Color& colour, float bottom, float halfWidth);

    // Moves and spins the piece by one frame; true when it wrapped to the top in this frame.
    bool Update();

    Ref<SceneObject> element;
    Vec2 anchoredPosition{};
    Vec3 euler{};
    float eulerSpeed = 0.0f;
    Vec2 moveAmount{};
    float minimumY = 0.0f;
    float width = 0.0f;
};

// Falling confetti over the spawner's own rectangle, in colours from the palette, while its
// object is shown: a batch of five every half second until fifty pieces fall.
class Window_Confetti : public BehaviourOf<Window_Confetti> {
public:
    static constexpr float SPAWN_TIMER_MAX = 0.5f;
    static constexpr int kBatch = 5;
    static constexpr size_t kPopulation = 50;

    Ref<SceneObject> pfConfetti;
    std::vector<Color> colorArray;
    std::vector<Confetti> confettiList;
    float spawnTimer = 0.0f;

    void OnCreate() override;
    void OnEnable() override;
    void OnUpdate() override;

    void SpawnConfetti();
    // Ends the effect: every piece goes, even one in mid-fall, and the spawner hides.
    void RemoveConfetti();
};

void RegisterWindowConfetti(BehaviourRegistry& registry);

}  // namespace cc
