/*
 * Runs a stage's tutorial as a loop of tap, check, banner and next step. OnStart sets up step 0,
 * and a tap reaches IsAnswer, which compares the cat's "answer" tag. A right tap leads through
 * LevelTransition, whose banner tween calls LevelText to build the next step and then ActCol to
 * let taps in again; on the last step it leads to EndTutorial. The methods share index as the step
 * number, the tag as the current solution and cat as the target of the wrong-tap demonstration.
 * Under the Dance rule a timed routine stands in for step 0.
 */
#include "tutorial/tutorial_manager.hpp"

#include <array>
#include <string>

#include "platform/animation_player.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

namespace {

// Local y targets for the banner. The end panel also slides to kBannerDown.
constexpr float kBannerDown = 0.0f;
constexpr float kBannerUp = 1920.0f;
// Zero-based like index, so the steps are 0, 1 and 2.
constexpr int kLastStep = 2;
const char* const kRootScene = "SceneManager";

// The order of SetRandomAni's draw, and the order of SetCatPose's.
const std::array<std::string, 4> kRandomPoses{"Origin", "cat_leg_up", "cat_tail_down", "cat_sit"};
// The same names as above in another order, so one draw means different poses: 1 is cat_leg_up
// there and cat_tail_down here. Sorting or merging the tables would change the results.
const std::array<std::string, 4> kPoses{"Origin", "cat_tail_down", "cat_sit", "cat_leg_up"};
const Color kTappedTint{0.9f, 0.73f, 0.73f, 1.0f};

void EnableHitArea(SceneObject* cat) {
    if (HitArea* area = cat != nullptr ? cat->Get<HitArea>() : nullptr) {
        area->enabled = true;
    }
}

void MarkAnswer(SceneObject* cat) {
    if (cat != nullptr) {
        cat->SetTag("answer");
    }
}

// The bound is exclusive, so Draw(4) gives 0 to 3 and fits a four-entry table directly.
int Draw(const size_t below) {
    return GameDevice().RandomIntBelow(static_cast<int>(below));
}

}  // namespace

// An index outside the list gives null instead of reading past the end, so callers can pass index
// + 1 or index + 2 without checking the size first.
SceneObject* TutorialManager::Cat(const int i) const {
    return i >= 0 && static_cast<size_t>(i) < cats.size() ? cats[static_cast<size_t>(i)].Get()
                                                          : nullptr;
}

// The text key uses the zero-based index: at index 1 the suffix "Wrong" makes a key ending in
// "Tutorial1Wrong".
void TutorialManager::ShowText(const std::string& suffix) {
    if (tutorialText) {
        tutorialText->text = Localized(StageName() + "Tutorial" + std::to_string(index) + suffix);
    }
}

void TutorialManager::OnStart() {
    const StageRule rule = CurrentStage().rule;
    // Dance gets no answer and no music here; ReadyToPose starts its music later and SetCatPose
    // picks its answer.
    if (rule != StageRule::Dance) {
        MarkAnswer(Cat(index));
        SetShown(Cat(index), true);
        if (rule == StageRule::Pairs) {
            SetShown(Cat(index + 1), true);
        }
        if (bgmSound) {
            bgmSound->Play();
        }
    }
    ShowText("");
    Engine& engine = Engine::Current();
    const Scene* active = engine.ActiveScene();
    // The switch happens just while the root scene is active; another active scene is left as it
    // is.
    if (active != nullptr && active->Name() == kRootScene) {
        LogLine("ACTIVE SCENE");
        engine.SetActiveScene(StageName() + "Tutorial");
    }
}

void TutorialManager::TutorialFirstTransition() {
    if (CurrentStage().rule == StageRule::Dance) {
        SetMove();
        // The handle is kept so that SkipTutorial can stop the routine before it reaches
        // LevelTransition.
        coroutinePose = StartRoutine(ReadyToPose(1.0f));
    } else {
        ActiveCollider();
    }
}

void TutorialManager::ActiveCollider() {
    EnableHitArea(Cat(index));
}

void TutorialManager::SetMove() {
    for (const Ref<SceneObject>& c : cats) {
        Fire(c.Get(), "cat_move");
    }
}

void TutorialManager::SetSitAni() {
    for (const Ref<SceneObject>& c : cats) {
        Fire(c.Get(), "cat_ready");
    }
}

void TutorialManager::SetRandomAni() {
    for (const Ref<SceneObject>& c : cats) {
        Fire(c.Get(), kRandomPoses[static_cast<size_t>(Draw(kRandomPoses.size()))]);
    }
}

void TutorialManager::SetCatPose() {
    SceneObject* chosen = Cat(Draw(3));
    int pose = Draw(kPoses.size());
    // The old answer loses its tag before the new one is marked, so two cats don't both count as
    // right. This also happens when no cat could be chosen.
    if (SceneObject* answer = Engine::Current().FindWithTag("answer")) {
        answer->SetTag("Untagged");
    }
    if (chosen == nullptr) {
        return;
    }
    const AnimationPlayer* player = chosen->Get<AnimationPlayer>();
    currentBaseState = player != nullptr ? player->CurrentStateName() : std::string();
    // Redraws until the pose differs from the state now playing, since repeating it would give the
    // player no change to spot. This relies on state names matching the trigger names. Without a
    // player the state is empty and the first draw stands.
    while (currentBaseState == kPoses[static_cast<size_t>(pose)]) {
        pose = Draw(kPoses.size());
    }
    Fire(chosen, kPoses[static_cast<size_t>(pose)]);
    MarkAnswer(chosen);
}

