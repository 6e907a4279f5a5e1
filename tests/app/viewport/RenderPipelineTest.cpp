/*
 * Renders small scenes through the real canvas and pipeline in a test window and judges the result
 * by its pixels. The fixture builds the canvas, hooks a sink to it and gives it a view state and a
 * renderer; paint() then asks for a redraw and pumps events until the sink has counted another
 * render. The sink copies the image at the end of each render, so a test calls paint() first and
 * reads sink.image after. The outline can be set up only once a first paint has given the canvas
 * its GL context.
 */
#include "app/capture/AgentRecord.h"
#include "app/src/qScopePreferences.h"
#include "app/viewport/SceneRendererPipeline.h"
#include "app/viewport/SceniXwxGLSceneRendererCanvas.h"
#include "platform/scenix/GLHeaders.h"
#include "tests/kvx2/src/HostFixture.h"
#include "tests/platform/kvwidgets/WxTestSupport.h"
#include "tests/support/DecodingSession.h"
#include "tests/support/SceneFixtures.h"
#include "tools/offscreen-gl/OffscreenGLContext.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace scenefixtures;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// Reads the image back after every render, before the buffers are swapped.
struct ReadbackSink : HIDNotifySink
{
    // Has to be set before the sink is attached to the canvas, because afterRender() uses it
    // without a check.
    SceniXwxGLCanvas* canvas = nullptr;
    Image image;
    int renders = 0;
    std::vector<nvutil::Property*> changes;

    void propertyChanged(nvutil::Property* property) override { changes.push_back(property); }
    void afterRender() override
    {
        const wxSize size = canvas->GetClientSize();
        glFinish();
        image = {offscreengl::readPixels(size.x, size.y), size.x, size.y};
        // Counted last, so when paint() sees a higher number the image already belongs to that
        // render.
        ++renders;
    }
};

// Counts what the canvas asks of its manipulator.
struct FakeManipulator : Manipulator
{
    int viewStates = 0;
    int resets = 0;
    int updates = 0;
    bool moves = false;
    void setViewState(const nvsg::ViewStateSharedPtr& viewState) override
    {
        ++viewStates;
        // Passes the call on, so the base class still gets the view state while the calls are
        // counted.
        Manipulator::setViewState(viewState);
    }
    bool updateFrame(float) override
    {
        ++updates;
        return moves;
    }
    void reset() override { ++resets; }
};

class RenderPipeline : public testing::Test
{
protected:
    void SetUp() override
    {
        // Pixel tests draw without multisampling, so edges are exact.
        getOrCreateIntAttribute(qScopePreferences::kMSAASamples, 0);
        // Checked before the canvas is made: blended edge pixels would break the exact outline
        // comparisons below.
        ASSERT_EQ(qScopePreferences::msaaSamples(), 0);
        canvas = new SceniXwxGLSceneRendererCanvas(frame.get());
        canvas->SetSize(kWidth, kHeight);
        sink.canvas = canvas;
        canvas->notifySink = &sink;
        wxtest::pump();
        pipeline = SceneRendererPipeline::create();
        pipeline->setSceneRenderer(nvgl::SceneRendererGL2::create());
        canvas->setViewState(known.viewState);
        canvas->setSceneRenderer(pipeline);
        // This first paint must come before initOutline(), which takes the canvas's render context
        // and target.
        ASSERT_TRUE(paint()) << "the canvas never painted";
        ASSERT_TRUE(canvas->glRenderContext());
        ASSERT_TRUE(pipeline->initOutline(canvas->glRenderContext(), canvas->glRenderTarget()));
        pipeline->outlineEnabled = true;
    }
    void TearDown() override
    {
        // The sink is destroyed before the frame that parents the canvas, as members go in reverse
        // order, so the canvas must let go of it here. The canvas is null if SetUp() stopped
        // early.
        if (canvas != nullptr)
            canvas->notifySink = nullptr;
    }

    // Repaints and waits for the render.
    bool paint()
    {
        // Comparing with the count from before the refresh accepts a render made inside Update()
        // as well as one made later while pumping. The wait is bounded, so a canvas that does not
        // paint returns false instead of hanging.
        const int before = sink.renders;
        canvas->Refresh(false);
        canvas->Update();
        return wxtest::pumpUntil([&] { return sink.renders > before; }, 5000);
    }
    // Projects for the fixture's full size, so the result does not fit an image taken after the
    // canvas was resized.
    void at(const nvmath::Vec3f& p, int& x, int& y) const { known.project(p, kWidth, kHeight, x, y); }

    kvxtest::HostFolders folders;
    kvxtest::HostLogger logger;
    kvxtest::RunningHost host{folders, logger};
    wxtest::TestFrame frame{wxSize(kWidth + 40, kHeight + 60)};
    KnownScene known;
    SceniXwxGLSceneRendererCanvas* canvas = nullptr;
    ReadbackSink sink;
    SceneRendererPipelineSharedPtr pipeline;
};

