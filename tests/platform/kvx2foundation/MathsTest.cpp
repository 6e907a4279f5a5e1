/*
 * Checks the vector, quaternion, matrix, ray, plane, sphere, box and frustum code with cases small
 * enough to work out by hand, and the handles that follow an anchor's lifetime. Many cases turn
 * one axis onto another by a quarter turn, which shows both the sign of a rotation and the order
 * of a product. Others feed in degenerate input, such as zero lengths, NaN, singular matrices and
 * collinear points, and pin the fallback that callers get. Results that went through trigonometry
 * or division are mostly compared with a tolerance, exact ones with plain equality.
 */
#include "platform/kvx2foundation/Anchor.h"
#include "platform/kvx2foundation/Maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kvx;

namespace {

constexpr float kHalfPi = 1.57079632679f;

// Compares within 1e-5, since a quarter turn from a rounded kHalfPi leaves tiny remainders where
// zeros are expected.
void expectNear(const Vector3& a, const Vector3& b)
{
    EXPECT_TRUE(a.equals(b, 1e-5f)) << a.x << " " << a.y << " " << a.z << " vs " << b.x << " " << b.y << " " << b.z;
}

} // namespace

TEST(Quat, RotationsAboutTheAxesTurnTheOtherAxes)
{
    struct Case { Vector3 axis; Vector3 in; Vector3 out; };
    // The right-handed cycle X to Y to Z to X; a flipped sign would give the negated axis.
    const Case cases[] = {
        {Vector3::kOneZ, Vector3::kOneX, Vector3::kOneY},
        {Vector3::kOneX, Vector3::kOneY, Vector3::kOneZ},
        {Vector3::kOneY, Vector3::kOneZ, Vector3::kOneX},
    };
    for (const Case& c : cases)
        expectNear(Quat::fromAxisAngle(c.axis, kHalfPi).rotateVector(c.in), c.out);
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
    expectNear((z * x).rotateVector(Vector3::kOneY), Vector3::kOneZ);
    expectNear(Quat::multiply(z, x).rotateVector(Vector3::kOneY), Vector3::kOneZ); // the Hamilton product z·x
    // Here z acts first and takes Y to -X, which the turn about X leaves alone, so swapping the
    // factors gives a different result.
    expectNear(Quat::multiply(x, z).rotateVector(Vector3::kOneY), -Vector3::kOneX);
    // The Euler form applies X before Z, the same order as z * x.
    expectNear(Quat::fromEulerXYZ(kHalfPi, 0, kHalfPi).rotateVector(Vector3::kOneY), (z * x).rotateVector(Vector3::kOneY));
}

TEST(Quat, ShortestRotationTakesUpOntoTheTarget)
{
    // Straight down is the hard case: up and target are opposite, so their cross product is zero
    // and gives no axis to turn about.
    const Vector3 targets[] = {Vector3::kOneY, Vector3::kOneZ, -Vector3::kOneY, Vector3(1, 1, 0)};
    // Taken by value because normalise() works in place and the array is const.
    for (Vector3 target : targets) {
        target.normalise();
        expectNear(Quat::fromTo(Vector3::kOneY, target).rotateVector(Vector3::kOneY), target);
    }
}

TEST(Matrix, MatchesQuatAndInvertsToIdentity)
{
    const Quat q = Quat::fromEulerXYZ(0.4f, 0.2f, -0.7f);
    const Vector3 t(1, 2, 3);
    const Matrix m = Matrix::fromQuatTranslation(q, t);
    const Vector3 p(0.5f, -2, 4);
    expectNear(m.transformVector(p), q.rotateVector(p) + t);
    expectNear(m.getTranslation(), t);
    Matrix inverse = m;
    // invert() overwrites the matrix and reports success, so m is kept apart for the product
    // below.
    ASSERT_TRUE(inverse.invert());
    EXPECT_TRUE((m * inverse).equals(Matrix::kIdentity, 1e-5f));
    Matrix zero;
    std::fill(zero.m, zero.m + 16, 0.0f);
    EXPECT_FALSE(zero.invert());
    EXPECT_EQ(zero.m[0], 0.0f) << "a singular matrix is left as it was";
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
    // One bad entry among the sixteen is enough to fail the test.
    m.m[7] = inf;
    EXPECT_FALSE(m.isValidFloats());
    EXPECT_TRUE(Colour(0, nan, 0).hasNaN());
}

