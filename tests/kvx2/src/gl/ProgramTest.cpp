/*
 * Exercises compiling, linking, binding and querying GL programs against a live device, and the
 * sharing of shaders and programs between techniques. The fixture compiles one shader pair from
 * memory, links it and leaves it bound, so most tests start from a ready program with its uniforms
 * in place. The file-based tests instead go through a small technique, whose device helpers count
 * references by path. Programs come in two variants, normal and depth peel, and the device's
 * current variant decides which one lookups and binds refer to. Failures are judged by return
 * value, by the captured log and by the device's object counts going back to a baseline.
 */
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/Shader.h"
#include "kvx2/src/gl/Technique.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/support/TempDir.h"

#include <fstream>

using namespace kvx::gl;

namespace kvxtest {
namespace {

// The entry is vertex_main, not main, since the device's wrapper calls it. Each uniform feeds an
// output, because a GLSL linker may drop an unused one and lookups by name would then fail. One
// custom attribute and the built-in gl_Normal are both read, so that the program records one of
// each kind.
const char* const kVertex =
    "#version 120\n"
    "uniform vec4 tint;\n"
    "uniform mat4 extra;\n"
    "uniform int mode;\n"
    "attribute vec3 position;\n"
    "varying vec4 colour;\n"
    "void vertex_main()\n"
    "{\n"
    "  colour = tint * float(mode + 1) + vec4(gl_Normal, 0.0);\n"
    "  gl_Position = extra * vec4(position, 1.0);\n"
    "}\n";
// The entry returns its colour rather than writing gl_FragColor, which leaves the final write to
// the wrapper. fs_ambient is the uniform that setDefaultAmbient fills.
const char* const kFragment =
    "#version 120\n"
    "uniform vec4 fs_ambient;\n"
    "varying vec4 colour;\n"
    "vec4 fragment_main()\n"
    "{\n"
    "  return colour + fs_ambient;\n"
    "}\n";

// A technique that builds its program from two shader files through the device's helpers.
class FileTechnique : public Technique
{
public:
    FileTechnique(std::wstring vertexPath, std::wstring fragmentPath)
        : m_vertexPath(std::move(vertexPath)), m_fragmentPath(std::move(fragmentPath)) {}
    // Loads both shaders before looking at either result, so one may exist when the other failed.
    // In that case destroy gives back the one that loaded and is handed null for the rest. On
    // success the technique holds one reference to each of the three objects.
    bool create(Device* device, void*) override
    {
        vertex = makeVertexShader(device, m_vertexPath.c_str());
        fragment = makeFragmentShader(device, m_fragmentPath.c_str());
        if (vertex != nullptr && fragment != nullptr)
            program = makeVertexProgram(device, vertex, fragment, nullptr);
        if (program == nullptr) {
            destroy(device);
            return false;
        }
        return true;
    }
    // Releases one reference per object, the program ahead of the shaders it was built from. The
    // pointers are nulled afterwards, so a second call passes null instead of giving back a
    // reference that another technique still holds.
    bool destroy(Device* device) override
    {
        device->destroyProgram(program);
        device->destroyShader(vertex);
        device->destroyShader(fragment);
        program = nullptr;
        vertex = fragment = nullptr;
        return true;
    }
    bool update(Device*, void*, void*, void*) override { return true; }
    bool render(kvx::Viewport*, void*, bool) override { return true; }
    bool renderTransparent(kvx::Viewport*, void*, std::uint32_t) override { return true; }
    // Fixes the last two arguments, so that a test needs to give only a path.
    static Shader* geometry(Device* device, const wchar_t* path) { return makeGeometryShader(device, path, 4, kLineStrip); }

