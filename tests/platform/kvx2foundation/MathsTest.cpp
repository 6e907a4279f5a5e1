#include "platform/kvx2foundation/Anchor.h"
#include "platform/kvx2foundation/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kvx;

namespace {

constexpr float kHalfPi = 1.57079632679f;

void expectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_TRUE(a.equals(b, 1e-5f)) << a.x << " " << a.y << " " << a.z << " vs " << b.x << " " << b.y << " " << b.z;
}

} // namespace

TEST(Quat, RotationsAboutTheAxesTurnTheOtherAxes)
{
    struct Case { Vector3 axis; Vector3 in; Vector3 out; };
    const Case cases[] = {
        {Vector3::kOneZ, Vector3::kOneX, Vector3::kOneY},
        {Vector3::kOneX, Vector3::kOneY, Vector3::kOneZ},
        {Vector3::kOneY, Vector3::kOneZ, Vector3::kOneX},
    };
    for (const Case& c : cases)
        expectNear(Quat::fromAxisAngle(c.axis, kHalfPi).rotate(c.in), c.out);
}

TEST(Quat, ProductWithConjugateIsIdentityAndOrderIsOtherThenThis)
{
    const Quat q = Quat::fromEulerXYZ(0.3f, -1.1f, 2.0f);
    const Quat p = q * q.conjugate();
    EXPECT_NEAR(p.w, 1.0f, 1e-6f);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    const Quat x = Quat::fromAxisAngle(Vector3::kOneX, kHalfPi);
    const Quat z = Quat::fromAxisAngle(Vector3::kOneZ, kHalfPi);
    // (z * x) turns by x first: Y -> Z, then by z: Z stays Z.
    expectNear((z * x).rotate(Vector3::kOneY), Vector3::kOneZ);
    expectNear(Quat::multiply(z, x).rotate(Vector3::kOneY), Vector3::kOneZ); // the Hamilton product z·x
    expectNear(Quat::multiply(x, z).rotate(Vector3::kOneY), -Vector3::kOneX);
    expectNear(Quat::fromEulerXYZ(kHalfPi, 0, kHalfPi).rotate(Vector3::kOneY), (z * x).rotate(Vector3::kOneY));
}

TEST(Quat, ShortestRotationTakesUpOntoTheTarget)
{
    const Vector3 targets[] = {Vector3::kOneY, Vector3::kOneZ, -Vector3::kOneY, Vector3(1, 1, 0)};
    for (Vector3 target : targets) {
        target.normalise();
        expectNear(Quat::fromTo(Vector3::kOneY, target).rotate(Vector3::kOneY), target);
    }
}

TEST(Matrix, MatchesQuatAndInvertsToIdentity)
{
    const Quat q = Quat::fromEulerXYZ(0.4f, 0.2f, -0.7f);
    const Vector3 t(1, 2, 3);
    const Matrix m = Matrix::fromQuatTranslation(q, t);
    const Vector3 p(0.5f, -2, 4);
    expectNear(m.transformPoint(p), q.rotate(p) + t);
    expectNear(m.getTranslation(), t);
    Matrix inverse;
    ASSERT_TRUE(m.inverse(inverse));
    EXPECT_TRUE((m * inverse).equals(Matrix::kIdentity, 1e-5f));
    Matrix zero;
    std::fill(zero.m, zero.m + 16, 0.0f);
    EXPECT_FALSE(zero.inverse(inverse));
}

TEST(Maths, ValidityTestsCatchNonFiniteValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(Vector3(1, 2, 3).isValid());
    EXPECT_FALSE(Vector3(1, nan, 3).isValid());
    EXPECT_FALSE(Vector3(inf, 0, 0).isValid());
    Matrix m;
    EXPECT_TRUE(m.isValidFloats());
    m.m[7] = inf;
    EXPECT_FALSE(m.isValidFloats());
    EXPECT_TRUE(Colour(0, nan, 0).hasNaN());
    Vector3 zero;
    EXPECT_FALSE(zero.normalise());
}

TEST(Geometry, BoxRayAndFrustumTests)
{
    const BoundingBox box{{-1, -1, -1}, {1, 1, 1}};
    float t = 0;
    EXPECT_TRUE(box.intersects(Ray{{0, 0, 5}, {0, 0, -1}}, 0.0f, t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_FALSE(box.intersects(Ray{{3, 0, 5}, {0, 0, -1}}, 0.0f, t));
    EXPECT_TRUE(box.intersects(Ray{{1.5f, 0, 5}, {0, 0, -1}}, 0.6f, t));

    Frustum f; // the slab -2 <= x, y, z <= 2
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        f.planes[i] = Plane{normals[i], 2.0f};
    EXPECT_EQ(f.classify(box), Frustum::kInside);
    EXPECT_EQ(f.classify(BoundingBox{{1, 1, 1}, {3, 3, 3}}), Frustum::kIntersect);
    EXPECT_EQ(f.classify(BoundingBox{{5, 5, 5}, {6, 6, 6}}), Frustum::kOutside);
}

TEST(Anchor, HandlesTurnInvalidWithTheirAnchor)
{
    Handle handle;
    EXPECT_FALSE(handle.isValid());
    {
        Anchor anchor;
        handle.set(anchor);
        EXPECT_TRUE(handle.isValid());
        Anchor copy(anchor); // a copy is a new owner
        Handle other(copy);
        EXPECT_TRUE(other.isValid());
    }
    EXPECT_FALSE(handle.isValid());
}