// Allows a difference of one step per channel for rounding and ignores alpha: 102 against 103
// matches, 102 against 104 does not.
bool sameColour(const std::uint8_t* a, const std::uint8_t* b)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > 1)
            return false;
    return true;
}

} // namespace

// The canvas clears to the scene's background and shows the scene where the camera sees it.
TEST_F(RenderPipeline, CanvasDrawsTheViewStateOverTheSceneBackground)
{
    // Differs from the pure red and green of the two bodies, so the pixel at the origin, between
    // them, can only match if the clear used this colour.
    known.scene->setBackColor({0.4f, 0.0f, 0.4f, 1.0f});
    ASSERT_TRUE(paint());
    ASSERT_EQ(sink.image.width, kWidth);
    int bx, by, sx, sy, cx, cy;
    at({KnownScene::kBoxX, 0, 1}, bx, by);
    at({KnownScene::kSphereX, 0, 1}, sx, sy);
    at({0, 0, 0}, cx, cy);
    EXPECT_TRUE(sink.image.is(bx, by, 1, 0, 0)) << sink.image.describe(bx, by);
    EXPECT_TRUE(sink.image.is(sx, sy, 0, 1, 0)) << sink.image.describe(sx, sy);
    EXPECT_TRUE(sink.image.is(cx, cy, 0.4f, 0.0f, 0.4f)) << sink.image.describe(cx, cy);
}

// Yellow lies exactly on the pixels outside the outlined box that touch it horizontally or
// vertically; every other pixel is what the scene alone gives.
TEST_F(RenderPipeline, OutlineIsOnePixelJustOutsideTheSilhouette)
{
    ASSERT_TRUE(paint());
    const Image plain = sink.image;
    // The mask is the one thing that changes between the two paints, so every differing pixel
    // comes from the outline.
    known.box->setTraversalMask(0x40000001u);
    ASSERT_TRUE(paint());
    const Image outlined = sink.image;
    ASSERT_EQ(plain.rgba.size(), outlined.rgba.size());

    // The box's pixels: what differs from the background near the box (nothing else is there).
    int x0, y0, x1, y1;
    // The corner with the smaller coordinates goes to x0, y0, since inBox takes these as lower
    // bounds. The margin of 1.6 keeps the search window around the box and away from the other
    // body.
    at({KnownScene::kBoxX - 1.6f, -1.6f, 1.0f}, x0, y0);
    at({KnownScene::kBoxX + 1.6f, 1.6f, 1.0f}, x1, y1);
    const std::uint8_t* background = plain.at(1, 1);
    auto inBox = [&](int x, int y) {
        // The image bounds are tested before the pixel is read, because the edge test also asks
        // about neighbours such as x - 1 = -1.
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && x >= 0 && y >= 0 && x < kWidth && y < kHeight &&
               !sameColour(plain.at(x, y), background);
    };
    int yellow = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Diagonal neighbours do not count: a pixel that touches the box only at a corner must
            // look the same in both images.
            const bool edge = !inBox(x, y) && (inBox(x - 1, y) || inBox(x + 1, y) || inBox(x, y - 1) || inBox(x, y + 1));
            if (edge) {
                ASSERT_TRUE(outlined.is(x, y, 1.0f, 0.9f, 0.1f)) << "outline missing at " << outlined.describe(x, y);
                ++yellow;
            } else {
                ASSERT_TRUE(sameColour(outlined.at(x, y), plain.at(x, y)))
                    << "changed away from the outline: " << outlined.describe(x, y) << " was "
                    << plain.describe(x, y);
            }
        }
    }
    // Without this the loop would also pass if no box pixel were found, since there would then be
    // no edge to check.
    EXPECT_GT(yellow, 40);
}

// Painting an unchanged scene twice must give identical bytes, and the outline buffer must be
// reallocated for a new size but not for another paint at the old one.
TEST_F(RenderPipeline, NoOutlinedNodeLeavesTheImageAndResizeFollowsOnlyOnChange)
{
    ASSERT_TRUE(paint());
    const Image first = sink.image;
    ASSERT_TRUE(paint());
    EXPECT_EQ(sink.image.rgba, first.rgba);
    const unsigned reallocations = pipeline->getOutlineFrameBuffer()->getReallocationCount();
    ASSERT_TRUE(paint());
    EXPECT_EQ(pipeline->getOutlineFrameBuffer()->getReallocationCount(), reallocations);

    canvas->SetSize(kWidth / 2, kHeight / 2);
    wxtest::pump();
    ASSERT_TRUE(paint());
    // Exactly one more, however many renders the resize and the paint cause: 160x120 becomes 80x60
    // once.
    EXPECT_EQ(pipeline->getOutlineFrameBuffer()->getReallocationCount(), reallocations + 1);
    EXPECT_EQ(pipeline->getOutlineFrameBuffer()->getWidth(), unsigned(kWidth / 2));
}

