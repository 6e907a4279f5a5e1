/*
 * Vector, quaternion and matrix arithmetic, with the ray, plane, box, sphere and frustum tests
 * built on it. Matrices act on row vectors: rows 0 to 2 hold the axes and m[12] to m[14] the
 * translation, so a matrix product applies its left factor first, whereas a quaternion product
 * applies its right factor first. Degenerate input mostly falls back to a fixed axis, the identity
 * or the unchanged value, or makes the method return false. Frustum planes face inwards, and the
 * frustum tests rely on that.
 */
#include "platform/kvx2foundation/Maths.h"

#include <algorithm>
#include <limits>

namespace kvx {

const Vector3 Vector3::kZero{0, 0, 0};
const Vector3 Vector3::kOneX{1, 0, 0};
const Vector3 Vector3::kOneY{0, 1, 0};
const Vector3 Vector3::kOneZ{0, 0, 1};
const Colour Colour::kBlack{0, 0, 0, 1};
const Colour Colour::kWhite{1, 1, 1, 1};
const Colour Colour::kRed{1, 0, 0, 1};
const Colour Colour::kGreen{0, 1, 0, 1};
const Colour Colour::kBlue{0, 0, 1, 1};
const Colour Colour::kYellow{1, 1, 0, 1};
const Colour Colour::kCyan{0, 1, 1, 1};
const Colour Colour::kMagenta{1, 0, 1, 1};
const Colour Colour::kGrey{0.5f, 0.5f, 0.5f, 1};
const Quat Quat::kIdentity{0, 0, 0, 1};
const Matrix Matrix::kIdentity{};

float Vector3::normalise()
{
    const float len = magnitude();
    // The negated test also catches a NaN length. Callers that check the result for zero see only
    // the zero-length case; for a NaN or infinite length the result is nonzero, but the vector
    // already holds kOneX.
    if (!(len > 0.0f) || !std::isfinite(len)) {
        *this = kOneX;
        return len;
    }
    x /= len;
    y /= len;
    z /= len;
    w = 0.0f;
    return len;
}

Quat Quat::fromAxisAngle(const Vector3& axis, float radians)
{
    // The axis must have unit length for the result to be a unit quaternion.
    const float s = std::sin(radians * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f)};
}

Quat Quat::fromEulerXYZ(float rx, float ry, float rz)
{
    // The rightmost factor acts first: X, then Y, then Z, each about the fixed axes.
    return fromAxisAngle(Vector3::kOneZ, rz) * fromAxisAngle(Vector3::kOneY, ry) * fromAxisAngle(Vector3::kOneX, rx);
}

// Both vectors must have unit length, since their dot product is used as the cosine of the angle.
// The cross product with 1 + cosine as w is the half-angle quaternion before scaling. From X to Y:
// c = (0, 0, 1) and d = 0 give (0, 0, 1, 1), scaled to about (0, 0, 0.707, 0.707), a quarter turn
// about Z.
Quat Quat::fromTo(const Vector3& from, const Vector3& to)
{
    const float d = from.dot(to);
    if (d >= 1.0f - 1e-6f)
        return kIdentity;
    if (d <= -1.0f + 1e-6f) {
        // Opposite vectors: any axis at right angles will do.
        Vector3 axis = Vector3::kOneX.cross(from);
        // The cross product vanishes when from lies along X itself, so Y is tried instead.
        if (axis.magnitude() < 1e-6f)
            axis = Vector3::kOneY.cross(from);
        axis.normalise();
        return fromAxisAngle(axis, 3.14159265358979f);
    }
    const Vector3 c = from.cross(to);
    Quat q{c.x, c.y, c.z, 1.0f + d};
    const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

Quat Quat::operator*(const Quat& o) const
{
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vector3 Quat::rotateVector(const Vector3& v) const
{
    const Quat p{v.x, v.y, v.z, 0.0f};
    // The conjugate stands in for the inverse, which holds only for a unit quaternion; any other
    // length would scale the vector.
    const Quat r = *this * p * conjugate();
    return {r.x, r.y, r.z};
}

// Needs a unit quaternion. Each of the first three rows is where the rotation takes that axis, so
// this agrees with Quat::rotateVector followed by adding t.
Matrix Matrix::fromQuatTranslation(const Quat& q, const Vector3& t)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Matrix r;
    const float values[16] = {1 - 2 * (yy + zz), 2 * (xy + wz),     2 * (xz - wy),     0,
                              2 * (xy - wz),     1 - 2 * (xx + zz), 2 * (yz + wx),     0,
                              2 * (xz + wy),     2 * (yz - wx),     1 - 2 * (xx + yy), 0,
                              t.x,               t.y,               t.z,               1};
    std::copy(values, values + 16, r.m);
    return r;
}

// With row vectors, a * b transforms by a first and then by b.
Matrix Matrix::operator*(const Matrix& o) const
{
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += m[i * 4 + k] * o.m[k * 4 + j];
            r.m[i * 4 + j] = sum;
        }
    return r;
}

