/*
 * Checks the way from a pixel or rectangle to the nodes picked under it. The first tests cover the
 * geometry alone: near and far points, the axis gizmo, the selection mode bits and the corners of
 * a request. The picking tests then place two boxes in line with the camera and compare the exact
 * nodes reported, in order. Those cover nearest hits, cycling, and the rules that hide a shape
 * from picking.
 */
#include "kvx2/src/SelectionRequest.h"
#include "tests/kvx2/src/InteractionFixture.h"

#include <cmath>

using namespace kvx;
using namespace kvxtest;

namespace {

bool close(const Vector3& a, const Vector3& b, float tolerance = 1e-3f) { return a.equals(b, tolerance); }

class PickingTest : public InteractionTest
{
protected:
    // The camera at z = 10 looks along -Z. The near box spans z from -1 to 1 and the far box from
    // -6 to -4, both on the view axis, so the centre pixel passes through both and the near one
    // covers the far one.
    void SetUp() override
    {
        InteractionTest::SetUp();
        placeCamera(cameraAt(Vector3(0, 0, 10)));
        nearBox = box(L"Near", Vector3(0, 0, 0), Vector3(-1, -1, -1), Vector3(1, 1, 1));
        farBox = box(L"Far", Vector3(0, 0, -5), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    }
    /// The four nodes a hit on the placed mesh reports, in order.
    static std::vector<Node*> nodesOf(const PlacedMesh& m) { return {m.data, m.mesh, m.shape, m.transform}; }
    static std::vector<Node*> nodesOf(const SelectionList& list)
    {
        std::vector<Node*> out;
        for (std::size_t i = 0; i < list.size(); ++i)
            out.push_back(list.getNode(i));
        return out;
    }
    // Starts on the near plane, not at the camera. The direction is normalised so that distances
    // along the ray are in world units.
    Ray centreRay() const
    {
        Vector3 nearPoint, farPoint;
        viewport->getNearFarPoints(viewport->getCameraWorldMatrix(), nearPoint, farPoint, 320, 240);
        Vector3 d = farPoint - nearPoint;
        d.normalise();
        return {nearPoint, d};
    }
    PlacedMesh nearBox, farBox;
};

} // namespace

// A round trip: each pixel is turned into two world points, and projecting those must give the
// same pixel back. The near point must land at depth -1 and the far one at 1. The turned camera
// catches mistakes that an axis-aligned one would hide.
TEST_F(InteractionTest, NearAndFarPointsProjectBackOntoTheirPixel)
{
    const Matrix turned = Matrix::fromQuatTranslation(Quat::fromAxisAngle(Vector3(1, 1, 0), 0.4f), Vector3(3, -2, 7));
    const struct
    {
        bool orthographic;
        Matrix camera;
    } cameras[] = {{false, cameraAt(Vector3(0, 0, 10))}, {false, turned}, {true, cameraAt(Vector3(1, 2, 10))}, {true, turned}};
    const float pixels[][2] = {{320, 240}, {0, 0}, {639, 479}, {100, 400}, {600, 30}};
    for (const auto& c : cameras) {
        placeCamera(c.camera, c.orthographic);
        for (const auto& px : pixels) {
            Vector3 nearPoint, farPoint;
            viewport->getNearFarPoints(viewport->getCameraWorldMatrix(), nearPoint, farPoint, px[0], px[1]);
            for (const auto& [point, depth] : {std::pair{nearPoint, -1.0f}, std::pair{farPoint, 1.0f}}) {
                const Projected p = project(*viewport, point);
                EXPECT_NEAR(p.x, px[0], 0.05f) << c.orthographic << " pixel " << px[0] << "," << px[1];
                EXPECT_NEAR(p.y, px[1], 0.05f) << c.orthographic << " pixel " << px[0] << "," << px[1];
                EXPECT_NEAR(p.depth, depth, 1e-3f) << "on the near or far plane";
            }
        }
    }
}

TEST_F(InteractionTest, TheCentrePixelLiesOnTheViewAxisAndOrthographicPixelsHaveTheirSize)
{
    // The near plane is 2 and the far plane 50 from a camera at z = 3, so the points fall at 3 - 2
    // = 1 and 3 - 50 = -47.
    placeCamera(cameraAt(Vector3(1, 2, 3)), false, 2.0f, 50.0f);
    Vector3 nearPoint, farPoint;
    viewport->getNearFarPoints(viewport->getCameraWorldMatrix(), nearPoint, farPoint, 320, 240);
    EXPECT_TRUE(close(nearPoint, Vector3(1, 2, 1)));
    EXPECT_TRUE(close(farPoint, Vector3(1, 2, -47)));
    // With both fractions at one half, the point lies midway between the planes: (2 + 50) / 2 = 26
    // in front of the camera.
    viewport->getNearFarPoints(viewport->getCameraWorldMatrix(), nearPoint, farPoint, 320, 240, 0.5f, 0.5f);
    EXPECT_TRUE(close(nearPoint, Vector3(1, 2, 3 - 26)));

    placeCamera(cameraAt(Vector3(0, 0, 0)), true, 2.0f, 50.0f);
    // Pixel 420 is 100 to the right of the centre at 320, and 100 times 0.01 gives x = 1. Distance
    // does not matter in an orthographic view, so the far point has the same x.
    viewport->getNearFarPoints(viewport->getCameraWorldMatrix(), nearPoint, farPoint, 420, 240);
    EXPECT_TRUE(close(nearPoint, Vector3(1, 0, -2))) << "OrthographicSize 0.01 is a hundredth of a unit a pixel: " << nearPoint.x
                                                      << " " << nearPoint.y << " " << nearPoint.z;
    EXPECT_TRUE(close(farPoint, Vector3(1, 0, -50)));
}

TEST_F(InteractionTest, TheAxisGizmoSitsInTheLowerLeftCorner)
{
    placeCamera(cameraAt(Vector3(0, 0, 0)), true);
    Matrix gizmo;
    viewport->getViewportAxisLocation(50.0f, gizmo);
    EXPECT_TRUE(close(gizmo.row(0), Vector3(0.5f, 0, 0))) << "50 pixels of a hundredth of a unit";
    // The orthographic gizmo sits 55 pixels in from the left and bottom edges, measured from the
    // centre: 320 - 55 = 265 pixels, or 2.65 units, to the left.
    EXPECT_TRUE(close(gizmo.getTranslation(), Vector3(-(320 - 55) * 0.01f, -(240 - 55) * 0.01f, -25)));

    placeCamera(cameraAt(Vector3(0, 0, 0)), false);
    viewport->getViewportAxisLocation(50.0f, gizmo);
    const Vector3 at = gizmo.getTranslation();
    EXPECT_LT(at.x, 0.0f);
    EXPECT_LT(at.y, 0.0f);
    EXPECT_LT(at.z, 0.0f) << "in front of the camera";
    const Projected p = project(*viewport, at);
    EXPECT_NEAR(p.x, 50.0f, 0.1f);
    // Pixel rows count downwards, so 430 of 480 is 50 pixels above the bottom edge.
    EXPECT_NEAR(p.y, 430.0f, 0.1f);
}

// The style gives 1 or 2, and culling adds 16 for back or 32 for front. Wireframe with back
// culling is 2 + 16 = 18, and the transparent style counts as shaded: 1 + 32 = 33.
TEST_F(InteractionTest, SelectionModeBitsFollowTheStyleAndFaceCulling)
{
    const struct
    {
        Viewport::RenderStyle style;
        Viewport::FaceCulling culling;
        unsigned bits;
    } cases[] = {
        {Viewport::kShaded, Viewport::kCullNone, 1},  {Viewport::kShaded, Viewport::kCullBack, 17},
        {Viewport::kShaded, Viewport::kCullFront, 33}, {Viewport::kWireframe, Viewport::kCullNone, 2},
        {Viewport::kWireframe, Viewport::kCullBack, 18}, {Viewport::kTransparent, Viewport::kCullFront, 33},
    };
    for (const auto& c : cases) {
        viewport->setRenderStyle(c.style);
        viewport->setFaceCulling(c.culling);
        EXPECT_EQ(viewport->getSelectionModeBits(), c.bits) << c.style << " " << c.culling;
    }
}

TEST_F(InteractionTest, ARectangleIsTheSameRequestWhicheverCornersComeFirst)
{
    for (bool orthographic : {false, true}) {
        placeCamera(cameraAt(Vector3(0, 0, 10)), orthographic);
        // The two requests name the same rectangle with opposite corners first, so the corner
        // points can agree only if the coordinates are sorted before use.
        SelectionRequest a(viewport.get(), SelectionFilter(), 50, 60, 10, 20), b(viewport.get(), SelectionFilter(), 10, 20, 50, 60);
        viewport->getSelectionRequest(a, 50, 60, 10, 20);
        viewport->getSelectionRequest(b, 10, 20, 50, 60);
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_TRUE(close(a.point(i), b.point(i), 1e-6f)) << orthographic << " corner " << i;
        EXPECT_EQ(a.minX(), 10);
        EXPECT_EQ(a.maxY(), 60);
        // Near corners first, starting at (minX, maxY): left and below the view centre.
        EXPECT_LT(a.point(0).x, a.point(1).x);
        EXPECT_GT(a.point(2).y, a.point(0).y) << "minY is the top row, higher in the world";
        EXPECT_LT(a.point(4).z, a.point(0).z) << "far corners lie farther along -Z";
    }
}

TEST_F(PickingTest, ARayPickReportsTheNearestShapeWithItsPointAndNormal)
{
    SelectionList list;
    RaySelectionResult result;
    EXPECT_EQ(viewport->select(list, 320, 240, nullptr, false, 1.0f, 0, &result, nullptr), Status::kSuccess);
    EXPECT_EQ(nodesOf(list), nodesOf(nearBox));
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.shape, nearBox.shape);
    EXPECT_TRUE(close(result.point, Vector3(0, 0, 1)));
    EXPECT_TRUE(close(result.normal, Vector3(0, 0, 1)));
    // The ray enters the near box at z = 1, and 9 - 1 = 8. Measuring from the camera would give 9.
    EXPECT_NEAR(result.depth, 8.0f, 1e-3f) << "from the near plane at z = 9";