TEST(Vector3, NormaliseReturnsTheFormerLengthAndFallsBackToUnitX)
{
    // The fourth float must stay out of the length: sqrt(9 + 16) is 5, while counting the 7 would
    // give about 8.6.
    Vector3 v(3, 0, 4, 7);
    EXPECT_FLOAT_EQ(v.normalise(), 5.0f);
    expectNear(v, {0.6f, 0, 0.8f});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (Vector3 degenerate : {Vector3(), Vector3(nan, 0, 0)}) {
        // Written as "not greater than zero" so that a returned NaN passes as well as a returned
        // 0.
        EXPECT_FALSE(degenerate.normalise() > 0.0f);
        EXPECT_EQ(degenerate, Vector3::kOneX);
    }
    EXPECT_EQ(Vector3().getNormalised(), Vector3::kOneX);
    expectNear(Vector3(0, -2, 0).getNormalised(), -Vector3::kOneY);
    EXPECT_FLOAT_EQ(Vector3(1, 2, 2).magnitude(), 3.0f);
    // The difference is (0, 3, 4), so the distance is 5.
    EXPECT_FLOAT_EQ(Vector3(1, 1, 1).distanceTo({1, 4, 5}), 5.0f);
    Vector3 c;
    c.cross(Vector3::kOneX, Vector3::kOneY);
    EXPECT_EQ(c, Vector3::kOneZ);
}

TEST(Vector3, MatrixRowsCarryTheirFourthFloat)
{
    // A matrix row is read as a Vector3, which has to span exactly four floats for this.
    static_assert(sizeof(Vector3) == 4 * sizeof(float));
    Matrix m = Matrix::fromTranslation({1, 2, 3});
    EXPECT_EQ(m.row(3).w, 1.0f);
    EXPECT_EQ(m.row(0).w, 0.0f);
    EXPECT_EQ(Vector3(1, 2, 3, 9), Vector3(1, 2, 3)) << "equality reads x, y and z";
}

TEST(Matrix, PointsTakeTheTranslationAndDirectionsDoNot)
{
    Matrix m;
    m.set3x3ToXRotation(kHalfPi);
    m.setTranslation({0, 0, 10});
    const Vector3 y = Vector3::kOneY;
    // The rotation takes Y to (0, 0, 1), then the translation adds 10 along Z. Directions, as in
    // rotateVector(), stop after the first step.
    expectNear(m.transformVector(y), {0, 0, 11});
    expectNear(m.fastTransformVector(y), {0, 0, 11});
    expectNear(m.rotateVector(y), {0, 0, 1});
    // The inverse goes backwards: taking off the 10 leaves (0, 0, 1), which turns back to Y.
    expectNear(m.inverseTransformVector({0, 0, 11}), y);
    expectNear(m.inverseRotateVector({0, 0, 1}), y);
    expectNear(m.getTranslation(), {0, 0, 10}); // the X rotation keeps the translation row
    Matrix a = Matrix::fromTranslation({1, 0, 0}), b;
    b.set3x3ToXRotation(kHalfPi);
    Matrix ab;
    ab.multiply(a, b);
    expectNear(ab.transformVector(Vector3::kOneY), {1, 0, 1}); // a is applied first
}

TEST(Quat, SetXYZWAndSwingTakesTheTwistAboutXOff)
{
    Quat q;
    q.setXYZW(1, 2, 3, 4);
    EXPECT_EQ(q, Quat(1, 2, 3, 4));
    const Quat twist = Quat::fromAxisAngle(Vector3::kOneX, 0.9f);
    const Quat swing = Quat::fromAxisAngle(Vector3(0, 1, 1).getNormalised(), 0.5f);
    // The twist is the right-hand factor, so it acts first; taking it off must leave the swing
    // alone.
    Quat r = Quat::multiply(swing, twist);
    r.separateSwingFromTwistAndSwing();
    EXPECT_TRUE(r.sameRotation(swing, 1e-5f));
    // For a half turn about Y, x is zero and w is almost zero, so a twist about X has next to no
    // length to be normalised by.
    Quat halfTurn = Quat::fromAxisAngle(Vector3::kOneY, 3.14159265f);
    halfTurn.separateSwingFromTwistAndSwing();
    EXPECT_TRUE(halfTurn.sameRotation(Quat::fromAxisAngle(Vector3::kOneY, 3.14159265f), 1e-5f)) << "no twist to take off";
}

