/*
 * Drags handles around a circle to edit angles: one manipulator changes a single angle, its offset
 * or its multiplier, the other a minimum and a maximum. Both share a frame part that places the
 * circle and turns the pointer into an angle. What is shown is the value times the multiplier plus
 * the offset, and drags invert that. hitTest has to run before a drag, as it sets the drag plane
 * and, for the pair, picks the handle. update reads offset and multiplier before it rebuilds the
 * shown angles.
 */
#include "kvx2/src/manips/AngleManipulators.h"

#include <cmath>

namespace kvx::manips {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr float kTiny = 1e-8f;

// A multiplier near zero would make the inverse mapping explode; below 1e-8 in size the quotient
// counts as 0.
float divideOrZero(float a, float b)
{
    return std::fabs(b) < kTiny ? 0.0f : a / b;
}

} // namespace

Status AngleFrameManipulator::setAxis(const Vector3& axis)
{
    m_axis = axis;
    return Status::kSuccess;
}

Status AngleFrameManipulator::setOrthoAxis(const Vector3& axis)
{
    m_orthoAxis = axis;
    return Status::kSuccess;
}

Status AngleFrameManipulator::setOffset(const Vector3& offset)
{
    m_offset = offset;
    return Status::kSuccess;
}

Status AngleFrameManipulator::setFrame(const Attribute& frame)
{
    if (!frame.isMatrix())
        return Status::kFail;
    m_frameHandle = frame;
    m_frame = frame.asMatrix();
    return Status::kSuccess;
}

// The handle is left in place, so a valid frame attribute replaces this matrix at the next
// updateFrame.
Status AngleFrameManipulator::setFrame(const Matrix& frame)
{
    m_frame = frame;
    return Status::kSuccess;
}

// Rows are the axis, the zero-angle direction and their cross product. Orthonormalising lets
// callers pass axes that are neither unit length nor quite perpendicular; the offset goes in
// afterwards, in the space of m_frame.
Matrix AngleFrameManipulator::circleFrame() const
{
    Matrix local;
    local.setRow(0, m_axis);
    local.setRow(1, m_orthoAxis);
    local.setRow(2, m_axis.cross(m_orthoAxis));
    local.orthonormalise();
    local.setTranslation(m_offset);
    return local * m_frame;
}

// Angle 0 lies along the ortho axis and the angle grows towards minus the third row: with axis X,
// ortho axis Y and radius 2, 0 gives (0, 2, 0) and π/2 gives (0, 0, -2) in the circle's space.
// pointerAngle uses the same sense, so both must change together.
Vector3 AngleFrameManipulator::handlePoint(float angle) const
{
    return circleFrame().transformVector(Vector3(0.0f, std::cos(angle), -std::sin(angle)) * m_radius);
}

// Both hitTest methods call this, and pointerAngle reads the stored plane, so a drag needs a hit
// test first to work on the present frame.
void AngleFrameManipulator::setDragPlane()
{
    m_dragPlane = Plane(circleFrame().getTranslation(), m_frame.rotateVector(m_axis));
}

// Measures the pointer's signed angle from the ortho axis, in [-π, π]. The dot product gives the
// size, and the side of the cross product against the axis gives the sign: with axis X and ortho
// axis Y, a pointer at -Z has v cross o = +X, so the angle is +π/2.
bool AngleFrameManipulator::pointerAngle(const ManipViewport& viewport, const ManipEvent& event, float& angle) const
{
    Vector3 q;
    if (!intersectPlane(m_dragPlane, pickRay(viewport, event), q))
        return false;
    Vector3 v = q - m_frame.getTranslation() - m_frame.rotateVector(m_offset);
    // The pointer exactly over the centre has no direction.
    if (!v.normalise())
        return false;
    const Vector3 o = m_frame.rotateVector(m_orthoAxis).getNormalised();
    const Vector3 x = m_frame.rotateVector(m_axis).getNormalised();
    angle = std::acos(std::fmax(-1.0f, std::fmin(1.0f, v.dot(o))));
    if (v.cross(o).dot(x) < 0.0f)
        angle = -angle;
    return true;
}

void AngleFrameManipulator::updateFrame()
{
    if (m_frameHandle.isValid())
        m_frame = m_frameHandle.asMatrix();
    readVectorHandles(m_offsetHandles, m_offset);
    readVectorHandles(m_axisHandles, m_axis);
    readVectorHandles(m_orthoHandles, m_orthoAxis);
}

