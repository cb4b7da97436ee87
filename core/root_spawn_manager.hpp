#pragma once

#include <string>
#include <vector>

#include "platform/animation_player.hpp"
#include "platform/behaviour.hpp"

namespace cc {

class BehaviourRegistry;

// Whether a candidate place of radius `radius` at (x, y) collides with a place of radius
// `placedRadius` at `placed`; places that exactly touch collide.
bool PlacesCollide(const Vec3& placed, float placedRadius, float x, float y, float radius);

// Lays out the cats of a run, creates them hidden, and shows and marks them level by level.
// One instance, in the root scene; it outlives the stage scenes.
class RootSpawnManager : public BehaviourOf<RootSpawnManager> {
public:
    static RootSpawnManager* rootSpawnManager;

    ~RootSpawnManager() override;

    Ref<SceneObject> cats;
    Ref<SceneObject> flyingCat;
    bool allThingsDone = false;

    Vec2 onScreenScale_20{};
    Vec2 onScreenScale_25{};
    Vec2 onScreenScale_30{};
    Vec2 onScreenScale_35{};
    Vec2 onScreenScale_40{};
    Vec2 onScreenScale_50{};

    void OnCreate() override;
    void OnDestroy() override;
    void OnUpdate() override;

    void setScale(SceneObject* spawnObj);
    void PosSearch(std::vector<Vec3>& posList, std::vector<int>& objType);
    void PosSearchDance(std::vector<Vec3>& posList, std::vector<int>& objType);
    void InstantiateObj(SceneObject* obj, int index);
    void InstantiateObjTwins(int index);
    void objCreator();
    void SpawnObj();
    void SpawnObj_Track();
    void SpawnObj_Flip();
    void SpawnObj_Twins();
    void SetCatPose();
    Vec3 CenterPosCalculator(const Vec3& objPos) const;

    // Size class arithmetic, by class 0 to 5.
    float ScaleOfClass(int sizeClass) const;
    Vec2 OnScreenSizeOfClass(int sizeClass) const;
    float LimitTop() const { return limitTop; }
    float LimitBottom() const { return limitBottom; }
    float LimitLeft() const { return limitLeft; }
    float LimitRight() const { return limitRight; }
    Vec3 WorldPos() const { return worldPos; }
    // 1 unless the play area could not hold a run's places at the template's sizes; then the
    // factor by which every class was shrunk until it could.
    float SizeFactor() const { return sizeFactor; }

private:
    struct Candidate {
        float x = 0.0f;
        float y = 0.0f;
        float radius = 0.0f;
    };
    Candidate DrawCandidate(int sizeClass) const;
    bool SearchPlaces(std::vector<Vec3>& posList, std::vector<int>& objType, size_t firstPlace);
    void FillWithoutSpacing(std::vector<Vec3>& posList, std::vector<int>& objType) const;
    void ApplySizes();
    void PlaceCat(SceneObject* copy, int i) const;
    void ShowAndEnter(int i) const;
    void MarkDone();

    float localScale_20 = 0.15f;
    float localScale_25 = 0.2f;
    float localScale_30 = 0.25f;
    float localScale_35 = 0.3f;
    float localScale_40 = 0.35f;
    float localScale_50 = 0.4f;
    float limitTop = 0.0f;
    float limitBottom = 0.0f;
    float limitLeft = 0.0f;
    float limitRight = 0.0f;
    Vec3 worldPos{};
    Vec2 templateSize{};
    float sizeFactor = 1.0f;
    // The camera's half height as the scene has it, and as widened for this run's places.
    float authoredView = 0.0f;
    float zoomedView = 0.0f;
    int laidOutWidth = 0;
    int laidOutHeight = 0;
    std::string currentBaseState;
    Ref<SceneObject> _obj;
    Ref<AnimationPlayer> animator;
};

void RegisterRootSpawnManager(BehaviourRegistry& registry);

}  // namespace cc
