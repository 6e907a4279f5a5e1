#pragma once

// Packets the UI thread hands to the read thread for sending: a single-producer,
// single-consumer ring of 64 places (63 usable), lock-free. It keeps copies of the
// 12-byte tool packets, so whoever queued one may change or drop its own at once.

#include "app/capture/ToolPackets.h"

#include <atomic>
#include <cstdint>

class OutgoingPacketQueue
{
public:
    static constexpr int capacity = 64;

    /// UI thread. False (nothing queued) when 63 packets wait.
    bool push(const ToolPacketBytes& packet)
    {
        const int write = m_writeIndex.load(std::memory_order_relaxed);
        const int next = (write + 1) % capacity;
        if (next == m_readIndex.load(std::memory_order_acquire))
            return false;
        m_packets[write] = packet;
        m_writeIndex.store(next, std::memory_order_release);
        return true;
    }

    /// Read thread. False when empty.
    bool pop(ToolPacketBytes& packet)
    {
        const int read = m_readIndex.load(std::memory_order_relaxed);
        if (read == m_writeIndex.load(std::memory_order_acquire))
            return false;
        packet = m_packets[read];
        m_readIndex.store((read + 1) % capacity, std::memory_order_release);
        return true;
    }

    bool empty() const
    {
        return m_readIndex.load(std::memory_order_acquire) == m_writeIndex.load(std::memory_order_acquire);
    }

private:
    std::atomic<int> m_readIndex{0};
    std::atomic<int> m_writeIndex{0};
    ToolPacketBytes m_packets[capacity]{};
};
