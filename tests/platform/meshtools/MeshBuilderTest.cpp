#include "platform/meshtools/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using nv::Vector3;

namespace {

void addPolygon(nv::MeshBuilder& b, std::initializer_list<Vector3> corners)
{
    b.beginPolygon();
    for (const Vector3& c : corners)
        b.addVertex(c, {0, 1, 0});
    b.endPolygon();
}

float dot(const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The outline rule the static environment mesh draws with: an edge with two faces is a
// crease when their normals are 60 degrees or more apart; an edge with one face always is.
unsigned creaseCount(const nv::HalfEdge::Mesh& mesh)
{
    unsigned creases = 0;
    for (unsigned i = 0; i < mesh.edgeCount(); ++i) {
        const nv::HalfEdge::Edge& e = mesh.edgeAt(i);
        if (e.face1 == nv::HalfEdge::NoFace) {
            ++creases;
            continue;
        }
        if (dot(mesh.faceAt(unsigned(e.face0)).normal, mesh.faceAt(unsigned(e.face1)).normal) < 0.5f)
            ++creases;
    }
    return creases;
}

// Two triangles hinged on the edge (0,0,0)-(1,0,0): one in the floor facing up, the other
// turned up about that edge so that the normals are opening degrees apart.
std::unique_ptr<nv::HalfEdge::Mesh> hinge(float openingDegrees)
{
    const float a = openingDegrees * 3.14159265f / 180.0f;
    nv::MeshBuilder b;
    addPolygon(b, {{0, 0, 0}, {1, 0, 0}, {0.5f, 0, -1}});
    addPolygon(b, {{1, 0, 0}, {0, 0, 0}, {0.5f, std::sin(a), std::cos(a)}});
    b.done();
    return b.buildHalfEdgeMesh();
}

} // namespace

TEST(HalfEdgeMesh, WeldsCornersByPositionAndPairsSharedEdges)
{
    nv::MeshBuilder b;
    b.reserve(16, 4);
    addPolygon(b, {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}});
    addPolygon(b, {{-0.0f, 0, 0}, {1, 0, -1}, {0, 0, -1}}); // -0 meets 0
    addPolygon(b, {{5, 5, 5}, {6, 6, 6}}); // too small: dropped
    b.done();
    EXPECT_EQ(b.polygonCount(), 2u);
    EXPECT_EQ(b.vertexCount(), 4u);
    auto mesh = b.buildHalfEdgeMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertexCount(), 4u);
    EXPECT_EQ(mesh->faceCount(), 2u);
    EXPECT_EQ(mesh->halfEdgeCount(), 6u);
    ASSERT_EQ(mesh->edgeCount(), 5u);
    unsigned paired = 0;
    for (unsigned i = 0; i < mesh->edgeCount(); ++i)
        paired += mesh->edgeAt(i).face1 != nv::HalfEdge::NoFace;
    EXPECT_EQ(paired, 1u);
    for (unsigned i = 0; i < mesh->halfEdgeCount(); ++i) {
        const auto& h = mesh->halfEdgeAt(i);
        EXPECT_EQ(mesh->halfEdgeAt(h.next).from, h.to) << "loops close";
        if (h.pair >= 0) {
            EXPECT_EQ(mesh->halfEdgeAt(unsigned(h.pair)).pair, int(i));
        }
    }
    EXPECT_NEAR(mesh->faceAt(0).normal.y, 1.0f, 1e-6f);
}

TEST(HalfEdgeMesh, CreasesAtSixtyAndNinetyDegreesAndOnFreeEdges)
{
    struct Case
    {
        float openingDegrees; // angle between the two faces' normals
        unsigned creases;
    };
    // Four free edges always; the shared edge once the normals are more than 60 degrees apart.
    const Case cases[] = {{0.0f, 4}, {45.0f, 4}, {59.0f, 4}, {61.0f, 5}, {90.0f, 5}, {150.0f, 5}};
    for (const Case& c : cases) {
        auto mesh = hinge(c.openingDegrees);
        ASSERT_TRUE(mesh);
        const Vector3 n0 = mesh->faceAt(0).normal, n1 = mesh->faceAt(1).normal;
        EXPECT_NEAR(dot(n0, n1), std::cos(c.openingDegrees * 3.14159265f / 180.0f), 1e-5f);
        EXPECT_EQ(creaseCount(*mesh), c.creases) << c.openingDegrees;
    }
}

TEST(HalfEdgeMesh, NonManifoldEdgesHaveNoSecondFace)
{
    nv::MeshBuilder b;
    addPolygon(b, {{0, 0, 0}, {1, 0, 0}, {0.5f, 0, -1}});
    addPolygon(b, {{1, 0, 0}, {0, 0, 0}, {0.5f, 0, 1}});
    addPolygon(b, {{1, 0, 0}, {0, 0, 0}, {0.5f, 1, 0}});
    b.done();
    auto mesh = b.buildHalfEdgeMesh();
    ASSERT_TRUE(mesh);
    EXPECT_EQ(creaseCount(*mesh), mesh->edgeCount()) << "every edge, the shared one included, is drawn";
}

TEST(TriMesh, QuadsBecomeFansAndCornersShareVerticesByPositionAndNormal)
{
    nv::MeshBuilder b;
    addPolygon(b, {{0, 0, 0}, {1, 0, 0}, {1, 0, -1}, {0, 0, -1}});
    b.beginPolygon();
    b.addVertex({0, 0, 0}, {0, 0, 1}); // same position, other normal: its own vertex
    b.addVertex({1, 0, 0}, {0, 1, 0});
    b.addVertex({0, 1, 0}, {0, 1, 0});
    b.endPolygon();
    b.done();
    auto tri = b.buildTriMesh();
    ASSERT_TRUE(tri);
    EXPECT_EQ(tri->indices, (std::vector<unsigned>{0, 1, 2, 0, 2, 3, 4, 1, 5}));
    EXPECT_EQ(tri->vertices.size(), 6u);
    EXPECT_FALSE(nv::MeshBuilder().buildHalfEdgeMesh()) << "nothing before done";
}