void AngleFrameManipulator::clearFrameHandles()
{
    for (Attribute* group : {m_axisHandles, m_orthoHandles, m_offsetHandles})
        group[0] = group[1] = group[2] = Attribute();
    m_frameHandle = Attribute();
}

void AngleFrameManipulator::releaseFrameHandles(const Node* node)
{
    releaseVectorHandles(m_axisHandles, node);
    releaseVectorHandles(m_orthoHandles, node);
    releaseVectorHandles(m_offsetHandles, node);
    releaseHandle(m_frameHandle, node);
}

// The angle manipulator.

Status AngleManipulator::connect(const Attribute& value)
{
    if (!value.isFloat())
        return Status::kFail;
    m_value = value;
    return setAngle(Angle(value.asFloat(), Angle::kRadians));
}

Status AngleManipulator::disconnect()
{
    m_value = Attribute();
    return Status::kSuccess;
}

// Splits the angle into a part within [-π, π) and the whole turns, kept in radians rather than as
// a count: 3π/2 becomes -π/2 and 2π. The shown angle uses the full value.
Status AngleManipulator::setAngle(const Angle& angle)
{
    const double a = double(angle.as(Angle::kRadians));
    double wrapped = std::fmod(a + kPi, 2.0 * kPi) - kPi;
    // fmod keeps the sign of its input, so angles below -π land a turn too low: -3π/2 is still
    // -3π/2 here and is raised to π/2.
    if (wrapped < -kPi)
        wrapped += 2.0 * kPi;
    m_stored = float(wrapped);
    m_wholeTurns = float(a - wrapped);
    m_displayed = float(a) * m_multiplier + m_angleOffset;
    return Status::kSuccess;
}

Angle AngleManipulator::getAngle() const
{
    return Angle((m_displayed - m_angleOffset) / m_multiplier + m_wholeTurns, Angle::kRadians);
}

// Clearing the attribute makes the number stick; otherwise update would read the old radius back.
void AngleManipulator::setRadius(float radius)
{
    m_radius = radius;
    m_radiusAttribute = Attribute();
}

void AngleManipulator::setRadius(const Attribute& radius)
{
    m_radiusAttribute = radius;
    m_radius = radius.asFloat();
}

Status AngleManipulator::setAngleOffset(float offset)
{
    m_angleOffset = offset;
    m_offsetAttribute = Attribute();
    m_displayed = m_multiplier * m_stored + m_angleOffset;
    return Status::kSuccess;
}

Status AngleManipulator::setAngleOffset(const Attribute& offset)
{
    if (!offset.isFloat())
        return Status::kFail_invalidArgument;
    m_offsetAttribute = offset;
    m_angleOffset = offset.asFloat();
    m_displayed = m_multiplier * m_stored + m_angleOffset;
    return Status::kSuccess;
}

// Keeps the value and moves the handle. The value is recovered with the old multiplier before the
// new one is stored: shown 1.2, offset 0.2 and multiplier 2 mean 0.5, so a new multiplier of 4
// shows 2.2.
Status AngleManipulator::storeMultiplier(float multiplier)
{
    const float value = divideOrZero(m_displayed - m_angleOffset, m_multiplier);
    m_multiplier = multiplier;
    m_displayed = m_multiplier * value + m_angleOffset;
    return Status::kSuccess;
}

Status AngleManipulator::setAngleMultiplier(float multiplier)
{
    m_multiplierAttribute = Attribute();
    return storeMultiplier(multiplier);
}

Status AngleManipulator::setAngleMultiplier(const Attribute& multiplier)
{
    if (!multiplier.isFloat())
        return Status::kFail_invalidArgument;
    m_multiplierAttribute = multiplier;
    return storeMultiplier(multiplier.asFloat());
}

// The mode decides which packet slot updateFromPacket applies, and so what a drag edits.
Status AngleManipulator::setManipMode(ManipMode mode)
{
    m_mode = mode;
    return Status::kSuccess;
}

