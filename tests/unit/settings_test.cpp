/*
 * Drives a whole game world as a player would, through button bindings, a queued back key and the
 * stored sound settings, and checks what reaches the device, the log and the audio channels. Each
 * test builds its own GameWorld, and the address checks compare the complete list of opened pages,
 * so they need that list to start empty with every world. Buttons are looked up by their path in
 * the scene tree and run through the engine's own binding call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_world.hpp"

namespace cc {
namespace {

using test::GameWorld;

// A wrong path throws with the path in the message, so a renamed scene object fails clearly
// instead of through a null reference. The result refers to a control inside the world and must
// not outlive it.
const ButtonControl& Control(const GameWorld& world, const std::string& path) {
    const SceneObject* object = world.root->Object().Find(path);
    if (object == nullptr || object->Get<ButtonControl>() == nullptr) {
        throw std::runtime_error("no control at " + path);
    }
    return *object->Get<ButtonControl>();
}

// Presses a control of the scene as the player would: each of its bindings is called.
void Press(GameWorld& world, const std::string& path) {
    for (const OperationBinding& binding : Control(world, path).onClick) {
        // A failed assertion leaves Press only, skipping the remaining bindings; the calling test
        // carries on with its next line.
        ASSERT_TRUE(world.engine.Invoke(binding, path));
    }
}

TEST(SettingsLinks, TheStoreLinkOpensThePlatformsStorePage) {
    struct Case {
        Platform platform;
        std::string page;
    };
    const std::vector<Case> cases{
        {Platform::Android, "https://play.google.com/store/apps/details?id=com.catcrowd.game"},
        {Platform::Ios, "https://apps.apple.com/app/id1000000001"},
    };
    for (const Case& c : cases) {
        GameWorld world;
        GameDevice().SetPlatform(c.platform);
        Press(world, "extraPanels/settings/rate");
        EXPECT_EQ(GameDevice().OpenedUrls(), std::vector<std::string>{c.page}) << c.page;
    }
}

TEST(SettingsLinks, OnlyWebAddressesAreOpenedAndOthersAreRefusedWithALogLine) {
    GameWorld world;
    for (const char* url : {"https://example.org/cats", "http://example.org/"}) {
        world.root->OpenURL(url);
    }
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "sh -c reboot", ""}) {
        world.root->OpenURL(url);
    }
    EXPECT_EQ(GameDevice().OpenedUrls(),
              (std::vector<std::string>{"https://example.org/cats", "http://example.org/"}));
    // Four addresses are refused, the empty one included, and each must leave its own log line.
    EXPECT_EQ(test::LogLinesContaining("Refused to open the address"), 4);
}

TEST(ExitPrompt, LeavingAsksTheApplicationToQuit) {
    GameWorld world;
    world.engine.QueueBackKey();
    // The back key is only queued above; a frame has to run before the prompt is open.
    world.Frames(1);
    ASSERT_TRUE(world.root->exit);
    EXPECT_FALSE(GameDevice().QuitRequested());
    Press(world, "exitPopUp/card/ExitGame");
    EXPECT_TRUE(GameDevice().QuitRequested());
    EXPECT_FALSE(world.root->exit);
    EXPECT_TRUE(world.analytics.Has("AppClosed"));
}

TEST(ExitPrompt, CancelInAStageLeavesTheHintLockedWhileItCoolsDown) {
    GameWorld world;
    world.Boot();
    // Set before the prompt opens, so that Cancel finds the hint cooling down and gives back the
    // pause button alone.
    world.store.SetInt("IsRunningCoroutineHint", 1);
    world.engine.QueueBackKey();
    world.Frames(1);
    Press(world, "exitPopUp/card/Cancel");
    EXPECT_TRUE(world.root->pauseBtn->interactable);
    EXPECT_FALSE(world.root->hintBtn->interactable);
    EXPECT_TRUE(world.LevelTakesTaps());
}

// The sound switches silence their kind of sound on every channel of the game, the stage's own
// music and the pictures' voices included, whatever volume the game gives the channel.
TEST(SoundSwitches, ASwitchedOffKindPlaysUnheardAtAnyVolume) {
    GameWorld world;
    world.Boot();
    AudioChannel* stageMusic = world.bgm;
    AudioChannel* homeMusic = &world.Entry(0);
    AudioChannel* click = &world.Entry(6);
    AudioChannel* voice = world.root->inNotiZiDa->Get<AudioChannel>();
    ASSERT_TRUE(stageMusic->Clip().starts_with("sounds/bgm_"));
    EXPECT_GT(stageMusic->AudibleVolume(), 0.0f);

    world.store.SetInt("music", 0);
    world.table->ApplySoundSwitches();
    stageMusic->SetVolume(0.15f);
    // The channel keeps the volume the game asked for while nothing is heard. That is why 0.15 is
    // audible again below, once music is switched on, without another SetVolume.
    EXPECT_EQ(stageMusic->Volume(), 0.15f);
    EXPECT_EQ(stageMusic->AudibleVolume(), 0.0f);
    EXPECT_EQ(homeMusic->AudibleVolume(), 0.0f);
    EXPECT_EQ(click->AudibleVolume(), click->Volume());
    EXPECT_EQ(voice->AudibleVolume(), voice->Volume());

    world.store.SetInt("music", 1);
    world.store.SetInt("sound", 0);
    world.table->ApplySoundSwitches();
    EXPECT_EQ(stageMusic->AudibleVolume(), 0.15f);
    EXPECT_EQ(click->AudibleVolume(), 0.0f);
    EXPECT_EQ(voice->AudibleVolume(), 0.0f);
}

}  // namespace
}  // namespace cc
