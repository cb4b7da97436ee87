/*
 * Builds the home screen from the saved unlock state: the cats in the menu, the current
 * challenger, and the scenery, battle figure and texts that go with it. InitUI switches the cats
 * on or off from the store, GetScene derives curScene and nextScene from the cats still off, and
 * InitUIObjects and ChangeNewFriendImg dress the views from those two names through the
 * kChallengers table and the stage rules. The guide bubble is separate: ZiDaGuide opens it and
 * HideZiDaGuide puts it away.
 */
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/localization_manager.hpp"
#include "platform/animation_player.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

constexpr std::string_view kFinalState = "catGOD";

// One challenger of the unlock chain: the score that befriends it, the scenery set of the home
// screen and the battle view while it waits, and its figure under "ZiDaAndCat".
struct Challenger {
    std::string_view stage;
    // Empty in the last row, where InitUIObjects leaves the root's unlockLevel as it was.
    std::optional<int> unlockLevel;
    std::string_view sceneNumber = "0";
    std::string_view battleCat = "cat_inBattle";
    // The trees and the pond, and the clouds, keep the day set.
    bool dayTrees = false;
    bool dayClouds = false;
    // The battle view is a stage: curtain, floor, and the cat's menu controller.
    bool onStage = false;
};

// In unlock order; the last row is the state after the tenth friend.
constexpr std::array<Challenger, 11> kChallengers{{
    {.stage = "Normal", .unlockLevel = 7},
    {.stage = "FlipHorizon", .unlockLevel = 8},
    {.stage = "Double", .unlockLevel = 10},
    {.stage = "Twins", .unlockLevel = 10, .battleCat = "cat_inBattle_twins"},
    {.stage = "FlipVertical",
     .unlockLevel = 10,
     .sceneNumber = "4",
     .battleCat = "cat_inBattle_vertical",
     .dayTrees = true,
     .dayClouds = true},
    {.stage = "TimeAttack", .unlockLevel = 8},
    {.stage = "Temptation", .unlockLevel = 10, .sceneNumber = "6"},
    {.stage = "Track", .unlockLevel = 8},
    {.stage = "Chaos", .unlockLevel = 12, .battleCat = "cat_inBattle_chaos"},
    {.stage = "DanceDance",
     .unlockLevel = 18,
     .sceneNumber = "9",
     .battleCat = "cat_inBattle_dance",
     .dayTrees = true,
     .onStage = true},
    {.stage = kFinalState, .unlockLevel = std::nullopt},
}};

// Only the Temptation row carries this number, so the lamp, the dark overlay and the tinted figure
// appear for that challenger alone.
constexpr std::string_view kNightScene = "6";

// A guide line that asks for one control shows a pointer, under homeMenu, whose arrow nudges
// towards it from its place.
struct GuidePointer {
    // Compared with the text key given to ZiDaGuide, so it must match that key exactly.
    std::string_view key;
    std::string_view pointer;
};

constexpr std::array<GuidePointer, 1> kGuidePointers{{
    {"gotoplay", "BottomUI/battleBtn/guidePointer"},
}};

// The id shared by the pointer tweens, which lets HideGuidePointers stop them without keeping a
// handle to each.
constexpr const char* kGuidePointerTween = "guidePointer";
constexpr float kGuidePointerNudge = 30.0f;
constexpr float kGuidePointerSeconds = 0.45f;
const Vec3 kBubblePunch{0.0f, 0.0f, 15.0f};
constexpr float kBubblePunchSeconds = 0.3f;
const Color kNightTint{0.36f, 0.36f, 0.36f, 1.0f};

// Falls back to the last row, so an unknown name gets the final state's scenery instead of
// failing. The reference points into the constant table and stays valid.
const Challenger& ChallengerOf(const std::string_view stage) {
    for (const Challenger& challenger : kChallengers) {
        if (challenger.stage == stage) {
            return challenger;
        }
    }
    return kChallengers.back();
}

