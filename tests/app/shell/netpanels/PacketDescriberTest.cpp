// The packet debugger's describer: every packet id, short, long and malformed packets, the
// two filter modes and the range a run lists.

#include "app/capture/PacketHeader.h"
#include "app/capture/StringCache.h"
#include "app/shell/qScopePacketDescriber.h"
#include "platform/kvutils/StringConversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using packetdebugger::FrameListing;
using packetdebugger::describePacket;
using packetdebugger::listFrame;

// A packet as it travels: header, then fields written big-endian at their offsets.
struct Wire
{
    // Fills the header: two fixed bytes, the id in byte 2 and the total size, header included, in
    // bytes 4 and 5, high byte first. A size of 3000 gives 0x0B and 0xB8. Every other byte stays
    // zero, so a test sets only the fields it cares about. The size must be at least 6, or these
    // writes leave the vector.
    Wire(std::uint8_t id, std::size_t size) : bytes(size, 0)
    {
        bytes[0] = 0xFE;
        bytes[1] = 0xB0;
        bytes[2] = id;
        bytes[4] = std::uint8_t(size >> 8);
        bytes[5] = std::uint8_t(size);
    }
    // Returns the packet itself so that fields can be chained in one expression. The offset counts
    // from the start of the packet, not from the end of the header.
    Wire& u8(std::size_t at, std::uint8_t v)
    {
        bytes[at] = v;
        return *this;
    }
    Wire& u16(std::size_t at, std::uint16_t v) { return u8(at, std::uint8_t(v >> 8)).u8(at + 1, std::uint8_t(v)); }
    // Two big-endian halves, high one first: 0xABCD at offset 72 becomes 00 00 AB CD in bytes 72
    // to 75.
    Wire& u32(std::size_t at, std::uint32_t v) { return u16(at, std::uint16_t(v >> 16)).u16(at + 2, std::uint16_t(v)); }
    Wire& f32(std::size_t at, float v)
    {
        // The float's bits are copied into an integer, which keeps the pattern and lets u32 fix
        // the byte order: 1.5 is 0x3FC00000 and travels as 3F C0 00 00.
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(at, bits);
    }
    Wire& text(std::size_t at, const char* t)
    {
        // The terminator is not copied; the zeros from the constructor end the text, provided the
        // field is longer than the text.
        std::memcpy(&bytes[at], t, std::strlen(t));
        return *this;
    }
    std::vector<std::uint8_t> bytes;
};

class PacketDescriberTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The cases below refer to these six tokens by number, so changing one changes the
        // expected texts of several packets.
        for (auto [token, text] : {std::pair(1, L"Pelvis"), std::pair(2, L"jump"), std::pair(3, L"speed"),
                                   std::pair(4, L"log line"), std::pair(5, L"walk"), std::pair(6, L"root")})
            cache.insert(std::uint16_t(token), text);
    }
    std::pair<std::string, std::string> describe(const Wire& wire, std::size_t length = 0) const
    {
        // A length of 0 stands for the whole packet. The results are turned into UTF-8 so that
        // they compare with plain literals and print readably on failure.
        std::wstring name, description;
        describePacket(wire.bytes.data(), length != 0 ? length : wire.bytes.size(), &cache, name, description);
        return {KVutils::wideToUtf8(name), KVutils::wideToUtf8(description)};
    }
    // Joins packets end to end with nothing between them, so a walker can find the next one only
    // through the length in each header.
    static std::vector<std::uint8_t> frameOf(std::initializer_list<Wire> packets)
    {
        std::vector<std::uint8_t> frame;
        for (const Wire& w : packets)
            frame.insert(frame.end(), w.bytes.begin(), w.bytes.end());
        return frame;
    }
    StringCache cache;
};

