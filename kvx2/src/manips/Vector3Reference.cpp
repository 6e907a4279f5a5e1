/*
 * Drives one three-component value into a list of entries, each backed by a vector attribute (type
 * 0), three float attributes (type 1), or no value attribute at all. The connect methods check the
 * handles and cache the current value; update() reads it again. The offset and scaling methods
 * start from that cached value, not from the live attribute, so a drag can pass its total offset
 * on each call without adding it up twice. Offsets are turned into each entry's frame, and
 * m_snapMode picks the free, grid, point or surface path. Writes end in writeValue, which skips
 * attributes that cannot be written.
 */
#include "kvx2/src/manips/Vector3Reference.h"

#include "kvx2/src/Node.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"

#include <cmath>

namespace kvx::manips {

namespace {

// Checked at each write, because an attribute may be locked or gain an input connection after it
// was connected.
bool writable(const ConstAttribute& a)
{
    return a.isValid() && a.isEditable() && !a.hasInputConnection();
}

bool settableOf(const ConstAttribute& a, AttributeTypeId type)
{
    return a.isValid() && a.getTypeId() == type && a.isSettable();
}

bool validOf(const ConstAttribute& a, AttributeTypeId type)
{
    return a.isValid() && a.getTypeId() == type;
}

// Validity is tested first, so getNode is not called on an empty handle.
bool belongsTo(const ConstAttribute& a, const Node* node)
{
    return a.isValid() && a.getNode() == node;
}

} // namespace

Vector3Reference::Vector3Reference() = default;
Vector3Reference::~Vector3Reference() = default;

Vector3Reference::Vector3Reference(const Vector3Reference& other)
    : m_entries(other.m_entries), m_snapMode(other.m_snapMode), m_snapThreshold(other.m_snapThreshold)
{
}

Vector3Reference& Vector3Reference::operator=(const Vector3Reference& other)
{
    if (this == &other)
        return *this;
    m_entries = other.m_entries;
    m_snapMode = other.m_snapMode;
    m_snapFilter = other.m_snapFilter;
    m_discrete = other.m_discrete;
    m_discreteSize = other.m_discreteSize;
    m_lastOffset = other.m_lastOffset;
    m_excludedShapes = other.m_excludedShapes;
    m_snapThreshold = other.m_snapThreshold;
    m_snapOrientation = other.m_snapOrientation;
    m_constantFrame = other.m_constantFrame;
    return *this;
}

Status Vector3Reference::append(const Entry& entry)
{
    // The last offset is reset only when the entry was really added; a failed append changes
    // neither.
    if (!m_entries.push_back(entry))
        return Status::kFail;
    m_lastOffset = Vector3::kZero;
    return Status::kSuccess;
}

// A constant entry has no handles: update() skips it, writeValue writes nothing, and setLocalValue
// stores new values in the entry itself.
Status Vector3Reference::connect(const Vector3& constant)
{
    Entry e;
    e.value = constant;
    return append(e);
}

Status Vector3Reference::connect(Attribute vector)
{
    if (!settableOf(vector, kAttributeVector3))
        return Status::kFail;
    Entry e;
    e.x = vector;
    e.value = vector.asVector3();
    return append(e);
}

// Only the world handle is checked. The entry has no value attribute, so update() leaves its value
// alone.
Status Vector3Reference::connectFrame(Attribute world, Attribute local)
{
    if (!validOf(world, kAttributeMatrix))
        return Status::kFail;
    Entry e;
    e.world = world;
    e.local = local;
    return append(e);
}

Status Vector3Reference::connectFrame(Attribute translation, Attribute frame, Attribute world, Attribute local, Attribute offset,
                                      Attribute preRotation, Attribute rotation)
{
    // Translation and frame are required; the other handles are stored as given, valid or not.
    if (!settableOf(translation, kAttributeVector3) || !validOf(frame, kAttributeMatrix))
        return Status::kFail;
    Entry e;
    e.x = translation;
    e.frame = frame;
    e.world = world;
    e.local = local;
    e.offset = offset;
    e.preRotationX = preRotation;
    e.rotationX = rotation;
    e.value = translation.asVector3();
    return append(e);
}

Status Vector3Reference::connectFrame(Attribute translation, Attribute frame, Attribute world, Attribute local, Attribute offset,
                                      Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ, Attribute rotationX,
                                      Attribute rotationY, Attribute rotationZ)
{
    // The translation needs only the right type here, not to be settable, so a read-only one can
    // be connected; writeValue then leaves it unchanged.
    if (!validOf(translation, kAttributeVector3) || !validOf(frame, kAttributeMatrix))
        return Status::kFail;
    Entry e;
    e.x = translation;
    e.frame = frame;
    e.world = world;
    e.local = local;
    e.offset = offset;
    e.preRotationX = preRotationX;
    e.preRotationY = preRotationY;
    e.preRotationZ = preRotationZ;
    e.rotationX = rotationX;
    e.rotationY = rotationY;
    e.rotationZ = rotationZ;
    e.value = translation.asVector3();
    // Keeps the local matrix as it was at connect time; update() does not refresh it.
    e.connectLocal = local.asMatrix();
    return append(e);
}

Status Vector3Reference::connect(Attribute x, Attribute y, Attribute z)
{
    // All three must pass before an entry is made, so a failure leaves the list as it was.
    if (!settableOf(x, kAttributeFloat) || !settableOf(y, kAttributeFloat) || !settableOf(z, kAttributeFloat))
        return Status::kFail;
    Entry e;
    e.type = 1;
    e.x = x;
    e.y = y;
    e.z = z;
    e.value = {x.asFloat(), y.asFloat(), z.asFloat()};
    return append(e);
}

Status Vector3Reference::connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                                      Attribute offset, Attribute preRotation, Attribute rotation)
{
    // A single rotation handle goes into the X slot, where applyRotation looks for a quaternion
    // attribute; the Y and Z slots stay empty.
    return connectFrame(x, y, z, frame, world, local, offset, preRotation, Attribute(), Attribute(), rotation, Attribute(),
                        Attribute());
}

