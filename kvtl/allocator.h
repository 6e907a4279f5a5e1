#pragma once

#include "kvtl/KVTLExport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace kvtl {

/// Source of every block a template-library container holds. A block is freed only
/// through the allocator that made it. Its members are inline, so the library exports
/// nothing but the functions and the default pointer below.
class allocator
{
public:
    virtual ~allocator() = default;
    /// A new block of at least `size` bytes, or null when none could be had.
    virtual void* alloc(std::uint64_t size) = 0;
    /// As alloc, with every byte of the block zero.
    virtual void* calloc(std::uint64_t size) = 0;
    /// Takes back a block of this allocator; null is ignored.
    virtual void free(void* block) = 0;
};

/// The built-in allocator: 16-byte aligned blocks from the C heap.
class aligned_allocator final : public allocator
{
public:
    static constexpr std::uint64_t alignment = 16;

    void* alloc(std::uint64_t size) override
    {
        void* block = nullptr;
        // Size 0 asks for one byte, so every successful call gives a distinct block.
        if (posix_memalign(&block, alignment, size == 0 ? 1 : size) != 0)
            return nullptr;
        return block;
    }

    void* calloc(std::uint64_t size) override
    {
        void* block = alloc(size);
        if (block != nullptr)
            std::memset(block, 0, size);
        return block;
    }

    void free(void* block) override { std::free(block); }
};

/// The current default; null only before the library is loaded and after KVTLDeleteDefaultAllocator.
extern KVTL_API allocator* g_defaultAllocator;

/// The current default, installing the built-in allocator when none is set.
KVTL_API allocator* KVTLGetDefaultAllocator();
/// Makes `defaultAllocator` the default (null leaves none). The caller keeps ownership of old and new.
KVTL_API void KVTLSetDefaultAllocator(allocator* defaultAllocator);
/// Destroys the current default, if any, and leaves none set.
KVTL_API void KVTLDeleteDefaultAllocator();

/// Allocation through the current default; a default must be set.
KVTL_API void* KVTLAlloc(std::uint64_t size);
KVTL_API void* KVTLCalloc(std::uint64_t size);
KVTL_API void KVTLFree(void* block);

} // namespace kvtl
