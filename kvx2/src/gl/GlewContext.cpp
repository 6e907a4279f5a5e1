/*
 * Records which GL versions and extensions the current context offers, and holds the process-wide
 * pointer through which other code reads that record. init must run with a context current; the
 * record is then installed with setSharedGlewContext, and until that happens readers get a record
 * with every flag false. The error check, the live-object counter and the program linker beside it
 * serve the device layer.
 */
#include "kvx2/src/gl/GlewContext.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/gl/GLInternal.h"

#include <atomic>

namespace kvx::gl {

namespace {

const GLEWContext g_emptyContext;
// Not owned: whoever installs a record keeps it alive until null or another record is installed.
const GLEWContext* g_sharedContext = nullptr;
std::atomic<long> g_liveObjects{0};

} // namespace

bool GLEWContext::init()
{
    // Under EGL GLEW reports that it found no GLX display, yet every entry point and flag
    // it needs has been loaded from the current context.
    initResult = int(glewInit());
    initialised = initResult == GLEW_OK || initResult == 4 /* GLEW_ERROR_NO_GLX_DISPLAY */;
    // On failure the flags keep their earlier values, since none has been copied yet.
    if (!initialised)
        return false;
    version12 = GLEW_VERSION_1_2;
    version13 = GLEW_VERSION_1_3;
    version14 = GLEW_VERSION_1_4;
    version15 = GLEW_VERSION_1_5;
    version20 = GLEW_VERSION_2_0;
    version21 = GLEW_VERSION_2_1;
    arbVertexShader = GLEW_ARB_vertex_shader;
    arbFragmentShader = GLEW_ARB_fragment_shader;
    arbShaderObjects = GLEW_ARB_shader_objects;
    arbFramebufferObject = GLEW_ARB_framebuffer_object;
    extFramebufferObject = GLEW_EXT_framebuffer_object;
    extFramebufferBlit = GLEW_EXT_framebuffer_blit;
    extFramebufferMultisample = GLEW_EXT_framebuffer_multisample;
    nvFramebufferMultisampleCoverage = GLEW_NV_framebuffer_multisample_coverage;
    extTextureSRGB = GLEW_EXT_texture_sRGB;
    extFramebufferSRGB = GLEW_EXT_framebuffer_sRGB;
    arbFramebufferSRGB = GLEW_ARB_framebuffer_sRGB;
    arbTextureFloat = GLEW_ARB_texture_float;
    extPackedFloat = GLEW_EXT_packed_float;
    nvDepthBufferFloat = GLEW_NV_depth_buffer_float;
    extTextureFilterAnisotropic = GLEW_EXT_texture_filter_anisotropic;
    extTextureMirrorClamp = GLEW_EXT_texture_mirror_clamp;
    arbVertexProgram = GLEW_ARB_vertex_program;
    return true;
}

const GLEWContext* getSharedGlewContext()
{
    return g_sharedContext != nullptr ? g_sharedContext : &g_emptyContext;
}

void setSharedGlewContext(const GLEWContext* context)
{
    g_sharedContext = context;
}

void KVX_CHECK_GL_ERROR__(const char* file, int line)
{
    // glGetError also clears the error it returns, so asking again would not give the same one.
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return;
    const auto* text = reinterpret_cast<const char*>(gluErrorString(error));
    Application::logError(L"GL: \"%S\", line: %d, file: %S", text != nullptr ? text : "unknown error", line,
                          file != nullptr ? file : "");
}

long liveGLObjects()
{
    return g_liveObjects.load();
}

namespace detail {

void countGLObjects(long delta)
{
    // The delta is negative for deletions; being atomic, the sum holds when several threads count
    // at once.
    g_liveObjects += delta;
}

bool linkProgram(unsigned program)
{
    glLinkProgram(program);
    char log[10000];
    GLsizei length = 0;
    // One byte is held back for the terminator set below; a longer log is cut.
    glGetProgramInfoLog(program, sizeof(log) - 1, &length, log);
    log[length < 0 ? 0 : length] = 0;
    GLint linked = GL_FALSE;
    // The link status alone decides, as a successful link may also leave text in the log.
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE)
        Application::logError(L"GLSL Linker Error: %S", log);
    return linked != GL_FALSE;
}

} // namespace detail

} // namespace kvx::gl