// A node behind another still gets its whole outline: it is drawn alone for the mask.
TEST_F(RenderPipeline, HiddenOutlinedNodeStillOutlined)
{
    auto hidden = geoNode(materialOf({1, 1, 1}), makeBox(0.5f), 0x40000001u);
    // Smaller than the front box and behind it, so the red box covers it completely in the scene
    // itself.
    known.root->addChild(placed(hidden, {KnownScene::kBoxX, 0.0f, -3.0f}));
    ASSERT_TRUE(paint());
    int x, y;
    at({KnownScene::kBoxX, 0, 1}, x, y);
    EXPECT_TRUE(sink.image.is(x, y, 1, 0, 0)) << "the front box still covers it";
    int yellow = 0;
    // Scans the whole row through the box's middle. Two yellow pixels mean one per side: a filled
    // mask would give more, and an outline hidden by the front box none.
    for (int i = 0; i < kWidth; ++i)
        yellow += sink.image.is(i, y, 1.0f, 0.9f, 0.1f) ? 1 : 0;
    EXPECT_EQ(yellow, 2) << "left and right edge of the hidden box on its middle row";
}

// Input notifications reach the sink (also those without a property) and the manipulator.
TEST_F(RenderPipeline, NotificationsReachSinkAndManipulator)
{
    FakeManipulator manipulator;
    canvas->setManipulator(&manipulator);
    EXPECT_EQ(manipulator.viewStates, 1);
    EXPECT_EQ(manipulator.resets, 1);
    canvas->setManipulator(&manipulator);
    EXPECT_EQ(manipulator.resets, 1) << "the same manipulator again does nothing";
    canvas->setViewState(known.viewState);
    EXPECT_EQ(manipulator.viewStates, 1) << "the same view state again does nothing";

    wxKeyEvent shift(wxEVT_KEY_DOWN);
    shift.m_keyCode = WXK_SHIFT;
    canvas->HandleWindowEvent(shift);
    wxMouseEvent motion(wxEVT_MOTION);
    canvas->HandleWindowEvent(motion);
    // The sink has been collecting since SetUp(), so equality also shows that nothing before these
    // two events sent a change. The key press reports a null property, the motion the mouse
    // position.
    EXPECT_EQ(sink.changes, (std::vector<nvutil::Property*>{nullptr, canvas->getProperty("Mouse_Position")}));
    EXPECT_EQ(manipulator.updates, 2);

    auto empty = nvsg::ViewState::create();
    canvas->setViewState(empty);
    EXPECT_EQ(manipulator.viewStates, 2);
    const int renders = sink.renders;
    // paint() is not used here, as it would wait its full time for a render that must not come.
    canvas->Refresh(false);
    canvas->Update();
    wxtest::pump();
    EXPECT_EQ(sink.renders, renders) << "a view state without a scene renders nothing";
    // The manipulator is a local object, so the canvas must drop it before the test returns.
    canvas->setManipulator(nullptr);
}

// The 32-agent scene of the simulated runtime with one agent's parts outlined: the outline
// shows, and only with the agent outlined. With QSCOPE_SCREENSHOT_DIR set, the image is
// written there for a look.
TEST_F(RenderPipeline, SessionSceneWithOneAgentOutlined)
{
    decodingtest::DecodingSession session(false);
    runtimesim::SceneOptions options;
    options.agents = 32;
    session.record(options, 20);
    ASSERT_TRUE(session.playback().decodeFrame(10));
    auto camera = nvsg::PerspectiveCamera::create();
    camera->setOrientation(nvmath::Vec3f(-0.4f, -0.5f, -1.0f), nvmath::Vec3f(0.0f, 1.0f, 0.0f));
    // Frames the bounding sphere of the whole scene, so the outlined agent is in view whichever
    // one is picked.
    camera->zoom(session.data->getScene()->getRootNode()->getBoundingSphere(), -1.0f, true);
    auto viewState = nvsg::ViewState::create();
    viewState->setScene(session.data->getScene());
    viewState->setCamera(camera);
    canvas->setViewState(viewState);
    canvas->SetSize(640, 360);
    wxtest::pump();

    auto yellowPixels = [&] {
        int count = 0;
        for (int y = 0; y < sink.image.height; ++y)
            for (int x = 0; x < sink.image.width; ++x)
                count += sink.image.is(x, y, 1.0f, 0.9f, 0.1f) ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(paint());
    // The scene may hold pixels of this colour already, so the test compares with this count and
    // not with zero.
    const int before = yellowPixels();
    AgentRecord* agent = nullptr;
    // Entries can be null; the first one that is not gets picked.
    for (AgentRecord* candidate : session.data->agents)
        if (candidate != nullptr && agent == nullptr)
            agent = candidate;
    ASSERT_NE(agent, nullptr);
    agent->setComponentOutlined(AgentRecord::Parts, true);
    ASSERT_TRUE(paint());
    EXPECT_GT(yellowPixels(), before + 20);
    if (const char* dir = std::getenv("QSCOPE_SCREENSHOT_DIR"))
        offscreengl::writePpm(std::string(dir) + "/viewport-32-agents.ppm", sink.image.rgba, sink.image.width,
                              sink.image.height);
    // The session ends with this test while the canvas lives on, so the canvas goes back to the
    // fixture's scene first.
    canvas->setViewState(known.viewState);
}