Status Vector3Reference::connectFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute world, Attribute local,
                                      Attribute offset, Attribute preRotationX, Attribute preRotationY, Attribute preRotationZ,
                                      Attribute rotationX, Attribute rotationY, Attribute rotationZ)
{
    if (!settableOf(x, kAttributeFloat) || !settableOf(y, kAttributeFloat) || !settableOf(z, kAttributeFloat) ||
        !validOf(frame, kAttributeMatrix))
        return Status::kFail;
    Entry e;
    // Type 1 tells update() and writeValue to treat x, y and z as separate floats; with type 0
    // only x is used, as a vector.
    e.type = 1;
    e.x = x;
    e.y = y;
    e.z = z;
    e.frame = frame;
    e.world = world;
    e.local = local;
    e.offset = offset;
    e.preRotationX = preRotationX;
    e.preRotationY = preRotationY;
    e.preRotationZ = preRotationZ;
    e.rotationX = rotationX;
    e.rotationY = rotationY;
    e.rotationZ = rotationZ;
    e.value = {x.asFloat(), y.asFloat(), z.asFloat()};
    return append(e);
}

Status Vector3Reference::disconnect(const ConstAttribute& attribute)
{
    // An entry is found by its x or frame handle and is removed whole, together with its other
    // handles.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->x == attribute || it->frame == attribute) {
            m_entries.erase(it);
            return Status::kSuccess;
        }
    return Status::kFail;
}

Status Vector3Reference::disconnect(const Node* node)
{
    if (node == nullptr)
        return Status::kFail;
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        const Entry& e = *it;
        // One handle on the node is enough to drop the whole entry. Only the first such entry
        // goes, so a node that feeds several needs repeated calls until kFail.
        for (const Attribute* a : {&e.x, &e.frame, &e.world, &e.offset, &e.rotationX, &e.rotationY, &e.rotationZ, &e.preRotationX,
                                   &e.preRotationY, &e.preRotationZ})
            if (belongsTo(*a, node)) {
                m_entries.erase(it);
                // Returning at once matters: after the erase both the iterator and the reference e
                // are stale.
                return Status::kSuccess;
            }
    }
    return Status::kFail;
}

Status Vector3Reference::disconnectAll()
{
    m_entries.clear();
    return Status::kSuccess;
}

bool Vector3Reference::isConnected(const sgTransformNode* node) const
{
    if (node == nullptr)
        return false;
    // The value attribute may sit on the node's data node instead of the node itself, so x is
    // compared with that one; a transform without data is matched by world alone.
    const Node* data = node->getDataNode();
    for (const Entry& e : m_entries)
        if (belongsTo(e.world, node) || (data != nullptr && belongsTo(e.x, data)))
            return true;
    return false;
}

void Vector3Reference::setFrame(Attribute frame)
{
    // Only the first entry gets the new frame; an empty list or a handle that is not a matrix is
    // ignored without a report.
    if (!m_entries.empty() && validOf(frame, kAttributeMatrix))
        m_entries[0].frame = frame;
}

// Stores a fixed matrix beside the entries; their own frame handles stay as they are.
void Vector3Reference::setFrame(const Matrix& frame) { m_constantFrame = frame; }

