// The snapping paths of the Vector3 reference: grid, joints and nearest transforms, surfaces.

#include "kvx2/src/manips/Vector3Reference.h"

#include "kvx2/src/Database.h"
#include "kvx2/src/Iterators.h"
#include "kvx2/src/Node.h"
#include "kvx2/src/SelectionList.h"
#include "kvx2/src/manips/Manipulator.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"
#include "kvx2/src/nodes/ShapeNodes.h"
#include "kvx2/src/nodes/TransformNodes.h"

#include <cmath>
#include <limits>

namespace kvx::manips {

namespace {

// Node type ids used below both to fill selection filters and to test nodes with is().
constexpr unsigned kJointType = 2004;
constexpr unsigned kSgTransformType = 2003;
constexpr unsigned kShapeType = 2010;
constexpr unsigned kCameraType = 2009;

// Halves go toward plus infinity, so 2.5 gives 3 and -2.5 gives -2. Each grid cell therefore has
// the same width on both sides of zero, which rounding away from zero would not give.
float roundHalfUp(float c) { return std::floor(c + 0.5f); }

Vector3 eyeOf(const ManipViewport& viewport)
{
    return viewport.getCameraWorldMatrix().getTranslation();
}

// Brings a world point into the space in which an entry's value is stored, ready for
// applyTranslation. An entry without a frame holds world values already, so the point passes
// through unchanged.
Vector3 toEntrySpace(const Attribute& frame, const Vector3& world)
{
    return frame.isValid() ? frame.asMatrix().inverseTransformVector(world) : world;
}

} // namespace

// Works in world space for the point and the eye alike. With the eye at (0, 10, 0), p at (1.3, 5,
// 0.7) and mode 2, the line meets y = 0 at (2.6, 0, 1.4), which rounds to (3, 0, 1).
Vector3 gridPoint(const Vector3& p, const Vector3& eye, int mode)
{
    // A mode other than 1 or 2 is treated as the z = 0 plane, here and in the returns below.
    const Vector3 normal = mode == 1 ? Vector3::kOneX : mode == 2 ? Vector3::kOneY : Vector3::kOneZ;
    Vector3 q = p;
    // The whole line through the eye counts; parallel to the plane, the point itself is
    // rounded instead of its view through the plane.
    Vector3 hit;
    if (Plane(Vector3::kZero, normal).lineIntersectPoint(Ray{eye, p - eye}, hit) && hit.isValid())
        q = hit;
    if (mode == 1)
        return {0.0f, roundHalfUp(q.y), roundHalfUp(q.z)};
    if (mode == 2)
        return {roundHalfUp(q.x), 0.0f, roundHalfUp(q.z)};
    return {roundHalfUp(q.x), roundHalfUp(q.y), 0.0f};
}

// The offset is applied in the entry's own space first and the frame carries the sum to world.
// worldPointForObject does it the other way round: start to world, then the offset added there.
Vector3 Vector3Reference::worldPointForLocal(std::size_t index, const Vector3& offset) const
{
    const Entry& e = m_entries[index];
    const Vector3 p = freeLocalPoint(index, offset);
    return e.frame.isValid() ? e.frame.asMatrix().transformVector(p) : p;
}

Vector3 Vector3Reference::worldPointForObject(std::size_t index, const Vector3& offset) const
{
    const Entry& e = m_entries[index];
    const Vector3 start = e.frame.isValid() ? e.frame.asMatrix().transformVector(e.value) : e.value;
    // The offset is a direction, so it is only rotated; the translation of the world matrix must
    // stay out of the sum. With the object turned a quarter about z, an offset of (1, 0, 0) moves
    // the point along the world y axis.
    return start + (e.world.isValid() ? e.world.asMatrix().rotateVector(offset) : offset);
}

// Rounds each entry on its own, so the distances between several entries are not kept: two that
// lie closer than a grid step can land on the same crossing.
void Vector3Reference::applyWorldOffset_snapToGrid(const ManipViewport& viewport, const Vector3& offset)
{
    const Vector3 eye = eyeOf(viewport);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        Vector3 p = computeFreePoint(i, offset);
        if (e.frame.isValid())
            p = e.frame.asMatrix().transformVector(p);
        // The planes and the eye are in world space, so the point has to be in world space before
        // gridPoint, and the result goes back through the frame only afterwards.
        applyTranslation(i, toEntrySpace(e.frame, gridPoint(p, eye, m_snapMode)));
    }
}

