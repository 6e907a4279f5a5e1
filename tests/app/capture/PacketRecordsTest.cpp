/*
 * Checks that packet records turn big-endian wire bytes into native values and keep within their
 * bounds. Test packets are laid out byte by byte, handed to a record with copyFrom, converted in
 * place by swapEndian, and only then read through accessors; that order matters, because before
 * the swap multi-byte fields still hold wire order. One table-driven test covers the named packet
 * ids, and its closing loop fails if a named id has no case. The other tests cover what the table
 * does not: type-dependent variable values, an unused polygon corner, counts above capacity, short
 * packets and texts without a terminator.
 */
#include "app/capture/PacketRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <set>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hand-written big-endian packets: every field placed at its offset by this test alone.
class Wire
{
public:
    // Zero-fills the packet, then writes the six header bytes, so a field a test never sets reads
    // as zero. The length must be at least 6, because the length field occupies bytes 4 and 5; it
    // is stored in 16 bits. The setters index the vector unchecked, so each offset plus field
    // width has to stay within this length.
    Wire(PacketType id, std::size_t length) : bytes(length, 0)
    {
        bytes[0] = 0xFE;
        bytes[1] = 0xB1;
        bytes[2] = static_cast<std::uint8_t>(id);
        // Goes through u16 so that the length is big-endian as well: 1548 is 0x060C and is stored
        // as 06 0C.
        u16(4, static_cast<std::uint16_t>(length));
    }
    // Like the other setters, returns the packet itself so that a whole layout can be chained in
    // one expression. Later writes overwrite earlier ones, header bytes included.
    Wire& u8(std::size_t at, std::uint8_t v)
    {
        bytes[at] = v;
        return *this;
    }
    Wire& u16(std::size_t at, std::uint16_t v)
    {
        // The high byte goes first whatever the host's byte order, since shifts work on the value
        // and not on memory: 0x1234 becomes 12 34.
        bytes[at] = static_cast<std::uint8_t>(v >> 8);
        bytes[at + 1] = static_cast<std::uint8_t>(v);
        return *this;
    }
    Wire& u32(std::size_t at, std::uint32_t v)
    {
        // The shift runs 24, 16, 8, 0, so the most significant byte lands at the lowest offset.
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
        return *this;
    }
    Wire& u64(std::size_t at, std::uint64_t v)
    {
        // The high word comes first, which makes the eight bytes one big-endian number and not two
        // swapped halves.
        u32(at, static_cast<std::uint32_t>(v >> 32));
        return u32(at + 4, static_cast<std::uint32_t>(v));
    }
    // Writes the float's bit pattern, not its numeric value: 1.0f goes out as 3F 80 00 00.
    Wire& f32(std::size_t at, float v) { return u32(at, std::bit_cast<std::uint32_t>(v)); }
    Wire& vec3(std::size_t at, float x, float y, float z) { return f32(at, x).f32(at + 4, y).f32(at + 8, z); }
    // A transform whose twelve floats are base, base + 1, ... base + 11.
    Wire& tm(std::size_t at, float base)
    {
        // Twelve four-byte floats take 48 bytes, so neighbouring transforms start 48 apart, as
        // with offsets 12 and 60 in the TransformStream case. Consecutive values make a misplaced
        // element show up as a wrong number.
        for (int i = 0; i < 12; ++i)
            f32(at + 4 * i, base + static_cast<float>(i));
        return *this;
    }
    // Copies the characters without a terminator. A shorter text ends at the zero fill behind it,
    // while a text that fills its field has no terminator at all, which the bounds tests rely on.
    Wire& text(std::size_t at, const char* s)
    {
        std::memcpy(&bytes[at], s, std::strlen(s));
        return *this;
    }
    Bytes bytes;
};

// Runs the copy and swap steps shared by most tests and returns the record ready for its
// accessors. The record type cannot be deduced and must be named by the caller. A refused
// conversion is recorded as a failure but does not stop the test, so the caller's field checks
// still run on that record.
template <typename Record>
Record convert(const Bytes& bytes)
{
    Record record;
    record.copyFrom(bytes.data(), bytes.size());
    EXPECT_TRUE(record.swapEndian());
    return record;
}

// Compares exactly, with no tolerance: the conversion only moves bytes and does no arithmetic, so
// each float must come back bit for bit.
void expectVec3(const PacketVector3& v, float x, float y, float z)
{
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

// The wire carries twelve floats but the matrix has sixteen elements, so the accessor has to add a
// fourth element to each group of three: 0, 0, 0 and finally 1. With base 10 the result is 10, 11,
// 12, 0, 13, 14, 15, 0, 16, 17, 18, 0, 19, 20, 21, 1.
void expectTm(const PacketMatrix& m, float base)
{
    const PacketMatrix expected = {base, base + 1, base + 2, 0, base + 3, base + 4, base + 5, 0,
                                   base + 6, base + 7, base + 8, 0, base + 9, base + 10, base + 11, 1};
    EXPECT_EQ(m, expected);
}

// One table row: a packet and the checks for it. The check is a std::function taking raw bytes, so
// rows for different record types fit in one vector; each lambda picks its own type when it calls
// convert.
struct RecordCase {
    PacketType id;
    Bytes bytes;
    std::function<void(const Bytes&)> check;
};

} // namespace

