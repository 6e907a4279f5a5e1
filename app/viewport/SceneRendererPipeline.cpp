/*
 * Renders the scene into the target and then, when enabled, draws a yellow outline over it. The
 * outline takes three passes: objects under the outline mask mark the stencil of an offscreen
 * frame buffer, a full-screen pass turns those marks into a white silhouette, and a second one
 * draws the silhouette's edge onto the target. initOutline must have succeeded for the outline to
 * appear; without it the scene is still drawn. The passes share the view state's traversal mask
 * and the frame buffer's clear mask, so their order matters.
 */
#include "app/viewport/SceneRendererPipeline.h"

#include "app/capture/CaptureLog.h"
#include "platform/kvutils/BasicLogger.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/scenix/GLHeaders.h"

namespace {

// The two masks share no bit: the scene pass uses the low 24 and the outline pass bit 30 alone.
constexpr unsigned kSceneMask = 0xFFFFFFu;
constexpr unsigned kOutlineMask = 0x40000000u;
constexpr unsigned kStereoTarget = 2;

// Positions pass through without any matrix, so the quad must arrive in clip coordinates. The
// texture coordinate comes from unit 1 and is handed on in slot 0, where the edge shader reads it.
const char* const kPassThroughVertex = "#version 120\n"
                                       "void main()\n"
                                       "{\n"
                                       "    gl_Position = gl_Vertex;\n"
                                       "    gl_TexCoord[0] = gl_MultiTexCoord1;\n"
                                       "}\n";

const char* const kWhiteFragment = "#version 120\n"
                                   "void main()\n"
                                   "{\n"
                                   "    gl_FragColor = vec4(1.0, 1.0, 1.0, 1.0);\n"
                                   "}\n";

// Yellow on the pixels outside the mask that touch it horizontally or vertically.
const char* const kEdgeFragment = "#version 120\n"
                                  "#extension GL_ARB_texture_rectangle : enable\n"
                                  "uniform sampler2DRect selection;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    vec2 p = gl_TexCoord[0].xy;\n"
                                  "    float c = texture2DRect(selection, p).r;\n"
                                  "    float u = texture2DRect(selection, p + vec2(0.0, -1.0)).r;\n"
                                  "    float l = texture2DRect(selection, p + vec2(-1.0, 0.0)).r;\n"
                                  "    float r = texture2DRect(selection, p + vec2(1.0, 0.0)).r;\n"
                                  "    float d = texture2DRect(selection, p + vec2(0.0, 1.0)).r;\n"
                                  "    float s = -4.0 * c + u + l + r + d;\n"
                                  "    gl_FragColor = s > 0.5 ? vec4(1.0, 0.9, 0.1, 1.0) : vec4(0.0);\n"
                                  "}\n";

// Lets the white fragment through only where the stencil holds 1, the value doRender writes for
// outlined objects. The keep operations leave those marks unchanged.
nvgl::EffectState stencilToColorState()
{
    nvgl::EffectState state;
    state.depthTest = false;
    state.stencilTest = true;
    state.stencilFunc = GL_EQUAL;
    state.stencilRef = 1;
    state.stencilMask = ~0u;
    state.stencilFail = GL_KEEP;
    state.stencilDepthFail = GL_KEEP;
    state.stencilPass = GL_KEEP;
    return state;
}

// The edge shader returns alpha 0 away from the edge, and the test for alpha above 0 drops those
// pixels, so the finished image stays visible there.
nvgl::EffectState outlineEdgeState()
{
    nvgl::EffectState state;
    state.depthTest = false;
    state.alphaTest = true;
    state.alphaFunc = GL_GREATER;
    state.alphaRef = 0.0f;
    return state;
}

void setMask(nvsg::ViewState& viewState, unsigned mask)
{
    // The lock lasts only for this call, so it is released before the renderer uses the view
    // state.
    nvutil::WriteLock lock(viewState);
    viewState.setTraversalMask(mask);
}

// Returns null after logging the build errors; initOutline then gives up.
nvgl::EffectGLSharedPtr compileEffect(const nvgl::EffectSource& source, const char* name)
{
    std::string errors;
    nvgl::EffectGLSharedPtr effect = nvgl::EffectGL::createFromSource(source, errors);
    if (!effect)
        logToFramework(KVutils::BasicLogger::Warning, L"Viewport: the outline effect " +
                                                          KVutils::utf8ToWide(name) + L" does not build: " +
                                                          KVutils::utf8ToWide(errors));
    return effect;
}

} // namespace

