/*
 * Loads GLSL text from a file or from memory, compiles it into a GL shader object and attaches
 * that object to the two GL programs of a Program. A source must be loaded before compile(), and
 * compile() must succeed before attach() has an object to hand over. The geometry variant also
 * sets primitive types and a vertex limit on each program, which GL reads at link time, so
 * attaching has to come before linking. Object creation and deletion are mirrored in a shared GL
 * object count.
 */
#include "kvx2/src/gl/Shader.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Program.h"
#include "platform/kvutils/StringConversion.h"

#include <cstdio>

namespace kvx::gl {

namespace {

bool hasShaderObjects()
{
    return getSharedGlewContext()->version20 && getSharedGlewContext()->arbShaderObjects;
}

} // namespace

Shader::~Shader()
{
    if (m_object != 0 && hasShaderObjects()) {
        glDeleteShader(m_object);
        detail::countGLObjects(-1);
    }
}

bool Shader::fromFile(const String& fileName)
{
    // The name is stored before the file is opened, so it is set even when loading fails; the
    // shader lookup in Technique compares against it.
    m_fileName = fileName;
    m_source.clear();
    std::FILE* file = std::fopen(KVutils::wideToUtf8(fileName).c_str(), "rb");
    if (file == nullptr)
        return false;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    if (size < 0) {
        std::fclose(file);
        return false;
    }
    // One byte more than the file holds: a 10-byte file gives a source of size 11 whose last byte
    // is zero.
    m_source.assign(std::size_t(size) + 1, '\0');
    const std::size_t read = std::fread(m_source.data(), 1, std::size_t(size), file);
    std::fclose(file);
    if (read != std::size_t(size)) {
        m_source.clear();
        return false;
    }
    return true;
}

bool Shader::fromMemory(const char* source)
{
    if (source == nullptr)
        return false;
    m_source = source;
    return true;
}

bool Shader::compile()
{
    if (!hasShaderObjects())
        return false;
    // Compiling again replaces the old object, and the count drops first so that it stays balanced
    // with the increment below.
    if (m_object != 0) {
        glDeleteShader(m_object);
        detail::countGLObjects(-1);
        m_object = 0;
    }
    GLenum stage = 0;
    switch (m_type) {
    case kVertexShader: stage = GL_VERTEX_SHADER; break;
    case kFragmentShader: stage = GL_FRAGMENT_SHADER; break;
    case kGeometryShader: stage = GL_GEOMETRY_SHADER; break;
    default:
        Application::logError(L"GLSL Shader error: unknown shader type");
        return false;
    }
    m_object = glCreateShader(stage);
    if (m_object == 0)
        return false;
    detail::countGLObjects(1);
    const char* text = m_source.c_str();
    // With a null length array GL reads the text up to its first zero byte, so the extra byte from
    // fromFile is not passed on.
    glShaderSource(m_object, 1, &text, nullptr);
    glCompileShader(m_object);
    char log[10000];
    GLsizei length = 0;
    glGetShaderInfoLog(m_object, sizeof(log) - 1, &length, log);
    // The buffer was offered one byte short of its size, so index length stays inside it even for
    // a truncated log.
    log[length < 0 ? 0 : length] = 0;
    m_errorLog = log;
    GLint compiled = GL_FALSE;
    glGetShaderiv(m_object, GL_COMPILE_STATUS, &compiled);
    KVX_GL_CHECK();
    if (compiled == GL_FALSE) {
        Application::logError(L"GLSL Shader compile error: %S", m_errorLog.c_str());
        return false;
    }
    return true;
}

void Shader::attach(Program& program)
{
    if (!hasShaderObjects() || m_object == 0)
        return;
    for (unsigned variant = 0; variant < 2; ++variant)
        if (program.getGLProgram(variant) != 0)
            glAttachShader(program.getGLProgram(variant), m_object);
}

void GeometryShader::attach(Program& program)
{
    if (!hasShaderObjects())
        return;
    Shader::attach(program);
    for (unsigned variant = 0; variant < 2; ++variant) {
        const unsigned name = program.getGLProgram(variant);
        // The entry point is a loaded function pointer that is null where the extension is absent;
        // the shader stays attached, only the parameters are skipped.
        if (name == 0 || glProgramParameteriEXT == nullptr)
            continue;
        glProgramParameteriEXT(name, GL_GEOMETRY_INPUT_TYPE_EXT, GLint(m_inputType));
        glProgramParameteriEXT(name, GL_GEOMETRY_OUTPUT_TYPE_EXT, GLint(m_outputType));
        glProgramParameteriEXT(name, GL_GEOMETRY_VERTICES_OUT_EXT, GLint(m_maxOutputVertices));
    }
}

} // namespace kvx::gl
