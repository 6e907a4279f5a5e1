/*
 * Exercises the viewport's camera logic directly on a small scene graph, with no window. Each test
 * builds a scene, gives the model the scene and its world transform, and drives it through the
 * calls a viewport would make: menu commands, tracking, decoded frames, buffer resets and picks.
 * Results are read from the model's cameras, its overlay text and the view state, which holds the
 * camera in use and a single target distance shared by all cameras. Camera poses are mostly
 * checked through the point the camera looks at, not through its position.
 */
#include "app/viewport/ViewportModel.h"

#include "app/capture/SceneNodeFlags.h"

#include "tests/platform/scenix/SceneTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using nvmath::Sphere3f;
using nvmath::Vec3f;
using scenixtest::expectNear;

namespace {

// The session's scene as the model sees it: root group, world transform, and below it
// whatever a test hangs in.
struct SceneFixture
{
    nvsg::SceneSharedPtr scene = nvsg::Scene::create();
    nvsg::GroupSharedPtr root = nvsg::Group::create();
    nvsg::TransformSharedPtr world = nvsg::Transform::create();

    SceneFixture()
    {
        // The world transform sits between the root and whatever a test adds, so a change to it
        // moves all boxes at once.
        root->addChild(world);
        scene->setRootNode(root);
    }

    // A box of half size h at centre, under its own transform at offset; answers the box.
    nvsg::GeoNodeSharedPtr addBox(const Vec3f& offset, const Vec3f& centre, float h, bool outlined,
                                  nvsg::TransformSharedPtr* parent = nullptr)
    {
        auto box = scenixtest::makeBoxNode(centre, h);
        // The outlined bit alone decides whether a fit takes the box into account; the visible bit
        // is set on every box.
        box->setTraversalMask(kNodeVisibleBit | (outlined ? kNodeOutlinedBit : 0u));
        auto transform = scenixtest::translated(box, offset);
        world->addChild(transform);
        // Hands out the transform for tests that move, track or focus the node, since that is the
        // node they pass to the model.
        if (parent)
            *parent = transform;
        return box;
    }
};

// Where a camera's target point (position + direction * target distance) lies.
Vec3f targetPoint(const ViewportModel& model, const nvsg::Camera& camera)
{
    // The distance belongs to the view state and not to a camera, so the result makes sense only
    // for the camera the distance was last set for.
    return camera.getPosition() + camera.getDirection() * model.viewState->getTargetDistance();
}

TEST(ViewportModel, UnionOfSpheres)
{
    struct Row
    {
        const char* rule;
        Sphere3f a, b, expected;
    };
    // A negative radius marks an empty sphere, and with two empty ones the second comes back.
    // Spheres apart span both: in the unequal row they reach from y = -2 to 5, so the radius is
    // 3.5 and the centre 1.5. Nearly equal centres follow another rule, the midpoint with the
    // larger radius plus half the distance: 1.5e-7 + 0.5e-7 = 2e-7, where the spanning rule would
    // give 1.75e-7.
    const Row rows[] = {
        {"a empty", {{0, 0, 0}, -1}, {{1, 2, 3}, 2}, {{1, 2, 3}, 2}},
        {"b empty", {{1, 2, 3}, 2}, {{0, 0, 0}, -1}, {{1, 2, 3}, 2}},
        {"both empty", {{0, 0, 0}, -1}, {{5, 0, 0}, -2}, {{5, 0, 0}, -2}},
        {"a holds b", {{0, 0, 0}, 5}, {{1, 0, 0}, 2}, {{0, 0, 0}, 5}},
        {"b holds a", {{1, 0, 0}, 2}, {{0, 1, 0}, 6}, {{0, 1, 0}, 6}},
        {"same centre", {{0, 0, 0}, 1e-7f}, {{1e-7f, 0, 0}, 1.5e-7f}, {{0.5e-7f, 0, 0}, 2e-7f}},
        {"apart, equal", {{0, 0, 0}, 1}, {{4, 0, 0}, 1}, {{2, 0, 0}, 3}},
        {"apart, unequal", {{0, 0, 0}, 2}, {{0, 4, 0}, 1}, {{0, 1.5f, 0}, 3.5f}},
        {"overlapping", {{0, 0, 0}, 2}, {{0, 0, 2}, 2}, {{0, 0, 1}, 3}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        const Sphere3f u = ViewportModel::unionBoundingSpheres(row.a, row.b);
        // The tolerance shrinks with the radius; a fixed one such as 1e-5 would let the row with
        // the tiny spheres pass with any result near zero.
        expectNear(u.center, row.expected.center, 1e-9f + 1e-6f * std::fabs(row.expected.radius));
        EXPECT_NEAR(u.radius, row.expected.radius, 1e-6f * std::fabs(row.expected.radius));
    }
}

TEST(ViewportModel, InvertMatrix)
{
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(ViewportModel::invertMatrix(identity));
    EXPECT_EQ(identity[0], 1.0f);

    const float general[16] = {2, 0, 0, 0, 1, 3, 0, 0, 0, 1, 4, 0, 5, 6, 7, 1};
    float inverse[16];
    // The inversion works in place, so the source is kept for the product below.
    std::copy(general, general + 16, inverse);
    ASSERT_TRUE(ViewportModel::invertMatrix(inverse));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            // Row of the source times column of the inverse; the sums must give the identity
            // matrix.
            for (int k = 0; k < 4; ++k)
                sum += general[r * 4 + k] * inverse[k * 4 + c];
            EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, 1e-5f);
        }

