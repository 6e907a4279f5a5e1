#pragma once

// What the viewport panel decides without a window: its four cameras and the view state,
// camera switching, zooming to nodes and to the outlined nodes, following a tracked node,
// the scripted camera, picking, the camera menu's items and commands, which mouse releases
// are clicks, and the overlay text. The panel forwards its events here and draws the result.

#include "platform/scenix/Traversers.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class DebugLineList;
class qScopeData;

/// Ids of the viewport's camera menu commands.
enum ViewportMenuId : int
{
    ViewportMenu_Default = 5999,
    ViewportMenu_Orthographic = 6000,
    ViewportMenu_Scripted = 6001,
    ViewportMenu_Tracking = 6002,
    ViewportMenu_AutoFit = 6003,
    ViewportMenu_GlobalDebugDraw = 6004,
    ViewportMenu_GlobalDebugOverlay = 6005
};

/// One row of the camera menu.
struct ViewportMenuItem
{
    enum class Kind
    {
        Title,
        Check,
        Separator
    };
    enum class Icon
    {
        None,
        Camera,
        Tracking,
        Fit,
        OverlayOn,
        OverlayOff
    };
    Kind kind = Kind::Separator;
    int id = -1;
    std::string label;
    bool checked = false;
    Icon icon = Icon::None;
};

/// What a mouse-button release on the canvas does.
enum class ViewportClick
{
    None,
    Track,
    CameraMenu,
    Select
};

class ViewportModel
{
public:
    /// The longest overlay text; longer compositions are cut here.
    static constexpr std::size_t MaxOverlayText = 511;

    /// scene and worldTransform are the session's; globalLines may be null (no menu state);
    /// without the session an agent's node is tracked as any other node.
    ViewportModel(nvsg::SceneSharedPtr scene, nvsg::TransformSharedPtr worldTransform, DebugLineList* globalLines,
                  const qScopeData* session = nullptr);
    ViewportModel(const ViewportModel&) = delete;
    ViewportModel& operator=(const ViewportModel&) = delete;

    /// Called after a change the window must show.
    std::function<void()> requestRepaint;
    /// Called with the path of a new tracking target (null when the node is not in the scene).
    std::function<void(const nvsg::Path*)> trackingTargetChanged;

    void useDefaultCamera();
    void useTrackingCamera();
    /// Tracks node. An agent's tracking marker or one of its body parts is remembered by the
    /// agent's slot: the session hands a slot other records of the same asset over time, so
    /// after every decoded frame the camera follows the same node of the slot's record.
    void setTrackingTarget(const nvsg::NodeSharedPtr& node);
    /// The node the tracking camera follows in the decoded frame: for an agent's target, that
    /// node of the slot's current record (none while the slot is empty); else the node set.
    nvsg::NodeSharedPtr currentTrackingTarget() const;
    /// The agent slot of the target, -1 when it is no agent's.
    int trackedSlot() const { return m_trackedSlot; }
    void focusOnNode(const nvsg::NodeSharedPtr& node);
    void zoomCameraToSphere(const nvmath::Sphere3f& sphere, const nvsg::FrustumCameraSharedPtr& camera);
    void fitToOutlined();
    /// Flips auto-fit; turned on, it switches to the default camera and fits it to the
    /// outlined nodes. The overlay text follows either way (no repaint is asked for).
    void toggleAutoFit();
    void updateTrackingCamera(bool zoom);
    /// Moves the scripted camera so that its target point lands on point, taken through
    /// the world transform as the console's scripts expect.
    void moveScriptableCamera(const nvmath::Vec3f& point);
    void updateOverlayText();

    /// The node's sphere in world space (radius unscaled); false when it is not in the scene.
    bool getNodeWorldBoundingSphere(const nvsg::NodeSharedPtr& node, nvmath::Sphere3f& sphere) const;
    /// Zooms camera to the union of the positive spheres of the paths' tails.
    void zoomToPaths(const std::vector<nvsg::PathSharedPtr>& paths, const nvsg::FrustumCameraSharedPtr& camera);
    /// The nearest hit under pixel (x, y) of a width x height window (y down).
    std::optional<nvtraverser::Intersection> pickAt(int x, int y, int width, int height) const;

    std::vector<ViewportMenuItem> cameraMenuItems() const;
    /// Runs a camera menu command, then asks for a repaint; false for an unknown id.
    bool onMenuCommand(int id);

    /// A release of the right (or left) button is a click only while no camera drag runs.
    static ViewportClick classifyRelease(bool rightButton, bool shift, bool dragActive);

    void onFrameDecodedLate();
    void onSceneChanged();
    void onBufferReset();

    static nvmath::Sphere3f unionBoundingSpheres(const nvmath::Sphere3f& a, const nvmath::Sphere3f& b);
    /// The inverse by cofactors in place; false (m unchanged) when |det| <= float epsilon.
    static bool invertMatrix(float m[16]);
    static void copyCameraPose(const nvsg::CameraSharedPtr& source, const nvsg::CameraSharedPtr& target);

    nvsg::ViewStateSharedPtr viewState;
    nvsg::PerspectiveCameraSharedPtr defaultCamera;
    nvsg::PerspectiveCameraSharedPtr scriptedCamera;
    nvsg::PerspectiveCameraSharedPtr trackingCamera;
    nvsg::ParallelCameraSharedPtr orthoCamera;
    /// Counted, so a node the session drops while it is tracked stays valid (and simply is
    /// no longer found in the scene).
    nvsg::NodeSharedPtr trackedNode;
    std::string overlayText;
    std::string scriptOverlayText;
    bool autoFitOutlined = false;

private:
    void repaint() const;
    void selectCamera(const nvsg::CameraSharedPtr& camera);
    nvsg::NodeSharedPtr globalDebugNode() const;

    nvsg::NodeSharedPtr slotTarget() const;

    nvsg::SceneSharedPtr m_scene;
    nvsg::TransformSharedPtr m_worldTransform;
    DebugLineList* m_globalLines;
    const qScopeData* m_session;
    int m_trackedSlot = -1;
    /// The body part of the slot's agent that is tracked; -1 for its tracking marker.
    int m_trackedPart = -1;
};
