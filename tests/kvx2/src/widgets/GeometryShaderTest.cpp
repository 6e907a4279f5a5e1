// The geometry-shader techniques: their shader files compile and link with the device's
// wrapper routines on a context that offers geometry shaders (this one does, though the device
// reports none), and on the device every type falls back to the level below.

#include "kvx2/src/gl/ShaderWrappers.h"
#include "kvx2/src/widgets/Point.h"
#include "kvx2/src/widgets/WireCurves.h"
#include "kvx2/src/widgets/WireFlat.h"
#include "kvx2/src/widgets/WireRound.h"
#include "kvx2/src/widgets/WireSpheres.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

namespace kvxtest {
namespace {

using namespace kvx::widgets;

std::vector<std::unique_ptr<GeometryShaderTechnique>> allTechniques()
{
    std::vector<std::unique_ptr<GeometryShaderTechnique>> all;
    all.emplace_back(new gl3_Point);
    all.emplace_back(new gl3_WireBezier);
    all.emplace_back(new gl3_WireCircle);
    all.emplace_back(new gl3_WireDisc);
    all.emplace_back(new gl3_WireQuad);
    all.emplace_back(new gl3_WireRectangle);
    all.emplace_back(new gl3_WireTriangle);
    all.emplace_back(new gl3_WireWedge);
    return all;
}

std::string fileText(const std::wstring& name)
{
    std::ifstream in(std::filesystem::path(KVX2_WIDGET_SHADERS) / std::filesystem::path(name));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// A compiled shader object, or 0 with the log in `error`.
GLuint compile(GLenum stage, const std::string& text, std::string& error)
{
    const GLuint shader = glCreateShader(stage);
    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    char log[4096] = {};
    glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
    error += log;
    glDeleteShader(shader);
    return 0;
}

/// The technique's three files, each with the device's wrapper routine, linked into a
/// program; 0 with the compile or link log in `error`.
GLuint linkProgram(const GeometryShaderTechnique::Shape& shape, std::string& error)
{
    const struct {
        GLenum stage;
        const char* wrapper;
        std::wstring file;
    } parts[] = {{GL_VERTEX_SHADER, kvx::gl::wrappers::kVertexMain, shape.vertexFile},
                 {GL_FRAGMENT_SHADER, kvx::gl::wrappers::kPlainFragmentMain, kWireGeometryFragmentFile},
                 {GL_GEOMETRY_SHADER, kvx::gl::wrappers::kGeometryMain, shape.geometryFile}};
    const GLuint program = glCreateProgram();
    std::vector<GLuint> shaders;
    for (const auto& part : parts) {
        const std::string text = fileText(part.file);
        if (text.empty())
            error += "missing " + KVutils::wideToUtf8(part.file) + "\n";
        for (const std::string& source : {std::string(part.wrapper), text})
            if (const GLuint shader = compile(part.stage, source, error)) {
                glAttachShader(program, shader);
                shaders.push_back(shader);
            }
    }
    GLint linked = GL_FALSE;
    if (error.empty()) {
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        char log[4096] = {};
        glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        if (linked != GL_TRUE)
            error += log;
    }
    for (GLuint shader : shaders)
        glDeleteShader(shader);
    if (linked == GL_TRUE)
        return program;
    glDeleteProgram(program);
    return 0;
}

bool offersGeometryShaders()
{
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    return major * 10 + minor >= 32;
}

using GeometryShaderFiles = GLDeviceTest;

TEST_F(GeometryShaderFiles, EveryShippedFileCompilesAndLinksWithTheWrappersAndFeedsItsAttributes)
{
    if (!offersGeometryShaders())
        GTEST_SKIP() << "this context offers no geometry shaders";

    std::set<std::wstring> used;
    for (const auto& technique : allTechniques()) {
        const GeometryShaderTechnique::Shape& shape = technique->shape();
        SCOPED_TRACE(KVutils::wideToUtf8(shape.geometryFile));
        used.insert(shape.geometryFile);
        used.insert(shape.vertexFile);
        std::string error;
        const GLuint program = linkProgram(shape, error);
        ASSERT_NE(program, 0u) << error;
        GLint emitted = 0, output = 0;
        glGetProgramiv(program, GL_GEOMETRY_VERTICES_OUT, &emitted);
        glGetProgramiv(program, GL_GEOMETRY_OUTPUT_TYPE, &output);
        EXPECT_EQ(unsigned(emitted), shape.maxVertices) << "the file's limit is the technique's";
        EXPECT_EQ(GLenum(output), shape.output == kvx::gl::kTriangleStrip ? GLenum(GL_TRIANGLE_STRIP) : GLenum(GL_LINE_STRIP));
        // Every record field the layout binds by name is an input of the linked program.
        for (unsigned i = 0; i < shape.attributeCount; ++i) {
            const std::string name = shape.attributes[i].name;
            if (name.rfind("gl_", 0) != 0) {
                EXPECT_GE(glGetAttribLocation(program, name.c_str()), 0) << name;
            }
        }
        glDeleteProgram(program);
    }
    for (const auto& entry : std::filesystem::directory_iterator(KVX2_WIDGET_SHADERS)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.find(L"_gl3.") != std::wstring::npos && name != kWireGeometryFragmentFile) {
            EXPECT_EQ(used.count(name), 1u) << "no technique loads " << KVutils::wideToUtf8(name);
        }
    }
    expectNoGLError();
}

/// Draws one record through a technique's program as its render would: the record is the one
/// vertex, each field bound by name (the built-in names to the fixed-function arrays).
void drawRecord(GLuint program, const GeometryShaderTechnique::Shape& shape, const std::vector<float>& record)
{
    glUseProgram(program);
    if (const GLint size = glGetUniformLocation(program, "kvx2_viewport_size"); size >= 0)
        glUniform2f(size, 32.0f, 32.0f);
    const auto* bytes = reinterpret_cast<const char*>(record.data());
    const GLsizei stride = GLsizei(shape.recordBytes);
    std::vector<GLint> generic;
    for (unsigned i = 0; i < shape.attributeCount; ++i) {
        const GeometryAttribute& a = shape.attributes[i];
        const GLint components = a.format == 0 ? 1 : a.format == 2 ? 3 : 4;
        const void* at = bytes + a.byteOffset;
        if (std::string(a.name) == "gl_Vertex") {
            glVertexPointer(components, GL_FLOAT, stride, at);
            glEnableClientState(GL_VERTEX_ARRAY);
        } else if (std::string(a.name) == "gl_Color") {
            glColorPointer(components, GL_FLOAT, stride, at);
            glEnableClientState(GL_COLOR_ARRAY);
        } else if (const GLint location = glGetAttribLocation(program, a.name); location >= 0) {
            glVertexAttribPointer(GLuint(location), components, GL_FLOAT, GL_FALSE, stride, at);
            glEnableVertexAttribArray(GLuint(location));
            generic.push_back(location);
        }
    }
    glDrawArrays(GL_POINTS, 0, 1);
    for (GLint location : generic)
        glDisableVertexAttribArray(GLuint(location));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glUseProgram(0);
}

TEST_F(GeometryShaderFiles, EachGeometryShaderTracesItsTypesOutline)
{
    if (!offersGeometryShaders())
        GTEST_SKIP() << "this context offers no geometry shaders";
    using Pixels = std::vector<std::array<int, 2>>;
    constexpr float kQuarter = 1.5707963f;
    // One record each in red, with identity matrices on a 32 x 32 target (pixel = (ndc + 1) * 16);
    // lit pixels lie on the outline, dark ones inside or beside it.
    const struct {
        std::size_t technique; // in allTechniques()
        std::vector<float> record;
        Pixels lit, dark;
    } cases[] = {
        // A square of 8 pixels about the centre.
        {0, {1, 0, 0, 0, 0, 0, 0, 8}, {{16, 16}, {18, 14}}, {{23, 16}, {16, 9}}},
        // The curve's middle is at (0, 0.5625); its chord is not drawn.
        {1, {-0.75f, 0, 0, -0.25f, 0.75f, 0, 0.25f, 0.75f, 0, 0.75f, 0, 0, 1, 0, 0, 1}, {{16, 25}, {5, 17}}, {{16, 16}}},
        // Radius 0.75 in the X-Y plane.
        {2, {0.75f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}, {{28, 16}, {16, 28}, {4, 16}, {16, 4}}, {{16, 16}, {22, 22}}},
        // The quarter from X to Z: both radii and the arc; nothing on the far side.
        {3, {0.75f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, kQuarter, 0, 0}, {{22, 16}, {16, 22}, {24, 24}}, {{8, 16}, {20, 20}}},
        // The loop closes: the last edge back to the first point is drawn.
        {4, {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0.5f, 0.5f, 0, -0.5f, 0.5f, 0, 1, 0, 0, 1}, {{16, 8}, {24, 16}, {8, 16}}, {{16, 16}}},
        // The unit square placed by axes of length 1.
        {5, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1}, {{24, 16}, {16, 24}, {8, 20}}, {{16, 16}}},
        {6, {-0.5f, -0.5f, 0, 0, 0.5f, -0.5f, 0, 0, 0, 0.5f, 0, 0, 1, 0, 0, 1}, {{16, 8}, {12, 16}, {20, 16}}, {{16, 13}}},
        // The wedge's Y axis points into the screen, so both end loops fall on the quarter disc.
        {7, {0.75f, 0, 0, 0, 0, 0.5f, 0, 0.75f, 0, 0, 0, 0, 1, 0, 0, 1, 0, kQuarter, 0, 0}, {{22, 16}, {16, 22}, {24, 24}}, {{8, 16}, {20, 20}}},
    };
    const auto techniques = allTechniques();
    kvx::gl::FrameBuffer* target = bindTarget();
    ASSERT_NE(target, nullptr);
    glDisable(GL_DEPTH_TEST);
    auto red = [](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pixel(x + dx, y + dy)[0] > 128)
                    return true;
        return false;
    };
    for (const auto& c : cases) {
        const GeometryShaderTechnique::Shape& shape = techniques[c.technique]->shape();
        SCOPED_TRACE(KVutils::wideToUtf8(shape.geometryFile));
        ASSERT_EQ(c.record.size() * 4, shape.recordBytes);
        std::string error;
        const GLuint program = linkProgram(shape, error);
        ASSERT_NE(program, 0u) << error;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        drawRecord(program, shape, c.record);
        shot(KVutils::wideToUtf8(shape.geometryFile), 32, 32);
        for (const auto& p : c.lit)
            EXPECT_TRUE(red(p[0], p[1])) << "lit " << p[0] << ", " << p[1];
        for (const auto& p : c.dark)
            EXPECT_EQ(pixel(p[0], p[1])[0], 0) << "dark " << p[0] << ", " << p[1];
        glDeleteProgram(program);
    }
    target->unbind();
    device->destroyFrameBuffer(target);
    expectNoGLError();
}

