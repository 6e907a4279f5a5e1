// The pure models behind the network log, the packet debugger and the session panel: the
// transmission and decoding flags, the log function's limits and threads, the packet
// describer and the session pages' rows.

#include "app/capture/StringCache.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/capture/qStore.h"
#include "app/capture/ToolPackets.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopeNetLogModel.h"
#include "app/shell/qScopePacketDescriber.h"
#include "app/shell/qScopeSessionModels.h"
#include "platform/kvutils/StringConversion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing::ElementsAre;
using testing::Pair;

// --- Transmission and decoding flags ------------------------------------------------------

TEST(NetLogFlagsTest, BoxesAndFlagsMapBothWays)
{
    // Each box stands for one of the low eight bits. Clearing boxes 0 and 7 takes 0x01 and 0x80
    // from 0xFF, leaving 0x7E, and the upper 24 bits stay set: 0xFFFFFF7E, or 4294967166 in
    // decimal.
    netlog::TransmissionBoxes ticked;
    ticked.fill(true);
    ticked[0] = false; // "Transform Streams"
    ticked[7] = false; // "Tasks"
    const std::uint32_t flags = netlog::txFlagsFromBoxes(ticked);
    EXPECT_EQ(flags, 0xFFFFFF7Eu);
    EXPECT_EQ(netlog::formatTxFlags(flags), L"4294967166");
    EXPECT_EQ(netlog::transmissionBoxes(flags), ticked);
    // Bits above the eight boxes are always asked for, whatever was stored.
    EXPECT_EQ(netlog::txFlagsFromBoxes(netlog::transmissionBoxes(0x0000007Eu)), 0xFFFFFF7Eu);
    // Byte 2 is the packet id 24, bytes 4 and 5 hold the total length 12, and the flags fill bytes
    // 8 to 11, high byte first.
    const ToolPacketBytes packet = makeTransmissionControlPacket(flags);
    EXPECT_THAT(packet, ElementsAre(0xFE, 0xB0, 24, 0, 0, 12, 0, 0, 0xFF, 0xFF, 0xFF, 0x7E));

    // Decoding boxes are ticked while their skip bit is clear; other bits are kept.
    const std::uint32_t skip = qScopeNetPlayback::SkipDebugDraw | qScopeNetPlayback::SkipTasks | 0x100;
    // The two skip bits untick boxes 1 and 3. The bit 0x100 belongs to no box, so it has to come
    // back from the first argument of skipFlagsFromBoxes, not from the boxes.
    const netlog::DecodingBoxes decoding = netlog::decodingBoxes(skip);
    EXPECT_THAT(decoding, ElementsAre(true, false, true, false));
    EXPECT_EQ(netlog::skipFlagsFromBoxes(0x100, decoding), skip);
    EXPECT_EQ(netlog::skipFlagsFromBoxes(skip, {true, true, true, true}), 0x100u);
    EXPECT_EQ(netlog::skipFlagsFromBoxes(0, {false, false, false, false}), 15u);
}

TEST(NetLogFlagsTest, StoredTextIsReadAsAnUnsignedNumber)
{
    // Leading blanks are skipped and reading stops at the first character that is no digit, so
    // "12abc" gives 12. A minus sign wraps round, and text without a number counts as nothing
    // stored: every flag on.
    struct Case
    {
        const wchar_t* text; // null: nothing stored
        std::uint32_t flags;
    };
    const Case cases[] = {
        {nullptr, 0xFFFFFFFFu}, {L"4294967166", 0xFFFFFF7Eu}, {L"  255", 255u}, {L"12abc", 12u},
        {L"-1", 0xFFFFFFFFu},   {L"", 0xFFFFFFFFu},           {L"none", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        // A wide string can't be built from a null pointer, so the null case gets an empty one,
        // and the parser is then handed null instead of its address.
        const std::wstring text = c.text != nullptr ? c.text : L"";
        EXPECT_EQ(netlog::parseTxFlags(c.text != nullptr ? &text : nullptr), c.flags) << (c.text ? "text" : "null");
    }
}

// --- The log function --------------------------------------------------------------------

struct CollectedLines
{
    // Guards the lines while several threads print. The tests read them without it, but only after
    // the printing threads have been joined.
    std::mutex lock;
    std::vector<std::pair<int, std::wstring>> lines;
    // Static, because the log takes a plain function pointer; the context pointer brings the
    // collector back in.
    static void collect(void* context, int level, const std::wstring& line)
    {
        auto* self = static_cast<CollectedLines*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->lines.emplace_back(level, line);
    }
};

class LogFunctionTest : public testing::Test
{
protected:
    void SetUp() override { qScopeNetLog::setOutput(&CollectedLines::collect, &sink); }
    // Takes the output away before the sink, a member of the fixture, is destroyed; otherwise the
    // log would keep a dangling pointer.
    void TearDown() override { qScopeNetLog::setOutput(nullptr, nullptr); }
    CollectedLines sink;
};

TEST_F(LogFunctionTest, CutsAt1023CharactersAndTakesWideAndNarrowText)
{
    const std::wstring long2000(2000, L'x');
    qScopeNetLog::print(0, L"%s", long2000.c_str());
    // In this log's formats %s takes wide text and %S narrow text. Swapping them would make the
    // formatter read the argument with the wrong character size.
    qScopeNetLog::print(1, L"[Test] %s and %S", L"wide", "narrow");
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[0].second, std::wstring(1023, L'x'));
    EXPECT_EQ(sink.lines[1], std::pair(1, std::wstring(L"[Test] wide and narrow")));
}

TEST_F(LogFunctionTest, LinesOfTwoThreadsArriveWholeAndInEachThreadsOrder)
{
    constexpr int perThread = 2000;
    auto printer = [](wchar_t name) {
        for (int i = 0; i < perThread; ++i)
            qScopeNetLog::print(0, L"%c %i %s", name, i, L"................................");
    };
    std::thread a(printer, L'a');
    std::thread b(printer, L'b');
    a.join();
    b.join();
    ASSERT_EQ(sink.lines.size(), std::size_t(2 * perThread));
    // Holds the next number expected from each thread. Lines of the two threads may interleave
    // freely, but within one thread no number may be missing, repeated or early.
    std::map<wchar_t, int> next{{L'a', 0}, {L'b', 0}};
    for (const auto& [level, line] : sink.lines) {
        wchar_t name = 0;
        int index = -1;
        wchar_t dots[64] = {};
        // A line mixed from two threads would fail to yield all three fields or the 32 dots. The
        // width 63 leaves room for the terminator in the 64-character buffer.
        ASSERT_EQ(std::swscanf(line.c_str(), L"%lc %i %63ls", &name, &index, dots), 3) << KVutils::wideToUtf8(line);
        EXPECT_EQ(std::wcslen(dots), 32u);
        EXPECT_EQ(index, next[name]++) << "thread " << char(name);
    }
}

// The queue that hands lines to the UI thread keeps the order across puts and takes.
TEST(NetLogLineQueueTest, HandsLinesOverOldestFirstAndAsksOnlyWhenEmpty)
{
    // put() answers true only when the queue was empty before, so a burst of lines needs a single
    // wake-up of the reader. take() empties the queue, and the next put() must answer true again
    // or the new line would wait unseen.
    netlog::LineQueue queue;
    EXPECT_TRUE(queue.put(0, L"one"));
    EXPECT_FALSE(queue.put(2, L"two"));
    auto taken = queue.take();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].text, L"one");
    EXPECT_EQ(taken[1].level, 2);
    EXPECT_TRUE(queue.take().empty());
    EXPECT_TRUE(queue.put(1, L"three"));
}

} // namespace
