/*
 * Checks the camera and trackball arithmetic on plain numbers, without drawing anything. The cases
 * place a camera, turn, move or zoom it, and compare the position, direction and distances it
 * reports with values worked out by hand. Calls that can refuse their input are tested for the
 * refusal too, some also for leaving the earlier state alone. Perspective and parallel cameras
 * share the pick ray and clip range cases through their common base pointer, because the two kinds
 * differ there in only a few results.
 */
#include "platform/scenix/Camera.h"
#include "platform/scenix/Trackball.h"

#include "SceneTestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace nvsg;
using scenixtest::expectNear;
using nvmath::Vec3f;

TEST(ScenixCamera, PickRayThroughTheCentreFollowsTheViewDirection)
{
    FrustumCameraSharedPtr cameras[] = {PerspectiveCamera::create(), ParallelCamera::create()};
    for (const auto& camera : cameras) {
        // Neither vector is prepared for the camera: the direction has length sqrt(6) and the up
        // vector is not perpendicular to it. The ray must still come back with unit length.
        camera->setPosition({3, 2, 1});
        ASSERT_TRUE(camera->setOrientation(Vec3f(1, -1, -2), Vec3f(0, 1, 0)));
        Vec3f origin, direction;
        // Pixel (320, 240) is the middle of a 640 by 480 viewport, so the ray has no sideways
        // offset and starts at the camera for both kinds.
        ASSERT_TRUE(camera->getPickRay(320, 240, 640, 480, origin, direction));
        expectNear(direction, nvmath::normalize(Vec3f(1, -1, -2)));
        expectNear(origin, {3, 2, 1});
        // Off centre, a perspective ray fans out; a parallel one keeps the direction.
        ASSERT_TRUE(camera->getPickRay(0, 240, 640, 480, origin, direction));
        // A dot product below 0.99 between unit vectors means the edge ray leans more than about 8
        // degrees from the view direction.
        if (camera->isKindOf(ParallelCamera::classInfo()))
            expectNear(direction, nvmath::normalize(Vec3f(1, -1, -2)));
        else
            EXPECT_LT(nvmath::dot(direction, camera->getDirection()), 0.99f);
        // A viewport without width gives no pixel position to work with, so the call reports
        // failure.
        EXPECT_FALSE(camera->getPickRay(0, 0, 0, 480, origin, direction));
    }
}

TEST(ScenixCamera, OrientationDirectionAndUp)
{
    auto camera = PerspectiveCamera::create();
    // A new camera looks along -z with +y up; the later cases that set no orientation build on
    // this.
    expectNear(camera->getDirection(), {0, 0, -1});
    expectNear(camera->getUpVector(), {0, 1, 0});
    ASSERT_TRUE(camera->setOrientation(Vec3f(1, 0, 0), Vec3f(0, 1, 0)));
    expectNear(camera->getDirection(), {1, 0, 0});
    expectNear(camera->getUpVector(), {0, 1, 0});
    // Up is parallel to the direction here, so the two span no plane and leave the roll undefined.
    // The call refuses them.
    EXPECT_FALSE(camera->setOrientation(Vec3f(0, 1, 0), Vec3f(0, 2, 0)));
    camera->setDirection({0, 0, 1});
    expectNear(camera->getDirection(), {0, 0, 1});
}

TEST(ScenixCamera, OrbitMoveAndRotate)
{
    auto camera = PerspectiveCamera::create();
    camera->setPosition({0, 0, 10});
    // Orbit a quarter turn about world up through the point 10 ahead (the origin).
    camera->orbit({0, 1, 0}, 10, 1.5707964f, false);
    // The offset from the pivot, (0, 0, 10), turns by 90 degrees about +y into (10, 0, 0), and the
    // camera keeps facing the pivot.
    expectNear(camera->getPosition(), {10, 0, 0});
    expectNear(camera->getDirection(), {-1, 0, 0});
    // Camera-relative move: one step forward.
    camera->move({0, 0, -1}, true);
    // Forward is now world -x, so the relative step (0, 0, -1) takes x from 10 to 9.
    expectNear(camera->getPosition(), {9, 0, 0});
    camera->move({0, 1, 0}, false);
    expectNear(camera->getPosition(), {9, 1, 0});
    // Rotating leaves the position alone.
    camera->rotate({0, 1, 0}, 1.5707964f, true);
    expectNear(camera->getPosition(), {9, 1, 0});
    expectNear(camera->getDirection(), {0, 0, 1});
}

