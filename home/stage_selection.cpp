/*
 * Drives the home screen from choosing a stage cat to starting its challenge, and back again.
 * MenuSelection opens the play menu and MenuSelectionCancel undoes it. PickaCat starts a chain in
 * which the end of one slide calls the next step, MenuBackgroundChange and then ResetZiDaInBattle.
 * From there PlayInBattle leads to the first-play check, while GoHome runs the way back through
 * AtHome to AtHomeComplete. The steps share sceneName, curScene and the saved positions menuPos
 * and bPos, and they stop or finish one another's tweens by id, so an id must be spelled the same
 * on both sides.
 */
#include <string>

#include "media/audio_manager.hpp"
#include "media/localization_manager.hpp"
#include "platform/animation_player.hpp"
#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// InitScene picks the dark or the plain pair by the stage's darkCover rule. Channels run from 0 to
// 1; the plain backdrop is 68, 45, 34 on a 0 to 255 scale.
const Color kDarkPattern{0.5094f, 0.4919f, 0.4781f, 1.0f};
const Color kDarkBackdrop{0.0f, 0.0f, 0.0f, 1.0f};
const Color kPlainPattern{1.0f, 1.0f, 1.0f, 1.0f};
const Color kPlainBackdrop{0.2666667f, 0.1764706f, 0.1333333f, 1.0f};

// Positions in the AudioManager's sounds list, so reordering that list changes what these play.
constexpr int kStageChosen = 11;
constexpr int kZiDaVoice = 8;
constexpr int kWalking = 9;
constexpr int kHop = 4;
constexpr int kWalkOff = 2;
constexpr int kDash = 3;

constexpr std::string_view kFinalState = "catGOD";

// What the home-screen cat's tap hides while its play menu is open.
SceneObject* PlayMenuCover(const RootUIManager& root) {
    SceneObject* object = root.homeMenu.Get();
    // The path goes by sibling order: child 1 of the home menu, child 2 of that, then child 0. A
    // null at one step is carried through the rest.
    for (const size_t index : {1, 2, 0}) {
        object = object != nullptr ? object->Child(index) : nullptr;
    }
    return object;
}

// Puts the title half its parent's width to the left of local zero, where the scroll begins: a
// parent 400 wide gives x = -200. Without a parent the title goes to 0.
void PutTitleAtStart(const RootUIManager& root) {
    if (!root.playName) {
        return;
    }
    SceneObject& title = root.playName->Object();
    const SceneObject* frame = title.Parent();
    const float width = frame != nullptr ? frame->Size().x : 0.0f;
    title.SetLocalPosition({-0.5f * width, 0.0f, 0.0f});
}

// The menus are laid out on the screen canvas, which is always 1080 units wide: its edges are
// at ±540 on every screen shape.
float MenuCanvasWidth(const RootUIManager& root) {
    const SceneObject* canvas = root.menus ? root.menus->Root() : nullptr;
    // A canvas that is missing or has no width yet counts as 1080, so the slide targets still lie
    // off screen.
    return canvas != nullptr && canvas->Size().x > 0.0f ? canvas->Size().x : 1080.0f;
}

// Cuts the sound at once, whereas StopSound by name fades it out first.
void StopSoundAt(const int index) {
    if (AudioManager* table = SoundTable()) {
        table->StopSoundByIndex(index);
    }
}

AnimationPlayer* PlayerOf(SceneObject* object) {
    return object != nullptr ? object->Get<AnimationPlayer>() : nullptr;
}

SceneObject* BattleBar(const RootUIManager& root) {
    return ChildOf(root.menus.Get(), "PlayBarInBattle");
}

void HideSpeech(RootUIManager& root) {
    SetShown(root.chatInBattleCat.Get(), false);
    SetShown(root.chatInBattleZiDa.Get(), false);
}

// The first-play check of the tutorial flow decides whether a tutorial runs first.
void StartChallenge(RootUIManager& root) {
    root.IsFirstPlay();
}

