#include "root/root_ui_manager.hpp"

#include "core/timer.hpp"
#include "media/audio_manager.hpp"
#include "platform/registry.hpp"

namespace cc {

RootUIManager* RootUIManager::rootUIManager = nullptr;

SceneObject* RootUIManager::InStageInterface() const {
    return Object().Child(3);
}

void RootUIManager::PlaySound(int index) const {
    if (AudioManager* table = audioManager.Get()) {
        table->PlaySoundByIndex(index);
    }
}

void RootUIManager::PlaySound(const std::string& name) const {
    if (AudioManager* table = audioManager.Get()) {
        table->PlaySound(name);
    }
}

void RootUIManager::StopSound(const std::string& name) const {
    if (AudioManager* table = audioManager.Get()) {
        table->StopSound(name);
    }
}

void RegisterRootUIManager(BehaviourRegistry& registry) {
    registry
        .Register<RootUIManager>("RootUIManager")
        // shared run state
        .Field("sceneName", &RootUIManager::sceneName)
        .Field("menuStatus", &RootUIManager::menuStatus)
        .Field("clicked", &RootUIManager::clicked)
        .Field("btnName", &RootUIManager::btnName)
        .Field("cutSceneEvent", &RootUIManager::cutSceneEvent)
        .Field("curScene", &RootUIManager::curScene)
        .Field("nextScene", &RootUIManager::nextScene)
        .Field("unlockLevel", &RootUIManager::unlockLevel)
        .Field("curHighScore", &RootUIManager::curHighScore)
        .Field("audioManager", &RootUIManager::audioManager)
        // economy
        .Field("menuList", &RootUIManager::menuList)
        .Field("coroutineHintDuration", &RootUIManager::coroutineHintDuration)
        .Field("coroutineReviveDuration", &RootUIManager::coroutineReviveDuration)
        .Field("coroutineRewardDuration", &RootUIManager::coroutineRewardDuration)
        .Field("hintCount", &RootUIManager::hintCount)
        .Field("reviveCount", &RootUIManager::reviveCount)
        .Field("hintUsage", &RootUIManager::hintUsage)
        .Field("reviveUsage", &RootUIManager::reviveUsage)
        .Field("watchingHintAds", &RootUIManager::watchingHintAds)
        .Field("watchingReviveAds", &RootUIManager::watchingReviveAds)
        .Field("hintCountText", &RootUIManager::hintCountText)
        .Field("reviveCountText", &RootUIManager::reviveCountText)
        .Field("particle", &RootUIManager::particle)
        .Operation("Hint", &RootUIManager::Hint)
        .Operation("Revive", &RootUIManager::Revive)
        .Operation("CountHintRevive", &RootUIManager::CountHintRevive)
        .Operation("ResetHintReviveCount", &RootUIManager::ResetHintReviveCount)
        // core
        .Field("levelTransition", &RootUIManager::levelTransition)
        .Field("levelCount", &RootUIManager::levelCount)
        .Field("animatorTransition", &RootUIManager::animatorTransition)
        .Field("pauseBtn", &RootUIManager::pauseBtn)
        .Field("hintBtn", &RootUIManager::hintBtn)
        .Field("timerControl", &RootUIManager::timerControl)
        .Read("coroutineUIRunning", [](const RootUIManager& r) { return r.coroutineUI.Running(); })
        .Operation("DoFirstTransition", &RootUIManager::DoFirstTransition)
        .Operation("DoFirstComplete", &RootUIManager::DoFirstComplete)
        .Operation("DoLevelTransition", &RootUIManager::DoLevelTransition)
        .Operation("DoComplete", &RootUIManager::DoComplete)
        .Operation("DoOutComplete", &RootUIManager::DoOutComplete)
        .Operation("DoDanceComplete", &RootUIManager::DoDanceComplete)
        .Operation("DoDanceOutComplete", &RootUIManager::DoDanceOutComplete)
        .Operation("objCreatorDance", &RootUIManager::objCreatorDance)
        .Operation("DoDanceTransition", &RootUIManager::DoDanceTransition)
        .Operation("ExitCoroutine", &RootUIManager::ExitCoroutine)
        .Operation("ActiveUI", &RootUIManager::ActiveUI)
        .Operation("DeactiveUI", &RootUIManager::DeactiveUI)
        .Operation("RotateBackground", &RootUIManager::RotateBackground)
        .Operation("DoMove", &RootUIManager::DoMove)
        .Operation("FlipSprite", &RootUIManager::FlipSprite)
        // flow
        .Field("gamePanel", &RootUIManager::gamePanel)
        .Field("gameOverUnlockImg", &RootUIManager::gameOverUnlockImg)
        .Field("reviveBtn", &RootUIManager::reviveBtn)
        .Field("extraPanel", &RootUIManager::extraPanel)
        .Field("inGameNotification", &RootUIManager::inGameNotification)
        .Field("inGameDesc", &RootUIManager::inGameDesc)
        .Field("inNotiZiDa", &RootUIManager::inNotiZiDa)
        .Field("inNotiTarget", &RootUIManager::inNotiTarget)
        .Operation("PausePressed", &RootUIManager::PausePressed)
        .Operation("Resume", &RootUIManager::Resume)
        .Operation("ImageChanger", &RootUIManager::ImageChanger)
        .Operation("SceneLoader", &RootUIManager::SceneLoader)
        .Operation("Restart", &RootUIManager::Restart)
        .Operation("MainMenu", &RootUIManager::MainMenu)
        .Operation("ChangeInGameNotification", &RootUIManager::ChangeInGameNotification)
        .Operation("PauseAni", &RootUIManager::PauseAni)
        .Operation("ResetInGameNotification", &RootUIManager::ResetInGameNotification)
        .Operation("IsNewLevelReached", &RootUIManager::IsNewLevelReached)
        // home
        .Field("menus", &RootUIManager::menus)
        .Field("topBackground", &RootUIManager::topBackground)
        .Field("playMenu", &RootUIManager::playMenu)
        .Field("homeMenu", &RootUIManager::homeMenu)
        .Field("homeBattle", &RootUIManager::homeBattle)
        .Field("catInBattle", &RootUIManager::catInBattle)
        .Field("bPos", &RootUIManager::bPos)
        .Field("charZiDa", &RootUIManager::charZiDa)
        .Field("animatorZiDa", &RootUIManager::animatorZiDa)
        .Field("animatorCat", &RootUIManager::animatorCat)
        .Field("chatInBattleCat", &RootUIManager::chatInBattleCat)
        .Field("chatInBattleZiDa", &RootUIManager::chatInBattleZiDa)
        .Field("selectedCat", &RootUIManager::selectedCat)
        .Field("menuPos", &RootUIManager::menuPos)
        .Field("playName", &RootUIManager::playName)
        .Field("highScore", &RootUIManager::highScore)
        .Field("sceneNameRect", &RootUIManager::sceneNameRect)
        .Operation("CallCatName", &RootUIManager::CallCatName)
        .Operation("InitScene", &RootUIManager::InitScene)
        .Operation("MenuSelectionCancel", &RootUIManager::MenuSelectionCancel)
        .Operation("MoveCloud", &RootUIManager::MoveCloud)
        // story
        .Operation("CutScene", &RootUIManager::CutScene);
}

}  // namespace cc