// The offset is local, but the rounding still happens on the world grid, not along the entry's own
// axes.
void Vector3Reference::applyLocalOffset_gridSnap(const ManipViewport& viewport, const Vector3& offset)
{
    const Vector3 eye = eyeOf(viewport);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        applyTranslation(i, toEntrySpace(m_entries[i].frame, gridPoint(worldPointForLocal(i, offset), eye, m_snapMode)));
}

void Vector3Reference::applyObjectOffset_snapToGrid(const ManipViewport& viewport, const Vector3& offset)
{
    const Vector3 eye = eyeOf(viewport);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        applyTranslation(i, toEntrySpace(m_entries[i].frame, gridPoint(worldPointForObject(i, offset), eye, m_snapMode)));
}

// Looks for one joint under the pointer and puts all entries on it. The offset counts only when no
// joint is found; then the drag goes on as a free move.
void Vector3Reference::applyWorldOffset_snapToPoints(const ManipViewport& viewport, const ManipEvent& event, const Vector3& offset)
{
    if (m_entries.empty())
        return;
    SelectionFilter filter;
    // Cleared first so that joints are the only node type added here; the intersection then drops
    // them again if the viewport does not render them.
    filter.clearNodeFilter();
    filter.addNodeType(kJointType);
    filter.intersect(viewport.getRenderFilter());
    SelectionList list;
    const Status status = viewport.select(list, event.x, event.y, filter, 5.0f, 64, nullptr, nullptr);
    // Asking for this type is what permits the static_cast to sgTransformNode below.
    const Node* joint = status && !list.empty() ? list.getLastSelectedNode(kSgTransformType) : nullptr;
    if (joint == nullptr) {
        applyFreeOffset(offset);
        return;
    }
    // Read once before the loop. If the joint hangs below a driven node, writing the first entry
    // could move it, and the next entry would get another target.
    const Vector3 target = static_cast<const sgTransformNode*>(joint)->getWorldMatrix().getTranslation();
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        applyTranslation(i, toEntrySpace(m_entries[i].frame, target));
}

// Searches the transforms under the import root for one entry and writes the world position of the
// best one, seen along the ray from the eye through p.
void Vector3Reference::snapToNearestTransform(const ManipViewport& viewport, std::size_t index, const Vector3& p)
{
    const Entry& e = m_entries[index];
    // The database is reached through the node that owns x. Without that node the entry is not
    // written at all, not even with the free point.
    const Node* owner = e.x.getNode();
    if (owner == nullptr)
        return;
    const Vector3 eye = eyeOf(viewport);
    const Vector3 d = (p - eye).getNormalised();
    const Ray ray{eye, d};
    // Starts as the free point, so the entry simply follows the drag when there is no root or no
    // transform qualifies.
    Vector3 best = p;
    float limit = std::numeric_limits<float>::max();
    Database* database = const_cast<Database*>(owner->getDatabase());
    Node* root = database != nullptr ? database->getDefaultImportRoot() : nullptr;
    if (root != nullptr) {
        ConstNodeIterator it(root, 2000);
        while (it.next()) {
            const Node* node = it.node();
            if (node == nullptr || !node->is(kSgTransformType))
                continue;
            const auto* transform = static_cast<const sgTransformNode*>(node);
            // Transforms that carry a camera are no target; those without a shape still are.
            const ShapeNode* shape = transform->getShape();
            if (shape != nullptr && shape->is(kCameraType))
                continue;
            const Vector3 t = transform->getWorldMatrix().getTranslation();
            const Vector3 c = ray.project(t);
            // Measured along the unit direction d. The negated test below also turns away NaN, and
            // it keeps the divisor of r above zero.
            const float depth = (c - eye).dot(d);
            // A transform behind the eye is not under the pointer.
            if (!(depth > 0.0f))
                continue;
            const float r = p.distanceTo(c) / depth;
            // The strict comparison lets the first transform visited win a tie.
            if (r < limit && r < 2.0f) {
                best = t;
                limit = r;
            }
        }
    }
    applyTranslation(index, toEntrySpace(e.frame, best));
}

// Each entry searches from its own point, so entries may end on different transforms, while the
// world offset version sends them all to one joint.
void Vector3Reference::applyLocalOffset_snapToPoints(const ManipViewport& viewport, const Vector3& offset)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        snapToNearestTransform(viewport, i, worldPointForLocal(i, offset));
}

