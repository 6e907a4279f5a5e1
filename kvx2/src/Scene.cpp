/*
 * Builds and maintains a scene, a database with two trees: a scene graph under "SceneRoot" and
 * logical nodes under "LogicalRoot". New and copied nodes go under a parent that fits their type,
 * and refreshStartupNodes() creates the roots first and then whatever is missing of the camera
 * rigs and chase constraints. Chase following is switched by connecting the constraints to the
 * logical "Cameras" transform or cutting them off, and can shift the cameras to hold their place.
 * SceneImpl carries the state that is not nodes: it watches pending changes to raise or lower
 * scene-graph nodes as visibility and the raise filter ask, and display settings to recompute
 * shape bounds.
 */
#include "kvx2/src/Scene.h"
#include "kvx2/src/ScenePicking.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/DataBaseImpl.h"
#include "kvx2/src/HostApplication.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/NodeTemplate.h"
#include "kvx2/src/Observers.h"
#include "kvx2/src/SceneGraphLinks.h"
#include "kvx2/src/nodes/NodeHelpers.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"

#include <cmath>

namespace kvx {

using namespace sceneGraphLinks;

namespace {

// Node types the scene builds and looks for.
constexpr unsigned kNodeType = 2000;
constexpr unsigned kSgNodeType = 2001;
constexpr unsigned kTransformType = 2002;
constexpr unsigned kSgTransformType = 2003;
constexpr unsigned kSgShapeType = 2005;
constexpr unsigned kCameraType = 2009;
constexpr unsigned kShapeType = 2010;
constexpr unsigned kCameraSettingsType = 2015;
constexpr unsigned kPointConstraintType = 2022;
constexpr unsigned kOrientConstraintType = 2023;
constexpr unsigned kQuatToEulerType = 2024;

constexpr float kPi = 3.14159265358979f;

// Both paths have to match the names used in buildRigs(). If they drift apart, the constraints are
// not found and buildRigs() makes another set each time it runs.
const wchar_t* const kPointConstraintPath = L"|LogicalRoot|Cameras|PointChaseCameraConstraint";
const wchar_t* const kOrientConstraintPath = L"|LogicalRoot|Cameras|OrientChaseCameraConstraint";

// The name is used for building and the path for finding, so the two must agree: "TopCamera" is
// built as "TopCameraTransform" with "TopCamera" below it, just as its path says.
struct CameraRig
{
    int mode;
    const wchar_t* name;
    const wchar_t* path;
};

// The order the startup step builds them in.
constexpr CameraRig kCameraRigs[] = {
    {kCameraFront, L"FrontCamera", L"|LogicalRoot|Cameras|FrontCameraTransform|FrontCamera"},
    {kCameraSide, L"SideCamera", L"|LogicalRoot|Cameras|SideCameraTransform|SideCamera"},
    {kCameraTop, L"TopCamera", L"|LogicalRoot|Cameras|TopCameraTransform|TopCamera"},
    {kCameraPerspective, L"PerspectiveCamera", L"|LogicalRoot|Cameras|PerspectiveCameraTransform|PerspectiveCamera"},
};

bool isVisible(const Node* node)
{
    // A null node, or one without a "Visible" attribute, counts as visible, so only an explicit
    // false hides anything.
    const ConstAttribute visible = node != nullptr ? node->findAttribute(L"Visible") : ConstAttribute();
    return !visible.isValid() || visible.asBool();
}

bool areParentsVisible(const Node* node)
{
    // Looks at the ancestors only, not at the node itself, and passes over those that are not
    // scene-graph nodes.
    for (const Node* up = node != nullptr ? node->getParent() : nullptr; up != nullptr; up = up->getParent())
        if (up->isDerivedFrom(kSgNodeType) && !isVisible(up))
            return false;
    return true;
}

/// The data node that feeds a shape instance; null when none or of another kind.
Node* shapeDataNode(Node* shape)
{
    Attribute input = attributeOf(shape, L"DataNode").getInput();
    Node* data = input.isValid() ? input.getNode() : nullptr;
    return data != nullptr && data->isDerivedFrom(kShapeType) ? data : nullptr;
}

/// Euler angles applied X first, then Y, then Z (rotation order 0).
Vector3 toEulerXYZ(const Quat& q)
{
    // Rounding can push the sine slightly past 1, for which asin() gives NaN, hence the clamp. For
    // a quarter turn about Y, w and y are both 0.7071, the sine is 1 and the angle is pi/2.
    const float sinY = std::fmax(-1.0f, std::fmin(1.0f, 2.0f * (q.w * q.y - q.z * q.x)));
    return {std::atan2(2.0f * (q.w * q.x + q.y * q.z), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)), std::asin(sinY),
            std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z))};
}