Status AngleManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    ManipCanvas* canvas = viewport.getCanvas();
    if (canvas == nullptr)
        return Manipulator::render(viewport, pass);
    const ManipSettings settings = viewport.getSettings();
    const Matrix w = circleFrame();
    const Vector3 h = handlePoint(m_displayed);
    const Colour cyan(0.3f, 0.8f, 0.8f, 1.0f);
    canvas->line(w.getTranslation(), h, cyan, kOverlayPass);
    canvas->line(w.getTranslation(), h, cyan, pass);
    const float s = settings.manipSize * settings.manipHandleSize * 0.5f * computeManipRatio(viewport, w, nullptr);
    drawHandleGlyph(*canvas, viewport.getCameraWorldMatrix(), h, s, m_highlighted != kNoComponent);
    return Manipulator::render(viewport, pass);
}

bool AngleManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent&, float& depth,
                               unsigned& component)
{
    const ManipSettings settings = viewport.getSettings();
    const Vector3 h = handlePoint(m_displayed);
    const float r = computeManipRatio(viewport, h, nullptr);
    component = 0;
    // Set before the frustum test, so the plane matches the present frame even when the handle is
    // missed.
    setDragPlane();
    if (frustum.test(Sphere(h, settings.manipHandleSize * r * settings.manipSize)) == Frustum::kTestOutside)
        return false;
    depth = lineOfSightDepth(viewport, h);
    return true;
}

Status AngleManipulator::onPress(const ManipViewport&, const ManipEvent&)
{
    m_dragging = true;
    m_packet[0] = m_packet[1] = m_packet[2] = 0.0f;
    if (m_value.isValid())
        m_stored = m_value.asFloat();
    return Status::kSuccess;
}

// Finds what the value or the multiplier would have to be for the handle to sit under the pointer,
// then stores the differences as a packet: slot 0 for the value, 1 for the multiplier, 2 for the
// offset. updateFromPacket applies the slot of the current mode.
Status AngleManipulator::onDrag(const ManipViewport& viewport, const ManipEvent& event)
{
    if (!m_dragging)
        return Status::kSuccess;
    float theta = 0.0f;
    if (!pointerAngle(viewport, event, theta))
        return Status::kSuccess;
    const float current = m_value.asFloat();
    const float candidateValue = divideOrZero(theta - m_angleOffset, m_multiplier);
    const float candidateMultiplier = divideOrZero(theta - m_angleOffset, current);
    // With value 3.0, multiplier 1, no offset and the pointer at -3.1, the raw change is -6.1,
    // which the seam step turns into about 0.18, so the value moves on to 3.18.
    double change = double(candidateValue) - double(current);
    // Across the ±π seam the value follows the handle instead of jumping a whole turn back.
    if (std::fabs(change) > kPi)
        change += change > 0.0 ? -2.0 * kPi : 2.0 * kPi;
    m_packet[0] = float(change);
    m_packet[1] = m_packet[2] = 0.0f;
    if (m_mode == kAngleOffset)
        m_packet[2] = theta - current * m_multiplier - m_angleOffset;
    else if (m_mode == kAngleMultiplier)
        m_packet[1] = candidateMultiplier - m_multiplier;
    updateFromPacket(m_packet);
    update();
    notifyChanged();
    return Status::kSuccess;
}

Status AngleManipulator::onRelease(const ManipViewport&, const ManipEvent&)
{
    if (m_dragging) {
        m_dragging = false;
        notifyChanged();
    }
    return Status::kSuccess;
}

// Slots hold differences, so applying a packet twice moves twice. A connected attribute takes the
// change, and the member follows at update; without one the member itself changes.
void AngleManipulator::updateFromPacket(const void* packet)
{
    if (packet == nullptr || !m_value.isValid())
        return;
    const float* p = static_cast<const float*>(packet);
    switch (m_mode) {
    case kValue: m_value.setFloat(m_value.asFloat() + p[0]); break;
    case kAngleOffset:
        if (m_offsetAttribute.isValid())
            m_offsetAttribute.setFloat(m_offsetAttribute.asFloat() + p[2]);
        else
            m_angleOffset += p[2];
        break;
    case kAngleMultiplier:
        if (m_multiplierAttribute.isValid())
            m_multiplierAttribute.setFloat(m_multiplierAttribute.asFloat() + p[1]);
        else
            m_multiplier += p[1];
        break;
    default: break;
    }
}

