#pragma once

// Handles on attribute arrays: each element is a full attribute whose id is its index.

#include "kvx2/src/Attribute.h"

namespace kvx {

class KVX2_API ConstAttributeArray
{
public:
    ConstAttributeArray() = default;
    explicit ConstAttributeArray(db2::Element* array) : m_array(array) {}

    bool isValid() const { return m_array != nullptr; }
    std::size_t getId() const { return m_array != nullptr ? m_array->id() : ~std::size_t(0); }
    String getName() const { return m_array != nullptr ? m_array->name() : String(L"invalid"); }
    std::size_t size() const { return m_array != nullptr ? m_array->arraySize() : 0; }
    ConstAttribute operator[](std::size_t i) const
    {
        return ConstAttribute(m_array != nullptr ? m_array->arrayElement(i) : nullptr);
    }
    bool isDynamic() const { return m_array != nullptr && m_array->isDynamic(); }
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

    Attribute operator[](std::size_t i) const { return Attribute(m_array != nullptr ? m_array->arrayElement(i) : nullptr); }
    /// Resizes through the database (inside a change block); new elements take the default.
    Status resize(std::size_t size);
};

using AttributeArrays = pod_vector<AttributeArray>;
using ConstAttributeArrays = pod_vector<ConstAttributeArray>;

} // namespace kvx
