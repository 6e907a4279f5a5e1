#include "kvtl/hashmap_dense_dynamic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace kvtl;

namespace {

class RefusingAllocator : public allocator
{
public:
    void* alloc(std::uint64_t size) override { return refuse ? nullptr : std::malloc(size); }
    void* calloc(std::uint64_t size) override { return refuse ? nullptr : std::calloc(1, size); }
    void free(void* block) override { std::free(block); }
    bool refuse = false;
};

} // namespace

// Home buckets come from a multiply-based remainder: it must equal h % d for every 64-bit
// hash, or keys would land in other buckets than before.
TEST(BucketLadder, FastRemainderEqualsTheDivision)
{
    std::vector<std::uint32_t> divisors(std::begin(bucketLadder), std::end(bucketLadder));
    divisors.insert(divisors.end(), {1u, 2u, 3u, 7u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu});
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] { // splitmix64
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    for (const std::uint32_t d : divisors) {
        const auto magic = detail::modMagic(d);
        std::vector<std::uint64_t> hashes = {0, 1, d - 1ull, d, d + 1ull, 0xFFFFFFFFull, 0x100000000ull,
                                             1ull << 63, ~0ull, ~0ull - 1, ~0ull / d * d, ~0ull / d * d - 1};
        for (int i = 0; i < 2000; ++i)
            hashes.push_back(next());
        for (const std::uint64_t h : hashes)
            ASSERT_EQ(detail::fastMod(h, magic, d), h % d) << h << " % " << d;
        // The two-multiplication form for 32-bit hashes.
        const std::uint64_t magic32 = detail::modMagic32(d);
        for (const std::uint64_t h : hashes) {
            const std::uint32_t h32 = std::uint32_t(h ^ (h >> 32));
            ASSERT_EQ(detail::fastMod32(h32, magic32, d), h32 % d) << h32 << " % " << d;
        }
        for (const std::uint32_t h32 : {0u, 1u, d - 1u, d, 0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu / d * d - 1})
            ASSERT_EQ(detail::fastMod32(h32, magic32, d), h32 % d) << h32 << " % " << d;
    }
}

TEST(BucketLadder, NextBucketCount)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 11}, {10, 11}, {11, 17}, {12, 17}, {4000, 6151}, {2500, 3079}, {256, 389},
        {64, 97}, {128, 193}, {32, 53}, {1, 11}, {6291468, 6291469}, {6291469, 0}, {~0u, 0}};
    for (const auto& [request, expected] : cases)
        EXPECT_EQ(nextBucketCount(request), expected) << request;
}

TEST(HashMap, BudgetAndRebuildSequence)
{
    hashmap_dense_dynamic<std::uint64_t, std::uint32_t> map(11);
    EXPECT_EQ(map.bucket_count(), 17u);
    EXPECT_EQ(map.budget(), 13u);
    for (std::uint64_t k = 0; k < 13; ++k)
        ASSERT_TRUE(map.insert(k * 7, std::uint32_t(k)));
    EXPECT_EQ(map.budget(), 0u);
    EXPECT_EQ(map.bucket_count(), 17u);
    ASSERT_TRUE(map.insert(1000, 99)); // the 14th insertion grows the table first
    EXPECT_EQ(map.bucket_count(), 53u);
    EXPECT_EQ(map.budget(), 28u); // 42, less the 13 placed again, less the new one
    EXPECT_EQ(map.size(), 14u);
    for (std::uint64_t k = 0; k < 13; ++k) {
        std::uint32_t value = 0;
        ASSERT_TRUE(map.find(k * 7, &value));
        EXPECT_EQ(value, k);
    }
}

TEST(HashMap, RebuildRulesAndClear)
{
    hashmap_dense_dynamic<std::uint64_t, int> map(12);
    map.insert(1, 1);
    ASSERT_TRUE(map.rebuild(5)); // below the current size: unchanged
    EXPECT_EQ(map.bucket_count(), 17u);
    ASSERT_TRUE(map.rebuild(17)); // the same size rehashes in place
    EXPECT_EQ(map.bucket_count(), 17u);
    EXPECT_EQ(map.budget(), 12u);
    ASSERT_TRUE(map.rebuild(6291469)); // past the ladder: unchanged
    EXPECT_EQ(map.bucket_count(), 17u);
    EXPECT_TRUE(map.contains(1));
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.budget(), 13u);
    EXPECT_FALSE(map.contains(1));
}

