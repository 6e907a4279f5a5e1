// The mesh's answers to picking: rays against its triangles (nearest hit, every face hit,
// edges in wireframe), frustums against its triangles, vertices and edges, the components a
// marquee selects, and the drawing of components while they are edited. Every test reads the
// input positions and the position indices, three per triangle; an index outside the
// positions makes its triangle count as missed.

#include "kvx2/src/nodes/GeometryNodes.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/SelectionRequest.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/Viewport.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"

#include <GL/gl.h>

#include <cfloat>
#include <cmath>

namespace kvx {

namespace {

// Slack, in the units of the positions, for tests of points and clipped corners against the
// frustum planes and for the box test in intersectFaces. It lets a vertex lying exactly on a plane
// count as inside despite rounding.
constexpr float kPointTolerance = 0.00001f;

// Mode bits of the ray and frustum tests.
constexpr unsigned kWireBit = 0x2, kCullBackBit = 0x10, kCullFrontBit = 0x20;

// One triangle copied out of the mesh, corners in index order, so the winding and therefore the
// normal (b - a) x (c - a) follow the index array.
struct Triangle
{
    Vector3 a, b, c;
    // The position indices the corners came from. intersectEdges looks them up in its list of
    // inside vertices.
    int ia = 0, ib = 0, ic = 0;
};

// The mesh's positions and position indices, with bounds-checked access to triangle t.
struct MeshView
{
    // All four pointers are borrowed and may be null. A view must not outlive the mesh's arrays or
    // be kept across a change to them.
    const Vector3Array* positions = nullptr;
    const IntArray* indices = nullptr;
    const Vector3Array* normals = nullptr;
    const IntArray* normalIndices = nullptr;

    // Zero when either array is absent, which is what keeps the triangle loops from reaching
    // triangle() with a null pointer. Trailing indices that make no full triangle are dropped: 7
    // indices give 2 triangles.
    std::size_t triangleCount() const { return positions != nullptr && indices != nullptr ? indices->size() / 3 : 0; }

    // Requires t < triangleCount(), since neither the pointers nor t are checked here. On false,
    // out is left as it was, so callers skip the triangle.
    bool triangle(std::size_t t, Triangle& out) const
    {
        const int i[3] = {(*indices)[3 * t], (*indices)[3 * t + 1], (*indices)[3 * t + 2]};
        for (int index : i)
            if (index < 0 || std::size_t(index) >= positions->size())
                return false;
        out = {(*positions)[std::size_t(i[0])], (*positions)[std::size_t(i[1])], (*positions)[std::size_t(i[2])], i[0], i[1], i[2]};
        return true;
    }