void AngleManipulator::update()
{
    updateFrame();
    if (m_offsetAttribute.isValid())
        m_angleOffset = m_offsetAttribute.asFloat();
    if (m_multiplierAttribute.isValid())
        m_multiplier = m_multiplierAttribute.asFloat();
    // Offset and multiplier have to be refreshed before this line combines them. Without a valid
    // value attribute the shown angle stays as it was.
    if (m_value.isValid())
        m_displayed = m_value.asFloat() * m_multiplier + m_angleOffset;
    if (m_radiusAttribute.isValid())
        m_radius = m_radiusAttribute.asFloat();
}

void AngleManipulator::clearReferences()
{
    clearFrameHandles();
    m_value = m_offsetAttribute = m_multiplierAttribute = m_radiusAttribute = Attribute();
}

void AngleManipulator::removeReference(Node* node)
{
    releaseFrameHandles(node);
    releaseHandle(m_value, node);
    releaseHandle(m_offsetAttribute, node);
    releaseHandle(m_multiplierAttribute, node);
    releaseHandle(m_radiusAttribute, node);
}

// The dual-angle manipulator.

float DualAngleManipulator::valueOf(float displayed) const
{
    return divideOrZero(displayed - m_angleOffset, m_multiplier);
}

// With a maximum alone the minimum is its mirror image: the cleared m_minimum is the sign by which
// update and onDrag keep the two opposite.
Status DualAngleManipulator::connect(const Attribute& maximum)
{
    if (!maximum.isFloat())
        return Status::kFail;
    m_maximum = maximum;
    m_displayedMax = maximum.asFloat();
    m_minimum = Attribute();
    m_displayedMin = -m_displayedMax;
    return Status::kSuccess;
}

// The minimum is required and the maximum optional: a maximum of another type is skipped, leaving
// an earlier handle and shown angle, and the call still succeeds.
Status DualAngleManipulator::connect(const Attribute& minimum, const Attribute& maximum)
{
    if (!minimum.isFloat())
        return Status::kFail;
    m_minimum = minimum;
    m_displayedMin = minimum.asFloat() * m_multiplier + m_angleOffset;
    if (maximum.isFloat()) {
        m_maximum = maximum;
        m_displayedMax = maximum.asFloat() * m_multiplier + m_angleOffset;
    }
    return Status::kSuccess;
}

Status DualAngleManipulator::disconnect()
{
    m_minimum = m_maximum = Attribute();
    return Status::kSuccess;
}

Status DualAngleManipulator::setMinAngle(const Angle& angle)
{
    m_displayedMin = angle.as(Angle::kRadians) * m_multiplier + m_angleOffset;
    return Status::kSuccess;
}

Status DualAngleManipulator::setMaxAngle(const Angle& angle)
{
    m_displayedMax = angle.as(Angle::kRadians) * m_multiplier + m_angleOffset;
    return Status::kSuccess;
}

// Runs a change of offset or multiplier without changing the two values. They are recovered first,
// while the old mapping is still in the members; after store has run that would no longer be
// possible. A failed store leaves the shown angles alone.
template <typename Store>
Status DualAngleManipulator::reshow(Store store)
{
    const float minValue = valueOf(m_displayedMin), maxValue = valueOf(m_displayedMax);
    const Status status = store();
    if (!status)
        return status;
    m_displayedMin = m_multiplier * minValue + m_angleOffset;
    m_displayedMax = m_multiplier * maxValue + m_angleOffset;
    return Status::kSuccess;
}

Status DualAngleManipulator::setAngleOffset(float offset)
{
    return reshow([&] {
        m_angleOffset = offset;
        m_offsetAttribute = Attribute();
        return Status(Status::kSuccess);
    });
}

Status DualAngleManipulator::setAngleOffset(const Attribute& offset)
{
    if (!offset.isFloat())
        return Status::kFail_invalidArgument;
    return reshow([&] {
        m_angleOffset = offset.asFloat();
        m_offsetAttribute = offset;
        return Status(Status::kSuccess);
    });
}

Status DualAngleManipulator::setAngleMultiplier(float multiplier)
{
    return reshow([&] {
        m_multiplier = multiplier;
        m_multiplierAttribute = Attribute();
        return Status(Status::kSuccess);
    });
}

Status DualAngleManipulator::setAngleMultiplier(const Attribute& multiplier)
{
    if (!multiplier.isFloat())
        return Status::kFail_invalidArgument;
    return reshow([&] {
        m_multiplier = multiplier.asFloat();
        m_multiplierAttribute = multiplier;
        return Status(Status::kSuccess);
    });
}