    // Every hit, nearest first, added to what the list held.
    SelectionList all;
    const Ray ray = centreRay();
    // False in the fifth argument keeps the farther hits too; the cycling test passes true there
    // and gets one shape back.
    EXPECT_TRUE(scene->select(viewport.get(), ray, nullptr, all, false, 1, 0.0f, false, nullptr, nullptr));
    std::vector<Node*> both = nodesOf(nearBox);
    for (Node* n : nodesOf(farBox))
        both.push_back(n);
    EXPECT_EQ(nodesOf(all), both);

    // A miss clears the list, fails and leaves the result invalid with the ray kept.
    RaySelectionResult missed;
    // The list still holds the near box from the first pick, so finding it empty shows that a miss
    // clears old contents.
    EXPECT_EQ(viewport->select(list, 5, 5, nullptr, false, 1.0f, 0, &missed, nullptr), Status::kFail);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(missed.isValid());
    EXPECT_GT(missed.direction.magnitude(), 0.5f);
}

TEST_F(PickingTest, CyclingStepsPastTheSelectedHitAndWrapsAround)
{
    const Ray ray = centreRay();
    // Selecting just the transform is enough for the pick to recognise the hit as the selected
    // one, although a hit reports four nodes.
    auto pickWithSelected = [&](const PlacedMesh& selected) {
        SelectionList current;
        current.add(selected.transform);
        scene->setSelectionList(current);
        SelectionList out;
        scene->select(viewport.get(), ray, nullptr, out, true, 1, 0.0f, true, nullptr, nullptr);
        return nodesOf(out);
    };
    EXPECT_EQ(pickWithSelected(nearBox), nodesOf(farBox));
    EXPECT_EQ(pickWithSelected(farBox), nodesOf(nearBox)) << "nothing after the farthest: back to the nearest";
}

