// The skeleton glyphs: their built-in meshes, bounds and picking, and each glyph drawn
// through a real device and read back.

#include "kvx2/src/widgets/SkeletonGlyphs.h"
#include "kvx2/src/gl/RenderPass.h"
#include "tests/kvx2/src/widgets/WidgetTestSupport.h"

#include <functional>
#include <limits>

namespace kvxtest {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Vector3;

// Tests the line glyphs in three stages: the stored meshes, picking against them, and the pixels
// they leave on screen. The mesh tests check counts, indices, extents and the mirroring of left
// and right, while the picking tests aim small boxes and rays at chosen spots of a glyph. The
// drawing tests share one routine that sets up the matrices, calls a glyph's draw for pass 0x1000,
// renders that pass and counts the green pixels. Two fixtures run this routine, one expecting the
// GLSL level and the other the fixed-function level.
TEST(SkeletonGlyphMeshes, CountsOfPointsAndSegments)
{
    struct Count {
        const char* name;
        // Held by reference, so the mesh functions must return meshes that outlive this table.
        const GlyphMesh& mesh;
        std::size_t points, segments;
    };
    const Count counts[] = {
        {"left foot", footMesh(kLeft), 12, 12},
        {"right foot", footMesh(kRight), 100, 100},
        {"left hand", handMesh(kLeft), 13, 13},
        {"right hand", handMesh(kRight), 101, 101},
        {"head", headMesh(), 102, 107},
        {"pelvis", pelvisMesh(), 39, 39},
        {"spine", spineOrientMesh(), 120, 124},
    };
    for (const Count& c : counts) {
        EXPECT_EQ(c.mesh.numPoints(), c.points) << c.name;
        EXPECT_EQ(c.mesh.numSegments(), c.segments) << c.name;
        // Stops at the first index outside the point list, because such an index could not be used
        // to look up a point.
        for (std::uint16_t index : c.mesh.indices)
            ASSERT_LT(index, c.mesh.numPoints()) << c.name;
        // Segment i joins the points named by indices 2i and 2i + 1; equal indices would make a
        // segment of no length.
        for (std::size_t i = 0; i < c.mesh.numSegments(); ++i)
            EXPECT_NE(c.mesh.indices[2 * i], c.mesh.indices[2 * i + 1]) << c.name << " segment " << i;
    }
    // The totals above agree with this size: 94 + 6 outline points make the right foot's 100, and
    // 94 + 7 make the right hand's 101.
    EXPECT_EQ(letterR().size(), 94u);
}

TEST(SkeletonGlyphMeshes, ShapesStayInTheirPlanesAndBounds)
{
    // Feet, hands and letters lie in the Y-Z plane.
    for (const GlyphMesh* mesh : {&footMesh(kLeft), &footMesh(kRight), &handMesh(kLeft), &handMesh(kRight)})
        for (std::size_t i = 0; i < mesh->numPoints(); ++i)
            ASSERT_LE(std::fabs(mesh->point(i).x), 0.0015f);
    for (const Vector3& p : letterR()) {
        EXPECT_GE(p.y, -0.320367f - 1e-6f);
        EXPECT_LE(p.y, 0.361634f + 1e-6f);
        EXPECT_GE(p.z, -0.294122f - 1e-6f);
        EXPECT_LE(p.z, 0.232878f + 1e-6f);
    }
    // The left outlines mirror the right ones: the left foot's last six points, the left
    // hand's last seven.
    const GlyphMesh& right = footMesh(kRight);
    const GlyphMesh& left = footMesh(kLeft);
    for (int i = 0; i < 6; ++i) {
        // The outline comes first in the right mesh and last in the left one, so right point 0
        // pairs with left point 6, and 5 with 11.
        const Vector3 r = right.point(std::size_t(i)), l = left.point(std::size_t(6 + i));
        // Mirrors about z = 0.009522, half of 0.019044: a right point at z = 0 must have its
        // partner at 0.019044. Heights are not changed by the mirroring, so y is compared exactly.
        EXPECT_NEAR(l.z, 0.019044f - r.z, 1e-6f);
        EXPECT_EQ(l.y, r.y);
    }
    const kvx::BoundingBox& box = WireFoot::getBounds(kRight);
    EXPECT_FLOAT_EQ(box.min.y, -0.695893f);
    EXPECT_FLOAT_EQ(box.max.y, 1.22988f);
    // Compares addresses: the bounds must be the box stored in the mesh itself, not a copy.
    EXPECT_EQ(&WireHand::getBounds(kLeft), &handMesh(kLeft).bounds);
    // The head's extent.
    const kvx::BoundingBox& head = WireHead::getBounds();
    EXPECT_FLOAT_EQ(head.min.x, -1.36163f);
    EXPECT_FLOAT_EQ(head.max.x, 1.91143f);
    EXPECT_NEAR(head.max.y - head.min.y, 2.35f, 0.01f);
    EXPECT_NEAR(head.max.z - head.min.z, 1.79f, 0.01f);
}

/// An axis-aligned box as a frustum, normals inwards.
kvx::Frustum boxFrustum(const Vector3& lo, const Vector3& hi)
{
    kvx::Frustum f;
    const Vector3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // With inward normals a point is inside where n·p + d >= 0 for all six planes. For lo.x = -1
    // and hi.x = 1 the first two read x + 1 >= 0 and 1 - x >= 0.
    const float d[6] = {-lo.x, hi.x, -lo.y, hi.y, -lo.z, hi.z};
    for (int i = 0; i < 6; ++i)
        f.planes[i] = kvx::Plane{n[i], d[i]};
    return f;
}

TEST(SkeletonGlyphPicking, FrustumAndRayTests)
{
    // Only the bowl of the right foot's R: inside its counter's curve, clear of the outline.
    const kvx::Frustum bowl = boxFrustum({-1, 0.501621f + 0.1f, -0.2f}, {1, 0.501621f + 0.2f, -0.05f});
    // The box reaches from -1 to 1 in x, so it takes in the plane of the glyph. The left foot must
    // miss the same box, which ties the hit to the right foot's own shape.
    EXPECT_TRUE(WireFoot::intersects(bowl, kRight, 1));
    EXPECT_FALSE(WireFoot::intersects(bowl, kLeft, 1));
    // Part of the spine glyph's ball only.
    const kvx::Frustum ball = boxFrustum({0.25f, -0.05f, -0.05f}, {0.3f, 0.05f, 0.05f});
    EXPECT_TRUE(WireSpineOrient::intersects(ball, 1));
    // Scale 2 doubles the glyph about its origin: the ball point moves out of the box.
    EXPECT_FALSE(WireSpineOrient::intersects(ball, 2));

    float distance = 0;
    // A recognisable start value: a miss must leave point as it was, yet set distance to the
    // largest float.
    Vector3 point(7, 7, 7);
    const kvx::Ray miss{Vector3(0, 50, 50), Vector3(1, 0, 0)};
    EXPECT_FALSE(WirePelvis::intersects(miss, 1, 0.01f, distance, point));
    EXPECT_EQ(distance, std::numeric_limits<float>::max());
    EXPECT_EQ(point, Vector3(7, 7, 7));
    // Down through the tip of the pelvis arrow at (1.3207, 0.501397, -0.010992).
    const kvx::Ray down{Vector3(1.3207f, 5, -0.010992f), Vector3(0, -1, 0)};
    EXPECT_TRUE(WirePelvis::intersects(down, 1, 0.01f, distance, point));
    // The ray starts at y = 5 with a unit direction, so the distance is the drop to the tip, about
    // 4.4986.
    EXPECT_NEAR(distance, 5 - 0.501397f, 1e-3f);
    // Scale 2 doubles the tip's x and z, so the ray is moved to 2.6414 and -0.021984; at the old
    // position it would no longer pass through the tip.
    EXPECT_TRUE(
        WirePelvis::intersects({Vector3(2.6414f, 5, -0.021984f), Vector3(0, -1, 0)}, 2, 0.01f, distance, point));
}

class SkeletonGlyphDrawTest : public WidgetShadersTest { };

// Counts the pixels of a 32 by 32 area whose second component is above 128. The glyphs are drawn
// in (0, 1, 0, 1), so that component is the one they light.
int litPixels()
{
    int n = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            n += WidgetReadBack::pixel(x, y)[1] > 128 ? 1 : 0;
    return n;
}

/// Each glyph drawn through its matrix at the level the device gives it.
void glyphsDrawThroughTheirMatrices(kvx::gl::Device* device, kvx::gl::Technique::Api level)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The view is 32 units wide and high, one unit for each pixel that litPixels reads in a row or
    // column.
    glOrtho(-16, 16, -16, 16, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    device->loadMatrix(Matrix());
    auto* factory = device->getWidgetFactory();
    // Feet and hands lie in their Y-Z plane: turn it to face the screen.
    const Matrix side = matrixFromRows({0, 0, 1}, {0, 10, 0}, {10, 0, 0}, {0, -2, 0});
    const Matrix front = matrixFromRows({6, 0, 0}, {0, 6, 0}, {0, 0, 6}, {0, 0, 0});
    struct Glyph {
        const char* name;
        // Selects the widget whose level is checked and whose colour is set. It must name the type
        // that draw fetches by number, or the colour would go to a different widget.
        unsigned type;
        // The lambdas capture the factory and matrices by reference, so they may only be called
        // while this function is running.
        std::function<void()> draw;
        // False only for the foot with side value 5, which must light nothing; the hand given the
        // same value must still draw.
        bool drawsSomething;
    };
    const Glyph glyphs[] = {
        {"foot-left", WireFoot::kTypeId,
            [&] { static_cast<WireFoot*>(factory->getWidget(9))->draw(side, kLeft, 0x1000); }, true},
        {"foot-right", WireFoot::kTypeId,
            [&] { static_cast<WireFoot*>(factory->getWidget(9))->draw(side, kRight, 0x1000); }, true},
        {"foot-other-side", WireFoot::kTypeId,
            [&] { static_cast<WireFoot*>(factory->getWidget(9))->draw(side, LeftOrRight(5), 0x1000); }, false},
        {"hand-right", WireHand::kTypeId,
            [&] { static_cast<WireHand*>(factory->getWidget(10))->draw(side, kRight, 0x1000); }, true},
        {"hand-other-side", WireHand::kTypeId,
            [&] { static_cast<WireHand*>(factory->getWidget(10))->draw(side, LeftOrRight(5), 0x1000); }, true},
        {"head", WireHead::kTypeId, [&] { static_cast<WireHead*>(factory->getWidget(11))->draw(front, 0x1000); }, true},
        {"pelvis", WirePelvis::kTypeId, [&] { static_cast<WirePelvis*>(factory->getWidget(14))->draw(front, 0x1000); },
            true},
        {"spine", WireSpineOrient::kTypeId,
            [&] {
                static_cast<WireSpineOrient*>(factory->getWidget(19))
                    ->draw(matrixFromRows({0, 0, 10}, {0, 10, 0}, {10, 0, 0}, {0, 0, 0}), 0x1000);
            },
            true},
    };
    kvxtest::PassViewport view;
    view.setFaceCulling(0);
    for (const Glyph& g : glyphs) {
        SCOPED_TRACE(g.name);
        DeferredWidget* widget = factory->getWidget(g.type);
        ASSERT_NE(widget, nullptr);
        // Confirms the level before drawing, so a run can't pass by drawing at the other level.
        EXPECT_EQ(widget->getManager()->getTechniqueApi(), level);
        // Clearing on each round keeps the previous glyph's pixels out of the count.
        device->clear(5);
        device->beginFrame();
        widget->setColour(Colour(0, 1, 0, 1));
        g.draw();
        device->getRenderPass(0x1000)->render(view.get());
        // Asks for more than 20 of the 1024 pixels, so the exact rasterisation of the lines
        // doesn't matter, while the empty case must be exactly 0.
        if (g.drawsSomething)
            EXPECT_GT(litPixels(), 20);
        else
            EXPECT_EQ(litPixels(), 0);
        // The level is part of the name, so both runs keep their own picture: glyph-gl2-head and
        // glyph-gl1-head.
        WidgetReadBack::shot(
            std::string("glyph-") + (level == kvx::gl::Technique::kGL2 ? "gl2-" : "gl1-") + g.name, 32, 32);
        device->endFrame();
    }
}

TEST_F(SkeletonGlyphDrawTest, EachGlyphDrawsAtTheGLSLLevel)
{
    glyphsDrawThroughTheirMatrices(device, kvx::gl::Technique::kGL2);
}

class SkeletonGlyphFixedFunctionTest : public NoWidgetShadersTest { };

// Runs the same glyphs with the same pixel limits as the GLSL test; only the fixture and the level
// expected of each manager differ.
TEST_F(SkeletonGlyphFixedFunctionTest, EachGlyphDrawsAtTheFixedFunctionLevel)
{
    glyphsDrawThroughTheirMatrices(device, kvx::gl::Technique::kGL1);
}

} // namespace
} // namespace kvxtest
