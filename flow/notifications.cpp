/*
 * Drives the small in-stage notification that counts down to a new cat or a high score, and
 * records the milestones reached. PauseAni compares the score with `unlockLevel` and
 * `curHighScore` and lets NewCatNoti or HighScoreNoti show the panel and set its line.
 * MoveNotification brings the panel into view and picks the figures' movement.
 * ChangeInGameNotification applies the stage's theme and chooses the target figure, while
 * ResetInGameNotification returns everything to its starting place. The movements share one tween
 * id, so a single Kill stops them all.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "core/in_game_manager.hpp"
#include "media/localization_manager.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// Every movement of the panel and its figures, killed when the panel is reset.
const char* const kNotificationTween = "inGameNotification";

// The speech line's width as drawn, whatever its rectangle was last sized to.
float DrawnWidth(const RootUIManager& root) {
    return root.inGameDesc ? root.inGameDesc->PreferredSize().x : 0.0f;
}

// The figures stand on their centres: the gap beside the line is kept from their inner edges.
float HalfWidth(const SceneObject* figure) {
    // Half the width as scaled: a figure 100 wide at scale 0.8 gives 40.
    return figure != nullptr ? figure->Size().x * 0.5f * figure->LocalScale().x : 0.0f;
}

void BumpSequence(const RootUIManager& root, const float duration) {
    SceneObject* zida = root.inNotiZiDa.Get();
    SceneObject* target = root.inNotiTarget.Get();
    const float w = DrawnWidth(root);
    TweenSequence sequence = TweenSequence::Create();
    sequence.SetId(kNotificationTween);
    sequence.Append(TweenLocalMoveX(zida, -w * 0.5f, duration).SetEase(Ease::InExpo));
    sequence.Join(TweenLocalMoveX(target, w * 0.5f, duration).SetEase(Ease::InExpo));
    sequence.AppendCallback([] { PlaySound(sound::kNotificationSlide); });
    // The landing points -377 and 372 are the resting places that ResetInGameNotification also
    // uses; change them together.
    sequence.Append(
        TweenLocalJump(zida, {-377.0f, 0.0f, 0.0f}, 10.0f, 1, 0.5f).SetEase(Ease::OutExpo));
    sequence.Join(
        TweenLocalJump(target, {372.0f, 0.0f, 0.0f}, 10.0f, 1, 0.5f).SetEase(Ease::OutExpo));
}

// The line rises and fades (0 to 0.3 s), the figures meet in the middle (to 0.7 s) and then hop up
// and down once (to 1.1 s).
void MeetingSequence(const RootUIManager& root) {
    SceneObject* zida = root.inNotiZiDa.Get();
    SceneObject* target = root.inNotiTarget.Get();
    SceneObject* desc = root.inGameDesc ? &root.inGameDesc->Object() : nullptr;
    const float halfWidth = static_cast<float>(Engine::Current().ScreenWidth()) * 0.5f;
    TweenSequence sequence = TweenSequence::Create();
    sequence.SetId(kNotificationTween);
    sequence.Append(TweenLocalMoveY(desc, 130.0f, 0.3f).SetEase(Ease::InBack));
    // The line rises out of its panel; nothing clips it there, so it fades on the way.
    sequence.Join(TweenFade(root.inGameDesc.Get(), 0.0f, 0.3f).SetEase(Ease::InExpo));
    // This is a world move, unlike the local ones around it, because its goal is half the screen's
    // width and not a place inside the panel.
    sequence.Append(TweenMoveX(zida, halfWidth, 0.4f).SetEase(Ease::InExpo));
    sequence.Join(TweenMoveX(target, halfWidth, 0.4f).SetEase(Ease::InExpo));
    sequence.Append(
        TweenLocalMoveY(zida, 30.0f, 0.2f).SetEase(Ease::OutExpo).SetLoops(2, LoopType::Yoyo));
    sequence.Join(
        TweenLocalMoveY(target, 30.0f, 0.2f).SetEase(Ease::OutExpo).SetLoops(2, LoopType::Yoyo));
    const Ref<SceneObject> panel = root.inGameNotification;
    // Inserted times count from the start of the sequence: 0.7 s is when the figures meet and 0.9
    // s is the top of their hop. Changing a duration above means changing these too.
    sequence.InsertCallback(0.7f, [panel] { SetShown(ChildOf(panel.Get(), "heartGroup"), true); });
    const Ref<SceneObject> zidaRef(zida);
    sequence.InsertCallback(0.9f, [zidaRef] { Fire(zidaRef.Get(), "dance"); });
}

// The panel shrinks, swells and settles by 0.5 s while the figures stand beside the line; then
// both rise and land at 1.0 s, followed by the target's sound and ZiDa's dance.
void HighScoreSequence(const RootUIManager& root) {
    SceneObject* panel = root.inGameNotification.Get();
    SceneObject* zida = root.inNotiZiDa.Get();
    SceneObject* target = root.inNotiTarget.Get();
    const float w = DrawnWidth(root);
    const Ref<SceneObject> zidaRef(zida);
    const Ref<SceneObject> targetRef(target);
    TweenSequence sequence = TweenSequence::Create();
    sequence.SetId(kNotificationTween);
    sequence.Append(TweenScale(panel, 0.9f, 0.1f).SetEase(Ease::InOutExpo));
    sequence.Join(
        TweenLocalMoveX(zida, -w * 0.5f - 20.0f - HalfWidth(zida), 0.1f).SetEase(Ease::OutExpo));
    sequence.Join(
        TweenLocalMoveX(target, w * 0.5f + 20.0f + HalfWidth(target), 0.1f).SetEase(Ease::OutExpo));
    sequence.InsertCallback(0.1f, [zidaRef] { PlayChannel(zidaRef.Get()); });
    sequence.Append(TweenScale(panel, 1.1f, 0.3f).SetEase(Ease::OutExpo));
    sequence.Append(TweenScale(panel, 1.0f, 0.1f).SetEase(Ease::InOutExpo));
    sequence.Append(TweenLocalMoveY(zida, 30.0f, 0.3f).SetEase(Ease::OutExpo));
    sequence.Join(TweenLocalMoveY(target, 30.0f, 0.3f).SetEase(Ease::OutExpo));
    sequence.Append(TweenLocalMoveY(zida, 0.0f, 0.2f).SetEase(Ease::InOutExpo));
    sequence.Join(TweenLocalMoveY(target, 0.0f, 0.2f).SetEase(Ease::InOutExpo));
    sequence.AppendCallback([targetRef] { PlayChannel(targetRef.Get()); });
    sequence.AppendCallback([zidaRef] { Fire(zidaRef.Get(), "dance"); });
}

}  // namespace

// Acts on where the panel is when called: above the screen's top edge it starts the slide down,
// below that edge it starts the figures' movement, and exactly on it neither.
void RootUIManager::MoveNotification() {
    SceneObject* panel = inGameNotification.Get();
    if (panel == nullptr || !panel->ActiveInHierarchy()) {
        return;
    }
    const Engine& engine = Engine::Current();
    const float H = static_cast<float>(engine.ScreenHeight());
    if (panel->Position().y > H) {
        const SceneObject* path = ChildOf(panel->Parent(), "path");
        const float pathY = path != nullptr ? path->LocalPosition().y : 0.0f;
        TweenLocalMoveY(panel, pathY - 70.0f, 0.3f)
            .SetEase(Ease::OutExpo)
            .SetId(kNotificationTween);
    }
    // The height is read again after the slide is set up. A panel that is still at or over the
    // edge leaves here, so the figures do not start while it is out of sight.
    if (panel->Position().y >= H) {
        return;
    }
    // In "battle" a cat just unlocked gets the meeting and a countdown gets the bump. In "home"
    // the choice depends on the high-score flag that StoreHighScore raises.
    if (menuStatus == "battle") {
        if (cutSceneEvent) {
            MeetingSequence(*this);
        } else {
            BumpSequence(*this, 0.4f);
        }
    } else if (menuStatus == "home") {
        const InGameManager* run = StageRun();
        if (run != nullptr && run->isHighScore) {
            HighScoreSequence(*this);
        } else {
            BumpSequence(*this, 0.3f);
        }
    }
}

namespace {

// A milestone's badge and key exist for these scores' milestones only.
constexpr int kLastSharedMilestoneScore = 45;
constexpr int kScoresPerMilestone = 3;
constexpr int kHighestMilestone = 50;
constexpr int kScoresPerDot = 5;
constexpr int kCountdownFrom = 3;

const Color kDarkPanel{0.0f, 0.0f, 0.0f, 1.0f};
const Color kDarkHintCount{0.0f, 0.0f, 0.0f, 1.0f};
const Color kDarkPath{0.13f, 0.13f, 0.13f, 1.0f};
const Color kDarkDot{1.0f, 1.0f, 1.0f, 1.0f};
const Color kLightPanel{0.19f, 0.12f, 0.09f, 1.0f};
const Color kLightHintCount{1.0f, 1.0f, 1.0f, 1.0f};
// Behind the count, the opposite of its colour.
const Color kDarkHintPlate{1.0f, 0.96f, 0.9f, 1.0f};
const Color kLightHintPlate = kLightPanel;
const Color kLightPath{0.47f, 0.46f, 0.43f, 1.0f};
const Color kLightDot{0.27f, 0.27f, 0.25f, 1.0f};

// Ends the names of the themed sprites, so each of them needs a file for both endings.
std::string ThemeSuffix(const StageInfo& stage) {
    return stage.darkTheme ? "8" : "0";
}

void SetSprite(SceneObject* object, const std::string& sprite) {
    SpriteImage* image = object != nullptr ? object->Get<SpriteImage>() : nullptr;
    if (image != nullptr) {
        image->sprite = sprite;
    }
}

// The dots in path order, left to right.
std::vector<SceneObject*> PathDots() {
    std::vector<SceneObject*> dots = Engine::Current().FindAllWithTag("dot");
    // The tag search is not relied on for order, and DotFor takes a dot by its index, so the dots
    // are sorted by x first.
    std::stable_sort(dots.begin(), dots.end(), [](const SceneObject* a, const SceneObject* b) {
        return a->LocalPosition().x < b->LocalPosition().x;
    });
    return dots;
}

// The dot that stands for `score`; a score past the path's end takes its last dot.
SceneObject* DotFor(const std::vector<SceneObject*>& dots, const int score) {
    if (dots.empty()) {
        return nullptr;
    }
    // One dot covers five points: scores 0 to 4 take the first and 12 takes index 2. Negative
    // scores count as 0, and with ten dots a score of 60 would give 12 and is held at 9.
    const size_t index = static_cast<size_t>(std::max(score, 0) / kScoresPerDot);
    return dots[std::min(index, dots.size() - 1)];
}

// Copies a local position, so marker and dot line up only if their parents share the same frame.
void PutOnDot(SceneObject* marker, const SceneObject* dot) {
    if (marker != nullptr && dot != nullptr) {
        marker->SetLocalPosition(dot->LocalPosition());
    }
}

void FitToText(TextLabel* label) {
    if (label != nullptr) {
        label->Object().SetSize(label->PreferredSize());
    }
}

// The label is resized after its text changes, since the preferred size follows the text.
void ShowLine(TextLabel* label, const std::string& text) {
    if (label != nullptr) {
        label->text = text;
    }
    FitToText(label);
}

// The milestone that a final score belongs to; scores past the last milestone keep the last.
int MilestoneOf(const int score) {
    // 44 gives 14 and 45 gives 15, but 46 stays 46, and 60 is held at 50. No milestone lies
    // between 15 and 46.
    const int k = score <= kLastSharedMilestoneScore ? score / kScoresPerMilestone : score;
    return std::min(k, kHighestMilestone);
}

// Shows the hidden panel with its speech line; ZiDa walks in, with the target if it comes too.
void ShowNotification(RootUIManager& root, const bool withTarget) {
    SceneObject* panel = root.inGameNotification.Get();
    // A panel that is already up is left as it is, so a countdown can change its line on each
    // point without making the figures walk in again.
    if (panel == nullptr || panel->ActiveSelf()) {
        return;
    }
    SetShown(panel, true);
    SceneObject* desc = ChildOf(panel, "desc");
    root.inGameDesc = desc != nullptr ? desc->Get<TextLabel>() : nullptr;
    if (withTarget) {
        Fire(root.inNotiTarget.Get(), "walk");
    }
    Fire(root.inNotiZiDa.Get(), "walk");
}

// Keeps the record in memory, in the store under the scene's own key, and as a flag on the run.
// The flag changes the panel's score text and the movement chosen in "home".
void StoreHighScore(RootUIManager& root, const int score) {
    root.curHighScore = score;
    Store().SetInt("HighScore" + root.sceneName, score);
    Store().Save();
    if (InGameManager* run = StageRun()) {
        run->isHighScore = true;
    }
}

}  // namespace

void RootUIManager::ChangeInGameNotification() {
    // Running movements are stopped first, or they would go on moving figures that are about to be
    // hidden or exchanged.
    Engine::Current().Tweens().Kill(kNotificationTween);
    const StageInfo& stage = CurrentStage();
    const std::string suffix = ThemeSuffix(stage);
    const std::vector<SceneObject*> dots = PathDots();
    SceneObject* zidaMarker = Tagged("noti_zida");
    SceneObject* inStage = InStageInterface();
    SceneObject* marker = ChildOf(inStage, "path/cat");

    Tint(inGameNotification.Get(), stage.darkTheme ? kDarkPanel : kLightPanel);
    if (hintCountText) {
        hintCountText->color = stage.darkTheme ? kDarkHintCount : kLightHintCount;
    }
    Tint(ChildOf(Tagged("btn_hint"), "countPlate"),
         stage.darkTheme ? kDarkHintPlate : kLightHintPlate);
    Tint(Tagged("noti_path"), stage.darkTheme ? kDarkPath : kLightPath);
    SetSprite(ChildOf(inStage, "path/plate"), "img/noti_plate_" + suffix);
    SetSprite(zidaMarker, "img/noti_zida_" + suffix);
    SetSprite(Tagged("noti_GOD"), "img/noti_GOD_" + suffix);
    SetSprite(Tagged("btn_hint"), "img/btn_hint_" + suffix);
    SetSprite(Tagged("btn_pause"), "img/btn_pause_" + suffix);
    for (SceneObject* dot : dots) {
        Tint(dot, stage.darkTheme ? kDarkDot : kLightDot);
    }
    if (zidaMarker != nullptr) {
        zidaMarker->SetLocalPosition({110.0f, -70.0f, 0.0f});
    }
    // The old target is hidden before its reference is dropped; afterwards nothing here would
    // point to it and it would stay beside the new one.
    if (inNotiTarget) {
        SetShown(inNotiTarget.Get(), false);
        inNotiTarget = nullptr;
    }
    const InGameManager* run = StageRun();
    SetShown(marker, true);
    // Once the stage's cat is unlocked the marker stands for the high score; until then, or
    // without a run, it stands for the score that unlocks the cat.
    if (run != nullptr && run->chkUnlock == 1) {
        SetSprite(marker, "img/highscore_" + suffix);
        PutOnDot(marker, DotFor(dots, curHighScore));
        inNotiTarget = ChildOf(inGameNotification.Get(), "highscore");
    } else {
        SetSprite(marker, "img/noti_cat_" + suffix);
        PutOnDot(marker, DotFor(dots, unlockLevel));
        inGameNotification = ChildOf(inStage, "InGameNoti");
        SceneObject* target =
            ChildOf(inGameNotification.Get(), std::string(stage.notificationTarget));
        // A "cat" target is shared between stages, so it is given the controller of the current
        // one.
        if (stage.notificationTarget == "cat" && target != nullptr) {
            if (AnimationPlayer* player = target->Get<AnimationPlayer>()) {
                player->SetController("animation/" + sceneName + std::string(stage.pictureSuffix));
            }
        }
        inNotiTarget = target;
    }
    SetShown(inNotiTarget.Get(), true);
}

void RootUIManager::PauseAni() {
    clicked = false;
    const int s = StageScore();
    const InGameManager* run = StageRun();
    const bool unlockOpen = run != nullptr && run->chkUnlock == 0;
    // With `unlockLevel` at 10 the countdown starts at score 7. Reaching 10 sets `chkUnlock` and
    // `cutSceneEvent`, so the next call takes the other branch and puts the panel away.
    if (!cutSceneEvent && unlockOpen && unlockLevel - s <= kCountdownFrom) {
        NewCatNoti();
    } else if (inGameNotification && inGameNotification->ActiveSelf() && menuStatus != "home") {
        ResetInGameNotification();
    }
    // In "battle" a new record is stored without a message. In "home" this is left to
    // HighScoreNoti, which has to compare with the old record first.
    if (menuStatus == "battle" && curHighScore < s) {
        StoreHighScore(*this, s);
    }
    // With a record of 20 the messages start at score 18, where three more points are needed to
    // beat it.
    if (menuStatus == "home" && curHighScore - s < kCountdownFrom) {
        HighScoreNoti();
    }
}

void RootUIManager::NewCatNoti() {
    const int s = StageScore();
    ShowNotification(*this, true);
    // Happens on the exact score only, and `chkUnlock` then keeps PauseAni from coming back here
    // for the same cat.
    if (s == unlockLevel) {
        if (InGameManager* run = StageRun()) {
            run->chkUnlock = 1;
        }
        PersistentStore& store = Store();
        int befriended = 0;
        for (const Ref<SceneObject>& item : menuList) {
            if (!item) {
                continue;
            }
            if (item->Tag() == curScene) {
                item->SetActive(true);
                store.SetInt("unlock" + curScene, 1);
            }
            // The key is read after the one above may have been written, so the cat unlocked in
            // this call is counted too.
            if (store.GetInt("unlock" + item->Tag()) == 1) {
                ++befriended;
            }
        }
        GetScene();
        SceneObject* counter = ChildOf(menus.Get(), "UI/catscounter/catscounter");
        if (TextLabel* label = counter != nullptr ? counter->Get<TextLabel>() : nullptr) {
            label->text = std::to_string(befriended) + "/10";
        }
        store.Save();
        // Set before the line is chosen, so this same call already announces the new cat. The flag
        // also selects the meeting movement, locks Restart on the pause panel and leads the main
        // menu button to the cut scene.
        cutSceneEvent = true;
    }
    if (cutSceneEvent) {
        ShowLine(inGameDesc.Get(), Localized("noti_mewbrook"));
        SetTaggedText("catName", Localized("cat_name_" + sceneName));
    } else {
        ShowLine(inGameDesc.Get(), FormatPlaceholder(Localized("noti_newCat"), unlockLevel - s));
    }
}

void RootUIManager::HighScoreNoti() {
    const int s = StageScore();
    ShowNotification(*this, false);
    if (s > curHighScore) {
        ShowLine(inGameDesc.Get(), FormatPlaceholder(Localized("noti_newHighscore"), s));
        StoreHighScore(*this, s);
    } else {
        // The added 1 counts the points needed to beat the record, not to equal it: with a record
        // of 20, score 18 shows 3 and score 20 shows 1.
        ShowLine(inGameDesc.Get(),
                 FormatPlaceholder(Localized("noti_highscore"), curHighScore - s + 1));
    }
}

// Undoes whatever the three movements change: hearts, scale, positions and the line's fading. The
// tweens are killed first because a running one would overwrite the restored values.
void RootUIManager::ResetInGameNotification() {
    Engine& engine = Engine::Current();
    engine.Tweens().Kill(kNotificationTween);
    SceneObject* panel = inGameNotification.Get();
    SetShown(ChildOf(panel, "heartGroup"), false);
    // Integer arithmetic, so the order counts: for 1080 by 1920 it gives 1920 * 540 / 1080 + 70 =
    // 1030, whereas dividing first would cut the ratio to 1 and give 610.
    const int above = engine.ScreenHeight() * 540 / engine.ScreenWidth() + 70;
    if (panel != nullptr) {
        panel->SetLocalPosition({0.0f, static_cast<float>(above), 0.0f});
        panel->SetLocalScale({1.0f, 1.0f, 1.0f});
    }
    if (SceneObject* zida = inNotiZiDa.Get()) {
        zida->SetLocalPosition({-377.0f, 0.0f, 0.0f});
    }
    if (SceneObject* target = inNotiTarget.Get()) {
        target->SetLocalPosition({372.0f, 0.0f, 0.0f});
    }
    if (inGameDesc) {
        inGameDesc->Object().SetLocalPosition({0.0f, 0.0f, 0.0f});
        inGameDesc->color.a = 1.0f;
    }
    SetShown(inNotiTarget.Get(), false);
    // ChangeInGameNotification has to choose a target again before one can appear; ZiDa's
    // reference is kept.
    inNotiTarget = nullptr;
    // ShowNotification starts only from a hidden panel, so without this step the next message
    // would bring no walk.
    SetShown(panel, false);
}

// A stored 0, or no entry yet, means the milestone is new. LevelImgChanger writes 1, so later runs
// that end on the same milestone pass by.
void RootUIManager::IsNewLevelReached() {
    const int k = MilestoneOf(StageScore());
    if (Store().GetInt("level" + std::to_string(k)) == 0) {
        LevelImgChanger(k);
    }
}

void RootUIManager::LevelImgChanger(const int k) {
    SceneObject* settings = ChildOf(Tagged("extraPanels"), "settings");
    // The state is read before the settings are shown for dressing the badge, so that the last
    // step can put them back as the player had them.
    const bool wasShown = settings != nullptr && settings->ActiveSelf();
    SetShown(settings, true);
    DressBadge(k);
    Store().SetInt("level" + std::to_string(k), 1);
    Store().Save();
    SetShown(settings, wasShown);
}

// NewCatNoti and HighScoreNoti are not registered here; in this code they are reached through
// PauseAni, which checks their conditions.
void RegisterNotifications(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("inGameNotification", &RootUIManager::inGameNotification)
        .Field("inGameDesc", &RootUIManager::inGameDesc)
        .Field("inNotiZiDa", &RootUIManager::inNotiZiDa)
        .Field("inNotiTarget", &RootUIManager::inNotiTarget)
        .Operation("ChangeInGameNotification", &RootUIManager::ChangeInGameNotification)
        .Operation("PauseAni", &RootUIManager::PauseAni)
        .Operation("ResetInGameNotification", &RootUIManager::ResetInGameNotification)
        .Operation("IsNewLevelReached", &RootUIManager::IsNewLevelReached)
        .Operation("LevelImgChanger", &RootUIManager::LevelImgChanger);
}

}  // namespace cc