TEST(Geometry, RaysPlanesAndSpheres)
{
    const Ray ray{{0, 0, 5}, {0, 0, -2}};
    // The parameter counts in lengths of the direction, which is not normalised: 5 + 1.5 * -2 = 2.
    expectNear(ray.getPointAt(1.5f), {0, 0, 2});
    expectNear(ray.project({3, 4, 1}), {0, 0, 1});
    // A ray without direction projects each point to its origin instead of dividing by a zero
    // length.
    expectNear(Ray{{1, 1, 1}, {}}.project({5, 5, 5}), {1, 1, 1});

    Ray local = ray;
    local.inverseTransform(Matrix::fromTranslation({0, 0, 5}));
    expectNear(local.origin, {0, 0, 0});
    expectNear(local.direction, {0, 0, -2});

    struct PlaneCase { const char* name; Plane plane; };
    // Both describe the plane z = 1. The normal of length 4 has to come out with length 1.
    const PlaneCase planes[] = {
        {"point and normal", Plane(Vector3(0, 0, 1), Vector3(0, 0, 4))},
        {"three points", Plane(Vector3(0, 0, 1), Vector3(1, 0, 1), Vector3(0, 1, 1))},
    };
    for (const PlaneCase& c : planes) {
        expectNear(c.plane.normal, Vector3::kOneZ);
        float t = 0;
        ASSERT_TRUE(c.plane.lineIntersect(ray, t)) << c.name;
        // 5 - 2t = 1 gives t = 2, although the distance travelled is 4.
        EXPECT_FLOAT_EQ(t, 2.0f) << c.name;
        Vector3 p;
        // The plane lies at t = -6 here, and negative parameters are accepted.
        ASSERT_TRUE(c.plane.lineIntersectPoint(Ray{{0, 0, -5}, {0, 0, -1}}, p)) << c.name << ": a line meets behind too";
        expectNear(p, {0, 0, 1});
        EXPECT_FALSE(c.plane.lineIntersect(Ray{{0, 0, 5}, {1, 0, 0}}, t)) << c.name << ": parallel";
    }
    // Collinear points have a zero cross product, so the normal falls back to unit X as
    // normalise() does.
    expectNear(Plane(Vector3(), Vector3(1, 1, 1), Vector3(2, 2, 2)).normal, Vector3::kOneX);

    Vector3 hit;
    ASSERT_TRUE(Sphere({0, 0, 0}, 1).intersects(ray, hit));
    expectNear(hit, {0, 0, 1});
    // The origin is the sphere's centre, so the hit is the way out, at z = 4.
    ASSERT_TRUE(Sphere({0, 0, 5}, 1).intersects(ray, hit)) << "from inside";
    expectNear(hit, {0, 0, 4});
    EXPECT_FALSE(Sphere({3, 0, 0}, 1).intersects(ray, hit));
    EXPECT_FALSE(Sphere({0, 0, 9}, 1).intersects(ray, hit)) << "behind the origin";
}

TEST(Geometry, BoxRayAndFrustumTests)
{
    const BoundingBox box{{-1, -1, -1}, {1, 1, 1}};
    float t = 0;
    EXPECT_TRUE(box.intersects(Ray{{0, 0, 5}, {0, 0, -1}}, 0.0f, t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    EXPECT_FALSE(box.intersects(Ray{{3, 0, 5}, {0, 0, -1}}, 0.0f, t));
    // The ray passes at x = 1.5, outside the box, but the margin of 0.6 widens the side from 1 to
    // 1.6.
    EXPECT_TRUE(box.intersects(Ray{{1.5f, 0, 5}, {0, 0, -1}}, 0.6f, t));

    Frustum f; // the slab -2 <= x, y, z <= 2
    // The normals point inwards: a point is inside a plane when its dot product with the normal,
    // plus 2, is not negative.
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        f.planes[i] = Plane{normals[i], 2.0f};
    EXPECT_EQ(f.classify(box), Frustum::kInside);
    // This box runs from 1 to 3 and so straddles the planes at 2.
    EXPECT_EQ(f.classify(BoundingBox{{1, 1, 1}, {3, 3, 3}}), Frustum::kIntersect);
    EXPECT_EQ(f.classify(BoundingBox{{5, 5, 5}, {6, 6, 6}}), Frustum::kOutside);
}

TEST(Anchor, HandlesTurnInvalidWithTheirAnchor)
{
    Handle handle;
    EXPECT_FALSE(handle.isValid());
    {
        // The inner scope ends the anchor before the handle, which must notice this by itself.
        Anchor anchor;
        handle.set(anchor);
        EXPECT_TRUE(handle.isValid());
        Anchor copy(anchor); // a copy is a new owner
        Handle other(copy);
        EXPECT_TRUE(other.isValid());
    }
    EXPECT_FALSE(handle.isValid());
}
