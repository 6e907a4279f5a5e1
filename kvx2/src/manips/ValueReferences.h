#pragma once

// Scalar references: one value driven into several node attributes at once. A bool reference
// reads as a majority vote and toggles each attribute by its own value; a float reference
// sets every attribute and reads their mean. Neither opens a change block.

#include "kvx2/src/Attribute.h"
#include "kvx2/src/Containers.h"

#include <cstdint>

namespace kvx {

class Node;

namespace manips {

/// The handle list shared by the float and bool references; T is the accepted value type.
class KVX2_API AttributeReferenceList
{
public:
    explicit AttributeReferenceList(AttributeTypeId type) : m_type(type) {}
    AttributeReferenceList(const AttributeReferenceList& other);
    AttributeReferenceList& operator=(const AttributeReferenceList& other);

    /// Appends a valid handle of the reference's type; any other is ignored. Always kSuccess.
    Status connect(const Attribute& attribute);
    /// Removes the first handle equal to the argument; kFail when none is.
    Status disconnect(const ConstAttribute& attribute);
    std::uint64_t getNumAttributes() const { return m_attributes.size(); }
    Attribute getAttribute(std::uint64_t index) { return m_attributes[std::size_t(index)]; }
    ConstAttribute getAttribute(std::uint64_t index) const { return m_attributes[std::size_t(index)]; }

protected:
    AttributeTypeId m_type;
    pod_vector<Attribute> m_attributes;
};

class KVX2_API FloatReference : public AttributeReferenceList
{
public:
    FloatReference() : AttributeReferenceList(kAttributeFloat) {}
    void setValue(float value);
    /// The mean of the attributes (zero divided by zero for an empty reference).
    float getAverageValue() const;
};

class KVX2_API BoolReference : public AttributeReferenceList
{
public:
    BoolReference() : AttributeReferenceList(kAttributeBool) {}
    using AttributeReferenceList::disconnect;
    void setValue(bool value);
    /// Every attribute flipped by its own value.
    void toggleValue();
    /// True only when strictly more attributes read true than false.
    bool getValue() const;
    /// Removes the first handle whose attribute belongs to the node.
    Status disconnect(const Node* node);
    Status disconnectAll();
};

} // namespace manips
} // namespace kvx
