#include "platform/scenix/Trackball.h"

#include <algorithm>
#include <cmath>

namespace nvutil {

nvmath::Vec3f Trackball::project(const nvmath::Vec2f& p) const
{
    // Inside the ball the point lies on the sphere; outside on a hyperbolic sheet that meets it
    // smoothly, so drags past the ball's rim keep turning without a jump.
    const float d2 = p.x * p.x + p.y * p.y;
    const float r2 = m_radius * m_radius;
    const float z = d2 < r2 * 0.5f ? std::sqrt(r2 - d2) : r2 * 0.5f / std::sqrt(d2);
    return {p.x, p.y, z};
}

bool Trackball::apply(const nvmath::Vec2f& p0, const nvmath::Vec2f& p1, nvmath::Vec3f& axis, float& angle) const
{
    if (p0.x == p1.x && p0.y == p1.y)
        return false;
    const nvmath::Vec3f a = project(p0);
    const nvmath::Vec3f b = project(p1);
    const nvmath::Vec3f c = nvmath::cross(a, b);
    if (nvmath::length(c) == 0.0f)
        return false;
    axis = nvmath::normalize(c);
    const float t = std::clamp(nvmath::length(a - b) / (2.0f * m_radius), -1.0f, 1.0f);
    angle = 2.0f * std::asin(t);
    return true;
}

} // namespace nvutil