bool Matrix::operator==(const Matrix& o) const
{
    // Exact comparison: a matrix holding NaN is not even equal to itself. Use equals for a
    // tolerance.
    return std::equal(m, m + 16, o.m);
}

// Treats p as a point, so the translation is added; there is no divide by a fourth coordinate, so
// projections do not work here.
Vector3 Matrix::transformVector(const Vector3& p) const
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// Leaves out the translation, for directions; any scale in the axes still applies.
Vector3 Matrix::rotateVector(const Vector3& v) const
{
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

// Builds the matrix of cofactors in inv and divides it by the determinant. The array a is m
// itself, so m may be written only once inv and det are complete; that also leaves the matrix
// unchanged on failure. For a scale of 2 on all three axes, inv[0] = 4 and det = 8, so m[0]
// becomes 0.5.
bool Matrix::invert()
{
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exactly zero or non-finite determinant is refused; a very small one still goes
    // through.
    if (det == 0.0f || !std::isfinite(det))
        return false;
    for (int i = 0; i < 16; ++i)
        m[i] = inv[i] / det;
    return true;
}

bool Matrix::isValidFloats() const
{
    return std::all_of(m, m + 16, [](float v) { return std::isfinite(v); });
}

bool Matrix::equals(const Matrix& o, float tolerance) const
{
    // The tolerance is absolute and the same for axes and translation; a difference equal to it
    // still passes.
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - o.m[i]) > tolerance)
            return false;
    return true;
}

