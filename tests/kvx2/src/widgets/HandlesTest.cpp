// The manipulator handles and the wire-on-solid composites: which parts they draw into
// which passes in which colours, the view factor that keeps a handle's size on screen, and
// the gradient circle's fading, drawn and read back.

#include "kvx2/src/widgets/Handles.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/widgets/JointComposites.h"
#include "kvx2/src/widgets/Line.h"
#include "kvx2/src/widgets/SolidCone.h"
#include "kvx2/src/widgets/SolidDisc.h"
#include "kvx2/src/widgets/SolidTexturedBox.h"
#include "kvx2/src/widgets/WireFlat.h"
#include "kvx2/src/widgets/WireOnSolid.h"
#include "kvx2/src/widgets/WireRound.h"
#include "tests/kvx2/src/widgets/WidgetTestSupport.h"

#include <algorithm>
#include <cmath>

namespace kvxtest {
namespace {

using namespace kvx::widgets;
using kvx::Colour;
using kvx::Matrix;
using kvx::Vector3;

constexpr unsigned kHandlePass = 0x7000, kShadowPass = 0x5000, kCallerPass = 0x1000;
const unsigned kAllPasses[] = {0x1000, 0x3000, 0x4000, 0x5000, 0x7000, 0x8000};

class HandleTest : public WidgetShadersTest {
protected:
    void SetUp() override
    {
        WidgetShadersTest::SetUp();
        if (HasFatalFailure())
            return;
        device->beginFrame();
    }
    void TearDown() override
    {
        if (device != nullptr)
            device->endFrame();
        WidgetShadersTest::TearDown();
    }

    template <typename T>
    T* widget() const
    {
        return static_cast<T*>(device->getWidgetFactory()->getWidget(T::kTypeId));
    }
    DeferredWidgetContainer* records(unsigned type, unsigned pass) const
    {
        return device->getRenderPass(pass)->getWidgetContainer(type);
    }
    std::size_t count(unsigned type, unsigned pass) const { return records(type, pass)->numWidgets(); }
    std::size_t total() const
    {
        std::size_t n = 0;
        for (unsigned pass : kAllPasses) {
            WidgetContainer* all = device->getRenderPass(pass)->getWidgetContainer();
            for (unsigned id = 0; id < 80; ++id)
                if (DeferredWidgetContainer* c = all->containerFromWidgetId(id)) {
                    n += c->numWidgets();
                    if (auto* t = dynamic_cast<DeferredTransparentWidgetContainer*>(c))
                        n += t->numTransparentWidgets();
                }
        }
        return n;
    }
    const LineData& line(unsigned pass, std::size_t i) const
    {
        return *static_cast<const LineData*>(records(Line::kTypeId, pass)->getWidgetData(i));
    }
    const GradientCircleData& ring(unsigned pass, std::size_t i) const
    {
        return *static_cast<const GradientCircleData*>(records(GradientCircle::kTypeId, pass)->getWidgetData(i));
    }

