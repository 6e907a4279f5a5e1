/*
 * Checks picking by ray, frustum and marquee on tiny meshes whose answers can be worked out by
 * hand. Helpers build flat meshes in the z = 0 plane, frusta from eight corners, and rays that
 * start 5 units above that plane. Queries return a hit flag or an inside, intersecting or outside
 * result, and most fill a caller's list with vertex, edge or face ids. Whether such a list is
 * empty beforehand matters, and several cases pin that down.
 */
#include "kvx2/src/SelectionRequest.h"
#include "tests/kvx2/src/nodes/MeshFixtures.h"
#include "tests/kvx2/src/nodes/NodesFixture.h"

#include <algorithm>
#include <cfloat>

using namespace kvx;
using namespace kvxtest;

namespace {

// Triangles in the z = 0 plane, counter-clockwise seen from +Z, with one normal per position.
VertexBuffer flatMesh(const Vector3Array& positions, const IntArray& indices, const Vector3Array* normals = nullptr)
{
    // Normals share the position indices, so unpacking makes one vertex per position. The ids also
    // stay the same here, because the test meshes first use their positions in ascending order.
    VertexBuffer buffer;
    buffer.setStream(kPositions, streamOf(positions));
    buffer.setStream(kPositionIndices, streamOf(indices));
    buffer.setStream(kNormalIndices, streamOf(indices));
    // Leaving the stream out is meaningful: hits then report the triangle's own normal.
    if (normals != nullptr)
        buffer.setStream(kNormals, streamOf(*normals));
    return buffer;
}

// The unit square from (0, 0) to (1, 1) as two triangles sharing the diagonal (0,0)-(1,1).
VertexBuffer square() { return flatMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}); }

// A frustum of a box from lo to hi.
Frustum boxFrustum(const Vector3& lo, const Vector3& hi)
{
    // Corners go in a fixed order: upper left, upper right, lower left and lower right at the low
    // z, then the same four at the high z. The corner arrays written out in later tests keep this
    // layout.
    const Vector3 corners[8] = {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z},
                                {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}};
    Frustum f;
    f.set(corners);
    return f;
}

class MeshPickingTest : public NodesTest
{
protected:
    MeshNode* mesh(const VertexBuffer& points)
    {
        auto* m = make<MeshNode>(L"Mesh");
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"points");
        m->setPoints(points);
        return m;
    }
    // The direction has length 1, so a hit on the z = 0 plane is reported at distance 5.
    static Ray down(float x, float y) { return {Vector3(x, y, 5), Vector3(0, 0, -1)}; }
};

} // namespace

TEST_F(MeshPickingTest, RayHitsTakeTheNearestTriangleInFrontAndTiesKeepTheEarlier)
{
    MeshNode* m = mesh(square());
    float distance = 0.0f;
    Vector3 normal;
    // Through the shared diagonal: both triangles are hit at once; the first one reports.
    EXPECT_TRUE(m->forwardIntersects(down(0.5f, 0.5f), distance, normal, nullptr, 0, 0.0f));
    EXPECT_FLOAT_EQ(distance, 5.0f);
    UIntArray faces;
    FloatArray distances;
    // Unlike forwardIntersects(), this collects every face the ray meets. The point lies on the
    // diagonal, so both triangles are listed.
    EXPECT_TRUE(m->intersectFaces(down(0.5f, 0.5f), faces, distances, nullptr));
    EXPECT_EQ(faces, (UIntArray{0, 1}));
    EXPECT_EQ(distances, (FloatArray{5.0f, 5.0f}));

    EXPECT_FALSE(m->forwardIntersects(down(1.5f, 0.5f), distance, normal, nullptr, 0, 0.0f)) << "beside the square";
    const Ray away{Vector3(0.5f, 0.5f, 5), Vector3(0, 0, 1)};
    // The plane is met at distance -5 along this ray. A test of the infinite line would accept it;
    // a forward test must not.
    EXPECT_FALSE(m->forwardIntersects(Ray{Vector3(0.5f, 0.5f, -5), Vector3(0, 0, -1)}, distance, normal, nullptr, 0, 0.0f))
        << "the square lies behind the ray's origin";
    // The ray points away and adds nothing. The return value tells whether the list holds
    // anything, so a caller who wants to know about this ray alone has to pass an empty list.
    faces = {7};
    EXPECT_TRUE(m->intersectFaces(away, faces, nullptr)) << "a face list that was not empty stays true";
    EXPECT_EQ(faces, (UIntArray{7}));
    Vector3 point;
    // This overload reports the hit point instead of the distance. With y greater than x, the ray
    // lands in the second triangle.
    EXPECT_TRUE(m->forwardIntersects(down(0.25f, 0.75f), point, normal, nullptr));
    EXPECT_TRUE(vectorNear(point, Vector3(0.25f, 0.75f, 0)));
}

