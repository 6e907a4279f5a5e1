// Every wire, handle, glyph and composite type drawn once into a gallery of cells through
// the device's passes: each cell must show its shape. The gallery is saved for a look
// when QSCOPE_SCREENSHOT_DIR is set.

#include "kvx2/src/gl/FrameBuffer.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/widgets/Handles.h"
#include "kvx2/src/widgets/JointComposites.h"
#include "kvx2/src/widgets/SkeletonGlyphs.h"
#include "kvx2/src/widgets/WireCurves.h"
#include "kvx2/src/widgets/WireFlat.h"
#include "kvx2/src/widgets/WireOnSolid.h"
#include "kvx2/src/widgets/WireRound.h"
#include "kvx2/src/widgets/WireSpheres.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include <cmath>
#include <functional>

namespace kvxtest {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Vector3;

// Draws one example per cell into an offscreen target of 768 x 672 pixels and counts the bright
// pixels of each cell. The shapes table pairs a name with a function, and nothing is drawn until
// the loop runs them in order while the counter cell moves along. The helper lambdas capture that
// counter by reference, so position and colour follow the table index without being stated per
// entry. The draw calls only queue records on the device; the pictures appear when the passes are
// rendered afterwards. Reading back comes last, while the target is still bound.
constexpr int kCell = 96, kColumns = 8, kRows = 7;
constexpr int kWidth = kCell * kColumns, kHeight = kCell * kRows;
constexpr unsigned kGalleryPass = 0x1000;

// Gives the tests a device with the widget shader folder set, and typed access to the registered
// prototypes.
class WireGalleryTest : public GLDeviceTest {
protected:
    void beforeDevice() override { host->setWidgetShadersPath(KVutils::utf8ToWide(KVX2_WIDGET_SHADERS)); }

