/*
 * Turns one value and its two limits into pixel positions and an outline colour for a chart bar.
 * The limits set the scale and the zero position, then the value's sign decides which side of zero
 * the bar extends to and which limit cuts it.
 */
#include "app/shell/DriveDataBar.h"

#include <cmath>

namespace drivedata {

Bar barGeometry(float value, float minimum, float maximum, int areaWidth)
{
    Bar bar;
    // Equal or non-finite limits would divide by zero or truncate an infinity.
    if (!std::isfinite(value) || !std::isfinite(minimum) || !std::isfinite(maximum) || minimum == maximum)
        return bar;
    // Widening before subtracting keeps very large float limits from overflowing. For limits -10
    // and 10 over 110 pixels the scale is 5.5 and zero lies at 55; value 5 gives a bar 27 wide,
    // since 27.5 is truncated.
    const double scale = std::fabs(double(areaWidth) / (double(maximum) - double(minimum)));
    bar.drawn = true;
    bar.zero = int(std::fabs(scale * double(minimum)));
    bool beyond, far;
    if (value < 0) {
        beyond = value <= minimum;
        far = beyond && value < -10.0f;
        const int length = int(double(std::fabs(beyond ? minimum : value)) * scale);
        bar.left = bar.zero - length;
        bar.width = length;
    } else {
        beyond = value >= maximum;
        // The 10 is an absolute value, not a distance past the limit: with a maximum of 2, value 5
        // gets white and value 11 gets red.
        far = beyond && value > 10.0f;
        const int length = int(double(std::fabs(beyond ? maximum : value)) * scale);
        bar.left = bar.zero;
        bar.width = length;
    }
    bar.outline = far ? Outline::Red : beyond ? Outline::White : Outline::None;
    return bar;
}

} // namespace drivedata
