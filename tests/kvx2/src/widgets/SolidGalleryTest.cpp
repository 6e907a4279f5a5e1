// Every solid type, the grid and the axis triad drawn side by side, turned to show their
// shading, at both levels; QSCOPE_SCREENSHOT_DIR keeps the picture for people to look at.

#include "kvx2/src/gl/Font.h"
#include "kvx2/src/widgets/Axis.h"
#include "kvx2/src/widgets/Grid.h"
#include "kvx2/src/widgets/SixDofJoint.h"
#include "kvx2/src/widgets/SolidArrow.h"
#include "kvx2/src/widgets/SolidBox.h"
#include "kvx2/src/widgets/SolidCappedCone.h"
#include "kvx2/src/widgets/SolidCappedCylinder.h"
#include "kvx2/src/widgets/SolidCapsule.h"
#include "kvx2/src/widgets/SolidCircle.h"
#include "kvx2/src/widgets/SolidCone.h"
#include "kvx2/src/widgets/SolidCylinder.h"
#include "kvx2/src/widgets/SolidDisc.h"
#include "kvx2/src/widgets/SolidHemiSphere.h"
#include "kvx2/src/widgets/SolidQuad.h"
#include "kvx2/src/widgets/SolidRectangle.h"
#include "kvx2/src/widgets/SolidSlopedCylinder.h"
#include "kvx2/src/widgets/SolidSphere.h"
#include "kvx2/src/widgets/SolidTexturedBox.h"
#include "kvx2/src/widgets/SolidTexturedCapsule.h"
#include "kvx2/src/widgets/SolidTexturedHemiSphere.h"
#include "kvx2/src/widgets/SolidTexturedSphere.h"
#include "kvx2/src/widgets/SolidTriangle.h"
#include "kvx2/src/widgets/SolidWedge.h"
#include "tests/kvx2/src/widgets/SolidFixture.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace kvxtest::solid {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Vector3;

// The 8 by 3 cells are all taken by the 24 entries of the test's table, so another entry needs
// another row.
constexpr int kCell = 48, kColumns = 8, kRows = 3;
constexpr int kWidth = kCell * kColumns, kHeight = kCell * kRows;

// Draws through the same fixture as the pixel tests but into a larger target of its own, so
// pixelCamera and renderPass, which are laid out for 32 x 32, are not used here.
class SolidGallery : public SolidWidgetTest
{
protected:
    // The colour is set on the widget before each draw, since a widget may still carry the one
    // from an earlier use.
    template <typename T>
    T* coloured(const Colour& colour)
    {
        T* w = widget<T>();
        w->setColour(colour);
        return w;
    }

    kvx::gl::Texture2d* checker()
    {
        // Squares of two texels on an 8 x 8 texture. Red stays at 255 and green and blue switch
        // together: texel (0, 0) gives 60, a red square, and (2, 0) gives 255, a white one.
        return makeTexture(8, [](int x, int y) {
            const int v = ((x / 2 + y / 2) % 2) != 0 ? 255 : 60;
            return Rgba{255, v, v, 255};
        });
    }
};

// A turn that shows three faces of a box, scaled and placed at the centre of a cell.
Matrix inCell(int index, float scale, float extraTurn = 0.0f)
{
    // The fixed tilt about Y and the variable one about X keep flat ends and side faces from being
    // seen exactly edge-on. Cones and the sloped cylinder pass -1.2 to lean the other way.
    const float a = 0.5f + extraTurn, b = 0.6f;
    Matrix turnX, turnY;
    turnX.setRow(1, Vector3(0, std::cos(a), std::sin(a)));
    turnX.setRow(2, Vector3(0, -std::sin(a), std::cos(a)));
    turnY.setRow(0, Vector3(std::cos(b), 0, -std::sin(b)));
    turnY.setRow(2, Vector3(std::sin(b), 0, std::cos(b)));
    Matrix m = turnY * turnX;
    // Only the three axis rows are scaled; the position is written afterwards, so the scale cannot
    // move the shape out of its cell.
    for (int row = 0; row < 3; ++row)
        m.setRow(row, m.row(row) * scale);
    // Rows are counted from the top while world y runs upward. Index 0 lands at (24, 120), and
    // index 9, in column 1 of row 1, at (72, 72).
    m.setRow(3, Vector3(float(index % kColumns * kCell + kCell / 2), float(kHeight - (index / kColumns) * kCell - kCell / 2), 0));
    return m;
}

