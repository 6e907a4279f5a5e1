#pragma once

// The positions or scale vectors a translate or scale manipulator drives: one entry per
// driven value (a vector attribute, three floats, a constant, or a placement known only by
// its matrices), with the frames that carry it into world space. The owner re-reads the
// start values at press and hands over the whole offset since the press at every drag step.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/Containers.h"
#include "kvx2/src/SelectionFilter.h"
#include "kvx2/src/manips/ManipViewport.h"

#include <vector>

namespace kvx {

class Node;
class ShapeNode;
class sgShapeNode;
class sgTransformNode;

namespace manips {

class KVX2_API Vector3Reference
{
public:
    /// 0 free; 1, 2, 3 grid in the world plane x, y or z = 0; 4 joints; 5 surfaces.
    using SnapMode = int;
    enum : int { kSnapFree = 0, kSnapGridX = 1, kSnapGridY = 2, kSnapGridZ = 3, kSnapJoints = 4, kSnapSurfaces = 5 };

    Vector3Reference();
    Vector3Reference(const Vector3Reference& other);
    Vector3Reference& operator=(const Vector3Reference& other);
    ~Vector3Reference();

    // Connection: each appends one entry, or refuses with kFail and changes nothing.
    Status connect(const Vector3& constant);
    Status connect(Attribute vector);
    Status connectFrame(Attribute world, Attribute local);
    Status connectFrame(Attribute translation, Attribute frame, Attribute world, Attribute local, Attribute offset,
                        Attribute preRotation, Attribute rotation);
    Status connectFrame(Attribute translation, Attribute frame, Attribute world, Attribute local, Attribute offset,
                        Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ, Attribute rotationX,
                        Attribute rotationY, Attribute rotationZ);
    Status connect(Attribute x, Attribute y, Attribute z);
    Status connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                        Attribute offset, Attribute preRotation, Attribute rotation);
    Status connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                        Attribute offset, Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ,
                        Attribute rotationX, Attribute rotationY, Attribute rotationZ);

    Status disconnect(const ConstAttribute& attribute);
    Status disconnect(const Node* node);
    Status disconnectAll();
    bool isConnected(const sgTransformNode* node) const;

    std::size_t getNumAttributes() const { return m_entries.size(); }
    unsigned getAttributeType(std::size_t index) const { return m_entries[index].type; }
    Attribute getAttribute(std::size_t index) const { return m_entries[index].x; }
    Attribute getAttributeX(std::size_t index) const { return m_entries[index].x; }
    Attribute getAttributeY(std::size_t index) const { return m_entries[index].y; }
    Attribute getAttributeZ(std::size_t index) const { return m_entries[index].z; }
    Attribute getAttributeFrame(std::size_t index) const { return m_entries[index].frame; }
    Attribute getAttributeWorld(std::size_t index) const { return m_entries[index].world; }
    Attribute getAttributeLocal(std::size_t index) const { return m_entries[index].local; }
    Attribute getAttributeOffset(std::size_t index) const { return m_entries[index].offset; }
    Attribute getAttributeRotationX(std::size_t index) const { return m_entries[index].rotationX; }
    Attribute getAttributeRotationY(std::size_t index) const { return m_entries[index].rotationY; }
    Attribute getAttributeRotationZ(std::size_t index) const { return m_entries[index].rotationZ; }
    Attribute getAttributePreRotateX(std::size_t index) const { return m_entries[index].preRotationX; }
    Attribute getAttributePreRotateY(std::size_t index) const { return m_entries[index].preRotationY; }
    Attribute getAttributePreRotateZ(std::size_t index) const { return m_entries[index].preRotationZ; }
    /// The entry's start value (the constant of a constant entry).
    const Vector3& getValue(std::size_t index) const { return m_entries[index].value; }

    void setFrame(Attribute frame);
    void setFrame(const Matrix& frame);

    void setSnapMode(SnapMode mode) { m_snapMode = mode; }
    SnapMode getSnapMode() const { return m_snapMode; }
    void setSnapThreshold(float threshold) { m_snapThreshold = threshold; }
    float getSnapThreshold() const { return m_snapThreshold; }
    void setSnapOrientation(bool on) { m_snapOrientation = on; }
    bool getSnapOrientation() const { return m_snapOrientation; }
    void setDiscreteSize(float size) { m_discreteSize = size; }
    float getDiscreteSize() const { return m_discreteSize; }
    void setEnableDiscreteIcrement(bool on) { m_discrete = on; }
    bool getEnableDiscreteIcrement() const { return m_discrete; }
    void intersectWithSnapFilter(const SelectionFilter& filter) { m_snapFilter.intersect(filter); }
    const SelectionFilter& getSnapFilter() const { return m_snapFilter; }

