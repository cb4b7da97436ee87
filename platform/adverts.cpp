/*
 * Simulates two rewarded video networks without playing a real advert. Adverts owns the clock and
 * the single video slot that both networks share; the first network loads a video before it can be
 * shown, the second is asked by placement. Calls only change state and queue events, and Update
 * delivers those events after it has advanced loading and playback. Callers therefore hear of
 * results from Update, never from inside Request or Show.
 */
#include "platform/adverts.hpp"

#include <algorithm>
#include <cmath>

#include "platform/log.hpp"

namespace cc {

namespace {

// Accumulated frame times miss round figures by a little.
constexpr double kTimeEpsilon = 1e-9;
constexpr const char* kRewardType = "Reward";
constexpr double kRewardAmount = 1.0;

// A local static exists from its first use, so even an Adverts constructed during static
// initialisation can enter itself.
std::vector<Adverts*>& LiveAdverts() {
    static std::vector<Adverts*> live;
    return live;
}

template <class Handlers, class... Args>
void Fire(const Handlers& handlers, const Args&... args) {
    // Handlers may add or clear handlers while they run. The copy keeps the loop valid; such
    // changes count from the next event on.
    const Handlers copy = handlers;
    for (const auto& handler : copy) {
        if (handler) {
            handler(args...);
        }
    }
}

}  // namespace

std::optional<FirstAdsBehaviour> ParseFirstAdsBehaviour(std::string_view word) {
    if (word == "fill") {
        return FirstAdsBehaviour::Fill;
    }
    if (word == "nofill") {
        return FirstAdsBehaviour::NoFill;
    }
    return std::nullopt;
}

std::optional<SecondAdsBehaviour> ParseSecondAdsBehaviour(std::string_view word) {
    if (word == "finished") {
        return SecondAdsBehaviour::Finished;
    }
    if (word == "skipped") {
        return SecondAdsBehaviour::Skipped;
    }
    if (word == "failed") {
        return SecondAdsBehaviour::Failed;
    }
    if (word == "notready") {
        return SecondAdsBehaviour::NotReady;
    }
    return std::nullopt;
}

std::string_view ShowResultName(ShowResult result) {
    switch (result) {
        case ShowResult::Finished:
            return "finished";
        case ShowResult::Skipped:
            return "skipped";
        case ShowResult::Failed:
            return "failed";
    }
    return "failed";
}

// ---- first network ----

void RewardedVideoAd::Request(const std::string& adUnitId) {
    if (loaded_ || loadLeft_) {
        return;
    }
    loadLeft_ = Adverts::kLoadSeconds;
    // The outcome is fixed when the request is made, so changing the behaviour during the load has
    // no effect on it. An empty identifier still takes the full loading time and then reports a
    // failure.
    loadFills_ = owner_.FirstBehaviour() == FirstAdsBehaviour::Fill && !adUnitId.empty();
    if (adUnitId.empty()) {
        LogLine("adverts: a video was requested without an ad unit identifier");
    }
}

void RewardedVideoAd::Show() {
    // The slot is claimed last: if the other network's video is running, this one stays loaded and
    // can be shown later.
    if (!loaded_ || !owner_.StartVideo(AdNetwork::First)) {
        return;
    }
    loaded_ = false;
    owner_.Queue([this] { Fire(openedHandlers_); });
}

void RewardedVideoAd::Advance(double dt) {
    if (!loadLeft_) {
        return;
    }
    *loadLeft_ -= dt;
    // Ten steps of 0.1 taken from 1.0 leave about 1.4e-16, not zero; without the tolerance the
    // load would last one more frame.
    if (*loadLeft_ > kTimeEpsilon) {
        return;
    }
    loadLeft_.reset();
    if (loadFills_) {
        loaded_ = true;
        owner_.Queue([this] { Fire(loadedHandlers_); });
    } else {
        owner_.Queue([this] { Fire(failedHandlers_, std::string("No fill")); });
    }
}

void RewardedVideoAd::Finish(bool watched) {
    // Handlers see the reward first, then the focus returning, then the close. A video closed
    // early skips the reward but still sends the other two.
    if (watched) {
        owner_.Queue([this] { Fire(rewardedHandlers_, AdReward{kRewardType, kRewardAmount}); });
    }
    owner_.QueueFocus(true);
    owner_.Queue([this] { Fire(closedHandlers_); });
}

void RewardedVideoAd::OnLoaded(std::function<void()> handler) {
    loadedHandlers_.push_back(std::move(handler));
}

void RewardedVideoAd::OnFailedToLoad(std::function<void(const std::string&)> handler) {
    failedHandlers_.push_back(std::move(handler));
}

void RewardedVideoAd::OnOpened(std::function<void()> handler) {
    openedHandlers_.push_back(std::move(handler));
}

void RewardedVideoAd::OnRewarded(std::function<void(const AdReward&)> handler) {
    rewardedHandlers_.push_back(std::move(handler));
}

void RewardedVideoAd::OnClosed(std::function<void()> handler) {
    closedHandlers_.push_back(std::move(handler));
}

void RewardedVideoAd::ClearHandlers() {
    loadedHandlers_.clear();
    failedHandlers_.clear();
    openedHandlers_.clear();
    rewardedHandlers_.clear();
    closedHandlers_.clear();
}

// ---- second network ----

void RewardedPlacements::Initialize(const std::string& gameId) {
    if (gameId.empty()) {
        LogLine("adverts: the second network was initialised without a game identifier");
        return;
    }
    initialized_ = true;
}

bool RewardedPlacements::IsReady(const std::string& placement) const {
    return initialized_ && placement == Adverts::kRewardedPlacement &&
           owner_.SecondBehaviour() != SecondAdsBehaviour::NotReady && !owner_.ShowingVideo();
}

void RewardedPlacements::Show(const std::string& placement,
                              std::function<void(ShowResult)> onResult) {
    if (!IsReady(placement) || !owner_.StartVideo(AdNetwork::Second)) {
        LogLine("adverts: placement \"" + placement + "\" is not ready");
        // The refusal is queued too, with its own copy of the callback, so onResult_ of a video
        // already running is left alone.
        owner_.Queue([onResult] {
            if (onResult) {
                onResult(ShowResult::Failed);
            }
        });
        return;
    }
    onResult_ = std::move(onResult);
    // The result is chosen at the start, so a later change of behaviour does not touch the running
    // video.
    switch (owner_.SecondBehaviour()) {
        case SecondAdsBehaviour::Skipped:
            outcome_ = ShowResult::Skipped;
            break;
        case SecondAdsBehaviour::Failed:
            outcome_ = ShowResult::Failed;
            break;
        default:
            outcome_ = ShowResult::Finished;
            break;
    }
}

void RewardedPlacements::Finish(bool watched) {
    // Closing early overrides the chosen outcome: even a video set to fail reports Skipped.
    const ShowResult result = watched ? outcome_ : ShowResult::Skipped;
    owner_.QueueFocus(true);
    owner_.Queue([callback = std::move(onResult_), result] {
        if (callback) {
            callback(result);
        }
    });
    // A moved-from std::function has an unspecified state, so it is emptied explicitly.
    onResult_ = nullptr;
}

// ---- both ----

Adverts::Adverts() {
    LiveAdverts().push_back(this);
}

Adverts::~Adverts() {
    auto& live = LiveAdverts();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

Adverts& Adverts::Current() {
    // The fallback enters itself in the list when constructed, so later calls find it there until
    // a newer instance is added behind it. The list is created first and so outlives the fallback
    // at exit.
    if (LiveAdverts().empty()) {
        static Adverts fallback;
        return fallback;
    }
    return *LiveAdverts().back();
}

void Adverts::SetVideoSeconds(double seconds) {
    // NaN and infinity give the default, negative lengths give 0, and a video of 0 seconds ends in
    // the next update.
    videoSeconds_ = std::isfinite(seconds) ? std::max(0.0, seconds) : kDefaultVideoSeconds;
}

bool Adverts::StartVideo(AdNetwork network) {
    if (showing_) {
        return false;
    }
    showing_ = network;
    videoLeft_ = videoSeconds_;
    closeRequested_ = false;
    QueueFocus(false);
    return true;
}

void Adverts::EndVideo(bool watched) {
    // Needs a running video, which Update checks. The network is copied out because the slot is
    // freed before Finish queues its events.
    const AdNetwork network = *showing_;
    showing_.reset();
    videoLeft_ = 0.0;
    closeRequested_ = false;
    if (network == AdNetwork::First) {
        first_.Finish(watched);
    } else {
        second_.Finish(watched);
    }
}

void Adverts::QueueFocus(bool focused) {
    Queue([this, focused] {
        if (focusSink_) {
            focusSink_(focused);
        }
    });
}

void Adverts::CloseRequested() {
    if (showing_) {
        closeRequested_ = true;
    }
}

void Adverts::Update(double dtSeconds) {
    const double dt = std::isfinite(dtSeconds) ? std::max(0.0, dtSeconds) : 0.0;
    first_.Advance(dt);
    if (showing_) {
        // A close request wins over the clock: if both fall in the same update, the video counts
        // as not watched.
        if (closeRequested_) {
            EndVideo(false);
        } else {
            videoLeft_ = std::max(0.0, videoLeft_ - dt);
            if (videoLeft_ <= kTimeEpsilon) {
                EndVideo(true);
            }
        }
    }
    // Events that the handlers cause wait for the next update.
    std::vector<std::function<void()>> due;
    // Swapping leaves pending_ empty, so events queued by handlers cannot disturb this loop.
    // Events queued earlier in this update, such as the end of a video, are still delivered now.
    due.swap(pending_);
    for (const auto& event : due) {
        event();
    }
}

}  // namespace cc
