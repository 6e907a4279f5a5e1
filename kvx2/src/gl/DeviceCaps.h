/*
 * Maps rendering features to the GL version or extension test that decides them, so callers ask
 * for a feature and the version rule stays in one place.
 */
#pragma once

// What the device's GL context can do; read from the process's GLEW record and the
// refused-chip flag.

#include "kvx2/src/KVX2Export.h"

namespace kvx::gl {

// Holds no data of its own: two objects give the same answers, and they follow whichever GLEW
// record is shared at the time of the call.
class KVX2_API DeviceCaps
{
public:
    bool hasGL12() const;
    bool has3dTextures() const { return hasGL12(); }
    bool hasGL13() const;
    bool hasCubeMapTextures() const { return hasGL13(); }
    bool hasTextureAddressBorder() const { return hasGL13(); }
    bool hasGL14() const;
    bool hasBlendEquation() const { return hasGL14(); }
    bool hasBlendFactor() const { return hasGL14(); }
    bool hasBlendFuncSeperate() const { return hasGL14(); }
    bool hasFilterCompare() const { return hasGL14(); }
    bool hasMultiTexCoords() const { return hasGL14(); }
    bool hasSecondaryColour() const { return hasGL14(); }
    bool hasGL15() const;
    bool hasFilterCompareFunc() const { return hasGL15(); }
    bool hasVertexBufferObjects() const { return hasGL15(); }
    bool hasGL20() const;
    bool hasBlendEquationSeperate() const { return hasGL20(); }
    bool hasNonPowerOf2Texures() const { return hasGL20(); }
    bool hasStencilFuncSeparate() const { return hasGL20(); }
    bool hasGL21() const;
    bool hasNonSquareMatrices() const { return hasGL21(); }
    bool hasVertexShaders() const;
    bool hasFrameBuffers() const;
    bool hasFilterAnisotropic() const;
    bool hasTextureAddressMirrorOnce() const;
    // Constant answers, whatever the context offers; with hasGeometryShaders false, DeviceImpl
    // makes no geometry shader and builds no geometry wrapper.
    bool hasGL30() const { return false; }
    bool hasGL32() const { return false; }
    bool hasGeometryShaders() const { return false; }
    bool hasSamplerObjects() const { return false; }
    unsigned maxNumTextures() const;
    unsigned maxTotalOutputComponents() const { return 0; }
};

/// The process-wide copy of the device's refused-chip flag.
KVX2_API bool isRefusedChip();
// Takes effect at the next query, as no answer is cached.
KVX2_API void setRefusedChip(bool refused);

} // namespace kvx::gl