void Vector3Reference::update()
{
    for (Entry& e : m_entries) {
        // Constant and frame-only entries have no x handle and keep their stored value.
        if (!e.x.isValid())
            continue;
        if (e.type == 0)
            e.value = e.x.asVector3();
        else if (e.type == 1)
            e.value = {e.x.asFloat(), e.y.asFloat(), e.z.asFloat()};
    }
}

// Leaves e.value alone, so the cached starting point survives the writes of a drag until update()
// is called.
void Vector3Reference::writeValue(Entry& e, const Vector3& v)
{
    if (e.type == 0) {
        if (writable(e.x))
            e.x.setVector3(v);
    } else if (e.type == 1) {
        // Each component is judged by itself: with y locked, writing (1, 2, 3) sets x to 1 and z
        // to 3 and leaves y as it was.
        if (writable(e.x))
            e.x.setFloat(v.x);
        if (writable(e.y))
            e.y.setFloat(v.y);
        if (writable(e.z))
            e.z.setFloat(v.z);
    }
}

void Vector3Reference::setLocalValue(const Vector3& value)
{
    for (Entry& e : m_entries) {
        // One writable component is enough to take the attribute path. Only an entry with none
        // keeps the value in its cache, which is how constants are changed.
        const bool anyWritable = e.type == 0 ? writable(e.x) : (writable(e.x) || writable(e.y) || writable(e.z));
        if (!anyWritable) {
            e.value = value;
            continue;
        }
        writeValue(e, value);
    }
}

void Vector3Reference::setWorldValue(const Vector3& value)
{
    // The attribute holds a value relative to the frame, so the world value goes through the
    // inverse frame first; without a frame it is written as it is.
    for (Entry& e : m_entries)
        writeValue(e, e.frame.isValid() ? e.frame.asMatrix().inverseTransformVector(value) : value);
}

void Vector3Reference::setObjectValue(const Vector3& value)
{
    for (Entry& e : m_entries) {
        Vector3 v = value;
        // Goes from object to world space and from there into the frame. Both matrices are needed;
        // if either is missing, the value is written unconverted.
        if (e.frame.isValid() && e.world.isValid())
            v = e.frame.asMatrix().inverseTransformVector(e.world.asMatrix().transformVector(value));
        writeValue(e, v);
    }
}

Vector3 Vector3Reference::getAverageValue() const
{
    // An empty reference has no mean; zero rather than a division by zero.
    if (m_entries.empty())
        return Vector3::kZero;
    Vector3 sum;
    for (const Entry& e : m_entries) {
        // Reads the live attributes and not the cached values, so the mean follows a drag while it
        // is running.
        Vector3 v = e.type == 1 ? Vector3(e.x.asFloat(), e.y.asFloat(), e.z.asFloat()) : e.x.asVector3();
        // Values are brought out of their own frames before they are summed, since entries with
        // different frames could not be averaged otherwise.
        if (e.frame.isValid())
            v = e.frame.asMatrix().transformVector(v);
        sum = sum + v;
    }
    return sum * (1.0f / float(m_entries.size()));
}

void Vector3Reference::applyScaling(const Vector3& s)
{
    // Scales the cached value, so the factors do not compound: with a value of 2, calls with 1.5
    // and then 2 write 3 and then 4, not 6.
    for (Entry& e : m_entries)
        writeValue(e, {e.value.x * s.x, e.value.y * s.y, e.value.z * s.z});
}

Vector3 Vector3Reference::computeFreePoint(std::size_t index, const Vector3& offset) const
{
    const Entry& e = m_entries[index];
    // An offset is a difference between points, so it is only rotated into the frame; the frame's
    // translation must not enter.
    const Vector3 o = e.frame.isValid() ? e.frame.asMatrix().inverseRotateVector(offset) : offset;
    return e.value + o;
}

Vector3 Vector3Reference::freeLocalPoint(std::size_t index, const Vector3& offset) const
{
    // The local path turns the offset by the frame even when the handle is empty (its default
    // matrix is the identity).
    const Entry& e = m_entries[index];
    return e.value + e.frame.asMatrix().inverseRotateVector(offset);
}

void Vector3Reference::applyTranslation(std::size_t index, const Vector3& position)
{
    Vector3 p = position;
    // Cut toward zero to whole steps of the resulting position; a zero step has no multiples.
    if (m_discrete && std::isfinite(m_discreteSize) && m_discreteSize != 0.0f) {
        // fmod keeps the sign of the position: with a step of 0.5, 1.3 becomes 1.0 and -1.3
        // becomes -1.0. The steps are counted in the entry's own frame, since p is already local.
        p.x -= std::fmod(p.x, m_discreteSize);
        p.y -= std::fmod(p.y, m_discreteSize);
        p.z -= std::fmod(p.z, m_discreteSize);
    }
    writeValue(m_entries[index], p);
}