    // The stored normal of corner `corner` of triangle t, or false without one.
    bool cornerNormal(std::size_t t, int corner, Vector3& out) const
    {
        // Normal indices run parallel to the position indices, three per triangle, but may be
        // fewer. The length is therefore checked for each corner rather than assumed from the
        // triangle count.
        if (normals == nullptr || normalIndices == nullptr || 3 * t + std::size_t(corner) >= normalIndices->size())
            return false;
        const int index = (*normalIndices)[3 * t + std::size_t(corner)];
        if (index < 0 || std::size_t(index) >= normals->size())
            return false;
        out = (*normals)[std::size_t(index)];
        return true;
    }
};

MeshView viewOf(const MeshNode& mesh)
{
    MeshView v;
    v.positions = mesh.getVertices();
    v.indices = mesh.getIndices();
    v.normals = mesh.getNormals();
    v.normalIndices = mesh.getNormalIndices();
    return v;
}

// One ray against one triangle.
struct TriangleHit
{
    // Ray parameter of the hit, the value Ray::getPointAt takes. It is written only when
    // hitTriangle succeeds, as is planeNormal.
    float t = 0.0f;
    Vector3 planeNormal;
    // Signed edge products, each twice the area of the triangle that P makes with one edge: eA
    // with ab, eB with bc, eC with ca. They add up to m, twice the whole area, so each divided by
    // m is a barycentric weight.
    float eA = 0.0f, eB = 0.0f, eC = 0.0f, m = 0.0f;
};

// The ray meets the triangle's plane in front of its origin at P, and P lies inside the
// three edges (on the same side of each as the triangle's winding).
bool hitTriangle(const Ray& ray, const Triangle& tri, TriangleHit& hit)
{
    // A triangle whose corners lie on a line has a zero cross product and so no plane to hit. It
    // is dropped here, before anything divides by its facing.
    Vector3 n = (tri.b - tri.a).cross(tri.c - tri.a);
    if (!n.normalise())
        return false;
    const float facing = n.dot(ray.direction);
    // The ray runs parallel to the plane. Without this return the division below would give an
    // infinity or a NaN.
    if (facing == 0.0f)
        return false;
    const float t = n.dot(tri.a - ray.origin) / facing;
    // Written as a negation so that a NaN is rejected too; t < 0.0f would let it through.
    if (!(t >= 0.0f))
        return false;
    const Vector3 p = ray.getPointAt(t);
    // With a = (0,0,0), b = (4,0,0), c = (0,4,0) and a ray from (1,1,5) along (0,0,-1), t is 5 and
    // P is (1,1,0). Then eA = 4, eB = 8, eC = 4 and m = 16, all of one sign, so P is inside.
    hit.eA = (tri.b - tri.a).cross(p - tri.a).dot(n);
    hit.eB = (tri.c - tri.b).cross(p - tri.b).dot(n);
    hit.eC = (tri.a - tri.c).cross(p - tri.c).dot(n);
    hit.m = (tri.b - tri.a).cross(tri.c - tri.a).dot(n);
    // The comparisons admit zero, so a hit exactly on an edge counts for both triangles that share
    // it. This leaves no gap along the seam, but intersectFaces may list both.
    const bool inside = hit.eA * hit.m >= 0.0f && hit.eB * hit.m >= 0.0f && hit.eC * hit.m >= 0.0f;
    if (!inside)
        return false;
    hit.t = t;
    hit.planeNormal = n;
    return true;
}

// The stored normals blended by the hit's barycentric weights: each corner weighs by the
// area opposite it. Without stored normals, the plane's.
Vector3 hitNormal(const MeshView& mesh, std::size_t t, const TriangleHit& hit)
{
    Vector3 na, nb, nc;
    // A single corner without a usable normal is enough to fall back to the plane's normal; the
    // blend needs all three.
    if (hit.m == 0.0f || !mesh.cornerNormal(t, 0, na) || !mesh.cornerNormal(t, 1, nb) || !mesh.cornerNormal(t, 2, nc))
        return hit.planeNormal;
    // The edge products are shifted by one corner, because eB belongs to edge bc, opposite a. With
    // eA = 4, eB = 8, eC = 4 and m = 16 the weights of a, b and c are 0.5, 0.25 and 0.25. Opposed
    // normals can cancel out, and then the plane's normal is used.
    Vector3 normal = na * (hit.eB / hit.m) + nb * (hit.eC / hit.m) + nc * (hit.eA / hit.m);
    return normal.normalise() ? normal : hit.planeNormal;
}

// Which faces a culled test keeps: with the back-face bit only front faces, with the
// front-face bit only back faces.
bool keepsFacing(unsigned mode, float facing)
{
    // facing is the normal dotted with the viewing direction, so a negative value means the
    // triangle faces the viewer. Edge-on triangles, at exactly zero, count as back faces. If both
    // bits are set, this one decides.
    if ((mode & kCullBackBit) != 0)
        return facing < 0.0f;
    if ((mode & kCullFrontBit) != 0)
        return facing >= 0.0f;
    return true;
}

// The nearest hit of triangles [first, end); a tie keeps the earlier triangle.
void nearestInRange(const MeshView& mesh, const Ray& ray, std::size_t first, std::size_t end, unsigned mode, float& best,
                    Vector3& normal)
{
    // best and normal carry over from range to range: the caller starts best at FLT_MAX and each
    // call only lowers it.
    for (std::size_t t = first; t < end; ++t) {
        Triangle tri;
        TriangleHit hit;
        if (!mesh.triangle(t, tri) || !hitTriangle(ray, tri, hit))
            continue;
        // Culling comes before the distance comparison, so a culled triangle cannot hide a kept
        // one behind it.
        if (!keepsFacing(mode, hit.planeNormal.dot(ray.direction)))
            continue;
        if (hit.t < best) {
            best = hit.t;
            normal = hitNormal(mesh, t, hit);
        }
    }
}

// Where facesInRange puts its results. faces is required; the other two may be null, and when
// given they gain one entry per face, in step with it. Nothing here is owned.
struct FaceLists
{
    UIntArray* faces;
    FloatArray* distances;
    Vector3Array* normals;
};

// Collects hits in triangle order, not by distance, and without culling, so front and back faces
// are both reported.
void facesInRange(const MeshView& mesh, const Ray& ray, std::size_t first, std::size_t end, const FaceLists& out)
{
    for (std::size_t t = first; t < end; ++t) {
        Triangle tri;
        TriangleHit hit;
        if (!mesh.triangle(t, tri) || !hitTriangle(ray, tri, hit))
            continue;
        out.faces->push_back(unsigned(t));
        if (out.distances != nullptr)
            out.distances->push_back(hit.t);
        if (out.normals != nullptr)
            out.normals->push_back(hitNormal(mesh, t, hit));
    }
}

// The four ranges the triangle loops run over, in order.
template <class Loop>
void overRanges(std::size_t n, Loop&& loop)
{
    // The last range takes the remainder: 10 triangles give [0,2), [2,4), [4,6) and [6,10), and
    // fewer than 4 all go to the last. The ranges run one after another in ascending order, which
    // both the tie rule of nearestInRange and the order of the face list rely on.
    const std::size_t q = n / 4;
    loop(0, q);
    loop(q, 2 * q);
    loop(2 * q, 3 * q);
    loop(3 * q, n);
}

// The view direction of a frustum: its near plane faces into the volume.
Vector3 viewDirection(const Frustum& frustum) { return frustum.planes[0].normal; }

// A polygon clipped against every plane; outside when nothing is left.
bool polygonOutside(const Frustum& frustum, const Vector3* corners, int count)
{
    // Room for 16 corners, so count must not exceed that. A plane adds at most one corner to a
    // convex polygon, and the check on m below leaves space for the two that one edge can write.
    Vector3 a[16], b[16];
    int n = count;
    for (int i = 0; i < n; ++i)
        a[i] = corners[i];
    for (const Plane& plane : frustum.planes) {
        int m = 0;
        for (int i = 0; i < n && m < 14; ++i) {
            const Vector3& p = a[i];
            const Vector3& q = a[(i + 1) % n];
            // Positive distances are inside. Adding the tolerance moves each plane slightly
            // outwards, so a polygon that just touches the volume is kept.
            const float dp = plane.distance(p) + kPointTolerance, dq = plane.distance(q) + kPointTolerance;
            if (dp >= 0.0f)
                b[m++] = p;
            // The edge crosses the plane, so its crossing point becomes a corner. With dp = 3 and
            // dq = -1 it lies 3/4 of the way from p to q. The signs differ, so dp - dq cannot be
            // zero.
            if ((dp >= 0.0f) != (dq >= 0.0f))
                b[m++] = p + (q - p) * (dp / (dp - dq));
        }
        if (m == 0)
            return true;
        n = m;
        // The result is built in b and copied back only now, because each edge still reads the
        // next corner of a, and the last edge reads a[0].
        for (int i = 0; i < n; ++i)
            a[i] = b[i];
    }
    return false;
}

// Any answer other than outside counts as touching, so an edge that crosses the volume with both
// ends beyond it is still found.
bool segmentOutside(const Frustum& frustum, const Vector3& a, const Vector3& b)
{
    return frustum.test(Line(a, b)) == Frustum::kOutside;
}

bool triangleOutside(const Frustum& frustum, const Triangle& tri, unsigned mode)
{
    // In wireframe only the edges count: a frustum that passes through the middle of a large
    // triangle misses it. The wire bit is looked at first, so the cull bits have no effect beside
    // it.
    if ((mode & kWireBit) != 0)
        return segmentOutside(frustum, tri.a, tri.b) && segmentOutside(frustum, tri.b, tri.c) && segmentOutside(frustum, tri.c, tri.a);
    if ((mode & (kCullBackBit | kCullFrontBit)) != 0) {
        // One direction stands for the whole volume when facing is decided. A triangle without
        // area has no facing and counts as outside when culling; without culling it still goes
        // through the clip below.
        Vector3 n = (tri.b - tri.a).cross(tri.c - tri.a);
        if (!n.normalise() || !keepsFacing(mode, n.dot(viewDirection(frustum))))
            return true;
    }
    const Vector3 corners[3] = {tri.a, tri.b, tri.c};
    return polygonOutside(frustum, corners, 3);
}

// The eight corners of a box: the four at the low z going round, then the four above them.
void boxCorners(const BoundingBox& box, Vector3 out[8])
{
    const Vector3& lo = box.min;
    const Vector3& hi = box.max;
    out[0] = {lo.x, lo.y, lo.z};
    out[1] = {hi.x, lo.y, lo.z};
    out[2] = {hi.x, hi.y, lo.z};
    out[3] = {lo.x, hi.y, lo.z};
    out[4] = {lo.x, lo.y, hi.z};
    out[5] = {hi.x, lo.y, hi.z};
    out[6] = {hi.x, hi.y, hi.z};
    out[7] = {lo.x, hi.y, hi.z};
}

// Whether all four corners of some face of the box are inside the frustum.
bool boxFaceInside(const Frustum& frustum, const BoundingBox& box)
{
    // The frustum is convex, so four inside corners put the whole face inside. Bounds that fit
    // tightly have some of the mesh on every face, which lets the callers report a touch without
    // reading a triangle.
    Vector3 corners[8];
    boxCorners(box, corners);
    bool inside[8];
    for (int i = 0; i < 8; ++i)
        inside[i] = frustum.test(corners[i], kPointTolerance) == Frustum::kTestInside;
    // Corner numbers as laid out by boxCorners. Some rows do not go round the face in order, which
    // is harmless as only membership is tested.
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 4, 5}, {1, 2, 5, 6}, {2, 3, 6, 7}, {0, 3, 4, 7}};
    for (const auto& face : faces)
        if (inside[face[0]] && inside[face[1]] && inside[face[2]] && inside[face[3]])
            return true;
    return false;
}

