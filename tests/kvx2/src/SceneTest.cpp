/*
 * Checks a scene end to end against a running host: the nodes it starts with, where new nodes may
 * go, default camera poses, the chase constraints, shape bounds, commands, observers and raising.
 * The tests edit the scene inside a ChangeBlock in its own braces and read results after that
 * block has closed, since derived values and observer counts are checked once the edit is
 * finished. Settings live in a separate database, so editing them takes a block on that database,
 * and the scene is then expected to react by itself. Recorder and MarkCommand carry what happened
 * inside the library back to the test bodies through counters and a static field.
 */
#include "kvx2/src/Command.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Observers.h"
#include "kvx2/src/SelectionList.h"
#include "kvx2/src/nodes/ConstraintNodes.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/SettingsNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"
#include "tests/kvx2/src/SceneFixture.h"

#include <cmath>
#include <type_traits>

using namespace kvx;
using namespace kvxtest;

namespace {

constexpr float kPi = 3.14159265358979f;

bool near(const Vector3& a, const Vector3& b) { return a.equals(b, 1e-4f); }

// Quaternions q and -q are one rotation.
bool sameRotation(const Quat& a, const Quat& b)
{
    // For unit quaternions this is the cosine of half the angle between the two rotations, so
    // equal rotations give 1 or -1. The inner fabs folds the sign: identity against its negation
    // gives -1, then 1, then a difference of 0. Both inputs must have unit length.
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return std::fabs(std::fabs(dot) - 1.0f) < 1e-4f;
}

// One object implements both observer interfaces, yet the two registrations are separate calls,
// and so are the removals. The counters add up over the object's life, so a test that starts
// counting late has to compare against a saved value.
struct Recorder : SceneObserver, ScenePreObserver
{
    void onSceneChanged(Scene* scene, const SceneChangeSet& changes, bool) override
    {
        seen = scene;
        ++commits;
        created += changes.CreatedNodeCount();
        destroyed += changes.DestroyedNodeCount();
    }
    void onSceneCleared(Scene*) override {}
    void onScenePreChange(Scene*, const SceneChangeSet&, bool) override { ++preChanges; }
    // Kept just to compare identity with the expected scene; it is not dereferenced here.
    Scene* seen = nullptr;
    int commits = 0, preChanges = 0;
    std::size_t created = 0, destroyed = 0;
};

// A command that makes a node and notes how many nodes were selected.
class MarkCommand : public Command
{
public:
    const wchar_t* getName() const override { return L"mark"; }
    const wchar_t* getNamespace() const override { return L"scene"; }
    bool canRun(Database*, const SelectionList*, const String&) const override { return true; }
    Status run(Database* database, const SelectionList* selection) override
    {
        // 99 marks a null list, so a test can tell "no list was passed" from an empty list, which
        // gives 0.
        selected = selection != nullptr ? selection->size() : 99;
        // The null parent leaves the choice to the scene, which puts this plain type under the
        // logical root; the tests look for it at "|LogicalRoot|Marked". A null result becomes a
        // failed command.
        return database->createNode(Node::kClassTypeId, L"Marked", nullptr) != nullptr ? Status::kSuccess : Status::kFail;
    }
    // Static because the command object is built through makeMark and the tests hold no pointer to
    // it. It keeps the value of the last run, so it must be read before the next one.
    static std::size_t selected;
};
std::size_t MarkCommand::selected = 0;

Command* makeMark(void*) { return new MarkCommand; }

} // namespace

