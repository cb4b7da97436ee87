#include "core/root_spawn_manager.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/in_game_manager.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

RootSpawnManager* RootSpawnManager::rootSpawnManager = nullptr;

RootSpawnManager* Placement() {
    return Live(RootSpawnManager::rootSpawnManager);
}

namespace {

constexpr size_t kPlacesPerRun = 50;
constexpr int kAttemptsPerPass = 300;
constexpr int kSearchedClasses = 5;
// Most places of classes 1 to 4; class 0 has no cap.
constexpr std::array<int, kSearchedClasses> kClassCaps{0, 12, 8, 8, 8};
// Reference pixels kept free at the top and the bottom of the screen, and the margin (world
// units) on every side of the play area.
constexpr int kTopStrip = 136;
constexpr int kBottomStrip = 220;
constexpr float kEdgeMargin = 0.2f;
constexpr int kDanceClass = 5;
constexpr int kDancePlaces = 9;
constexpr std::array<int, 3> kDanceRowHeights{138, 473, -198};

// A phone-shaped play area places its 50 cats within a few thousand attempts; a budget far
// above that only ever runs out on a screen that cannot hold them at the current sizes.
constexpr long kAttemptBudget = 150000;
constexpr float kShrinkStep = 0.9f;
constexpr int kMaxShrinkSteps = 40;

const std::array<std::string, 4> kPoses{"Origin", "cat_tail_down", "cat_sit", "cat_leg_up"};

template <class T>
T* At(const std::vector<Ref<T>>& list, const int i) {
    if (i < 0 || static_cast<size_t>(i) >= list.size()) {
        return nullptr;
    }
    return list[static_cast<size_t>(i)].Get();
}

void Tag(SceneObject* object, const std::string_view tag) {
    if (object != nullptr) {
        object->SetTag(tag);
    }
}

// The spacing radius of each size class, from the width alone.
using ClassRadii = std::array<float, 6>;

bool Collides(const float x, const float y, const float radius, const std::vector<Vec3>& posList,
              const std::vector<int>& objType, const ClassRadii& radii) {
    for (size_t j = 0; j < posList.size(); ++j) {
        if (PlacesCollide(posList[j], radii[static_cast<size_t>(objType[j])], x, y, radius)) {
            return true;
        }
    }
    return false;
}

std::string PercentText(const float factor) {
    return std::to_string(static_cast<int>(std::lround(factor * 100.0f))) + "%";
}

}  // namespace

bool PlacesCollide(const Vec3& placed, const float placedRadius, const float x, const float y,
                   const float radius) {
    const float dx = placed.x - x;
    const float dy = placed.y - y;
    const float reach = radius + placedRadius;
    return dx * dx + dy * dy <= reach * reach;
}

RootSpawnManager::~RootSpawnManager() {
    if (rootSpawnManager == this) {
        rootSpawnManager = nullptr;
    }
}

void RootSpawnManager::OnCreate() {
    if (rootSpawnManager == nullptr) {
        rootSpawnManager = this;
    }
}

void RootSpawnManager::OnDestroy() {
    if (rootSpawnManager == this) {
        rootSpawnManager = nullptr;
    }
}

float RootSpawnManager::ScaleOfClass(const int sizeClass) const {
    float scale = localScale_20;
    switch (sizeClass) {
        case 1:
            scale = localScale_25;
            break;
        case 2:
            scale = localScale_30;
            break;
        case 3:
            scale = localScale_35;
            break;
        case 4:
            scale = localScale_40;
            break;
        case 5:
            scale = localScale_50;
            break;
        default:
            break;
    }
    return scale * sizeFactor;
}

Vec2 RootSpawnManager::OnScreenSizeOfClass(const int sizeClass) const {
    switch (sizeClass) {
        case 1:
            return onScreenScale_25;
        case 2:
            return onScreenScale_30;
        case 3:
            return onScreenScale_35;
        case 4:
            return onScreenScale_40;
        case 5:
            return onScreenScale_50;
        default:
            return onScreenScale_20;
    }
}

// ---------------------------------------------------------------- the play area

