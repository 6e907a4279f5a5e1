/*
 * Checks that ticks are nanoseconds, so 1500000 of them make 1.5 ms, and that a timer runs from
 * construction and can be restarted.
 */
#include "platform/kvutils/HighResTimer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TEST(HighResTimer, TicksToMilliseconds)
{
    EXPECT_EQ(HighResTimer::queryFrequency(), 1000000000u);
    EXPECT_FLOAT_EQ(HighResTimer::ticksToMilliseconds(1500000), 1.5f);
    EXPECT_FLOAT_EQ(HighResTimer::ticksToMilliseconds(0), 0.0f);
}

TEST(HighResTimer, StopAddsEachIntervalToTheTotal)
{
    HighResTimer timer;
    EXPECT_TRUE(timer.running());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // stop() returns only the latest interval, while elapsedMilliseconds() keeps the sum across
    // restarts.
    const float first = timer.stop();
    EXPECT_FALSE(timer.running());
    EXPECT_GE(first, 4.0f);
    timer.start();
    const float second = timer.stop();
    EXPECT_GE(second, 0.0f);
    EXPECT_FLOAT_EQ(timer.elapsedMilliseconds(), first + second);
}
