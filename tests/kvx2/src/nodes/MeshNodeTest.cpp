/*
 * Checks how a mesh turns separately indexed streams into flat vertex arrays, where corners with
 * the same combination of indices share one vertex. Tests hand over a whole VertexBuffer with
 * setPoints(), then read the arrays from unpacked() and the outcome from getUnpackStatus().
 * Refused data and intermediate meshes leave the previous arrays in place, so several tests load a
 * good cube first. MeshUnpacking is also driven directly without a node, and the last test covers
 * the plain GeometryNode.
 */
#include "tests/kvx2/src/nodes/MeshFixtures.h"
#include "tests/kvx2/src/nodes/NodesFixture.h"

#include <set>
#include <tuple>

using namespace kvx;
using namespace kvxtest;

namespace {

// A unit cube: 8 positions, 6 face normals, 12 triangles whose corners index both.
VertexBuffer cube() { return boxPoints({0, 0, 0}, {1, 1, 1}); }

class MeshTest : public NodesTest
{
protected:
    // Takes the base class, so it serves mesh and geometry nodes alike. The block closes on
    // return, so callers can read results straight away.
    void setPoints(GeometryNode* node, const VertexBuffer& buffer)
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"points");
        node->setPoints(buffer);
    }
};

} // namespace

TEST_F(MeshTest, ACubeUnpacksToOneVertexPerPositionAndNormal)
{
    auto* mesh = make<MeshNode>(L"Cube");
    setPoints(mesh, cube());
    const MeshUnpacking& u = mesh->unpacked();
    EXPECT_EQ(mesh->getUnpackStatus(), Status::kSuccess);
    // Each of the 8 positions is used by 3 faces with 3 different normals, which makes 8 * 3 = 24
    // vertices. The 12 triangles keep their 12 * 3 = 36 corners.
    ASSERT_EQ(u.vertices.size(), 24u);
    ASSERT_EQ(u.indices.size(), 36u);
    const VertexBuffer buffer = cube();
    const auto& p = *buffer.get<IntArray>(kPositionIndices);
    const auto& n = *buffer.get<IntArray>(kNormalIndices);
    // Looks through the new numbering: whichever vertex corner k was given, it must hold the
    // position and the normal that the corner's own two input indices select.
    for (std::size_t k = 0; k < 36; ++k) {
        const int v = u.indices[k];
        EXPECT_EQ(u.vertices[std::size_t(v)], (*buffer.get<Vector3Array>(kPositions))[std::size_t(p[k])]);
        EXPECT_EQ(u.normals[std::size_t(v)], (*buffer.get<Vector3Array>(kNormals))[std::size_t(n[k])]);
    }
    EXPECT_EQ(u.indices[0], 0) << "vertices numbered in order of first use";
    // The first face is split into corners 0, 1, 2 and 0, 2, 3. Entry 3 therefore repeats entry 0
    // with the same position and normal, and gets no new vertex.
    EXPECT_EQ(u.indices[3], 0) << "the repeated corner shares its vertex";
    EXPECT_EQ(mesh->getOutputGeometry(), mesh->getPoints()) << "the output shares the input's streams";

    // New positions under the same indices refresh the vertices through the same map.
    VertexBuffer moved = cube();
    Vector3Array shifted = *moved.get<Vector3Array>(kPositions);
    for (Vector3& v : shifted)
        v = v + Vector3{10, 0, 0};
    moved.setStream(kPositions, streamOf(shifted));
    // A copy, because u refers to the arrays inside the mesh. After the next setPoints() a
    // comparison through u would compare the map with itself.
    const IntArray sources = u.positionSources;
    setPoints(mesh, moved);
    EXPECT_EQ(mesh->unpacked().positionSources, sources);
    // Vertex 0 comes from position 0, which moved from x = 0 to x = 10.
    EXPECT_EQ(mesh->unpacked().vertices[0].x, 10.0f);
}