namespace {

// What the play area keeps clear of a W x H screen: the top and bottom strips as fractions of
// the view's half height, and the margin on every side in world units.
struct ScreenStrips {
    float top = 0.0f;
    float bottom = 0.0f;
    float margin = kEdgeMargin;
};

// The strips are those of the 1920-pixel-high reference screen. The in-stage bars are laid out on
// a canvas 1080 units wide, so on a screen wider than 9:16 they take a larger share of its
// height: there the strips and the margin grow with the width, and no cat comes under a bar.
ScreenStrips StripsOf(const int W, const int H) {
    ScreenStrips strips;
    if (W <= 0 || H <= 0) {
        return strips;
    }
    const int top = std::max(kTopStrip * H / 1920, kTopStrip * W / 1080);
    const int bottom = std::max(kBottomStrip * H / 1920, kBottomStrip * W / 1080);
    strips.top = 2.0f * static_cast<float>(top) / static_cast<float>(H);
    strips.bottom = 2.0f * static_cast<float>(bottom) / static_cast<float>(H);
    const long wide = static_cast<long>(W) * 1920;
    const long reference = static_cast<long>(H) * 1080;
    if (wide > reference) {
        strips.margin *= static_cast<float>(wide) / static_cast<float>(reference);
    }
    return strips;
}

// How far the in-stage interface reaches into the screen, in pixels from its top and from its
// bottom edge: what its bars show in the upper and in the lower half of the screen. The
// notification that slides in now and then and the hint marker on the answer are not bars.
struct BarReach {
    float top = 0.0f;
    float bottom = 0.0f;
};

void ReachOf(const SceneObject& o, const RootUIManager& root, const float screenHeight,
             BarReach& reach) {
    if (!o.ActiveSelf() || &o == root.inGameNotification.Get() || &o == root.particle.Get()) {
        return;
    }
    if (o.Get<SpriteImage>() != nullptr || o.Get<TextLabel>() != nullptr ||
        o.Get<ButtonControl>() != nullptr) {
        float low = 1e9f;
        float high = -1e9f;
        for (const float sx : {-0.5f, 0.5f}) {
            for (const float sy : {-0.5f, 0.5f}) {
                const Vec3 p = o.TransformPoint({o.Size().x * sx, o.Size().y * sy, 0.0f});
                low = std::min(low, p.y);
                high = std::max(high, p.y);
            }
        }
        if (low + high > screenHeight) {
            reach.top = std::max(reach.top, screenHeight - low);
        } else {
            reach.bottom = std::max(reach.bottom, high);
        }
    }
    for (const auto& child : o.Children()) {
        ReachOf(*child, root, screenHeight, reach);
    }
}

BarReach InStageBarReach(const int screenHeight) {
    BarReach reach;
    const RootUIManager* root = Root();
    const SceneObject* bars = root != nullptr ? root->InStageInterface() : nullptr;
    if (bars == nullptr) {
        return reach;
    }
    for (const auto& child : bars->Children()) {
        ReachOf(*child, *root, static_cast<float>(screenHeight), reach);
    }
    return reach;
}

// A cat's picture may end where a bar begins, but float rounding must not let it cross.
constexpr float kClearOfBars = 0.01f;

}  // namespace

// The places of a run are chosen once, for the screen of its start. When the window changes
// shape during the run, the view widens as far as it must to keep them all in sight, clear of
// the bars at their new size.
void RootSpawnManager::OnUpdate() {
    Engine& engine = Engine::Current();
    const int W = engine.ScreenWidth();
    const int H = engine.ScreenHeight();
    if (!allThingsDone || (W == laidOutWidth && H == laidOutHeight) || W <= 0 || H <= 0) {
        return;
    }
    laidOutWidth = W;
    laidOutHeight = H;
    Camera* camera = engine.MainCamera();
    if (camera == nullptr || authoredView <= 0.0f) {
        return;
    }
    // Each edge of the play area is a share of the view's half height, less a fixed gap: the
    // view must be at least as large as each of them asks.
    const ScreenStrips strips = StripsOf(W, H);
    const BarReach reach = InStageBarReach(H);
    const float reachTop = 2.0f * reach.top / static_cast<float>(H);
    const float reachBottom = 2.0f * reach.bottom / static_cast<float>(H);
    float view = authoredView;
    const auto atLeast = [&view](const float share, const float gap, const float edge) {
        if (share < 1.0f) {
            view = std::max(view, (edge + gap) / (1.0f - share));
        }
    };
    atLeast(strips.top, strips.margin, limitTop);
    atLeast(reachTop, kClearOfBars, limitTop);
    atLeast(strips.bottom, strips.margin, -limitBottom);
    atLeast(reachBottom, kClearOfBars, -limitBottom);
    const float aspect = static_cast<float>(W) / static_cast<float>(H);
    view = std::max(view, (std::max(limitRight, -limitLeft) + strips.margin) / aspect);
    camera->orthographicSize = view;
    zoomedView = view;
}