// Timeline: ZiDa's bubble appears at 0.2 s and shakes for 0.3 s, then after a pause of 0.3 s the
// cat's bubble appears at 0.8 s and hops in place. The id lets PlayInBattle and GoHome finish the
// sequence early.
void RunSpeech(RootUIManager& root) {
    SceneObject* zidaBubble = root.chatInBattleZiDa.Get();
    SceneObject* catBubble = root.chatInBattleCat.Get();
    if (zidaBubble == nullptr || catBubble == nullptr) {
        return;
    }
    // The callbacks hold Refs instead of the raw pointers, so they ask for the object at the
    // moment they run.
    const Ref<SceneObject> zidaRef(zidaBubble);
    const Ref<SceneObject> catRef(catBubble);
    TweenSequence::Create()
        .AppendInterval(0.2f)
        .AppendCallback([zidaRef] {
            SetShown(zidaRef.Get(), true);
            PlaySound(kZiDaVoice);
        })
        .Append(TweenPunchRotation(zidaBubble, {0.0f, 0.0f, 15.0f}, 0.3f, 10, 1.0f))
        .AppendInterval(0.3f)
        .AppendCallback([catRef] {
            SetShown(catRef.Get(), true);
            PlaySound(sound::kCatPressed);
        })
        .Append(TweenJump(catBubble, catBubble->Position(), 10.0f, 1, 0.3f))
        .SetId("chatAnimation");
}

// The exit for seated battles: the cat bobs and turns, runs off, then ZiDa follows, and the end of
// ZiDa's move starts the challenge.
void DanceWalkOut(RootUIManager& root) {
    SceneObject* cat = root.catInBattle.Get();
    SceneObject* zida = root.charZiDa.Get();
    if (cat == nullptr || zida == nullptr) {
        // With a character missing there is nothing to animate, so the challenge starts straight
        // away and the tap still has its effect.
        StartChallenge(root);
        return;
    }
    const int w = Engine::Current().ScreenWidth();
    // A target past the right edge by 182/1080 of the screen width. Multiplying before the integer
    // division keeps the precision: 1080 gives 1262, and 720 gives 720 + 121 = 841.
    const float beyond = static_cast<float>(w + w * 182 / 1080);
    const Ref<AnimationPlayer> zidaPlayer = root.animatorZiDa;
    const Ref<AnimationPlayer> catPlayer = root.animatorCat;
    TweenSequence::Create()
        .AppendCallback([zidaPlayer, catPlayer] {
            Fire(zidaPlayer.Get(), "walk");
            Fire(catPlayer.Get(), "walk");
            PlaySound(kWalkOff);
        })
        .Append(
            TweenLocalMoveY(cat, cat->LocalPosition().y + 10.0f, 0.2f).SetLoops(4, LoopType::Yoyo))
        .Join(TweenRotate(cat, {0.0f, 180.0f, 0.0f}, 0.2f))
        .AppendCallback([] {
            StopSoundAt(kWalkOff);
            PlaySound(kDash);
        })
        .Append(TweenMoveX(cat, beyond, 0.4f))
        .Append(TweenMoveX(zida, beyond, 0.6f).OnComplete([] {
            // The root is looked up again when the tween ends instead of being captured, and
            // nothing starts if there is none by then.
            if (RootUIManager* live = Root()) {
                StartChallenge(*live);
            }
        }));
}

}  // namespace

