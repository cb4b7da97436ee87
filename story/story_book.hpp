#pragma once

#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/routine.hpp"

namespace cc {

class BehaviourRegistry;

// Turns the pages of the intro story: each page is shown for its seconds (or until a tap turns
// it), and as it appears it starts its routine of the story's `movement`. After the last page,
// or on a skip, the story's scene unloads itself.
class StoryBook : public BehaviourOf<StoryBook> {
public:
    // Saved as 1 once the story has ended or been skipped: later starts go straight home.
    static constexpr const char* kSeenKey = "introStorySeen";

    std::vector<Ref<SceneObject>> pages;
    // Per page: the `movement` operation started when it appears ("" for none), and its seconds.
    std::vector<std::string> routines;
    std::vector<float> pageSeconds;
    int page = -1;
    bool ended = false;

    void OnStart() override;
    void NextPage();
    void EndStory();

private:
    TimedRoutine TurnPages();
    void ShowPage(size_t index);

    bool turnRequested_ = false;
};

// Opens up the lines of a story caption after its language's style has been applied (that
// behaviour comes first on the label): the languages whose own spacing is looser keep theirs.
class CaptionSpacing : public BehaviourOf<CaptionSpacing> {
public:
    // Hundredths of an em, as on the text label.
    float lineSpacing = 18.0f;

    void OnStart() override;
};

void RegisterStoryBook(BehaviourRegistry& registry);

}  // namespace cc
