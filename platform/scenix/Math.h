#pragma once

// Vector, quaternion and matrix types of the scene graph. Matrices act on row vectors
// (p' = p * M), rows 0 to 2 are the images of the x, y and z axes and the translation sits in
// elements 12 to 14, so a matrix is the product of its parts read left to right.

#include "platform/scenix/ScenixExport.h"

#include <cmath>

namespace nvmath {

/// Two floats: a point of the window in normalised coordinates.
struct Vec2f
{
    float x = 0.0f, y = 0.0f;

    constexpr Vec2f() = default;
    constexpr Vec2f(float x_, float y_) : x(x_), y(y_) {}
};

/// Two ints: a pixel position.
struct Vec2i
{
    int x = 0, y = 0;

    constexpr Vec2i() = default;
    constexpr Vec2i(int x_, int y_) : x(x_), y(y_) {}
};

inline bool operator==(const Vec2i& a, const Vec2i& b) { return a.x == b.x && a.y == b.y; }

/// Three floats: a point, a direction or an RGB colour.
struct Vec3f
{
    float x = 0.0f, y = 0.0f, z = 0.0f;

    constexpr Vec3f() = default;
    constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};

inline Vec3f operator+(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3f operator-(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3f operator-(const Vec3f& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3f operator*(const Vec3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3f operator*(float s, const Vec3f& a) { return a * s; }
inline Vec3f operator/(const Vec3f& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
inline Vec3f& operator+=(Vec3f& a, const Vec3f& b) { return a = a + b; }
inline Vec3f& operator-=(Vec3f& a, const Vec3f& b) { return a = a - b; }
inline bool operator==(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline float dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3f cross(const Vec3f& a, const Vec3f& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(const Vec3f& a) { return std::sqrt(dot(a, a)); }
/// The vector scaled to length 1; a zero vector stays zero.
inline Vec3f normalize(const Vec3f& a)
{
    const float l = length(a);
    return l > 0.0f ? a / l : a;
}

/// Four floats: a homogeneous point or an RGBA colour.
struct Vec4f
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

    constexpr Vec4f() = default;
    constexpr Vec4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
};

inline bool operator==(const Vec4f& a, const Vec4f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

/// Unit quaternion (x, y, z, w) of a rotation; q1 * q2 is the Hamilton product, which rotates
/// by q2 first and then by q1.
struct Quatf
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Quatf() = default;
    constexpr Quatf(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    /// Rotation by angle (radians) about axis (normalised here).
    SCENIX_API Quatf(const Vec3f& axis, float angle);
};

SCENIX_API Quatf operator*(const Quatf& a, const Quatf& b);
inline Quatf conjugate(const Quatf& q) { return {-q.x, -q.y, -q.z, q.w}; }
SCENIX_API Quatf normalize(const Quatf& q);
/// v rotated by q.
SCENIX_API Vec3f rotate(const Quatf& q, const Vec3f& v);
/// The shortest rotation taking direction from onto direction to (both need not be unit).
SCENIX_API Quatf rotationBetween(const Vec3f& from, const Vec3f& to);

/// 4 x 4 matrix, row-major in memory, for row vectors (translation in elements 12 to 14).
struct SCENIX_API Mat44f
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Mat44f() = default;
    Mat44f(const Vec4f& r0, const Vec4f& r1, const Vec4f& r2, const Vec4f& r3);

    float& operator()(int row, int column) { return m[row * 4 + column]; }
    float operator()(int row, int column) const { return m[row * 4 + column]; }
    float* data() { return m; }
    const float* data() const { return m; }

    static Mat44f identity() { return Mat44f(); }
    static Mat44f translation(const Vec3f& t);
    static Mat44f scaling(const Vec3f& s);
    static Mat44f rotation(const Quatf& q);

    /// The point p * M (w = 1).
    Vec3f transformPoint(const Vec3f& p) const;
    /// The direction v * M (w = 0).
    Vec3f transformVector(const Vec3f& v) const;
    Vec3f getTranslation() const { return {m[12], m[13], m[14]}; }
    void setTranslation(const Vec3f& t) { m[12] = t.x; m[13] = t.y; m[14] = t.z; }
    float determinant() const;
    /// Writes the inverse into result; false (result untouched) when the matrix is singular.
    bool invert(Mat44f& result) const;
    /// The largest length of the three axis rows: how much the matrix can stretch a radius.
    float maxAxisScale() const;
};

SCENIX_API Mat44f operator*(const Mat44f& a, const Mat44f& b);
SCENIX_API bool operator==(const Mat44f& a, const Mat44f& b);

/// The rotation of a row-vector matrix whose axis rows are orthonormal.
SCENIX_API Quatf quatFromMatrix(const Mat44f& m);

/// Translation, orientation and scaling of a transform node; the identity by default.
class SCENIX_API Trafo
{
public:
    Trafo() = default;

    const Vec3f& getTranslation() const { return m_translation; }
    void setTranslation(const Vec3f& t) { m_translation = t; }
    const Quatf& getOrientation() const { return m_orientation; }
    void setOrientation(const Quatf& q) { m_orientation = normalize(q); }
    const Vec3f& getScaling() const { return m_scaling; }
    void setScaling(const Vec3f& s) { m_scaling = s; }

    /// scaling * rotation * translation, for row vectors.
    Mat44f getMatrix() const;
    /// Takes the parts from a matrix without shear (a negative determinant flips x scaling).
    void setMatrix(const Mat44f& m);

private:
    Vec3f m_translation;
    Quatf m_orientation;
    Vec3f m_scaling{1.0f, 1.0f, 1.0f};
};

/// Sphere; a negative radius marks an empty sphere.
struct Sphere3f
{
    Vec3f center;
    float radius = -1.0f;

    constexpr Sphere3f() = default;
    constexpr Sphere3f(const Vec3f& c, float r) : center(c), radius(r) {}
    bool isValid() const { return radius >= 0.0f; }
};

/// The smallest sphere holding both (either may be empty).
SCENIX_API Sphere3f unite(const Sphere3f& a, const Sphere3f& b);
/// The sphere moved by a row-vector matrix, its radius stretched by the largest axis scale.
SCENIX_API Sphere3f transform(const Sphere3f& s, const Mat44f& m);

/// Axis-aligned box; empty while lower exceeds upper.
struct Box3f
{
    Vec3f lower{INFINITY, INFINITY, INFINITY};
    Vec3f upper{-INFINITY, -INFINITY, -INFINITY};

    Box3f() = default;
    Box3f(const Vec3f& lo, const Vec3f& hi) : lower(lo), upper(hi) {}
    bool isValid() const { return lower.x <= upper.x && lower.y <= upper.y && lower.z <= upper.z; }
    Vec3f getCenter() const { return (lower + upper) * 0.5f; }
    Vec3f getSize() const { return upper - lower; }
    SCENIX_API void extend(const Vec3f& p);
    SCENIX_API void extend(const Box3f& b);
};

/// The box of the eight corners of b moved by m.
SCENIX_API Box3f transform(const Box3f& b, const Mat44f& m);

} // namespace nvmath
