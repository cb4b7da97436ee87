/*
 * Runs one stage from its first banner to its end: lays out the cats, judges taps and decides
 * whether the next level opens or the run is over. OnStart has the cats placed and hands over to
 * the root manager, whose banner routines reveal a level and open it for taps. A tapped cat enters
 * through ComPos, goes to the judge of the stage's rule and leaves through DoTransition or
 * GameOver. The "answer" tag on a cat and the counter index are the state shared with the spawn
 * manager and the root manager, so a judge has to update both before the next banner comes down.
 */
#include "core/in_game_manager.hpp"

#include <string>

#include "core/clicked.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/timer.hpp"
#include "economy/analytics_manager.hpp"
#include "platform/analytics.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"
#include "platform/services.hpp"
#include "platform/tween.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"
#include "root/stage_table.hpp"

namespace cc {

InGameManager* InGameManager::inGameManager = nullptr;

InGameManager* StageRun() {
    return Live(InGameManager::inGameManager);
}

// Returns 0 both on the first level and when no run is alive, so a caller that must tell these
// apart has to ask StageRun.
int StageScore() {
    const InGameManager* run = StageRun();
    return run != nullptr ? run->index : 0;
}

namespace {

// Scores at which three more cats join the dance. objCreatorDance and DoDanceOutComplete compare
// the score with the same 8 and 15 as literals, so a change here has to be made there too.
constexpr int kDanceFirstJoin = 8;
constexpr int kDanceSecondJoin = 15;
constexpr int kDanceLastLevel = 50;
const Color kTrackTint{0.9f, 0.73f, 0.73f, 1.0f};

// PosSearch hands out classes 0 to 4, while class 5 belongs to the dance grid and is left alone by
// the resize in VerticalMove.
constexpr int kLastSwappedClass = 4;

// The picture named by Clicked wins over a sprite on the cat itself; the result is null when the
// cat has neither.
SpriteImage* BodyImage(SceneObject* cat) {
    if (cat == nullptr) {
        return nullptr;
    }
    if (const Clicked* clicked = cat->Get<Clicked>(); clicked != nullptr && clicked->objImg) {
        return clicked->objImg.Get();
    }
    return cat->Get<SpriteImage>();
}

}  // namespace

InGameManager::~InGameManager() {
    // A second manager that goes away must not unregister the one in charge, hence the comparison
    // here and in OnDestroy.
    if (inGameManager == this) {
        inGameManager = nullptr;
    }
}

void InGameManager::OnCreate() {
    // A live manager keeps its place, but one whose object is already destroyed is replaced, so a
    // new stage can register before the old manager is freed.
    if (inGameManager == nullptr || inGameManager->Object().IsDestroyed()) {
        inGameManager = this;
    }
    // OnStart looks up the stage's rules by this name, so it has to be set by then.
    if (Root() != nullptr) {
        sceneName = Root()->sceneName;
    }
    // SetCatPose draws the answer below this number, so it has to match the cats on show: 3 at
    // first, 6 from score 8, 9 from score 15.
    index_dance = 3;
}

void InGameManager::OnDestroy() {
    if (inGameManager == this) {
        inGameManager = nullptr;
    }
}

void InGameManager::OnStart() {
    const StageInfo& stage = StageRules(sceneName);
    if (stage.musicAtStart && bgmSound) {
        bgmSound->Play();
    }
    // The cats must exist before a banner routine starts below, because those routines reveal them
    // by their position in obj.
    LayOutCats();
    if (AnalyticsManager* reports = Reports()) {
        // Stamped after the layout, so the time spent searching for places lies before the start
        // of the game.
        reports->gameStartTime = AnalyticsManager::Now();
    }
    if (stage.readsUnlock) {
        chkUnlock = Store().GetInt("unlock" + sceneName);
    }
    RootUIManager* root = Root();
    if (root == nullptr) {
        return;
    }
    if (stage.turningBackground) {
        root->RotateBackground(inGameBackground.Get());
    }
    root->ChangeInGameNotification();
    // The dance first shows its cats dancing and reaches a level through ReadyToPose; the other
    // rules go straight to their first level.
    if (stage.rule == StageRule::Dance) {
        StartRoutine(root->DanceStayTransition(stage.bannerPause));
    } else {
        StartRoutine(root->StayTransition(stage.bannerPause));
    }
}

void InGameManager::LayOutCats() {
    Engine& engine = Engine::Current();
    RootUIManager* root = Root();
    const Scene* active = engine.ActiveScene();
    // The root scene is still the active one when the stage was loaded beside it; the menus are
    // hidden and the stage made active before a cat is created.
    if (active != nullptr && active->Name() == "SceneManager") {
        if (root != nullptr) {
            SetShown(root->menus.Get(), false);
            SetShown(root->topBackground.Get(), false);
        }
        engine.SetActiveScene(sceneName);
    }
    RootSpawnManager* spawn = Placement();
    if (spawn == nullptr) {
        return;
    }
    // Has to come first: it measures the play area and the class sizes from which both searches
    // work. The sizes come from cats even on stages that instantiate flyingCat.
    spawn->setScale(spawn->cats.Get());
    const StageInfo& stage = StageRules(sceneName);
    if (stage.layout == StageLayout::Dance) {
        spawn->PosSearchDance(posList, objType);
    } else {
        spawn->PosSearch(posList, objType);
    }
    // Starting from an empty list, this is 50 after PosSearch and 9 after the dance grid.
    const int places = static_cast<int>(posList.size());
    if (stage.catTemplate == CatTemplate::Twins) {
        spawn->InstantiateObjTwins(places);
    } else if (stage.catTemplate == CatTemplate::FlyingCat) {
        spawn->InstantiateObj(spawn->flyingCat.Get(), places);
    } else {
        spawn->InstantiateObj(spawn->cats.Get(), places);
    }
}

// Gives null for an index outside the list, which callers rely on: after the last level ChkClicked
// asks for Cat(50) in a list of 50.
SceneObject* InGameManager::Cat(const int i) const {
    if (i < 0 || static_cast<size_t>(i) >= obj.size()) {
        return nullptr;
    }
    return obj[static_cast<size_t>(i)].Get();
}

// ---------------------------------------------------------------- judging a tap

void InGameManager::StopHintNudge() const {
    RootUIManager* root = Root();
    if (root == nullptr) {
        return;
    }
    SetShown(root->particle.Get(), false);
    // The routine is stopped before the bounce; otherwise a JumpUI still in its wait could start a
    // new bounce after this cleanup.
    root->coroutineUI.Stop();
    root->StopHintBounce();
}

// Every decided tap stops the cats taking taps and turns the in-stage buttons off.
void InGameManager::Decided() {
    // Taps come back through ActiveHandler and the buttons through ActiveUI, once the banner has
    // left the next level.
    DeactiveHandler();
    if (Root() != nullptr) {
        Root()->DeactiveUI();
    }
}

void InGameManager::ComPos(SceneObject* cat) {
    if (cat == nullptr) {
        return;
    }
    StopHintNudge();
    // Read before judging, because a right tap takes the tag off the cat.
    const bool right = cat->CompareTag("answer");
    switch (StageRules(sceneName).rule) {
        case StageRule::Sequence:
            JudgeTrack(cat, right);
            break;
        case StageRule::Pairs:
            JudgeTwins(cat, right);
            break;
        case StageRule::Clock:
            JudgeTimeAttack(cat, right);
            break;
        case StageRule::Dance:
            JudgeDance(cat, right);
            break;
        case StageRule::NewCat:
            Decided();
            if (right) {
                Advance(cat);
            } else {
                // The cat added last is the answer here, so it is the one pointed out to the
                // player.
                GameOver(Cat(index));
            }
            break;
    }
}

// Cats are tapped in order of appearance. A right tap does not call Decided, since a level takes
// several taps; the sequence moves on in ChkClicked when the tint ends.
void InGameManager::JudgeTrack(SceneObject* cat, const bool right) {
    if (!right) {
        // The tint of the cat tapped before must not advance the sequence after the run ended.
        trackTint.Kill();
        Decided();
        GameOver(Cat(index_track));
        return;
    }
    SceneObject* due = Cat(index_track);
    // The cat keeps its tag until the tint ends, so a second tap on it still counts as right.
    // Ignoring it keeps one tap from advancing the sequence twice.
    if (trackTint.IsRunning() && cat == due) {
        return;
    }
    trackImg = BodyImage(due);
    trackTint = TweenColor(trackImg.Get(), kTrackTint, 0.2f).SetLink(&Object()).OnComplete([this] {
        ChkClicked();
    });
}

void InGameManager::JudgeTwins(SceneObject* cat, const bool right) {
    Decided();
    if (!right) {
        // Either twin can be the answer, so it is found by its tag instead of by a position.
        GameOver(Engine::Current().FindWithTag("answer"));
        return;
    }
    // index_twins is the place of the pair's first cat and index counts solved pairs: with 50
    // places the 25th right tap makes them 50 and 25 and completes the run.
    index_twins += 2;
    index += 1;
    cat->SetTag("Untagged");
    DoTransition(index_twins < static_cast<int>(posList.size()) ? 0 : 2);
    // SpawnObj_Twins reads this flag later, behind the banner, so the answer alternates between
    // the first and the second cat of a pair.
    turnChk = !turnChk;
}

void InGameManager::JudgeTimeAttack(SceneObject* cat, const bool right) {
    Timer* timer = Root() != nullptr ? Root()->timerControl.Get() : nullptr;
    if (timer != nullptr) {
        // The clock is held for both outcomes, so it does not run during the banner or the
        // game-over show. DoOutComplete sets the flag and plays the animation again.
        timer->setTimer = false;
        timer->timerAnimation.Pause();
    }
    Decided();
    if (right) {
        Advance(cat);
        return;
    }
    if (timer != nullptr && timer->timeTicking) {
        timer->timeTicking->Stop();
    }
    SetShown(Tagged("warningPanel"), false);
    GameOver(Cat(index));
    if (timer != nullptr) {
        timer->timerAnimation.Complete();
    }
}

void InGameManager::JudgeDance(SceneObject* cat, const bool right) {
    Decided();
    if (!right) {
        GameOver(Cat(index_dance_answer));
        return;
    }
    index += 1;
    cat->SetTag("Untagged");
    RootUIManager* root = Root();
    // The new cats dance before the next level, and ReadyToPose calls DoLevelTransition
    // afterwards. index_dance grows first because the next SetCatPose already draws from the
    // larger group.
    if (index == kDanceFirstJoin || index == kDanceSecondJoin) {
        index_dance = index == kDanceFirstJoin ? 6 : 9;
        if (root != nullptr) {
            root->DoDanceTransition();
        }
        return;
    }
    // A score of 50 still leads to another level; 51 completes the run.
    DoTransition(index > kDanceLastLevel ? 2 : 0);
}

void InGameManager::Advance(SceneObject* cat) {
    index += 1;
    // Without this the cat would still count as right in the next level, next to the new answer.
    cat->SetTag("Untagged");
    DoTransition(index < static_cast<int>(posList.size()) ? 0 : 2);
}

// Ends one step of the sequence. With index 2, cats 0 and 1 pass the tag on to their successor;
// cat 2 has k equal to index, so the level is solved, index becomes 3 and the sequence restarts at
// cat 0.
void InGameManager::ChkClicked() {
    if (SceneObject* done = Cat(index_track)) {
        done->SetTag("Untagged");
    }
    const int k = index_track;
    index_track = k + 1;
    if (k != index) {
        if (SceneObject* next = Cat(k + 1)) {
            next->SetTag("answer");
        }
        return;
    }
    Decided();
    index += 1;
    if (SceneObject* next = Cat(index)) {
        // SpawnObj_Track gives the tag to cat 0, so the cat about to appear must not carry one.
        next->SetTag("Untagged");
    }
    if (index == static_cast<int>(posList.size())) {
        DoTransition(2);
        return;
    }
    index_track = 0;
    DoTransition(0);
}

// ---------------------------------------------------------------- the end of a level

void InGameManager::DoTransition(const int type) {
    RootUIManager* root = Root();
    if (root == nullptr) {
        return;
    }
    // 0 opens the next level, 1 ends a lost run and 2 a completed one; other values do nothing.
    // Only 2 stops the music here, as GameOver has already done so for 1.
    switch (type) {
        case 0:
            root->DoLevelTransition();
            break;
        case 1:
            root->ActivePauseGameOver(1, index);
            break;
        case 2:
            if (bgmSound) {
                bgmSound->Stop();
            }
            root->ActivePauseGameOver(2, index);
            break;
        default:
            break;
    }
}

// Ends a lost run. The cat passed in is the right answer, not the one tapped, and it is punched to
// show the player what was missed.
void InGameManager::GameOver(SceneObject* cat) {
    if (bgmSound) {
        bgmSound->Stop();
    }
    RootUIManager* root = Root();
    PlaySound(sound::kWrongTap);
    if (root != nullptr) {
        root->IsNewLevelReached();
    }
    GameOverAlphaChange();
    // With no cat there is no tween whose end could open the result, so it opens at once.
    if (cat == nullptr) {
        DoTransition(1);
        return;
    }
    // Three punches of 0.6 s after a delay of 0.1 s put the result about 1.9 s after the tap.
    TweenPunchScale(cat, {5.0f, 5.0f, 0.0f}, 0.6f, 4, 1.0f)
        .SetDelay(0.1f)
        .SetLoops(3)
        .SetLink(&Object())
        .OnComplete([this] { DoTransition(1); });
}

void InGameManager::ScoreAfterRevive() {
    if (inGameReviveUsage != 0) {
        // Logs the levels gained since the revive: a score of 20 after a revive at 12 gives 8.
        Analytics::Current().Log("ScoreAfterRevive", {{"Score", index - indexWhenRevive}});
    }
}

// The swap brings every cat back to the resting size of its class: its placement scale, as a
// local scale under the stage canvas.
void InGameManager::VerticalMove() {
    const RootSpawnManager* spawn = Placement();
    const SceneObject* canvas = backgroundCanvas.Get();
    const float canvasScale = canvas != nullptr ? canvas->LossyScale().x : 1.0f;
    // Cats 0 to index are the ones revealed so far.
    for (int i = 0; i <= index; ++i) {
        SceneObject* cat = Cat(i);
        const size_t at = static_cast<size_t>(i);
        if (cat == nullptr || at >= posList.size()) {
            continue;
        }
        const int sizeClass = at < objType.size() ? objType[at] : -1;
        if (spawn != nullptr && sizeClass >= 0 && sizeClass <= kLastSwappedClass &&
            canvasScale > 0.0f) {
            // ScaleOfClass is a world scale, so it is divided by the canvas scale: 0.5 under a
            // canvas of 0.02 becomes a local 25.
            TweenScale(cat, spawn->ScaleOfClass(sizeClass) / canvasScale, 0.3f)
                .SetEase(Ease::InOutExpo);
        }
        // SpawnObj_Flip adds one mirrored place per level, so both lists share the index. A true
        // turnChk sends the cats to the mirrored side.
        const Vec3 target = turnChk && at < oppCenterPos.size() ? oppCenterPos[at] : posList[at];
        Tween move = TweenMove(cat, target, 0.8f).SetEase(Ease::OutQuint);
        // One cat carries the tag, so the sound plays once and turnChk turns over once per swap,
        // after the loop has read it for the whole group.
        if (cat->CompareTag("answer")) {
            if (specialSound) {
                specialSound->Play();
            }
            move.SetLink(&Object()).OnComplete([this] { VerticalComplete(); });
        }
    }
    // Taps are accepted while the cats are still moving.
    ActiveHandler();
}

void RegisterInGameManager(BehaviourRegistry& registry) {
    // The names are plain strings, so renaming a member does not change the name it is registered
    // under.
    registry.Register<InGameManager>("InGameManager")
        .Field("posList", &InGameManager::posList)
        .Field("oppCenterPos", &InGameManager::oppCenterPos)
        .Field("objType", &InGameManager::objType)
        .Field("obj", &InGameManager::obj)
        .Field("animatorList", &InGameManager::animatorList)
        .Field("inGameBackground", &InGameManager::inGameBackground)
        .Field("backgroundCanvas", &InGameManager::backgroundCanvas)
        .Field("light1", &InGameManager::light1)
        .Field("light2", &InGameManager::light2)
        .Field("light3", &InGameManager::light3)
        .Field("bgmSound", &InGameManager::bgmSound)
        .Field("specialSound", &InGameManager::specialSound)
        .Field("sceneName", &InGameManager::sceneName)
        .Field("index", &InGameManager::index)
        .Field("index_track", &InGameManager::index_track)
        .Field("index_twins", &InGameManager::index_twins)
        .Field("index_dance", &InGameManager::index_dance)
        .Field("index_dance_answer", &InGameManager::index_dance_answer)
        .Field("turnChk", &InGameManager::turnChk)
        .Field("chkUnlock", &InGameManager::chkUnlock)
        .Field("inGameHintUsage", &InGameManager::inGameHintUsage)
        .Field("inGameReviveUsage", &InGameManager::inGameReviveUsage)
        .Field("inGameWatchingHintAds", &InGameManager::inGameWatchingHintAds)
        .Field("inGameWatchingReviveAds", &InGameManager::inGameWatchingReviveAds)
        .Field("indexWhenRevive", &InGameManager::indexWhenRevive)
        .Field("isHighScore", &InGameManager::isHighScore)
        .Operation("ComPos", &InGameManager::ComPos)
        .Operation("ChkClicked", &InGameManager::ChkClicked)
        .Operation("DoTransition", &InGameManager::DoTransition)
        .Operation("GameOver", &InGameManager::GameOver)
        .Operation("ScoreAfterRevive", &InGameManager::ScoreAfterRevive)
        .Operation("VerticalMove", &InGameManager::VerticalMove)
        .Operation("EventHandler", &InGameManager::EventHandler)
        .Operation("ActiveHandler", &InGameManager::ActiveHandler)
        .Operation("DeactiveHandler", &InGameManager::DeactiveHandler)
        .Operation("CatDance", &InGameManager::CatDance)
        .Operation("SetRandomAni", &InGameManager::SetRandomAni)
        .Operation("SpriteColorBackToOrigin", &InGameManager::SpriteColorBackToOrigin)
        .Operation("GameOverAlphaChange", &InGameManager::GameOverAlphaChange)
        .Operation("SetSitAni", &InGameManager::SetSitAni)
        .Operation("VerticalMoveDel", &InGameManager::VerticalMoveDel);
}

}  // namespace cc
