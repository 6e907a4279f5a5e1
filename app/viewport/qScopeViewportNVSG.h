#pragma once

// The docked 3D view of the session's scene: the GL canvas with the render pipeline, the
// four cameras and the manipulators, clicks turned into picks, tracking and the camera
// menu, and the overlay text. The camera logic lives in ViewportModel; this window wires it
// to the canvas, the observer hub and the GL initialisation.

#include "app/capture/qScopeNetBufferObserver.h"
#include "app/capture/qScopePlaybackObserver.h"
#include "app/capture/qScopeScenegraphObserver.h"
#include "app/viewport/CylindricalCameraManipulator.h"
#include "app/viewport/SceneRendererPipeline.h"
#include "app/viewport/SceniXwxGLSceneRendererCanvas.h"
#include "app/viewport/ScreenFont.h"
#include "app/viewport/TrackballCameraManipulator.h"
#include "app/viewport/ViewportModel.h"
#include "app/viewport/WalkCameraManipulator.h"
#include "platform/kvwidgets/Window.h"

#include <wx/timer.h>

#include <memory>

class qScopeData;
class wxImageList;

namespace kvui {
class Menu;
}

class qScopeViewportNVSG : public kvui::Panel,
                           public qScopePlaybackObserver,
                           public qScopeNetBufferObserver,
                           public qScopeScenegraphObserver,
                           public HIDNotifySink
{
public:
    /// Shows session's scene (the running program's session when null).
    explicit qScopeViewportNVSG(wxWindow* parent, qScopeData* session = nullptr);
    ~qScopeViewportNVSG() override;

    void useDefaultCamera() { model->useDefaultCamera(); }
    void useTrackingCamera() { model->useTrackingCamera(); }
    void setTrackingTarget(const nvsg::NodeSharedPtr& node) { model->setTrackingTarget(node); }
    void focusOnNode(const nvsg::NodeSharedPtr& node) { model->focusOnNode(node); }
    void zoomCameraToSphere(const nvmath::Sphere3f& sphere, const nvsg::FrustumCameraSharedPtr& camera)
    {
        model->zoomCameraToSphere(sphere, camera);
    }
    void fitToOutlined() { model->fitToOutlined(); }
    void toggleAutoFit() { model->toggleAutoFit(); }
    void updateOverlayText() { model->updateOverlayText(); }
    void moveScriptableCamera(const nvmath::Vec3f& point) { model->moveScriptableCamera(point); }
    /// Asks the canvas to repaint.
    void requestRepaint();
    /// The viewport panel made last that still exists (the one the console draws for).
    static qScopeViewportNVSG* last();

    void onFrameBegin(std::uint32_t) override {}
    void onFrameDecoded(std::uint32_t) override {}
    void onFrameDecodedLate(std::uint32_t frame) override;
    void onBufferReset(qScopeNetBuffer* buffer) override;
    void onBufferLoaded(qScopeNetBuffer*) override {}
    void onBufferChanged(qScopeNetBuffer*) override {}
    void onSelection(const nvsg::Path*, bool, bool, bool) override {}
    void onTrackingTarget(const nvsg::Path*) override {}
    void onSceneChanged(nvsg::Node* changed) override;

    void propertyChanged(nvutil::Property* property) override;
    void afterRender() override;

    /// Cameras, tracking, auto-fit and overlay texts (read and written by the frame, the
    /// agent panels and the console).
    std::unique_ptr<ViewportModel> model;
    SceniXwxGLSceneRendererCanvas* canvas = nullptr;
    /// Where "ScreenFont.png" is read at GL initialisation (the program's resources folder).
    wxString resourcesDir;
    /// The application's icon list, where the camera menu's pictures come from (not owned;
    /// without it the menu has none).
    wxImageList* icons = nullptr;

    /// Adds the camera menu's items, ticks and pictures as the menu shows them.
    void fillCameraMenu(kvui::Menu& menu);
    /// The place of a camera menu picture in the application's icon list; -1 for none.
    static int iconIndex(ViewportMenuItem::Icon icon);

    bool isGLInitialised() const { return m_glInitialised; }
    const ScreenFont* getScreenFont() const { return m_screenFont.get(); }
    CylindricalCameraManipulatorHIDSync* getCylindricalManipulator() const { return m_cylindrical.get(); }

private:
    void onInitTimer(wxTimerEvent& event);
    void onShow(wxShowEvent& event);
    void onMenu(wxCommandEvent& event);
    void initGL();
    void createManipulators();
    void loadScreenFont();
    void showCameraMenu(int x, int y);
    bool dragActive() const;

    int m_initTimerId;
    wxTimer m_initTimer;
    bool m_initTimerFired = false;
    bool m_glInitialised = false;
    nvui::SceneRendererSharedPtr m_sceneRenderer;
    SceneRendererPipelineSharedPtr m_pipeline;
    std::unique_ptr<TrackballCameraManipulatorHIDSync> m_trackball;
    std::unique_ptr<WalkCameraManipulatorHIDSync> m_walk;
    std::unique_ptr<CylindricalCameraManipulatorHIDSync> m_cylindrical;
    std::unique_ptr<ScreenFont> m_screenFont;
    nvutil::Property* m_mousePosition = nullptr;
    nvutil::Property* m_mouseLeft = nullptr;
    nvutil::Property* m_mouseMiddle = nullptr;
    nvutil::Property* m_mouseRight = nullptr;
    nvutil::Property* m_keyShift = nullptr;
    nvutil::Property* m_keyControl = nullptr;
    nvutil::Property* m_keyAlt = nullptr;
};
