/*
 * Plays the celebration for a befriended cat, and opens or skips the intro story. CutScene hides
 * the battle controls and builds one tween sequence, chosen by the stage, whose timed callback
 * calls JumpJump for the fanfare, confetti and bouncing. UnlockPanel later slides a panel in,
 * switches back to the menus through CutSceneImgChanger, slides the panel out and calls
 * DisableCutScene. The flag celebrating spans all of this: CutScene sets it and refuses to start
 * again until DisableCutScene clears it.
 */
#include <string>

#include "media/audio_manager.hpp"
#include "media/window_confetti.hpp"
#include "platform/animation_player.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// These are positions in the shared sound table, so they must change with its order. Index 6 is
// missing here because it is sound::kButtonPress, which DanceOver also uses.
constexpr int kBattleMusic = 1;
constexpr int kWalkOff = 2;
constexpr int kDash = 3;
constexpr int kHop = 4;
constexpr int kFanfare = 5;
constexpr int kCelebration = 7;
constexpr int kHomeMusic = 0;

constexpr const char* kSequenceId = "CutScene";
// UnlockPanel looks for a running tween with this id to refuse a second call. Panel() uses the
// same text independently, as an object's name.
constexpr const char* kPanelId = "CutScenePanel";
// The local y to which UnlockPanel sends the panel when it is done; the panel stays active up
// there.
constexpr float kPanelAbove = 1920.0f;
constexpr const char* kIntroStory = "IntroStory";

void StopSoundAt(const int index) {
    if (AudioManager* table = SoundTable()) {
        table->StopSoundByIndex(index);
    }
}

void SetLooping(const int index, const bool loop) {
    AudioManager* table = SoundTable();
    // The table, its entry and the entry's source can each be absent, and then the loop setting is
    // left alone.
    Sound* entry = table != nullptr ? table->At(index) : nullptr;
    if (entry != nullptr && entry->source) {
        entry->source->SetLoop(loop);
    }
}

// A part of the celebration where the menus hold it, else in the cut scene's own canvas.
SceneObject* CutScenePart(const Ref<SceneObject>& holder, const std::string& name) {
    // The holder is searched first. The fallback goes through Tagged, which finds active objects
    // only, so it needs the canvas to be active.
    if (SceneObject* part = ChildOf(holder.Get(), name)) {
        return part;
    }
    return ChildOf(Tagged("CutSceneCanvas"), name);
}

SceneObject* ConfettiOf(const RootUIManager& root) {
    return CutScenePart(root.homeBattle, "confetti");
}

SceneObject* GoHomeBar(const RootUIManager& root) {
    return CutScenePart(root.menus, "PlayBarInBattleGoHome");
}

SceneObject* Panel() {
    const SceneObject* canvas = Tagged("CutSceneCanvas");
    return canvas != nullptr ? canvas->FindDescendant("CutScenePanel") : nullptr;
}

int ScreenW() {
    return Engine::Current().ScreenWidth();
}

int ScreenH() {
    return Engine::Current().ScreenHeight();
}

// ZiDa's resting place left of the battle view, off the canvas's edge.
void PutBack(RootUIManager& root) {
    if (SceneObject* zida = root.charZiDa.Get()) {
        // The product is the canvas width at a height of 1920, in whole numbers: a 1080 by 2400
        // screen gives 864, so x becomes -432 - 353 = -785. Multiplying before dividing keeps the
        // ratio from being truncated to 0 or 1.
        const float x = static_cast<float>(ScreenW() * 1920 / ScreenH()) * -0.5f - 353.0f;
        zida->SetLocalPosition({x, zida->LocalPosition().y, 0.0f});
    }
    if (SceneObject* cat = root.catInBattle.Get()) {
        cat->SetPosition(root.bPos);
    }
}