const nvgl::EffectSource kStencilToColorEffect{kPassThroughVertex, kWhiteFragment, stencilToColorState(), {}};
// An outside pixel with one white neighbour gets s = 1 and turns yellow; one inside gets at most
// -4 + 4 = 0 and stays clear, as does one touching the mask only diagonally. Nearest filtering
// keeps each sample a single texel, and rectangle textures are addressed in texels, hence the
// steps of 1.0.
const nvgl::EffectSource kOutlineEdgeEffect{
    kPassThroughVertex, kEdgeFragment, outlineEdgeState(), {{"selection", GL_TEXTURE_RECTANGLE, GL_NEAREST, GL_NEAREST}}};

nvutil::SmartPtr<SceneRendererPipeline::MonoViewStateProvider> SceneRendererPipeline::MonoViewStateProvider::create()
{
    return nvutil::SmartPtr<MonoViewStateProvider>(new MonoViewStateProvider);
}

SceneRendererPipeline::SceneRendererPipeline()
    : nvui::SceneRenderer(nullptr), m_viewStateProvider(MonoViewStateProvider::create())
{
}

nvutil::SmartPtr<SceneRendererPipeline> SceneRendererPipeline::create()
{
    return nvutil::SmartPtr<SceneRendererPipeline>(new SceneRendererPipeline);
}

SceneRendererPipeline::~SceneRendererPipeline()
{
    // The full-screen passes go before the frame buffer that one draws into and the other samples.
    m_outlineEdge.reset();
    m_stencilToColor.reset();
    m_outlineRenderer.reset();
    m_outlineFrameBuffer.reset();
    m_viewStateProvider.reset();
    m_sceneRenderer.reset();
}

void SceneRendererPipeline::setSceneRenderer(const nvui::SceneRendererSharedPtr& renderer)
{
    m_sceneRenderer = renderer;
    if (!renderer)
        return;
    renderer->setStereoViewStateProvider(m_viewStateProvider);
    // A GL2 renderer serves both the scene and the outline; any other kind gets a separate GL2
    // renderer for the outline. A null renderer returns above and leaves the outline renderer as
    // it was.
    if (auto gl = nvutil::dynamic_pointer_cast<nvgl::SceneRendererGL2>(renderer))
        m_outlineRenderer = gl;
    else
        m_outlineRenderer = nvgl::SceneRendererGL2::create(nullptr);
}

