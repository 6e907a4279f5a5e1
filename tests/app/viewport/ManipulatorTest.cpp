/*
 * Drives the cylindrical, trackball and walk camera manipulators without a window: a test sets
 * members of an InputDevice, calls updateFrame, and compares the camera pose, distances and
 * returned flag with values worked out from the pixels moved. ViewFixture holds the device, render
 * target and view state and connects them to a manipulator. Drags are differences between samples,
 * so a test first takes a sample that fixes the start and then one that moves. The walk
 * manipulator instead aims by the pointer's position and steps by the frame time.
 */
#include "app/viewport/CylindricalCameraManipulator.h"
#include "app/viewport/TrackballCameraManipulator.h"
#include "app/viewport/WalkCameraManipulator.h"

#include "tests/app/viewport/InputDevice.h"
#include "tests/platform/scenix/SceneTestHelpers.h"

#include "platform/scenix/Scene.h"

#include <gtest/gtest.h>

#include <cmath>

using nvmath::Vec3f;
using scenixtest::expectNear;
using viewporttest::InputDevice;

namespace {

// Pointer positions are normalized to -1..1 with y upward, so the centre (400, 300) is (0, 0), and
// 400 pixels across or 300 up make one unit.
constexpr int Width = 800;
constexpr int Height = 600;
constexpr float Pi = 3.14159265f;

float angleBetween(const Vec3f& a, const Vec3f& b)
{
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that. The result has no sign, so a test that cares about the direction of a
    // turn must check a component too.
    return std::acos(std::clamp(nvmath::dot(nvmath::normalize(a), nvmath::normalize(b)), -1.0f, 1.0f));
}

// A view state 800 x 600 pixels wide whose camera stands at (0, 0, 10) looking at the origin.
struct ViewFixture
{
    nvsg::ViewStateSharedPtr viewState = nvsg::ViewState::create();
    nvui::RenderTargetSharedPtr target = nvui::RenderTarget::create();
    InputDevice device;

    // The camera passed in decides the kind of view: perspective by default, a ParallelCamera for
    // the orthographic cases.
    explicit ViewFixture(nvsg::CameraSharedPtr camera = nvsg::PerspectiveCamera::create())
    {
        camera->setPosition({0.0f, 0.0f, 10.0f});
        viewState->setCamera(camera);
        // Equal to the camera's distance from the origin, which makes the origin the target point.
        viewState->setTargetDistance(10.0f);
        target->setSize(Width, Height);
    }

    nvsg::Camera& camera() { return *viewState->getCamera(); }

    template <typename M>
    void attach(M& manipulator)
    {
        // The manipulator is given the device's address, so the fixture must outlive it; tests
        // declare the view first.
        manipulator.bindHID(&device);
        manipulator.setRenderTarget(target);
        manipulator.setViewState(viewState);
        // Called last, with the view state in place: the walk manipulator's reference direction
        // comes from the camera, and the first sample after a reset must count as a start, not a
        // move.
        manipulator.reset();
    }