void Vector3Reference::applyObjectOffset_snapToPoints(const ManipViewport& viewport, const Vector3& offset)
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        snapToNearestTransform(viewport, i, worldPointForObject(i, offset));
}

void Vector3Reference::applyLocalOffset_snapToSurfaces(const ManipViewport&, const Vector3&) {}
void Vector3Reference::applyObjectOffset_snapToSurfaces(const ManipViewport&, const Vector3&) {}

// Collects the shapes below the driven transforms, which the pick and the ray cast must ignore;
// otherwise a dragged object would snap to itself. The list is rebuilt on every call, so it
// follows changes in the connections and the hierarchy.
void Vector3Reference::filterAllEntries()
{
    m_excludedShapes.clear();
    for (const Entry& e : m_entries) {
        const Node* owner = e.world.getNode();
        if (owner == nullptr || !owner->is(kSgTransformType))
            continue;
        ConstNodeIterator it(owner, 2000);
        it.includeRoot(true);
        while (it.next()) {
            const Node* node = it.node();
            if (node == nullptr || !node->is(sgShapeNode::kClassTypeId))
                continue;
            // Data nodes are stored, not instances, so the list cannot tell two instances of one
            // shape apart.
            if (ShapeNode* data = static_cast<const sgShapeNode*>(node)->getDataNode())
                m_excludedShapes.push_back(data);
        }
    }
}

// Runs one drag step. The snapped flag, normal and shape left in each entry decide how the next
// step searches, so they are updated on success, and the flag is dropped on a miss.
void Vector3Reference::applyWorldOffset_snapSurfaces(const ManipViewport& viewport, const ManipEvent& event, const Vector3& offset,
                                                     bool screenSpace)
{
    SelectionFilter filter = m_snapFilter;
    filter.addNodeType(kShapeType);
    filter.intersect(viewport.getRenderFilter());
    filterAllEntries();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Vector3 p = computeFreePoint(i, offset);
        Vector3ReferenceSnappedEntry result;
        if (applyWorldOffset_snapSurfaces_findSnapPoint(viewport, event, i, offset, p, screenSpace, filter, result)) {
            Entry& e = m_entries[i];
            e.snapped = true;
            // Kept in world space; the next step shoots its ray against this normal to see whether
            // the surface is still near.
            e.snapNormal = result.surfaceNormal;
            e.snappedShape = result.shapeInstance;
            applySnappedEntry(i, result);
        } else {
            // Off the surface: back to the free point, turned as it was at connect.
            applyTranslation(i, p);
            applyRotation(i, m_entries[i].connectLocal.toQuat());
            m_entries[i].snapped = false;
        }
    }
    // Stored after the loop, so that every entry compares its offset with the one of the previous
    // step.
    m_lastOffset = offset;
}

// Screen space picks afresh under the pointer at each step. Otherwise a free entry casts a ray
// along the drag until it meets a surface, and a snapped one follows that surface until it fails;
// the caller then frees it, and the next step casts again.
bool Vector3Reference::applyWorldOffset_snapSurfaces_findSnapPoint(const ManipViewport& viewport, const ManipEvent& event,
                                                                   std::size_t index, const Vector3& offset, const Vector3& freePoint,
                                                                   bool screenSpace, const SelectionFilter& filter,
                                                                   Vector3ReferenceSnappedEntry& result)
{
    if (screenSpace)
        return applyWorldOffset_snapSurfaces_screenSpace(viewport, event, filter, result);
    if (m_entries[index].snapped)
        return applyWorldOffset_snapSurfaces_axisAligned_stickToSurface(index, freePoint, result);
    return applyWorldOffset_snapSurfaces_axisAligned_castRay(viewport, index, offset, filter, result);
}

// The pick depends on the pointer alone, not on an entry. The result is written only on success.
bool Vector3Reference::applyWorldOffset_snapSurfaces_screenSpace(const ManipViewport& viewport, const ManipEvent& event,
                                                                 const SelectionFilter& filter, Vector3ReferenceSnappedEntry& result)
{
    SelectionList list;
    Vector3ReferenceSnappedEntry hit;
    const Status status = viewport.select(list, event.x, event.y, filter, 5.0f, 0, &hit, &m_excludedShapes);
    if (!status || list.empty())
        return false;
    result = hit;
    return true;
}

