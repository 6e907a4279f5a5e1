/*
 * Keeps four cameras and one view state, and turns viewport events into camera moves, picks, menu
 * rows and overlay text. A camera becomes active by being set on the view state; the label and
 * menu ticks are then derived by comparing that pointer with the four members. Zooming stores the
 * camera's distance to the sphere centre in the view state, and the following code reads it back
 * to find the point the camera looks at. A tracked agent node is remembered by slot and part, so
 * each decoded frame can look it up again before the camera moves. Methods lock the view state
 * again while already holding it, so they rely on locks that one thread can nest.
 */
#include "app/viewport/ViewportModel.h"

#include "app/viewport/CameraOperations.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/DebugLineList.h"
#include "app/capture/SceneNodeFlags.h"
#include "app/capture/qScopeData.h"

#include <algorithm>
#include <cmath>
#include <limits>

using nvmath::Sphere3f;
using nvmath::Vec3f;

namespace {

// Used both as the smallest usable determinant and as the distance below which two sphere centres
// count as the same point.
constexpr float Epsilon = std::numeric_limits<float>::epsilon();
// Covers bits 0 to 23, while OutlineMask is bit 30 alone. The two share no bit, so a traversal
// under one mask never selects by the other's bits.
constexpr unsigned RenderMask = 0xffffffu;
constexpr unsigned OutlineMask = 0x40000000u;

// Treats the matrix as column-major with the translation in m[12] to m[14] and ignores the
// projective terms. With an identity rotation and m[12] = 5, the point (1, 2, 3) becomes (6, 2,
// 3).
Vec3f transformCentre(const nvmath::Mat44f& matrix, const Vec3f& c)
{
    const float* m = matrix.m;
    return {m[0] * c.x + m[4] * c.y + m[8] * c.z + m[12], m[1] * c.x + m[5] * c.y + m[9] * c.z + m[13],
            m[2] * c.x + m[6] * c.y + m[10] * c.z + m[14]};
}

/// The sphere of the path's tail in world space, radius unscaled.
Sphere3f worldSphereOfTail(const nvsg::Path& path)
{
    const nvsg::NodeSharedPtr tail = path.getTail();
    if (!tail)
        return {};
    // The lock covers the node's bounds only; the world matrix comes from the path, so the same
    // node reached by another path gives another centre.
    nvutil::ReadLock<nvsg::Node> lock(*tail);
    const Sphere3f local = tail->getBoundingSphere();
    return {transformCentre(path.getModelToWorldMatrix(), local.center), local.radius};
}

} // namespace

ViewportModel::ViewportModel(nvsg::SceneSharedPtr scene, nvsg::TransformSharedPtr worldTransform,
                             DebugLineList* globalLines, const qScopeData* session)
    : m_scene(std::move(scene)), m_worldTransform(std::move(worldTransform)), m_globalLines(globalLines),
      m_session(session)
{
    overlayText.reserve(256);
    scriptOverlayText.reserve(256);
    defaultCamera = nvsg::PerspectiveCamera::create();
    scriptedCamera = nvsg::PerspectiveCamera::create();
    trackingCamera = nvsg::PerspectiveCamera::create();
    for (const auto& camera : {defaultCamera, scriptedCamera, trackingCamera})
        camera->setFieldOfView(0.7853982f);
    orthoCamera = nvsg::ParallelCamera::create();
    viewState = nvsg::ViewState::create();
    nvutil::WriteLock<nvsg::ViewState> lock(*viewState);
    // Reads the member, because the scene parameter has already been moved from in the initialiser
    // list.
    viewState->setScene(m_scene);
    viewState->setCamera(defaultCamera);
    // The mask every render leaves behind; picks before the first render see the same nodes.
    viewState->setTraversalMask(RenderMask);
}

void ViewportModel::repaint() const
{
    // Calling an empty std::function throws, so a model without a connected window has to be
    // tested for here.
    if (requestRepaint)
        requestRepaint();
}

