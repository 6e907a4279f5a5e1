/*
 * Moves the camera from pointer and wheel input, according to a mode. The HID subclass samples its
 * device, derives the mode from buttons and keys and then runs the base updateFrame, which hands
 * over to runModeOperation. Orbit and rotate recompute the camera from the pose setMode recorded,
 * so rounding errors do not pile up during a drag, while dolly moves on from the current pose.
 * Where view state and camera are both locked here, the view state comes first; keep that order to
 * avoid deadlocks.
 */
#include "app/viewport/TrackballCameraManipulator.h"

#include "app/viewport/CameraOperations.h"

#include <cmath>

using nvmath::Vec3f;

bool TrackballCameraManipulator::updateFrame(float)
{
    // The operations below dereference the view state without a test of their own, so this check
    // has to come first.
    if (!m_viewState || !m_renderTarget)
        return false;
    return runModeOperation(*this, m_mode, wheelMoved());
}

void TrackballCameraManipulator::reset()
{
    rearm();
}

void TrackballCameraManipulator::setMode(ManipulatorMode mode)
{
    // Without a view state the mode is left alone too, so a later call still sees a change and
    // records the start.
    if (mode == m_mode || !m_viewState)
        return;
    // Pointer and camera pose are recorded together as the origin of the drag; dragFromStart
    // measures from both.
    m_startX = x;
    m_startY = y;
    {
        nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
        if (const nvsg::CameraSharedPtr& camera = m_viewState->getCamera()) {
            nvutil::ReadLock<nvsg::Camera> cameraLock(*camera);
            m_startPosition = camera->getPosition();
            m_startOrientation = camera->getOrientation();
        }
    }
    m_mode = mode;
}

void TrackballCameraManipulator::updateAxisLock(float dx, float dy)
{
    if (m_locks.lockMajorAxis) {
        // A fixed lock on axis 0 or 1 takes precedence: the active flags then stay as they are.
        if (m_locks.axis[0] || m_locks.axis[1])
            return;
        // The larger movement wins: dx = 0.3 and dy = -0.1 activate axis 0. Equal amounts activate
        // neither, which leaves the drag free.
        m_locks.active[0] = std::fabs(dx) > std::fabs(dy);
        m_locks.active[1] = std::fabs(dx) < std::fabs(dy);
    } else {
        for (int i = 0; i < 3; ++i)
            m_locks.active[i] = m_locks.axis[i];
    }
}

bool TrackballCameraManipulator::dragFromStart(nvsg::Camera& camera, float& dx, float& dy, NormalisedPoint& current,
                                               NormalisedPoint& start)
{
    // The pose is restored before the pointer test, so the camera is back at its start even when
    // this returns false. The caller must hold the camera's write lock.
    camera.setPosition(m_startPosition);
    camera.setOrientation(m_startOrientation);
    int w = 0, h = 0;
    targetSize(w, h);
    current = normalisePointer(x, y, w, h);
    start = normalisePointer(m_startX, m_startY, w, h);
    if (!pointerMoved(current, start))
        return false;
    dx = current.x - start.x;
    dy = current.y - start.y;
    updateAxisLock(dx, dy);
    return true;
}

bool TrackballCameraManipulator::orbit()
{
    // A read lock is enough here, since the target distance is read and just the camera changes.
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return false;
    nvutil::WriteLock<nvsg::Camera> cameraLock(*camera);
    NormalisedPoint p, s;
    float dx = 0.0f, dy = 0.0f;
    if (!dragFromStart(*camera, dx, dy, p, s))
        return false;
    Vec3f axis;
    float angle = 0.0f;
    if (!m_trackball.apply({s.x, s.y}, {p.x, p.y}, axis, angle))
        return false;
    // An active lock replaces the axis but keeps the trackball's angle. With a fixed lock the drag
    // can have no part along the chosen axis; there is then no direction to turn in.
    if (m_locks.active[0]) {
        if (dx == 0.0f)
            return false;
        axis = {0.0f, dx > 0.0f ? 1.0f : -1.0f, 0.0f};
    } else if (m_locks.active[1]) {
        if (dy == 0.0f)
            return false;
        axis = {dy > 0.0f ? -1.0f : 1.0f, 0.0f, 0.0f};
    }
    camera->orbit(axis, m_viewState->getTargetDistance(), angle, true);
    return true;
}