// The local x under `object`'s parent that puts it at `worldX`. ZiDa's battle spot sits in a
// holder of its own, so her x and the cat's are not on one local axis.
float LocalXAt(const SceneObject* object, const float worldX) {
    const SceneObject* parent = object->Parent();
    const float unit = parent != nullptr ? parent->LossyScale().x : 1.0f;
    // With a parent scale of 0.5, an object at world x 100 and local x 40 reaches world x 300 at
    // 40 + 200 / 0.5 = 440. Only the x scale is used, so this holds for a parent that is not
    // rotated. A scale of 0 leaves the object where it is, avoiding a division by zero.
    const float shift = unit != 0.0f ? (worldX - object->Position().x) / unit : 0.0f;
    return object->LocalPosition().x + shift;
}

void StopBounces() {
    TweenManager& tweens = Engine::Current().Tweens();
    // The two ids must match those that JumpJump gives its endless tweens, as nothing else here
    // ends them.
    tweens.Kill("JumpZiDa", true);
    tweens.Kill("JumpCat", true);
}

// The cat's leap onto ZiDa's shoulder: a jump of `height` to `to` while it spins once.
void AppendLeap(TweenSequence& sequence, SceneObject* cat, const Vec3& to, const float height) {
    // The jump takes 1.2 seconds and the joined spin 0.6, so the cat has finished turning halfway
    // through its leap.
    sequence.Append(TweenJump(cat, to, height, 1, 1.2f).SetEase(Ease::OutBack))
        .Join(TweenRotate(cat, {0.0f, 0.0f, 360.0f}, 0.6f, RotateMode::FullTurn)
                  .SetEase(Ease::OutExpo));
}

// Every befriended stage but the last: both walk on, sit down together, and the cat leaps.
void WalkTogether(RootUIManager& root, TweenSequence& sequence, const float shoulder) {
    // Both pointers are used unchecked below; CutScene makes sure of them before it calls this or
    // DanceOver.
    SceneObject* zida = root.charZiDa.Get();
    SceneObject* cat = root.catInBattle.Get();
    // The callbacks fire seconds later, so they capture these references and resolve them then
    // instead of keeping raw pointers.
    const Ref<AnimationPlayer> zidaPlayer = root.animatorZiDa;
    const Ref<AnimationPlayer> catPlayer = root.animatorCat;
    // ZiDa walks to the middle of the battle view, where the cat then lands on her shoulder.
    const float centre = static_cast<float>(ScreenW()) * 0.5f;
    SetShown(Tagged("unlockLevel"), false);
    Fire(zidaPlayer.Get(), "walk");
    Fire(catPlayer.Get(), "walk");
    StopSoundAt(kBattleMusic);
    PlaySound(kWalkOff);
    // The steps add up: walking until 2.0 seconds, sliding together until 2.8, a pause until 3.0,
    // then the leap until 4.2.
    sequence.AppendInterval(2.0f)
        .AppendCallback([zidaPlayer, catPlayer] {
            Fire(zidaPlayer.Get(), "sit");
            Fire(catPlayer.Get(), "sit");
            StopSoundAt(kWalkOff);
            PlaySound(kDash);
        })
        .Append(TweenMoveX(zida, centre, 0.8f).SetEase(Ease::OutExpo))
        .Join(TweenLocalMoveX(cat, 213.0f, 0.8f).SetEase(Ease::OutExpo))
        .AppendInterval(0.2f)
        .AppendCallback([zidaPlayer, catPlayer] {
            Fire(catPlayer.Get(), "stand");
            Fire(zidaPlayer.Get(), "stand");
            PlaySound(kHop);
        });
    // The height scales with the screen in whole numbers: 150 at a screen height of 1920, and 187
    // at 2400, where the exact value is 187.5.
    AppendLeap(sequence, cat, {centre, shoulder, 0.0f}, static_cast<float>(ScreenH() * 150 / 1920));
    // The time counts from the start of the sequence, so 3.6 is 0.6 seconds into the leap, just as
    // the spin ends. Changing an earlier duration means changing this number too.
    sequence.InsertCallback(3.6f, [] {
        if (RootUIManager* live = Root()) {
            live->JumpJump();
        }
    });
}