void setFloat(Node* node, const wchar_t* name, float value)
{
    // A node that lacks the attribute is left alone, so one pose can be applied to nodes that have
    // only some of the channels.
    Attribute attribute = attributeOf(node, name);
    if (attribute.isValid())
        attribute.setFloat(value);
}

// Writes the lens values to the camera and the placement to its transform. With a null transform
// only the camera is reset, and without global settings the near and far planes keep their values
// and Y is taken as up.
void applyPose(Node* camera, Node* transform, int mode)
{
    const float s = defaultCameraScale();
    auto* settings = static_cast<GlobalRoamingSettingsNode*>(Application::getGlobalRoamingSettingsNode());
    const Vector3 up = settings != nullptr ? settings->getUpVector() : Vector3::kOneY;
    const CameraPose pose = defaultCameraPose(mode, s, up);
    setFloat(camera, L"Distance", pose.distance);
    if (Attribute ortho = attributeOf(camera, L"IsOrthographic"); ortho.isValid())
        ortho.setBool(pose.orthographic);
    // Lengths grow with the scale, while the field of view is an angle, 45 degrees, and does not.
    setFloat(camera, L"OrthographicSize", 0.1f * s);
    setFloat(camera, L"FOV", kPi / 4.0f);
    if (settings != nullptr) {
        setFloat(camera, L"NearPlane", settings->getCameraNearClipPlane());
        setFloat(camera, L"FarPlane", settings->getCameraFarClipPlane());
    }
    if (transform == nullptr)
        return;
    // The transform stores three separate angles and not a quaternion, so the orientation is
    // converted first.
    const Vector3 angles = toEulerXYZ(pose.orientation);
    setFloat(transform, L"RotationX", angles.x);
    setFloat(transform, L"RotationY", angles.y);
    setFloat(transform, L"RotationZ", angles.z);
    if (Attribute translation = attributeOf(transform, L"Translation"); translation.isValid())
        translation.setVector3(pose.translation);
}

/// The logical "Cameras" transform that the chase constraints drive.
Node* logicalCameras(const Scene& scene)
{
    Node* root = scene.getLogicalRoot();
    Node* cameras = root != nullptr ? root->findChild(L"Cameras", true) : nullptr;
    return cameras != nullptr && cameras->is(kTransformType) ? cameras : nullptr;
}

/// The first quaternion converter the orient constraint's rotation drives.
Node* orientConverter(Node* constraint)
{
    ReverseOutputIterator outputs(attributeOf(constraint, L"Rotation"));
    Node* first = nullptr;
    while (outputs.next()) // outputs come last first, so the last one met is the first
        if (Node* node = outputs.getAttribute().getNode(); node != nullptr && node->is(kQuatToEulerType))
            first = node;
    return first;
}

/// After "Cameras" moved from its old local matrix to the one the scene now computes, moves
/// every camera under it back by the difference, so that the cameras keep their world pose.
void keepCameraPoses(Scene& scene, Node* cameras, const Matrix& before)
{
    // The matrix depends on connections that have just been changed, so the scene is brought up to
    // date before the new value is read.
    scene.update(false);
    auto* logical = static_cast<TransformBaseNode*>(cameras);
    Matrix inverseAfter = logical->getLocalMatrix();
    // A matrix that cannot be inverted, for example one with a zero scale, gives no offset, and
    // the cameras stay as they are.
    if (!inverseAfter.invert())
        return;
    // A child's world matrix is its local matrix times the parent's, so local times before times
    // inverse after leaves it unchanged. If "Cameras" goes from x = 5 to x = 8, the offset is -3:
    // a camera at x = 10 moves to 7, and 7 + 8 is the old 15.
    const Matrix offset = before * inverseAfter;
    Nodes instances;
    logical->getInstances(instances);
    for (Node* instance : instances) {
        // The logical transform has no scene-graph children itself, so the cameras are reached
        // through its instances: each child there leads back to the data transform whose matrix is
        // changed.
        if (nodes::nodeAs<sgTransformNode>(instance) == nullptr)
            continue;
        for (Node* child = instance->getFirstChild(); child != nullptr; child = child->getNextSibling()) {
            auto* childTransform = nodes::nodeAs<sgTransformNode>(child);
            TransformNode* data = childTransform != nullptr ? childTransform->getTransformNode() : nullptr;
            if (data != nullptr)
                data->setLocalMatrix(data->getLocalMatrix() * offset);
        }
    }
}

} // namespace