    // The second row is twice the first, so there is no inverse. The call must report that and
    // leave all sixteen values as they were.
    float singular[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float before[16] = {1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_FALSE(ViewportModel::invertMatrix(singular));
    EXPECT_TRUE(std::equal(singular, singular + 16, before));
}

TEST(ViewportModel, ScriptedCameraGoesThroughTheWorldRotationOnly)
{
    SceneFixture session;
    nvmath::Trafo zUpToYUp;
    zUpToYUp.setOrientation(nvmath::Quatf({1, 0, 0}, -1.5707964f));
    // If this translation took part, the expected x below would be 6 and not 1.
    zUpToYUp.setTranslation({5, 0, 0});
    session.world->setTrafo(zUpToYUp);
    ViewportModel model(session.scene, session.world, nullptr);
    int repaints = 0;
    model.requestRepaint = [&] { ++repaints; };
    // The camera is placed this far behind the requested point, so the test looks at the target
    // point and not at the position.
    model.viewState->setTargetDistance(4.0f);
    const nvsg::Camera& camera = *model.scriptedCamera;
    const nvmath::Quatf orientation = camera.getOrientation();

    // The inverse read transposed is the rotation itself; its translation drops out.
    model.moveScriptableCamera({1, 2, 3});
    // A turn of -90 degrees about x takes (x, y, z) to (x, z, -y), so (1, 2, 3) becomes (1, 3,
    // -2).
    expectNear(targetPoint(model, camera), {1, 3, -2}, 1e-4f);
    EXPECT_EQ(camera.getOrientation().w, orientation.w);
    EXPECT_EQ(repaints, 1);
    // It moves whether or not it is the camera in use.
    EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.defaultCamera));

    // A singular transform is used as it stands (transposed, so again without translation).
    nvmath::Trafo flat;
    // Scaling z by zero leaves the matrix without an inverse. With the matrix used directly, (1,
    // 2, 3) becomes (1, 2, 0).
    flat.setScaling({1, 1, 0});
    flat.setTranslation({5, 6, 7});
    session.world->setTrafo(flat);
    model.moveScriptableCamera({1, 2, 3});
    expectNear(targetPoint(model, camera), {1, 2, 0}, 1e-4f);
}

