#pragma once

// First-person walking on the scene's ground: the absolute pointer position aims the view,
// W/S or the left/middle buttons walk, A/D strafe, Q/E raise and lower the eye, the wheel
// sets the speed and Shift doubles it.

#include "app/viewport/Manipulator.h"

class WalkCameraManipulator : public Manipulator, public CursorState
{
public:
    enum MovementFlags : int
    {
        Look = 1,
        Walk = 2,
        Translate = 4,
        StrafeRight = 8,
        StrafeLeft = 16
    };

    /// Also takes the reference direction from the new view state's camera.
    void setViewState(const nvsg::ViewStateSharedPtr& viewState) override;
    bool updateFrame(float dt) override;
    void reset() override;

    virtual void setSpeed(float velocity) { m_velocity = velocity; }
    virtual float getSpeed() const { return m_velocity; }
    virtual bool walk();
    virtual bool translate();
    virtual bool look();
    virtual bool strafe(bool right);

    float getEyeHeight() const { return m_eyeHeight; }
    void setEyeHeight(float height) { m_eyeHeight = height; }
    int getMovementFlags() const { return m_movementFlags; }
    void setMovementFlags(int flags) { m_movementFlags = flags; }
    const nvmath::Vec3f& getReferenceDirection() const { return m_referenceDirection; }

protected:
    /// Puts the walker on the ground below the camera, eye height above it.
    void followTerrain();
    /// The camera's direction flattened onto the ground plane, as the look reference.
    void updateReferenceDirection();

    float m_eyeHeight = 2.0f;
    nvmath::Vec3f m_up{0.0f, 1.0f, 0.0f};
    int m_movementFlags = Look;
    float m_velocity = 0.0f;
    float m_yawSensitivity = 0.8f;
    float m_pitchSensitivity = 0.8f;
    nvmath::Vec3f m_referenceDirection{0.0f, 0.0f, -1.0f};
    nvmath::Vec3f m_walkerPosition;
    float m_dt = 0.0f;
};

class WalkCameraManipulatorHIDSync : public WalkCameraManipulator
{
public:
    void bindHID(nvutil::Reflection* device);
    bool updateFrame(float dt) override;

    /// The base speed the wheel adjusts (never below 0).
    float getBaseSpeed() const { return m_speed; }
    /// Counts pointer rows from the bottom when set.
    void setFlipY(bool flip) { m_flipY = flip; }

private:
    HIDProperties m_hid;
    nvutil::Property* m_mousePosition = nullptr;
    nvutil::Property* m_mouseWheel = nullptr;
    nvutil::Property* m_mouseLeft = nullptr;
    nvutil::Property* m_mouseMiddle = nullptr;
    nvutil::Property* m_keyW = nullptr;
    nvutil::Property* m_keyS = nullptr;
    nvutil::Property* m_keyA = nullptr;
    nvutil::Property* m_keyD = nullptr;
    nvutil::Property* m_keyQ = nullptr;
    nvutil::Property* m_keyE = nullptr;
    nvutil::Property* m_keyShift = nullptr;
    float m_speed = 1.0f;
    bool m_flipY = false;
};
