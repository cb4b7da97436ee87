/*
 * Drives two simulated ad networks frame by frame and checks which callbacks reach the game and in
 * what order. The fixture's handlers append words to one shared trace, so focus changes, load
 * events and show results from both networks can be compared as a single sequence. Requests and
 * shows only start things: a test calls them, advances frames so that Update delivers the events,
 * then compares the trace. The last test checks the setting words by themselves, without the
 * fixture.
 */
#include "platform/adverts.hpp"

#include <gtest/gtest.h>

namespace cc {
namespace {

using Trace = std::vector<std::string>;
// Sixty of these steps make one second, so Frames(60) spans the loading time and Frames(120) the
// default video of two seconds.
constexpr double kFrame = 1.0 / 60.0;

// Records everything the game would hear, in order.
class AdvertsTest : public ::testing::Test {
protected:
    void SetUp() override {
        adverts.SetFocusSink(
            [this](bool focused) { trace.push_back(focused ? "focus+" : "focus-"); });
        RewardedVideoAd& first = adverts.First();
        first.OnLoaded([this] { trace.push_back("loaded"); });
        first.OnFailedToLoad([this](const std::string& m) { trace.push_back("failed:" + m); });
        first.OnOpened([this] { trace.push_back("opened"); });
        first.OnRewarded([this](const AdReward& r) {
            trace.push_back("rewarded:" + r.type + ":" +
                            std::to_string(static_cast<int>(r.amount)));
        });
        first.OnClosed([this] { trace.push_back("closed"); });
        // The second network is not ready before Initialize, so the tests that show its videos
        // depend on this call.
        adverts.Second().Initialize("1234567");
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            adverts.Update(kFrame);
        }
    }

    // Loads a video and forgets the trace of loading.
    void LoadFirst() {
        adverts.First().Request("ca-app-pub-test");
        Frames(60);
        // A fatal assertion ends only this helper. After a failed load the calling test still goes
        // on, with the trace not cleared.
        ASSERT_TRUE(adverts.First().IsLoaded());
        trace.clear();
    }

    // The returned callback keeps a pointer to the fixture, so it may only run while the fixture
    // lives.
    std::function<void(ShowResult)> RecordResult() {
        return
            [this](ShowResult r) { trace.push_back("result:" + std::string(ShowResultName(r))); };
    }

