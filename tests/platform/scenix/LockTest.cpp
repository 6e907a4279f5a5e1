#include "platform/scenix/Nodes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The viewport re-locks objects on the thread that already holds them: shared inside
// exclusive, exclusive inside exclusive, shared inside shared.
TEST(ScenixLock, RecursiveForItsOwner)
{
    auto node = nvsg::Group::create();
    ASSERT_TRUE(node->lockExclusive());
    node->lockShared();
    ASSERT_TRUE(node->lockExclusive());
    EXPECT_TRUE(node->unlockExclusive());
    EXPECT_TRUE(node->unlockShared());
    EXPECT_TRUE(node->unlockExclusive());
    EXPECT_FALSE(node->unlockExclusive());

    node->lockShared();
    node->lockShared();
    EXPECT_FALSE(node->lockExclusive()) << "an upgrade would wait for itself";
    EXPECT_TRUE(node->unlockShared());
    EXPECT_TRUE(node->unlockShared());
    EXPECT_FALSE(node->unlockShared());

    // A shared lock taken inside the exclusive one stays held after it.
    ASSERT_TRUE(node->lockExclusive());
    node->lockShared();
    EXPECT_TRUE(node->unlockExclusive());
    EXPECT_FALSE(node->isLockedExclusiveByCurrentThread());
    EXPECT_TRUE(node->unlockShared());
    EXPECT_TRUE(node->lockExclusive());
    EXPECT_TRUE(node->unlockExclusive());
}

TEST(ScenixLock, ExcludesOtherThreads)
{
    auto node = nvsg::Group::create();
    ASSERT_TRUE(node->lockExclusive());
    std::atomic<bool> readerIn{false};
    std::thread reader([&] {
        node->lockShared();
        readerIn = true;
        node->unlockShared();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(readerIn.load());
    EXPECT_FALSE([&] {
        bool foreignUnlock = true;
        std::thread t([&] { foreignUnlock = node->unlockExclusive(); });
        t.join();
        return foreignUnlock;
    }());
    node->unlockExclusive();
    reader.join();
    EXPECT_TRUE(readerIn.load());
}

// Releases wake a waiting writer only once the last reader has gone, and a writer that waited
// once still wakes the next time.
TEST(ScenixLock, WaitingWriterWakesWhenTheLastReaderLeaves)
{
    auto node = nvsg::Group::create();
    for (int round = 0; round < 2; ++round) {
        node->lockShared();
        std::atomic<bool> otherReaderIn{false}, releaseOther{false}, writerIn{false};
        std::thread otherReader([&] {
            node->lockShared();
            otherReaderIn = true;
            while (!releaseOther.load())
                std::this_thread::yield();
            node->unlockShared();
        });
        while (!otherReaderIn.load())
            std::this_thread::yield();
        std::thread writer([&] {
            ASSERT_TRUE(node->lockExclusive());
            writerIn = true;
            node->unlockExclusive();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(node->unlockShared());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(writerIn.load()) << "round " << round;
        releaseOther = true;
        otherReader.join();
        writer.join();
        EXPECT_TRUE(writerIn.load()) << "round " << round;
    }
}
