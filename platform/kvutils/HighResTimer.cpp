/*
 * Times intervals on CLOCK_MONOTONIC, which setting the wall clock does not move. Construction and
 * start store a counter value; stop subtracts it from a fresh one, adds the difference to the
 * total and returns it.
 */
#include "platform/kvutils/HighResTimer.h"

#include <ctime>

namespace {

// Nanoseconds: the monotonic clock's own unit.
constexpr std::uint64_t monotonicFrequency = 1000000000ull;

} // namespace

HighResTimer::HighResTimer() : m_startCount(queryCounter()), m_running(true)
{
    (void)queryFrequency();
}

void HighResTimer::start()
{
    m_startCount = queryCounter();
    m_running = true;
}

float HighResTimer::stop()
{
    m_stopCount = queryCounter();
    m_running = false;
    const float ms = ticksToMilliseconds(m_stopCount - m_startCount);
    m_elapsedMs += ms;
    return ms;
}

std::uint64_t HighResTimer::queryFrequency()
{
    static const std::uint64_t frequency = monotonicFrequency;
    return frequency;
}

std::uint64_t HighResTimer::queryCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::uint64_t(now.tv_sec) * monotonicFrequency + std::uint64_t(now.tv_nsec);
}

// Calculates in double and narrows only the result: 2500000 ticks give 2.5.
float HighResTimer::ticksToMilliseconds(std::uint64_t ticks)
{
    return float(double(ticks) * 1000.0 / double(queryFrequency()));
}
