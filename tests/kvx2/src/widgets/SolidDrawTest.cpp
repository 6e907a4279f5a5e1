// The solid widget types drawn through a render pass at both levels and read back: each
// shape's silhouette and colour at known pixels, composites leaving exactly their parts'
// records, the face-culling modes, and translucent records blended farthest first.

#include "kvx2/src/gl/VertexBuffer.h"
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
#include "kvx2/src/widgets/SolidTriangle.h"
#include "kvx2/src/widgets/SolidWedge.h"
#include "tests/kvx2/src/widgets/SolidFixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kvxtest::solid {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Vector3;

// The pixel checks depend on this being pure red: a covered pixel needs red above 120 and green
// plus blue below 40, so shading may dim a face but a wrong colour fails.
const Colour kRed(1, 0, 0, 1);

// One row of the table that drawEachShape runs. Pixels are (x, y) with y upward, as pixelCamera
// sets it up, so a shape's expected edges can be worked out directly from its frame and sizes.
struct ShapeCase
{
    const char* name;
    // Takes the fixture by its base type because SolidShapes is not declared yet at this point;
    // red() casts it back.
    std::function<void(SolidWidgetTest&)> draw;
    /// Records each type holds after the draw.
    std::map<unsigned, std::size_t> records;
    std::vector<std::pair<int, int>> inside;
    std::vector<std::pair<int, int>> outside;
};

// The using declaration republishes the fixture's protected widget() as public, which the free
// function red() needs because it is not a member.
class SolidShapes : public SolidWidgetTest
{
public:
    using SolidWidgetTest::widget;
    /// Each shape of the table alone, its records counted and its pixels read back.
    void drawEachShape();
};

// Colours the widget before handing it back, because the draw calls take no colour: a record gets
// whatever colour its widget has at the moment of the draw.
template <typename T>
T* red(SolidWidgetTest& test)
{
    // The downcast holds because drawEachShape and the tests below pass a SolidShapes; an object
    // of another fixture class would make it undefined behaviour.
    T* w = static_cast<SolidShapes&>(test).widget<T>();
    w->setColour(kRed);
    return w;
}

// A circle's frame facing the camera: X and Z span the screen, its normal is -Z.
Matrix facing(float radius)
{
    // With radius 8 the disc is centred on (16, 16): pixel (16, 21) lies about 5 up and is
    // covered, while (22, 22) is 6.5 off on both axes, 9.2 from the centre, and stays black.
    return frame(Vector3(radius, 0, 0), Vector3(0, 0, -1), Vector3(0, radius, 0), Vector3(16, 16, 0));
}

// Z along the screen's y axis, right-handed.
Matrix upright(float sx, float sz, const Vector3& t)
{
    // The cylinder row uses sx 6 and sz 20 about (16, 16), and its pixels fit a side from x 10 to
    // 22 and y 6 to 26. The capsule row passes 1 and 1 because its sizes are arguments of draw.
    return frame(Vector3(sx, 0, 0), Vector3(0, 0, -sx), Vector3(0, sz, 0), t);
}