// Checks the startup nodes by path and type, then the lookups that return them, and last how the
// host lists scenes.
TEST_F(SceneTest, ACreatedSceneHasItsStartupNodesCamerasAndChaseRig)
{
    Scene* scene = makeScene(L"Main");
    EXPECT_TRUE(scene->isScene());
    EXPECT_FALSE(scene->isSettings());
    ASSERT_NE(scene->getSceneRoot(), nullptr);
    EXPECT_EQ(scene->getDefaultImportRoot(), scene->getSceneRoot());
    EXPECT_EQ(pathOf(scene->getLogicalRoot()), L"|LogicalRoot");

    // The cameras appear twice: as camera nodes under the logical root and as shapes under the
    // scene root, with transforms of the same names above them. The bare numbers are the type ids
    // of the constraint nodes and of the convertor below the orient constraint.
    const struct
    {
        const wchar_t* path;
        unsigned type;
    } expected[] = {
        {L"|SceneRoot", kSgTransform},
        {L"|LogicalRoot", Node::kClassTypeId},
        {L"|LogicalRoot|CameraSettings", CameraSettingsNode::kClassTypeId},
        {L"|LogicalRoot|Cameras", kTransform},
        {L"|LogicalRoot|Cameras|PointChaseCameraConstraint", 2022},
        {L"|LogicalRoot|Cameras|OrientChaseCameraConstraint", 2023},
        {L"|LogicalRoot|Cameras|OrientChaseCameraConstraint|QuatConvertor", 2024},
        {L"|SceneRoot|Cameras", kSgTransform},
        {L"|SceneRoot|Cameras|FrontCameraTransform|FrontCameraShape", kSgShape},
        {L"|SceneRoot|Cameras|PerspectiveCameraTransform", kSgTransform},
        {L"|LogicalRoot|Cameras|FrontCameraTransform|FrontCamera", kCamera},
        {L"|LogicalRoot|Cameras|SideCameraTransform|SideCamera", kCamera},
        {L"|LogicalRoot|Cameras|TopCameraTransform|TopCamera", kCamera},
        {L"|LogicalRoot|Cameras|PerspectiveCameraTransform|PerspectiveCamera", kCamera},
    };
    for (const auto& row : expected) {
        const Node* node = scene->getNodeFromPath(row.path);
        // The assertion ends the test before the null pointer is used on the next line, and the
        // streamed path names the row that failed.
        ASSERT_NE(node, nullptr) << row.path;
        EXPECT_EQ(node->getTypeId(), row.type) << row.path;
    }
    EXPECT_FALSE(scene->getNodeFromPath(L"|SceneRoot|Cameras|FrontCameraTransform")->isDeletable());

    // The order is the mode order: 0 perspective, 1 front, 2 side, 3 top. Modes just outside that
    // range, 4 and -1, give null instead of a fallback camera.
    const wchar_t* cameraNames[] = {L"PerspectiveCamera", L"FrontCamera", L"SideCamera", L"TopCamera"};
    for (int mode = 0; mode < 4; ++mode) {
        ASSERT_NE(scene->getCamera(mode), nullptr);
        EXPECT_EQ(scene->getCamera(mode)->getName(), cameraNames[mode]);
    }
    EXPECT_EQ(scene->getCamera(4), nullptr);
    EXPECT_EQ(scene->getCamera(-1), nullptr);
    EXPECT_EQ(scene->getChaseCameraPointConstraint()->getName(), L"PointChaseCameraConstraint");
    EXPECT_EQ(scene->getChaseCameraOrientConstraint()->getName(), L"OrientChaseCameraConstraint");

    String path;
    // The scene node path is relative to the scene root: "|SceneRoot|Cameras|TopCameraTransform"
    // loses its leading bar and its first name.
    scene->getSceneNodePath(scene->getNodeFromPath(L"|SceneRoot|Cameras|TopCameraTransform"), path);
    EXPECT_EQ(path, L"Cameras|TopCameraTransform");

    // Refreshing must find existing startup nodes and reuse them; a second set would raise this
    // count.
    const std::size_t count = scene->numNodes();
    EXPECT_TRUE(scene->refreshStartupNodes());
    EXPECT_EQ(scene->numNodes(), count) << "a second refresh makes nothing new";

    // The host lists it by index and by exact name.
    EXPECT_EQ(Application::numScenes(), 1u);
    EXPECT_EQ(Application::getScene(0), scene);
    EXPECT_EQ(Application::getSceneByName(L"Main"), scene);
    EXPECT_EQ(Application::getSceneByName(L"main"), nullptr);
    EXPECT_EQ(Application::getSceneByName(L""), nullptr);
    // Starts at a wrong value so that a lookup which reports success without writing the index is
    // caught.
    unsigned index = 7;
    EXPECT_TRUE(Application::findSceneIndex(scene, index));
    EXPECT_EQ(index, 0u);
    DatabaseIterator all(4);
    // The iterator starts before the first database, so next() has to succeed once before
    // getDatabase() is read.
    ASSERT_TRUE(all.next());
    EXPECT_EQ(all.getDatabase(), scene);
    EXPECT_FALSE(all.next());

    // A scratch scene builds the same rigs and empties itself as it goes.
    auto scratch = std::make_unique<TempScene>();
    // The rigs are requested explicitly here, and the node count must then equal that of the
    // listed scene above.
    scratch->refreshStartupNodes();
    EXPECT_EQ(scratch->numNodes(), count);
    EXPECT_EQ(Application::numScenes(), 1u) << "the host does not list it";

    // The host's shut-down clears and deletes a scene it still lists.
    Application::createScene(L"LeftForShutDown", L"", 0);
    EXPECT_EQ(Application::numScenes(), 2u);
}

