#pragma once

// The playback transport without a window: stepping, stepping to frames with messages,
// timed playback (a one-shot timer restarted every trunc(16 / speed) milliseconds) and
// realtime playback (the main loop's elapsed time walked through the recorded frame
// durations). The two kinds of playback never run together; any step, a new connection and
// a buffer reset end both. The status bar supplies the timeline, the decoder's searches,
// the timer and the main loop through Host.

class PlaybackController
{
public:
    class Host
    {
    public:
        virtual ~Host() = default;
        /// The timeline has frames to move through.
        virtual bool hasFrames() const = 0;
        virtual int currentFrame() const = 0;
        /// The timeline's setCurrentFrame (clamps, broadcasts).
        virtual void setCurrentFrame(int frame) = 0;
        /// The decoder's nearest frame with messages in a direction (-1 before any scan).
        virtual int findFrameWithMessages(int frame, int step) const = 0;
        /// The decoder's frames passed from start in `elapsed` milliseconds; the time left
        /// goes to remainder.
        virtual int frameAtTime(int start, float elapsed, float& remainder) const = 0;
        virtual void startOneShotTimer(int milliseconds) = 0;
        virtual void stopTimer() = 0;
        /// Joins or leaves the main loop's timer clients.
        virtual void setRealtimeClient(bool active) = 0;
        /// Shows the two toggles' states.
        virtual void showToggles(bool timed, bool realtime) = 0;
    };

    explicit PlaybackController(Host& host) : m_host(host) {}

    bool isTimedOn() const { return m_timed; }
    bool isRealtimeOn() const { return m_realtime; }
    float speed() const { return m_speed; }
    float remainder() const { return m_remainder; }
    /// Milliseconds between timed-playback frames at the current speed.
    int timedPeriod() const;

    /// Timer, main-loop client and both toggles off.
    void stop();
    /// Previous (-1) or next (+1) frame.
    void step(int delta);
    /// Previous (-1) or next (+1) frame containing messages.
    void stepToMessages(int direction);
    /// The timed-playback toggle was switched to `on`.
    void toggleTimed(bool on);
    /// The one-shot timer fired.
    void onTimedTick();
    /// The realtime toggle was switched to `on`.
    void toggleRealtime(bool on);
    /// The main loop's cycle, with the milliseconds since the previous one.
    void onRealtimeTick(float elapsedMs);
    void setSpeed(float speed) { m_speed = speed; }

private:
    Host& m_host;
    float m_speed = 1.0f;
    float m_remainder = 0.0f;
    bool m_timed = false;
    bool m_realtime = false;
};