// ---- default camera poses

float defaultCameraScale()
{
    // Gives the number of scene units in a metre, so that poses written in metres suit the scene.
    // In centimetres a unit is 0.01 m and the result is 100; a custom unit of 0.5 m gives 2. A
    // size of zero or missing settings give 1, which avoids a division by zero.
    auto* settings = static_cast<GlobalRoamingSettingsNode*>(Application::getGlobalRoamingSettingsNode());
    if (settings == nullptr)
        return 1.0f;
    const int unit = settings->getDistanceUnits();
    if (unit == GlobalRoamingSettingsNode::kCustomDistanceUnit) {
        const float metres = settings->getCustomDistanceUnitToMeters();
        return metres != 0.0f ? 1.0f / metres : 1.0f;
    }
    const float metres = Distance(1.0f, Distance::Unit(unit)).as(Distance::kMetres);
    return metres != 0.0f ? 1.0f / metres : 1.0f;
}

// Works out the pose for a scene with Y up and turns the whole of it to the real up direction at
// the end. A mode without a case keeps the initial pose with a distance of 50 units times the
// scale.
CameraPose defaultCameraPose(int mode, float s, const Vector3& up)
{
    CameraPose pose;
    pose.distance = 50.0f * s;
    switch (mode) {
    case kCameraPerspective:
    // resetCamera() passes 4 for a camera that is none of the four built-in ones, which thereby
    // gets the perspective pose.
    case 4:
        pose.translation = {12.0f * s, 9.0f * s, 12.0f * s};
        pose.orientation = Quat::fromEulerXYZ(-kPi / 8.0f, kPi / 4.0f, 0.0f);
        // The length of the offset from the origin: with s = 1 it is the root of 144 + 81 + 144,
        // about 19.2.
        pose.distance = pose.translation.magnitude();
        break;
    case kCameraFront:
        pose.translation = {0.0f, 0.0f, 150.0f * s};
        pose.orthographic = true;
        break;
    case kCameraSide:
        pose.translation = {150.0f * s, 0.0f, 0.0f};
        // For a camera that looks along -Z, a quarter turn about Y makes it look along -X, from
        // its place on +X back to the origin. The top view does the same with a turn about X.
        pose.orientation = Quat::fromAxisAngle(Vector3::kOneY, kPi / 2.0f);
        pose.orthographic = true;
        break;
    case kCameraTop:
        pose.translation = {0.0f, 150.0f * s, 0.0f};
        pose.orientation = Quat::fromAxisAngle(Vector3::kOneX, -kPi / 2.0f);
        pose.orthographic = true;
        break;
    default:
        break;
    }
    Vector3 unitUp = up;
    // An up vector of no length cannot be normalised; Y then stands in and the turn below changes
    // nothing.
    if (!unitUp.normalise())
        unitUp = Vector3::kOneY;
    const Quat toUp = Quat::fromTo(Vector3::kOneY, unitUp);
    // Position and orientation get the same turn, so the camera keeps its view of the origin. With
    // Z up, the top camera goes from (0, 150, 0) to (0, 0, 150) and the front one from (0, 0, 150)
    // to (0, -150, 0).
    pose.translation = toUp.rotateVector(pose.translation);
    pose.orientation = toUp * pose.orientation;
    return pose;
}

// ---- the scene's private part

class SceneImpl : public ScenePreObserver
{
public:
    // Runs before Scene has stored the pointer to this object, so nothing called from here may
    // reach back through m_scene.
    explicit SceneImpl(Scene& owner) : scene(owner), settingsWatch(*this)
    {
        selectionFilter.addNodeType(kShapeType);
        scene.addScenePreObserver(this);
        roaming = Application::getRoamingUserSettings();
        if (roaming != nullptr)
            roaming->addSettingsObserver(&settingsWatch);
    }
    ~SceneImpl() override
    {
        // Needs the scene's change manager, so this object has to go while the Database part of
        // the scene still exists.
        scene.removeScenePreObserver(this);
        // The host may have gone, and its settings with it.
        if (roaming != nullptr && roaming == Application::getRoamingUserSettings())
            roaming->removeSettingsObserver(&settingsWatch);
    }