bool SceneRendererPipeline::initOutline(const nvgl::RenderContextGLSharedPtr& context,
                                        const nvgl::RenderTargetGLSharedPtr& target)
{
    m_outlineFrameBuffer = nvgl::RenderTargetGLFBO::create(context);
    if (!m_outlineFrameBuffer) {
        logToFramework(KVutils::BasicLogger::Warning, L"Viewport: no GL context for the outline frame buffer");
        return false;
    }
    m_outlineFrameBuffer->setClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    m_outlineFrameBuffer->setClearDepth(1.0f);
    m_outlineFrameBuffer->setClearStencil(0);

    // The attachments are GL objects, so they are created between push and pop of the given
    // context.
    nvgl::RenderContextGLStack stack;
    stack.push(context);
    m_outlineFrameBuffer->setAttachment(GL_COLOR_ATTACHMENT0,
                                        nvgl::AttachmentTexture::create(nvgl::TextureGLRectangle::create(
                                            GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE)));
    // One packed buffer serves as both depth and stencil. Its 1 by 1 size is only a start, as
    // doRender sets the frame buffer's size before each outline.
    auto depthStencil = nvgl::AttachmentRenderbuffer::create(nvgl::RenderbufferGL::create(GL_DEPTH24_STENCIL8, 1, 1));
    m_outlineFrameBuffer->setAttachment(GL_DEPTH_ATTACHMENT, depthStencil);
    m_outlineFrameBuffer->setAttachment(GL_STENCIL_ATTACHMENT, depthStencil);
    m_outlineFrameBuffer->setDrawBuffers({GL_COLOR_ATTACHMENT0});
    stack.pop();

    // Covers a call made before a scene renderer has been set.
    if (!m_outlineRenderer)
        m_outlineRenderer = nvgl::SceneRendererGL2::create(nullptr);

    m_stencilToColor = nvgl::RendererGLFSQ::create(m_outlineFrameBuffer);
    nvgl::EffectGLSharedPtr stencilEffect = compileEffect(kStencilToColorEffect, "StencilToColor");
    // The pass object now exists without an effect; doRender checks for the effect too and skips
    // the outline.
    if (!stencilEffect)
        return false;
    m_stencilToColor->setEffect(stencilEffect);

    m_outlineEdge = nvgl::RendererGLFSQ::create(target);
    nvgl::EffectGLSharedPtr edgeEffect = compileEffect(kOutlineEdgeEffect, "OutlineEdge");
    if (!edgeEffect)
        return false;
    m_outlineEdge->setEffect(edgeEffect);

    // The name must match the uniform in the edge shader. The texture id is read once, so
    // replacing the colour attachment later would need this step again.
    if (auto colour = nvutil::dynamic_pointer_cast<nvgl::AttachmentTexture>(
            m_outlineFrameBuffer->getAttachment(GL_COLOR_ATTACHMENT0)))
        m_outlineEdge->setSamplerTextureBySemantic("selection", colour->getTextureGL()->getGLId());
    return true;
}

void SceneRendererPipeline::doRender(const nvsg::ViewStateSharedPtr& viewState,
                                     const nvui::RenderTargetSharedPtr& target)
{
    // Null for a target that is not a GL one: the scene is then drawn with the default stereo
    // target and the outline is left out.
    auto* glTarget = dynamic_cast<nvgl::RenderTargetGL*>(target.get());
    setMask(*viewState, kSceneMask);
    if (m_sceneRenderer)
        m_sceneRenderer->render(viewState, target, glTarget ? glTarget->getStereoTarget() : kStereoTarget);
    if (!outlineEnabled || glTarget == nullptr || !m_outlineRenderer || !m_stencilToColor || !m_outlineEdge ||
        !m_stencilToColor->getEffect() || !m_outlineEdge->getEffect())
        return;

    m_outlineFrameBuffer->setSize(target->getWidth(), target->getHeight());
    setMask(*viewState, kOutlineMask);
    // Each fragment that passes the depth test writes 1. The frame buffer has its own depth,
    // cleared for this pass, so scene objects in front do not hide the outline.
    glStencilFunc(GL_ALWAYS, 1, 0xFFFFFFFFu);
    glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    glEnable(GL_STENCIL_TEST);
    m_outlineFrameBuffer->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_outlineRenderer->render(viewState, m_outlineFrameBuffer, kStereoTarget);
    glDisable(GL_STENCIL_TEST);
    // Puts the scene mask back, so the view state leaves here as it does on the early return.
    setMask(*viewState, kSceneMask);

    // Only colour is cleared now: the objects' own colours must go, while the stencil marks are
    // what the next pass reads. Clearing the stencil here would leave no silhouette and so no
    // outline.
    m_outlineFrameBuffer->setClearMask(GL_COLOR_BUFFER_BIT);
    m_stencilToColor->render();

    // The edge pass draws over the finished image: its target must not clear first.
    const unsigned canvasClearMask = glTarget->getClearMask();
    glTarget->setClearMask(0);
    m_outlineEdge->render();
    // Without the saved mask, the next frame's scene pass would find clearing switched off on this
    // target.
    glTarget->setClearMask(canvasClearMask);
}
