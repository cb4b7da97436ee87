/*
 * Handles the home screen's cat name, the recolouring that comes before a stage's first
 * transition, and the closing of the play menu. InitScene picks the pattern and backdrop colours
 * from sceneName and ends by starting the transition. MenuSelectionCancel undoes a cat's
 * selection, using the tween, position and reference that the root holds for it.
 */
#include <string>

#include "flow/run_context.hpp"
#include "platform/engine.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

namespace {

const Color kTemptationPattern{0.5094f, 0.4919f, 0.4781f, 1.0f};
const Color kTemptationBackdrop{0.0f, 0.0f, 0.0f, 1.0f};
const Color kPlainPattern{1.0f, 1.0f, 1.0f, 1.0f};
const Color kPlainBackdrop{0.2666667f, 0.1764706f, 0.1333333f, 1.0f};

void Tint(SceneObject* object, const Color& colour) {
    if (object == nullptr) {
        return;
    }
    if (SpriteImage* image = object->Get<SpriteImage>()) {
        image->color = colour;
    }
}

// What the home-screen cat's tap hides while its play menu is open.
SceneObject* PlayMenuCover(const RootUIManager& root) {
    SceneObject* object = root.homeMenu.Get();
    // Goes down to the second child, then its third, then its first, so the result depends on the
    // scene's child order; a missing step gives null.
    for (const size_t index : {1, 2, 0}) {
        object = object != nullptr ? object->Child(index) : nullptr;
    }
    return object;
}

// Moves the title left by half its frame's width: a frame 400 wide puts it at x -200. Without a
// parent it goes to 0.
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
    // The unlock image and the backdrop are active only while they are being set up, and are
    // hidden again before the transition starts.
    SetActiveIfAny(gameOverUnlockImg.Get(), true);
    ImageChanger(0);
    SceneObject* backdrop =
        ChildOf(Engine::Current().FindWithTag("transitionPanelCanvas"), "FakeBackground");
    SetActiveIfAny(backdrop, true);
    SceneObject* pattern = Engine::Current().FindWithTag("fakebackground_dirt_pattern");
    const bool temptation = sceneName == "Temptation";
    Tint(pattern, temptation ? kTemptationPattern : kPlainPattern);
    Tint(backdrop, temptation ? kTemptationBackdrop : kPlainBackdrop);
    ImageChanger(4);
    SetActiveIfAny(gameOverUnlockImg.Get(), false);
    SetActiveIfAny(backdrop, false);
    DoFirstTransition();
}

void RootUIManager::MenuSelectionCancel() {
    SetActiveIfAny(playMenu.Get(), false);
    SetActiveIfAny(PlayMenuCover(*this), false);
    // Both tweens are stopped before the title and the cat are put back, so neither can move them
    // afterwards. Resetting selectedCat makes a second cancel leave the cat alone.
    menuTween.Kill();
    Engine::Current().Tweens().Kill("sceneNameScroll");
    PutTitleAtStart(*this);
    if (SceneObject* cat = selectedCat.Get()) {
        cat->SetPosition(menuPos);
        selectedCat.Reset();
    }
}

// The cloud drift and the home screen built from the unlock state come with the menus' work.
void RootUIManager::MoveCloud() {}
void RootUIManager::BuildHomeScreen() {}

}  // namespace cc