// The rule under test: scene-graph types go below the scene root or another scene-graph node,
// plain nodes below the logical root, and a null parent lets the type pick the root.
TEST_F(SceneTest, NodesGoWhereTheirKindBelongs)
{
    Scene* scene = makeScene(L"Rule");
    ChangeBlock block(scene, __FILE__, __LINE__, L"rule");
    Node* shape = scene->createNode(kSgShape, L"Shape", nullptr);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getParent(), scene->getSceneRoot());
    Node* logical = scene->createNode(Node::kClassTypeId, L"Logical", nullptr);
    ASSERT_NE(logical, nullptr);
    EXPECT_EQ(logical->getParent(), scene->getLogicalRoot());
    Node* transform = scene->createNode(kSgTransform, L"T", nullptr);
    EXPECT_NE(scene->createNode(kSgShape, L"Under", transform), nullptr) << "scene-graph under scene-graph";
    EXPECT_NE(scene->createNode(Node::kClassTypeId, L"Child", logical), nullptr) << "a logical parent takes any type";

    // A plain node below a scene-graph transform is refused: the result is null and the log names
    // the parent. An unregistered type fails earlier, as no root can be chosen for it, and logs a
    // different message.
    EXPECT_EQ(scene->createNode(Node::kClassTypeId, L"Wrong", transform), nullptr);
    EXPECT_TRUE(logger.has(L"'T' is not a valid parent"));
    EXPECT_EQ(scene->createNode(54321, L"Unknown", nullptr), nullptr);
    EXPECT_TRUE(logger.has(L"Cannot parent node with type id '54321' to null parent. Is the type id valid?"));

    // copyNode applies the same parent rule as createNode but refuses silently, so the message
    // count must stand still. Callers have to check the returned pointer.
    const std::size_t messages = logger.messages.size();
    EXPECT_EQ(scene->copyNode(logical, L"Copy", transform, false, false), nullptr);
    EXPECT_EQ(logger.messages.size(), messages) << "a refused copy says nothing";
    EXPECT_EQ(scene->copyNode(nullptr, L"None", nullptr, false, false), nullptr);
    Node* copy = scene->copyNode(shape, L"ShapeCopy", nullptr, false, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), scene->getSceneRoot());
}

// Needs no scene: defaultCameraPose works from the mode, a scale and the up vector alone.
TEST(ScenePoses, DefaultCameraPosesByModeAndUpVector)
{
    // A scale other than 1 shows which values grow with it. Position (12, 9, 12) becomes (24, 18,
    // 24), 150 becomes 300, and the distance 50 becomes 100. The perspective distance is the
    // length of (12, 9, 12), sqrt(144 + 81 + 144) = 19.2094, times the scale.
    const float s = 2.0f;
    const struct
    {
        int mode;
        Vector3 translation;
        Quat orientation;
        bool orthographic;
        float distance;
    } rows[] = {
        {0, {24, 18, 24}, Quat::fromEulerXYZ(-kPi / 8, kPi / 4, 0), false, s * 19.2094f},
        {4, {24, 18, 24}, Quat::fromEulerXYZ(-kPi / 8, kPi / 4, 0), false, s * 19.2094f},
        {1, {0, 0, 300}, Quat::kIdentity, true, 100},
        {2, {300, 0, 0}, Quat::fromAxisAngle(Vector3::kOneY, kPi / 2), true, 100},
        {3, {0, 300, 0}, Quat::fromAxisAngle(Vector3::kOneX, -kPi / 2), true, 100},
        {7, {0, 0, 0}, Quat::kIdentity, false, 100},
    };
    for (const auto& row : rows) {
        const CameraPose pose = defaultCameraPose(row.mode, s, Vector3::kOneY);
        EXPECT_TRUE(near(pose.translation, row.translation)) << row.mode;
        EXPECT_TRUE(sameRotation(pose.orientation, row.orientation)) << row.mode;
        EXPECT_EQ(pose.orthographic, row.orthographic) << row.mode;
        EXPECT_NEAR(pose.distance, row.distance, 1e-3f) << row.mode;
        // With +Z up every pose turns by the rotation that takes +Y to +Z.
        const Quat turn = Quat::fromTo(Vector3::kOneY, Vector3::kOneZ);
        const CameraPose turned = defaultCameraPose(row.mode, s, Vector3::kOneZ);
        EXPECT_TRUE(near(turned.translation, turn.rotateVector(row.translation))) << row.mode;
        EXPECT_TRUE(sameRotation(turned.orientation, turn * row.orientation)) << row.mode;
    }
    // At scale 1 the front camera stands at (0, 0, 150). Taking +Y to +Z is a quarter turn about
    // X, which takes +Z to -Y, hence (0, -150, 0).
    const CameraPose front = defaultCameraPose(1, 1.0f, Vector3::kOneZ);
    EXPECT_TRUE(near(front.translation, {0, -150, 0})) << "the front camera looks along the new world's axis";
}