    /// Re-reads every entry's start value from its attributes.
    void update();
    void setLocalValue(const Vector3& value);
    void setLocalValue(float x, float y, float z) { setLocalValue(Vector3(x, y, z)); }
    void setWorldValue(const Vector3& value);
    void setWorldValue(float x, float y, float z) { setWorldValue(Vector3(x, y, z)); }
    void setObjectValue(const Vector3& value);
    void setObjectValue(float x, float y, float z) { setObjectValue(Vector3(x, y, z)); }
    /// The mean of the entries' world values; zero for an empty reference.
    Vector3 getAverageValue() const;
    /// Every start value multiplied component by component and written.
    void applyScaling(const Vector3& scale);
    void applyWorldOffset(const ManipViewport& viewport, const ManipEvent& event, const Vector3& offset, bool screenSpace);
    void applyLocalOffset(const ManipViewport& viewport, const Vector3& offset);
    void applyObjectOffset(const ManipViewport& viewport, const Vector3& offset);

    // Snapped state.
    bool getSnapped(std::size_t index) const { return index < m_entries.size() && m_entries[index].snapped; }
    /// Where a snapped entry was placed (its world translation); null without entries.
    const Vector3* getSnapHitPoint(std::size_t index) const;
    const Vector3* getSnapSurfaceNormal(std::size_t index) const;
    void clearSnapping();

private:
    struct Entry
    {
        bool snapped = false;
        Vector3 snapNormal;
        sgShapeNode* snappedShape = nullptr;
        Vector3 value;
        Matrix connectLocal;
        Attribute x, y, z, frame, offset, preRotationX, preRotationY, preRotationZ, rotationX, rotationY, rotationZ, local, world;
        unsigned type = 0;
        // Where the snap hit point query reads from: the world translation at the last step.
        mutable Vector3 worldTranslation;
    };

    Status append(const Entry& entry);
    void writeValue(Entry& entry, const Vector3& value);
    void applyTranslation(std::size_t index, const Vector3& position);
    void applyRotation(std::size_t index, const Quat& rotation);
    Vector3 computeFreePoint(std::size_t index, const Vector3& offset) const;
    Vector3 freeLocalPoint(std::size_t index, const Vector3& offset) const;

    void applyFreeOffset(const Vector3& offset);
    void applyWorldOffset_snapToGrid(const ManipViewport& viewport, const Vector3& offset);
    void applyWorldOffset_snapToPoints(const ManipViewport& viewport, const ManipEvent& event, const Vector3& offset);
    void applyWorldOffset_snapSurfaces(const ManipViewport& viewport, const ManipEvent& event, const Vector3& offset,
                                       bool screenSpace);
    bool applyWorldOffset_snapSurfaces_findSnapPoint(const ManipViewport& viewport, const ManipEvent& event, std::size_t index,
                                                     const Vector3& offset, const Vector3& freePoint, bool screenSpace,
                                                     const SelectionFilter& filter, Vector3ReferenceSnappedEntry& result);
    bool applyWorldOffset_snapSurfaces_screenSpace(const ManipViewport& viewport, const ManipEvent& event,
                                                   const SelectionFilter& filter, Vector3ReferenceSnappedEntry& result);
    bool applyWorldOffset_snapSurfaces_axisAligned_stickToSurface(std::size_t index, const Vector3& freePoint,
                                                                  Vector3ReferenceSnappedEntry& result);
    bool applyWorldOffset_snapSurfaces_axisAligned_castRay(const ManipViewport& viewport, std::size_t index,
                                                           const Vector3& offset, const SelectionFilter& filter,
                                                           Vector3ReferenceSnappedEntry& result);
    void applySnappedEntry(std::size_t index, const Vector3ReferenceSnappedEntry& result);
    Vector3 convertToTranslation(std::size_t index, const Vector3& world) const;
    Quat convertToRotation(const Vector3ReferenceSnappedEntry& result, const Attribute& frame, const Matrix& local) const;
    void filterAllEntries();
    void applyLocalOffset_gridSnap(const ManipViewport& viewport, const Vector3& offset);
    void applyLocalOffset_snapToPoints(const ManipViewport& viewport, const Vector3& offset);
    void applyLocalOffset_snapToSurfaces(const ManipViewport& viewport, const Vector3& offset);
    void applyObjectOffset_snapToGrid(const ManipViewport& viewport, const Vector3& offset);
    void applyObjectOffset_snapToPoints(const ManipViewport& viewport, const Vector3& offset);
    void applyObjectOffset_snapToSurfaces(const ManipViewport& viewport, const Vector3& offset);
    Vector3 worldPointForLocal(std::size_t index, const Vector3& offset) const;
    Vector3 worldPointForObject(std::size_t index, const Vector3& offset) const;
    void snapToNearestTransform(const ManipViewport& viewport, std::size_t index, const Vector3& worldPoint);

    vector<Entry> m_entries;
    SnapMode m_snapMode = 0;
    SelectionFilter m_snapFilter;
    bool m_discrete = false;
    float m_discreteSize = 1.0f;
    Vector3 m_lastOffset;
    std::vector<ShapeNode*> m_excludedShapes;
    float m_snapThreshold = 0.5f;
    bool m_snapOrientation = false;
    Matrix m_constantFrame;
};

/// The grid crossing of the mode's world plane (1 x, 2 y, 3 z = 0) seen through p from the eye:
/// the two in-plane coordinates rounded half upward, the third exactly 0. p itself when the
/// line from the eye is parallel to the plane.
KVX2_API Vector3 gridPoint(const Vector3& p, const Vector3& eye, int mode);

} // namespace manips
} // namespace kvx