// The bounds stage of the frustum tests: the box inside, outside, one of its faces wholly
// inside, or undecided (the triangles decide).
enum class BoxStage { kInside, kOutside, kFaceInside, kUndecided };

BoxStage boxStage(const Frustum& frustum, const BoundingBox& box)
{
    switch (frustum.test(box)) {
    case Frustum::kTestInside: return BoxStage::kInside;
    case Frustum::kTestOutside: return BoxStage::kOutside;
    default: return boxFaceInside(frustum, box) ? BoxStage::kFaceInside : BoxStage::kUndecided;
    }
}

// The bounds used for early rejection: the instance's if there is one, otherwise worked out from
// the mesh on each call. The cast is needed because calculateLocalBoundingBox is not const.
BoundingBox localBox(sgShapeNode* instance, const MeshNode& mesh)
{
    if (instance != nullptr)
        return instance->getLocalBoundingBox();
    BoundingBox box;
    const_cast<MeshNode&>(mesh).calculateLocalBoundingBox(nullptr, nullptr, box);
    return box;
}

} // namespace

// The ray is in the mesh's local space. Bounds are tried first, then either the edges or the
// faces. On a face hit, distance and normal are local; on a wireframe hit they are in world space.
bool MeshNode::forwardIntersects(const Ray& ray, float& distance, Vector3& normal, sgShapeNode* instance, unsigned mode, float tolerance)
{
    if (getIsIntermediateObject())
        return false;
    // Without an instance the mesh's own bounds stand in for the instance's.
    const BoundingBox box = localBox(instance, *this);
    float entry = 0.0f;
    // A ray starting inside the box is let through directly. From outside, the box must be met
    // ahead of the origin, as a negative entry means it lies behind.
    if (!box.contains(ray.origin) && !(box.intersects(ray, tolerance, entry) && entry >= 0.0f))
        return false;
    const MeshView mesh = viewOf(*this);
    const std::size_t n = mesh.triangleCount();
    // Serves both as the starting best and as the mark for no hit, which the returns below compare
    // against. Earlier returns leave the caller's value alone.
    distance = FLT_MAX;
    // Taken only when the wire bit stands alone. With any other bit set, the faces are tested
    // instead.
    if (mode == kWireBit) {
        // Edges are tested where the pixel tolerance means something: in world space.
        sgTransformNode* transform = instance != nullptr ? instance->getParentSgTransform() : nullptr;
        const Matrix world = transform != nullptr ? transform->getWorldMatrix() : Matrix();
        const Ray worldRay = ray.transformed(world);
        for (std::size_t t = 0; t < n; ++t) {
            Triangle tri;
            if (!mesh.triangle(t, tri))
                continue;
            const Vector3 corners[3] = {world.transformVector(tri.a), world.transformVector(tri.b), world.transformVector(tri.c)};
            for (int j = 0; j < 3; ++j) {
                Vector3 onRay, onLine;
                if (!Line(corners[j], corners[(j + 1) % 3]).closestPointOnLine(worldRay, onRay, onLine, tolerance))
                    continue;
                const float d = worldRay.distance(onLine);
                if (d < distance) {
                    distance = d;
                    // Points from the edge towards the ray. Where the two meet there is no such
                    // direction, so the one facing back along the ray is used.
                    normal = onRay - onLine;
                    if (!normal.normalise())
                        normal = -worldRay.direction;
                }
            }
        }
        return distance < FLT_MAX;
    }
    overRanges(n, [&](std::size_t first, std::size_t end) { nearestInRange(mesh, ray, first, end, mode, distance, normal); });
    return distance < FLT_MAX;
}