// With timer 1.0 the music starts at 0.2 s, the cats sit at 3.3, the whistle blows at 3.4, random
// poses come at 4.6 and the lights go out at 5.3, 6.3 and 7.3. Timer stretches just the waits
// before the lights. Both objects are looked up once, so they must outlive the routine.
TimedRoutine TutorialManager::ReadyToPose(const float timer) {
    SceneObject* device = Tagged("turnOff");
    SceneObject* whistle = Tagged("whistle");
    const auto switchOff = [device](const char* light) {
        PlayChannel(device);
        SetShown(ChildOf(device, light), false);
    };
    co_await Wait(0.2);
    if (bgmSound) {
        bgmSound->Play();
    }
    co_await Wait(3.1);
    SetSitAni();
    co_await Wait(0.1);
    PlayChannel(whistle);
    co_await Wait(1.2);
    SetRandomAni();
    co_await Wait(timer * 0.7);
    switchOff("light_1");
    co_await Wait(timer);
    switchOff("light_2");
    co_await Wait(timer);
    switchOff("light_3");
    LevelTransition();
}

void TutorialManager::IsAnswer(SceneObject* a) {
    if (a == nullptr) {
        return;
    }
    if (!a->CompareTag("answer")) {
        Demonstrate();
        return;
    }
    deactCol.Raise();
    a->SetTag("Untagged");
    const StageRule rule = CurrentStage().rule;
    if (rule == StageRule::Sequence) {
        // A sequence continues without a banner, so taps are let in again at once for the next
        // cat.
        actCol.Raise();
        if (SpriteImage* image = a->Get<SpriteImage>()) {
            TweenColor(image, kTappedTint, 0.2f);
        }
        ++index_track;
        // At index 1 two taps are needed: the first makes index_track 1 and moves the answer to
        // cat 1, the second makes it 2 and ends the step.
        if (index_track <= index) {
            SetShown(hint.Get(), false);
            MarkAnswer(Cat(index_track));
            cat = Ref<SceneObject>(Cat(index_track));
        } else if (index == kLastStep) {
            EndTutorial();
        } else {
            deactCol.Raise();
            LevelTransition();
        }
        return;
    }
    if (index == kLastStep) {
        EndTutorial();
        return;
    }
    if (rule == StageRule::Pairs) {
        // Moves on to the next pair before LevelText shows it.
        index_twins += 2;
    }
    LevelTransition();
}

// A wrong tap: the message, and the answer cat hops and spins under the hint.
void TutorialManager::Demonstrate() {
    // One demonstration at a time: a second hop started midway would take the raised height as its
    // base and leave the cat too high.
    if (clicked) {
        return;
    }
    ShowText("Wrong");
    clicked = true;
    SceneObject* answer = cat.Get();
    if (answer == nullptr) {
        return;
    }
    if (SceneObject* pointer = hint.Get()) {
        pointer->SetActive(true);
        pointer->SetPosition(answer->Position());
    }
    // Two yoyo loops of 0.2 s go up 40 and back, ending together with the 0.4 s spin. Completion
    // clears clicked.
    TweenLocalMoveY(answer, answer->LocalPosition().y + 40.0f, 0.2f)
        .SetLoops(2, LoopType::Yoyo)
        .SetLink(&Object())
        .OnComplete([this] { IsClicked(); });
    TweenLocalRotate(answer, {0.0f, 360.0f, 0.0f}, 0.4f, RotateMode::FullTurn);
}

void TutorialManager::IsClicked() {
    clicked = false;
}

void TutorialManager::LevelTransition() {
    // The index moves first because the label and LevelText both read the new step; going from 0
    // to 1 shows "tutorial_step_2".
    ++index;
    RootUIManager* root = Root();
    if (root == nullptr) {
        return;
    }
    if (root->levelCount) {
        root->levelCount->text = Localized("tutorial_step_" + std::to_string(index + 1));
    }
    PlaySound(sound::kLevelBanner);
    SceneObject* banner = root->levelTransition.Get();
    // The step's contents change at 0.4 s, while the banner is down, and taps return at about 1.1
    // s, once it is up. The id lets SkipTutorial kill the whole sequence.
    TweenSequence::Create()
        .Append(TweenLocalMoveY(banner, kBannerDown, 0.4f).SetEase(Ease::OutExpo))
        .AppendCallback([this] { LevelText(); })
        .AppendInterval(0.3f)
        .Append(TweenLocalMoveY(banner, kBannerUp, 0.4f).SetEase(Ease::InExpo))
        .SetId(kTutorialStepTween)
        .SetLink(&Object())
        .OnComplete([this] { ActCol(); });
}