    Shader* vertex = nullptr;
    Shader* fragment = nullptr;
    Program* program = nullptr;

private:
    std::wstring m_vertexPath, m_fragmentPath;
};

// Provides a linked and bound program, a way to write shader files, and the shaders behind the
// program for tests that take it apart.
class GLProgramTest : public GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only. Without this check
        // the code below would go on with a device that may not exist.
        if (HasFatalFailure())
            return;
        vs = device->createVertexShader();
        fs = device->createFragmentShader();
        // The compile runs only if the source was accepted, and the shader's own log is printed
        // when either step fails.
        ASSERT_TRUE(vs->fromMemory(kVertex) && vs->compile()) << vs->getErrorLog();
        ASSERT_TRUE(fs->fromMemory(kFragment) && fs->compile()) << fs->getErrorLog();
        program = device->createProgram();
        program->addShader(vs);
        program->addShader(fs);
        ASSERT_TRUE(program->link());
        // Bound here because glUniform calls act on the current program, and the tests set
        // uniforms straight away.
        program->bind();
    }

    // Binary mode keeps the line ends as they are, which matters to the test that compares source
    // sizes. The stream is a temporary, so the file is flushed and closed before the path is
    // returned.
    std::wstring write(const std::string& name, const std::string& text)
    {
        const auto path = dir.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return KVutils::utf8ToWide(path.string());
    }

    testsupport::TempDir dir;
    Shader* vs = nullptr;
    Shader* fs = nullptr;
    Program* program = nullptr;
};

TEST_F(GLProgramTest, RecordsOfUniformsAndAttributes)
{
    const UniformAttribute* width = nullptr;
    for (unsigned i = 0; i < program->getNumUniforms(); ++i) {
        EXPECT_STRNE(program->getUniform(i).getName(), "kvx2_depth_tex");
        if (std::string(program->getUniform(i).getName()) == "kvx2_window_width")
            width = &program->getUniform(i);
    }
    ASSERT_NE(width, nullptr);
    // The argument is the variant. The normal program has no window width, hence -1, while the
    // depth-peel program does; the record exists although just one variant knows the uniform.
    EXPECT_EQ(width->getLocation(0), -1);
    EXPECT_GE(width->getLocation(1), 0);

    bool normal = false, position = false;
    for (unsigned i = 0; i < program->getNumVarying(); ++i) {
        const VaryingAttribute& v = program->getVarying(i);
        if (std::string(v.getName()) == "gl_Normal") {
            normal = true;
            // GL gives no attribute location for gl_ names, so the record carries a fixed code
            // instead, the same for both variants.
            EXPECT_EQ(v.getLocation(0), 0x40000003);
            EXPECT_EQ(v.getLocation(1), 0x40000003);
        }
        if (std::string(v.getName()) == "position") {
            position = true;
            EXPECT_EQ(v.getType(), kFloatVec3);
            EXPECT_GE(v.getAddress(device), 0);
        }
    }
    // The checks inside the loop are skipped when a name is absent, so these flags prove that both
    // were met.
    EXPECT_TRUE(normal && position);
    EXPECT_EQ(program->numShaders(), 2u);
    EXPECT_EQ(program->getShader(2), nullptr);
    EXPECT_EQ(program->getShader(-1), nullptr);
    Shader* stranger = device->createVertexShader();
    // Removing a shader that was not added changes nothing. Removing vs afterwards moves fs down
    // to index 0, so indices are not stable across a removal.
    program->removeShader(stranger);
    EXPECT_EQ(program->numShaders(), 2u);
    program->removeShader(vs);
    EXPECT_EQ(program->getShader(0), fs);
}