// The last stage: the dancer hops off its stage, walks round from the right edge to ZiDa and
// leaps.
void DanceOver(RootUIManager& root, TweenSequence& sequence, const float shoulder) {
    SceneObject* zida = root.charZiDa.Get();
    SceneObject* cat = root.catInBattle.Get();
    const Ref<AnimationPlayer> zidaPlayer = root.animatorZiDa;
    const Ref<AnimationPlayer> catPlayer = root.animatorCat;
    const Ref<SceneObject> catRef(cat);
    // ZiDa is not moved by this sequence, so her position taken once now serves both the cat's
    // walk and its leap.
    const float zidaWorldX = zida->Position().x;
    // The button sound is repeated for as long as the cat walks. JumpJump turns the looping off
    // again, without which later presses would keep sounding.
    SetLooping(sound::kButtonPress, true);
    if (AnimationPlayer* player = zidaPlayer.Get()) {
        // Clears a "fullSit" that may still be pending before the new triggers are fired.
        player->ResetTrigger("fullSit");
    }
    Fire(catPlayer.Get(), "sit");
    StopSoundAt(kBattleMusic);
    // The hop off the stage runs from 0.2 to 1.2 seconds, the walk from 1.9 to 3.5 and the leap
    // from 3.9 to 5.1. The walk's goal, 218 local units to the right of ZiDa, is worked out now,
    // before the cat has moved; that is sound because LocalXAt's result depends on the parent and
    // not on where the cat stands.
    sequence.AppendInterval(0.2f)
        .Append(TweenJump(cat, root.bPos, static_cast<float>(ScreenH() * 200 / 1920), 1, 1.0f)
                    .SetEase(Ease::InBack))
        .InsertCallback(0.8f,
                        [catPlayer] {
                            Fire(catPlayer.Get(), "stand");
                            PlaySound(kHop);
                        })
        .AppendCallback([zidaPlayer, catPlayer, catRef] {
            Fire(zidaPlayer.Get(), "idle");
            if (RootUIManager* live = Root()) {
                // Places the cat beyond the right edge, which is where the walk then begins.
                live->SetCatPosition(catRef.Get());
            }
            Fire(catPlayer.Get(), "walk");
        })
        .AppendInterval(0.7f)
        .AppendCallback([] { PlaySound(sound::kButtonPress); })
        .Append(TweenLocalMoveX(cat, LocalXAt(cat, zidaWorldX) + 203.0f + 15.0f, 1.6f))
        .AppendCallback([zidaPlayer, catPlayer] {
            StopSoundAt(sound::kButtonPress);
            Fire(catPlayer.Get(), "sit");
            Fire(zidaPlayer.Get(), "sit");
        })
        .AppendInterval(0.4f)
        .AppendCallback([zidaPlayer, catPlayer] {
            Fire(zidaPlayer.Get(), "stand");
            Fire(catPlayer.Get(), "stand");
            PlaySound(kHop);
        });
    AppendLeap(sequence, cat, {zidaWorldX, shoulder, 0.0f},
               static_cast<float>(ScreenH() * 150 / 1920));
    // 4.4 falls 0.5 seconds into the leap, and like the mark in WalkTogether it must follow any
    // change to the durations above.
    sequence.InsertCallback(4.4f, [] {
        if (RootUIManager* live = Root()) {
            live->JumpJump();
        }
    });
}

}  // namespace

void RootUIManager::CutScene() {
    SceneObject* zida = charZiDa.Get();
    // The sequences use both figures without checks, so a missing one has to stop the celebration
    // here, before anything is hidden.
    if (celebrating || zida == nullptr || catInBattle.Get() == nullptr) {
        LogLine(celebrating ? "CutScene: the celebration is already playing"
                            : "CutScene: the battle view has no ZiDa or no cat");
        return;
    }
    celebrating = true;
    TweenSequence sequence = TweenSequence::Create();
    sequence.SetId(kSequenceId);
    // The shoulder lies 232 of 1920 parts of the screen height above ZiDa's position: 232 pixels
    // at 1920, 290 at 2400.
    const float shoulder = zida->Position().y + static_cast<float>(ScreenH()) * 232.0f / 1920.0f;
    SetShown(ChildOf(menus.Get(), "UI"), false);
    SetShown(ChildOf(menus.Get(), "PlayBarInBattle"), false);
    SetShown(chatInBattleCat.Get(), false);
    SetShown(chatInBattleZiDa.Get(), false);
    // A scene name outside the table yields the ordinary stage, which is not seated, and so takes
    // WalkTogether.
    if (StageRules(sceneName).seatedBattle) {
        DanceOver(*this, sequence, shoulder);
    } else {
        WalkTogether(*this, sequence, shoulder);
    }
}

