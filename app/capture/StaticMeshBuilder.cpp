/*
 * Faces gathered one at a time become a triangle mesh for drawing and a half-edge mesh for finding
 * the edges to outline, both taken from the same nv::MeshBuilder. build() turns them into two
 * drawables, a triangle list and a line list, which share one geometry node under a new transform.
 * The builder lives from the first addFace() until build() consumes it, so faces added later start
 * a fresh mesh.
 */
#include "app/capture/StaticMeshBuilder.h"

#include "app/capture/SceneGeometry.h"
#include "app/capture/SceneNodeFlags.h"
#include "platform/meshtools/MeshBuilder.h"

#include <cstdint>
#include <vector>

namespace {

nv::Vector3 toKit(const nvmath::Vec3f& v) { return {v.x, v.y, v.z}; }
nvmath::Vec3f fromKit(const nv::Vector3& v) { return {v.x, v.y, v.z}; }

} // namespace

StaticMeshBuilder::StaticMeshBuilder() = default;
StaticMeshBuilder::~StaticMeshBuilder() = default;

void StaticMeshBuilder::addFace(const nvmath::Vec3f& corner0, const nvmath::Vec3f& corner1,
                                const nvmath::Vec3f& corner2, const nvmath::Vec3f* corner3)
{
    if (!m_builder) {
        m_builder = std::make_unique<nv::MeshBuilder>();
        m_builder->reserve(4096, 4096);
    }
    // The first three corners alone set the normal, so a fourth is expected in their plane.
    // Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1); the opposite winding flips it.
    nvmath::Vec3f n = nvmath::cross(corner1 - corner0, corner2 - corner0);
    const float length = nvmath::length(n);
    // The length is twice the triangle's area, so tiny or sliver faces fall back to +Y instead of
    // dividing by almost zero: legs of 0.005 give 0.000025.
    n = length <= 1e-4f ? nvmath::Vec3f(0, 1, 0) : n / length;
    const nv::Vector3 normal = toKit(n);
    m_builder->beginPolygon();
    m_builder->addVertex(toKit(corner0), normal);
    m_builder->addVertex(toKit(corner1), normal);
    m_builder->addVertex(toKit(corner2), normal);
    if (corner3 != nullptr)
        m_builder->addVertex(toKit(*corner3), normal);
    m_builder->endPolygon();
    m_hasFaces = true;
}

