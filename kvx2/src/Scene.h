#pragma once

// A scene: a database holding a scene graph under "|SceneRoot" beside a logical tree under
// "|LogicalRoot", with four built-in cameras, two chase-camera constraints, a selection
// filter, a raise filter and scene observers.

#include "kvx2/src/Database.h"
#include "kvx2/src/SelectionFilter.h"

namespace kvx {

class CameraSettingsNode;
class SceneImpl;
class SelectionList;
class SelectionRequest;
class Viewport;
class SceneObserver;
class ScenePreObserver;

enum CameraMode : int { kCameraPerspective = 0, kCameraFront = 1, kCameraSide = 2, kCameraTop = 3 };

/// Where a built-in camera sits by default, before it is turned towards the up vector's world.
struct CameraPose
{
    Vector3 translation;
    Quat orientation;
    bool orthographic = false;
    float distance = 50.0f;
};

/// The default pose of a camera mode (4 stands for a camera that is none of the four) at the
/// unit scale, turned by the rotation that takes +Y to the up vector.
KVX2_API CameraPose defaultCameraPose(int mode, float scale, const Vector3& up);
/// The scale of the default poses: one over the length of the chosen distance unit in metres.
KVX2_API float defaultCameraScale();

/// What a ray pick reports beside its list: the ray, and the depth, world normal, world point
/// and shape of the reported hit.
class KVX2_API RaySelectionResult
{
public:
    static constexpr float kNoDepth = 3.4028235e38f;

    bool isValid() const { return shape != nullptr && depth != kNoDepth; }

    Vector3 origin;
    Vector3 direction;
    float depth = kNoDepth;
    Vector3 normal;
    Vector3 point;
    sgShapeNode* shape = nullptr;
};

class KVX2_API Scene : public Database
{
public:
    ~Scene() override;

    bool isScene() const override { return true; }
    /// The scene root.
    Node* getDefaultImportRoot() override;
    /// The database's startup nodes, then the camera and chase rigs that are missing.
    Status refreshStartupNodes() override;
    /// Scene-graph types go under scene-graph parents only; without a parent a type goes
    /// under the scene root or the logical root by its kind.
    Node* createNode(unsigned typeId, const wchar_t* name, Node* parent) override;
    using Database::createNode;
    Node* copyNode(Node* node, const String& name, Node* parent, bool deep, bool withDependencies) override;

    Node* getSceneRoot() const;
    Node* getLogicalRoot() const;
    /// The path of a scene-graph node relative to the scene root.
    void getSceneNodePath(const Node* node, String& path) const;

    /// The camera of a mode; null for any other value.
    Node* getCamera(int mode) const;
    /// Applies the default pose of the settings' camera mode to its active camera.
    void resetCamera(CameraSettingsNode* settings);
    /// Applies the default pose of the camera's own mode (4 when it is none of the four).
    void resetCamera(Node* camera);

    Node* getChaseCameraPointConstraint() const;
    Node* getChaseCameraOrientConstraint() const;
    Status setPointChaseCameraEnabled(bool enable, bool keep);
    Status setOrientChaseCameraEnabled(bool enable, bool keep);
    bool isPointChaseCameraEnabled() const;
    bool isOrientChaseCameraEnabled() const;

    SelectionFilter& getSelectionFilter();
    const SelectionFilter& getSelectionFilter() const;
    const SelectionFilter& getRaiseFilter() const;
    /// Takes the filter and raises or lowers every scene-graph node to match it.
    void setRaiseFilter(const SelectionFilter& filter);

    Status addSceneObserver(SceneObserver* observer);
    Status removeSceneObserver(SceneObserver* observer);
    Status addScenePreObserver(ScenePreObserver* observer);
    Status removeScenePreObserver(ScenePreObserver* observer);
    bool containsSceneObserver(const SceneObserver* observer) const;
    bool containsScenePreObserver(const ScenePreObserver* observer) const;

    /// Ray pick in world space: every hit shape's nodes, nearest first (only the nearest, or
    /// with cycling the one after the selected one, with firstHit), added to `out`. kSuccess
    /// when `out` is not empty afterwards.
    Status select(const Viewport* viewport, const Ray& ray, const SelectionFilter* filter, SelectionList& out, bool firstHit,
                  unsigned renderFlags, float tolerance, bool cycle, RaySelectionResult* result, const Nodes* excluded);
    /// Frustum pick: replaces the request's list with the shapes in its frustum, nearest first.
    Status select(SelectionRequest& request, bool precise);

    static unsigned getAffectsRenderFlag();
    static unsigned getTransformNodeFlag();
    static unsigned getSceneNodeFlag();
    static unsigned getShapeNodeFlag();

    SceneImpl* sceneImpl() const { return m_scene; }

protected:
    /// The compute service is always built; the change manager's records are scene records.
    Scene(const String& name, unsigned flags);

private:
    /// The default pose of the mode, written to the camera and the transform above it.
    void resetCameraPose(Node* camera, int mode);
    friend class SceneImpl;
    /// The parent a node of the type goes under, or false when the rule refuses it.
    bool resolveParent(unsigned typeId, Node*& parent) const;
    void buildRigs();

    SceneImpl* m_scene = nullptr;
};

/// A scratch scene, emptied before it goes.
class KVX2_API TempScene : public Scene
{
public:
    explicit TempScene(const String& name = String(), unsigned flags = kChangeTracking | kCompute) : Scene(name, flags) {}
    ~TempScene() override;
};

} // namespace kvx