class GeometryShaderFallback : public GLDeviceTest {
protected:
    void beforeDevice() override { host->setWidgetShadersPath(KVutils::utf8ToWide(KVX2_WIDGET_SHADERS)); }
};

TEST_F(GeometryShaderFallback, TheDeviceReportsNoGeometryShadersSoEveryTypeDrawsAtTheLevelBelow)
{
    EXPECT_FALSE(device->getCaps()->hasGeometryShaders());
    EXPECT_EQ(device->createGeometryShader(kvx::gl::kPoints, kvx::gl::kLineStrip, 4), nullptr);
    const WidgetFactory& factory = *device->getWidgetFactory();
    auto technique = [&](unsigned id) {
        for (std::size_t i = 0; i < factory.numDeferredTypes(); ++i)
            if (factory.getManager(i)->type() == id)
                return factory.getManager(i)->getTechnique();
        return static_cast<kvx::gl::Technique*>(nullptr);
    };
    const struct {
        const char* name;
        bool fellBack;
    } rows[] = {
        {"Point", dynamic_cast<gl2_Point*>(technique(Point::kTypeId)) != nullptr},
        {"WireBezier", dynamic_cast<gl2_WireBezier*>(technique(WireBezier::kTypeId)) != nullptr},
        {"WireCircle (its Api 1 technique needs geometry shaders)",
         dynamic_cast<gl1_WireCircle*>(technique(WireCircle::kTypeId)) != nullptr},
        {"WireDisc", dynamic_cast<gl2_WireDisc*>(technique(WireDisc::kTypeId)) != nullptr},
        {"WireQuad", dynamic_cast<gl2_WireQuad*>(technique(WireQuad::kTypeId)) != nullptr},
        {"WireRectangle", dynamic_cast<gl2_WireRectangle*>(technique(WireRectangle::kTypeId)) != nullptr},
        {"WireTriangle", dynamic_cast<gl2_WireTriangle*>(technique(WireTriangle::kTypeId)) != nullptr},
        {"WireWedge", dynamic_cast<gl2_WireWedge*>(technique(WireWedge::kTypeId)) != nullptr},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(row.fellBack) << row.name;
    // The circle's refusal is quiet: the device declines the geometry shader without a word.
    for (const auto& message : logger.messages)
        EXPECT_NE(message.first, KVutils::BasicLogger::Error) << KVutils::wideToUtf8(message.second);
}

TEST_F(GeometryShaderFallback, AFailedCreateReleasesTheShadersItHadMade)
{
    const long before = kvx::gl::liveGLObjects();
    gl3_WireCircle circle;
    EXPECT_FALSE(circle.create(device, nullptr));
    EXPECT_TRUE(circle.destroy(device));
    EXPECT_EQ(kvx::gl::liveGLObjects(), before);
}

} // namespace
} // namespace kvxtest
