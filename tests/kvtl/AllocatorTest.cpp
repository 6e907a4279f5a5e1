/*
 * Checks the process-wide default allocator: how get, set and delete change it, what its blocks
 * are like, and that classes built on allocated draw from it. The tests share that one global, so
 * the fixture notes the allocator in place before each test and has a built-in one installed again
 * afterwards. Two substitutes take its place in some tests: one counts calls and reports its own
 * destruction, the other refuses every request.
 */
#include "kvtl/allocated.h"
#include "kvtl/allocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

using namespace kvtl;

namespace {

class CountingAllocator : public allocator
{
public:
    explicit CountingAllocator(bool* destroyed) : m_destroyed(destroyed) {}
    // The flag lives outside the object, since a deleted allocator can no longer be asked; it must
    // outlive the allocator.
    ~CountingAllocator() override { *m_destroyed = true; }
    void* alloc(std::uint64_t size) override { ++allocs; return std::malloc(size); }
    void* calloc(std::uint64_t size) override { ++allocs; return std::calloc(1, size); }
    void free(void* block) override { ++frees; std::free(block); }

    int allocs = 0;
    int frees = 0;

private:
    bool* m_destroyed;
};

class NoBlocksAllocator : public allocator
{
public:
    void* alloc(std::uint64_t) override { return nullptr; }
    void* calloc(std::uint64_t) override { return nullptr; }
    void free(void* block) override { std::free(block); }
};

struct ThrowingObject : allocated<>
{
    int value = 7;
};

struct QuietObject : allocated<false>
{
    QuietObject() { ++constructed; }
    // Counts constructor runs, which shows whether a refused block was really left alone. The
    // language skips the constructor on a null block only when operator new is declared not to
    // throw.
    static inline int constructed = 0;
};

// Every test leaves the built-in allocator installed, as the process found it.
class DefaultAllocator : public testing::Test
{
protected:
    void SetUp() override { builtIn = KVTLGetDefaultAllocator(); }
    void TearDown() override
    {
        KVTLSetDefaultAllocator(nullptr);
        // The get call does the reinstalling; setting null only empties the global. After the last
        // test the global still holds the address of a local allocator that is gone, so the
        // clearing has to come first.
        ASSERT_NE(KVTLGetDefaultAllocator(), nullptr);
    }
    allocator* builtIn = nullptr;
};

} // namespace

TEST_F(DefaultAllocator, InstalledAtLoadAndStable)
{
    EXPECT_NE(g_defaultAllocator, nullptr);
    EXPECT_EQ(KVTLGetDefaultAllocator(), KVTLGetDefaultAllocator());
    EXPECT_EQ(KVTLGetDefaultAllocator(), g_defaultAllocator);
}

TEST_F(DefaultAllocator, SetNullThenGetReinstallsTheSameBuiltIn)
{
    KVTLSetDefaultAllocator(nullptr);
    EXPECT_EQ(g_defaultAllocator, nullptr);
    EXPECT_EQ(KVTLGetDefaultAllocator(), builtIn);
}

TEST_F(DefaultAllocator, DeletingAUserAllocatorDestroysItAndFallsBackToTheBuiltIn)
{
    bool destroyed = false;
    // Made with new because KVTLDeleteDefaultAllocator destroys it; the counts must be read before
    // that call.
    auto* user = new CountingAllocator(&destroyed);
    KVTLSetDefaultAllocator(user);
    void* block = KVTLAlloc(10);
    KVTLFree(block);
    EXPECT_EQ(user->allocs, 1);
    EXPECT_EQ(user->frees, 1);
    KVTLDeleteDefaultAllocator();
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(g_defaultAllocator, nullptr);
    EXPECT_EQ(KVTLGetDefaultAllocator(), builtIn);
}

TEST_F(DefaultAllocator, DeletingTheBuiltInCreatesANewOneOnNextGet)
{
    KVTLDeleteDefaultAllocator();
    EXPECT_EQ(g_defaultAllocator, nullptr);
    // Not compared with builtIn: that object has been deleted, and a new one may get the same
    // address.
    allocator* fresh = KVTLGetDefaultAllocator();
    ASSERT_NE(fresh, nullptr);
    // The new one is now the remembered built-in.
    KVTLSetDefaultAllocator(nullptr);
    EXPECT_EQ(KVTLGetDefaultAllocator(), fresh);
    void* block = KVTLCalloc(32);
    EXPECT_NE(block, nullptr);
    KVTLFree(block);
}

TEST_F(DefaultAllocator, DeleteWithNoDefaultDoesNothing)
{
    KVTLSetDefaultAllocator(nullptr);
    KVTLDeleteDefaultAllocator();
    EXPECT_EQ(g_defaultAllocator, nullptr);
    EXPECT_EQ(KVTLGetDefaultAllocator(), builtIn);
}

TEST_F(DefaultAllocator, BlocksAreSixteenByteAlignedAndCallocIsZero)
{
    // The sizes sit on both sides of the 16-byte step, and even a request for 0 bytes must give a
    // block.
    for (std::uint64_t size : {0ull, 1ull, 15ull, 16ull, 17ull, 1000ull, 65536ull + 3}) {
        void* a = KVTLAlloc(size);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u) << size;
        std::memset(a, 0xab, size); // the whole requested size is usable
        auto* z = static_cast<unsigned char*>(KVTLCalloc(size));
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(z) % 16, 0u) << size;
        for (std::uint64_t i = 0; i < size; ++i)
            ASSERT_EQ(z[i], 0) << "byte " << i << " of " << size;
        // This block was filled with 0xab, so a later round whose calloc reuses it without
        // clearing would fail the zero check.
        KVTLFree(a);
        KVTLFree(z);
    }
}

TEST_F(DefaultAllocator, ImpossibleRequestGivesNullWithoutFilling)
{
    // The size stays 64 below the largest value, so adding up to 64 bytes does not wrap round to a
    // small request. Filling before checking for null would crash here.
    EXPECT_EQ(builtIn->calloc(~0ull - 64), nullptr);
    EXPECT_EQ(builtIn->alloc(~0ull - 64), nullptr);
}

TEST_F(DefaultAllocator, AllocatedClassesTakeTheirBlocksFromTheDefault)
{
    bool destroyed = false;
    CountingAllocator counting(&destroyed);
    KVTLSetDefaultAllocator(&counting);
    // Both the new and the delete run while the counting allocator is installed, so each object
    // adds one to either count.
    delete new ThrowingObject;
    delete new QuietObject;
    EXPECT_EQ(counting.allocs, 2);
    EXPECT_EQ(counting.frees, 2);

    // Refused blocks: the throwing form throws, the quiet one gives null and constructs nothing.
    NoBlocksAllocator refusing;
    KVTLSetDefaultAllocator(&refusing);
    EXPECT_THROW(delete new ThrowingObject, std::bad_alloc);
    // The counter is static and already includes the object made above, so the check compares with
    // its current value, not with zero.
    const int before = QuietObject::constructed;
    EXPECT_EQ(new QuietObject, nullptr);
    EXPECT_EQ(QuietObject::constructed, before);
}
