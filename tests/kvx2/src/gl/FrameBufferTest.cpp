/*
 * Exercises off-screen frame buffers from format description to pixels. Format tests cover names,
 * ordering and what the driver offers; creation tests then ask for formats and sample counts and
 * check what was granted or refused. The drawing tests share one pattern: bind, set the viewport,
 * clear or draw, unbind, then read pixels back. Multisampled targets need one step more, a resolve
 * with sample(), before their picture can be drawn elsewhere. Expected formats and sample counts
 * are those of the llvmpipe driver.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/FrameBuffer.h"

#include <algorithm>
#include <vector>

using namespace kvx::gl;

namespace kvxtest {
namespace {

TEST(GLFrameBufferFormats, NamesAndOrdering)
{
    EXPECT_STREQ(ColourBufferFormat(3, 11, 11, 10, 0).getFormatString(), L"R11F_G11F_B10F");
    EXPECT_STREQ(ColourBufferFormat().getFormatString(), L"Unknown");
    // A type number without an entry has no name at all: the result is null, not "Unknown", so it
    // cannot be used as a string unchecked.
    EXPECT_EQ(ColourBufferFormat(9, 0, 0, 0, 0).getFormatString(), nullptr);
    EXPECT_EQ(ColourBufferFormat().glInternalFormat(), unsigned(GL_RGB8));
    EXPECT_STREQ(DepthBufferFormat(1, 32).getFormatString(), L"D32F");
    EXPECT_EQ(DepthBufferFormat(-1, 0).getFormatString(), nullptr);
    // The first number is the colour samples, the second the depth samples. Unequal counts are
    // named depth/colour, 4 and 16 giving 16/4; equal counts are named by the one number.
    EXPECT_EQ(MultiSampleMode(4, 16).getFormatString(), L"16/4 CSAA");
    EXPECT_EQ(MultiSampleMode(8, 8).getFormatString(), L"8X MSAA");
    EXPECT_TRUE(MultiSampleMode(2, 2) < MultiSampleMode(4, 4));
    EXPECT_FALSE(MultiSampleMode(4, 4) < MultiSampleMode(2, 8)); // below both counts of the other
    EXPECT_TRUE(ColourBufferFormat(1, 0, 0, 0, 0) < ColourBufferFormat(4, 0, 0, 0, 0));
}

TEST_F(GLDeviceTest, FormatsLlvmpipeSupports)
{
    ColourBufferFormats colours;
    DepthBufferFormats depths;
    MultiSampleModes modes;
    EXPECT_EQ(device->getSupportedFrameBufferFormats(colours, depths, modes), kvx::Status::kSuccess);
    std::vector<int> types;
    for (const auto& c : colours)
        types.push_back(c.getFormat());
    EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 4, 5, 3}));
    // Fatal on a wrong size, because the next line indexes the list; the check on modes is fatal
    // for the same reason.
    ASSERT_EQ(depths.size(), 1u); // no float depth on this driver
    EXPECT_EQ(depths[0].getBits(), 24);
    ASSERT_EQ(modes.size(), 4u); // MSAA 1x to 4x, no coverage modes
    EXPECT_EQ(modes[3].getColourSamples(), 4u);
    EXPECT_EQ(modes[3].getDepthSamples(), 4u);
}

// Every colour format the driver lists makes a complete frame buffer with its bit count,
// cleared and read back.
TEST_F(GLDeviceTest, EachSupportedColourFormatRendersAndReadsBack)
{
    ColourBufferFormats colours;
    DepthBufferFormats depths;
    MultiSampleModes modes;
    device->getSupportedFrameBufferFormats(colours, depths, modes);
    for (const ColourBufferFormat& colour : colours) {
        SCOPED_TRACE(std::string(colour.getFormatString(), colour.getFormatString() + std::wcslen(colour.getFormatString())));
        FrameBuffer* fb = device->createFrameBuffer(16, 16, colour, depths[0], MultiSampleMode());
        ASSERT_NE(fb, nullptr);
        fb->bind();
        GLint red = 0;
        // GL answers for the frame buffer bound now, so this has to come after bind.
        glGetIntegerv(GL_RED_BITS, &red);
        EXPECT_EQ(red, colour.getRedBits());
        EXPECT_EQ(fb->checkStatus(false), kvx::Status::kSuccess);
        device->setViewport(0, 0, 16, 16);
        device->setClearColour(kvx::Colour(1, 0, 0, 1));
        device->clear(5);
        fb->unbind();
        std::vector<std::uint8_t> rgba(16 * 16 * 4);
        ASSERT_TRUE(fb->getColourPixels(rgba.data()));
        EXPECT_EQ(rgba[0], 255);
        EXPECT_EQ(rgba[1], 0);
        std::vector<float> depth(16 * 16);
        ASSERT_TRUE(fb->getDepthPixels(depth.data()));
        EXPECT_FLOAT_EQ(depth[0], 1.0f);
        device->destroyFrameBuffer(fb);
    }
    EXPECT_EQ(device->getNumFrameBuffers(), 0u);
}

TEST_F(GLDeviceTest, ClosestFormatsAndTheRefusals)
{
    // colour, depth and samples are what is asked for; colourGot and samplesGot are what the
    // result must report, with 0 samples standing for no multisampling.
    struct Case { int colour, depth; unsigned samples; bool made; int colourGot; unsigned samplesGot; };
    const Case cases[] = {
        {0, 0, 0, true, 0, 0},
        {3, 0, 0, true, 3, 0},   // packed floats are offered here
        {4, 0, 1, true, 4, 0},   // one sample: no multisampling
        {0, 0, 4, true, 0, 4},
        {0, 0, 3, true, 0, 4},   // the driver gives more samples than asked: they are kept
        {0, 0, 9, true, 0, 0},   // more samples than offered: none taken, no multisampling
        {9, 0, 0, false, 0, 0},  // no such colour type: Unknown, refused
        {0, 1, 0, false, 0, 0},  // no float depth on this driver: refused
        {0, 2, 0, false, 0, 0},  // Unknown depth: refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.colour << "/" << c.depth << "/" << c.samples);
        FrameBuffer* fb = device->createFrameBuffer(20, 20, c.colour, c.depth, c.samples);
        // A refusal is a null pointer, and the remaining checks are skipped for it.
        EXPECT_EQ(fb != nullptr, c.made);
        if (fb == nullptr)
            continue;
        EXPECT_EQ(fb->getColourFormat().getFormat(), c.colourGot);
        EXPECT_EQ(fb->getMultiSampleMode().getColourSamples(), c.samplesGot);
        // A separate resolve object exists just when there is more than one sample: 4 samples have
        // one, 0 have none.
        EXPECT_EQ(fb->resolveObject() != 0, c.samplesGot > 1);
        device->destroyFrameBuffer(fb);
    }
    EXPECT_EQ(device->getNumFrameBuffers(), 0u);
    // Exactly the format asked for, which this driver lacks.
    EXPECT_EQ(device->createFrameBuffer(16, 16, ColourBufferFormat(0, 8, 8, 8, 8), DepthBufferFormat(1, 32),
                                        MultiSampleMode(2, 8)), nullptr);
}

TEST_F(GLDeviceTest, SizesResizeAndCopy)
{
    FrameBuffer* small = device->createFrameBuffer(4, 4, 0, 0, 0);
    ASSERT_NE(small, nullptr);
    // Creation raises a side of 4 to 10, while resize below goes lower and raises just the 0 to 1.
    EXPECT_EQ(small->getWidth(), 10u);
    EXPECT_EQ(small->getHeight(), 10u);
    EXPECT_EQ(small->sample(), kvx::Status::kFail); // not multisampled
    EXPECT_EQ(small->resize(0, 3), kvx::Status::kSuccess);
    EXPECT_EQ(small->getWidth(), 1u);
    EXPECT_EQ(small->getHeight(), 3u);

    FrameBuffer* source = device->createFrameBuffer(12, 12, 0, 0, 0);
    source->bind();
    device->setViewport(0, 0, 12, 12);
    device->setClearColour(kvx::Colour(0, 0, 1, 1));
    device->clear(5);
    source->unbind();
    // The copy takes over the source's size too, from 1 x 3 to 12 x 12, so the read below needs
    // room for 12 * 12 pixels.
    EXPECT_EQ(small->copy(*source, true, true), kvx::Status::kSuccess);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_EQ(small->getWidth(), 12u);
    std::vector<std::uint8_t> rgba(12 * 12 * 4);
    ASSERT_TRUE(small->getColourPixels(rgba.data()));
    EXPECT_EQ(rgba[2], 255);
    EXPECT_EQ(rgba[0], 0);

    // Quiet checks say nothing; the default frame buffer of a pbuffer is complete.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // checkStatus looks at whatever frame buffer is bound, not at the object it is called on:
    // small passes here and fails once the empty one is bound.
    EXPECT_EQ(small->checkStatus(true), kvx::Status::kSuccess);
    GLuint empty = 0;
    glGenFramebuffers(1, &empty);
    glBindFramebuffer(GL_FRAMEBUFFER, empty);
    const std::size_t logged = logger.messages.size();
    EXPECT_EQ(small->checkStatus(true), kvx::Status::kFail);
    EXPECT_EQ(logger.messages.size(), logged);
    EXPECT_EQ(small->checkStatus(false), kvx::Status::kFail);
    EXPECT_TRUE(logger.has(L"Framebuffer incomplete, missing attachment"));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &empty);
}

// Drawn multisampled, resolved into the textures, then drawn over another target's viewport.
TEST_F(GLDeviceTest, MultisampledDrawIsResolvedAndDrawnAsAQuad)
{
    FrameBuffer* msaa = device->createFrameBuffer(32, 32, 0, 0, 4);
    ASSERT_NE(msaa, nullptr);
    msaa->bind();
    useWholeViewport(32, 32);
    device->setClearColour(kvx::Colour(0, 0, 0, 1));
    device->clear(5);
    glColor3f(0, 1, 0);
    glDisable(GL_DEPTH_TEST);
    // Green covers x from -1 to 0, the left half: pixels 0 to 15 of 32.
    quad(-1, -1, 0, 1, 0);
    msaa->unbind();
    // Resolving comes after the last drawing call, or the textures would lack the green quad.
    EXPECT_EQ(msaa->sample(), kvx::Status::kSuccess);

    FrameBuffer* screen = bindTarget();
    ASSERT_NE(screen, nullptr);
    // White tells the copied picture from untouched screen: black at (28, 16) can only come from
    // the cleared half of msaa.
    device->setClearColour(kvx::Colour(1, 1, 1, 1));
    device->clear(5);
    EXPECT_EQ(msaa->draw(), kvx::Status::kSuccess);
    shot("msaa-resolved", 32, 32);
    EXPECT_EQ(pixel(4, 16), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(28, 16), (Rgba{0, 0, 0, 255}));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    screen->unbind();
}

} // namespace
} // namespace kvxtest
