/*
 * Checks the growth, copying and allocator rules of the kvx containers by comparing sizes and
 * capacities after short runs of edits. A counting allocator stands between some containers and
 * the real one, so a test can tell how many blocks a run took and whether they came back. These
 * allocators are declared before the containers that use them, since a container still needs its
 * allocator when it is destroyed.
 */
#include "kvx2/src/Collections.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Counts the blocks it hands out over the built-in allocator.
class CountingAllocator : public kvtl::allocator
{
public:
    void* alloc(std::uint64_t size) override
    {
        ++allocations;
        return inner.alloc(size);
    }
    // Not counted, whereas free() counts blocks from either source, so the totals match only for
    // containers that allocate through alloc().
    void* calloc(std::uint64_t size) override { return inner.calloc(size); }
    void free(void* block) override
    {
        if (block != nullptr)
            ++frees;
        inner.free(block);
    }
    kvtl::aligned_allocator inner;
    int allocations = 0;
    int frees = 0;
};

} // namespace

TEST(Containers, PodVectorGrowsByHalfOnTheAllocator)
{
    CountingAllocator counting;
    {
        kvx::pod_vector<int> v(&counting);
        EXPECT_EQ(v.getMemoryUsage(), 32u);
        EXPECT_TRUE(v.empty());
        EXPECT_EQ(v.buffer(), nullptr);
        std::vector<std::size_t> capacities;
        for (int i = 0; i < 8; ++i) {
            v.push_back(i);
            capacities.push_back(v.capacity());
        }
        // The new capacity is the old plus half, rounded down, or the size needed if that is
        // larger: 1 + 0 is too small for two elements, so it becomes 2; later 4 + 2 = 6 and 6 + 3
        // = 9. Six different values mean six allocations.
        EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 3, 4, 6, 6, 9, 9}));
        EXPECT_EQ(counting.allocations, 6);
        EXPECT_EQ(v.getMemoryUsage(), 9 * sizeof(int) + 32);
        // Zero is a special request that gives up the block; other requests below the capacity
        // change nothing.
        v.reserve(0);
        EXPECT_EQ(v.capacity(), 0u);
        EXPECT_EQ(v.buffer(), nullptr);
        EXPECT_EQ(counting.frees, 6);
    }
    kvx::Nodes nodes; // named collections take the process default
    EXPECT_EQ(nodes.get_allocator(), kvtl::KVTLGetDefaultAllocator());
}

TEST(Containers, ReserveAssignInsertAndErase)
{
    kvx::pod_vector<int> v;
    v.reserve(8);
    v.reserve(4);
    EXPECT_EQ(v.capacity(), 8u);
    // Growing past 8 takes 8 + 4 = 12, more than the 10 asked; from 12, half more is only 18, so
    // 20 is used as given.
    v.reserve(10);
    EXPECT_EQ(v.capacity(), 12u);
    v.reserve(20);
    EXPECT_EQ(v.capacity(), 20u);

    kvx::pod_vector<int> five;
    for (int i = 1; i <= 5; ++i)
        five.push_back(i);
    five.assign(3, 9);
    EXPECT_EQ(five.size(), 3u);
    EXPECT_EQ(five[2], 3) << "assign acts as resize: present elements keep their values";
    kvx::pod_vector<int> one(1, 7);
    one.assign(3, 9);
    EXPECT_EQ(one[0], 7);
    EXPECT_EQ(one[2], 9);

    kvx::pod_vector<int> eight;
    eight.reserve(8);
    eight.assign(five.begin(), five.begin() + 2);
    EXPECT_EQ(eight.size(), 2u);
    EXPECT_EQ(eight.capacity(), 8u);

    kvx::pod_vector<int> empty;
    empty.pop_back();
    empty.pop_front();
    EXPECT_TRUE(empty.empty());
    empty.insert(empty.begin(), 5, 1);
    EXPECT_EQ(empty.capacity(), 5u);

    kvx::pod_vector<int> list;
    for (int i = 0; i < 6; ++i)
        list.push_back(i);
    // Six pushes left the capacity at 6, so this insert needs a new block while the source
    // iterators point into the old one. Result: 0 1 0 1 2 3 4 5.
    auto at = list.insert(list.begin() + 2, list.begin(), list.begin() + 2); // a range from itself
    EXPECT_EQ(*at, 0);
    EXPECT_EQ(list.size(), 8u);
    auto after = list.erase(list.begin() + 1, list.begin() + 3);
    EXPECT_EQ(*after, 1);
    list.push_front(-1);
    list.pop_front();
    const int expected[] = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(list.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(list[i], expected[i]);
    int reversed = 5;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        EXPECT_EQ(*it, reversed--);
    EXPECT_EQ(list.rbegin().ptr(), &list.back());
}

TEST(Containers, CopiesKeepTheirAllocators)
{
    CountingAllocator a, b;
    kvx::pod_vector<int> source(&a);
    for (int i = 0; i < 5; ++i)
        source.push_back(i);
    // A copy is sized to the five elements, not to the source's capacity of 6, and shares its
    // allocator; assignment leaves the target with its own.
    kvx::pod_vector<int> copy(source);
    EXPECT_EQ(copy.capacity(), 5u);
    EXPECT_EQ(copy.get_allocator(), &a);
    kvx::pod_vector<int> target(&b);
    target = source;
    EXPECT_EQ(target.get_allocator(), &b);
    EXPECT_EQ(target.size(), 5u);
}

TEST(Containers, VectorConstructsAndDestroysEachElementOnce)
{
    CountingAllocator a, b;
    {
        kvx::vector<std::wstring> left(&a), right(&b);
        left.push_back(L"one");
        left.push_back(L"two");
        right.push_back(L"three");
        left.insert(left.begin(), 2, L"zero");
        EXPECT_EQ(left[0], L"zero");
        EXPECT_EQ(left[2], L"one");
        left.erase(left.begin());
        left.swap(right);
        EXPECT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0], L"three");
        EXPECT_EQ(right.size(), 3u);
        EXPECT_EQ(left.get_allocator(), &a);
        EXPECT_EQ(right.get_allocator(), &b);
        right.resize(1);
        right.clear();
        // The swapped contents came from a block that had held four strings, so a capacity of 3
        // shows that right did not take over that block. Neither resize() nor clear() shrinks it.
        EXPECT_EQ(right.capacity(), 3u);
        kvx::StringArrays arrays;
        arrays.push_back(kvx::StringArray{L"a", L"b"});
        kvx::StringArrays copy(arrays);
        EXPECT_EQ(copy[0][1], L"b");
    }
    EXPECT_EQ(a.allocations, a.frees);
    EXPECT_EQ(b.allocations, b.frees);
}