void RootUIManager::MenuSelection(SceneObject* obj) {
    // Runs before the guard, so the cover is hidden even when the tap is on the cat already
    // selected.
    SetShown(PlayMenuCover(*this), false);
    if (obj == nullptr || obj == selectedCat.Get()) {
        return;
    }
    // The endless scroll of the previous title has to stop before the title is put back, or it
    // would go on moving it.
    Engine::Current().Tweens().Kill("sceneNameScroll");
    PutTitleAtStart(*this);
    PlaySound(kStageChosen);
    // The stage comes from the object's tag, but the texts and the score key come from its name:
    // an object named "A" reads "HighScoreA" and "title_A".
    sceneName = obj->Tag();
    // Saved before the bob starts, so MenuSelectionCancel can put the cat back exactly where it
    // stood.
    menuPos = obj->Position();
    menuTween =
        TweenLocalMoveY(obj, obj->LocalPosition().y + 10.0f, 0.2f).SetLoops(4, LoopType::Yoyo);
    selectedCat = Ref<SceneObject>(obj);
    if (highScore) {
        highScore->text = FormatPlaceholder(Localized("menu_highscore"),
                                            Store().GetInt("HighScore" + obj->Name()));
    }
    if (playName) {
        playName->text = Localized("title_" + obj->Name());
    }
    SetShown(playMenu.Get(), true);
    if (!playName || !sceneNameRect) {
        return;
    }
    const float frame = sceneNameRect->Size().x;
    const float preferred = playName->PreferredSize().x;
    // A title that fits its frame stays still. With a frame of 400 and a text of 600, the title
    // scrolls from -200 to 200 - 600 = -400, which is the 200 units of overflow, and back without
    // end until the id is killed.
    if (preferred > frame) {
        TweenLocalMoveX(&playName->Object(), 0.5f * frame - preferred, 2.5f)
            .SetEase(Ease::Linear)
            .SetLoops(kEndless, LoopType::Yoyo)
            .SetId("sceneNameScroll")
            .SetDelay(0.5f);
    }
}

// Can be called with nothing selected, as PickaCat may do; then there is just no cat to put back.
void RootUIManager::MenuSelectionCancel() {
    SetShown(playMenu.Get(), false);
    SetShown(PlayMenuCover(*this), false);
    // Killed before the position is restored, since a running bob would move the cat off it again.
    menuTween.Kill();
    Engine::Current().Tweens().Kill("sceneNameScroll");
    PutTitleAtStart(*this);
    if (SceneObject* cat = selectedCat.Get()) {
        cat->SetPosition(menuPos);
        // MenuSelection ignores the cat held here, so it must be emptied before the same cat can
        // be chosen again.
        selectedCat.Reset();
    }
}

void RootUIManager::PickaCat(SceneObject* character) {
    PlaySound(sound::kButtonPress);
    HideZiDaGuide(character);
    // From here until GoHome, CallCatName shows question marks instead of the cat's name.
    menuStatus = "battle";
    SetShown(ChildOf(homeMenu.Get(), "BottomUI"), false);
    SetShown(Tagged("rewardBtn"), false);
    MenuSelectionCancel();
    Fire(character, "walk");
    PlaySound(kWalking);
    // On a canvas 1080 wide the target is 540 + 150 = 690, beyond the right edge. The battle view
    // is set up when the slide ends.
    TweenLocalMoveX(character, MenuCanvasWidth(*this) * 0.5f + 150.0f, 0.5f).OnComplete([this] {
        MenuBackgroundChange();
    });
    if (StageRules(curScene).seatedBattle || curScene == kFinalState) {
        SetShown(ChildOf(homeBattle.Get(), "title"), false);
    }
}

void RootUIManager::MenuBackgroundChange() {
    StopSound("BGM_home");
    PlaySound("BGM_battle");
    // Replaces the stage that MenuSelection stored, so that GoHome, AtHome and CallCatName work
    // with the current one.
    sceneName = curScene;
    SetShown(ChildOf(topBackground.Get(), "background"), false);
    SetShown(homeBattle.Get(), true);
    if (StageRules(curScene).seatedBattle) {
        // PickaCat started the walking loop. A seated ZiDa does not walk in, so it ends here;
        // otherwise it runs until ResetZiDaInBattle.
        StopSoundAt(kWalking);
        Fire(animatorZiDa.Get(), "fullSit");
    } else {
        Fire(animatorZiDa.Get(), "walk");
    }
    SetShown(ChildOf(topBackground.Get(), "background_battle"), true);
    if (catInBattle) {
        // Taken before the hop or the walk-out moves the cat; AtHome restores it.
        bPos = catInBattle->Position();
    }
    SetShown(homeMenu.Get(), false);
    // Stops at -540 + 180 = -360 on a canvas 1080 wide, just inside the left edge.
    TweenLocalMoveX(charZiDa.Get(), MenuCanvasWidth(*this) * -0.5f + 180.0f, 0.5f)
        .SetEase(Ease::OutExpo)
        .OnComplete([this] { ResetZiDaInBattle(); });
}