TEST_F(PacketDescriberTest, NamesAndDescribesEveryId)
{
    struct Case
    {
        Wire wire;
        const char* name;
        const char* description;
    };
    // Fields left at zero are part of what is checked. In AgentState, slots holding 0xFF are left
    // out, and offset 11 is slot 5 because the slots begin at 6. The transmission flags are
    // written from bit 0 upwards, so 0xFFFFFF7E shows gaps at places 0 and 7. Ids 39 and 254 are
    // named by their number, while 0, 28 and 255 are errors.
    const Case cases[] = {
        {Wire(3, 12).u32(8, 42), "Ping", "ID=42"},
        {Wire(4, 32).u8(6, 61).u32(12, 1).u32(16, 2).u32(20, 3).text(26, "GAME"), "Identity",
         "game=[GAME] ver=[61] tarn=[1.2.3]"},
        {Wire(5, 12).f32(8, 1.0f / 60.0f), "BeginStep", "timeStep=0.0167, "},
        {[&] {
             Wire w(6, 38);
             for (int slot = 0; slot < 32; ++slot)
                 w.u8(6 + slot, 0xFF);
             return w.u8(6, 2).u8(11, 0);
         }(),
         "AgentState", "State: [0 = 2] [5 = 0] "},
        {Wire(7, 6), "EndStep", ""},
        {Wire(8, 8).u16(6, 3), "SelectAsset", "assetID=3"},
        {Wire(9, 8).u16(6, 0xFFFF), "SelectAgent", "agentID=-1"},
        {Wire(10, 14).u16(6, 7).text(8, "hello"), "AddStringToCache", "token=7, string=\"hello\""},
        {Wire(11, 108).u8(6, 2).u8(7, 1).u8(8, 3).u16(10, 1), "TransformStream", "Pelvis : numTms=2, assetID=1, agentID=3"},
        {Wire(12, 16).u16(6, 2).u16(10, 5), "DirectInvoke", "msgName=\"jump\", agentID=5, params=0"},
        {Wire(13, 60).u32(8, 3), "Poly", "isQuad IsStaticGeom "},
        {Wire(14, 88).u8(8, 2).f32(60, 1.5f).f32(64, 2.0f).f32(68, -3.0f).u32(72, 0xABCD).u32(76, 0x12).u32(80, 7).u16(84, 1),
         "DynamicCollisionShape", "agent=1, levelIndex=00000012, shape=0000ABCD, class=7, tr:[1.5, 2, -3][Box]"},
        {Wire(15, 14).u8(6, 3), "TaskDescriptor", "numTasks=3 (of 128)"},
        {Wire(16, 8).u8(6, 9).u8(7, 1), "TaskBeginTask", "behaviourID=9, dynamic=Y"},
        {Wire(17, 28).u8(8, 2).u16(10, 3).u32(12, 0xFFFFFFFC).u8(24, 1), "TaskVar", "[pb] \"speed\"  [int=-4]"},
        {Wire(18, 60).u8(56, 1), "TaskMatrixVar", "[pb] "},
        {Wire(19, 8).u8(6, 9), "TaskEndTask", "behaviourID=9, time="},
        {Wire(20, 84).f32(56, 0.25f).u32(68, 1).u32(72, 2).u8(76, 3).u8(77, 4).u8(79, 1), "ContactPoint",
         "agentID=1, agentID2=2, partA=3, partB=4, depth=0.250000  (isConstraint)"},
        {Wire(21, 14).u16(10, 4), "LogString", "\"log line\""},
        {Wire(22, 20).u8(6, 2).u8(7, 3).u16(8, 5).u16(10, 6), "Feedback",
         "\"success\", agentID=3, bv=\"walk\", bvBy=\"root\", params=0"},
        {Wire(23, 48).u8(44, 2).u8(45, 1).u8(46, 12), "DebugLine", "agent=2, task=1, type='Invalid'"},
        {Wire(24, 12).u32(8, 0xFFFFFF7E), "TransmissionControl", "txFlags=[_OOOOOO_OOOOOOOOOOOOOOOOOOOOOOOO]"},
        {Wire(25, 32).u16(10, 3).u16(24, 5).u16(26, 12).u8(28, 3).u8(29, 1).u8(30, 2), "Scratchpad",
         "name=\"speed\", tag=\"walk\", line: 12, stamp: 3 {agent 1, task 2}"},
        {Wire(26, 12).u16(6, 2).u32(8, 4096), "MemoryUsageRecord", "\"jump\" = 4096 bytes"},
        {Wire(27, 16).u16(6, 1).f32(8, 1.5f).u8(12, 0xFF).u8(13, 1), "Profiler", "\"Pelvis\" [-1] start - 1.5"},
        {Wire(29, 32).text(6, "Hero").u16(14, 1).u16(16, 2).u32(20, 15).u32(24, 4).u32(28, 10), "AssetDescriptor",
         "ident=Hero, assetID=1, body=2, parts=15, 1dofs=4, 3dofs=10"},
        {Wire(30, 92), "CharacterUpdate", ""},
        {Wire(31, 24).u8(8, 1).u16(10, 3).u8(12, 1), "CharacterUpdateVar", "\"speed\"  [bool=true]"},
        {Wire(32, 128).u16(6, 2).u16(8, 1).u8(12, 3), "GPartDescriptor", "part=2, name=\"Pelvis\" [Capsule]"},
        {Wire(33, 92).u16(88, 0x21).u8(90, 4), "GPartUpdate", "part=04, CSF: enabled, prevCollided"},
        {Wire(33, 92).u16(88, 0x04).u8(90, 11), "GPartUpdate", "part=11, CSF: , collided"},
        {Wire(34, 144).u8(10, 5), "Effector1DofDescriptor", "jointIndex=5"},
        {Wire(35, 144).u8(6, 6), "Effector1DofUpdate", "jointIndex=6"},
        {Wire(36, 164).u8(10, 7), "Effector3DofDescriptor", "jointIndex=7"},
        {Wire(37, 188).u8(6, 8), "Effector3DofUpdate", "jointIndex=8"},
        {Wire(38, 40).u8(6, 7).u16(8, 2).u32(12, 99), "EffectorModifyLimits", "jointIndex=7, agent=2, updateID=99"},
        {Wire(39, 12), "39", ""},
        {Wire(254, 6), "254", ""},
        {Wire(0, 12), "invalid", "*error*"},
        {Wire(28, 12), "invalid", "*error*"},
        {Wire(255, 12), "invalid", "*error*"},
    };
    for (const Case& c : cases) {
        const auto [name, description] = describe(c.wire);
        // The id is printed beside a wrong name, since the expected name alone would not tell the
        // cases called "invalid" apart.
        EXPECT_EQ(name, c.name) << int(c.wire.bytes[2]);
        EXPECT_EQ(description, c.description) << c.name;
    }
}

