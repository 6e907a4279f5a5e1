#pragma once

// Single-writer, multiple-reader lock of one scene object. It is recursive for its owner:
// a thread that holds the exclusive lock may take it again or take the shared lock inside it,
// and a thread may take the shared lock several times. Taking the exclusive lock while this
// thread holds only the shared lock would wait for ever, so it is refused instead.

#include "platform/scenix/ScenixExport.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace nvutil {

class SCENIX_API SWMRSync
{
public:
    SWMRSync() = default;
    SWMRSync(const SWMRSync&) = delete;
    SWMRSync& operator=(const SWMRSync&) = delete;

    /// Waits while another thread holds the exclusive lock.
    void lockShared() const;
    /// False when this thread holds no shared lock.
    bool unlockShared() const;
    /// Waits until no other thread holds either lock; false (nothing taken) when this thread
    /// holds the shared lock but not the exclusive one.
    bool lockExclusive() const;
    /// False when this thread does not hold the exclusive lock.
    bool unlockExclusive() const;

    bool isLockedExclusiveByCurrentThread() const;

private:
    struct Reader
    {
        std::thread::id thread;
        int count;
    };

    Reader* findReader(std::thread::id id) const;
    // Waits on m_released until ready(), counted in m_waiting while it waits.
    template <typename Ready>
    void waitUntil(std::unique_lock<std::mutex>& lock, Ready ready) const
    {
        if (ready())
            return;
        ++m_waiting;
        m_released.wait(lock, ready);
        --m_waiting;
    }
    void wakeWaiters() const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_released;
    mutable std::thread::id m_writer;
    mutable int m_writerDepth = 0;
    mutable int m_sharedInsideExclusive = 0;
    mutable int m_waiting = 0;
    mutable std::vector<Reader> m_readers;
};

/// Holds an object's shared lock for a scope.
template <typename T>
class ReadLock
{
public:
    explicit ReadLock(const T& object) : m_object(object) { m_object.lockShared(); }
    ~ReadLock() { m_object.unlockShared(); }
    ReadLock(const ReadLock&) = delete;
    ReadLock& operator=(const ReadLock&) = delete;

private:
    const T& m_object;
};

/// Holds an object's exclusive lock for a scope (when it could be taken).
template <typename T>
class WriteLock
{
public:
    explicit WriteLock(const T& object) : m_object(object), m_locked(object.lockExclusive()) {}
    ~WriteLock()
    {
        if (m_locked)
            m_object.unlockExclusive();
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool isLocked() const { return m_locked; }

private:
    const T& m_object;
    bool m_locked;
};

} // namespace nvutil
