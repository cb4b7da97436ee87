/*
 * Keeps the choices that depend on the stage in one constant table and finds its rows by exact
 * name. FindStage scans the rows in order and is the base of the other two look-ups: StageRules
 * turns a miss into the ordinary stage, and IsStageName turns it into false.
 */
#include "root/stage_table.hpp"

namespace cc {

namespace {

// Static storage is what lets StageRules return a reference to it. By its defaults a run is judged
// by the one new cat and the banner pauses for 0.2 seconds.
constexpr StageInfo kOrdinaryStage{};

}  // namespace

// The named fields must follow the order of StageInfo's members, and an omitted one takes its
// default, so "Alone" is ordinary in all but its name. A thirteenth row does not compile until
// kStageCount grows.
const std::array<StageInfo, kStageCount> kStages{{
    {.name = "Normal", .hasTutorial = true, .readsUnlock = true},
    {.name = "FlipVertical",
     .catTemplate = CatTemplate::FlyingCat,
     .mirror = MirrorAxis::Vertical,
     .readsUnlock = true,
     .eyedCats = true,
     .pictureInParts = true,
     .notificationTarget = "cat_vertical"},
    {.name = "FlipHorizon", .mirror = MirrorAxis::Horizontal, .readsUnlock = true},
    {.name = "Chaos",
     .catTemplate = CatTemplate::FlyingCat,
     .mirror = MirrorAxis::Horizontal,
     .readsUnlock = true,
     .turningBackground = true,
     .eyedCats = true,
     .pictureInParts = true,
     .darkTheme = true,
     .notificationTarget = "cat_chaos"},
    {.name = "DanceDance",
     .layout = StageLayout::Dance,
     .rule = StageRule::Dance,
     .hasTutorial = true,
     .readsUnlock = true,
     .musicAtStart = false,
     .pictureSuffix = "_menu",
     .picturePosed = false,
     .seatedBattle = true},
    {.name = "Twins",
     .catTemplate = CatTemplate::Twins,
     .rule = StageRule::Pairs,
     .hasTutorial = true,
     .readsUnlock = true,
     .pictureSuffix = "_together",
     .picturePosed = false,
     .pictureInParts = true,
     .notificationTarget = "cat_twins"},
    {.name = "Temptation", .readsUnlock = true, .darkCover = true},
    {.name = "Track", .rule = StageRule::Sequence, .hasTutorial = true, .readsUnlock = true},
    {.name = "TimeAttack", .rule = StageRule::Clock, .readsUnlock = true},
    {.name = "Alone"},
    {.name = "Triple"},
    {.name = "Double", .readsUnlock = true, .bannerPause = 0.6f, .sleepingBannerCat = true},
}};

const StageInfo* FindStage(const std::string_view name) {
    for (const StageInfo& stage : kStages) {
        if (stage.name == name) {
            return &stage;
        }
    }
    return nullptr;
}

const StageInfo& StageRules(const std::string_view name) {
    const StageInfo* stage = FindStage(name);
    return stage != nullptr ? *stage : kOrdinaryStage;
}

bool IsStageName(const std::string_view name) {
    return FindStage(name) != nullptr;
}

}  // namespace cc
