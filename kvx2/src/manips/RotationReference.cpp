/*
 * Reads rotations held in attributes as one quaternion, three Euler angles or four components, and
 * writes turned values back in the same layout. The connect methods check the attribute types,
 * fill an Entry, cache its value with read and append it. The offset methods compute from that
 * cache and hand the result to write, which changes the attributes but leaves the cache alone.
 * Repeated drag steps therefore do not accumulate, and update or finalise has to run before a new
 * gesture so that it starts from the values the last one left.
 */
#include "kvx2/src/manips/RotationReference.h"

#include "kvx2/src/Node.h"
#include "kvx2/src/nodes/SceneGraphNodes.h"

namespace kvx::manips {

namespace {

bool isSettableType(const ConstAttribute& a, AttributeTypeId type)
{
    // Validity is tested first, so the type and settability are asked only of a valid attribute.
    return a.isValid() && a.getTypeId() == type && a.isSettable();
}

bool isType(const ConstAttribute& a, AttributeTypeId type)
{
    return a.isValid() && a.getTypeId() == type;
}

bool isFrame(const ConstAttribute& a)
{
    return isType(a, kAttributeQuat) || isType(a, kAttributeMatrix);
}

bool belongsTo(const ConstAttribute& a, const Node* node)
{
    return a.isValid() && a.getNode() == node;
}

} // namespace

Status RotationReference::append(const Entry& e)
{
    return m_entries.push_back(e) ? Status::kSuccess : Status::kFail;
}

// Euler angles go unconverted into x, y and z of the cache with w at 0, so a kEuler cache is not a
// rotation until startRotation converts it: angles 0.1, 0.2 and 0.3 are cached as {0.1, 0.2, 0.3,
// 0}.
void RotationReference::read(Entry& e)
{
    switch (e.type) {
    case kQuaternion: e.cached = e.x.asQuat(); break;
    case kEuler: e.cached = {e.x.asFloat(), e.y.asFloat(), e.z.asFloat(), 0.0f}; break;
    case kComponents: e.cached = {e.x.asFloat(), e.y.asFloat(), e.z.asFloat(), e.w.asFloat()}; break;
    default: break;
    }
}

Status RotationReference::connect(Attribute q)
{
    if (!isSettableType(q, kAttributeQuat))
        return Status::kFail;
    Entry e;
    e.x = q;
    read(e);
    return append(e);
}

Status RotationReference::connectFrame(Attribute frame)
{
    if (!isType(frame, kAttributeMatrix))
        return Status::kFail;
    // The entry holds a frame and no rotation. Its x stays invalid, which is what makes update,
    // finalise, setValue and the offset methods pass over it.
    Entry e;
    e.frame = frame;
    return append(e);
}

Status RotationReference::connect(Attribute x, Attribute y, Attribute z)
{
    if (!isSettableType(x, kAttributeFloat) || !isSettableType(y, kAttributeFloat) || !isSettableType(z, kAttributeFloat))
        return Status::kFail;
    Entry e;
    e.type = kEuler;
    e.x = x;
    e.y = y;
    e.z = z;
    read(e);
    return append(e);
}

Status RotationReference::connect(Attribute x, Attribute y, Attribute z, Attribute fourth)
{
    Entry e;
    e.x = x;
    e.y = y;
    e.z = z;
    // The type of the fourth attribute picks the layout: a float becomes the w component, an
    // enumeration becomes the rotation order of three Euler angles. Anything else fails before an
    // entry is added.
    if (isSettableType(x, kAttributeFloat) && isSettableType(y, kAttributeFloat) && isSettableType(z, kAttributeFloat) &&
        isSettableType(fourth, kAttributeFloat)) {
        e.type = kComponents;
        e.w = fourth;
    } else if (isType(x, kAttributeFloat) && isType(y, kAttributeFloat) && isType(z, kAttributeFloat) &&
               isType(fourth, kAttributeEnum)) {
        e.type = kEuler;
        e.order = fourth;
    } else {
        return Status::kFail;
    }
    read(e);
    return append(e);
}

Status RotationReference::connectWithFrame(Attribute q, Attribute frame, Attribute translation)
{
    if (!isSettableType(q, kAttributeQuat) || !isFrame(frame))
        return Status::kFail;
    Entry e;
    e.x = q;
    e.frame = frame;
    // The translation is stored without a type check; it takes no part in the rotation arithmetic.
    e.translation = translation;
    read(e);
    return append(e);
}

Status RotationReference::connectWithFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute translation)
{
    if (!isSettableType(x, kAttributeFloat) || !isSettableType(y, kAttributeFloat) || !isSettableType(z, kAttributeFloat) ||
        !isFrame(frame))
        return Status::kFail;
    Entry e;
    e.type = kEuler;
    e.x = x;
    e.y = y;
    e.z = z;
    e.frame = frame;
    e.translation = translation;
    read(e);
    return append(e);
}