const std::vector<ShapeCase>& shapeCases()
{
    // Built on the first call and shared by every later one, so both levels and the child test are
    // held to the same pixels. In the box row, scale 10 at (16, 16) covers 11 to 21: pixels 12 and
    // 20 are lit, 9 and 22 are not.
    static const std::vector<ShapeCase> cases = {
        {"box", [](SolidWidgetTest& t) { red<SolidBox>(t)->draw(placed(16, 16, 0, 10), kSolidPass); },
         {{SolidBox::kTypeId, 1}}, {{16, 16}, {12, 12}, {20, 20}}, {{9, 16}, {22, 16}, {16, 9}, {16, 22}}},
        {"circle", [](SolidWidgetTest& t) { red<SolidCircle>(t)->draw(facing(8), kSolidPass); },
         {{SolidCircle::kTypeId, 1}}, {{16, 16}, {16, 21}, {11, 16}}, {{16, 25}, {22, 22}, {6, 16}}},
        {"quarter disc",
         [](SolidWidgetTest& t) { red<SolidDisc>(t)->draw(facing(8), 0.0f, float(M_PI / 2), kSolidPass); },
         {{SolidDisc::kTypeId, 1}}, {{19, 19}, {22, 17}}, {{12, 12}, {19, 12}, {12, 19}}},
        {"cone",
         [](SolidWidgetTest& t) { red<SolidCone>(t)->draw(placed(16, 4, 0, 1), 6, 20, kSolidPass); },
         {{SolidCone::kTypeId, 1}}, {{16, 6}, {16, 18}}, {{16, 26}, {8, 6}, {24, 6}}},
        {"cylinder",
         [](SolidWidgetTest& t) { red<SolidCylinder>(t)->draw(upright(6, 20, Vector3(16, 16, 0)), kSolidPass); },
         {{SolidCylinder::kTypeId, 1}}, {{16, 16}, {12, 8}, {20, 24}}, {{16, 28}, {8, 16}, {24, 16}, {16, 4}}},
        {"hemisphere", [](SolidWidgetTest& t) { red<SolidHemiSphere>(t)->draw(placed(16, 16, 0, 8), kSolidPass); },
         {{SolidHemiSphere::kTypeId, 1}}, {{16, 16}, {20, 16}}, {{16, 25}, {23, 23}}},
        {"capsule",
         [](SolidWidgetTest& t) { red<SolidCapsule>(t)->draw(upright(1, 1, Vector3(16, 16, 0)), 4, 12, kSolidPass); },
         {{SolidCapsule::kTypeId, 1}}, {{16, 16}, {16, 8}, {16, 24}, {13, 16}}, {{16, 28}, {16, 4}, {10, 16}, {22, 16}}},
        {"capped cone",
         [](SolidWidgetTest& t) { red<SolidCappedCone>(t)->draw(placed(16, 4, 0, 1), 6, 20, kSolidPass); },
         {{SolidCone::kTypeId, 1}, {SolidCircle::kTypeId, 1}}, {{16, 6}, {16, 18}}, {{16, 26}, {8, 6}, {24, 6}}},
        {"capped cylinder",
         [](SolidWidgetTest& t) { red<SolidCappedCylinder>(t)->draw(upright(6, 20, Vector3(16, 16, 0)), kSolidPass); },
         {{SolidCylinder::kTypeId, 1}, {SolidCircle::kTypeId, 2}}, {{16, 16}, {12, 8}}, {{16, 28}, {8, 16}}},
        {"sphere", [](SolidWidgetTest& t) { red<SolidSphere>(t)->draw(placed(16, 16, 0, 8), kSolidPass); },
         {{SolidHemiSphere::kTypeId, 2}}, {{16, 16}, {20, 16}}, {{16, 25}, {23, 23}}},
        {"arrow",
         [](SolidWidgetTest& t) {
             // The shaft of radius 2 spans x 14 to 18, so (12, 10) and (20, 10) stay black. Pixel
             // (13, 21) is lit by the head alone: 8 long and ending at y 28, its radius at y 21.5
             // is 5 * 6.5 / 8, about 4.1.
             red<SolidArrow>(t)->draw(Vector3(16, 4, 0), Vector3(16, 28, 0), 2, 5, 8, kSolidPass);
         },
         {{SolidCone::kTypeId, 1}, {SolidCircle::kTypeId, 3}, {SolidCylinder::kTypeId, 1}},
         {{16, 8}, {16, 22}, {13, 21}},
         {{12, 10}, {20, 10}, {16, 29}}},
        // The short forms' normal points away from the camera: the fixed-function level
        // turns the face round, the program lights both sides.
        {"quad",
         [](SolidWidgetTest& t) {
             // The corners run top left, bottom left, bottom right, top right. That is the order
             // for which flatNormal gives -Z in the SolidGeometry test.
             red<SolidQuad>(t)->draw(Vector3(8, 24, 0), Vector3(8, 8, 0), Vector3(24, 8, 0), Vector3(24, 24, 0),
                                     kSolidPass);
         },
         {{SolidQuad::kTypeId, 1}}, {{16, 16}, {9, 9}, {23, 23}}, {{6, 16}, {26, 16}}},
        {"triangle",
         [](SolidWidgetTest& t) {
             // At y 20.5 the triangle is only 1.75 wide on each side of x 16, so (9, 20) and (23,
             // 20) are black although they lie inside its bounding box.
             red<SolidTriangle>(t)->draw(Vector3(8, 8, 0), Vector3(24, 8, 0), Vector3(16, 24, 0), kSolidPass);
         },
         {{SolidTriangle::kTypeId, 1}}, {{16, 12}, {16, 20}}, {{9, 20}, {23, 20}, {16, 26}}},
        {"rectangle",
         [](SolidWidgetTest& t) {
             // Covers x 8 to 24 and y 12 to 20. The record keeps the X, Y and T rows, so the 5 in
             // the Z row must not affect the silhouette.
             red<SolidRectangle>(t)->draw(
                 frame(Vector3(16, 0, 0), Vector3(0, 8, 0), Vector3(0, 0, 5), Vector3(16, 16, 0)), kSolidPass);
         },
         {{SolidRectangle::kTypeId, 1}}, {{16, 16}, {9, 13}, {23, 19}}, {{6, 16}, {16, 22}, {16, 10}}},
        {"sloped cylinder",
         [](SolidWidgetTest& t) {
             // The radius falls from 8 at y 6 to 3 at y 26. At y 24.5 it is about 3.4, so x 9 and
             // 23 are black there, while at y 8.5 it is about 7.4 and x 10 is lit.
             red<SolidSlopedCylinder>(t)->draw(upright(1, 20, Vector3(16, 16, 0)), 8, 3, 8, 3, kSolidPass);
         },
         {{SolidSlopedCylinder::kTypeId, 1}, {SolidCircle::kTypeId, 2}}, {{16, 16}, {10, 8}, {16, 24}},
         {{9, 24}, {23, 24}, {16, 28}, {6, 8}}},
        {"quarter wedge",
         [](SolidWidgetTest& t) {
             // The Z row points down the screen here, so the quarter from X to Z is the lower
             // right one; the quarter disc, whose Z row points up, lights the upper right instead.
             red<SolidWedge>(t)->draw(frame(Vector3(10, 0, 0), Vector3(0, 0, 10), Vector3(0, -10, 0), Vector3(16, 16, 0)),
                                      0.0f, float(M_PI / 2), kSolidPass);
         },
         {{SolidWedge::kTypeId, 1}}, {{19, 12}, {22, 14}}, {{12, 19}, {19, 19}, {12, 12}}},
        {"six-dof glyph",
         [](SolidWidgetTest& t) {
             // The glyph's X axis points at the camera. At a half angle of pi / 2 its rim is a
             // circle of radius 0.5, scaled by 20 to 10 pixels, so (24, 24), 12 from the centre,
             // stays black.
             red<SolidSixDofJoint>(t)->draw(
                 frame(Vector3(0, 0, 20), Vector3(20, 0, 0), Vector3(0, 20, 0), Vector3(16, 16, 0)), float(M_PI / 2),
                 float(M_PI / 2), kSolidPass);
         },
         {{SolidSixDofJoint::kTypeId, 1}}, {{16, 16}, {22, 16}, {16, 22}}, {{16, 28}, {28, 16}, {24, 24}}},
    };
    return cases;
}

