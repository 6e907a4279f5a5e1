#pragma once

// Picking against line-drawn widgets: the segments of a shape tested against a frustum or
// a ray, in the shape's own space.

#include "platform/kvx2foundation/Maths.h"

#include <cstddef>
#include <limits>

namespace kvx::widgets {

/// True when some of the `count` segments (lineAt(i) gives segment i) is not wholly outside
/// the frustum.
template <typename LineAt>
bool anyLineInFrustum(const Frustum& frustum, std::size_t count, LineAt lineAt)
{
    for (std::size_t i = 0; i < count; ++i)
        if (frustum.test(lineAt(i)) != Frustum::kOutside)
            return true;
    return false;
}

/// The nearest segment that the ray passes within the tolerance of: the distance from the
/// ray's origin and the point on the segment. The distance is the largest float, and the
/// point untouched, when none is.
template <typename LineAt>
bool nearestLineOnRay(
    const Ray& ray, std::size_t count, LineAt lineAt, float tolerance, float& distance, Vector3& point)
{
    constexpr float kFar = std::numeric_limits<float>::max();
    distance = kFar;
    for (std::size_t i = 0; i < count; ++i) {
        Vector3 onRay, onLine;
        if (!lineAt(i).closestPointOnLine(ray, onRay, onLine, tolerance))
            continue;
        const float along = onRay.distanceTo(ray.origin);
        if (along < distance) {
            distance = along;
            point = onLine;
        }
    }
    return distance != kFar;
}

} // namespace kvx::widgets