TextLabel* LabelOf(SceneObject* object) {
    return object != nullptr ? object->Get<TextLabel>() : nullptr;
}

void SetText(SceneObject* object, const std::string& text) {
    if (TextLabel* label = LabelOf(object)) {
        label->text = text;
    }
}

void SetText(TextLabel* label, const std::string& text) {
    if (label != nullptr) {
        label->text = text;
    }
}

void SetInteractable(ButtonControl* button, const bool interactable) {
    if (button != nullptr) {
        button->interactable = interactable;
    }
}

void SetSprite(SceneObject* object, const std::string& sprite) {
    SpriteImage* image = object != nullptr ? object->Get<SpriteImage>() : nullptr;
    if (image != nullptr) {
        image->sprite = sprite;
    }
}

// The menu counter of an item and the in-stage label and button that share its count.
struct CounterSide {
    const char* countKey;
    const char* coolingKey;
    const char* menuPath;
    int RootUIManager::*count;
    Ref<TextLabel> RootUIManager::*stageLabel;
    ButtonControl* (*button)(const RootUIManager&);
};

constexpr std::array<CounterSide, 2> kCounterSides{{
    {"Hint", "IsRunningCoroutineHint", "UI/churus/churus_count", &RootUIManager::hintCount,
     &RootUIManager::hintCountText, [](const RootUIManager& r) { return r.hintBtn.Get(); }},
    {"Revive", "IsRunningCoroutineRevive", "UI/catnips/catnips_count", &RootUIManager::reviveCount,
     &RootUIManager::reviveCountText, [](const RootUIManager& r) { return r.reviveBtn.Get(); }},
}};

// Copies the stored counts into the root and its labels. At a count of 0 the menu label shows 0
// and the cooling key decides the stage side: nonzero disables the button and leaves its label
// alone, zero enables the button and labels it FREE.
void ShowCounters(RootUIManager& root) {
    const PersistentStore& store = Store();
    for (const CounterSide& side : kCounterSides) {
        const int count = store.GetInt(side.countKey);
        root.*side.count = count;
        SceneObject* menuLabel = ChildOf(root.menus.Get(), side.menuPath);
        TextLabel* stageLabel = (root.*side.stageLabel).Get();
        if (count != 0) {
            SetText(stageLabel, root.HintReviveParse(count));
            SetText(menuLabel, root.HintReviveParse(count));
            continue;
        }
        SetText(menuLabel, "0");
        if (store.GetInt(side.coolingKey) != 0) {
            SetInteractable(side.button(root), false);
        } else {
            SetInteractable(side.button(root), true);
            SetText(stageLabel, "FREE");
        }
    }
    if (store.GetInt("IsRunningCoroutineReward") == 1) {
        SceneObject* reward = Tagged("rewardBtn");
        SetInteractable(reward != nullptr ? reward->Get<ButtonControl>() : nullptr, false);
    } else {
        SetText(root.rewardCountText.Get(), Localized("rewardpromote"));
    }
}

// Sizes the bar from the screen's shape and lifts it by half its height. Each division drops its
// remainder: 1080 by 1920 gives 1920 * 205200 / 1080 = 364800, then / 1920 = 190, so the bar is
// 190 high at y 95; 1080 by 2400 gives 237.
void LayOutStageBottomBar(const RootUIManager& root) {
    SceneObject* bar = ChildOf(root.InStageInterface(), "inGameBottomUI");
    if (bar == nullptr) {
        return;
    }
    const Engine& engine = Engine::Current();
    // Multiplying first keeps the precision that dividing first would lose; the product fits a
    // 32-bit int up to a screen height of 10465.
    const int h = engine.ScreenHeight() * 205200 / engine.ScreenWidth() / 1920;
    bar->SetSize({1080.0f, static_cast<float>(h)});
    bar->SetLocalPosition({0.0f, static_cast<float>(h) * 0.5f, 0.0f});
}

}  // namespace