Status DualAngleManipulator::render(const ManipViewport& viewport, unsigned pass)
{
    ManipCanvas* canvas = viewport.getCanvas();
    if (canvas == nullptr)
        return Manipulator::render(viewport, pass);
    const ManipSettings settings = viewport.getSettings();
    const Matrix w = circleFrame();
    const Vector3 hmin = handlePoint(m_displayedMin), hmax = handlePoint(m_displayedMax);
    const Colour cyan(0.3f, 0.8f, 0.8f, 1.0f);
    canvas->line(w.getTranslation(), hmin, cyan, pass);
    canvas->line(w.getTranslation(), hmax, cyan, kOverlayPass);
    const float s = settings.manipSize * settings.manipHandleSize * 0.5f * computeManipRatio(viewport, w, nullptr);
    const Matrix camera = viewport.getCameraWorldMatrix();
    drawHandleGlyph(*canvas, camera, hmax, s, m_highlighted == 0);
    drawHandleGlyph(*canvas, camera, hmin, s, m_highlighted == 1);
    return Manipulator::render(viewport, pass);
}

// Tests both handles and keeps the one nearer to the eye: with both hit, at 5 for the maximum and
// 4 for the minimum, the minimum wins as component 1. The choice is stored in m_dragState for
// onPress, and a miss leaves depth and component unwritten.
bool DualAngleManipulator::hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent&, float& depth,
                                   unsigned& component)
{
    const ManipSettings settings = viewport.getSettings();
    const Matrix w = circleFrame();
    const float radius = settings.manipHandleSize * 0.5f * computeManipRatio(viewport, w, nullptr) * settings.manipSize;
    setDragPlane();
    const Vector3 hmin = handlePoint(m_displayedMin), hmax = handlePoint(m_displayedMax);
    const Vector3 eye = viewport.getCameraWorldMatrix().getTranslation();
    const float dmin = hmin.distanceTo(eye), dmax = hmax.distanceTo(eye);
    m_dragState = kNothing;
    const bool maxHit = (frustum.test(Sphere(hmax, radius)) != Frustum::kTestOutside);
    if (maxHit) {
        m_dragState = kMaximumHit;
        depth = dmax;
        component = 0;
    }
    // Equal distances keep the maximum.
    if ((frustum.test(Sphere(hmin, radius)) != Frustum::kTestOutside) && (dmin < dmax || !maxHit)) {
        m_dragState = kMinimumHit;
        depth = dmin;
        component = 1;
    }
    return m_dragState != kNothing;
}

Status DualAngleManipulator::onPress(const ManipViewport&, const ManipEvent&)
{
    // Only a hit found by the last hitTest becomes a drag; otherwise the state falls to nothing
    // and onDrag then changes no angle.
    m_dragState = m_dragState == kMaximumHit ? kDraggingMaximum : m_dragState == kMinimumHit ? kDraggingMinimum : kNothing;
    return Status::kSuccess;
}

Status DualAngleManipulator::onRelease(const ManipViewport&, const ManipEvent&)
{
    if (m_dragState != kNothing) {
        m_dragState = kNothing;
        notifyChanged();
    }
    return Status::kSuccess;
}

