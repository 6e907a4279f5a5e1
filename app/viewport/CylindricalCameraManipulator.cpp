/*
 * Turns pointer and wheel samples into moves of the view state's camera. Each frame the HID class
 * reads the device, takes the samples, derives a mode from buttons and keys and hands over to the
 * base updateFrame, which runs that mode's operation and adds a dolly when the wheel turned.
 * Orbit, rotate and dolly are worked out here, while the other moves pass the cursor state on to
 * cameraops. Sampling must come before the operations, since they work on the difference between
 * the current and previous sample.
 */
#include "app/viewport/CylindricalCameraManipulator.h"

#include "app/viewport/CameraOperations.h"

#include <algorithm>

using nvmath::Vec3f;

namespace {
constexpr float HalfPi = 1.5707964f;
}

bool CylindricalCameraManipulator::updateFrame(float)
{
    // The operations dereference the view state and map the pointer by the target's size, so both
    // must be present before one runs.
    if (!m_viewState || !m_renderTarget)
        return false;
    return runModeOperation(*this, m_mode, wheelMoved());
}

bool CylindricalCameraManipulator::pointerStep(NormalisedPoint& current, NormalisedPoint& previous) const
{
    int w = 0, h = 0;
    targetSize(w, h);
    current = normalisePointer(x, y, w, h);
    previous = normalisePointer(previousX, previousY, w, h);
    return pointerMoved(current, previous);
}

// Only the cursor part is reset; mode, speed and axis locks keep their values.
void CylindricalCameraManipulator::reset()
{
    rearm();
}

bool CylindricalCameraManipulator::orbit()
{
    NormalisedPoint p, q;
    if (!pointerStep(p, q))
        return false;
    // Reading the target distance needs no more than a read lock; dolly stores a new distance and
    // so takes the write lock.
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return false;
    const float t = m_viewState->getTargetDistance();
    nvutil::WriteLock<nvsg::Camera> cameraLock(*camera);
    // A drag across the full width changes x by 2, giving 2 * HalfPi, a half turn. The turn about
    // the world's up axis comes first, so the second uses the side axis as that turn left it.
    camera->orbit({0.0f, 1.0f, 0.0f}, t, (p.x - q.x) * HalfPi, false);
    camera->orbit({1.0f, 0.0f, 0.0f}, t, (p.y - q.y) * -HalfPi, true);
    return true;
}

bool CylindricalCameraManipulator::pan()
{
    return cameraops::pan(*m_viewState, *this, m_locks, m_speed);
}

bool CylindricalCameraManipulator::rotate()
{
    NormalisedPoint p, q;
    if (!pointerStep(p, q))
        return false;
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return false;
    nvutil::WriteLock<nvsg::Camera> cameraLock(*camera);
    // The normalised step is itself the angle here: a full-width drag gives 2, where orbit gives
    // about 3.14.
    camera->rotate({0.0f, 1.0f, 0.0f}, -(p.x - q.x), false);
    camera->rotate({1.0f, 0.0f, 0.0f}, p.y - q.y, true);
    return true;
}

bool CylindricalCameraManipulator::dolly()
{
    nvutil::WriteLock<nvsg::ViewState> viewLock(*m_viewState);
    const auto camera = nvutil::dynamic_pointer_cast<nvsg::PerspectiveCamera>(m_viewState->getCamera());
    if (!camera)
        return false;
    const int delta = cameraops::dollyDelta(*this);
    if (delta == 0)
        return false;
    const float t = m_viewState->getTargetDistance();
    // A fast run of wheel notches arrives as one large step: it stops short of the target.
    const float target = std::max(t - t * m_speed * float(delta), cameraops::minimumTargetDistance);
    if (target == t)
        return false;
    // With t = 10, speed 0.001 and delta 120, target is 8.8 and d is 1.2; with delta 1200 the raw
    // -2 is raised to 0.1 and d is 9.9. Taking d from the clamped distance keeps the camera's move
    // and the stored distance in step.
    const float d = t - target;
    nvutil::WriteLock<nvsg::PerspectiveCamera> cameraLock(*camera);
    camera->setPosition(camera->getPosition() + camera->getDirection() * d);
    camera->setFocusDistance(std::max(camera->getFocusDistance() - d, 1.0f));
    m_viewState->setTargetDistance(target);
    return true;
}

