/*
 * Two contiguous arrays share one family of pointer-wrapping iterators and one way of inserting
 * and erasing. An insert turns its position into an index, opens a gap by growing and shifting the
 * tail up, then fills the gap; an erase shifts the tail down and drops the surplus slots at the
 * end. pod_vector shifts raw bytes, so it suits only trivially copyable types, while vector runs
 * constructors, assignments and destructors and tracks which slots hold live objects. Lack of
 * memory shows as a false result or an end() iterator. Iterators are bare pointers, so they go
 * stale when the block is replaced.
 */
#pragma once

// The library's growable arrays. Both take every block from a kvtl::allocator fixed at
// construction (the process default unless given) and grow to the larger of the request and
// one and a half times the capacity; reserve(0) gives the block back. pod_vector is the
// template library's array with the members below added; vector constructs and destroys
// its elements.

#include "kvtl/pod_vector.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace kvx {

// ---- iterators: one element pointer each; a reverse iterator holds one past its element

template <typename T>
class vector_const_iterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    vector_const_iterator() = default;
    // Stores a non-const pointer although this class hands out only const access, so that the
    // mutable iterators deriving from it can share the field.
    explicit vector_const_iterator(const T* p) : m_ptr(const_cast<T*>(p)) {}

    const T& operator*() const { return *m_ptr; }
    const T* operator->() const { return m_ptr; }
    const T& operator[](std::ptrdiff_t n) const { return m_ptr[n]; }
    vector_const_iterator& operator++() { ++m_ptr; return *this; }
    vector_const_iterator operator++(int) { auto old = *this; ++m_ptr; return old; }
    vector_const_iterator& operator--() { --m_ptr; return *this; }
    vector_const_iterator operator--(int) { auto old = *this; --m_ptr; return old; }
    vector_const_iterator& operator+=(std::ptrdiff_t n) { m_ptr += n; return *this; }
    vector_const_iterator& operator-=(std::ptrdiff_t n) { m_ptr -= n; return *this; }
    vector_const_iterator operator+(std::ptrdiff_t n) const { return vector_const_iterator(m_ptr + n); }
    vector_const_iterator operator-(std::ptrdiff_t n) const { return vector_const_iterator(m_ptr - n); }
    // Both iterators must point into the same block, because subtracting unrelated pointers is
    // undefined.
    std::ptrdiff_t operator-(const vector_const_iterator& o) const { return m_ptr - o.m_ptr; }
    bool operator==(const vector_const_iterator& o) const { return m_ptr == o.m_ptr; }
    bool operator!=(const vector_const_iterator& o) const { return m_ptr != o.m_ptr; }
    bool operator<(const vector_const_iterator& o) const { return m_ptr < o.m_ptr; }
    bool operator<=(const vector_const_iterator& o) const { return m_ptr <= o.m_ptr; }
    bool operator>(const vector_const_iterator& o) const { return m_ptr > o.m_ptr; }
    bool operator>=(const vector_const_iterator& o) const { return m_ptr >= o.m_ptr; }
    const T* ptr() const { return m_ptr; }

protected:
    T* m_ptr = nullptr;
};

// Derives from the const iterator, so it converts implicitly wherever a const_iterator is
// expected, such as the position of insert or erase. The stepping operators are declared again so
// that their results keep the mutable type.
template <typename T>
class vector_iterator : public vector_const_iterator<T>
{
    using base = vector_const_iterator<T>;

public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    vector_iterator() = default;
    explicit vector_iterator(T* p) : base(p) {}

    T& operator*() const { return *this->m_ptr; }
    T* operator->() const { return this->m_ptr; }
    T& operator[](std::ptrdiff_t n) const { return this->m_ptr[n]; }
    vector_iterator& operator++() { ++this->m_ptr; return *this; }
    vector_iterator operator++(int) { auto old = *this; ++this->m_ptr; return old; }
    vector_iterator& operator--() { --this->m_ptr; return *this; }
    vector_iterator operator--(int) { auto old = *this; --this->m_ptr; return old; }
    vector_iterator& operator+=(std::ptrdiff_t n) { this->m_ptr += n; return *this; }
    vector_iterator& operator-=(std::ptrdiff_t n) { this->m_ptr -= n; return *this; }
    vector_iterator operator+(std::ptrdiff_t n) const { return vector_iterator(this->m_ptr + n); }
    // This overload hides the base's operator-, including the difference of two iterators; the
    // using-declaration after it brings that one back.
    vector_iterator operator-(std::ptrdiff_t n) const { return vector_iterator(this->m_ptr - n); }
    using base::operator-;
    T* ptr() const { return this->m_ptr; }
};

