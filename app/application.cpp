/*
 * Starts, steps and ends one application: the data folder lock, the services, the engine and the
 * first scene. Boot takes the lock, builds the services, then the engine, and runs frames until
 * the ready check holds; Close and Kill both end in StopServices, which takes things down with the
 * engine first and the lock last. Whether an engine exists is what Running reports, so the
 * accessors throw and the notifications skip work according to what is alive. The clock, its
 * fraction and past analytics events live in the Application itself and so outlast a relaunch.
 */
#include "app/application.hpp"

#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "platform/audio.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/registry.hpp"
#include "platform/renderer.hpp"
#include "platform/resources.hpp"

namespace cc {

namespace {

// Not an owner: Boot points it at the application once the engine exists, and StopServices clears
// it only if it still points at the one being stopped.
Application* runningApplication = nullptr;

}  // namespace

// The configure hook runs last, so it can replace the scene folder set here as well as the member
// defaults.
BootConfig BootConfig::Defaults() {
    BootConfig config;
    config.sceneDir = Resources::FindAssetsRoot() / "scenes";
    if (Application::Hooks().configure) {
        Application::Hooks().configure(config);
    }
    return config;
}

// The clock is read from config_, not from the parameter, which has already been moved from. This
// relies on config_ being declared before clock_.
Application::Application(BootConfig config)
    : config_(std::move(config)), clock_(config_.clockAtBoot) {}

// Destroying a running application is a normal close, with the closing hook and a save. Call Kill
// first to end without them.
Application::~Application() {
    if (Running()) {
        Close();
    }
}

Application* Application::Current() {
    return runningApplication;
}

GameHooks& Application::Hooks() {
    static GameHooks hooks;
    return hooks;
}

Engine& Application::GetEngine() const {
    if (!engine_) {
        throw std::logic_error("the application is not running");
    }
    return *engine_;
}

Services& Application::GetServices() const {
    if (!services_) {
        throw std::logic_error("the application is not running");
    }
    return *services_;
}

PersistentStore& Application::Store() const {
    return GetServices().store;
}

Device& Application::GetDevice() const {
    return GetServices().device;
}

// Expects the folder lock to be held and the engine not to exist yet. The engine is made
// afterwards, so callbacks set here must cope with its absence.
void Application::StartServices() {
    resources_ = std::make_unique<Resources>(Resources::FindAssetsRoot());
    services_ =
        std::make_unique<Services>(config_.headless ? DeviceMode::Headless : DeviceMode::Window);
    services_->config = Config::Load(resources_->Root() / Config::kFileName);
    Device& device = services_->device;
    device.SetScreenSize(config_.screenWidth, config_.screenHeight);
    device.SetFrameTime(config_.frameSeconds);
    device.Seed(config_.seed);
    device.SetLanguageOverride(config_.language);
    device.SetPlatform(config_.platform);
    // On the first boot this is the configured start time; later it is the time StopServices kept.
    // The fraction is added separately because the kept time holds whole seconds only.
    if (clock_) {
        device.SetClock(*clock_);
        device.AdvanceGameTime(clockFraction_);
    }

    PersistentStore& store = services_->store;
    if (const char* journal = std::getenv(kSaveJournalVariable)) {
        store.SetJournal(journal);
    }
    // A store that cannot be opened is logged and the boot goes on.
    if (const auto error = store.Open(config_.dataDir)) {
        LogLine("the store could not be opened: " + error->message);
    }
    if (const auto why = store.WhyCannotSave()) {
        LogError(*why);
    }
    // Presets are written until a boot has succeeded, so a relaunch keeps what the game stored
    // since instead of resetting it. After a failed first boot they are written again.
    if (boots_ == 0 && !config_.store.empty()) {
        for (const StorePreset& preset : config_.store) {
            if (const int* number = std::get_if<int>(&preset.value)) {
                store.SetInt(preset.key, *number);
            } else {
                store.SetString(preset.key, std::get<std::string>(preset.value));
            }
        }
        // Saved at once, because Kill and a failed boot stop without a save.
        store.Save();
    }

    audio_ = std::make_unique<AudioOutput>();
#ifndef __EMSCRIPTEN__
    // The browser's front end opens it once the first picture shows (app/web_main.cpp).
    audio_->Open(config_.headless);
#endif
    // The engine is checked on each call: it does not exist yet at this point, and StopServices
    // destroys it before the audio is closed.
    audio_->SetTimeSource([this]() { return engine_ ? engine_->Time() : 0.0; });
    analytics_ = std::make_unique<Analytics>();
    analytics_->SetDataFolder(config_.dataDir);
    analytics_->SetTimeText([this]() { return FormatIsoTime(LocalClock()); });
    adverts_ = std::make_unique<Adverts>();
    adverts_->SetFirstBehaviour(config_.adsFirst);
    adverts_->SetSecondBehaviour(config_.adsSecond);
    adverts_->SetFocusSink([this](bool focused) { NotifyFocus(focused); });
}

// Needs services_ to be set. The engine goes first, while the services are still there for
// whatever its teardown reaches.
void Application::StopServices(bool save) {
    engine_.reset();
    if (runningApplication == this) {
        runningApplication = nullptr;
    }
    // Keeps game time for the next boot; this must happen before the services, and the device with
    // them, are destroyed.
    if (services_->device.UsesGameClock()) {
        clock_ = services_->device.Now();
    }
    if (save) {
        services_->store.Save();
    }
    services_->store.Close();
    // Copied before the analytics object goes, so that Events still returns them after a relaunch.
    if (analytics_) {
        const auto& events = analytics_->Events();
        earlierEvents_.insert(earlierEvents_.end(), events.begin(), events.end());
    }
    adverts_.reset();
    analytics_.reset();
    if (audio_) {
        audio_->Close();
    }
    audio_.reset();
    services_.reset();
    resources_.reset();
    // The log is in the data folder's care too, so it is closed before the lock is given up and
    // another process may take the folder.
    CloseLogFile(config_.dataDir);
    folderLock_.Release();
}

std::string Application::Boot() {
    if (Running()) {
        return "the application is already running";
    }
    // A status left from the previous run would otherwise fail this boot after its first frame.
    exitStatus_.reset();
    if (std::string error = folderLock_.Acquire(config_.dataDir); !error.empty()) {
        LogError(error);
        return error;
    }
    OpenLogFile(config_.dataDir);
    StartServices();
    engine_ = std::make_unique<Engine>();
    // Set before the started hook and the first scene load, so Current already answers for code
    // they run.
    runningApplication = this;
    engine_->SetScreenSize(config_.screenWidth, config_.screenHeight);
    engine_->SetSceneDirectory(config_.sceneDir);
    engine_->SetResourceCheck(ResourceExists);
    // A scene that cannot be loaded stops the game rather than leave it half built.
    engine_->SetLoadFailureHandler([this](const std::string&) {
        // The status is what the boot loop below looks at after each frame; a nonzero one ends the
        // boot.
        SetExitStatus(1);
        services_->device.RequestQuit();
    });
    if (Hooks().started) {
        Hooks().started(*this);
    }
    // Shared way out for failures from here on: everything is stopped without a save and the
    // reason is handed back.
    const auto fail = [this](const std::string& why) {
        StopServices(false);
        return why;
    };
    try {
        engine_->LoadScene(config_.firstScene);
    } catch (const std::exception& e) {
        return fail(std::string("the first scene could not be loaded: ") + e.what());
    }
    // Rounded rather than cut off: 10 seconds over a float sixtieth comes to slightly under 600,
    // which truncation would turn into 599 frames.
    const long limit = std::lround(config_.bootLimitSeconds / config_.frameSeconds);
    for (long frame = 0; frame < limit; ++frame) {
        // Sampled before the frame so that an instance created during it does not count yet. One
        // that appears in frame 5 makes the application ready after frame 6, if it is still there
        // when frame 6 begins.
        const bool instanceBefore = ReadyInstanceExists();
        try {
            Frame();
        } catch (const std::exception& e) {
            return fail(std::string("a boot frame failed: ") + e.what());
        }
        if (exitStatus_ && *exitStatus_ != 0) {
            const auto& log = LogHistory();
            return fail("the game stopped with status " + std::to_string(*exitStatus_) +
                        (log.empty() ? std::string() : ": " + log.back()));
        }
        if (Ready(instanceBefore)) {
            ++boots_;
            return {};
        }
    }
    return fail("the application was not ready after " + std::to_string(limit) +
                " frames (ready class \"" + config_.readyClass + "\")");
}

bool Application::ReadyInstanceExists() const {
    return !config_.readyClass.empty() && !engine_->InstancesOf(config_.readyClass).empty();
}

// A custom check wins over the class. With neither set, the first completed frame is enough.
bool Application::Ready(bool instanceBeforeFrame) const {
    if (config_.ready) {
        return config_.ready(*this);
    }
    return config_.readyClass.empty() || instanceBeforeFrame;
}

void Application::Close() {
    if (!Running()) {
        return;
    }
    // Runs while the engine and store are still alive, so values the hook writes to the store are
    // included in the save.
    if (Hooks().closing) {
        Hooks().closing(*this);
    }
    StopServices(true);
}

// Skips the closing hook as well as the save.
void Application::Kill() {
    if (Running()) {
        StopServices(false);
    }
}

// Also works when nothing is running, since Close then returns at once and only the boot remains.
std::string Application::Relaunch() {
    Close();
    return Boot();
}

std::string Application::KillAndBoot() {
    Kill();
    return Boot();
}

void Application::Frame() {
    Frame(config_.frameSeconds);
}

// Throws when the application is not running. The device clock moves before the engine's frame, so
// the game sees the time this frame ends at; the store and audio follow the game's work.
void Application::Frame(float dt) {
    Engine& engine = GetEngine();
    services_->device.AdvanceGameTime(dt);
    clockFraction_ += dt;
    // Keeps only the part below one second: 0.75 plus 0.5 leaves 0.25. The small tolerance treats
    // a sum such as 0.9999999995 as a full second, and the lower bound turns the tiny negative
    // remainder into zero.
    clockFraction_ = std::max(0.0, clockFraction_ - std::floor(clockFraction_ + 1e-9));
    adverts_->Update(dt);
    engine.Frame(dt);
    services_->store.Tick(dt);
    if (audio_) {
        audio_->Update();
    }
}

// The device state changes at once while the engine gets the change through its queue. The adverts
// report focus through here too.
void Application::NotifyFocus(bool focused) {
    if (services_) {
        services_->device.SetFocused(focused);
    }
    if (engine_) {
        engine_->QueueFocus(focused);
    }
}

void Application::NotifyPause(bool paused) {
    if (services_) {
        services_->device.SetPaused(paused);
    }
    if (engine_) {
        engine_->QueuePause(paused);
    }
}

std::vector<AnalyticsEvent> Application::Events() const {
    std::vector<AnalyticsEvent> all = earlierEvents_;
    if (analytics_) {
        all.insert(all.end(), analytics_->Events().begin(), analytics_->Events().end());
    }
    return all;
}

void Application::ClearEvents() {
    earlierEvents_.clear();
    if (analytics_) {
        analytics_->Clear();
    }
}

// Between runs the kept game-time clock answers; without one it is the real local time.
LocalTime Application::LocalClock() const {
    if (services_) {
        return services_->device.Now();
    }
    return clock_.value_or(RealLocalNow());
}

// While stopped, this shifts the kept clock and so the time of the next boot. With no kept clock
// it does nothing.
void Application::MoveClock(std::int64_t seconds) {
    if (services_) {
        services_->device.MoveClock(seconds);
    } else if (clock_) {
        *clock_ += std::chrono::seconds(seconds);
    }
}

std::optional<SoundState> Application::Sound(const std::string& nameOrIndex, std::string& error) {
    if (!Hooks().sound) {
        error = "no sound table";
        return std::nullopt;
    }
    return Hooks().sound(*this, nameOrIndex, error);
}

std::string Application::StartStage(const std::string& stage, const std::string& mode) {
    if (!Hooks().startStage) {
        return "no stage start: the game has not installed its menus";
    }
    return Hooks().startStage(*this, stage, mode);
}

// Without the hook a running engine is required, otherwise GetEngine throws. On failure the latest
// log line serves as the reason, so it is only as exact as what was logged last.
std::string Application::Screenshot(const std::filesystem::path& file) {
    if (Hooks().screenshot) {
        return Hooks().screenshot(*this, file);
    }
    Engine& engine = GetEngine();
    if (!Renderer::Screenshot(engine, file.string(), engine.ScreenWidth(), engine.ScreenHeight())) {
        const auto& log = LogHistory();
        return "no picture written: " +
               (log.empty() ? std::string("no reason logged") : log.back());
    }
    return {};
}

}  // namespace cc
