/*
 * Rains coloured paper pieces over the spawner's rectangle and reuses them. Window_Confetti adds
 * batches on a timer and keeps a Confetti for each piece, which holds position and spin and writes
 * them to its scene object every frame. Coordinates are centred on the rectangle, so x runs from
 * -width to width and the top edge is at -minimumY.
 */
#include "media/window_confetti.hpp"

#include <string>

#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"

namespace cc {

namespace {

constexpr const char* kPieceTag = "confettiManager";
// A wrapped piece comes back this far above the top edge, so it enters the view falling.
constexpr float kWrapAbove = 50.0f;

float FrameTime() {
    return Engine::Current().DeltaTime();
}

}  // namespace

Confetti::Confetti(const SceneObject& pfConfetti, SceneObject& container, const Vec2 position,
                   const Color& colour, const float bottom, const float halfWidth)
    : anchoredPosition(position), minimumY(bottom), width(halfWidth) {
    Device& device = GameDevice();
    SceneObject* copy = Engine::Current().Instantiate(pfConfetti, &container);
    copy->SetActive(true);
    copy->SetAnchoredPosition(anchoredPosition);
    copy->SetSize(copy->Size() * device.RandomReal(0.8f, 1.2f));
    euler = {0.0f, 0.0f, device.RandomReal(0.0f, 360.0f)};
    copy->SetLocalEuler(euler);
    eulerSpeed = device.RandomReal(200.0f, 300.0f);
    if (device.RandomIntBelow(2) == 1) {
        eulerSpeed = -eulerSpeed;
    }
    moveAmount = {0.0f, device.RandomReal(-150.0f, -50.0f)};
    if (SpriteImage* image = copy->Get<SpriteImage>()) {
        image->color = colour;
    }
    element = Ref<SceneObject>(copy);
}

bool Confetti::Update() {
    SceneObject* piece = element.Get();
    // An entry whose scene object is gone stays in the list: it no longer moves but still counts
    // towards the population.
    if (piece == nullptr) {
        return false;
    }
    const float dt = FrameTime();
    anchoredPosition = anchoredPosition + moveAmount * dt;
    piece->SetAnchoredPosition(anchoredPosition);
    euler.z += eulerSpeed * dt;
    piece->SetLocalEuler(euler);
    if (anchoredPosition.y < minimumY) {
        // With a rectangle 600 high, minimumY is -300 and the piece returns at y = 350. Only the
        // stored position changes here; the scene object jumps on the next call, after that
        // frame's movement is added.
        anchoredPosition = {GameDevice().RandomReal(-width, width), kWrapAbove - minimumY};
        return true;
    }
    return false;
}

void Window_Confetti::OnCreate() {
    confettiList.clear();
    SpawnConfetti();
}

void Window_Confetti::OnEnable() {
    // With a zero timer the first update after showing spawns a batch at once, if there is room.
    spawnTimer = 0.0f;
}

void Window_Confetti::OnUpdate() {
    // The pieces of this frame's batch start moving in the next frame.
    const size_t falling = confettiList.size();
    for (size_t i = 0; i < falling; ++i) {
        confettiList[i].Update();
    }
    spawnTimer -= FrameTime();
    // One batch per frame at most, and none once the population is full, however long the frame.
    if (spawnTimer <= 0.0f && confettiList.size() < kPopulation) {
        // Adding the interval instead of assigning it keeps the overshoot: -0.02 becomes 0.48. The
        // limit is tested before the batch, so a list begun with the one piece from OnCreate grows
        // 1, 6, up to 46, then 51, and stops.
        spawnTimer += SPAWN_TIMER_MAX;
        for (int i = 0; i < kBatch; ++i) {
            SpawnConfetti();
        }
    }
}

void Window_Confetti::SpawnConfetti() {
    const SceneObject* piece = pfConfetti.Get();
    if (piece == nullptr || colorArray.empty()) {
        LogLine("Window_Confetti on \"" + Object().PathName() +
                "\" needs its piece and at least one colour");
        return;
    }
    Device& device = GameDevice();
    const Vec2 size = Object().Size();
    const Vec2 position{device.RandomReal(-size.x * 0.5f, size.x * 0.5f), size.y * 0.5f};
    const Color& colour =
        colorArray[static_cast<size_t>(device.RandomIntBelow(static_cast<int>(colorArray.size())))];
    confettiList.emplace_back(*piece, Object(), position, colour, -size.y * 0.5f, size.x * 0.5f);
}

void Window_Confetti::RemoveConfetti() {
    confettiList.clear();
    Engine& engine = Engine::Current();
    // The search goes by tag, not by this spawner's list, so tagged pieces of another spawner go
    // too. The constructor sets no tag, so the template has to bring it.
    for (SceneObject* piece : engine.FindAllWithTag(kPieceTag)) {
        engine.Destroy(piece);
    }
    Object().SetActive(false);
}

void RegisterWindowConfetti(BehaviourRegistry& registry) {
    registry.Register<Window_Confetti>("Window_Confetti")
        .Field("pfConfetti", &Window_Confetti::pfConfetti)
        .Field("colorArray", &Window_Confetti::colorArray)
        .Field("spawnTimer", &Window_Confetti::spawnTimer)
        .Read("confettiCount",
              [](const Window_Confetti& c) { return static_cast<int>(c.confettiList.size()); })
        .Operation("RemoveConfetti", &Window_Confetti::RemoveConfetti);
}

}  // namespace cc
