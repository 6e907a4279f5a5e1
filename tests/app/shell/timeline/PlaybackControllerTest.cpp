// The playback transport with a fake timeline, decoder, timer and main loop: periods of
// timed playback, realtime playback through recorded frame durations, and that the two
// never run together.

#include "app/shell/PlaybackController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using testing::ElementsAre;

// A capture of frames 1 to `last` whose durations the decoder recorded, a one-shot timer
// that the test fires by hand and the main loop's client list.
class FakeHost : public PlaybackController::Host
{
public:
    bool hasFrames() const override { return last > 0; }
    int currentFrame() const override { return current; }
    void setCurrentFrame(int frame) override
    {
        current = std::clamp(frame, 1, last);
        selected.push_back(current);
    }
    int findFrameWithMessages(int, int) const override { return messageFrame; }
    int frameAtTime(int start, float elapsed, float& remainder) const override
    {
        int passed = 0;
        for (int i = std::max(start, 0); i < int(durations.size()) && !(durations[std::size_t(i)] > elapsed); ++i) {
            elapsed -= durations[std::size_t(i)];
            ++passed;
        }
        remainder = elapsed;
        return passed;
    }
    void startOneShotTimer(int milliseconds) override
    {
        periods.push_back(milliseconds);
        timerRunning = true;
    }
    void stopTimer() override { timerRunning = false; }
    void setRealtimeClient(bool active) override { client = active; }
    void showToggles(bool timedOn, bool realtimeOn) override
    {
        timed = timedOn;
        realtime = realtimeOn;
    }

    /// The one-shot timer fires (it is not running afterwards unless restarted).
    void fire(PlaybackController& playback)
    {
        ASSERT_TRUE(timerRunning);
        timerRunning = false;
        playback.onTimedTick();
    }

    int current = 1;
    int last = 10;
    int messageFrame = -1;
    std::vector<float> durations;
    std::vector<int> selected;
    std::vector<int> periods;
    bool timerRunning = false;
    bool client = false;
    bool timed = false;
    bool realtime = false;
};

TEST(PlaybackControllerTest, TimedPlaybackRestartsItsTimerFromTheSpeed)
{
    struct Case
    {
        float speed;
        int period;
    };
    for (const Case& c : {Case{2.0f, 8}, Case{1.5f, 10}, Case{1.0f, 16}, Case{0.5f, 32}, Case{0.1f, 160}}) {
        FakeHost host;
        PlaybackController playback(host);
        playback.setSpeed(c.speed);
        playback.toggleTimed(true);
        host.fire(playback);
        host.fire(playback);
        EXPECT_THAT(host.periods, ElementsAre(c.period, c.period, c.period)) << c.speed;
        EXPECT_THAT(host.selected, ElementsAre(2, 3));
    }
    // At the last frame playback re-selects it until switched off; then no restart.
    FakeHost host;
    host.current = 9;
    PlaybackController playback(host);
    playback.toggleTimed(true);
    host.fire(playback);
    host.fire(playback);
    playback.toggleTimed(false);
    EXPECT_FALSE(host.timerRunning);
    EXPECT_THAT(host.selected, ElementsAre(10, 10));
}

TEST(PlaybackControllerTest, RealtimePlaybackWalksTheRecordedDurations)
{
    FakeHost host;
    // The durations end with frame 2; frame 3 is the capture's last.
    host.durations = {0.0f, 33.0f, 33.0f};
    host.last = 3;
    PlaybackController playback(host);
    playback.toggleRealtime(true);
    EXPECT_TRUE(host.client);
    // 33 ms frames and 10 ms ticks: the first frame passes on the fourth tick, 7 ms are kept.
    for (int tick = 0; tick < 4; ++tick)
        playback.onRealtimeTick(10.0f);
    EXPECT_THAT(host.selected, ElementsAre(1, 1, 1, 2));
    EXPECT_FLOAT_EQ(playback.remainder(), 7.0f);
    // A new speed scales only the time still to come: 7 + 2 x 10 = 27, then 47 passes 33.
    playback.setSpeed(2.0f);
    playback.onRealtimeTick(10.0f);
    EXPECT_EQ(host.current, 2);
    playback.onRealtimeTick(10.0f);
    EXPECT_EQ(host.current, 3);
    EXPECT_FLOAT_EQ(playback.remainder(), 14.0f);
    // Past the recorded durations the frame stays and the remainder keeps growing.
    playback.onRealtimeTick(10.0f);
    playback.onRealtimeTick(10.0f);
    EXPECT_EQ(host.current, 3);
    EXPECT_FLOAT_EQ(playback.remainder(), 54.0f);
    // Switching it on again starts from no remainder.
    playback.toggleRealtime(true);
    EXPECT_FLOAT_EQ(playback.remainder(), 0.0f);
}

