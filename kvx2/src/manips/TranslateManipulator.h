/*
 * Declares the move handle and the settings that shape its drags. Connections and values live in
 * an owned Vector3Reference to which most calls are passed on, while alignment, snapping and
 * increments are also kept here. Alignment acts at once through update(), whereas the snap mode is
 * only stored and reaches the reference when a handle is selected. The press members link onPress
 * with the onDrag calls that follow it.
 */
#pragma once

// Moves one or more positions: the axes move along one axis, an axis picked with the modifier
// moves in the plane across it, and the centre box moves in the view plane or in the plane of
// the last plane drag. The positions sit in an owned Vector3 reference, which applies the
// offsets with the chosen snapping.

#include "kvx2/src/manips/TriadManipulator.h"
#include "kvx2/src/manips/Vector3Reference.h"

namespace kvx {

class sgTransformNode;

namespace manips {

class KVX2_API TranslateManipulator : public TriadManipulator
{
public:
    // Chooses the rows of the triad: identity, the attribute's frame, or the object's own world
    // matrix. Drags along an axis follow the same rows.
    enum AxisAlignment : int { kWorldAxes = 0, kLocalAxes = 1, kObjectAxes = 2 };
    // These values are not the reference's own modes; selectManip translates them. The two surface
    // modes share one reference mode and differ only in the orientation flag.
    enum SnapMode : int {
        kSnapNone = 0, kSnapGrid = 1, kSnapPoints = 2, kSnapSurfaces = 3, kSnapSurfacesOriented = 4, kSnapKeep = 5
    };

    TranslateManipulator();
    TranslateManipulator(const TranslateManipulator& other);
    TranslateManipulator& operator=(const TranslateManipulator& other);
    ~TranslateManipulator() override;

    ManipulatorType getType() const override { return kTranslateManipulatorType; }

    Status connect(Attribute vector);
    Status connect(const Vector3& constant);
    Status connect(Attribute x, Attribute y, Attribute z);
    // Only the number of Attributes tells the connectFrame overloads apart: 6 or 10 with a whole
    // vector, 8 or 12 with split x, y, z. There is no offset argument as in the scale manipulator.
    Status connectFrame(Attribute translation, Attribute parentWorld, Attribute world, Attribute local, Attribute preRotation,
                        Attribute rotation);
    Status connectFrame(Attribute translation, Attribute parentWorld, Attribute world, Attribute local, Attribute preRotationX,
                        Attribute preRotationY, Attribute preRotationZ, Attribute rotationX, Attribute rotationY,
                        Attribute rotationZ);
    Status connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                        Attribute preRotation, Attribute rotation);
    Status connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                        Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ, Attribute rotationX,
                        Attribute rotationY, Attribute rotationZ);
    Status connect(sgTransformNode* node);
    // Removes one attribute's connection; the triad itself moves only with the next update().
    Status disconnect(const ConstAttribute& attribute) { return m_reference->disconnect(attribute); }
    Status disconnect(sgTransformNode* node);
    Status disconnectAll() { return m_reference->disconnectAll(); }
    bool isConnected(const sgTransformNode* node) const { return m_reference->isConnected(node); }

    void setLocalValue(const Vector3& value);
    void setLocalValue(float x, float y, float z) { m_reference->setLocalValue(x, y, z); }
    void setWorldValue(const Vector3& value) { m_reference->setWorldValue(value); }
    void setWorldValue(float x, float y, float z) { m_reference->setWorldValue(x, y, z); }
    void setObjectValue(const Vector3& value) { m_reference->setObjectValue(value); }
    void setObjectValue(float x, float y, float z) { m_reference->setObjectValue(x, y, z); }
    void setFrame(const Matrix& frame) { m_reference->setFrame(frame); }
    // Follows a matrix attribute, whereas the overload above takes a fixed matrix.
    void setFrame(Attribute frame);

