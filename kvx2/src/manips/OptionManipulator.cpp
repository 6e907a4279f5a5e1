/*
 * Steps an integer option on each press and release pair and draws the current choice as a hand on
 * a camera-facing dial. The press only arms the handle; the release advances the value, writes it
 * to the connected attribute and then notifies. Value and location are held as copies of their
 * attributes, which update() refreshes, so the handle still works with nothing connected.
 */
#include "kvx2/src/manips/OptionManipulator.h"

#include "kvx2/src/Node.h"

#include <cmath>

namespace kvx::manips {

namespace {

constexpr double kTwoPi = 6.283185307179586;

} // namespace

Status OptionManipulator::connect(Attribute attribute)
{
    if (!attribute.isValid() || !attribute.isInt())
        return Status::kFail;
    // The value is read at once, so the dial is right before the first update().
    m_valueAttribute = attribute;
    m_value = attribute.asInt();
    return Status::kSuccess;
}

Status OptionManipulator::disconnect()
{
    m_valueAttribute = Attribute();
    return Status::kSuccess;
}

// Changes the copy alone; with an attribute connected, the next update() reads that attribute over
// it.
Status OptionManipulator::setValue(int value)
{
    m_value = value;
    return Status::kSuccess;
}

Status OptionManipulator::nextValue()
{
    // Compared before adding, so the largest int wraps to the minimum instead of overflowing.
    m_value = m_value >= m_maximum ? m_minimum : m_value + 1;
    if (m_valueAttribute.isValid())
        m_valueAttribute.setInt(m_value);
    return Status::kSuccess;
}

Status OptionManipulator::setMinMax(int a, int b)
{
    // Takes the bounds in either order: (5, 2) gives 2 to 5. This keeps the span in render() at
    // least 1.
    m_minimum = a < b ? a : b;
    m_maximum = a < b ? b : a;
    return Status::kSuccess;
}

Status OptionManipulator::setLocation(Attribute attribute)
{
    if (!attribute.isValid() || !attribute.isMatrix())
        return Status::kFail;
    m_locationAttribute = attribute;
    m_location = attribute.asMatrix();
    return Status::kSuccess;
}

Status OptionManipulator::setLocation(const Matrix& location)
{
    m_location = location;
    return Status::kSuccess;
}

Status OptionManipulator::setOffset(const Vector3& offset)
{
    m_offset = offset;
    return Status::kSuccess;
}

Vector3 OptionManipulator::getDialCentre() const { return m_location.getTranslation() + m_location.rotateVector(m_offset); }

Status OptionManipulator::onPress(const ManipViewport&, const ManipEvent&)
{
    m_pressed = true;
    return Status::kSuccess;
}

Status OptionManipulator::onRelease(const ManipViewport&, const ManipEvent&)
{
    if (!m_pressed)
        return Status::kFail;
    m_pressed = false;
    // Stepped before the notification, so callbacks already see the new value.
    nextValue();
    notifyChanged();
    return Status::kSuccess;
}

Status OptionManipulator::onDrag(const ManipViewport&, const ManipEvent&) { return Status::kFail; }

bool OptionManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent&, float& depth,
                                unsigned& component)
{
    const Matrix camera = viewport.getCameraWorldMatrix();
    const Ray sight{camera.getTranslation(), (-camera.row(2)).getNormalised()};
    const Vector3 centre = getDialCentre();
    // Depth is measured along the line of sight and the pick sphere grows with it: at d = 100 and
    // a far plane of 1000 the radius is 0.3. A far plane of 0 would divide by zero, so it gives
    // radius 0.
    const float d = sight.project(centre).distanceTo(sight.origin);
    const float farPlane = viewport.getFarPlane();
    const float radius = farPlane != 0.0f ? d / farPlane * 3.0f : 0.0f;
    if (frustum.test(Sphere(centre, radius)) == Frustum::kTestOutside)
        return false;
    depth = d;
    component = 0;
    return true;
}

void OptionManipulator::update()
{
    if (m_valueAttribute.isValid())
        m_value = m_valueAttribute.asInt();
    if (m_locationAttribute.isValid())
        m_location = m_locationAttribute.asMatrix();
}

void OptionManipulator::clearReferences()
{
    m_valueAttribute = Attribute();
    m_locationAttribute = Attribute();
}

void OptionManipulator::removeReference(Node* node)
{
    releaseHandle(m_valueAttribute, node);
    releaseHandle(m_locationAttribute, node);
}

Status OptionManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    ManipCanvas* canvas = viewport.getCanvas();
    if (canvas == nullptr)
        return Manipulator::render(viewport, pass);
    const Vector3 centre = getDialCentre();
    const float r = computeManipRatio(viewport, centre, nullptr) * 3.0f;
    const Matrix camera = viewport.getCameraWorldMatrix();
    Matrix dial = cameraFacingFrame(camera, centre);
    // Rows 0 and 2 span the dial's plane and carry its radius; row 1 is the normal and stays unit
    // length.
    dial.setRow(0, dial.row(0) * r);
    dial.setRow(2, dial.row(2) * r);
    canvas->wireCircle(dial, Colour(0.1f, 0.2f, 0.5f, 1.0f), pass);
    // Counted in double because the difference of two ints can exceed int. With options 0 to 3 and
    // value 1 the span is 4, so the hand stands a quarter turn from camera up.
    const double span = double(m_maximum) - double(m_minimum) + 1.0;
    const float angle = float((double(m_value) - double(m_minimum)) * kTwoPi / span);
    const Quat turn = Quat::fromAxisAngle((-camera.row(2)).getNormalised(), angle);
    const Vector3 hand = turn.rotateVector(camera.row(1).getNormalised()) * r;
    canvas->line(centre, centre + hand, Colour::kRed, pass);
    return Manipulator::render(viewport, pass);
}

} // namespace kvx::manips