void RootUIManager::JumpJump() {
    PlaySound(kFanfare);
    SetLooping(sound::kButtonPress, false);
    SetShown(ConfettiOf(*this), true);
    SetShown(GoHomeBar(*this), true);
    if (SceneObject* zida = charZiDa.Get()) {
        // ZiDa bounces by 10 local units, whereas the cat below is moved in world space, so its 10
        // units are scaled by the screen height. Both run until StopBounces kills them by id.
        TweenLocalMoveY(zida, zida->LocalPosition().y + 10.0f, 0.2f)
            .SetLoops(kEndless, LoopType::Yoyo)
            .SetId("JumpZiDa");
    }
    if (SceneObject* cat = catInBattle.Get()) {
        TweenMoveY(cat, cat->Position().y + static_cast<float>(ScreenH()) * 10.0f / 1920.0f, 0.2f)
            .SetLoops(kEndless, LoopType::Yoyo)
            .SetId("JumpCat");
    }
    PlaySound(kCelebration);
}

void RootUIManager::SetCatPosition(SceneObject* cat) {
    if (cat != nullptr) {
        // The quotient is half the canvas width, 540 on a 1080 by 1920 screen, so the cat stands
        // at 740, 200 units past the right edge.
        cat->SetLocalPosition(
            {static_cast<float>(ScreenW() * 960 / ScreenH()) + 200.0f, -188.0f, 0.0f});
    }
}

void RootUIManager::ResetPos() {
    // The bounces go first, so that the resting place is the last position written.
    StopBounces();
    PutBack(*this);
}

void RootUIManager::UnlockPanel(SceneObject* character) {
    SceneObject* panel = Panel();
    TweenManager& tweens = Engine::Current().Tweens();
    // The id is set on the whole sequence, so a second call is refused through the slide in, the
    // hold and the slide out, 4 seconds in all.
    if (panel == nullptr || tweens.IsRunning(kPanelId)) {
        LogLine(panel == nullptr ? "UnlockPanel: no CutScenePanel under the CutSceneCanvas"
                                 : "UnlockPanel: the unlock panel is already showing");
        return;
    }
    // Ends the sound that JumpJump left playing.
    StopSoundAt(kCelebration);
    panel->SetActive(true);
    // The dance stage has its name tag filled in here from the localized texts; on other stages
    // the tag keeps the text it has.
    if (StageRules(sceneName).seatedBattle) {
        SceneObject* name = ChildOf(panel, "nametag/catname");
        if (TextLabel* label = name != nullptr ? name->Get<TextLabel>() : nullptr) {
            label->text = Localized("cat_name_catGOD");
        }
    }
    // The callback runs half a second later, so the character is held as a reference and may have
    // become null by then.
    const Ref<SceneObject> home(character);
    TweenSequence::Create()
        .Append(TweenLocalMoveY(panel, 0.0f, 0.5f).SetEase(Ease::OutExpo))
        .AppendCallback([home] {
            // The manager is looked up afresh instead of captured, and the step is dropped if it
            // is gone. The switch waits for the panel to be fully in, and "UI", hidden by
            // CutScene, comes back here.
            if (RootUIManager* live = Root()) {
                live->CutSceneImgChanger(home.Get());
                SetShown(ChildOf(live->homeMenu.Get(), "BottomUI"), true);
                SetShown(ChildOf(live->menus.Get(), "UI"), true);
                SetShown(ChildOf(live->menus.Get(), "reward"), true);
            }
        })
        .AppendInterval(3.0f)
        .Append(TweenLocalMoveY(panel, kPanelAbove, 0.5f).SetEase(Ease::OutExpo))
        .AppendCallback([] {
            // DisableCutScene comes last, so a new celebration stays blocked until the panel has
            // left.
            if (RootUIManager* live = Root()) {
                live->ZiDaGuide("replay");
                live->ChangeNewFriendImg();
                live->DisableCutScene();
            }
        })
        .SetId(kPanelId);
}