// Transfers orientation, position and focus distance only; the field of view and any other
// projection setting of the target stay as they were. A null camera, or the same camera on both
// sides, leaves everything unchanged.
void ViewportModel::copyCameraPose(const nvsg::CameraSharedPtr& source, const nvsg::CameraSharedPtr& target)
{
    if (!source || !target || source == target)
        return;
    nvmath::Quatf orientation;
    Vec3f position;
    float focus = 0.0f;
    {
        // The values go through locals so that the read lock ends before the write lock starts,
        // and two cameras are never locked here at once.
        nvutil::ReadLock<nvsg::Camera> lock(*source);
        orientation = source->getOrientation();
        position = source->getPosition();
        focus = source->getFocusDistance();
    }
    nvutil::WriteLock<nvsg::Camera> lock(*target);
    target->setOrientation(orientation);
    target->setPosition(position);
    target->setFocusDistance(focus);
}

void ViewportModel::useDefaultCamera()
{
    nvutil::WriteLock<nvsg::ViewState> lock(*viewState);
    const nvsg::CameraSharedPtr current = viewState->getCamera();
    // Only a perspective camera hands its pose over, so leaving the tracking or scripted camera
    // keeps the view. Coming from the orthographic camera, the default camera returns to its own
    // last pose.
    if (nvutil::dynamic_pointer_cast<nvsg::PerspectiveCamera>(current))
        copyCameraPose(current, defaultCamera);
    viewState->setCamera(defaultCamera);
    // Has to follow setCamera, since the label is chosen from the camera that is active at that
    // moment.
    updateOverlayText();
}

void ViewportModel::useTrackingCamera()
{
    nvutil::WriteLock<nvsg::ViewState> lock(*viewState);
    // The pose is taken over from the default camera only. From any other camera, the tracking
    // camera resumes where it was, unless the zoom below finds a tracked node.
    if (viewState->getCamera() == nvsg::CameraSharedPtr(defaultCamera))
        copyCameraPose(defaultCamera, trackingCamera);
    viewState->setCamera(trackingCamera);
    updateOverlayText();
    Sphere3f sphere;
    if (trackedNode && getNodeWorldBoundingSphere(trackedNode, sphere))
        zoomCameraToSphere(sphere, trackingCamera);
}

// Switches without copying a pose, so the orthographic and scripted cameras keep their own.
void ViewportModel::selectCamera(const nvsg::CameraSharedPtr& camera)
{
    nvutil::WriteLock<nvsg::ViewState> lock(*viewState);
    viewState->setCamera(camera);
    updateOverlayText();
}

bool ViewportModel::getNodeWorldBoundingSphere(const nvsg::NodeSharedPtr& node, Sphere3f& sphere) const
{
    if (!node || !m_scene)
        return false;
    // The node itself holds no world position, so the scene is searched for paths to it. When it
    // is reachable by several paths, the first one found decides the position. On failure the
    // caller's sphere is left untouched.
    nvtraverser::SearchTraverser search;
    search.setObject(node);
    search.apply(m_scene);
    if (search.getPaths().empty())
        return false;
    nvutil::ReadLock<nvsg::Node> lock(*node);
    const Sphere3f local = node->getBoundingSphere();
    sphere = {transformCentre(search.getPaths().front()->getModelToWorldMatrix(), local.center), local.radius};
    return true;
}

void ViewportModel::zoomCameraToSphere(const Sphere3f& sphere, const nvsg::FrustumCameraSharedPtr& camera)
{
    if (!camera)
        return;
    Vec3f position;
    {
        nvutil::WriteLock<nvsg::FrustumCamera> lock(*camera);
        camera->zoom(sphere, -1.0f, true);
        // Read after the zoom and under the same lock, so the distance below belongs to the new
        // pose.
        position = camera->getPosition();
    }
    const float distance = nvmath::length(position - sphere.center);
    nvutil::WriteLock<nvsg::ViewState> lock(*viewState);
    // One target distance serves all cameras, so zooming any of them changes it, even one that is
    // not active. The lower bound keeps it usable when the camera ends up at the sphere's centre.
    viewState->setTargetDistance(std::max(distance, cameraops::minimumTargetDistance));
}

