#pragma once

// Moving and temporary collision objects of the runtime. During the scan every shape key's
// geometry is recorded once (simple shapes, or a mesh from the non-static Poly packets that
// follow a MeshRef shape); each decoded frame then activates the objects its packets list.
// The objects hang as transforms under the session's dynamic-object switch. UI thread only.

#include "app/capture/PacketRecords.h"
#include "kvtl/hashmap_dense_dynamic.h"
#include "kvtl/pod_vector.h"
#include "platform/scenix/Nodes.h"

#include <cstdint>

namespace qStore {
struct Value;
}

/// The drawable of one shape key and the icon its objects show.
struct ShapeGeometry
{
    std::int32_t imageIndex;
    nvsg::PrimitiveSharedPtr primitive;
};

/// The triangles of one MeshRef shape key in the manager's mesh vertex list.
struct MeshRange
{
    std::uint32_t firstVertex;
    std::uint32_t triangleCount;
};

struct DynamicObject
{
    /// The object's shown identity, mixed from its level index and shape key.
    static std::uint32_t uid(std::uint32_t levelIndex, std::uint32_t shapeKey);

    /// Bit 30 of the transform's traversal mask.
    bool isOutlined() const;
    /// Sets or clears bit 0 of the transform's traversal mask.
    void setVisible(bool on);

    std::uint32_t levelIndex = 0;
    std::uint32_t shapeKey = 0;
    /// The mesh hash for a MeshRef mesh, else the shape key.
    std::uint32_t shapeIdentity = 0;
    /// Position among the parent switch's children.
    std::uint32_t childIndex = 0;
    std::int32_t imageIndex = 0;
    std::int32_t agent = 0;
    std::int32_t shapeClass = 0;
    /// The frame that last activated the object.
    std::int32_t lastFrame = -1;
    bool isMesh = false;
    /// Hash of the object's path in the "DynamicObjects" branch.
    std::uint64_t pathHash = 0;
    /// The object's matrix in the "Frame" root of the frame that last activated it.
    qStore::Value* frameEntry = nullptr;
    nvsg::GeoNodeSharedPtr geometry;
    nvsg::TransformSharedPtr transform;

    // Which tree and which of its generations frameEntry belongs to: a cleared root reuses
    // its storage, so the pointer alone cannot tell a stale entry.
    const void* frameEntryRoot = nullptr;
    std::int32_t frameEntryGeneration = 0;
};

class DynamicObjectManager
{
public:
    static constexpr std::int32_t kImageSphere = 161;
    static constexpr std::int32_t kImageBox = 55;
    static constexpr std::int32_t kImageCapsule = 42;
    static constexpr std::int32_t kImageCylinder = 56;
    static constexpr std::int32_t kImageMesh = 163;
    static constexpr std::int32_t kImageFrameBranch = 33;

    /// Holds a reference to parent, the switch the objects hang under.
    explicit DynamicObjectManager(const nvsg::SwitchSharedPtr& parent);
    ~DynamicObjectManager();
    DynamicObjectManager(const DynamicObjectManager&) = delete;
    DynamicObjectManager& operator=(const DynamicObjectManager&) = delete;

    /// Forgets every shape, mesh and object and takes their nodes off the parent switch.
    /// The caller empties the active list.
    void clear();

    /// Scan: records the geometry of the record's shape key once. False (logged) for a
    /// shape type without geometry of its own.
    bool registerShape(const DynamicCollisionShapePacket& record);
    /// Scan: appends a non-static polygon to the mesh of the last MeshRef shape. Ignored
    /// when no mesh is open.
    void addMeshPolygon(const PolyPacket& record);
    /// End of the scan: turns the collected meshes into shapes.
    void finishMeshes();

    /// Shows the record's object in the frame being decoded, creating it on first use.
    /// False (logged) when its shape was never built or it was activated in this frame.
    bool activateObject(std::int32_t frame, const DynamicCollisionShapePacket& record);

    /// The object whose transform is node, or null.
    DynamicObject* findByNode(nvsg::NodeSharedPtr node) const;
    /// The object of that level index and shape key, or null.
    DynamicObject* findObject(std::uint32_t levelIndex, std::uint32_t shapeKey) const;
    const ShapeGeometry* findShape(std::uint32_t shapeKey) const;
    const MeshRange* findMeshRange(std::uint32_t shapeKey) const;
    /// The mesh hash of a finished MeshRef shape key.
    bool findMeshHash(std::uint32_t shapeKey, std::uint32_t& hash) const;

    std::uint32_t objectCount() const { return m_objects.size(); }
    std::uint32_t shapeCount() const { return m_shapes.size(); }
    const nvsg::SwitchSharedPtr& getParent() const { return m_parent; }
    /// Material 1 to 4.
    const nvsg::StateSetSharedPtr& getMaterial(int number) const { return m_materials[number - 1]; }
    /// The material number of an object class.
    static int materialForClass(std::int32_t shapeClass);

    const kvtl::pod_vector<nvmath::Vec3f>& meshVertices() const { return m_meshVertices; }
    const kvtl::pod_vector<nvmath::Vec3f>& meshNormals() const { return m_meshNormals; }

    /// The objects activated in the frame being decoded, in activation order.
    kvtl::pod_vector<DynamicObject*> active;

private:
    void freeAll();

    kvtl::hashmap_dense_dynamic<std::uint32_t, MeshRange*> m_meshRanges;
    MeshRange* m_openRange = nullptr;
    kvtl::hashmap_dense_dynamic<std::uint32_t, ShapeGeometry*> m_shapes;
    kvtl::hashmap_dense_dynamic<std::uint32_t, std::uint32_t> m_meshHashes;
    // Keyed by level index and shape key together, so two objects whose uids happen to
    // collide are still told apart.
    kvtl::hashmap_dense_dynamic<std::uint64_t, DynamicObject*> m_objects;
    kvtl::hashmap_dense_dynamic<const nvsg::Node*, DynamicObject*> m_nodes;
    nvsg::SwitchSharedPtr m_parent;
    nvsg::StateSetSharedPtr m_materials[4];
    kvtl::pod_vector<nvmath::Vec3f> m_meshVertices;
    kvtl::pod_vector<nvmath::Vec3f> m_meshNormals;
};
