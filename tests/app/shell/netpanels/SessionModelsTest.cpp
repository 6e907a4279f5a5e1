// The session panel's pages without windows: the game log across frames, the memory rows
// and their calculator, and the string table by token.

#include "app/capture/StringCache.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeSessionModels.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using testing::ElementsAre;
using testing::Pair;

// Reduces lines to their text so that a matcher can compare order and content at once; kind and
// source are checked separately.
std::vector<std::wstring> texts(const std::vector<session::LogLine>& lines)
{
    std::vector<std::wstring> out;
    for (const session::LogLine& line : lines)
        out.push_back(line.text);
    return out;
}

// The last argument of addLine selects the cached list. The line of frame 5 goes when frame 6
// begins, while the cached one stays until frame 0 begins again or the buffer is reset.
TEST(SessionGameLogTest, KeepsOnlyTheLastFramesLinesBesideTheCachedOnes)
{
    session::GameLog log;
    log.onFrameBegin(0);
    log.addLine(0, L"zero frame", nullptr, 0, true);
    log.onFrameBegin(5);
    log.addLine(1, L"frame 5", L"game.cpp", 12, false);
    log.onFrameBegin(6);
    log.addLine(2, L"frame 6", L"ai.cpp", 40, false);
    EXPECT_THAT(texts(log.perFrame), ElementsAre(L"frame 6"));
    EXPECT_THAT(texts(log.cached), ElementsAre(L"zero frame"));
    EXPECT_EQ(log.perFrame[0].kind, 2);
    EXPECT_TRUE(log.perFrame[0].hasSource);
    EXPECT_EQ(log.perFrame[0].line, 40);
    // A null file name is what marks a line as having no source.
    EXPECT_FALSE(log.cached[0].hasSource);
    log.onFrameBegin(0); // a new load
    EXPECT_TRUE(log.perFrame.empty());
    EXPECT_TRUE(log.cached.empty());
    log.addLine(0, L"x", nullptr, 0, true);
    log.onBufferReset();
    EXPECT_TRUE(log.cached.empty());
}

TEST(SessionMemoryTest, TheCalculatorSumsInSixtyFourBits)
{
    EXPECT_EQ(session::selectedTotalText(1000 + 3096), L"4096 b");
    // 4096 * 4 = 16384 bytes, and 16384 / 1024 = 16 kb.
    EXPECT_EQ(session::productText(1000 + 3096, 4), L"16384 b  =>  16 kb");
    // Three rows of 3 GB each pass what 32 bits hold.
    const std::uint64_t big = 3ull * 0xC0000000ull;
    // 3 * 3221225472 = 9663676416; cut to 32 bits it would read 1073741824.
    EXPECT_EQ(session::selectedTotalText(big), L"9663676416 b");
    EXPECT_EQ(session::productText(big, 2), L"19327352832 b  =>  18874368 kb");
}

TEST(SessionMemoryTest, RebuildsOnlyWhenValuesWereAddedBelowTheBranch)
{
    // The registry has to outlive the root, hence the inner block that ends the root before
    // destroyRegistry.
    qStore::createRegistry();
    {
        qStore::Root root(L"MemoryTest");
        StringCache cache;
        cache.insert(0, L"one");
        session::MemoryList list;
        // A null branch is accepted: nothing is built and the result says so.
        EXPECT_FALSE(list.update(nullptr, &cache));
        qStore::Value* branch = qStore::createBranch(&root, nullptr, L"MemoryUsage");
        ASSERT_NE(branch, nullptr);
        branch->createUnsigned(1000, L"Heap");
        branch->createUnsigned(3096, L"Physics");
        ASSERT_TRUE(list.update(branch, &cache));
        ASSERT_EQ(list.rows.size(), 3u);
        EXPECT_EQ(list.rows[0].name, L"Heap");
        EXPECT_EQ(list.rows[0].bytes, 1000u);
        // 1000 / 1024 = 0.9765625, shown with six decimals.
        EXPECT_EQ(list.rows[0].kilobytesText, L"0.976562");
        EXPECT_EQ(list.rows[1].bytesText, L"3096");
        // The string cache's row follows the branch's values, so two values make three rows and a
        // third value makes four.
        EXPECT_EQ(list.rows[2].name, L"String Cache [1 entries]");
        EXPECT_EQ(list.rows[2].bytes, session::stringCacheBytes(cache));
        EXPECT_FALSE(list.update(branch, &cache)); // nothing added since
        branch->createUnsigned(7, L"Audio");
        EXPECT_TRUE(list.update(branch, &cache));
        EXPECT_EQ(list.rows.size(), 4u);
        list.onBufferReset();
        EXPECT_TRUE(list.rows.empty());
        // A reset also forgets what was built: this update rebuilds although no value was added
        // since the last one.
        EXPECT_TRUE(list.update(branch, &cache));
    }
    qStore::destroyRegistry();
}

// The number of rows is the number of entries, not the highest token plus one. Tokens are shown
// with four digits, so token 2 becomes 0002.
TEST(SessionStringsTest, ListsTokensBelowTheCountWithGapsEmpty)
{
    StringCache cache;
    cache.insert(0, L"zero");
    cache.insert(1, L"one");
    cache.insert(2, L"two");
    EXPECT_THAT(session::stringRows(cache),
                ElementsAre(Pair(L"0000", L"zero"), Pair(L"0001", L"one"), Pair(L"0002", L"two")));
    // Four entries, one of them with a token past the count: that one is not listed, and
    // no text lands outside the table.
    cache.insert(9, L"nine");
    EXPECT_THAT(session::stringRows(cache),
                ElementsAre(Pair(L"0000", L"zero"), Pair(L"0001", L"one"), Pair(L"0002", L"two"), Pair(L"0003", L"")));
}

} // namespace
