#pragma once

// The rotations a rotate manipulator turns: a quaternion attribute, three Euler angles with an
// optional rotation order, or four quaternion components, each with the frame of its parent
// and its translation. The start value of a gesture is cached; every drag step writes the
// start value combined with the whole rotation swept since the press.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/Containers.h"

namespace kvx {

class Node;
class sgTransformNode;

namespace manips {

class KVX2_API RotationReference
{
public:
    enum EntryType : unsigned { kQuaternion = 0, kEuler = 1, kComponents = 2 };

    RotationReference() = default;
    RotationReference(const RotationReference& other) = default;
    RotationReference& operator=(const RotationReference& other) = default;

    Status connect(Attribute quaternion);
    Status connectFrame(Attribute frame);
    Status connect(Attribute x, Attribute y, Attribute z);
    /// Four float components, or three Euler floats and an enumeration rotation order.
    Status connect(Attribute x, Attribute y, Attribute z, Attribute fourth);
    Status connectWithFrame(Attribute quaternion, Attribute frame, Attribute translation);
    Status connectWithFrame(Attribute x, Attribute y, Attribute z, Attribute frame, Attribute translation);
    Status connectWithFrame(Attribute x, Attribute y, Attribute z, Attribute fourth, Attribute frame, Attribute translation);

    /// Removes every entry that refers to the node.
    Status disconnect(const Node* node);
    Status disconnect(std::size_t index);
    Status disconnect(const ConstAttribute& attribute);
    Status disconnectAll();
    bool isConnected(const sgTransformNode* node) const;

    std::size_t getNumAttributes() const { return m_entries.size(); }
    unsigned getAttributeType(std::size_t index) const { return m_entries[index].type; }
    Attribute getAttribute(std::size_t index) const { return m_entries[index].x; }
    Attribute getAttributeY(std::size_t index) const { return m_entries[index].y; }
    Attribute getAttributeZ(std::size_t index) const { return m_entries[index].z; }
    Attribute getAttributeW(std::size_t index) const { return m_entries[index].w; }
    Attribute getAttributeOrder(std::size_t index) const { return m_entries[index].order; }
    Attribute getAttributeOffset(std::size_t index) const { return m_entries[index].translation; }
    Attribute getAttributeFrame(std::size_t index) const { return m_entries[index].frame; }
    Attribute getLastAttribute() const { return last(&Entry::x); }
    Attribute getLastAttributeX() const { return last(&Entry::x); }
    Attribute getLastAttributeY() const { return last(&Entry::y); }
    Attribute getLastAttributeZ() const { return last(&Entry::z); }
    Attribute getLastAttributeW() const { return last(&Entry::w); }
    Attribute getLastAttributeOrder() const { return last(&Entry::order); }
    Attribute getLastAttributeOffset() const { return last(&Entry::translation); }
    Attribute getLastAttributeTranslation() const { return last(&Entry::translation); }
    Attribute getLastAttributeFrame() const { return last(&Entry::frame); }
    unsigned getLastAttributeType() const { return m_entries.empty() ? 0u : m_entries.back().type; }
    /// The last entry's current rotation read from its attributes (raw for components).
    Quat getLastRotation() const;
    /// The cached start value of an entry.
    const Quat& getCachedRotation(std::size_t index) const { return m_entries[index].cached; }

    Status update();
    Status finalise();
    Status setValue(const Quat& value);
    /// World-space offset: each entry becomes F⁻¹·q·F·C.
    Status applyOffset(const Quat& offset);
    /// Object-space offset: each entry becomes C·q.
    Status applyLocalOffset(const Quat& offset);
    /// Euler offset added channel by channel to the cached angles of the Euler entries.
    Status applyOffset(const Vector3& eulerOffset);

private:
    struct Entry
    {
        Quat cached{0, 0, 0, 1};
        Attribute x, y, z, w, order, translation, frame;
        unsigned type = kQuaternion;
    };

    Attribute last(Attribute Entry::*member) const { return m_entries.empty() ? Attribute() : m_entries.back().*member; }
    static Quat frameRotation(const Entry& e);
    static RotationOrder orderOf(const Entry& e);
    static Quat startRotation(const Entry& e);
    static void read(Entry& e);
    static void write(Entry& e, const Quat& rotation);
    Status append(const Entry& e);

    vector<Entry> m_entries;
};

} // namespace manips
} // namespace kvx
