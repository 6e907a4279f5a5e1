/*
 * Keeps a camera's position and orientation, turns them by quaternions, and derives from them the
 * view matrix, pick rays, pixel sizes and clip ranges. Camera-space directions reach the world
 * through toWorld(). Zooming onto a sphere moves the camera back along its present direction and
 * can then refit the clip planes; zooming by a factor changes the opening angle or the window
 * height instead. A call that answers false has changed nothing.
 */
#include "platform/scenix/Camera.h"

#include <algorithm>
#include <cmath>

namespace nvsg {

using nvmath::Quatf;
using nvmath::Vec3f;

const ClassInfo& Camera::classInfo()
{
    static const ClassInfo info{"class nvsg::Camera", &Object::classInfo()};
    return info;
}

bool Camera::setOrientation(const Vec3f& direction, const Vec3f& up)
{
    // The camera looks along -z, so its z axis is the reversed direction. Direction (0, 0, -1)
    // with up (0, 1, 0) gives z = (0, 0, 1), x = (1, 0, 0) and y = (0, 1, 0), the identity.
    const Vec3f z = -nvmath::normalize(direction);
    const Vec3f x = nvmath::cross(up, z);
    // A short x means up is nearly parallel to direction, which leaves the roll undecided. The
    // limit also refuses a very short up.
    if (nvmath::length(z) == 0.0f || nvmath::length(x) < 1e-6f)
        return false;
    const Vec3f xn = nvmath::normalize(x);
    const Vec3f y = nvmath::cross(z, xn);
    nvmath::Mat44f m;
    for (int c = 0; c < 3; ++c) {
        m(0, c) = xn[c];
        m(1, c) = y[c];
        m(2, c) = z[c];
    }
    m_orientation = nvmath::quatFromMatrix(m);
    return true;
}

Vec3f Camera::getDirection() const
{
    return nvmath::rotate(m_orientation, {0.0f, 0.0f, -1.0f});
}

void Camera::setDirection(const Vec3f& direction)
{
    if (nvmath::length(direction) == 0.0f)
        return;
    // The turn goes on top of the present orientation, so the roll depends on where the camera
    // looked before, not on a fixed up.
    m_orientation = nvmath::normalize(nvmath::rotationBetween(getDirection(), direction) * m_orientation);
}

Vec3f Camera::getUpVector() const
{
    return nvmath::rotate(m_orientation, {0.0f, 1.0f, 0.0f});
}

Vec3f Camera::toWorld(const Vec3f& v, bool cameraRelative) const
{
    // Only the rotation is applied, not the position, so this suits offsets, axes and directions
    // but not points.
    return cameraRelative ? nvmath::rotate(m_orientation, v) : v;
}

void Camera::move(const Vec3f& delta, bool cameraRelative)
{
    m_position += toWorld(delta, cameraRelative);
}

void Camera::orbit(const Vec3f& axis, float targetDistance, float angle, bool cameraRelative)
{
    // The pivot and the world axis must be worked out before position and orientation change. Both
    // then get the same turn, which keeps the pivot straight ahead.
    const Vec3f pivot = m_position + getDirection() * targetDistance;
    const Quatf turn(toWorld(axis, cameraRelative), angle);
    m_position = pivot + nvmath::rotate(turn, m_position - pivot);
    m_orientation = nvmath::normalize(turn * m_orientation);
}

void Camera::rotate(const Vec3f& axis, float angle, bool cameraRelative)
{
    const Quatf turn(toWorld(axis, cameraRelative), angle);
    m_orientation = nvmath::normalize(turn * m_orientation);
}

nvmath::Mat44f Camera::getWorldToViewMatrix() const
{
    // With row vectors the left factor acts first: a camera-space point is rotated, then moved to
    // the position.
    nvmath::Mat44f viewToWorld = nvmath::Mat44f::rotation(m_orientation) * nvmath::Mat44f::translation(m_position);
    nvmath::Mat44f result;
    viewToWorld.invert(result);
    return result;
}

const ClassInfo& FrustumCamera::classInfo()
{
    static const ClassInfo info{"class nvsg::FrustumCamera", &Camera::classInfo()};
    return info;
}

bool FrustumCamera::isUsableSphere(const nvmath::Sphere3f& sphere)
{
    // Bounds of geometry with broken transforms must not leave the camera at NaN for good.
    return sphere.radius > 0.0f && std::isfinite(sphere.radius) && std::isfinite(sphere.center.x) &&
           std::isfinite(sphere.center.y) && std::isfinite(sphere.center.z);
}

bool FrustumCamera::isUsableFactor(float factor)
{
    return factor > 0.0f && std::isfinite(factor);
}

void FrustumCamera::fitClipPlanes(float distance, float radius)
{
    m_far = distance + radius;
    // Inside the sphere distance - radius is negative, so near falls back to a share of far, which
    // must be set first. Distance 10 and radius 5 give 5 and 15.
    m_near = std::max(distance - radius, m_far * minimumNearShare);
}

void FrustumCamera::getClipRangeHolding(const nvmath::Sphere3f& bounds, float& nearDistance, float& farDistance) const
{
    // A parallel projection keeps depth linear: any range serves, behind the camera too.
    nearDistance = m_near;
    farDistance = m_far;
    if (!isUsableSphere(bounds))
        return;
    // Depth of the centre along the view direction. A sphere 3 ahead with radius 5 spans -2 to 8,
    // so a near distance of 0.1 becomes -2.
    const float ahead = nvmath::dot(bounds.center - getPosition(), getDirection());
    nearDistance = std::min(nearDistance, ahead - bounds.radius);
    farDistance = std::max(farDistance, ahead + bounds.radius);
}

nvutil::SmartPtr<PerspectiveCamera> PerspectiveCamera::create()
{
    return nvutil::SmartPtr<PerspectiveCamera>(new PerspectiveCamera);
}

const ClassInfo& PerspectiveCamera::classInfo()
{
    static const ClassInfo info{"class nvsg::PerspectiveCamera", &FrustumCamera::classInfo()};
    return info;
}

bool PerspectiveCamera::zoom(const nvmath::Sphere3f& sphere, float fovy, bool adjustClipPlanes)
{
    if (!isUsableSphere(sphere))
        return false;
    if (fovy > 0.0f)
        m_fieldOfView = fovy;
    // The narrower of the two opening angles must hold the sphere.
    float halfAngle = m_fieldOfView * 0.5f;
    if (getAspectRatio() < 1.0f)
        halfAngle = std::atan(std::tan(halfAngle) * getAspectRatio());
    // Sine, not tangent, because the edge rays touch the sphere in front of its centre. A half
    // angle of 30 degrees puts the camera two radii away.
    const float distance = sphere.radius / std::sin(halfAngle);
    setPosition(sphere.center - getDirection() * distance);
    setFocusDistance(distance);
    if (adjustClipPlanes)
        fitClipPlanes(distance, sphere.radius);
    return true;
}

bool PerspectiveCamera::zoom(float factor)
{
    if (!isUsableFactor(factor))
        return false;
    // Image size goes with the tangent of the half angle, not with the angle. Factor 2 takes the
    // default 0.785 radians to about 0.408.
    m_fieldOfView = 2.0f * std::atan(std::tan(m_fieldOfView * 0.5f) / factor);
    return true;
}

bool PerspectiveCamera::getPickRay(int x, int y, int width, int height, Vec3f& origin, Vec3f& direction) const
{
    if (width <= 0 || height <= 0)
        return false;
    const float u = 2.0f * float(x) / float(width) - 1.0f;
    const float v = 2.0f * float(y) / float(height) - 1.0f;
    const float halfHeight = std::tan(m_fieldOfView * 0.5f);
    const float aspect = float(width) / float(height);
    origin = getPosition();
    direction = nvmath::normalize(toWorld({u * halfHeight * aspect, v * halfHeight, -1.0f}, true));
    return true;
}

void PerspectiveCamera::getClipRangeHolding(const nvmath::Sphere3f& bounds, float& nearDistance,
                                            float& farDistance) const
{
    nearDistance = getNearDistance();
    farDistance = getFarDistance();
    if (!isUsableSphere(bounds))
        return;
    const float ahead = nvmath::dot(bounds.center - getPosition(), getDirection());
    // A scene wholly behind the camera cannot be seen, whatever the range.
    if (ahead + bounds.radius <= 0.0f)
        return;
    // Far goes first because the floor for near is a share of the widened far. With an own range
    // of 5 to 100 and a sphere 10 ahead of radius 20, far stays 100 and near becomes max(-10,
    // 0.01) = 0.01.
    farDistance = std::max(farDistance, ahead + bounds.radius);
    nearDistance = std::min(nearDistance, std::max(ahead - bounds.radius, farDistance * minimumNearShare));
}

float PerspectiveCamera::getPixelSize(float distance, int height) const
{
    if (height <= 0)
        return 0.0f;
    return 2.0f * distance * std::tan(m_fieldOfView * 0.5f) / float(height);
}

nvutil::SmartPtr<ParallelCamera> ParallelCamera::create()
{
    return nvutil::SmartPtr<ParallelCamera>(new ParallelCamera);
}

const ClassInfo& ParallelCamera::classInfo()
{
    static const ClassInfo info{"class nvsg::ParallelCamera", &FrustumCamera::classInfo()};
    return info;
}

bool ParallelCamera::zoom(const nvmath::Sphere3f& sphere, float, bool adjustClipPlanes)
{
    if (!isUsableSphere(sphere))
        return false;
    // Distance does not change the size in a parallel view. Two radii put the whole sphere ahead,
    // with fitted planes at one and three radii.
    const float distance = 2.0f * sphere.radius;
    const float aspect = getAspectRatio();
    // A window narrower than it is tall grows until its width holds the diameter: radius 5 at
    // aspect 0.5 gives height 20 and width 10.
    m_windowHeight = 2.0f * sphere.radius * (aspect < 1.0f ? 1.0f / aspect : 1.0f);
    setPosition(sphere.center - getDirection() * distance);
    setFocusDistance(distance);
    if (adjustClipPlanes)
        fitClipPlanes(distance, sphere.radius);
    return true;
}

bool ParallelCamera::zoom(float factor)
{
    if (!isUsableFactor(factor))
        return false;
    m_windowHeight /= factor;
    return true;
}

bool ParallelCamera::getPickRay(int x, int y, int width, int height, Vec3f& origin, Vec3f& direction) const
{
    if (width <= 0 || height <= 0)
        return false;
    const float u = 2.0f * float(x) / float(width) - 1.0f;
    const float v = 2.0f * float(y) / float(height) - 1.0f;
    const float halfHeight = m_windowHeight * 0.5f;
    const float aspect = float(width) / float(height);
    // All rays share one direction, so the pixel shifts the origin across the plane through the
    // camera's position.
    origin = getPosition() + toWorld({u * halfHeight * aspect, v * halfHeight, 0.0f}, true);
    direction = getDirection();
    return true;
}

float ParallelCamera::getPixelSize(float, int height) const
{
    return height > 0 ? m_windowHeight / float(height) : 0.0f;
}

} // namespace nvsg