TEST(PacketRecords, ConvertsEveryPacketIdFieldByField)
{
    // Each row fills its fields with values that differ from their neighbours and mostly from
    // their own byte reversal, so a wrong offset, width or missing swap changes the result. Where
    // a field is signed, a value with the top bit set, such as 0xFF for -1, checks the sign as
    // well.
    const std::vector<RecordCase> cases = {
        {PacketType::Ping, Wire(PacketType::Ping, 12).u32(8, 0x01020304).bytes,
         [](const Bytes& b) { EXPECT_EQ(convert<PingPacket>(b).counter(), 0x01020304u); }},
        {PacketType::Identity,
         Wire(PacketType::Identity, 32).u8(6, 61).u32(8, 7).u32(12, 1).u32(16, 2).u32(20, 0xFFFFFFFD).u16(24, 99).text(26, "Hv_Y").bytes,
         [](const Bytes& b) {
             // 0xFFFFFFFD at offset 20 must read as -3, so the patch number is signed. The text
             // starts at offset 26 and ends at the zero fill after four characters.
             const auto r = convert<IdentityPacket>(b);
             EXPECT_EQ(r.length(), 32);
             EXPECT_EQ(r.protocolVersion(), 61);
             EXPECT_EQ(r.runtimeCode(), 7);
             EXPECT_EQ(r.versionMajor(), 1);
             EXPECT_EQ(r.versionMinor(), 2);
             EXPECT_EQ(r.versionPatch(), -3);
             EXPECT_EQ(r.compileDate(), 99);
             EXPECT_EQ(r.gameIdentifier(), "Hv_Y");
             EXPECT_EQ(r.gameIdChar(3), 'Y');
         }},
        {PacketType::BeginStep, Wire(PacketType::BeginStep, 12).f32(8, 1.0f / 60.0f).bytes,
         [](const Bytes& b) { EXPECT_FLOAT_EQ(convert<BeginStepPacket>(b).timeStep(), 1.0f / 60.0f); }},
        {PacketType::AgentState, Wire(PacketType::AgentState, 38).u8(6, 0xFF).u8(7, 1).u8(37, 31).bytes,
         [](const Bytes& b) {
             // The 32 slots are one byte each from offset 6, so slot 31 is byte 37, the last of
             // the 38. Slot 2 was not written and reads 0, which is distinct from the -1 in slot
             // 0.
             const auto r = convert<AgentStatePacket>(b);
             EXPECT_EQ(r.slotAsset(0), -1);
             EXPECT_EQ(r.slotAsset(1), 1);
             EXPECT_EQ(r.slotAsset(2), 0);
             EXPECT_EQ(r.slotAsset(31), 31);
         }},
        {PacketType::EndStep, Wire(PacketType::EndStep, 6).bytes,
         [](const Bytes& b) { EXPECT_EQ(convert<EndStepPacket>(b).id(), 7); }},
        {PacketType::SelectAsset, Wire(PacketType::SelectAsset, 8).u16(6, 0xFFFE).bytes,
         [](const Bytes& b) { EXPECT_EQ(convert<SelectAssetPacket>(b).assetIndex(), -2); }},
        {PacketType::SelectAgent, Wire(PacketType::SelectAgent, 8).u16(6, 0x0102).bytes,
         [](const Bytes& b) { EXPECT_EQ(convert<SelectAgentPacket>(b).agentSlot(), 0x0102); }},
        {PacketType::AddStringToCache, Wire(PacketType::AddStringToCache, 8 + 6).u16(6, 0x0A0B).text(8, "Pelvi").bytes,
         [](const Bytes& b) {
             // The packet has six bytes after the token: five letters and one zero. textBytes
             // counts all six, while text stops before the zero.
             const auto r = convert<AddStringToCachePacket>(b);
             EXPECT_EQ(r.token(), 0x0A0B);
             EXPECT_EQ(r.textBytes(), 6u);
             EXPECT_EQ(r.text(), "Pelvi");
         }},
        {PacketType::TransformStream,
         Wire(PacketType::TransformStream, 1548).u8(6, 2).u8(7, 3).u8(8, 0xFF).u16(10, 0x1234).tm(12, 10).tm(60, 30).bytes,
         [](const Bytes& b) {
             // The size is 12 + 32 * 48 = 1548: the full array is sent even though the count at
             // offset 6 says that two transforms are in use.
             const auto r = convert<TransformStreamPacket>(b);
             EXPECT_EQ(r.numTms(), 2);
             EXPECT_EQ(r.assetIndex(), 3);
             EXPECT_EQ(r.agentSlot(), -1);
             EXPECT_EQ(r.streamName(), 0x1234);
             expectTm(r.partTransform(0), 10);
             expectTm(r.partTransform(1), 30);
         }},
        {PacketType::DirectInvoke,
         Wire(PacketType::DirectInvoke, 1552).u16(6, 0x0506).u16(10, 5).u8(12, 2)
             .u8(16, ePacketVarInt).u16(18, 0x0708).u32(20, 0xFFFFFFF6)
             .u8(32, ePacketVarVec3).u16(34, 0x090A).vec3(36, 1, 2, 3).bytes,
         [](const Bytes& b) {
             // Entries are 16 bytes from offset 16, giving 16 + 96 * 16 = 1552. Inside an entry
             // the type is at 0, the name at 2 and the value at 4, so entry 1 has its type at 32,
             // name at 34 and vector at 36.
             const auto r = convert<DirectInvokePacket>(b);
             EXPECT_EQ(r.msgName(), 0x0506);
             EXPECT_EQ(r.agentSlot(), 5);
             EXPECT_EQ(r.params(), 2);
             EXPECT_EQ(r.param(0).name(), 0x0708);
             EXPECT_EQ(r.param(0).asInt(), -10);
             EXPECT_EQ(r.param(1).name(), 0x090A);
             expectVec3(r.param(1).asVector3(), 1, 2, 3);
         }},
        {PacketType::Poly,
         Wire(PacketType::Poly, 60).u32(8, 3).vec3(12, 1, 2, 3).vec3(24, 4, 5, 6).vec3(36, 7, 8, 9).vec3(48, 10, 11, 12).bytes,
         [](const Bytes& b) {
             // The flags value 3 sets both the quad and the static bit. The quad bit is what makes
             // the fourth corner, at offset 48, take part in the conversion.
             const auto r = convert<PolyPacket>(b);
             EXPECT_TRUE(r.isQuad());
             EXPECT_TRUE(r.isStaticGeom());
             expectVec3(r.corner(0), 1, 2, 3);
             expectVec3(r.corner(1), 4, 5, 6);
             expectVec3(r.corner(2), 7, 8, 9);
             expectVec3(r.corner(3), 10, 11, 12);
         }},
        {PacketType::DynamicCollisionShape,
         Wire(PacketType::DynamicCollisionShape, 88).u8(8, eShapeBox).f32(12, 1).f32(16, 2).f32(20, 3).tm(24, 100)
             .u32(72, 0xDEADBEEF).u32(76, 4).u32(80, 0xFFFFFFFF).u16(84, 0xFFFF).bytes,
         [](const Bytes& b) {
             // The shape is an embedded block starting at offset 8: a type byte, then three floats
             // from offset 12. The last two fields differ in width, 32 bits for the class and 16
             // for the agent, yet both must read all ones as -1.
             const auto r = convert<DynamicCollisionShapePacket>(b);
             EXPECT_EQ(r.shape().type(), eShapeBox);
             EXPECT_EQ(r.shape().dimension0(), 1);
             EXPECT_EQ(r.shape().dimension1(), 2);
             EXPECT_EQ(r.shape().dimension2(), 3);
             expectTm(r.objectTransform(), 100);
             EXPECT_EQ(r.shapeKey(), 0xDEADBEEFu);
             EXPECT_EQ(r.levelIndex(), 4u);
             EXPECT_EQ(r.shapeClass(), -1);
             EXPECT_EQ(r.agent(), -1);
         }},
        {PacketType::TaskDescriptor, Wire(PacketType::TaskDescriptor, 648).u8(6, 128).u16(8, 0x0102).u16(8 + 2 * 127, 0x0304).bytes,
         [](const Bytes& b) {
             // Names are two bytes each from offset 8, so the last one, index 127, sits at 8 + 254
             // = 262. Checking the first and the last shows that the swap loop covers the whole
             // used range at full capacity.
             const auto r = convert<TaskDescriptorPacket>(b);
             EXPECT_EQ(r.numTasks(), 128);
             EXPECT_EQ(r.taskName(0), 0x0102);
             EXPECT_EQ(r.taskName(127), 0x0304);
         }},
        {PacketType::TaskBeginTask, Wire(PacketType::TaskBeginTask, 8).u8(6, 9).u8(7, 1).bytes,
         [](const Bytes& b) {
             const auto r = convert<TaskBeginTaskPacket>(b);
             EXPECT_EQ(r.behaviourID(), 9);
             EXPECT_TRUE(r.isDynamic());
         }},
        {PacketType::TaskVar, Wire(PacketType::TaskVar, 28).u8(8, ePacketVarFloat).u16(10, 0x0203).f32(12, 2.5f).u8(24, 1).bytes,
         [](const Bytes& b) {
             // The embedded variable takes 16 bytes from offset 8, which puts the static flag at
             // 24.
             const auto r = convert<TaskVarPacket>(b);
             EXPECT_EQ(r.var().type(), ePacketVarFloat);
             EXPECT_EQ(r.var().name(), 0x0203);
             EXPECT_EQ(r.var().asFloat(), 2.5f);
             EXPECT_TRUE(r.isStatic());
         }},
        {PacketType::TaskMatrixVar, Wire(PacketType::TaskMatrixVar, 60).u16(6, 0x0405).tm(8, -6).bytes,
         [](const Bytes& b) {
             const auto r = convert<TaskMatrixVarPacket>(b);
             EXPECT_EQ(r.name(), 0x0405);
             expectTm(r.matrix(), -6);
             EXPECT_FALSE(r.isStatic());
         }},
        {PacketType::TaskEndTask, Wire(PacketType::TaskEndTask, 8).u8(6, 4).bytes,
         [](const Bytes& b) { EXPECT_EQ(convert<TaskEndTaskPacket>(b).behaviourID(), 4); }},
        {PacketType::ContactPoint,
         Wire(PacketType::ContactPoint, 84).vec3(8, 1, 2, 3).vec3(20, 4, 5, 6).vec3(32, 0, 1, 0).vec3(44, 7, 8, 9)
             .f32(56, 0.25f).f32(60, 0.5f).f32(64, 0.75f).u32(68, 3).u32(72, 12).u8(76, 0xFE).u8(77, 5)
             .u8(78, 1).u8(79, 2).u8(80, 3).u8(81, 1).bytes,
         [](const Bytes& b) {
             // The three flags at 78 to 80 hold 1, 2 and 3, so reading a neighbour's byte is
             // noticed. isConstraint is compared with 2 and therefore has to return the stored
             // byte, not a bool reduced to 1.
             const auto r = convert<ContactPointPacket>(b);
             expectVec3(r.position(), 1, 2, 3);
             expectVec3(r.positionB(), 4, 5, 6);
             expectVec3(r.normal(), 0, 1, 0);
             expectVec3(r.force(), 7, 8, 9);
             EXPECT_EQ(r.depth(), 0.25f);
             EXPECT_EQ(r.friction(), 0.5f);
             EXPECT_EQ(r.elasticity(), 0.75f);
             EXPECT_EQ(r.agentID(), 3);
             EXPECT_EQ(r.agentID2(), 12);
             EXPECT_EQ(r.partA(), -2);
             EXPECT_EQ(r.partB(), 5);
             EXPECT_EQ(r.flag0(), 1);
             EXPECT_EQ(r.isConstraint(), 2);
             EXPECT_EQ(r.flag2(), 3);
             EXPECT_TRUE(r.isEnvironment());
         }},
        {PacketType::LogString, Wire(PacketType::LogString, 14).u8(6, 2).u8(7, 1).u16(8, 321).u16(10, 0x1111).u16(12, 0x2222).bytes,
         [](const Bytes& b) {
             // The text and the source file travel as 16-bit tokens here, so the accessors return
             // numbers and not strings.
             const auto r = convert<LogStringPacket>(b);
             EXPECT_EQ(r.level(), 2);
             EXPECT_TRUE(r.hasSource());
             EXPECT_EQ(r.sourceLine(), 321);
             EXPECT_EQ(r.text(), 0x1111);
             EXPECT_EQ(r.sourceFile(), 0x2222);
         }},
        {PacketType::Feedback,
         Wire(PacketType::Feedback, 276).u8(6, 5).u8(7, 31).u16(8, 0x0101).u16(10, 0x0202).u8(16, 32)
             .u32(20, 0x00000007).u8(24, 0).u32(20 + 8 * 31, 0x3F800000).u8(24 + 8 * 31, 1).bytes,
         [](const Bytes& b) {
             // Parameters are 8-byte entries from offset 20: a 32-bit value followed by a kind
             // byte. Entry 31 has its value at 20 + 248 = 268 and its kind at 272, inside the 276
             // bytes.
             const auto r = convert<FeedbackPacket>(b);
             EXPECT_EQ(r.feedbackKind(), 5);
             EXPECT_STREQ(feedbackKindName(r.feedbackKind()), "request");
             EXPECT_EQ(r.agentSlot(), 31);
             EXPECT_EQ(r.bv(), 0x0101);
             EXPECT_EQ(r.bvBy(), 0x0202);
             EXPECT_EQ(r.params(), 32);
             EXPECT_EQ(r.paramValue(0), 7u);
             EXPECT_EQ(r.paramKind(0), 0);
             // paramValue returns the raw 32 bits whatever the kind: 0x3F800000, the pattern of
             // 1.0f, comes back as that integer.
             EXPECT_EQ(r.paramValue(31), 0x3F800000u);
             EXPECT_EQ(r.paramKind(31), 1);
         }},
        {PacketType::DebugLine,
         Wire(PacketType::DebugLine, 48).vec3(8, 1, 2, 3).vec3(20, 4, 5, 6).vec3(32, 1, 0.5f, 0).u8(44, 0xFF).u8(45, 3).u8(46, 9).bytes,
         [](const Bytes& b) {
             const auto r = convert<DebugLinePacket>(b);
             expectVec3(r.start(), 1, 2, 3);
             expectVec3(r.end(), 4, 5, 6);
             expectVec3(r.colour(), 1, 0.5f, 0);
             EXPECT_EQ(r.agentSlot(), -1);
             EXPECT_EQ(r.task(), 3);
             EXPECT_STREQ(DebugLinePacket::kindName(r.lineKind()), "Normal");
             // Kind 9 still has a name and 10 does not, so this pins the upper end of the name
             // lookup.
             EXPECT_STREQ(DebugLinePacket::kindName(10), "Invalid");
         }},
        {PacketType::TransmissionControl, Wire(PacketType::TransmissionControl, 12).u32(8, 0xFFFFFF7F).bytes,
         [](const Bytes& b) { EXPECT_EQ(convert<TransmissionControlPacket>(b).flags(), 0xFFFFFF7Fu); }},
        {PacketType::Scratchpad,
         Wire(PacketType::Scratchpad, 32).u8(8, ePacketVarBitfield32).u16(10, 0x0A0A).u32(12, 5).u16(24, 0x0B0B)
             .u16(26, 77).u8(28, 3).u8(29, 0xFF).u8(30, 2).bytes,
         [](const Bytes& b) {
             const auto r = convert<ScratchpadPacket>(b);
             EXPECT_EQ(r.var().name(), 0x0A0A);
             EXPECT_EQ(r.var().asBitfield(), 5u);
             EXPECT_EQ(r.tag(), 0x0B0B);
             EXPECT_EQ(r.line(), 77);
             EXPECT_EQ(r.stamp(), 3);
             EXPECT_EQ(r.agentSlot(), -1);
             EXPECT_EQ(r.task(), 2);
         }},
        {PacketType::MemoryUsageRecord, Wire(PacketType::MemoryUsageRecord, 12).u16(6, 0x0C0C).u32(8, 123456789).bytes,
         [](const Bytes& b) {
             const auto r = convert<MemoryUsageRecordPacket>(b);
             EXPECT_EQ(r.name(), 0x0C0C);
             EXPECT_EQ(r.byteCount(), 123456789u);
         }},
        {PacketType::Profiler, Wire(PacketType::Profiler, 16).u16(6, 0x0D0D).f32(8, 1.5f).u8(12, 4).u8(13, 1).bytes,
         [](const Bytes& b) {
             const auto r = convert<ProfilerPacket>(b);
             EXPECT_EQ(r.name(), 0x0D0D);
             EXPECT_EQ(r.time(), 1.5f);
             EXPECT_EQ(r.agentSlot(), 4);
             EXPECT_TRUE(r.isStart());
         }},
        {PacketType::AssetDescriptor,
         Wire(PacketType::AssetDescriptor, 32).text(6, "Biped01").u16(14, 1).u16(16, 17).u32(20, 14).u32(24, 4).u32(28, 9).bytes,
         [](const Bytes& b) {
             // The identifier field spans offsets 6 to 13; seven letters leave one zero byte
             // before the asset index at 14.
             const auto r = convert<AssetDescriptorPacket>(b);
             EXPECT_EQ(r.identifier(), "Biped01");
             EXPECT_EQ(r.assetIndex(), 1);
             EXPECT_EQ(r.bodyId(), 17);
             EXPECT_EQ(r.numParts(), 14u);
             EXPECT_EQ(r.num1DofJoints(), 4u);
             EXPECT_EQ(r.num3DofJoints(), 9u);
         }},
        {PacketType::CharacterUpdate,
         Wire(PacketType::CharacterUpdate, 92).vec3(8, 0, 1, 0).vec3(20, 1, 2, 3).vec3(32, 4, 5, 6).tm(44, 50).bytes,
         [](const Bytes& b) {
             const auto r = convert<CharacterUpdatePacket>(b);
             expectVec3(r.up(), 0, 1, 0);
             expectVec3(r.comVelocity(), 1, 2, 3);
             expectVec3(r.comAngularVelocity(), 4, 5, 6);
             expectTm(r.comTransform(), 50);
         }},
        {PacketType::CharacterUpdateVar, Wire(PacketType::CharacterUpdateVar, 24).u8(8, ePacketVarString).u16(10, 0x0E0E).u16(12, 0x0F0F).bytes,
         [](const Bytes& b) {
             const auto r = convert<CharacterUpdateVarPacket>(b);
             EXPECT_EQ(r.var().type(), ePacketVarString);
             EXPECT_EQ(r.var().name(), 0x0E0E);
             EXPECT_EQ(r.var().asStringToken(), 0x0F0F);
         }},
        {PacketType::GPartDescriptor,
         Wire(PacketType::GPartDescriptor, 128).u16(6, 13).u16(8, 0x1010).u8(12, eShapeCapsuleVertical).f32(16, 0.5f)
             .f32(20, 0.1f).f32(24, 0).f32(28, 4.5f).tm(32, 200).tm(80, 300).bytes,
         [](const Bytes& b) {
             // The shape block runs from offset 12 to 27, with the mass right behind it at 28. The
             // two 48-byte transforms then fill the record exactly: 32 + 48 + 48 = 128.
             const auto r = convert<GPartDescriptorPacket>(b);
             EXPECT_EQ(r.partIndex(), 13);
             EXPECT_EQ(r.name(), 0x1010);
             EXPECT_EQ(r.shape().type(), eShapeCapsuleVertical);
             EXPECT_EQ(r.shape().dimension0(), 0.5f);
             EXPECT_EQ(r.shape().dimension1(), 0.1f);
             EXPECT_EQ(r.mass(), 4.5f);
             expectTm(r.initialTM(), 200);
             expectTm(r.toBoneTM(), 300);
         }},
        {PacketType::GPartUpdate,
         Wire(PacketType::GPartUpdate, 92).tm(8, 400).vec3(56, 1, 2, 3).vec3(68, 4, 5, 6).u16(88, 0x0021).u8(90, 12).bytes,
         [](const Bytes& b) {
             const auto r = convert<GPartUpdatePacket>(b);
             expectTm(r.worldTM(), 400);
             expectVec3(r.linearVelocity(), 1, 2, 3);
             expectVec3(r.angularVelocity(), 4, 5, 6);
             EXPECT_EQ(r.collisionFlags(), 0x0021);
             EXPECT_EQ(r.partIndex(), 12);
         }},
        {PacketType::Effector1DofDescriptor,
         Wire(PacketType::Effector1DofDescriptor, 144).u16(8, 0x1111).u8(10, 5).u8(11, 2).u8(12, 3).u8(13, 4)
             .f32(16, -0.5f).f32(20, 1.5f).vec3(24, 1, 2, 3).vec3(36, 4, 5, 6).tm(48, 500).tm(96, 600).bytes,
         [](const Bytes& b) {
             const auto r = convert<Effector1DofDescriptorPacket>(b);
             EXPECT_EQ(r.name(), 0x1111);
             EXPECT_EQ(r.jointIndex(), 5);
             EXPECT_EQ(r.typeIndex(), 2);
             EXPECT_EQ(r.parentPart(), 3);
             EXPECT_EQ(r.childPart(), 4);
             EXPECT_EQ(r.limitMin(), -0.5f);
             EXPECT_EQ(r.limitMax(), 1.5f);
             expectVec3(r.positionParent(), 1, 2, 3);
             expectVec3(r.positionChild(), 4, 5, 6);
             expectTm(r.orientParent(), 500);
             expectTm(r.orientChild(), 600);
         }},
        {PacketType::Effector1DofUpdate,
         Wire(PacketType::Effector1DofUpdate, 144).u8(6, 7).f32(8, 1).f32(12, 2).f32(16, 3).f32(20, 4).f32(24, 5).f32(28, 6)
             .f32(32, 7).f32(36, 8).f32(40, 9).f32(44, 10).f32(48, 11).u16(52, 0xFFFF).u16(54, 0x0102).u16(56, 0x0304)
             .u16(58, 0x0506).u32(60, 21).u32(64, 22).u32(68, 23).u32(72, 24).f32(76, 0.5f).bytes,
         [](const Bytes& b) {
             const auto r = convert<Effector1DofUpdatePacket>(b);
             EXPECT_EQ(r.jointIndex(), 7);
             // The eleven floats were written as 1 to 11 from offset 8, and this list names the
             // accessors in wire order, so element i must equal i + 1. A new entry has to keep
             // that order.
             const float values[] = {r.desired(), r.actual(), r.actualVelocity(), r.zeroPose(), r.stiffness(), r.strength(),
                                     r.damping(), r.stiffnessScale(), r.strengthScale(), r.dampingScale(), r.injury()};
             for (int i = 0; i < 11; ++i)
                 EXPECT_EQ(values[i], static_cast<float>(i + 1));
             // 0xFFFF is the mark for no name; it reads the same in either byte order, so the swap
             // itself is checked by setterName(3).
             EXPECT_EQ(r.setterName(0), kNoStringToken);
             EXPECT_EQ(r.setterName(3), 0x0506);
             EXPECT_EQ(r.setterIndex(0), 21u);
             EXPECT_EQ(r.setterIndex(3), 24u);
             EXPECT_EQ(r.opposeGravity(), 0.5f);
         }},
        {PacketType::Effector3DofDescriptor,
         Wire(PacketType::Effector3DofDescriptor, 164).u16(8, 0x2222).u8(10, 1).u8(11, 0).u8(12, 0).u8(13, 1).u8(14, 1).u8(16, 9)
             .vec3(20, -1, -2, -3).vec3(32, 1, 2, 3).vec3(44, 4, 5, 6).vec3(56, 7, 8, 9).tm(68, 700).tm(116, 800).bytes,
         [](const Bytes& b) {
             const auto r = convert<Effector3DofDescriptorPacket>(b);
             EXPECT_EQ(r.name(), 0x2222);
             EXPECT_EQ(r.jointIndex(), 1);
             EXPECT_EQ(r.typeIndex(), 0);
             EXPECT_EQ(r.parentPart(), 0);
             EXPECT_EQ(r.childPart(), 1);
             // Bytes 14, 15 and 16 hold 1, 0 and 9. Zero must give +1 and nonzero -1; the 9 shows
             // that values other than 1 also count as negative.
             EXPECT_EQ(r.axisSign(0), -1.0f);
             EXPECT_EQ(r.axisSign(1), 1.0f);
             EXPECT_EQ(r.axisSign(2), -1.0f);
             expectVec3(r.limitMin(), -1, -2, -3);
             expectVec3(r.limitMax(), 1, 2, 3);
             expectVec3(r.positionParent(), 4, 5, 6);
             expectVec3(r.positionChild(), 7, 8, 9);
             expectTm(r.orientParent(), 700);
             expectTm(r.orientChild(), 800);
         }},
        {PacketType::Effector3DofUpdate,
         Wire(PacketType::Effector3DofUpdate, 188).u8(6, 2).vec3(8, 1, 2, 3).vec3(20, 4, 5, 6).vec3(32, 7, 8, 9).vec3(44, 10, 11, 12)
             .f32(56, 13).f32(60, 14).f32(64, 15).f32(68, 16).f32(72, 17).f32(76, 18).f32(80, 19)
             .u16(84, 0x0001).u16(94, 0x0006).u32(96, 31).u32(116, 36).f32(120, 0.25f).bytes,
         [](const Bytes& b) {
             const auto r = convert<Effector3DofUpdatePacket>(b);
             EXPECT_EQ(r.jointIndex(), 2);
             expectVec3(r.desired(), 1, 2, 3);
             expectVec3(r.actual(), 4, 5, 6);
             expectVec3(r.actualVelocity(), 7, 8, 9);
             expectVec3(r.zeroPose(), 10, 11, 12);
             // Same scheme as the one-axis update, but the scalars follow four vectors and were
             // written as 13 to 19, hence the 13 + i below.
             const float values[] = {r.stiffness(), r.strength(), r.damping(), r.stiffnessScale(), r.strengthScale(),
                                     r.dampingScale(), r.injury()};
             for (int i = 0; i < 7; ++i)
                 EXPECT_EQ(values[i], static_cast<float>(13 + i));
             // The six names are two bytes apart from 84 and the six indices four bytes apart from
             // 96, so the last ones are at 94 and 116. Only both ends of each array are set and
             // checked.
             EXPECT_EQ(r.setterName(0), 1);
             EXPECT_EQ(r.setterName(5), 6);
             EXPECT_EQ(r.setterIndex(0), 31u);
             EXPECT_EQ(r.setterIndex(5), 36u);
             EXPECT_EQ(r.opposeGravity(), 0.25f);
         }},
        {PacketType::EffectorModifyLimits,
         Wire(PacketType::EffectorModifyLimits, 40).u8(6, 3).u16(8, 0xFFFF).u32(12, 0x01020304).vec3(16, -1, -2, -3).vec3(28, 1, 2, 3).bytes,
         [](const Bytes& b) {
             const auto r = convert<EffectorModifyLimitsPacket>(b);
             EXPECT_EQ(r.jointIndex(), 3);
             EXPECT_EQ(r.agentSlot(), -1);
             EXPECT_EQ(r.updateID(), 0x01020304u);
             expectVec3(r.limitMin(), -1, -2, -3);
             expectVec3(r.limitMax(), 1, 2, 3);
         }},
    };
    std::set<int> covered;
    for (const RecordCase& c : cases) {
        const int id = static_cast<int>(c.id);
        SCOPED_TRACE(packetTypeName(c.bytes[2]));
        covered.insert(id);
        // String entries vary in length with their text, so they have no single size to compare
        // with. For the other ids the hand-written length must match the size table.
        if (c.id != PacketType::AddStringToCache) {
            EXPECT_EQ(c.bytes.size(), packetRecordSize(static_cast<std::uint8_t>(id)));
        }
        c.check(c.bytes);
    }
    // Ids without a name are gaps in the numbering and are skipped. Giving an id in this range a
    // name without adding a row above makes the test fail here.
    for (int id = kFirstPacketType; id <= kLastPacketType; ++id) {
        if (packetTypeName(static_cast<std::uint8_t>(id))) {
            EXPECT_TRUE(covered.count(id)) << "no case for id " << id;
        }
    }
}