// Walks backwards by moving the stored pointer down, and reads the element just below it. For
// three elements at p, rbegin() stores p + 3 and reads p[2], while rend() stores p and must not be
// dereferenced. Equality is inherited and compares the stored pointers.
template <typename T>
class vector_const_reverse_iterator : public vector_const_iterator<T>
{
    using base = vector_const_iterator<T>;

public:
    vector_const_reverse_iterator() = default;
    explicit vector_const_reverse_iterator(const base& it) : base(it) {}

    const T& operator*() const { return this->m_ptr[-1]; }
    const T* operator->() const { return this->m_ptr - 1; }
    // Counts towards the front: n = 0 reads m_ptr[-1], the current element, and n = 2 reads
    // m_ptr[-3].
    const T& operator[](std::ptrdiff_t n) const { return this->m_ptr[-1 - n]; }
    vector_const_reverse_iterator& operator++() { --this->m_ptr; return *this; }
    vector_const_reverse_iterator operator++(int) { auto old = *this; --this->m_ptr; return old; }
    vector_const_reverse_iterator& operator--() { ++this->m_ptr; return *this; }
    vector_const_reverse_iterator operator--(int) { auto old = *this; ++this->m_ptr; return old; }
    vector_const_reverse_iterator& operator+=(std::ptrdiff_t n) { this->m_ptr -= n; return *this; }
    vector_const_reverse_iterator& operator-=(std::ptrdiff_t n) { this->m_ptr += n; return *this; }
    vector_const_reverse_iterator operator+(std::ptrdiff_t n) const { auto r = *this; return r += n; }
    vector_const_reverse_iterator operator-(std::ptrdiff_t n) const { auto r = *this; return r -= n; }
    // The operands are swapped because advancing lowers the pointer. With three elements at p,
    // rend() - rbegin() is (p + 3) - p = 3.
    std::ptrdiff_t operator-(const vector_const_reverse_iterator& o) const { return o.m_ptr - this->m_ptr; }
    // Gives the address of the element itself, not the stored pointer one past it. An iterator
    // from an array without a block stays null instead of stepping below null.
    const T* ptr() const { return this->m_ptr != nullptr ? this->m_ptr - 1 : nullptr; }
};

template <typename T>
class vector_reverse_iterator : public vector_const_reverse_iterator<T>
{
    using base = vector_const_reverse_iterator<T>;

public:
    vector_reverse_iterator() = default;
    // Accepts the const iterator type, so constness is not enforced here; build it only from a
    // mutable array, as rbegin() and rend() do.
    explicit vector_reverse_iterator(const vector_const_iterator<T>& it) : base(it) {}

    T& operator*() const { return this->m_ptr[-1]; }
    T* operator->() const { return this->m_ptr - 1; }
    T& operator[](std::ptrdiff_t n) const { return this->m_ptr[-1 - n]; }
    vector_reverse_iterator& operator++() { --this->m_ptr; return *this; }
    vector_reverse_iterator operator++(int) { auto old = *this; --this->m_ptr; return old; }
    vector_reverse_iterator& operator--() { ++this->m_ptr; return *this; }
    vector_reverse_iterator operator--(int) { auto old = *this; ++this->m_ptr; return old; }
    vector_reverse_iterator& operator+=(std::ptrdiff_t n) { this->m_ptr -= n; return *this; }
    vector_reverse_iterator& operator-=(std::ptrdiff_t n) { this->m_ptr += n; return *this; }
    vector_reverse_iterator operator+(std::ptrdiff_t n) const { auto r = *this; return r += n; }
    vector_reverse_iterator operator-(std::ptrdiff_t n) const { auto r = *this; return r -= n; }
    using base::operator-;
    T* ptr() const { return this->m_ptr != nullptr ? this->m_ptr - 1 : nullptr; }
};

// ---- pod_vector

