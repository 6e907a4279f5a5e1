/*
 * The tests follow builders through a process-wide pool: init fills it, acquire takes an idle
 * builder or makes a new one, and release empties and keeps it or frees it when the pool is full.
 * The pool is static, so each test pairs init with term to leave nothing for the next.
 */
#include "platform/kvutils/StringBuilderManager.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using KVutils::StringBuilder;
using KVutils::StringBuilderManager;

TEST(StringBuilderManagerTest, PoolsUpToItsSizeAndHandsOutEmptyBuilders)
{
    StringBuilderManager::init(2);
    EXPECT_EQ(StringBuilderManager::idleCount(), 2u);
    StringBuilder* a = StringBuilderManager::acquire();
    StringBuilder* b = StringBuilderManager::acquire();
    StringBuilder* c = StringBuilderManager::acquire(); // the pool is empty: a new one
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(StringBuilderManager::idleCount(), 0u);
    a->appendf(L"%s=%d", L"x", 5);
    StringBuilderManager::release(a);
    // The same builder comes back, emptied.
    EXPECT_EQ(StringBuilderManager::acquire(), a);
    // With nothing else idle, acquire had to return this builder, so a zero length shows that the
    // earlier "x=5" was dropped.
    EXPECT_EQ(a->length(), 0u);
    StringBuilderManager::release(a);
    StringBuilderManager::release(b);
    StringBuilderManager::release(c); // beyond the size: freed, not kept
    EXPECT_EQ(StringBuilderManager::idleCount(), 2u);
    // Releasing null is accepted and must not add an idle entry.
    StringBuilderManager::release(nullptr);

    StringBuilderManager::term();
    EXPECT_EQ(StringBuilderManager::idleCount(), 0u);
    // After term a builder is still handed out, and freed again on release.
    StringBuilder* late = StringBuilderManager::acquire();
    late->append(L"text");
    StringBuilderManager::release(late);
    EXPECT_EQ(StringBuilderManager::idleCount(), 0u);
}

TEST(StringBuilderManagerTest, ThreadsShareThePool)
{
    StringBuilderManager::init(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                StringBuilder* builder = StringBuilderManager::acquire();
                // A builder shared by two threads, or returned without being emptied, could show
                // up here as leftover text.
                ASSERT_EQ(builder->length(), 0u);
                builder->appendf(L"%d:%d", t, i);
                StringBuilderManager::release(builder);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Four threads hold at most one builder each, so eight are enough and all must be back after
    // the joins.
    EXPECT_EQ(StringBuilderManager::idleCount(), 8u);
    StringBuilderManager::term();
}

} // namespace