    /// Shape sizes follow the display settings, which no shape reads through a connection.
    struct SettingsWatch : SettingsObserver
    {
        explicit SettingsWatch(SceneImpl& owner) : impl(owner) {}
        void onSettingsChanged(Settings*, const SettingsChangeSet& changes, bool) override
        {
            const Node* global = Application::getGlobalRoamingSettingsNode();
            if (global == nullptr)
                return;
            // One changed value is enough, since refreshBounds() recomputes the bounds of every
            // shape; the return keeps a report with several of them from doing the work twice.
            for (std::size_t id : {GlobalRoamingSettingsNode::kJointDisplayScale, GlobalRoamingSettingsNode::kDistanceUnits,
                                   GlobalRoamingSettingsNode::kManipSize, GlobalRoamingSettingsNode::kManipHandleSize})
                if (changes.hasChanged(global->getAttribute(id))) {
                    impl.refreshBounds();
                    return;
                }
        }
        void onSettingsCleared(Settings*) override {}
        SceneImpl& impl;
    };

    // Recomputes the bounds of each shape instance and writes them straight to its attributes. An
    // instance without a data node or a parent transform is skipped, because the box is calculated
    // from both.
    void refreshBounds()
    {
        Node* root = scene.getSceneRoot();
        if (root == nullptr)
            return;
        ChangeBlock block(&scene, __FILE__, __LINE__, L"change joint size");
        NodeIterator walk(root, kSgShapeType);
        while (walk.next()) {
            auto* shape = nodes::nodeAs<sgShapeNode>(walk.node());
            ShapeNode* data = shape != nullptr ? shape->getDataNode() : nullptr;
            sgTransformNode* parent = shape != nullptr ? shape->getParentSgTransform() : nullptr;
            if (data == nullptr || parent == nullptr)
                continue;
            BoundingBox box;
            data->calculateLocalBoundingBox(parent, shape, box);
            shape->getAttribute(sgNode::kMinBound).setVector3(box.min);
            shape->getAttribute(sgNode::kMaxBound).setVector3(box.max);
        }
    }

    // Runs while the changes are still pending, so the raising done here goes into the same
    // commit. New scene-graph nodes are settled first, then those whose "Visible" attribute
    // changed.
    void onScenePreChange(Scene*, const SceneChangeSet& changes, bool) override
    {
        for (std::size_t i = 0; i < changes.CreatedNodeCount(); ++i)
            if (Node* node = changes.CreatedNode(i); node != nullptr && node->isDerivedFrom(kSgNodeType))
                updateRaise(node, areParentsVisible(node));
        // Most of the cost lies in the walk below, and it can be left out when no visibility
        // changed.
        if (!changes.hasVisibilityChange())
            return;
        // Raising writes nodes, which adds to the changed list: walk what was there.
        Nodes changed;
        for (std::size_t i = 0; i < changes.ChangedNodeCount(); ++i)
            changed.push_back(changes.ChangedNode(i));
        for (Node* node : changed)
            if (node != nullptr && node->isDerivedFrom(kSgNodeType) && changes.hasChanged(node->findAttribute(L"Visible")))
                updateRaise(node, areParentsVisible(node));
    }

    /// Raises a scene-graph node that should be shown and lowers one that should not.
    void updateRaise(Node* node, bool parentsVisible)
    {
        // This value, not the node's own flag, is passed down: a visible shape under a hidden
        // transform gets false from its parent and is lowered with it.
        const bool visible = isVisible(node) && parentsVisible;
        bool wish = visible;
        if (node->is(kSgTransformType)) {
            for (Node* child = node->getFirstChild(); child != nullptr; child = child->getNextSibling())
                if (child->isDerivedFrom(kSgNodeType))
                    updateRaise(child, visible);
        } else if (visible && node->is(kSgShapeType)) {
            // The filter is asked only about shapes that would otherwise be shown, and it judges
            // the data node, not the instance. Transforms are not filtered, so a filtered shape
            // does not lower its parent.
            wish = raiseFilter.shouldSelect(shapeDataNode(node));
        }
        // Comparing with the present state first avoids writing nodes that are already right,
        // which matters as writes here join the pending changes.
        if (wish && !node->isRaised())
            node->recursiveRaise();
        else if (!wish && node->isRaised())
            node->recursiveLower();
    }

    Scene& scene;
    // Remembered only to be compared at destruction with the settings then current. It is not
    // followed unless both are the same, because the old object may be gone.
    Settings* roaming = nullptr;
    SettingsWatch settingsWatch;
    // Filled in by registerStartupNode(). The roots are read through these on each call, so the
    // getters return whichever node is there at that moment and null before there is one.
    Node** sceneRootSlot = nullptr;
    Node** logicalRootSlot = nullptr;
    SelectionFilter selectionFilter;
    SelectionFilter raiseFilter;
    ScenePickCache pickCache;
};

