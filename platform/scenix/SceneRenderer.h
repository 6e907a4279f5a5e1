#pragma once

// Renderers: something that draws into a render target; a scene renderer draws a view
// state (scene, camera, traversal mask).

#include "platform/scenix/RenderTarget.h"
#include "platform/scenix/ViewState.h"

namespace nvui {

class SCENIX_API Renderer : public nvutil::RCObject
{
public:
    /// The target used when a render names none.
    void setRenderTarget(const RenderTargetSharedPtr& target) { m_renderTarget = target; }
    const RenderTargetSharedPtr& getRenderTarget() const { return m_renderTarget; }

protected:
    explicit Renderer(const RenderTargetSharedPtr& target) : m_renderTarget(target) {}

private:
    RenderTargetSharedPtr m_renderTarget;
};

class SCENIX_API SceneRenderer : public Renderer
{
public:
    /// Chooses the view state a render shows for an eye.
    class SCENIX_API StereoViewStateProvider : public nvutil::RCObject
    {
    public:
        virtual nvsg::ViewStateSharedPtr getViewState(const nvsg::ViewStateSharedPtr& viewState,
                                                      unsigned stereoTarget) = 0;
    };
    using StereoViewStateProviderSharedPtr = nvutil::SmartPtr<StereoViewStateProvider>;

    void setStereoViewStateProvider(const StereoViewStateProviderSharedPtr& provider) { m_provider = provider; }
    const StereoViewStateProviderSharedPtr& getStereoViewStateProvider() const { return m_provider; }

    /// Draws viewState into target (the renderer's own target when null) for stereoTarget,
    /// through the provider when one is set. Nothing happens without a view state or target.
    void render(const nvsg::ViewStateSharedPtr& viewState, const RenderTargetSharedPtr& target = nullptr,
                unsigned stereoTarget = 2);

protected:
    explicit SceneRenderer(const RenderTargetSharedPtr& target) : Renderer(target) {}
    virtual void doRender(const nvsg::ViewStateSharedPtr& viewState, const RenderTargetSharedPtr& target) = 0;

private:
    StereoViewStateProviderSharedPtr m_provider;
};

using RendererSharedPtr = nvutil::SmartPtr<Renderer>;
using SceneRendererSharedPtr = nvutil::SmartPtr<SceneRenderer>;

} // namespace nvui

namespace nvrt {

/// Whether a device for the ray-tracing renderer exists: never here, so every caller
/// falls back to the GL renderer.
inline bool RTIsSupported() { return false; }

} // namespace nvrt
