#pragma once

#include "platform/kvutils/KVUtilsExport.h"

#include <cstdint>

/// Stopwatch on the monotonic clock (the performance counter of the original), used to
/// time frame decodes. Built running.
class KVUTILS_API HighResTimer
{
public:
    HighResTimer();

    /// Restarts the current interval; the elapsed total is kept.
    void start();
    /// Ends the interval, adds it to the elapsed total and returns it in milliseconds.
    float stop();

    float elapsedMilliseconds() const { return m_elapsedMs; }
    bool running() const { return m_running; }

    /// Counts per second of queryCounter (read once per process).
    static std::uint64_t queryFrequency();
    static std::uint64_t queryCounter();
    /// ticks x 1000 / frequency, in double precision, as a float.
    static float ticksToMilliseconds(std::uint64_t ticks);

private:
    float m_elapsedMs = 0.0f;
    std::uint64_t m_startCount = 0;
    std::uint64_t m_stopCount = 0;
    bool m_running = false;
};
