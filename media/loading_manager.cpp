/*
 * Runs the hand-over from the loading scene to the main scene as a chain in which one step starts
 * the next. OnStart starts the load, FollowSceneLoad waits for it and prepares the main scene out
 * of sight, and then Grow, MoveLoadingScene, UnloadScene and UnloadSceneLast follow one another
 * through tween callbacks. handOverStarted_ keeps the load from being started twice, and loadedAt_
 * stays 0 unless this object did the loading. A missing bar, camera or home menu is passed over
 * rather than waited for, so the chain still reaches its end.
 */
#include "media/loading_manager.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "story/story_book.hpp"

namespace cc {

namespace {

// FollowSceneLoad holds activation back until the load reports this share of progress, then lets
// the scene in.
constexpr float kLoaded = 0.9f;
// The scene's own timeline from the end of the load to the home screen: the last growth (0.2 s),
// the slide with the camera's pan starting 0.75 s in (1.95 s) and the home menu's drop (1.2 s).
constexpr double kOwnSecondsAfterLoad = 0.2 + 1.95 + 1.2;

// Differences of a monotonic clock stay right even when the device's time of day is changed during
// the load.
double Now() {
    return Services::Current().device.MonotonicSeconds();
}

// The canvas group of the main scene's localized objects, which fade in once the screen is clear.
CanvasGroup* LocalizedObjects() {
    SceneObject* allObjects = ChildOf(Tagged("LocalizationLoading"), "AllObjects");
    CanvasGroup* group = allObjects != nullptr ? allObjects->Get<CanvasGroup>() : nullptr;
    if (group == nullptr) {
        LogLine("LoadingManager: no AllObjects with a canvas group under LocalizationLoading");
    }
    return group;
}

}  // namespace

void LoadingManager::OnStart() {
    startedAt_ = Now();
    Fire(cat.Get(), "walk");
    FollowFill();
    LoadScene();
}

// The picture sits half the fill's width to the right: a fill 600 wide puts it at x 300. Grow
// calls this on each update of the fill's tween, so the two stay in step.
void LoadingManager::FollowFill() {
    const SceneObject* fill = loadingInnerBarRect.Get();
    SceneObject* image = loadingInnerBarImage.Get();
    if (fill == nullptr || image == nullptr) {
        return;
    }
    image->SetSize(fill->Size());
    image->SetLocalPosition({fill->Size().x * 0.5f, 0.0f, 0.0f});
}

void LoadingManager::LoadScene() {
    StartRoutine(LoadSceneManager());
}

TimedRoutine LoadingManager::LoadSceneManager() {
    co_await NextFrame();
    if (handOverStarted_) {
        // Asked again: the first routine sees the main scene in and the loading screen away.
        co_return;
    }
    handOverStarted_ = true;
    Engine& engine = Engine::Current();
    if (engine.FindScene(kMainScene) != nullptr) {
        // Started again over a live main scene: only the moves are left to do.
        Grow(1.1f, 0.2f, [this] { MoveLoadingScene(); });
        co_return;
    }
    sceneLoad = engine.LoadSceneAsync(kMainScene, true);
    // Activation waits for FollowSceneLoad, which allows it once the progress is high enough.
    sceneLoad->SetAllowActivation(false);
    StartRoutine(FollowSceneLoad());
}

TimedRoutine LoadingManager::FollowSceneLoad() {
    // A failed load is done without ever reaching 0.9: the watch ends there, with a log line.
    const auto failed = [this] {
        if (!sceneLoad || !sceneLoad->Failed()) {
            return false;
        }
        LogError("LoadingManager: the scene " + sceneLoad->SceneName() +
                 " could not be loaded: " + sceneLoad->Error());
        return true;
    };
    while (sceneLoad && !sceneLoad->Done() && sceneLoad->Progress() < kLoaded) {
        // The first growth starts once, on the first frame that finds the load unfinished. A load
        // already at 0.9 goes straight to the last growth.
        if (!loading) {
            Grow(0.8f, 0.4f, {});
            loading = true;
        }
        co_await NextFrame();
    }
    if (!sceneLoad || failed()) {
        co_return;
    }
    sceneLoad->SetAllowActivation(true);
    while (!sceneLoad->Done()) {
        co_await NextFrame();
    }
    // A load can also fail between reaching 0.9 and being done, so the check is made a second
    // time.
    if (failed()) {
        co_return;
    }
    Engine::Current().SetActiveScene(kMainScene);
    loadedAt_ = Now();
    // The story opens behind the loading screen, so that sliding it away shows the story first.
    if (Store().GetInt(StoryBook::kSeenKey) == 0) {
        if (RootUIManager* root = Root()) {
            root->PlayIntroStory();
        }
    }
    if (RootUIManager* root = Root()) {
        if (SceneObject* menu = root->homeMenu.Get()) {
            // The menu waits above the view, and UnloadScene later brings it down to local y 0.
            const Vec3 at = menu->LocalPosition();
            menu->SetLocalPosition({at.x, at.y + homeMenuDrop, at.z});
        }
    }
    if (CanvasGroup* group = LocalizedObjects()) {
        group->alpha = 0.0f;
    }
    Grow(1.1f, 0.2f, [this] { MoveLoadingScene(); });
}

// The follow-up hangs on the cat's walk, which lasts as long as the fill's growth. With a frame
// 800 wide, a share of 0.8 makes the fill 640 wide and sends the cat to the fill's x plus 640; a
// share of 1.1 runs past the frame. Without a bar the follow-up is called at once, or the
// hand-over would stop here.
void LoadingManager::Grow(const float share, const float seconds, std::function<void()> then) {
    SceneObject* frame = loadingBarRect.Get();
    SceneObject* fill = loadingInnerBarRect.Get();
    if (frame == nullptr || fill == nullptr) {
        LogLine("LoadingManager: the bar has no frame or no fill");
        if (then) {
            then();
        }
        return;
    }
    const float w = frame->Size().x;
    const float x = fill->LocalPosition().x;
    TweenSize(fill, {w * share, fill->Size().y}, seconds)
        .SetEase(Ease::OutExpo)
        .SetLink(&Object())
        .OnUpdate([this] { FollowFill(); });
    Tween walk = TweenLocalMoveX(cat.Get(), x + w * share, seconds).SetEase(Ease::OutExpo);
    if (then) {
        walk.SetLink(&Object()).OnComplete(std::move(then));
    }
}

// The camera's move starts 0.75 s into the 1 s slide and ends at 1.95 s, and its completion calls
// UnloadScene. kOwnSecondsAfterLoad repeats these times, so a change here must be made there too.
void LoadingManager::MoveLoadingScene() {
    SceneObject* content = loadingObj.Get();
    SceneObject* camera = Tagged("MainCamera");
    TweenSequence sequence = TweenSequence::Create();
    sequence.SetLink(&Object());
    if (content != nullptr) {
        sequence.Append(TweenLocalMoveY(content, -1920.0f, 1.0f).SetEase(Ease::InBack));
    }
    if (camera != nullptr) {
        sequence.Insert(
            0.75f, TweenLocalMoveY(camera, 19.2f, 1.2f).SetEase(Ease::OutExpo).OnComplete([this] {
                UnloadScene();
            }));
    } else {
        LogLine("LoadingManager: no camera tagged MainCamera to pan");
        sequence.AppendCallback([this] { UnloadScene(); });
    }
}

void LoadingManager::UnloadScene() {
    if (CanvasGroup* group = LocalizedObjects()) {
        TweenFade(group, 1.0f, 0.5f).SetEase(Ease::Linear);
    }
    RootUIManager* root = Root();
    SceneObject* menu = root != nullptr ? root->homeMenu.Get() : nullptr;
    if (menu == nullptr) {
        UnloadSceneLast();
        return;
    }
    TweenLocalMoveY(menu, 0.0f, 1.2f)
        .SetEase(Ease::OutBounce)
        .SetLink(&Object())
        .OnComplete([this] { UnloadSceneLast(); });
}

void LoadingManager::UnloadSceneLast() {
    // Zero means the main scene was already live, so there is no load to time.
    if (loadedAt_ > 0.0) {
        const double now = Now();
        char line[160];
        std::snprintf(line, sizeof line,
                      "LoadingManager: home %.0f ms after the start, the load took %.0f ms, "
                      "%.0f ms beyond the scene's own %.2f s after it",
                      (now - startedAt_) * 1000.0, (loadedAt_ - startedAt_) * 1000.0,
                      (now - loadedAt_ - kOwnSecondsAfterLoad) * 1000.0, kOwnSecondsAfterLoad);
        LogLine(line);
    }
    RootUIManager* root = Root();
    if (root != nullptr && Store().GetInt("unlockNormal") == 0) {
        // While the story is open the guide's name is left with the root UI manager; otherwise the
        // guide starts now.
        if (root->IntroStoryOpen()) {
            root->guideAfterStory = "gotoplay";
        } else {
            root->ZiDaGuide("gotoplay");
        }
    }
    // This comes last because the callbacks before it run on an object of the loading scene.
    Engine::Current().UnloadSceneAsync(kLoadingScene);
}

void RegisterLoadingManager(BehaviourRegistry& registry) {
    registry.Register<LoadingManager>("LoadingManager")
        .Field("cat", &LoadingManager::cat)
        .Field("loadingObj", &LoadingManager::loadingObj)
        .Field("loadingBarRect", &LoadingManager::loadingBarRect)
        .Field("loadingInnerBarRect", &LoadingManager::loadingInnerBarRect)
        .Field("loadingInnerBarImage", &LoadingManager::loadingInnerBarImage)
        .Field("homeMenuDrop", &LoadingManager::homeMenuDrop)
        .Field("loading", &LoadingManager::loading)
        .Operation("LoadScene", &LoadingManager::LoadScene)
        .Operation("MoveLoadingScene", &LoadingManager::MoveLoadingScene)
        .Operation("UnloadScene", &LoadingManager::UnloadScene)
        .Operation("UnloadSceneLast", &LoadingManager::UnloadSceneLast);
}

}  // namespace cc