// A null node clears the target, yet still switches to the tracking camera and reports a null
// path. The slot search runs before the camera work and stops at the first match: the marker of
// slot 3 gives slot 3 and part -1, its part 5 gives slot 3 and part 5. A node that matches no
// agent leaves both at -1 and is followed directly.
void ViewportModel::setTrackingTarget(const nvsg::NodeSharedPtr& node)
{
    trackedNode = node;
    m_trackedSlot = -1;
    m_trackedPart = -1;
    for (std::uint32_t slot = 0; m_session != nullptr && node && slot < kAssetSlotCount && m_trackedSlot < 0; ++slot) {
        const AgentRecord* agent = m_session->agents[slot];
        if (agent == nullptr)
            continue;
        if (agent->getTrackingNode().get() == node.get())
            m_trackedSlot = int(slot);
        // Testing m_trackedSlot in the condition skips the parts when the marker already matched,
        // and ends the loop after the first matching part.
        for (std::uint32_t part = 0; m_trackedSlot < 0 && part < agent->partTransforms.size(); ++part)
            if (agent->partTransforms[part].get() == node.get()) {
                m_trackedSlot = int(slot);
                m_trackedPart = int(part);
            }
    }
    // Cleared before the camera switch, so the overlay text composed there no longer carries the
    // outline note. It also stops later frames from refitting the default camera and overwriting
    // the shared target distance.
    autoFitOutlined = false;
    useTrackingCamera();
    Sphere3f sphere;
    if (getNodeWorldBoundingSphere(node, sphere))
        zoomCameraToSphere(sphere, trackingCamera);
    repaint();
    if (trackingTargetChanged) {
        nvtraverser::SearchTraverser search;
        search.setObject(node);
        if (m_scene && node)
            search.apply(m_scene);
        // The raw pointer belongs to a path held by the local search, so the callback should use
        // it during the call and not store it.
        trackingTargetChanged(search.getPaths().empty() ? nullptr : search.getPaths().front().get());
    }
}

// Requires m_trackedSlot >= 0, because it is used as an index unchecked; both callers test it
// first. The result is null without a session or while the slot has no record.
nvsg::NodeSharedPtr ViewportModel::slotTarget() const
{
    const AgentRecord* agent = m_session != nullptr ? m_session->agents[m_trackedSlot] : nullptr;
    if (agent == nullptr)
        return nullptr;
    return m_trackedPart < 0 ? nvsg::NodeSharedPtr(agent->getTrackingNode())
                             : nvsg::NodeSharedPtr(agent->getPartTransform(std::uint32_t(m_trackedPart)));
}

nvsg::NodeSharedPtr ViewportModel::currentTrackingTarget() const
{
    return m_trackedSlot >= 0 ? slotTarget() : trackedNode;
}

void ViewportModel::focusOnNode(const nvsg::NodeSharedPtr& node)
{
    Sphere3f sphere;
    if (!getNodeWorldBoundingSphere(node, sphere))
        return;
    // The switch comes before the zoom because it may overwrite the default camera's pose with
    // that of the outgoing camera.
    useDefaultCamera();
    zoomCameraToSphere(sphere, defaultCamera);
    repaint();
}

// With zoom the camera is fitted to the node again. Without it the camera is only shifted, which
// keeps the viewing direction and distance the user has chosen. A node not found in the scene
// leaves the camera where it is.
void ViewportModel::updateTrackingCamera(bool zoom)
{
    Sphere3f sphere;
    if (!getNodeWorldBoundingSphere(trackedNode, sphere))
        return;
    if (zoom) {
        zoomCameraToSphere(sphere, trackingCamera);
        return;
    }
    nvutil::WriteLock<nvsg::PerspectiveCamera> cameraLock(*trackingCamera);
    nvutil::ReadLock<nvsg::ViewState> viewLock(*viewState);
    const float d = viewState->getTargetDistance();
    // The point looked at lies d along the viewing direction, and the camera moves by the gap
    // between it and the node. At (0, 0, 10) looking along (0, 0, -1) with d = 10 the point is the
    // origin; a node centred at (2, 0, 0) shifts the camera by (2, 0, 0).
    const Vec3f target = trackingCamera->getPosition() + trackingCamera->getDirection() * d;
    trackingCamera->move(sphere.center - target, false);
}

