/*
 * Pins down the conventions of the matrix, quaternion and sphere types by sending known points
 * through them. Matrix products apply the left factor first while quaternion products apply the
 * right one first, so code that mixes the two has to swap the order.
 */
#include "platform/scenix/Math.h"

#include "SceneTestHelpers.h"

#include <gtest/gtest.h>

using namespace nvmath;
using scenixtest::expectNear;

// Row vectors: the translation lives in elements 12 to 14 and a product applies left first.
TEST(ScenixMath, RowVectorLayoutAndComposition)
{
    const Mat44f t = Mat44f::translation({1, 2, 3});
    EXPECT_EQ(t.m[12], 1.0f);
    EXPECT_EQ(t.m[13], 2.0f);
    EXPECT_EQ(t.m[14], 3.0f);
    // With this turn and the translation, r * t takes (1, 0, 0) to (0, 1, 0) and then (1, 3, 3),
    // while t * r goes through (2, 2, 3) to (-2, 2, 3).
    const Mat44f r = Mat44f::rotation(Quatf({0, 0, 1}, 1.5707964f)); // x axis onto y axis
    expectNear(r.transformPoint({1, 0, 0}), {0, 1, 0});
    // Rotate first, then translate.
    expectNear((r * t).transformPoint({1, 0, 0}), {1, 3, 3});
    // Translate first, then rotate.
    expectNear((t * r).transformPoint({1, 0, 0}), {-2, 2, 3});
}

TEST(ScenixMath, TrafoMatrixRoundTripAndInverse)
{
    Trafo trafo;
    trafo.setTranslation({4, -1, 2});
    trafo.setOrientation(Quatf({1, 1, 0}, 0.7f));
    trafo.setScaling({2, 3, 0.5f});
    const Mat44f m = trafo.getMatrix();
    EXPECT_EQ(m.getTranslation(), Vec3f(4, -1, 2));
    Trafo back;
    back.setMatrix(m);
    expectNear(back.getScaling(), {2, 3, 0.5f});
    expectNear(back.getTranslation(), {4, -1, 2});
    // The rebuilt matrix is compared instead of the quaternion, because q and -q describe the same
    // rotation.
    const Mat44f again = back.getMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(again.m[i], m.m[i], 1e-5f) << i;

    Mat44f inverse;
    ASSERT_TRUE(m.invert(inverse));
    const Mat44f product = m * inverse;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(product.m[i], Mat44f().m[i], 1e-5f) << i;
    // A zero scale on y flattens space, so there is no inverse.
    Mat44f singular = Mat44f::scaling({1, 0, 1});
    EXPECT_FALSE(singular.invert(inverse));
}

TEST(ScenixMath, QuaternionProductAppliesRightFirst)
{
    const Quatf aboutZ({0, 0, 1}, 1.5707964f);
    const Quatf aboutX({1, 0, 0}, 1.5707964f);
    // x -> (z turn) y -> (x turn) z
    expectNear(rotate(aboutX * aboutZ, {1, 0, 0}), {0, 0, 1});
    const Quatf q = quatFromMatrix(Mat44f::rotation(aboutX * aboutZ));
    expectNear(rotate(q, {0, 1, 0}), rotate(aboutX * aboutZ, {0, 1, 0}));
    // Opposite directions have a zero cross product and so give no axis; the half turn must still
    // come out.
    expectNear(rotate(rotationBetween({0, 0, -1}, {0, 0, 1}), {0, 0, -1}), {0, 0, 1});
}

TEST(ScenixMath, SphereUnion)
{
    const Sphere3f empty;
    const Sphere3f a({0, 0, 0}, 1);
    const Sphere3f b({4, 0, 0}, 1);
    EXPECT_EQ(unite(empty, a).radius, 1.0f);
    EXPECT_EQ(unite(a, Sphere3f({0.5f, 0, 0}, 0.25f)).radius, 1.0f);
    const Sphere3f ab = unite(a, b);
    // Together the spheres cover x from -1 to 5, hence radius 3 about x = 2.
    EXPECT_FLOAT_EQ(ab.radius, 3.0f);
    expectNear(ab.center, {2, 0, 0});
}
