#pragma once

// Half-edge mesh: every polygon is a loop of half-edges; two half-edges over the same pair of
// vertices in opposite faces are each other's pair. An edge with one face (a boundary), or
// with more than two (non-manifold), has no pair: its users treat it as a free edge.

#include "platform/meshtools/MeshToolsExport.h"

#include <cmath>
#include <vector>

namespace nv {

struct Vector3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

inline bool operator==(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

class MeshBuilder;

namespace HalfEdge {

constexpr int NoFace = -1;

struct Vertex
{
    Vector3 position;
};

struct Face
{
    /// Unit normal of the polygon (zero for a degenerate one).
    Vector3 normal;
    /// First half-edge of its loop.
    unsigned edge = 0;
    unsigned edgeCount = 0;
};

struct HalfEdgeRecord
{
    unsigned from = 0;
    unsigned to = 0;
    int face = NoFace;
    /// Opposite half-edge, or -1 on a free edge.
    int pair = -1;
    /// Next half-edge of the same face.
    unsigned next = 0;
};

/// One undirected edge: its two end vertices and its faces (face1 is NoFace on a boundary
/// and on a non-manifold edge, whose other faces are left out).
struct Edge
{
    unsigned vertex0 = 0;
    unsigned vertex1 = 0;
    int face0 = NoFace;
    int face1 = NoFace;
};

class MESHTOOLS_API Mesh
{
public:
    unsigned vertexCount() const { return unsigned(m_vertices.size()); }
    unsigned faceCount() const { return unsigned(m_faces.size()); }
    unsigned halfEdgeCount() const { return unsigned(m_halfEdges.size()); }
    unsigned edgeCount() const { return unsigned(m_edges.size()); }
    const Vertex& vertexAt(unsigned i) const { return m_vertices[i]; }
    const Face& faceAt(unsigned i) const { return m_faces[i]; }
    const HalfEdgeRecord& halfEdgeAt(unsigned i) const { return m_halfEdges[i]; }
    const Edge& edgeAt(unsigned i) const { return m_edges[i]; }

private:
    friend class nv::MeshBuilder;

    std::vector<Vertex> m_vertices;
    std::vector<Face> m_faces;
    std::vector<HalfEdgeRecord> m_halfEdges;
    std::vector<Edge> m_edges;
};

} // namespace HalfEdge
} // namespace nv
