#pragma once

// Edits one float attribute holding a distance from a start point along a direction: a handle
// sits at start + direction × distance and is dragged along the direction's line. The value
// is shown through a multiplier and an offset (shown = value × multiplier + offset).

#include "kvx2/src/manips/Manipulator.h"

namespace kvx::manips {

class KVX2_API DistanceManipulator : public Manipulator
{
public:
    ManipulatorType getType() const override { return kDistanceManipulatorType; }

    Status setStartPoint(const Attribute& vector) { return setVectorHandles(m_startHandles, m_startPoint, vector); }
    Status setStartPoint(const Attribute& x, const Attribute& y, const Attribute& z)
    {
        return setVectorHandles(m_startHandles, m_startPoint, x, y, z);
    }
    Status setStartPoint(const Vector3& point);
    const Vector3& getStartPoint() const { return m_startPoint; }
    Vector3 getWorldStartPoint() const { return m_startFrame.transformVector(m_startPoint); }
    Status setStartFrame(const Attribute& frame);
    Status setStartFrame(const Matrix& frame);
    const Matrix& getStartFrame() const { return m_startFrame; }
    Attribute getStartFrameAttribute() const { return m_startFrameHandle; }
    Status setDirection(const Attribute& vector) { return setVectorHandles(m_directionHandles, m_direction, vector); }
    Status setDirection(const Attribute& x, const Attribute& y, const Attribute& z)
    {
        return setVectorHandles(m_directionHandles, m_direction, x, y, z);
    }
    Status setDirection(const Vector3& direction);
    const Vector3& getDirection() const { return m_direction; }
    Vector3 getWorldDirection() const { return m_startFrame.rotateVector(m_direction); }
    void setDistance(float distance) { m_distance = distance; }
    Status setDistance(const Attribute& distance);
    Status setDistance(const Attribute& distance, float multiplier);
    float getDistance() const { return m_distance; }
    Status setDistanceOffset(float offset);
    Status setDistanceOffset(const Attribute& offset);
    Status setDistanceMultiplier(float multiplier);
    /// Where the handle sits: start + line direction × shown distance.
    Vector3 getHandlePoint() const;

    Status render(const ManipViewport& viewport, unsigned pass) override;
    Status onPress(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onRelease(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onDrag(const ManipViewport& viewport, const ManipEvent& event) override;
    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    const void* getChangePacket() const override { return &m_packet; }
    void updateFromPacket(const void* packet) override;
    void update() override;
    void clearReferences() override;
    void removeReference(Node* node) override;

private:
    Vector3 startInWorld() const;
    /// The pointer's parameter along the drag line, in the start frame's units.
    bool pointerParameter(const ManipViewport& viewport, const ManipEvent& event, float& parameter) const;
    /// Writes the shown distance to the attribute and reads it back.
    void writeDistance();

    Attribute m_startHandles[3];
    Attribute m_startFrameHandle;
    Attribute m_directionHandles[3];
    Attribute m_distanceAttribute;
    Attribute m_offsetAttribute;
    Vector3 m_startPoint;
    Vector3 m_direction{1, 0, 0};
    Matrix m_startFrame;
    Plane m_dragPlane;
    Ray m_dragLine;
    float m_distance = 0.0f;
    float m_offset = 0.0f;
    float m_grabOffset = 0.0f;
    float m_multiplier = 1.0f;
    bool m_dragging = false;
    float m_packet = 0.0f;
};

} // namespace kvx::manips
