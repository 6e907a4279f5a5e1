#pragma once

// Handles on attribute arrays: each element is a full attribute whose id is its index.

#include "kvx2/src/Attribute.h"

namespace kvx {

class KVX2_API ConstAttributeArray
{
public:
    ConstAttributeArray() = default;
    explicit ConstAttributeArray(db2::Element* array) : m_array(array) {}
    /// The node's attribute array with that id; invalid when the id names no array.
    ConstAttributeArray(const Node* node, std::size_t id);

    bool isValid() const { return m_array != nullptr; }
    std::size_t getId() const { return m_array != nullptr ? m_array->id() : ~std::size_t(0); }
    String getName() const { return m_array != nullptr ? m_array->name() : String(); }
    std::size_t size() const { return m_array != nullptr ? m_array->arraySize() : 0; }
    ConstAttribute operator[](std::size_t i) const
    {
        return ConstAttribute(m_array != nullptr ? m_array->arrayElement(i) : nullptr);
    }
    ConstAttribute getAttribute(std::size_t i) const { return (*this)[i]; }
    bool isDynamic() const { return m_array != nullptr && m_array->isDynamic(); }
    bool operator==(std::size_t id) const { return m_array != nullptr && m_array->id() == id; }
    bool operator!=(std::size_t id) const { return !(*this == id); }
    const Node* getNode() const;
    const Database* getDatabase() const;
    String getDocString() const { return m_array != nullptr ? m_array->definition().docString : String(); }
    AttributeTypeId getTypeId() const { return m_array != nullptr ? AttributeTypeId(m_array->kind()) : kAttributeInvalid; }
    const Anchor& getAnchor() const { return m_array != nullptr ? m_array->anchor() : ConstAttribute::EmptyAttributeAnchor; }
    bool hasFlag(unsigned bits) const { return m_array != nullptr && (m_array->flags() & bits) == bits; }
    bool operator==(const ConstAttributeArray& o) const { return m_array == o.m_array; }
    bool operator!=(const ConstAttributeArray& o) const { return m_array != o.m_array; }
    db2::Element* element() const { return m_array; }

protected:
    db2::Element* m_array = nullptr;
};

class KVX2_API AttributeArray : public ConstAttributeArray
{
public:
    AttributeArray() = default;
    explicit AttributeArray(db2::Element* array) : ConstAttributeArray(array) {}
    AttributeArray(Node* node, std::size_t id) : ConstAttributeArray(node, id) {}

    Attribute operator[](std::size_t i) const { return Attribute(m_array != nullptr ? m_array->arrayElement(i) : nullptr); }
    Attribute getAttribute(std::size_t i) const { return (*this)[i]; }
    Node* getNode() const;
    void setFlag(unsigned bits);
    void clearFlag(unsigned bits);
    /// Resizes through the database (inside a change block); new elements take the default.
    Status resize(std::size_t size);
    /// Takes the source's size and element values (limits and setters are not applied).
    Status assignFrom(const ConstAttributeArray& source);
    /// A new element at index; the later ones move up, with their outputs, and, when
    /// moveValues is set, their values.
    Status insertIndex(std::size_t index, bool moveValues);
    /// Removes the element at index; the later ones move down likewise.
    Status deleteIndex(std::size_t index, bool moveValues);
};

/// Array handle given to compute functions: elements as compute outputs.
class KVX2_API ComputeAttributeArray : public ConstAttributeArray
{
public:
    ComputeAttributeArray() = default;
    explicit ComputeAttributeArray(db2::Element* array) : ConstAttributeArray(array) {}
    ComputeAttribute operator[](std::size_t i) const
    {
        return ComputeAttribute(m_array != nullptr ? m_array->arrayElement(i) : nullptr);
    }
    ComputeAttribute getAttribute(std::size_t i) const { return (*this)[i]; }
};

/// Legacy data of an array.
class KVX2_API LegacyAttributeArray : public ConstAttributeArray
{
public:
    LegacyAttributeArray() = default;
    explicit LegacyAttributeArray(db2::Element* array) : ConstAttributeArray(array) {}
    void setHandled(bool handled) const
    {
        if (m_array != nullptr)
            m_array->setHandled(handled);
    }
    bool isHandled() const { return m_array != nullptr && m_array->isHandled(); }
};

using AttributeArrays = pod_vector<AttributeArray>;
using ConstAttributeArrays = pod_vector<ConstAttributeArray>;

} // namespace kvx
