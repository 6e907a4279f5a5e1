// The wire widget types drawn through a render pass of a real device and read back, at the
// GLSL level and at the fixed-function level, with their records, their geometry counts and
// the composites' parts.

#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/gl/VertexBuffer.h"
#include "kvx2/src/widgets/WireCurves.h"
#include "kvx2/src/widgets/WireFlat.h"
#include "kvx2/src/widgets/WireRound.h"
#include "kvx2/src/widgets/WireSpheres.h"
#include "tests/kvx2/src/widgets/WidgetTestSupport.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace kvxtest {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Vector3;
using kvx::gl::Technique;

// Draws wire shapes through one render pass and tests them in two ways: by probing pixels of a 32
// x 32 target and by reading the queued records before they are rendered. A table of cases serves
// both technique levels, with one function that clears, draws, renders and probes for each case.
// The shape functions use the shared prototypes and leave the colour to the caller, which sets
// green because the pixel test looks for it. Subdivision, vertex counts and perpendicular frames
// are tested as plain functions without a device.
constexpr unsigned kWirePass = 0x1000;

// Fetches the shared prototype of T. The static cast holds as long as kTypeId is the id under
// which T was registered.
template <typename T>
T* wirePrototype(kvx::gl::Device* device)
{
    return static_cast<T*>(device->getWidgetFactory()->getWidget(T::kTypeId));
}

DeferredWidgetContainer* wireContainer(kvx::gl::Device* device, unsigned type, unsigned pass = kWirePass)
{
    // Each pass has its own container per type. The pass must exist, because its pointer is used
    // at once.
    return device->getRenderPass(pass)->getWidgetContainer(type);
}

Matrix rows(const Vector3& x, const Vector3& y, const Vector3& z, const Vector3& t)
{
    return matrixFromRows(x, y, z, t);
}

/// World units are pixels of the 32 x 32 target.
void wirePixelCamera(kvx::gl::Device* device)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The depth range of 20 either way leaves room for the largest reach in the table, a radius of
    // 10.
    glOrtho(0, 32, 0, 32, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    device->loadMatrix(Matrix());
}

void renderWirePass(kvx::gl::Device* device)
{
    kvxtest::PassViewport view;
    // Culling is off because many of the frames below are mirrored and would turn faces round.
    view.setFaceCulling(0);
    device->getRenderPass(kWirePass)->render(view.get());
}

bool litAt(int x, int y)
{
    const Rgba p = WidgetReadBack::pixel(x, y);
    // Asks for green with little red, so neither the black background nor a white line passes.
    return p[1] > 128 && p[0] < 64;
}

/// Lit at the pixel or one of its eight neighbours: lines off the axes may land a pixel off.
bool litNear(int x, int y)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (litAt(x + dx, y + dy))
                return true;
    return false;
}

struct Spot {
    int x, y;
};

/// One wire shape drawn in green into the pass, with pixels it must cover and pixels it
/// must leave dark.
struct WireCase {
    const char* name;
    unsigned type;
    std::function<void(kvx::gl::Device*)> draw;
    // Lit spots are looked up with litNear and dark ones with litAt, so a line may be a pixel off
    // but a dark spot has to be dark only at its own pixel.
    std::vector<Spot> lit, dark;
};