void RootUIManager::BuildHomeScreen() {
    InitUI();
}

// The order matters. The cats are switched on or off before GetScene, which reads their active
// state, and GetScene runs before SceneNumber, InitUIObjects and ChangeNewFriendImg, which use its
// two names. The battle view is hidden after its title is set.
void RootUIManager::InitUI() {
    LayOutStageBottomBar(*this);
    ShowCounters(*this);
    const PersistentStore& store = Store();
    int befriended = 0;
    for (const Ref<SceneObject>& item : menuList) {
        if (SceneObject* cat = item.Get()) {
            // The key is "unlock" plus the cat's tag, such as unlockTwins. GetScene uses the same
            // tags as stage names, so they must match the table.
            const bool unlocked = store.GetInt("unlock" + cat->Tag()) == 1;
            cat->SetActive(unlocked);
            befriended += unlocked ? 1 : 0;
        }
    }
    GetScene();
    SetText(ChildOf(menus.Get(), "UI/catscounter/catscounter"), std::to_string(befriended) + "/10");
    InitUIObjects(SceneNumber());
    ChangeNewFriendImg();
    MoveCloud();
    SetShown(homeBattle.Get(), false);
    SetShown(Tagged("settings"), false);
}

// Takes the first two inactive cats of menuList, so the list's order is the unlock order. If
// Normal and FlipHorizon are active and Double and Twins follow, the result is Double and Twins.
// With one inactive cat nextScene becomes catGOD, and with none both names do.
void RootUIManager::GetScene() {
    curScene.clear();
    nextScene.clear();
    for (const Ref<SceneObject>& item : menuList) {
        const SceneObject* cat = item.Get();
        if (cat == nullptr || cat->ActiveSelf()) {
            continue;
        }
        if (curScene.empty()) {
            curScene = cat->Tag();
        } else {
            nextScene = cat->Tag();
            break;
        }
    }
    if (curScene.empty()) {
        curScene = kFinalState;
    }
    if (nextScene.empty()) {
        nextScene = kFinalState;
    }
}

// TranslateInBattle builds the same text from the same two prefixes after flipping the stored key,
// so a changed prefix has to be changed in both.
std::string RootUIManager::BattleCatSpeech() const {
    const char* prefix =
        Store().GetInt("translated") != 0 ? "chat_cat_inbattle_translated_" : "chat_cat_inbattle_";
    return Localized(prefix + curScene);
}

std::string RootUIManager::SceneNumber() const {
    return std::string(ChallengerOf(curScene).sceneNumber);
}