Status DualAngleManipulator::onDrag(const ManipViewport& viewport, const ManipEvent& event)
{
    if (m_dragState != kDraggingMaximum && m_dragState != kDraggingMinimum) {
        notifyChanged();
        return Status::kSuccess;
    }
    float theta = 0.0f;
    if (!pointerAngle(viewport, event, theta))
        return Status::kSuccess;
    double t = double(theta) - double(m_angleOffset);
    // Removing the offset can carry the angle past ±π, so it is folded back: 4 becomes about -2.28
    // and -4 about 2.28.
    if (t < -kPi)
        t = std::fmod(t - kPi, 2.0 * kPi) + kPi;
    else if (t > kPi)
        t = std::fmod(t - kPi, 2.0 * kPi) - kPi;
    float changeMin = 0.0f, changeMax = 0.0f;
    // The two handles use ranges shifted towards their own sides, so that neither flips sign at
    // ±π: t of -2 is taken as about 4.28 for the maximum, and t of 2 as about -4.28 for the
    // minimum.
    if (m_dragState == kDraggingMaximum) {
        // The maximum lives in [-π/2, 3π/2).
        if (t < -kPi / 2)
            t += 2.0 * kPi;
        const float angle = float(t);
        const float r = divideOrZero(angle, m_multiplier);
        const float previous = m_displayedMax;
        if (m_maximum.isValid()) {
            changeMax = r - m_maximum.asFloat();
            m_maximum.setFloat(r);
            // Read back rather than reused, so the shown angle follows what the attribute holds.
            const float value = m_maximum.asFloat();
            m_displayedMax = value * m_multiplier + m_angleOffset;
            if (!m_minimum.isValid())
                m_displayedMin = m_angleOffset - m_multiplier * value;
            m_packet[2] = divideOrZero(angle, value) - m_multiplier;
            m_packet[3] = angle - m_multiplier * previous;
            m_packet[0] = m_minimum.isValid() ? 0.0f : -changeMax;
            m_packet[1] = changeMax;
        }
    } else {
        // The minimum lives in (-3π/2, π/2].
        if (t > kPi / 2)
            t -= 2.0 * kPi;
        const float angle = float(t);
        const float r = divideOrZero(angle, m_multiplier);
        const float previous = m_displayedMin;
        float value = 0.0f;
        bool written = false;
        if (m_minimum.isValid()) {
            changeMin = r - m_minimum.asFloat();
            m_minimum.setFloat(r);
            value = m_minimum.asFloat();
            written = true;
        } else if (m_maximum.isValid()) {
            // With no minimum attribute the drag is written to the maximum with its sign turned: r
            // of -0.7 against a maximum of 0.5 stores 0.7, a change of 0.2, and slot 0 gets -0.2
            // for the mirrored minimum.
            changeMax = -r - m_maximum.asFloat();
            m_maximum.setFloat(-r);
            value = -m_maximum.asFloat();
            written = true;
        }
        if (written) {
            m_displayedMin = value * m_multiplier + m_angleOffset;
            m_packet[0] = changeMin;
            m_packet[1] = changeMax;
            if (!m_minimum.isValid()) {
                m_displayedMax = m_angleOffset - m_multiplier * value;
                m_packet[0] = -changeMax;
            }
            m_packet[2] = divideOrZero(angle, value) - m_multiplier;
            m_packet[3] = angle - m_multiplier * previous;
        }
    }
    notifyChanged();
    return Status::kSuccess;
}

// Adds the packet's changes to the minimum and maximum. onDrag has already written them to the
// attributes, so applying its packet to the same attributes again would count the change twice.
void DualAngleManipulator::updateFromPacket(const void* packet)
{
    if (packet == nullptr)
        return;
    const float* p = static_cast<const float*>(packet);
    if (m_minimum.isValid())
        m_minimum.setFloat(m_minimum.asFloat() + p[0]);
    else
        m_displayedMin += p[0];
    if (m_maximum.isValid())
        m_maximum.setFloat(m_maximum.asFloat() + p[1]);
    else
        m_displayedMax += p[1];
}

void DualAngleManipulator::update()
{
    updateFrame();
    if (m_offsetAttribute.isFloat())
        m_angleOffset = m_offsetAttribute.asFloat();
    if (m_multiplierAttribute.isFloat())
        m_multiplier = m_multiplierAttribute.asFloat();
    // Without a minimum attribute the value is mirrored, not the shown angle: maximum 0.5,
    // multiplier 2 and offset 0.1 show 1.1 and -0.9.
    if (m_minimum.isValid())
        m_displayedMin = m_minimum.asFloat() * m_multiplier + m_angleOffset;
    else if (m_maximum.isValid())
        m_displayedMin = m_angleOffset - m_maximum.asFloat() * m_multiplier;
    if (m_maximum.isValid())
        m_displayedMax = m_maximum.asFloat() * m_multiplier + m_angleOffset;
}

void DualAngleManipulator::clearReferences()
{
    clearFrameHandles();
    m_minimum = m_maximum = m_offsetAttribute = m_multiplierAttribute = Attribute();
}

void DualAngleManipulator::removeReference(Node* node)
{
    releaseFrameHandles(node);
    releaseHandle(m_minimum, node);
    releaseHandle(m_maximum, node);
    releaseHandle(m_offsetAttribute, node);
    releaseHandle(m_multiplierAttribute, node);
}

} // namespace kvx::manips
