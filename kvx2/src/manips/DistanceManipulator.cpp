/*
 * Draws and drags a handle along a line, turning pointer motion into a new value for a float
 * attribute. Setters and update() fill cached geometry and m_distance, which holds the shown
 * distance rather than the raw attribute value; drawing, hit testing and dragging all work from
 * that cache through getHandlePoint(). A drag depends on onPress() having fixed the plane, the
 * line and the grab offset that onDrag() measures against. Both onDrag() and updateFromPacket()
 * finish in writeDistance(), which turns the shown distance back into an attribute value.
 */
#include "kvx2/src/manips/DistanceManipulator.h"

#include <cmath>

namespace kvx::manips {

Status DistanceManipulator::setStartPoint(const Vector3& point)
{
    m_startPoint = point;
    return Status::kSuccess;
}

Status DistanceManipulator::setStartFrame(const Attribute& frame)
{
    // The type is checked before anything is assigned, so a rejected attribute leaves the former
    // handle and frame in place.
    if (!frame.isMatrix())
        return Status::kFail;
    m_startFrameHandle = frame;
    m_startFrame = frame.asMatrix();
    return Status::kSuccess;
}

Status DistanceManipulator::setStartFrame(const Matrix& frame)
{
    m_startFrame = frame;
    return Status::kSuccess;
}

Status DistanceManipulator::setDirection(const Vector3& direction)
{
    m_direction = direction;
    return Status::kSuccess;
}

Status DistanceManipulator::setDistance(const Attribute& distance)
{
    if (!distance.isFloat())
        return Status::kFail;
    m_distanceAttribute = distance;
    m_distance = distance.asFloat();
    return Status::kSuccess;
}

Status DistanceManipulator::setDistance(const Attribute& distance, float multiplier)
{
    if (!distance.isFloat())
        return Status::kFail;
    m_distanceAttribute = distance;
    m_multiplier = multiplier;
    // With a value of 3, a multiplier of 2 and an offset of 1 the shown distance is 7.
    m_distance = distance.asFloat() * m_multiplier + m_offset;
    return Status::kSuccess;
}

Status DistanceManipulator::setDistanceOffset(float offset)
{
    // Swapping the offset inside the shown distance keeps the value × multiplier part intact: 7
    // shown with offset 1 becomes 6, then 9 with offset 3. The old offset must come off before
    // m_offset is overwritten. Dropping the offset attribute stops update() from replacing the
    // constant.
    m_distance -= m_offset;
    m_offsetAttribute = Attribute();
    m_offset = offset;
    m_distance += m_offset;
    return Status::kSuccess;
}

Status DistanceManipulator::setDistanceOffset(const Attribute& offset)
{
    if (offset.isFloat()) {
        m_distance -= m_offset;
        m_offsetAttribute = offset;
        m_offset = offset.asFloat();
        m_distance += m_offset;
    }
    return Status::kSuccess;
}

Status DistanceManipulator::setDistanceMultiplier(float multiplier)
{
    m_multiplier = multiplier;
    return Status::kSuccess;
}

Vector3 DistanceManipulator::startInWorld() const
{
    return m_startFrame.getTranslation() + m_startFrame.rotateVector(m_startPoint);
}

Vector3 DistanceManipulator::getHandlePoint() const
{
    return startInWorld() + m_startFrame.rotateVector(m_direction) * m_distance;
}

Status DistanceManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    ManipCanvas* canvas = viewport.getCanvas();
    if (canvas == nullptr)
        return Manipulator::render(viewport, pass);
    const ManipSettings settings = viewport.getSettings();
    const Vector3 s = startInWorld();
    const Vector3 e = getHandlePoint();
    const float r = computeManipRatio(viewport, s, nullptr);
    const float s1 = settings.manipSize * settings.manipHandleSize * 0.5f * r;
    const Colour cyan(0.3f, 0.8f, 0.8f, 1.0f);
    canvas->line(s, e, cyan, kOverlayPass);
    canvas->line(s, e, cyan, pass);
    Matrix locator = m_startFrame;
    // Normalising each row removes the frame's scale, so the locator keeps its orientation while
    // its size comes from s1 alone.
    for (int row = 0; row < 3; ++row)
        locator.setRow(row, locator.row(row).getNormalised() * s1);
    locator.setTranslation(s);
    const Colour grey(0.3f, 0.3f, 0.3f, 1.0f);
    canvas->locator(locator, grey, kOverlayPass);
    canvas->locator(locator, grey, pass);
    drawHandleGlyph(*canvas, viewport.getCameraWorldMatrix(), e, s1 * 0.5f, m_highlighted != kNoComponent);
    return Manipulator::render(viewport, pass);
}

bool DistanceManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent&, float& depth,
                                  unsigned& component)
{
    const ManipSettings settings = viewport.getSettings();
    const Vector3 e = getHandlePoint();
    const float r = computeManipRatio(viewport, e, nullptr);
    // Set even on a miss; depth is written only on a hit.
    component = 0;
    if (frustum.test(Sphere(e, settings.manipHandleSize * 0.5f * r * settings.manipSize)) == Frustum::kTestOutside)
        return false;
    depth = lineOfSightDepth(viewport, e);
    return true;
}