// Extends the bounds already held, so the box must first be given a real point, as transformUsing
// does with its first corner. A NaN coordinate in p leaves that bound alone, because the
// comparisons with it are false.
void BoundingBox::grow(const Vector3& p)
{
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

// Narrows the ray to the stretch inside each pair of faces in turn; the box is hit if some stretch
// remains. The result t counts in lengths of ray.direction, and is written only on a hit. With x
// from 1 to 3, origin x = 0 and direction (2, 0, 0), the stretch is 0.5 to 1.5 and t is 0.5,
// provided y and z also pass.
bool BoundingBox::intersects(const Ray& ray, float tolerance, float& t) const
{
    const float lo[3] = {min.x - tolerance, min.y - tolerance, min.z - tolerance};
    const float hi[3] = {max.x + tolerance, max.y + tolerance, max.z + tolerance};
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    // Starting at 0 rejects boxes behind the origin and gives t = 0 when the origin is inside.
    float tNear = 0.0f, tFar = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
        // A ray parallel to these faces can never enter through them, and dividing by 0 could give
        // NaN.
        if (d[i] == 0.0f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        float t0 = (lo[i] - o[i]) / d[i], t1 = (hi[i] - o[i]) / d[i];
        if (t0 > t1)
            std::swap(t0, t1);
        tNear = std::max(tNear, t0);
        tFar = std::min(tFar, t1);
        if (tNear > tFar)
            return false;
    }
    t = tNear;
    return true;
}

// Two corners per plane settle the matter: if even the furthest one inwards is behind the plane,
// the whole box is outside. A box near an edge of the frustum that is not wholly behind any single
// plane counts as kIntersect, even if it misses the frustum.
Frustum::Classification Frustum::classify(const BoundingBox& box) const
{
    bool straddles = false;
    for (const Plane& plane : planes) {
        // The corner furthest along the normal, and the one furthest against it.
        const Vector3 far{plane.normal.x >= 0 ? box.max.x : box.min.x, plane.normal.y >= 0 ? box.max.y : box.min.y,
                          plane.normal.z >= 0 ? box.max.z : box.min.z};
        const Vector3 near{plane.normal.x >= 0 ? box.min.x : box.max.x, plane.normal.y >= 0 ? box.min.y : box.max.y,
                           plane.normal.z >= 0 ? box.min.z : box.max.z};
        if (plane.distance(far) < 0.0f)
            return kOutside;
        if (plane.distance(near) < 0.0f)
            straddles = true;
    }
    return straddles ? kIntersect : kInside;
}

namespace {

// Axis indices of each rotation order, first applied first.
constexpr int kOrderAxes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

const Vector3& unitAxis(int axis)
{
    return axis == 0 ? Vector3::kOneX : axis == 1 ? Vector3::kOneY : Vector3::kOneZ;
}

float component(const Vector3& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

void setComponent(Vector3& v, int axis, float value)
{
    (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
}

float clampUnit(float v)
{
    // Rounding can push a sine slightly past 1, where std::asin would return NaN.
    return v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
}

} // namespace

Quat Quat::fromEuler(const Vector3& angles, RotationOrder order)
{
    // An unknown order is treated as the first one; toEuler does the same, so the two stay a
    // matching pair.
    const int index = order >= 0 && order < 6 ? int(order) : 0;
    Quat q = kIdentity;
    for (int axis : kOrderAxes[index])
        q = multiply(fromAxisAngle(unitAxis(axis), component(angles, axis)), q); // each later axis after the earlier
    return q;
}

// The inverse of fromEuler for the same order, up to the choice among equivalent angles. It reads
// the middle angle from a single matrix element and the outer two from ratios that share its
// cosine. The sign s lets one set of formulas serve all six orders: X, Y, Z gives +1, and X, Z, Y
// gives (2 - 0 + 3) % 3 = 2, so -1.
void Quat::toEuler(const Quat& rotation, Vector3& angles, RotationOrder order)
{
    Quat q = rotation;
    q.normalise();
    const Matrix m = Matrix::fromQuat(q);
    // c(r, k): the column-vector matrix, the transpose of the row-vector one.
    auto c = [&m](int r, int k) { return m.at(k, r); };
    const int index = order >= 0 && order < 6 ? int(order) : 0;
    const int i = kOrderAxes[index][0], j = kOrderAxes[index][1], k = kOrderAxes[index][2];
    // Cyclic orders (XYZ, YZX, ZXY) have parity +1.
    const float s = ((j - i + 3) % 3 == 1) ? 1.0f : -1.0f;
    const float sj = clampUnit(-s * c(k, i));
    float ai, aj, ak;
    aj = std::asin(sj);
    // Near a middle angle of 90 degrees the shared cosine goes to 0, and both atan2 calls would
    // work on rounding noise.
    if (std::fabs(sj) < 0.9999999f) {
        ai = std::atan2(s * c(k, j), c(k, k));
        ak = std::atan2(s * c(j, i), c(i, i));
    } else {
        // Gimbal lock: only the sum (or difference) of the outer angles is defined.
        ak = 0.0f;
        ai = std::atan2(-s * c(j, k), c(j, j));
    }
    setComponent(angles, i, ai);
    setComponent(angles, j, aj);
    setComponent(angles, k, ak);
}

void Quat::normalise()
{
    const float len = std::sqrt(dot(*this));
    if (!(len > 0.0f) || !std::isfinite(len)) {
        *this = kIdentity;
        return;
    }
    x /= len;
    y /= len;
    z /= len;
    w /= len;
}

// Only the diagonal is set; the other elements are those of a default Matrix.
Matrix Matrix::fromScale(const Vector3& s)
{
    Matrix r;
    r.m[0] = s.x;
    r.m[5] = s.y;
    r.m[10] = s.z;
    return r;
}

Matrix Matrix::fromTranslation(const Vector3& t)
{
    Matrix r;
    r.setTranslation(t);
    return r;
}

// Expects unit axes at right angles, as scale is not divided out. Each branch computes its largest
// component from the diagonal and divides by four times it, so the divisor stays well away from 0.
// A half turn about X has diagonal (1, -1, -1) and trace -1: the second branch gets s = 4 and the
// result (1, 0, 0, 0).
Quat Matrix::toQuat() const
{
    // c(r, k) in column-vector form.
    auto c = [this](int r, int k) { return at(k, r); };
    const float trace = c(0, 0) + c(1, 1) + c(2, 2);
    Quat q;
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(c(2, 1) - c(1, 2)) / s, (c(0, 2) - c(2, 0)) / s, (c(1, 0) - c(0, 1)) / s, 0.25f * s};
    } else if (c(0, 0) > c(1, 1) && c(0, 0) > c(2, 2)) {
        // The clamp to 0 keeps the root real when the axes are not quite orthonormal.
        const float s = std::sqrt(std::max(0.0f, 1.0f + c(0, 0) - c(1, 1) - c(2, 2))) * 2.0f;
        q = s > 0.0f ? Quat{0.25f * s, (c(0, 1) + c(1, 0)) / s, (c(0, 2) + c(2, 0)) / s, (c(2, 1) - c(1, 2)) / s} : Quat::kIdentity;
    } else if (c(1, 1) > c(2, 2)) {
        const float s = std::sqrt(std::max(0.0f, 1.0f + c(1, 1) - c(0, 0) - c(2, 2))) * 2.0f;
        q = s > 0.0f ? Quat{(c(0, 1) + c(1, 0)) / s, 0.25f * s, (c(1, 2) + c(2, 1)) / s, (c(0, 2) - c(2, 0)) / s} : Quat::kIdentity;
    } else {
        const float s = std::sqrt(std::max(0.0f, 1.0f + c(2, 2) - c(0, 0) - c(1, 1))) * 2.0f;
        q = s > 0.0f ? Quat{(c(0, 2) + c(2, 0)) / s, (c(1, 2) + c(2, 1)) / s, 0.25f * s, (c(1, 0) - c(0, 1)) / s} : Quat::kIdentity;
    }
    // A NaN off the diagonal gets past the branch tests and ends up in the quotients.
    if (q.hasNaN())
        return Quat::kIdentity;
    return q;
}

// Lengths carry no sign, so a mirrored axis reports a positive scale.
Vector3 Matrix::getScale() const
{
    return {row(0).magnitude(), row(1).magnitude(), row(2).magnitude()};
}

// Keeps the direction of x, takes out of y the part along x, and rebuilds the third axis from
// those two. Errors therefore move into y and z, and the old z only decides the sign. Scale is
// lost; the translation row is not touched.
void Matrix::orthonormalise()
{
    Vector3 x = row(0), y = row(1), z = row(2);
    if (!x.normalise())
        x = Vector3::kOneX;
    y = y - x * x.dot(y);
    if (!y.normalise()) {
        // Any axis at right angles to x.
        y = std::fabs(x.y) < 0.9f ? Vector3::kOneY : Vector3::kOneZ;
        y = y - x * x.dot(y);
        y.normalise();
    }
    Vector3 right = x.cross(y);
    // Keep a mirrored frame mirrored.
    if (z.dot(right) < 0.0f)
        right = -right;
    setRow(0, x);
    setRow(1, y);
    setRow(2, right);
}

// Applies o after this matrix's own axes, leaving the translation row as it was. The sums go into
// a copy because the old elements are still being read.
void Matrix::multiply3x3(const Matrix& o)
{
    Matrix r = *this;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k)
                sum += at(i, k) * o.at(k, j);
            r.at(i, j) = sum;
        }
    *this = r;
}

