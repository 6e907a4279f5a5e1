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

using GeometryShaderFiles = GLDeviceTest;

TEST_F(GeometryShaderFiles, EveryShippedFileCompilesAndLinksWithTheWrappersAndFeedsItsAttributes)
{
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major * 10 + minor < 32)
        GTEST_SKIP() << "this context offers no geometry shaders";

    std::set<std::wstring> used;
    for (const auto& technique : allTechniques()) {
        const GeometryShaderTechnique::Shape& shape = technique->shape();
        SCOPED_TRACE(KVutils::wideToUtf8(shape.geometryFile));
        used.insert(shape.geometryFile);
        used.insert(shape.vertexFile);
        const struct {
            GLenum stage;
            const char* wrapper;
            std::wstring file;
        } parts[] = {{GL_VERTEX_SHADER, kvx::gl::wrappers::kVertexMain, shape.vertexFile},
                     {GL_FRAGMENT_SHADER, kvx::gl::wrappers::kPlainFragmentMain, kWireGeometryFragmentFile},
                     {GL_GEOMETRY_SHADER, kvx::gl::wrappers::kGeometryMain, shape.geometryFile}};
        const GLuint program = glCreateProgram();
        std::vector<GLuint> shaders;
        std::string error;
        for (const auto& part : parts) {
            const std::string text = fileText(part.file);
            ASSERT_FALSE(text.empty()) << "missing " << KVutils::wideToUtf8(part.file);
            for (const std::string& source : {std::string(part.wrapper), text})
                if (const GLuint shader = compile(part.stage, source, error)) {
                    glAttachShader(program, shader);
                    shaders.push_back(shader);
                }
        }
        EXPECT_TRUE(error.empty()) << error;
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        char log[4096] = {};
        glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        EXPECT_EQ(linked, GL_TRUE) << log;
        GLint emitted = 0, output = 0;
        if (linked == GL_TRUE) {
            glGetProgramiv(program, GL_GEOMETRY_VERTICES_OUT, &emitted);
            glGetProgramiv(program, GL_GEOMETRY_OUTPUT_TYPE, &output);
        }
        EXPECT_EQ(unsigned(emitted), shape.maxVertices) << "the file's limit is the technique's";
        EXPECT_EQ(GLenum(output), shape.output == kvx::gl::kTriangleStrip ? GLenum(GL_TRIANGLE_STRIP) : GLenum(GL_LINE_STRIP));
        // Every record field the layout binds by name is an input of the linked program.
        for (unsigned i = 0; linked == GL_TRUE && i < shape.attributeCount; ++i) {
            const std::string name = shape.attributes[i].name;
            if (name.rfind("gl_", 0) != 0) {
                EXPECT_GE(glGetAttribLocation(program, name.c_str()), 0) << name;
            }
        }
        for (GLuint shader : shaders)
            glDeleteShader(shader);
        glDeleteProgram(program);
    }
    EXPECT_TRUE(used.count(kWireGeometryFragmentFile) == 0);
    for (const auto& entry : std::filesystem::directory_iterator(KVX2_WIDGET_SHADERS)) {
        const std::wstring name = entry.path().filename().wstring();
        if (name.find(L"_gl3.") != std::wstring::npos && name != kWireGeometryFragmentFile) {
            EXPECT_EQ(used.count(name), 1u) << "no technique loads " << KVutils::wideToUtf8(name);
        }
    }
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
