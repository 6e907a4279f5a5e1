/*
 * Tests two kinds of storage: an arena that cuts aligned slices from a list of blocks, and a cache
 * that maps 16-bit tokens to wide texts. The arena tests follow raw addresses and block counters
 * while a block fills, spills into a new one and is started over. The cache tests go from insert
 * to lookup, where a token without a text yields a fixed message instead of null. The last test
 * builds a cache on an allocator that gives no memory and reads the refusal back from the network
 * log.
 */
#include "app/capture/PageArena.h"
#include "app/capture/StringCache.h"
#include "app/shell/qScopeNetLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

TEST(PageArena, AllocationsAreAlignedAndPacked)
{
    PageArena arena(4096, 4096);
    auto* first = static_cast<std::uint8_t*>(arena.alloc(3));
    auto* second = static_cast<std::uint8_t*>(arena.alloc(17));
    auto* third = static_cast<std::uint8_t*>(arena.alloc(1));
    for (const void* p : {static_cast<void*>(first), static_cast<void*>(second), static_cast<void*>(third)})
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % PageArena::alignment, 0u);
    // Starts are rounded up to 16 bytes while total() sums the sizes asked for: 3 bytes occupy 16
    // and 17 occupy 32, yet the total is 3 + 17 + 1 = 21.
    EXPECT_EQ(second - first, 16);
    EXPECT_EQ(third - second, 32);
    EXPECT_EQ(arena.allocationCount(), 3);
    EXPECT_EQ(arena.total(), 21u);
    EXPECT_EQ(arena.blockCount(), 1u);
}

TEST(PageArena, LargeRequestGetsItsOwnBlockAndTheCurrentBlockStays)
{
    // The cache's arena: 64 KB first, 128 KB default.
    PageArena arena(0x10000, 0x20000);
    void* small = arena.alloc(100);
    const PageArenaBlock* first = arena.currentBlock();
    auto* large = static_cast<std::uint8_t*>(arena.alloc(200 * 1024));
    ASSERT_NE(large, nullptr);
    ASSERT_EQ(arena.blockCount(), 2u);
    // 200 KB is more than the 128 KB default, so the block gets exactly the requested size. It
    // does not become current, which lets small requests go on filling the first block.
    EXPECT_EQ(arena.block(1)->size, 200u * 1024);
    EXPECT_EQ(arena.block(1)->data, large);
    EXPECT_EQ(arena.currentBlock(), first);
    auto* next = static_cast<std::uint8_t*>(arena.alloc(10));
    // The 100 bytes before it round up to 112, the next multiple of 16.
    EXPECT_EQ(next, static_cast<std::uint8_t*>(small) + 112);

    // A request that fits no block but the default commits a default block and makes it current.
    arena.alloc(0x10000 - 200);
    // The first block has used 112 + 16 + 65344 = 65472 of its 65536 bytes, so 64 are left, and
    // the 200 KB block was full from the start.
    void* spill = arena.alloc(1000);
    ASSERT_EQ(arena.blockCount(), 3u);
    EXPECT_EQ(arena.block(2)->size, 0x20000u);
    EXPECT_EQ(arena.currentBlock(), arena.block(2));
    EXPECT_EQ(spill, arena.block(2)->data);
}

TEST(PageArena, ResetAndRewindStartAtTheFirstBlockAndOnlyResetZeroes)
{
    for (const bool zeroing : {true, false}) {
        PageArena arena(256, 256);
        auto* bytes = static_cast<std::uint8_t*>(arena.alloc(200));
        std::memset(bytes, 0xAB, 200);
        arena.alloc(200); // second block
        // The first 200 bytes occupy 208 of 256, and the 48 left cannot hold another 200.
        ASSERT_EQ(arena.blockCount(), 2u);
        if (zeroing)
            arena.reset();
        else
            arena.rewind();
        EXPECT_EQ(arena.blockCount(), 2u);
        EXPECT_EQ(arena.currentBlock(), arena.block(0));
        EXPECT_EQ(arena.block(1)->used, 0u);
        EXPECT_EQ(arena.currentIndex(), 0);
        EXPECT_EQ(arena.allocationCount(), 0);
        EXPECT_EQ(arena.total(), 0u);
        auto* again = static_cast<std::uint8_t*>(arena.alloc(200));
        // Getting the same address back is what makes the byte check below meaningful: it reads
        // the very memory that was filled with 0xAB.
        EXPECT_EQ(again, bytes);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(again[i], zeroing ? 0 : 0xAB) << i;

        arena.release();
        EXPECT_EQ(arena.blockCount(), 0u);
        EXPECT_NE(arena.alloc(10), nullptr) << "a released arena maps a new block on demand";
    }
}