// Follows a pose from the distance unit through resetCamera into the nodes, first for a camera
// given directly and then for the active camera of the camera settings.
TEST_F(SceneTest, ResetCameraWritesThePoseScaledByTheDistanceUnit)
{
    Scene* scene = makeScene(L"Poses");
    auto* roaming = static_cast<GlobalRoamingSettingsNode*>(Application::getGlobalRoamingSettingsNode());
    {
        // The unit belongs to the roaming settings, so the block is opened on that database and
        // not on the scene. It closes before the scale is read.
        ChangeBlock block(running.host->getRoamingUserSettings(), __FILE__, __LINE__, L"units");
        ASSERT_TRUE(roaming->setDistanceUnits(Distance::kCentimetres));
    }
    EXPECT_NEAR(defaultCameraScale(), 100.0f, 1e-2f);

    auto* camera = static_cast<CameraNode*>(scene->getCamera(kCameraPerspective));
    // The pose is split over two nodes: the parent transform takes translation and rotation, the
    // camera takes distance, field of view and the orthographic values.
    auto* transform = static_cast<TransformNode*>(camera->getParent());
    scene->resetCamera(camera);
    // With scale 100 the position (12, 9, 12) becomes (1200, 900, 1200) and the distance 19.2094
    // becomes 1920.94. The field of view is an angle, a quarter of pi, and has no unit to scale.
    EXPECT_TRUE(near(transform->getTranslation(), {1200, 900, 1200}));
    EXPECT_NEAR(camera->getDistance(), 1920.94f, 0.1f);
    EXPECT_NEAR(camera->getFOV(), 0.7853982f, 1e-6f);
    EXPECT_NEAR(camera->getOrthographicSize(), 10.0f, 1e-4f);
    EXPECT_FALSE(camera->getIsOrthographic());
    EXPECT_NEAR(transform->getRotationX(), -kPi / 8, 1e-4f);
    EXPECT_NEAR(transform->getRotationY(), kPi / 4, 1e-4f);

    // Through the camera settings: the settings' default mode 7 puts the active camera at the origin.
    auto* settings = static_cast<CameraSettingsNode*>(scene->getNodeFromPath(L"|LogicalRoot|CameraSettings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getActiveCamera(), nullptr);
    EXPECT_EQ(settings->getCameraTransform(), nullptr);
    auto* front = static_cast<CameraNode*>(scene->getCamera(kCameraFront));
    ASSERT_TRUE(settings->setActiveCamera(front, kCameraFront));
    EXPECT_EQ(settings->getActiveCamera(), front);
    EXPECT_EQ(settings->getCameraMode(), kCameraFront);
    ASSERT_TRUE(settings->setActiveCamera(camera, CameraMode(7))) << "a new camera replaces the active one";
    EXPECT_EQ(settings->getActiveCamera(), camera);
    EXPECT_EQ(settings->getCameraMode(), 7) << "a mode outside the named four passes through";
    // The comparisons with 7 would also compile if the getter returned a plain int; these two
    // lines fix the return type as the enum and its storage as int.
    static_assert(std::is_same_v<decltype(settings->getCameraMode()), CameraMode>);
    static_assert(std::is_same_v<std::underlying_type_t<CameraMode>, int>);
    // The data node is the logical transform that holds the values; getCameraTransform() gives its
    // first instance in the scene graph.
    EXPECT_EQ(settings->getCameraTransformDataNode(), transform);
    ASSERT_NE(settings->getCameraTransform(), nullptr);
    EXPECT_EQ(static_cast<Node*>(settings->getCameraTransform()), transform->getFirstInstance());
    EXPECT_EQ(settings->findAttribute(L"ActiveCamera").asString(), L"") << "the reference carries no value";
    // Success here does not mean the mode was stored: with the same camera the call returns early
    // in effect and kCameraTop is dropped. The reset further down relies on mode 7 still being
    // set.
    EXPECT_TRUE(settings->setActiveCamera(camera, kCameraTop)) << "already active";
    EXPECT_EQ(settings->getCameraMode(), 7) << "already active: nothing changes";

    // A camera that no scene-graph transform places cannot become active.
    CameraNode* loose = nullptr;
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"loose camera");
        // Only the logical half of a rig is built: this transform has no instance in the scene
        // graph, so the settings would have no camera transform to return.
        Node* holder = scene->createNode(kTransform, L"LooseTransform", scene->getLogicalRoot());
        loose = static_cast<CameraNode*>(scene->createNode(kCamera, L"Loose", holder));
    }
    EXPECT_FALSE(settings->setActiveCamera(loose, kCameraPerspective));
    // A refused call must leave the earlier choice in place, not clear it.
    EXPECT_EQ(settings->getActiveCamera(), camera);

    // This overload takes both the camera and the mode from the settings. Mode 7 gives the origin
    // without rotation and the distance 50 times the scale of 100, which is 5000.
    scene->resetCamera(settings);
    EXPECT_TRUE(near(transform->getTranslation(), Vector3::kZero));
    EXPECT_NEAR(camera->getDistance(), 5000.0f, 0.1f);
    EXPECT_NEAR(transform->getRotationX(), 0.0f, 1e-6f);
}