// SceneImpl is defined in this file alone, so code that knows it only by declaration gets at the
// cache through this function.
ScenePickCache& scenePickCache(SceneImpl& scene) { return scene.pickCache; }

// ---- Scene

Scene::Scene(const String& name, unsigned flags)
    : Database(name, flags | kCompute,
               (flags & kChangeTracking) != 0 ? new SceneChangeSetImpl(getSceneNodeFlag()) : nullptr,
               (flags & kChangeTracking) != 0 ? new SceneChangeSetImpl(getSceneNodeFlag()) : nullptr)
{
    // Created before the startup nodes are registered, because the addresses of its two slots are
    // passed along with them. The roots are registered ahead of the node that lies below one of
    // them.
    m_scene = new SceneImpl(*this);
    registerStartupNode(kSgTransformType, L"|SceneRoot", 0, &m_scene->sceneRootSlot, false);
    registerStartupNode(kNodeType, L"|LogicalRoot", 0, &m_scene->logicalRootSlot, false);
    registerStartupNode(kCameraSettingsType, L"|LogicalRoot|CameraSettings", 0, nullptr, false);
}

Scene::~Scene()
{
    // The Database base is destroyed only after this body, so SceneImpl can still take itself off
    // the change manager.
    delete m_scene;
}

TempScene::~TempScene()
{
    // Clears the content while the Scene part and its SceneImpl still exist, since ~Scene() runs
    // only after this.
    impl()->dispatcher->db_clear();
}

unsigned Scene::getAffectsRenderFlag() { return HostApplication::getDynamicFlags().affectsRender; }
unsigned Scene::getTransformNodeFlag() { return HostApplication::getDynamicFlags().transformNode; }
unsigned Scene::getSceneNodeFlag() { return HostApplication::getDynamicFlags().sceneNode; }
unsigned Scene::getShapeNodeFlag() { return HostApplication::getDynamicFlags().shapeNode; }

Node* Scene::getSceneRoot() const
{
    return m_scene->sceneRootSlot != nullptr ? *m_scene->sceneRootSlot : nullptr;
}

Node* Scene::getLogicalRoot() const
{
    return m_scene->logicalRootSlot != nullptr ? *m_scene->logicalRootSlot : nullptr;
}

Node* Scene::getDefaultImportRoot()
{
    return getSceneRoot();
}

void Scene::getSceneNodePath(const Node* node, String& path) const
{
    path.clear();
    if (node != nullptr)
        node->getPath(path, getSceneRoot());
}

// A scene-graph parent takes only types that carry the scene node flag, while another parent takes
// anything, even an unknown type id. A null parent is replaced by the scene root for flagged types
// and the logical root for the rest; for an unknown type there is no way to choose, so that fails.
bool Scene::resolveParent(unsigned typeId, Node*& parent) const
{
    const unsigned flag = getSceneNodeFlag();
    const NodeTemplate* nodeTemplate = nullptr;
    const bool known = Application::lookupNodeTemplate(typeId, nodeTemplate) && nodeTemplate != nullptr;
    if (parent != nullptr) {
        if (parent->templateHasFlag(flag))
            return known && nodeTemplate->hasFlag(flag);
        return true;
    }
    if (!known)
        return false;
    parent = nodeTemplate->hasFlag(flag) ? getSceneRoot() : getLogicalRoot();
    return true;
}

Node* Scene::createNode(unsigned typeId, const wchar_t* name, Node* parent)
{
    // Kept apart from the argument so that the error can still tell a parent that was refused from
    // one that was not given.
    Node* resolved = parent;
    if (!resolveParent(typeId, resolved)) {
        if (parent != nullptr)
            Application::logError(L"'%s' is not a valid parent", parent->getName().c_str());
        else
            Application::logError(L"Cannot parent node with type id '%d' to null parent. Is the type id valid?", int(typeId));
        return nullptr;
    }
    return Database::createNode(typeId, name, resolved);
}

Node* Scene::copyNode(Node* node, const String& name, Node* parent, bool deep, bool withDependencies)
{
    if (node == nullptr)
        return nullptr;
    // The same parent rule as for createNode(), applied to the type of the node being copied, but
    // a refusal returns null without a log entry.
    Node* resolved = parent;
    if (!resolveParent(node->getTypeId(), resolved))
        return nullptr;
    return Database::copyNode(node, name, resolved, deep, withDependencies);
}