TEST_F(MeshPickingTest, CullingBitsKeepFrontOrBackFacesOnly)
{
    MeshNode* m = mesh(square());
    float distance = 0.0f;
    Vector3 normal;
    // The point is off the diagonal, so one triangle alone decides the outcome.
    const Ray fromAbove = down(0.2f, 0.6f);                                    // sees the front
    const Ray fromBelow{Vector3(0.2f, 0.6f, -5), Vector3(0, 0, 1)};           // sees the back
    // In these rows the upper hex digit makes the choice: 0 keeps both sides, 1 keeps front faces
    // and 2 keeps back faces. 0x11 and 0x12 agree, so the lower digit does not alter it.
    const struct
    {
        unsigned mode;
        bool above, below;
    } cases[] = {{0, true, true}, {1, true, true}, {0x11, true, false}, {0x12, true, false}, {0x21, false, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(m->forwardIntersects(fromAbove, distance, normal, nullptr, c.mode, 0.0f), c.above) << std::hex << c.mode;
        EXPECT_EQ(m->forwardIntersects(fromBelow, distance, normal, nullptr, c.mode, 0.0f), c.below) << std::hex << c.mode;
    }
}

TEST_F(MeshPickingTest, HitNormalsBlendTheCornerNormalsByWhereTheRayLands)
{
    // Each corner normal is a different axis, so each component of the blended normal shows the
    // weight of one corner. Swapped weights would point along the wrong axis.
    const Vector3Array normals{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    MeshNode* m = mesh(flatMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, &normals));
    // The points lie slightly inside the corners, hence the wide tolerance. At (0.01, 0.01) the
    // weights are 0.98, 0.01 and 0.01, close to (1, 0, 0) but not equal to it.
    const struct
    {
        float x, y;
        Vector3 expected;
    } cases[] = {
        {0.01f, 0.01f, {1, 0, 0}}, // next to corner 0
        {0.98f, 0.01f, {0, 1, 0}}, // next to corner 1
        {0.01f, 0.98f, {0, 0, 1}}, // next to corner 2
    };
    for (const auto& c : cases) {
        float distance = 0.0f;
        Vector3 normal;
        ASSERT_TRUE(m->forwardIntersects(down(c.x, c.y), distance, normal, nullptr, 0, 0.0f));
        EXPECT_TRUE(vectorNear(normal, c.expected, 0.05f)) << c.x << "," << c.y;
    }
    MeshNode* plain = mesh(square());
    float distance = 0.0f;
    Vector3 normal;
    ASSERT_TRUE(plain->forwardIntersects(down(0.5f, 0.2f), distance, normal, nullptr, 0, 0.0f));
    // The edges (1, 0, 0) and (1, 1, 0) of the first triangle have the cross product (0, 0, 1), so
    // the winding order sets the sign.
    EXPECT_TRUE(vectorNear(normal, Vector3(0, 0, 1))) << "without stored normals, the triangle's own";
}

TEST_F(MeshPickingTest, FrustumsFindVerticesEdgesAndTriangles)
{
    MeshNode* m = mesh(square());
    UIntArray ids;
    // A caller must treat kInsideResult as every vertex, because the list stays empty in that
    // case.
    EXPECT_EQ(m->intersectVertices(boxFrustum({-1, -1, -1}, {2, 2, 1}), ids, nullptr), MeshNode::kInsideResult);
    EXPECT_TRUE(ids.empty()) << "all inside says so without a list";
    // Of the four corners, just vertex 2 at (1, 1) lies in this box.
    EXPECT_EQ(m->intersectVertices(boxFrustum({0.5f, 0.5f, -1}, {2, 2, 1}), ids, nullptr), MeshNode::kIntersectingResult);
    EXPECT_EQ(ids, (UIntArray{2}));
    EXPECT_EQ(m->intersectVertices(boxFrustum({3, 3, -1}, {4, 4, 1}), ids, nullptr), MeshNode::kOutsideResult);

    // A thin slab across the middle holds no vertex but crosses four edges.
    ids.clear();
    // An edge id is 3 * face + corner. The level edges 0 (y = 0) and 4 (y = 1) miss the slab,
    // while the diagonal belongs to both faces and is reported twice, as 2 and 3.
    const Frustum slab = boxFrustum({-1, 0.4f, -1}, {2, 0.6f, 1});
    EXPECT_EQ(m->intersectEdges(slab, ids, nullptr), MeshNode::kIntersectingResult);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (UIntArray{1, 2, 3, 5})) << "edges 1-2, 2-0 of face 0 and 0-2, 3-0 of face 1";
    // True although no vertex lies inside: crossing edges are enough.
    EXPECT_TRUE(m->intersects(slab, nullptr, 0));
    EXPECT_FALSE(m->intersects(boxFrustum({3, 3, -1}, {4, 4, 1}), nullptr, 0));
}