// Types that own records. The arrow, sphere and capped shapes are left out because their draws
// land in the containers of their parts; drawEachShape counts every type listed here, so a stray
// record of one of them is caught.
const unsigned kAllSolidTypes[] = {SolidBox::kTypeId,  SolidCircle::kTypeId,     SolidDisc::kTypeId,
                                   SolidCone::kTypeId, SolidCylinder::kTypeId,   SolidHemiSphere::kTypeId,
                                   SolidCapsule::kTypeId, SolidQuad::kTypeId, SolidTriangle::kTypeId,
                                   SolidRectangle::kTypeId, SolidSlopedCylinder::kTypeId, SolidWedge::kTypeId,
                                   SolidSixDofJoint::kTypeId, WireSixDofJoint::kTypeId};

TEST_P(SolidShapes, EachShapeAtItsPixelsInItsColour)
{
    // Asserted in a pass of its own, because the next loop dereferences each widget.
    for (unsigned id : kAllSolidTypes)
        ASSERT_NE(device->getWidgetFactory()->getWidget(id), nullptr) << id;
    // Without this check the pixels could be right while the other level had drawn them.
    for (unsigned id : kAllSolidTypes)
        EXPECT_EQ(device->getWidgetFactory()->getWidget(id)->getManager()->getTechniqueApi(), expectedApi()) << id;
    drawEachShape();
}