Sphere3f ViewportModel::unionBoundingSpheres(const Sphere3f& a, const Sphere3f& b)
{
    // Written as a negated comparison so that a NaN radius counts as invalid just like a negative
    // one. If both spheres are invalid, b is returned.
    if (!(a.radius >= 0.0f))
        return b;
    if (!(b.radius >= 0.0f))
        return a;
    const float d = nvmath::length(a.center - b.center);
    // One sphere already contains the other when its radius reaches across the centre distance
    // plus the other radius.
    if (a.radius >= b.radius + d)
        return a;
    if (b.radius >= a.radius + d)
        return b;
    // Guards the division by d below when the centres practically coincide and neither containment
    // test held.
    if (d < Epsilon)
        return {(a.center + b.center) * 0.5f, d * 0.5f + std::max(a.radius, b.radius)};
    // The new sphere touches the far side of both. With radius 1 at x = 0 and radius 2 at x = 5, d
    // is 5, the centre is 5 * 6 / 10 = 3 and the radius is (5 + 1 + 2) / 2 = 4, which spans -1 to
    // 7.
    const Vec3f centre = (a.center * (a.radius + d - b.radius) + b.center * (b.radius + d - a.radius)) / (2.0f * d);
    return {centre, (d + a.radius + b.radius) * 0.5f};
}

void ViewportModel::zoomToPaths(const std::vector<nvsg::PathSharedPtr>& paths,
                                const nvsg::FrustumCameraSharedPtr& camera)
{
    Sphere3f all;
    // Marks whether the union has begun, so the initial value of the sphere never enters it. If no
    // path has a positive radius, the camera is not touched.
    bool any = false;
    for (const nvsg::PathSharedPtr& path : paths) {
        const Sphere3f sphere = worldSphereOfTail(*path);
        if (!(sphere.radius > 0.0f))
            continue;
        all = any ? unionBoundingSpheres(all, sphere) : sphere;
        any = true;
    }
    if (any)
        zoomCameraToSphere(all, camera);
}

// Finds the outlined geometry by narrowing the view state's traversal mask for one search. The
// result is applied to the default camera whichever camera is active, so callers that want to see
// it switch first.
void ViewportModel::fitToOutlined()
{
    nvtraverser::SearchTraverser search;
    search.setBaseClassSearch(true);
    search.setClassName("class nvsg::GeoNode");
    {
        nvutil::WriteLock<nvsg::ViewState> lock(*viewState);
        viewState->setTraversalMask(OutlineMask);
    }
    search.apply(viewState);
    {
        nvutil::WriteLock<nvsg::ViewState> lock(*viewState);
        // The mask has to be restored before the next render or pick, which would otherwise reach
        // only outlined nodes. It is set to the render mask, not to a saved earlier value.
        viewState->setTraversalMask(RenderMask);
    }
    zoomToPaths(search.getPaths(), defaultCamera);
}

bool ViewportModel::invertMatrix(float m[16])
{
    // A separate array is needed because every cofactor reads elements of m that writing in place
    // would already have replaced.
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along m[0] to m[3], reusing cofactors computed above. For a diagonal of 2, 4, 5, 1,
    // inv[0] is 20 and det is 40, so the first element of the inverse is 0.5.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // The limit is absolute, so it depends on scale: a uniform scale of 0.004 has a determinant of
    // about 6.4e-8 and is treated as singular. The negated form rejects NaN as well.
    if (!(std::fabs(det) > Epsilon))
        return false;
    for (int i = 0; i < 16; ++i)
        m[i] = inv[i] / det;
    return true;
}

// Leaves the active camera as it is; the move shows only while the scripted camera is selected.
// With the inverse read this way, a pure rotation turns the point forwards, while a uniform scale
// of 2 halves it.
void ViewportModel::moveScriptableCamera(const Vec3f& point)
{
    nvmath::Mat44f matrix;
    if (m_worldTransform) {
        nvutil::ReadLock<nvsg::Transform> lock(*m_worldTransform);
        matrix = m_worldTransform->getTrafo().getMatrix();
    }
    float* m = matrix.m;
    invertMatrix(m); // a singular transform is used as it is
    // Rows are read as columns here: scripts rely on the rotation applying and the
    // translation dropping out, so it is kept as scripts know it.
    const Vec3f q{m[0] * point.x + m[1] * point.y + m[2] * point.z + m[3],
                  m[4] * point.x + m[5] * point.y + m[6] * point.z + m[7],
                  m[8] * point.x + m[9] * point.y + m[10] * point.z + m[11]};
    {
        nvutil::WriteLock<nvsg::PerspectiveCamera> cameraLock(*scriptedCamera);
        nvutil::ReadLock<nvsg::ViewState> viewLock(*viewState);
        const float d = viewState->getTargetDistance();
        // Shifts by the gap between the wanted point and the point now looked at, as
        // updateTrackingCamera does, so the viewing direction stays.
        scriptedCamera->move(q - (scriptedCamera->getPosition() + scriptedCamera->getDirection() * d), false);
    }
    repaint();
}