template <typename T>
class pod_vector : public kvtl::pod_vector<T>
{
    using base = kvtl::pod_vector<T>;

public:
    using iterator = vector_iterator<T>;
    using const_iterator = vector_const_iterator<T>;
    using reverse_iterator = vector_reverse_iterator<T>;
    using const_reverse_iterator = vector_const_reverse_iterator<T>;

    explicit pod_vector(kvtl::allocator* source = kvtl::KVTLGetDefaultAllocator()) : base(source) {}
    pod_vector(std::size_t count, const T& value, kvtl::allocator* source = kvtl::KVTLGetDefaultAllocator()) : base(source)
    {
        resize(count, value);
    }
    pod_vector(const_iterator first, const_iterator last, kvtl::allocator* source = kvtl::KVTLGetDefaultAllocator())
        : base(source)
    {
        base::assign(first.ptr(), last.ptr());
    }
    pod_vector(const pod_vector&) = default;
    pod_vector& operator=(const pod_vector&) = default;

    T& at(std::size_t i) { return (*this)[i]; }
    const T& at(std::size_t i) const { return (*this)[i]; }
    void set(std::size_t i, const T& value) { (*this)[i] = value; }
    T* buffer() { return base::data(); }
    const T* buffer() const { return base::data(); }
    bool empty() const { return base::size() == 0; }

    iterator begin() { return iterator(base::data()); }
    iterator end() { return iterator(base::data() + base::size()); }
    const_iterator begin() const { return const_iterator(base::data()); }
    const_iterator end() const { return const_iterator(base::data() + base::size()); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // Declared again because the two-argument overload below would otherwise hide the base's
    // version.
    bool resize(std::size_t count) { return base::resize(count); }
    // Only slots from the old size upwards are written: resize(5, x) on three elements fills slots
    // 3 and 4. When shrinking, the loop does not run.
    bool resize(std::size_t count, const T& value)
    {
        // The value may be an element of this array, whose block can be replaced while growing, so
        // it is copied first.
        const T copy = value;
        const std::size_t old = base::size();
        if (!base::resize(count))
            return false;
        for (std::size_t i = old; i < count; ++i)
            base::data()[i] = copy;
        return true;
    }
    /// As resize: elements already present keep their values.
    bool assign(std::size_t count, const T& value) { return resize(count, value); }
    bool assign(const_iterator first, const_iterator last) { return base::assign(first.ptr(), last.ptr()); }

    iterator insert(const_iterator position, const T& value) { return insert(position, 1, value); }
    // Returns an iterator to the first inserted element, or end() if no room could be made.
    // Inserting zero elements at the end also gives end(), so in that case the result does not
    // tell success from failure.
    iterator insert(const_iterator position, std::size_t count, const T& value)
    {
        const T copy = value;
        // An index stays valid when openGap replaces the block; the position iterator does not.
        const std::size_t index = std::size_t(position.ptr() - base::data());
        if (!openGap(index, count))
            return end();
        for (std::size_t i = 0; i < count; ++i)
            base::data()[index + i] = copy;
        return iterator(base::data() + index);
    }
    iterator insert(const_iterator position, const_iterator first, const_iterator last)
    {
        const std::size_t count = std::size_t(last - first);
        const std::size_t index = std::size_t(position.ptr() - base::data());
        pod_vector source(first, last, base::get_allocator()); // the range may lie inside this array
        if (!openGap(index, count))
            return end();
        // An empty source may have no block, and memcpy needs valid pointers even for zero bytes.
        if (count != 0)
            std::memcpy(static_cast<void*>(base::data() + index), source.buffer(), count * sizeof(T));
        return iterator(base::data() + index);
    }
    bool push_back(const T& value) { return base::push_back(value); }
    // Success is judged by the size, which rises by one only if the insert found room. Every
    // existing element is shifted, so the cost grows with the length.
    bool push_front(const T& value)
    {
        const std::size_t before = base::size();
        insert(begin(), value);
        return base::size() == before + 1;
    }
    void pop_back()
    {
        if (!empty())
            base::pop_back();
    }
    void pop_front()
    {
        if (!empty())
            erase(begin());
    }
    // The position must name an existing element. With end(), the tail length would come out as -1
    // and turn into a huge byte count in the copy.
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    // Erasing [1, 3) from five elements moves elements 3 and 4 down to slots 1 and 2, then two
    // pops leave three. The result points at the element that followed the range, or is end() if
    // there was none.
    iterator erase(const_iterator first, const_iterator last)
    {
        const std::size_t index = std::size_t(first.ptr() - base::data());
        const std::size_t count = std::size_t(last - first);
        // The destination is rebuilt from begin() because the positions passed in are const
        // iterators and cannot be written through.
        copy(last, end(), begin() + std::ptrdiff_t(index));
        // Dropping the moved-from tail only shrinks, so no growth path is involved.
        for (std::size_t i = 0; i < count; ++i)
            base::pop_back();
        return iterator(base::data() + index);
    }
    /// Bytewise copy of a range to a destination; the ranges may overlap.
    static void copy(const_iterator first, const_iterator last, iterator destination)
    {
        if (last != first)
            std::memmove(static_cast<void*>(destination.ptr()), first.ptr(), std::size_t(last - first) * sizeof(T));
    }
    /// Capacity in bytes plus the four fields of the array itself.
    std::size_t getMemoryUsage() const { return base::capacity() * sizeof(T) + 4 * sizeof(void*); }

private:
    // Grows by count, then moves the tail up with memmove, which allows the overlap. With four
    // elements, index 1 and count 2, the size becomes 6 and elements 1 to 3 land in slots 3 to 5.
    // Slots 1 and 2 keep stale bytes until the caller overwrites them.
    bool openGap(std::size_t index, std::size_t count)
    {
        const std::size_t old = base::size();
        if (!base::resize(old + count))
            return false;
        // Fetched after the resize, which may have replaced the block.
        T* data = base::data();
        std::memmove(static_cast<void*>(data + index + count), data + index, (old - index) * sizeof(T));
        return true;
    }
};

// ---- vector

template <typename T>
class vector
{
public:
    using iterator = vector_iterator<T>;
    using const_iterator = vector_const_iterator<T>;
    using reverse_iterator = vector_reverse_iterator<T>;
    using const_reverse_iterator = vector_const_reverse_iterator<T>;

