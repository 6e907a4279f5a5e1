#pragma once

#include "kvtl/allocator.h"

#include <cstddef>
#include <new>

namespace kvtl {

/// Base of classes whose objects live in blocks of the current default allocator, so a host
/// that installs its own allocator sees them too. With `Throwing` a failed allocation throws
/// std::bad_alloc as a plain `new` would; without it `new` gives null and constructs nothing.
template <bool Throwing = true>
struct allocated
{
    static void* operator new(std::size_t size) noexcept(!Throwing)
    {
        void* block = KVTLAlloc(size);
        if constexpr (Throwing) {
            if (block == nullptr)
                throw std::bad_alloc();
        }
        return block;
    }
    static void operator delete(void* block) noexcept { KVTLFree(block); }
};

} // namespace kvtl