// Nothing recomposes the text by itself: it has to be called after a change to the active camera,
// autoFitOutlined or scriptOverlayText.
void ViewportModel::updateOverlayText()
{
    nvutil::WriteLock<nvsg::ViewState> lock(*viewState);
    const nvsg::CameraSharedPtr camera = viewState->getCamera();
    const char* label = "!unknown! ";
    if (camera == nvsg::CameraSharedPtr(defaultCamera))
        label = "PERSPECTIVE ";
    else if (camera == nvsg::CameraSharedPtr(trackingCamera))
        label = "TRACKING ";
    else if (camera == nvsg::CameraSharedPtr(orthoCamera))
        label = "ORTHO ";
    else if (camera == nvsg::CameraSharedPtr(scriptedCamera))
        label = "SCRIPTED ";
    std::string text = label;
    if (autoFitOutlined)
        text += "(OUTLINE FIT) ";
    // Appended last, so a cut removes script text and not the label. With the 9 characters of the
    // tracking label and 600 of script text, 502 script characters remain.
    text += scriptOverlayText;
    // A long script text is cut, not allowed to run past the composition buffer.
    if (text.size() > MaxOverlayText)
        text.resize(MaxOverlayText);
    overlayText = std::move(text);
}

std::optional<nvtraverser::Intersection> ViewportModel::pickAt(int x, int y, int width, int height) const
{
    nvsg::FrustumCameraSharedPtr camera;
    {
        nvutil::ReadLock<nvsg::ViewState> lock(*viewState);
        camera = nvutil::dynamic_pointer_cast<nvsg::FrustumCamera>(viewState->getCamera());
    }
    if (!camera)
        return std::nullopt;
    Vec3f origin;
    Vec3f direction;
    {
        nvutil::ReadLock<nvsg::FrustumCamera> lock(*camera);
        // Window rows count downwards and the pick ray's rows upwards. In a window 600 high, y = 0
        // becomes 599 and y = 599 becomes 0; without the - 1 the top row would fall outside.
        if (!camera->getPickRay(x, height - y - 1, width, height, origin, direction))
            return std::nullopt;
    }
    nvtraverser::RayIntersectTraverser picker;
    picker.setRay(origin, direction);
    picker.setViewportSize(width, height);
    // Traverses from the view state, so its current traversal mask decides which nodes can be hit.
    picker.apply(viewState);
    if (picker.getNumberOfIntersections() == 0)
        return std::nullopt;
    return picker.getNearest();
}

nvsg::NodeSharedPtr ViewportModel::globalDebugNode() const
{
    return m_globalLines ? nvsg::NodeSharedPtr(m_globalLines->getGeoNode()) : nvsg::NodeSharedPtr();
}

std::vector<ViewportMenuItem> ViewportModel::cameraMenuItems() const
{
    using Kind = ViewportMenuItem::Kind;
    using Icon = ViewportMenuItem::Icon;
    nvutil::ReadLock<nvsg::ViewState> lock(*viewState);
    const nvsg::CameraSharedPtr camera = viewState->getCamera();
    std::vector<ViewportMenuItem> items;
    items.push_back({Kind::Title, -1, "Cameras", false, Icon::None});
    items.push_back({Kind::Check, ViewportMenu_Default, "Default", camera == nvsg::CameraSharedPtr(defaultCamera),
                     Icon::Camera});
    // The row is present only while there is a node to follow, so row positions vary and commands
    // must be matched by id.
    if (trackedNode)
        items.push_back({Kind::Check, ViewportMenu_Tracking, "Tracking",
                         camera == nvsg::CameraSharedPtr(trackingCamera), Icon::Tracking});
    // A default-constructed item is a separator with id -1.
    items.push_back({});
    items.push_back({Kind::Check, ViewportMenu_Orthographic, "Orthographic",
                     camera == nvsg::CameraSharedPtr(orthoCamera), Icon::None});
    items.push_back({Kind::Check, ViewportMenu_Scripted, "Scripted", camera == nvsg::CameraSharedPtr(scriptedCamera),
                     Icon::None});
    items.push_back({});
    items.push_back({Kind::Title, -1, "Options", false, Icon::None});
    items.push_back({Kind::Check, ViewportMenu_AutoFit, "Auto-Fit to Outlined", autoFitOutlined, Icon::Fit});
    items.push_back({});
    bool debugVisible = false;
    if (const nvsg::NodeSharedPtr node = globalDebugNode()) {
        nvutil::ReadLock<nvsg::Node> nodeLock(*node);
        // Bit 0 of the node's mask stands for visibility here, and onMenuCommand tests the same
        // bit when it toggles.
        debugVisible = (node->getTraversalMask() & 1u) != 0;
    }
    items.push_back({Kind::Check, ViewportMenu_GlobalDebugDraw, "Display Global Debug Draw", debugVisible, Icon::None});
    const bool overlay = m_globalLines && m_globalLines->isOverlay();
    items.push_back({Kind::Check, ViewportMenu_GlobalDebugOverlay, "Global Debug Draw Overlay", overlay,
                     overlay ? Icon::OverlayOn : Icon::OverlayOff});
    return items;
}