    template <typename T>
    T* get() const
    {
        // The cast relies on the factory returning the object registered under T::kTypeId. There
        // is one prototype per type, so colours and settings made on it stay until somebody sets
        // them again.
        return static_cast<T*>(device->getWidgetFactory()->getWidget(T::kTypeId));
    }
};

/// A tilted frame of the given scale centred in a cell, so that solids show their depth.
Matrix cellFrame(int cell, float scale)
{
    const float ax = 0.45f, ay = -0.6f;
    const Matrix tiltX =
        matrixFromRows({1, 0, 0}, {0, std::cos(ax), std::sin(ax)}, {0, -std::sin(ax), std::cos(ax)}, {});
    const Matrix tiltY =
        matrixFromRows({std::cos(ay), 0, -std::sin(ay)}, {0, 1, 0}, {std::sin(ay), 0, std::cos(ay)}, {});
    Matrix m = tiltY * tiltX;
    // Scales the three axis rows and leaves out indices 3, 7 and 11, the fourth column.
    for (int i = 0; i < 12; ++i)
        if (i % 4 != 3)
            m.m[i] *= scale;
    // Puts the origin at the middle of the cell. Cell 10 is column 2 of row 1: x = 2 * 96 + 48 =
    // 240 and y = (7 - 1 - 1) * 96 + 48 = 528. Rows are counted from the top while GL's y grows
    // upwards, hence the subtraction.
    m.m[12] = float(cell % kColumns) * kCell + kCell / 2.0f;
    m.m[13] = float(kRows - 1 - cell / kColumns) * kCell + kCell / 2.0f;
    m.m[14] = 0;
    return m;
}

TEST_F(WireGalleryTest, EveryTypeDrawsInItsCell)
{
    using namespace kvx::gl;
    FrameBuffer* target = device->createFrameBuffer(
        kWidth, kHeight, ColourBufferFormat(0, 8, 8, 8, 8), DepthBufferFormat(0, 24), MultiSampleMode());
    ASSERT_NE(target, nullptr);
    target->bind();
    device->setViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One world unit is one pixel, so sizes below can be compared directly with the 48 pixels from
    // a cell's centre to its edge.
    glOrtho(0, kWidth, 0, kHeight, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    device->loadMatrix(Matrix());
    // Dark enough to stay under the brightness limit of the final count: the three channels add up
    // to about 66 of 255 each, against a limit of 150.
    device->setClearColour(Colour(0.08f, 0.08f, 0.1f, 1));
    device->clear(5);
    device->beginFrame();

    // Without culling, flat shapes show from either side and the mirrored frames further down keep
    // their faces.
    passView.setFaceCulling(0);
    passView.setOrthographic(true, 1);
    Matrix camera;
    // The camera stands over the middle of the gallery at (384, 336), far in front of the shapes,
    // which lie around z = 0.
    camera.setTranslation({kWidth / 2.0f, kHeight / 2.0f, 2000});
    passView.setCameraWorld(camera);
    // Only the manipulator entries need the view; the other shapes are placed by their frame or
    // points alone.
    const kvx::Viewport& view = *passView.get();
    const Colour palette[] = {{1, 0.3f, 0.3f, 1}, {0.3f, 1, 0.3f, 1}, {0.4f, 0.6f, 1, 1}, {1, 1, 0.3f, 1},
        {1, 0.4f, 1, 1}, {0.3f, 1, 1, 1}, {1, 0.6f, 0.2f, 1}};
    // Index of the entry being drawn. The lambdas below read it through a reference, so it may
    // change only between two entries.
    int cell = 0;
    // Seven colours against eight columns: the cell below is 8 further on, which moves one colour
    // along, so vertical neighbours differ just as horizontal ones do.
    auto colour = [&](DeferredWidget* w) { w->setColour(palette[cell % 7]); };
    // Takes shape coordinates, scales and tilts them and moves them into the current cell. With
    // the default scale, 1.2 becomes 36 units, inside the 48 available.
    auto point = [&](float x, float y, float z, float s = 30) { return cellFrame(cell, s).transformVector({x, y, z}); };
    auto frame = [&](float s = 30) { return cellFrame(cell, s); };
    auto axisFrame = [&](float s) { // fixed-size handles, untilted a little less
        // The scale stays 1 because the manipulators get their extent from setSize.
        Matrix m = cellFrame(cell, 1);
        (void)s;
        return m;
    };

    // The lambdas hold references to locals of this test, so the table must not outlive it.
    // Several entries may share a prototype, as the left and right feet do, which works because
    // each one sets its colour right before it draws.
    const std::vector<std::pair<const char*, std::function<void()>>> shapes = {
        {"WireArrow",
            [&] {
                auto* w = get<WireArrow>();
                colour(w);
                // The end points are already in world units, so the thicknesses are multiplied by
                // the same 30: shaft radius 3, head radius 7.5 and head length 18 on an arrow
                // about 85 long.
                w->draw(point(-1, -1, 0), point(1, 1, 0), 0.1f * 30, 0.25f * 30, 0.6f * 30, kGalleryPass);
            }},
        {"WireBezier",
            [&] {
                auto* w = get<WireBezier>();
                colour(w);
                // The inner control points lie on opposite sides and at opposite heights, which
                // bends the curve into an S.
                w->draw(
                    point(-1.2f, -1, 0), point(-1.2f, 1.2f, 0), point(1.2f, -1.2f, 0), point(1.2f, 1, 0), kGalleryPass);
            }},
        {"WireBox",
            [&] {
                auto* w = get<WireBox>();
                colour(w);
                // The frame's rows are full edge lengths. The corners are 20 * sqrt(3), about 35
                // units, from the centre, so they stay inside the cell however it is tilted.
                w->draw(frame(40), kGalleryPass);
            }},
        {"WireCapsule",
            [&] {
                auto* w = get<WireCapsule>();
                colour(w);
                // Radius 0.5 and length 1.2 scale to 15 and 36. The tips are 18 + 15 = 33 units
                // from the centre.
                w->draw(frame(), 0.5f, 1.2f, kGalleryPass);
            }},
        {"WireCircle",
            [&] {
                auto* w = get<WireCircle>();
                colour(w);
                w->draw(frame(35), kGalleryPass);
            }},
        {"WireCone",
            [&] {
                auto* w = get<WireCone>();
                colour(w);
                // The base lies on the cell's centre and the apex 1.5 * 30 = 45 units from it,
                // just under the 48 to the edge.
                w->draw(frame(), 1, 1.5f, kGalleryPass);
            }},
        {"WireCylinder",
            [&] {
                auto* w = get<WireCylinder>();
                colour(w);
                w->draw(frame(), kGalleryPass);
            }},
        {"WireDisc",
            [&] {
                auto* w = get<WireDisc>();
                colour(w);
                // Start and end angle in radians. The sector spans 4.3, about 246 degrees, so the
                // gap and both straight edges show.
                w->draw(frame(35), 0.2f, 4.5f, kGalleryPass);
            }},
        {"WireHemiSphere",
            [&] {
                auto* w = get<WireHemiSphere>();
                colour(w);
                w->draw(frame(35), kGalleryPass);
            }},
        {"WireQuad",
            [&] {
                auto* w = get<WireQuad>();
                colour(w);
                w->draw(point(-1, -1, 0), point(1, -0.8f, 0), point(0.8f, 1, 0), point(-1.1f, 0.9f, 0), kGalleryPass);
            }},
        {"WireRectangle",
            [&] {
                auto* w = get<WireRectangle>();
                colour(w);
                w->draw(frame(50), kGalleryPass);
            }},
        {"WireSlopedCylinder",
            [&] {
                auto* w = get<WireSlopedCylinder>();
                colour(w);
                w->draw(frame(40), 0.8f, 0.3f, 0.5f, 0.2f, kGalleryPass);
            }},
        {"WireSphere",
            [&] {
                auto* w = get<WireSphere>();
                colour(w);
                w->draw(frame(35), kGalleryPass);
            }},
        {"WireSphereSegment",
            [&] {
                auto* w = get<WireSphereSegment>();
                colour(w);
                // Two half-angles and a radius of 1.3, which the frame scales to 39 units.
                w->draw(frame(), 0.7f, 0.4f, 1.3f, kGalleryPass);
            }},
        {"WireTriangle",
            [&] {
                auto* w = get<WireTriangle>();
                colour(w);
                w->draw(point(-1, -1, 0), point(1.2f, -0.6f, 0), point(0, 1.2f, 0), kGalleryPass);
            }},
        {"WireWedge",
            [&] {
                auto* w = get<WireWedge>();
                colour(w);
                w->draw(frame(40), 0, 2, kGalleryPass);
            }},
        {"WireFoot L",
            [&] {
                auto* w = get<WireFoot>();
                colour(w);
                // The frame is written out instead of tilted: X points at the viewer with length
                // 1, while Y and Z lie in the picture plane at 20 units. Its triple product is
                // negative, so the type is drawn here with a mirrored frame. The point at scale 1
                // yields just the cell's centre.
                w->draw(matrixFromRows({0, 0, 1}, {0, 20, 0}, {20, 0, 0}, point(0, 0, 0, 1)), kLeft, kGalleryPass);
            }},
        {"WireFoot R",
            [&] {
                auto* w = get<WireFoot>();
                colour(w);
                // Same frame as the left foot, so a difference between the two cells comes from
                // the side argument and the colour.
                w->draw(matrixFromRows({0, 0, 1}, {0, 20, 0}, {20, 0, 0}, point(0, 0, 0, 1)), kRight, kGalleryPass);
            }},
        {"WireHand L",
            [&] {
                auto* w = get<WireHand>();
                colour(w);
                // Here the point has scale 30, so -0.3 moves the hand 9 units down its tilted axis
                // to bring it nearer the middle of the cell.
                w->draw(matrixFromRows({0, 0, 1}, {0, 20, 0}, {20, 0, 0}, point(0, -0.3f, 0, 30)), kLeft, kGalleryPass);
            }},
        {"WireHand R",
            [&] {
                auto* w = get<WireHand>();
                colour(w);
                w->draw(
                    matrixFromRows({0, 0, 1}, {0, 20, 0}, {20, 0, 0}, point(0, -0.3f, 0, 30)), kRight, kGalleryPass);
            }},
        {"WireHead",
            [&] {
                auto* w = get<WireHead>();
                colour(w);
                w->draw(frame(20), kGalleryPass);
            }},
        {"WirePelvis",
            [&] {
                auto* w = get<WirePelvis>();
                colour(w);
                w->draw(frame(25), kGalleryPass);
            }},
        {"WireSpineOrient",
            [&] {
                auto* w = get<WireSpineOrient>();
                colour(w);
                w->draw(frame(40), kGalleryPass);
            }},
        {"GradientCircle",
            [&] {
                auto* w = get<GradientCircle>();
                colour(w);
                w->draw(frame(35), kGalleryPass);
            }},
        {"TranslateManip",
            [&] {
                auto* w = get<TranslateManip>();
                // State, size and colours live on the prototype and draw has no arguments for
                // them, so they have to be set first.
                w->setState(7);
                w->setSizingMode(HandleWidget::kFixedSize);
                w->setSize(35);
                w->setHandleSize(0.3f);
                w->setCenterMode(0);
                w->setColour(Colour(1, 1, 1, 1));
                w->setSelectedColour(Colour(1, 1, 0, 1));
                w->draw(axisFrame(1), view, kGalleryPass);
            }},
        {"ScaleManip",
            [&] {
                auto* w = get<ScaleManip>();
                w->setState(1);
                w->setSizingMode(HandleWidget::kFixedSize);
                w->setSize(35);
                w->setHandleSize(0.2f);
                w->setCenterMode(0);
                w->setColour(Colour(1, 1, 1, 1));
                w->draw(axisFrame(1), view, {1, 0.7f, 1}, kGalleryPass);
            }},
        {"RotateManip",
            [&] {
                auto* w = get<RotateManip>();
                w->setState(8);
                w->setSizingMode(HandleWidget::kFixedSize);
                w->setSize(30);
                w->setColour(Colour(1, 1, 1, 1));
                // The three rings get a colour each, so a swapped axis can be seen in the saved
                // picture.
                w->setColourX(Colour(1, 0, 0, 1));
                w->setColourY(Colour(0, 1, 0, 1));
                w->setColourZ(Colour(0, 0, 1, 1));
                w->setSelectedColour(Colour(1, 1, 0, 1));
                w->draw(axisFrame(1), view, kGalleryPass);
            }},
        {"GimbalManip",
            [&] {
                auto* w = get<GimbalManip>();
                w->setState(4);
                w->setSizingMode(HandleWidget::kFixedSize);
                w->setSize(30);
                w->setSelectedColour(Colour(1, 1, 0, 1));
                // Takes three angles and a rotation order besides the frame, since the rings
                // depend on the order in which the angles apply.
                w->draw(axisFrame(1), {0.3f, 0.5f, 0.2f}, kvx::kXYZ, view, kGalleryPass);
            }},
        {"HingeJoint",
            [&] {
                auto* w = get<HingeJoint>();
                colour(w);
                w->draw(frame(35), 0.3f, 2.5f, kGalleryPass);
            }},
        {"RagdollJoint",
            [&] {
                auto* w = get<RagdollJoint>();
                w->setSize(35);
                // The joint is given a position and two axes instead of a matrix. A scale of 1
                // keeps those rows at unit length, and setSize alone decides how large it is.
                const Matrix f = frame(1);
                w->draw(f.getTranslation(), f.row(1), f.row(2), 0.6f, 0.3f, 0.4f, kGalleryPass);
            }},
        {"WireRagdollJoint",
            [&] {
                auto* w = get<WireRagdollJoint>();
                w->setSize(35);
                const Matrix f = frame(1);
                // The same numbers as for the solid joint, so the two neighbouring cells can be
                // compared.
                w->draw(f.getTranslation(), f.row(1), f.row(2), 0.6f, 0.3f, 0.4f, kGalleryPass);
            }},
        {"WireOnSolidArrow",
            [&] {
                auto* w = get<WireOnSolidArrow>();
                colour(w);
                // Half as thick again in the shaft as the plain wire arrow, 4.5 units against 3,
                // with a head radius of 9.
                w->draw(point(-1, -1, 0), point(1, 1, 0), 0.15f * 30, 0.3f * 30, 0.6f * 30, kGalleryPass);
            }},
        {"WireOnSolidBox",
            [&] {
                auto* w = get<WireOnSolidBox>();
                colour(w);
                w->draw(frame(40), kGalleryPass);
            }},
        {"WireOnSolidCapsule",
            [&] {
                auto* w = get<WireOnSolidCapsule>();
                colour(w);
                w->draw(frame(), 0.5f, 1.2f, kGalleryPass);
            }},
        {"WireOnSolidCappedCone",
            [&] {
                auto* w = get<WireOnSolidCappedCone>();
                colour(w);
                w->draw(frame(), 1, 1.5f, kGalleryPass);
            }},
        {"WireOnSolidCappedCylinder",
            [&] {
                auto* w = get<WireOnSolidCappedCylinder>();
                colour(w);
                w->draw(frame(40), kGalleryPass);
            }},
        {"WireOnSolidCone",
            [&] {
                auto* w = get<WireOnSolidCone>();
                colour(w);
                w->draw(frame(), 1, 1.5f, kGalleryPass);
            }},
        {"WireOnSolidCylinder",
            [&] {
                auto* w = get<WireOnSolidCylinder>();
                colour(w);
                w->draw(frame(40), kGalleryPass);
            }},
        {"WireOnSolidDisc",
            [&] {
                auto* w = get<WireOnSolidDisc>();
                colour(w);
                w->draw(frame(35), 0.2f, 4.5f, kGalleryPass);
            }},
        {"WireOnSolidHemiSphere",
            [&] {
                auto* w = get<WireOnSolidHemiSphere>();
                colour(w);
                w->draw(frame(35), kGalleryPass);
            }},
        {"WireOnSolidQuad",
            [&] {
                auto* w = get<WireOnSolidQuad>();
                colour(w);
                w->draw(point(-1, -1, 0), point(1, -0.8f, 0), point(0.8f, 1, 0), point(-1.1f, 0.9f, 0), kGalleryPass);
            }},
        {"WireOnSolidRectangle",
            [&] {
                auto* w = get<WireOnSolidRectangle>();
                colour(w);
                w->draw(frame(50), kGalleryPass);
            }},
        {"WireOnSolidSlopedCylinder",
            [&] {
                auto* w = get<WireOnSolidSlopedCylinder>();
                colour(w);
                w->draw(frame(40), 0.8f, 0.3f, 0.5f, 0.2f, kGalleryPass);
            }},
        {"WireOnSolidSphere",
            [&] {
                auto* w = get<WireOnSolidSphere>();
                colour(w);
                w->draw(frame(35), kGalleryPass);
            }},
        {"WireOnSolidTriangle",
            [&] {
                auto* w = get<WireOnSolidTriangle>();
                colour(w);
                w->draw(point(-1, -1, 0), point(1.2f, -0.6f, 0), point(0, 1.2f, 0), kGalleryPass);
            }},
        {"WireOnSolidSixDofJoint",
            [&] {
                auto* w = get<WireOnSolidSixDofJoint>();
                colour(w);
                w->draw(frame(60), 0.6f, 0.4f, kGalleryPass);
            }},
        {"WireOnSolidWedge",
            [&] {
                auto* w = get<WireOnSolidWedge>();
                colour(w);
                w->draw(frame(40), 0, 2, kGalleryPass);
            }},
        {"WireOnSolidTexturedBox",
            [&] {
                auto* w = get<WireOnSolidTexturedBox>();
                colour(w);
                w->draw(frame(40), kGalleryPass);
            }},
        {"WireOnSolidTexturedSphere",
            [&] {
                auto* w = get<WireOnSolidTexturedSphere>();
                colour(w);
                w->draw(frame(35), kGalleryPass);
            }},
        {"WireOnSolidTexturedCapsule",
            [&] {
                auto* w = get<WireOnSolidTexturedCapsule>();
                colour(w);
                w->draw(frame(), 0.5f, 1.2f, kGalleryPass);
            }},
    };
    // The grid has 8 * 7 = 56 cells. Entry 56 would get y = (7 - 1 - 7) * 96 + 48 = -48, below the
    // target, and its cell could not be read back.
    ASSERT_LE(shapes.size(), std::size_t(kColumns * kRows));
    for (const auto& shape : shapes) {
        shape.second();
        // Advances after the draw, so cell equals the table index the count below uses.
        ++cell;
    }
    // The draws name pass 0x1000, and the other passes are run too so that parts queued there
    // reach the picture. The result of getRenderPass is used without a check, so the list may hold
    // only passes the device has.
    for (unsigned pass : {0x1000u, 0x3000u, 0x4000u, 0x5000u, 0x7000u, 0x8000u})
        device->getRenderPass(pass)->render(passView.get());
    shot("wire-gallery", kWidth, kHeight);

    // Each cell shows something besides the background.
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    // The index arithmetic below expects rows without padding between them.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        // glReadPixels delivers the bottom row first, so entry 0 in the top row of cells has cy =
        // 6 and covers y from 576 to 671.
        const int cx = int(i) % kColumns, cy = kRows - 1 - int(i) / kColumns;
        int lit = 0;
        for (int y = cy * kCell; y < (cy + 1) * kCell; ++y)
            for (int x = cx * kCell; x < (cx + 1) * kCell; ++x) {
                const std::uint8_t* p = &pixels[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
                // Adds the channels, so a pure red or blue line counts as much as a green one. The
                // palette's darkest entries add up to about 408 when drawn at full strength.
                lit += p[0] + p[1] + p[2] > 150 ? 1 : 0;
            }
        // The limit is low against the 9216 pixels of a cell because a wire outline covers few of
        // them. A failure names the entry and the remaining cells are still checked.
        EXPECT_GT(lit, 40) << shapes[i].first;
    }
    device->endFrame();
    target->unbind();
    // The target is unbound first, so that it is not destroyed while it is the one being drawn to.
    device->destroyFrameBuffer(target);
}

} // namespace
} // namespace kvxtest
