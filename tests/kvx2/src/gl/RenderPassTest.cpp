/*
 * Checks how render passes order, draw and delete the deferred objects handed to them, and which
 * GL state they set while drawing and leave behind. A recording object notes its id when drawn and
 * keeps a count of living instances, so tests can read off both the drawing order and the moment
 * of deletion. Ownership goes to the pass on adding: a full render deletes the objects, while the
 * separate initial and peel steps keep them until they are dropped explicitly or the frame ends.
 * Other tests read pixels back to see the stipple and inverted depth states at work, or compare
 * reference counts of the raster states that passes share.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/gl/States.h"

#include <vector>

using namespace kvx::gl;

namespace kvxtest {
namespace {

// A deferred object that records the order of drawing and may fill a quad.
class Recorded : public DeferredRenderObject
{
public:
    // The object keeps a reference to order and the pointer alive, and the pass decides when it
    // dies, so both must outlive the pass's hold on it.
    Recorded(int id, float depth, std::vector<int>& order, int* alive, bool fill = false)
        : m_id(id), m_depth(depth), m_order(order), m_alive(alive), m_fill(fill)
    {
        ++*m_alive;
    }
    ~Recorded() override { --*m_alive; }
    void render(kvx::Viewport*) override
    {
        m_order.push_back(m_id);
        culledWhenDrawn = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
        if (m_fill) {
            glColor3f(1, 1, 1);
            GLDeviceTest::quad(-1, -1, 1, 1, 0);
        }
    }
    // Returns the depth given at construction whatever the camera, so a test controls the sorting
    // directly. The arguments are kept for the test that checks what the pass hands in.
    float computeDepth(const kvx::Vector3& eye, const kvx::Vector3& direction) override
    {
        lastEye = eye;
        lastDirection = direction;
        return m_depth;
    }
    bool culledWhenDrawn = false;
    kvx::Vector3 lastEye, lastDirection;

private:
    int m_id;
    float m_depth;
    std::vector<int>& m_order;
    int* m_alive;
    bool m_fill;
};

class GLRenderPassTest : public GLTargetTest
{
protected:
    void SetUp() override
    {
        GLTargetTest::SetUp();
        view.setCameraWorld(kvx::Matrix::fromTranslation(kvx::Vector3(0, 0, 5)));
    }
    // The view is released before the base class takes down what it set up.
    void TearDown() override
    {
        view.reset();
        GLTargetTest::TearDown();
    }
    PassViewport view;
    // Being fixture members, these two last beyond TearDown, so an object deleted that late can
    // still write to them.
    std::vector<int> order;
    int alive = 0;
};

TEST_F(GLRenderPassTest, DeferredObjectsFarthestFirstOnlyWithFrontCulling)
{
    RenderPass* pass = device->getRenderPass(0x4000);
    // Ids follow the order of adding, while the depths 1, 5 and 3 do not. Sorting farthest first
    // therefore gives 2, 3, 1, and no sorting gives 1, 2, 3. It is called anew before each render
    // because rendering deletes the objects.
    auto fill = [&] {
        pass->addDeferredObject(new Recorded(1, 1.0f, order, &alive));
        pass->addDeferredObject(new Recorded(2, 5.0f, order, &alive));
        pass->addDeferredObject(new Recorded(3, 3.0f, order, &alive));
    };
    fill();
    view.setFaceCulling(2);
    pass->render(view.get());
    EXPECT_EQ(order, (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(alive, 0); // drawn objects are deleted
    EXPECT_EQ(pass->numDeferredObjects(), 0u);

    for (int mode : {0, 1}) {
        order.clear();
        fill();
        view.setFaceCulling(mode);
        pass->render(view.get());
        EXPECT_EQ(order, (std::vector<int>{1, 2, 3})) << mode;
    }
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(GLRenderPassTest, DepthIsMeasuredFromTheCameraAlongItsViewDirection)
{
    RenderPass* pass = device->getRenderPass(0x1000);
    // The pass owns the object, yet the pointer stays usable below because renderInitial does not
    // delete; it is gone after deleteInternal.
    auto* object = new Recorded(1, 0.0f, order, &alive);
    pass->addDeferredObject(object);
    view.setCameraWorld(kvx::Matrix::fromQuatTranslation(kvx::Quat::fromAxisAngle(kvx::Vector3::kOneY, 1.5707964f),
                                                         kvx::Vector3(1, 2, 3)));
    pass->renderInitial(view.get());
    EXPECT_EQ(object->lastEye, kvx::Vector3(1, 2, 3));
    // The camera looks along its negated third axis: turned a quarter about Y, that is -X.
    // The camera's transform keeps Euler channels, and a quarter turn about Y is their
    // gimbal lock, so the matrix comes back a little off.
    EXPECT_NEAR(object->lastDirection.x, -1.0f, 1e-3f);
    EXPECT_NEAR(object->lastDirection.z, 0.0f, 1e-3f);
    ASSERT_EQ(pass->getPeelOrder().size(), 1u);
    // Drops whatever the initial step recorded, so the single entry expected next comes from the
    // peel step, which draws from the peel order filled earlier.
    order.clear();
    pass->renderPeel(view.get());
    EXPECT_EQ(order, (std::vector<int>{1}));
    pass->deleteInternal();
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(pass->getPeelOrder().empty());
}

TEST_F(GLRenderPassTest, EmptyPassClearsDepthAndLeavesCullingOn)
{
    RenderPass* pass = device->getRenderPass(0x7000);
    ASSERT_TRUE(pass->shouldClearDepthBuffer());
    // Fills the depth buffer with 0.25 as a value the pass has to replace. The clear value then
    // goes back to 1.0, since glClear writes whichever value is current.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    // Switched off beforehand, so finding it on afterwards is the work of the pass.
    glDisable(GL_CULL_FACE);
    pass->render(view.get());
    GLfloat depth = 0;
    glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_FLOAT_EQ(depth, 1.0f);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));

    // A pass without the flag leaves the depth buffer alone.
    RenderPass* stippled = device->getRenderPass(0x3000);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    stippled->render(view.get());
    glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-3f);
    glClearDepth(1.0);
}

TEST_F(GLRenderPassTest, StippledPolygonPassDrawsACheckerboard)
{
    RenderPass* pass = device->getRenderPass(0x3000);
    device->setClearColour(kvx::Colour(0, 0, 0, 1));
    device->clear(5);
    view.setFaceCulling(0);
    pass->addDeferredObject(new Recorded(1, 0.0f, order, &alive, true));
    pass->render(view.get());
    ASSERT_EQ(order.size(), 1u);
    shot("checkerboard", 32, 32);
    // Neighbours differ, diagonal neighbours agree.
    const int here = pixel(10, 10)[0], right = pixel(11, 10)[0], up = pixel(10, 11)[0], diagonal = pixel(11, 11)[0];
    EXPECT_NE(here, right);
    EXPECT_NE(here, up);
    EXPECT_EQ(here, diagonal);
    EXPECT_EQ(std::max(here, right), 255);
    EXPECT_FALSE(glIsEnabled(GL_POLYGON_STIPPLE));
}

TEST_F(GLRenderPassTest, InvertedDepthPassDrawsOnlyHiddenParts)
{
    RenderPass* pass = device->getRenderPass(0x5000); // inverted depth, stippled lines
    device->setClearColour(kvx::Colour(0, 0, 0, 1));
    device->clear(5);
    // GL writes no depth while the depth test is off, so without this the occluder would leave
    // nothing to be hidden behind.
    glEnable(GL_DEPTH_TEST);
    glColor3f(0, 0, 1);
    quad(-1, -1, 0, 1, -0.5f); // an occluder in front on the left
    view.setFaceCulling(0);
    view.setRenderStyle(1);
    // The object's quad lies at z 0, window depth 0.5. On the left the occluder left 0.25 and on
    // the right the clear left 1.0, so a reversed test passes on the left and fails on the right.
    pass->addDeferredObject(new Recorded(1, 0.0f, order, &alive, true));
    pass->render(view.get());
    shot("hidden-only", 32, 32);
    EXPECT_EQ(pixel(8, 16), (Rgba{255, 255, 255, 255})); // behind the occluder: drawn
    EXPECT_EQ(pixel(24, 16), (Rgba{0, 0, 0, 255}));     // in the open: not drawn
}

TEST_F(GLRenderPassTest, EntryListsSurviveDeleteInternalButNotClear)
{
    RenderPass* pass = device->getRenderPass(0x1000);
    kvx::widgets::DepthSortedEntry entry;
    entry.depth = 2.0f;
    pass->getFirstEntries().push_back(entry);
    pass->getSecondEntries().push_back(entry);
    pass->addDeferredObject(new Recorded(1, 0.0f, order, &alive));
    // Deletes the deferred objects but keeps both entry lists; clear is the call that empties
    // those.
    pass->deleteInternal();
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(pass->getFirstEntries().size(), 1u);
    EXPECT_EQ(pass->getSecondEntries().size(), 1u);
    pass->clear();
    EXPECT_TRUE(pass->getFirstEntries().empty());
    EXPECT_TRUE(pass->getSecondEntries().empty());

    // The device empties every pass at the end of a frame.
    pass->addDeferredObject(new Recorded(2, 0.0f, order, &alive));
    device->beginFrame();
    device->endFrame();
    // The object was deleted without being drawn, as no pass was rendered between beginFrame and
    // endFrame.
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(order.empty());
}

TEST_F(GLRenderPassTest, PassesShareTheFaceCullingStatesAndReleaseTheirOwn)
{
    RenderPass* a = device->getRenderPass(0x1000);
    RenderPass* b = device->getRenderPass(0x8000);
    EXPECT_EQ(a->getFaceCullingState(1), b->getFaceCullingState(1));
    EXPECT_EQ(a->getFaceCullingState(2)->getDesc().cullMode, 2);
    EXPECT_EQ(a->getFaceCullingState(5), nullptr);
    const int shared = a->getFaceCullingState(0)->getRefCount();
    // The device has six passes of its own, as the one created below gets index 6, and each holds
    // one reference to the shared state.
    EXPECT_EQ(shared, 6);

    RasterStateDesc wire;
    wire.fillMode = 0;
    RasterState* own = device->createRasterState(wire);
    // Counted after the wire state exists, so an unchanged number later shows that the new pass
    // reused the face culling states instead of creating more.
    const std::size_t states = device->getNumRasterStates();
    RenderPass* extra = device->createRenderPass(0x9000, 0x200, own, nullptr, nullptr);
    ASSERT_NE(extra, nullptr);
    EXPECT_TRUE(extra->isWirePass());
    EXPECT_EQ(device->getRenderPassByIndex(6), extra);
    EXPECT_EQ(a->getFaceCullingState(0)->getRefCount(), shared + 1);
    EXPECT_EQ(device->getNumRasterStates(), states);
    // Set to the other variant first, so the 0 read after rendering must come from the pass.
    device->setProgramVariant(1);
    view.setFaceCulling(1);
    extra->render(view.get());
    EXPECT_EQ(device->getProgramVariant(), 0); // a wire pass draws with the normal programs
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 1.0f);
}

} // namespace
} // namespace kvxtest