TEST(PacketRecords, PacketVarConvertsOnlyTheBytesOfItsType)
{
    // (type, how many value bytes from offset 4 are reversed; 0: none)
    const std::pair<std::uint8_t, std::size_t> cases[] = {
        {ePacketVarFloat, 4}, {ePacketVarBool, 0}, {ePacketVarInt, 4}, {ePacketVarBitfield32, 4},
        {ePacketVarString, 2}, {ePacketVarAddr, 8}, {7, 0}, {0xFF, 0}};
    // The address is reversed as one 8-byte number, the string only in its 2-byte token. The bool
    // and the unknown types 7 and 0xFF keep their value bytes as they are.
    for (const auto& [type, width] : cases) {
        SCOPED_TRACE(PacketVar::typeName(type));
        PacketVar var;
        for (std::size_t i = 0; i < PacketVar::kSize; ++i)
            var.bytes[i] = static_cast<std::uint8_t>(0x10 + i);
        // Must come after the fill, which would otherwise overwrite the type with 0x10. The
        // distinct fill bytes make every move visible.
        var.bytes[0] = type;
        const PacketVar before = var;
        var.swapEndian();
        EXPECT_EQ(var.bytes[2], before.bytes[3]); // the name always
        EXPECT_EQ(var.bytes[3], before.bytes[2]);
        for (std::size_t i = 0; i < 12; ++i) {
            // Mirrors the index inside the converted width and leaves it alone beyond. For width
            // 4, i = 0 maps to 3 and i = 3 to 0, while i = 4 stays 4, so value bytes 14 15 16 17
            // become 17 16 15 14 and the rest stay put.
            const std::size_t from = i < width ? width - 1 - i : i;
            EXPECT_EQ(var.bytes[4 + i], before.bytes[4 + from]) << "value byte " << i;
        }
    }
    // vec3: three floats, each reversed on its own
    const PacketVar vec = PacketVar::fromBytes(Wire(PacketType::Ping, 16).u8(0, ePacketVarVec3).vec3(4, 1, -2, 3).bytes.data());
    // Wire serves here only as a big-endian writer: its header bytes at 0, 4 and 5 were
    // overwritten by the type and the vector. Reversing all twelve value bytes as one block would
    // also swap x with z, which the distinct components would reveal.
    PacketVar converted = vec;
    converted.swapEndian();
    expectVec3(converted.asVector3(), 1, -2, 3);
    EXPECT_STREQ(PacketVar::typeName(6), "addr");
    EXPECT_STREQ(PacketVar::typeName(7), "invalid_value");
}

