#pragma once

// A full-screen pass: draws one quad over its whole target with an effect. The quad
// carries texture coordinates 0 to 1 in set 0 and the target's pixel coordinates in set 1,
// so rectangle samplers read the texel under each pixel.

#include "platform/scenix/EffectGL.h"
#include "platform/scenix/RenderTargetGL.h"
#include "platform/scenix/SceneRenderer.h"

namespace nvgl {

class SCENIX_API RendererGLFSQ : public nvui::Renderer
{
public:
    static nvutil::SmartPtr<RendererGLFSQ> create(const nvutil::SmartPtr<RenderTargetGL>& target);

    void setEffect(const EffectGLSharedPtr& effect) { m_effect = effect; }
    const EffectGLSharedPtr& getEffect() const { return m_effect; }
    /// Binds texture to the effect's sampler called name; false without an effect or sampler.
    bool setSamplerTextureBySemantic(const std::string& name, unsigned texture);
    /// Begins the target (clearing what its mask says) and draws the quad; nothing without
    /// an effect.
    void render();

private:
    explicit RendererGLFSQ(const nvui::RenderTargetSharedPtr& target) : nvui::Renderer(target) {}

    EffectGLSharedPtr m_effect;
};

using RendererGLFSQSharedPtr = nvutil::SmartPtr<RendererGLFSQ>;

} // namespace nvgl
