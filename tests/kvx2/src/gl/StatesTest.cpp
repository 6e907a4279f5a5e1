/*
 * Checks the blend, depth-stencil, raster and sampler states, from their plain descriptions to
 * their effect in GL. Descriptions are compared field by field, and the device uses that equality
 * to hand out one counted state for equal descriptions. Pushing a state applies it, and popping
 * brings back the one below, down to a default that stays on the stack. The pixel tests draw
 * overlapping quads on a blue background and read single pixels, so each expected colour tells
 * which state was in force.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/States.h"

using namespace kvx::gl;

namespace kvxtest {
namespace {

TEST(GLStateDescriptions, EqualityFollowsEveryField)
{
    RasterStateDesc a, b;
    b.depthBias = 1e-9f;
    EXPECT_NE(a, b); // the depth bias compares exactly
    // Starting again from an equal pair leaves just one difference for the next comparison.
    b = a;
    b.depthClip = false;
    EXPECT_NE(a, b); // the switch without GL effect still counts

    SamplerStateDesc s, t;
    // Border colours compare with a tolerance, unlike the depth bias: a difference of 1e-8 counts
    // as equal and 1e-6 does not. Two samplers that differ so little would therefore share a
    // state.
    t.borderColour[2] = 1e-8f;
    EXPECT_EQ(s, t);
    t.borderColour[2] = 1e-6f;
    EXPECT_NE(s, t);
    EXPECT_EQ(s.maxLOD, 3.4028235e38f);

    BlendStateDesc x, y;
    // Entries for render targets other than 0 take part in the comparison, although they do not
    // switch GL blending on.
    y.blendEnable[3] = true;
    EXPECT_NE(x, y);
    y = x;
    y.writeMask[7] = 0;
    EXPECT_NE(x, y);

    DepthStencilStateDesc d, e;
    e.backFace.func = 2;
    EXPECT_NE(d, e);
}

TEST(GLStateCodes, TablesAndFallbacks)
{
    EXPECT_EQ(comparisonToGL(7), unsigned(GL_LEQUAL));
    EXPECT_EQ(stencilOpToGL(6), unsigned(GL_INCR_WRAP));
    // The same code gives a colour or an alpha factor depending on the flag.
    EXPECT_EQ(blendFactorToGL(2, true), unsigned(GL_SRC_COLOR));
    EXPECT_EQ(blendFactorToGL(2, false), unsigned(GL_SRC_ALPHA));
    EXPECT_EQ(blendFactorToGL(7, false), unsigned(GL_ONE_MINUS_DST_ALPHA));
    EXPECT_EQ(blendOpToGL(0), unsigned(GL_FUNC_ADD));
    EXPECT_EQ(blendOpToGL(5), unsigned(GL_MAX));
    // The first flag decides code 3, between a plain clamp and a clamp to the border. The second
    // decides code 4, which falls back to mirrored repeat when mirror clamp is not available.
    EXPECT_EQ(textureAddressToGL(3, false, true), unsigned(GL_CLAMP));
    EXPECT_EQ(textureAddressToGL(3, true, true), unsigned(GL_CLAMP_TO_BORDER));
    EXPECT_EQ(textureAddressToGL(4, true, false), unsigned(GL_MIRRORED_REPEAT));
    EXPECT_EQ(textureAddressToGL(4, true, true), unsigned(GL_MIRROR_CLAMP_EXT));
}

TEST_F(GLDeviceTest, EqualDescriptionsShareOneCountedState)
{
    // The device already holds states of its own, so memory and counts are compared with these
    // starting values.
    const std::uint64_t blendMemory = device->getCurrentStats().blendStateMemory;
    const std::uint64_t depthMemory = device->getCurrentStats().depthStencilStateMemory;
    const std::size_t count = device->getNumBlendStates();
    BlendStateDesc desc;
    desc.blendEnable[0] = true;
    desc.srcBlend = 2;
    BlendState* a = device->createBlendState(desc);
    BlendState* b = device->createBlendState(desc);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getRefCount(), 2);
    EXPECT_EQ(device->getNumBlendStates(), count + 1);
    // Two creations add the size of one state, because the second just raised the count of the
    // first.
    EXPECT_EQ(device->getCurrentStats().blendStateMemory, blendMemory + sizeof(BlendState));
    desc.blendEnable[0] = false;
    EXPECT_NE(device->createBlendState(desc), a);
    // Gives back one of two references, so the state keeps its place in the list. The second call
    // brings the count to zero and removes it.
    device->destroyBlendState(a);
    EXPECT_EQ(device->getBlendState(count), a);
    device->destroyBlendState(a);
    EXPECT_EQ(device->getNumBlendStates(), count + 1); // the unblended one is left
    EXPECT_NE(device->getBlendState(count), a);

    // Sampler states are counted on the blend-state line; depth-stencil states on their own.
    const std::uint64_t blendNow = device->getCurrentStats().blendStateMemory;
    DepthStencilStateDesc depth;
    depth.depthFunc = 6;
    device->createDepthStencilState(depth);
    EXPECT_EQ(device->getCurrentStats().depthStencilStateMemory, depthMemory + sizeof(DepthStencilState));
    EXPECT_EQ(device->getCurrentStats().blendStateMemory, blendNow);
    SamplerStateDesc sampler; // not the default one, which the textured widgets already hold
    sampler.maxAnisotropy = 7;
    device->createSamplerState(sampler);
    EXPECT_EQ(device->getCurrentStats().blendStateMemory, blendNow + sizeof(SamplerState));
    // Indices run to the count minus one; the count itself gives null.
    EXPECT_EQ(device->getBlendState(device->getNumBlendStates()), nullptr);
}

// Each pixel test draws into the device's pbuffer (it has a stencil buffer) and reads it.
class GLStatePixelTest : public GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // Framebuffer 0 is the context's own surface, here the pbuffer.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        useWholeViewport(64, 64);
        device->beginFrame();
        // The clear values are set ahead of the clear that uses them. Blue is the background that
        // the colours expected in the tests build on.
        glClearColor(0, 0, 1, 1);
        glClearStencil(0);
        glClearDepth(1.0);
        device->clear(7);
    }
    void TearDown() override
    {
        // Google Test runs TearDown even after SetUp failed, when there may be no device.
        if (device != nullptr)
            device->endFrame();
        GLDeviceTest::TearDown();
    }
};

TEST_F(GLStatePixelTest, BlendStatePushedAndPoppedBackToTheDefault)
{
    BlendStateDesc desc;
    desc.blendEnable[0] = true;
    // These codes become source alpha and one minus source alpha. Red at alpha 0.5 over blue then
    // gives about 128 red and 127 blue.
    desc.srcBlend = desc.srcBlendAlpha = 4;
    desc.destBlend = desc.destBlendAlpha = 5;
    BlendState* alpha = device->createBlendState(desc);
    BlendStateDesc additive;
    additive.blendEnable[0] = true; // one, one
    BlendState* add = device->createBlendState(additive);

    alpha->push();
    add->push();
    EXPECT_EQ(device->getActiveBlendState(), add);
    glColor4f(1, 0, 0, 0.5f);
    quad(-1, -1, 0, 1, 0); // left: added, red over blue gives magenta
    // Pop takes off the top of the stack, whichever state it is called on. Here that is the
    // additive one, which leaves this very state active.
    alpha->pop();          // back to the alpha blend
    quad(0, -1, 1, 1, 0);  // right: half red over blue
    shot("blend", 64, 64);
    EXPECT_EQ(pixel(10, 32), (Rgba{255, 0, 255, 255}));
    const Rgba half = pixel(50, 32);
    EXPECT_NEAR(half[0], 128, 2);
    EXPECT_NEAR(half[2], 127, 2);
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_SRC_ALPHA);

    device->popBlendState(nullptr); // the default: blending off
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    device->popBlendState(nullptr); // only the default is left: nothing changes
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_NE(device->getActiveBlendState(), nullptr);
    glColor4f(1, 0, 0, 0.5f);
    // The earlier quads wrote depth at z 0 and the default test is less, so this one has to lie
    // nearer to be drawn at all. With blending off its alpha has no effect and no blue remains.
    quad(-1, -1, 1, 1, -0.9f);
    EXPECT_EQ(pixel(50, 32)[2], 0);

    // Blending switched on for render target 1 only leaves GL blending off.
    BlendStateDesc second;
    second.blendEnable[1] = true;
    BlendState* other = device->createBlendState(second);
    // Switched on by hand, so the push has to switch it off actively.
    glEnable(GL_BLEND);
    other->push();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    other->pop();
    const float factor[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Reaches GL at once, although this state is no longer on the stack.
    alpha->setBlendFactor(factor);
    float colour[4] = {};
    glGetFloatv(GL_BLEND_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[1], 0.5f);
}

TEST_F(GLStatePixelTest, DepthStateKeepsTheNearerSurfaceUntilItIsReplaced)
{
    DepthStencilStateDesc always;
    always.depthFunc = 6;
    DepthStencilState* overwrite = device->createDepthStencilState(always);
    glColor3f(1, 0, 0);
    quad(-1, -1, 1, 1, -0.5f); // near, red
    glColor3f(0, 1, 0);
    quad(-1, -1, 0, 1, 0.5f); // farther green on the left: hidden by the default less test
    EXPECT_EQ(pixel(10, 32), (Rgba{255, 0, 0, 255}));
    overwrite->push();
    // Lies behind the red quad like the left one did, and shows up only because the pushed state
    // ignores the stored depth.
    quad(0, -1, 1, 1, 0.5f); // right: always passes
    overwrite->pop();
    EXPECT_EQ(pixel(50, 32), (Rgba{0, 255, 0, 255}));
    GLint func = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &func);
    EXPECT_EQ(func, GL_LESS);

    DepthStencilStateDesc noWrite;
    noWrite.depthWriteMask = 0;
    // GL keeps separate stencil write masks for front and back faces; the one mask of the
    // description has to reach both.
    noWrite.stencilWriteMask = 0x0F;
    DepthStencilState* masked = device->createDepthStencilState(noWrite);
    masked->push();
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_EQ(depthMask, GL_FALSE);
    GLint front = 0, back = 0;
    glGetIntegerv(GL_STENCIL_WRITEMASK, &front);
    glGetIntegerv(GL_STENCIL_BACK_WRITEMASK, &back);
    EXPECT_EQ(front, 0x0F);
    EXPECT_EQ(back, 0x0F);
    masked->pop();
}

TEST_F(GLStatePixelTest, StencilStateMasksWhereAnEarlierDrawCounted)
{
    // First draw counts 1 into the stencil on the left half; the second passes only where
    // the stencil still equals the reference 0.
    DepthStencilStateDesc count;
    // Both quads lie at z 0, and the default less test would reject the second for equal depth,
    // whatever the stencil said.
    count.depthEnable = false;
    count.stencilEnable = true;
    // The last number is the comparison, and 6 lets every fragment pass, as with the depth
    // function. The third is the operation on passing, which takes the stencil from 0 to 1.
    count.frontFace = {0, 0, 3, 6};
    count.backFace = count.frontFace;
    DepthStencilStateDesc equalZero = count;
    // Keeps the stencil as it is and passes on equality. The left half holds 1, so red stays
    // there; the right half still holds 0 and turns green.
    equalZero.frontFace = {0, 0, 0, 2};
    equalZero.backFace = equalZero.frontFace;
    DepthStencilState* counting = device->createDepthStencilState(count);
    DepthStencilState* testing = device->createDepthStencilState(equalZero);
    counting->push();
    glColor3f(1, 0, 0);
    quad(-1, -1, 0, 1, 0);
    counting->pop();
    testing->push();
    glColor3f(0, 1, 0);
    quad(-1, -1, 1, 1, 0);
    testing->pop();
    shot("stencil", 64, 64);
    EXPECT_EQ(pixel(10, 32), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(50, 32), (Rgba{0, 255, 0, 255}));
    GLint stencil = 0;
    glReadPixels(10, 32, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    EXPECT_EQ(stencil, 1);
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
}

TEST_F(GLStatePixelTest, RasterStateCullsAndFillsAsDescribed)
{
    RasterStateDesc back;
    back.cullMode = 1;
    RasterState* culling = device->createRasterState(back);
    RasterStateDesc wire;
    wire.fillMode = 0;
    wire.frontFace = 0;
    RasterState* wireframe = device->createRasterState(wire);

    culling->push();
    glColor3f(1, 0, 0);
    quad(-1, -1, 0, 1, 0, true); // clockwise: a back face, culled
    culling->pop();
    quad(0, -1, 1, 1, 0, true); // default: no culling
    EXPECT_EQ(pixel(10, 32), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixel(50, 32), (Rgba{255, 0, 0, 255}));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    wireframe->push();
    // GL returns two values for the polygon mode, front and back, so a single integer would be
    // overrun.
    GLint modes[2] = {};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_LINE);
    GLint frontFace = 0;
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    EXPECT_EQ(frontFace, GL_CW);
    wireframe->pop();
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);

    // Counting starts here, so the two pushes further up are not included. Three pushes on top of
    // the default that lies at the bottom make a greatest depth of 4.
    device->enableStats();
    culling->push();
    wireframe->push();
    culling->push();
    device->popRasterState(nullptr);
    device->popRasterState(nullptr);
    device->popRasterState(nullptr);
    EXPECT_EQ(device->getCurrentStats().rasterStatePushes, 3u);
    EXPECT_EQ(device->getCurrentStats().maxRasterStateStackDepth, 4u);
}

TEST_F(GLDeviceTest, SamplerStateSetsTheBoundTexture)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    SamplerStateDesc desc;
    desc.filter = 17;
    desc.addressU = 4;
    desc.addressV = 0;
    desc.borderColour[0] = 0.5f;
    SamplerState* sampler = device->createSamplerState(desc);
    // Writes the parameters into whichever texture is bound, so the texture must be bound before
    // this call.
    sampler->apply();
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &value);
    // Filter code 17 stands for linear filtering with depth comparison, so it sets the compare
    // mode as well as the two filters.
    EXPECT_EQ(value, GL_COMPARE_R_TO_TEXTURE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_MIRROR_CLAMP_EXT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_REPEAT);
    float border[4] = {};
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_FLOAT_EQ(border[0], 0.5f);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
}

} // namespace
} // namespace kvxtest
