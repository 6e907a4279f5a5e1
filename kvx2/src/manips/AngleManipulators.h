#pragma once

// Manipulators that edit angles about an axis: the angle manipulator drags one handle on a
// circle (the value, or the offset or multiplier it is shown through), the dual-angle
// manipulator a minimum and a maximum on the same circle. Both place the circle by an axis,
// an ortho axis (the direction of angle 0), an offset and a frame.

#include "kvx2/src/manips/Manipulator.h"

#include "platform/kvx2foundation/Units.h"

namespace kvx::manips {

/// The circle frame shared by both kinds.
class KVX2_API AngleFrameManipulator : public Manipulator
{
public:
    ManipulatorType getType() const override { return kAngleManipulatorType; }

    Status setAxis(const Attribute& vector) { return setVectorHandles(m_axisHandles, m_axis, vector); }
    Status setAxis(const Attribute& x, const Attribute& y, const Attribute& z) { return setVectorHandles(m_axisHandles, m_axis, x, y, z); }
    Status setAxis(const Vector3& axis);
    Status setOrthoAxis(const Attribute& vector) { return setVectorHandles(m_orthoHandles, m_orthoAxis, vector); }
    Status setOrthoAxis(const Attribute& x, const Attribute& y, const Attribute& z)
    {
        return setVectorHandles(m_orthoHandles, m_orthoAxis, x, y, z);
    }
    Status setOrthoAxis(const Vector3& axis);
    Status setOffset(const Attribute& vector) { return setVectorHandles(m_offsetHandles, m_offset, vector); }
    Status setOffset(const Attribute& x, const Attribute& y, const Attribute& z)
    {
        return setVectorHandles(m_offsetHandles, m_offset, x, y, z);
    }
    Status setOffset(const Vector3& offset);
    Status setFrame(const Attribute& frame);
    Status setFrame(const Matrix& frame);
    const Vector3& getAxis() const { return m_axis; }
    const Vector3& getOrthoAxis() const { return m_orthoAxis; }
    const Vector3& getOffset() const { return m_offset; }
    const Matrix& getFrame() const { return m_frame; }
    Vector3 getWorldAxis() const { return m_frame.rotateVector(m_axis); }
    Vector3 getWorldOrthoAxis() const { return m_frame.rotateVector(m_orthoAxis); }
    Vector3 getWorldOffset() const { return m_frame.rotateVector(m_offset); }
    float getRadius() const { return m_radius; }

    /// The circle's world frame: rows axis, ortho axis, their cross product (orthonormal),
    /// translated to the offset, then carried by the frame.
    Matrix circleFrame() const;
    /// Where the handle of an angle lies: angle 0 along the ortho axis, turning about the axis.
    Vector3 handlePoint(float angle) const;

protected:
    /// The pointer's angle about the axis; false when its ray misses the circle's plane.
    bool pointerAngle(const ManipViewport& viewport, const ManipEvent& event, float& angle) const;
    void setDragPlane();
    /// Frame, offset, axis and ortho axis from their handles.
    void updateFrame();
    void clearFrameHandles();
    void releaseFrameHandles(const Node* node);

    Vector3 m_axis{0, 1, 0};
    Vector3 m_orthoAxis{1, 0, 0};
    Vector3 m_offset;
    Matrix m_frame;
    Plane m_dragPlane;
    Attribute m_axisHandles[3];
    Attribute m_orthoHandles[3];
    Attribute m_offsetHandles[3];
    Attribute m_frameHandle;
    float m_radius = 1.0f;
};

class KVX2_API AngleManipulator : public AngleFrameManipulator
{
public:
    enum ManipMode : int { kValue = 0, kAngleOffset = 1, kAngleMultiplier = 2 };

    Status connect(const Attribute& value);
    Status disconnect();
    Status setAngle(const Angle& angle);
    Angle getAngle() const;
    void setRadius(float radius);
    void setRadius(const Attribute& radius);
    Status setAngleOffset(float offset);
    Status setAngleOffset(const Attribute& offset);
    Status setAngleMultiplier(float multiplier);
    Status setAngleMultiplier(const Attribute& multiplier);
    Status setManipMode(ManipMode mode);
    ManipMode getManipMode() const { return m_mode; }
    float getDisplayedAngle() const { return m_displayed; }
    float getAngleOffset() const { return m_angleOffset; }
    float getAngleMultiplier() const { return m_multiplier; }

    Status render(const ManipViewport& viewport, unsigned pass) override;
    Status onPress(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onRelease(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onDrag(const ManipViewport& viewport, const ManipEvent& event) override;
    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    const void* getChangePacket() const override { return m_packet; }
    void updateFromPacket(const void* packet) override;
    void update() override;
    void clearReferences() override;
    void removeReference(Node* node) override;

private:
    Status storeMultiplier(float multiplier);

    Attribute m_value;
    Attribute m_offsetAttribute;
    Attribute m_multiplierAttribute;
    Attribute m_radiusAttribute;
    float m_stored = 0.0f;
    float m_angleOffset = 0.0f;
    float m_multiplier = 1.0f;
    float m_displayed = 0.0f;
    float m_wholeTurns = 0.0f;
    bool m_dragging = false;
    ManipMode m_mode = kValue;
    /// Change of value, of multiplier and of offset.
    float m_packet[3] = {0, 0, 0};
};

class KVX2_API DualAngleManipulator : public AngleFrameManipulator
{
public:
    /// 0 nothing, 1 maximum handle hit, 2 minimum handle hit, 3 dragging the maximum, 4 the minimum.
    enum DragState : int { kNothing = 0, kMaximumHit = 1, kMinimumHit = 2, kDraggingMaximum = 3, kDraggingMinimum = 4 };

    /// Only the maximum: the minimum mirrors it.
    Status connect(const Attribute& maximum);
    Status connect(const Attribute& minimum, const Attribute& maximum);
    Status disconnect();
    Status setMinAngle(const Angle& angle);
    Status setMaxAngle(const Angle& angle);
    Angle getMinAngle() const { return Angle(m_displayedMin, Angle::kRadians); }
    Angle getMaxAngle() const { return Angle(m_displayedMax, Angle::kRadians); }
    void setRadius(float radius) { m_radius = radius; }
    Status setAngleOffset(float offset);
    Status setAngleOffset(const Attribute& offset);
    Status setAngleMultiplier(float multiplier);
    Status setAngleMultiplier(const Attribute& multiplier);
    int getDragState() const { return m_dragState; }

    Status render(const ManipViewport& viewport, unsigned pass) override;
    Status onPress(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onRelease(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onDrag(const ManipViewport& viewport, const ManipEvent& event) override;
    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    const void* getChangePacket() const override { return m_packet; }
    void updateFromPacket(const void* packet) override;
    void update() override;
    void clearReferences() override;
    void removeReference(Node* node) override;

private:
    /// Both displayed angles back to values, then shown again by the new offset or multiplier.
    template <typename Store>
    Status reshow(Store store);
    float valueOf(float displayed) const;

    Attribute m_minimum;
    Attribute m_maximum;
    Attribute m_offsetAttribute;
    Attribute m_multiplierAttribute;
    float m_displayedMin = 0.0f;
    float m_displayedMax = 0.0f;
    float m_angleOffset = 0.0f;
    float m_multiplier = 1.0f;
    int m_dragState = kNothing;
    /// Change of minimum, change of maximum, and the ratio and angle entries of the last drag.
    float m_packet[4] = {0, 0, 0, 0};
};

} // namespace kvx::manips