Status Scene::refreshStartupNodes()
{
    // Spans both steps, so observers of commits hear of the roots and the rigs together. The roots
    // must come first, as buildRigs() does nothing without the logical one.
    ChangeBlock block(this, __FILE__, __LINE__, L"Refresh the startup nodes");
    Database::refreshStartupNodes();
    buildRigs();
    return Status::kSuccess;
}

// Adds only what is missing, so it can run on a scene that already has some or all of its rigs.
// The chase constraints and each camera are tested separately.
void Scene::buildRigs()
{
    Node* logicalRoot = getLogicalRoot();
    Node* sceneRoot = getSceneRoot();
    if (logicalRoot == nullptr)
        return;
    Node* sceneCameras = nullptr; // the scene-graph "Cameras" transform
    // The point constraint stands for the whole group: when it exists, the transform, the other
    // constraint and the converter are taken to exist as well.
    if (getChaseCameraPointConstraint() == nullptr) {
        Node* cameras = createNode(kTransformType, L"Cameras", logicalRoot);
        Node* point = createNode(kPointConstraintType, L"PointChaseCameraConstraint", cameras);
        Node* orient = createNode(kOrientConstraintType, L"OrientChaseCameraConstraint", cameras);
        // The null parent lets resolveParent() choose the root from the type. The transform is
        // then hidden, and everything below it counts as hidden too.
        sceneCameras = createNode(kSgTransformType, L"Cameras", nullptr);
        if (Attribute visible = attributeOf(sceneCameras, L"Visible"); visible.isValid())
            visible.setBool(false);
        setTransformNode(sceneCameras, cameras);
        connectChildTransform(sceneRoot, sceneCameras);
        connectByName(sceneRoot, L"WorldMatrix", point, L"Constrained Parent World matrix", false);
        connectByName(sceneRoot, L"WorldMatrix", orient, L"Constrained Parent World matrix", false);
        // Connects the point constraint to "Cameras" at once, so position following starts
        // switched on. The converter made next is not connected to the rotation channels, so
        // orientation following waits for setOrientChaseCameraEnabled().
        connectByName(point, L"Translation", cameras, L"Translation", false);
        Node* converter = createNode(kQuatToEulerType, L"QuatConvertor", orient);
        connectByName(orient, L"Rotation", converter, L"InputQuaternion", false);
    }
    // Looked up again because the transform may have existed before this call. The cameras are
    // built below it, so without it there is nothing more to do.
    Node* cameras = logicalCameras(*this);
    if (cameras == nullptr)
        return;
    // The scene-graph half hangs off the transform that takes the logical one's matrix; a
    // scene whose node types cannot say so falls back to the scene root's "Cameras" child.
    if (Attribute last = attributeOf(cameras, L"LocalMatrix").getLastOutput(); last.isValid()) {
        Node* node = last.getNode();
        if (node != nullptr && node->is(kSgTransformType))
            sceneCameras = node;
    }
    if (sceneCameras == nullptr && sceneRoot != nullptr)
        if (Node* child = sceneRoot->findChild(L"Cameras", true); child != nullptr && child->is(kSgTransformType))
            sceneCameras = child;
    for (const CameraRig& rig : kCameraRigs) {
        // Existence is tested on the logical camera alone; a rig that has it is left as it is,
        // pose included.
        if (getNodeFromPath(rig.path) != nullptr)
            continue;
        const String name = rig.name;
        Node* sceneTransform = nullptr;
        Node* shape = nullptr;
        if (sceneCameras != nullptr) {
            sceneTransform = createNode(kSgTransformType, (name + L"Transform").c_str(), sceneCameras);
            shape = createNode(kSgShapeType, (name + L"Shape").c_str(), sceneTransform);
            for (Node* node : {sceneTransform, shape})
                if (node != nullptr) {
                    // Only the scene-graph half is protected from renaming and deleting here; the
                    // logical transform and camera made below are not.
                    node->setRenamable(false);
                    node->setDeletable(false);
                }
        }
        Node* transform = createNode(kTransformType, (name + L"Transform").c_str(), cameras);
        Node* camera = createNode(kCameraType, rig.name, transform);
        connectToInstance(camera, shape);
        connectChildTransform(sceneCameras, sceneTransform);
        connectChildBounds(sceneTransform, shape);
        setTransformNode(sceneTransform, transform);
        // Only a newly built camera gets the default pose, so a refresh does not move one that was
        // already there.
        applyPose(camera, transform, rig.mode);
    }
}

