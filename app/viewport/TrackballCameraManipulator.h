#pragma once

// Virtual-trackball navigation: orbit and rotate are measured from the pose the camera had
// when the drag started, so the camera follows the pointer without drift.

#include "app/viewport/Manipulator.h"

#include "platform/scenix/Trackball.h"

class TrackballCameraManipulator : public Manipulator, public CursorState
{
public:
    bool updateFrame(float dt) override;
    void reset() override;

    ManipulatorMode getMode() const { return m_mode; }
    /// Changes the mode and records the drag start (pointer and camera pose).
    void setMode(ManipulatorMode mode);
    float getSpeed() const { return m_speed; }
    void setSpeed(float speed) { m_speed = speed; }
    AxisLocks& axisLocks() { return m_locks; }

    virtual bool orbit();
    virtual bool pan();
    virtual bool dolly();
    virtual bool zoom();
    virtual bool dollyZoom();
    virtual bool rotate();
    virtual bool roll();
    virtual bool lookAt();

protected:
    /// Chooses the active locks from the normalised drag when the major axis decides.
    void updateAxisLock(float dx, float dy);
    /// Puts the camera back to the drag-start pose and measures the drag from the start
    /// (normalised; the axis lock follows it); false when the pointer has not left the start.
    bool dragFromStart(nvsg::Camera& camera, float& dx, float& dy, NormalisedPoint& current, NormalisedPoint& start);

    nvutil::Trackball m_trackball;
    ManipulatorMode m_mode = ManipulatorMode::None;
    int m_startX = 0;
    int m_startY = 0;
    nvmath::Quatf m_startOrientation;
    nvmath::Vec3f m_startPosition;
    float m_speed = 0.001f;
    AxisLocks m_locks;
};

class TrackballCameraManipulatorHIDSync : public TrackballCameraManipulator
{
public:
    void bindHID(nvutil::Reflection* device);
    bool updateFrame(float dt) override;

    /// The mode of a button and key combination (first matching row of the mode table).
    static ManipulatorMode modeFor(bool keyH, bool left, bool middle, bool control, bool shift);

private:
    HIDProperties m_hid;
    nvutil::Property* m_mousePosition = nullptr;
    nvutil::Property* m_mouseLeft = nullptr;
    nvutil::Property* m_mouseMiddle = nullptr;
    nvutil::Property* m_keyShift = nullptr;
    nvutil::Property* m_keyControl = nullptr;
    nvutil::Property* m_keyH = nullptr;
    nvutil::Property* m_mouseWheel = nullptr;
};
