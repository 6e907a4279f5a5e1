/*
 * Answers capability questions from the shared GLEW record, with a process-wide flag that takes GL
 * 2.0, GL 2.1 and shaders away from a refused chip.
 */
#include "kvx2/src/gl/DeviceCaps.h"

#include "kvx2/src/gl/GLInternal.h"

namespace kvx::gl {

namespace {

bool g_refusedChip = false;

const GLEWContext& glew()
{
    // The pointer is followed untested, so a record must be published before the first query and
    // stay until the last.
    return *getSharedGlewContext();
}

} // namespace

bool isRefusedChip()
{
    return g_refusedChip;
}

void setRefusedChip(bool refused)
{
    g_refusedChip = refused;
}

bool DeviceCaps::hasGL12() const { return glew().version12; }
bool DeviceCaps::hasGL13() const { return glew().version13; }
bool DeviceCaps::hasGL14() const { return glew().version14; }
bool DeviceCaps::hasGL15() const { return glew().version15; }
bool DeviceCaps::hasGL20() const { return glew().version20 && !g_refusedChip; }
bool DeviceCaps::hasGL21() const { return glew().version21 && !g_refusedChip; }

bool DeviceCaps::hasVertexShaders() const
{
    // GL 1.5 with both ARB shader extensions is enough; GL 2.0 is not asked for.
    return glew().version15 && glew().arbVertexShader && glew().arbFragmentShader && !g_refusedChip;
}

bool DeviceCaps::hasFrameBuffers() const { return glew().arbFramebufferObject; }
bool DeviceCaps::hasFilterAnisotropic() const { return glew().extTextureFilterAnisotropic; }
bool DeviceCaps::hasTextureAddressMirrorOnce() const { return glew().extTextureMirrorClamp; }

unsigned DeviceCaps::maxNumTextures() const
{
    if (!glew().initialised)
        return 0;
    // Stays 0 if the query fails, since GL then writes nothing.
    GLint units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    return units > 0 ? unsigned(units) : 0;
}

} // namespace kvx::gl