Node* Scene::getCamera(int mode) const
{
    for (const CameraRig& rig : kCameraRigs)
        if (rig.mode == mode) {
            Node* camera = getNodeFromPath(rig.path);
            // A node of another type at the path is treated as no camera. Modes outside the table,
            // such as 4, also give null.
            return camera != nullptr && camera->is(kCameraType) ? camera : nullptr;
        }
    return nullptr;
}

void Scene::resetCamera(CameraSettingsNode* settings)
{
    if (settings == nullptr)
        return;
    resetCameraPose(settings->getActiveCamera(), settings->getCameraMode());
}

void Scene::resetCamera(Node* camera)
{
    if (camera == nullptr)
        return;
    // Stays 4 when the camera matches none of the built-in ones, and defaultCameraPose() treats
    // that as perspective.
    int mode = 4;
    for (int candidate : {kCameraFront, kCameraSide, kCameraTop, kCameraPerspective})
        if (getCamera(candidate) == camera) {
            mode = candidate;
            break;
        }
    resetCameraPose(camera, mode);
}

void Scene::resetCameraPose(Node* camera, int mode)
{
    if (camera == nullptr)
        return;
    Node* parent = camera->getParent();
    ChangeBlock block(this, __FILE__, __LINE__, L"Reset camera");
    // Only a plain transform parent takes the placement. With any other parent the lens values are
    // reset and the camera stays where it is.
    applyPose(camera, parent != nullptr && parent->is(kTransformType) ? parent : nullptr, mode);
}

Node* Scene::getChaseCameraPointConstraint() const
{
    Node* node = getNodeFromPath(kPointConstraintPath);
    return node != nullptr && node->is(kPointConstraintType) ? node : nullptr;
}

Node* Scene::getChaseCameraOrientConstraint() const
{
    Node* node = getNodeFromPath(kOrientConstraintPath);
    return node != nullptr && node->is(kOrientConstraintType) ? node : nullptr;
}

Status Scene::setPointChaseCameraEnabled(bool enable, bool keep)
{
    Node* cameras = logicalCameras(*this);
    if (cameras == nullptr)
        return Status::kFail;
    ChangeBlock block(this, __FILE__, __LINE__, L"Point chase camera");
    Attribute translation = cameras->findAttribute(L"Translation");
    // Switching off needs no constraint and succeeds even when nothing was connected.
    if (!enable) {
        if (translation.hasInput())
            translation.disconnect(keep);
        return Status::kSuccess;
    }
    Node* point = getChaseCameraPointConstraint();
    if (point == nullptr)
        return Status::kFail;
    // Has to be read before the connection is made, since it is what keepCameraPoses() measures
    // the move against.
    const Matrix before = static_cast<TransformBaseNode*>(cameras)->getLocalMatrix();
    if (!connectByName(point, L"Translation", cameras, L"Translation", true))
        return Status::kFail;
    if (keep)
        keepCameraPoses(*this, cameras, before);
    return Status::kSuccess;
}

Status Scene::setOrientChaseCameraEnabled(bool enable, bool keep)
{
    Node* cameras = logicalCameras(*this);
    if (cameras == nullptr)
        return Status::kFail;
    ChangeBlock block(this, __FILE__, __LINE__, L"Orient chase camera");
    static const wchar_t* const kChannels[] = {L"RotationX", L"RotationY", L"RotationZ"};
    if (!enable) {
        for (const wchar_t* channel : kChannels) {
            Attribute rotation = cameras->findAttribute(channel);
            // A channel that nothing drives is skipped, so an angle set by hand is not reset to 0
            // even when keep is false.
            if (!rotation.hasInput())
                continue;
            rotation.disconnect(true);
            if (!keep)
                rotation.setFloat(0.0f);
        }
        return Status::kSuccess;
    }
    // Following runs through the converter, because "Cameras" takes three angles while the
    // constraint gives a quaternion. If either node is missing, nothing has been connected yet and
    // the call fails.
    Node* orient = getChaseCameraOrientConstraint();
    if (orient == nullptr)
        return Status::kFail;
    Node* converter = orientConverter(orient);
    if (converter == nullptr)
        return Status::kFail;
    const Matrix before = static_cast<TransformBaseNode*>(cameras)->getLocalMatrix();
    bool connected = true;
    // The connection is the left operand, so it is tried for each channel even after one has
    // failed; the other way round, the first failure would skip the rest.
    for (const wchar_t* channel : kChannels)
        connected = connectByName(converter, channel, cameras, channel, true) && connected;
    if (keep)
        keepCameraPoses(*this, cameras, before);
    return connected ? Status::kSuccess : Status::kFail;
}

