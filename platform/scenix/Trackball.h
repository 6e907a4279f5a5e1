#pragma once

// Virtual trackball: turns a drag between two window points into a rotation.

#include "platform/scenix/Math.h"

namespace nvutil {

class SCENIX_API Trackball
{
public:
    /// p0 and p1 in normalised window coordinates (-1 to 1, y up). Gives the axis (camera
    /// space, unit length) and the angle of the rotation that rolls a ball under the pointer
    /// from p0 to p1; false (axis and angle untouched) when the points coincide.
    bool apply(const nvmath::Vec2f& p0, const nvmath::Vec2f& p1, nvmath::Vec3f& axis, float& angle) const;

    /// Radius of the ball in normalised units (default 0.8).
    void setRadius(float r) { m_radius = r; }

private:
    nvmath::Vec3f project(const nvmath::Vec2f& p) const;

    float m_radius = 0.8f;
};

} // namespace nvutil