// Runs once ZiDa has arrived. A seated battle continues with the cat's jump and no speech bubbles;
// the others set ZiDa to idle and run the speech.
void RootUIManager::ResetZiDaInBattle() {
    SetShown(BattleBar(*this), true);
    StopSoundAt(kWalking);
    SceneObject* chat = ChildOf(chatInBattleCat.Get(), "chat_cat_inbattle");
    if (TextLabel* label = chat != nullptr ? chat->Get<TextLabel>() : nullptr) {
        label->text = BattleCatSpeech();
    }
    if (StageRules(curScene).seatedBattle) {
        SceneObject* cat = catInBattle.Get();
        if (cat == nullptr) {
            return;
        }
        PlaySound(kHop);
        const int h = Engine::Current().ScreenHeight();
        const Vec3 from = cat->Position();
        // Distances scale with the screen height in whole numbers: 1920 gives a rise of 182 and a
        // jump of 60, and 1280 gives 121 and 40. AtHome finishes this tween by its id.
        TweenJump(cat, {from.x, from.y + static_cast<float>(h * 182 / 1920), 0.0f},
                  static_cast<float>(h * 60 / 1920), 1, 1.0f)
            .SetEase(Ease::OutBack)
            .SetId("jumpDanceCat");
        return;
    }
    Fire(animatorZiDa.Get(), "idle");
    RunSpeech(*this);
}

void RootUIManager::PlayInBattle() {
    PlaySound(sound::kButtonPress);
    // Must come before HideSpeech, so that a bubble shown by the sequence while it is being
    // finished is hidden again.
    Engine::Current().Tweens().Complete("chatAnimation", true);
    SetShown(BattleBar(*this), false);
    HideSpeech(*this);
    if (!StageRules(curScene).seatedBattle) {
        StartChallenge(*this);
        return;
    }
    DanceWalkOut(*this);
}

void RootUIManager::GoHome(SceneObject* character) {
    Engine::Current().Tweens().Complete("chatAnimation", true);
    SetShown(BattleBar(*this), false);
    const Ref<AnimationPlayer> player(PlayerOf(character));
    HideSpeech(*this);
    menuStatus = "home";
    PlaySound(sound::kButtonPress);
    // A pending cut scene takes over from the walk home: the unlock panel gets the character, and
    // the slide below is not started.
    if (cutSceneEvent) {
        UnlockPanel(character);
        return;
    }
    // In a seated battle the walking sound waits until AtHome.
    if (!StageRules(sceneName).seatedBattle) {
        PlaySound(kWalking);
    }
    const Ref<SceneObject> home(character);
    // ZiDa leaves to the left, to -540 - 353 = -893, and the home view returns after that.
    TweenLocalMoveX(charZiDa.Get(), MenuCanvasWidth(*this) * -0.5f - 353.0f, 0.5f)
        .SetEase(Ease::OutExpo)
        .OnComplete([this, home, player] { AtHome(home.Get(), player.Get()); });
}