Vector3 cellCentre(int index)
{
    // The scale does not reach the translation row, so 1 serves for any cell. Sharing inCell keeps
    // the shapes given by points, and the pixels sampled later, on the same centres.
    return inCell(index, 1).row(3);
}

TEST_P(SolidGallery, EveryTypeInItsCell)
{
    // The picture is 384 x 144, more than the fixture's target holds, so it gets its own buffer,
    // which has to stay bound until the pixels have been read.
    kvx::gl::FrameBuffer* big = device->createFrameBuffer(kWidth, kHeight, kvx::gl::ColourBufferFormat(0, 8, 8, 8, 8),
                                                          kvx::gl::DepthBufferFormat(0, 24), kvx::gl::MultiSampleMode());
    ASSERT_NE(big, nullptr);
    big->bind();
    device->setViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // One unit is one pixel, as in the small tests, with depth widened to 100 either way so that
    // the turned shapes, scaled up to 36, are not clipped.
    glOrtho(0, kWidth, 0, kHeight, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    device->loadMatrix(Matrix());
    glEnable(GL_DEPTH_TEST);
    device->setClearColour(Colour(0.15f, 0.15f, 0.2f, 1));
    device->clear(5);
    kvx::gl::Texture2d* texture = checker();
    kvx::gl::Font* font = device->createFont(L"DejaVu Sans Mono", 10);

    const Colour orange(1, 0.5f, 0.1f, 1), teal(0.1f, 0.8f, 0.7f, 1), white(1, 1, 1, 1);
    // An entry's place in this list is its cell. The entries capture by reference and run inside
    // this test, while the colours and the texture are still alive.
    const std::vector<std::function<void(int)>> cells = {
        [&](int i) { coloured<SolidBox>(orange)->draw(inCell(i, 22), kSolidPass); },
        [&](int i) { coloured<SolidCircle>(teal)->draw(inCell(i, 18), kSolidPass); },
        [&](int i) { coloured<SolidDisc>(orange)->draw(inCell(i, 18), 0.3f, 2.6f, kSolidPass); },
        [&](int i) { coloured<SolidCone>(teal)->draw(inCell(i, 1, -1.2f), 12, 26, kSolidPass); },
        [&](int i) { coloured<SolidCylinder>(orange)->draw(inCell(i, 18), kSolidPass); },
        [&](int i) { coloured<SolidHemiSphere>(teal)->draw(inCell(i, 18), kSolidPass); },
        [&](int i) { coloured<SolidCapsule>(orange)->draw(inCell(i, 1), 9, 18, kSolidPass); },
        [&](int i) { coloured<SolidCappedCone>(teal)->draw(inCell(i, 1, -1.2f), 12, 26, kSolidPass); },
        [&](int i) { coloured<SolidCappedCylinder>(orange)->draw(inCell(i, 18), kSolidPass); },
        [&](int i) { coloured<SolidSphere>(teal)->draw(inCell(i, 18), kSolidPass); },
        [&](int i) {
            // This type takes end points instead of a frame, so it is placed around the cell
            // centre and lies flat in the screen plane without the turn.
            const Vector3 c = cellCentre(i);
            coloured<SolidArrow>(orange)->draw(c + Vector3(-16, -16, 0), c + Vector3(16, 16, 0), 3, 7, 12, kSolidPass);
        },
        [&](int i) {
            const Vector3 c = cellCentre(i);
            coloured<SolidQuad>(teal)->draw(c + Vector3(-18, 10, 0), c + Vector3(-12, -16, 0), c + Vector3(16, -12, 0),
                                            c + Vector3(12, 16, 0), kSolidPass);
        },
        [&](int i) {
            const Vector3 c = cellCentre(i);
            coloured<SolidTriangle>(orange)->draw(c + Vector3(-18, -14, 0), c + Vector3(18, -14, 0),
                                                  c + Vector3(0, 18, 0), kSolidPass);
        },
        [&](int i) {
            // Only the position of the cell's frame is kept: the axes are replaced by unturned
            // ones, giving a rectangle of 34 by 22 facing the camera.
            Matrix m = inCell(i, 1);
            m.setRow(0, Vector3(34, 0, 0));
            m.setRow(1, Vector3(0, 22, 0));
            m.setRow(2, Vector3(0, 0, 1));
            coloured<SolidRectangle>(teal)->draw(m, kSolidPass);
        },
        [&](int i) { coloured<SolidSlopedCylinder>(orange)->draw(inCell(i, 28, -1.2f), 0.6f, 0.3f, 0.6f, 0.3f, kSolidPass); },
        [&](int i) { coloured<SolidWedge>(teal)->draw(inCell(i, 18, 0.9f), 0.2f, 2.2f, kSolidPass); },
        [&](int i) { coloured<SolidSixDofJoint>(orange)->draw(inCell(i, 36, 1.0f), 1.2f, 0.7f, kSolidPass); },
        [&](int i) { coloured<WireSixDofJoint>(teal)->draw(inCell(i, 36, 1.0f), 1.2f, 0.7f, kSolidPass); },
        [&](int i) {
            // The texture must be set before the draw, as the record stores its pointer at that
            // moment. The texture therefore has to outlive the render below.
            SolidTexturedBox* box = coloured<SolidTexturedBox>(white);
            box->setTexture(texture);
            box->draw(inCell(i, 22), kSolidPass);
        },
        [&](int i) {
            SolidTexturedSphere* sphere = coloured<SolidTexturedSphere>(white);
            sphere->setTexture(texture);
            sphere->draw(inCell(i, 18), kSolidPass);
        },
        [&](int i) {
            SolidTexturedHemiSphere* dome = coloured<SolidTexturedHemiSphere>(white);
            dome->setTexture(texture);
            dome->draw(inCell(i, 18), kSolidPass);
        },
        [&](int i) {
            SolidTexturedCapsule* capsule = coloured<SolidTexturedCapsule>(white);
            capsule->setTexture(texture);
            capsule->draw(inCell(i, 1), 9, 18, kSolidPass);
        },
        [&](int i) { widget<Grid>()->draw(inCell(i, 0.4f), kSolidPass); },
        [&](int i) { widget<Axis>()->draw(passView.get(), inCell(i, 14), true, kSolidPass); },
    };
    // A 25th entry would get y = 144 - 144 - 24 = -24, below the picture, so the table's size is
    // checked before anything is drawn.
    ASSERT_LE(cells.size(), std::size_t(kColumns * kRows));
    device->beginFrame();
    for (std::size_t i = 0; i < cells.size(); ++i)
        cells[i](int(i));
    // Set by hand because renderPass would put the eye above (16, 16), the middle of the small
    // target; here it belongs above (192, 72).
    passView.setFaceCulling(1);
    Matrix camera;
    camera.setRow(3, Vector3(kWidth / 2.0f, kHeight / 2.0f, 50));
    passView.setCameraWorld(camera);
    device->getRenderPass(kSolidPass)->render(passView.get());

    // Written only when the variable is set, and before the buffer is unbound. The level is part
    // of the name, so the two runs do not overwrite each other.
    if (const char* dir = std::getenv("QSCOPE_SCREENSHOT_DIR"))
        offscreengl::writePpm(std::string(dir) + "/solid-gallery-" + level() + ".ppm",
                              offscreengl::readPixels(kWidth, kHeight), kWidth, kHeight);
    // Something of every type shows at the centre of its cell, unlike the background.
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const Vector3 c = cellCentre(int(i));
        // Samples a 5 x 5 grid, 3 pixels apart, since thin lines or the gaps of an open shape may
        // miss the exact centre. One differing sample is enough.
        int differing = 0;
        for (int dy = -6; dy <= 6; dy += 3)
            for (int dx = -6; dx <= 6; dx += 3) {
                const Rgba p = at(int(c.x) + dx, int(c.y) + dy);
                // The clear colour 0.15, 0.15, 0.2 reads back as 38, 38, 51. The three differences
                // must sum to more than 30, so rounding is not taken for a shape.
                differing += std::abs(p[0] - 38) + std::abs(p[1] - 38) + std::abs(p[2] - 51) > 30 ? 1 : 0;
            }
        EXPECT_GT(differing, 0) << "cell " << i;
    }
    // The frame ends before the texture goes, because the queued records still hold its pointer,
    // and the buffer is unbound before it is destroyed.
    device->endFrame();
    big->unbind();
    device->destroyFont(font);
    device->destroyTexture2d(texture);
    device->destroyFrameBuffer(big);
}

INSTANTIATE_TEST_SUITE_P(BothLevels, SolidGallery, ::testing::Bool(), levelName);

} // namespace
} // namespace kvxtest::solid