TEST(PlaybackControllerTest, TimedAndRealtimePlaybackNeverRunTogether)
{
    FakeHost host;
    PlaybackController playback(host);
    playback.toggleTimed(true);
    // Realtime on switches timed off; its timer, already started, ends it at its next tick.
    playback.toggleRealtime(true);
    EXPECT_TRUE(host.client);
    EXPECT_FALSE(playback.isTimedOn());
    EXPECT_FALSE(host.timed);
    EXPECT_TRUE(host.realtime);
    host.fire(playback);
    EXPECT_FALSE(host.timerRunning);
    EXPECT_THAT(host.periods, ElementsAre(16));
    // Timed on (or off) switches realtime off at once.
    playback.toggleTimed(true);
    EXPECT_FALSE(host.client);
    EXPECT_FALSE(playback.isRealtimeOn());
    EXPECT_TRUE(host.timed);
    EXPECT_FALSE(host.realtime);
    playback.toggleRealtime(true);
    playback.toggleTimed(false);
    EXPECT_FALSE(host.client);
    EXPECT_FALSE(host.timerRunning);
}

TEST(PlaybackControllerTest, EveryStepEndsBothKindsOfPlayback)
{
    struct Case
    {
        const char* name;
        void (*act)(PlaybackController&);
        int selected;
    };
    const Case cases[] = {
        {"previous", [](PlaybackController& p) { p.step(-1); }, 4},
        {"next", [](PlaybackController& p) { p.step(+1); }, 6},
        {"previous with messages", [](PlaybackController& p) { p.stepToMessages(-1); }, 1},
        {"next with messages", [](PlaybackController& p) { p.stepToMessages(+1); }, 1},
        {"stop (connect, buffer reset)", [](PlaybackController& p) { p.stop(); }, -1},
    };
    for (const Case& c : cases) {
        for (bool realtime : {false, true}) {
            FakeHost host;
            host.current = 5;
            PlaybackController playback(host);
            realtime ? playback.toggleRealtime(true) : playback.toggleTimed(true);
            c.act(playback);
            EXPECT_FALSE(host.timerRunning) << c.name;
            EXPECT_FALSE(host.client) << c.name;
            EXPECT_FALSE(host.timed || host.realtime) << c.name;
            EXPECT_FALSE(playback.isTimedOn() || playback.isRealtimeOn()) << c.name;
            // Before any scan the message search gives -1, which the timeline clamps to 1.
            if (c.selected > 0)
                EXPECT_THAT(host.selected, ElementsAre(c.selected)) << c.name;
            else
                EXPECT_TRUE(host.selected.empty()) << c.name;
        }
    }
    // With no frames a step only stops playback.
    FakeHost empty;
    empty.last = 0;
    PlaybackController playback(empty);
    playback.toggleTimed(true);
    playback.step(+1);
    playback.stepToMessages(+1);
    EXPECT_TRUE(empty.selected.empty());
    EXPECT_FALSE(empty.timerRunning);
    // A search that finds a frame selects it.
    FakeHost found;
    found.messageFrame = 8;
    PlaybackController toMessages(found);
    toMessages.stepToMessages(+1);
    EXPECT_THAT(found.selected, ElementsAre(8));
}

} // namespace