TEST(PacketRecords, BitfieldTextListsBitsFromBitZero)
{
    // The expected strings have 34 characters, two brackets and 32 bits, and the extra element is
    // for the terminator.
    char text[kBitfieldTextLength + 1];
    PacketVar::bitfieldText(5u, text);
    // 5 has bits 0 and 2 set, so the marks are first and third after the bracket, followed by 29
    // clear bits. In the wide case below, bit 31 must come last.
    EXPECT_STREQ(text, ("[O_O" + std::string(29, '_') + "]").c_str());
    wchar_t wide[kBitfieldTextLength + 1];
    PacketVar::bitfieldText(0x80000000u, wide);
    EXPECT_EQ(std::wstring(wide), L"[" + std::wstring(31, L'_') + L"O]");
}

TEST(PacketRecords, PolyWithoutQuadLeavesTheFourthCornerAlone)
{
    Wire wire(PacketType::Poly, 60);
    wire.u32(8, PolyPacket::kIsStaticGeom).vec3(12, 1, 2, 3).vec3(48, 10, 11, 12);
    const auto poly = convert<PolyPacket>(wire.bytes);
    EXPECT_FALSE(poly.isQuad());
    // Bytes from 48 on must still be in wire order, so corner(3) is meaningful only when isQuad is
    // true. This form of std::equal takes its length from the record, so the packet must be at
    // least as long.
    EXPECT_TRUE(std::equal(poly.bytes.begin() + 48, poly.bytes.end(), wire.bytes.begin() + 48));
    expectVec3(poly.corner(0), 1, 2, 3);
}