    std::size_t getNumAttributes() const { return m_reference->getNumAttributes(); }
    unsigned getAttributeType(std::size_t index) const { return m_reference->getAttributeType(index); }
    Attribute getAttribute(std::size_t index) const { return m_reference->getAttributeX(index); }
    Attribute getAttributeX(std::size_t index) const { return m_reference->getAttributeX(index); }
    Attribute getAttributeY(std::size_t index) const { return m_reference->getAttributeY(index); }
    Attribute getAttributeZ(std::size_t index) const { return m_reference->getAttributeZ(index); }
    Attribute getAttributeFrame(std::size_t index) const { return m_reference->getAttributeFrame(index); }
    Attribute getAttributeWorld(std::size_t index) const { return m_reference->getAttributeWorld(index); }
    const Vector3Reference& getReference() const { return *m_reference; }

    // Takes effect with the next selectManip, so changing it during a drag leaves that drag as it
    // is.
    void setSnapMode(SnapMode mode) { m_snapMode = mode; }
    /// The reference's snapping mode after the last selection (a reference mode value).
    int getSnapMode() const { return m_reference->getSnapMode(); }
    float getSnapThreshold() const { return m_snapThreshold; }
    // onDrag passes on half of this, so the default of 1 reaches the reference as 0.5.
    void setSnapThreshold(float threshold) { m_snapThreshold = threshold; }
    void intersectWithSnapFilter(const SelectionFilter& filter) { m_reference->intersectWithSnapFilter(filter); }
    void setDiscreteSize(float size);
    float getDiscreteSize() const { return m_discreteSize; }
    void setEnableDiscreteIcrement(bool on);
    bool getEnableDiscreteIcrement() const { return m_discrete; }
    void setAxisAlignment(AxisAlignment alignment);
    AxisAlignment getAxisAlignment() const { return m_alignment; }

    // Offsets are applied only by dragging.
    void applyOffset(const Vector3&) {}
    void applyWorldOffset(const Vector3&) {}
    void applyLocalOffset(const Vector3&) {}
    void applyObjectOffset(const Vector3&) {}

    Status render(const ManipViewport& viewport, unsigned pass) override;
    Status onPress(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onRelease(const ManipViewport& viewport, const ManipEvent& event) override;
    Status onDrag(const ManipViewport& viewport, const ManipEvent& event) override;
    bool hitTest(const ManipViewport& viewport, const Frustum& frustum, const ManipEvent& event, float& depth,
                 unsigned& component) override;
    void selectManip(const ManipViewport& viewport, unsigned component, bool modifier) override;
    void update() override;
    void onSceneChanged(Scene& scene, bool flag) override;
    void clearReferences() override;
    void removeReference(Node* node) override;

protected:
    void setupSelect(const Matrix& camera, const Matrix& location, TriadComponent component, bool modifier) override;
    float calculateScaleRatio(const ManipViewport& viewport) const;
    // Has an effect only before the first connection is made.
    void resetManipState();

private:
    // True for an attribute fed by a connection, which the connect methods then turn down.
    bool refuseDriven(const ConstAttribute& a) const { return a.hasInputConnection(); }

    // Owned, one for each manipulator; the constructors create it and the destructor frees it.
    Vector3Reference* m_reference;
    AxisAlignment m_alignment = kWorldAxes;
    SnapMode m_snapMode = kSnapNone;
    float m_snapThreshold = 1.0f;
    // The start of the gesture, in world units: distances along the drag rays in perspective, or
    // offsets from the viewport centre in an orthographic view. A single-axis press in perspective
    // leaves the second at 0.
    float m_firstPress = 0.0f;
    float m_secondPress = 0.0f;
    // While false, onDrag applies nothing, so the two distances above are not used as a start.
    bool m_pressResolved = false;
    // Copies of what the reference was last given, so the getters need not ask it; the setters
    // write both.
    float m_discreteSize = 1.0f;
    bool m_discrete = false;
    // Carried from one render to the next, since widgetState gets the previous value; a triad that
    // cannot be edited is put back to 1.
    int m_widgetState = 1;
};

} // namespace manips
} // namespace kvx
