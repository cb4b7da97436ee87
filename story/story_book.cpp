/*
 * Runs the intro story as one coroutine that shows a page, waits for its time or a requested turn,
 * and goes on to the next. NextPage only raises a flag that the coroutine polls once a frame,
 * while EndStory may be called from outside at any moment; the shared flag ended keeps the two
 * endings from running twice. CaptionSpacing separately adjusts a label once at its start.
 */
#include "story/story_book.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/components.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/scene.hpp"
#include "platform/services.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {

void StoryBook::OnStart() {
    StartRoutine(TurnPages());
}

TimedRoutine StoryBook::TurnPages() {
    for (size_t index = 0; index < pages.size() && !ended; ++index) {
        ShowPage(index);
        // A page without an entry gets 0 seconds and gives way to the next one without a frame's
        // wait.
        const double seconds = index < pageSeconds.size() ? pageSeconds[index] : 0.0;
        const double turnAt = Engine::Current().Time() + seconds;
        // Cleared for each page, so a turn asked for earlier does not skip this one.
        turnRequested_ = false;
        // The small tolerance lets a page turn on the frame that lands on its time despite
        // rounding, not one frame later.
        while (!turnRequested_ && Engine::Current().Time() + 1e-6 < turnAt) {
            co_await NextFrame();
        }
    }
    // After a skip this call finds ended already set and returns.
    EndStory();
}

void StoryBook::ShowPage(const size_t index) {
    page = static_cast<int>(index);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (SceneObject* sheet = pages[i].Get()) {
            sheet->SetActive(i == index);
        }
    }
    if (index >= routines.size() || routines[index].empty()) {
        return;
    }
    OperationBinding start;
    start.behaviour = "movement";
    start.operation = routines[index];
    Engine::Current().Invoke(start);
}

void StoryBook::NextPage() {
    turnRequested_ = true;
}

void StoryBook::EndStory() {
    if (ended) {
        return;
    }
    // Set before the steps below, so a repeated call cannot start the guide or the unloading
    // again.
    ended = true;
    Store().SetInt(kSeenKey, 1);
    Store().Save();
    if (RootUIManager* root = Root(); root != nullptr && !root->guideAfterStory.empty()) {
        // The exchange empties the field before ZiDaGuide runs, so the waiting guide is started
        // once.
        root->ZiDaGuide(std::exchange(root->guideAfterStory, std::string()));
    }
    Scene* scene = Object().GetScene();
    if (scene == nullptr) {
        return;
    }
    LogLine("The intro story ends");
    Engine::Current().UnloadSceneAsync(scene->Name());
}

void CaptionSpacing::OnStart() {
    if (TextLabel* label = Object().Get<TextLabel>()) {
        // With the default of 18, a label at 5 is raised to 18 and one at 30 stays at 30.
        label->lineSpacing = std::max(label->lineSpacing, lineSpacing);
    } else {
        LogLine("CaptionSpacing on \"" + Object().PathName() + "\": no text label");
    }
}

void RegisterStoryBook(BehaviourRegistry& registry) {
    registry.Register<StoryBook>("StoryBook")
        .Field("pages", &StoryBook::pages)
        .Field("routines", &StoryBook::routines)
        .Field("pageSeconds", &StoryBook::pageSeconds)
        .Read("page", [](const StoryBook& book) { return book.page; })
        .Read("ended", [](const StoryBook& book) { return book.ended; })
        .Operation("NextPage", &StoryBook::NextPage)
        .Operation("EndStory", &StoryBook::EndStory);
    registry.Register<CaptionSpacing>("CaptionSpacing")
        .Field("lineSpacing", &CaptionSpacing::lineSpacing);
}

}  // namespace cc