// Triples in the expected order read (position, normal, colour). Corner 3 reuses position 0 with
// another normal and becomes vertex 3. Corner 5 matches corner 1 in all three indices and shares
// vertex 1.
TEST_F(MeshTest, CornersShareAVertexOnlyWhenAllTheirIndicesMatch)
{
    VertexBuffer buffer;
    buffer.setStream(kPositions, streamOf(Vector3Array{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    buffer.setStream(kNormals, streamOf(Vector3Array{{0, 0, 1}, {0, 0, -1}}));
    // The colour values go in under kBiTangents, where the unpacking reads them, while their
    // indices go in under kColourIndices.
    buffer.setStream(kBiTangents, streamOf(ColourArray{{1, 0, 0, 1}, {0, 1, 0, 1}}));
    buffer.setStream(kPositionIndices, streamOf(IntArray{0, 1, 2, 0, 2, 1}));
    buffer.setStream(kNormalIndices, streamOf(IntArray{0, 0, 0, 1, 1, 0}));
    buffer.setStream(kColourIndices, streamOf(IntArray{0, 0, 0, 0, 1, 0}));
    MeshUnpacking u;
    ASSERT_TRUE(u.compute(buffer, nullptr));
    // (0,0,0) (1,0,0) (2,0,0) (0,1,0) (2,1,1) then (1,0,0) again.
    EXPECT_EQ(u.indices, (IntArray{0, 1, 2, 3, 4, 1}));
    // Vertex 4 was made by corner 4, the one corner with colour index 1.
    EXPECT_EQ(u.colours[4], Colour(0, 1, 0, 1)) << "colours come from semantic 3";
    EXPECT_EQ(u.normals[3], Vector3(0, 0, -1));
}

// With no second index stream there is nothing to split vertices by, so three positions stay three
// vertices and the indices come through unchanged.
TEST_F(MeshTest, WithoutNormalIndicesTheInputIsUsedDirectly)
{
    auto* mesh = make<MeshNode>(L"Direct");
    VertexBuffer buffer;
    buffer.setStream(kPositions, streamOf(Vector3Array{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    buffer.setStream(kPositionIndices, streamOf(IntArray{0, 1, 2}));
    setPoints(mesh, buffer);
    EXPECT_EQ(mesh->unpacked().indices, (IntArray{0, 1, 2}));
    EXPECT_EQ(mesh->unpacked().vertices.size(), 3u);
    EXPECT_TRUE(mesh->unpacked().normals.empty());
    EXPECT_EQ(mesh->getNormalIndices(), mesh->getIndices()) << "falls back to the position indices";
    // Streams that were not supplied are reported as null and not as empty arrays, so callers have
    // to test the pointer before using it.
    EXPECT_EQ(mesh->getTextureCoordinates(4), nullptr);
    EXPECT_EQ(mesh->getTextureCoordinates(0), nullptr);
    EXPECT_EQ(mesh->getColours(), nullptr);
}

TEST_F(MeshTest, AnIntermediateMeshKeepsItsPreviousArrays)
{
    auto* mesh = make<MeshNode>(L"Cube");
    setPoints(mesh, cube());
    ASSERT_EQ(mesh->unpacked().vertices.size(), 24u);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"intermediate");
        // Set in the same block as the new points, so the node is already intermediate when it
        // next evaluates. Outside an intermediate state, the single position below could not leave
        // 24 vertices.
        mesh->setIsIntermediateObject(true);
        VertexBuffer triangle;
        triangle.setStream(kPositions, streamOf(Vector3Array{{0, 0, 0}}));
        mesh->setPoints(triangle);
    }
    EXPECT_EQ(mesh->unpacked().vertices.size(), 24u);
}

TEST_F(MeshTest, BadMeshDataIsRefusedWithAStatus)
{
    // One way to damage the cube: both index streams are replaced, and the position list is cut to
    // the given count.
    struct Case
    {
        const char* what;
        IntArray positionIndices, normalIndices;
        std::size_t positions;
    };
    // The cube has positions 0 to 7 and normals 0 to 5, so 8 and 6 are the first indices past the
    // end. In the last row, index 7 is valid for the full cube but not for the 4 positions that
    // remain.
    const Case cases[] = {
        {"position index past the end", {0, 1, 8}, {0, 0, 0}, 8},
        {"negative index", {0, -1, 2}, {0, 0, 0}, 8},
        {"normal index past the end", {0, 1, 2}, {0, 0, 6}, 8},
        {"index streams of different lengths", {0, 1, 2, 3, 4, 5}, {0, 0, 0}, 8},
        {"corners not in threes", {0, 1, 2, 3}, {0, 0, 0, 0}, 8},
        {"truncated positions", {0, 1, 7}, {0, 0, 0}, 4},
    };
    // The same mesh takes every case in turn. Its 24 vertices come from this first good load and
    // must survive each refusal.
    auto* mesh = make<MeshNode>(L"Mesh");
    setPoints(mesh, cube());
    ASSERT_EQ(mesh->unpacked().vertices.size(), 24u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VertexBuffer bad = cube();
        Vector3Array positions = *bad.get<Vector3Array>(kPositions);
        positions.resize(c.positions);
        bad.setStream(kPositions, streamOf(positions));
        bad.setStream(kPositionIndices, streamOf(c.positionIndices));
        bad.setStream(kNormalIndices, streamOf(c.normalIndices));
        setPoints(mesh, bad);
        EXPECT_EQ(mesh->getUnpackStatus(), Status::kFail_nodeDataCorrupt);
        EXPECT_EQ(mesh->unpacked().vertices.size(), 24u) << "the last good arrays stay";
        EXPECT_TRUE(logger.hasStart(L"Mesh 'Mesh' was not unpacked: "));
    }
    // Positions that shrink under an unchanged map are caught too.
    VertexBuffer shrunk = cube();
    // The index streams are the cube's own again, so just the position count is wrong. A refresh
    // that merely copies positions through the existing map needs the range check as well.
    shrunk.setStream(kPositions, streamOf(Vector3Array{{0, 0, 0}}));
    setPoints(mesh, shrunk);
    EXPECT_EQ(mesh->getUnpackStatus(), Status::kFail_nodeDataCorrupt);
    // A failure is not sticky: the next valid buffer is unpacked and resets the status.
    setPoints(mesh, cube());
    EXPECT_EQ(mesh->getUnpackStatus(), Status::kSuccess);
}

TEST_F(MeshTest, GeometryBoundsItsPointsAndSelectsVertices)
{
    auto* geometry = make<GeometryNode>(L"Points");
    EXPECT_TRUE(geometry->supportsComponentType(0));
    EXPECT_FALSE(geometry->supportsComponentType(1));
    EXPECT_FALSE(geometry->supportsComponentType(2));
    // Starts from values that no point would produce, so an untouched box can be recognised.
    BoundingBox box{{5, 5, 5}, {6, 6, 6}};
    geometry->calculateLocalBoundingBox(nullptr, nullptr, box);
    EXPECT_EQ(box.min, Vector3(5, 5, 5)) << "no positions: the box is left alone";
    VertexBuffer buffer;
    buffer.setStream(kPositions, streamOf(Vector3Array{{0, 0, -5}, {0, 0, -5}, {3, 0, -5}, {0, 0, -9}}));
    VertexBuffer tweaks;
    // Would stretch the box to 100 on every axis if tweaks were added to the points.
    tweaks.setStream(kPositions, streamOf(Vector3Array{{100, 100, 100}}));
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"points");
        geometry->setPoints(buffer);
        geometry->setPointTweaks(tweaks);
    }
    EXPECT_EQ(geometry->getOutputGeometry(), buffer) << "tweaks are not applied";
    box = {{0, 0, -5}, {0, 0, -5}};
    geometry->calculateLocalBoundingBox(nullptr, nullptr, box);
    // Minimum z comes from the last point and maximum x from the third. All z values are negative,
    // so a maximum started at zero would wrongly end at 0 and not at -5.
    EXPECT_EQ(box.min, Vector3(0, 0, -9));
    EXPECT_EQ(box.max, Vector3(3, 0, -5));
}
