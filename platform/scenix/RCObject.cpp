/*
 * Counts live objects with relaxed atomics, which suffice because the number orders no other
 * memory access.
 */
#include "platform/scenix/RCObject.h"

namespace nvutil {

namespace {
std::atomic<long> g_liveObjects{0};
}

RCObject::RCObject()
{
    g_liveObjects.fetch_add(1, std::memory_order_relaxed);
}

RCObject::~RCObject()
{
    g_liveObjects.fetch_sub(1, std::memory_order_relaxed);
}

long RCObject::liveObjectCount()
{
    return g_liveObjects.load(std::memory_order_relaxed);
}

} // namespace nvutil