// Centres end in .5 because pixel centres do: a radius of 8 about 16.5 ends at 24.5, the middle of
// pixel 24. Shapes that lie in their X-Z plane get Y of the screen as their Z row, which turns
// them towards the viewer.
std::vector<WireCase> wireCases()
{
    const Vector3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);
    return {
        {"circle", WireCircle::kTypeId,
            [=](kvx::gl::Device* d) {
                // At 45 degrees the circle is 8 * 0.707 = 5.66 from the centre on both axes, so it
                // passes through pixel 22, 22.
                wirePrototype<WireCircle>(d)->draw(rows(X * 8, Z, Y * 8, {16.5f, 16.5f, 0}), kWirePass);
            },
            {{16, 24}, {24, 16}, {16, 8}, {8, 16}, {22, 22}}, {{16, 16}, {16, 27}, {12, 12}}},
        {"disc", WireDisc::kTypeId,
            [=](kvx::gl::Device* d) {
                // A quarter sector: two straight edges along X and Y and the arc between them.
                // Pixel 19, 19 is inside it and stays dark, because only the outline is drawn.
                wirePrototype<WireDisc>(d)->draw(rows(X * 8, Z, Y * 8, {16.5f, 16.5f, 0}), 0, 1.5707964f, kWirePass);
            },
            {{20, 16}, {16, 20}, {22, 22}}, {{12, 16}, {16, 12}, {19, 19}}},
        {"cone", WireCone::kTypeId,
            [=](kvx::gl::Device* d) {
                // The base is at y = 8.5 and the apex at 18.5. Half way up the radius is 3, which
                // puts the left slant at x = 13.5.
                wirePrototype<WireCone>(d)->draw(rows(X, Y, Z, {16.5f, 8.5f, 0}), 6, 10, kWirePass);
            },
            {{12, 8}, {21, 8}, {16, 13}, {13, 13}}, {{16, 21}, {25, 8}, {20, 16}}},
        {"cylinder", WireCylinder::kTypeId,
            [=](kvx::gl::Device* d) {
                // The Z row is the full height, so 10 about 16.5 runs from 11.5 to 21.5, while the
                // X and Y rows are radii. The end circles are seen edge-on as horizontal lines.
                wirePrototype<WireCylinder>(d)->draw(rows(X * 6, Z * 6, Y * 10, {16.5f, 16.5f, 0}), kWirePass);
            },
            {{10, 16}, {22, 16}, {16, 16}, {13, 21}, {13, 11}}, {{16, 24}, {25, 16}, {13, 16}}},
        {"capsule", WireCapsule::kTypeId,
            [=](kvx::gl::Device* d) {
                // The length counts the straight part alone: 4 up from the centre and another 4
                // for the cap reaches y = 24.5.
                wirePrototype<WireCapsule>(d)->draw(rows(X, Z, Y, {16.5f, 16.5f, 0}), 4, 8, kWirePass);
            },
            {{12, 16}, {20, 16}, {16, 24}, {16, 8}}, {{16, 27}, {16, 5}, {24, 16}, {14, 16}}},
        {"hemisphere", WireHemiSphere::kTypeId,
            [=](kvx::gl::Device* d) {
                wirePrototype<WireHemiSphere>(d)->draw(rows(X * 8, Y * 8, Z * 8, {16.5f, 10.5f, 0}), kWirePass);
            },
            {{16, 18}, {10, 10}, {22, 16}}, {{16, 21}, {16, 7}, {20, 13}}},
        {"sloped-cylinder", WireSlopedCylinder::kTypeId,
            [=](kvx::gl::Device* d) {
                // The radius goes from 8 at the bottom to 2 at the top, so half way up it is 5 and
                // the sides cross x = 11.5 and 21.5.
                wirePrototype<WireSlopedCylinder>(d)->draw(
                    rows(X, Z, Y * 12, {16.5f, 16.5f, 0}), 8, 2, 1, 1, kWirePass);
            },
            {{10, 10}, {17, 22}, {21, 16}, {11, 16}}, {{24, 22}, {16, 25}, {25, 16}}},
        {"box", WireBox::kTypeId,
            [=](kvx::gl::Device* d) {
                // Rows are full edges: 10 about 16.5 runs from 11.5 to 21.5, and 6 runs from 13.5
                // to 19.5.
                wirePrototype<WireBox>(d)->draw(rows(X * 10, Y * 6, Z * 4, {16.5f, 16.5f, 0}), kWirePass);
            },
            {{11, 16}, {21, 16}, {16, 13}, {16, 19}}, {{16, 16}, {24, 16}, {16, 22}}},
        {"quad", WireQuad::kTypeId,
            [](kvx::gl::Device* d) {
                wirePrototype<WireQuad>(d)->draw(
                    {4.5f, 4.5f, 0}, {27.5f, 4.5f, 0}, {27.5f, 27.5f, 0}, {4.5f, 27.5f, 0}, kWirePass);
            },
            {{16, 4}, {27, 16}, {16, 27}, {4, 16}}, {{16, 16}, {30, 16}, {16, 1}}},
        {"rectangle", WireRectangle::kTypeId,
            [=](kvx::gl::Device* d) {
                // The Z row plays no part.
                wirePrototype<WireRectangle>(d)->draw(rows(X * 12, Y * 8, {5, 7, 9}, {16.5f, 16.5f, 0}), kWirePass);
            },
            {{10, 16}, {22, 16}, {16, 12}, {16, 20}}, {{16, 16}, {25, 16}, {16, 23}}},
        {"triangle", WireTriangle::kTypeId,
            [](kvx::gl::Device* d) {
                wirePrototype<WireTriangle>(d)->draw({4.5f, 4.5f, 0}, {27.5f, 4.5f, 0}, {4.5f, 27.5f, 0}, kWirePass);
            },
            {{16, 4}, {4, 16}, {16, 16}}, {{21, 21}, {9, 9}}},
        {"bezier", WireBezier::kTypeId,
            [](kvx::gl::Device* d) {
                // The curve's middle is at y = (16.5 + 3 * 28.5 + 3 * 28.5 + 16.5) / 8 = 25.5. The
                // dark spots at 16, 29 and 4, 26 lie by the control polygon, which must not be
                // drawn.
                wirePrototype<WireBezier>(d)->draw(
                    {4.5f, 16.5f, 0}, {4.5f, 28.5f, 0}, {28.5f, 28.5f, 0}, {28.5f, 16.5f, 0}, kWirePass);
            },
            {{4, 16}, {28, 16}, {16, 25}}, {{16, 16}, {16, 29}, {4, 26}}},
        {"sphere", WireSphere::kTypeId,
            [=](kvx::gl::Device* d) {
                wirePrototype<WireSphere>(d)->draw(rows(X * 8, Y * 8, Z * 8, {16.5f, 16.5f, 0}), kWirePass);
            },
            {{22, 22}, {16, 20}, {20, 16}, {16, 24}}, {{19, 19}, {26, 26}, {16, 27}}},
        {"sphere-segment", WireSphereSegment::kTypeId,
            [=](kvx::gl::Device* d) {
                // The segment opens along its Z row, here upwards from y = 6.5 to 16.5. Its edge
                // at half-angle 0.5 is at x = 16.5 + 4.8 and y = 6.5 + 8.8, near pixel 21, 15.
                wirePrototype<WireSphereSegment>(d)->draw(rows(X, Z, Y, {16.5f, 6.5f, 0}), 0.5f, 0.5f, 10, kWirePass);
            },
            {{16, 16}, {18, 10}, {21, 15}}, {{16, 20}, {25, 10}, {16, 3}}},
        {"wedge", WireWedge::kTypeId,
            [=](kvx::gl::Device* d) {
                // The Y row is -Z to keep the frame right-handed. With +Z it would be mirrored,
                // the wedge would negate X, and the sector would open to the left of the lit
                // spots.
                wirePrototype<WireWedge>(d)->draw(rows(X * 10, -Z, Y * 10, {6.5f, 6.5f, 0}), 0, 1.5707964f, kWirePass);
            },
            {{11, 6}, {6, 11}, {13, 13}}, {{20, 20}, {9, 9}, {3, 6}}},
    };
}

