#pragma once

// Bump allocator over blocks of mapped memory. Nothing is freed one by one: reset() zeroes
// what was handed out and keeps the blocks for the next round; release() unmaps them.

#include "kvtl/pod_vector.h"

#include <cstdint>

/// One block of mapped read/write memory.
struct PageArenaBlock
{
    std::uint8_t* data;
    std::uint64_t used;
    std::uint64_t size;
};

class PageArena
{
public:
    /// Every allocation starts on this boundary: the arena holds records with pointers and floats.
    static constexpr std::uint64_t alignment = 16;

    /// An arena with one block of firstBlockSize bytes; later blocks are defaultBlockSize
    /// bytes, or as large as a request that does not fit in that.
    PageArena(std::uint64_t firstBlockSize, std::uint64_t defaultBlockSize);
    PageArena(const PageArena&) = delete;
    PageArena& operator=(const PageArena&) = delete;
    ~PageArena();

    /// size bytes, aligned to 16, from the current block or a block with room; null only
    /// when a new block could not be mapped (the arena is then unchanged).
    void* alloc(std::uint64_t size)
    {
        // The usual case, inline: the current block has room.
        if (size <= ~std::uint64_t(0) - alignment && m_current != nullptr) {
            const std::uint64_t aligned = (size + (alignment - 1)) & ~(alignment - 1);
            if (m_current->size - m_current->used >= aligned)
                return take(aligned, size);
        }
        return allocFromNewBlock(size);
    }
    /// Makes current the first block from the current index on with room for size bytes,
    /// or maps a new one of exactly that size. False when that mapping failed.
    bool selectBlock(std::uint64_t size);
    /// Zeroes every used byte and starts again at the first block; blocks are kept.
    void reset();
    /// As reset, without zeroing: for owners that write whole every record they allocate.
    void rewind();
    /// Unmaps every block; the arena is empty afterwards (a later alloc maps a new block).
    void release();

    std::uint32_t blockCount() const { return std::uint32_t(m_blocks.size()); }
    const PageArenaBlock* block(std::uint32_t index) const { return m_blocks[index]; }
    const PageArenaBlock* currentBlock() const { return m_current; }
    std::int32_t currentIndex() const { return m_currentIndex; }
    std::int32_t allocationCount() const { return m_allocationCount; }
    std::uint64_t defaultBlockSize() const { return m_defaultBlockSize; }
    std::uint64_t total() const { return m_total; }

private:
    static PageArenaBlock* mapBlock(std::uint64_t size);
    static void unmapBlock(PageArenaBlock* block);
    void* allocFromNewBlock(std::uint64_t size);
    void* take(std::uint64_t alignedSize, std::uint64_t size)
    {
        std::uint8_t* const result = m_current->data + m_current->used;
        m_current->used += alignedSize;
        ++m_allocationCount;
        m_total += size;
        return result;
    }

    kvtl::pod_vector<PageArenaBlock*> m_blocks;
    PageArenaBlock* m_current = nullptr;
    std::int32_t m_currentIndex = 0;
    std::int32_t m_allocationCount = 0;
    std::uint64_t m_defaultBlockSize;
    std::uint64_t m_total = 0;
};
