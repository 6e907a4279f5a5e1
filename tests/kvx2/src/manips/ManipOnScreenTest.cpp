// The translate, rotate and scale triads drawn through the widget factory, picked and
// highlighted at known pixels, and a drag through a tool as one undo step.

#include "kvx2/src/Application.h"
#include "kvx2/src/Tool.h"
#include "kvx2/src/manips/RotateManipulator.h"
#include "kvx2/src/manips/ScaleManipulator.h"
#include "kvx2/src/manips/TranslateManipulator.h"
#include "kvx2/src/manips/ViewportAdapter.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/widgets/DeferredWidget.h"
#include "kvx2/src/widgets/WidgetFactory.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include <cstdlib>

namespace {

using namespace kvx;
using namespace kvx::manips;
using kvxtest::Rgba;

// One number sizes the colour and depth target, the GL viewport and the widget viewport. eventAt
// and around also map pixels with it, so they hit the right spot only while all of these agree.
constexpr int kSize = 200;

class ManipOnScreenTest : public kvxtest::GLDeviceTest
{
protected:
    // The shader path is a narrow UTF-8 macro while the host takes a wide string, hence the
    // conversion.
    void beforeDevice() override { host->setWidgetShadersPath(KVutils::utf8ToWide(KVX2_WIDGET_SHADERS)); }
    void SetUp() override
    {
        // A fatal failure in the base SetUp ends only that function, not this one. Without the
        // check the lines below would go on to use a device that may not exist.
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        target = device->createFrameBuffer(kSize, kSize, gl::ColourBufferFormat(0, 8, 8, 8, 8), gl::DepthBufferFormat(0, 24),
                                           gl::MultiSampleMode());
        ASSERT_NE(target, nullptr);
        target->bind();
        device->setViewport(0, 0, kSize, kSize);
        viewport = view.get();
        viewport->setSize(kSize, kSize);
        view.setCameraWorld(Matrix::fromTranslation({0, 0, 10}));
        Scene* scene = viewport->getScene();
        // The block stays open to the end of SetUp, so the node is created inside it.
        ChangeBlock block(scene, __FILE__, __LINE__, L"node");
        node = static_cast<TransformNode*>(scene->createNode(TransformNode::kClassTypeId, L"Moved", nullptr));
    }
    void TearDown() override
    {
        // target is still null when SetUp gave up early. The order matters: the target is unbound
        // and the view dropped while the base fixture's device still exists.
        if (target != nullptr)
            target->unbind();
        view.reset();
        GLDeviceTest::TearDown();
    }

    /// Clears, renders the manipulator and draws its passes with the viewport's camera.
    void draw(Manipulator& manip)
    {
        device->setClearColour(Colour(0, 0, 0, 1));
        device->clear(5);
        glMatrixMode(GL_PROJECTION);
        // Projection and modelview are loaded from the same camera that eventAt uses. That is what
        // lets a world point be looked up again as a pixel.
        glLoadMatrixf(viewport->getCamera()->getProjectionMatrix(viewport).m);
        glMatrixMode(GL_MODELVIEW);
        device->loadMatrix(viewport->getCameraWorldMatrix().quickInvert());
        // render only records into the passes; the loop below does the drawing. The records
        // outlive the call, so each draw needs an endDraw before the next one, or the old records
        // would be drawn again.
        manip.render(ViewportManipView(*viewport, device), kManipPass);
        for (unsigned pass : {kLinePass, kSolidPass, kOverlayPass, kManipPass})
            device->getRenderPass(pass)->render(viewport);
    }
    /// Drops the frame's records, as the end of a frame does.
    void endDraw()
    {
        for (unsigned pass : {kLinePass, kSolidPass, kOverlayPass, kManipPass})
            device->getRenderPass(pass)->clear();
    }

