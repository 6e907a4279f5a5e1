/*
 * Supplies the slow path and the block handling behind the arena's inline alloc. When the current
 * block is full, allocFromNewBlock asks selectBlock for a later block with room or a newly mapped
 * one, then carves the memory out with take. Blocks stay in m_blocks until release, so reset and
 * rewind only set their fill levels back and return to the first block.
 */
#include "app/capture/PageArena.h"

#include <cstring>
#include <new>

#include <sys/mman.h>

namespace {

// Rounds up to a multiple of 16: 20 gives 32, 16 stays 16 and 0 stays 0. Sizes within 15 of the
// 64-bit maximum would wrap, so allocFromNewBlock rejects them first.
constexpr std::uint64_t roundedUp(std::uint64_t size)
{
    return (size + (PageArena::alignment - 1)) & ~(PageArena::alignment - 1);
}

} // namespace

PageArena::PageArena(std::uint64_t firstBlockSize, std::uint64_t defaultBlockSize)
    : m_defaultBlockSize(roundedUp(defaultBlockSize))
{
    m_blocks.reserve(32);
    // If the list cannot take the block, it is unmapped again; a failed mapping passes null, which
    // unmapBlock accepts. The arena then starts with no current block, and the first alloc tries
    // to map one.
    if (PageArenaBlock* first = mapBlock(roundedUp(firstBlockSize)); first != nullptr && m_blocks.push_back(first))
        m_current = first;
    else
        unmapBlock(first);
}

PageArena::~PageArena() { release(); }

PageArenaBlock* PageArena::mapBlock(std::uint64_t size)
{
    auto* block = new (std::nothrow) PageArenaBlock{nullptr, 0, size};
    if (block == nullptr)
        return nullptr;
    // Mapped pages read as zero, as reset memory does.
    void* data = mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        delete block;
        return nullptr;
    }
    block->data = static_cast<std::uint8_t*>(data);
    return block;
}

void PageArena::unmapBlock(PageArenaBlock* block)
{
    if (block == nullptr)
        return;
    // Must repeat the length given to mmap, where an empty block was mapped as one byte because a
    // zero length is refused.
    munmap(block->data, block->size == 0 ? 1 : block->size);
    delete block;
}

void* PageArena::allocFromNewBlock(std::uint64_t size)
{
    // Without this test the rounding could wrap to a tiny size and hand out far too little memory.
    if (size > ~std::uint64_t(0) - alignment)
        return nullptr;
    const std::uint64_t aligned = roundedUp(size);
    if (m_current != nullptr && m_current->size - m_current->used >= aligned)
        return take(aligned, size);

    if (aligned > m_defaultBlockSize) {
        // A large request gets a block of its own; the block being filled stays current.
        PageArenaBlock* const keptBlock = m_current;
        // With a default of 4096, a request for 10000 bytes gets its own block, and the next small
        // request continues in the block kept here instead of wasting its free space.
        const std::int32_t keptIndex = m_currentIndex;
        if (!selectBlock(aligned))
            return nullptr;
        void* const result = take(aligned, size);
        if (keptBlock != nullptr) {
            m_current = keptBlock;
            m_currentIndex = keptIndex;
        }
        return result;
    }
    if (!selectBlock(m_defaultBlockSize))
        return nullptr;
    return take(aligned, size);
}

bool PageArena::selectBlock(std::uint64_t size)
{
    // Searches forward only: space left in blocks before the current index is not considered until
    // reset or rewind returns to the start.
    for (std::size_t i = std::size_t(m_currentIndex); i < m_blocks.size(); ++i) {
        if (m_blocks[i]->size - m_blocks[i]->used >= size) {
            m_current = m_blocks[i];
            m_currentIndex = std::int32_t(i);
            return true;
        }
    }
    PageArenaBlock* const block = mapBlock(size);
    if (block == nullptr)
        return false;
    // A block that is not in the list would never be unmapped, so it is given back here, with the
    // current block left as it was.
    if (!m_blocks.push_back(block)) {
        unmapBlock(block);
        return false;
    }
    m_current = block;
    ++m_currentIndex;
    return true;
}

void PageArena::reset()
{
    for (PageArenaBlock* block : m_blocks) {
        // Clears only the used part, so this must come before used is set to 0.
        std::memset(block->data, 0, block->used);
        block->used = 0;
    }
    m_current = m_blocks.empty() ? nullptr : m_blocks[0];
    m_currentIndex = 0;
    m_allocationCount = 0;
    m_total = 0;
}

void PageArena::rewind()
{
    // The old bytes remain, and a later reset clears only what was used since this rewind, so new
    // memory may hold stale data.
    for (PageArenaBlock* block : m_blocks)
        block->used = 0;
    m_current = m_blocks.empty() ? nullptr : m_blocks[0];
    m_currentIndex = 0;
    m_allocationCount = 0;
    m_total = 0;
}

void PageArena::release()
{
    for (PageArenaBlock* block : m_blocks)
        unmapBlock(block);
    m_blocks.reserve(0);
    m_current = nullptr;
    m_currentIndex = 0;
    m_allocationCount = 0;
    m_total = 0;
}
