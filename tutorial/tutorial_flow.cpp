// The root manager's side of teaching the rules: the tutorial offered on a stage's first play,
// the three ways out of its end panel, and the rule pages with their demonstrations.
#include <array>
#include <string>

#include "economy/analytics_manager.hpp"
#include "platform/animation_player.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"
#include "tutorial/tutorial_manager.hpp"

namespace cc {

namespace {

// EndPanelAtRest compares with kInView for exact equality, so a slide that brings the end panel in
// must finish on precisely this value. The end panel leaves upwards to kAbove, the rule pages
// downwards to kBelow.
constexpr float kInView = 0.0f;
constexpr float kAbove = 1920.0f;
constexpr float kBelow = -1920.0f;
const char* const kEndPanelTween = "tutorialOver";
const char* const kPopUpTween = "popUpPanel";

// What a rule page shows moving: figures found by tag, a trigger fired on them as the page
// opens, and what happens once the page has slid in.
enum class PageMove { None, MirrorAcross, MirrorUpDown, FallAsleep };

// Tutorial skips figure slots left null, and a null atOnce fires no trigger, so a default RulePage
// is a still page with text only.
struct RulePage {
    std::array<const char*, 3> figures{};
    const char* atOnce = nullptr;
    PageMove whenIn = PageMove::None;
};

// The demonstration follows the rule it teaches.
RulePage RulePageOf(const StageInfo& stage) {
    // The first match wins, so the order counts: a Dance stage that also has a mirror axis shows
    // the dance. Likewise the flying cat test has to precede the plain Horizontal one, which would
    // otherwise take its stages and show the mice.
    if (stage.rule == StageRule::Dance) {
        return {{"greenCat1", "greenCat2", "greenCat3"}, "cat_move"};
    }
    if (stage.rule == StageRule::Pairs) {
        return {{"greenCat1", "greenCat2", "greenCat3"}, "inGame"};
    }
    if (stage.rule == StageRule::Sequence) {
        return {{"foot1", "foot2", "foot3"}, "inGame"};
    }
    if (stage.mirror == MirrorAxis::Vertical) {
        return {{"flyingCat1", "flyingCat2"}, nullptr, PageMove::MirrorUpDown};
    }
    if (stage.mirror == MirrorAxis::Horizontal && stage.catTemplate == CatTemplate::FlyingCat) {
        return {{"flyingCat1", "flyingCat2"}, nullptr, PageMove::MirrorAcross};
    }
    if (stage.mirror == MirrorAxis::Horizontal) {
        return {{"mouse_1", "mouse_2"}, "inGame", PageMove::MirrorAcross};
    }
    if (stage.sleepingBannerCat) {
        // Both slots name the same tag, but TutorialComplete sends "sleep" to the first figure
        // only.
        return {{"sleepingCat", "sleepingCat"}, nullptr, PageMove::FallAsleep};
    }
    return {};
}

SceneObject* Cover() {
    return ChildOf(Tagged("transitionPanelCanvas"), "FakeBackground");
}

// The end panel's buttons answer only while it rests in view: one press leads out, and a
// second press, or a press on another of its buttons, finds it leaving.
bool EndPanelAtRest(const SceneObject* panel) {
    // Position alone is not enough: in the first instant of a slide y can still be 0, and then
    // only the running tween tells that the panel is leaving.
    return panel != nullptr && panel->LocalPosition().y == kInView &&
           !Engine::Current().Tweens().IsRunning(kEndPanelTween);
}

Tween SlideEndPanelAway(SceneObject* panel, const Ease ease) {
    // Each way out shares this id, so one IsRunning test covers them all. Callers add their own
    // OnComplete to the returned tween to say what follows the 0.4 seconds.
    return TweenLocalMoveY(panel, kAbove, 0.4f).SetEase(ease).SetId(kEndPanelTween);
}

void SetLabel(SceneObject* object, const std::string& text) {
    if (TextLabel* label = object != nullptr ? object->Get<TextLabel>() : nullptr) {
        label->text = text;
    }
}

void SetGameStatus(const char* status) {
    if (AnalyticsManager* reports = Reports()) {
        reports->gameStatus = status;
    }
}

}  // namespace

// ---------------------------------------------------------------- the offer

void RootUIManager::IsFirstPlay() {
    const std::string key = "firstPlay" + sceneName;
    // Only a stored 0 leads to the tutorial; a missing key goes straight to the stage, as does the
    // 1 that TutorialSceneLoader writes.
    if (!Store().Has(key) || Store().GetInt(key) != 0) {
        SceneLoader();
        return;
    }
    TweenManager& tweens = Engine::Current().Tweens();
    // A second call while the banner is moving is dropped, otherwise the tutorial scene would be
    // loaded twice.
    if (tweens.IsRunning(kTutorialOfferTween)) {
        return;
    }
    ImageChanger(4);
    TutorialEndImgChanger();
    SetTaggedText("TutorialEndChat", Localized("NormalTutorial3"));
    if (levelCount) {
        levelCount->text = Localized("tutorial");
    }
    StopSound("BGM_" + menuStatus);
    PlaySound(sound::kLevelBanner);
    SceneObject* banner = levelTransition.Get();
    // The cover goes and loading starts only once the banner is in view, at 0.4 s. The pause of
    // 0.7 s and the slide out of 0.4 s then give the load 1.1 s before TutorialFirstTransition
    // looks for the manager at 1.5 s.
    TweenSequence::Create()
        .Append(TweenLocalMoveY(banner, kInView, 0.4f).SetEase(Ease::OutExpo))
        .AppendCallback([] { SetShown(Cover(), false); })
        .AppendCallback([this] { TutorialLoader(); })
        .AppendInterval(0.7f)
        .Append(TweenLocalMoveY(banner, kAbove, 0.4f).SetEase(Ease::InExpo))
        .SetId(kTutorialOfferTween)
        .OnComplete([this] { TutorialFirstTransition(); });
}

void RootUIManager::TutorialLoader() {
    SetShown(menus.Get(), false);
    SetShown(topBackground.Get(), false);
    // The three ways out build or rely on this same name, sceneName plus "Tutorial", so sceneName
    // has to stay unchanged while the tutorial is open.
    Engine::Current().LoadSceneAsync(sceneName + "Tutorial", true);
}

void RootUIManager::TutorialFirstTransition() {
    SceneObject* holder = Tagged("TutorialManager");
    if (TutorialManager* manager = holder != nullptr ? holder->Get<TutorialManager>() : nullptr) {
        manager->TutorialFirstTransition();
    } else {
        LogLine("no tutorial of \"" + sceneName + "\" to start");
    }
}

void RootUIManager::TutorialEndImgChanger() {
    SceneObject* picture = Tagged("tutorialCat");
    if (picture == nullptr) {
        return;
    }
    // A Pairs stage is drawn by the "body" and "eye" children with the picture's own image off;
    // other stages use that single image and a controller named after the stage.
    const bool pair = StageRules(sceneName).rule == StageRule::Pairs;
    if (AnimationPlayer* player = picture->Get<AnimationPlayer>()) {
        if (pair) {
            player->SetController("animation/Twins_together");
        } else {
            player->SetController("animation/" + sceneName);
            player->SetTrigger("pause");
        }
    }
    SetShown(ChildOf(picture, "body"), pair);
    SetShown(ChildOf(picture, "eye"), pair);
    if (SpriteImage* image = picture->Get<SpriteImage>()) {
        image->enabled = !pair;
    }
}

// ---------------------------------------------------------------- the end panel

void RootUIManager::TutorialRestart() {
    PlaySound(sound::kButtonPress);
    SceneObject* panel = Tagged("TutorialOver");
    if (!EndPanelAtRest(panel)) {
        return;
    }
    SetShown(Cover(), true);
    Engine::Current().UnloadSceneAsync(sceneName + "Tutorial");
    PlaySound("transition");
    // The stored value is still 0 here, so IsFirstPlay offers the tutorial again. Its load begins
    // after this slide and the banner's, 0.4 + 0.4 = 0.8 s after the unload was requested.
    SlideEndPanelAway(panel, Ease::OutCubic).OnComplete([this] { IsFirstPlay(); });
}

void RootUIManager::TutorialSceneLoader() {
    SceneObject* panel = Tagged("TutorialOver");
    if (!EndPanelAtRest(panel)) {
        PlaySound(sound::kButtonPress);
        return;
    }
    // Written only past the guard, so a refused press doesn't mark the tutorial as done. From here
    // on IsFirstPlay goes directly to the stage.
    Store().SetInt("firstPlay" + sceneName, 1);
    PlaySound(sound::kButtonPress);
    SetShown(Cover(), true);
    SlideEndPanelAway(panel, Ease::InExpo).OnComplete([this] { SceneLoader(); });
    PlaySound("transition");
}

void RootUIManager::TutorialMainMenu() {
    PlaySound(sound::kButtonPress);
    SetGameStatus("menu");
    const bool seated = StageRules(sceneName).seatedBattle;
    if (!seated) {
        if (catInBattle) {
            catInBattle->SetRotation(Quat::Identity());
        }
        SetShown(chatInBattleCat.Get(), true);
        SetShown(chatInBattleZiDa.Get(), true);
        const std::string prefix =
            SpeechTranslated() ? "chat_cat_inbattle_translated_" : "chat_cat_inbattle_";
        SceneObject* chat = ChildOf(chatInBattleCat.Get(), "chat_cat_inbattle");
        if (TextLabel* label = chat != nullptr ? chat->Get<TextLabel>() : nullptr) {
            label->text = Localized(prefix + curScene);
        }
        if (catInBattle) {
            LogLine("Cat Position: " + catInBattle->Position().ToString());
        }
    }
    SetShown(ChildOf(menus.Get(), "PlayBarInBattle"), true);
    SceneObject* panel = Tagged("TutorialOver");
    // The flag stays set until Clicked runs at the end of the slide, a second lock beside the
    // panel test. The steps above this line and MoveCloud below run even when the press is
    // refused.
    if (!clicked && EndPanelAtRest(panel)) {
        clicked = true;
        SetShown(menus.Get(), true);
        SetShown(topBackground.Get(), true);
        if (seated) {
            Fire(animatorZiDa.Get(), "fullSit");
        } else if (catInBattle) {
            catInBattle->SetPosition(bPos);
        }
        if (SceneObject* zida = charZiDa.Get()) {
            const Engine& engine = Engine::Current();
            // Gives the left edge of a centred view 1920 units high, with any fraction dropped. A
            // 1080 by 1920 screen yields -960 * 1080 / 1920 = -540, which puts the figure at x =
            // -360.
            const int x = -960 * engine.ScreenWidth() / engine.ScreenHeight();
            zida->SetLocalPosition({static_cast<float>(x) + 180.0f, zida->LocalPosition().y, 0.0f});
        }
        Engine::Current().UnloadSceneAsync(sceneName + "Tutorial");
        PlaySound("transition");
        SlideEndPanelAway(panel, Ease::OutCubic).OnComplete([this] { Clicked(); });
    }
    MoveCloud();
}

void RootUIManager::Clicked() {
    PlaySound("BGM_battle");
    clicked = false;
}

// ---------------------------------------------------------------- the rule pages

void RootUIManager::HowToPlay() {
    // Tutorial and the close that follows find the page through sceneName, so it is set before the
    // call.
    sceneName = curScene;
    Tutorial();
}

void RootUIManager::Tutorial() {
    PlaySound(sound::kButtonPress);
    const std::string name = sceneName + "Tuto";
    SceneObject* page = ChildOf(popUpPanel.Get(), name);
    // Tested before anything is shown or reported, so a stage without a page leaves the pop-up and
    // the game status as they were.
    if (page == nullptr) {
        LogLine("no rule page \"" + name + "\"");
        return;
    }
    SetGameStatus("tutorial");
    // A close still sliding out must not hide the page that opens now.
    Engine::Current().Tweens().Kill(kPopUpTween);
    SetShown(popUpPanel.Get(), true);
    SetShown(page, true);
    SetLabel(ChildOf(page, "title"), Localized("title_" + sceneName));
    SetLabel(ChildOf(page, "desc"), Localized(name));
    if (AnalyticsManager* reports = Reports()) {
        reports->TutorialOpened(name);
    }
    const RulePage demo = RulePageOf(StageRules(sceneName));
    std::array<Ref<SceneObject>, 3> figures;
    for (size_t i = 0; i < figures.size(); ++i) {
        if (demo.figures[i] != nullptr) {
            figures[i] = Ref<SceneObject>(Tagged(demo.figures[i]));
            if (demo.atOnce != nullptr) {
                Fire(figures[i].Get(), demo.atOnce);
            }
        }
    }
    Tween slide =
        TweenLocalMoveY(popUpPanel.Get(), kInView, 0.5f).SetEase(Ease::OutCubic).SetId(kPopUpTween);
    // The lambda keeps Refs and resolves them only when the slide ends half a second later;
    // TutorialComplete passes over a mirrored figure that comes back null. Pages whose movement is
    // just the atOnce trigger need no callback.
    if (demo.whenIn != PageMove::None) {
        slide.OnComplete(
            [this, a = figures[0], b = figures[1]] { TutorialComplete(a.Get(), b.Get()); });
    }
}

void RootUIManager::TutorialComplete(SceneObject* a, SceneObject* b) {
    // The move is worked out again from sceneName instead of being passed in, so it matches the
    // open page only while sceneName is unchanged.
    const PageMove move = RulePageOf(StageRules(sceneName)).whenIn;
    if (move == PageMove::FallAsleep) {
        Fire(a, "sleep");
        return;
    }
    if (move != PageMove::MirrorAcross && move != PageMove::MirrorUpDown) {
        return;
    }
    for (SceneObject* figure : {a, b}) {
        if (figure == nullptr) {
            continue;
        }
        // Negating the coordinate mirrors the figure about its parent's origin: x = 300 goes to
        // -300, and a partner at -300 goes to 300, so the two swap places. Sideways moves end with
        // a turn, up and down moves don't.
        const Vec3 at = figure->LocalPosition();
        if (move == PageMove::MirrorUpDown) {
            TweenLocalMoveY(figure, -at.y, 0.5f).SetEase(Ease::OutExpo);
            continue;
        }
        const Ref<SceneObject> arrived(figure);
        TweenLocalMoveX(figure, -at.x, 0.5f).SetEase(Ease::OutExpo).OnComplete([this, arrived] {
            FlipObject(arrived.Get());
        });
    }
}

void RootUIManager::FlipObject(SceneObject* a) {
    if (a == nullptr) {
        return;
    }
    // In a quaternion, a half turn about the y axis has y = sin(90°) = 1 and no turn has y = 0. A
    // figure already turned goes back to 0 degrees, and one at any other angle goes to 180.
    const bool turned = a->Rotation().y == 1.0f;
    TweenRotate(a, turned ? Vec3{0.0f, 0.0f, 0.0f} : Vec3{0.0f, 180.0f, 0.0f}, 0.3f);
}

void RootUIManager::ExitTutorial() {
    PlaySound(sound::kButtonPress);
    SetGameStatus("menu");
    // Hiding waits for the slide to finish. The shared id lets Tutorial kill this tween, and the
    // pending hide with it, when a page is reopened in that half second.
    TweenLocalMoveY(popUpPanel.Get(), kBelow, 0.5f)
        .SetEase(Ease::OutCubic)
        .SetId(kPopUpTween)
        .OnComplete([this] { DeactiveTutorial(); });
}

void RootUIManager::DeactiveTutorial() {
    // The page name is rebuilt from sceneName, which must still be what it was when Tutorial
    // showed the page, or that page would stay active inside the hidden panel.
    SetShown(ChildOf(popUpPanel.Get(), sceneName + "Tuto"), false);
    SetShown(popUpPanel.Get(), false);
}

void RegisterTutorialFlow(BehaviourRegistry& registry) {
    // The quoted names stand apart from the C++ ones: renaming a method leaves its registered name
    // as it was unless the string is changed too.
    registry.Extend<RootUIManager>()
        .Field("popUpPanel", &RootUIManager::popUpPanel)
        .Operation("IsFirstPlay", &RootUIManager::IsFirstPlay)
        .Operation("TutorialLoader", &RootUIManager::TutorialLoader)
        .Operation("TutorialFirstTransition", &RootUIManager::TutorialFirstTransition)
        .Operation("TutorialEndImgChanger", &RootUIManager::TutorialEndImgChanger)
        .Operation("TutorialRestart", &RootUIManager::TutorialRestart)
        .Operation("TutorialMainMenu", &RootUIManager::TutorialMainMenu)
        .Operation("TutorialSceneLoader", &RootUIManager::TutorialSceneLoader)
        .Operation("Clicked", &RootUIManager::Clicked)
        .Operation("Tutorial", &RootUIManager::Tutorial)
        .Operation("HowToPlay", &RootUIManager::HowToPlay)
        .Operation("FlipObject", &RootUIManager::FlipObject)
        .Operation("ExitTutorial", &RootUIManager::ExitTutorial)
        .Operation("DeactiveTutorial", &RootUIManager::DeactiveTutorial);
}

}  // namespace cc
