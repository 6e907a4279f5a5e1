#pragma once

// Where the drive-data chart of an effector draws one value between its joint limits: a
// bar from the limits' zero towards the value, cut at the limit it reaches, with a white
// outline at or beyond a limit and a red one far beyond it.

namespace drivedata {

inline constexpr int kRowCount = 3;
inline constexpr int kColumnWidth = 110;
inline constexpr int kRowHeight = 25;

enum class Outline { None, White, Red };

struct Bar
{
    /// False when the value or a limit is not finite or the limits are equal: no bar.
    bool drawn = false;
    /// Pixels from the bar area's left edge to the limits' zero.
    int zero = 0;
    /// The bar's span [left, left + width), from the bar area's left edge.
    int left = 0;
    int width = 0;
    Outline outline = Outline::None;
};

Bar barGeometry(float value, float minimum, float maximum, int areaWidth);

/// The chart's size: one 110-pixel column per degree of freedom beside the row labels.
inline int itemWidth(int labelWidth, int degreesOfFreedom) { return labelWidth + kColumnWidth * degreesOfFreedom + 8; }
inline int itemHeight() { return kRowCount * kRowHeight + 36; }

} // namespace drivedata
