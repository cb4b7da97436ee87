#include "platform/registry.hpp"
#include "root/root_ui_manager.hpp"

namespace cc {

void RootUIManager::BuildHomeScreen() {}

void RegisterHomeScreen(BehaviourRegistry& registry) {
    registry.Extend<RootUIManager>()
        .Field("menuList", &RootUIManager::menuList)
        .Field("menus", &RootUIManager::menus)
        .Field("topBackground", &RootUIManager::topBackground)
        .Field("homeMenu", &RootUIManager::homeMenu)
        .Field("homeBattle", &RootUIManager::homeBattle)
        .Field("catInBattle", &RootUIManager::catInBattle)
        .Field("animatorCat", &RootUIManager::animatorCat)
        .Field("charZiDa", &RootUIManager::charZiDa)
        .Field("chatInBattleCat", &RootUIManager::chatInBattleCat)
        .Field("chatInBattleZiDa", &RootUIManager::chatInBattleZiDa);
}

}  // namespace cc