TEST_F(MeshPickingTest, AMarqueeAroundTheWholeMeshSelectsEveryVertexAndFacesByTriangle)
{
    TransformNode* data = nullptr;
    sgTransformNode* transform = this->transform(L"T", &data);
    MeshNode* m = mesh(square());
    auto* shape = make<sgShapeNode>(L"S", transform);
    {
        ChangeBlock block(scene.get(), __FILE__, __LINE__, L"wire");
        m->connectToInstance(shape, true);
        // Moves the instance, not the mesh: its points still run from 0 to 1, while the marquee
        // below spans 9 to 12. Nothing is found unless the instance's transform is taken into
        // account.
        data->setTranslation(Vector3(10, 0, 0));
    }
    const Vector3 lo{9, -1, -1}, hi{12, 2, 1};
    const Vector3 corners[8] = {{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z},
                                {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}};
    // The vertex query on an enclosed mesh answers "inside" without ids, but the selection must
    // still list all four. Faces are listed as the two triangles.
    for (const auto& [component, expected] : {std::pair{MeshNode::kVertices, UIntArray{0, 1, 2, 3}}, std::pair{MeshNode::kFaces, UIntArray{0, 1}}}) {
        SelectionFilter filter;
        filter.addComponentType(component);
        // A new request per component keeps the list to one entry, which is then read at index 0.
        SelectionRequest request(nullptr, filter, 0, 0, 10, 10);
        request.init(corners, false);
        m->selectComponents(request, transform, shape);
        ASSERT_EQ(request.getSelectionList().size(), 1u) << component;
        Node* node = nullptr;
        UIntArray ids;
        request.getSelectionList().getComponents(0, component, node, ids);
        // The selection names the mesh that owns the components, not the shape instance it was
        // picked through.
        EXPECT_EQ(node, m);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, expected) << component;
    }
}

// At z = -5 this view reaches 2.5 units to each side. The first triangle is still 3.75 wide on
// each side at y = 2.5, so it covers the view with no corner or edge inside. Only a test of the
// view against the triangle's interior can find it.
TEST_F(MeshPickingTest, TheCameraFormTakesTrianglesThatCoverTheNearRectangle)
{
    // Seen from the origin down -Z: a triangle around the view whose corners all lie outside,
    // and one off to the side.
    MeshNode* m = mesh(flatMesh({{-10, -10, -5}, {10, -10, -5}, {0, 10, -5}, {20, 20, -5}, {30, 20, -5}, {25, 30, -5}},
                                {0, 1, 2, 3, 4, 5}));
    const Vector3 corners[8] = {{-0.5f, 0.5f, -1}, {0.5f, 0.5f, -1}, {-0.5f, -0.5f, -1}, {0.5f, -0.5f, -1},
                                {-5, 5, -10},      {5, 5, -10},      {-5, -5, -10},      {5, -5, -10}};
    Frustum frustum;
    frustum.set(corners);
    UIntArray faces{9};
    // The distances 1 and 10 and the size 1 by 1 repeat the near plane, far plane and near
    // rectangle of the corners above, so they have to change together.
    EXPECT_EQ(m->intersects(frustum, Matrix(), Vector3(0, 0, -1), 1.0f, 10.0f, 1.0f, 1.0f, faces, nullptr), MeshNode::kIntersectingResult);
    EXPECT_EQ(faces, (UIntArray{9, 0})) << "appended after what the list held";
    faces.clear();
    // The camera values still describe the view that hit the first triangle, but a frustum far
    // from the mesh is enough for an outside result.
    EXPECT_EQ(m->intersects(boxFrustum({100, 100, -1}, {101, 101, 1}), Matrix(), Vector3(0, 0, -1), 1.0f, 10.0f, 1.0f, 1.0f, faces,
                            nullptr),
              MeshNode::kOutsideResult);
}