void drawsEachWireTypeAtItsPlace(kvx::gl::Device* device, Technique::Api expected, const char* level)
{
    wirePixelCamera(device);
    for (const WireCase& shape : wireCases()) {
        SCOPED_TRACE(shape.name);
        DeferredWidget* widget = device->getWidgetFactory()->getWidget(shape.type);
        ASSERT_NE(widget, nullptr);
        // A failed ASSERT leaves only this helper and skips the remaining cases; the calling test
        // continues after it.
        ASSERT_NE(widget->getManager()->getTechnique(), nullptr);
        // The circle has no technique between fixed function and geometry shaders.
        const Technique::Api api = shape.type == WireCircle::kTypeId ? Technique::kGL1 : expected;
        EXPECT_EQ(widget->getManager()->getTechniqueApi(), api);

        device->setClearColour(Colour(0, 0, 0, 1));
        // Clearing for each case keeps the lines of the previous shape from lighting this one's
        // spots.
        device->clear(5);
        device->beginFrame();
        // The colour must be on the prototype before the draw, which copies it into the record.
        widget->setColour(Colour(0, 1, 0, 1));
        shape.draw(device);
        // Exactly one record also means that nothing was left over from the frame of the previous
        // case.
        EXPECT_EQ(wireContainer(device, shape.type)->numWidgets(), 1u);
        renderWirePass(device);
        for (const Spot& s : shape.lit)
            EXPECT_TRUE(litNear(s.x, s.y)) << s.x << ", " << s.y;
        for (const Spot& s : shape.dark)
            EXPECT_FALSE(litAt(s.x, s.y)) << s.x << ", " << s.y;
        WidgetReadBack::shot(std::string("wire-") + level + "-" + shape.name, 32, 32);
        device->endFrame();
    }
}

