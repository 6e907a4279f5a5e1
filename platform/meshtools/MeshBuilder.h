#pragma once

// Collects polygons vertex by vertex and turns them into an indexed triangle mesh and a
// half-edge mesh. Corners at the same position are welded into one vertex of the half-edge
// mesh, so neighbouring polygons share their edges.

#include "platform/meshtools/HalfEdgeMesh.h"

#include <memory>
#include <vector>

namespace nv {

/// Triangles over shared vertices (position and normal); polygons are split as fans.
struct TriMesh
{
    struct Vertex
    {
        Vector3 position;
        Vector3 normal;
    };
    std::vector<Vertex> vertices;
    /// Three per triangle.
    std::vector<unsigned> indices;
};

class MESHTOOLS_API MeshBuilder
{
public:
    void reserve(unsigned vertexCount, unsigned faceCount);
    void beginPolygon();
    void addVertex(const Vector3& position, const Vector3& normal);
    /// Ends the polygon; one of fewer than 3 vertices is dropped.
    void endPolygon();
    /// Welds the corners by position; call after the last polygon, before building.
    void done();

    unsigned polygonCount() const { return unsigned(m_polygonStart.size()); }
    /// Welded positions (after done).
    unsigned vertexCount() const { return unsigned(m_positions.size()); }

    /// The triangle mesh; corners with equal position and normal share a vertex.
    std::unique_ptr<TriMesh> buildTriMesh() const;
    /// The half-edge mesh of the welded polygons; null before done.
    std::unique_ptr<HalfEdge::Mesh> buildHalfEdgeMesh() const;

private:
    struct Corner
    {
        Vector3 position;
        Vector3 normal;
        unsigned weldedVertex;
    };

    std::vector<Corner> m_corners;
    std::vector<unsigned> m_polygonStart;
    unsigned m_openStart = 0;
    bool m_open = false;
    bool m_done = false;
    std::vector<Vector3> m_positions;
};

} // namespace nv
