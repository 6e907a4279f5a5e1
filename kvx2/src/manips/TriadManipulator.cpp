/*
 * Picks the parts of a three-axis handle and turns pick rays into distances or an angle. hitTest
 * passes the stored location, scale and sizing mode to performHitTest, which works in the handle's
 * own space. The resolve methods intersect a ray with m_dragPlane and measure along m_axisRay and
 * m_secondRay, so a drag needs these set first; a ray that misses the plane leaves the outputs as
 * they were. m_states remembers the drag, and widgetState combines it with selection and hover.
 */
#include "kvx2/src/manips/TriadManipulator.h"

#include <cmath>

namespace kvx::manips {

namespace {

BoundingBox boxAround(const Vector3& centre, const Vector3& half)
{
    return BoundingBox{centre - half, centre + half};
}

// A zero axis length would make the boxes infinite; a unit length keeps them finite.
float lengthOrOne(float length)
{
    return length > 0.0f && std::isfinite(length) ? length : 1.0f;
}

} // namespace

void TriadManipulator::setAllStates(int state)
{
    for (int& s : m_states)
        s = state;
}

bool TriadManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                               unsigned& component)
{
    return performHitTest(viewport, frustum, event, depth, component, m_location, m_scale, m_sizingMode);
}

// Unlike unselectManip, this also forgets which component was dragged last.
void TriadManipulator::cancelSelect() { setAllStates(kIdle); }

// The base hook does nothing, so the drag plane and rays keep their values unless a derived handle
// overrides it.
void TriadManipulator::setupSelect(const Matrix&, const Matrix&, TriadComponent, bool) {}

void TriadManipulator::unselectManip()
{
    int dragged = -1;
    for (int i = 0; i < 5; ++i)
        if (m_states[i] == kDragged) {
            dragged = i;
            break;
        }
    // With no component being dragged the states stay untouched, so an earlier kDraggedLast
    // survives a second call.
    if (dragged < 0)
        return;
    setAllStates(kIdle);
    m_states[dragged] = kDraggedLast;
}

bool TriadManipulator::testForAxisHit(const Ray& ray, bool enabled, const BoundingBox& tip, const BoundingBox& shaft, float& depth,
                                      float tolerance)
{
    if (!enabled)
        return false;
    float t = 0.0f;
    // The tip is tried first and the shaft only if it misses, so a ray through both reports the
    // tip's depth.
    if (tip.intersects(ray, tolerance, t) || shaft.intersects(ray, tolerance, t)) {
        depth = ray.getPointAt(t).distanceTo(ray.origin);
        return true;
    }
    return false;
}

bool TriadManipulator::performHitTest(const ManipViewport& viewport, const Frustum&, const ManipEvent& event, float& depth,
                                      unsigned& component, const Matrix& location, float scale, ManipSizingMode mode)
{
    const ManipSettings settings = viewport.getSettings();
    // With kFixedSize the scale is the length itself: scale 2 and a handle size of 0.1 give length
    // 2 and handle 0.2.
    const float length = mode == kFixedSize ? scale : settings.manipSize * computeManipRatio(viewport, location, nullptr) * scale;
    const float handle = settings.manipHandleSize * length;
    const float e = lengthOrOne(location.row(0).magnitude());
    const float f = lengthOrOne(location.row(1).magnitude());
    const float g = lengthOrOne(location.row(2).magnitude());
    // Dividing by the axis lengths cancels the scale held in the location. For handle 0.4 and an
    // axis of length 2 the local half size is 0.1, which the location stretches back to 0.2, half
    // the handle.
    const Vector3 half = Vector3(handle / e, handle / f, handle / g) * 0.5f;

    Matrix inverse = location;
    // The inverse itself is not used further; the test rejects a singular location before depth
    // and component are written.
    if (!inverse.invert())
        return false;
    Ray ray = pickRay(viewport, event);
    ray.inverseTransform(location);
    // A scaled location changes the direction's length, so it is made unit again before the box
    // tests.
    ray.direction = ray.direction.getNormalised();

    depth = kNoDepth;
    component = kNoComponent;
    float t = 0.0f;
    // The centre box returns at once, so it wins even where an axis lies nearer to the viewer.
    if (boxAround(Vector3::kZero, half).intersects(ray, 1e-5f, t)) {
        depth = ray.getPointAt(t).distanceTo(ray.origin);
        component = kCentre;
        return true;
    }

    const Vector3 tips[3] = {{length / e, 0, 0}, {0, length / f, 0}, {0, 0, length / g}};
    const Vector3 mids[3] = {{length / (2 * e), 0, 0}, {0, length / (2 * f), 0}, {0, 0, length / (2 * g)}};
    const float thinX = 0.09f * handle / e, thinY = 0.09f * handle / f, thinZ = 0.09f * handle / g;
    const Vector3 shaftHalves[3] = {
        {(length - handle) / e, thinY, thinZ}, {thinX, (length - handle) / f, thinZ}, {thinX, thinY, (length - handle) / g}};

    const Matrix camera = viewport.getCameraWorldMatrix();
    // An orthographic view has one direction for the whole scene; otherwise it runs from the
    // camera to the handle.
    Vector3 view = viewport.isOrthographic() ? camera.row(2) : location.getTranslation() - camera.getTranslation();
    view = view.getNormalised();

    bool hit = false;
    for (unsigned axis = 0; axis < 3; ++axis) {
        // An axis seen end-on cannot be picked.
        const bool enabled = std::fabs((location.row(int(axis))).getNormalised().dot(view)) < 0.99f;
        float axisDepth = kNoDepth;
        if (testForAxisHit(ray, enabled, boxAround(tips[axis], half), boxAround(mids[axis], shaftHalves[axis]), axisDepth,
                           length * 1e-6f) &&
            axisDepth < depth) {
            depth = axisDepth;
            component = axis;
            hit = true;
        }
    }
    return hit;
}

