#include "app/game_setup.hpp"

#include <charconv>
#include <memory>

#include "app/application.hpp"
#include "app/autoplay.hpp"
#include "app/game_registration.hpp"
#include "app/options.hpp"
#include "app/window.hpp"
#include "media/audio_manager.hpp"
#include "media/game_sounds.hpp"
#include "platform/audio.hpp"
#include "platform/device.hpp"
#include "platform/engine.hpp"
#include "platform/engine_components.hpp"
#include "platform/log.hpp"
#include "platform/renderer.hpp"
#include "platform/resources.hpp"
#include "platform/sound_library.hpp"
#include "root/root_ui_manager.hpp"
#include "root/run_helpers.hpp"

namespace cc {

namespace {

// The window and a scenario's boot open the loading scene, which brings the root scene in behind
// its own animation; boot ends after the root manager's first frame, with the loading scene up.
constexpr const char* kFirstScene = "LoadingScene";
// At most ten seconds of frames for the loading scene to go.
constexpr int kLoadingFrames = 600;

std::unique_ptr<SoundLibrary>& Sounds() {
    static std::unique_ptr<SoundLibrary> library;
    return library;
}

void Started(Application& app) {
    RegisterGameBehaviours();
    RegisterEngineComponents(Resources::Current().Root());
    auto& library = Sounds();
    library = std::make_unique<SoundLibrary>(GameSounds(), app.Config().dataDir / "cache");
    SoundLibrary* sounds = library.get();
    // Lengths only: a clip is rendered when it first plays on a device.
    sounds->RegisterAll(AudioOutput::Current());
    if (!app.Config().headless) {
        sounds->Prepare({"bgm_home", "bgm_battle"});
    }
    Resources::Current().SetSoundCheck(
        [sounds](const std::string& path) { return sounds->ClipLength(path).has_value(); });
}

std::optional<SoundState> SoundOf(Application&, const std::string& nameOrIndex,
                                  std::string& error) {
    AudioManager* table = SoundTable();
    if (table == nullptr) {
        error = "no sound table";
        return std::nullopt;
    }
    int index = -1;
    const auto [end, ec] =
        std::from_chars(nameOrIndex.data(), nameOrIndex.data() + nameOrIndex.size(), index);
    Sound* sound = (ec == std::errc() && end == nameOrIndex.data() + nameOrIndex.size())
                       ? table->At(index)
                       : table->Find(nameOrIndex);
    if (sound == nullptr || !sound->source) {
        error = "no sound \"" + nameOrIndex + "\" in the table";
        return std::nullopt;
    }
    return SoundState{sound->source->IsPlaying(), sound->source->Volume()};
}

std::string StartStage(Application& app, const std::string& stage, const std::string& mode) {
    RootUIManager* root = Root();
    if (root == nullptr) {
        return "no RootUIManager is running";
    }
    if (mode != "home" && mode != "battle") {
        return "the menu status must be home or battle, got \"" + mode + "\"";
    }
    // A player reaches a stage only after the loading scene has handed over to the home screen;
    // until then its camera is still on its way, so a shortcut start waits for it.
    Engine& engine = app.GetEngine();
    for (int frame = 0; engine.FindScene(kFirstScene) != nullptr; ++frame) {
        if (frame > kLoadingFrames) {
            return "the loading scene did not hand over to the home screen";
        }
        app.Frame(Device::kHeadlessFrameTime);
    }
    // A first start opens the intro story over the home screen; a shortcut skips it.
    for (int frame = 0; root->IntroStoryOpen(); ++frame) {
        if (frame > kLoadingFrames) {
            return "the intro story did not close";
        }
        root->EndIntroStory();
        app.Frame(Device::kHeadlessFrameTime);
    }
    root->sceneName = stage;
    root->menuStatus = mode;
    root->SceneLoader();
    return {};
}

std::string Screenshot(Application& app, const std::filesystem::path& file) {
    Engine& engine = app.GetEngine();
    if (!Renderer::Screenshot(engine, file.string(), engine.ScreenWidth(), engine.ScreenHeight())) {
        return "the screenshot could not be written to " + file.string();
    }
    return {};
}

}  // namespace

void InstallGame() {
    GameHooks& hooks = Application::Hooks();
    hooks.configure = [](BootConfig& config) {
        config.firstScene = kFirstScene;
        config.readyClass = "RootUIManager";
    };
    hooks.started = Started;
    hooks.closing = [](Application&) {};
    hooks.sound = SoundOf;
    hooks.startStage = StartStage;
    hooks.screenshot = Screenshot;
    InstalledFrontEnds().runAutoplay = RunAutoplay;
    InstalledFrontEnds().runWindow = RunWindow;
}

}  // namespace cc
