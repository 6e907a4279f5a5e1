/*
 * Turns the movement between the previous and the current cursor state into changes of the view's
 * camera. The operations return false when nothing moved or no suitable camera is there, and leave
 * the camera alone in that case. Where the view state and the camera are locked together, the view
 * state comes first, and new code should keep that order to avoid a deadlock.
 */
#include "app/viewport/CameraOperations.h"

#include "platform/scenix/Traversers.h"

#include <cmath>
#include <cstdlib>

using nvmath::Vec3f;

namespace cameraops {

bool pan(nvsg::ViewState& viewState, const CursorState& cursor, AxisLocks& locks, float speed)
{
    // The signs make the scene follow the pointer: dragging right by 10 gives dx = -10, so the
    // camera goes left, and dragging down by 5 gives dy = 5, so it goes up.
    const int dx = cursor.previousX - cursor.x;
    const int dy = cursor.y - cursor.previousY;
    if (dx == 0 && dy == 0)
        return false;
    if (!locks.lockMajorAxis) {
        for (int i = 0; i < 3; ++i)
            locks.active[i] = locks.axis[i];
    } else if (!locks.axis[0] && !locks.axis[1]) {
        // The larger movement wins: dx = 8 and dy = 3 pan sideways. A tie such as 5 and 5 sets
        // neither flag, and the pan stays free.
        locks.active[0] = std::abs(dy) < std::abs(dx);
        locks.active[1] = std::abs(dx) < std::abs(dy);
    }

    nvutil::ReadLock<nvsg::ViewState> viewLock(viewState);
    const nvsg::CameraSharedPtr& camera = viewState.getCamera();
    if (!camera)
        return false;
    // Scaling by the target distance keeps the drag in proportion to the view: speed 0.01 at
    // distance 50 gives 0.5 units a pixel, so 10 pixels move the camera by 5.
    const float e = speed * viewState.getTargetDistance();
    float f = float(dx) * e;
    float g = float(dy) * e;
    if (locks.active[0]) {
        if (dx == 0)
            return false;
        g = 0.0f;
    } else if (locks.active[1]) {
        if (dy == 0)
            return false;
        f = 0.0f;
    }
    nvutil::WriteLock<nvsg::Camera> cameraLock(*camera);
    const Vec3f up = camera->getUpVector();
    const Vec3f right = nvmath::normalize(nvmath::cross(camera->getDirection(), up));
    camera->setPosition(camera->getPosition() + right * f + up * g);
    return true;
}

bool roll(nvsg::ViewState& viewState, const CursorState& cursor, int width, int height)
{
    const NormalisedPoint p = normalisePointer(cursor.x, cursor.y, width, height);
    const NormalisedPoint q = normalisePointer(cursor.previousX, cursor.previousY, width, height);
    if (!pointerMoved(p, q))
        return false;
    nvutil::ReadLock<nvsg::ViewState> viewLock(viewState);
    const nvsg::CameraSharedPtr& camera = viewState.getCamera();
    if (!camera)
        return false;
    // The sign of this cross product tells which way the pointer went round the centre, and the
    // distance moved gives the amount. For p = (1, 0) and q = (0, 1) the turn is 1 and the angle
    // about 1.41; a move straight through the centre gives 0.
    const float turn = p.x * q.y - p.y * q.x;
    const float sign = float((turn > 0.0f) - (turn < 0.0f));
    const float angle = sign * std::hypot(p.x - q.x, p.y - q.y);
    nvutil::WriteLock<nvsg::Camera> cameraLock(*camera);
    camera->rotate({0.0f, 0.0f, 1.0f}, angle, true);
    return true;
}

namespace {

nvsg::FrustumCameraSharedPtr frustumCamera(const nvsg::ViewState& viewState)
{
    // Null for another kind of camera, which makes zoom, dollyZoom and lookAt return false.
    return nvutil::dynamic_pointer_cast<nvsg::FrustumCamera>(viewState.getCamera());
}

} // namespace

bool zoom(nvsg::ViewState& viewState, const CursorState& cursor, float speed)
{
    if (cursor.y == cursor.previousY)
        return false;
    nvutil::ReadLock<nvsg::ViewState> viewLock(viewState);
    const nvsg::FrustumCameraSharedPtr camera = frustumCamera(viewState);
    if (!camera)
        return false;
    const float t = viewState.getTargetDistance();
    // With t = 10, speed 0.01 and 20 pixels, d is 2 and the zoom factor 10 / 8 = 1.25. The
    // camera's position and the target distance stay as they are.
    const float d = t * speed * float(cursor.y - cursor.previousY);
    nvutil::WriteLock<nvsg::FrustumCamera> cameraLock(*camera);
    return camera->zoom(t / (t - d));
}

bool dollyZoom(nvsg::ViewState& viewState, const CursorState& cursor, float speed)
{
    if (cursor.y == cursor.previousY)
        return false;
    // A write lock, unlike in zoom, because the target distance is changed below.
    nvutil::WriteLock<nvsg::ViewState> viewLock(viewState);
    const nvsg::FrustumCameraSharedPtr camera = frustumCamera(viewState);
    if (!camera)
        return false;
    const float t = viewState.getTargetDistance();
    const float d = t * speed * float(cursor.y - cursor.previousY);
    nvutil::WriteLock<nvsg::FrustumCamera> cameraLock(*camera);
    // The camera advances by d and zooms by the ratio of old to new distance: from 10 to 8 with
    // factor 1.25. Storing 8 makes the next step start from the new distance.
    camera->setPosition(camera->getPosition() + camera->getDirection() * d);
    camera->zoom(t / (t - d));
    viewState.setTargetDistance(t - d);
    return true;
}

int dollyDelta(const CursorState& cursor)
{
    // The wheel takes precedence: if it moved, the pointer's own movement is ignored.
    return cursor.wheelMoved() ? cursor.wheel - cursor.previousWheel : cursor.y - cursor.previousY;
}

bool lookAt(const nvsg::ViewStateSharedPtr& viewState, const CursorState& cursor, int width, int height,
            int rowOffset)
{
    nvsg::FrustumCameraSharedPtr camera;
    nvsg::SceneSharedPtr scene;
    {
        // Held just long enough to copy the shared pointers, which keep the camera and scene
        // alive, so the lock is not held during the picking below.
        nvutil::ReadLock<nvsg::ViewState> viewLock(*viewState);
        camera = frustumCamera(*viewState);
        scene = viewState->getScene();
    }
    if (!camera || !scene)
        return false;
    Vec3f origin;
    Vec3f direction;
    {
        nvutil::ReadLock<nvsg::FrustumCamera> cameraLock(*camera);
        // Window rows count down from the top and the pick ray's rows count up, so y is flipped:
        // height 600, y 100 and rowOffset 1 give row 499.
        if (!camera->getPickRay(cursor.x, height - cursor.y - rowOffset, width, height, origin, direction))
            return false;
    }
    nvtraverser::RayIntersectTraverser picker;
    picker.setRay(origin, direction);
    picker.setViewState(viewState);
    picker.setViewportSize(width, height);
    picker.apply(scene);
    if (picker.getNumberOfIntersections() == 0)
        return false;
    nvutil::WriteLock<nvsg::ViewState> viewLock(*viewState);
    nvutil::WriteLock<nvsg::FrustumCamera> cameraLock(*camera);
    // The camera is moved onto the ray, so the nearest hit's distance along it puts the target at
    // the point that was picked.
    viewState->setTargetDistance(picker.getNearest().distance);
    camera->setPosition(origin);
    camera->setDirection(direction);
    return true;
}

} // namespace cameraops