void TriadManipulator::resolveDistance(const Ray& ray, float& distance, float start) const
{
    Vector3 p;
    if (!intersectPlane(m_dragPlane, ray, p))
        return;
    // The start value makes the result relative: a point 5 along the axis with a start of 2 gives
    // 3.
    distance = (m_axisRay.project(p) - m_axisRay.origin).dot(m_axisRay.direction) - start;
}

void TriadManipulator::resolveDistance2D(const Ray& ray, float& first, float& second, float firstStart, float secondStart) const
{
    Vector3 p;
    if (!intersectPlane(m_dragPlane, ray, p))
        return;
    first = (m_axisRay.project(p) - m_axisRay.origin).dot(m_axisRay.direction) - firstStart;
    second = (m_secondRay.project(p) - m_secondRay.origin).dot(m_secondRay.direction) - secondStart;
}

void TriadManipulator::resolveDistance3D(const Ray& ray, float& distance, float start) const
{
    Vector3 p;
    if (!intersectPlane(m_dragPlane, ray, p))
        return;
    // Both drag directions count equally here. For X and Y, a point at (1, 1, 0) from the origin
    // lies about 1.414 along the diagonal.
    const Ray diagonal{m_axisRay.origin, (m_axisRay.direction + m_secondRay.direction).getNormalised()};
    distance = (diagonal.project(p) - diagonal.origin).dot(diagonal.direction) - start;
}

void TriadManipulator::resolveAngle(const Matrix& frame, const Vector3& start, const Vector3& reference, const Vector3& axis,
                                    const Ray& ray, float& angle) const
{
    Vector3 q;
    if (!intersectPlane(m_dragPlane, ray, q))
        return;
    const Vector3 s = frame.rotateVector(start);
    const Vector3 r = frame.rotateVector(reference);
    const Vector3 a = frame.rotateVector(axis);
    // The rotated start is the pivot's offset from the frame origin, so p points from the pivot to
    // the plane hit. A hit on the pivot has no direction and leaves the angle alone.
    Vector3 p = q - frame.getTranslation() - s;
    if (!p.normalise())
        return;
    const Vector3 c = p.cross(r);
    if (c.dot(c) > 1e-7f) {
        // Rounding can push the dot product just past 1, where acos would return NaN.
        const float k = std::fmax(-1.0f, std::fmin(1.0f, p.dot(r)));
        angle = std::acos(k);
        // The sign follows the axis: with reference x, axis z and p along y, the cross product is
        // -z and the angle is -90 degrees, in radians.
        if (c.dot(a) < 0.0f)
            angle = -angle;
    } else {
        angle = 0.0f;
    }
}

int TriadManipulator::widgetState(int current) const
{
    switch (m_selected) {
    case kAxisX: return 4;
    case kAxisY: return 5;
    case kAxisZ: return 6;
    case kCentre: return 2;
    case kNoComponent:
        // Hovering the component dragged last skips its special state; with the other components
        // idle the result is then 1.
        if (m_states[kAxisX] == kDraggedLast && m_highlighted != kAxisX)
            return 10;
        if (m_states[kAxisY] == kDraggedLast && m_highlighted != kAxisY)
            return 11;
        if (m_states[kAxisZ] == kDraggedLast && m_highlighted != kAxisZ)
            return 12;
        if (m_states[kCentre] == kDraggedLast && m_highlighted != kCentre)
            return 3;
        return 1;
    default: return current;
    }
}

void TriadManipulator::setLookColours(TriadHandleLook& look, const ManipSettings& s, bool enabled) const
{
    const Colour white = Colour::kWhite;
    // Hover shows only on an enabled handle; the disabled branch ignores m_highlighted.
    if (enabled) {
        look.colourX = m_highlighted == kAxisX ? white : s.colourX;
        look.colourY = m_highlighted == kAxisY ? white : s.colourY;
        look.colourZ = m_highlighted == kAxisZ ? white : s.colourZ;
        look.colour = m_highlighted == kCentre ? white : s.colourW;
    } else {
        look.colourX = mixDisabled(s.disabledColour, s.colourX);
        look.colourY = mixDisabled(s.disabledColour, s.colourY);
        look.colourZ = mixDisabled(s.disabledColour, s.colourZ);
        look.colour = mixDisabled(s.disabledColour, s.colourW);
    }
    look.outlineColour = s.selectedColour1;
    look.selectedColour = s.selectedColour0;
}

} // namespace kvx::manips
