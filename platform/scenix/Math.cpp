/*
 * Does the quaternion, matrix, sphere and box arithmetic behind transforms and bounds. Rotations
 * go from quaternion to matrix through rotate and come back through quatFromMatrix; Trafo uses
 * both directions to build a matrix from its parts and to take one apart. Empty spheres and boxes
 * act as neutral elements, so a caller can start from one and gather bounds into it. There is no
 * shared state.
 */
#include "platform/scenix/Math.h"

#include <algorithm>

namespace nvmath {

Quatf::Quatf(const Vec3f& axis, float angle)
{
    // Half the angle goes in because rotate applies the quaternion on both sides of the vector: a
    // quarter turn about z is stored as (0, 0, 0.707, 0.707).
    const Vec3f a = normalize(axis);
    const float s = std::sin(angle * 0.5f);
    x = a.x * s;
    y = a.y * s;
    z = a.z * s;
    w = std::cos(angle * 0.5f);
}

// The result is not renormalised, so rounding adds up over a long chain of products;
// Trafo::setOrientation normalises what it is given.
Quatf operator*(const Quatf& a, const Quatf& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quatf normalize(const Quatf& q)
{
    const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A zero quaternion has no direction to keep, so it becomes the identity instead of dividing
    // by zero.
    if (l <= 0.0f)
        return Quatf();
    return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// Expands q * v * conjugate(q) into two cross products, with t = 2(u x v). The short form holds
// for a unit quaternion; another length would distort the result.
Vec3f rotate(const Quatf& q, const Vec3f& v)
{
    const Vec3f u{q.x, q.y, q.z};
    const Vec3f t = cross(u, v) * 2.0f;
    return v + t * q.w + cross(u, t);
}

// Builds the quaternion from the cross product and 1 + cosine, which points along the half-angle
// rotation, so normalising is enough and no trigonometry is needed. From x to y, c is (0, 0, 1)
// and d is 0, giving (0, 0, 0.707, 0.707), a quarter turn about z. A zero input vector gives the
// identity.
Quatf rotationBetween(const Vec3f& from, const Vec3f& to)
{
    const Vec3f a = normalize(from);
    const Vec3f b = normalize(to);
    const float d = dot(a, b);
    if (d >= 1.0f - 1e-7f)
        return Quatf();
    // Here the cross product and 1 + d both vanish, so the general formula below would have no
    // usable axis.
    if (d <= -1.0f + 1e-7f) {
        // Opposite directions: turn half way round any axis perpendicular to a.
        Vec3f axis = cross(Vec3f(1, 0, 0), a);
        // When a itself lies along x the first cross product is nearly zero; the y axis then gives
        // a usable perpendicular.
        if (length(axis) < 1e-4f)
            axis = cross(Vec3f(0, 1, 0), a);
        return Quatf(axis, 3.14159265f);
    }
    const Vec3f c = cross(a, b);
    return normalize(Quatf(c.x, c.y, c.z, 1.0f + d));
}

Mat44f::Mat44f(const Vec4f& r0, const Vec4f& r1, const Vec4f& r2, const Vec4f& r3)
{
    const Vec4f* rows[4] = {&r0, &r1, &r2, &r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r * 4 + c] = (*rows[r])[c];
}

Mat44f Mat44f::translation(const Vec3f& t)
{
    Mat44f r;
    r.setTranslation(t);
    return r;
}

Mat44f Mat44f::scaling(const Vec3f& s)
{
    Mat44f r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

Mat44f Mat44f::rotation(const Quatf& q)
{
    // Row i is the image of axis i, which makes this the transpose of the column-vector form.
    Mat44f r;
    // A quarter turn about z sends x to y, so row 0 becomes (0, 1, 0).
    const Vec3f axes[3] = {rotate(q, {1, 0, 0}), rotate(q, {0, 1, 0}), rotate(q, {0, 0, 1})};
    for (int i = 0; i < 3; ++i) {
        r.m[i * 4 + 0] = axes[i].x;
        r.m[i * 4 + 1] = axes[i].y;
        r.m[i * 4 + 2] = axes[i].z;
    }
    return r;
}

// The fourth column is not read and nothing is divided by w, so this suits affine matrices and not
// perspective projections.
Vec3f Mat44f::transformPoint(const Vec3f& p) const
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

Vec3f Mat44f::transformVector(const Vec3f& v) const
{
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

namespace {

// Cofactor expansion shared by determinant and inverse.
void cofactors(const float* a, float* inv)
{
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
}

} // namespace

float Mat44f::determinant() const
{
    float inv[16];
    cofactors(m, inv);
    // Expansion along row 0: its cofactors sit in column 0 of the adjugate, hence the indices 0,
    // 4, 8 and 12.
    return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

// The adjugate is completed in a local array before result is written, so result may be the matrix
// itself. For scaling (2, 4, 5) the determinant is 40 and inv[0] is 20, giving 0.5.
bool Mat44f::invert(Mat44f& result) const
{
    float inv[16];
    cofactors(m, inv);
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Rejects an exact zero and also an overflowed or NaN determinant; a merely tiny one still
    // passes.
    if (det == 0.0f || !std::isfinite(det))
        return false;
    for (int i = 0; i < 16; ++i)
        result.m[i] = inv[i] / det;
    return true;
}

// Lengths ignore sign, so scaling (2, -3, 1) answers 3.
float Mat44f::maxAxisScale() const
{
    float best = 0.0f;
    for (int r = 0; r < 3; ++r)
        best = std::max(best, length(Vec3f(m[r * 4], m[r * 4 + 1], m[r * 4 + 2])));
    return best;
}

// With row vectors the left factor acts first: p * (a * b) equals (p * a) * b. The product is
// built in r, so an operand may be assigned the result.
Mat44f operator*(const Mat44f& a, const Mat44f& b)
{
    Mat44f r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i * 4 + j] = a.m[i * 4] * b.m[j] + a.m[i * 4 + 1] * b.m[4 + j] + a.m[i * 4 + 2] * b.m[8 + j] +
                             a.m[i * 4 + 3] * b.m[12 + j];
    return r;
}

// Compares elements exactly, without tolerance; a matrix holding a NaN is unequal even to itself.
bool operator==(const Mat44f& a, const Mat44f& b)
{
    return std::equal(a.m, a.m + 16, b.m);
}

// Each branch takes the root for a component that is well away from zero, then gets the others by
// dividing by s, which is four times that component. A half turn about x has diagonal (1, -1, -1)
// and trace -1, so the second branch runs with s = 4 and x = 1. Always using the first would
// divide by zero there.
Quatf quatFromMatrix(const Mat44f& m)
{
    // The column-vector rotation is the transpose: R(i, j) = m(j, i).
    const float r00 = m(0, 0), r11 = m(1, 1), r22 = m(2, 2);
    const float r01 = m(1, 0), r10 = m(0, 1), r02 = m(2, 0), r20 = m(0, 2), r12 = m(2, 1), r21 = m(1, 2);
    const float trace = r00 + r11 + r22;
    Quatf q;
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        q = {(r21 - r12) / s, (r02 - r20) / s, (r10 - r01) / s, 0.25f * s};
    } else if (r00 > r11 && r00 > r22) {
        const float s = 2.0f * std::sqrt(1.0f + r00 - r11 - r22);
        q = {0.25f * s, (r01 + r10) / s, (r02 + r20) / s, (r21 - r12) / s};
    } else if (r11 > r22) {
        const float s = 2.0f * std::sqrt(1.0f + r11 - r00 - r22);
        q = {(r01 + r10) / s, 0.25f * s, (r12 + r21) / s, (r02 - r20) / s};
    } else {
        const float s = 2.0f * std::sqrt(1.0f + r22 - r00 - r11);
        q = {(r02 + r20) / s, (r12 + r21) / s, 0.25f * s, (r10 - r01) / s};
    }
    return normalize(q);
}

Mat44f Trafo::getMatrix() const
{
    // Scaling stands leftmost so that it works along the node's own axes; after the rotation it
    // would shear a turned object.
    return Mat44f::scaling(m_scaling) * Mat44f::rotation(m_orientation) * Mat44f::translation(m_translation);
}

void Trafo::setMatrix(const Mat44f& m)
{
    m_translation = m.getTranslation();
    Vec3f rows[3];
    for (int r = 0; r < 3; ++r)
        rows[r] = Vec3f(m(r, 0), m(r, 1), m(r, 2));
    Vec3f s(length(rows[0]), length(rows[1]), length(rows[2]));
    // A negative triple product means the axes are mirrored, which no quaternion can express.
    // Negating one scale flips row 0 in the division below and leaves a proper rotation. Scaling
    // (1, -2, 1) comes back as (-1, 2, 1) with a half turn about z: different parts, same matrix.
    if (dot(cross(rows[0], rows[1]), rows[2]) < 0.0f)
        s.x = -s.x;
    Mat44f rotation;
    for (int r = 0; r < 3; ++r) {
        // A zero scale leaves a zero row here instead of dividing by zero.
        const Vec3f axis = s[r] != 0.0f ? rows[r] / s[r] : Vec3f();
        rotation(r, 0) = axis.x;
        rotation(r, 1) = axis.y;
        rotation(r, 2) = axis.z;
    }
    m_scaling = s;
    m_orientation = quatFromMatrix(rotation);
}

Sphere3f unite(const Sphere3f& a, const Sphere3f& b)
{
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    const Vec3f d = b.center - a.center;
    const float dist = length(d);
    // These containment tests also catch coinciding centres, so dist is above zero at the division
    // below.
    if (dist + b.radius <= a.radius)
        return a;
    if (dist + a.radius <= b.radius)
        return b;
    // The new diameter spans both far sides. Radii 1 and 3 with centres at x = 0 and x = 10 give
    // radius 7 and centre 6, covering -1 to 13.
    const float radius = (dist + a.radius + b.radius) * 0.5f;
    const Vec3f center = a.center + d * ((radius - a.radius) / dist);
    return {center, radius};
}

Sphere3f transform(const Sphere3f& s, const Mat44f& m)
{
    // An empty sphere must bypass the scaling: a radius of -1 times a zero scale is -0, which
    // would count as valid.
    if (!s.isValid())
        return s;
    return {m.transformPoint(s.center), s.radius * m.maxAxisScale()};
}

void Box3f::extend(const Vec3f& p)
{
    // An empty box starts at plus and minus infinity, so the first point becomes both corners.
    lower = {std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z)};
    upper = {std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z)};
}

void Box3f::extend(const Box3f& b)
{
    // Without this test the infinite corners of an empty box would stretch this one to infinity.
    if (!b.isValid())
        return;
    extend(b.lower);
    extend(b.upper);
}

Box3f transform(const Box3f& b, const Mat44f& m)
{
    Box3f result;
    if (!b.isValid())
        return result;
    // Bits 0, 1 and 2 of k choose the upper x, y and z, so k = 5 is (upper.x, lower.y, upper.z).
    // All corners are needed because a rotation can make any of them the extreme one.
    for (int k = 0; k < 8; ++k)
        result.extend(m.transformPoint({(k & 1) ? b.upper.x : b.lower.x, (k & 2) ? b.upper.y : b.lower.y,
                                        (k & 4) ? b.upper.z : b.lower.z}));
    return result;
}

} // namespace nvmath