TEST(SolidFallback, ContextWithoutShadersChoosesFixedFunction)
{
    // The name picks the GLSL instance, whose fixture points at the real shader folder, so the
    // fallback has to come from the context's abilities and not from absent files.
    EXPECT_TRUE(runChildTest("BothLevels/SolidShapes.DISABLED_FixedFunctionWithoutOpenGL2/GLSL",
                             {"MESA_GL_VERSION_OVERRIDE=1.4",
                              "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader"}));
}

// Run by the test above with the shader files present but no GLSL in the context.
TEST_P(SolidShapes, DISABLED_FixedFunctionWithoutOpenGL2)
{
    // Stops at once if the overrides did not take effect, since the rest would then test the
    // ordinary shader level.
    ASSERT_FALSE(device->getCaps()->hasGL20());
    // Compared with kGL1 directly: expectedApi() follows the parameter, which is true in this run,
    // and would answer kGL2.
    for (unsigned id : kAllSolidTypes)
        EXPECT_EQ(device->getWidgetFactory()->getWidget(id)->getManager()->getTechniqueApi(), kvx::gl::Technique::kGL1)
            << id;
    drawEachShape();
}

// Gives each row a frame of its own: clear, queue, count, render, read back. The counts are taken
// before the render and are exact, so records of the previous row have to be gone once the next
// frame begins.
void SolidShapes::drawEachShape()
{
    pixelCamera();
    for (const ShapeCase& shape : shapeCases()) {
        SCOPED_TRACE(shape.name);
        clearTarget();
        device->beginFrame();
        shape.draw(*this);
        // A type missing from the row's map must hold nothing. The sphere row, for example,
        // expects two hemisphere records and zero in every other container.
        for (unsigned id : kAllSolidTypes) {
            auto found = shape.records.find(id);
            EXPECT_EQ(container(id)->numWidgets(), found != shape.records.end() ? found->second : 0u) << id;
        }
        renderPass();
        shot(level() + "-" + shape.name, 32, 32);
        for (auto [x, y] : shape.inside) {
            const Rgba p = at(x, y);
            EXPECT_GT(p[0], 120) << x << "," << y;
            EXPECT_LT(p[1] + p[2], 40) << x << "," << y;
        }
        // Black here means that the three components sum to at most 12, which leaves room for
        // rounding but not for a shaded face.
        for (auto [x, y] : shape.outside)
            EXPECT_FALSE(lit(at(x, y))) << x << "," << y;
        device->endFrame();
    }
}

// With both half angles at pi / 2 the rim is a circle of radius 10 about (16, 16), which the pixel
// row y 16 crosses near x 6 and x 26. A filled glyph would fail at the centre.
TEST_P(SolidShapes, WireGlyphDrawsOnlyItsRim)
{
    pixelCamera();
    device->beginFrame();
    WireSixDofJoint* glyph = widget<WireSixDofJoint>();
    glyph->setColour(Colour(0, 1, 0, 0.5f));
    glyph->draw(frame(Vector3(0, 0, 20), Vector3(20, 0, 0), Vector3(0, 20, 0), Vector3(16, 16, 0)), float(M_PI / 2),
                float(M_PI / 2), kSolidPass);
    EXPECT_EQ(container(WireSixDofJoint::kTypeId)->numWidgets(), 1u); // one buffer whatever the alpha
    renderPass();
    shot(level() + "-wire six-dof glyph", 32, 32);
    EXPECT_FALSE(lit(at(16, 16)));
    // Searches a short span because a line may land a pixel to either side depending on the level.
    // Green at alpha 0.5 comes to about 127 when premultiplied, hence the limit of 100.
    auto rimAt = [](int x0, int x1, int y) {
        for (int x = x0; x <= x1; ++x)
            if (at(x, y)[1] > 100) // the program's colour is premultiplied by its alpha
                return true;
        return false;
    };
    EXPECT_TRUE(rimAt(24, 27, 16));
    EXPECT_TRUE(rimAt(5, 7, 16));
    EXPECT_FALSE(rimAt(9, 23, 16));
    device->endFrame();
}

