/*
 * Converts angles, distances and times between units and looks up unit names. Distances and times
 * go through a base unit, metres or seconds: the stored value is multiplied by the scale of its
 * own unit and divided by that of the wanted one. The tables are indexed by enumerator value, so
 * their order must match the enumerations in the header.
 */
#include "platform/kvx2foundation/Units.h"

namespace kvx {

namespace {

constexpr float kPi = 3.14159265358979323846f;

constexpr float kMetresPerUnit[] = {0.001f, 0.01f, 1.0f, 1000.0f, 0.0254f, 0.3048f, 0.9144f, 1609.344f};
constexpr const wchar_t* kDistanceNames[] = {L"Millimetres", L"Centimetres", L"Metres", L"Kilometres",
                                             L"Inches",      L"Feet",        L"Yards",  L"Miles"};

// Covers k2FPS (0) to k6000FPS (34); a rate added to the enumeration needs an entry at the same
// position here and in kTimeNames.
constexpr float kFramesPerSecond[] = {2,   3,   4,   5,   6,   8,   10,  12,  15,   16,   20,   24,
                                      25,  30,  40,  75,  80,  100, 120, 125, 150,  200,  240,  250,
                                      300, 375, 400, 500, 600, 750, 1200, 1500, 2000, 3000, 6000};
constexpr const wchar_t* kTimeNames[] = {
    L"k2FPS",    L"k3FPS",    L"k4FPS",    L"k5FPS",    L"k6FPS",    L"k8FPS",    L"k10FPS",   L"k12FPS",
    L"k15FPS",   L"k16FPS",   L"k20FPS",   L"k24FPS",   L"k25FPS",   L"k30FPS",   L"k40FPS",   L"k75FPS",
    L"k80FPS",   L"k100FPS",  L"k120FPS",  L"k125FPS",  L"k150FPS",  L"k200FPS",  L"k240FPS",  L"k250FPS",
    L"k300FPS",  L"k375FPS",  L"k400FPS",  L"k500FPS",  L"k600FPS",  L"k750FPS",  L"k1200FPS", L"k1500FPS",
    L"k2000FPS", L"k3000FPS", L"k6000FPS", L"kHours",   L"kMinutes", L"kSeconds", L"kMillise", L"kInvalid"};

} // namespace

float Angle::as(Unit unit) const
{
    if (unit == m_unit)
        return m_value;
    return unit == kDegrees ? m_value * (180.0f / kPi) : m_value * (kPi / 180.0f);
}

const wchar_t* Angle::getUnitName(Unit unit)
{
    return unit == kRadians ? L"Radians" : unit == kDegrees ? L"Degrees" : L"";
}

float Distance::metresPerUnit(Unit unit)
{
    return unit >= 0 && unit < kNumUnits ? kMetresPerUnit[unit] : 1.0f;
}

float Distance::as(Unit unit) const
{
    // Returning early keeps the value exact, with no rounding from the scaling.
    if (unit == m_unit)
        return m_value;
    // One foot in inches: 1 * 0.3048 / 0.0254, about 12.
    return m_value * metresPerUnit(m_unit) / metresPerUnit(unit);
}

const wchar_t* Distance::getUnitName(Unit unit)
{
    return unit >= 0 && unit < kNumUnits ? kDistanceNames[unit] : L"";
}

float Time::secondsPerUnit(Unit unit)
{
    if (unit >= 0 && unit <= k6000FPS)
        return 1.0f / kFramesPerSecond[unit];
    switch (unit) {
    case kHours: return 3600.0f;
    case kMinutes: return 60.0f;
    case kSeconds: return 1.0f;
    case kMillise: return 0.001f;
    default: return 0.0f;
    }
}

float Time::as(Unit unit) const
{
    if (unit == m_unit)
        return m_value;
    const float to = secondsPerUnit(unit);
    // kInvalid and out-of-range targets have scale 0, which must not reach the division.
    if (to == 0.0f)
        return 0.0f;
    // 48 in k24FPS taken to k30FPS: 48 * (1/24) / (1/30), about 60.
    return m_value * secondsPerUnit(m_unit) / to;
}

const wchar_t* Time::getUnitName(Unit unit)
{
    return unit >= 0 && unit < kNumUnits ? kTimeNames[unit] : L"";
}

} // namespace kvx