TEST(HashMap, ProbingSurvivesErasures)
{
    // 5, 22, 39 and 56 all have home bucket 5 of 17.
    hashmap_dense_dynamic<std::uint64_t, int> map(12);
    for (std::uint64_t k : {5, 22, 39, 56})
        ASSERT_TRUE(map.insert(k, int(k)));
    std::uint32_t slot = 0;
    hashmap_dense_dynamic<std::uint64_t, int>::entry* found = nullptr;
    ASSERT_TRUE(map.find_slot(56, slot, found));
    EXPECT_EQ(slot, 8u);
    EXPECT_EQ(map.slot_entry(5).longestProbe, 3u);

    EXPECT_TRUE(map.erase(22));
    EXPECT_TRUE(map.erase(39));
    EXPECT_TRUE(map.contains(56));
    EXPECT_FALSE(map.insert(56, -1)); // still present beyond the freed buckets
    int value = 0;
    ASSERT_TRUE(map.find(56, &value));
    EXPECT_EQ(value, 56);

    const std::uint32_t budget = map.budget();
    EXPECT_FALSE(map.erase(22));
    EXPECT_FALSE(map.erase(1234));
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.budget(), budget); // erasures give no budget back
}

// Probes wrap from the last bucket to the first; zero-filled free buckets hold key 0, which
// must still be absent until it is inserted.
TEST(HashMap, WrappingProbesAndTheZeroKey)
{
    hashmap_dense_dynamic<std::uint64_t, int> map(12); // 17 buckets
    for (std::uint64_t k : {16, 33, 50}) // all at home 16: buckets 16, 0, 1
        ASSERT_TRUE(map.insert(k, int(k)));
    EXPECT_FALSE(map.contains(0));
    EXPECT_FALSE(map.contains(17)); // home 0, behind the wrapped keys
    for (std::uint64_t k : {16, 33, 50}) {
        int value = -1;
        ASSERT_TRUE(map.find(k, &value)) << k;
        EXPECT_EQ(value, int(k));
    }
    ASSERT_TRUE(map.insert(0, 7));
    std::uint32_t slot = 0;
    hashmap_dense_dynamic<std::uint64_t, int>::entry* found = nullptr;
    ASSERT_TRUE(map.find_slot(0, slot, found));
    EXPECT_EQ(slot, 2u);
    EXPECT_EQ(found->value, 7);
    ASSERT_TRUE(map.erase(33));
    EXPECT_TRUE(map.contains(50)); // found across the freed bucket 0
    EXPECT_TRUE(map.contains(0));
}

TEST(HashMap, AssignOverwritesOnlyPresentKeys)
{
    hashmap_dense_dynamic<std::uint16_t, std::uint32_t> map(128);
    EXPECT_EQ(map.bucket_count(), 193u);
    map.insert(0xffff, 1);
    EXPECT_TRUE(map.assign(0xffff, 2));
    EXPECT_FALSE(map.assign(7, 3));
    std::uint32_t value = 0;
    EXPECT_TRUE(map.find(0xffff, &value));
    EXPECT_EQ(value, 2u);
    EXPECT_FALSE(map.contains(7));
}

TEST(HashMap, TextKeysAreComparedNotCopied)
{
    text_hashmap<int> map(12);
    std::wstring a = L"Pelvis", b = L"Spine";
    ASSERT_TRUE(map.insert(a.c_str(), 1));
    ASSERT_TRUE(map.insert(b.c_str(), 2));
    std::wstring probe = L"Spine";
    int value = 0;
    ASSERT_TRUE(map.find(probe.c_str(), &value));
    EXPECT_EQ(value, 2);
    EXPECT_FALSE(map.insert(probe.c_str(), 3));
    EXPECT_FALSE(map.contains(L"Spin"));
}

TEST(HashMap, PointerKeysAndIteration)
{
    hashmap_dense_dynamic<const int*, int> map(32);
    int objects[40];
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(map.insert(&objects[i], i));
    EXPECT_EQ(map.bucket_count(), 53u); // 40 entries fit the budget of 42
    int sum = 0, count = 0;
    map.for_each([&](const int* key, int value) {
        EXPECT_EQ(key, &objects[value]);
        sum += value;
        ++count;
    });
    EXPECT_EQ(count, 40);
    EXPECT_EQ(sum, 39 * 40 / 2);
}