// These shapes have a near and a far wall over their centre, so dropping either side must leave
// the other one visible, and lit rather than dark.
TEST_P(SolidShapes, ClosedAndTubularShapesShowLitInEveryCullingMode)
{
    pixelCamera();
    for (int culling : {0, 1, 2}) {
        SCOPED_TRACE(culling);
        clearTarget();
        device->beginFrame();
        // Each shape sits in its own quarter of the target, so one cannot cover for another that
        // vanished.
        red<SolidBox>(*this)->draw(placed(8, 24, 0, 8), kSolidPass);
        red<SolidCylinder>(*this)->draw(upright(4, 12, Vector3(24, 24, 0)), kSolidPass);
        red<SolidCapsule>(*this)->draw(upright(1, 1, Vector3(8, 8, 0)), 3, 6, kSolidPass);
        red<SolidSphere>(*this)->draw(placed(24, 8, 0, 5), kSolidPass);
        renderPass(culling);
        shot(level() + "-culling" + std::to_string(culling), 32, 32);
        // The first element is spelled as std::pair so that the list's element type can be
        // deduced; the bare braces after it convert to that type.
        for (auto [x, y] : {std::pair{8, 24}, {24, 24}, {8, 8}, {24, 8}}) {
            EXPECT_GT(at(x, y)[0], 120) << x << "," << y;
            EXPECT_LT(at(x, y)[2], 40) << x << "," << y;
        }
        device->endFrame();
    }
}

// The near box spans x 7 to 17 and the far one 15 to 25, so x 16 sees both, x 9 only the near and
// x 23 only the far. Queuing the near box first makes the blend depend on the sorting.
TEST_P(SolidShapes, TranslucentSolidsBlendFarthestFirst)
{
    pixelCamera();
    for (int culling : {1, 2}) { // the front list, then the back list
        SCOPED_TRACE(culling);
        clearTarget();
        device->beginFrame();
        SolidBox* box = widget<SolidBox>();
        box->setColour(Colour(1, 0, 0, 0.5f)); // near, drawn first
        box->draw(placed(12, 16, 0, 10), kSolidPass);
        box->setColour(Colour(0, 0, 1, 0.5f)); // far
        // The same widget serves both boxes, as each record keeps the colour set at its draw. The
        // two overlap in depth, z -5 to 5 against -8 to 2, so their order rests on the depth keys.
        box->draw(placed(20, 16, -3, 10), kSolidPass);
        SolidSixDofJoint* glyph = widget<SolidSixDofJoint>(); // a cone along +X, seen from the side
        glyph->setColour(Colour(0, 1, 0, 0.5f));
        glyph->draw(placed(10, 4, 0, 12), 1.0f, 1.0f, kSolidPass);
        // The cast relies on the box having the container kind with a second, transparent buffer,
        // which SolidRecords verifies. numWidgets() leaves that buffer out, so it must be zero
        // here.
        auto* boxes = static_cast<DeferredTransparentWidgetContainer*>(container(SolidBox::kTypeId));
        EXPECT_EQ(boxes->numTransparentWidgets(), 2u);
        EXPECT_EQ(boxes->numWidgets(), 0u);
        renderPass(culling);
        shot(level() + "-translucent" + std::to_string(culling), 32, 32);
        const Rgba overlap = at(16, 16), nearOnly = at(9, 16), farOnly = at(23, 16);
        // The near box was blended last, so it weighs more where both cover.
        EXPECT_GT(overlap[0], overlap[2] + 20);
        // The far box must still show through: had the near one hidden it by depth, blue would be
        // missing here.
        EXPECT_GT(overlap[2], 10);
        EXPECT_GT(nearOnly[0], 40);
        EXPECT_LT(nearOnly[2], 10);
        EXPECT_GT(farOnly[2], 40);
        EXPECT_LT(farOnly[0], 10);
        // A glyph drawn in a translucent colour is stored opaque, so it is drawn.
        EXPECT_EQ(container(SolidSixDofJoint::kTypeId)->numWidgets(), 1u);
        EXPECT_GT(std::max({at(11, 4)[1], at(12, 4)[1], at(12, 5)[1]}), 12);
        device->endFrame();
    }
}

