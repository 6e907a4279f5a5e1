#pragma once

// Unit value classes: a single-precision value in one unit of the class's enumeration,
// converted to another unit with `as`. All arithmetic is in float.

#include "platform/kvx2foundation/KVX2FoundationExport.h"

namespace kvx {

class KVX2FOUNDATION_API Angle
{
public:
    enum Unit { kRadians = 0, kDegrees = 1, kNumUnits = 2 };

    Angle(float value, Unit unit) : m_value(value), m_unit(unit) {}
    float as(Unit unit) const;
    static const wchar_t* getUnitName(Unit unit);

private:
    float m_value;
    Unit m_unit;
};

class KVX2FOUNDATION_API Distance
{
public:
    enum Unit {
        kMillimetres = 0, kCentimetres, kMetres, kKilometres, kInches, kFeet, kYards, kMiles, kNumUnits
    };

    Distance(float value, Unit unit) : m_value(value), m_unit(unit) {}
    float as(Unit unit) const;
    /// Display name of units 0 to 7; "" for any other value.
    static const wchar_t* getUnitName(Unit unit);
    /// Metres in one of the unit; 1 for a value outside 0 to 7.
    static float metresPerUnit(Unit unit);

private:
    float m_value;
    Unit m_unit;
};

class KVX2FOUNDATION_API Time
{
public:
    enum Unit {
        k2FPS = 0, k3FPS, k4FPS, k5FPS, k6FPS, k8FPS, k10FPS, k12FPS, k15FPS, k16FPS, k20FPS, k24FPS,
        k25FPS, k30FPS, k40FPS, k75FPS, k80FPS, k100FPS, k120FPS, k125FPS, k150FPS, k200FPS, k240FPS,
        k250FPS, k300FPS, k375FPS, k400FPS, k500FPS, k600FPS, k750FPS, k1200FPS, k1500FPS, k2000FPS,
        k3000FPS, k6000FPS, kHours, kMinutes, kSeconds, kMillise, kInvalid, kNumUnits
    };

    Time(float value, Unit unit) : m_value(value), m_unit(unit) {}
    /// The value in `unit`; 0 when either unit is kInvalid or out of range.
    float as(Unit unit) const;
    /// The enumerator's name without the scope ("k24FPS"); "" out of range.
    static const wchar_t* getUnitName(Unit unit);
    /// Seconds in one of the unit; 0 for kInvalid.
    static float secondsPerUnit(Unit unit);

private:
    float m_value;
    Unit m_unit;
};

} // namespace kvx
