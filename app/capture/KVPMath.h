#pragma once

// The small vector and matrix operations shared by the debug-line lists, the session model
// and the script console.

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
/// v over its length; (1, 0, 0) when the length is below the smallest normal float.
Vector3 normaliseWithFallback(const Vector3& v);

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
