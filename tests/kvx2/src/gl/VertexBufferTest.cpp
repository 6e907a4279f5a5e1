/*
 * Checks the GL buffer layer: the shared scratch memory, the choice of usage hints, the writes and
 * maps of a buffer object, and the binding of vertex layouts. The layout tests share a fixture
 * that fills a coloured quad and builds small programs. They set a layout, then bind the vertex
 * stream, look at the GL state or a drawn pixel, and reset the bindings. The layout has to come
 * first, because it says how the stream is read, and its element names are resolved against the
 * program in use.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/Shader.h"
#include "kvx2/src/gl/VertexBuffer.h"

#include <algorithm>
#include <cstring>

using namespace kvx::gl;

namespace kvxtest {
namespace {

// There is one block with a single lock. A second lock gets a null pointer until unlock, a smaller
// request gets the block as it stands, and a larger one makes it grow: after 100 a request for 10
// leaves the size at 100, and 200 raises it.
TEST(GLScratchMemory, LockGrowsOnlyAndRefusesWhileLocked)
{
    void* first = ScratchMemory::lock(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ScratchMemory::lock(10), nullptr);
    ScratchMemory::unlock();
    EXPECT_EQ(ScratchMemory::lock(10), first);
    EXPECT_EQ(ScratchMemory::size(), 100u);
    ScratchMemory::unlock();
    void* grown = ScratchMemory::lock(200);
    ASSERT_NE(grown, nullptr);
    std::memset(grown, 0, 200);
    EXPECT_EQ(ScratchMemory::size(), 200u);
    ScratchMemory::release();
    EXPECT_EQ(ScratchMemory::size(), 0u);
    EXPECT_NE(ScratchMemory::lock(8), nullptr); // released also unlocks
    ScratchMemory::release();
}

// The pair (1, 1) gives static draw and (2, 2) stream copy. A value outside the table, such as
// usage 3 or access -1, gets the same hint as the pair (0, 0), dynamic read.
TEST(GLBufferUsage, UsageAndAccessChooseTheHint)
{
    EXPECT_EQ(bufferUsageToGL(1, 1), unsigned(GL_STATIC_DRAW));
    EXPECT_EQ(bufferUsageToGL(0, 0), unsigned(GL_DYNAMIC_READ));
    EXPECT_EQ(bufferUsageToGL(2, 2), unsigned(GL_STREAM_COPY));
    EXPECT_EQ(bufferUsageToGL(3, 1), unsigned(GL_DYNAMIC_READ));
    EXPECT_EQ(bufferUsageToGL(1, -1), unsigned(GL_DYNAMIC_READ));
}

TEST_F(GLDeviceTest, BufferObjectsModifyInPlaceOrReCreateTheStore)
{
    VertexBuffer* buffer = device->createVertexBuffer(kArrayBuffer, 32, kStatic, kAccessDraw);
    EXPECT_EQ(buffer->getUsageHint(), unsigned(GL_STATIC_DRAW));
    EXPECT_EQ(buffer->getClientData(), nullptr);
    std::uint8_t data[48];
    for (int i = 0; i < 48; ++i)
        data[i] = std::uint8_t(i + 1);
    GLint size = 0;
    buffer->bind();
    buffer->modify(4, 8, data); // in place
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 32);
    buffer->modify(0, 32, data); // end equals the size: the store is made anew
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 32);
    buffer->modify(0, 48, data);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 48);
    // getSize gives the size from creation, so a caller that needs the real size after a growing
    // write has to ask GL, which now says 48.
    EXPECT_EQ(buffer->getSize(), 32u); // the recorded size stays
    // A growing write at a later offset keeps to the caller's bytes.
    buffer->modify(40, 16, data);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 56);
    buffer->unbind();

    auto* mapped = static_cast<std::uint8_t*>(buffer->map(kReadOnly));
    ASSERT_NE(mapped, nullptr);
    // The write at 40 took its source from the start of data, where byte i holds i + 1: byte 40
    // holds data[0] = 1 and byte 55 holds data[15] = 16.
    EXPECT_EQ(mapped[40], 1);
    EXPECT_EQ(mapped[55], 16);
    EXPECT_TRUE(buffer->unmap());
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

// A quad of four vertices: position (3 floats) then colour (4 floats), 28 bytes each.
struct Vertex
{
    float x, y, z;
    float r, g, b, a;
};
// The corners run anticlockwise from the lower left. A strip of the first three covers the half
// where x > y, and the triangles 0-1-2 and 0-2-3 cover the whole square.
const Vertex kQuad[4] = {{-1, -1, 0, 1, 0, 0, 1}, {1, -1, 0, 1, 0, 0, 1}, {1, 1, 0, 1, 0, 0, 1}, {-1, 1, 0, 1, 0, 0, 1}};

// Holds the quad's buffer for the layout tests. The stride and the element offsets follow from
// Vertex, so a test that writes other data over the buffer has to keep to 28 bytes per vertex.
class GLLayoutTest : public GLTargetTest
{
protected:
    void SetUp() override
    {
        GLTargetTest::SetUp();
        if (HasFatalFailure())
            return;
        vertices = device->createVertexBuffer(kArrayBuffer, sizeof(kQuad), kStatic, kAccessDraw);
        vertices->bind();
        // 4 x 28 = 112 bytes: this write covers the first 108, and the next one adds the last
        // float, the alpha of the fourth vertex.
        vertices->modify(0, sizeof(kQuad) - 4, kQuad); // in place, below the size
        vertices->modify(sizeof(kQuad) - 4, 4, reinterpret_cast<const std::uint8_t*>(kQuad) + sizeof(kQuad) - 4);
        vertices->unbind();
    }
    void bindBuffers()
    {
        VertexBuffer* buffers[] = {vertices};
        const unsigned strides[] = {sizeof(Vertex)};
        const unsigned offsets[] = {0};
        device->setVertexBuffers(0, 1, buffers, strides, offsets);
    }
    Program* makeProgram(const char* vertexSource)
    {
        // The sources define vertex_main and fragment_main instead of main. The fragment shader is
        // the same for each program and reads the varying c, so the vertex source passed in has to
        // write c.
        Shader* vs = device->createVertexShader();
        Shader* fs = device->createFragmentShader();
        vs->fromMemory(vertexSource);
        fs->fromMemory("varying vec4 c;\nvec4 fragment_main() { return c; }\n");
        EXPECT_TRUE(vs->compile()) << vs->getErrorLog();
        EXPECT_TRUE(fs->compile());
        Program* program = device->createProgram();
        program->addShader(vs);
        program->addShader(fs);
        EXPECT_TRUE(program->link());
        return program;
    }

    VertexBuffer* vertices = nullptr;
};

TEST_F(GLLayoutTest, FixedFunctionLayoutWithoutAProgram)
{
    // The last field counts in units of four bytes: 3 puts the colour at byte 12, after the three
    // floats of the position. Format 2 gives three floats and format 3 four.
    const VertexElementDesc elements[] = {{"gl_Vertex", 0, 2, 0, 0}, {"gl_Color", 1, 3, 0, 3}};
    VertexLayout* layout = device->createVertexLayout(elements, 2, nullptr);
    EXPECT_EQ(layout->getElement(0).components, 3);
    EXPECT_EQ(layout->getElement(1).glType, unsigned(GL_FLOAT));
    device->setVertexLayout(layout);
    bindBuffers();
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    GLint components = 0;
    glGetIntegerv(GL_COLOR_ARRAY_SIZE, &components);
    EXPECT_EQ(components, 4);
    device->draw(kTriangleStrip, 0, 3);
    device->resetBindings();
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    GLint bound = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(device->getVertexLayout(), nullptr);
    EXPECT_EQ(pixel(30, 2), (Rgba{255, 0, 0, 255})); // inside the first triangle of the strip
    EXPECT_EQ(pixel(2, 30), (Rgba{0, 0, 0, 255}));
    const std::size_t namesAndRecords = 2 * sizeof(VertexLayout::Element) + 9 + 8;
    EXPECT_GT(layout->getMemoryUsage(), namesAndRecords);
}

TEST_F(GLLayoutTest, ProgramLayoutWithFloatAndIntAttributes)
{
    // The colour comes in as ints (format 16); GL converts them to floats.
    const char* source = "attribute vec3 position;\nattribute vec4 tint;\nvarying vec4 c;\n"
                         "void vertex_main() { c = tint; gl_Position = vec4(position, 1.0); }\n";
    Program* program = makeProgram(source);
    struct IntVertex { float x, y, z; std::int32_t r, g, b, a; };
    // An IntVertex takes the same 28 bytes as a Vertex, so the stride and the element offsets
    // still fit.
    const IntVertex ints[4] = {{-1, -1, 0, 0, 1, 0, 1}, {1, -1, 0, 0, 1, 0, 1}, {1, 1, 0, 0, 1, 0, 1},
                               {-1, 1, 0, 0, 1, 0, 1}};
    vertices->bind();
    vertices->modify(0, sizeof(ints), ints);
    vertices->unbind();
    const VertexElementDesc elements[] = {{"position", 0, 2, 0, 0}, {"tint", 0, 16, 0, 3}};
    VertexLayout* layout = device->createVertexLayout(elements, 2, program);
    program->bind();
    device->setVertexLayout(layout);
    bindBuffers();
    const int tint = layout->getElement(1).location;
    ASSERT_GE(tint, 0);
    GLint enabled = 0, type = 0;
    glGetVertexAttribiv(GLuint(tint), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    glGetVertexAttribiv(GLuint(tint), GL_VERTEX_ATTRIB_ARRAY_TYPE, &type);
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(type, GL_INT);
    device->draw(kTriangleStrip, 0, 4);
    device->resetBindings();
    glGetVertexAttribiv(GLuint(tint), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    const Rgba p = pixel(16, 16);
    // The integer 1 has to arrive as 1.0. Read as float bits, or scaled down from the integer
    // range, it would come out near 0 and the pixel would be black.
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[0], 0);
}

TEST_F(GLLayoutTest, IndexedDrawReadsFromTheIndexOffset)
{
    const VertexElementDesc elements[] = {{"gl_Vertex", 0, 2, 0, 0}, {"gl_Color", 1, 3, 0, 3}};
    VertexLayout* layout = device->createVertexLayout(elements, 2, nullptr);
    // Byte 8 + 3 indices x 2 bytes = byte 14 (index 7) starts the quad; before it only zeros.
    const std::uint16_t indices[13] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 2, 3};
    VertexBuffer* indexBuffer = device->createVertexBuffer(kElementArrayBuffer, sizeof(indices), kStatic, kAccessDraw);
    indexBuffer->bind();
    indexBuffer->modify(0, sizeof(indices), indices);
    device->setVertexLayout(layout);
    bindBuffers();
    device->setIndexBuffers(indexBuffer, kUnsignedShort, 8);
    // Both offsets count. Without the 8 bytes the six indices would be 0 0 0 0 0 1, which draw
    // nothing; without the first index of 3 they would be 0 0 0 0 1 2, which leave pixel (2, 30)
    // black.
    device->drawIndexed(kTriangles, 3, 6);
    device->resetBindings();
    EXPECT_EQ(pixel(2, 30), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(30, 2), (Rgba{255, 0, 0, 255}));
}

TEST_F(GLLayoutTest, ElementsThatCannotBindAreLeftOut)
{
    const char* source = "attribute vec3 position;\nvarying vec4 c;\n"
                         "void vertex_main() { c = gl_Color; gl_Position = vec4(position, 1.0); }\n";
    Program* program = makeProgram(source);
    // Unsigned bytes are skipped; a first name nobody knows stops the binding at once.
    const VertexElementDesc bytes[] = {{"position", 0, 2, 0, 0}, {"gl_Color", 0, 19, 0, 3}};
    VertexLayout* skipping = device->createVertexLayout(bytes, 2, program);
    program->bind();
    device->setVertexLayout(skipping);
    bindBuffers();
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    device->resetBindings();

    const VertexElementDesc unknown[] = {{"nothing_here", 0, 2, 0, 0}, {"position", 0, 2, 0, 0}};
    VertexLayout* stopping = device->createVertexLayout(unknown, 2, program);
    EXPECT_TRUE(logger.has(L"GLSL Error: can't find varying variable \"nothing_here\""));
    // Creating the layout has logged an error of its own, so counting from here shows just the
    // lookups made while binding.
    const std::size_t logged = logger.messages.size();
    program->bind();
    device->setVertexLayout(stopping);
    bindBuffers();
    const int position = program->getVaryingLocation("position");
    GLint enabled = 1;
    glGetVertexAttribiv(GLuint(position), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    // The name position is known to the program, yet it stays off because it comes after the
    // unknown first one.
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(logger.messages.size(), logged + 1); // the lookup of the bind
    EXPECT_EQ(stopping->getCachedProgram(), program);
    bindBuffers(); // the cached program: no lookup, so nothing logged again
    EXPECT_EQ(logger.messages.size(), logged + 1);
    device->resetBindings();
}

// Locations found for a program hold only for it: a bind without a program replaces them
// with fixed-function ones, so the next bind with the program must look its names up again.
TEST_F(GLLayoutTest, ABindWithoutAProgramInBetweenLeavesNoAttributeUnbound)
{
    const char* source = "attribute vec3 position;\nattribute vec4 tint;\nvarying vec4 c;\n"
                         "void vertex_main() { c = tint; gl_Position = vec4(position, 1.0); }\n";
    Program* program = makeProgram(source);
    const VertexElementDesc elements[] = {{"position", 0, 2, 0, 0}, {"tint", 0, 3, 0, 3}};
    VertexLayout* layout = device->createVertexLayout(elements, 2, program);
    const GLuint locations[] = {GLuint(program->getVaryingLocation("position")), GLuint(program->getVaryingLocation("tint"))};
    // Each sequence ends with a program bind, which is the one checked. The same layout serves
    // them all, so what one sequence leaves in it is the start of the next.
    const std::vector<bool> sequences[] = {{true}, {true, false, true}, {false, true}, {true, false, false, true}};
    for (const std::vector<bool>& withProgram : sequences) {
        for (std::size_t step = 0; step < withProgram.size(); ++step) {
            if (withProgram[step])
                program->bind();
            device->setVertexLayout(layout);
            bindBuffers();
            if (step + 1 == withProgram.size()) {
                for (const GLuint location : locations) {
                    GLint enabled = 0;
                    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
                    EXPECT_EQ(enabled, 1) << "attribute " << location << " after " << withProgram.size() << " binds";
                }
            }
            // The reset has to leave no program current, or a false step would bind with the
            // program of the step before.
            device->resetBindings();
        }
    }
}

} // namespace
} // namespace kvxtest
