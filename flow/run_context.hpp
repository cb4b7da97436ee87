#pragma once

#include <string>

namespace cc {

class AnalyticsManager;
class AudioChannel;
class InGameManager;
class RootUIManager;
class SceneObject;
struct TextLabel;
class Timer;

// What the panel and flow operations of the root manager reach outside the root scene. The
// stage scene exists only during a run (and only once it has loaded), the countdown only in the
// time-attack stage, the report and text managers once start-up has made them: each accessor
// answers nothing when its part is absent, and the caller skips the step that needs it.

// The level controller of the stage being played.
InGameManager* StageRun();
// The current score, 0 without a run.
int StageScore();
// Whether the run has beaten the stored high score.
bool StageIsHighScore();
// The stage's music channel.
AudioChannel* StageMusic();
// The countdown, in the time-attack stage only.
Timer* TimeAttackTimer(const RootUIManager& root);
AnalyticsManager* Reports();

// The text of a key; before the table exists every key reads as missing.
std::string Localized(const std::string& key);
// The saved choice of plain speech over cat speech.
bool SpeechTranslated();

// The text label of the first active object with the tag.
TextLabel* TaggedLabel(const std::string& tag);
void SetTaggedText(const std::string& tag, const std::string& text);
void SetActiveIfAny(SceneObject* object, bool active);
// The child found by name or path below `parent`, inactive ones included.
SceneObject* ChildOf(const SceneObject* parent, const std::string& path);

}  // namespace cc
