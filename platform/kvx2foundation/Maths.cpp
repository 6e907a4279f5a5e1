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
const Colour Colour::kMagenta{1, 0, 1, 1};
const Quat Quat::kIdentity{0, 0, 0, 1};
const Matrix Matrix::kIdentity{};

bool Vector3::normalise()
{
    const float len = length();
    if (!(len > 0.0f) || !std::isfinite(len))
        return false;
    x /= len;
    y /= len;
    z /= len;
    return true;
}

Quat Quat::fromAxisAngle(const Vector3& axis, float radians)
{
    const float s = std::sin(radians * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f)};
}

Quat Quat::fromEulerXYZ(float rx, float ry, float rz)
{
    return fromAxisAngle(Vector3::kOneZ, rz) * fromAxisAngle(Vector3::kOneY, ry) * fromAxisAngle(Vector3::kOneX, rx);
}

Quat Quat::fromTo(const Vector3& from, const Vector3& to)
{
    const float d = from.dot(to);
    if (d >= 1.0f - 1e-6f)
        return kIdentity;
    if (d <= -1.0f + 1e-6f) {
        // Opposite vectors: any axis at right angles will do.
        Vector3 axis = Vector3::kOneX.cross(from);
        if (axis.length() < 1e-6f)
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

Vector3 Quat::rotate(const Vector3& v) const
{
    const Quat p{v.x, v.y, v.z, 0.0f};
    const Quat r = *this * p * conjugate();
    return {r.x, r.y, r.z};
}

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
    return std::equal(m, m + 16, o.m);
}

Vector3 Matrix::transformPoint(const Vector3& p) const
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

Vector3 Matrix::transformVector(const Vector3& v) const
{
    return {v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
            v.x * m[2] + v.y * m[6] + v.z * m[10]};
}

bool Matrix::inverse(Matrix& out) const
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
    if (det == 0.0f || !std::isfinite(det)) {
        out = kIdentity;
        return false;
    }
    for (int i = 0; i < 16; ++i)
        out.m[i] = inv[i] / det;
    return true;
}

bool Matrix::isValidFloats() const
{
    return std::all_of(m, m + 16, [](float v) { return std::isfinite(v); });
}

bool Matrix::equals(const Matrix& o, float tolerance) const
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - o.m[i]) > tolerance)
            return false;
    return true;
}

void BoundingBox::grow(const Vector3& p)
{
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

bool BoundingBox::intersects(const Ray& ray, float tolerance, float& t) const
{
    const float lo[3] = {min.x - tolerance, min.y - tolerance, min.z - tolerance};
    const float hi[3] = {max.x + tolerance, max.y + tolerance, max.z + tolerance};
    const float o[3] = {ray.origin.x, ray.origin.y, ray.origin.z};
    const float d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    float tNear = 0.0f, tFar = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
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

Vector3 Matrix::inverseRotateVector(const Vector3& v) const
{
    Matrix axes = *this;
    axes.m[12] = axes.m[13] = axes.m[14] = 0.0f;
    Matrix inv;
    if (!axes.inverse(inv))
        return v;
    return inv.transformVector(v);
}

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
            s = denom > 0.0f ? std::clamp((a * f - b * c) / denom, 0.0f, 1.0f) : 0.0f;
            t = (b * s - c) / a;
            if (t < 0.0f) {
                t = 0.0f;
                s = std::clamp(f / e, 0.0f, 1.0f);
            }
        }
    }
    onRay = ray.pointAt(t);
    onLine = start + d2 * s;
    return (onRay - onLine).length() <= tolerance;
}

Frustum::Classification Frustum::test(const Line& line) const
{
    Vector3 a = line.start, b = line.end;
    bool clipped = false;
    for (const Plane& plane : planes) {
        const float da = plane.distance(a), db = plane.distance(b);
        if (da < 0.0f && db < 0.0f)
            return kOutside;
        if (da < 0.0f || db < 0.0f) {
            const Vector3 cut = a + (b - a) * (da / (da - db));
            (da < 0.0f ? a : b) = cut;
            clipped = true;
        }
    }
    return clipped ? kIntersect : kInside;
}

} // namespace kvx
