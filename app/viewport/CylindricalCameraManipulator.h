#pragma once

// Turntable navigation: orbit about the world up axis, then about the camera's side axis;
// pan, rotate, dolly, roll, zoom, dolly-zoom and look-at. The mouse wheel dollies.

#include "app/viewport/Manipulator.h"

#include "platform/scenix/Trackball.h"

class CylindricalCameraManipulator : public Manipulator, public CursorState
{
public:
    bool updateFrame(float dt) override;
    /// Re-arms the cursor so the next sample does not jump.
    void reset() override;

    ManipulatorMode getMode() const { return m_mode; }
    void setMode(ManipulatorMode mode) { m_mode = mode; }
    float getSpeed() const { return m_speed; }
    void setSpeed(float speed) { m_speed = speed; }
    AxisLocks& axisLocks() { return m_locks; }

    bool orbit();
    bool pan();
    bool rotate();
    bool dolly();
    bool roll();
    bool zoom();
    bool dollyZoom();
    bool lookAt();

protected:
    /// The current and previous samples, normalised; false when the pointer did not move.
    bool pointerStep(NormalisedPoint& current, NormalisedPoint& previous) const;

    nvutil::Trackball m_trackball;
    AxisLocks m_locks;
    float m_speed = 0.001f;
    ManipulatorMode m_mode = ManipulatorMode::None;
};

/// Chooses the operation from the canvas's buttons and modifier keys.
class CylindricalCameraManipulatorHIDSync : public CylindricalCameraManipulator
{
public:
    /// Looks the input properties up on device (kept, not owned).
    void bindHID(nvutil::Reflection* device);
    bool updateFrame(float dt) override;

    /// The mode a button and key code selects (left 1, middle 2, right 4, Control 8, Shift 16,
    /// Alt 32) for a perspective camera or any other.
    static ManipulatorMode modeFor(int code, bool perspective);

private:
    HIDProperties m_hid;
    nvutil::Property* m_mousePosition = nullptr;
    nvutil::Property* m_mouseLeft = nullptr;
    nvutil::Property* m_mouseMiddle = nullptr;
    nvutil::Property* m_mouseRight = nullptr;
    nvutil::Property* m_keyShift = nullptr;
    nvutil::Property* m_keyControl = nullptr;
    nvutil::Property* m_keyAlt = nullptr;
    nvutil::Property* m_keyH = nullptr;
    nvutil::Property* m_mouseWheel = nullptr;
};