// The point constraint drives the translation of the logical "Cameras" transform and the orient
// constraint its rotation. The first argument of the two setters connects or disconnects, the
// second asks to keep the current pose across the switch.
TEST_F(SceneTest, ChaseCamerasConnectAndLetGo)
{
    Scene* scene = makeScene(L"Chase");
    auto* cameras = static_cast<TransformNode*>(scene->getNodeFromPath(L"|LogicalRoot|Cameras"));
    auto* point = static_cast<PointConstraintNode*>(scene->getChaseCameraPointConstraint());
    auto* orient = static_cast<OrientConstraintNode*>(scene->getChaseCameraOrientConstraint());
    ASSERT_NE(point, nullptr);
    ASSERT_NE(orient, nullptr);
    EXPECT_TRUE(scene->isPointChaseCameraEnabled()) << "the rig is built connected";
    EXPECT_FALSE(scene->isOrientChaseCameraEnabled());

    // One target, placed and turned by a transform of its own, drives both constraints.
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"target");
        auto* target = static_cast<TransformNode*>(scene->createNode(kTransform, L"Target", scene->getLogicalRoot()));
        target->setTranslation({1, 2, 3});
        target->setRotationY(0.5f);
        Attribute matrix = target->getAttribute(TransformBaseNode::kLocalMatrix);
        ASSERT_TRUE(point->connectConstraint(matrix, 1.0f));
        ASSERT_TRUE(orient->connectConstraint(matrix, 1.0f));
        // Written while the point constraint is connected, so reading the translation gives the
        // target's (1, 2, 3) instead. The rotation of 0.75 does take effect, because the orient
        // constraint is still off.
        cameras->setTranslation({9, 9, 9});
        cameras->setRotationY(0.75f);
    }
    EXPECT_TRUE(near(cameras->getTranslation(), {1, 2, 3}));

    // Disabling with keep stores the constrained (1, 2, 3) as the transform's own value, replacing
    // the earlier (9, 9, 9). That is why the next block has to write (9, 9, 9) again.
    ASSERT_TRUE(scene->setPointChaseCameraEnabled(false, true));
    EXPECT_FALSE(scene->isPointChaseCameraEnabled());
    EXPECT_TRUE(near(cameras->getTranslation(), {1, 2, 3})) << "kept the constrained value";
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"own value");
        cameras->setTranslation({9, 9, 9});
    }
    // Connecting hides the stored (9, 9, 9) without overwriting it; the disable without keep below
    // depends on that to bring it back.
    ASSERT_TRUE(scene->setPointChaseCameraEnabled(true, false));
    EXPECT_TRUE(scene->isPointChaseCameraEnabled());
    EXPECT_TRUE(near(cameras->getTranslation(), {1, 2, 3}));
    ASSERT_TRUE(scene->setPointChaseCameraEnabled(false, false));
    EXPECT_TRUE(near(cameras->getTranslation(), {9, 9, 9})) << "back to its own stored value";
    EXPECT_TRUE(scene->setPointChaseCameraEnabled(false, false)) << "disabling twice is harmless";

    // Switching the point constraint on and off must not have touched the rotation.
    EXPECT_FLOAT_EQ(cameras->getRotationY(), 0.75f);
    ASSERT_TRUE(scene->setOrientChaseCameraEnabled(true, false));
    EXPECT_TRUE(scene->isOrientChaseCameraEnabled());
    EXPECT_NEAR(cameras->getRotationY(), 0.5f, 1e-5f);
    ASSERT_TRUE(scene->setOrientChaseCameraEnabled(false, true));
    EXPECT_FALSE(scene->isOrientChaseCameraEnabled());
    EXPECT_NEAR(cameras->getRotationY(), 0.5f, 1e-5f) << "kept the constrained value";
    // Here the two constraints differ. The stored rotation at this point is the kept 0.5, but a
    // disable without keep sets the three angles to 0, whereas the translation went back to its
    // stored value.
    ASSERT_TRUE(scene->setOrientChaseCameraEnabled(true, false));
    ASSERT_TRUE(scene->setOrientChaseCameraEnabled(false, false));
    EXPECT_FALSE(scene->isOrientChaseCameraEnabled());
    for (float rotation : {cameras->getRotationX(), cameras->getRotationY(), cameras->getRotationZ()})
        EXPECT_FLOAT_EQ(rotation, 0.0f) << "without keep the rotations go to 0";

    // Without the constraints the enable fails; without the rig both operations do.
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"remove the constraints");
        // Both pointers are stale after this block and are not used again; the calls below go
        // through the scene, which looks for the rig itself.
        ASSERT_TRUE(scene->deleteNode(point, true));
        ASSERT_TRUE(scene->deleteNode(orient, true));
    }
    EXPECT_EQ(scene->setPointChaseCameraEnabled(true, false), Status::kFail);
    EXPECT_EQ(scene->setOrientChaseCameraEnabled(true, false), Status::kFail);
    // Disabling succeeds with the constraint gone, since nothing is connected any more. It needs
    // the "Cameras" transform, though: once that is deleted too, disabling fails as well, and the
    // two queries answer false.
    EXPECT_EQ(scene->setPointChaseCameraEnabled(false, false), Status::kSuccess);
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"remove the rig");
        ASSERT_TRUE(scene->deleteNode(cameras, true));
    }
    EXPECT_EQ(scene->setPointChaseCameraEnabled(true, false), Status::kFail);
    EXPECT_EQ(scene->setOrientChaseCameraEnabled(false, false), Status::kFail);
    EXPECT_FALSE(scene->isPointChaseCameraEnabled());
    EXPECT_FALSE(scene->isOrientChaseCameraEnabled());
}