class WireWidgetTest : public WidgetShadersTest { };

class WireWidgetWithoutShaderFiles : public NoWidgetShadersTest { };

TEST_F(WireWidgetTest, EachTypeDrawsItsOutlineAtTheGLSLLevel)
{
    drawsEachWireTypeAtItsPlace(device, Technique::kGL2, "gl2");
}

TEST_F(WireWidgetWithoutShaderFiles, EachTypeDrawsItsOutlineAtTheFixedFunctionLevel)
{
    drawsEachWireTypeAtItsPlace(device, Technique::kGL1, "gl1");
}

TEST_F(WireWidgetTest, ABufferedTypeWhoseUploadFailedDrawsNothingStale)
{
    wirePixelCamera(device);
    device->beginFrame();
    WireBox* box = wirePrototype<WireBox>(device);
    // The test needs a technique that uploads its lines into a buffer, so it stops if the box came
    // up at another level.
    ASSERT_EQ(box->getManager()->getTechniqueApi(), Technique::kGL2);
    box->setColour(Colour(0, 1, 0, 1));
    box->draw(rows({10, 0, 0}, {0, 6, 0}, {0, 0, 4}, {16.5f, 16.5f, 0}), kWirePass);
    renderWirePass(device);
    // The left side of the first box is at 16.5 - 5 = 11.5. Seeing it lit proves that the buffer
    // held lines before the upload is made to fail.
    EXPECT_TRUE(litNear(11, 16));
    device->endFrame();

    // The next frame's upload cannot take the scratch block: last frame's lines must not
    // be drawn for this frame's record.
    device->clear(5);
    device->beginFrame();
    box->draw(rows({4, 0, 0}, {0, 4, 0}, {0, 0, 4}, {4.5f, 4.5f, 0}), kWirePass);
    // The test itself holds the scratch block while the pass renders, so the upload cannot lock
    // it.
    ASSERT_NE(kvx::gl::ScratchMemory::lock(16), nullptr);
    renderWirePass(device);
    kvx::gl::ScratchMemory::unlock();
    EXPECT_FALSE(litNear(11, 16));
    // The new box would have its left side at 4.5 - 2 = 2.5. Neither the old nor the new lines may
    // show.
    EXPECT_FALSE(litNear(2, 4));
    device->endFrame();
}

