#pragma once

// Point geometry and triangle meshes. A geometry holds a vertex buffer of typed streams; a
// mesh unpacks separately indexed positions, normals and colours into one vertex per corner
// combination on every compute.

#include "kvx2/src/nodes/MeshUnpacking.h"
#include "kvx2/src/nodes/ShapeNodes.h"

namespace kvx {

class SelectionRequest;

namespace gl {
class Technique;
}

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
    /// Where a frustum finds the mesh's vertices or edges.
    enum IntersectResult : int { kInsideResult = 0, kOutsideResult = 1, kIntersectingResult = 2 };
    class mesh_render_technique_gl1;
    class mesh_render_technique_gl2;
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

    // ---- drawing

    /// Makes the technique for the device's OpenGL level (once).
    Status initBuffers(gl::Device* device) override;
    /// kFail without a technique.
    Status destroyBuffers(gl::Device* device) override;
    Status updateBuffers(gl::Device* device) override;
    /// Queues the mesh in render pass 0x1000 (style 3 draws the instance's box instead);
    /// an intermediate mesh draws nothing.
    Status render(sgTransformNode* transform, sgShapeNode* instance, Viewport* viewport, int status, int style) override;
    gl::Technique* getTechnique() const { return m_technique; }
    /// Vertices, edges or faces in the transform's world space, the selected ones highlighted.
    virtual void renderComponents(Viewport* viewport, unsigned type, const UIntArray& selected, sgTransformNode* transform);

    // ---- picking (rays and frustums in the mesh's local space)

    /// The nearest triangle hit in front of the ray's origin. Mode exactly 2 tests the edges
    /// within the tolerance instead; mode bit 0x10 keeps front faces only, 0x20 back faces.
    bool forwardIntersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode,
                           float tolerance) override;
    bool intersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode, float tolerance) override
    {
        return forwardIntersects(ray, distance, normal, instance, mode, tolerance);
    }
    /// Mode 0, tolerance 0.01.
    bool forwardIntersects(const Ray& ray, sgShapeNode* instance);
    bool forwardIntersects(const Ray& ray, Vector3& point, Vector3& normal, sgShapeNode* instance);
    /// Every triangle the ray passes through, appended to the lists (which are not emptied);
    /// true when the face list is not empty afterwards.
    bool intersectFaces(const Ray& ray, UIntArray& faces, sgShapeNode* instance);
    bool intersectFaces(const Ray& ray, UIntArray& faces, FloatArray& distances, sgShapeNode* instance);
    bool intersectFaces(const Ray& ray, UIntArray& faces, FloatArray& distances, Vector3Array& normals, sgShapeNode* instance);
    bool intersectFaces(const Ray& ray, UIntArray& faces, Vector3Array& points, sgShapeNode* instance);
    bool intersectFaces(const Ray& ray, UIntArray& faces, Vector3Array& points, Vector3Array& normals, sgShapeNode* instance);
    /// Whether any of the mesh lies in the frustum (mode bits as for rays, 0x2 edges only).
    bool intersects(const Frustum& frustum, sgShapeNode* instance, unsigned mode) override;
    /// The vertices in the frustum: inside (all of them; the list is left empty), outside, or
    /// intersecting with the list of those inside.
    IntersectResult intersectVertices(const Frustum& frustum, UIntArray& out, sgShapeNode* instance);
    /// The edges (3t + j) that have an end inside or cross the frustum, appended to out.
    IntersectResult intersectEdges(const Frustum& frustum, UIntArray& out, sgShapeNode* instance);
    /// The triangles a camera's selection frustum takes: those with a corner inside, and
    /// those whose corners, seen from the camera (row 3 of `camera`) on the frustum's near
    /// plane, cover part of the width x height rectangle centred on `point` (the near plane's
    /// centre). The face ids are appended to `faces`.
    IntersectResult intersects(const Frustum& frustum, const Matrix& camera, const Vector3& point, float nearPlane, float farPlane,
                               float width, float height, UIntArray& faces, sgShapeNode* instance);
    /// Adds the request's vertices, edges or faces (by its filter's component types) to its list.
    void selectComponents(SelectionRequest& request, sgTransformNode* transform) override;
    void selectComponents(SelectionRequest& request, sgTransformNode* transform, sgShapeNode* instance);
    using GeometryNode::selectComponents;

protected:
    MeshNode() = default;
    ~MeshNode() override;

private:
    static bool computeMesh(const Node& node, void** elements);
    bool intersectFaces(const Ray& ray, UIntArray* faces, FloatArray* distances, Vector3Array* normals, sgShapeNode* instance);

protected:
    /// The triangle stage of the camera form of intersects.
    IntersectResult _intersects(const Frustum& frustum, const Matrix& camera, const Vector3& point, float nearPlane, float farPlane,
                                float width, float height, UIntArray& faces);

private:

    gl::Technique* m_technique = nullptr;

    MeshUnpacking m_unpacked;
    Status m_unpackStatus;
};

} // namespace kvx