void RootSpawnManager::setScale(SceneObject* spawnObj) {
    Engine& engine = Engine::Current();
    const int H = engine.ScreenHeight();
    const int W = engine.ScreenWidth();
    if (Camera* camera = engine.MainCamera()) {
        // A view widened for the last run's places goes back to the scene's own.
        if (zoomedView > 0.0f && camera->orthographicSize == zoomedView) {
            camera->orthographicSize = authoredView;
        }
        authoredView = camera->orthographicSize;
    }
    zoomedView = 0.0f;
    laidOutWidth = W;
    laidOutHeight = H;
    worldPos = engine.ScreenToWorld({static_cast<float>(W), static_cast<float>(H), 0.0f});
    const ScreenStrips strips = StripsOf(W, H);
    limitTop = worldPos.y - strips.margin - worldPos.y * strips.top;
    limitBottom = strips.margin - worldPos.y + worldPos.y * strips.bottom;
    limitLeft = strips.margin - worldPos.x;
    limitRight = worldPos.x - strips.margin;
    // The strips hold the bars as the reference screen lays them out; a bar that reaches further
    // pushes the play area back.
    if (H > 0) {
        const BarReach reach = InStageBarReach(H);
        const float perPixel = 2.0f * worldPos.y / static_cast<float>(H);
        limitTop = std::min(limitTop, worldPos.y - reach.top * perPixel - kClearOfBars);
        limitBottom = std::max(limitBottom, reach.bottom * perPixel - worldPos.y + kClearOfBars);
    }
    templateSize = spawnObj != nullptr ? spawnObj->Size() : Vec2{};
    sizeFactor = 1.0f;
    ApplySizes();
}

void RootSpawnManager::ApplySizes() {
    const auto sized = [this](const int sizeClass) {
        const float s = ScaleOfClass(sizeClass);
        return Vec2{templateSize.x * s, templateSize.y * s};
    };
    onScreenScale_20 = sized(0);
    onScreenScale_25 = sized(1);
    onScreenScale_30 = sized(2);
    onScreenScale_35 = sized(3);
    onScreenScale_40 = sized(4);
    onScreenScale_50 = sized(5);
}

// ---------------------------------------------------------------- the random layout

RootSpawnManager::Candidate RootSpawnManager::DrawCandidate(const int sizeClass) const {
    Device& device = GameDevice();
    const Vec2 size = OnScreenSizeOfClass(sizeClass);
    Candidate candidate;
    candidate.x = device.RandomReal(limitLeft + size.x / 2.0f, limitRight - size.x / 2.0f);
    candidate.y = device.RandomReal(limitBottom + size.y / 2.0f, limitTop - size.y / 2.0f);
    candidate.radius = 0.55f * size.x;
    return candidate;
}

void RootSpawnManager::MarkDone() {
    allThingsDone = true;
    LogLine("All Things Done 50!");
}