bool MeshNode::forwardIntersects(const Ray& ray, sgShapeNode* instance)
{
    float distance = FLT_MAX;
    Vector3 normal;
    // Mode 0 keeps both facings, and in that mode the tolerance only reaches the bounds test.
    return forwardIntersects(ray, distance, normal, instance, 0, 0.01f);
}

bool MeshNode::forwardIntersects(const Ray& ray, Vector3& point, Vector3& normal, sgShapeNode* instance)
{
    float distance = FLT_MAX;
    if (!forwardIntersects(ray, distance, normal, instance, 0, 0.01f))
        return false;
    // The distance is a parameter of this same ray, so the point comes out in the ray's own space.
    point = ray.getPointAt(distance);
    return true;
}

// The other overloads end up here. Hits are appended and the return value tells whether faces
// holds anything at all, so callers should pass in an empty list.
bool MeshNode::intersectFaces(const Ray& ray, UIntArray* faces, FloatArray* distances, Vector3Array* normals, sgShapeNode* instance)
{
    float t = 0.0f;
    if (localBox(instance, *this).intersects(ray, kPointTolerance, t)) {
        const MeshView mesh = viewOf(*this);
        const FaceLists out{faces, distances, normals};
        overRanges(mesh.triangleCount(), [&](std::size_t first, std::size_t end) { facesInRange(mesh, ray, first, end, out); });
    }
    return !faces->empty();
}

