#pragma once

#include <array>
#include <string_view>

namespace cc {

// Which template the run's cats are copied from.
enum class CatTemplate { Cats, FlyingCat, Twins };
// Where the run's cats stand: drawn at random, or the three rows of the dance.
enum class StageLayout { Random, Dance };
// How a tap is judged, and so what each level shows.
enum class StageRule {
    NewCat,    // the one cat that joined in this level
    Sequence,  // every cat in the order in which they joined
    Pairs,     // one of the two cats that joined together
    Clock,     // the new cat, before the countdown runs out
    Dance,     // the one dancer that changed its pose
};
// The axis across which the cats swap to their mirrored places every level.
enum class MirrorAxis { None, Horizontal, Vertical };

// One stage: its name (of its scene, its tutorial scene, its animation controller, its saved
// keys and texts) and every choice the game makes by stage. The defaults are an ordinary stage;
// a name outside the table is treated as one.
struct StageInfo {
    std::string_view name;
    CatTemplate catTemplate = CatTemplate::Cats;
    StageLayout layout = StageLayout::Random;
    StageRule rule = StageRule::NewCat;
    MirrorAxis mirror = MirrorAxis::None;
    // "firstPlay" + stage is kept: the stage has a tutorial.
    bool hasTutorial = false;
    // The stage is in the unlock chain: "unlock" + stage is kept and read when a run starts.
    bool readsUnlock = false;
    // The stage music starts on the run's first frame; otherwise it starts with the dance.
    bool musicAtStart = true;
    // Seconds the banner covers the stage before the level's cats are shown.
    float bannerPause = 0.2f;
    // The banner shows the animated level cat, asleep while it covers the stage, instead of the
    // stage's own picture.
    bool sleepingBannerCat = false;
    // The stage background turns endlessly.
    bool turningBackground = false;
    // The cats' eyes are images of their own, dimmed and restored with their bodies; at the end
    // of a run the cat on the answer's place keeps its colour.
    bool eyedCats = false;
    // The cover shown while the stage loads is dark.
    bool darkCover = false;
    // The panel picture at stage start plays "animation/" + name + pictureSuffix.
    std::string_view pictureSuffix = "";
    // The panel picture takes the "pause" pose.
    bool picturePosed = true;
    // The panel picture is drawn from its "body" and "eye" parts instead of its own image.
    bool pictureInParts = false;
    // In the battle view ZiDa watches this stage seated; the challenger neither turns nor
    // talks when the run is left.
    bool seatedBattle = false;
    // The in-stage interface uses its dark theme (pictures with the suffix "8", not "0").
    bool darkTheme = false;
    // The notification panel's child that pictures the stage's cat.
    std::string_view notificationTarget = "cat";

    bool Mirrored() const { return mirror != MirrorAxis::None; }
    bool Timed() const { return rule == StageRule::Clock; }
};

inline constexpr size_t kStageCount = 12;

// The twelve stages.
extern const std::array<StageInfo, kStageCount> kStages;

// The row of the stage with this exact name, else nullptr.
const StageInfo* FindStage(std::string_view name);
// The row of the stage with this name, else the ordinary stage.
const StageInfo& StageRules(std::string_view name);
bool IsStageName(std::string_view name);

}  // namespace cc