TEST_F(GLProgramTest, UniformsSetAndReadBack)
{
    EXPECT_TRUE(program->setUniform4f("tint", 0.25f, 0.5f, 0.75f, 1.0f));
    float tint[4] = {};
    EXPECT_TRUE(program->getUniformfv("tint", tint));
    EXPECT_FLOAT_EQ(tint[1], 0.5f);
    EXPECT_FLOAT_EQ(tint[2], 0.75f);
    EXPECT_TRUE(program->setUniform1i("mode", 3));
    int mode = 0;
    EXPECT_TRUE(program->getUniformiv("mode", &mode));
    EXPECT_EQ(mode, 3);
    float matrix[16];
    for (int i = 0; i < 16; ++i)
        matrix[i] = float(i);
    // The input counts up from 0, so element 4 holds 4.0 and element 1 holds 1.0. The transpose
    // flag swaps the two, and reading back gives 4.0 at index 1 and 1.0 at index 4.
    EXPECT_TRUE(program->setUniformMatrix4fv("extra", 1, true, matrix));
    float back[16] = {};
    EXPECT_TRUE(program->getUniformfv("extra", back));
    EXPECT_FLOAT_EQ(back[1], 4.0f); // transposed on the way in
    EXPECT_FLOAT_EQ(back[4], 1.0f);

    EXPECT_FALSE(program->setUniform1f(-1, 1.0f));
    EXPECT_TRUE(program->setUniform1f(-2, 1.0f)); // not a location: nothing set, yet true
    EXPECT_FALSE(program->setUniform1f("missing", 1.0f));
    EXPECT_TRUE(logger.has(L"GLSL Error: can't find uniform variable \"missing\""));

    program->setDefaultAmbient(4);
    // Starts as the opposite of the expected 0, 0, 0, 1, so a read that wrote nothing would fail
    // the comparison.
    float ambient[4] = {1, 1, 1, 0};
    program->getUniformfv("fs_ambient", ambient);
    EXPECT_EQ((std::array<float, 4>{ambient[0], ambient[1], ambient[2], ambient[3]}),
              (std::array<float, 4>{0, 0, 0, 1}));
    program->setDefaultAmbient(0);
    program->getUniformfv("fs_ambient", ambient);
    EXPECT_FLOAT_EQ(ambient[0], 0.2f);
    program->setDefaultAmbient(2);
    program->getUniformfv("fs_ambient", ambient);
    EXPECT_FLOAT_EQ(ambient[0], 0.1f);
}

TEST_F(GLProgramTest, DepthPeelVariantUsesTheSecondProgram)
{
    // kvx2_depth_tex is never recorded, yet the depth-peel program has it.
    device->setProgramVariant(1);
    // The lookup by name follows the device's variant, so this location belongs to program 1 and
    // need not mean anything in program 0.
    const int depthTex = program->getUniformLocation("kvx2_depth_tex");
    EXPECT_GE(depthTex, 0);
    EXPECT_EQ(depthTex, glGetUniformLocation(program->getGLProgram(1), "kvx2_depth_tex"));
    // A static call with no program to write to. The width reaches the uniform by the bind that
    // follows, so the dimensions have to be set first.
    Program::setViewportDimensions(320, 200);
    program->bind();
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), program->getGLProgram(1));
    int unit = 0;
    program->getUniformiv(depthTex, &unit);
    EXPECT_EQ(unit, 7);
    float width = 0;
    program->getUniformfv("kvx2_window_width", &width);
    EXPECT_FLOAT_EQ(width, 320.0f);

    device->setProgramVariant(0);
    program->bind();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLuint(current), program->getGLProgram(0));
    EXPECT_EQ(device->getProgram(), program);
    // Clears both GL's current program and the device's own note of it; if only one were reset,
    // the two would disagree about what is bound.
    device->resetBindings();
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(device->getProgram(), nullptr);
}

TEST_F(GLProgramTest, VaryingLookupsOfBuiltInsAreQuiet)
{
    EXPECT_EQ(program->getVaryingLocation("gl_MultiTexCoord3"), -1);
    // Must come before the lookup of tangent, which logs exactly such an error. A missing built-in
    // gives -1 as well, but without a message.
    EXPECT_FALSE(logger.hasStart(L"GLSL Error"));
    EXPECT_EQ(program->getVaryingLocation("tangent"), -1);
    EXPECT_TRUE(logger.has(L"GLSL Error: can't find varying variable \"tangent\""));
}

TEST_F(GLProgramTest, FixedFunctionArraysByTheirIds)
{
    const float coords[8] = {};
    program->attribPointer(kFixedFunctionId + 5, 2, 8, coords, false); // texture unit 1
    program->enableAttribArray(kFixedFunctionId + 5);
    GLint active = 0;
    // The two texture coordinate queries below answer for the active client unit, so they tell
    // about unit 1 only if this holds.
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    void* pointer = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, coords);
    program->disableAttribArray(kFixedFunctionId + 5);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    // The calls above leave client unit 1 active; later texture coordinate array calls would go
    // there rather than to unit 0.
    glClientActiveTexture(GL_TEXTURE0);
    program->enableAttribArray(-1); // nothing
}