// Both levels blend a translucent face over what is behind it by its alpha: the same colour
// at a fixed pixel whether drawn fixed-function or through the shaders.
TEST_P(SolidShapes, TranslucentSolidBlendsByItsAlphaOverTheBackground)
{
    pixelCamera();
    const Colour background(0, 0.4f, 0.8f, 1);
    // Reads the pixel before endFrame and returns it by value, so results of several frames can be
    // compared. It clears by itself because clearTarget would paint the background black.
    auto drawBox = [&](float alpha) {
        device->setClearColour(background);
        device->clear(5);
        device->beginFrame();
        SolidBox* box = widget<SolidBox>();
        box->setColour(Colour(1, 0.6f, 0.2f, alpha));
        box->draw(placed(16, 16, 0, 12), kSolidPass);
        renderPass();
        const Rgba p = at(16, 16);
        device->endFrame();
        return p;
    };
    const Rgba opaque = drawBox(1);
    // A face turned to the headlight shows its colour plus the dim ambient term (0.02) at both levels.
    EXPECT_NEAR(opaque[0], 255, 3);
    // 0.6 + 0.02 gives 158 of 255 and, below, 0.2 + 0.02 gives 56; red would pass 1 and is clamped
    // to 255.
    EXPECT_NEAR(opaque[1], 158, 3);
    EXPECT_NEAR(opaque[2], 56, 3);
    for (float alpha : {0.25f, 0.5f, 0.75f}) {
        SCOPED_TRACE(alpha);
        // Uses the measured opaque pixel as the source colour, so shading cancels out and only the
        // blend is tested. For alpha 0.25, blue should be 0.25 * 56 + 0.75 * 204 = 167.
        const Rgba blended = drawBox(alpha);
        const float under[3] = {background.r, background.g, background.b};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(blended[c], alpha * float(opaque[c]) + (1 - alpha) * 255.0f * under[c], 3.0f) << c;
    }
}

// Draws nothing: the fixture picks the shader folder before the device exists, so the messages are
// in the log when the body starts. Each file must be named at the fixed-function level and must
// not be at the shader level.
TEST_P(SolidShapes, MissingShaderFilesAreLoggedAndLeaveTheFixedFunctionLevel)
{
    bool solid = false, textured = false, grid = false;
    for (const auto& message : logger.messages) {
        solid = solid || message.second.find(L"solid_widget_gl2.vs") != std::wstring::npos;
        textured = textured || message.second.find(L"solid_textured_widget_gl2.vs") != std::wstring::npos;
        grid = grid || message.second.find(L"grid_gl2.vs") != std::wstring::npos;
    }
    EXPECT_EQ(solid, !GetParam());
    EXPECT_EQ(textured, !GetParam());
    EXPECT_EQ(grid, !GetParam());
}

TEST_P(SolidShapes, SlopedSidesAreNotDrawnFromAFailedUpload)
{
    if (!GetParam())
        GTEST_SKIP() << "only the shader level uploads the sides";
    pixelCamera();
    for (bool scratchFree : {true, false}) {
        SCOPED_TRACE(scratchFree ? "uploaded" : "scratch memory taken");
        clearTarget();
        device->beginFrame();
        red<SolidSlopedCylinder>(*this)->draw(upright(1, 20, Vector3(16, 16, 0)), 8, 3, 8, 3, kSolidPass);
        // Taken after the draw and before the render, so that the upload made while rendering
        // finds the memory in use. It is released right after the pass, before any check, so
        // nothing later meets the lock.
        void* held = scratchFree ? nullptr : kvx::gl::ScratchMemory::lock(16);
        renderPass();
        if (held != nullptr)
            kvx::gl::ScratchMemory::unlock();
        // The caps are seen edge-on: the middle of the side is lit only when it was uploaded.
        EXPECT_EQ(at(16, 16)[0] > 120, scratchFree);
        device->endFrame();
    }
}

// Bool() runs false and true, and levelName turns them into FixedFunction and GLSL. SolidFallback
// spells out the resulting test name, so renaming the suite, the prefix or the suffix means
// changing that string too.
INSTANTIATE_TEST_SUITE_P(BothLevels, SolidShapes, ::testing::Bool(), levelName);

} // namespace
} // namespace kvxtest::solid