TEST(HashMap, NoStorageIsAClearFailure)
{
    RefusingAllocator source;
    source.refuse = true;
    hashmap_dense_dynamic<std::uint32_t, int> empty(10, &source);
    EXPECT_EQ(empty.bucket_count(), 0u);
    EXPECT_EQ(empty.try_insert(1, 1), insert_result::noSpace);
    EXPECT_FALSE(empty.contains(1));
    EXPECT_FALSE(empty.erase(1));

    source.refuse = false;
    hashmap_dense_dynamic<std::uint32_t, int> map(10, &source);
    for (std::uint32_t k = 0; k < 8; ++k)
        ASSERT_TRUE(map.insert(k, int(k)));
    source.refuse = true; // the growth at the ninth insertion cannot get storage
    EXPECT_EQ(map.try_insert(100, 1), insert_result::noSpace);
    EXPECT_EQ(map.try_insert(3, 1), insert_result::present);
    EXPECT_EQ(map.bucket_count(), 11u);
    EXPECT_EQ(map.size(), 8u);
    for (std::uint32_t k = 0; k < 8; ++k)
        EXPECT_TRUE(map.contains(k));
    source.refuse = false;
    EXPECT_EQ(map.try_insert(100, 1), insert_result::inserted);
    EXPECT_EQ(map.bucket_count(), 17u);
}

TEST(HashMap, ClearLeavesEveryBucketZero)
{
    // A sparse map clears only its held keys; after erasures it clears every bucket.
    // 100, 197 and 294 share home bucket 3 of 97; 10 lives alone.
    for (bool erased : {false, true}) {
        hashmap_dense_dynamic<std::uint64_t, int> map(60);
        ASSERT_EQ(map.bucket_count(), 97u);
        for (std::uint64_t k : {100, 197, 294, 10})
            ASSERT_TRUE(map.insert(k, int(k)));
        ASSERT_EQ(map.slot_entry(3).longestProbe, 2u);
        if (erased) {
            ASSERT_TRUE(map.erase(197));
        }
        map.clear();
        EXPECT_EQ(map.size(), 0u);
        for (std::uint32_t i = 0; i < map.bucket_count(); ++i) {
            EXPECT_FALSE(map.occupied(i)) << i;
            EXPECT_EQ(map.slot_entry(i).key, 0u) << i;
            EXPECT_EQ(map.slot_entry(i).value, 0) << i;
            EXPECT_EQ(map.slot_entry(i).longestProbe, 0u) << i;
        }
        EXPECT_TRUE(map.insert(294, 1));
        EXPECT_TRUE(map.contains(294));
        EXPECT_FALSE(map.contains(100));
    }
}

// Clearing by occupancy alone leaves old entries and probe lengths behind: keys that
// shared a home bucket, an erasure and a refill in another order must all still be found,
// and old keys must not.
TEST(HashMap, ClearByOccupancyForgetsEveryKey)
{
    // 100, 197 and 294 share home bucket 3 of 97; 10 lives alone.
    hashmap_dense_dynamic<std::uint64_t, int> map(60);
    ASSERT_EQ(map.bucket_count(), 97u);
    for (std::uint64_t k : {100, 197, 294, 10})
        ASSERT_TRUE(map.insert(k, int(k)));
    ASSERT_TRUE(map.erase(197));
    map.clear_occupancy();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.budget(), 77u);
    for (std::uint64_t k : {100, 197, 294, 10})
        EXPECT_FALSE(map.contains(k)) << k;
    int visited = 0;
    map.for_each([&](std::uint64_t, int) { ++visited; });
    EXPECT_EQ(visited, 0);
    // Refilled in another order: 294 now sits at home, 100 two buckets on.
    for (std::uint64_t k : {294, 197, 100})
        ASSERT_TRUE(map.insert(k, int(k) + 1));
    EXPECT_FALSE(map.insert(100, 0));
    for (std::uint64_t k : {294, 197, 100}) {
        int value = 0;
        ASSERT_TRUE(map.find(k, &value)) << k;
        EXPECT_EQ(value, int(k) + 1);
    }
    EXPECT_FALSE(map.contains(10));
    EXPECT_EQ(map.size(), 3u);
}

// At the top of the ladder the map cannot grow; erased entries still give their room back,
// so a map that keeps inserting and erasing a few keys never starts refusing them.
TEST(HashMap, ChurnAtTheTopOfTheLadderKeepsEveryKey)
{
    hashmap_dense_dynamic<std::uint32_t, std::uint8_t> map(6291468);
    ASSERT_EQ(map.bucket_count(), 6291469u);
    ASSERT_TRUE(map.insert(7, 1));
    const std::uint32_t rounds = map.budget() + 10;
    for (std::uint32_t i = 0; i < rounds; ++i) {
        ASSERT_TRUE(map.insert(1, 2)) << "round " << i;
        ASSERT_TRUE(map.erase(1));
    }
    EXPECT_EQ(map.bucket_count(), 6291469u);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_TRUE(map.contains(7));
    EXPECT_TRUE(map.insert(1, 2));
}