TEST_F(PickingTest, HiddenSiblingsAndExcludedDataHideATransformsShapes)
{
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"hidden sibling");
        // The new shape has no part in the hit itself. Being invisible under the same transform is
        // enough to rule out the visible box beside it, so the pick goes through to the far one.
        auto* hidden = static_cast<sgShapeNode*>(scene->createNode(sgShapeNode::kClassTypeId, L"Hidden", nearBox.transform));
        hidden->setVisible(false);
    }
    SelectionList list;
    EXPECT_TRUE(viewport->select(list, 320, 240, nullptr, false, 1.0f, 0, nullptr, nullptr));
    EXPECT_EQ(nodesOf(list), nodesOf(farBox)) << "the near box's transform has an invisible shape";
    viewport->select(list, 0, 0, 639, 479, nullptr, false, 0.0f, 1.0f);
    EXPECT_EQ(nodesOf(list), nodesOf(farBox)) << "in the rectangle pick too";

    Nodes excluded;
    // The near box is still ruled out by its hidden sibling, so excluding the far box's mesh
    // leaves nothing to hit and the pick fails.
    excluded.push_back(farBox.mesh);
    SelectionList none;
    EXPECT_EQ(viewport->select(none, 320, 240, nullptr, false, 1.0f, 0, nullptr, &excluded), Status::kFail);
}