TEST(ViewportModel, OverlayTextNamesTheCameraThenFitThenScript)
{
    SceneFixture session;
    ViewportModel model(session.scene, session.world, nullptr);
    struct Row
    {
        int menu;
        bool autoFit;
        const char* script;
        const char* expected;
    };
    // The text is the camera's name and a space, then the fit mark with its own space if fitting
    // is on, then the script's text. An empty script therefore leaves a trailing space.
    const Row rows[] = {
        {ViewportMenu_Default, false, "", "PERSPECTIVE "},
        {ViewportMenu_Orthographic, false, "", "ORTHO "},
        {ViewportMenu_Scripted, false, "cam 2", "SCRIPTED cam 2"},
        {ViewportMenu_Tracking, false, "", "TRACKING "},
        {ViewportMenu_Default, true, "hello", "PERSPECTIVE (OUTLINE FIT) hello"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        model.onMenuCommand(row.menu);
        model.autoFitOutlined = row.autoFit;
        model.scriptOverlayText = row.script;
        // The two fields above are written directly, after the command has run, so the text has to
        // be rebuilt by hand.
        model.updateOverlayText();
        EXPECT_EQ(model.overlayText, row.expected);
    }
    // Also a perspective camera, but not one of the model's own: the name depends on which camera
    // object is in use, not on its type.
    model.viewState->setCamera(nvsg::PerspectiveCamera::create());
    model.autoFitOutlined = false;
    model.scriptOverlayText.clear();
    model.updateOverlayText();
    EXPECT_EQ(model.overlayText, "!unknown! ");

    model.scriptOverlayText = std::string(600, 'x');
    model.updateOverlayText();
    // The limit covers the whole text, so the camera's name takes up part of it and the script's
    // text loses its end.
    EXPECT_EQ(model.overlayText.size(), ViewportModel::MaxOverlayText);
}

TEST(ViewportModel, ConstructionStartsWithDefaultCamera)
{
    SceneFixture session;
    ViewportModel model(session.scene, session.world, nullptr);
    model.updateOverlayText();
    EXPECT_EQ(model.overlayText, "PERSPECTIVE ");
    EXPECT_EQ(model.viewState->getScene(), session.scene);
    // The value is a quarter of pi, or 45 degrees. FitToOutlined below gives its reference camera
    // the same angle, as the zoom distance depends on it.
    for (const auto& camera : {model.defaultCamera, model.scriptedCamera, model.trackingCamera})
        EXPECT_FLOAT_EQ(camera->getFieldOfView(), 0.7853982f);
}

TEST(ViewportModel, FitToOutlinedFramesTheUnionOfOutlinedSpheres)
{
    SceneFixture session;
    session.addBox({-3, 0, 0}, {0, 0, 0}, 1.0f, true);
    session.addBox({3, 0, 0}, {0, 1, 0}, 1.0f, true);
    // Large, far away and not outlined: if the fit counted it, the sphere would be much bigger and
    // its centre pulled back.
    session.addBox({0, 0, -40}, {0, 0, 0}, 5.0f, false);
    ViewportModel model(session.scene, session.world, nullptr);
    model.onMenuCommand(ViewportMenu_Orthographic); // the default camera is fitted all the same
    model.fitToOutlined();
    EXPECT_EQ(model.viewState->getTraversalMask(), 0xffffffu);

    // The bounding sphere of a box of half size 1 has the radius sqrt(3). The two centres are
    // sqrt(37), about 6.08, apart, so the union has a radius of about 4.77 around (0, 0.5, 0).
    const float r = std::sqrt(3.0f);
    const Sphere3f expected = ViewportModel::unionBoundingSpheres({{-3, 0, 0}, r}, {{3, 1, 0}, r});
    auto reference = nvsg::PerspectiveCamera::create();
    reference->setFieldOfView(0.7853982f);
    reference->zoom(expected, -1.0f, true);
    expectNear(model.defaultCamera->getPosition(), reference->getPosition(), 1e-3f);
    EXPECT_NEAR(model.viewState->getTargetDistance(), nvmath::length(reference->getPosition() - expected.center),
                1e-3f);
    expectNear(targetPoint(model, *model.defaultCamera), expected.center, 1e-3f);
    // Fitting moves the default camera but does not switch to it; the orthographic one stays in
    // use.
    EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.orthoCamera));
}

