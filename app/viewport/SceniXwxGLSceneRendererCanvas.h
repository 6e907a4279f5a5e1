#pragma once

// The viewport's canvas: the input canvas that also renders a view state. Each paint
// clears to the scene's background, runs the application traverser and renders; input
// notifications go on to the owner's sink and the camera manipulator, and the window
// repaints when the manipulator moved the camera.

#include "app/viewport/SceniXSceneRendererWidget.h"
#include "app/viewport/SceniXwxGLCanvas.h"
#include "platform/scenix/Traversers.h"

/// Receives the canvas's input notifications and draws over each rendered frame.
class HIDNotifySink
{
public:
    virtual ~HIDNotifySink() = default;
    /// An input property (possibly null) changed.
    virtual void propertyChanged(nvutil::Property* property) = 0;
    /// Called after each render with the GL context current.
    virtual void afterRender() = 0;
};

class SceniXwxGLSceneRendererCanvas : public SceniXwxGLCanvas, public SceniXSceneRendererWidget
{
public:
    SceniXwxGLSceneRendererCanvas(wxWindow* parent, const wxPoint& position = wxDefaultPosition,
                                  const wxSize& size = wxDefaultSize,
                                  const wxString& name = "SceniXwxGLSceneRendererCanvas");
    ~SceniXwxGLSceneRendererCanvas() override;

    void requestRepaint() override;

    /// Set by the owner; not owned.
    HIDNotifySink* notifySink = nullptr;

protected:
    void onGLInitialized() override;
    void onGLPaint() override;
    void notifyPropertyChanged(nvutil::Property* property) override;

private:
    std::unique_ptr<nvtraverser::AppTraverser> m_traverser;
};