// Inverts the matrix on every call, so for many points invert once and use transformVector. A
// matrix that cannot be inverted gives p back unchanged.
Vector3 Matrix::inverseTransformVector(const Vector3& p) const
{
    Matrix inv = *this;
    if (!inv.invert())
        return p;
    return inv.transformVector(p);
}

// Sets only the three axis rows. A positive angle turns Y towards Z: at 90 degrees row 1 is about
// (0, 0, 1).
void Matrix::set3x3ToXRotation(float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    setRow(0, Vector3::kOneX);
    setRow(1, {0, c, s});
    setRow(2, {0, -s, c});
}

// Splits the rotation into a twist about X followed by a swing, and keeps the swing. Multiplying
// by the twist's conjugate on the right cancels the part that acts first. A pure turn about X is
// all twist, so it becomes the identity.
void Quat::separateSwingFromTwistAndSwing()
{
    // The twist is the rotation's projection onto the X axis: (x, 0, 0, w), normalised.
    const float len = std::sqrt(x * x + w * w);
    if (!(len > 1e-6f)) {
        // A half turn about an axis at right angles to X: no twist to take off.
        return;
    }
    const Quat twist{x / len, 0.0f, 0.0f, w / len};
    *this = *this * twist.conjugate();
    normalise();
}

// Dividing by the squared length lets the direction have any length. The result is not limited to
// the forward side of the origin. With origin 0, direction (2, 0, 0) and p = (3, 4, 0), the factor
// is 6 / 4 = 1.5 and the result (3, 0, 0).
Vector3 Ray::project(const Vector3& p) const
{
    const float len2 = direction.dot(direction);
    if (!(len2 > 0.0f))
        return origin;
    return origin + direction * ((p - origin).dot(direction) / len2);
}