TEST(ViewportModel, FitWithNothingUsableLeavesTheCamera)
{
    SceneFixture session;
    session.addBox({0, 0, 0}, {0, 0, 0}, 1.0f, false);
    // Outlined but without geometry, so it has no extent to fit. The plain box has an extent but
    // no outline, so neither of the two counts.
    auto empty = nvsg::GeoNode::create();
    empty->setTraversalMask(kNodeVisibleBit | kNodeOutlinedBit);
    session.world->addChild(empty);
    ViewportModel model(session.scene, session.world, nullptr);
    const Vec3f before = model.defaultCamera->getPosition();
    model.fitToOutlined();
    expectNear(model.defaultCamera->getPosition(), before);
    EXPECT_FLOAT_EQ(model.viewState->getTargetDistance(), 1.0f);
}

TEST(ViewportModel, AutoFitCommandSwitchesToDefaultAndFits)
{
    SceneFixture session;
    session.addBox({10, 0, 0}, {0, 0, 0}, 1.0f, true);
    ViewportModel model(session.scene, session.world, nullptr);
    model.onMenuCommand(ViewportMenu_Scripted);
    // The command is a toggle. Turning it on switches to the default camera and fits at once,
    // without waiting for a frame; the second call below turns it off again. The result tells
    // whether the id was known, hence false for 4242.
    EXPECT_TRUE(model.onMenuCommand(ViewportMenu_AutoFit));
    EXPECT_TRUE(model.autoFitOutlined);
    EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.defaultCamera));
    EXPECT_EQ(model.overlayText, "PERSPECTIVE (OUTLINE FIT) ");
    expectNear(targetPoint(model, *model.defaultCamera), {10, 0, 0}, 1e-3f);
    model.onMenuCommand(ViewportMenu_AutoFit);
    EXPECT_EQ(model.overlayText, "PERSPECTIVE ");
    EXPECT_FALSE(model.onMenuCommand(4242));
}

TEST(ViewportModel, TrackingFollowsTheNodeAndBufferResetForgetsIt)
{
    SceneFixture session;
    nvsg::TransformSharedPtr agent;
    auto body = session.addBox({2, 0, 0}, {0, 0, 0}, 1.0f, false, &agent);
    ViewportModel model(session.scene, session.world, nullptr);
    // Turned on first so the test can see that tracking turns it off; both would otherwise want to
    // steer the view.
    model.autoFitOutlined = true;
    const nvsg::Path* notified = nullptr;
    int notifications = 0;
    model.trackingTargetChanged = [&](const nvsg::Path* path) {
        notified = path;
        ++notifications;
    };
    model.setTrackingTarget(agent);
    EXPECT_EQ(notifications, 1);
    ASSERT_NE(notified, nullptr);
    EXPECT_FALSE(model.autoFitOutlined);
    EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.trackingCamera));
    EXPECT_EQ(model.overlayText, "TRACKING ");
    const nvsg::Camera& camera = *model.trackingCamera;
    expectNear(targetPoint(model, camera), {2, 0, 0}, 1e-3f);
    // Taken once after tracking has zoomed in. Later frames must keep both values, so the camera
    // shifts along with the agent without turning or zooming.
    const float distance = model.viewState->getTargetDistance();
    const Vec3f direction = camera.getDirection();

    // Frames move the agent; the camera keeps its orientation and distance and follows.
    for (const Vec3f& where : {Vec3f{5, 1, 0}, Vec3f{-4, 0, 7}}) {
        // The box is centred on its transform's origin, so the agent's translation is also the
        // point the camera must look at.
        agent->setTranslation(where);
        model.onFrameDecodedLate();
        expectNear(targetPoint(model, camera), where, 1e-3f);
        expectNear(camera.getDirection(), direction);
        EXPECT_FLOAT_EQ(model.viewState->getTargetDistance(), distance);
    }

    // A node that left the scene is still safe to hold; the camera just stays.
    session.world->clearChildren();
    // Without a path from the scene to the tracked node there is no new centre to follow, so the
    // frame must leave the position alone.
    const Vec3f parked = camera.getPosition();
    model.onFrameDecodedLate();
    expectNear(camera.getPosition(), parked);

    // Set so the reset has something to clear: it must drop the script's text and the tracked
    // node, return to the default camera and rebuild the overlay.
    model.scriptOverlayText = "x";
    model.onBufferReset();
    EXPECT_FALSE(model.trackedNode);
    EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.defaultCamera));
    EXPECT_EQ(model.overlayText, "PERSPECTIVE ");
    EXPECT_TRUE(model.scriptOverlayText.empty());
    (void)body;
}