TEST_F(WireWidgetTest, RecordsKeepTheirLayouts)
{
    device->beginFrame();
    // The triple product of the axes is -2 * 3 * 4 = -24, so types that require a right-handed
    // frame have to negate X.
    const Matrix mirrored = rows({-2, 0, 0}, {0, 3, 0}, {0, 0, 4}, {5, 6, 7});
    auto record = [&](unsigned type) {
        // Reads the first record of a type before the pass is rendered. The pointer goes straight
        // into the container and does not survive its growth.
        return static_cast<const float*>(wireContainer(device, type)->getWidgetData(0));
    };

    WireCone* cone = wirePrototype<WireCone>(device);
    cone->setColour(Colour(0.1f, 0.2f, 0.3f, 0.4f));
    cone->draw(mirrored, 1.5f, 2.5f, kWirePass); // radius first, stored after the height
    // Twelve floats of transform, four of colour, then height and radius at 16 and 17, and two
    // floats of padding to reach 80 bytes.
    const float expectedCone[20] = {2, 0, 0, 0, 3, 0, 0, 0, 4, 5, 6, 7, 0.1f, 0.2f, 0.3f, 0.4f, 2.5f, 1.5f, 0, 0};
    for (int i = 0; i < 20; ++i) // mirrored: X negated, its zeros to -0
        EXPECT_EQ(record(WireCone::kTypeId)[i], expectedCone[i]) << i;

    WireCapsule* capsule = wirePrototype<WireCapsule>(device);
    capsule->setColour(Colour(1, 0, 0, 1));
    capsule->draw(mirrored, 0.5f, 3.0f, kWirePass);
    const float* c = record(WireCapsule::kTypeId);
    EXPECT_EQ(c[0], -2); // the full matrix as it is
    EXPECT_EQ(c[14], 7);
    // Sixteen matrix floats and four of colour come first, so the parameters start at 20.
    EXPECT_EQ(c[20], 3.0f); // length, then radius
    EXPECT_EQ(c[21], 0.5f);

    // The sphere keeps a mirrored frame, the wedge makes it right-handed.
    wirePrototype<WireSphere>(device)->draw(mirrored, kWirePass);
    EXPECT_EQ(record(WireSphere::kTypeId)[0], -2);
    wirePrototype<WireWedge>(device)->draw(mirrored, 0.25f, 0.75f, kWirePass);
    const float* w = record(WireWedge::kTypeId);
    // This record has a packed transform of twelve floats, which puts the two angles at 16 and 17,
    // behind the colour.
    EXPECT_EQ(w[0], 2);
    EXPECT_EQ(w[16], 0.25f);
    EXPECT_EQ(w[17], 0.75f);

    WireCircle* circle = wirePrototype<WireCircle>(device);
    circle->draw(mirrored, kWirePass);
    const float* r = record(WireCircle::kTypeId);
    EXPECT_EQ(r[0], -2); // X row
    // The circle stores three rows of four floats and leaves out Y: Z starts at 4 and the centre
    // at 8, so index 6 is Z's third component and 9 the centre's y.
    EXPECT_EQ(r[6], 4); // Z row
    EXPECT_EQ(r[9], 6); // centre

    const Vector3 p[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    wirePrototype<WireQuad>(device)->draw(p[0], p[1], p[2], p[3], kWirePass);
    wirePrototype<WireTriangle>(device)->draw(p[0], p[1], p[2], kWirePass);
    // The quad's second point follows directly at index 3, while the triangle's starts at 4 and
    // index 3 holds the first point's fourth float.
    EXPECT_EQ(record(WireQuad::kTypeId)[3], 4); // packed at three floats
    EXPECT_EQ(record(WireTriangle::kTypeId)[4], 4); // four floats a point
    EXPECT_EQ(record(WireTriangle::kTypeId)[3], 0);

    // Vectors and matrix rows go into their 16-byte slots whole, fourth float included.
    Matrix withFourths = mirrored;
    withFourths.m[3] = 8;
    withFourths.m[15] = 1;
    circle->draw(withFourths, kWirePass);
    // Index 1, since the circle drawn earlier in this frame is record 0.
    const float* fourths = static_cast<const float*>(wireContainer(device, WireCircle::kTypeId)->getWidgetData(1));
    EXPECT_EQ(fourths[3], 8); // X row
    EXPECT_EQ(fourths[11], 1); // translation row
    wirePrototype<WireTriangle>(device)->draw(Vector3(1, 2, 3, 9), p[1], p[2], kWirePass);
    EXPECT_EQ(static_cast<const float*>(wireContainer(device, WireTriangle::kTypeId)->getWidgetData(1))[3], 9);

    // A pass of its own per pass id; a pass the device lacks takes nothing.
    wirePrototype<WireBox>(device)->draw(mirrored, 0x3000);
    // Drawing into a pass the device does not have is ignored, and the record does not end up in
    // another pass instead.
    wirePrototype<WireBox>(device)->draw(mirrored, 0x6000);
    EXPECT_EQ(wireContainer(device, WireBox::kTypeId, 0x3000)->numWidgets(), 1u);
    EXPECT_EQ(wireContainer(device, WireBox::kTypeId)->numWidgets(), 0u);
    device->endFrame();
}

// Makes writePositions callable from the test, which can then expand a record without a device.
struct BezierLines : gl2_WireBezier {
    using gl2_WireBezier::writePositions;
};

TEST(WireBezierCurve, SubdivisionAndEnds)
{
    WireBezierData record{};
    const Vector3 p[4] = {{0, 0, 0}, {0, 3, 0}, {3, 3, 0}, {3, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        record.points[i][0] = p[i].x;
        record.points[i][1] = p[i].y;
        record.points[i][2] = p[i].z;
    }
    EXPECT_EQ(WireBezier::curvePoint(record, 0), p[0]);
    // Step 127 is the end of the curve, reached by summing weights, so it is compared with a
    // tolerance.
    EXPECT_TRUE(WireBezier::curvePoint(record, 127).equals(p[3], 1e-5f));
    const float* w = WireBezier::weights();
    for (int k = 0; k < WireBezier::kSteps; ++k)
        EXPECT_NEAR(w[k * 4] + w[k * 4 + 1] + w[k * 4 + 2] + w[k * 4 + 3], 1.0f, 1e-5f) << k;

    BezierLines lines;
    // 128 segments of two vertices: 127 between the steps and a last one to p3. The count is
    // asserted first because the output buffer below is sized by it.
    ASSERT_EQ(lines.verticesPerRecord(), 256u);
    std::vector<Vector3> out(256);
    lines.writePositions(&record, out.data());
    EXPECT_EQ(out[0], p[0]);
    // Compared exactly, because the final vertex is the control point itself and not a computed
    // step.
    EXPECT_EQ(out[255], p[3]);
    for (int k = 1; k < 127; ++k) { // each inner point ends one segment and starts the next
        EXPECT_EQ(out[2 * k - 1], out[2 * k]) << k;
        EXPECT_EQ(out[2 * k], WireBezier::curvePoint(record, k)) << k;
    }
    // The last segment, B127 to p3, has no length up to rounding.
    EXPECT_TRUE(out[254].equals(out[255], 1e-5f));
}

TEST(WireSphereSegmentGeometry, CountsAndBounds)
{
    kvx::Vector3Array vertices;
    std::vector<int> indices;
    struct Case {
        float ax, ay, r;
        // The points are 33 for the rim, whose 32 segments end where they began, 5 for the apex
        // and spokes, and one more than the segments of each arc: 33 + 5 + 17 + 17 = 72. The lines
        // are 32 + 4 + 16 + 16 = 68. A missing arc still leaves its one point.
        std::size_t points, lines;
    };
    const Case cases[] = {
        {0.5f, 0.5f, 1, 72, 68}, // 16-segment arcs
        {0, 0.5f, 1, 33 + 5 + 1 + 17, 52}, // no X-Z arc: its one point is never indexed
        {-1, 0.5f, 1, 33 + 5 + 1 + 17, 52}, // a negative half-angle draws no arc either
        {1e30f, 0.5f, 1, 33 + 5 + WireSphereSegment::kMaxArcSegments + 1 + 17,
            32 + 4 + WireSphereSegment::kMaxArcSegments + 16},
    };
    for (const Case& c : cases) {
        WireSphereSegment::buildVerticesAndIndices(c.ax, c.ay, c.r, vertices, indices);
        EXPECT_EQ(vertices.size(), c.points) << c.ax;
        // Two indices per line.
        EXPECT_EQ(indices.size(), 2 * c.lines) << c.ax;
        for (int index : indices)
            ASSERT_LT(std::size_t(index), vertices.size());
    }
    // Rim ends, spokes and the apex of a quarter-angle segment of radius 2.
    WireSphereSegment::buildVerticesAndIndices(0.5f, 0.25f, 2, vertices, indices);
    EXPECT_TRUE(vertices[0].equals({0, 2 * std::sin(0.25f), 2 * std::cos(0.25f)}, 1e-5f));
    // A quarter of the way round the 32 rim segments is index 8, where the X half-angle applies
    // alone: 2 * sin(0.5) is 0.96 and 2 * cos(0.5) is 1.76.
    EXPECT_TRUE(vertices[8].equals({2 * std::sin(0.5f), 0, 2 * std::cos(0.5f)}, 1e-5f));
    EXPECT_EQ(vertices[33], Vector3(0, 0, 0));

    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        WireSphereSegment::buildVerticesAndIndices(bad, 0.5f, 1, vertices, indices);
        // The arrays still hold the previous segment on the first pass, so this shows that bad
        // input empties them. A huge finite angle is limited instead, as in the table above.
        EXPECT_TRUE(vertices.empty() && indices.empty());
        WireSphereSegment::buildVerticesAndIndices(0.5f, 0.5f, bad, vertices, indices);
        EXPECT_TRUE(vertices.empty() && indices.empty());
    }
}

TEST(WireArrowFrame, UnitAndPerpendicularForEveryDirection)
{
    // Directions along an axis are the ones where a fixed auxiliary vector could be parallel to
    // the input and give a zero cross product. The last two lie between axes.
    const Vector3 directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, {0.6f, 0.8f, 0}, {-0.8f, 0, 0.6f}};
    for (const Vector3& d : directions) {
        Vector3 s, t;
        perpendicularFrame(d, s, t);
        EXPECT_NEAR(s.magnitude(), 1, 1e-5f);
        EXPECT_NEAR(t.magnitude(), 1, 1e-5f);
        EXPECT_NEAR(s.dot(d), 0, 1e-5f);
        EXPECT_NEAR(t.dot(d), 0, 1e-5f);
        EXPECT_NEAR(s.dot(t), 0, 1e-5f);
    }
}