void Ray::inverseTransform(const Matrix& m)
{
    Matrix inv = m;
    // Without an inverse the ray stays as it was.
    if (!inv.invert())
        return;
    *this = transformed(inv);
}

Plane::Plane(const Vector3& point, const Vector3& normal_) : normal(normal_.getNormalised())
{
    // Makes normal.dot(p) + d zero at the given point and positive on the side the normal points
    // to.
    d = -normal.dot(point);
}

// The order of the points sets the facing: the origin, (1, 0, 0) and (0, 1, 0) give a normal of
// +Z. Swapping two points turns the plane round.
Plane::Plane(const Vector3& a, const Vector3& b, const Vector3& c) : normal((b - a).cross(c - a).getNormalised())
{
    d = -normal.dot(a);
}

// Treats the ray as an endless line, so t may be negative, and counts t in lengths of
// ray.direction. For the plane y = 2 facing up, origin 0 and direction (0, 4, 0), the distance is
// -2 and t = 2 / 4 = 0.5.
bool Plane::lineIntersect(const Ray& ray, float& t) const
{
    const float denom = normal.dot(ray.direction);
    if (std::fabs(denom) < 1e-12f)
        return false;
    t = -distance(ray.origin) / denom;
    return std::isfinite(t);
}

bool Plane::lineIntersectPoint(const Ray& ray, Vector3& point) const
{
    float t = 0.0f;
    if (!lineIntersect(ray, t))
        return false;
    point = ray.getPointAt(t);
    return true;
}

