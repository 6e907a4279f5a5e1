/*
 * Keeps the lock as counts guarded by one mutex, which is held only while the counts are read or
 * changed. Readers are listed by thread with their nesting depth, the writer by thread and depth.
 * Shared locks taken by the writer are counted apart and join the reader list when its last
 * exclusive level ends.
 */
#include "platform/scenix/SWMRSync.h"

namespace nvutil {

SWMRSync::Reader* SWMRSync::findReader(std::thread::id id) const
{
    for (Reader& r : m_readers)
        if (r.thread == id)
            return &r;
    return nullptr;
}

void SWMRSync::wakeWaiters() const
{
    // Nearly every release finds nobody waiting; the broadcast is then wasted work.
    if (m_waiting > 0)
        m_released.notify_all();
}

void SWMRSync::lockShared() const
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_writerDepth > 0 && m_writer == self) {
        ++m_sharedInsideExclusive;
        return;
    }
    // A listed reader already keeps writers out, so a nested lock need not wait.
    if (Reader* r = findReader(self)) {
        ++r->count;
        return;
    }
    waitUntil(lock, [this] { return m_writerDepth == 0; });
    m_readers.push_back({self, 1});
}

bool SWMRSync::unlockShared() const
{
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The writer's inner shared locks are not in m_readers, so they have to be looked for here
    // first.
    if (m_writerDepth > 0 && m_writer == self && m_sharedInsideExclusive > 0) {
        --m_sharedInsideExclusive;
        return true;
    }
    Reader* r = findReader(self);
    if (r == nullptr)
        return false;
    // The last entry fills the gap, so the list has no order. Only an empty list can let a writer
    // in.
    if (--r->count == 0) {
        *r = m_readers.back();
        m_readers.pop_back();
        if (m_readers.empty())
            wakeWaiters();
    }
    return true;
}

bool SWMRSync::lockExclusive() const
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_writerDepth > 0 && m_writer == self) {
        ++m_writerDepth;
        return true;
    }
    if (findReader(self) != nullptr)
        return false;
    waitUntil(lock, [this] { return m_writerDepth == 0 && m_readers.empty(); });
    m_writer = self;
    m_writerDepth = 1;
    return true;
}

bool SWMRSync::unlockExclusive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_writerDepth == 0 || m_writer != std::this_thread::get_id())
        return false;
    // With one shared lock inside, m_readers becomes {self, 1}: other readers may enter, while
    // writers wait for its unlockShared.
    if (--m_writerDepth == 0) {
        // Shared locks taken inside the exclusive one outlive it as an ordinary read.
        if (m_sharedInsideExclusive > 0)
            m_readers.push_back({m_writer, m_sharedInsideExclusive});
        m_writer = std::thread::id();
        m_sharedInsideExclusive = 0;
        wakeWaiters();
    }
    return true;
}

bool SWMRSync::isLockedExclusiveByCurrentThread() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writerDepth > 0 && m_writer == std::this_thread::get_id();
}

} // namespace nvutil