// Covers the keep argument on the way back in: resuming must reconnect "Cameras" to a target that
// has moved, yet leave the individual cameras where they were in the world.
TEST_F(SceneTest, FreezingAndResumingTheChaseCamerasKeepsTheCamerasWhereTheyAre)
{
    Scene* scene = makeScene(L"Freeze");
    auto* point = static_cast<PointConstraintNode*>(scene->getChaseCameraPointConstraint());
    auto* orient = static_cast<OrientConstraintNode*>(scene->getChaseCameraOrientConstraint());
    auto* cameras = static_cast<TransformNode*>(scene->getNodeFromPath(L"|LogicalRoot|Cameras"));
    TransformNode* target = nullptr;
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"target");
        target = static_cast<TransformNode*>(scene->createNode(kTransform, L"Target", scene->getLogicalRoot()));
        target->setTranslation({1, 2, 3});
        target->setRotationY(0.5f);
        Attribute matrix = target->getAttribute(TransformBaseNode::kLocalMatrix);
        ASSERT_TRUE(point->connectConstraint(matrix, 1.0f));
        ASSERT_TRUE(orient->connectConstraint(matrix, 1.0f));
    }
    ASSERT_TRUE(scene->setOrientChaseCameraEnabled(true, false));
    // These are the scene-graph transforms, as world matrices are read from them. Index 0 is the
    // perspective camera, used by itself at the end.
    const wchar_t* const rigs[] = {L"|SceneRoot|Cameras|PerspectiveCameraTransform", L"|SceneRoot|Cameras|FrontCameraTransform",
                                   L"|SceneRoot|Cameras|SideCameraTransform", L"|SceneRoot|Cameras|TopCameraTransform"};
    auto worldPoses = [&] {
        // The update comes first so that the matrices reflect the latest edits and constraint
        // switches.
        scene->update(false);
        std::vector<Matrix> poses;
        for (const wchar_t* path : rigs)
            poses.push_back(static_cast<sgTransformNode*>(scene->getNodeFromPath(path))->getWorldMatrix());
        return poses;
    };
    auto expectSame = [](const std::vector<Matrix>& a, const std::vector<Matrix>& b, const char* what) {
        // Both lists come from worldPoses and so have one entry for each rig path; b is indexed
        // without a check of its own.
        for (std::size_t i = 0; i < a.size(); ++i)
            EXPECT_TRUE(a[i].equals(b[i], 1e-4f)) << what << ", camera " << i;
    };
    const std::vector<Matrix> chasing = worldPoses();

    // Freeze, as a tool does for a gesture: both off, keeping the values.
    ASSERT_TRUE(scene->setPointChaseCameraEnabled(false, true));
    ASSERT_TRUE(scene->setOrientChaseCameraEnabled(false, true));
    expectSame(worldPoses(), chasing, "frozen");

    // The target moves and turns during the gesture; resuming with keep leaves the cameras put.
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"move");
        target->setTranslation({5, -1, 2});
        target->setRotationY(1.25f);
    }
    ASSERT_TRUE(scene->setPointChaseCameraEnabled(true, true));
    ASSERT_TRUE(scene->setOrientChaseCameraEnabled(true, true));
    EXPECT_TRUE(scene->isPointChaseCameraEnabled());
    EXPECT_TRUE(scene->isOrientChaseCameraEnabled());
    // The parent has jumped from (1, 2, 3) to (5, -1, 2) and turned from 0.5 to 1.25, while the
    // world poses compared below stay equal. The difference must therefore be taken up by the
    // transforms below "Cameras".
    EXPECT_TRUE(near(cameras->getTranslation(), {5, -1, 2})) << "chasing the target again";
    EXPECT_NEAR(cameras->getRotationY(), 1.25f, 1e-5f);
    expectSame(worldPoses(), chasing, "resumed with keep");

    // Without keep the cameras jump with "Cameras".
    ASSERT_TRUE(scene->setPointChaseCameraEnabled(false, true));
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"move again");
        target->setTranslation({-20, 0, 0});
    }
    // Taken after the target moved but before the reconnect, so the difference from the next
    // reading comes from the reconnect alone.
    const std::vector<Matrix> before = worldPoses();
    ASSERT_TRUE(scene->setPointChaseCameraEnabled(true, false));
    const std::vector<Matrix> jumped = worldPoses();
    // The target went from (5, -1, 2) to (-20, 0, 0), so the jump is far larger than this wider
    // tolerance.
    EXPECT_FALSE(jumped[0].equals(before[0], 1e-2f)) << "without keep the camera follows the jump";
}

