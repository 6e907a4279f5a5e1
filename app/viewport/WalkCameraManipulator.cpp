/*
 * Turns a pointer position and movement flags into a walking camera, one frame at a time. Each
 * frame first aims the camera, then drops the walker onto the ground under it, then adds the walk,
 * translate and strafe steps, and last writes the result back to the camera. The steps share
 * m_walkerPosition, which is reloaded from the camera every frame, so they have to run in that
 * order. The HID subclass fills in the pointer, wheel, flags and velocity from the device before
 * it runs the same frame.
 */
#include "app/viewport/WalkCameraManipulator.h"

#include "platform/scenix/Traversers.h"

#include <algorithm>

using nvmath::Vec3f;

namespace {
constexpr float DegreesToRadians = 0.017453292f;
}

// The base call comes first because updateReferenceDirection() reads the camera out of
// m_viewState.
void WalkCameraManipulator::setViewState(const nvsg::ViewStateSharedPtr& viewState)
{
    Manipulator::setViewState(viewState);
    updateReferenceDirection();
}

// Makes the camera's present heading the one that a centred pointer gives; the camera itself is
// not moved.
void WalkCameraManipulator::reset()
{
    updateReferenceDirection();
    rearm();
}

void WalkCameraManipulator::updateReferenceDirection()
{
    if (!m_viewState)
        return;
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return;
    nvutil::ReadLock<nvsg::Camera> cameraLock(*camera);
    const Vec3f direction = camera->getDirection();
    // The double cross product removes the part of the direction along m_up. With up (0,1,0),
    // direction (0,-0.6,-0.8) gives (0.8,0,0), then (0,0,-0.8), normalized to (0,0,-1).
    const Vec3f flat = nvmath::normalize(nvmath::cross(m_up, nvmath::cross(direction, m_up)));
    // Looking straight up or down leaves no ground direction: keep the previous one.
    if (nvmath::length(flat) > 0.0f)
        m_referenceDirection = flat;
}

// Returns whether a look or movement step ran, not whether the camera ended up elsewhere. The zero
// size check also protects look(), which divides by both dimensions.
bool WalkCameraManipulator::updateFrame(float dt)
{
    m_dt = dt;
    int w = 0, h = 0;
    if (!m_viewState || !targetSize(w, h) || w == 0 || h == 0)
        return false;
    bool changed = false;
    if (m_movementFlags & Look)
        changed |= look();
    // Runs before the movement steps because it overwrites m_walkerPosition with the camera's
    // position. A step taken over rising ground therefore gets its new height in the next frame.
    followTerrain();
    if (m_movementFlags & Walk)
        changed |= walk();
    if (m_movementFlags & Translate)
        changed |= translate();
    if (m_movementFlags & (StrafeRight | StrafeLeft))
        changed |= strafe((m_movementFlags & StrafeRight) != 0);

    // The helpers have released their read locks by now, so the camera can be locked for writing.
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    if (const nvsg::CameraSharedPtr& camera = m_viewState->getCamera()) {
        nvutil::WriteLock<nvsg::Camera> cameraLock(*camera);
        camera->setPosition(m_walkerPosition);
    }
    return changed;
}

bool WalkCameraManipulator::look()
{
    int w = 0, h = 0;
    targetSize(w, h);
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return false;
    nvutil::WriteLock<nvsg::Camera> cameraLock(*camera);
    // Starting from the reference each frame makes the pointer position an absolute angle, so
    // nothing accumulates while the pointer rests.
    camera->setOrientation(m_referenceDirection, m_up);
    // The centre of the target gives 0 and the edges the full angle. At width 800 and sensitivity
    // 0.8, x = 600 gives 0.5 * -144 = -72 degrees.
    const float yaw = (float(x) / (float(w) * 0.5f) - 1.0f) * (m_yawSensitivity * -180.0f) * DegreesToRadians;
    const float pitch = (float(y) / (float(h) * 0.5f) - 1.0f) * (m_pitchSensitivity * -90.0f) * DegreesToRadians;
    camera->rotate(m_up, yaw, false);
    camera->rotate({1.0f, 0.0f, 0.0f}, pitch, true);
    return true;
}

void WalkCameraManipulator::followTerrain()
{
    // Holding the scene by shared pointer keeps it alive after the view state lock is released.
    nvsg::SceneSharedPtr scene;
    {
        nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
        const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
        if (!camera)
            return;
        nvutil::ReadLock<nvsg::Camera> cameraLock(*camera);
        m_walkerPosition = camera->getPosition();
        scene = m_viewState->getScene();
    }
    if (!scene)
        return;
    float radius = -1.0f;
    {
        nvutil::ReadLock<nvsg::Scene> sceneLock(*scene);
        const nvsg::NodeSharedPtr& root = scene->getRootNode();
        if (!root)
            return;
        nvutil::ReadLock<nvsg::Node> rootLock(*root);
        radius = root->getBoundingSphere().radius;
    }
    // A negative radius means there are no bounds to start the ray from; the walker keeps the
    // camera's position.
    if (radius < 0.0f)
        return;
    int w = 0, h = 0;
    targetSize(w, h);
    nvtraverser::RayIntersectTraverser ground;
    // Starting one scene radius higher lets the ray find ground that lies above the camera too. A
    // hit at height 3 with eye height 2 puts the walker at 5; without a hit the height stays.
    ground.setRay(m_walkerPosition + m_up * radius, -m_up);
    ground.setViewState(m_viewState);
    ground.setViewportSize(w, h);
    ground.apply(scene);
    if (ground.getNumberOfIntersections() > 0)
        m_walkerPosition = ground.getNearest().point + m_up * m_eyeHeight;
}