TEST_F(PacketDescriberTest, VariablesShowTheirTypedValue)
{
    struct Case
    {
        std::uint8_t type;
        std::uint32_t value;
        const char* text;
    };
    // The same four bytes at offset 12 are read according to the type. For type 4 the token is in
    // the upper half, so 0x00040000 means token 4, "log line". For type 5 they are only the first
    // of three floats, and the other two stay zero. Type 9 has no meaning and must give a fixed
    // text.
    const Case cases[] = {
        {0, 0x3FC00000, "\"speed\"  [float=1.500000]"}, {1, 0x00000000, "\"speed\"  [bool=false]"},
        {3, 0x00000005, "\"speed\"  [bitfield32=5]"},   {4, 0x00040000, "\"speed\"  [string=\"log line\"]"},
        {5, 0x3F800000, "\"speed\"  [vec3=<1.000000, 0.000000, 0.000000>]"},
        {6, 0xDEADBEEF, "\"speed\"  [addr=DEADBEEF]"},  {9, 0x00000001, "\"speed\"  [invalid_value]"},
    };
    for (const Case& c : cases) {
        Wire w(31, 24);
        w.u8(8, c.type).u16(10, 3).u32(12, c.value);
        if (c.type == 6) // an address is 64 bits wide; the text shows its low half
            w.u32(12, 0x00000001).u32(16, c.value);
        EXPECT_EQ(describe(w).second, c.text) << int(c.type);
    }
}