// The number picks the pictures and the challenger row then overrides some: FlipVertical with "4"
// gets img/tree_0, img/pond_0 and img/cloud_0 but img/background_4, while DanceDance with "9"
// keeps img/cloud_9. The row comes from curScene, so the number passed in must belong to the same
// challenger.
void RootUIManager::InitUIObjects(const std::string& sceneNumber) {
    Engine& engine = Engine::Current();
    const std::vector<SceneObject*> trees = engine.FindAllWithTag("tree");
    const std::vector<SceneObject*> clouds = engine.FindAllWithTag("cloud");
    SceneObject* pond = Tagged("pond");
    SceneObject* background = Tagged("BackgroundImg");
    SceneObject* backgroundBattle = Tagged("BackgroundImg_battle");
    SceneObject* stage = Tagged("ZiDaAndCat");
    std::string treePath = "img/tree_" + sceneNumber;
    std::string pondPath = "img/pond_" + sceneNumber;
    std::string cloudPath = "img/cloud_" + sceneNumber;

    SetShown(chatInBattleCat.Get(), true);
    SetShown(chatInBattleZiDa.Get(), true);
    const Challenger& challenger = ChallengerOf(curScene);
    if (challenger.unlockLevel) {
        unlockLevel = *challenger.unlockLevel;
    }
    SceneObject* title = ChildOf(homeBattle.Get(), "title");
    if (curScene != kFinalState) {
        SetShown(title, true);
        SetTaggedText("gameTitleInBattle", Localized("title_" + curScene));
        SetTaggedText("unlockLevel", FormatPlaceholder(Localized("unlockLevel"), unlockLevel));
    } else {
        SetShown(title, false);
    }
    SetTaggedText("chatInBattle", BattleCatSpeech());
    SetText(ChildOf(chatInBattleZiDa.Get(), "chat_zida_inbattle"),
            Localized("chat_inbattle_" + curScene));
    SetShown(chatInBattleCat.Get(), false);
    SetShown(chatInBattleZiDa.Get(), false);

    // The old figure is hidden first because several rows share cat_inBattle: hiding it after the
    // new one was shown could hide the same object.
    if (SceneObject* shown = catInBattle.Get()) {
        shown->SetActive(false);
        catInBattle.Reset();
    }
    SceneObject* cat = ChildOf(stage, std::string(challenger.battleCat));
    const bool night = sceneNumber == kNightScene;
    SetShown(ChildOf(stage, "lamp"), night);
    SetShown(ChildOf(homeMenu.Get(), "blackScreen"), night);
    if (challenger.dayTrees) {
        treePath = "img/tree_0";
        pondPath = "img/pond_0";
    }
    if (challenger.dayClouds) {
        cloudPath = "img/cloud_0";
    }
    // No challenger is left to play, so both entries are hidden. The bar is found by position, as
    // the third child of menus, so reordering those children would break this.
    if (curScene == kFinalState) {
        SceneObject* bar = menus ? menus->Child(2) : nullptr;
        SetShown(ChildOf(bar, "play"), false);
        SetShown(ChildOf(bar, "tutorial"), false);
    }
    if (cat != nullptr) {
        cat->SetActive(true);
        catInBattle = Ref<SceneObject>(cat);
        animatorCat = Ref<AnimationPlayer>(cat->Get<AnimationPlayer>());
    }
    // White undoes the tint of an earlier night scene, so the colour is set either way.
    Tint(charZiDa.Get(), night ? kNightTint : Color::White());
    if (AnimationPlayer* player = animatorCat.Get()) {
        player->SetController("animation/" + curScene + (challenger.onStage ? "_menu" : ""));
    }
    SetShown(ChildOf(homeBattle.Get(), "stage_curtain"), challenger.onStage);
    SetShown(ChildOf(stage, "stage_bottom"), challenger.onStage);

    for (SceneObject* tree : trees) {
        SetSprite(tree, treePath);
    }
    for (SceneObject* cloud : clouds) {
        SetSprite(cloud, cloudPath);
    }
    SetSprite(pond, pondPath);
    SetSprite(background, "img/background_" + sceneNumber);
    SetSprite(backgroundBattle, "img/background_battle_" + sceneNumber);
    SetShown(Tagged("BackgroundImg_battle"), false);
}

// Prepares the picture of the friend after the current one. A picture in parts shows the eye and
// body children and turns the figure's own image off; a whole picture does the reverse, so the two
// forms are not shown together.
void RootUIManager::ChangeNewFriendImg() {
    if (SceneObject* figure = Tagged("newFriend")) {
        const StageInfo& next = StageRules(nextScene);
        SetShown(ChildOf(figure, "eye"), next.pictureInParts);
        SetShown(ChildOf(figure, "body"), next.pictureInParts);
        if (SpriteImage* image = figure->Get<SpriteImage>()) {
            image->enabled = !next.pictureInParts;
        }
        if (AnimationPlayer* player = figure->Get<AnimationPlayer>()) {
            player->SetController("animation/" + nextScene + std::string(next.pictureSuffix));
        }
    }
    SetShown(Tagged("CutScenePanel"), false);
}