// The bounds of a joint's shape come from a display setting in another database, so the scene must
// notice a change there and commit new bounds itself.
TEST_F(SceneTest, ShapeBoundsFollowTheDisplaySettings)
{
    Scene* scene = makeScene(L"Bounds");
    sgShapeNode* shape = nullptr;
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"joint");
        sgTransformNode* transform = placedTransform(scene, L"Hip", scene->getSceneRoot(), {0, 0, 0});
        shape = static_cast<sgShapeNode*>(scene->createNode(kSgShape, L"HipShape", transform));
        auto* joint = static_cast<JointNode*>(scene->createNode(JointNode::kClassTypeId, L"HipJoint", nullptr));
        // The radius is set to a value of its own to show that it does not enter the bounds: they
        // equal the display scale, later 3 with the radius still 2.
        joint->setJointRadius(2.0f);
        ASSERT_TRUE(joint->connectToInstance(shape, false));
    }
    scene->update(false);
    auto* roaming = static_cast<GlobalRoamingSettingsNode*>(Application::getGlobalRoamingSettingsNode());
    const float size = roaming->getAttribute(GlobalRoamingSettingsNode::kJointDisplayScale).asFloat();
    EXPECT_TRUE(near(shape->getLocalMaxBound(), {size, size, size}));

    // Registered after the joint is built, so the commit count starts from 0 at the first settings
    // change.
    Recorder recorder;
    ASSERT_TRUE(scene->addSceneObserver(&recorder));
    Settings* settings = running.host->getRoamingUserSettings();
    auto change = [&](std::size_t id, float value) {
        // The block is opened on the settings, so a commit seen by the recorder is one the scene
        // made in response. The block closes when the lambda returns, before the caller checks the
        // count.
        ChangeBlock block(settings, __FILE__, __LINE__, L"display");
        ASSERT_TRUE(roaming->getAttribute(id).setFloat(value));
    };
    change(GlobalRoamingSettingsNode::kLocatorDisplayScale, 7.0f);
    EXPECT_EQ(recorder.commits, 0) << "a setting the bounds do not read leaves the scene alone";
    change(GlobalRoamingSettingsNode::kJointDisplayScale, 3.0f);
    EXPECT_EQ(recorder.commits, 1);
    EXPECT_TRUE(near(shape->getLocalMaxBound(), {3, 3, 3}));
    EXPECT_TRUE(near(shape->getLocalMinBound(), {-3, -3, -3}));
    change(GlobalRoamingSettingsNode::kManipSize, 2.0f);
    EXPECT_EQ(recorder.commits, 2) << "the manipulator sizes refresh the bounds too";
    // The recorder lives on the stack while the scene outlives this body, so it must be
    // unregistered before it is destroyed.
    scene->removeSceneObserver(&recorder);
}

// Runs a registered command through the host and follows its effects: the selection it receives,
// the single commit it causes, its undo, and the observer calls for both.
TEST_F(SceneTest, ACommandRunsOnTheSceneSelectionIsUndoneAndObserversHearIt)
{
    Scene* scene = makeScene(L"Commands");
    ASSERT_TRUE(running.host->registerCommand(makeMark, nullptr));
    Recorder recorder;
    EXPECT_TRUE(scene->addSceneObserver(&recorder));
    EXPECT_TRUE(scene->addSceneObserver(&recorder)) << "twice is harmless";
    EXPECT_TRUE(scene->addScenePreObserver(&recorder));
    EXPECT_TRUE(scene->containsSceneObserver(&recorder));
    EXPECT_TRUE(scene->containsScenePreObserver(&recorder));

    Node* picked = nullptr;
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"pick");
        picked = scene->createNode(kSgTransform, L"Picked", nullptr);
    }
    SelectionList selection;
    selection.add(picked);
    scene->setSelectionList(selection);
    // The block that made the picked node has already been counted, so the checks below are
    // relative to this value. The node count, too, is taken after the pick and before the command.
    const int before = recorder.commits;
    const std::size_t nodes = scene->numNodes();

    ASSERT_TRUE(Application::runCommand(L"scene", L"mark", scene));
    EXPECT_EQ(MarkCommand::selected, 1u) << "the scene's selection at the time of the call";
    // One command gives one commit, however it edits the scene here, and that makes it one step
    // for undo.
    EXPECT_EQ(recorder.commits, before + 1);
    EXPECT_EQ(recorder.seen, scene);
    ASSERT_NE(scene->getNodeFromPath(L"|LogicalRoot|Marked"), nullptr);
    EXPECT_TRUE(Application::canRunCommand(L"scene", L"mark", scene));

    // Undo takes back only the command: "Marked" goes, the count returns to the saved value, and
    // the picked node from the earlier block stays.
    ASSERT_TRUE(scene->undo());
    EXPECT_EQ(scene->getNodeFromPath(L"|LogicalRoot|Marked"), nullptr);
    EXPECT_EQ(scene->numNodes(), nodes);
    EXPECT_EQ(recorder.commits, before + 2) << "the undo is reported too";
    EXPECT_GE(recorder.destroyed, 1u);
    EXPECT_GT(recorder.preChanges, 0);

    scene->clearSelection();
    // The optional text argument is passed this time, and the run must still see the selection as
    // it is now, not the one from the first run.
    ASSERT_TRUE(Application::runCommand(L"scene", L"mark", scene, L"text"));
    EXPECT_EQ(MarkCommand::selected, 0u) << "an empty selection gives an empty list";

    EXPECT_TRUE(scene->removeSceneObserver(&recorder));
    EXPECT_TRUE(scene->removeScenePreObserver(&recorder));
    EXPECT_FALSE(scene->containsSceneObserver(&recorder));
    // The registration was made on the host, not on the scene, so it is taken back there.
    running.host->unregisterCommand(L"scene", L"mark");
}