// The search of one size step. False when the attempt budget ran out before the run's places
// were found; the places found so far stay in the lists.
bool RootSpawnManager::SearchPlaces(std::vector<Vec3>& posList, std::vector<int>& objType,
                                    const size_t firstPlace) {
    Device& device = GameDevice();
    std::vector<int> pickList{0, 1, 2, 3, 4};
    std::array<int, kSearchedClasses> counters{};
    bool retry = false;
    long attempts = 0;
    ClassRadii radii{};
    for (size_t c = 0; c < radii.size(); ++c) {
        radii[c] = 0.55f * OnScreenSizeOfClass(static_cast<int>(c)).x;
    }
    while (attempts < kAttemptBudget) {
        const int c =
            pickList[static_cast<size_t>(device.RandomIntBelow(static_cast<int>(pickList.size())))];
        Candidate candidate = DrawCandidate(c);
        if (posList.size() == firstPlace) {
            posList.push_back({candidate.x, candidate.y, 0.0f});
            objType.push_back(c);
            ++counters[static_cast<size_t>(c)];
            continue;
        }
        for (int attempt = 0; attempt < kAttemptsPerPass; ++attempt) {
            ++attempts;
            if (retry) {
                candidate = DrawCandidate(c);
            }
            if (Collides(candidate.x, candidate.y, candidate.radius, posList, objType, radii)) {
                retry = true;
                continue;
            }
            posList.push_back({candidate.x, candidate.y, 0.0f});
            objType.push_back(c);
            if (c != 0 &&
                ++counters[static_cast<size_t>(c)] == kClassCaps[static_cast<size_t>(c)]) {
                pickList.erase(std::find(pickList.begin(), pickList.end(), c));
            }
            if (posList.size() - firstPlace == kPlacesPerRun) {
                MarkDone();
            }
            retry = false;
            break;
        }
        if (allThingsDone) {
            return true;
        }
    }
    return false;
}

// Last resort for a play area without room even for the smallest cats: the remaining places
// are drawn without spacing, so that a run always has its cats.
void RootSpawnManager::FillWithoutSpacing(std::vector<Vec3>& posList,
                                          std::vector<int>& objType) const {
    while (posList.size() < kPlacesPerRun) {
        const Candidate candidate = DrawCandidate(0);
        posList.push_back({candidate.x, candidate.y, 0.0f});
        objType.push_back(0);
    }
}

void RootSpawnManager::PosSearch(std::vector<Vec3>& posList, std::vector<int>& objType) {
    if (allThingsDone) {
        return;
    }
    const size_t firstPlace = posList.size();
    for (int step = 0; !SearchPlaces(posList, objType, firstPlace); ++step) {
        posList.resize(firstPlace);
        objType.resize(firstPlace);
        if (step == kMaxShrinkSteps) {
            LogWarning("PosSearch: no room for 50 cats even at " + PercentText(sizeFactor) +
                       " of their size; placing the small ones without spacing");
            FillWithoutSpacing(posList, objType);
            MarkDone();
            return;
        }
        sizeFactor *= kShrinkStep;
        ApplySizes();
        LogWarning("PosSearch: the play area cannot hold 50 cats; shrinking them to " +
                   PercentText(sizeFactor) + " of their size");
    }
}

// ---------------------------------------------------------------- the dance grid

void RootSpawnManager::PosSearchDance(std::vector<Vec3>& posList, std::vector<int>& objType) {
    const Engine& engine = Engine::Current();
    const int H = engine.ScreenHeight();
    const int W = engine.ScreenWidth();
    if (H <= 0 || W <= 0) {
        return;
    }
    const float m = 2.0f * worldPos.x * static_cast<float>(111 * W / 1080) / static_cast<float>(W);
    const float a = onScreenScale_50.x;
    const float g = (2.0f * worldPos.x - 2.0f * m - 3.0f * a) / 4.0f;
    const size_t first = posList.size();
    float s = 0.0f;
    for (int i = 0; i < kDancePlaces; ++i) {
        if (i % 3 == 0) {
            s = g + (m - worldPos.x);
        }
        const float x = s + a / 2.0f;
        const int d = kDanceRowHeights[static_cast<size_t>(i / 3)];
        const float y =
            worldPos.y * static_cast<float>(H * d / 1920) * 2.0f / static_cast<float>(H);
        posList.push_back({x, y, 0.0f});
        objType.push_back(kDanceClass);
        s = x + g + a / 2.0f;
    }
    // The rows stand by the screen's height; on a screen much wider than 9:16 the bars reach
    // further down, and the rows close up towards the centre until they clear them.
    float close = 1.0f;
    for (size_t i = first; i < posList.size(); ++i) {
        const float y = posList[i].y;
        if (y > 0.0f && y + a / 2.0f > limitTop) {
            close = std::min(close, std::max(0.0f, limitTop - a / 2.0f) / y);
        } else if (y < 0.0f && y - a / 2.0f < limitBottom) {
            close = std::min(close, std::min(0.0f, limitBottom + a / 2.0f) / y);
        }
    }
    for (size_t i = first; i < posList.size(); ++i) {
        posList[i].y *= close;
    }
    allThingsDone = true;
}

