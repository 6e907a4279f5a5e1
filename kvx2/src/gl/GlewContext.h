#pragma once

// The device's own per-context record over GLEW: this GLEW build has no per-context
// initialisation, so the record keeps the version and extension flags read once from GLEW's
// process-wide state for the one context of the process; the entry points stay GLEW's.

#include "kvx2/src/KVX2Export.h"

namespace kvx::gl {

struct KVX2_API GLEWContext
{
    bool initialised = false;
    int initResult = 0; // glewInit's result; "no GLX display" under EGL is accepted
    bool version12 = false, version13 = false, version14 = false, version15 = false;
    bool version20 = false, version21 = false;
    bool arbVertexShader = false, arbFragmentShader = false, arbShaderObjects = false;
    bool arbFramebufferObject = false, extFramebufferObject = false;
    bool extFramebufferBlit = false, extFramebufferMultisample = false;
    bool nvFramebufferMultisampleCoverage = false;
    bool extTextureSRGB = false, extFramebufferSRGB = false, arbFramebufferSRGB = false;
    bool arbTextureFloat = false, extPackedFloat = false, nvDepthBufferFloat = false;
    bool extTextureFilterAnisotropic = false, extTextureMirrorClamp = false;
    bool arbVertexProgram = false;

    /// Loads GLEW for the current context and copies its flags; false when GLEW loaded nothing.
    bool init();
};

/// The record of the process's device (the host's when it has one); an empty record when no
/// device exists.
KVX2_API const GLEWContext* getSharedGlewContext();
/// The device that owns the process's context installs its record here (null to remove it).
KVX2_API void setSharedGlewContext(const GLEWContext* context);

/// Reads the GL error once and logs it with the file and line when there is one.
KVX2_API void KVX_CHECK_GL_ERROR__(const char* file, int line);

/// GL objects (buffers, textures, frame buffers, renderbuffers, shaders, programs, display
/// lists) the device layer has made and not yet deleted, over the whole process.
KVX2_API long liveGLObjects();

} // namespace kvx::gl
