#pragma once

#include <array>
#include <string>
#include <string_view>

namespace cc {

// The twelve stages, by the names that every scene, key and resource uses.
enum class StageLayout { Random, Dance };
enum class CatTemplate { Cats, FlyingCat, Twins };

struct StageInfo {
    std::string_view name;
    CatTemplate catTemplate;
    StageLayout layout;
    bool mirrored;     // cats swap to mirrored places every level
    bool hasTutorial;  // "firstPlay" + stage is kept
    bool readsUnlock;  // "unlock" + stage is read at stage start
};

inline constexpr std::array<StageInfo, 12> kStages{{
    {"Normal", CatTemplate::Cats, StageLayout::Random, false, true, true},
    {"FlipVertical", CatTemplate::FlyingCat, StageLayout::Random, true, false, true},
    {"FlipHorizon", CatTemplate::Cats, StageLayout::Random, true, false, true},
    {"Chaos", CatTemplate::FlyingCat, StageLayout::Random, true, false, true},
    {"DanceDance", CatTemplate::Cats, StageLayout::Dance, false, true, true},
    {"Twins", CatTemplate::Twins, StageLayout::Random, false, true, true},
    {"Temptation", CatTemplate::Cats, StageLayout::Random, false, false, true},
    {"Track", CatTemplate::Cats, StageLayout::Random, false, true, true},
    {"TimeAttack", CatTemplate::Cats, StageLayout::Random, false, false, true},
    {"Alone", CatTemplate::Cats, StageLayout::Random, false, false, false},
    {"Triple", CatTemplate::Cats, StageLayout::Random, false, false, false},
    {"Double", CatTemplate::Cats, StageLayout::Random, false, false, true},
}};

inline const StageInfo* FindStage(std::string_view name) {
    for (const StageInfo& stage : kStages) {
        if (stage.name == name) {
            return &stage;
        }
    }
    return nullptr;
}

inline bool IsStageName(std::string_view name) {
    return FindStage(name) != nullptr;
}

}  // namespace cc