nvsg::TransformSharedPtr StaticMeshBuilder::build(const nvsg::TransformSharedPtr& worldTransform)
{
    if (!m_hasFaces || !m_builder)
        return nullptr;
    m_builder->done();
    const std::unique_ptr<nv::TriMesh> triangles = m_builder->buildTriMesh();
    const std::unique_ptr<nv::HalfEdge::Mesh> edges = m_builder->buildHalfEdgeMesh();
    // Dropped before the null check below, so the faces are used up even when one of the meshes
    // could not be built.
    m_builder.reset();
    m_hasFaces = false;
    if (!triangles || !edges)
        return nullptr;

    // Outline along every crease and free edge, lifted off the surface so it is not hidden
    // by the faces it borders.
    std::vector<nvmath::Vec3f> points;
    for (unsigned i = 0; i < edges->edgeCount(); ++i) {
        const nv::HalfEdge::Edge& edge = edges->edgeAt(i);
        // Without a first face there is no normal to lift the line along.
        if (edge.face0 == nv::HalfEdge::NoFace)
            continue;
        nvmath::Vec3f n = fromKit(edges->faceAt(unsigned(edge.face0)).normal);
        if (edge.face1 != nv::HalfEdge::NoFace) {
            const nvmath::Vec3f other = fromKit(edges->faceAt(unsigned(edge.face1)).normal);
            // For unit normals the limit of 0.5 is a bend of 60 degrees: two coplanar triangles
            // give 1 and are skipped, a box's right-angled edge gives 0 and is drawn.
            if (nvmath::dot(n, other) >= kCreaseDot)
                continue;
            const nvmath::Vec3f sum = n + other;
            const float length = nvmath::length(sum);
            // The normalised sum points midway between the two faces: (0,1,0) and (1,0,0) give
            // about (0.707, 0.707, 0), which lifts the line by roughly 0.0035 on both axes.
            // Opposite normals cancel out, and such an edge stays where it is.
            n = length <= 1e-4f ? nvmath::Vec3f(0, 0, 0) : sum / length;
        }
        // Edges do not share points, even where they meet, because each has its own lift
        // direction.
        points.push_back(fromKit(edges->vertexAt(edge.vertex0).position) + kOutlineOffset * n);
        points.push_back(fromKit(edges->vertexAt(edge.vertex1).position) + kOutlineOffset * n);
    }
    // One black entry per point, so that the colour array matches the vertex array in length.
    const std::vector<nvmath::Vec3f> colours(points.size(), nvmath::Vec3f(0, 0, 0));

    std::vector<nvmath::Vec3f> positions, normals;
    positions.reserve(triangles->vertices.size());
    normals.reserve(triangles->vertices.size());
    for (const nv::TriMesh::Vertex& vertex : triangles->vertices) {
        positions.push_back(fromKit(vertex.position));
        normals.push_back(fromKit(vertex.normal));
    }

    nvsg::VertexAttributeSetSharedPtr meshVertices = nvsg::VertexAttributeSet::create();
    nvsg::IndexSetSharedPtr meshIndices = nvsg::IndexSet::create();
    nvsg::PrimitiveSharedPtr mesh = nvsg::Primitive::create();
    {
        nvutil::WriteLock<nvsg::VertexAttributeSet> lock(*meshVertices);
        meshVertices->setVertices(positions.data(), unsigned(positions.size()));
        meshVertices->setNormals(normals.data(), unsigned(normals.size()));
    }
    {
        nvutil::WriteLock<nvsg::IndexSet> lock(*meshIndices);
        meshIndices->setData(triangles->indices.data(), unsigned(triangles->indices.size()));
    }
    {
        nvutil::WriteLock<nvsg::Primitive> lock(*mesh);
        mesh->setPrimitiveType(nvsg::PRIMITIVE_TRIANGLES);
        mesh->setVertexAttributeSet(meshVertices);
        mesh->setIndexSet(meshIndices);
    }

    nvsg::VertexAttributeSetSharedPtr lineVertices = nvsg::VertexAttributeSet::create();
    nvsg::IndexSetSharedPtr lineIndices = nvsg::IndexSet::create();
    nvsg::PrimitiveSharedPtr outline = nvsg::Primitive::create();
    {
        nvutil::WriteLock<nvsg::VertexAttributeSet> lock(*lineVertices);
        lineVertices->setVertices(points.data(), unsigned(points.size()));
        lineVertices->setColors(colours.data(), unsigned(colours.size()));
    }
    {
        std::vector<std::uint32_t> order(points.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = std::uint32_t(i);
        nvutil::WriteLock<nvsg::IndexSet> lock(*lineIndices);
        lineIndices->setData(order.data(), unsigned(order.size()));
    }
    {
        nvutil::WriteLock<nvsg::Primitive> lock(*outline);
        outline->setPrimitiveType(nvsg::PRIMITIVE_LINES);
        outline->setVertexAttributeSet(lineVertices);
        outline->setIndexSet(lineIndices);
    }

    const nvsg::StateSetSharedPtr material =
        createMaterialStateSet({0, 0.01f, 0}, {0.95f, 1, 0.95f}, {0.1f, 0.15f, 0.1f}, 20, {0, 0, 0}, 1, 0.1f, 1);
    nvsg::GeoNodeSharedPtr node = createGeoNode(mesh, material);
    nvsg::TransformSharedPtr transform = nvsg::Transform::create();
    if (!node)
        return nullptr;
    {
        nvutil::WriteLock<nvsg::GeoNode> lock(*node);
        node->addDrawable(material, outline);
        // Replaces the whole mask, so the node starts visible with its outline bit clear.
        node->setTraversalMask(kNodeVisibleBit);
    }
    {
        nvutil::WriteLock<nvsg::Transform> lock(*transform);
        transform->addChild(node);
    }
    // A null parent is accepted; the caller then receives the transform unattached.
    if (worldTransform) {
        nvutil::WriteLock<nvsg::Transform> lock(*worldTransform);
        worldTransform->addChild(transform);
    }
    return transform;
}
