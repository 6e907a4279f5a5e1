#pragma once

// The viewport's renderer: the scene through the main scene renderer, then a one-pixel
// yellow outline around every node carrying the outline bit. The outlined nodes are drawn
// alone into an off-screen buffer that marks them in its stencil; a full-screen pass turns
// the mark into a white mask and a second finds the mask's edge and draws it over the image.

#include "platform/scenix/RendererGLFSQ.h"
#include "platform/scenix/SceneRendererGL2.h"

class SceneRendererPipeline : public nvui::SceneRenderer
{
public:
    /// Shows the view state it is given, for either eye.
    class MonoViewStateProvider : public nvui::SceneRenderer::StereoViewStateProvider
    {
    public:
        static nvutil::SmartPtr<MonoViewStateProvider> create();
        nvsg::ViewStateSharedPtr getViewState(const nvsg::ViewStateSharedPtr& viewState, unsigned) override
        {
            return viewState;
        }
    };

    static nvutil::SmartPtr<SceneRendererPipeline> create();
    ~SceneRendererPipeline() override;

    /// The main renderer. A GL renderer draws the outlined nodes too; any other gets a GL
    /// renderer of its own for them.
    void setSceneRenderer(const nvui::SceneRendererSharedPtr& renderer);
    const nvui::SceneRendererSharedPtr& getSceneRenderer() const { return m_sceneRenderer; }
    /// Makes the off-screen buffer and compiles the two effects, with context current
    /// enough to be made current; false (logged as a warning) when an effect fails.
    bool initOutline(const nvgl::RenderContextGLSharedPtr& context, const nvgl::RenderTargetGLSharedPtr& target);

    /// Set by the owner once initOutline succeeded.
    bool outlineEnabled = false;

    /// The off-screen buffer of the outline (null before initOutline).
    const nvgl::RenderTargetGLFBOSharedPtr& getOutlineFrameBuffer() const { return m_outlineFrameBuffer; }

protected:
    void doRender(const nvsg::ViewStateSharedPtr& viewState, const nvui::RenderTargetSharedPtr& target) override;

private:
    SceneRendererPipeline();

    nvui::SceneRendererSharedPtr m_sceneRenderer;
    nvutil::SmartPtr<MonoViewStateProvider> m_viewStateProvider;
    nvgl::RenderTargetGLFBOSharedPtr m_outlineFrameBuffer;
    nvgl::SceneRendererGL2SharedPtr m_outlineRenderer;
    nvgl::RendererGLFSQSharedPtr m_stencilToColor;
    nvgl::RendererGLFSQSharedPtr m_outlineEdge;
};

using SceneRendererPipelineSharedPtr = nvutil::SmartPtr<SceneRendererPipeline>;

/// The two effects of the outline.
extern const nvgl::EffectSource kStencilToColorEffect;
extern const nvgl::EffectSource kOutlineEdgeEffect;
