/*
 * Checks conversions between units of angle, distance and time, and the names of the units. Frame
 * rates are time units too, so a value in them is a number of frames.
 */
#include "platform/kvx2foundation/Units.h"

#include <gtest/gtest.h>

using namespace kvx;

TEST(Units, ConversionsBetweenUnits)
{
    EXPECT_NEAR(Angle(180.0f, Angle::kDegrees).as(Angle::kRadians), 3.14159265f, 1e-6f);
    EXPECT_NEAR(Angle(1.0f, Angle::kRadians).as(Angle::kDegrees), 57.2957795f, 1e-4f);
    EXPECT_FLOAT_EQ(Angle(2.5f, Angle::kDegrees).as(Angle::kDegrees), 2.5f);

    struct DistanceCase { float value; Distance::Unit from; Distance::Unit to; float expected; };
    const DistanceCase distances[] = {
        {1.0f, Distance::kMetres, Distance::kCentimetres, 100.0f},
        {2500.0f, Distance::kMillimetres, Distance::kMetres, 2.5f},
        {1.0f, Distance::kFeet, Distance::kInches, 12.0f},
        {1.0f, Distance::kMiles, Distance::kKilometres, 1.609344f},
        {3.0f, Distance::kYards, Distance::kFeet, 9.0f},
    };
    // The tolerance grows with the expected value, because a float's rounding error does too: 100
    // may be off by 0.001.
    for (const auto& c : distances)
        EXPECT_NEAR(Distance(c.value, c.from).as(c.to), c.expected, c.expected * 1e-5f);

    struct TimeCase { float value; Time::Unit from; Time::Unit to; float expected; };
    // One minute is 60 * 24 = 1440 frames at 24 per second, and half a second is one frame at 2
    // per second. Converting to kInvalid gives 0.
    const TimeCase times[] = {
        {24.0f, Time::k24FPS, Time::kSeconds, 1.0f},
        {1.0f, Time::kSeconds, Time::k30FPS, 30.0f},
        {1.0f, Time::kMinutes, Time::k24FPS, 1440.0f},
        {500.0f, Time::kMillise, Time::k2FPS, 1.0f},
        {5.0f, Time::kSeconds, Time::kInvalid, 0.0f},
    };
    for (const auto& c : times)
        EXPECT_NEAR(Time(c.value, c.from).as(c.to), c.expected, 1e-4f);
}

TEST(Units, NamesOfUnits)
{
    EXPECT_STREQ(Distance::getUnitName(Distance::kMetres), L"Metres");
    // A unit without a name gives an empty string; a null pointer would fail this comparison.
    EXPECT_STREQ(Distance::getUnitName(Distance::Unit(8)), L"");
    EXPECT_STREQ(Time::getUnitName(Time::k24FPS), L"k24FPS");
    EXPECT_STREQ(Time::getUnitName(Time::kMillise), L"kMillise");
    EXPECT_STREQ(Time::getUnitName(Time::kInvalid), L"kInvalid");
    // Pins the numeric values, which an enumerator inserted before them would shift.
    EXPECT_EQ(int(Time::kInvalid), 39);
    EXPECT_EQ(int(Time::k24FPS), 11);
}