TEST_F(WireWidgetTest, ArrowDrawsAConeHeadAndACylinderShaftInItsColour)
{
    wirePixelCamera(device);
    device->beginFrame();
    WireArrow* arrow = wirePrototype<WireArrow>(device);
    arrow->setColour(Colour(0, 1, 0, 1));
    // Along +X, where the first choice of auxiliary axis would be parallel.
    arrow->draw({4.5f, 16.5f, 0}, {28.5f, 16.5f, 0}, 2, 4, 8, kWirePass);
    // Asserted because the records are read through their pointers below. The arrow itself queues
    // nothing and consists of these two parts.
    ASSERT_EQ(wireContainer(device, WireCone::kTypeId)->numWidgets(), 1u);
    ASSERT_EQ(wireContainer(device, WireCylinder::kTypeId)->numWidgets(), 1u);
    EXPECT_EQ(wireContainer(device, WireArrow::kTypeId)->numWidgets(), 0u);
    const auto* head = static_cast<const WireConeData*>(wireContainer(device, WireCone::kTypeId)->getWidgetData(0));
    // In a packed transform the Y row starts at 3, Z at 6 and the translation at 9. The arrow is
    // 24 long with a head of 8, so the cone's base is at 28.5 - 8 = 20.5.
    EXPECT_TRUE(loadVector(head->transform.m + 9).equals({20.5f, 16.5f, 0}, 1e-5f)); // the cone's base
    EXPECT_TRUE(loadVector(head->transform.m + 3).equals({1, 0, 0}, 1e-5f)); // its Y towards the head
    EXPECT_EQ(head->height, 8);
    EXPECT_EQ(head->radius, 4);
    const auto* shaft =
        static_cast<const WireCylinderData*>(wireContainer(device, WireCylinder::kTypeId)->getWidgetData(0));
    EXPECT_TRUE(loadVector(shaft->transform.m + 9).equals({12.5f, 16.5f, 0}, 1e-5f));
    // The shaft takes the remaining 16 units from 4.5 to 20.5, and the cylinder is placed by its
    // middle, 12.5.
    EXPECT_NEAR(loadVector(shaft->transform.m + 6).magnitude(), 16, 1e-4f);
    // The arrow passes its colour on by setting it on the cone's and cylinder's prototypes, where
    // it stays for later draws of those types.
    EXPECT_EQ(wirePrototype<WireCone>(device)->getColour(), Colour(0, 1, 0, 1));
    EXPECT_EQ(wirePrototype<WireCylinder>(device)->getColour(), Colour(0, 1, 0, 1));

    renderWirePass(device);
    EXPECT_TRUE(litNear(20, 13)); // the cone's base seen edge-on
    // Half way along the head, at x = 24.5, the radius has shrunk from 4 to 2, so the slant is at
    // y = 18.5.
    EXPECT_TRUE(litNear(24, 18)); // its slant
    EXPECT_TRUE(litNear(12, 14)); // the shaft
    EXPECT_TRUE(litNear(4, 16)); // the shaft's end circle at the tail
    EXPECT_FALSE(litAt(12, 22));
    EXPECT_FALSE(litAt(30, 16));
    WidgetReadBack::shot("wire-arrow", 32, 32);
    device->endFrame();
}

} // namespace
} // namespace kvxtest