void RootUIManager::CutSceneImgChanger(SceneObject* character) {
    SceneObject* title = ChildOf(homeBattle.Get(), "title");
    SetShown(title != nullptr ? title->FindDescendant("unlockLevel") : nullptr, true);
    if (SceneObject* confetti = ConfettiOf(*this)) {
        if (Window_Confetti* effect = confetti->Get<Window_Confetti>()) {
            effect->RemoveConfetti();
        }
    }
    SetShown(homeMenu.Get(), true);
    SetShown(ChildOf(topBackground.Get(), "background"), true);
    PutBack(*this);
    StopBounces();
    InitUIObjects(SceneNumber());
    if (character != nullptr) {
        const Vec3 at = character->Position();
        // Only x is centred; the character keeps its height, and its z becomes 0.
        character->SetPosition({static_cast<float>(ScreenW()) * 0.5f, at.y, 0.0f});
        Fire(character, "idle");
    }
    SetShown(ChildOf(menus.Get(), "PlayBarInBattle"), false);
    SetShown(GoHomeBar(*this), false);
    SetShown(homeBattle.Get(), false);
    SetShown(ChildOf(topBackground.Get(), "background_battle"), false);
}

void RootUIManager::DisableCutScene() {
    PlaySound(kHomeMusic);
    cutSceneEvent = false;
    celebrating = false;
}

void RootUIManager::PlayIntroStory() {
    Engine& engine = Engine::Current();
    if (IntroStoryOpen()) {
        LogLine("PlayIntroStory: the story is already open");
        return;
    }
    // The handle is kept because the scene cannot be found until it has loaded; IntroStoryOpen
    // uses it to cover that gap.
    introStoryLoad = engine.LoadSceneAsync(kIntroStory, true);
}

bool RootUIManager::IntroStoryOpen() const {
    // Open means found or still loading, so a second PlayIntroStory during the load is refused as
    // well.
    return Engine::Current().FindScene(kIntroStory) != nullptr ||
           (introStoryLoad && !introStoryLoad->Done());
}

void RootUIManager::EndIntroStory() {
    // While the scene is still loading there is no StoryBook to address, so the request is dropped
    // and not kept for later.
    if (Engine::Current().FindScene(kIntroStory) == nullptr) {
        return;
    }
    OperationBinding skip;
    skip.behaviour = "StoryBook";
    skip.operation = "EndStory";
    // Going through StoryBook's own operation makes a skip save the seen mark, start a waiting
    // guide and unload the scene, just as the last page does.
    Engine::Current().Invoke(skip);
}

void RegisterUnlockCutScene(BehaviourRegistry& registry) {
    // Extend adds these entries to RootUIManager's registration under the names by which bindings
    // call them.
    registry.Extend<RootUIManager>()
        .Field("celebrating", &RootUIManager::celebrating)
        .Operation("CutScene", &RootUIManager::CutScene)
        .Operation("JumpJump", &RootUIManager::JumpJump)
        .Operation("SetCatPosition", &RootUIManager::SetCatPosition)
        .Operation("ResetPos", &RootUIManager::ResetPos)
        .Operation("UnlockPanel", &RootUIManager::UnlockPanel)
        .Operation("CutSceneImgChanger", &RootUIManager::CutSceneImgChanger)
        .Operation("DisableCutScene", &RootUIManager::DisableCutScene)
        .Field("guideAfterStory", &RootUIManager::guideAfterStory)
        .Operation("PlayIntroStory", &RootUIManager::PlayIntroStory)
        .Operation("EndIntroStory", &RootUIManager::EndIntroStory);
}

}  // namespace cc
