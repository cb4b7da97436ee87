/*
 * Checks what the home screen shows for a given number of friends, how the guide bubble and its
 * pointer behave, and how tall the stage's bottom bar becomes on different screens. The challenger
 * cases write unlock keys into the store, have the root manager rebuild its UI, and compare the
 * scene objects with a table row. The guide and layout tests drive a fresh world directly. Views
 * are looked up by path under the root manager's objects, so renaming a scene object breaks these
 * tests even when the behaviour is unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game_world.hpp"

namespace cc {
namespace {

using test::GameWorld;

// How many friends of the unlock order are made, and what the home screen and the battle view
// then show for the challenger.
struct ChallengerCase {
    // Becomes the last part of the test's name, so it must be unique and hold letters and digits
    // only.
    const char* name;
    size_t befriended;
    const char* curScene;
    const char* nextScene;
    int unlockLevel;
    // The four picture fields are suffixes of sprite names: background "4" expects
    // img/background_4 and img/background_battle_4.
    const char* background;
    const char* tree;
    const char* cloud;
    const char* pond;
    const char* battleCat;
    // The controller is listed apart from curScene because the two can differ: DanceDance is
    // expected to use DanceDance_menu.
    const char* catController;
    bool night;
    bool onStage;
};

// A row changes just the scenery it names. With 4 friends the background is 4 while tree, cloud
// and pond stay 0; with 6 friends all four are 6.
const std::vector<ChallengerCase> kCases{
    {"first", 0, "Normal", "FlipHorizon", 7, "0", "0", "0", "0", "cat_inBattle", "Normal", false,
     false},
    {"twins", 3, "Twins", "FlipVertical", 10, "0", "0", "0", "0", "cat_inBattle_twins", "Twins",
     false, false},
    {"upsideDown", 4, "FlipVertical", "TimeAttack", 10, "4", "0", "0", "0", "cat_inBattle_vertical",
     "FlipVertical", false, false},
    {"night", 6, "Temptation", "Track", 10, "6", "6", "6", "6", "cat_inBattle", "Temptation", true,
     false},
    {"chaos", 8, "Chaos", "DanceDance", 12, "0", "0", "0", "0", "cat_inBattle_chaos", "Chaos",
     false, false},
    {"dance", 9, "DanceDance", "catGOD", 18, "9", "0", "9", "0", "cat_inBattle_dance",
     "DanceDance_menu", false, true},
    {"final", 10, "catGOD", "catGOD", 18, "0", "0", "0", "0", "cat_inBattle", "catGOD", false,
     false},
};

const std::string& SpriteOf(const SceneObject* object) {
    return object->Get<SpriteImage>()->sprite;
}

class HomeScreenTest : public ::testing::TestWithParam<ChallengerCase> {
protected:
    // Rebuilds the home screen from the saved keys as a new start would; the looked-up views are
    // shown first, as the cut scene does before it rebuilds.
    void Rebuild(const size_t befriended) {
        // Writes both ones and zeros, so a second call leaves no unlock behind from the first.
        // With 3 friends, entries 0 to 2 of the menu list get 1 and the rest 0.
        for (size_t i = 0; i < root->menuList.size(); ++i) {
            world.store.SetInt("unlock" + root->menuList[i]->Tag(), i < befriended ? 1 : 0);
        }
        root->homeBattle->SetActive(true);
        SetShown(ChildOf(root->topBackground.Get(), "background_battle"), true);
        root->InitUI();
    }

    // Must stay above root, which is initialised from it: members are built in the order they are
    // declared.
    GameWorld world;
    RootUIManager* root = world.root;
};

TEST_P(HomeScreenTest, DressesTheScenesForTheChallenger) {
    const ChallengerCase& c = GetParam();
    if (c.befriended == 10) {
        // Rebuilding with 9 first leaves the unlock level at 18, the value the row for 10 friends
        // still expects.
        Rebuild(9);  // the final state keeps the last challenger's score
    }
    Rebuild(c.befriended);
    EXPECT_EQ(root->curScene, c.curScene);
    EXPECT_EQ(root->nextScene, c.nextScene);
    EXPECT_EQ(root->unlockLevel, c.unlockLevel);
    const std::string counter =
        ChildOf(root->menus.Get(), "UI/catscounter/catscounter")->Get<TextLabel>()->text;
    EXPECT_EQ(counter, std::to_string(c.befriended) + "/10");
    // Friends appear in list order: with 3 made, entries 0 to 2 are on and the later ones off.
    for (size_t i = 0; i < root->menuList.size(); ++i) {
        EXPECT_EQ(root->menuList[i]->ActiveSelf(), i < c.befriended) << i;
    }

    SceneObject* background = ChildOf(root->topBackground.Get(), "background");
    SceneObject* battleBackground = ChildOf(root->topBackground.Get(), "background_battle");
    EXPECT_EQ(SpriteOf(background), std::string("img/background_") + c.background);
    EXPECT_EQ(SpriteOf(battleBackground), std::string("img/background_battle_") + c.background);
    // Rebuild switched this view on just before InitUI, so finding it off proves that InitUI hides
    // it. The same holds for homeBattle further down.
    EXPECT_FALSE(battleBackground->ActiveSelf());
    SceneObject* scenery = ChildOf(root->homeMenu.Get(), "scenery");
    for (const char* tree : {"tree", "tree2"}) {
        EXPECT_EQ(SpriteOf(ChildOf(scenery, tree)), std::string("img/tree_") + c.tree);
    }
    for (const char* cloud : {"CloudGroup/cloud", "CloudGroup/cloud2", "CloudGroup/cloud3"}) {
        EXPECT_EQ(SpriteOf(ChildOf(scenery, cloud)), std::string("img/cloud_") + c.cloud);
    }
    EXPECT_EQ(SpriteOf(ChildOf(scenery, "pond")), std::string("img/pond_") + c.pond);

    SceneObject* stage = ChildOf(root->homeBattle.Get(), "ZiDaAndCat");
    ASSERT_NE(root->catInBattle.Get(), nullptr);
    EXPECT_EQ(root->catInBattle->Name(), c.battleCat);
    // Goes over the children by name prefix, so a battle cat left on from another challenger fails
    // as well as a missing one. Other children, such as the lamp, are passed over.
    for (size_t i = 0; i < stage->ChildCount(); ++i) {
        const SceneObject* child = stage->Child(i);
        if (child->Name().starts_with("cat_inBattle")) {
            EXPECT_EQ(child->ActiveSelf(), child->Name() == c.battleCat) << child->Name();
        }
    }
    EXPECT_EQ(root->animatorCat->ControllerPath(), std::string("animation/") + c.catController);
    EXPECT_EQ(ChildOf(stage, "lamp")->ActiveSelf(), c.night);
    EXPECT_EQ(ChildOf(root->homeMenu.Get(), "blackScreen")->ActiveSelf(), c.night);
    // At night the red channel of her sprite colour is dimmed to 0.36; by day it is back at full.
    EXPECT_FLOAT_EQ(root->charZiDa->Get<SpriteImage>()->color.r, c.night ? 0.36f : 1.0f);
    EXPECT_EQ(ChildOf(root->homeBattle.Get(), "stage_curtain")->ActiveSelf(), c.onStage);
    EXPECT_EQ(ChildOf(stage, "stage_bottom")->ActiveSelf(), c.onStage);

    // Made a std::string first, because comparing two char pointers with == would compare
    // addresses. With no challenger left, the title and the play and tutorial buttons must be
    // hidden.
    const bool final = std::string(c.curScene) == "catGOD";
    EXPECT_EQ(ChildOf(root->homeBattle.Get(), "title")->ActiveSelf(), !final);
    // Found by position, so the order of the children under menus matters here.
    SceneObject* bar = root->menus->Child(2);
    EXPECT_EQ(ChildOf(bar, "play")->ActiveSelf(), !final);
    EXPECT_EQ(ChildOf(bar, "tutorial")->ActiveSelf(), !final);
    EXPECT_FALSE(root->homeBattle->ActiveSelf());
    EXPECT_FALSE(root->chatInBattleCat->ActiveSelf());
    EXPECT_FALSE(root->chatInBattleZiDa->ActiveSelf());
}

// Names each run after its row, so a failure reads as
// UnlockChain/HomeScreenTest.DressesTheScenesForTheChallenger/twins rather than a bare index.
INSTANTIATE_TEST_SUITE_P(UnlockChain, HomeScreenTest, ::testing::ValuesIn(kCases),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// ZiDa's guide line speaks in her bubble; a line that asks for the first play also points at the
// button that starts it, and the pointer goes with the bubble when the player picks the cat.
TEST(ZiDaGuideTest, ShowsTheLineAndPointsOnlyWhereTheLineAsks) {
    struct GuideCase {
        const char* key;
        bool points;
    };
    GameWorld world;
    RootUIManager* root = world.root;
    SceneObject* zida = ChildOf(root->homeMenu.Get(), "ZiDa");
    SceneObject* bubble = ChildOf(zida, "emojiBubble");
    SceneObject* pointer = ChildOf(root->homeMenu.Get(), "BottomUI/battleBtn/guidePointer");
    SceneObject* arrow = ChildOf(pointer, "arrow");
    ASSERT_NE(arrow, nullptr);
    // The order matters: a pointing line, two that do not point, then the first again. This proves
    // that the pointer is taken away by the next line and can come back.
    for (const GuideCase& c : {GuideCase{"gotoplay", true}, GuideCase{"replay", false},
                               GuideCase{"adsskipped", false}, GuideCase{"gotoplay", true}}) {
        // Switched on before each call so that finding it off afterwards is the work of ZiDaGuide.
        SetShown(ChildOf(bubble, "emoji"), true);
        root->ZiDaGuide(c.key);
        EXPECT_TRUE(bubble->ActiveSelf()) << c.key;
        EXPECT_FALSE(ChildOf(bubble, "emoji")->ActiveSelf()) << c.key;
        EXPECT_EQ(ChildOf(bubble, "guide")->Get<TextLabel>()->text, Localized(c.key)) << c.key;
        // A key absent from the table would make both sides of the text comparison the same
        // fallback, so that fallback is ruled out separately.
        EXPECT_NE(Localized(c.key), world.texts->missingTextString) << c.key;
        EXPECT_EQ(pointer->ActiveSelf(), c.points) << c.key;
        EXPECT_EQ(world.engine.Tweens().IsRunning("guidePointer"), c.points) << c.key;
        // Twelve frames pass, so the next line arrives while the pointer's tween may still be
        // under way.
        world.Run(0.2);
    }
    // Asked again while it points, the arrow keeps one nudge between its place and 30 beside it.
    root->ZiDaGuide("gotoplay");
    // Two seconds of frames record how far the arrow strays. A second nudge stacked on the first
    // would push it outside 0 to 30. The upper bound has a wider tolerance because the peak may
    // fall between two frames.
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        world.Frames(1);
        lowest = std::min(lowest, arrow->LocalPosition().x);
        highest = std::max(highest, arrow->LocalPosition().x);
    }
    EXPECT_GE(lowest, -0.01f);
    EXPECT_NEAR(highest, 30.0f, 0.5f);

    root->HideZiDaGuide(zida);
    EXPECT_FALSE(bubble->ActiveSelf());
    EXPECT_FALSE(pointer->ActiveSelf());
    // Compared exactly, since hiding has to put the arrow back at its place and not leave it where
    // the tween stopped.
    EXPECT_EQ(arrow->LocalPosition().x, 0.0f);
    EXPECT_FALSE(world.engine.Tweens().IsRunning("guidePointer"));
}

TEST(ZiDaGuideTest, AwayFromHomeOnlyALogLine) {
    GameWorld world;
    world.root->homeMenu->SetActive(false);
    // Cleared so that the count of one covers this call alone.
    ClearLogHistory();
    world.root->ZiDaGuide("gotoplay");
    EXPECT_EQ(test::LogLinesContaining("ZiDaGuide: no emojiBubble"), 1);
    EXPECT_FALSE(
        ChildOf(world.root->homeMenu.Get(), "BottomUI/battleBtn/guidePointer")->ActiveSelf());
}

TEST(HomeScreenLayout, TheStageBottomBarGrowsWithTallScreensInWholeSteps) {
    struct ScreenCase {
        int width;
        int height;
        float barHeight;
    };
    // The heights follow 190 scaled by the screen's proportions against 1080 x 1920, with the
    // fraction dropped: 190 x 2340 / 1920 = 231.56 gives 231, and three quarters of 190 = 142.5
    // gives 142.
    for (const ScreenCase& c : {ScreenCase{1080, 1920, 190.0f}, ScreenCase{1080, 2340, 231.0f},
                                ScreenCase{1440, 1920, 142.0f}}) {
        GameWorld world("Normal", c.width, c.height);
        SceneObject* bar = ChildOf(world.inStage, "inGameBottomUI");
        EXPECT_FLOAT_EQ(bar->Size().y, c.barHeight) << c.width << "x" << c.height;
        // The width stays 1080 even on the 1440 wide screen, so the bar is measured in layout
        // units and not in screen pixels.
        EXPECT_FLOAT_EQ(bar->Size().x, 1080.0f);
    }
}

}  // namespace
}  // namespace cc