// Solves the quadratic for the distance along a unit direction. For radius 1 at the origin and a
// ray from (-3, 0, 0) along X: b = -3, c = 8, disc = 1, so t = 3 - 1 = 2 and the point is (-1, 0,
// 0).
bool Sphere::intersects(const Ray& ray, Vector3& point) const
{
    const Vector3 d = ray.direction.getNormalised();
    const Vector3 oc = ray.origin - centre;
    const float b = oc.dot(d);
    const float c = oc.dot(oc) - radius * radius;
    const float disc = b * b - c;
    if (disc < 0.0f)
        return false;
    const float root = std::sqrt(disc);
    float t = -b - root;
    // A negative near root means the origin is inside or past the sphere, so the far root is
    // tried; from inside, the point is where the ray leaves.
    if (t < 0.0f)
        t = -b + root;
    if (t < 0.0f)
        return false;
    point = ray.origin + d * t;
    return true;
}

// Bits 0, 1 and 2 of i choose max or min for x, y and z, which runs through all eight corners. The
// result encloses the turned box and may be larger than it, so transform the original box again
// and do not chain results.
BoundingBox BoundingBox::transformUsing(const Matrix& m) const
{
    BoundingBox r;
    bool first = true;
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner{(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
        const Vector3 p = m.transformVector(corner);
        if (first) {
            r.min = r.max = p;
            first = false;
        } else {
            r.grow(p);
        }
    }
    return r;
}

void Frustum::set(const Vector3 corners[8])
{
    Vector3 centre;
    for (int i = 0; i < 8; ++i)
        centre = centre + corners[i];
    // The average of the eight corners lies inside and serves to tell the inner side of each face.
    centre = centre * 0.125f;
    // Near 0 (minX, maxY), 1 (maxX, maxY), 2 (minX, minY), 3 (maxX, minY); far 4 to 7 alike.
    const int faces[6][3] = {{0, 1, 2}, {4, 6, 5}, {0, 2, 4}, {1, 5, 3}, {0, 4, 1}, {2, 3, 6}};
    for (int f = 0; f < 6; ++f) {
        const Vector3& a = corners[faces[f][0]];
        Vector3 n = (corners[faces[f][1]] - a).cross(corners[faces[f][2]] - a);
        if (!n.normalise())
            n = Vector3::kOneY;
        Plane plane{n, -n.dot(a)};
        // Flipping towards the centre makes the winding of the corners irrelevant, so mirrored
        // corner sets also get inward planes.
        if (plane.distance(centre) < 0.0f)
            plane = {-n, n.dot(a)};
        planes[f] = plane;
    }
}

// Builds the eight corners from a view box and passes them to the other set. Width and height are
// the same at both distances, so the sides are parallel.
void Frustum::set(const Vector3& origin, const Vector3& direction, const Vector3& up, float width, float height,
                  float nearDistance, float farDistance)
{
    Vector3 d = direction;
    if (!d.normalise())
        d = -Vector3::kOneZ;
    Vector3 right = d.cross(up);
    // Happens when up is zero or parallel to d; the helper axis is chosen so that it cannot be
    // parallel to d as well.
    if (!right.normalise())
        right = d.cross(std::fabs(d.y) < 0.9f ? Vector3::kOneY : Vector3::kOneZ), right.normalise();
    const Vector3 top = right.cross(d);
    const float hw = width * 0.5f, hh = height * 0.5f;
    Vector3 corners[8];
    const float distances[2] = {nearDistance, farDistance};
    for (int end = 0; end < 2; ++end) {
        const Vector3 c = origin + d * distances[end];
        corners[end * 4 + 0] = c - right * hw - top * hh;
        corners[end * 4 + 1] = c + right * hw - top * hh;
        corners[end * 4 + 2] = c - right * hw + top * hh;
        corners[end * 4 + 3] = c + right * hw + top * hh;
    }
    set(corners);
}

// One plane with the point more than tolerance behind it is enough for outside. A point within
// tolerance of a plane, on either side, counts as kTestIntersect unless another plane rules it
// out.
Frustum::TestResult Frustum::test(const Vector3& point, float tolerance) const
{
    bool onEdge = false;
    for (const Plane& plane : planes) {
        const float d = plane.distance(point);
        if (d < -tolerance)
            return kTestOutside;
        if (d <= tolerance)
            onEdge = true;
    }
    return onEdge ? kTestIntersect : kTestInside;
}

Frustum::TestResult Frustum::test(const BoundingBox& box) const
{
    switch (classify(box)) {
    case kOutside: return kTestOutside;
    case kInside: return kTestInside;
    default: return kTestIntersect;
    }
}

bool VertexBuffer::operator==(const VertexBuffer& o) const
{
    // Equal sizes are what let the loop below advance both iterators while checking only one for
    // the end.
    if (data != o.data || streams.size() != o.streams.size())
        return false;
    for (auto a = streams.begin(), b = o.streams.begin(); a != streams.end(); ++a, ++b) {
        if (a->first != b->first)
            return false;
        // Shared or both-null streams need no comparison of contents; past this point a null on
        // one side means a difference.
        if (a->second == b->second)
            continue;
        if (!a->second || !b->second || !(*a->second == *b->second))
            return false;
    }
    return true;
}

// Undoes scale as well as rotation. The translation is cleared first because a direction has no
// position, and a matrix without an inverse gives v back.
Vector3 Matrix::inverseRotateVector(const Vector3& v) const
{
    Matrix axes = *this;
    axes.m[12] = axes.m[13] = axes.m[14] = 0.0f;
    if (!axes.invert())
        return v;
    return axes.rotateVector(v);
}

// Finds the nearest pair of points, with t kept at 0 or above on the ray and s kept within 0 to 1
// on the line. Both points are written even when the result is false. Ray from 0 along X, line
// from (2, 1, -1) to (2, 1, 1): a = 1, e = 4, f = 2, b = 0, c = -2, so s = 0.5, t = 2 and the
// distance is 1.
bool Line::closestPointOnLine(const Ray& ray, Vector3& onRay, Vector3& onLine, float tolerance) const
{
    const Vector3 d1 = ray.direction;
    const Vector3 d2 = end - start;
    const Vector3 r = ray.origin - start;
    const float a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
    float t = 0.0f, s = 0.0f;
    if (a <= 0.0f && e <= 0.0f) {
        t = s = 0.0f;
    } else if (a <= 0.0f) {
        s = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = d1.dot(r);
        if (e <= 0.0f) {
            t = std::max(-c / a, 0.0f);
        } else {
            // Closest points of the two lines, then each clamped to its own range in turn.
            const float b = d1.dot(d2);
            const float denom = a * e - b * b;
            // For parallel lines denom is 0 and any s would do as a start, so the line's start
            // point is taken.
            s = denom > 0.0f ? std::clamp((a * f - b * c) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s - c) / a;
            // The nearest point lies behind the ray's origin, so t is held at 0 and s must be
            // found again for the origin itself.
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(f / e, 0.0f, 1.0f);
            }
        }
    }
    onRay = ray.getPointAt(t);
    onLine = start + d2 * s;
    return onRay.distanceTo(onLine) <= tolerance;
}

// Cuts the line back to the inner side of each plane in turn, so later planes see only what
// earlier ones left. Nothing left means outside; any cut means kIntersect.
Frustum::Classification Frustum::test(const Line& line) const
{
    Vector3 a = line.start, b = line.end;
    bool clipped = false;
    for (const Plane& plane : planes) {
        const float da = plane.distance(a), db = plane.distance(b);
        if (da < 0.0f && db < 0.0f)
            return kOutside;
        if (da < 0.0f || db < 0.0f) {
            // The signed distances give the crossing point: da = -1 and db = 3 put it at -1 / -4 =
            // 0.25 of the way from a to b. Their signs differ or one is 0, so the divisor is not
            // 0.
            const Vector3 cut = a + (b - a) * (da / (da - db));
            (da < 0.0f ? a : b) = cut;
            clipped = true;
        }
    }
    return clipped ? kIntersect : kInside;
}

} // namespace kvx