bool MeshNode::intersectFaces(const Ray& ray, UIntArray& faces, sgShapeNode* instance)
{
    return intersectFaces(ray, &faces, nullptr, nullptr, instance);
}

bool MeshNode::intersectFaces(const Ray& ray, UIntArray& faces, FloatArray& distances, sgShapeNode* instance)
{
    return intersectFaces(ray, &faces, &distances, nullptr, instance);
}

bool MeshNode::intersectFaces(const Ray& ray, UIntArray& faces, FloatArray& distances, Vector3Array& normals, sgShapeNode* instance)
{
    return intersectFaces(ray, &faces, &distances, &normals, instance);
}

bool MeshNode::intersectFaces(const Ray& ray, UIntArray& faces, Vector3Array& points, sgShapeNode* instance)
{
    FloatArray distances;
    const bool hit = intersectFaces(ray, &faces, &distances, nullptr, instance);
    // A local distance list holds only this call's hits, so points gains one entry per new face,
    // in the same order.
    for (float d : distances)
        points.push_back(ray.getPointAt(d));
    return hit;
}

bool MeshNode::intersectFaces(const Ray& ray, UIntArray& faces, Vector3Array& points, Vector3Array& normals, sgShapeNode* instance)
{
    FloatArray distances;
    const bool hit = intersectFaces(ray, &faces, &distances, &normals, instance);
    for (float d : distances)
        points.push_back(ray.getPointAt(d));
    return hit;
}

bool MeshNode::intersects(const Frustum& frustum, sgShapeNode* instance, unsigned mode)
{
    if (getIsIntermediateObject())
        return false;
    const BoxStage stage = boxStage(frustum, localBox(instance, *this));
    // Decided by the bounds alone: inside and face-inside both mean a touch, and then mode plays
    // no part. Triangles are read only when the box leaves the question open.
    if (stage != BoxStage::kUndecided)
        return stage != BoxStage::kOutside;
    const MeshView mesh = viewOf(*this);
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        Triangle tri;
        if (mesh.triangle(t, tri) && !triangleOutside(frustum, tri, mode))
            return true;
    }
    return false;
}

