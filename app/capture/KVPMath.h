#pragma once

// The small vector and matrix operations shared by the debug-line lists, the session model
// and the script console.

#include <cmath>

namespace KVP {

/// Four floats; the fourth lane is 0 in every vector made here.
struct Vector3
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
};

/// Rows x axis, y axis, z axis and translation; a point p maps to
/// p.x * x axis + p.y * y axis + p.z * z axis + translation.
struct Matrix34
{
    Vector3 rows[4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

/// (x, y, z, w) of a rotation.
struct Quaternion
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

// Inline: the line lists transform every point of every circle with these.
inline Vector3 scale(const Vector3& v, float s)
{
    return {v.x * s, v.y * s, v.z * s, 0.0f};
}
inline Vector3 add(const Vector3& a, const Vector3& b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z, 0.0f};
}
Vector3 subtract(const Vector3& a, const Vector3& b);
Vector3 cross(const Vector3& a, const Vector3& b);
float length(const Vector3& v);
/// v over its length; (1, 0, 0) when the length is below the smallest normal float. Inline:
/// every bone drawn takes one.
inline Vector3 normaliseWithFallback(const Vector3& v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l < 1.1754944e-38f)
        return {1.0f, 0.0f, 0.0f, 0.0f};
    return {v.x / l, v.y / l, v.z / l, 0.0f};
}

inline const Vector3& xAxis(const Matrix34& m) { return m.rows[0]; }
inline const Vector3& yAxis(const Matrix34& m) { return m.rows[1]; }
inline const Vector3& zAxis(const Matrix34& m) { return m.rows[2]; }
inline const Vector3& translation(const Matrix34& m) { return m.rows[3]; }

inline Vector3 transformPoint(const Matrix34& m, const Vector3& p)
{
    return add(add(scale(m.rows[0], p.x), scale(m.rows[1], p.y)), add(scale(m.rows[2], p.z), m.rows[3]));
}
/// Product of the 3 x 3 rotation parts (rows as vectors, fourth lanes 0); translation zero.
Matrix34 rotationProduct(const Matrix34& a, const Matrix34& b);
Quaternion rotationToQuaternion(const Matrix34& m);
/// Hamilton product q1 q2.
Quaternion quaternionProduct(const Quaternion& q1, const Quaternion& q2);

} // namespace KVP
