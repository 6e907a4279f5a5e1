/*
 * Stateless vector and rotation arithmetic: vector results carry 0 in the fourth lane, and inputs'
 * fourth lanes are ignored. Matrices hold axis images as rows, so the two products compose in
 * opposite orders: rotationProduct(a, b) applies a first, quaternionProduct(a, b) applies b first.
 */
#include "app/capture/KVPMath.h"

#include <cmath>

namespace KVP {

Vector3 subtract(const Vector3& a, const Vector3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f};
}

Vector3 cross(const Vector3& a, const Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

float length(const Vector3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Matrix34 rotationProduct(const Matrix34& a, const Matrix34& b)
{
    Matrix34 r;
    // Row i is a's axis i carried through b's rotation.
    for (int i = 0; i < 3; ++i)
        r.rows[i] = add(add(scale(b.rows[0], a.rows[i].x), scale(b.rows[1], a.rows[i].y)), scale(b.rows[2], a.rows[i].z));
    // A default Matrix34 has 1 in this row's fourth lane, so it is cleared explicitly.
    r.rows[3] = {0.0f, 0.0f, 0.0f, 0.0f};
    return r;
}

// Expects orthonormal axes; scale is not removed.
Quaternion rotationToQuaternion(const Matrix34& m)
{
    // Rows are the images of the axes, so element (i, j) of the rotation is m.rows[j][i].
    const float m00 = m.rows[0].x, m11 = m.rows[1].y, m22 = m.rows[2].z;
    const float r01 = m.rows[1].x, r10 = m.rows[0].y;
    const float r02 = m.rows[2].x, r20 = m.rows[0].z;
    const float r12 = m.rows[2].y, r21 = m.rows[1].z;
    const float trace = m00 + m11 + m22;
    // Here s is 4w. A quarter turn about z has trace 1, so s = 2.828 and z = w = 0.707.
    if (trace > 0.0f) {
        const float s = 2.0f * std::sqrt(trace + 1.0f);
        return {(r21 - r12) / s, (r02 - r20) / s, (r10 - r01) / s, 0.25f * s};
    }
    // With w small, dividing by it would lose precision, so the largest diagonal element picks the
    // divisor. A half turn about x gives s = 4, x = 1, w = 0.
    if (m00 > m11 && m00 > m22) {
        const float s = 2.0f * std::sqrt(1.0f + m00 - m11 - m22);
        return {0.25f * s, (r01 + r10) / s, (r02 + r20) / s, (r21 - r12) / s};
    }
    if (m11 > m22) {
        const float s = 2.0f * std::sqrt(1.0f + m11 - m00 - m22);
        return {(r01 + r10) / s, 0.25f * s, (r12 + r21) / s, (r02 - r20) / s};
    }
    const float s = 2.0f * std::sqrt(1.0f + m22 - m00 - m11);
    return {(r02 + r20) / s, (r12 + r21) / s, 0.25f * s, (r10 - r01) / s};
}

Quaternion quaternionProduct(const Quaternion& a, const Quaternion& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

} // namespace KVP