TEST_F(PacketDescriberTest, ShortPacketsAreNeverReadPastTheirEnd)
{
    // Every id with fields, one byte short of what its description reads: the text says
    // so instead of reading the bytes that follow (which the sanitiser would catch too).
    for (int id = kFirstPacketType; id <= kLastPacketType; ++id) {
        // Ids that need no more than the header are skipped: one byte less would leave no complete
        // header to describe.
        const std::size_t minimum = packetdebugger::minimumPacketSize(std::uint8_t(id));
        if (minimum <= kPacketHeaderSize)
            continue;
        // The header states the same shortened length as the buffer has, so the packet is
        // consistent in itself and only too small for its id.
        Wire w(std::uint8_t(id), minimum - 1);
        std::vector<std::uint8_t> exact(w.bytes); // no slack after the packet
        std::wstring name, description;
        describePacket(exact.data(), exact.size(), &cache, name, description);
        EXPECT_EQ(KVutils::wideToUtf8(description),
                  "*error* packet too short (" + std::to_string(minimum - 1) + " of " + std::to_string(minimum) + " bytes)")
            << id;
    }
    // Counts past a record's capacity are refused, not followed.
    EXPECT_EQ(describe(Wire(11, 12).u8(6, 33)).second, "*error* count out of range");
    EXPECT_EQ(describe(Wire(10, 3000).u16(6, 1)).second, "*error* count out of range");
}

TEST_F(PacketDescriberTest, OversizedPacketsAreDescribedAndTheWalkGoesOnPastThem)
{
    // The Ping states 40 bytes where 12 would do. The walk must move on by the stated length, so
    // EndStep is found at byte 40; moving by the usual size would land in the padding.
    const auto frame = frameOf({Wire(3, 40).u32(8, 5), Wire(7, 6)});
    const FrameListing listing = listFrame(frame.data(), std::uint32_t(frame.size()), &cache, L"", 0);
    ASSERT_EQ(listing.items.size(), 2u);
    EXPECT_EQ(listing.items[0].payload, L"ID=5");
    EXPECT_EQ(listing.items[0].size, 40u);
    EXPECT_EQ(listing.items[1].name, L"EndStep");
    EXPECT_EQ(listing.summary, L"2 pk");
}

TEST_F(PacketDescriberTest, AMalformedLengthEndsTheFrameWithOneErrorItem)
{
    struct Case
    {
        std::vector<std::uint8_t> tail; // after one good 12-byte Ping
        const char* item;
        std::uint32_t size;
    };
    // The good Ping takes bytes 0 to 11, so the fault is reported at byte 12. The stated lengths
    // are 3, below a header's size, and 0x1000 = 4096, far more than the 9 bytes left. The error
    // item covers all the rest of the frame, so its size is 9, 9 and 3.
    const Case cases[] = {
        {Wire(7, 6).bytes, nullptr, 0},
        {{0xFE, 0xB0, 7, 0, 0, 3, 1, 2, 3}, "*error* malformed packet at byte 12", 9},      // length below 6
        {{0xFE, 0xB0, 7, 0, 0x10, 0, 1, 2, 3}, "*error* malformed packet at byte 12", 9},   // past the end
        {{0xFE, 0xB0, 7}, "*error* malformed packet at byte 12", 3},                         // no room for a header
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> frame = Wire(3, 12).bytes;
        frame.insert(frame.end(), c.tail.begin(), c.tail.end());
        const FrameListing listing = listFrame(frame.data(), std::uint32_t(frame.size()), &cache, L"", 0);
        // The case without an error text is the control: two good packets, and no error item at
        // the end.
        if (c.item == nullptr) {
            EXPECT_EQ(listing.items.size(), 2u);
            EXPECT_FALSE(listing.items.back().malformed);
            continue;
        }
        ASSERT_EQ(listing.items.size(), 2u) << c.item;
        EXPECT_TRUE(listing.items[1].malformed);
        EXPECT_EQ(KVutils::wideToUtf8(listing.items[1].name), c.item);
        EXPECT_EQ(listing.items[1].size, c.size);
        // The error item is listed but not counted as a packet.
        EXPECT_EQ(listing.summary, L"1 pk");
    }
}

