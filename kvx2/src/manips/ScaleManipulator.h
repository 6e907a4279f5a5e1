/*
 * Declares a triad handle that turns presses and drags into scale values. The connect and
 * connectFrame calls hand attributes to one owned Vector3Reference, and the index getters,
 * isConnected and disconnectAll work on that same object, so they share one list of connections.
 * The gesture is split over selectManip, onPress, onDrag and onRelease, so what must outlast a
 * single call, such as the press distances and the modifier flag, is held in members.
 */
#pragma once

// Scales one or more scale vectors: an axis scales along that axis, an axis picked with the
// modifier scales the two other axes together, and the centre box scales uniformly or in the
// plane of the centre mode. Each drag step multiplies the start values by the drag's factor.

#include "kvx2/src/manips/TriadManipulator.h"
#include "kvx2/src/manips/Vector3Reference.h"

namespace kvx {

// The header only handles pointers to this node, so a forward declaration is enough; code that
// uses its members must include the full definition.
class sgTransformNode;

namespace manips {

class KVX2_API ScaleManipulator : public TriadManipulator
{
public:
    ScaleManipulator();
    ScaleManipulator(const ScaleManipulator& other);
    ScaleManipulator& operator=(const ScaleManipulator& other);
    ~ScaleManipulator() override;

    ManipulatorType getType() const override { return kScaleManipulatorType; }

    Status connect(Attribute vector);
    Status connect(Attribute x, Attribute y, Attribute z);
    // The four connectFrame overloads take nothing but Attributes, so the argument count alone
    // picks one: 7 or 9 for whole rotations with a vector or split x, y, z, and 11 or 13 for split
    // rotations. Arguments in the wrong order still compile.
    Status connectFrame(Attribute value, Attribute frame, Attribute world, Attribute local, Attribute offset, Attribute preRotation,
                        Attribute rotation);
    Status connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local, Attribute offset,
                        Attribute preRotation, Attribute rotation);
    Status connectFrame(Attribute value, Attribute frame, Attribute world, Attribute local, Attribute offset,
                        Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ, Attribute rotationX,
                        Attribute rotationY, Attribute rotationZ);
    Status connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local, Attribute offset,
                        Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ, Attribute rotationX,
                        Attribute rotationY, Attribute rotationZ);
    Status connect(sgTransformNode* node);
    Status disconnect(const ConstAttribute& attribute);
    Status disconnect(sgTransformNode* node);
    // Forwards without a null test, as do the getters below, so m_reference has to point to a live
    // object for the manipulator's whole life.
    Status disconnectAll() { return m_reference->disconnectAll(); }
    bool isConnected(const sgTransformNode* node) const { return m_reference->isConnected(node); }

    std::size_t getNumAttributes() const { return m_reference->getNumAttributes(); }
    unsigned getAttributeType(std::size_t index) const { return m_reference->getAttributeType(index); }
    // Gives the same attribute as getAttributeX; for a split x, y, z connection the other two
    // parts have to be asked for separately.
    Attribute getAttribute(std::size_t index) const { return m_reference->getAttributeX(index); }
    Attribute getAttributeX(std::size_t index) const { return m_reference->getAttributeX(index); }
    Attribute getAttributeY(std::size_t index) const { return m_reference->getAttributeY(index); }
    Attribute getAttributeZ(std::size_t index) const { return m_reference->getAttributeZ(index); }
    Attribute getAttributeFrame(std::size_t index) const { return m_reference->getAttributeFrame(index); }
    Attribute getAttributeWorld(std::size_t index) const { return m_reference->getAttributeWorld(index); }
    Attribute getAttributeOffset(std::size_t index) const { return m_reference->getAttributeOffset(index); }
    const Vector3& getScaleVector() const { return m_scaleVector; }
    float getUnitLength() const { return m_unitLength; }

    Status render(const ManipViewport& viewport, unsigned pass) override;
    Status onPress(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onRelease(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onDrag(const ManipViewport& viewport, const ManipEvent& event) override;
    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    void selectManip(const ManipViewport& viewport, unsigned component, bool modifier) override;
    void update() override;
    void clearReferences() override;
    void removeReference(Node* node) override;

protected:
    void setupSelect(const Matrix& camera, const Matrix& location, TriadComponent component, bool modifier) override;
    void resetManipState();

private:
    Status connected(Status status);
    Ray dragRay(const ManipViewport& viewport, const ManipEvent& event) const;

    // Has no initialiser here, so the constructors must set it. Copying the bare pointer would
    // leave two manipulators holding one reference.
    Vector3Reference* m_reference;
    float m_firstPress = 0.0f;
    float m_secondPress = 0.0f;
    bool m_pressResolved = false;
    bool m_modifier = false;
    // Starts at the factor that changes nothing: (2, 3, 4) multiplied by (1, 1, 1) stays (2, 3,
    // 4).
    Vector3 m_scaleVector{1, 1, 1};
    float m_unitLength = 1.0f;
    int m_widgetState = 1;
};

} // namespace manips
} // namespace kvx
