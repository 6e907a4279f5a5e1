#pragma once

// What the textured solids share: records that carry their own texture, bound again for
// every record through a one-element binding list with the default sampler.

#include "kvx2/src/gl/Texture.h"
#include "kvx2/src/widgets/SolidTechnique.h"

namespace kvx::widgets {

/// The record of the textured box and hemisphere.
struct alignas(16) SolidTexturedData
{
    PackedTransform transform;
    const gl::Texture2d* texture;
    float colour[4];
};
using SolidTexturedBoxData = SolidTexturedData;
using SolidTexturedHemiSphereData = SolidTexturedData;

/// Appends the record of a textured box or hemisphere; nothing without a texture.
KVX2_API void drawTexturedSolid(const DeferredWidget& widget, const Matrix& matrix, unsigned passId);

class KVX2_API TexturedSolidTechnique : public SolidTechnique
{
public:
    /// The material, the binding list and the default sampler state.
    bool create(gl::Device* device, void* owner) override;
    bool destroy(gl::Device* device) override;

protected:
    /// Makes the texture current on unit 0; the sampler location -1 sets no uniform.
    void bindTexture(const gl::Texture2d* texture, int samplerLocation);
    /// Loads "solid_textured_widget_gl2.vs" and ".fs" in place of the plain solid program:
    /// the shader level.
    bool createTexturedProgram(gl::Device* device);
    /// The "diffuseTexture" location of the shader level, -1 without a program.
    int samplerLocation() const;

    gl::TextureBindings m_bindings;
    gl::SamplerState* m_sampler = nullptr;
};

/// The shader level of a textured technique: its lists and states, then the program.
template <typename FixedFunction>
class TexturedShaderTechnique : public FixedFunction
{
public:
    bool create(gl::Device* device, void* owner) override
    {
        if (!FixedFunction::create(device, owner))
            return false;
        if (!this->createTexturedProgram(device)) {
            this->destroy(device);
            return false;
        }
        return true;
    }
};

} // namespace kvx::widgets
