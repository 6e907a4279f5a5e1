/*
 * Checks the growable arrays pod_vector and handle_vector: their capacity steps, insertion into
 * full storage, refused allocations and reference counts. Tests that watch storage pass in a
 * LimitedAllocator, whose live count must be back at zero once the vector has released its block
 * and whose refuse flag makes the next growth fail. Handle and Counted do the same for elements,
 * since an unbalanced copy or destruction during growth shows up in refs.
 */
#include "kvtl/pod_vector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

using namespace kvtl;

namespace {

// Gives blocks until told to refuse; counts what is outstanding.
class LimitedAllocator : public allocator
{
public:
    void* alloc(std::uint64_t size) override
    {
        // Refusal is tested before counting, so a refused request leaves live unchanged.
        if (refuse)
            return nullptr;
        ++live;
        return std::malloc(size);
    }
    void* calloc(std::uint64_t size) override
    {
        if (refuse)
            return nullptr;
        ++live;
        return std::calloc(1, size);
    }
    void free(void* block) override
    {
        // Freeing null is legal and gives back nothing, so it must not lower live.
        if (block != nullptr)
            --live;
        std::free(block);
    }
    bool refuse = false;
    int live = 0;
};

// A counted handle as scene-graph handles are: copy adds a reference, destruction releases one.
struct Counted
{
    int refs = 0;
};

class Handle
{
public:
    Handle() = default;
    explicit Handle(Counted* object) : m_object(object) { if (m_object) ++m_object->refs; }
    // Declaring a copy constructor suppresses the implicit move, so a temporary pushed into a
    // vector is copied and then drops its own reference.
    Handle(const Handle& other) : m_object(other.m_object) { if (m_object) ++m_object->refs; }
    // With assignment deleted, the vector has to place elements by construction, or it would not
    // compile.
    Handle& operator=(const Handle&) = delete;
    ~Handle() { if (m_object) --m_object->refs; }
    Counted* get() const { return m_object; }

private:
    Counted* m_object = nullptr;
};

} // namespace

TEST(PodVector, OneAtATimeGrowth)
{
    pod_vector<int> v;
    std::vector<std::size_t> capacities;
    for (int i = 0; i < 28; ++i) {
        const std::size_t before = v.capacity();
        ASSERT_TRUE(v.push_back(i));
        if (v.capacity() != before)
            capacities.push_back(v.capacity());
    }
    // Capacity grows by half, rounded down, but by at least one: 1 gives 2, 3 gives 4, 9 gives 13
    // and 19 gives 28.
    EXPECT_EQ(capacities, (std::vector<std::size_t>{1, 2, 3, 4, 6, 9, 13, 19, 28}));
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ(v[std::size_t(i)], i);
}

TEST(PodVector, ReserveZeroReleasesAndSmallerReserveDoesNothing)
{
    LimitedAllocator source;
    {
        pod_vector<int> v(&source);
        for (int i = 0; i < 5; ++i)
            v.push_back(i);
        const int* storage = v.data();
        // Two is below the size of 5, so neither the block nor its contents may change; the
        // capacity of 6 comes from the fifth push, which grew 4 by half.
        ASSERT_TRUE(v.reserve(2));
        EXPECT_EQ(v.data(), storage);
        EXPECT_EQ(v.size(), 5u);
        EXPECT_EQ(v.capacity(), 6u);
        // Zero is the exception among small requests: it frees the block at once, while the vector
        // is still alive.
        ASSERT_TRUE(v.reserve(0));
        EXPECT_EQ(v.data(), nullptr);
        EXPECT_EQ(v.size(), 0u);
        EXPECT_EQ(v.capacity(), 0u);
        EXPECT_EQ(source.live, 0);
        ASSERT_TRUE(v.reserve(0)); // on an empty vector too
    }
    EXPECT_EQ(source.live, 0);
}

TEST(PodVector, InsertAtFrontOfAFullVectorOfFour)
{
    pod_vector<int> v;
    for (int i = 1; i <= 4; ++i)
        v.push_back(i);
    ASSERT_EQ(v.capacity(), 4u);
    int* at = v.insert(v.begin(), 0);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at, v.begin());
    EXPECT_EQ(v.capacity(), 6u);
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(PodVector, InsertingAnElementOfItselfWhileGrowing)
{
    pod_vector<int> v;
    // Four elements fill the capacity of 4 exactly, so the insert below has to replace the block.
    for (int i = 0; i < 4; ++i)
        v.push_back(i * 10);
    v.insert(v.begin() + 1, v[3]); // the source is in the storage that is replaced
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{0, 30, 10, 20, 30}));
}

TEST(PodVector, RefusedStorageLeavesTheVectorAsItWas)
{
    LimitedAllocator source;
    pod_vector<int> v(&source);
    v.push_back(7);
    // The capacity of 1 is used up, so each call below needs a new block and must report the
    // refusal by false or null.
    source.refuse = true;
    EXPECT_FALSE(v.push_back(8));
    EXPECT_EQ(v.insert(v.begin(), 9), nullptr);
    EXPECT_FALSE(v.reserve(100));
    EXPECT_FALSE(v.resize(50));
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0], 7);
    source.refuse = false;
}

TEST(PodVector, ExtendHandsOutRoomAtTheEnd)
{
    LimitedAllocator source;
    pod_vector<int> v(&source);
    v.push_back(1);
    int* room = v.extend(3);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room, v.data() + 1);
    room[0] = 2, room[1] = 3, room[2] = 4;
    EXPECT_EQ(std::vector<int>(v.begin(), v.end()), (std::vector<int>{1, 2, 3, 4}));
    // Past the capacity it grows as reserve does and keeps what was there.
    const std::size_t capacity = v.capacity();
    // Adding as many elements as the capacity to a vector that is not empty exceeds the capacity
    // whatever its value, so growth is certain.
    room = v.extend(capacity);
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(v.size(), 4 + capacity);
    EXPECT_EQ(v[3], 4);
    source.refuse = true;
    EXPECT_EQ(v.extend(v.capacity()), nullptr);
    EXPECT_EQ(v.size(), 4 + capacity) << "refused: the vector as it was";
    source.refuse = false;
}

TEST(HandleVector, CopiesAddAndDropsReleaseReferences)
{
    LimitedAllocator source;
    Counted a, b;
    {
        handle_vector<Handle> v(&source);
        // Odd numbers refer to a and even ones to b, five each; a copy left behind in an old block
        // would push a count above 5.
        for (int i = 0; i < 10; ++i)
            v.push_back(Handle(i % 2 ? &a : &b)); // growth moves copies across several blocks
        EXPECT_EQ(a.refs, 5);
        EXPECT_EQ(b.refs, 5);
        ASSERT_TRUE(v.resize(12));
        EXPECT_EQ(v[11].get(), nullptr);
        // Indices 0, 1 and 2 remain, which refer to b, a and b.
        ASSERT_TRUE(v.resize(3));
        EXPECT_EQ(b.refs, 2);
        EXPECT_EQ(a.refs, 1);
        ASSERT_TRUE(v.reserve(0));
        EXPECT_EQ(a.refs + b.refs, 0);
        EXPECT_EQ(source.live, 0);
        // One handle stays in the vector so that its destructor has both a reference and a block
        // to release.
        v.push_back(Handle(&a));
    }
    EXPECT_EQ(a.refs, 0);
    EXPECT_EQ(source.live, 0);
}