    // The allocator is not owned and must outlive the vector, since the destructor gives the block
    // back through it.
    explicit vector(kvtl::allocator* source = kvtl::KVTLGetDefaultAllocator()) : m_allocator(source) {}
    // The result of resize cannot be returned from here. If memory runs out the vector is left
    // empty, so a caller that cares must check size().
    vector(std::size_t count, const T& value, kvtl::allocator* source = kvtl::KVTLGetDefaultAllocator())
        : m_allocator(source)
    {
        resize(count, value);
    }
    vector(const_iterator first, const_iterator last, kvtl::allocator* source = kvtl::KVTLGetDefaultAllocator())
        : m_allocator(source)
    {
        assign(first, last);
    }
    // The copy takes over the source's allocator, whereas assignment keeps the target's own.
    vector(const vector& other) : m_allocator(other.m_allocator) { assign(other.begin(), other.end()); }
    vector& operator=(const vector& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    // reserve(0) destroys the elements as well as freeing the block.
    ~vector() { reserve(0); }

    std::size_t size() const { return std::size_t(m_last - m_first); }
    std::size_t capacity() const { return std::size_t(m_endOfBlock - m_first); }
    bool empty() const { return m_last == m_first; }
    kvtl::allocator* get_allocator() const { return m_allocator; }
    // No range check is made: i must be below size(), and front() and back() need at least one
    // element.
    T& at(std::size_t i) { return m_first[i]; }
    const T& at(std::size_t i) const { return m_first[i]; }
    T& operator[](std::size_t i) { return m_first[i]; }
    const T& operator[](std::size_t i) const { return m_first[i]; }
    T& front() { return *m_first; }
    const T& front() const { return *m_first; }
    T& back() { return m_last[-1]; }
    const T& back() const { return m_last[-1]; }
    T* buffer() { return m_first; }
    const T* buffer() const { return m_first; }

    iterator begin() { return iterator(m_first); }
    iterator end() { return iterator(m_last); }
    const_iterator begin() const { return const_iterator(m_first); }
    const_iterator end() const { return const_iterator(m_last); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    // Capacity never shrinks here except for a request of 0, which destroys the elements and
    // leaves all three pointers null. When allocation fails, the old block and its elements are
    // untouched, because nothing is moved until the new block exists.
    bool reserve(std::size_t count)
    {
        if (capacity() >= count) {
            if (count == 0 && m_first != nullptr) {
                destroy(m_first, m_last);
                m_allocator->free(m_first);
                m_first = m_last = m_endOfBlock = nullptr;
            }
            return true;
        }
        const std::size_t newCapacity = kvtl::detail::grownCapacity(capacity(), count);
        T* block = static_cast<T*>(m_allocator->alloc(newCapacity * sizeof(T)));
        if (block == nullptr)
            return false;
        // Read before the pointers are replaced, since size() is computed from them.
        const std::size_t n = size();
        for (std::size_t i = 0; i < n; ++i) {
            // Each original is destroyed as soon as its copy exists, so the old block ends up
            // holding only raw slots and can be freed without a further destroy pass.
            new (block + i) T(m_first[i]);
            m_first[i].~T();
        }
        if (m_first != nullptr)
            m_allocator->free(m_first);
        m_first = block;
        m_last = block + n;
        m_endOfBlock = block + newCapacity;
        return true;
    }

    // New elements are value-initialised, so built-in types start at zero.
    bool resize(std::size_t count) { return resizeWith(count, nullptr); }
    bool resize(std::size_t count, const T& value)
    {
        // The value may live in this vector, where reserve would destroy it before the new slots
        // are filled.
        const T copy = value;
        return resizeWith(count, &copy);
    }
    // Elements already present keep their values; assign(5, x) on three elements only constructs
    // the last two.
    bool assign(std::size_t count, const T& value) { return resize(count, value); }
    bool assign(const_iterator first, const_iterator last)
    {
        const std::size_t count = std::size_t(last - first);
        // clear() would destroy a source range lying in this vector, so such a range is copied out
        // first. The copy has a block of its own, so the nested call does not take this branch
        // again.
        if (first.ptr() >= m_first && first.ptr() < m_last) {
            vector copyOfRange(first, last, m_allocator);
            return assign(copyOfRange.begin(), copyOfRange.end());
        }
        // Clearing first spares reserve from carrying over elements about to be replaced, but it
        // means a failed allocation leaves the vector empty. An empty range reaches reserve(0) and
        // so gives the block back.
        clear();
        if (!reserve(count))
            return false;
        for (std::size_t i = 0; i < count; ++i)
            new (m_first + i) T(first.ptr()[i]);
        m_last = m_first + count;
        return true;
    }
    // Keeps the block, so refilling up to the same capacity needs no allocation.
    void clear()
    {
        destroy(m_first, m_last);
        m_last = m_first;
    }

    iterator insert(const_iterator position, const T& value) { return insert(position, 1, value); }
    iterator insert(const_iterator position, std::size_t count, const T& value)
    {
        const T copy = value;
        // Turned into an index before openGap, which may replace the block the position points
        // into.
        const std::size_t index = std::size_t(position.ptr() - m_first);
        if (!openGap(index, count))
            return end();
        for (std::size_t i = 0; i < count; ++i)
            new (m_first + index + i) T(copy);
        // openGap moves the tail without changing m_last, so the size is corrected only once the
        // gap holds constructed elements.
        m_last += count;
        return iterator(m_first + index);
    }
    iterator insert(const_iterator position, const_iterator first, const_iterator last)
    {
        const vector source(first, last, m_allocator); // the range may lie inside this array
        // Counted from the copy rather than from the range: if the copy could not be allocated, it
        // is empty and nothing is inserted.
        const std::size_t count = source.size();
        const std::size_t index = std::size_t(position.ptr() - m_first);
        if (!openGap(index, count))
            return end();
        for (std::size_t i = 0; i < count; ++i)
            new (m_first + index + i) T(source[i]);
        m_last += count;
        return iterator(m_first + index);
    }
    bool push_back(const T& value) { return insert(end(), value) != end(); }
    bool push_front(const T& value) { return insert(begin(), value) != end(); }
    void pop_back()
    {
        if (!empty())
            erase(end() - 1);
    }
    void pop_front()
    {
        if (!empty())
            erase(begin());
    }
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    // The tail is assigned over live elements, so T needs copy assignment. No memory is allocated,
    // and iterators before the erased range stay valid.
    iterator erase(const_iterator first, const_iterator last)
    {
        T* from = const_cast<T*>(first.ptr());
        T* to = const_cast<T*>(last.ptr());
        const std::size_t count = std::size_t(to - from);
        // Move the tail down by assignment, then destroy the now-unused tail slots.
        T* write = from;
        for (T* read = to; read != m_last; ++read, ++write)
            *write = *read;
        // Erasing [1, 3) from five elements has assigned 3 and 4 into slots 1 and 2; slots 3 and 4
        // still hold live objects and are destroyed here.
        destroy(m_last - count, m_last);
        m_last -= count;
        return iterator(from);
    }
    /// Copies a range element by element, back to front when the destination starts inside it.
    static void copy(const_iterator first, const_iterator last, iterator destination)
    {
        const T* from = first.ptr();
        const std::size_t count = std::size_t(last - first);
        T* to = destination.ptr();
        // Copying from slot 0 to slot 1 front to back would overwrite slot 1 before it was read.
        // The destination slots must already hold live objects, because they are assigned and not
        // constructed.
        if (to > from && to < from + count) {
            for (std::size_t i = count; i-- > 0;)
                to[i] = from[i];
        } else {
            for (std::size_t i = 0; i < count; ++i)
                to[i] = from[i];
        }
    }
    void swap(vector& other)
    {
        if (this == &other)
            return;
        // A block must be freed by the allocator that supplied it, so the pointers are exchanged
        // only when both sides share one. Otherwise the contents are copied through a temporary
        // and each side keeps its allocator.
        if (m_allocator == other.m_allocator) {
            std::swap(m_first, other.m_first);
            std::swap(m_last, other.m_last);
            std::swap(m_endOfBlock, other.m_endOfBlock);
            return;
        }
        vector temporary(begin(), end(), m_allocator);
        *this = other;
        other = temporary;
    }

private:
    // Ends the lifetimes only; the caller must then move m_last, free the block or otherwise treat
    // the slots as raw. An empty range, even of null pointers, does nothing.
    static void destroy(T* first, T* last)
    {
        for (T* p = first; p != last; ++p)
            p->~T();
    }

    // Shared by both resize overloads: a null value asks for value-initialised elements. Shrinking
    // destroys the surplus and keeps the block.
    bool resizeWith(std::size_t count, const T* value)
    {
        const std::size_t n = size();
        if (count < n) {
            destroy(m_first + count, m_last);
            m_last = m_first + count;
            return true;
        }
        // With count 0 this is reached only when the vector is already empty, and reserve(0) then
        // frees any block still held.
        if (!reserve(count))
            return false;
        for (T* p = m_last; p != m_first + count; ++p) {
            if (value != nullptr)
                new (p) T(*value);
            else
                new (p) T();
        }
        m_last = m_first + count;
        return true;
    }

    // Makes room for count elements at index; the slots of the gap are left unconstructed.
    bool openGap(std::size_t index, std::size_t count)
    {
        // With a count of 0 the loop below would construct each tail element on top of itself and
        // then destroy it.
        if (count == 0)
            return true;
        // At an exact fit reserve is called too, but it returns at once without reallocating.
        if (size() + count >= capacity() && !reserve(size() + count))
            return false;
        // Move-construct the tail upwards, back to front, into raw slots.
        for (std::size_t i = size(); i-- > index;) {
            // With three elements, index 1 and count 2, element 2 goes to slot 4 and element 1 to
            // slot 3, leaving 1 and 2 raw. Going back to front matters when count is smaller than
            // the tail: each target slot has then already been vacated.
            new (m_first + i + count) T(std::move(m_first[i]));
            m_first[i].~T();
        }
        return true;
    }

    // Slots from m_first up to m_last hold live objects, and those from m_last up to m_endOfBlock
    // are raw memory. Without a block all three pointers are null, which makes size() and
    // capacity() zero.
    T* m_first = nullptr;
    T* m_endOfBlock = nullptr;
    T* m_last = nullptr;
    kvtl::allocator* m_allocator;
};

} // namespace kvx