// Tests only the shape instance the entry already sits on, with a ray from the free point against
// the last normal. With a threshold of 0.5, a surface 0.3 away holds the entry and one 0.7 away
// releases it.
bool Vector3Reference::applyWorldOffset_snapSurfaces_axisAligned_stickToSurface(std::size_t index, const Vector3& freePoint,
                                                                                Vector3ReferenceSnappedEntry& result)
{
    const Entry& e = m_entries[index];
    sgShapeNode* instance = e.snappedShape;
    if (instance == nullptr)
        return false;
    ShapeNode* data = instance->getDataNode();
    const sgTransformNode* parent = instance->getParentSgTransform();
    if (data == nullptr || parent == nullptr)
        return false;
    const Ray worldRay{e.frame.asMatrix().transformVector(freePoint), (-e.snapNormal).getNormalised()};
    const Matrix parentWorld = parent->getWorldMatrix();
    Ray local = worldRay;
    // The shape is intersected in its own space, so the ray goes through the inverse of the
    // parent's world matrix.
    local.inverseTransform(parentWorld);
    float distance = std::numeric_limits<float>::max();
    Vector3 normal;
    if (!data->forwardIntersects(local, distance, normal, instance, 0, 0.01f))
        return false;
    // Written as a negated comparison so that a NaN distance also counts as too far.
    if (!(std::fabs(distance) < m_snapThreshold))
        return false;
    result.shapeInstance = instance;
    result.hitPoint = worldRay.getPointAt(distance);
    // Turned back to world space, because it becomes the entry's snapNormal.
    result.surfaceNormal = parentWorld.rotateVector(normal.getNormalised());
    return true;
}

bool Vector3Reference::applyWorldOffset_snapSurfaces_axisAligned_castRay(const ManipViewport& viewport, std::size_t index,
                                                                         const Vector3& offset, const SelectionFilter& filter,
                                                                         Vector3ReferenceSnappedEntry& result)
{
    const Entry& e = m_entries[index];
    // The entry's present world position, not its start value: the ray looks ahead from where the
    // last step left the object.
    const Vector3 origin = e.world.asMatrix().getTranslation();
    // After an offset of (3, 0, 0), an offset of (2, 0, 0) means the object is moving back, so the
    // ray runs along (-1, 0, 0).
    Vector3 d = offset.getNormalised();
    // Heading back toward the press point: look behind the object.
    if (m_lastOffset.magnitude() > offset.magnitude())
        d = -d;
    Vector3ReferenceSnappedEntry hit;
    float distance = std::numeric_limits<float>::max();
    const Status status = viewport.castRay(Ray{origin, d}, filter, 1e-5f, hit, distance, &m_excludedShapes);
    if (!status || !(std::fabs(distance) < m_snapThreshold))
        return false;
    result.shapeInstance = hit.shapeInstance;
    // Rebuilt from the distance, which keeps the point on the line of the drag through the origin.
    result.hitPoint = origin + d * distance;
    result.surfaceNormal = hit.surfaceNormal;
    return true;
}

// Uses the frame without a check; applySnappedEntry returns early when it is not valid.
Vector3 Vector3Reference::convertToTranslation(std::size_t index, const Vector3& world) const
{
    return m_entries[index].frame.asMatrix().inverseTransformVector(world);
}

// Takes the world normal into the frame and orients the matrix from connect time to it. Starting
// from that matrix, not from the current rotation, keeps turns from adding up over the steps.
Quat Vector3Reference::convertToRotation(const Vector3ReferenceSnappedEntry& result, const Attribute& frame, const Matrix& local) const
{
    const Vector3 n = frame.asMatrix().inverseRotateVector(result.surfaceNormal);
    Matrix m;
    TransformNode::orientToClosestAxis(local, n, m);
    return m.toQuat();
}

void Vector3Reference::applySnappedEntry(std::size_t index, const Vector3ReferenceSnappedEntry& result)
{
    const Entry& e = m_entries[index];
    // Without a frame the entry is marked snapped but cannot be placed.
    if (!e.frame.isValid())
        return;
    applyTranslation(index, convertToTranslation(index, result.hitPoint));
    if (m_snapOrientation)
        applyRotation(index, convertToRotation(result, e.frame, e.connectLocal));
}

} // namespace kvx::manips
