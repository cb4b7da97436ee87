#include <string>

#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

const Color kDarkPattern{0.5094f, 0.4919f, 0.4781f, 1.0f};
const Color kDarkBackdrop{0.0f, 0.0f, 0.0f, 1.0f};
const Color kPlainPattern{1.0f, 1.0f, 1.0f, 1.0f};
const Color kPlainBackdrop{0.2666667f, 0.1764706f, 0.1333333f, 1.0f};

// What the home-screen cat's tap hides while its play menu is open.
SceneObject* PlayMenuCover(const RootUIManager& root) {
    SceneObject* object = root.homeMenu.Get();
    for (const size_t index : {1, 2, 0}) {
        object = object != nullptr ? object->Child(index) : nullptr;
    }
    return object;
}

void PutTitleAtStart(const RootUIManager& root) {
    if (!root.playName) {
        return;
    }
    SceneObject& title = root.playName->Object();
    const SceneObject* frame = title.Parent();
    const float width = frame != nullptr ? frame->Size().x : 0.0f;
    title.SetLocalPosition({-0.5f * width, 0.0f, 0.0f});
}

}  // namespace

void RootUIManager::CallCatName() {
    SetTaggedText("catName", menuStatus == "battle" ? "?????" : Localized("cat_name_" + sceneName));
}

void RootUIManager::InitScene() {
    SetShown(gameOverUnlockImg.Get(), true);
    ImageChanger(0);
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

void RootUIManager::MenuSelectionCancel() {
    SetShown(playMenu.Get(), false);
    SetShown(PlayMenuCover(*this), false);
    menuTween.Kill();
    Engine::Current().Tweens().Kill("sceneNameScroll");
    PutTitleAtStart(*this);
    if (SceneObject* cat = selectedCat.Get()) {
        cat->SetPosition(menuPos);
        selectedCat.Reset();
    }
}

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
        .Operation("CallCatName", &RootUIManager::CallCatName)
        .Operation("InitScene", &RootUIManager::InitScene)
        .Operation("MenuSelectionCancel", &RootUIManager::MenuSelectionCancel);
}

}  // namespace cc
