#pragma once

#include "kvtl/hashmap_dense_dynamic.h"
#include "kvtl/pod_vector.h"

namespace kvtl {

/// Values in insertion order, free of repeats: a vector plus a membership table, both on the
/// allocator. Adding a present value does nothing; removing one keeps the others' order.
template <typename T, typename Hash = kvtl::hash<T>>
class unique_vector
{
public:
    explicit unique_vector(std::uint32_t buckets = 17, allocator* source = KVTLGetDefaultAllocator())
        : m_values(source), m_members(buckets, source), m_buckets(buckets)
    {
    }
    unique_vector(const unique_vector& other) : unique_vector(other.m_buckets, other.m_values.get_allocator()) { *this = other; }
    unique_vector& operator=(const unique_vector& other)
    {
        if (this != &other) {
            clear();
            for (const T& v : other)
                push_back(v);
        }
        return *this;
    }

    /// False when the value was already present (or there was no room).
    bool push_back(const T& value)
    {
        if (!m_members.insert(value, 0))
            return false;
        if (!m_values.push_back(value)) {
            m_members.erase(value);
            return false;
        }
        return true;
    }
    /// False when the value was not present.
    bool erase(const T& value)
    {
        if (!m_members.erase(value))
            return false;
        for (std::size_t i = 0; i < m_values.size(); ++i)
            if (m_values[i] == value) {
                m_values.erase(m_values.begin() + i);
                break;
            }
        return true;
    }
    bool contains(const T& value) const { return m_members.contains(value); }
    void clear()
    {
        m_values.clear();
        m_members.clear();
    }
    std::size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    const T& operator[](std::size_t i) const { return m_values[i]; }
    const T* begin() const { return m_values.begin(); }
    const T* end() const { return m_values.end(); }

private:
    pod_vector<T> m_values;
    hashmap_dense_dynamic<T, char, Hash> m_members;
    std::uint32_t m_buckets;
};

} // namespace kvtl