// faces is filled only when the bounds leave the matter undecided. An inside or face-inside answer
// comes back with no faces listed.
MeshNode::IntersectResult MeshNode::intersects(const Frustum& frustum, const Matrix& camera, const Vector3& point, float nearPlane,
                                                float farPlane, float width, float height, UIntArray& faces, sgShapeNode* instance)
{
    switch (boxStage(frustum, localBox(instance, *this))) {
    case BoxStage::kInside: return kInsideResult;
    case BoxStage::kOutside: return kOutsideResult;
    case BoxStage::kFaceInside: return kIntersectingResult;
    case BoxStage::kUndecided: break;
    }
    return _intersects(frustum, camera, point, nearPlane, farPlane, width, height, faces);
}

// Appends the triangles that have a corner in the frustum, or whose projection from the camera
// overlaps the near window. point is the centre of that window, and width and height are its full
// size.
MeshNode::IntersectResult MeshNode::_intersects(const Frustum& frustum, const Matrix& camera, const Vector3& point, float nearPlane,
                                                 float farPlane, float width, float height, UIntArray& faces)
{
    // The camera's rows are its right, up and backward axes and its position, hence the minus sign
    // for the view direction.
    const Vector3 view = -camera.row(2), across = camera.row(0), up = camera.row(1), eye = camera.row(3);
    const Plane& nearFace = frustum.planes[0];
    // The list may already hold entries, so the result is judged by growth, not by emptiness.
    const std::size_t before = faces.size();
    const MeshView mesh = viewOf(*this);
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        Triangle tri;
        if (!mesh.triangle(t, tri))
            continue;
        const Vector3 corners[3] = {tri.a, tri.b, tri.c};
        bool taken = false;
        for (const Vector3& c : corners)
            taken = taken || frustum.test(c, kPointTolerance) != Frustum::kTestOutside;
        if (!taken) {
            float lo = FLT_MAX, hi = -FLT_MAX;
            for (const Vector3& c : corners) {
                // Depth along the view, measured from the near window: with near 1 and far 100 the
                // volume spans 0 to 99. A triangle is dropped only if it lies wholly before or
                // wholly beyond that span.
                const float d = view.dot(c - point);
                lo = d < lo ? d : lo;
                hi = d > hi ? d : hi;
            }
            if (hi < 0.0f || lo > farPlane - nearPlane)
                continue;
            // Each corner seen from the camera on the near plane, in the plane's own axes.
            float minX = FLT_MAX, maxX = -FLT_MAX, minY = FLT_MAX, maxY = -FLT_MAX;
            bool projected = true;
            for (const Vector3& c : corners) {
                const Vector3 towards = eye - c;
                const float facing = nearFace.normal.dot(towards);
                // The corner is level with the eye, so the line between them runs parallel to the
                // near plane and never meets it. The whole triangle is then left out.
                if (facing == 0.0f) {
                    projected = false;
                    break;
                }
                // Slides the corner along its line to the eye until its distance to the near plane
                // is zero. With the eye at the origin, the near plane at z = -1 facing -z and a
                // corner at (2,0,-4), the distance is 3 and facing is -4, so the step is 0.75 and
                // q is (0.5,0,-1).
                const Vector3 q = c + towards * (-nearFace.distance(c) / facing);
                const float x = (q - point).dot(across), y = (q - point).dot(up);
                minX = x < minX ? x : minX;
                maxX = x > maxX ? x : maxX;
                minY = y < minY ? y : minY;
                maxY = y > maxY ? y : maxY;
            }
            // Compares the bounds of the projected corners with the window, so a slanting triangle
            // that passes close by a window corner can be taken as well.
            taken = projected && maxX >= -width * 0.5f && minX <= width * 0.5f && maxY >= -height * 0.5f && minY <= height * 0.5f;
        }
        if (taken)
            faces.push_back(unsigned(t));
    }
    return faces.size() > before ? kIntersectingResult : kOutsideResult;
}

