/*
 * Collects polygon corners in one flat array and builds two meshes from it. beginPolygon,
 * addVertex and endPolygon fill the array and record where each polygon starts; its end is the
 * next start. done then gives each corner the index of its welded position, which
 * buildHalfEdgeMesh needs, while buildTriMesh merges corners by position and normal. A cube of six
 * quads with face normals has 24 corners, giving 8 welded vertices but 24 triangle-mesh vertices.
 */
#include "platform/meshtools/MeshBuilder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace nv {

namespace {

// Welding compares bit patterns, with -0 taken as 0 so mirrored corners still meet.
struct PositionKey
{
    std::uint32_t bits[3];
    bool operator==(const PositionKey& o) const
    {
        return bits[0] == o.bits[0] && bits[1] == o.bits[1] && bits[2] == o.bits[2];
    }
};

std::uint32_t floatBits(float f)
{
    // -0 equals 0 in this test, so both leave with the bits of +0.
    if (f == 0.0f)
        f = 0.0f;
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

PositionKey keyOf(const Vector3& p)
{
    return {{floatBits(p.x), floatBits(p.y), floatBits(p.z)}};
}

struct PositionKeyHash
{
    // Collisions only cost time, since equality compares all the bits. Multiplying between steps
    // makes the order of the coordinates count.
    std::size_t operator()(const PositionKey& k) const
    {
        std::size_t h = k.bits[0];
        h = h * 0x9E3779B97F4A7C15ull ^ k.bits[1];
        h = h * 0x9E3779B97F4A7C15ull ^ k.bits[2];
        return h;
    }
};

struct CornerKey
{
    PositionKey position;
    PositionKey normal;
    bool operator==(const CornerKey& o) const { return position == o.position && normal == o.normal; }
};

struct CornerKeyHash
{
    std::size_t operator()(const CornerKey& k) const
    {
        PositionKeyHash h;
        return h(k.position) * 31u ^ h(k.normal);
    }
};

} // namespace

// vertexCount means corners before welding; both numbers are only capacity hints.
void MeshBuilder::reserve(unsigned vertexCount, unsigned faceCount)
{
    m_corners.reserve(vertexCount);
    m_polygonStart.reserve(faceCount);
}

void MeshBuilder::beginPolygon()
{
    if (m_open)
        endPolygon();
    m_open = true;
    m_openStart = unsigned(m_corners.size());
}

void MeshBuilder::addVertex(const Vector3& position, const Vector3& normal)
{
    if (!m_open)
        beginPolygon();
    m_corners.push_back({position, normal, 0});
}

void MeshBuilder::endPolygon()
{
    if (!m_open)
        return;
    m_open = false;
    if (m_corners.size() - m_openStart < 3) {
        // Rolling back leaves no stray corners, which the range of a neighbouring polygon would
        // otherwise take in.
        m_corners.resize(m_openStart);
        return;
    }
    m_polygonStart.push_back(m_openStart);
}

void MeshBuilder::done()
{
    endPolygon();
    m_positions.clear();
    std::unordered_map<PositionKey, unsigned, PositionKeyHash> welded;
    welded.reserve(m_corners.size());
    for (Corner& c : m_corners) {
        // The current size is the index a new position would get; for a known one, emplace changes
        // nothing and returns the first index.
        auto [it, added] = welded.emplace(keyOf(c.position), unsigned(m_positions.size()));
        if (added)
            m_positions.push_back(c.position);
        c.weldedVertex = it->second;
    }
    m_done = true;
}

// Doesn't need done, but the last polygon must be ended, because its range runs to the end of
// m_corners.
std::unique_ptr<TriMesh> MeshBuilder::buildTriMesh() const
{
    auto mesh = std::make_unique<TriMesh>();
    std::unordered_map<CornerKey, unsigned, CornerKeyHash> shared;
    std::vector<unsigned> cornerVertex(m_corners.size());
    for (std::size_t i = 0; i < m_corners.size(); ++i) {
        const Corner& c = m_corners[i];
        auto [it, added] = shared.emplace(CornerKey{keyOf(c.position), keyOf(c.normal)}, unsigned(mesh->vertices.size()));
        if (added)
            mesh->vertices.push_back({c.position, c.normal});
        cornerVertex[i] = it->second;
    }
    for (std::size_t p = 0; p < m_polygonStart.size(); ++p) {
        const unsigned first = m_polygonStart[p];
        const unsigned end = p + 1 < m_polygonStart.size() ? m_polygonStart[p + 1] : unsigned(m_corners.size());
        // A pentagon with corners 0 to 4 gives (0,1,2), (0,2,3) and (0,3,4).
        for (unsigned k = first + 1; k + 1 < end; ++k) {
            mesh->indices.push_back(cornerVertex[first]);
            mesh->indices.push_back(cornerVertex[k]);
            mesh->indices.push_back(cornerVertex[k + 1]);
        }
    }
    return mesh;
}

std::unique_ptr<HalfEdge::Mesh> MeshBuilder::buildHalfEdgeMesh() const
{
    if (!m_done)
        return nullptr;
    auto mesh = std::make_unique<HalfEdge::Mesh>();
    // Copied in order, so a weldedVertex is directly an index into m_vertices.
    for (const Vector3& p : m_positions)
        mesh->m_vertices.push_back({p});

    // Half-edges of every face, grouped by their undirected vertex pair.
    std::unordered_map<std::uint64_t, std::vector<unsigned>> byEdge;
    // Keeps the edges in the order first met, as the map's own order is unspecified.
    std::vector<std::uint64_t> edgeOrder;
    for (std::size_t p = 0; p < m_polygonStart.size(); ++p) {
        const unsigned first = m_polygonStart[p];
        const unsigned end = p + 1 < m_polygonStart.size() ? m_polygonStart[p + 1] : unsigned(m_corners.size());
        const unsigned n = end - first;
        HalfEdge::Face face;
        face.edge = unsigned(mesh->m_halfEdges.size());
        face.edgeCount = n;
        // Newell's normal: right for any planar polygon, also when its first corners line up.
        Vector3 normal;
        // For the square (0,0), (1,0), (1,1), (0,1) at z = 0 the sums give (0,0,2): twice the
        // area, along +z for counter-clockwise corners.
        for (unsigned k = 0; k < n; ++k) {
            const Vector3& a = m_corners[first + k].position;
            const Vector3& b = m_corners[first + (k + 1) % n].position;
            normal.x += (a.y - b.y) * (a.z + b.z);
            normal.y += (a.z - b.z) * (a.x + b.x);
            normal.z += (a.x - b.x) * (a.y + b.y);
        }
        const float len = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
        face.normal = len > 0.0f ? Vector3{normal.x / len, normal.y / len, normal.z / len} : Vector3{};
        const int faceIndex = int(mesh->m_faces.size());
        mesh->m_faces.push_back(face);
        for (unsigned k = 0; k < n; ++k) {
            HalfEdge::HalfEdgeRecord h;
            h.from = m_corners[first + k].weldedVertex;
            h.to = m_corners[first + (k + 1) % n].weldedVertex;
            h.face = faceIndex;
            h.next = face.edge + (k + 1) % n;
            // Corners welded to 5, 5, 6, 7 lose the side 5-5 and leave three half-edges.
            if (h.from == h.to)
                continue;
            const unsigned lo = std::min(h.from, h.to), hi = std::max(h.from, h.to);
            // The smaller index goes on top, so 3 to 7 and 7 to 3 share a key.
            const std::uint64_t key = (std::uint64_t(lo) << 32) | hi;
            auto& users = byEdge[key];
            if (users.empty())
                edgeOrder.push_back(key);
            users.push_back(unsigned(mesh->m_halfEdges.size()));
            mesh->m_halfEdges.push_back(h);
        }
        // Loops skip collapsed sides; relink next within the face.
        const unsigned last = unsigned(mesh->m_halfEdges.size());
        // If all sides collapsed, the count is 0 and the face's edge isn't its own, so check the
        // count before following it. The face is still kept, so face numbers match polygon
        // numbers.
        mesh->m_faces.back().edgeCount = last - face.edge;
        for (unsigned e = face.edge; e < last; ++e)
            mesh->m_halfEdges[e].next = e + 1 < last ? e + 1 : face.edge;
    }
    for (std::uint64_t key : edgeOrder) {
        const std::vector<unsigned>& users = byEdge[key];
        HalfEdge::Edge edge;
        const HalfEdge::HalfEdgeRecord& h0 = mesh->m_halfEdges[users[0]];
        edge.vertex0 = h0.from;
        edge.vertex1 = h0.to;
        edge.face0 = h0.face;
        // Exactly two users make a pair. Otherwise pair stays -1 and face1 stays NoFace.
        if (users.size() == 2) {
            edge.face1 = mesh->m_halfEdges[users[1]].face;
            mesh->m_halfEdges[users[0]].pair = int(users[1]);
            mesh->m_halfEdges[users[1]].pair = int(users[0]);
        }
        mesh->m_edges.push_back(edge);
    }
    return mesh;
}

} // namespace nv