void RootUIManager::AtHome(SceneObject* character, AnimationPlayer* animatorChar) {
    if (StageRules(sceneName).seatedBattle) {
        PlaySound(kWalking);
        // The jump is finished before bPos is restored below, or it could carry the cat away from
        // that position again.
        Engine::Current().Tweens().Complete("jumpDanceCat");
    }
    StopSound("BGM_battle");
    PlaySound("BGM_home");
    SetShown(ChildOf(topBackground.Get(), "background"), true);
    SetShown(ChildOf(topBackground.Get(), "background_battle"), false);
    SetShown(homeMenu.Get(), true);
    SetShown(homeBattle.Get(), false);
    if (catInBattle) {
        catInBattle->SetPosition(bPos);
    }
    Fire(animatorChar, "walk");
    if (charZiDa) {
        charZiDa->SetRotation(Quat::Identity());
    }
    if (character == nullptr) {
        return;
    }
    const Ref<SceneObject> home(character);
    // Turned round for the walk back to x = 0 from the right edge; AtHomeComplete turns the
    // character to the front again.
    TweenRotate(character, {0.0f, 180.0f, 0.0f}, 0.1f);
    TweenLocalMoveX(character, 0.0f, 0.5f).OnComplete([this, home] { AtHomeComplete(home.Get()); });
}

// Ends the walking loop begun in GoHome or AtHome and brings back the bottom bar that PickaCat
// hid.
void RootUIManager::AtHomeComplete(SceneObject* character) {
    StopSoundAt(kWalking);
    if (character != nullptr) {
        character->SetRotation(Quat::Identity());
    }
    Fire(character, "idle");
    SetShown(ChildOf(homeMenu.Get(), "BottomUI"), true);
    SetShown(ChildOf(menus.Get(), "reward"), true);
}

void RootUIManager::CallCatName() {
    SetTaggedText("catName", menuStatus == "battle" ? "?????" : Localized("cat_name_" + sceneName));
}

void RootUIManager::InitScene() {
    SetShown(gameOverUnlockImg.Get(), true);
    ImageChanger(0);
    // The backdrop is shown while it is tinted and hidden again before the first transition
    // starts.
    SceneObject* backdrop = ChildOf(Tagged("transitionPanelCanvas"), "FakeBackground");
    SetShown(backdrop, true);
    SceneObject* pattern = Tagged("fakebackground_dirt_pattern");
    const bool dark = StageRules(sceneName).darkCover;
    Tint(pattern, dark ? kDarkPattern : kPlainPattern);
    Tint(backdrop, dark ? kDarkBackdrop : kPlainBackdrop);
    ImageChanger(4);
    SetShown(gameOverUnlockImg.Get(), false);
    SetShown(backdrop, false);
    DoFirstTransition();
}

// Extends the RootUIManager entry with this part's members. The strings are the names by which
// they are exposed, so they are separate from the C++ names and do not follow a rename.
void RegisterStageSelection(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("playMenu", &RootUIManager::playMenu)
        .Field("playName", &RootUIManager::playName)
        .Field("highScore", &RootUIManager::highScore)
        .Field("sceneNameRect", &RootUIManager::sceneNameRect)
        .Field("selectedCat", &RootUIManager::selectedCat)
        .Field("menuPos", &RootUIManager::menuPos)
        .Field("bPos", &RootUIManager::bPos)
        .Field("animatorZiDa", &RootUIManager::animatorZiDa)
        .Operation("MenuSelection", &RootUIManager::MenuSelection)
        .Operation("MenuSelectionCancel", &RootUIManager::MenuSelectionCancel)
        .Operation("PickaCat", &RootUIManager::PickaCat)
        .Operation("MenuBackgroundChange", &RootUIManager::MenuBackgroundChange)
        .Operation("ResetZiDaInBattle", &RootUIManager::ResetZiDaInBattle)
        .Operation("PlayInBattle", &RootUIManager::PlayInBattle)
        .Operation("GoHome", &RootUIManager::GoHome)
        .Operation("AtHomeComplete", &RootUIManager::AtHomeComplete)
        .Operation("CallCatName", &RootUIManager::CallCatName)
        .Operation("InitScene", &RootUIManager::InitScene);
}

}  // namespace cc