TEST(PacketRecords, CollisionFlagBitsAreNamed)
{
    const auto update = convert<GPartUpdatePacket>(Wire(PacketType::GPartUpdate, 92).u16(88, 0x0021).bytes);
    std::vector<std::string> set;
    // 0x0021 has bits 0 and 5 set, so entries 0 and 5 of the name table are collected, in
    // ascending bit order.
    for (int bit = 0; bit < 9; ++bit) {
        if (update.collisionFlags() & (1u << bit))
            set.push_back(kCollisionStateNames[bit]);
    }
    EXPECT_EQ(set, (std::vector<std::string>{"Enabled", "PreviouslyCollided"}));
}

// Counts one byte wide can name more entries than the record holds: such a record is
// refused and nothing past it is touched.
TEST(PacketRecords, RefusesCountsAboveTheCapacities)
{
    // Each function builds a full-size packet with the given count, copies it into a record and
    // returns what swapEndian reports, so record types with different count offsets share one
    // loop.
    struct CountCase {
        const char* name;
        std::function<bool(std::uint8_t)> convertWithCount;
        std::uint8_t capacity;
    };
    // The temporary packet lives only until its copyFrom statement ends, so the following
    // swapEndian depends on the record holding its own copy of the bytes.
    const std::vector<CountCase> cases = {
        {"TransformStream", [](std::uint8_t n) { TransformStreamPacket r; r.copyFrom(Wire(PacketType::TransformStream, 1548).u8(6, n).bytes.data(), 1548); return r.swapEndian(); }, 32},
        {"DirectInvoke", [](std::uint8_t n) { DirectInvokePacket r; r.copyFrom(Wire(PacketType::DirectInvoke, 1552).u8(12, n).bytes.data(), 1552); return r.swapEndian(); }, 96},
        {"Feedback", [](std::uint8_t n) { FeedbackPacket r; r.copyFrom(Wire(PacketType::Feedback, 276).u8(16, n).bytes.data(), 276); return r.swapEndian(); }, 32},
        {"TaskDescriptor", [](std::uint8_t n) { TaskDescriptorPacket r; r.copyFrom(Wire(PacketType::TaskDescriptor, 648).u8(6, n).bytes.data(), 648); return r.swapEndian(); }, 128},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Tests both sides of the limit: a full record is accepted, one entry more is refused, and
        // so is the largest value the byte can hold. For the task list that means 128, 129 and
        // 255.
        EXPECT_TRUE(c.convertWithCount(c.capacity));
        EXPECT_FALSE(c.convertWithCount(static_cast<std::uint8_t>(c.capacity + 1)));
        EXPECT_FALSE(c.convertWithCount(255));
    }
    // a string entry needs its token and fits the record
    for (const std::size_t length : {std::size_t{6}, std::size_t{7}, std::size_t{2057}, std::size_t{4096}}) {
        // Lengths 6 and 7 end before the two-byte token at offset 6 is complete. 2057 is one more
        // than the 2056 bytes that the text test below converts successfully.
        Bytes bytes = Wire(PacketType::AddStringToCache, length).bytes;
        AddStringToCachePacket r;
        r.copyFrom(bytes.data(), bytes.size());
        EXPECT_FALSE(r.swapEndian()) << length;
    }
}