TEST(StringCache, LookupsOfTheInvalidTokenAndOfAbsentTokens)
{
    StringCache cache;
    // Constructing a cache publishes it through the global pointer.
    EXPECT_EQ(gStringCache, &cache);
    EXPECT_STREQ(cache.lookup(0xFFFF), L"-- invalid string token --");
    EXPECT_STREQ(cache.lookup(7), L"-- error: no cache entry --");
    // 0xFFFF never reaches the map, even when a text was bound to it.
    cache.insert(0xFFFF, L"bound");
    EXPECT_STREQ(cache.lookup(0xFFFF), L"-- invalid string token --");
}

TEST(StringCache, WireTextIsWidenedTerminatedAndTheFirstTextWins)
{
    StringCache cache;
    const std::uint8_t name[] = {'C', 'a', 'f', 0xE9};
    EXPECT_EQ(cache.insertWireText(12, name, sizeof name), kvtl::insert_result::inserted);
    const std::uint8_t other[] = {'x'};
    EXPECT_EQ(cache.insertWireText(12, other, sizeof other), kvtl::insert_result::present);
    // Latin-1: the byte 0xE9 is U+00E9; the copy ends after the four bytes.
    EXPECT_STREQ(cache.lookup(12), L"Caf\u00E9");
    EXPECT_EQ(std::wcslen(cache.lookup(12)), 4u);

    cache.clear();
    EXPECT_STREQ(cache.lookup(12), L"-- error: no cache entry --");
    EXPECT_EQ(cache.size(), 0u);
}

TEST(StringCache, EveryTokenFitsAndTheMapGrowsByTheLadder)
{
    StringCache cache;
    EXPECT_EQ(cache.bucketCount(), 3079u);
    for (std::uint32_t token = 0; token < 0xFFFF; ++token) {
        // The text is the token's low byte, so token 997 (0x3E5) must later read back as 0xE5.
        const std::uint8_t byte[] = {std::uint8_t(token)};
        ASSERT_EQ(cache.insertWireText(std::uint16_t(token), byte, 1), kvtl::insert_result::inserted) << token;
    }
    EXPECT_EQ(cache.size(), 0xFFFFu);
    // Tokens 0 to 0xFFFE make 65535 entries, and 98317 buckets hold them with fewer than one entry
    // per bucket.
    EXPECT_EQ(cache.bucketCount(), 98317u);
    for (std::uint32_t token = 0; token < 0xFFFF; token += 997)
        EXPECT_EQ(cache.lookup(std::uint16_t(token))[0], wchar_t(token & 0xFF)) << token;
}

TEST(StringCache, ATableThatCannotGrowRefusesAndLogs)
{
    // An allocator that gives nothing: the token table never gets storage.
    struct Refusing : kvtl::allocator
    {
        void* alloc(std::uint64_t) override { return nullptr; }
        void* calloc(std::uint64_t) override { return nullptr; }
        void free(void*) override {}
    } refusing;
    kvtl::allocator* const previous = kvtl::KVTLGetDefaultAllocator();
    kvtl::KVTLSetDefaultAllocator(&refusing);
    // The cache takes the default allocator while it is being constructed and keeps it, so the old
    // default can be restored at once without the cache gaining memory. The refusing allocator is
    // declared first and therefore outlives the cache.
    auto cache = std::make_unique<StringCache>();
    kvtl::KVTLSetDefaultAllocator(previous);

    std::vector<std::pair<int, std::wstring>> lines;
    qScopeNetLog::setOutput(
        [](void* context, int level, const std::wstring& line) {
            static_cast<std::vector<std::pair<int, std::wstring>>*>(context)->emplace_back(level, line);
        },
        &lines);
    EXPECT_EQ(cache->insert(5, L"text"), kvtl::insert_result::noSpace);
    // The sink holds a pointer to the local vector, so it is detached before the vector goes away.
    qScopeNetLog::setOutput(nullptr, nullptr);
    EXPECT_STREQ(cache->lookup(5), L"-- error: no cache entry --");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, 1);
    EXPECT_EQ(lines[0].second, L"[StringCache] Token 5 refused: the token table cannot grow");
}