TEST_F(PickingTest, ARectanglePickTakesWhatLiesInItNearestFirst)
{
    SelectionList list;
    EXPECT_EQ(viewport->select(list, 0, 0, 639, 479, nullptr, true, 0.0f, 1.0f), Status::kSuccess);
    std::vector<Node*> both = nodesOf(nearBox);
    for (Node* n : nodesOf(farBox))
        both.push_back(n);
    EXPECT_EQ(nodesOf(list), both);

    // Differs from a ray pick, which reports kFail when nothing is hit. After a rectangle pick,
    // callers must look at the list to learn whether it found something.
    EXPECT_EQ(viewport->select(list, 0, 0, 20, 20, nullptr, true, 0.0f, 1.0f), Status::kSuccess) << "an empty rectangle still succeeds";
    EXPECT_TRUE(list.empty());

    setVisible(farBox.transform, false);
    viewport->select(list, 0, 0, 639, 479, nullptr, true, 0.0f, 1.0f);
    EXPECT_EQ(nodesOf(list), nodesOf(nearBox)) << "a hidden transform's subtree is skipped";
}

TEST_F(PickingTest, ShapesUnderTheCamerasTransformAreNeverPicked)
{
    // A box carried by the camera, right in front of it, with the cameras' group shown (it is
    // hidden by default, which would skip it anyway).
    sgTransformNode* cameraTransform = viewport->getCameraSettings()->getCameraTransform();
    setVisible(static_cast<sgNode*>(cameraTransform->getParent()), true);
    // The position is relative to the camera at z = 10, so the box is centred at z = 7. That is
    // beyond the near plane at 9 and well before the near box.
    const PlacedMesh carried = box(L"Carried", Vector3(0, 0, -3), Vector3(-1, -1, -1), Vector3(1, 1, 1), cameraTransform);
    SelectionList list;
    EXPECT_TRUE(viewport->select(list, 320, 240, nullptr, false, 1.0f, 0, nullptr, nullptr));
    EXPECT_FALSE(list.isSelected(carried.shape));
    EXPECT_EQ(nodesOf(list), nodesOf(nearBox));
    viewport->select(list, 0, 0, 639, 479, nullptr, true, 0.0f, 1.0f);
    EXPECT_FALSE(list.isSelected(carried.shape)) << "nor by a rectangle";
    SelectionList withoutViewport;
    // With no viewport given there is no camera whose subtree could be skipped, so the same centre
    // ray now stops at the carried box.
    scene->select(nullptr, centreRay(), nullptr, withoutViewport, true, 1, 0.0f, false, nullptr, nullptr);
    EXPECT_EQ(nodesOf(withoutViewport), nodesOf(carried)) << "it is in the way: only the camera's subtree rule skips it";
}
