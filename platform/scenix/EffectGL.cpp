/*
 * Builds a GL program from a vertex and a fragment shader and puts it in force, with its render
 * state and textures, for the draws between begin() and end(). createFromSource() looks up each
 * sampler's location once; setSamplerTexture() only records a texture number, which the next
 * begin() binds. Creation, begin(), end() and destruction need a current GL context.
 */
#include "platform/scenix/EffectGL.h"

#include "platform/scenix/GLHeaders.h"

#include <GL/glx.h>

namespace nvgl {

namespace {

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0)
        glGetShaderInfoLog(shader, length, nullptr, log.data());
    // The reported length counts the closing null, so it is trimmed here along with trailing
    // newlines.
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    return log;
}

GLuint compile(GLenum kind, const char* text, const char* what, std::string& errors)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    const std::string log = shaderLog(shader);
    errors = std::string(what) + " program does not compile" + (log.empty() ? std::string() : ": " + log);
    glDeleteShader(shader);
    // GL gives no shader the name 0, so callers can take it as failure.
    return 0;
}

} // namespace

nvutil::SmartPtr<EffectGL> EffectGL::createFromSource(const EffectSource& source, std::string& errors)
{
    errors.clear();
    // Checked first because GL calls without a current context have undefined results.
    if (glXGetCurrentContext() == nullptr) {
        errors = "no GL context is current";
        return {};
    }
    if (source.vertexProgram == nullptr || source.fragmentProgram == nullptr) {
        errors = "the effect lacks a vertex or a fragment program";
        return {};
    }
    const GLuint vertex = compile(GL_VERTEX_SHADER, source.vertexProgram, "vertex", errors);
    if (vertex == 0)
        return {};
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, source.fragmentProgram, "fragment", errors);
    if (fragment == 0) {
        glDeleteShader(vertex);
        return {};
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // An attached shader is only marked for deletion here and goes when the program does.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(std::size_t(length > 0 ? length : 0), '\0');
        if (length > 0)
            glGetProgramInfoLog(program, length, nullptr, log.data());
        errors = "the effect does not link: " + log;
        glDeleteProgram(program);
        return {};
    }

    nvutil::SmartPtr<EffectGL> effect(new EffectGL);
    // Handed over at once, so that an early return below lets the destructor delete the program.
    effect->m_program = program;
    effect->m_state = source.state;
    for (const EffectSampler& sampler : source.samplers) {
        const GLint location = glGetUniformLocation(program, sampler.name.c_str());
        // The linker may drop a uniform that the shaders declare but do not use, and that ends
        // here too.
        if (location < 0) {
            errors = "the effect has no sampler named " + sampler.name;
            return {};
        }
        effect->m_samplers.push_back({sampler, location, 0});
    }
    return effect;
}

EffectGL::~EffectGL()
{
    if (m_program != 0)
        glDeleteProgram(m_program);
}

bool EffectGL::setSamplerTexture(const std::string& name, unsigned texture)
{
    for (BoundSampler& bound : m_samplers) {
        if (bound.sampler.name == name) {
            bound.texture = texture;
            return true;
        }
    }
    return false;
}

void EffectGL::begin() const
{
    // The alpha function is saved with the colour buffer group. The program in use belongs to no
    // group, so end() sets it to 0 instead of bringing back the former one.
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    glUseProgram(m_program);
    m_state.depthTest ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
    if (m_state.stencilTest) {
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(m_state.stencilFunc, m_state.stencilRef, m_state.stencilMask);
        glStencilOp(m_state.stencilFail, m_state.stencilDepthFail, m_state.stencilPass);
    } else {
        glDisable(GL_STENCIL_TEST);
    }
    if (m_state.alphaTest) {
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(m_state.alphaFunc, m_state.alphaRef);
    } else {
        glDisable(GL_ALPHA_TEST);
    }
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    // The place in m_samplers is the texture unit: the second sampler goes to GL_TEXTURE1 and its
    // uniform gets 1. glUniform1i writes to the program in use, so glUseProgram() has to come
    // earlier.
    for (std::size_t unit = 0; unit < m_samplers.size(); ++unit) {
        const BoundSampler& bound = m_samplers[unit];
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(bound.sampler.target, bound.texture);
        glTexParameteri(bound.sampler.target, GL_TEXTURE_MIN_FILTER, GLint(bound.sampler.minFilter));
        glTexParameteri(bound.sampler.target, GL_TEXTURE_MAG_FILTER, GLint(bound.sampler.magFilter));
        glUniform1i(bound.location, GLint(unit));
    }
    glActiveTexture(GL_TEXTURE0);
}

void EffectGL::end() const
{
    // The unsigned index is tested before it is lowered, so the loop runs from the last unit down
    // to 0 without wrapping.
    for (std::size_t unit = m_samplers.size(); unit-- > 0;) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(m_samplers[unit].sampler.target, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    // Comes last so that the saved bindings replace the zeros set above. Each begin() needs its
    // end(), as the attribute stack has a limited depth.
    glPopAttrib();
}

} // namespace nvgl