TEST(ViewportModel, CameraSwitchingCopiesPosesAsDocumented)
{
    SceneFixture session;
    ViewportModel model(session.scene, session.world, nullptr);
    // The steps below build on one another: each expects the pose that the one before left, so
    // their order matters.
    model.defaultCamera->setPosition({1, 2, 3});
    model.useTrackingCamera(); // from the default camera: pose copied, nothing tracked, no zoom
    expectNear(model.trackingCamera->getPosition(), {1, 2, 3});
    model.trackingCamera->setPosition({4, 5, 6});
    model.useDefaultCamera(); // from a perspective camera: its pose comes along
    expectNear(model.defaultCamera->getPosition(), {4, 5, 6});

    // A position no other camera has, so a wrong copy would show up in the default camera.
    model.orthoCamera->setPosition({9, 9, 9});
    model.onMenuCommand(ViewportMenu_Orthographic);
    model.useDefaultCamera(); // the orthographic pose is not copied
    expectNear(model.defaultCamera->getPosition(), {4, 5, 6});
    model.onMenuCommand(ViewportMenu_Scripted);
    model.useTrackingCamera(); // not from the default camera: no copy
    expectNear(model.trackingCamera->getPosition(), {4, 5, 6});
}

TEST(ViewportModel, ZoomKeepsTargetDistanceAtLeastATenth)
{
    SceneFixture session;
    ViewportModel model(session.scene, session.world, nullptr);
    // Such a small sphere brings the camera so close that the lower limit takes over, and the
    // distance is exactly 0.1. The larger sphere is past the limit and must leave the camera
    // outside its radius.
    model.zoomCameraToSphere({{0, 0, 0}, 0.001f}, model.defaultCamera);
    EXPECT_FLOAT_EQ(model.viewState->getTargetDistance(), 0.1f);
    model.zoomCameraToSphere({{0, 0, 0}, 10.0f}, model.defaultCamera);
    EXPECT_GT(model.viewState->getTargetDistance(), 10.0f);
}

TEST(ViewportModel, FocusOnNodeZoomsTheDefaultCamera)
{
    SceneFixture session;
    nvsg::TransformSharedPtr agent;
    session.addBox({0, 0, -6}, {0, 0, 0}, 1.0f, false, &agent);
    ViewportModel model(session.scene, session.world, nullptr);
    // Starts from another camera to show that focusing, unlike fitting, also makes the default
    // camera the one in use.
    model.onMenuCommand(ViewportMenu_Orthographic);
    model.focusOnNode(agent);
    EXPECT_EQ(model.viewState->getCamera(), nvsg::CameraSharedPtr(model.defaultCamera));
    expectNear(targetPoint(model, *model.defaultCamera), {0, 0, -6}, 1e-3f);
    const Vec3f before = model.defaultCamera->getPosition();
    // A node with no place in the scene has no path and so no sphere to zoom to; the call must
    // change nothing.
    model.focusOnNode(nvsg::Group::create()); // not in the scene
    expectNear(model.defaultCamera->getPosition(), before);
}