    /// The pixel (top-down rows) that shows the world point.
    ManipEvent eventAt(const Vector3& world) const
    {
        // Vectors are rows here: view comes before projection, and the translation sits in m[12]
        // to m[15]. Dividing by w gives -1 to 1 across the target, and y is flipped because event
        // rows count from the top. With x/w = 0.5 and y/w = 0.5 the pixel is (150, 50). The point
        // must lie in front of the camera, since w is divided by.
        const Matrix clip = viewport->getCameraWorldMatrix().quickInvert() * viewport->getCamera()->getProjectionMatrix(viewport);
        const float* m = clip.m;
        const float x = world.x * m[0] + world.y * m[4] + world.z * m[8] + m[12];
        const float y = world.x * m[1] + world.y * m[5] + world.z * m[9] + m[13];
        const float w = world.x * m[3] + world.y * m[7] + world.z * m[11] + m[15];
        return ManipEvent{int((x / w + 1) * 0.5f * kSize), int((1 - y / w) * 0.5f * kSize), 0};
    }
    /// The brightest of the pixels around the event's pixel.
    Rgba around(const ManipEvent& e) const
    {
        // Looking at nine pixels forgives a rounding error of one pixel when a thin line is
        // sampled. The comparison is strict and starts from zero, so an entirely black
        // neighbourhood returns all zeros.
        Rgba best{0, 0, 0, 0};
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Event rows run from the top and pixel rows from the bottom, so event row 0 reads
                // pixel row 199.
                const Rgba p = pixel(e.x + dx, kSize - 1 - (e.y + dy));
                if (p[0] + p[1] + p[2] > best[0] + best[1] + best[2])
                    best = p;
            }
        return best;
    }
    // Picks with a frustum reaching two pixels to each side of the event. A miss and a hit on no
    // component both come back as kNoComponent.
    unsigned pick(Manipulator& manip, const ManipEvent& e) const
    {
        Frustum frustum;
        EXPECT_TRUE(viewport->getSelectionFrustum(frustum, e.x - 2, e.y - 2, e.x + 2, e.y + 2));
        float depth = kNoDepth;
        unsigned component = kNoComponent;
        if (!manip.hitTest(ViewportManipView(*viewport, device), frustum, e, depth, component))
            return kNoComponent;
        return component;
    }
    static void screenshot(const std::string& name)
    {
        // Without the environment variable this does nothing, so the tests never depend on a
        // writable directory.
        const char* dir = std::getenv("QSCOPE_SCREENSHOT_DIR");
        if (dir == nullptr)
            return;
        // Read from the bound target (bottom row first, as the writer takes it).
        std::vector<std::uint8_t> rgba(std::size_t(kSize) * kSize * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        offscreengl::writePpm(std::string(dir) + "/manips-" + name + ".ppm", rgba, kSize, kSize);

    }

    gl::FrameBuffer* target = nullptr;
    kvxtest::PassViewport view;
    // Borrowed from view, and therefore invalid once TearDown resets it.
    Viewport* viewport = nullptr;
    TransformNode* node = nullptr;
};

// The other two channels must stay low, so a highlighted handle, which turns white, cannot pass as
// red or green.
bool reddish(const Rgba& p) { return p[0] > 150 && p[1] < 100 && p[2] < 100; }
bool greenish(const Rgba& p) { return p[1] > 150 && p[0] < 100 && p[2] < 100; }
bool whitish(const Rgba& p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }

// The same events serve for reading colours and for picking, so a handle drawn in one place and
// picked in another fails the test.
TEST_F(ManipOnScreenTest, TranslateTriadIsPickedAndHighlightedWhereItIsDrawn)
{
    TranslateManipulator manip;
    ASSERT_TRUE(manip.connect(node->getAttribute(TransformNode::kTranslation)));
    manip.update();
    // The empty point lies between the X and Y arms, 0.6 from each, and must be both black and
    // unpickable.
    const ManipEvent xShaft = eventAt({0.6f, 0, 0}), yShaft = eventAt({0, 0.6f, 0}), empty = eventAt({0.6f, 0.6f, 0});
    draw(manip);
    screenshot("translate");
    EXPECT_TRUE(reddish(around(xShaft))) << around(xShaft)[0] << " " << around(xShaft)[1];
    EXPECT_TRUE(greenish(around(yShaft)));
    EXPECT_EQ(around(empty)[0] + around(empty)[1] + around(empty)[2], 0);
    endDraw();
    EXPECT_EQ(pick(manip, xShaft), TriadManipulator::kAxisX);
    EXPECT_EQ(pick(manip, yShaft), TriadManipulator::kAxisY);
    EXPECT_EQ(pick(manip, eventAt({0, 0, 0})), TriadManipulator::kCentre);
    EXPECT_EQ(pick(manip, empty), kNoComponent);

    // Only the hovered axis turns white; the Y shaft has to keep its green.
    ASSERT_TRUE(manip.onHighlight(TriadManipulator::kAxisX));
    draw(manip);
    screenshot("translate-x-hovered");
    EXPECT_TRUE(whitish(around(xShaft)));
    EXPECT_TRUE(greenish(around(yShaft)));
    endDraw();
}

TEST_F(ManipOnScreenTest, RotateRingsArePickedWhereTheyAreDrawn)
{
    RotateManipulator manip;
    Scene* scene = viewport->getScene();
    // Stays open for the whole test, because the rotations are set further down.
    ChangeBlock block(scene, __FILE__, __LINE__, L"rotate");
    ASSERT_TRUE(manip.connect(node->getAttribute(TransformNode::kRotationX), node->getAttribute(TransformNode::kRotationY),
                              node->getAttribute(TransformNode::kRotationZ), node->getAttribute(TransformNode::kRotationOrder),
                              node->getAttribute(TransformNode::kLocalMatrix), node->getAttribute(TransformNode::kTranslation)));
    // Two non-zero angles make the object's own axes differ from the world's, so the render modes
    // below have something to tell apart.
    node->setRotationX(0.5f);
    node->setRotationY(0.4f);
    manip.update();
    // World-aligned rings: the Z ring lies in the screen plane.
    manip.setRenderMode(RotateManipulator::kRenderWorld);
    // The cosine of 45 degrees: (c, c, 0) is exactly 1 from the centre and so on the Z ring.
    // Scaled by 1.2 it reaches the outer view ring, while (0.3, 0.3) is about 0.42 out and falls
    // between the handles.
    const float c = 0.70710678f;
    const ManipEvent onZ = eventAt({c, c, 0});
    draw(manip);
    screenshot("rotate-world");
    EXPECT_GT(around(onZ)[2], 60) << "the blue Z ring";
    endDraw();
    EXPECT_EQ(pick(manip, onZ), TriadManipulator::kAxisZ);
    EXPECT_EQ(pick(manip, eventAt({1.2f * c, -1.2f * c, 0})), TriadManipulator::kCentre) << "the view ring";
    EXPECT_EQ(pick(manip, eventAt({0.3f, 0.3f, 0})), kNoComponent);

    // Turned with the object.
    manip.setRenderMode(RotateManipulator::kRenderLocal);
    draw(manip);
    screenshot("rotate");
    endDraw();

    manip.setRenderMode(RotateManipulator::kRenderGimbal);
    manip.update();
    draw(manip);
    screenshot("gimbal");
    endDraw();
}

TEST_F(ManipOnScreenTest, ScaleTriadIsPickedAtItsBoxes)
{
    ScaleManipulator manip;
    sgTransformNode* instance = nullptr;
    {
        Scene* scene = viewport->getScene();
        // The inner scope closes this block before the manipulator connects to the finished
        // instance.
        ChangeBlock block(scene, __FILE__, __LINE__, L"instance");
        instance = static_cast<sgTransformNode*>(scene->createNode(sgTransformNode::kClassTypeId, L"Instance", nullptr));
        ASSERT_TRUE(instance->setTransformNode(node));
    }
    ASSERT_TRUE(manip.connect(instance));
    // Picking is tried at the box on the tip, at 1, and the colour is read halfway along the
    // shaft, at 0.5.
    const ManipEvent xTip = eventAt({1, 0, 0});
    draw(manip);
    screenshot("scale");
    EXPECT_TRUE(reddish(around(eventAt({0.5f, 0, 0}))));
    endDraw();
    EXPECT_EQ(pick(manip, xTip), TriadManipulator::kAxisX);
}

/// A tool that shows one manipulator.
class OneManipTool : public Tool
{
public:
    explicit OneManipTool(Manipulator* manip) { addManip(new ToolManipulatorAdapter(manip)); }
    unsigned getToolId() const override { return 77; }
};

TEST_F(ManipOnScreenTest, AToolDragsTheTriadInOneUndoStep)
{
    Scene* scene = viewport->getScene();
    scene->enableUndo();
    // Drops whatever is on the history already, so that the final canUndo can be false only if the
    // drag left a single step.
    scene->clearUndoHistory();
    auto* manip = new TranslateManipulator;
    ASSERT_TRUE(manip->connect(node->getAttribute(TransformNode::kTranslation)));
    OneManipTool tool(manip);
    ASSERT_TRUE(tool.onBeginTool(scene));
    const ManipEvent press = eventAt({0.6f, 0, 0});
    // The pointer moves by (2, 1) in the world, but the drag holds the X axis: 2.6 - 0.6 = 2
    // arrives in x and the 1 in y is discarded. The tolerance of 0.05 in x allows for events that
    // carry whole pixels.
    const ManipEvent to = eventAt({2.6f, 1, 0});
    const std::uint32_t left = ToolEvent::makeButtons(ToolEvent::kLeft, 1);
    // Moving without a button comes first, as with a real pointer, and highlights the X axis
    // before the press.
    tool.onPassive(viewport, ToolEvent(press.x, press.y, 0, ToolEvent::kWheelNone));
    EXPECT_EQ(manip->getHighlightedComponent(), TriadManipulator::kAxisX);
    ASSERT_TRUE(tool.executeOnPress(viewport, ToolEvent(press.x, press.y, left, ToolEvent::kWheelNone)));
    tool.executeOnDrag(viewport, ToolEvent(to.x, to.y, left, ToolEvent::kWheelNone));
    tool.executeOnRelease(viewport, ToolEvent(to.x, to.y, ToolEvent::makeButtons(ToolEvent::kLeft, 0), ToolEvent::kWheelNone));
    EXPECT_NEAR(node->getTranslation().x, 2.0f, 0.05f);
    EXPECT_NEAR(node->getTranslation().y, 0.0f, 1e-5f);
    ASSERT_TRUE(scene->canUndo());
    scene->undo();
    EXPECT_EQ(node->getTranslation(), Vector3(0, 0, 0));
    EXPECT_FALSE(scene->canUndo()) << "the whole gesture was one step";
    tool.onEndTool();
}

} // namespace