// A scene can be made without the change manager service that observers need. Observer calls then
// fail and log, while the startup rigs are still built.
TEST_F(SceneTest, WithoutAChangeManagerObserverCallsFailWithTheirMessages)
{
    Scene* scene = makeScene(L"Plain", 0);
    EXPECT_TRUE(logger.has(L"addScenePreObserver() failed. Scene does not have change manager service"))
        << "the scene's own pre-observer at construction";
    Recorder recorder;
    EXPECT_EQ(scene->addSceneObserver(&recorder), Status::kFail);
    EXPECT_EQ(scene->removeScenePreObserver(&recorder), Status::kFail);
    // A false answer here does not by itself mean "not registered": the query also logs that it
    // could not look.
    EXPECT_FALSE(scene->containsSceneObserver(&recorder));
    EXPECT_TRUE(logger.has(L"addSceneObserver() failed. Scene does not have change manager service"));
    EXPECT_TRUE(logger.has(L"containsSceneObserver() failed. Scene does not have change manager service"));
    EXPECT_NE(scene->getCamera(kCameraTop), nullptr) << "the rigs do not need one";
    // Destroyed by hand because the message checked below is logged during destruction. Clearing
    // the fixture's list then keeps the dead pointer from being used again.
    Application::destroyScene(scene);
    scenes.clear();
    EXPECT_TRUE(logger.has(L"removeScenePreObserver() failed. Scene does not have change manager service"));
    EXPECT_EQ(Application::numScenes(), 0u);
}

// A shape is raised when two conditions hold together: the raise filter selects the type of its
// data node, and its "Visible" attribute is true. The test switches one at a time.
TEST_F(SceneTest, TheRaiseFilterAndVisibilityRaiseAndLowerShapes)
{
    Scene* scene = makeScene(L"Raise");
    Node* transform = nullptr;
    Node* shape = nullptr;
    Node* data = nullptr;
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"build");
        transform = scene->createNode(kSgTransform, L"T", nullptr);
        shape = scene->createNode(kSgShape, L"S", transform);
        data = scene->createNode(kShape, L"D", nullptr);
        // "Visible" must be the first attribute added to these nodes, since the assertion below
        // expects it at id 6; adding "DataNode" to the shape earlier would take that place.
        ensureBool(transform, L"Visible", true);
        ensureBool(shape, L"Visible", true);
        ASSERT_EQ(shape->findAttribute(L"Visible").getId(), 6u) << "visibility is a scene-graph node's first attribute";
        Attribute instances = ensureInt(data, L"Instances");
        // This connection makes the node "D" the data node of the shape. The raise filter is
        // tested against its type, not against the type of the shape.
        ASSERT_TRUE(ensureInt(shape, L"DataNode").connect(instances, false, false));
    }
    // The transform is raised under the empty filter, so the filter condition does not apply to
    // it.
    EXPECT_TRUE(transform->isRaised());
    EXPECT_FALSE(shape->isRaised()) << "an empty raise filter selects no data node";

    SelectionFilter filter;
    filter.addNodeType(kShape);
    // Setting the filter re-evaluates shapes that already exist; no edit or update is needed
    // before the check.
    scene->setRaiseFilter(filter);
    EXPECT_TRUE(shape->isRaised());
    EXPECT_EQ(scene->getRaiseFilter(), filter);

    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"hide");
        shape->findAttribute(L"Visible").setBool(false);
    }
    EXPECT_FALSE(shape->isRaised()) << "hidden";
    {
        ChangeBlock block(scene, __FILE__, __LINE__, L"show");
        shape->findAttribute(L"Visible").setBool(true);
    }
    EXPECT_TRUE(shape->isRaised()) << "shown again";

    scene->setRaiseFilter(SelectionFilter());
    EXPECT_FALSE(shape->isRaised()) << "the filter no longer selects its data node";
    EXPECT_EQ(shape->findAttribute(L"ExplicitWatch").asInt(), 0);
    // The raise filter and the selection filter are separate: emptying the first leaves the second
    // still selecting shapes.
    EXPECT_TRUE(scene->getSelectionFilter().shouldSelectNodeType(kShape));
}