// Shows the text for the key in the bubble, then points at a control if the key has a row in
// kGuidePointers: "gotoplay" brings up the pointer at the battle button. Without a bubble it logs
// and stops.
void RootUIManager::ZiDaGuide(const std::string& key) {
    SceneObject* bubble = ChildOf(Tagged("kukuathome"), "emojiBubble");
    if (bubble == nullptr) {
        LogLine("ZiDaGuide: no emojiBubble under the object tagged kukuathome for \"" + key + "\"");
        return;
    }
    SetShown(ChildOf(bubble, "emoji"), false);
    PlaySound(sound::kZiDaVoice);
    SceneObject* guide = ChildOf(bubble, "guide");
    SetText(guide, Localized(key));
    SetShown(guide, true);
    SetShown(bubble, true);
    TweenPunchRotation(bubble, kBubblePunch, kBubblePunchSeconds, 10, 1.0f);
    // Clears the pointers of the last call, so that repeating a key does not stack a second
    // endless tween on the arrow.
    HideGuidePointers();
    for (const GuidePointer& entry : kGuidePointers) {
        SceneObject* pointer =
            entry.key == key ? ChildOf(homeMenu.Get(), std::string(entry.pointer)) : nullptr;
        if (pointer == nullptr) {
            continue;
        }
        SetShown(pointer, true);
        TweenLocalMoveX(ChildOf(pointer, "arrow"), kGuidePointerNudge, kGuidePointerSeconds)
            .SetEase(Ease::InOutSine)
            .SetLoops(kEndless, LoopType::Yoyo)
            .SetId(kGuidePointerTween);
    }
}

void RootUIManager::HideZiDaGuide(SceneObject* character) {
    SetShown(ChildOf(character, "emojiBubble"), false);
    HideGuidePointers();
}

// Kills the tweens before the arrows are put back, or a running one would move them again. Only x
// is reset, to the 0 that the swing to 30 starts from, because the nudge leaves y and z alone.
void RootUIManager::HideGuidePointers() {
    Engine::Current().Tweens().Kill(kGuidePointerTween);
    for (const GuidePointer& entry : kGuidePointers) {
        SceneObject* pointer = ChildOf(homeMenu.Get(), std::string(entry.pointer));
        if (SceneObject* arrow = ChildOf(pointer, "arrow")) {
            const Vec3 at = arrow->LocalPosition();
            arrow->SetLocalPosition({0.0f, at.y, at.z});
        }
        SetShown(pointer, false);
    }
}

// Adds these members to the registration of RootUIManager. The text names are independent of the
// C++ names, so renaming a member does not require renaming its text.
void RegisterHomeScreen(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("menuList", &RootUIManager::menuList)
        .Field("menus", &RootUIManager::menus)
        .Field("topBackground", &RootUIManager::topBackground)
        .Field("homeMenu", &RootUIManager::homeMenu)
        .Field("homeBattle", &RootUIManager::homeBattle)
        .Field("catInBattle", &RootUIManager::catInBattle)
        .Field("animatorCat", &RootUIManager::animatorCat)
        .Field("charZiDa", &RootUIManager::charZiDa)
        .Field("chatInBattleCat", &RootUIManager::chatInBattleCat)
        .Field("chatInBattleZiDa", &RootUIManager::chatInBattleZiDa)
        .Field("rewardCountText", &RootUIManager::rewardCountText)
        .Operation("InitUI", &RootUIManager::InitUI)
        .Operation("GetScene", &RootUIManager::GetScene)
        .Operation("InitUIObjects", &RootUIManager::InitUIObjects)
        .Operation("ChangeNewFriendImg", &RootUIManager::ChangeNewFriendImg)
        .Operation("ZiDaGuide", &RootUIManager::ZiDaGuide)
        .Operation("HideZiDaGuide", &RootUIManager::HideZiDaGuide);
}

}  // namespace cc
