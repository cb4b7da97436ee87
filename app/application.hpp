#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/adverts.hpp"
#include "platform/analytics.hpp"
#include "platform/device.hpp"
#include "platform/persistent_store.hpp"
#include "platform/services.hpp"

namespace cc {

class Engine;
class AudioOutput;
class Resources;
class Application;

struct StorePreset {
    std::string key;
    StoreValue value;
};

// Everything that decides how the application starts. The defaults are the game's; a scenario's
// set-up and the command line change them before boot.
struct BootConfig {
    std::uint32_t seed = 1;
    int screenWidth = 1080;
    int screenHeight = 1920;
    // Empty: the language of the environment.
    std::string language;
    Platform platform = Platform::Android;
    // The device's local clock at the first boot, running with game time from there; without it
    // a window reads the real clock and a headless run starts at the device's headless start.
    std::optional<LocalTime> clockAtBoot;
    std::vector<StorePreset> store;
    FirstAdsBehaviour adsFirst = FirstAdsBehaviour::Fill;
    SecondAdsBehaviour adsSecond = SecondAdsBehaviour::Finished;
    std::filesystem::path dataDir;
    bool headless = true;
    std::filesystem::path sceneDir;
    std::string firstScene = "LoadingScene";
    // Boot is over once a live instance of this class has been through a whole frame (its
    // first-frame and per-frame calls); empty: after the first frame.
    std::string readyClass;
    // Replaces readyClass when set.
    std::function<bool(const Application&)> ready;
    double bootLimitSeconds = 10.0;
    float frameSeconds = 1.0f / 60.0f;

    // The game's defaults: assets/scenes, then GameHooks::configure.
    static BootConfig Defaults();
};

struct SoundState {
    bool playing = false;
    float volume = 0.0f;
};

// What the game plugs into the application; each is optional.
struct GameHooks {
    // Adjusts the defaults (first scene, ready class) before anything else reads them.
    std::function<void(BootConfig&)> configure;
    // After the engine and the services exist, before the first scene loads.
    std::function<void(Application&)> started;
    // On a normal close, before the store is saved.
    std::function<void(Application&)> closing;
    // An entry of the shared sound table, by name or by index ("3"); an error text when the
    // entry does not exist.
    std::function<std::optional<SoundState>(Application&, const std::string& nameOrIndex,
                                            std::string& error)>
        sound;
    // Starts a stage as the menus do; returns an error text, empty on success.
    std::function<std::string(Application&, const std::string& stage, const std::string& mode)>
        startStage;
    // Replaces the engine's offscreen drawing for screenshots; returns an error text, empty on
    // success.
    std::function<std::string(Application&, const std::filesystem::path& file)> screenshot;
};

// Names a file to which the store appends every save (PersistentStore::SetJournal).
inline constexpr const char* kSaveJournalVariable = "CATCROWD_SAVE_JOURNAL";

// The application as the window starts it: the engine, the services and the first scene. The
// scenario runner and the window front end both drive it, one frame at a time.
class Application {
public:
    explicit Application(BootConfig config);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static GameHooks& Hooks();
    // The running application, else nullptr.
    static Application* Current();

    // Takes the data folder (no other process may use it meanwhile), starts the engine and the
    // services, loads the first scene and runs frames until the ready check holds. Returns an
    // error text, empty on success; on error nothing keeps running.
    std::string Boot();
    // Closes as on exit: the store is saved.
    void Close();
    // Ends without saving anything.
    void Kill();
    std::string Relaunch();
    std::string KillAndBoot();
    bool Running() const { return engine_ != nullptr; }
    int Boots() const { return boots_; }
    // Set when the game stops itself (a scene that cannot be loaded); the front ends end with it.
    void SetExitStatus(int status) { exitStatus_ = status; }
    std::optional<int> ExitStatus() const { return exitStatus_; }

    // One frame of the configured length (or dt seconds).
    void Frame();
    void Frame(float dt);

    Engine& GetEngine() const;
    const BootConfig& Config() const { return config_; }
    // The running application's services (device, store, configuration).
    Services& GetServices() const;
    PersistentStore& Store() const;
    Device& GetDevice() const;
    Analytics* AnalyticsSink() const { return analytics_.get(); }
    Adverts* AdvertsService() const { return adverts_.get(); }

    // Every analytics event since boot or the last ClearEvents, across relaunches.
    std::vector<AnalyticsEvent> Events() const;
    void ClearEvents();

    // The application's focus and pause notifications, as the window delivers them.
    void NotifyFocus(bool focused);
    void NotifyPause(bool paused);
    // The device's local clock; a game-time clock keeps running across relaunches.
    LocalTime LocalClock() const;
    void MoveClock(std::int64_t seconds);

    // The hooks, with a clear error when the game has not filled them.
    std::optional<SoundState> Sound(const std::string& nameOrIndex, std::string& error);
    std::string StartStage(const std::string& stage, const std::string& mode);
    std::string Screenshot(const std::filesystem::path& file);

private:
    bool Ready(bool instanceBeforeFrame) const;
    bool ReadyInstanceExists() const;
    void StartServices();
    void StopServices(bool save);

    BootConfig config_;
    DataFolderLock folderLock_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<Resources> resources_;
    std::unique_ptr<AudioOutput> audio_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<Adverts> adverts_;
    std::unique_ptr<Engine> engine_;
    std::vector<AnalyticsEvent> earlierEvents_;
    // A game-time clock carried from one boot to the next, as whole seconds and a fraction.
    std::optional<LocalTime> clock_;
    double clockFraction_ = 0.0;
    int boots_ = 0;
    std::optional<int> exitStatus_;
};

}  // namespace cc