TEST_F(GLProgramTest, LinkFailureIsLoggedAndLeavesNothing)
{
    Shader* broken = device->createFragmentShader();
    broken->fromMemory("vec4 fragment_main() { return undefined_thing; }");
    EXPECT_FALSE(broken->compile());
    EXPECT_TRUE(logger.hasStart(L"GLSL Shader compile error: "));
    EXPECT_NE(std::string(broken->getErrorLog()), "");

    Shader* noEntry = device->createFragmentShader();
    // A fragment shader without fragment_main still compiles, and the missing entry shows up at
    // link time. The compile is asserted so that the link failure can have no other cause.
    noEntry->fromMemory("vec4 other() { return vec4(1.0); }");
    ASSERT_TRUE(noEntry->compile());
    Program* unlinked = device->createProgram();
    unlinked->addShader(vs);
    unlinked->addShader(noEntry);
    EXPECT_FALSE(unlinked->link());
    EXPECT_TRUE(logger.hasStart(L"GLSL Linker Error: "));
}

TEST_F(GLProgramTest, TechniquesShareShadersAndProgramsByPathAndOrder)
{
    const std::wstring vsPath = write("solid.vs", kVertex);
    const std::wstring fsPath = write("solid.fs", kFragment);
    // The fixture's own shaders and program are already counted, so the checks below compare with
    // this baseline rather than with fixed numbers.
    const std::size_t shaders = device->getNumShaders(), programs = device->getNumPrograms();
    auto* first = new FileTechnique(vsPath, fsPath);
    auto* second = new FileTechnique(vsPath, fsPath);
    ASSERT_TRUE(first->create(device, nullptr));
    ASSERT_TRUE(second->create(device, nullptr));
    EXPECT_EQ(first->vertex, second->vertex);
    EXPECT_EQ(first->vertex->getRefCount(), 2);
    EXPECT_EQ(first->program, second->program);
    EXPECT_EQ(first->program->getRefCount(), 2);
    EXPECT_EQ(device->getNumShaders(), shaders + 2);
    EXPECT_EQ(device->getNumPrograms(), programs + 1);
    // Loading from a file appends a terminating zero, so the stored source is one longer than the
    // text.
    EXPECT_EQ(first->vertex->getSource().size(), std::string(kVertex).size() + 1);
    EXPECT_EQ(first->vertex->getSource().back(), '\0');
    // SetUp left its program bound and this starts at -1, so a 0 shows that building the
    // techniques' program ended with an unbind.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0); // made programs are left unbound

    // Another letter case is another file name; the (fragment, vertex) order is another program.
    std::wstring upper = vsPath;
    // The last 8 characters are "solid.vs", and the first 5 of them are replaced. The copy that
    // follows needs a file system that tells letter cases apart; otherwise source and target would
    // be the same file and copy_file would throw.
    upper.replace(upper.size() - 8, 5, L"SOLID");
    std::filesystem::copy_file(dir.path() / "solid.vs", dir.path() / "SOLID.vs");
    auto* third = new FileTechnique(upper, fsPath);
    ASSERT_TRUE(third->create(device, nullptr));
    EXPECT_NE(third->vertex, first->vertex);
    EXPECT_NE(third->program, first->program);

    first->destroy(device);
    EXPECT_EQ(second->vertex->getRefCount(), 1);
    // The baseline count doubles as the index of the first shader added after it. It is still
    // there because the second technique holds a reference.
    EXPECT_EQ(device->getShader(shaders), second->vertex);
    second->destroy(device);
    third->destroy(device);
    EXPECT_EQ(device->getNumShaders(), shaders);
    EXPECT_EQ(device->getNumPrograms(), programs);
    EXPECT_EQ(device->getShader(shaders), nullptr);
    delete first;
    delete second;
    delete third;
}

