/*
 * Exercises the GL device from initialisation to destruction: its render passes, capabilities,
 * resource ownership, statistics, matrix stack, clearing and index buffers. The fixture-based
 * tests get an initialised device from SetUp, and TearDown then checks for pending GL errors,
 * logged ones and leftover GL objects, so a test can fail after its body has passed. Other tests
 * build a host themselves, to check that it makes and ends a device. The fallback tests start this
 * executable again with Mesa overrides in the environment, and the disabled child tests hold the
 * real checks for those contexts.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/DeviceStats.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/gl/Shader.h"
#include "kvx2/src/gl/VertexBuffer.h"
#include "tests/kvx2/src/HostFixture.h"

#include <cmath>
#include <cstdlib>

using namespace kvx::gl;

namespace kvxtest {
namespace {

TEST_F(GLDeviceTest, InitLogsTheContextAndMakesTheSixPasses)
{
    EXPECT_TRUE(logger.hasStart(L"GL Version: "));
    EXPECT_TRUE(logger.hasStart(L"GL Vendor: "));
    EXPECT_TRUE(logger.hasStart(L"GL Renderer: "));
    EXPECT_TRUE(logger.hasStart(L"GL Extensions: GL_"));
    // "N/A" is what the device logs when it has no GLSL, as the child test without shaders
    // expects, so a matching prefix alone would not prove that shaders work.
    EXPECT_TRUE(logger.hasStart(L"GLSL Version: ") && !logger.has(L"GLSL Version: N/A"));

    // The two arrays run in parallel and in creation order: index 3, for instance, must give the
    // pass with id 0x5000 and flags 0x148. Lookup by id and by index must reach the same object.
    const unsigned ids[] = {0x1000, 0x3000, 0x4000, 0x5000, 0x7000, 0x8000};
    const unsigned flags[] = {0x1, 0x80, 0x1, 0x148, 0x1, 0xF};
    ASSERT_EQ(device->getNumRenderPasses(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        ASSERT_NE(device->getRenderPassByIndex(i), nullptr);
        EXPECT_EQ(device->getRenderPassByIndex(i)->getPassId(), ids[i]);
        EXPECT_EQ(device->getRenderPassByIndex(i)->getFlags(), flags[i]);
        EXPECT_EQ(device->getRenderPass(ids[i]), device->getRenderPassByIndex(i));
    }
    // One index past the end and an unregistered id both give null, so callers can probe for a
    // pass.
    EXPECT_EQ(device->getRenderPassByIndex(6), nullptr);
    EXPECT_EQ(device->getRenderPass(0x2000), nullptr);

    RenderPass* first = device->getRenderPass(0x1000);
    // An id that is already taken is refused. The earlier pass stays registered with its own
    // flags, so 0x1 must not have become 0x2.
    EXPECT_EQ(device->createRenderPass(0x1000, 0x2, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(device->getRenderPass(0x1000), first);
    EXPECT_EQ(first->getFlags(), 0x1u);

    // The final-blend program links (its fragment shader needed the GLSL 1.10 fix).
    ASSERT_NE(g_finalBlendProgId, 0u);
    GLint linked = GL_FALSE;
    glGetProgramiv(g_finalBlendProgId, GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, GL_TRUE);
    // Linker and compiler messages go to the log under these prefixes; their absence shows that
    // the built-in shaders went through without complaint.
    EXPECT_FALSE(logger.hasStart(L"GLSL Linker"));
    EXPECT_FALSE(logger.hasStart(L"GLSL Shader"));

    // The clear colour of the device.
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 0.35f);
    EXPECT_FLOAT_EQ(clear[3], 0.5f);
}

TEST_F(GLDeviceTest, SecondInitIsRefusedAndCreatesNothing)
{
    // Both counts are taken before the second call, so a refusal that came after part of the setup
    // had run would show up as extra states or GL objects.
    const std::size_t rasterStates = device->getNumRasterStates();
    const long objects = liveGLObjects();
    kvx::String error;
    EXPECT_FALSE(device->init(error));
    EXPECT_TRUE(logger.has(L"Device already initialised."));
    EXPECT_EQ(device->getNumRenderPasses(), 6u);
    EXPECT_EQ(device->getNumRasterStates(), rasterStates);
    EXPECT_EQ(liveGLObjects(), objects);
}

TEST_F(GLDeviceTest, ErrorCheckLogsThePendingGLError)
{
    // With no error pending the check must stay silent. This also shows that the error reported
    // below comes from the glEnable call and not from earlier work.
    KVX_CHECK_GL_ERROR__("quiet.cpp", 1);
    EXPECT_FALSE(logger.hasStart(L"GL: "));
    // The logger would otherwise fail the test on the error provoked here. The check that follows
    // reads the error and thereby clears it from GL, which TearDown's own glGetError test relies
    // on.
    logger.failOnGLErrors = false;
    glEnable(GL_TEXTURE_BINDING_2D); // not a capability
    KVX_CHECK_GL_ERROR__("kvx2/src/gl/Example.cpp", 42);
    logger.failOnGLErrors = true;
    EXPECT_TRUE(logger.has(L"GL: \"invalid enumerant\", line: 42, file: kvx2/src/gl/Example.cpp"));
    logger.messages.clear(); // the fixture reports any other such message as a fault
}

TEST_F(GLDeviceTest, CapabilitiesOfLlvmpipe)
{
    const DeviceCaps& caps = *device->getCaps();
    for (bool has : {caps.hasGL12(), caps.hasGL13(), caps.hasGL14(), caps.hasGL15(), caps.hasGL20(), caps.hasGL21(),
                     caps.hasVertexShaders(), caps.hasFrameBuffers(), caps.hasFilterAnisotropic(),
                     caps.hasTextureAddressMirrorOnce(), caps.hasVertexBufferObjects(), caps.hasStencilFuncSeparate()})
        EXPECT_TRUE(has);
    // These must stay off on the context the fixture makes. Code that asks the capabilities before
    // using a GL 3 feature takes its older path here.
    for (bool never : {caps.hasGL30(), caps.hasGL32(), caps.hasGeometryShaders(), caps.hasSamplerObjects()})
        EXPECT_FALSE(never);
    EXPECT_EQ(caps.maxTotalOutputComponents(), 0u);
    EXPECT_EQ(caps.maxNumTextures(), 8u);
    EXPECT_EQ(device->getGLEWContext(), getSharedGlewContext());
    EXPECT_NE(device->getGLContext(), nullptr);
}

TEST_F(GLDeviceTest, RefusedChipFlagTurnsShadersOffOnAnyContext)
{
    // The flag is set without going through the device, yet the same caps object changes its
    // answers at once, so the queries consult it when they are called. GL 1.5 is unaffected.
    setRefusedChip(true);
    const DeviceCaps& caps = *device->getCaps();
    EXPECT_FALSE(caps.hasGL20());
    EXPECT_FALSE(caps.hasGL21());
    EXPECT_FALSE(caps.hasVertexShaders());
    EXPECT_TRUE(caps.hasGL15());
    // The flag is not tied to this device, so leaving it set would switch shaders off for later
    // tests in the same process.
    setRefusedChip(false);
    EXPECT_TRUE(caps.hasVertexShaders());
}

TEST_F(GLDeviceTest, DestroyingTheDeviceReleasesEverythingItMade)
{
    // Resources handed out and never released: the device's destructor owns them.
    BlendStateDesc blend;
    // The descriptions differ from the defaults, so that the device has to make states of its own
    // and cannot just hand back default ones.
    blend.blendEnable[0] = true;
    device->createBlendState(blend);
    device->createDepthStencilState(DepthStencilStateDesc());
    SamplerStateDesc sampler;
    sampler.filter = 7;
    device->createSamplerState(sampler);
    Shader* vs = device->createVertexShader();
    // The sources define vertex_main and fragment_main in place of main, and must still compile
    // and link through the device's shader classes.
    vs->fromMemory("void vertex_main() { gl_Position = ftransform(); }");
    ASSERT_TRUE(vs->compile());
    Shader* fs = device->createFragmentShader();
    fs->fromMemory("vec4 fragment_main() { return vec4(1.0); }");
    ASSERT_TRUE(fs->compile());
    Program* program = device->createProgram();
    program->addShader(vs);
    program->addShader(fs);
    ASSERT_TRUE(program->link());
    program->unbind();
    VertexBuffer* buffer = device->createVertexBuffer(kArrayBuffer, 64, kStatic, kAccessDraw);
    const VertexElementDesc element{"gl_Vertex", 0, 2, 0, 0};
    device->createVertexLayout(&element, 1, nullptr);
    ASSERT_NE(device->createFrameBuffer(16, 16, 0, 0, 4), nullptr);
    ASSERT_NE(device->createFrameBuffer(16, 16, 0, 0, 0), nullptr);
    // This only shows that many objects are alive. The proof that they go is in TearDown, which
    // deletes the device and compares the count with the baseline.
    EXPECT_GT(liveGLObjects(), baseline + 10);
    EXPECT_GT(device->getCurrentStats().vertexBufferMemory, 64u);

    // A released buffer gives its memory back.
    const auto before = device->getCurrentStats().vertexBufferMemory;
    // The memory figure covers the data and the C++ object. Releasing this buffer must therefore
    // lower it by 64 plus sizeof(VertexBuffer), not by 64 alone.
    device->destroyVertexBuffer(buffer);
    EXPECT_EQ(device->getCurrentStats().vertexBufferMemory, before - 64 - sizeof(VertexBuffer));
    device->destroyVertexBuffer(buffer); // not registered any more: ignored
}

TEST_F(GLDeviceTest, StatisticsOfAFrame)
{
    EXPECT_EQ(device->getStats().drawCalls, 0u);
    EXPECT_EQ(device->getStats().renderTime, 0.0);
    FrameBuffer* target = bindTarget();
    ASSERT_NE(target, nullptr);
    device->enableStats();
    // What is counted between beginFrame and endFrame is read through getStats() after the frame
    // has ended; getCurrentStats() gives the running figures.
    device->beginFrame();
    device->pushMatrix();
    device->pushMatrix();
    device->translate(1, 0, 0);
    device->loadIdentity();
    device->popMatrix();
    device->popMatrix();
    // "sent" counts strips as one primitive and "actual" counts what they break down into. A strip
    // of 5 vertices is 1 sent and 5 - 2 = 3 triangles; 7 vertices as a triangle list give 7 / 3 =
    // 2, with the spare vertex ignored.
    struct Case { PrimitiveType primitive; unsigned n; std::uint64_t sent, actual; };
    const Case cases[] = {{kTriangleStrip, 5, 1, 3}, {kTriangles, 7, 2, 2}, {kPoints, 3, 3, 3}, {kLines, 5, 2, 2},
                          {kLineStrip, 4, 1, 3}};
    std::uint64_t sent = 0, actual = 0, vertices = 0;
    for (const Case& c : cases) {
        device->draw(c.primitive, 0, c.n);
        sent += c.sent;
        actual += c.actual;
        vertices += c.n;
    }
    device->drawIndexed(kTriangles, 0, 3); // no index buffer: logged, not counted
    EXPECT_TRUE(logger.has(L"Attempting to render indexed primitives with no index buffer set"));
    device->endFrame();
    const DeviceStats& stats = device->getStats();
    // The indexed draw without a buffer must not appear here. The five cases add up to 9
    // primitives sent, 13 actual and 24 vertices; the spare vertices of incomplete primitives are
    // included in the last figure.
    EXPECT_EQ(stats.drawCalls, std::size(cases));
    EXPECT_EQ(stats.primitivesSent, sent);
    EXPECT_EQ(stats.actualPrimitives, actual);
    EXPECT_EQ(stats.verticesProcessed, vertices);
    EXPECT_EQ(stats.matricesPushed, 2u);
    // Two matches the translate and the loadIdentity; if pushes or pops counted as modifications
    // too, the figure would be higher.
    EXPECT_EQ(stats.currentMatrixModified, 2u);
    // The stack holds the bottom entry and the one initialisation pushed, so two pushes reach 4.
    EXPECT_EQ(stats.maxMatrixStackDepth, 4u);
    EXPECT_GT(stats.renderTime, 0.0);
    EXPECT_GT(stats.framesPerSecond, 0.0);
    EXPECT_EQ(stats.totalMemory, stats.sumMemory());

    // Counting stops with the switch; the snapshot of the last frame stays.
    device->disableStats();
    device->beginFrame();
    device->draw(kPoints, 0, 1);
    device->endFrame();
    EXPECT_EQ(device->getStats().drawCalls, 0u);
    target->unbind();
}

TEST(GLDeviceStats, ResetFrameKeepsTimesAndMemory)
{
    DeviceStats stats;
    stats.drawCalls = 4;
    stats.blendStatePushes = 2;
    stats.renderTime = 1.5;
    stats.fontMemory = 1000;
    stats.miscMemory = 24;
    // Per-frame counters go to zero while the time and the memory figures stay, so the sum is
    // still 1000 + 24 = 1024. init() is the call that clears the memory as well.
    stats.resetFrame();
    EXPECT_EQ(stats.drawCalls, 0u);
    EXPECT_EQ(stats.blendStatePushes, 0u);
    EXPECT_EQ(stats.renderTime, 1.5);
    EXPECT_EQ(stats.sumMemory(), 1024u);
    stats.init();
    EXPECT_EQ(stats.sumMemory(), 0u);
}

// The device's stack against GL's own matrix operations, as GL sees the loaded matrix.
TEST_F(GLDeviceTest, MatrixOperationsLoadWhatGLWouldCompute)
{
    // Reads back what GL holds, in column-major order, so the x translation is element 12 and the
    // y translation element 13.
    auto glMatrix = [] {
        std::array<float, 16> m{};
        glGetFloatv(GL_MODELVIEW_MATRIX, m.data());
        return m;
    };
    glMatrixMode(GL_MODELVIEW);
    struct Step { const char* what; void (*ours)(Device&); void (*gl)(); };
    // Pairs a device operation with its GL equivalent. GL takes degrees, so the radian variants
    // are converted: 0.5 radians becomes about 28.65 degrees. The lambdas capture nothing, which
    // lets them convert to plain function pointers.
    const Step steps[] = {
        {"translate", [](Device& d) { d.translate(1, 2, 3); }, [] { glTranslatef(1, 2, 3); }},
        {"rotateZD", [](Device& d) { d.rotateZD(90); }, [] { glRotatef(90, 0, 0, 1); }},
        {"rotateXR", [](Device& d) { d.rotateXR(0.5f); }, [] { glRotatef(0.5f * 180.0f / 3.14159265f, 1, 0, 0); }},
        {"rotateD axis", [](Device& d) { d.rotateD(kvx::Vector3(1, 1, 0), 30); }, [] { glRotatef(30, 1, 1, 0); }},
        {"scale", [](Device& d) { d.scale(2, 3, 4); }, [] { glScalef(2, 3, 4); }},
        {"rotate quat", [](Device& d) { d.rotate(kvx::Quat::fromAxisAngle(kvx::Vector3::kOneY, 1.0f)); },
         [] { glRotatef(1.0f * 180.0f / 3.14159265f, 0, 1, 0); }},
    };
    glLoadIdentity();
    std::array<float, 16> expected = glMatrix();
    for (const Step& step : steps) {
        // GL has to start from the accumulated expectation, since the previous device call loaded
        // its own matrix over it. The device then applies the same step to its own stack and loads
        // the result, so the second read shows the device's matrix and not GL's. Errors would
        // build up over the steps, which makes the order part of the test.
        glLoadMatrixf(expected.data());
        step.gl();
        expected = glMatrix();
        step.ours(*device);
        const auto got = glMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(got[std::size_t(i)], expected[std::size_t(i)], 1e-5f) << step.what << " element " << i;
    }
    // loadIdentity touches no GL state; the next load brings GL up to date.
    const auto before = glMatrix();
    device->loadIdentity();
    EXPECT_EQ(glMatrix(), before);
    // Element 0 being exactly 1 shows that the identity did take effect: without it the rotations
    // and the scale from the table would still be in the matrix.
    device->translate(1, 0, 0);
    const auto translated = glMatrix();
    EXPECT_FLOAT_EQ(translated[12], 1.0f);
    EXPECT_FLOAT_EQ(translated[0], 1.0f);
    EXPECT_FLOAT_EQ(translated[13], 0.0f);
    // The pop has to reload GL as well as drop the stack entry, or GL would keep the matrix scaled
    // by 5.
    device->pushMatrix();
    device->scale(5, 5, 5);
    device->popMatrix();
    EXPECT_EQ(glMatrix(), translated);
}

TEST_F(GLDeviceTest, ClearFlagsChooseTheBuffers)
{
    // Works on the pbuffer's own buffers, whose stencil is read back below.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    useWholeViewport(64, 64);
    glClearColor(0, 0, 1, 1);
    glClearDepth(0.25);
    glClearStencil(3);
    device->clear(7);
    // New clear values are set before the next calls, so a buffer cleared by mistake would show
    // red, depth 1 or stencil 0 in place of blue, 0.25 and 3.
    glClearColor(1, 0, 0, 1);
    glClearDepth(1.0);
    glClearStencil(0);
    device->clear(8); // no known bit: nothing cleared
    EXPECT_EQ(pixel(5, 5), (Rgba{0, 0, 255, 255}));
    GLfloat depth = 0;
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-3f);
    GLint stencil = 0;
    glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
    EXPECT_EQ(stencil, 3);
    device->clear(4); // colour only
    // The colour is now red while depth keeps 0.25, although the clear depth has been 1.0 since
    // before this call.
    EXPECT_EQ(pixel(5, 5), (Rgba{255, 0, 0, 255}));
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.25f, 1e-3f);
}

TEST_F(GLDeviceTest, IndexBufferBindingAndOffsets)
{
    VertexBuffer* indices = device->createVertexBuffer(kElementArrayBuffer, 64, kStatic, kAccessDraw);
    // Counting must be on before the first setIndexBuffers call for the total of four at the end
    // to hold.
    device->enableStats();
    device->setIndexBuffers(indices, kUnsignedShort, 8);
    EXPECT_EQ(device->getIndexBuffer(), indices);
    EXPECT_EQ(device->getIndexType(), unsigned(GL_UNSIGNED_SHORT));
    // A null buffer leaves the buffer, type and offset of the previous call in force.
    device->setIndexBuffers(nullptr, kUnsignedByte, 0); // kept, but counted
    EXPECT_EQ(device->getIndexBuffer(), indices);
    EXPECT_EQ(device->getIndexType(), unsigned(GL_UNSIGNED_SHORT));
    EXPECT_EQ(device->getIndexOffset(), 8u);
    device->setIndexBuffers(indices, kFloatVec2, 4); // not an index type: the type stays
    EXPECT_EQ(device->getIndexType(), unsigned(GL_UNSIGNED_SHORT));
    device->setIndexBuffers(indices, kInt, 4);
    EXPECT_EQ(device->getIndexType(), unsigned(GL_UNSIGNED_INT));
    // The calls with a null buffer and with an unusable type are counted along with the two that
    // were accepted.
    EXPECT_EQ(device->getCurrentStats().setIndexBuffersCalls, 4u);
    device->destroyVertexBuffer(indices);
}

TEST(GLHostDevice, HostMakesAndEndsTheDeviceOnRequest)
{
    HostFolders folders;
    HostLogger logger;
    // Taken before the host exists, so the last check covers what the host's initialisation
    // created as well as the device's own objects.
    const long baseline = liveGLObjects();
    {
        kvx::HostApplication host;
        kvx::String error;
        ASSERT_TRUE(host.init(L"qScope3", L"3.0.61.0", folders.folder("root").c_str(), folders.folder("resources").c_str(),
                              folders.folder("resources").c_str(), folders.folder("local").c_str(),
                              folders.folder("roaming").c_str(), folders.folder("common").c_str(), false, &logger,
                              nullptr, true, false, error));
        ASSERT_NE(host.getDevice(), nullptr);
        EXPECT_EQ(host.getGLEWContext(), getSharedGlewContext());
        EXPECT_EQ(host.getGLContext(), host.getDevice()->getGLContext());
        EXPECT_EQ(host.getDevice()->getNumRenderPasses(), 6u);
        // term() ends the device and clears the host's pointer while the host object is still
        // alive, so getDevice() can be asked afterwards.
        host.term();
        EXPECT_EQ(host.getDevice(), nullptr);
    }
    EXPECT_EQ(liveGLObjects(), baseline);
}

// Under Xvfb: the device on an unmapped GLX window draws into a frame buffer of its own.
class GLXDeviceTest : public GLDeviceTest
{
protected:
    void SetUp() override
    {
        // The skip returns before the base SetUp, so no host or device is made. GoogleTest still
        // runs TearDown, which copes because it tests device for null.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display";
        GLDeviceTest::SetUp();
    }
    // The base SetUp passes this to Device::create, so the override is enough to run the fixture's
    // checks on the other kind of context.
    Device::ContextKind kind() const override { return Device::ContextKind::GlxWindow; }
};

TEST_F(GLXDeviceTest, DrawsAndReadsBackThroughAFrameBuffer)
{
    EXPECT_TRUE(device->getCaps()->hasVertexShaders());
    FrameBuffer* target = bindTarget();
    ASSERT_NE(target, nullptr);
    device->setClearColour(kvx::Colour(0, 1, 0, 1));
    device->clear(5);
    glColor4f(1, 0, 0, 1);
    // The quad spans -1 to 0 on both axes, which is pixels 0 to 15 of the 32 x 32 target. Pixel
    // (4, 4) is therefore red, and (28, 28) keeps the green of the clear.
    quad(-1, -1, 0, 0, 0);
    EXPECT_EQ(pixel(4, 4), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(28, 28), (Rgba{0, 255, 0, 255}));
    target->unbind();
}

// ---- Fallbacks through Mesa's override variables, each in a fresh process.

const std::vector<std::string> kNoShadersNoFrameBuffers = {
    "MESA_GL_VERSION_OVERRIDE=1.4",
    "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader -GL_ARB_fragment_shader -GL_ARB_framebuffer_object "
    "-GL_EXT_framebuffer_object"};
// Mesa keeps its copy of the vendor override for the life of the process, which the leak
// checker would report at exit.
const std::vector<std::string> kRefusedChip = {"force_gl_vendor=Intel", "MESA_GL_VERSION_OVERRIDE=2.1",
                                               "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"};

TEST(GLDeviceFallback, WithoutShadersOrFrameBuffers)
{
    // The child test is disabled so that an ordinary run passes over it: its expectations hold
    // only under these overrides, which must be in the environment before the context is made.
    EXPECT_TRUE(runChildTest("GLDeviceFallbackChild.DISABLED_NoShaders", kNoShadersNoFrameBuffers));
}

TEST(GLDeviceFallback, RefusedChip)
{
    EXPECT_TRUE(runChildTest("GLDeviceFallbackChild.DISABLED_RefusedChip", kRefusedChip));
}

TEST(GLDeviceFallbackChild, DISABLED_NoShaders)
{
    // Declared before the host, so it is destroyed after the host that logs to it. The device is a
    // plain pointer and is deleted by hand at the end, while both still exist.
    HostLogger logger;
    kvx::HostApplication host;
    ASSERT_TRUE(host.initCore(&logger, L"3.0.61.0"));
    Device* device = Device::create(Device::ContextKind::EglPbuffer);
    kvx::String error;
    ASSERT_TRUE(device->init(error));
    EXPECT_TRUE(logger.has(L"GLSL Version: N/A"));
    const DeviceCaps& caps = *device->getCaps();
    EXPECT_FALSE(caps.hasVertexShaders());
    EXPECT_FALSE(caps.hasFrameBuffers());
    EXPECT_FALSE(caps.hasVertexBufferObjects());
    EXPECT_TRUE(caps.hasGL14());
    EXPECT_EQ(g_finalBlendProgId, 0u);
    // The passes are registered even without shaders; what is missing is the final-blend program,
    // whose id stays 0.
    EXPECT_EQ(device->getNumRenderPasses(), 6u);
    // A refused creation gives null and registers nothing, hence the zero counts that follow.
    EXPECT_EQ(device->createVertexShader(), nullptr);
    EXPECT_EQ(device->createFragmentShader(), nullptr);
    EXPECT_EQ(device->getNumShaders(), 0u);
    EXPECT_EQ(device->createFrameBuffer(16, 16, 0, 0, 0), nullptr);
    EXPECT_EQ(device->getNumFrameBuffers(), 0u);
    Program* program = device->createProgram();
    // A program object can still be made. Linking it fails quietly and a uniform lookup gives -1,
    // without a GLSL error in the log.
    EXPECT_FALSE(program->link());
    EXPECT_EQ(program->getUniformLocation("anything"), -1);
    EXPECT_FALSE(logger.hasStart(L"GLSL Error"));

    // Client-side buffers: a write past the end grows the block and keeps it.
    VertexBuffer* buffer = device->createVertexBuffer(kArrayBuffer, 32, kStatic, kAccessDraw);
    std::uint8_t data[64];
    for (int i = 0; i < 64; ++i)
        data[i] = std::uint8_t(i);
    // Writes 64 bytes into a buffer made with 32, so the block has to grow before the copy.
    buffer->modify(0, 64, data);
    EXPECT_EQ(buffer->getSize(), 64u);
    EXPECT_EQ(std::memcmp(buffer->getClientData(), data, 64), 0);
    void* block = buffer->getClientData();
    // This write fits, so the block must stay where it is. Its source starts at data + 8, which is
    // why the first byte then reads 8.
    buffer->modify(0, 16, data + 8);
    EXPECT_EQ(buffer->getClientData(), block);
    EXPECT_EQ(static_cast<std::uint8_t*>(block)[0], 8);
    // Without buffer objects, mapping hands out the client block itself, not a copy.
    EXPECT_EQ(buffer->map(kReadOnly), block);
    EXPECT_TRUE(buffer->unmap());

    // Fixed-function drawing from client arrays still reaches the pixels of the pbuffer.
    glViewport(0, 0, 64, 64);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float vertices[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    VertexBuffer* quadBuffer = device->createVertexBuffer(kArrayBuffer, sizeof(vertices), kStatic, kAccessDraw);
    // The 48 bytes arrive in two writes, 47 and then 1, so the second must land at its offset and
    // leave the first intact.
    quadBuffer->modify(0, sizeof(vertices) - 1, vertices);
    quadBuffer->modify(sizeof(vertices) - 1, 1, reinterpret_cast<const std::uint8_t*>(vertices) + sizeof(vertices) - 1);
    const VertexElementDesc element{"gl_Vertex", 0, 2, 0, 0};
    VertexLayout* layout = device->createVertexLayout(&element, 1, nullptr);
    device->setVertexLayout(layout);
    VertexBuffer* buffers[] = {quadBuffer};
    const unsigned strides[] = {12}, offsets[] = {0};
    device->setVertexBuffers(0, 1, buffers, strides, offsets);
    glColor4f(1, 1, 0, 1);
    // Three vertices draw one triangle: the lower-right half below the diagonal from (-1, -1) to
    // (1, 1). Pixel (60, 10) lies at about (0.89, -0.67), inside it, and must be yellow.
    device->draw(kTriangleStrip, 0, 3);
    device->resetBindings();
    std::uint8_t p[4] = {};
    glReadPixels(60, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    delete device;
}

TEST(GLDeviceFallbackChild, DISABLED_RefusedChip)
{
    HostLogger logger;
    kvx::HostApplication host;
    ASSERT_TRUE(host.initCore(&logger, L"3.0.61.0"));
    Device* device = Device::create(Device::ContextKind::EglPbuffer);
    // Confirms that the vendor override reached this process before anything is concluded from the
    // refusal. The string can be read before init(), since create() has already made the context.
    ASSERT_STREQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), "Intel");
    kvx::String error;
    // The refusal comes back through the error string and is not logged. It happens before the
    // passes are made, so their number is 0.
    EXPECT_FALSE(device->init(error));
    EXPECT_EQ(error, L"Unsupported graphics card type (Intel GMA)");
    EXPECT_TRUE(isRefusedChip());
    EXPECT_FALSE(device->getCaps()->hasVertexShaders());
    // The override asks for GL 2.1, so this answer comes from the refused-chip flag and not from
    // the version. The flag can stay set, as the process runs just this test.
    EXPECT_FALSE(device->getCaps()->hasGL20());
    EXPECT_EQ(device->getNumRenderPasses(), 0u);
    EXPECT_FALSE(logger.hasStart(L"Unsupported"));
    delete device;
}

} // namespace
} // namespace kvxtest