    // Moves the pointer to (x, y) and lets the manipulator take the sample.
    template <typename M>
    bool moveTo(M& manipulator, int x, int y)
    {
        device.position = {x, y};
        // A frame time of 0 is enough here because drags depend on pixels, not on time. The result
        // tells whether the camera was changed.
        return manipulator.updateFrame(0.0f);
    }
};

nvsg::SceneSharedPtr sceneWith(const nvsg::NodeSharedPtr& node)
{
    auto root = nvsg::Group::create();
    root->addChild(node);
    auto scene = nvsg::Scene::create();
    scene->setRootNode(root);
    return scene;
}

TEST(CursorState, FirstSampleAfterRearmIsItsOwnPrevious)
{
    CursorState cursor;
    cursor.samplePointer(300, 200);
    cursor.sampleWheel(120);
    EXPECT_EQ(cursor.previousX, 300);
    EXPECT_EQ(cursor.previousY, 200);
    EXPECT_FALSE(cursor.wheelMoved());
    cursor.samplePointer(310, 190);
    cursor.sampleWheel(240);
    EXPECT_EQ(cursor.previousX, 300);
    EXPECT_EQ(cursor.previousY, 200);
    EXPECT_EQ(cursor.wheel - cursor.previousWheel, 120);
    cursor.rearm();
    cursor.samplePointer(50, 60);
    EXPECT_EQ(cursor.previousX, 50);
    // Pointer and wheel are rearmed separately. Only the pointer has been sampled since rearm, so
    // the wheel's flag is still waiting for its own first sample.
    EXPECT_EQ(cursor.resetFlags, CursorState::ResetWheel);
}

TEST(CylindricalManipulator, ModeTableByCameraKind)
{
    struct Row
    {
        int code;
        ManipulatorMode perspective;
        ManipulatorMode other;
    };
    // The code is a sum of bits, as the drag tests below confirm: left 1, middle 2, right 4,
    // control 8, alt 32. So 10 is control + middle and 36 is alt + right. The whole code must
    // match: 3, left and middle together, selects nothing although 2 alone orbits. Without a
    // perspective camera, orbit and rotate fall away, pan stays and dolly becomes zoom.
    const Row rows[] = {
        {1, ManipulatorMode::None, ManipulatorMode::None}, // left alone stays free for picking
        {2, ManipulatorMode::Orbit, ManipulatorMode::None},
        {33, ManipulatorMode::Orbit, ManipulatorMode::None},
        {9, ManipulatorMode::Pan, ManipulatorMode::Pan},
        {34, ManipulatorMode::Pan, ManipulatorMode::Pan},
        {10, ManipulatorMode::Rotate, ManipulatorMode::None},
        {36, ManipulatorMode::Dolly, ManipulatorMode::Zoom},
        {4, ManipulatorMode::None, ManipulatorMode::None},
        {17, ManipulatorMode::None, ManipulatorMode::None},
        {3, ManipulatorMode::None, ManipulatorMode::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(CylindricalCameraManipulatorHIDSync::modeFor(row.code, true), row.perspective);
        EXPECT_EQ(CylindricalCameraManipulatorHIDSync::modeFor(row.code, false), row.other);
    }
}

TEST(CylindricalManipulator, MiddleDragOfHalfTheWidthOrbitsQuarterTurnAboutWorldUp)
{
    ViewFixture view;
    CylindricalCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.middle = true;
    // The press sample after the reset must not move the camera, wherever the pointer is.
    EXPECT_FALSE(view.moveTo(manipulator, 400, 300));
    expectNear(view.camera().getPosition(), {0.0f, 0.0f, 10.0f});
    // Ten steps of 40 pixels are 0.1 each in normalized x. One unit is a quarter turn, so each
    // step turns 9 degrees and together they make 90.
    for (int x = 440; x <= 800; x += 40)
        EXPECT_TRUE(view.moveTo(manipulator, x, 300));
    EXPECT_EQ(manipulator.getMode(), ManipulatorMode::Orbit);
    // The camera went a quarter round the target point (the origin), still looking at it.
    expectNear(view.camera().getPosition(), {10.0f, 0.0f, 0.0f}, 1e-3f);
    expectNear(view.camera().getDirection(), {-1.0f, 0.0f, 0.0f}, 1e-4f);
}

TEST(CylindricalManipulator, VerticalOrbitTurnsAboutTheCameraSideAxis)
{
    ViewFixture view;
    CylindricalCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.alt = true;
    view.device.left = true;
    view.moveTo(manipulator, 400, 300);
    view.moveTo(manipulator, 400, 150); // up by a quarter of the height: ny grows by 0.5
    // 0.5 of a quarter turn is 0.785 radians, or 45 degrees. The angle is unsigned, hence the
    // separate check below that the camera went up.
    EXPECT_NEAR(angleBetween(view.camera().getDirection(), {0.0f, 0.0f, -1.0f}), 0.5f * 1.5707964f, 1e-4f);
    // Dragging up swings the camera up over the target.
    EXPECT_GT(view.camera().getPosition().y, 0.0f);
    EXPECT_NEAR(nvmath::length(view.camera().getPosition()), 10.0f, 1e-3f);
}

TEST(CylindricalManipulator, OrthographicCameraDoesNotOrbitOrRotate)
{
    ViewFixture view(nvsg::ParallelCamera::create());
    CylindricalCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.middle = true;
    view.moveTo(manipulator, 400, 300);
    EXPECT_FALSE(view.moveTo(manipulator, 800, 300));
    // With the middle button still held this turns code 2 into 10, the rotate row, which is also
    // None for an orthographic camera.
    view.device.control = true;
    EXPECT_FALSE(view.moveTo(manipulator, 600, 200));
    expectNear(view.camera().getPosition(), {0.0f, 0.0f, 10.0f});
    expectNear(view.camera().getDirection(), {0.0f, 0.0f, -1.0f});
}

TEST(CylindricalManipulator, LeftButtonAloneLeavesTheCamera)
{
    ViewFixture view;
    CylindricalCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.left = true;
    view.moveTo(manipulator, 100, 100);
    EXPECT_FALSE(view.moveTo(manipulator, 700, 500));
    EXPECT_EQ(manipulator.getMode(), ManipulatorMode::None);
    expectNear(view.camera().getPosition(), {0.0f, 0.0f, 10.0f});
}

TEST(CylindricalManipulator, PanMovesBySpeedTimesTargetDistancePerPixel)
{
    ViewFixture view;
    CylindricalCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.control = true;
    view.device.left = true;
    view.moveTo(manipulator, 400, 300);
    // 100 pixels right and 50 down: e = 0.001 * 10, so the camera goes 1 left and 0.5 up
    // (the scene follows the pointer).
    EXPECT_TRUE(view.moveTo(manipulator, 500, 350));
    expectNear(view.camera().getPosition(), {-1.0f, 0.5f, 10.0f});
    // Pan counts from the previous sample, so the same pixel again gives a zero step and reports
    // no change.
    EXPECT_FALSE(view.moveTo(manipulator, 500, 350));
}

TEST(CylindricalManipulator, PanWithMajorAxisLockKeepsTheLargerComponent)
{
    ViewFixture view;
    CylindricalCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    manipulator.axisLocks().lockMajorAxis = true;
    view.device.control = true;
    view.device.left = true;
    view.moveTo(manipulator, 400, 300);
    // The steps would be 1 left and 0.3 up; the lock keeps the larger and drops the other
    // entirely.
    view.moveTo(manipulator, 500, 330);
    expectNear(view.camera().getPosition(), {-1.0f, 0.0f, 10.0f});
}

TEST(CylindricalManipulator, RotateTurnsInPlaceByTheUnscaledDelta)
{
    ViewFixture view;
    CylindricalCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.control = true;
    view.device.middle = true;
    view.moveTo(manipulator, 400, 300);
    view.moveTo(manipulator, 600, 300); // nx grows by 0.5: turn by -0.5 about world up
    expectNear(view.camera().getPosition(), {0.0f, 0.0f, 10.0f});
    // Turning (0, 0, -1) by -0.5 about the y axis gives this vector. The normalized step is used
    // directly as radians; the orbit scaling would have made it 0.785.
    expectNear(view.camera().getDirection(), {std::sin(0.5f), 0.0f, -std::cos(0.5f)});
}

TEST(CylindricalManipulator, AltRightDragDolliesPerspectiveAndZoomsOrthographic)
{
    {
        ViewFixture view;
        CylindricalCameraManipulatorHIDSync manipulator;
        view.attach(manipulator);
        // The focus distance is stored apart from the target distance, so it is set to the same 10
        // to show that a dolly takes 1 off both.
        view.camera().setFocusDistance(10.0f);
        view.device.alt = true;
        view.device.right = true;
        view.moveTo(manipulator, 400, 300);
        EXPECT_TRUE(view.moveTo(manipulator, 400, 400)); // d = 10 * 0.001 * 100 = 1
        expectNear(view.camera().getPosition(), {0.0f, 0.0f, 9.0f});
        EXPECT_FLOAT_EQ(view.viewState->getTargetDistance(), 9.0f);
        EXPECT_FLOAT_EQ(view.camera().getFocusDistance(), 9.0f);
    }
    {
        auto ortho = nvsg::ParallelCamera::create();
        ortho->setWindowHeight(4.0f);
        ViewFixture view(ortho);
        CylindricalCameraManipulatorHIDSync manipulator;
        view.attach(manipulator);
        view.device.alt = true;
        view.device.right = true;
        view.moveTo(manipulator, 400, 300);
        EXPECT_TRUE(view.moveTo(manipulator, 400, 400)); // factor 10 / (10 - 1)
        // Moving an orthographic camera would not change the size of the picture, so the window
        // height shrinks instead, from 4 to 3.6, while position and target distance stay.
        EXPECT_NEAR(ortho->getWindowHeight(), 4.0f * 9.0f / 10.0f, 1e-5f);
        expectNear(view.camera().getPosition(), {0.0f, 0.0f, 10.0f});
        EXPECT_FLOAT_EQ(view.viewState->getTargetDistance(), 10.0f);
    }
}

TEST(CylindricalManipulator, DollyStopsShortOfTheTargetAndFocusStaysAtLeastOne)
{
    ViewFixture view;
    CylindricalCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.camera().setFocusDistance(3.0f);
    view.device.alt = true;
    view.device.right = true;
    view.moveTo(manipulator, 400, 0);
    // The target distance goes from 10 to 4. The focus distance would become 3 - 6 = -3 and is
    // held at 1.
    view.moveTo(manipulator, 400, 600); // d = 6
    EXPECT_FLOAT_EQ(view.viewState->getTargetDistance(), 4.0f);
    EXPECT_FLOAT_EQ(view.camera().getFocusDistance(), 1.0f);
    view.moveTo(manipulator, 400, 0);
    view.moveTo(manipulator, 400, 600); // d = 0.001 * 4 * 600 = 2.4
    view.moveTo(manipulator, 400, 0);
    // Set directly so that the next step has a known size: 0.001 * 1 * 1200 pixels = 1.2, more
    // than the distance left.
    view.viewState->setTargetDistance(1.0f);
    const Vec3f before = view.camera().getPosition();
    view.moveTo(manipulator, 400, 1200); // d = 1.2 would pass the target: it stops 0.1 short
    // The floor has to lie above zero. Steps are proportional to this distance, so at 0 every
    // later step would be 0 too and the camera could not get out again.
    EXPECT_FLOAT_EQ(view.viewState->getTargetDistance(), 0.1f);
    expectNear(view.camera().getPosition(), before + view.camera().getDirection() * 0.9f);
    EXPECT_FALSE(view.moveTo(manipulator, 400, 1300)); // at the floor nothing moves further in
    // And the way back out works from there: the target grows again.
    view.moveTo(manipulator, 400, 300);
    // From y = 1300 to 300 is 1000 pixels back: 0.001 * 0.1 * 1000 = 0.1 outward, so the distance
    // doubles to 0.2.
    EXPECT_GT(view.viewState->getTargetDistance(), 0.1f);

    // A burst of wheel notches in one step (50 of them) stops at the floor too; as many back
    // out restore a usable distance.
    view.device.alt = false;
    view.device.right = false;
    view.viewState->setTargetDistance(10.0f);
    // 6000 wheel units in one frame ask for 10 * 0.001 * 6000 = 60, far past the target, so the
    // step is cut to end at the floor.
    view.device.wheel += 50 * 120;
    EXPECT_TRUE(manipulator.updateFrame(0.0f));
    EXPECT_FLOAT_EQ(view.viewState->getTargetDistance(), 0.1f);
    // Each notch out multiplies the distance by 1.12, and 0.1 * 1.12^50 is about 28.9. The way
    // back passes the starting 10 because the way in was cut short.
    for (int notch = 0; notch < 50; ++notch) {
        view.device.wheel -= 120;
        manipulator.updateFrame(0.0f);
    }
    EXPECT_GT(view.viewState->getTargetDistance(), 10.0f);
}

TEST(CylindricalManipulator, WheelDolliesPerspectiveOnlyAndOncePerNotch)
{
    ViewFixture view;
    CylindricalCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.moveTo(manipulator, 400, 300);
    view.device.wheel = 120; // d = 10 * 0.001 * 120
    EXPECT_TRUE(manipulator.updateFrame(0.0f));
    expectNear(view.camera().getPosition(), {0.0f, 0.0f, 8.8f});
    // While Alt + right dollies, the wheel is not applied a second time.
    view.device.alt = true;
    view.device.right = true;
    view.device.wheel = 240;
    view.moveTo(manipulator, 400, 400);
    // The pointer went 100 pixels down and the wheel 120 units on in the same frame. The expected
    // step is 8.8 * 0.001 * 120 = 1.056, to 7.744: the wheel's amount is used in place of the
    // pointer's, not added to it.
    EXPECT_NEAR(view.viewState->getTargetDistance(), 8.8f - 8.8f * 0.001f * 120.0f, 1e-4f);

    ViewFixture ortho(nvsg::ParallelCamera::create());
    CylindricalCameraManipulatorHIDSync other;
    ortho.attach(other);
    ortho.moveTo(other, 400, 300);
    ortho.device.wheel = 120;
    // The wheel does not zoom an orthographic camera either: nothing changes and the frame reports
    // so.
    EXPECT_FALSE(other.updateFrame(0.0f));
    expectNear(ortho.camera().getPosition(), {0.0f, 0.0f, 10.0f});
}

TEST(CylindricalManipulator, NothingWithoutDeviceViewStateOrTarget)
{
    ViewFixture view;
    CylindricalCameraManipulatorHIDSync manipulator;
    EXPECT_FALSE(manipulator.updateFrame(0.0f));
    // Connected by hand instead of through attach, which would also set the render target. Without
    // the target there is no size to normalize pixels by, so even a held middle button must do
    // nothing.
    manipulator.bindHID(&view.device);
    manipulator.setViewState(view.viewState);
    view.device.middle = true;
    view.moveTo(manipulator, 0, 0);
    EXPECT_FALSE(view.moveTo(manipulator, 400, 300));
    expectNear(view.camera().getPosition(), {0.0f, 0.0f, 10.0f});
}

TEST(TrackballManipulator, ModeTableFirstMatchingRowWins)
{
    struct Row
    {
        bool h, left, middle, control, shift;
        ManipulatorMode mode;
    };
    using M = ManipulatorMode;
    // H wins over any buttons. Below it the modifiers must match exactly, so left with shift is
    // not an orbit; without H, shift selects something only together with left, middle and
    // control.
    const Row rows[] = {
        {true, true, true, true, true, M::LookAt},    {false, true, true, true, true, M::DollyZoom},
        {false, true, true, true, false, M::Zoom},    {false, true, true, false, true, M::None},
        {false, true, true, false, false, M::Dolly},  {false, true, false, false, false, M::Orbit},
        {false, true, false, true, false, M::Rotate}, {false, true, false, false, true, M::None},
        {false, true, false, true, true, M::None},    {false, false, true, false, false, M::Pan},
        {false, false, true, true, false, M::Roll},   {false, false, true, true, true, M::None},
        {false, false, true, false, true, M::None},   {false, false, false, true, true, M::None},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.h << r.left << r.middle << r.control << r.shift);
        EXPECT_EQ(TrackballCameraManipulatorHIDSync::modeFor(r.h, r.left, r.middle, r.control, r.shift), r.mode);
    }
}

TEST(TrackballManipulator, OrbitIsMeasuredFromTheDragStart)
{
    // The same drag in one step and in many steps ends at the same pose.
    auto drag = [](int steps) {
        ViewFixture view;
        TrackballCameraManipulatorHIDSync manipulator;
        view.attach(manipulator);
        // A sample with no button, then the press on the same pixel, so both runs start their drag
        // at the centre.
        view.moveTo(manipulator, 400, 300);
        view.device.left = true;
        view.moveTo(manipulator, 400, 300);
        // 1 and 10 both divide 200 and 100 evenly, so integer division still ends each run exactly
        // on (600, 200).
        for (int i = 1; i <= steps; ++i)
            view.moveTo(manipulator, 400 + 200 * i / steps, 300 - 100 * i / steps);
        return std::pair(view.camera().getPosition(), view.camera().getDirection());
    };
    const auto [onePosition, oneDirection] = drag(1);
    const auto [manyPosition, manyDirection] = drag(10);
    expectNear(onePosition, manyPosition, 1e-4f);
    expectNear(oneDirection, manyDirection, 1e-4f);
    EXPECT_NEAR(nvmath::length(onePosition), 10.0f, 1e-3f);

    // The angle is the one the virtual trackball gives for the start and end points.
    Vec3f axis;
    float angle = 0.0f;
    // The end pixel (600, 200) is 200 / 400 = 0.5 across and 100 / 300 = 1/3 up.
    ASSERT_TRUE(nvutil::Trackball().apply({0.0f, 0.0f}, {0.5f, 1.0f / 3.0f}, axis, angle));
    EXPECT_NEAR(angleBetween(oneDirection, {0.0f, 0.0f, -1.0f}), angle, 1e-4f);
}

TEST(TrackballManipulator, ShiftLocksOrbitToTheMajorAxis)
{
    ViewFixture view;
    TrackballCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.moveTo(manipulator, 400, 300);
    view.device.left = true;
    view.moveTo(manipulator, 400, 300);
    manipulator.axisLocks().lockMajorAxis = true;
    // Shift itself would end the orbit (it selects nothing with one button), so the lock is
    // set directly; a mostly horizontal drag then turns about the up axis only.
    TrackballCameraManipulator& base = manipulator;
    view.device.position = {600, 280};
    // Samples and orbits by hand, since updateFrame would choose a mode from the buttons first.
    // The move is 0.5 across and 20 / 300, about 0.07, up, so the lock keeps the horizontal part.
    manipulator.samplePointer(600, 280);
    EXPECT_TRUE(base.orbit());
    EXPECT_NEAR(view.camera().getPosition().y, 0.0f, 1e-4f);
    EXPECT_NEAR(view.camera().getDirection().y, 0.0f, 1e-4f);
}

TEST(TrackballManipulator, ShiftWithOneButtonSelectsNothing)
{
    ViewFixture view;
    TrackballCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.shift = true;
    view.device.left = true;
    view.moveTo(manipulator, 400, 300);
    // Without shift both drags in this test would act: left alone orbits and middle alone pans.
    EXPECT_FALSE(view.moveTo(manipulator, 700, 100));
    view.device.left = false;
    view.device.middle = true;
    EXPECT_FALSE(view.moveTo(manipulator, 100, 500));
    expectNear(view.camera().getPosition(), {0.0f, 0.0f, 10.0f});
}

TEST(TrackballManipulator, DollyRefusesToReachTheTarget)
{
    ViewFixture view;
    TrackballCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.camera().setFocusDistance(7.0f);
    view.device.left = true;
    view.device.middle = true;
    view.moveTo(manipulator, 400, 0);
    EXPECT_TRUE(view.moveTo(manipulator, 400, 500)); // d = 5
    EXPECT_FLOAT_EQ(view.viewState->getTargetDistance(), 5.0f);
    // Unlike the cylindrical dolly, this one leaves the focus distance alone.
    EXPECT_FLOAT_EQ(view.camera().getFocusDistance(), 7.0f);
    // 1000 pixels at distance 5 give 0.001 * 5 * 1000 = 5. A step that would reach the target is
    // dropped whole, where the cylindrical manipulator shortens it to stop at 0.1.
    EXPECT_FALSE(view.moveTo(manipulator, 400, 1500)); // d = 5: t - d = 0 is refused
    EXPECT_FLOAT_EQ(view.viewState->getTargetDistance(), 5.0f);
    expectNear(view.camera().getPosition(), {0.0f, 0.0f, 5.0f});
}

TEST(TrackballManipulator, ZoomDollyZoomAndRoll)
{
    {
        ViewFixture view;
        TrackballCameraManipulatorHIDSync manipulator;
        view.attach(manipulator);
        auto& camera = static_cast<nvsg::PerspectiveCamera&>(view.camera());
        const float fov = camera.getFieldOfView();
        view.device.left = view.device.middle = view.device.control = true;
        view.moveTo(manipulator, 400, 300);
        view.moveTo(manipulator, 400, 400); // factor 10 / 9
        // Zoom scales the tangent of half the field of view, which sets the size of the picture,
        // and not the angle itself. The factor 10 / 9 multiplies the tangent by 0.9.
        EXPECT_NEAR(std::tan(camera.getFieldOfView() / 2), std::tan(fov / 2) * 0.9f, 1e-5f);
        EXPECT_FLOAT_EQ(view.viewState->getTargetDistance(), 10.0f);

        view.device.shift = true; // dolly-zoom: move 1 in, zoom by as much
        // Repeats the last pixel so that the new mode starts with a zero step.
        view.moveTo(manipulator, 400, 400);
        view.moveTo(manipulator, 400, 500);
        EXPECT_FLOAT_EQ(view.viewState->getTargetDistance(), 9.0f);
        expectNear(view.camera().getPosition(), {0.0f, 0.0f, 9.0f});
        // The zoom above left the target distance at 10, so 100 pixels again mean d = 1 and a
        // second factor of 0.9: 0.81 in total.
        EXPECT_NEAR(std::tan(camera.getFieldOfView() / 2), std::tan(fov / 2) * 0.9f * 0.9f, 1e-5f);
    }
    {
        ViewFixture view;
        TrackballCameraManipulatorHIDSync manipulator;
        view.attach(manipulator);
        view.device.middle = view.device.control = true;
        view.moveTo(manipulator, 800, 300); // (1, 0)
        view.moveTo(manipulator, 400, 0);   // (0, 1): the sign of q x p is negative
        // The angle in radians is the length of the step from (1, 0) to (0, 1), the root of 1 + 1,
        // not the quarter turn between the points. The sign comes from q x p = 0 * 0 - 1 * 1 = -1.
        const float expected = -std::sqrt(2.0f);
        expectNear(view.camera().getUpVector(), {-std::sin(expected), std::cos(expected), 0.0f}, 1e-4f);
    }
}

TEST(TrackballManipulator, LookAtTargetsThePickedSurface)
{
    ViewFixture view;
    view.viewState->setScene(sceneWith(scenixtest::makeBoxNode({0.0f, 0.0f, 0.0f}, 1.0f)));
    TrackballCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.keyH = true;
    EXPECT_TRUE(view.moveTo(manipulator, 400, 300));
    // The ray through the centre pixel runs from z = 10 along -z and meets the near face of the
    // box at z = 1, so the distance is 9.
    EXPECT_NEAR(view.viewState->getTargetDistance(), 9.0f, 1e-3f);
    EXPECT_FALSE(view.moveTo(manipulator, 5, 5)); // a ray past the box changes nothing
    EXPECT_NEAR(view.viewState->getTargetDistance(), 9.0f, 1e-3f);
}

// A flat ground square at y = 0, 100 wide, made of two triangles.
nvsg::GeoNodeSharedPtr makeGround()
{
    const Vec3f corners[] = {{-50, 0, -50}, {50, 0, -50}, {50, 0, 50}, {-50, 0, 50}};
    // Both triangles are wound so that their normals point up. For the first, (corner 2 - corner
    // 0) x (corner 1 - corner 0) = (100, 0, 100) x (100, 0, 0) = (0, 10000, 0).
    static const std::uint32_t tris[] = {0, 2, 1, 0, 3, 2};
    auto set = nvsg::VertexAttributeSet::create();
    set->setVertices(corners, 4);
    auto indices = nvsg::IndexSet::create();
    indices->setData(tris, 6);
    auto primitive = nvsg::Primitive::create();
    primitive->setPrimitiveType(nvsg::PRIMITIVE_TRIANGLES);
    primitive->setVertexAttributeSet(set);
    primitive->setIndexSet(indices);
    auto geo = nvsg::GeoNode::create();
    geo->addDrawable(nvsg::StateSet::create(), primitive);
    return geo;
}

TEST(WalkManipulator, WalksOnTheGroundAtEyeHeight)
{
    ViewFixture view;
    view.viewState->setScene(sceneWith(makeGround()));
    WalkCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.position = {400, 300}; // the centre looks along the reference direction
    // The camera starts level with the ground at y = 0 and is lifted to the eye height of 2.
    EXPECT_TRUE(manipulator.updateFrame(0.0f));
    // dt 0: no step, only down onto the ground.
    expectNear(view.camera().getPosition(), {0.0f, 2.0f, 10.0f}, 1e-4f);
    expectNear(view.camera().getDirection(), {0.0f, 0.0f, -1.0f}, 1e-4f);

    view.device.keyW = true;
    manipulator.updateFrame(0.5f); // speed 1: half a unit forward
    expectNear(view.camera().getPosition(), {0.0f, 2.0f, 9.5f}, 1e-4f);
    // Shift doubles the speed: 0.5 * 1 * 2 = 1 unit forward, from 9.5 to 8.5.
    view.device.shift = true;
    manipulator.updateFrame(0.5f);
    expectNear(view.camera().getPosition(), {0.0f, 2.0f, 8.5f}, 1e-4f);
    view.device.keyW = false;
    view.device.shift = false;
    view.device.keyD = true;
    manipulator.updateFrame(1.0f);
    expectNear(view.camera().getPosition(), {1.0f, 2.0f, 8.5f}, 1e-4f);
    view.device.keyD = false;
    view.device.keyA = true;
    // Two units left from x = 1 end at -1. The pointer has stayed at the centre, so sideways is
    // still along the x axis.
    manipulator.updateFrame(2.0f);
    expectNear(view.camera().getPosition(), {-1.0f, 2.0f, 8.5f}, 1e-4f);
}

TEST(WalkManipulator, PointerAimsTheViewAbsolutely)
{
    ViewFixture view;
    WalkCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.position = {800, 300}; // the right edge turns 144 degrees to the right
    manipulator.updateFrame(0.0f);
    // Degrees to radians, negative for a turn to the right. The expected direction is about (0.59,
    // 0, 0.81), to the right and behind the start.
    const float yaw = -144.0f * 0.017453292f;
    expectNear(view.camera().getDirection(), {-std::sin(yaw), 0.0f, -std::cos(yaw)}, 1e-4f);
    // The pointer's place alone sets the view, so going back to the middle column also undoes the
    // 144 degree turn.
    view.device.position = {400, 0}; // the top edge looks 72 degrees up
    manipulator.updateFrame(0.0f);
    EXPECT_NEAR(view.camera().getDirection().y, std::sin(72.0f * 0.017453292f), 1e-4f);
}

TEST(WalkManipulator, SpeedEyeHeightAndFlags)
{
    ViewFixture view;
    WalkCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    view.device.position = {400, 300};
    // This first frame takes wheel 0 as the value later steps are counted from.
    manipulator.updateFrame(0.0f);
    view.device.wheel = -50; // speed 1 - 5 is floored at 0
    manipulator.updateFrame(0.0f);
    EXPECT_FLOAT_EQ(manipulator.getBaseSpeed(), 0.0f);
    // -30 is 20 above the last total of -50, and at 0.1 per unit that adds 2 to the floored speed
    // of 0. The part cut off by the floor is not remembered; otherwise the result would be 1 - 3.
    view.device.wheel = -30;
    manipulator.updateFrame(0.0f);
    EXPECT_FLOAT_EQ(manipulator.getBaseSpeed(), 2.0f);

    view.device.keyQ = true;
    manipulator.updateFrame(0.0f);
    // One frame with Q held adds 0.8 to the starting height of 2, although the frame time is 0:
    // the change is per frame, not per second.
    EXPECT_FLOAT_EQ(manipulator.getEyeHeight(), 2.8f);
    view.device.keyQ = false;
    view.device.keyE = true;
    // The height goes 2.0, 1.2, 0.4 and then 0, where the fourth frame would pass below it; the
    // fifth shows that it stays there.
    for (int i = 0; i < 5; ++i)
        manipulator.updateFrame(0.0f);
    EXPECT_FLOAT_EQ(manipulator.getEyeHeight(), 0.0f);

    view.device.keyE = false;
    view.device.middle = true;
    view.device.shift = true;
    manipulator.updateFrame(0.0f);
    EXPECT_EQ(manipulator.getMovementFlags(), WalkCameraManipulator::Look | WalkCameraManipulator::Walk);
    // The base speed 2 doubled by shift, with a minus sign for the middle button.
    EXPECT_FLOAT_EQ(manipulator.getSpeed(), -4.0f);
    view.device.middle = false;
    // Shift is still held, but it just scales a movement; with no button or key walking, the speed
    // is 0.
    manipulator.updateFrame(0.0f);
    EXPECT_EQ(manipulator.getMovementFlags(), WalkCameraManipulator::Look);
    EXPECT_FLOAT_EQ(manipulator.getSpeed(), 0.0f);
}

TEST(WalkManipulator, ResetTakesTheGroundDirectionOfTheCamera)
{
    ViewFixture view;
    view.camera().setOrientation(Vec3f{1.0f, -1.0f, 0.0f}, Vec3f{0.0f, 1.0f, 0.0f});
    WalkCameraManipulatorHIDSync manipulator;
    view.attach(manipulator);
    // The camera looks down at a slant along (1, -1, 0). Dropping the y part and normalizing
    // leaves (1, 0, 0), and attach alone brings this about, with no frame run.
    expectNear(manipulator.getReferenceDirection(), {1.0f, 0.0f, 0.0f});
}

} // namespace
