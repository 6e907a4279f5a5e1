/*
 * Connects painting and input through the members inherited from the widget base. A paint that
 * lacks a renderer, view state, render target or scene ends early, without a call to the sink's
 * afterRender. Input runs the other way: the sink hears of a change first, then the manipulator
 * may move the camera, which leads back to a paint.
 */
#include "app/viewport/SceniXwxGLSceneRendererCanvas.h"

#include "platform/scenix/GLHeaders.h"

SceniXwxGLSceneRendererCanvas::SceniXwxGLSceneRendererCanvas(wxWindow* parent, const wxPoint& position,
                                                             const wxSize& size, const wxString& name)
    : SceniXwxGLCanvas(parent, position, size, name), m_traverser(std::make_unique<nvtraverser::AppTraverser>())
{
}

SceniXwxGLSceneRendererCanvas::~SceniXwxGLSceneRendererCanvas()
{
    m_traverser.reset();
    // The renderer may hold GL objects of this canvas's context.
    makeGLCurrent();
}

void SceniXwxGLSceneRendererCanvas::requestRepaint()
{
    Refresh(true);
}

void SceniXwxGLSceneRendererCanvas::onGLInitialized()
{
    if (glRenderTarget())
        glRenderTarget()->setClearMask(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void SceniXwxGLSceneRendererCanvas::onGLPaint()
{
    const nvgl::RenderTargetGLFBSharedPtr target = glRenderTarget();
    if (!m_traverser || !m_sceneRenderer || !m_viewState || !target)
        return;
    nvsg::SceneSharedPtr scene;
    {
        // Both locks are held just long enough to read one thing and are released before the
        // traverser and the renderer work on the same objects.
        nvutil::ReadLock lock(*m_viewState);
        scene = m_viewState->getScene();
    }
    if (!scene)
        return;
    {
        nvutil::ReadLock lock(*scene);
        const nvmath::Vec4f& back = scene->getBackColor();
        target->setClearColor(back.x, back.y, back.z, back.w);
    }
    m_traverser->apply(scene);
    m_sceneRenderer->render(m_viewState, target, 2);
    if (notifySink != nullptr)
        notifySink->afterRender();
}

void SceniXwxGLSceneRendererCanvas::notifyPropertyChanged(nvutil::Property* property)
{
    SceniXwxGLCanvas::notifyPropertyChanged(property);
    if (notifySink != nullptr)
        notifySink->propertyChanged(property);
    if (m_manipulator != nullptr && m_refreshOnManipulatorUpdate && m_manipulator->updateFrame(0.0f))
        Refresh(true);
}
