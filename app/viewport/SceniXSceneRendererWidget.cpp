/*
 * Holds a view state, a scene renderer and a camera manipulator together. A setter ignores the
 * value it already has; otherwise it stores the new one and then calls a hook that derived classes
 * can override. The manipulator learns of a new view state through that hook, so an override has
 * to call the base version.
 */
#include "app/viewport/SceniXSceneRendererWidget.h"

SceniXSceneRendererWidget::~SceniXSceneRendererWidget()
{
    // The manipulator is not owned and can outlive the widget, so its references are taken back
    // first.
    if (m_manipulator != nullptr) {
        m_manipulator->setViewState(nullptr);
        m_manipulator->setRenderTarget(nullptr);
    }
    if (m_sceneRenderer)
        m_sceneRenderer->setRenderTarget(nullptr);
    m_viewState.reset();
    m_sceneRenderer.reset();
}

void SceniXSceneRendererWidget::setViewState(const nvsg::ViewStateSharedPtr& viewState)
{
    if (viewState == m_viewState)
        return;
    m_viewState = viewState;
    afterViewStateChange(viewState);
    requestRepaint();
}

void SceniXSceneRendererWidget::setSceneRenderer(const nvui::SceneRendererSharedPtr& renderer)
{
    if (renderer == m_sceneRenderer)
        return;
    m_sceneRenderer = renderer;
    afterSceneRendererChange(renderer);
    requestRepaint();
}

void SceniXSceneRendererWidget::setManipulator(Manipulator* manipulator)
{
    if (manipulator == m_manipulator)
        return;
    m_manipulator = manipulator;
    if (manipulator != nullptr) {
        manipulator->setViewState(m_viewState);
        manipulator->reset();
    }
    afterManipulatorChange(manipulator);
}

void SceniXSceneRendererWidget::afterViewStateChange(const nvsg::ViewStateSharedPtr& viewState)
{
    if (m_manipulator != nullptr)
        m_manipulator->setViewState(viewState);
}
