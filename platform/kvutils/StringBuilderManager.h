#pragma once

// A process-wide pool of string builders, so code that formats text often reuses storage
// instead of allocating a builder each time. Any thread may take and give back builders.

#include "platform/kvutils/KVUtilsExport.h"
#include "platform/kvutils/StringBuilder.h"

#include <cstddef>

namespace KVutils {

class KVUTILS_API StringBuilderManager
{
public:
    /// Fills the pool with poolSize empty builders; the pool keeps at most that many idle
    /// ones from then on. A second init only changes the size.
    static void init(std::size_t poolSize);
    /// Frees the idle builders; a builder still out is freed when it is released.
    static void term();

    /// An empty builder: from the pool, or a new one when the pool is empty. Never null.
    static StringBuilder* acquire();
    /// Empties the builder and takes it back; freed instead when the pool is full (or was
    /// terminated). Null is ignored.
    static void release(StringBuilder* builder);

    /// Idle builders in the pool now.
    static std::size_t idleCount();
};

} // namespace KVutils