TEST_F(PacketDescriberTest, TheFilterRemovesOrHighlightsMatchingPackets)
{
    // Three of the four packets match "Task", at 8 bytes each, which makes the 24 bytes in both
    // summaries. The 14-byte LogString matches nothing.
    const auto frame = frameOf({Wire(15, 8).u8(6, 0), Wire(16, 8), Wire(21, 14).u16(10, 4), Wire(19, 8)});
    const FrameListing removed = listFrame(frame.data(), std::uint32_t(frame.size()), &cache, L"Task", 0);
    ASSERT_EQ(removed.items.size(), 1u);
    EXPECT_EQ(removed.items[0].name, L"LogString");
    EXPECT_EQ(removed.summary, L"4 pk (3 ignored, 24 bytes)");
    EXPECT_FALSE(removed.highlighted);

    // Mode 1 keeps all four items and marks the matching ones, where mode 0 dropped them. The
    // listing's own flag tells that at least one item is marked.
    const FrameListing highlighted = listFrame(frame.data(), std::uint32_t(frame.size()), &cache, L"Task", 1);
    ASSERT_EQ(highlighted.items.size(), 4u);
    EXPECT_TRUE(highlighted.highlighted);
    EXPECT_TRUE(highlighted.items[0].highlighted);
    EXPECT_FALSE(highlighted.items[2].highlighted);
    EXPECT_EQ(highlighted.summary, L"4 pk (3 matched, 24 bytes)");
    EXPECT_EQ(highlighted.items[0].image, packetdebugger::ProtocolImage);

    // The match is case-sensitive, and an empty filter matches nothing.
    EXPECT_EQ(listFrame(frame.data(), std::uint32_t(frame.size()), &cache, L"task", 0).summary, L"4 pk");
    EXPECT_EQ(listFrame(frame.data(), std::uint32_t(frame.size()), &cache, L"", 1).summary, L"4 pk");
    EXPECT_EQ(packetdebugger::packetImage(29), packetdebugger::CharacterImage);
    EXPECT_EQ(packetdebugger::packetImage(200), packetdebugger::CharacterImage);
}

TEST(PacketDebuggerRangeTest, OrdersAndClampsTheTypedRange)
{
    struct Case
    {
        long start, end, last, wantStart, wantEnd;
    };
    // The end is exclusive, so 5 to 5 lists nothing. Bounds outside the capture are pulled to 0 or
    // to the last frame, and a reversed pair such as 20 and 10 is put in order rather than treated
    // as empty.
    const Case cases[] = {
        {0, 99, 99, 0, 99},   // the default: frame 0 to the last, which is not listed
        {5, 5, 99, 5, 5},     // nothing
        {-4, 10, 99, 0, 10},  // a negative start
        {3, 500, 99, 3, 99},  // beyond the capture
        {20, 10, 99, 10, 20}, // swapped
    };
    for (const Case& c : cases) {
        // Copies, because clampRange changes its arguments in place and the failure messages need
        // the range as typed.
        long start = c.start, end = c.end;
        packetdebugger::clampRange(start, end, c.last);
        EXPECT_EQ(start, c.wantStart) << c.start << ".." << c.end;
        EXPECT_EQ(end, c.wantEnd) << c.start << ".." << c.end;
    }
}

} // namespace