TEST(ScenixCamera, ZoomToASphereAndByAFactor)
{
    auto perspective = PerspectiveCamera::create();
    perspective->setPosition({0, 0, 50});
    const nvmath::Sphere3f sphere({1, 2, 3}, 2.0f);
    ASSERT_TRUE(perspective->zoom(sphere, -1.0f, true));
    EXPECT_FLOAT_EQ(perspective->getFieldOfView(), 0.7853982f);
    // The sphere has to touch the sides of the view cone, hence the sine and not the tangent: 2 /
    // sin(22.5 degrees) is about 5.23, which puts the camera at z = 8.23.
    const float distance = 2.0f / std::sin(0.7853982f / 2);
    expectNear(perspective->getPosition(), {1, 2, 3 + distance});
    EXPECT_NEAR(perspective->getFocusDistance(), distance, 1e-4f);
    EXPECT_LE(perspective->getNearDistance(), distance - 2.0f + 1e-4f);
    EXPECT_GE(perspective->getFarDistance(), distance + 2.0f - 1e-4f);
    const Vec3f placed = perspective->getPosition();
    // A zero radius, a NaN radius and a NaN centre are each refused, and the position must stay
    // exactly where the good zoom put it.
    EXPECT_FALSE(perspective->zoom(nvmath::Sphere3f({0, 0, 0}, 0.0f), -1.0f, true));
    EXPECT_FALSE(perspective->zoom(nvmath::Sphere3f({0, 0, 0}, NAN), -1.0f, true));
    EXPECT_FALSE(perspective->zoom(nvmath::Sphere3f({NAN, 0, 0}, 1.0f), -1.0f, true));
    EXPECT_EQ(perspective->getPosition(), placed);
    ASSERT_TRUE(perspective->zoom(2.0f));
    // A factor of 2 halves the tangent of the half angle, not the angle itself: 0.414 becomes
    // 0.207, a field of view of about 23.4 degrees.
    EXPECT_NEAR(std::tan(perspective->getFieldOfView() / 2), std::tan(0.7853982f / 2) / 2, 1e-6f);
    EXPECT_FALSE(perspective->zoom(0.0f));
    EXPECT_FALSE(perspective->zoom(NAN));

    auto parallel = ParallelCamera::create();
    ASSERT_TRUE(parallel->zoom(sphere, -1.0f, false));
    // The window height becomes the sphere's diameter, 2 * 2 = 4, and the factor 4 below divides
    // it to 1.
    EXPECT_FLOAT_EQ(parallel->getWindowHeight(), 4.0f);
    EXPECT_NEAR(nvmath::length(parallel->getPosition() - sphere.center), parallel->getFocusDistance(), 1e-4f);
    ASSERT_TRUE(parallel->zoom(4.0f));
    EXPECT_FLOAT_EQ(parallel->getWindowHeight(), 1.0f);
}

TEST(ScenixTrackball, DragsTurnAboutThePerpendicularAxis)
{
    nvutil::Trackball ball;
    Vec3f axis;
    // The starting value -1 shows that a refused drag does not write the angle.
    float angle = -1;
    EXPECT_FALSE(ball.apply({0.2f, 0.2f}, {0.2f, 0.2f}, axis, angle));
    EXPECT_EQ(angle, -1.0f);
    // A drag to the right turns about +y, a drag upwards about -x; longer drags turn further.
    ASSERT_TRUE(ball.apply({0, 0}, {0.3f, 0}, axis, angle));
    expectNear(axis, {0, 1, 0});
    const float shortAngle = angle;
    EXPECT_GT(shortAngle, 0.0f);
    ASSERT_TRUE(ball.apply({0, 0}, {0.6f, 0}, axis, angle));
    EXPECT_GT(angle, shortAngle);
    ASSERT_TRUE(ball.apply({0, 0}, {0, 0.3f}, axis, angle));
    expectNear(axis, {-1, 0, 0});
    // Far outside the ball the turn stays finite.
    ASSERT_TRUE(ball.apply({-5, 0}, {5, 0}, axis, angle));
    EXPECT_TRUE(std::isfinite(angle));
}

TEST(ScenixCamera, ClipRangeHoldingTheSceneWidensAndNeverNarrows)
{
    struct Case
    {
        const char* name;
        bool perspective;
        nvmath::Sphere3f scene;
        // Expected range. A sphere 20 ahead with radius 5 reaches from 15 to 25, so only the far
        // plane moves, from 4 to 25. For the parallel camera, a sphere 5 behind with radius 2 has
        // its nearest depth at -7.
        float nearD;
        float farD;
    };
    // Both cameras stand at the origin looking along -z with the range 2 to 4.
    const Case cases[] = {
        {"inside the range", true, {{0, 0, -3}, 0.5f}, 2.0f, 4.0f},
        {"beyond the far plane", true, {{0, 0, -20}, 5.0f}, 2.0f, 25.0f},
        {"nearer than the near plane", true, {{0, 0, -1}, 0.5f}, 0.5f, 4.0f},
        // Around the camera the near plane stays a share of the far one.
        {"around the camera", true, {{0, 0, 0}, 100.0f}, 100.0f * FrustumCamera::minimumNearShare, 100.0f},
        {"wholly behind", true, {{0, 0, 50}, 5.0f}, 2.0f, 4.0f},
        {"empty", true, {{0, 0, -20}, -1.0f}, 2.0f, 4.0f},
        {"not finite", true, {{0, 0, -20}, std::numeric_limits<float>::infinity()}, 2.0f, 4.0f},
        // A parallel camera sees behind its position too.
        {"parallel, behind", false, {{0, 0, 5}, 2.0f}, -7.0f, 4.0f},
        {"parallel, beyond", false, {{0, 0, -20}, 5.0f}, 2.0f, 25.0f},
    };
    for (const Case& c : cases) {
        FrustumCameraSharedPtr camera = c.perspective ? FrustumCameraSharedPtr(PerspectiveCamera::create())
                                                      : FrustumCameraSharedPtr(ParallelCamera::create());
        camera->setPosition({0, 0, 0});
        camera->setNearDistance(2.0f);
        camera->setFarDistance(4.0f);
        float nearD = 0.0f;
        float farD = 0.0f;
        camera->getClipRangeHolding(c.scene, nearD, farD);
        EXPECT_FLOAT_EQ(nearD, c.nearD) << c.name;
        EXPECT_FLOAT_EQ(farD, c.farD) << c.name;
        // The camera's own range is left as it was.
        EXPECT_FLOAT_EQ(camera->getNearDistance(), 2.0f) << c.name;
        EXPECT_FLOAT_EQ(camera->getFarDistance(), 4.0f) << c.name;
    }
}
