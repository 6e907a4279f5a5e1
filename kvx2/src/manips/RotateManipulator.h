#pragma once

// Turns one or more rotations by dragging rings: rings about X, Y and Z and, outside gimbal
// mode, a view ring facing the camera. A ring is grabbed where the pointer ray passes closest
// to it, and the drag turns the rotations by the angle swept around the ring since the press.

#include "kvx2/src/manips/RotationReference.h"
#include "kvx2/src/manips/TriadManipulator.h"

namespace kvx {

class sgTransformNode;

namespace manips {

/// One ring of the rotate manipulator.
class KVX2_API RotateCircle
{
public:
    struct Circle
    {
        Vector3 centre;
        Vector3 u{1, 0, 0};
        Vector3 v{0, 1, 0};
        float radius = 1.0f;
    };

    void init(const Vector3& centre, const Vector3& u, const Vector3& v, double radius);
    /// Grabs the ring when the ray passes within a tenth of the radius of it.
    bool hitTest(const Ray& ray, const ConstAttribute& angleSource);
    /// Follows the pointer: the swept angle grows past ±π without jumping.
    void update(const Ray& ray);
    /// The swept sector of a drag.
    void render(ManipCanvas& canvas, float scale) const;

    float getCurrentAngle() const { return m_currentAngle; }
    float getFullAngleOffset() const { return m_turns + m_currentAngle; }
    float getActualAngle() const { return m_startAngle + m_currentAngle + m_turns; }
    void setNewAngle(float angle);
    const Vector3& intersectPoint() const { return m_intersectPoint; }
    const Vector3& getRotationAxis() const { return m_rotationAxis; }
    Circle& circle() { return m_circle; }
    const Circle& circle() const { return m_circle; }
    const Plane& plane() const { return m_plane; }
    float distanceFromRay() const { return m_distanceFromRay; }
    float distanceFromRayOrigin() const { return m_distanceFromRayOrigin; }
    float distanceRatio() const { return m_distanceFromRay / m_distanceFromRayOrigin; }

    /// The point of the circle closest to the ray's line and its distance from it.
    static bool closestPoint(const Circle& circle, const Ray& ray, Vector3& point, float& distance);

private:
    Vector3 m_rotationAxis;
    Vector3 m_intersectPoint;
    Circle m_circle;
    Plane m_plane;
    float m_currentAngle = 0.0f;
    float m_turns = 0.0f;
    float m_startAngle = 0.0f;
    float m_distanceFromRay = 0.0f;
    float m_distanceFromRayOrigin = 0.0f;
};

class KVX2_API RotateManipulator : public TriadManipulator
{
public:
    enum RenderMode : int { kRenderLocal = 0, kRenderWorld = 1, kRenderGimbal = 2 };

    /// What getChangePacket points at.
    struct ChangePacket
    {
        int kind = 0;
        Quat lastDragRotation;
        Quat stepRotation;
    };

    RotateManipulator();
    RotateManipulator(const RotateManipulator& other);
    RotateManipulator& operator=(const RotateManipulator& other);
    ~RotateManipulator() override;

    ManipulatorType getType() const override { return kRotateManipulatorType; }
    RenderMode getRenderMode() const { return m_renderMode; }
    void setRenderMode(RenderMode mode) { m_renderMode = mode; }
    std::size_t getNumAttachedObjects() const { return m_reference->getNumAttributes(); }
    const RotationReference& getReference() const { return *m_reference; }
    const RotateCircle& getRing(unsigned component) const { return m_rings[component < 4 ? component : 3]; }
    const Vector3& getDragAxis() const { return m_dragAxis; }

    Status connect(Attribute rotation, Attribute frame, Attribute translation);
    Status connect(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute translation);
    Status connect(Attribute x, Attribute y, Attribute z, Attribute fourth, Attribute frame, Attribute translation);
    Status connect(sgTransformNode* node);
    Status disconnect(std::size_t index) { return m_reference->disconnect(index); }
    Status disconnect(const Node* node) { return m_reference->disconnect(node); }
    Status disconnectAll();
    bool isConnected(const sgTransformNode* node) const { return m_reference->isConnected(node); }
    Status setValue(const Quat& value) { return m_reference->setValue(value); }
    Status applyOffset(const Quat& offset) { return m_reference->applyOffset(offset); }

    Status render(const ManipViewport& viewport, unsigned pass) override;
    Status onPress(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onRelease(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onDrag(const ManipViewport& viewport, const ManipEvent& event) override;
    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    void selectManip(const ManipViewport& viewport, unsigned component, bool modifier) override;
    const void* getChangePacket() const override { return &m_packet; }
    void update() override;
    void clearReferences() override;
    void removeReference(Node* node) override;

protected:
    void extractWorldGimbalFrame(const Node* node, Matrix& frame) const;
    void resetManipState();

private:
    Status connected(Status status);
    /// The frame the rings are centred and oriented by.
    Matrix ringFrame() const;

    Vector3 m_dragAxis;
    Quat m_dragRotation;
    Vector3 m_grab, m_grabCopy;
    RotateCircle m_rings[4];
    RotationReference* m_reference;
    RotateCircle* m_activeRing = nullptr;
    RenderMode m_renderMode = kRenderLocal;
    ChangePacket m_packet;
};

} // namespace manips
} // namespace kvx