TEST_F(GLProgramTest, TechniqueFailsOnAMissingOrBrokenFileAndLeavesNothing)
{
    const std::size_t shaders = device->getNumShaders(), programs = device->getNumPrograms();
    const std::wstring missing = KVutils::utf8ToWide((dir.path() / "missing.vs").string());
    // The fragment file is valid and does load, so the counts below also show that a half-built
    // technique gives back what it got.
    FileTechnique absent(missing, write("ok.fs", kFragment));
    EXPECT_FALSE(absent.create(device, nullptr));
    EXPECT_TRUE(logger.has(L"Failed to load vertex shader \"" + missing + L"\""));

    FileTechnique broken(write("broken.vs", "void vertex_main() { nonsense; }"), write("ok2.fs", kFragment));
    EXPECT_FALSE(broken.create(device, nullptr));
    EXPECT_EQ(device->getNumShaders(), shaders);
    EXPECT_EQ(device->getNumPrograms(), programs);

    // This device has no geometry shaders: the helper gives null without touching the file.
    EXPECT_EQ(FileTechnique::geometry(device, missing.c_str()), nullptr);
    EXPECT_FALSE(logger.hasStart(L"Failed to load geometry shader"));
}

TEST_F(GLProgramTest, ShaderFromAMissingFileKeepsTheNameAndNoSource)
{
    Shader* shader = device->createVertexShader();
    // Gives the shader a source first, so the empty string below shows that a failed load drops
    // the earlier text.
    shader->fromMemory("old");
    EXPECT_FALSE(shader->fromFile(L"/nonexistent/x.vs"));
    EXPECT_EQ(shader->getFileName(), L"/nonexistent/x.vs");
    EXPECT_STREQ(shader->getSourceCode(), "");
    EXPECT_FALSE(shader->fromMemory(nullptr));
}

// The widget shader pair we ship draws the incoming colour through the device's wrappers.
TEST_F(GLProgramTest, ConstantColourWidgetShadersLinkAndDraw)
{
    // The file names are appended directly, so the configured folder has to end in a separator.
    const std::wstring folder = KVutils::utf8ToWide(KVX2_WIDGET_SHADERS);
    FileTechnique technique(folder + L"constant_colour_gl2.vs", folder + L"constant_colour_gl2.fs");
    ASSERT_TRUE(technique.create(device, nullptr));
    FrameBuffer* target = bindTarget();
    ASSERT_NE(target, nullptr);
    device->setClearColour(kvx::Colour(0, 0, 0, 0));
    device->clear(5);
    technique.program->bind();
    glColor4f(1, 0.5f, 0, 1);
    quad(-1, -1, 1, 1, 0);
    technique.program->unbind();
    const Rgba p = pixel(16, 16);
    EXPECT_EQ(p[0], 255);
    // Half intensity is 127.5 out of 255, so either rounding is accepted.
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 255); // the normal wrapper writes the alpha as the shader returns it
    target->unbind();
    technique.destroy(device);
}

TEST(GLTechnique, NegatedMatrixMeansMirrored)
{
    kvx::Matrix mirror;
    // Turning one diagonal entry negative flips one axis, which changes the sign of the
    // determinant.
    mirror.m[5] = -1.0f;
    EXPECT_TRUE(Technique::hasNegatedMatrix(mirror));
    for (float angle : {0.0f, 0.7f, 2.5f, -1.2f}) {
        // The axis has length 1, as 0.36 + 0.64 = 1, so this is a pure rotation with determinant
        // +1 at whatever angle. The translation must not affect the answer.
        const kvx::Matrix rotation = kvx::Matrix::fromQuatTranslation(
            kvx::Quat::fromAxisAngle(kvx::Vector3(0.6f, 0.0f, 0.8f), angle), kvx::Vector3(1, 2, 3));
        EXPECT_FALSE(Technique::hasNegatedMatrix(rotation)) << angle;
    }
}

} // namespace
} // namespace kvxtest