    Adverts adverts;
    Trace trace;
};

TEST_F(AdvertsTest, FirstNetworkLoadsAfterOneSecond) {
    adverts.First().Request("ca-app-pub-test");
    EXPECT_TRUE(adverts.First().IsLoading());
    // 59 frames are about 0.983 seconds, just short of the loading time; the next frame completes
    // it.
    Frames(59);
    EXPECT_FALSE(adverts.First().IsLoaded());
    EXPECT_TRUE(trace.empty());
    Frames(1);
    EXPECT_TRUE(adverts.First().IsLoaded());
    EXPECT_EQ(trace, Trace{"loaded"});
}

TEST_F(AdvertsTest, FirstNetworkWithoutFillFailsToLoadAfterOneSecond) {
    adverts.SetFirstBehaviour(FirstAdsBehaviour::NoFill);
    adverts.First().Request("ca-app-pub-test");
    Frames(60);
    EXPECT_FALSE(adverts.First().IsLoaded());
    EXPECT_FALSE(adverts.First().IsLoading());
    EXPECT_EQ(trace, Trace{"failed:No fill"});
}

TEST_F(AdvertsTest, ARequestWithoutAnAdUnitFailsToLoad) {
    adverts.First().Request("");
    Frames(60);
    EXPECT_FALSE(adverts.First().IsLoaded());
    // The size is asserted first because the next line indexes the trace. Only the prefix is
    // compared there, so the wording of the message may change.
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_TRUE(trace[0].starts_with("failed:"));
}

TEST_F(AdvertsTest, RepeatedRequestsLoadOneVideo) {
    adverts.First().Request("ca-app-pub-test");
    Frames(30);
    // This request arrives half a second into the load and the next one after the video has
    // loaded. Neither may start another load, which the 120 frames at the end would give time to
    // show up.
    adverts.First().Request("ca-app-pub-test");
    Frames(30);
    adverts.First().Request("ca-app-pub-test");
    Frames(120);
    EXPECT_EQ(trace, Trace{"loaded"});
}

TEST_F(AdvertsTest, ShowWithoutALoadedVideoDoesNothing) {
    adverts.First().Show();
    EXPECT_FALSE(adverts.ShowingVideo());
    // Five seconds is longer than a load and a default video together, so a late event would be
    // caught.
    Frames(300);
    EXPECT_TRUE(trace.empty());
}

TEST_F(AdvertsTest, AWatchedFirstVideoTakesTheFocusThenRewardsAndCloses) {
    LoadFirst();
    adverts.First().Show();
    EXPECT_TRUE(trace.empty()) << "nothing is delivered inside Show";
    // Show uses up the loaded video at once, before any Update, so another needs a new Request.
    EXPECT_FALSE(adverts.First().IsLoaded());
    EXPECT_EQ(adverts.ShowingNetwork(), AdNetwork::First);

    Frames(1);
    EXPECT_EQ(trace, (Trace{"focus-", "opened"}));
    // 119 of the 120 frames have now passed, which leaves exactly one step. The tolerance absorbs
    // the rounding of the repeated subtraction.
    Frames(118);
    EXPECT_TRUE(adverts.ShowingVideo());
    EXPECT_NEAR(adverts.VideoSecondsLeft(), kFrame, 1e-9);
    EXPECT_EQ(trace.size(), 2u);
    Frames(1);
    EXPECT_FALSE(adverts.ShowingVideo());
    // The reward comes before the focus returns, and closed is last, so a close handler can rely
    // on the reward having been delivered.
    EXPECT_EQ(trace, (Trace{"focus-", "opened", "rewarded:Reward:1", "focus+", "closed"}));
}

TEST_F(AdvertsTest, AFirstVideoClosedEarlyPaysNothing) {
    LoadFirst();
    adverts.First().Show();
    Frames(30);
    adverts.CloseRequested();
    // CloseRequested does not end the video itself; the next Update does, and the trace then has
    // no reward entry.
    EXPECT_TRUE(adverts.ShowingVideo());
    Frames(1);
    EXPECT_FALSE(adverts.ShowingVideo());
    EXPECT_EQ(trace, (Trace{"focus-", "opened", "focus+", "closed"}));
}

TEST_F(AdvertsTest, ARequestFromTheCloseHandlerLoadsTheNextVideo) {
    adverts.First().OnClosed([this] { adverts.First().Request("ca-app-pub-test"); });
    LoadFirst();
    adverts.First().Show();
    Frames(120);
    EXPECT_FALSE(adverts.First().IsLoaded());
    // LoadFirst cleared the trace of the first load, so a "loaded" at the end can only come from
    // the request made in the close handler.
    Frames(60);
    EXPECT_TRUE(adverts.First().IsLoaded());
    EXPECT_EQ(trace.back(), "loaded");
}

TEST_F(AdvertsTest, EventsCausedByAHandlerWaitForTheNextUpdate) {
    LoadFirst();
    bool shown = false;
    adverts.SetFocusSink([&](bool focused) {
        trace.push_back(focused ? "focus+" : "focus-");
        if (!focused) {
            return;
        }
        // This runs while the first video's last events are being delivered, between focus+ and
        // closed. The second video counts as showing from here on, but its own focus- must not
        // slip in before closed, so it appears one Update later.
        adverts.Second().Show(Adverts::kRewardedPlacement, RecordResult());
        shown = true;
    });
    adverts.First().Show();
    Frames(120);
    ASSERT_TRUE(shown);
    EXPECT_EQ(trace.back(), "closed");
    EXPECT_EQ(adverts.ShowingNetwork(), AdNetwork::Second);
    Frames(1);
    EXPECT_EQ(trace.back(), "focus-");
}

TEST_F(AdvertsTest, SecondNetworkOutcomes) {
    // A network that is not ready still answers Show with a failed result, but no video starts and
    // the focus never moves. The other outcomes differ only in the result, which follows the
    // return of the focus.
    const struct {
        SecondAdsBehaviour behaviour;
        bool ready;
        Trace expected;
    } cases[] = {
        {SecondAdsBehaviour::Finished, true, {"focus-", "focus+", "result:finished"}},
        {SecondAdsBehaviour::Skipped, true, {"focus-", "focus+", "result:skipped"}},
        {SecondAdsBehaviour::Failed, true, {"focus-", "focus+", "result:failed"}},
        {SecondAdsBehaviour::NotReady, false, {"result:failed"}},
    };
    for (const auto& c : cases) {
        trace.clear();
        adverts.SetSecondBehaviour(c.behaviour);
        EXPECT_EQ(adverts.Second().IsReady(Adverts::kRewardedPlacement), c.ready);
        adverts.Second().Show(Adverts::kRewardedPlacement, RecordResult());
        EXPECT_TRUE(trace.empty()) << "nothing is delivered inside Show";
        Frames(1);
        if (c.ready) {
            EXPECT_EQ(trace, Trace{"focus-"});
            EXPECT_TRUE(adverts.ShowingVideo());
        }
        Frames(119);
        EXPECT_FALSE(adverts.ShowingVideo());
        EXPECT_EQ(trace, c.expected) << trace.size();
    }
}

TEST_F(AdvertsTest, ASecondVideoClosedEarlyIsSkipped) {
    adverts.Second().Show(Adverts::kRewardedPlacement, RecordResult());
    Frames(10);
    // Ten frames in, the request cuts the video short and the result is reported as skipped after
    // the focus returns.
    adverts.CloseRequested();
    Frames(1);
    EXPECT_EQ(trace, (Trace{"focus-", "focus+", "result:skipped"}));
}

TEST_F(AdvertsTest, SecondNetworkReadiness) {
    EXPECT_TRUE(adverts.Second().IsReady("rewardedVideo"));
    EXPECT_FALSE(adverts.Second().IsReady("video"));
    // The fixture has already initialized its own Adverts, so a new one is needed to see the state
    // before that.
    Adverts fresh;
    EXPECT_FALSE(fresh.Second().IsReady("rewardedVideo"));
    fresh.Second().Initialize("");
    EXPECT_FALSE(fresh.Second().IsInitialized());
    fresh.Second().Initialize("1234567");
    EXPECT_TRUE(fresh.Second().IsReady("rewardedVideo"));
}

TEST_F(AdvertsTest, OneVideoAtATime) {
    LoadFirst();
    adverts.First().Show();
    EXPECT_FALSE(adverts.Second().IsReady(Adverts::kRewardedPlacement));
    // The refused show reports failed without a second focus-, and the first video keeps playing.
    adverts.Second().Show(Adverts::kRewardedPlacement, RecordResult());
    Frames(1);
    EXPECT_EQ(trace, (Trace{"focus-", "opened", "result:failed"}));
    EXPECT_EQ(adverts.ShowingNetwork(), AdNetwork::First);
}

TEST_F(AdvertsTest, TheVideoLengthIsASetting) {
    adverts.SetVideoSeconds(5.0);
    adverts.Second().Show(Adverts::kRewardedPlacement, RecordResult());
    // Five seconds are 300 frames, so after 299 the video must still have one to go.
    Frames(299);
    EXPECT_TRUE(adverts.ShowingVideo());
    Frames(1);
    EXPECT_FALSE(adverts.ShowingVideo());
}

// The words are matched by exact case: "fill" is accepted and "Fill" gives nullopt.
TEST(AdvertSettings, Words) {
    EXPECT_EQ(ParseFirstAdsBehaviour("fill"), FirstAdsBehaviour::Fill);
    EXPECT_EQ(ParseFirstAdsBehaviour("nofill"), FirstAdsBehaviour::NoFill);
    EXPECT_EQ(ParseFirstAdsBehaviour("Fill"), std::nullopt);
    EXPECT_EQ(ParseSecondAdsBehaviour("finished"), SecondAdsBehaviour::Finished);
    EXPECT_EQ(ParseSecondAdsBehaviour("skipped"), SecondAdsBehaviour::Skipped);
    EXPECT_EQ(ParseSecondAdsBehaviour("failed"), SecondAdsBehaviour::Failed);
    EXPECT_EQ(ParseSecondAdsBehaviour("notready"), SecondAdsBehaviour::NotReady);
    EXPECT_EQ(ParseSecondAdsBehaviour(""), std::nullopt);
}

}  // namespace
}  // namespace cc