bool TrackballCameraManipulator::rotate()
{
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return false;
    nvutil::WriteLock<nvsg::Camera> cameraLock(*camera);
    NormalisedPoint p, s;
    float dx = 0.0f, dy = 0.0f;
    if (!dragFromStart(*camera, dx, dy, p, s))
        return false;
    // The axis is perpendicular to the drag. For dx = 0.3 and dy = 0 it is (0, -1, 0), the same as
    // the locked case below gives; orbit uses the opposite signs.
    Vec3f axis = nvmath::normalize(Vec3f{dy, -dx, 0.0f});
    if (m_locks.active[0]) {
        if (dx == 0.0f)
            return false;
        axis = {0.0f, dx > 0.0f ? -1.0f : 1.0f, 0.0f};
    } else if (m_locks.active[1]) {
        if (dy == 0.0f)
            return false;
        axis = {dy > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
    }
    // The angle is the length of the drag in normalised units, so dx = 0.3 and dy = 0.4 give 0.5,
    // also when an axis is locked.
    camera->rotate(axis, std::hypot(dx, dy), true);
    return true;
}

bool TrackballCameraManipulator::dolly()
{
    const int delta = cameraops::dollyDelta(*this);
    if (delta == 0)
        return false;
    // A write lock this time, because the target distance changes along with the camera.
    nvutil::WriteLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return false;
    const float t = m_viewState->getTargetDistance();
    // The step scales with the distance: at distance 10, speed 0.01 and a delta of 20 it is 2, so
    // the camera moves 2 forward and the distance becomes 8. The target point itself stays in
    // place.
    const float d = t * m_speed * float(delta);
    // Passing through the target would turn the orbit centre behind the camera.
    if (t - d <= 0.0f)
        return false;
    nvutil::WriteLock<nvsg::Camera> cameraLock(*camera);
    camera->setPosition(camera->getPosition() + camera->getDirection() * d);
    m_viewState->setTargetDistance(t - d);
    return true;
}

bool TrackballCameraManipulator::pan()
{
    return cameraops::pan(*m_viewState, *this, m_locks, m_speed);
}

bool TrackballCameraManipulator::zoom()
{
    return cameraops::zoom(*m_viewState, *this, m_speed);
}

bool TrackballCameraManipulator::dollyZoom()
{
    return cameraops::dollyZoom(*m_viewState, *this, m_speed);
}

bool TrackballCameraManipulator::roll()
{
    int w = 0, h = 0;
    targetSize(w, h);
    return cameraops::roll(*m_viewState, *this, w, h);
}

bool TrackballCameraManipulator::lookAt()
{
    int w = 0, h = 0;
    targetSize(w, h);
    return cameraops::lookAt(m_viewState, *this, w, h, 0);
}

void TrackballCameraManipulatorHIDSync::bindHID(nvutil::Reflection* device)
{
    // A null device leaves the old property pointers behind, but updateFrame stops before it reads
    // them.
    m_hid.device = device;
    if (!device)
        return;
    m_mousePosition = device->getProperty("Mouse_Position");
    m_mouseLeft = device->getProperty("Mouse_Left");
    m_mouseMiddle = device->getProperty("Mouse_Middle");
    m_keyShift = device->getProperty("Key_Shift");
    m_keyControl = device->getProperty("Key_Control");
    m_keyH = device->getProperty("Key_H");
    m_mouseWheel = device->getProperty("Mouse_Wheel");
}

ManipulatorMode TrackballCameraManipulatorHIDSync::modeFor(bool keyH, bool left, bool middle, bool control, bool shift)
{
    if (keyH)
        return ManipulatorMode::LookAt;
    // Both buttons together have to be tested before either one alone, or the left branch would
    // take them. Left and middle with Control give Zoom, and DollyZoom when Shift is added.
    if (left && middle) {
        if (control)
            return shift ? ManipulatorMode::DollyZoom : ManipulatorMode::Zoom;
        return shift ? ManipulatorMode::None : ManipulatorMode::Dolly;
    }
    if (left) {
        if (shift)
            return ManipulatorMode::None;
        return control ? ManipulatorMode::Rotate : ManipulatorMode::Orbit;
    }
    if (middle) {
        if (shift)
            return ManipulatorMode::None;
        return control ? ManipulatorMode::Roll : ManipulatorMode::Pan;
    }
    return ManipulatorMode::None;
}

bool TrackballCameraManipulatorHIDSync::updateFrame(float dt)
{
    if (!m_hid.device)
        return false;
    m_locks.lockMajorAxis = m_hid.readBool(m_keyShift);
    const bool left = m_hid.readBool(m_mouseLeft);
    const bool middle = m_hid.readBool(m_mouseMiddle);
    const bool control = m_hid.readBool(m_keyControl);
    const bool shift = m_hid.readBool(m_keyShift);
    const bool keyH = m_hid.readBool(m_keyH);
    const nvmath::Vec2i position = m_hid.readPosition(m_mousePosition);
    // Sampling comes before setMode, which takes the current pointer as the drag's start, and
    // before the base updateFrame, which asks whether the wheel moved.
    samplePointer(position.x, position.y);
    sampleWheel(m_hid.readInt(m_mouseWheel));
    // Called on every update, but an unchanged mode returns at once, so the recorded start lasts
    // for the whole drag. Releasing the buttons gives None, and the next press records a new
    // start.
    setMode(modeFor(keyH, left, middle, control, shift));
    return TrackballCameraManipulator::updateFrame(dt);
}
