#pragma once

#include "kvtl/allocator.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace kvtl {

namespace detail {

// Growth rule of every template-library array: the larger of the request and 1.5 x capacity.
constexpr std::size_t grownCapacity(std::size_t capacity, std::size_t request)
{
    const std::size_t grown = capacity + capacity / 2;
    return request > grown ? request : grown;
}

} // namespace detail

/// Growable array of trivially copyable elements; all storage comes from its allocator.
/// Operations that need storage report failure (false or null) when the allocator gives
/// none and leave the array as it was.
template <typename T>
class pod_vector
{
    static_assert(std::is_trivially_copyable_v<T>, "pod_vector copies its elements bytewise");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    pod_vector() : m_allocator(KVTLGetDefaultAllocator()) {}
    explicit pod_vector(allocator* source) : m_allocator(source) {}

    pod_vector(const pod_vector& other) : m_allocator(other.m_allocator) { assign(other.begin(), other.end()); }

    pod_vector(pod_vector&& other) noexcept
        : m_first(other.m_first), m_endOfStorage(other.m_endOfStorage), m_last(other.m_last), m_allocator(other.m_allocator)
    {
        other.m_first = other.m_endOfStorage = other.m_last = nullptr;
    }

    pod_vector& operator=(const pod_vector& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }

    pod_vector& operator=(pod_vector&& other) noexcept
    {
        if (this != &other) {
            release();
            m_first = std::exchange(other.m_first, nullptr);
            m_endOfStorage = std::exchange(other.m_endOfStorage, nullptr);
            m_last = std::exchange(other.m_last, nullptr);
            m_allocator = other.m_allocator;
        }
        return *this;
    }

    ~pod_vector() { release(); }

    std::size_t size() const { return std::size_t(m_last - m_first); }
    std::size_t capacity() const { return std::size_t(m_endOfStorage - m_first); }
    bool empty() const { return m_last == m_first; }
    allocator* get_allocator() const { return m_allocator; }

    T* data() { return m_first; }
    const T* data() const { return m_first; }
    T* begin() { return m_first; }
    T* end() { return m_last; }
    const T* begin() const { return m_first; }
    const T* end() const { return m_last; }
    T& operator[](std::size_t i) { return m_first[i]; }
    const T& operator[](std::size_t i) const { return m_first[i]; }
    T& front() { return *m_first; }
    T& back() { return m_last[-1]; }
    const T& front() const { return *m_first; }
    const T& back() const { return m_last[-1]; }

    /// Makes room for n elements; reserve(0) releases the storage and empties the array.
    bool reserve(std::size_t n)
    {
        const std::size_t cap = capacity();
        if (cap >= n) {
            if (n == 0)
                release();
            return true;
        }
        const std::size_t newCapacity = detail::grownCapacity(cap, n);
        T* block = static_cast<T*>(m_allocator->alloc(newCapacity * sizeof(T)));
        if (block == nullptr)
            return false;
        const std::size_t count = size();
        if (count != 0)
            std::memcpy(static_cast<void*>(block), m_first, count * sizeof(T));
        if (m_first != nullptr)
            m_allocator->free(m_first);
        m_first = block;
        m_last = block + count;
        m_endOfStorage = block + newCapacity;
        return true;
    }

    /// Inserts value before position; returns the new element's place, or null when out of storage.
    T* insert(T* position, const T& value)
    {
        const T copy = value; // value may live inside the storage that reserve replaces
        std::size_t index = std::size_t(position - m_first);
        if (size() + 1 > capacity() && !reserve(size() + 1))
            return nullptr;
        T* at = m_first + index;
        std::memmove(static_cast<void*>(at + 1), at, std::size_t(m_last - at) * sizeof(T));
        *at = copy;
        ++m_last;
        return at;
    }

    bool push_back(const T& value)
    {
        // Appending within the capacity moves nothing.
        if (m_last != m_endOfStorage) {
            *m_last++ = value;
            return true;
        }
        return insert(m_last, value) != nullptr;
    }

    /// Lengthens the array by n (at least one) elements for the caller to write (their bytes are
    /// left as they are); returns the first of them, or null when out of storage, the array as it was.
    T* extend(std::size_t n)
    {
        const std::size_t count = size();
        if (capacity() - count < n && !reserve(count + n))
            return nullptr;
        T* first = m_last;
        m_last += n;
        return first;
    }

