/*
 * Tests the cutting of a received byte run into packets, and the exact bytes of the packets sent
 * the other way. The cutter gets a buffer and a running junk count, reports packets, junk and bad
 * lengths to a sink, and returns how much it consumed. The caller keeps the rest and puts it in
 * front of the next receive, so a packet may span several reads. The sink turns every event into a
 * word, which lets one string comparison check the kind, order and position of them all.
 */
#include "app/capture/PacketFramer.h"
#include "app/capture/ToolPackets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds a whole packet whose length field counts the six header bytes too, high byte first. The
// length must be at least 6, because the header is written without a check.
Bytes packet(std::uint8_t id, std::size_t length, std::uint8_t kind = kPacketKindFrame)
{
    Bytes bytes(length, 0x5A);
    bytes[0] = kPacketMarker;
    bytes[1] = kind;
    bytes[2] = id;
    bytes[3] = 0;
    bytes[4] = static_cast<std::uint8_t>(length >> 8);
    bytes[5] = static_cast<std::uint8_t>(length);
    return bytes;
}

// Just the six header bytes, with any length announced, so that lengths too small or too large for
// a real packet can be tried.
Bytes header(std::uint8_t id, unsigned length)
{
    return {kPacketMarker, kPacketKindFrame, id, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes every event as a short word: "P<id>:<len>", "J<count>@<offset>", "L<len>:<id>".
class RecordingSink : public PacketSink
{
public:
    std::string events;
    // Negative means run to the end. A positive value is the number of packets to take: with 2,
    // the first call counts down to 1 and goes on, the second reaches 0 and asks for a stop, after
    // its packet has been recorded.
    int stopAfter = -1;

    bool onPacket(const PacketHeader& header, const std::uint8_t* bytes) override
    {
        // the header copy carries the length in host order, the bytes are as received
        EXPECT_EQ(header.length, (bytes[4] << 8) | bytes[5]);
        add("P" + std::to_string(header.id) + ":" + std::to_string(header.length));
        return stopAfter < 0 || --stopAfter > 0;
    }
    void onJunk(std::uint32_t junkBytes, std::size_t offset) override
    {
        add("J" + std::to_string(junkBytes) + "@" + std::to_string(offset));
    }
    void onInvalidLength(unsigned length, std::uint8_t id) override
    {
        add("L" + std::to_string(length) + ":" + std::to_string(id));
    }

private:
    void add(const std::string& word) { events += (events.empty() ? "" : " ") + word; }
};

struct CutCase {
    const char* name;
    std::vector<Bytes> reads;  // successive receives
    const char* events;        // what the sink heard, in order
    std::size_t kept;          // bytes kept for the next receive at the end
    std::uint32_t pendingJunk; // junk counted but not yet reported
};

} // namespace

// Each case feeds its receives the way the read thread does: kept bytes, then the new ones.
TEST(PacketFramer, CutsRunsIntoPacketsAndSkipsDamage)
{
    // Valid lengths run from 6 to 4096. After a bad length the search resumes one byte past the
    // marker, so the other 5 header bytes count as junk and the report reads J5@6, the offset
    // being where the next packet starts. A marker with a bad kind counts both bytes as junk. At
    // the end of a run, an incomplete but plausible start is kept, while bytes that can't begin a
    // packet are consumed and counted.
    const std::vector<CutCase> cases = {
        {"three junk bytes then a packet", {Bytes{1, 2, 3} + packet(5, 12)}, "J3@3 P5:12", 0, 0},
        {"length 5 resumes at the next byte", {header(7, 5) + packet(5, 12)}, "L5:7 J5@6 P5:12", 0, 0},
        {"length 4097 resumes at the next byte", {header(9, 4097) + packet(5, 12)}, "L4097:9 J5@6 P5:12", 0, 0},
        {"lengths 6 and 4096 are valid", {packet(7, 6) + packet(10, 4096) + packet(5, 12)}, "P7:6 P10:4096 P5:12", 0, 0},
        {"bad kind is junk", {Bytes{kPacketMarker, 0x42} + packet(6, 38)}, "J2@2 P6:38", 0, 0},
        {"four header bytes are kept", {packet(5, 12) + Bytes{kPacketMarker, kPacketKindPersistent, 11, 0}}, "P5:12", 4, 0},
        {"a lone marker is kept", {packet(5, 12) + Bytes{kPacketMarker}}, "P5:12", 1, 0},
        {"marker and bad kind at the end are junk", {packet(5, 12) + Bytes{kPacketMarker, 0x00}}, "P5:12", 0, 2},
        {"header-only packet at the end is whole", {packet(5, 12) + packet(7, 6)}, "P5:12 P7:6", 0, 0},
        {"a lone header announcing more is kept", {packet(5, 12) + header(30, 92)}, "P5:12", 6, 0},
        {"five header bytes are kept", {slice(packet(7, 6), 0, 5)}, "", 5, 0},
        {"header-only packet goes with the next read", {packet(7, 6), packet(5, 12)}, "P7:6 P5:12", 0, 0},
        {"a packet split over two reads is handed on once", {slice(packet(30, 92), 0, 40), slice(packet(30, 92), 40, 92)},
         "P30:92", 0, 0},
        {"an announced length beyond the run is kept", {slice(packet(11, 1548), 0, 100)}, "", 100, 0},
        {"junk running off the end is reported at the next start", {Bytes{1, 2}, packet(5, 12)}, "J2@0 P5:12", 0, 0},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        Bytes buffer;
        // Lives outside the loop because junk at the end of one receive is reported with the next
        // packet start. Bytes 1, 2 and then a packet give J2@0: two bytes counted earlier, offset
        // 0 in the second run.
        std::uint32_t junk = 0;
        for (const Bytes& read : c.reads) {
            buffer.insert(buffer.end(), read.begin(), read.end());
            const PacketCutResult result = cutPackets(buffer.data(), buffer.size(), junk, sink);
            EXPECT_FALSE(result.stopped);
            // Just the consumed part is dropped. Kept bytes must stay at the front, so that a
            // packet split 40 + 52 is seen as 92 consecutive bytes on the second call.
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(result.consumed));
        }
        EXPECT_EQ(sink.events, c.events);
        EXPECT_EQ(buffer.size(), c.kept);
        EXPECT_EQ(junk, c.pendingJunk);
    }
}