    /// The test's viewport with its camera at the origin looking down -Z, perspective or
    /// orthographic.
    const kvx::Viewport& perspective() { return camera(false, 1); }
    const kvx::Viewport& orthographic(float size) { return camera(true, size); }
    const kvx::Viewport& camera(bool orthographic, float size)
    {
        passView.setCameraWorld(Matrix());
        passView.setOrthographic(orthographic, size);
        return *passView.get();
    }
};

Matrix at(const Vector3& origin)
{
    return matrixFromRows(Vector3::kOneX, Vector3::kOneY, Vector3::kOneZ, origin);
}

float lineLength(const LineData& l)
{
    return loadVector(l.end.position).distanceTo(loadVector(l.start.position));
}

TEST_F(HandleTest, StateZeroDrawsNothingAnywhere)
{
    const kvx::Viewport& view = perspective();
    widget<TranslateManip>()->setState(0);
    widget<TranslateManip>()->draw(at({0, 0, -10}), view, kCallerPass);
    widget<ScaleManip>()->setState(0);
    widget<ScaleManip>()->draw(at({0, 0, -10}), view, {1, 1, 1}, kCallerPass);
    widget<RotateManip>()->setState(0);
    widget<RotateManip>()->draw(at({0, 0, -10}), view, kCallerPass);
    widget<GimbalManip>()->setState(0);
    widget<GimbalManip>()->draw(at({0, 0, -10}), {}, kvx::kXYZ, view, kCallerPass);
    EXPECT_EQ(total(), 0u);
}

TEST_F(HandleTest, TranslateHidesTheAxisAtTheViewerAndDrawsOnlyIntoTheManipulatorPass)
{
    TranslateManip* handle = widget<TranslateManip>();
    handle->setState(1);
    handle->setSizingMode(HandleWidget::kFixedSize);
    handle->setSize(20);
    handle->setColour(Colour(1, 1, 0, 1));
    handle->draw(at({0, 0, -100}), perspective(), kCallerPass); // its Z axis points at the camera
    EXPECT_EQ(count(Line::kTypeId, kHandlePass), 2u);
    EXPECT_EQ(count(WireCone::kTypeId, kHandlePass), 2u);
    EXPECT_EQ(count(SolidCone::kTypeId, kHandlePass), 2u);
    EXPECT_EQ(count(WireRectangle::kTypeId, kHandlePass), 1u);
    EXPECT_EQ(count(Line::kTypeId, kCallerPass), 0u);
    // Fixed size: shafts 20 long; arrowheads of the handle size times the factor.
    EXPECT_NEAR(lineLength(line(kHandlePass, 0)), 20, 1e-4f);
    const auto* head = static_cast<const WireConeData*>(records(WireCone::kTypeId, kHandlePass)->getWidgetData(0));
    EXPECT_NEAR(head->height, 200 * 20, 1e-2f);
    EXPECT_NEAR(head->radius, 100 * 20, 1e-2f);
    // The arrowheads keep the composite's own (white) outline; shafts take the axis colours.
    EXPECT_EQ(head->colour[0], 1);
    EXPECT_EQ(head->colour[2], 1);
    EXPECT_EQ(line(kHandlePass, 0).start.colour[0], 1);
    EXPECT_EQ(line(kHandlePass, 1).start.colour[1], 1);
    const auto* square =
        static_cast<const WireRectangleData*>(records(WireRectangle::kTypeId, kHandlePass)->getWidgetData(0));
    EXPECT_EQ(square->colour[2], 0); // the handle's own yellow
}

TEST_F(HandleTest, ViewFactorFollowsTheCamera)
{
    TranslateManip* handle = widget<TranslateManip>();
    handle->setState(10); // the X axis only... and the centre square
    handle->setSize(20);
    handle->setSizingMode(HandleWidget::kViewSized);
    // 100 units in front of a perspective camera: 100 / 1000 x 20.
    handle->draw(matrixFromRows({0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {3, 0, -100}), perspective(), kHandlePass);
    ASSERT_GE(count(Line::kTypeId, kHandlePass), 1u);
    EXPECT_NEAR(lineLength(line(kHandlePass, 0)), 2, 1e-4f);
    // An orthographic camera of size 0.5: 0.5 x 20.
    handle->draw(at({0, 0, -100}), orthographic(0.5f), kHandlePass);
    const std::size_t n = count(Line::kTypeId, kHandlePass);
    EXPECT_NEAR(lineLength(line(kHandlePass, n - 1)), 10, 1e-4f);
}

TEST_F(HandleTest, ScaleStretchesEachAxisAndDrawsShaftsIntoTwoPasses)
{
    ScaleManip* handle = widget<ScaleManip>();
    handle->setState(1);
    handle->setSizingMode(HandleWidget::kFixedSize);
    handle->setSize(10);
    handle->setOutlineColour(Colour(0, 1, 1, 1));
    const Matrix frame = matrixFromRows({1, 0, 0}, {0, 1, 0}, {0, 0, 0.5f}, {0, 0, -50});
    // The view test takes the rows as they are: the short Z row at the camera is kept.
    handle->draw(frame, perspective(), {2, 1, 1}, kCallerPass);
    ASSERT_EQ(count(Line::kTypeId, kCallerPass), 3u);
    ASSERT_EQ(count(Line::kTypeId, kShadowPass), 3u);
    EXPECT_NEAR(lineLength(line(kCallerPass, 0)), 20, 1e-4f);
    EXPECT_NEAR(lineLength(line(kCallerPass, 1)), 10, 1e-4f);
    ASSERT_EQ(count(WireBox::kTypeId, kHandlePass), 3u);
    const auto* box = static_cast<const WireBoxData*>(records(WireBox::kTypeId, kHandlePass)->getWidgetData(0));
    EXPECT_TRUE(loadVector(box->transform.m + 9).equals({20, 0, -50}, 1e-4f)); // at the stretched end
    EXPECT_EQ(box->colour[0], 0); // the outline colour
    EXPECT_EQ(box->colour[1], 1);
    EXPECT_EQ(count(WireRectangle::kTypeId, kCallerPass), 1u);
    EXPECT_EQ(count(WireRectangle::kTypeId, kHandlePass), 1u);
}

TEST_F(HandleTest, RotateSeenAlongAnAxisHasNoOutlineAndAWiderViewRing)
{
    RotateManip* handle = widget<RotateManip>();
    handle->setState(7); // X ring selected
    handle->setSizingMode(HandleWidget::kFixedSize);
    handle->setSize(5);
    handle->setColourX(Colour(1, 0, 0, 1));
    handle->setSelectedColour(Colour(1, 1, 0, 1));
    handle->draw(at({0, 0, -10}), perspective(), kCallerPass);
    ASSERT_EQ(count(GradientCircle::kTypeId, kCallerPass), 4u); // view ring and three rings
    EXPECT_NEAR(loadVector(ring(kCallerPass, 0).axisA).magnitude(), 6, 1e-4f);
    const GradientCircleData& x = ring(kCallerPass, 1);
    EXPECT_TRUE(loadVector(x.axisA).equals({0, 5, 0}, 1e-5f)); // in the Y-Z plane
    EXPECT_TRUE(loadVector(x.axisB).equals({0, 0, 5}, 1e-5f));
    EXPECT_EQ(x.colour[1], 1); // selected, its alpha halved
    EXPECT_EQ(x.colour[3], 0.5f);

    // Turned away from every axis: the grey outline joins them.
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    handle->draw(
        matrixFromRows({c, s, 0}, {-s * c, c * c, s}, {s * s, -s * c, c}, {0, 0, -10}), perspective(), kCallerPass);
    EXPECT_EQ(count(GradientCircle::kTypeId, kCallerPass), 9u);
}

TEST_F(HandleTest, GimbalRingsFollowTheOrderAndSwapTheHighlightOfYAndZ)
{
    GimbalManip* handle = widget<GimbalManip>();
    handle->setSizingMode(HandleWidget::kFixedSize);
    handle->setSize(1);
    handle->setSelectedColour(Colour(1, 1, 0, 1));
    handle->setState(11);
    handle->draw(at({0, 0, -10}), {0, 0, 0}, kvx::kXYZ, perspective(), kCallerPass);
    ASSERT_EQ(count(GradientCircle::kTypeId, kCallerPass), 3u); // face-on Z ring: no outline
    EXPECT_EQ(count(GradientCircle::kTypeId, kShadowPass), 3u);
    EXPECT_TRUE(loadVector(ring(kCallerPass, 0).axisA).equals({0, 1, 0}, 1e-6f));
    EXPECT_TRUE(loadVector(ring(kCallerPass, 0).axisB).equals({0, 0, 1}, 1e-6f));
    EXPECT_EQ(ring(kCallerPass, 1).colour[0], 0); // Y ring plain green
    EXPECT_EQ(ring(kCallerPass, 2).colour[0], 1); // Z ring highlighted
    handle->setState(12);
    handle->draw(at({0, 0, -10}), {0, 0, 0}, kvx::kXYZ, perspective(), kCallerPass);
    EXPECT_EQ(ring(kCallerPass, 4).colour[0], 1); // now the Y ring
    EXPECT_EQ(ring(kCallerPass, 5).colour[0], 0);

    // XYZ: the X ring turns with Y and Z, the Z ring with Z only.
    kvx::Quat rings[3];
    GimbalManip::ringRotations({0.3f, 0.5f, 0.7f}, kvx::kXYZ, rings);
    const kvx::Quat qz = kvx::Quat::fromAxisAngle(Vector3::kOneZ, 0.7f);
    const kvx::Quat qy = kvx::Quat::fromAxisAngle(Vector3::kOneY, 0.5f);
    EXPECT_TRUE(rings[2].equals(qz, 1e-6f));
    EXPECT_TRUE(rings[1].equals(qz * qy, 1e-6f));
    EXPECT_TRUE(rings[0].rotateVector(Vector3::kOneX).equals(qz.rotateVector(qy.rotateVector(Vector3::kOneX)), 1e-5f));
}

TEST(GradientCircleFade, OpaqueTowardsTheViewerFadingBeyond)
{
    GradientCircleData circle{};
    circle.axisA[0] = 1; // in the X-Z plane
    circle.axisB[2] = 1;
    // Seen edge-on along +X: vertex j at angle 2 pi j / 128 from +X.
    const Vector3 camera(100, 0, 0);
    EXPECT_NEAR(GradientCircle::vertexAlpha(circle, camera, 0), 1, 1e-5f); // facing the viewer
    EXPECT_NEAR(GradientCircle::vertexAlpha(circle, camera, 32), 1, 1e-5f); // 90 degrees
    EXPECT_NEAR(GradientCircle::vertexAlpha(circle, camera, 64), 0, 1e-5f); // behind
    const float at105 = GradientCircle::vertexAlpha(circle, camera, 37); // about 104 degrees
    EXPECT_GT(at105, 0.0f);
    EXPECT_LT(at105, 1.0f);
    // Face-on it is opaque all round.
    for (int j : {0, 40, 64, 100})
        EXPECT_NEAR(GradientCircle::vertexAlpha(circle, {0, 100, 0}, j), 1, 1e-5f) << j;
}

TEST_F(HandleTest, WireOnSolidGivesEachMemberItsColour)
{
    WireOnSolidCone* cone = widget<WireOnSolidCone>();
    cone->draw(at({1, 2, 3}), 0.5f, 2, kCallerPass);
    ASSERT_EQ(count(SolidCone::kTypeId, kCallerPass), 1u);
    ASSERT_EQ(count(WireCone::kTypeId, kCallerPass), 1u);
    const auto* wire = static_cast<const WireConeData*>(records(WireCone::kTypeId, kCallerPass)->getWidgetData(0));
    EXPECT_EQ(wire->colour[1], 1); // white
    EXPECT_EQ(wire->height, 2);
    EXPECT_EQ(widget<SolidCone>()->getColour(), Colour(1, 0, 1, 1)); // magenta

    // A translucent solid goes to its type's sorted buffer; the wire stays opaque.
    cone->setColour(Colour(0, 0, 1, 0.5f));
    cone->setWireColour(Colour(1, 0, 0, 0.3f));
    cone->draw(at({1, 2, 3}), 0.5f, 2, kCallerPass);
    auto* solids = dynamic_cast<DeferredTransparentWidgetContainer*>(records(SolidCone::kTypeId, kCallerPass));
    ASSERT_NE(solids, nullptr);
    EXPECT_EQ(solids->numTransparentWidgets(), 1u);
    EXPECT_EQ(count(WireCone::kTypeId, kCallerPass), 2u);

    // Another composite sharing the wire member records its own wire colour.
    WireOnSolidCappedCone* capped = widget<WireOnSolidCappedCone>();
    capped->setWireColour(Colour(0, 1, 0, 1));
    capped->draw(at({0, 0, 0}), 1, 1, kCallerPass);
    const auto* second = static_cast<const WireConeData*>(records(WireCone::kTypeId, kCallerPass)->getWidgetData(1));
    const auto* third = static_cast<const WireConeData*>(records(WireCone::kTypeId, kCallerPass)->getWidgetData(2));
    EXPECT_EQ(second->colour[0], 1);
    EXPECT_EQ(third->colour[1], 1);
    EXPECT_EQ(third->colour[0], 0);

    // Without a texture the textured box records nothing; its outline is still drawn.
    WireOnSolidTexturedBox* textured = widget<WireOnSolidTexturedBox>();
    textured->setTexture(nullptr);
    textured->draw(at({0, 0, 0}), kCallerPass);
    EXPECT_EQ(count(SolidTexturedBox::kTypeId, kCallerPass), 0u);
    EXPECT_EQ(count(WireBox::kTypeId, kCallerPass), 1u);
}

TEST_F(HandleTest, RagdollGlyphsPutArrowsInTheirPassAndConesInTheCallers)
{
    WireRagdollJoint* wire = widget<WireRagdollJoint>();
    wire->setSize(10);
    wire->draw({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1.5707964f, 0, 0, kShadowPass);
    ASSERT_EQ(count(WireCone::kTypeId, kShadowPass), 3u);
    EXPECT_EQ(count(WireCone::kTypeId, kCallerPass), 2u); // the arrowheads
    EXPECT_EQ(count(WireCylinder::kTypeId, kCallerPass), 2u);
    auto cone = [&](std::size_t i) {
        return *static_cast<const WireConeData*>(records(WireCone::kTypeId, kShadowPass)->getWidgetData(i));
    };
    // Half-angle pi/2: a flat disc of radius s at the joint, about the first axis.
    EXPECT_NEAR(cone(0).radius, 10, 1e-4f);
    EXPECT_NEAR(cone(0).height, 0, 1e-4f);
    EXPECT_TRUE(loadVector(cone(0).transform.m + 3).equals({0, 1, 0}, 1e-6f));
    EXPECT_TRUE(loadVector(cone(0).transform.m + 9).equals({1, 0, 0}, 1e-4f));
    EXPECT_EQ(cone(0).colour[0], 1); // red
    // Plane angles 0: flat discs about -second and +second axes, green then blue.
    EXPECT_TRUE(loadVector(cone(1).transform.m + 3).equals({0, 0, -1}, 1e-6f));
    EXPECT_NEAR(cone(1).height, 0, 1e-4f);
    EXPECT_EQ(cone(1).colour[1], 1);
    EXPECT_TRUE(loadVector(cone(2).transform.m + 3).equals({0, 0, 1}, 1e-6f));
    EXPECT_EQ(cone(2).colour[2], 1);
    // The arrows: 10 long with a head of 0.4.
    const auto* head = static_cast<const WireConeData*>(records(WireCone::kTypeId, kCallerPass)->getWidgetData(0));
    EXPECT_NEAR(head->height, 0.4f, 1e-6f);
    EXPECT_TRUE(loadVector(head->transform.m + 9).equals({1, 9.6f, 0}, 1e-4f));

    // A narrower cone opens about the first axis with its apex on the joint.
    wire->draw({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f, 0, 0, kShadowPass);
    const WireConeData narrow = cone(3);
    EXPECT_NEAR(narrow.radius, 10 * std::sin(0.5f), 1e-4f);
    EXPECT_NEAR(narrow.height, -10 * std::cos(0.5f), 1e-4f);
    const Vector3 apex = loadVector(narrow.transform.m + 9) + loadVector(narrow.transform.m + 3) * narrow.height;
    EXPECT_TRUE(apex.equals({0, 0, 0}, 1e-4f));

    RagdollJoint* solid = widget<RagdollJoint>();
    solid->setOutlineColour(Colour(0, 1, 1, 1));
    solid->draw({0, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0.5f, 0.1f, 0.2f, kShadowPass);
    EXPECT_EQ(count(SolidCone::kTypeId, kShadowPass), 3u);
    EXPECT_EQ(widget<WireOnSolidCone>()->getWireColour(), Colour(0, 1, 1, 1));
    EXPECT_EQ(widget<WireOnSolidArrow>()->getWireColour(), Colour(0, 1, 1, 1));
}

TEST_F(HandleTest, HingeDrawsADiscSectorInTheDiscsColour)
{
    widget<SolidDisc>()->setColour(Colour(0, 1, 0, 1));
    HingeJoint* hinge = widget<HingeJoint>();
    hinge->setColour(Colour(1, 0, 0, 1));
    hinge->draw(at({1, 2, 3}), 0.25f, 1.0f, kCallerPass);
    ASSERT_EQ(count(SolidDisc::kTypeId, kCallerPass), 1u);
    const auto* disc = static_cast<const float*>(records(SolidDisc::kTypeId, kCallerPass)->getWidgetData(0));
    EXPECT_EQ(disc[12], 0); // green: the hinge's own colour is not applied
    EXPECT_EQ(disc[13], 1);
}

/// A gradient circle in the screen plane seen edge-on from +X and then face-on: opaque
/// towards the viewer and faded beyond, or opaque all round; in the given program variant
/// (1 draws with the depth-peel programs, which discard nothing before the first layer).
void gradientCircleFadesOnScreen(kvx::gl::Device* device, kvx::gl::Technique::Api level, std::uint8_t variant = 0)
{
    auto* circle = static_cast<GradientCircle*>(device->getWidgetFactory()->getWidget(GradientCircle::kTypeId));
    ASSERT_EQ(circle->getManager()->getTechniqueApi(), level);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 32, 0, 32, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    device->loadMatrix(Matrix());
    circle->setColour(Colour(0, 1, 0, 0.2f)); // the record's alpha plays no part
    for (const Vector3& camera : {Vector3(1000, 16.5f, 0), Vector3(16.5f, 16.5f, 1000)}) {
        const bool faceOn = camera.z > 0;
        device->setClearColour(Colour(0, 0, 0, 1));
        device->clear(5);
        device->beginFrame();
        circle->draw(matrixFromRows({12, 0, 0}, {0, 0, 1}, {0, 12, 0}, {16.5f, 16.5f, 0}), kHandlePass);
        kvxtest::PassViewport view;
        view.setFaceCulling(0);
        Matrix cameraWorld;
        cameraWorld.setTranslation(camera);
        view.setCameraWorld(cameraWorld);
        device->setProgramVariant(variant);
        device->getRenderPass(kHandlePass)->render(view.get());
        device->setProgramVariant(0);
        WidgetReadBack::shot(std::string("gradient-") + (faceOn ? "face-on-" : "edge-on-") + (variant == 1 ? "peel-" : "") +
                (level == kvx::gl::Technique::kGL2 ? "gl2" : "gl1"),
            32, 32);
        auto green = [](int x, int y) {
            int best = 0;
            for (int dy = -1; dy <= 1; ++dy)
                best = std::max(best, WidgetReadBack::pixel(x, y + dy)[1]);
            return best;
        };
        EXPECT_GT(green(28, 16), 200) << faceOn; // the side towards +X
        EXPECT_GT(green(16, 28), 200) << faceOn; // 90 degrees round
        if (faceOn)
            EXPECT_GT(green(4, 16), 200);
        else
            EXPECT_LT(green(4, 16), 20); // beyond 120 degrees from the viewer
        if (!faceOn) { // about 105 degrees round, half faded: blended by alpha once, not twice
            EXPECT_GT(green(13, 28), 80);
            EXPECT_LT(green(13, 28), 176);
        }
        device->endFrame();
    }
}

TEST_F(HandleTest, GradientCircleFadesOnScreenAtTheGLSLLevel)
{
    device->endFrame();
    gradientCircleFadesOnScreen(device, kvx::gl::Technique::kGL2);
    gradientCircleFadesOnScreen(device, kvx::gl::Technique::kGL2, 1);
    device->beginFrame();
}

class HandleTestWithoutShaders : public NoWidgetShadersTest { };

TEST_F(HandleTestWithoutShaders, GradientCircleFadesOnScreenAtTheFixedFunctionLevel)
{
    gradientCircleFadesOnScreen(device, kvx::gl::Technique::kGL1);
}

/// The translate handle drawn plain and with its X axis highlighted, read back.
TEST_F(HandleTest, TranslateHandlePlainAndHighlightedOnScreen)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 32, 0, 32, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    device->loadMatrix(Matrix());
    const kvx::Viewport& view = orthographic(1);
    TranslateManip* handle = widget<TranslateManip>();
    handle->setSizingMode(HandleWidget::kFixedSize);
    handle->setSize(16);
    handle->setHandleSize(0.25f);
    handle->setCenterMode(1);
    handle->setColour(Colour(1, 1, 1, 1));
    handle->setColourX(Colour(1, 0, 0, 1));
    handle->setColourY(Colour(0, 1, 0, 1));
    handle->setSelectedColour(Colour(1, 1, 0, 1));
    auto drawAndRead = [&](unsigned state, const char* name) {
        device->setClearColour(Colour(0, 0, 0, 1));
        device->clear(5);
        handle->setState(state);
        handle->draw(at({4.5f, 4.5f, 0}), view, kCallerPass);
        device->getRenderPass(kHandlePass)->render(passView.get());
        WidgetReadBack::shot(std::string("handle-translate-") + name, 32, 32);
        const Rgba x = WidgetReadBack::pixel(12, 4), y = WidgetReadBack::pixel(4, 12);
        device->endFrame();
        device->beginFrame();
        return std::pair<Rgba, Rgba>(x, y);
    };
    const auto plain = drawAndRead(1, "plain");
    EXPECT_EQ(plain.first[0], 255);
    EXPECT_EQ(plain.first[1], 0);
    EXPECT_EQ(plain.second[1], 255);
    const auto selected = drawAndRead(4, "x-selected"); // X highlighted, Y and Z hidden
    EXPECT_EQ(selected.first[0], 255);
    EXPECT_EQ(selected.first[1], 255);
    EXPECT_EQ(selected.second[1], 0);
}

} // namespace
} // namespace kvxtest