TEST(ViewportModel, PickingReturnsThePathOfTheBodyUnderThePixel)
{
    SceneFixture session;
    nvsg::TransformSharedPtr agent;
    auto body = session.addBox({0, 0, 0}, {0, 0, 0}, 1.0f, false, &agent);
    ViewportModel model(session.scene, session.world, nullptr);
    // Looks from z = 10 straight at the box, so the middle pixel (50, 50) hits it. With a 45
    // degree view the box fills only about the middle quarter of the image, and (2, 2) misses.
    model.defaultCamera->setPosition({0, 0, 10});
    const auto hit = model.pickAt(50, 50, 100, 100);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->path->getTail(), nvsg::NodeSharedPtr(body));
    // One step up from the tail is the box's transform, so a caller can get from the picked
    // geometry to the node that moves it.
    EXPECT_EQ(hit->path->getFromTail(1), nvsg::NodeSharedPtr(agent));
    EXPECT_FALSE(model.pickAt(2, 2, 100, 100).has_value());
    // Nodes outside the view mask are not picked.
    body->setTraversalMask(0x80000000u);
    EXPECT_FALSE(model.pickAt(50, 50, 100, 100).has_value());
}

TEST(ViewportModel, CameraMenuItems)
{
    SceneFixture session;
    nvsg::TransformSharedPtr agent;
    session.addBox({0, 0, 0}, {0, 0, 0}, 1.0f, false, &agent);
    ViewportModel model(session.scene, session.world, nullptr);
    // Turns the menu into one string so that order, separators and checks are compared together: a
    // bar ends each item, a star marks a checked one and a dash stands for a separator.
    auto labels = [&] {
        std::string all;
        for (const ViewportMenuItem& item : model.cameraMenuItems())
            all += (item.kind == ViewportMenuItem::Kind::Separator ? std::string("-")
                                                                    : item.label + (item.checked ? "*" : "")) +
                   "|";
        return all;
    };
    EXPECT_EQ(labels(), "Cameras|Default*|-|Orthographic|Scripted|-|Options|Auto-Fit to Outlined|-|"
                        "Display Global Debug Draw|Global Debug Draw Overlay|");
    // Adds the Tracking item and moves the check mark to it, because setting a target also
    // switches to the tracking camera.
    model.setTrackingTarget(agent);
    EXPECT_EQ(labels(), "Cameras|Default|Tracking*|-|Orthographic|Scripted|-|Options|Auto-Fit to Outlined|-|"
                        "Display Global Debug Draw|Global Debug Draw Overlay|");
    const auto items = model.cameraMenuItems();
    // Index 0 is the Cameras heading. The Tracking item moves all later ones down by one, so the
    // id and not the position says which command an item stands for.
    EXPECT_EQ(items[1].id, ViewportMenu_Default);
    EXPECT_EQ(items[2].id, ViewportMenu_Tracking);
    EXPECT_EQ(items[2].icon, ViewportMenuItem::Icon::Tracking);
}

TEST(ViewportModel, ReleasesAreClicksOnlyWithoutADrag)
{
    struct Row
    {
        bool right, shift, drag;
        ViewportClick click;
    };
    // Shift changes the meaning of the right button only, from the camera menu to tracking; the
    // left button selects with or without it. A drag turns the release of either button into no
    // click.
    const Row rows[] = {
        {true, false, false, ViewportClick::CameraMenu}, {true, false, true, ViewportClick::None},
        {true, true, false, ViewportClick::Track},       {false, false, false, ViewportClick::Select},
        {false, true, false, ViewportClick::Select},     {false, false, true, ViewportClick::None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.right << r.shift << r.drag);
        EXPECT_EQ(ViewportModel::classifyRelease(r.right, r.shift, r.drag), r.click);
    }
}

} // namespace