// Lists vertex indices in ascending order, which the binary search in intersectEdges depends on.
// An inside result comes with an empty list, so callers that need the indices must fill them in
// themselves.
MeshNode::IntersectResult MeshNode::intersectVertices(const Frustum& frustum, UIntArray& out, sgShapeNode* instance)
{
    out.clear();
    if (frustum.test(localBox(instance, *this)) == Frustum::kTestOutside)
        return kOutsideResult;
    const Vector3Array* positions = getVertices();
    if (positions == nullptr)
        return kOutsideResult;
    for (std::size_t i = 0; i < positions->size(); ++i)
        if (frustum.test((*positions)[i], kPointTolerance) != Frustum::kTestOutside)
            out.push_back(unsigned(i));
    if (out.empty())
        return kOutsideResult;
    if (out.size() < positions->size())
        return kIntersectingResult;
    // Every vertex is inside: the mesh as a whole is, and the list says nothing more.
    out.clear();
    return kInsideResult;
}

MeshNode::IntersectResult MeshNode::intersectEdges(const Frustum& frustum, UIntArray& out, sgShapeNode* instance)
{
    UIntArray inside;
    intersectVertices(frustum, inside, instance);
    const MeshView mesh = viewOf(*this);
    // The cast is harmless because triangle() has already refused negative indices. When the whole
    // mesh is inside, the list is empty and the segment test finds the edges instead.
    auto listed = [&inside](int index) { return std::binary_search(inside.begin(), inside.end(), unsigned(index)); };
    for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
        Triangle tri;
        if (!mesh.triangle(t, tri))
            continue;
        const Vector3 ends[3] = {tri.a, tri.b, tri.c};
        const int ids[3] = {tri.ia, tri.ib, tri.ic};
        for (int j = 0; j < 3; ++j) {
            const int k = (j + 1) % 3;
            // An edge's number is the position of its first corner in the index array: edge 2 of
            // triangle 5 is 17 and runs from corner 17 back to corner 15. An edge shared by two
            // triangles is listed once for each.
            if (listed(ids[j]) || listed(ids[k]) || !segmentOutside(frustum, ends[j], ends[k]))
                out.push_back(unsigned(3 * t + std::size_t(j)));
        }
    }
    return out.empty() ? kOutsideResult : kIntersectingResult;
}

void MeshNode::selectComponents(SelectionRequest& request, sgTransformNode* transform)
{
    selectComponents(request, transform, getFirstInstance());
}

void MeshNode::selectComponents(SelectionRequest& request, sgTransformNode* transform, sgShapeNode* instance)
{
    if (transform == nullptr)
        return;
    // The inverse world matrix brings the frustum into local space, so positions can be tested
    // without transforming each one.
    const Frustum frustum = request.getFrustum(transform->getWorldMatrix().quickInvert());
    const SelectionFilter& filter = request.getFilter();
    UIntArray ids;
    unsigned type = kVertices;
    // One component type is handled per call, in the order vertices, edges, faces. If the filter
    // allows several, the first wins.
    if (filter.shouldSelectComponent(kVertices)) {
        // A marquee around the whole mesh takes every vertex.
        if (intersectVertices(frustum, ids, instance) == kInsideResult)
            if (const Vector3Array* positions = getVertices())
                for (std::size_t i = 0; i < positions->size(); ++i)
                    ids.push_back(unsigned(i));
    } else if (filter.shouldSelectComponent(kEdges)) {
        type = kEdges;
        intersectEdges(frustum, ids, instance);
    } else if (filter.shouldSelectComponent(kFaces)) {
        // Faces are the triangles the frustum touches.
        type = kFaces;
        const MeshView mesh = viewOf(*this);
        for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
            Triangle tri;
            if (mesh.triangle(t, tri) && !triangleOutside(frustum, tri, 0))
                ids.push_back(unsigned(t));
        }
    } else {
        return;
    }
    if (!ids.empty())
        request.getSelectionList().add(this, type, ids);
}