// The cats shown here take taps with the others when the banner has left (ActCol): a tap
// through the banner would start a second one.
void TutorialManager::LevelText() {
    clicked = false;
    SetShown(hint.Get(), false);
    ShowText("");
    switch (CurrentStage().rule) {
        case StageRule::Dance:
            SetCatPose();
            break;
        case StageRule::Sequence:
            index_track = 0;
            SetShown(Cat(index), true);
            MarkAnswer(Cat(0));
            // Clears the tint of cats tapped in the previous step. At index 2 those are cats 0 and
            // 1; cat 2 has just appeared.
            for (int i = 0; i < index; ++i) {
                Tint(Cat(i), Color::White());
            }
            break;
        case StageRule::Pairs:
            // The pairs don't overlap: index 1 shows cats 2 and 3 with 3 as the answer, index 2
            // shows 4 and 5 with 4 as the answer.
            SetShown(Cat(index_twins), true);
            SetShown(Cat(index_twins + 1), true);
            MarkAnswer(Cat(index + 2));
            break;
        default:
            SetShown(Cat(index), true);
            MarkAnswer(Cat(index));
            break;
    }
    // The answer is found by its tag because Dance chose it at random; Demonstrate then uses it
    // through cat.
    SceneObject* answer = nullptr;
    for (const Ref<SceneObject>& c : cats) {
        if (c && c->CompareTag("answer")) {
            answer = c.Get();
        }
    }
    cat = Ref<SceneObject>(answer);
}

void TutorialManager::ActCol() {
    actCol.Raise();
}

// Taps are turned off and not turned on again here. The end panel waits 1.6 s before sliding in.
void TutorialManager::EndTutorial() {
    deactCol.Raise();
    SetShown(hint.Get(), false);
    SetShown(Tagged("skipBtn"), false);
    if (endSound) {
        endSound->Play();
    }
    catJump.Raise();
    PlaySound(sound::kLevelBanner);
    TweenLocalMoveY(Tagged("TutorialOver"), kBannerDown, 0.4f)
        .SetDelay(1.6f)
        .SetEase(Ease::OutCubic)
        .SetLink(&Object());
}

void TutorialManager::SkipTutorial() {
    // The routine stops before the tweens are killed, as it could otherwise start a new banner
    // through LevelTransition.
    coroutinePose.Stop();
    // Nothing of the tutorial may move the shared banner or take a tap once the stage is coming.
    TweenManager& tweens = Engine::Current().Tweens();
    tweens.Kill(kTutorialStepTween);
    tweens.Kill(kTutorialOfferTween);
    deactCol.Raise();
    Store().SetInt("firstPlay" + StageName(), 1);
    PlaySound(sound::kButtonPress);
    if (RootUIManager* root = Root()) {
        root->SceneLoader();
    }
}

// Binds fields and methods to string names, so renaming a string breaks lookups by that name.
// Broadcasts and the routine are exposed through Read as a count or a running flag.
void RegisterTutorialManager(BehaviourRegistry& registry) {
    registry.Register<TutorialManager>("TutorialManager")
        .Field("bgmSound", &TutorialManager::bgmSound)
        .Field("endSound", &TutorialManager::endSound)
        .Field("cat", &TutorialManager::cat)
        .Field("hint", &TutorialManager::hint)
        .Field("currentBaseState", &TutorialManager::currentBaseState)
        .Field("cats", &TutorialManager::cats)
        .Field("tutorialText", &TutorialManager::tutorialText)
        .Field("index", &TutorialManager::index)
        .Field("index_track", &TutorialManager::index_track)
        .Field("index_twins", &TutorialManager::index_twins)
        .Field("clicked", &TutorialManager::clicked)
        .Read("catJump",
              [](const TutorialManager& t) { return static_cast<int>(t.catJump.Count()); })
        .Read("deactCol",
              [](const TutorialManager& t) { return static_cast<int>(t.deactCol.Count()); })
        .Read("actCol", [](const TutorialManager& t) { return static_cast<int>(t.actCol.Count()); })
        .Read("coroutinePose", [](const TutorialManager& t) { return t.coroutinePose.Running(); })
        .Operation("TutorialFirstTransition", &TutorialManager::TutorialFirstTransition)
        .Operation("IsAnswer", &TutorialManager::IsAnswer)
        .Operation("SkipTutorial", &TutorialManager::SkipTutorial)
        .Operation("ActiveCollider", &TutorialManager::ActiveCollider)
        .Operation("SetMove", &TutorialManager::SetMove)
        .Operation("SetSitAni", &TutorialManager::SetSitAni)
        .Operation("SetRandomAni", &TutorialManager::SetRandomAni)
        .Operation("SetCatPose", &TutorialManager::SetCatPose)
        .Operation("LevelTransition", &TutorialManager::LevelTransition)
        .Operation("LevelText", &TutorialManager::LevelText)
        .Operation("ActCol", &TutorialManager::ActCol)
        .Operation("IsClicked", &TutorialManager::IsClicked)
        .Operation("EndTutorial", &TutorialManager::EndTutorial);
}

}  // namespace cc