Status RotationReference::connectWithFrame(Attribute x, Attribute y, Attribute z, Attribute fourth, Attribute frame,
                                           Attribute translation)
{
    if (!isSettableType(x, kAttributeFloat) || !isSettableType(y, kAttributeFloat) || !isSettableType(z, kAttributeFloat) ||
        !isFrame(frame))
        return Status::kFail;
    Entry e;
    e.x = x;
    e.y = y;
    e.z = z;
    e.frame = frame;
    e.translation = translation;
    if (isSettableType(fourth, kAttributeFloat)) {
        e.type = kComponents;
        e.w = fourth;
    } else if (isType(fourth, kAttributeEnum)) {
        e.type = kEuler;
        e.order = fourth;
    } else {
        return Status::kFail;
    }
    read(e);
    return append(e);
}

Status RotationReference::disconnect(const Node* node)
{
    bool removed = false;
    // The index advances only when nothing was erased, because an erase moves the next entry into
    // slot i. With entries A, A, B and a node owning A, i stays at 0 for both removals and then
    // steps past B.
    for (std::size_t i = 0; i < m_entries.size();) {
        const Entry& e = m_entries[i];
        if (node != nullptr && (belongsTo(e.x, node) || belongsTo(e.translation, node) || belongsTo(e.frame, node))) {
            m_entries.erase(m_entries.begin() + std::ptrdiff_t(i));
            removed = true;
        } else {
            ++i;
        }
    }
    return removed ? Status::kSuccess : Status::kFail;
}

Status RotationReference::disconnect(std::size_t index)
{
    if (index >= m_entries.size())
        return Status::kFail;
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(index));
    return Status::kSuccess;
}

Status RotationReference::disconnect(const ConstAttribute& attribute)
{
    // An entry is found by its x or its frame attribute, and the search stops at the first match,
    // so an attribute connected twice takes two calls to remove.
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].x == attribute || m_entries[i].frame == attribute)
            return disconnect(i);
    return Status::kFail;
}

Status RotationReference::disconnectAll()
{
    m_entries.clear();
    return Status::kSuccess;
}

bool RotationReference::isConnected(const sgTransformNode* node) const
{
    for (const Entry& e : m_entries)
        if (node != nullptr && belongsTo(e.frame, node))
            return true;
    return false;
}

RotationOrder RotationReference::orderOf(const Entry& e)
{
    const int order = e.order.asInt();
    // Values outside 0 to 5 fall back to kXYZ, so a stored 6 or -1 never reaches the cast.
    return order >= 0 && order < 6 ? RotationOrder(order) : kXYZ;
}

Quat RotationReference::frameRotation(const Entry& e)
{
    if (e.frame.isQuat())
        return e.frame.asQuat();
    if (e.frame.isMatrix()) {
        Matrix m = e.frame.asMatrix();
        // Scale and shear have to go before the conversion, since toQuat needs pure rotation axes.
        // An entry with no usable frame gets the identity and is treated as already in world
        // space.
        m.orthonormalise();
        return m.toQuat();
    }
    return Quat::kIdentity;
}

// Only the angles are cached; the order is read at the time of the call, so a changed order
// attribute gives the same cached angles a different start rotation.
Quat RotationReference::startRotation(const Entry& e)
{
    if (e.type == kEuler)
        return Quat::fromEuler({e.cached.x, e.cached.y, e.cached.z}, orderOf(e));
    return e.cached;
}

