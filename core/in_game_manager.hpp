/*
 * Holds the state of one stage run and the calls that drive it. The lists run in parallel, so one
 * index leads to a cat's place, size class, object and player, and index marks how far the run has
 * come. The spawn manager fills the lists, the root manager reveals cats from them, and the small
 * inline methods raise signals that tell the cats to change state.
 */
#pragma once

#include <string>
#include <vector>

#include "core/broadcast.hpp"
#include "platform/animation_player.hpp"
#include "platform/audio.hpp"
#include "platform/behaviour.hpp"
#include "platform/components.hpp"
#include "platform/tween.hpp"

namespace cc {

class BehaviourRegistry;

// The controller of one run of one stage; lives as long as the stage scene.
class InGameManager : public BehaviourOf<InGameManager> {
public:
    static InGameManager* inGameManager;

    ~InGameManager() override;

    // Places, size classes, cats and their players, by the order in which the cats appear.
    std::vector<Vec3> posList;
    // Filled one entry per level by SpawnObj_Flip, so it is shorter than posList during a run.
    std::vector<Vec3> oppCenterPos;
    std::vector<int> objType;
    std::vector<Ref<SceneObject>> obj;
    // A cat without a player gets a null entry, which keeps the positions in step with obj.
    std::vector<Ref<AnimationPlayer>> animatorList;

    Ref<SceneObject> inGameBackground;
    Ref<SceneObject> backgroundCanvas;
    Ref<SceneObject> light1;
    Ref<SceneObject> light2;
    Ref<SceneObject> light3;
    Ref<AudioChannel> bgmSound;
    Ref<AudioChannel> specialSound;

    GoToIdle goIdle;
    GoToIdle activeCollider;
    GoToIdle deactiveCollider;
    GoToIdle goMove;
    GoToIdle goRandomAni;
    GoToIdle backToOriginColor;
    GoToIdle gameOver;
    GoToIdle setAni;
    GoToIdle verticalMove;

    std::string sceneName;
    // Solved levels so far, and on most rules also the position of the newest cat.
    int index = 0;
    // Place of the next cat to tap in the sequence; back to 0 for a new level.
    int index_track = 0;
    int index_twins = 0;
    int index_dance = 3;
    // Set by SetCatPose to the cat whose pose it changes.
    int index_dance_answer = 0;
    // Has two uses: on mirror stages true means the next swap goes to the mirrored side, on pair
    // stages that the first twin is the answer.
    bool turnChk = true;
    int chkUnlock = 0;
    int inGameHintUsage = 0;
    int inGameReviveUsage = 0;
    int inGameWatchingHintAds = 0;
    int inGameWatchingReviveAds = 0;
    int indexWhenRevive = 0;
    bool isHighScore = false;

    void OnCreate() override;
    void OnStart() override;
    void OnDestroy() override;

    void ComPos(SceneObject* cat);
    void ChkClicked();
    void DoTransition(int type);
    void GameOver(SceneObject* cat);
    void ScoreAfterRevive();
    void VerticalMove();

    void EventHandler() { goIdle.Raise(); }
    void ActiveHandler() { activeCollider.Raise(); }
    void DeactiveHandler() { deactiveCollider.Raise(); }
    void CatDance() { goMove.Raise(); }
    void SetRandomAni() { goRandomAni.Raise(); }
    void SpriteColorBackToOrigin() { backToOriginColor.Raise(); }
    void GameOverAlphaChange() { gameOver.Raise(); }
    void SetSitAni() { setAni.Raise(); }
    void VerticalMoveDel() { verticalMove.Raise(); }

    // Track: whether the tint of the cat last tapped in the sequence is still running.
    bool TrackTintRunning() const { return trackTint.IsRunning(); }

private:
    void LayOutCats();
    void Advance(SceneObject* cat);
    // Runs when the answer's move ends, so the next swap goes the other way.
    void VerticalComplete() { turnChk = !turnChk; }
    void StopHintNudge() const;
    void Decided();
    void JudgeTrack(SceneObject* cat, bool right);
    void JudgeTwins(SceneObject* cat, bool right);
    void JudgeTimeAttack(SceneObject* cat, bool right);
    void JudgeDance(SceneObject* cat, bool right);
    SceneObject* Cat(int i) const;

    Ref<SpriteImage> trackImg;
    // Kept so that a wrong tap can kill a running tint before its end callback advances the
    // sequence.
    Tween trackTint;
};

void RegisterInGameManager(BehaviourRegistry& registry);

}  // namespace cc