bool DistanceManipulator::pointerParameter(const ManipViewport& viewport, const ManipEvent& event, float& parameter) const
{
    Vector3 q;
    if (!intersectPlane(m_dragPlane, pickRay(viewport, event), q))
        return false;
    // Taken relative to the handle's position at press, so the parameter is 0 there and negative
    // behind it.
    Vector3 along = m_dragLine.project(q) - m_dragLine.origin;
    // Measured in the start frame's units.
    const Vector3 scale = m_startFrame.getScale();
    // Under a uniform scale of 2, a pointer 6 world units along the line gives 3. A scale with a
    // zero component skips the division, which would otherwise yield infinities or NaN.
    if (scale.x > 0.0f && scale.y > 0.0f && scale.z > 0.0f)
        along = {along.x / scale.x, along.y / scale.y, along.z / scale.z};
    parameter = m_dragLine.direction.dot(along);
    return std::isfinite(parameter);
}

Status DistanceManipulator::onPress(const ManipViewport& viewport, const ManipEvent& event)
{
    m_dragging = true;
    const Vector3 e = getHandlePoint();
    const Vector3 c = m_startFrame.rotateVector(m_direction);
    // Row 1 spans the plane with the line unless the two lie within 60 degrees of parallel
    // (|cosine| above 0.5); row 0 then takes over, which keeps the spanning directions well apart.
    const Matrix camera = viewport.getCameraWorldMatrix();
    // The plane holds the line and faces the camera as far as it can.
    const Vector3 k = std::fabs(camera.row(1).getNormalised().dot(c.getNormalised())) > 0.5f ? camera.row(0) : camera.row(1);
    // Collinear points span no plane: face the camera instead.
    m_dragPlane = c.cross(k).magnitude() > 0.0f ? Plane(e, e + c, e + k) : Plane(e, camera.row(2));
    // The line stays fixed for the whole drag although the handle moves, so every parameter is
    // measured from the same origin.
    m_dragLine = Ray{e, c.getNormalised()};
    float t = 0.0f;
    // The handle keeps its offset from the pointer, whatever the multiplier.
    if (pointerParameter(viewport, event, t))
        m_grabOffset = t - m_distance;
    return Status::kSuccess;
}

void DistanceManipulator::writeDistance()
{
    if (!m_distanceAttribute.isValid())
        return;
    // A zero multiplier has no value to show the distance by: the attribute keeps its value.
    if (std::fabs(m_multiplier) < 1e-8f)
        return;
    // The inverse of the display formula: 7 shown with offset 1 and multiplier 2 writes 3. Reading
    // the attribute back makes the handle follow what it actually holds.
    m_distanceAttribute.setFloat((m_distance - m_offset) / m_multiplier);
    m_distance = m_distanceAttribute.asFloat() * m_multiplier + m_offset;
}

Status DistanceManipulator::onDrag(const ManipViewport& viewport, const ManipEvent& event)
{
    if (!m_dragging)
        return Status::kSuccess;
    float e = 0.0f;
    // A pointer ray that gives no usable parameter leaves the distance, the attribute and the
    // packet untouched for this event.
    if (!pointerParameter(viewport, event, e))
        return Status::kSuccess;
    // Pressing at parameter 0.2 with 5 shown stores a grab offset of -4.8; moving to 2.2 then
    // gives 7, so the handle doesn't jump to the pointer.
    const float distance = e - m_grabOffset;
    // The packet is a change in shown distance, so it has to be taken before m_distance is
    // overwritten.
    m_packet = distance - m_distance;
    m_distance = distance;
    writeDistance();
    notifyChanged();
    return Status::kSuccess;
}

Status DistanceManipulator::onRelease(const ManipViewport&, const ManipEvent&)
{
    // Only a release that ends a drag notifies.
    if (m_dragging) {
        m_dragging = false;
        notifyChanged();
    }
    return Status::kSuccess;
}

void DistanceManipulator::updateFromPacket(const void* packet)
{
    if (packet == nullptr || !m_distanceAttribute.isValid())
        return;
    // The change is added to this manipulator's own shown distance and converted by its own offset
    // and multiplier, so its attribute may change by a different amount from the sender's.
    m_distance += *static_cast<const float*>(packet);
    writeDistance();
}

void DistanceManipulator::update()
{
    if (m_startFrameHandle.isValid())
        m_startFrame = m_startFrameHandle.asMatrix();
    readVectorHandles(m_startHandles, m_startPoint);
    readVectorHandles(m_directionHandles, m_direction);
    // The offset is refreshed before the distance because the shown distance is computed from it.
    if (m_offsetAttribute.isValid())
        m_offset = m_offsetAttribute.asFloat();
    if (m_distanceAttribute.isValid())
        m_distance = m_distanceAttribute.asFloat() * m_multiplier + m_offset;
}

void DistanceManipulator::clearReferences()
{
    // Only the attribute handles are dropped; the cached geometry and distance stay, so the handle
    // can still be placed.
    for (Attribute& a : m_startHandles)
        a = Attribute();
    for (Attribute& a : m_directionHandles)
        a = Attribute();
    m_startFrameHandle = m_distanceAttribute = m_offsetAttribute = Attribute();
}

void DistanceManipulator::removeReference(Node* node)
{
    // Each attribute handle the class holds is passed on here, so a new one needs adding both here
    // and in clearReferences().
    releaseVectorHandles(m_startHandles, node);
    releaseVectorHandles(m_directionHandles, node);
    releaseHandle(m_startFrameHandle, node);
    releaseHandle(m_distanceAttribute, node);
    releaseHandle(m_offsetAttribute, node);
}

} // namespace kvx::manips