// The packet on which the sink asks to stop still counts as consumed: 32 + 12 = 44. The two
// packets behind it are left untouched in the run.
TEST(PacketFramer, StopsAtOnceWhenTheSinkAsks)
{
    const Bytes run = packet(4, 32) + packet(5, 12) + packet(7, 6) + packet(5, 12);
    RecordingSink sink;
    sink.stopAfter = 2;
    std::uint32_t junk = 0;
    const PacketCutResult result = cutPackets(run.data(), run.size(), junk, sink);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.consumed, 44u);
    EXPECT_EQ(sink.events, "P4:32 P5:12");
}

// Both packets are 12 bytes long, with their 32-bit value in the last four, high byte first:
// 0x12345678 ends in 12 34 56 78. Clearing the tasks bit, 0x80, turns the last mask byte into
// 0x7F, and that bit is number 7, matching the index of its name.
TEST(ToolPackets, PingAndTransmissionControlBytes)
{
    EXPECT_EQ(makePingPacket(1), (ToolPacketBytes{0xFE, 0xB0, 3, 0, 0x00, 0x0C, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(makePingPacket(0x12345678), (ToolPacketBytes{0xFE, 0xB0, 3, 0, 0x00, 0x0C, 0, 0, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_EQ(makeTransmissionControlPacket(kTransmitEverything),
              (ToolPacketBytes{0xFE, 0xB0, 24, 0, 0x00, 0x0C, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    // only "Tasks" unticked
    EXPECT_EQ(kTransmitEverything & ~eTransmitTasks, 0xFFFFFF7Fu);
    EXPECT_EQ(makeTransmissionControlPacket(kTransmitEverything & ~eTransmitTasks),
              (ToolPacketBytes{0xFE, 0xB0, 24, 0, 0x00, 0x0C, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_STREQ(kTransmissionCategoryNames[7], "Tasks");
}

// The value 0xFFFFFFFF is left out of the sequence, so the counter wraps from 0xFFFFFFFE straight
// to 0.
TEST(ToolPackets, HeartbeatCounterSkipsAllOnes)
{
    const std::uint32_t cases[][2] = {{0, 1}, {41, 42}, {0xFFFFFFFD, 0xFFFFFFFE}, {0xFFFFFFFE, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(nextHeartbeatCounter(c[0]), c[1]) << c[0];
}