void Vector3Reference::applyRotation(std::size_t index, const Quat& rotation)
{
    Entry& e = m_entries[index];
    // A quaternion attribute takes the whole rotation in one write, so no Euler angles are needed.
    if (e.rotationX.isQuat()) {
        e.rotationX.setQuat(rotation);
        return;
    }
    Vector3 angles;
    Quat::toEuler(rotation, angles, kXYZ);
    const float values[3] = {angles.x, angles.y, angles.z};
    Attribute* targets[3] = {&e.rotationX, &e.rotationY, &e.rotationZ};
    // The angles are written one by one, so a locked or driven axis keeps its old angle while the
    // others change.
    for (int i = 0; i < 3; ++i)
        if (targets[i]->isEditable() && !targets[i]->hasInputConnection())
            targets[i]->setFloat(values[i]);
}

void Vector3Reference::applyFreeOffset(const Vector3& offset)
{
    // Each entry turns the same world offset by its own frame, so entries under different parents
    // move in parallel.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        applyTranslation(i, computeFreePoint(i, offset));
}

void Vector3Reference::applyWorldOffset(const ManipViewport& viewport, const ManipEvent& event, const Vector3& offset,
                                        bool screenSpace)
{
    // The offset is given in world space. The event matters only for point and surface snapping,
    // and screenSpace only for surfaces; an unlisted mode moves nothing.
    switch (m_snapMode) {
    case kSnapFree: applyFreeOffset(offset); break;
    case kSnapGridX:
    case kSnapGridY:
    case kSnapGridZ: applyWorldOffset_snapToGrid(viewport, offset); break;
    case kSnapJoints: applyWorldOffset_snapToPoints(viewport, event, offset); break;
    case kSnapSurfaces: applyWorldOffset_snapSurfaces(viewport, event, offset, screenSpace); break;
    default: break;
    }
}

// Takes the same snap modes as applyWorldOffset but no event, so its point and surface paths work
// from the viewport and offset alone.
void Vector3Reference::applyLocalOffset(const ManipViewport& viewport, const Vector3& offset)
{
    switch (m_snapMode) {
    case kSnapFree:
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            applyTranslation(i, freeLocalPoint(i, offset));
        break;
    case kSnapGridX:
    case kSnapGridY:
    case kSnapGridZ: applyLocalOffset_gridSnap(viewport, offset); break;
    case kSnapJoints: applyLocalOffset_snapToPoints(viewport, offset); break;
    case kSnapSurfaces: applyLocalOffset_snapToSurfaces(viewport, offset); break;
    default: break;
    }
}

void Vector3Reference::applyObjectOffset(const ManipViewport& viewport, const Vector3& offset)
{
    switch (m_snapMode) {
    case kSnapFree:
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            // The offset is first turned from object to world space, then back into the frame in
            // which e.value is kept. If world turns x onto y and the frame is unrotated, (1, 0, 0)
            // moves the value by (0, 1, 0).
            Vector3 o = e.world.isValid() ? e.world.asMatrix().rotateVector(offset) : offset;
            if (e.frame.isValid())
                o = e.frame.asMatrix().inverseRotateVector(o);
            applyTranslation(i, e.value + o);
        }
        break;
    case kSnapGridX:
    case kSnapGridY:
    case kSnapGridZ: applyObjectOffset_snapToGrid(viewport, offset); break;
    case kSnapJoints: applyObjectOffset_snapToPoints(viewport, offset); break;
    case kSnapSurfaces: applyObjectOffset_snapToSurfaces(viewport, offset); break;
    default: break;
    }
}

const Vector3* Vector3Reference::getSnapHitPoint(std::size_t index) const
{
    if (m_entries.empty() || index >= m_entries.size())
        return nullptr;
    const Entry& e = m_entries[index];
    // The translation is refreshed on each call and stored in the entry, because the caller gets a
    // pointer to it. That pointer holds only while the entry list is unchanged.
    e.worldTranslation = e.world.asMatrix().getTranslation();
    return &e.worldTranslation;
}

const Vector3* Vector3Reference::getSnapSurfaceNormal(std::size_t index) const
{
    if (m_entries.empty() || index >= m_entries.size())
        return nullptr;
    // Points into the entry, so adding or removing entries can leave it dangling; an index out of
    // range gives null.
    return &m_entries[index].snapNormal;
}

void Vector3Reference::clearSnapping()
{
    // Only the flag is cleared; the stored normal keeps its last value, and getSnapSurfaceNormal
    // still returns it.
    for (Entry& e : m_entries)
        e.snapped = false;
}

} // namespace kvx::manips
