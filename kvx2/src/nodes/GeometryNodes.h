#pragma once

// Point geometry and triangle meshes. A geometry holds a vertex buffer of typed streams; a
// mesh unpacks separately indexed positions, normals and colours into one vertex per corner
// combination on every compute.

#include "kvx2/src/nodes/MeshUnpacking.h"
#include "kvx2/src/nodes/ShapeNodes.h"

namespace kvx {

class SelectionRequest;

class KVX2_API GeometryNode : public ShapeNode
{
public:
    static constexpr unsigned kClassTypeId = 2006;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"GeometryNode"; }
    enum : std::size_t { kPoints = 7, kPointTweaks, kIsIntermediateObject, kOutputGeometry };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    const VertexBuffer& getPoints() const { return getAttribute(kPoints).asVertexBuffer(); }
    bool setPoints(const VertexBuffer& points) { return getAttribute(kPoints).setVertexBuffer(points); }
    const VertexBuffer& getPointTweaks() const { return getAttribute(kPointTweaks).asVertexBuffer(); }
    bool setPointTweaks(const VertexBuffer& tweaks) { return getAttribute(kPointTweaks).setVertexBuffer(tweaks); }
    bool getIsIntermediateObject() const { return getAttribute(kIsIntermediateObject).asBool(); }
    bool setIsIntermediateObject(bool on) { return getAttribute(kIsIntermediateObject).setBool(on); }
    const VertexBuffer& getOutputGeometry() const { return getAttribute(kOutputGeometry).asVertexBuffer(); }

    /// Vertices only.
    bool supportsComponentType(unsigned type) const override { return type == 0; }
    Status calculateLocalBoundingBox(sgTransformNode* transform, sgShapeNode* instance, BoundingBox& box) override;
    /// Adds the vertices in the request's frustum, or the one nearest the ray's origin, to
    /// its selection list.
    virtual void selectComponents(SelectionRequest& request, sgTransformNode* transform);
    using ShapeNode::selectComponents;

protected:
    GeometryNode() = default;
    /// OutputGeometry becomes a shallow copy of Points.
    static bool geometryCompute(void** elements, std::size_t pointsIndex, std::size_t outputIndex);
    static bool computeGeometry(const Node& node, void** elements);
};

class KVX2_API MeshNode : public GeometryNode
{
public:
    static constexpr unsigned kClassTypeId = 2013;
    static unsigned ClassTypeId() { return kClassTypeId; }
    static const wchar_t* TypeName() { return L"MeshNode"; }
    enum ComponentType : unsigned { kVertices = 0, kEdges = 1, kFaces = 2 };
    static Node* create();
    static Status Register(Module& module);
    static Status Unregister(Module& module);
    static Status registerAttributes(NodeTemplate& nodeTemplate);
    static Status registerComputeSets(NodeTemplate& nodeTemplate);

    bool supportsComponentType(unsigned type) const override { return type <= kFaces; }

    const Vector3Array* getVertices() const { return getPoints().get<Vector3Array>(kPositions); }
    const Vector3Array* getNormals() const { return getPoints().get<Vector3Array>(kNormals); }
    const Vector3Array* getTangents() const { return getPoints().get<Vector3Array>(kTangents); }
    const Vector3Array* getBiTangents() const { return getPoints().get<Vector3Array>(kBiTangents); }
    const ColourArray* getColours() const { return getPoints().get<ColourArray>(kColours); }
    const IntArray* getIndices() const { return getPoints().get<IntArray>(kPositionIndices); }
    /// The normal indices, or the position indices without them.
    const IntArray* getNormalIndices() const;
    /// Sets 0 to 3; null for any other.
    const Vector2Array* getTextureCoordinates(unsigned set) const;

    /// The unpacked arrays of the last successful compute.
    const MeshUnpacking& unpacked() const;
    /// kSuccess, or kFail_nodeDataCorrupt when the last compute refused the mesh's data.
    Status getUnpackStatus() const;

protected:
    MeshNode() = default;

private:
    static bool computeMesh(const Node& node, void** elements);

    MeshUnpacking m_unpacked;
    Status m_unpackStatus;
};

} // namespace kvx