TEST(PacketRecords, ShortPacketsAreZeroFilledNotReadPast)
{
    // a 12-byte "GPartUpdate" followed by other bytes in the same buffer
    Bytes buffer = Wire(PacketType::GPartUpdate, 12).bytes;
    // Resizing appends 0xAA only to the new bytes and keeps the first twelve, so anything read
    // beyond the packet shows up as a nonzero byte.
    buffer.resize(200, 0xAA);
    GPartUpdatePacket r;
    r.copyFrom(buffer.data(), 12);
    EXPECT_TRUE(r.swapEndian());
    // The length stays what the packet claimed, not the size of the full record, so callers can
    // still tell that it was short.
    EXPECT_EQ(r.length(), 12);
    // Checking after the swap is sound because reordering zero bytes leaves zeros.
    EXPECT_TRUE(std::all_of(r.bytes.begin() + 12, r.bytes.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(r.collisionFlags(), 0);
}

TEST(PacketRecords, TextsAreBoundedByTheirFields)
{
    // no terminator anywhere: each text stops at its field's end
    Bytes identity = Wire(PacketType::Identity, 32).bytes;
    // The text field runs from offset 26 to the end of the 32 bytes, hence exactly six characters
    // in the result.
    std::fill(identity.begin() + 26, identity.end(), 'x');
    EXPECT_EQ(convert<IdentityPacket>(identity).gameIdentifier(), "xxxxxx");

    Bytes asset = Wire(PacketType::AssetDescriptor, 32).bytes;
    std::fill(asset.begin() + 6, asset.begin() + 14, 'a');
    // Byte 14 already belongs to the asset index, so a ninth character 'b' in the identifier would
    // mean that the text ran out of its 8-byte field.
    asset[14] = 'b';
    EXPECT_EQ(convert<AssetDescriptorPacket>(asset).identifier(), "aaaaaaaa");

    Bytes text = Wire(PacketType::AddStringToCache, 12).text(8, "abcd").bytes;
    text.resize(40, 'z'); // the next packet's bytes
    AddStringToCachePacket entry;
    // Passes the packet's own 12 bytes and not the buffer's 40. That leaves four text bytes after
    // the token, and a 'z' in the result would mean the text went past them.
    entry.copyFrom(text.data(), 12);
    EXPECT_TRUE(entry.swapEndian());
    EXPECT_EQ(entry.text(), "abcd");

    // The longest entry accepted: 8 bytes of header and token plus 2048 text bytes, all filled so
    // that no zero can end the text early.
    Bytes longest = Wire(PacketType::AddStringToCache, 2056).bytes;
    std::fill(longest.begin() + 8, longest.end(), 'q');
    const auto full = convert<AddStringToCachePacket>(longest);
    EXPECT_EQ(full.text().size(), kMaxCachedStringLength);
}