// ---------------------------------------------------------------- creating the cats

void RootSpawnManager::PlaceCat(SceneObject* copy, const int i) const {
    InGameManager* game = StageRun();
    const size_t at = static_cast<size_t>(i);
    copy->SetParent(game->backgroundCanvas.Get(), true);
    copy->SetPosition(game->posList[at]);
    game->obj.emplace_back(copy);
}

void RootSpawnManager::InstantiateObj(SceneObject* obj, const int index) {
    InGameManager* game = StageRun();
    if (game == nullptr || obj == nullptr) {
        return;
    }
    Engine& engine = Engine::Current();
    const std::string controller = "animation/" + StageName();
    const int count = std::min(index, static_cast<int>(game->posList.size()));
    for (int i = 0; i < count; ++i) {
        const float s = ScaleOfClass(game->objType[static_cast<size_t>(i)]);
        SceneObject* copy = engine.Instantiate(*obj);
        copy->SetLocalScale({s, s, s});
        PlaceCat(copy, i);
        AnimationPlayer* player = copy->Get<AnimationPlayer>();
        if (player != nullptr) {
            player->SetController(controller);
        }
        game->animatorList.emplace_back(player);
        _obj = copy;
        animator = player;
    }
}

void RootSpawnManager::InstantiateObjTwins(const int index) {
    InGameManager* game = StageRun();
    if (game == nullptr || !cats) {
        return;
    }
    Engine& engine = Engine::Current();
    const int count = std::min(index, static_cast<int>(game->posList.size()));
    for (int i = 0; i < count; ++i) {
        SceneObject* copy = engine.Instantiate(*cats);
        AnimationPlayer* player = copy->Get<AnimationPlayer>();
        if (player != nullptr) {
            player->SetController(i % 2 == 0 ? "animation/Twins" : "animation/4_2");
        }
        const float s = ScaleOfClass(game->objType[static_cast<size_t>(i)]);
        copy->SetLocalScale({s, s, s});
        copy->SetPosition(game->posList[static_cast<size_t>(i)]);
        copy->SetParent(game->backgroundCanvas.Get(), true);
        game->obj.emplace_back(copy);
        game->animatorList.emplace_back(player);
        _obj = copy;
        animator = player;
    }
}

// ---------------------------------------------------------------- showing a level's cats

void RootSpawnManager::objCreator() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    const StageInfo& stage = CurrentStage();
    if (stage.Mirrored()) {
        SpawnObj_Flip();
        return;
    }
    switch (stage.rule) {
        case StageRule::Sequence:
            SpawnObj_Track();
            game->SpriteColorBackToOrigin();
            break;
        case StageRule::Pairs:
            SpawnObj_Twins();
            break;
        case StageRule::Dance:
            SetCatPose();
            break;
        case StageRule::NewCat:
        case StageRule::Clock:
            SpawnObj();
            break;
    }
}

void RootSpawnManager::ShowAndEnter(const int i) const {
    InGameManager* game = StageRun();
    if (SceneObject* cat = At(game->obj, i)) {
        cat->SetActive(true);
    }
    Fire(At(game->animatorList, i), "inGame");
}

void RootSpawnManager::SpawnObj() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    Tag(At(game->obj, game->index), "answer");
    ShowAndEnter(game->index);
}

void RootSpawnManager::SpawnObj_Track() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    Tag(At(game->obj, 0), "answer");
    ShowAndEnter(game->index);
}

void RootSpawnManager::SpawnObj_Twins() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    const int t = game->index_twins;
    if (SceneObject* first = At(game->obj, t)) {
        first->SetActive(true);
    }
    if (SceneObject* second = At(game->obj, t + 1)) {
        second->SetActive(true);
    }
    Tag(At(game->obj, game->turnChk ? t : t + 1), "answer");
    Fire(At(game->animatorList, t), "inGame");
    Fire(At(game->animatorList, t + 1), "inGame");
}

