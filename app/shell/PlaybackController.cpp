/*
 * Drives stepping and two kinds of playback through Host. Steps first call stop, then move the
 * host's current frame if there are frames. Timed playback rearms a one-shot timer from its own
 * tick; realtime playback turns elapsed time into a number of frames and carries the rest over.
 */
#include "app/shell/PlaybackController.h"

int PlaybackController::timedPeriod() const
{
    // In single precision, as the slider's value: 16 / 0.1f is exactly 160 there.
    return int(16.0f / m_speed);
}

void PlaybackController::stop()
{
    m_host.stopTimer();
    m_host.setRealtimeClient(false);
    m_timed = m_realtime = false;
    m_host.showToggles(false, false);
}

void PlaybackController::step(int delta)
{
    stop();
    if (m_host.hasFrames())
        m_host.setCurrentFrame(m_host.currentFrame() + delta);
}

void PlaybackController::stepToMessages(int direction)
{
    stop();
    if (m_host.hasFrames())
        m_host.setCurrentFrame(m_host.findFrameWithMessages(m_host.currentFrame(), direction));
}

void PlaybackController::toggleTimed(bool on)
{
    m_timed = on;
    if (on)
        m_host.startOneShotTimer(timedPeriod());
    else
        m_host.stopTimer();
    m_realtime = false;
    m_host.setRealtimeClient(false);
    m_host.showToggles(m_timed, false);
}

void PlaybackController::onTimedTick()
{
    // The move comes before the flag test, so a tick still pending after a switch to realtime
    // advances one frame without rearming.
    if (m_host.hasFrames())
        m_host.setCurrentFrame(m_host.currentFrame() + 1);
    if (m_timed)
        m_host.startOneShotTimer(timedPeriod());
}

void PlaybackController::toggleRealtime(bool on)
{
    m_realtime = on;
    m_host.setRealtimeClient(on);
    m_remainder = 0.0f;
    // A timer already started still fires once; its tick then ends timed playback.
    m_timed = false;
    m_host.showToggles(false, m_realtime);
}

void PlaybackController::onRealtimeTick(float elapsedMs)
{
    // The old remainder enters the sum before the call overwrites it: 16 ms at speed 2 with 3 left
    // gives 35 ms.
    const int passed = m_host.frameAtTime(m_host.currentFrame(), elapsedMs * m_speed + m_remainder, m_remainder);
    if (m_host.hasFrames())
        m_host.setCurrentFrame(m_host.currentFrame() + passed);
}
