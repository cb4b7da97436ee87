/*
 * Publishes the level controller, the spawner, the cats and the timer to a registry, so that they
 * can be reached by text name. Each chained call pairs a string with a member: Field binds a data
 * member directly, Read wraps a getter in a lambda, and Operation binds a method. No behaviour is
 * created or run here; the function only describes the types to the registry it is handed.
 */
#include "core/clicked.hpp"
#include "core/in_game_manager.hpp"
#include "core/root_spawn_manager.hpp"
#include "core/timer.hpp"
#include "platform/registry.hpp"
#include "root/game_registration.hpp"

namespace cc {

// The strings are separate from the C++ identifiers. Renaming a member breaks the build here until
// its pointer is updated, but a changed or misspelled string still compiles and shows up only when
// something looks up the name. Members bound by pointer must also be accessible from this
// function, which is why private state goes through a getter.
void RegisterCoreBehaviours(BehaviourRegistry& registry) {
    // The broadcasts that Clicked::OnStart subscribes to, such as activeCollider and goIdle, are
    // not listed as fields, since those links are made in code. Operations may differ in their
    // parameters: Clicked calls ComPos with its object but VerticalMove with nothing.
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

    // The limits and worldPos go through getters that run at each read, so a reader sees the
    // current value and cannot assign one. The onScreenScale names step by 5 from 20 to 40 and
    // then jump to 50, with no entry for 45. Two operations begin with a lower-case letter, and
    // their strings keep that spelling.
    registry.Register<RootSpawnManager>("RootSpawnManager")
        .Field("cats", &RootSpawnManager::cats)
        .Field("flyingCat", &RootSpawnManager::flyingCat)
        .Field("allThingsDone", &RootSpawnManager::allThingsDone)
        .Field("onScreenScale_20", &RootSpawnManager::onScreenScale_20)
        .Field("onScreenScale_25", &RootSpawnManager::onScreenScale_25)
        .Field("onScreenScale_30", &RootSpawnManager::onScreenScale_30)
        .Field("onScreenScale_35", &RootSpawnManager::onScreenScale_35)
        .Field("onScreenScale_40", &RootSpawnManager::onScreenScale_40)
        .Field("onScreenScale_50", &RootSpawnManager::onScreenScale_50)
        .Read("limitTop", [](const RootSpawnManager& m) { return m.LimitTop(); })
        .Read("limitBottom", [](const RootSpawnManager& m) { return m.LimitBottom(); })
        .Read("limitLeft", [](const RootSpawnManager& m) { return m.LimitLeft(); })
        .Read("limitRight", [](const RootSpawnManager& m) { return m.LimitRight(); })
        .Read("worldPos", [](const RootSpawnManager& m) { return m.WorldPos(); })
        .Operation("setScale", &RootSpawnManager::setScale)
        .Operation("objCreator", &RootSpawnManager::objCreator)
        .Operation("SetCatPose", &RootSpawnManager::SetCatPose)
        .Operation("InstantiateObjTwins", &RootSpawnManager::InstantiateObjTwins);

    // The four component references are bound as fields, while objScale is read-only because the
    // cat measures it itself at start and its tap animations rely on it. ActiveCol, DeActiveCol
    // and GameOver also run through broadcasts, but OnStart subscribes Restart to none, so it has
    // to be called directly or by this name.
    registry.Register<Clicked>("Clicked")
        .Field("animator", &Clicked::animator)
        .Field("_collider", &Clicked::_collider)
        .Field("objImg", &Clicked::objImg)
        .Field("objEye", &Clicked::objEye)
        .Read("objScale", [](const Clicked& c) { return c.ObjScale(); })
        .Operation("ActiveCol", &Clicked::ActiveCol)
        .Operation("DeActiveCol", &Clicked::DeActiveCol)
        .Operation("GameOver", &Clicked::GameOver)
        .Operation("Restart", &Clicked::Restart);

    // timerAnimationPlaying has no data member behind it: each read asks the timerAnimation object
    // whether it is playing. The TimerAnimation operation differs from that object only in its
    // first letter, so take care with case when editing either.
    registry.Register<Timer>("Timer")
        .Field("setTimer", &Timer::setTimer)
        .Field("sec", &Timer::sec)
        .Field("timerCounter", &Timer::timerCounter)
        .Field("timeTicking", &Timer::timeTicking)
        .Field("warningSound", &Timer::warningSound)
        .Field("timeOver", &Timer::timeOver)
        .Field("timerAlarm", &Timer::timerAlarm)
        .Field("timerAnimationExists", &Timer::timerAnimationExists)
        .Read("timerAnimationPlaying", [](const Timer& t) { return t.timerAnimation.IsPlaying(); })
        .Operation("TimerAnimation", &Timer::TimerAnimation);
}

}  // namespace cc
