/*
 * Holds the geometry of a pick and hands it out as a ray or frustum, optionally moved by a matrix.
 * One point array serves both forms: origin, direction and up in the first three slots, or eight
 * corners. m_ray says which applies, so an init call must come before the geometry is read. Both
 * init overloads also empty the result list, which lets a request be reused.
 */
#include "kvx2/src/SelectionRequest.h"

#include <algorithm>
#include <cmath>

namespace kvx {

namespace {

constexpr float kThin = 0.01f;
constexpr float kFar = 10000000.0f;

} // namespace

SelectionRequest::SelectionRequest(Viewport* viewport, const SelectionFilter& filter, int x0, int y0, int x1, int y1)
    : m_minX(std::min(x0, x1)), m_minY(std::min(y0, y1)), m_maxX(std::max(x0, x1)), m_maxY(std::max(y0, y1)),
      m_viewport(viewport), m_filter(filter)
{
}

void SelectionRequest::init(const Vector3& origin, const Vector3& direction)
{
    m_flag = false;
    m_points[0] = origin;
    m_points[1] = direction;
    m_points[2] = Vector3::kOneY;
    // An up vector parallel to the ray would leave the sideways axis undefined. For a unit
    // direction, 0.9 means within about 26 degrees of the axis; looking straight down gives a dot
    // product of -1 and so switches to Z.
    if (std::fabs(m_points[2].dot(direction)) > 0.9f)
        m_points[2] = Vector3::kOneZ;
    m_list.clear();
    m_ray = true;
}

void SelectionRequest::init(const Vector3 corners[8], bool flag)
{
    m_flag = flag;
    m_list.clear();
    std::copy(corners, corners + 8, m_points);
    m_ray = false;
}

Ray SelectionRequest::getRay() const
{
    if (m_ray)
        return {m_points[0], m_points[1]};
    Vector3 nearCentre, farCentre;
    for (int i = 0; i < 4; ++i) {
        // Weights of 0.25 average the four corners, so the ray runs from the near centre towards
        // the far one. If the centres coincide, normalise fails and -Z is used.
        nearCentre = nearCentre + m_points[i] * 0.25f;
        farCentre = farCentre + m_points[4 + i] * 0.25f;
    }
    Vector3 direction = farCentre - nearCentre;
    if (!direction.normalise())
        direction = -Vector3::kOneZ;
    return {nearCentre, direction};
}

Ray SelectionRequest::getRay(const Matrix& m) const
{
    const Ray ray = getRay();
    return {m.transformVector(ray.origin), m.rotateVector(ray.direction)};
}

Frustum SelectionRequest::getFrustum() const
{
    Frustum f;
    if (m_ray)
        f.set(m_points[0], m_points[1], m_points[2], kThin, kThin, kThin, kFar);
    else
        f.set(m_points);
    return f;
}

Frustum SelectionRequest::getFrustum(const Matrix& m) const
{
    Frustum f;
    if (m_ray) {
        f.set(m.transformVector(m_points[0]), m.rotateVector(m_points[1]), m.rotateVector(m_points[2]), kThin, kThin, kThin, kFar);
        return f;
    }
    Vector3 corners[8];
    const bool mirrored = m.mirrors();
    // Index 1 then reads point 5 and index 6 reads point 2.
    for (int i = 0; i < 8; ++i)
        corners[i] = m.transformVector(m_points[mirrored ? (i + 4) % 8 : i]);
    f.set(corners);
    return f;
}

void SelectionRequest::transform(const Matrix& m)
{
    if (m_ray) {
        m_points[0] = m.transformVector(m_points[0]);
        m_points[1] = m.rotateVector(m_points[1]);
        m_points[2] = m.rotateVector(m_points[2]);
        return;
    }
    for (Vector3& p : m_points)
        p = m.transformVector(p);
}

} // namespace kvx
