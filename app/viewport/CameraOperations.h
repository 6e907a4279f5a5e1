#pragma once

// Camera moves shared by the cylindrical and trackball manipulators. Each takes the view
// state (its camera and target distance), the cursor samples and the manipulator's speed,
// locks what it reads and writes, and answers whether the camera changed.

#include "app/viewport/Manipulator.h"

namespace cameraops {

/// The nearest the target point comes to the camera: a view whose target reached the camera
/// or passed it has no dolly step that brings it back.
inline constexpr float minimumTargetDistance = 0.1f;

/// Moves the camera in its image plane by the pixel delta, honouring the axis locks.
bool pan(nvsg::ViewState& viewState, const CursorState& cursor, AxisLocks& locks, float speed);
/// Turns the camera about its view axis by the angle the pointer swept about the centre.
bool roll(nvsg::ViewState& viewState, const CursorState& cursor, int width, int height);
/// Magnifies by t / (t - d) for the vertical pixel delta; the target distance stays.
bool zoom(nvsg::ViewState& viewState, const CursorState& cursor, float speed);
/// Moves towards the target while zooming out by as much, so the target keeps its size.
bool dollyZoom(nvsg::ViewState& viewState, const CursorState& cursor, float speed);
/// Dolly delta: the wheel's when it moved, else the vertical pixel delta.
int dollyDelta(const CursorState& cursor);
/// Picks under the pointer (pixel row height - y - rowOffset) and, on a hit, puts the
/// camera at the ray origin looking along it with the hit as the new target.
bool lookAt(const nvsg::ViewStateSharedPtr& viewState, const CursorState& cursor, int width, int height,
            int rowOffset);

} // namespace cameraops
