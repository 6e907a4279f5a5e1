#pragma once

// Maths and geometry value types. Matrices are 4x4 floats in row-vector layout
// (a point p maps to p * M; the translation sits in elements 12 to 14).

#include "platform/kvx2foundation/KVX2FoundationExport.h"

#include <cmath>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace kvx {

struct KVX2FOUNDATION_API Vector3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    /// The fourth float: carried along when a matrix row or a record slot is copied whole,
    /// never read by the vector arithmetic (which leaves it 0 in its results).
    float w = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_, float w_ = 0.0f) : x(x_), y(y_), z(z_), w(w_) {}

    static const Vector3 kZero;
    static const Vector3 kOneX;
    static const Vector3 kOneY;
    static const Vector3 kOneZ;

    Vector3 operator+(const Vector3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vector3 operator-(const Vector3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3 operator-() const { return {-x, -y, -z}; }
    /// Compares x, y and z; the fourth float is no part of the vector's value.
    bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
    bool operator!=(const Vector3& o) const { return !(*this == o); }

    float dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 cross(const Vector3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    /// Stores a x b.
    void cross(const Vector3& a, const Vector3& b) { *this = a.cross(b); }
    float magnitude() const { return std::sqrt(dot(*this)); }
    float distanceTo(const Vector3& o) const { return (*this - o).magnitude(); }
    /// Scales to unit length and returns the former length. A zero-length (or non-finite)
    /// vector becomes the unit X vector, so every result is a usable direction; the returned
    /// 0 (or non-finite length) tells the caller.
    float normalise();
    /// The unit vector of this direction, the unit X vector for a zero-length one.
    Vector3 getNormalised() const
    {
        Vector3 n = *this;
        n.normalise();
        return n;
    }
    /// True when every component is finite.
    bool isValid() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool equals(const Vector3& o, float tolerance) const
    {
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance;
    }
};
static_assert(sizeof(Vector3) == 16, "widget records copy a vector as four floats");

struct KVX2FOUNDATION_API Colour
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;

    constexpr Colour() = default;
    constexpr Colour(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static const Colour kBlack;
    static const Colour kWhite;
    static const Colour kRed;
    static const Colour kGreen;
    static const Colour kBlue;
    static const Colour kYellow;
    static const Colour kCyan;
    static const Colour kMagenta;
    /// Mid grey (0.5, 0.5, 0.5).
    static const Colour kGrey;

    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Colour& o) const { return !(*this == o); }
    bool hasNaN() const { return std::isnan(r) || std::isnan(g) || std::isnan(b) || std::isnan(a); }
};

/// Euler rotation orders: the first letter's axis is applied first.
enum RotationOrder : int { kXYZ = 0, kXZY = 1, kYXZ = 2, kYZX = 3, kZXY = 4, kZYX = 5 };

struct KVX2FOUNDATION_API Vector2
{
    float x = 0.0f, y = 0.0f;
    bool operator==(const Vector2& o) const { return x == o.x && y == o.y; }
};

struct KVX2FOUNDATION_API Quat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;

    constexpr Quat() = default;
    constexpr Quat(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static const Quat kIdentity;

    /// Rotation of `radians` about the unit `axis`.
    static Quat fromAxisAngle(const Vector3& axis, float radians);
    /// Euler angles in radians applied X first, then Y, then Z.
    static Quat fromEulerXYZ(float rx, float ry, float rz);
    /// The shortest rotation taking unit vector `from` onto unit vector `to`.
    static Quat fromTo(const Vector3& from, const Vector3& to);

    void setXYZW(float x_, float y_, float z_, float w_) { x = x_, y = y_, z = z_, w = w_; }
    /// The rotation `other` followed by this one.
    Quat operator*(const Quat& other) const;
    bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    bool operator!=(const Quat& o) const { return !(*this == o); }
    Quat conjugate() const { return {-x, -y, -z, w}; }
    Vector3 rotateVector(const Vector3& v) const;

    /// Euler angles (radians) applied in the given order, the first letter first.
    static Quat fromEuler(const Vector3& angles, RotationOrder order);
    /// The Euler angles of this rotation in the given order; always finite.
    static void toEuler(const Quat& q, Vector3& angles, RotationOrder order);
    /// The shortest rotation taking `from` onto `to` (either may be unnormalised).
    static Quat forRotation(const Vector3& from, const Vector3& to) { return fromTo(from.getNormalised(), to.getNormalised()); }
    /// The Hamilton product a·b: the rotation b, then a.
    static Quat multiply(const Quat& a, const Quat& b) { return a * b; }
    float dot(const Quat& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
    /// Component-wise this += q * s.
    void multiplyAdd(const Quat& q, float s) { x += q.x * s; y += q.y * s; z += q.z * s; w += q.w * s; }
    Quat negated() const { return {-x, -y, -z, -w}; }
    /// Scales to unit length; a zero quaternion becomes the identity.
    void normalise();
    /// Replaces this rotation by its swing part: the twist about the X axis (the joint
    /// axis) is taken off, so this = swing and the original = swing * twist.
    void separateSwingFromTwistAndSwing();
    bool equals(const Quat& o, float tolerance) const
    {
        return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance &&
               std::fabs(w - o.w) <= tolerance;
    }
    /// Equal rotations: q and -q match.
    bool sameRotation(const Quat& o, float tolerance) const { return equals(o, tolerance) || equals(o.negated(), tolerance); }
    bool hasNaN() const { return std::isnan(x) || std::isnan(y) || std::isnan(z) || std::isnan(w); }
};

/// Four rows, each a Vector3 with its fourth float: the X, Y and Z axes and the translation.
struct KVX2FOUNDATION_API Matrix
{
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static const Matrix kIdentity;

    /// Rotation then translation.
    static Matrix fromQuatTranslation(const Quat& rotation, const Vector3& translation);

    /// This transform followed by `other` (row vectors: p * this * other).
    Matrix operator*(const Matrix& other) const;
    /// Stores a * b, which applies a first.
    void multiply(const Matrix& a, const Matrix& b) { *this = a * b; }
    bool operator==(const Matrix& o) const;
    bool operator!=(const Matrix& o) const { return !(*this == o); }

    Vector3 getTranslation() const { return {m[12], m[13], m[14]}; }
    void setTranslation(const Vector3& t) { m[12] = t.x; m[13] = t.y; m[14] = t.z; }
    /// The point p * M.
    Vector3 transformVector(const Vector3& p) const;
    /// The point p * M for an affine matrix (the fourth column is not read).
    Vector3 fastTransformVector(const Vector3& p) const { return transformVector(p); }
    /// A direction through the three axis rows (the translation is not applied).
    Vector3 rotateVector(const Vector3& v) const;
    /// Inverts in place; false (and unchanged) when the matrix is singular.
    bool invert();
    /// The direction expressed in the frame of the axis rows; v itself when they are singular.
    Vector3 inverseRotateVector(const Vector3& v) const;
    /// p mapped by the inverse of this matrix; p itself for a singular matrix.
    Vector3 inverseTransformVector(const Vector3& p) const;
    /// True when every element is finite.
    bool isValidFloats() const;
    bool equals(const Matrix& o, float tolerance) const;

    float& at(int row, int column) { return m[row * 4 + column]; }
    float at(int row, int column) const { return m[row * 4 + column]; }
    /// The whole row, its fourth float included.
    Vector3 row(int r) const { return {m[r * 4], m[r * 4 + 1], m[r * 4 + 2], m[r * 4 + 3]}; }
    /// Sets the row's x, y and z; its fourth float stays.
    void setRow(int r, const Vector3& v) { m[r * 4] = v.x; m[r * 4 + 1] = v.y; m[r * 4 + 2] = v.z; }
    static Matrix fromQuat(const Quat& q) { return fromQuatTranslation(q, Vector3::kZero); }
    static Matrix fromScale(const Vector3& s);
    static Matrix fromTranslation(const Vector3& t);
    /// Sets the 3x3 part to the rotation of `radians` about X; the translation row stays.
    void set3x3ToXRotation(float radians);
    /// The rotation of the upper 3x3 part (assumed orthonormal).
    Quat toQuat() const;
    /// Lengths of the three axis rows.
    Vector3 getScale() const;
    /// Makes the axis rows orthonormal (Gram-Schmidt); degenerate axes fall back to unit axes.
    void orthonormalise();
    /// The 3x3 part times the 3x3 part of o; the translation row is kept.
    void multiply3x3(const Matrix& o);
    /// The inverse, or the identity for a singular matrix.
    Matrix quickInvert() const
    {
        Matrix r = *this;
        return r.invert() ? r : kIdentity;
    }
    bool mirrors() const { return row(0).cross(row(1)).dot(row(2)) < 0.0f; }
};

struct KVX2FOUNDATION_API Ray
{
    Vector3 origin;
    Vector3 direction{0, 0, -1};

    /// origin + t * direction.
    Vector3 getPointAt(float t) const { return origin + direction * t; }
    /// The closest point of the ray's line to p; the origin for a zero direction.
    Vector3 project(const Vector3& p) const;
    /// Distance from the origin to p.
    float distance(const Vector3& p) const { return p.distanceTo(origin); }
    /// Maps the ray into the local space of m (by m's inverse; unchanged for a singular m).
    void inverseTransform(const Matrix& m);
    /// The ray mapped by m.
    Ray transformed(const Matrix& m) const { return {m.transformVector(origin), m.rotateVector(direction)}; }
};

struct KVX2FOUNDATION_API Plane
{
    Vector3 normal{0, 1, 0};
    float d = 0.0f; // points p with normal.dot(p) + d == 0

    constexpr Plane() = default;
    constexpr Plane(const Vector3& normal_, float d_) : normal(normal_), d(d_) {}
    /// Through the point with the given normal, normalised (unit X for a zero one).
    Plane(const Vector3& point, const Vector3& normal_);
    /// Through three points, the normal along (b - a) x (c - a); unit X for collinear points.
    Plane(const Vector3& a, const Vector3& b, const Vector3& c);

    float distance(const Vector3& p) const { return normal.dot(p) + d; }
    /// The ray's line parameter t where it meets the plane; false when parallel.
    bool lineIntersect(const Ray& ray, float& t) const;
    /// The point where the ray's line meets the plane; false when parallel.
    bool lineIntersectPoint(const Ray& ray, Vector3& point) const;
};

/// A segment between two points.
struct KVX2FOUNDATION_API Line
{
    Vector3 start, end;

    constexpr Line() = default;
    constexpr Line(const Vector3& a, const Vector3& b) : start(a), end(b) {}
    /// The closest pair of points of the ray (from its origin on) and the segment; true when
    /// they are no farther apart than the tolerance.
    bool closestPointOnLine(const Ray& ray, Vector3& onRay, Vector3& onLine, float tolerance) const;
};

struct KVX2FOUNDATION_API Sphere
{
    Vector3 centre;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3& centre_, float radius_) : centre(centre_), radius(radius_) {}
    /// The first point of the ray (from its origin on) on the sphere; from inside, the exit.
    bool intersects(const Ray& ray, Vector3& point) const;
};

struct KVX2FOUNDATION_API BoundingBox
{
    Vector3 min, max;

    Vector3 centre() const { return (min + max) * 0.5f; }
    Vector3 dimensions() const { return max - min; }
    void grow(const Vector3& p);
    void expand(const Vector3& p) { grow(p); }
    /// The box around the eight corners mapped by m.
    BoundingBox transformUsing(const Matrix& m) const;
    bool contains(const Vector3& p) const
    {
        return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y && p.z >= min.z && p.z <= max.z;
    }
    /// Distance along the ray to the box grown by tolerance, or false when it misses.
    bool intersects(const Ray& ray, float tolerance, float& t) const;
};

/// Six planes whose normals point inwards.
struct KVX2FOUNDATION_API Frustum
{
    enum Classification { kOutside = 0, kInside = 1, kIntersect = 2 };

    Plane planes[6];

    Classification classify(const BoundingBox& box) const;
    /// Where the segment lies: outside when no part of it is inside every plane.
    Classification test(const Line& line) const;

    /// Results of the tests below.
    enum TestResult { kTestInside = 0, kTestOutside = 1, kTestIntersect = 2 };
    /// The frustum of eight corners: four on the near plane, then four on the far plane.
    /// Every plane is turned to face the corners' centre, so any corner winding works.
    void set(const Vector3 corners[8]);
    /// A thin box along a ray: width and height across it, from near to far along it.
    void set(const Vector3& origin, const Vector3& direction, const Vector3& up, float width, float height, float nearDistance,
             float farDistance);
    TestResult test(const Vector3& point, float tolerance) const;
    TestResult test(const Sphere& sphere) const { return test(sphere.centre, sphere.radius); }
    TestResult test(const BoundingBox& box) const;
};

using ColourArray = std::vector<Colour>;
using Vector3Array = std::vector<Vector3>;
using Vector2Array = std::vector<Vector2>;
using MatrixArray = std::vector<Matrix>;
using QuatArray = std::vector<Quat>;

/// One typed stream of a vertex buffer.
struct VertexStream
{
    std::variant<Vector3Array, ColourArray, Vector2Array, std::vector<int>> values;
    bool operator==(const VertexStream& o) const { return values == o.values; }
};

/// Vertex data carried by an attribute: typed streams addressed by semantic number (0
/// positions, 1 normals, 15 position indices and so on), shared between shallow copies.
/// Never saved.
struct KVX2FOUNDATION_API VertexBuffer
{
    std::vector<float> data;
    std::map<unsigned, std::shared_ptr<const VertexStream>> streams;

    bool operator==(const VertexBuffer& o) const;
    /// Shares o's streams.
    void shallowCopy(const VertexBuffer& o) { data = o.data; streams = o.streams; }
    void setStream(unsigned semantic, VertexStream stream) { streams[semantic] = std::make_shared<const VertexStream>(std::move(stream)); }
    void removeStream(unsigned semantic) { streams.erase(semantic); }
    /// The stream's values when it exists and holds that type; null otherwise.
    template <typename T>
    const T* get(unsigned semantic) const
    {
        const auto it = streams.find(semantic);
        return it != streams.end() && it->second ? std::get_if<T>(&it->second->values) : nullptr;
    }
};

} // namespace kvx