void RotationReference::write(Entry& e, const Quat& r)
{
    switch (e.type) {
    case kQuaternion: e.x.setQuat(r); break;
    case kEuler: {
        Vector3 angles;
        // The order matches the one startRotation uses, so the angles written describe the same
        // rotation when read back, even if the triple itself differs from the one cached.
        Quat::toEuler(r, angles, orderOf(e));
        e.x.setFloat(angles.x);
        e.y.setFloat(angles.y);
        e.z.setFloat(angles.z);
        break;
    }
    case kComponents:
        e.x.setFloat(r.x);
        e.y.setFloat(r.y);
        e.z.setFloat(r.z);
        e.w.setFloat(r.w);
        break;
    default: break;
    }
}

Quat RotationReference::getLastRotation() const
{
    // An empty list, or a last entry that holds only a frame, has no rotation to read and gives a
    // default Quat.
    if (m_entries.empty() || !m_entries.back().x.isValid())
        return Quat();
    const Entry& e = m_entries.back();
    switch (e.type) {
    case kQuaternion: return e.x.asQuat();
    case kEuler: return Quat::fromEuler({e.x.asFloat(), e.y.asFloat(), e.z.asFloat()}, orderOf(e));
    case kComponents: return {e.x.asFloat(), e.y.asFloat(), e.z.asFloat(), e.w.asFloat()};
    default: return Quat();
    }
}

Status RotationReference::update()
{
    for (Entry& e : m_entries)
        if (e.x.isValid())
            read(e);
    return Status::kSuccess;
}

Status RotationReference::finalise()
{
    for (Entry& e : m_entries) {
        if (e.type > kComponents)
            return Status::kFail;
        // Entries whose x cannot be set keep their old cache. An unknown type ends the loop with a
        // failure, after the entries before it were already read again.
        if (e.x.isValid() && e.x.isSettable())
            read(e);
    }
    return Status::kSuccess;
}

Status RotationReference::setValue(const Quat& value)
{
    for (Entry& e : m_entries) {
        if (e.type > kComponents)
            return Status::kFail;
        // With world rotation F·C, writing F⁻¹·value gives F·F⁻¹·value = value, so each entry ends
        // at the same world rotation whatever its parent. The conjugate equals the inverse only
        // for a unit frame quaternion.
        if (e.x.isValid())
            write(e, frameRotation(e).conjugate() * value);
    }
    return Status::kSuccess;
}

Status RotationReference::applyOffset(const Quat& q)
{
    for (Entry& e : m_entries) {
        if (e.type > kComponents)
            return Status::kFail;
        if (!e.x.isValid())
            continue;
        const Quat f = frameRotation(e);
        // The offset turns the world rotation F·C; F⁻¹ brings the result back to the parent.
        Quat r = f.conjugate() * q * f * startRotation(e);
        // Normalising keeps rounding in the products, or a raw component value that was not of
        // unit length, from reaching the attributes as a scaled quaternion.
        r.normalise();
        write(e, r);
    }
    return Status::kSuccess;
}

Status RotationReference::applyLocalOffset(const Quat& q)
{
    for (Entry& e : m_entries) {
        if (e.type > kComponents)
            return Status::kFail;
        if (!e.x.isValid())
            continue;
        // The offset stands on the right of the start rotation, so it acts about the object's own
        // axes and the parent frame is not needed.
        Quat r = startRotation(e) * q;
        r.normalise();
        write(e, r);
    }
    return Status::kSuccess;
}

Status RotationReference::applyOffset(const Vector3& offset)
{
    for (Entry& e : m_entries) {
        if (e.type > kComponents)
            return Status::kFail;
        if (e.type != kEuler || !e.x.isValid())
            continue;
        // The sum starts from the cached angle, not the attribute: with 0.5 cached, offsets of 0.1
        // and then 0.3 write 0.6 and then 0.8, not 0.9.
        e.x.setFloat(e.cached.x + offset.x);
        e.y.setFloat(e.cached.y + offset.y);
        e.z.setFloat(e.cached.z + offset.z);
    }
    return Status::kSuccess;
}

} // namespace kvx::manips
