#pragma once

#include "platform/scenix/Camera.h"
#include "platform/scenix/Scene.h"

namespace nvsg {

/// What a view shows: a scene seen through a camera, the traversal mask that selects its
/// nodes and the distance to the point the camera turns about.
class SCENIX_API ViewState : public nvutil::RCObject, public nvutil::SWMRSync
{
public:
    static nvutil::SmartPtr<ViewState> create();

    const SceneSharedPtr& getScene() const { return m_scene; }
    void setScene(const SceneSharedPtr& scene) { m_scene = scene; }
    const CameraSharedPtr& getCamera() const { return m_camera; }
    void setCamera(const CameraSharedPtr& camera) { m_camera = camera; }
    /// Nodes whose mask shares no bit with this one are not visited.
    unsigned getTraversalMask() const { return m_traversalMask; }
    void setTraversalMask(unsigned mask) { m_traversalMask = mask; }
    float getTargetDistance() const { return m_targetDistance; }
    void setTargetDistance(float d) { m_targetDistance = d; }

private:
    ViewState() = default;

    SceneSharedPtr m_scene;
    CameraSharedPtr m_camera;
    unsigned m_traversalMask = 0xFFFFFFFFu;
    float m_targetDistance = 1.0f;
};

using ViewStateSharedPtr = nvutil::SmartPtr<ViewState>;

} // namespace nvsg
