/*
 * Keeps idle string builders in one shared list guarded by a mutex. A builder leaves the list on
 * acquire, belongs to the caller while out, and must come back through release, which pools or
 * frees it.
 */
#include "platform/kvutils/StringBuilderManager.h"

#include <memory>
#include <mutex>
#include <vector>

namespace KVutils {

namespace {

struct Pool
{
    // Guards both idle and capacity.
    std::mutex lock;
    std::vector<std::unique_ptr<StringBuilder>> idle;
    // Zero before init and after term, so release then frees what it gets.
    std::size_t capacity = 0;
};

Pool& pool()
{
    // Never destroyed: a builder released by a static object's destructor still finds it.
    static Pool* instance = new Pool;
    return *instance;
}

} // namespace

void StringBuilderManager::init(std::size_t poolSize)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    p.capacity = poolSize;
    // Counts idle builders only. With a size of 8 and 5 builders out, a second init(8) refills the
    // list to 8, and the 5 are freed on return if it is still full.
    if (p.idle.size() > poolSize)
        p.idle.resize(poolSize);
    p.idle.reserve(poolSize);
    while (p.idle.size() < poolSize)
        p.idle.push_back(std::make_unique<StringBuilder>());
}

void StringBuilderManager::term()
{
    Pool& p = pool();
    // Declared outside the locked scope, so the builders are destroyed after the lock is released.
    std::vector<std::unique_ptr<StringBuilder>> freed;
    {
        std::lock_guard<std::mutex> guard(p.lock);
        p.capacity = 0;
        freed.swap(p.idle);
    }
}

StringBuilder* StringBuilderManager::acquire()
{
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> guard(p.lock);
        if (!p.idle.empty()) {
            StringBuilder* builder = p.idle.back().release();
            p.idle.pop_back();
            return builder;
        }
    }
    return new StringBuilder;
}

void StringBuilderManager::release(StringBuilder* builder)
{
    if (builder == nullptr)
        return;
    // From here every path either pools the builder or frees it. Declared before the guard, it is
    // destroyed after the unlock.
    std::unique_ptr<StringBuilder> owned(builder);
    owned->reset();
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    if (p.idle.size() < p.capacity)
        p.idle.push_back(std::move(owned));
}

std::size_t StringBuilderManager::idleCount()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.lock);
    return p.idle.size();
}

} // namespace KVutils