void MeshNode::renderComponents(Viewport* viewport, unsigned type, const UIntArray& selected, sgTransformNode* transform)
{
    gl::Device* device = viewport != nullptr ? viewport->getDevice() : nullptr;
    const Vector3Array* positions = getVertices();
    // Leaves before anything is pushed, so the matrix and attribute stacks stay balanced. The last
    // branch below takes whatever is neither vertices nor edges, which this check narrows to
    // faces.
    if (device == nullptr || positions == nullptr || type > kFaces)
        return;
    const MeshView mesh = viewOf(*this);
    const Node* colours = Application::getColourSettingsNode();
    auto colour = [colours](const wchar_t* name) {
        const ConstAttribute a = colours != nullptr ? colours->findAttribute(name) : ConstAttribute();
        // A missing settings node or attribute gives white rather than leaving the previous colour
        // in force.
        const Colour c = a.isValid() ? a.asColour() : Colour::kWhite;
        glColor4f(c.r, c.g, c.b, c.a);
    };
    device->pushMatrix();
    if (transform != nullptr)
        device->multMatrix(transform->getWorldMatrix());
    // Saves the state the branches change, such as point size, depth function, depth mask and
    // polygon mode, for glPopAttrib to restore at the end.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    if (type == kVertices) {
        glPointSize(3.0f);
        colour(L"VertexColour");
        glBegin(GL_POINTS);
        for (const Vector3& p : *positions)
            glVertex3f(p.x, p.y, p.z);
        glEnd();
        if (!selected.empty()) {
            // Passes only where the depth buffer already holds the point's own depth. With depth
            // writes on, that is where the pass above drew it, so selected vertices behind a
            // surface stay hidden.
            glDepthFunc(GL_EQUAL);
            colour(L"SelectedVertexColour");
            glBegin(GL_POINTS);
            for (unsigned id : selected)
                if (id < positions->size())
                    glVertex3f((*positions)[id].x, (*positions)[id].y, (*positions)[id].z);
            glEnd();
        }
    } else if (type == kEdges) {
        // The lines are depth-tested but leave no depth, so the selected edges drawn over them
        // meet the same depth values as the first pass did.
        glDepthMask(GL_FALSE);
        colour(L"EdgeColour");
        glBegin(GL_LINES);
        for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
            Triangle tri;
            if (!mesh.triangle(t, tri))
                continue;
            for (const auto& [p, q] : {std::pair{tri.a, tri.b}, std::pair{tri.b, tri.c}, std::pair{tri.c, tri.a}}) {
                glVertex3f(p.x, p.y, p.z);
                glVertex3f(q.x, q.y, q.z);
            }
        }
        glEnd();
        colour(L"SelectedEdgeColour");
        glBegin(GL_LINES);
        for (unsigned e : selected) {
            // Edge e runs from corner e to the next corner of its triangle.
            const std::size_t from = e, to = e % 3 == 2 ? e - 2 : e + 1;
            if (mesh.indices == nullptr || to >= mesh.indices->size())
                continue;
            const int a = (*mesh.indices)[from], b = (*mesh.indices)[to];
            if (a < 0 || b < 0 || std::size_t(a) >= positions->size() || std::size_t(b) >= positions->size())
                continue;
            glVertex3f((*positions)[std::size_t(a)].x, (*positions)[std::size_t(a)].y, (*positions)[std::size_t(a)].z);
            glVertex3f((*positions)[std::size_t(b)].x, (*positions)[std::size_t(b)].y, (*positions)[std::size_t(b)].z);
        }
        glEnd();
    } else {
        // Offsets are enabled separately for each polygon mode, and the faces are drawn both as
        // outlines and filled.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glPolygonOffset(0.0f, 0.1f);
        glDepthMask(GL_FALSE);
        colour(L"FaceColour");
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glBegin(GL_TRIANGLES);
        for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
            Triangle tri;
            if (!mesh.triangle(t, tri))
                continue;
            for (const Vector3& p : {tri.a, tri.b, tri.c})
                glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
        // Back to filled polygons for the dots; left in line mode they would come out as outlines.
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        // A small dot of each face: every corner 0.9 of the way to the centroid.
        glBegin(GL_TRIANGLES);
        for (std::size_t t = 0; t < mesh.triangleCount(); ++t) {
            Triangle tri;
            if (!mesh.triangle(t, tri))
                continue;
            const Vector3 centre = (tri.a + tri.b + tri.c) * (1.0f / 3.0f);
            for (const Vector3& p : {tri.a, tri.b, tri.c}) {
                // A corner 10 units from the centroid ends up 1 unit from it, so the dot keeps the
                // face's shape at a tenth of its size.
                const Vector3 q = p + (centre - p) * 0.9f;
                glVertex3f(q.x, q.y, q.z);
            }
        }
        glEnd();
    }
    glPopAttrib();
    device->popMatrix();
}

} // namespace kvx