// Known commands return true and repaint even when there are no global lines to act on; an unknown
// id returns before the repaint.
bool ViewportModel::onMenuCommand(int id)
{
    switch (id) {
    case ViewportMenu_Default: useDefaultCamera(); break;
    case ViewportMenu_Orthographic: selectCamera(orthoCamera); break;
    case ViewportMenu_Scripted: selectCamera(scriptedCamera); break;
    case ViewportMenu_Tracking: useTrackingCamera(); break;
    case ViewportMenu_AutoFit: toggleAutoFit(); break;
    case ViewportMenu_GlobalDebugDraw:
        if (const nvsg::NodeSharedPtr node = globalDebugNode()) {
            bool visible = false;
            {
                // The scope ends the read lock before setNodeVisible changes the node.
                nvutil::ReadLock<nvsg::Node> lock(*node);
                visible = (node->getTraversalMask() & 1u) != 0;
            }
            setNodeVisible(node, !visible);
        }
        break;
    case ViewportMenu_GlobalDebugOverlay:
        if (m_globalLines)
            m_globalLines->setOverlay(!m_globalLines->isOverlay());
        break;
    default: return false;
    }
    repaint();
    return true;
}

void ViewportModel::toggleAutoFit()
{
    autoFitOutlined = !autoFitOutlined;
    if (autoFitOutlined) {
        // Switching first matters: it can copy the outgoing camera's pose into the default camera,
        // which would undo a fit made earlier.
        useDefaultCamera();
        fitToOutlined();
    }
    // When auto-fit is turned off, this is the only step that removes the outline note from the
    // text.
    updateOverlayText();
}

ViewportClick ViewportModel::classifyRelease(bool rightButton, bool shift, bool dragActive)
{
    if (rightButton) {
        // Shift with the right button tracks even at the end of a drag, because it is tested
        // before dragActive. Shift has no effect on the left button.
        if (shift)
            return ViewportClick::Track;
        return dragActive ? ViewportClick::None : ViewportClick::CameraMenu;
    }
    return dragActive ? ViewportClick::None : ViewportClick::Select;
}

void ViewportModel::onFrameDecodedLate()
{
    if (autoFitOutlined)
        fitToOutlined();
    if (m_trackedSlot >= 0) {
        // While the slot is empty the camera holds still, on the node it followed last.
        if (nvsg::NodeSharedPtr node = slotTarget()) {
            // Stored before the update, because updateTrackingCamera reads trackedNode and the
            // slot may now hold another record's node.
            trackedNode = std::move(node);
            updateTrackingCamera(false);
        }
    } else if (trackedNode) {
        updateTrackingCamera(false);
    }
    repaint();
}

void ViewportModel::onSceneChanged()
{
    // Only the outline fit is renewed here; following the tracked node waits for the next decoded
    // frame.
    if (autoFitOutlined)
        fitToOutlined();
    repaint();
}

// Drops the tracked target together with its slot and part, so the next decoded frame cannot pick
// it up again. The auto-fit setting is kept, and no repaint is requested.
void ViewportModel::onBufferReset()
{
    trackedNode.reset();
    m_trackedSlot = -1;
    m_trackedPart = -1;
    {
        nvutil::WriteLock<nvsg::ViewState> lock(*viewState);
        // Set directly instead of through useDefaultCamera, so the default camera keeps its own
        // pose and takes none from the outgoing camera.
        viewState->setCamera(defaultCamera);
    }
    scriptOverlayText.clear();
    updateOverlayText();
}
