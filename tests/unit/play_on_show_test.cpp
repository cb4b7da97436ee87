/*
 * Shows that a panel's PlayOnShow starts its audio channel when the panel appears, stops it when
 * the panel is hidden, and starts the clip from the beginning next time.
 */
#include "media/play_on_show.hpp"

#include <gtest/gtest.h>

#include "app/game_registration.hpp"
#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/registry.hpp"

namespace cc {
namespace {

TEST(PlayOnShow, PlaysWhileShownAndStopsWhenHidden) {
    RegisterGameBehaviours();
    AudioOutput output;
    Engine engine;
    // Playback follows the engine's clock, so Frame moves it on.
    output.SetTimeSource([&engine] { return engine.Time(); });
    output.RegisterClip("sounds/warning", 10.0);
    engine.CreateScene("Test");
    SceneObject* panel = engine.CreateObject("WarningPanel");
    // Hidden before the behaviour is added, so nothing plays yet.
    panel->SetActive(false);
    SceneObject* source = engine.CreateObject("warningSound");
    auto* channel = source->Add<AudioChannel>();
    channel->SetClip("sounds/warning");
    channel->SetLoop(true);
    AddBehaviour<PlayOnShow>(*panel)->channel = Ref<AudioChannel>(channel);
    engine.Frame(1.0f / 60.0f);
    EXPECT_FALSE(channel->IsPlaying());
    panel->SetActive(true);
    EXPECT_TRUE(channel->IsPlaying());
    engine.Frame(1.0f / 60.0f);
    panel->SetActive(false);
    EXPECT_FALSE(channel->IsPlaying());
    panel->SetActive(true);
    EXPECT_TRUE(channel->IsPlaying());
    // A frame has passed since the first start, so zero means a restart.
    EXPECT_NEAR(channel->Position(), 0.0, 1e-9);
}

}  // namespace
}  // namespace cc
