#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cc {

enum class FirstAdsBehaviour { Fill, NoFill };
enum class SecondAdsBehaviour { Finished, Skipped, Failed, NotReady };
enum class ShowResult { Finished, Skipped, Failed };
enum class AdNetwork { First, Second };

// The settings' words: "fill", "nofill"; "finished", "skipped", "failed", "notready".
std::optional<FirstAdsBehaviour> ParseFirstAdsBehaviour(std::string_view word);
std::optional<SecondAdsBehaviour> ParseSecondAdsBehaviour(std::string_view word);
std::string_view ShowResultName(ShowResult result);

struct AdReward {
    std::string type;
    double amount = 0.0;
};

class Adverts;

// The first network's single rewarded-video object: requested, loaded a moment later, shown.
class RewardedVideoAd {
public:
    void Request(const std::string& adUnitId);
    bool IsLoaded() const { return loaded_; }
    bool IsLoading() const { return loadLeft_.has_value(); }
    // Does nothing unless a video is loaded and no other video is showing.
    void Show();

    void OnLoaded(std::function<void()> handler);
    void OnFailedToLoad(std::function<void(const std::string& message)> handler);
    void OnOpened(std::function<void()> handler);
    void OnRewarded(std::function<void(const AdReward& reward)> handler);
    void OnClosed(std::function<void()> handler);
    void ClearHandlers();

private:
    friend class Adverts;
    explicit RewardedVideoAd(Adverts& owner) : owner_(owner) {}
    void Advance(double dt);
    void Finish(bool watched);

    Adverts& owner_;
    bool loaded_ = false;
    std::optional<double> loadLeft_;
    bool loadFills_ = false;
    std::vector<std::function<void()>> loadedHandlers_;
    std::vector<std::function<void(const std::string&)>> failedHandlers_;
    std::vector<std::function<void()>> openedHandlers_;
    std::vector<std::function<void(const AdReward&)>> rewardedHandlers_;
    std::vector<std::function<void()>> closedHandlers_;
};

// The second network: initialised with a game identifier, asked for a placement, shown with a
// result callback.
class RewardedPlacements {
public:
    void Initialize(const std::string& gameId);
    bool IsInitialized() const { return initialized_; }
    bool IsReady(const std::string& placement) const;
    // When the placement is not ready, the callback gets Failed on the next update.
    void Show(const std::string& placement, std::function<void(ShowResult)> onResult);

private:
    friend class Adverts;
    explicit RewardedPlacements(Adverts& owner) : owner_(owner) {}
    void Finish(bool watched);

    Adverts& owner_;
    bool initialized_ = false;
    std::function<void(ShowResult)> onResult_;
    ShowResult outcome_ = ShowResult::Finished;
};

// Both rewarded-video networks, simulated on this machine. A shown video takes the focus
// from the game and lasts a fixed time of game time; everything the game hears (events,
// results, focus) is delivered from Update, on the main thread, never inside the call that
// caused it.
class Adverts {
public:
    static constexpr double kLoadSeconds = 1.0;
    static constexpr double kDefaultVideoSeconds = 2.0;
    static constexpr const char* kRewardedPlacement = "rewardedVideo";

    Adverts();
    ~Adverts();
    Adverts(const Adverts&) = delete;
    Adverts& operator=(const Adverts&) = delete;

    // The most recently created live instance, else a default one.
    static Adverts& Current();

    RewardedVideoAd& First() { return first_; }
    RewardedPlacements& Second() { return second_; }

    void SetFirstBehaviour(FirstAdsBehaviour behaviour) { firstBehaviour_ = behaviour; }
    FirstAdsBehaviour FirstBehaviour() const { return firstBehaviour_; }
    void SetSecondBehaviour(SecondAdsBehaviour behaviour) { secondBehaviour_ = behaviour; }
    SecondAdsBehaviour SecondBehaviour() const { return secondBehaviour_; }
    void SetVideoSeconds(double seconds);
    double VideoSeconds() const { return videoSeconds_; }
    // Called with false when a video takes the screen and true when it gives it back.
    void SetFocusSink(std::function<void(bool focused)> sink) { focusSink_ = std::move(sink); }

    // Once a frame, with the frame's game time.
    void Update(double dtSeconds);

    // The full-screen overlay of the window front end.
    bool ShowingVideo() const { return showing_.has_value(); }
    std::optional<AdNetwork> ShowingNetwork() const { return showing_; }
    double VideoSecondsLeft() const { return showing_ ? videoLeft_ : 0.0; }
    // The player pressed the overlay's close control: the video ends unwatched at the next
    // update.
    void CloseRequested();

private:
    friend class RewardedVideoAd;
    friend class RewardedPlacements;

    bool StartVideo(AdNetwork network);
    void EndVideo(bool watched);
    void Queue(std::function<void()> event) { pending_.push_back(std::move(event)); }
    void QueueFocus(bool focused);

    RewardedVideoAd first_{*this};
    RewardedPlacements second_{*this};
    FirstAdsBehaviour firstBehaviour_ = FirstAdsBehaviour::Fill;
    SecondAdsBehaviour secondBehaviour_ = SecondAdsBehaviour::Finished;
    double videoSeconds_ = kDefaultVideoSeconds;
    std::function<void(bool)> focusSink_;
    std::optional<AdNetwork> showing_;
    double videoLeft_ = 0.0;
    bool closeRequested_ = false;
    std::vector<std::function<void()>> pending_;
};

}  // namespace cc
