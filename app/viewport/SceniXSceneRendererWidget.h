#pragma once

// A widget that renders a view state with a scene renderer and lets a camera manipulator
// move the view state's camera.

#include "app/viewport/Manipulator.h"
#include "platform/scenix/SceneRenderer.h"

class SceniXSceneRendererWidget
{
public:
    virtual ~SceniXSceneRendererWidget();

    /// Stores the view state when it differs, passes it on and asks for a repaint.
    void setViewState(const nvsg::ViewStateSharedPtr& viewState);
    const nvsg::ViewStateSharedPtr& getViewState() const { return m_viewState; }
    /// Stores the renderer when it differs and asks for a repaint.
    void setSceneRenderer(const nvui::SceneRendererSharedPtr& renderer);
    const nvui::SceneRendererSharedPtr& getSceneRenderer() const { return m_sceneRenderer; }
    /// Stores the manipulator (not owned) when it differs; a new one gets the view state and
    /// is reset.
    void setManipulator(Manipulator* manipulator);
    Manipulator* getManipulator() const { return m_manipulator; }

    /// Asks the window to repaint.
    virtual void requestRepaint() = 0;

protected:
    virtual void afterViewStateChange(const nvsg::ViewStateSharedPtr& viewState);
    virtual void afterSceneRendererChange(const nvui::SceneRendererSharedPtr&) {}
    virtual void afterManipulatorChange(Manipulator*) {}

    nvui::SceneRendererSharedPtr m_sceneRenderer;
    nvsg::ViewStateSharedPtr m_viewState;
    Manipulator* m_manipulator = nullptr;
    /// Whether input notifications update the manipulator (always, in this program).
    bool m_refreshOnManipulatorUpdate = true;
};