bool CylindricalCameraManipulator::roll()
{
    int w = 0, h = 0;
    targetSize(w, h);
    return cameraops::roll(*m_viewState, *this, w, h);
}

bool CylindricalCameraManipulator::zoom()
{
    return cameraops::zoom(*m_viewState, *this, m_speed);
}

bool CylindricalCameraManipulator::dollyZoom()
{
    return cameraops::dollyZoom(*m_viewState, *this, m_speed);
}

bool CylindricalCameraManipulator::lookAt()
{
    int w = 0, h = 0;
    targetSize(w, h);
    // The offset of 1 maps window row 0 to pixel row height - 1 and the last window row to 0.
    return cameraops::lookAt(m_viewState, *this, w, h, 1);
}

void CylindricalCameraManipulatorHIDSync::bindHID(nvutil::Reflection* device)
{
    m_hid.device = device;
    if (!device)
        return;
    m_mousePosition = device->getProperty("Mouse_Position");
    m_mouseLeft = device->getProperty("Mouse_Left");
    m_mouseMiddle = device->getProperty("Mouse_Middle");
    m_mouseRight = device->getProperty("Mouse_Right");
    m_keyShift = device->getProperty("Key_Shift");
    m_keyControl = device->getProperty("Key_Control");
    m_keyAlt = device->getProperty("Key_Alt");
    m_keyH = device->getProperty("Key_H");
    m_mouseWheel = device->getProperty("Mouse_Wheel");
}

// Codes must match exactly: 33 is left with Alt (1 + 32), and adding Shift makes 49, which selects
// nothing.
ManipulatorMode CylindricalCameraManipulatorHIDSync::modeFor(int code, bool perspective)
{
    switch (code) {
    case 2:
    case 33: return perspective ? ManipulatorMode::Orbit : ManipulatorMode::None;
    case 9:
    case 34: return ManipulatorMode::Pan;
    case 10: return perspective ? ManipulatorMode::Rotate : ManipulatorMode::None;
    case 36: return perspective ? ManipulatorMode::Dolly : ManipulatorMode::Zoom;
    default: return ManipulatorMode::None;
    }
}

bool CylindricalCameraManipulatorHIDSync::updateFrame(float dt)
{
    if (!m_hid.device)
        return false;
    const bool left = m_hid.readBool(m_mouseLeft);
    const bool middle = m_hid.readBool(m_mouseMiddle);
    const bool right = m_hid.readBool(m_mouseRight);
    const bool control = m_hid.readBool(m_keyControl);
    const bool shift = m_hid.readBool(m_keyShift);
    const bool alt = m_hid.readBool(m_keyAlt);
    const nvmath::Vec2i position = m_hid.readPosition(m_mousePosition);
    samplePointer(position.x, position.y);
    sampleWheel(m_hid.readInt(m_mouseWheel));

    const int code = int(left) + 2 * int(middle) + 4 * int(right) + 8 * int(control) + 16 * int(shift) + 32 * int(alt);
    bool perspective = false;
    if (m_viewState) {
        // The lock ends with this block, before an operation such as dolly asks for the write
        // lock.
        nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
        perspective = bool(nvutil::dynamic_pointer_cast<nvsg::PerspectiveCamera>(m_viewState->getCamera()));
    }
    const ManipulatorMode mode = modeFor(code, perspective);
    if (mode != m_mode && m_viewState)
        m_mode = mode;
    return CylindricalCameraManipulator::updateFrame(dt);
}
