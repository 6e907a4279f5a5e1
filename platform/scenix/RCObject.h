#pragma once

// Intrusive reference counting: every scene-graph object carries its own count. A factory
// returns a SmartPtr holding the one reference the caller owns; every copy of a SmartPtr
// adds one and every destroyed SmartPtr releases one; the last release deletes the object.

#include "platform/scenix/ScenixExport.h"

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace nvutil {

/// Base of every counted object. Keeps a process-wide count of live objects so tests can
/// show that a scene built and torn down leaves nothing behind.
class SCENIX_API RCObject
{
public:
    RCObject(const RCObject&) = delete;
    RCObject& operator=(const RCObject&) = delete;

    void addRef() const { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void release() const
    {
        if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete this;
    }
    int getRefCount() const { return m_refCount.load(std::memory_order_relaxed); }

    /// Number of counted objects alive in the process.
    static long liveObjectCount();

protected:
    RCObject();
    virtual ~RCObject();

private:
    mutable std::atomic<int> m_refCount{0};
};

/// Counted reference to T (a RCObject). Copy adds a reference, destruction releases it.
template <typename T>
class SmartPtr
{
public:
    SmartPtr() = default;
    SmartPtr(std::nullptr_t) {}
    /// Takes a new reference to object (the object's count goes up by one).
    explicit SmartPtr(T* object) : m_object(object)
    {
        if (m_object)
            m_object->addRef();
    }
    SmartPtr(const SmartPtr& other) : SmartPtr(other.m_object) {}
    SmartPtr(SmartPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    /// From a handle of a derived class only; a downcast goes through dynamic_pointer_cast.
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SmartPtr(const SmartPtr<U>& other) : SmartPtr(static_cast<T*>(other.get()))
    {
    }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SmartPtr(SmartPtr<U>&& other) noexcept : m_object(other.detach())
    {
    }
    ~SmartPtr()
    {
        if (m_object)
            m_object->release();
    }

    SmartPtr& operator=(SmartPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }

    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset() { SmartPtr().swap(*this); }
    void swap(SmartPtr& other) noexcept { std::swap(m_object, other.m_object); }
    /// Gives up the reference without releasing it.
    T* detach() { return std::exchange(m_object, nullptr); }

    friend bool operator==(const SmartPtr& a, const SmartPtr& b) { return a.m_object == b.m_object; }
    friend bool operator==(const SmartPtr& a, std::nullptr_t) { return a.m_object == nullptr; }

private:
    T* m_object = nullptr;
};

/// A SmartPtr of the dynamic type U when object is one, else null.
template <typename U, typename T>
SmartPtr<U> dynamic_pointer_cast(const SmartPtr<T>& object)
{
    return SmartPtr<U>(dynamic_cast<U*>(object.get()));
}

} // namespace nvutil