bool WalkCameraManipulator::walk()
{
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return false;
    nvutil::ReadLock<nvsg::Camera> cameraLock(*camera);
    const Vec3f forward = nvmath::normalize(nvmath::cross(m_up, nvmath::cross(camera->getDirection(), m_up)));
    m_walkerPosition += forward * (m_dt * m_velocity);
    return true;
}

bool WalkCameraManipulator::translate()
{
    if (x == previousX && y == previousY)
        return false;
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return false;
    nvutil::ReadLock<nvsg::Camera> cameraLock(*camera);
    // Pointer travel is scaled by the target distance: dt 0.02, velocity 1 and distance 10 give k
    // = 0.2, so 5 pixels move the walker 1 unit.
    const float k = m_dt * m_velocity * m_viewState->getTargetDistance();
    const Vec3f right = nvmath::normalize(nvmath::cross(camera->getDirection(), m_up));
    m_walkerPosition += right * (float(x - previousX) * k) + m_up * (float(previousY - y) * k);
    return true;
}

bool WalkCameraManipulator::strafe(bool right)
{
    nvutil::ReadLock<nvsg::ViewState> viewLock(*m_viewState);
    const nvsg::CameraSharedPtr& camera = m_viewState->getCamera();
    if (!camera)
        return false;
    nvutil::ReadLock<nvsg::Camera> cameraLock(*camera);
    const Vec3f side = nvmath::normalize(nvmath::cross(camera->getDirection(), m_up));
    const float step = m_dt * m_velocity;
    m_walkerPosition += side * (right ? step : -step);
    return true;
}

// Looks the properties up once so that updateFrame() can read them every frame. A null device
// leaves the old pointers in place, but updateFrame() returns before using them.
void WalkCameraManipulatorHIDSync::bindHID(nvutil::Reflection* device)
{
    m_hid.device = device;
    if (!device)
        return;
    m_mousePosition = device->getProperty("Mouse_Position");
    m_mouseWheel = device->getProperty("Mouse_Wheel");
    m_mouseLeft = device->getProperty("Mouse_Left");
    m_mouseMiddle = device->getProperty("Mouse_Middle");
    m_keyW = device->getProperty("Key_W");
    m_keyS = device->getProperty("Key_S");
    m_keyA = device->getProperty("Key_A");
    m_keyD = device->getProperty("Key_D");
    m_keyQ = device->getProperty("Key_Q");
    m_keyE = device->getProperty("Key_E");
    m_keyShift = device->getProperty("Key_Shift");
}

bool WalkCameraManipulatorHIDSync::updateFrame(float dt)
{
    if (!m_hid.device)
        return false;
    nvmath::Vec2i position = m_hid.readPosition(m_mousePosition);
    int w = 0, h = 0;
    // Mirrors the row: at height 600, row 0 becomes 599.
    if (m_flipY && targetSize(w, h))
        position.y = h - position.y - 1;
    samplePointer(position.x, position.y);
    sampleWheel(m_hid.readInt(m_mouseWheel));

    if (m_hid.readBool(m_keyQ))
        m_eyeHeight += m_pitchSensitivity;
    else if (m_hid.readBool(m_keyE))
        m_eyeHeight = std::max(m_eyeHeight - m_pitchSensitivity, 0.0f);

    const bool forward = m_hid.readBool(m_mouseLeft) || m_hid.readBool(m_keyW);
    const bool back = m_hid.readBool(m_mouseMiddle) || m_hid.readBool(m_keyS);
    const float factor = m_hid.readBool(m_keyShift) ? 2.0f : 1.0f;
    // m_speed lasts between frames and m_velocity is derived from it again each time. A wheel
    // difference of 5 adds 0.5, and the speed stops at 0.
    m_speed = std::max(m_speed + float(wheel - previousWheel) * 0.1f, 0.0f);

    int flags = Look;
    if (forward) {
        m_velocity = m_speed * factor;
        flags = Look | Walk;
    } else if (back) {
        // walk() has no flag for its direction; a negative velocity is what takes it backwards.
        m_velocity = -m_speed * factor;
        flags = Look | Walk;
    }
    if (m_hid.readBool(m_keyA)) {
        flags |= StrafeLeft;
        m_velocity = m_speed * factor;
    } else if (m_hid.readBool(m_keyD)) {
        flags |= StrafeRight;
        m_velocity = m_speed * factor;
    }
    if (flags == Look)
        m_velocity = 0.0f;
    m_movementFlags = flags;
    return WalkCameraManipulator::updateFrame(dt);
}
