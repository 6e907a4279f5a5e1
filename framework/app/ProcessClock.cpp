#include "framework/app/ProcessClock.h"

#include <ctime>

namespace ORV {

namespace {

long long monotonicMilliseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Taken while the library loads, which for the programs that link it is process start.
long long processStart = monotonicMilliseconds();

} // namespace

long processClockMilliseconds()
{
    return static_cast<long>(monotonicMilliseconds() - processStart);
}

void advanceProcessClockForTesting(long milliseconds)
{
    processStart -= milliseconds;
}

} // namespace ORV