bool Scene::isPointChaseCameraEnabled() const
{
    Node* cameras = logicalCameras(*this);
    Node* point = getChaseCameraPointConstraint();
    if (cameras == nullptr || point == nullptr)
        return false;
    const Attribute input = cameras->findAttribute(L"Translation").getInput();
    // Compares with the constraint's own output, so a "Translation" driven by some other node does
    // not count as following.
    return input.isValid() && input == point->findAttribute(L"Translation");
}

bool Scene::isOrientChaseCameraEnabled() const
{
    Node* cameras = logicalCameras(*this);
    Node* converter = orientConverter(getChaseCameraOrientConstraint());
    if (cameras == nullptr || converter == nullptr)
        return false;
    // RotationX stands for the three channels, which are connected and cut together by
    // setOrientChaseCameraEnabled().
    const Attribute input = cameras->findAttribute(L"RotationX").getInput();
    return input.isValid() && input == converter->findAttribute(L"RotationX");
}

SelectionFilter& Scene::getSelectionFilter() { return m_scene->selectionFilter; }
const SelectionFilter& Scene::getSelectionFilter() const { return m_scene->selectionFilter; }
const SelectionFilter& Scene::getRaiseFilter() const { return m_scene->raiseFilter; }

void Scene::setRaiseFilter(const SelectionFilter& filter)
{
    ChangeBlock block(this, __FILE__, __LINE__, L"Set database raise filter.");
    // Stored before the tree is walked, because updateRaise() reads the filter from here. The walk
    // starts at the root, which has no parents that could hide it.
    m_scene->raiseFilter = filter;
    if (Node* root = getSceneRoot())
        m_scene->updateRaise(root, true);
}

// ---- scene observers

Status Scene::addSceneObserver(SceneObserver* observer)
{
    if (!impl()->changeManager) {
        Application::logError(L"addSceneObserver() failed. Scene does not have change manager service");
        return Status::kFail;
    }
    // A null observer, or one without an adapter, is passed over and the call still reports
    // success; kFail means only that there is no change manager.
    if (observer != nullptr && observer->adapter() != nullptr)
        impl()->changeManager->observers().add(observer->adapter());
    return Status::kSuccess;
}

Status Scene::removeSceneObserver(SceneObserver* observer)
{
    if (!impl()->changeManager) {
        Application::logError(L"removeSceneObserver() failed. Scene does not have change manager service");
        return Status::kFail;
    }
    // Removal goes by the adapter pointer, so the observer must still be alive at this point.
    if (observer != nullptr)
        impl()->changeManager->observers().remove(observer->adapter());
    return Status::kSuccess;
}

// SceneImpl registers itself through this in its constructor, so it must not rely on m_scene.
Status Scene::addScenePreObserver(ScenePreObserver* observer)
{
    if (!impl()->changeManager) {
        Application::logError(L"addScenePreObserver() failed. Scene does not have change manager service");
        return Status::kFail;
    }
    if (observer != nullptr && observer->adapter() != nullptr)
        impl()->changeManager->preObservers().add(observer->adapter());
    return Status::kSuccess;
}

Status Scene::removeScenePreObserver(ScenePreObserver* observer)
{
    if (!impl()->changeManager) {
        Application::logError(L"removeScenePreObserver() failed. Scene does not have change manager service");
        return Status::kFail;
    }
    if (observer != nullptr)
        impl()->changeManager->preObservers().remove(observer->adapter());
    return Status::kSuccess;
}

bool Scene::containsSceneObserver(const SceneObserver* observer) const
{
    if (!impl()->changeManager) {
        Application::logError(L"containsSceneObserver() failed. Scene does not have change manager service");
        return false;
    }
    // False for a null observer. Without a change manager the answer is also false, and only the
    // log tells the two apart.
    return observer != nullptr && impl()->changeManager->observers().contains(observer->adapter());
}

bool Scene::containsScenePreObserver(const ScenePreObserver* observer) const
{
    if (!impl()->changeManager) {
        Application::logError(L"containsScenePreObserver() failed. Scene does not have change manager service");
        return false;
    }
    return observer != nullptr && impl()->changeManager->preObservers().contains(observer->adapter());
}

} // namespace kvx