void RootSpawnManager::SpawnObj_Flip() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    const int i = game->index;
    SceneObject* cat = At(game->obj, i);
    if (cat == nullptr) {
        return;
    }
    const Vec3 mirrored = CenterPosCalculator(cat->Position());
    game->oppCenterPos.push_back(mirrored);
    if (!game->turnChk) {
        cat->SetPosition(mirrored);
    }
    if (CurrentStage().mirror == MirrorAxis::Horizontal && cat->Position().x < 0.0f) {
        cat->SetLocalRotation(cat->LocalRotation() * Quat::FromEuler({0.0f, 180.0f, 0.0f}));
    }
    cat->SetActive(true);
    cat->SetTag("answer");
    Fire(At(game->animatorList, i), "inGame");
}

Vec3 RootSpawnManager::CenterPosCalculator(const Vec3& objPos) const {
    if (CurrentStage().mirror == MirrorAxis::Vertical) {
        const float c = limitTop + (limitTop - limitBottom) * -0.5f;
        return {objPos.x, 2.0f * std::fabs(c) - objPos.y, 0.0f};
    }
    return {-objPos.x, objPos.y, 0.0f};
}

// ---------------------------------------------------------------- the dance pose

void RootSpawnManager::SetCatPose() {
    InGameManager* game = StageRun();
    if (game == nullptr) {
        return;
    }
    Device& device = GameDevice();
    const int k = device.RandomIntBelow(game->index_dance);
    int a = device.RandomIntBelow(static_cast<int>(kPoses.size()));
    AnimationPlayer* player = At(game->animatorList, k);
    currentBaseState = player != nullptr ? player->CurrentStateName() : std::string();
    game->index_dance_answer = k;
    const bool sameAsNow = currentBaseState == kPoses[static_cast<size_t>(a)];
    LogLine("index: " + std::to_string(game->index_dance));
    LogLine("RandObj: " + std::to_string(k));
    LogLine("RandAni: " + std::to_string(a));
    LogLine("AniName: " + kPoses[static_cast<size_t>(a)]);
    LogLine(std::string("Bool: ") + (sameAsNow ? "true" : "false"));
    while (currentBaseState == kPoses[static_cast<size_t>(a)]) {
        a = device.RandomIntBelow(static_cast<int>(kPoses.size()));
    }
    Fire(player, kPoses[static_cast<size_t>(a)]);
    Tag(At(game->obj, k), "answer");
}

void RegisterRootSpawnManager(BehaviourRegistry& registry) {
    registry.Register<RootSpawnManager>("RootSpawnManager")
        .Field("cats", &RootSpawnManager::cats)
        .Field("flyingCat", &RootSpawnManager::flyingCat)
        .Field("allThingsDone", &RootSpawnManager::allThingsDone)
        .Field("onScreenScale_20", &RootSpawnManager::onScreenScale_20)
        .Field("onScreenScale_25", &RootSpawnManager::onScreenScale_25)
        .Field("onScreenScale_30", &RootSpawnManager::onScreenScale_30)
        .Field("onScreenScale_35", &RootSpawnManager::onScreenScale_35)
        .Field("onScreenScale_40", &RootSpawnManager::onScreenScale_40)
        .Field("onScreenScale_50", &RootSpawnManager::onScreenScale_50)
        .Read("limitTop", [](const RootSpawnManager& m) { return m.LimitTop(); })
        .Read("limitBottom", [](const RootSpawnManager& m) { return m.LimitBottom(); })
        .Read("limitLeft", [](const RootSpawnManager& m) { return m.LimitLeft(); })
        .Read("limitRight", [](const RootSpawnManager& m) { return m.LimitRight(); })
        .Read("worldPos", [](const RootSpawnManager& m) { return m.WorldPos(); })
        .Read("sizeFactor", [](const RootSpawnManager& m) { return m.SizeFactor(); })
        .Operation("setScale", &RootSpawnManager::setScale)
        .Operation("objCreator", &RootSpawnManager::objCreator)
        .Operation("SpawnObj", &RootSpawnManager::SpawnObj)
        .Operation("SpawnObj_Track", &RootSpawnManager::SpawnObj_Track)
        .Operation("SpawnObj_Flip", &RootSpawnManager::SpawnObj_Flip)
        .Operation("SpawnObj_Twins", &RootSpawnManager::SpawnObj_Twins)
        .Operation("SetCatPose", &RootSpawnManager::SetCatPose)
        .Operation("InstantiateObjTwins", &RootSpawnManager::InstantiateObjTwins);
}

}  // namespace cc