    /// As extend, for a caller that has made sure of the room (capacity() - size() >= n): no
    /// check, no growing.
    T* extend_within(std::size_t n)
    {
        T* first = m_last;
        m_last += n;
        return first;
    }

    void pop_back() { --m_last; }

    /// Removes the element at position, keeping the order of the rest.
    T* erase(T* position)
    {
        std::memmove(static_cast<void*>(position), position + 1, std::size_t(m_last - position - 1) * sizeof(T));
        --m_last;
        return position;
    }

    /// Sets the size; new elements are zero bytes.
    bool resize(std::size_t n)
    {
        const std::size_t count = size();
        if (n > count) {
            if (!reserve(n))
                return false;
            std::memset(static_cast<void*>(m_first + count), 0, (n - count) * sizeof(T));
        }
        m_last = m_first + n;
        return true;
    }

    void clear() { m_last = m_first; }

    bool assign(const T* from, const T* to)
    {
        const std::size_t n = std::size_t(to - from);
        clear();
        if (!reserve(n))
            return false;
        if (n != 0)
            std::memcpy(static_cast<void*>(m_first), from, n * sizeof(T));
        m_last = m_first + n;
        return true;
    }

private:
    void release()
    {
        if (m_first != nullptr)
            m_allocator->free(m_first);
        m_first = m_endOfStorage = m_last = nullptr;
    }

    T* m_first = nullptr;
    T* m_endOfStorage = nullptr;
    T* m_last = nullptr;
    allocator* m_allocator;
};

/// Array of counted object handles: the same fields and growth as pod_vector, but every
/// element is copy-constructed in (adding a reference) and destroyed when dropped (releasing it).
/// A default-constructed Handle is the null handle.
template <typename Handle>
class handle_vector
{
public:
    handle_vector() : m_allocator(KVTLGetDefaultAllocator()) {}
    explicit handle_vector(allocator* source) : m_allocator(source) {}
    handle_vector(const handle_vector&) = delete;
    handle_vector& operator=(const handle_vector&) = delete;
    ~handle_vector() { releaseStorage(); }

    std::size_t size() const { return std::size_t(m_last - m_first); }
    std::size_t capacity() const { return std::size_t(m_endOfStorage - m_first); }
    bool empty() const { return m_last == m_first; }

    Handle* begin() { return m_first; }
    Handle* end() { return m_last; }
    const Handle* begin() const { return m_first; }
    const Handle* end() const { return m_last; }
    Handle& operator[](std::size_t i) { return m_first[i]; }
    const Handle& operator[](std::size_t i) const { return m_first[i]; }

    /// As pod_vector::reserve; reserve(0) releases every element and the storage.
    bool reserve(std::size_t n)
    {
        const std::size_t cap = capacity();
        if (cap >= n) {
            if (n == 0)
                releaseStorage();
            return true;
        }
        const std::size_t newCapacity = detail::grownCapacity(cap, n);
        Handle* block = static_cast<Handle*>(m_allocator->alloc(newCapacity * sizeof(Handle)));
        if (block == nullptr)
            return false;
        const std::size_t count = size();
        for (std::size_t i = 0; i < count; ++i) {
            new (block + i) Handle(m_first[i]);
            m_first[i].~Handle();
        }
        if (m_first != nullptr)
            m_allocator->free(m_first);
        m_first = block;
        m_last = block + count;
        m_endOfStorage = block + newCapacity;
        return true;
    }

    bool push_back(const Handle& value)
    {
        const Handle copy = value;
        if (size() + 1 > capacity() && !reserve(size() + 1))
            return false;
        new (m_last) Handle(copy);
        ++m_last;
        return true;
    }

    /// Growing fills with null handles; shrinking releases the handles beyond n.
    bool resize(std::size_t n)
    {
        const std::size_t count = size();
        if (n > count) {
            if (!reserve(n))
                return false;
            for (Handle* p = m_last; p != m_first + n; ++p)
                new (p) Handle();
        } else {
            for (Handle* p = m_first + n; p != m_last; ++p)
                p->~Handle();
        }
        m_last = m_first + n;
        return true;
    }

    void clear() { resize(0); }

private:
    void releaseStorage()
    {
        for (Handle* p = m_first; p != m_last; ++p)
            p->~Handle();
        if (m_first != nullptr)
            m_allocator->free(m_first);
        m_first = m_endOfStorage = m_last = nullptr;
    }

    Handle* m_first = nullptr;
    Handle* m_endOfStorage = nullptr;
    Handle* m_last = nullptr;
    allocator* m_allocator;
};

} // namespace kvtl
