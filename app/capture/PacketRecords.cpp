/*
 * Converts packet records from wire order to host order in place and extracts their bounded texts.
 * Every swapEndian converts the header first, then the multi-byte fields at their fixed offsets;
 * single bytes and text need no conversion. Records with a variable count or length check it
 * before touching the body and return false when it is out of range, leaving the body unconverted.
 * Conversion must run once per record, since on a little-endian host a second run would restore
 * the wire order.
 */
#include "app/capture/PacketRecords.h"

#include <cstring>

namespace {

// Text of at most capacity bytes at at, up to its first zero.
std::string boundedText(const std::uint8_t* at, std::size_t capacity)
{
    // A text that fills its field has no terminating zero, so the search is bounded and the full
    // capacity is then used.
    const void* zero = std::memchr(at, 0, capacity);
    const std::size_t n = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - at) : capacity;
    return std::string(reinterpret_cast<const char*>(at), n);
}

void swapVar(std::uint8_t* at)
{
    // PacketVar converts its own byte array, so the value is copied out, converted and written
    // back to the same place.
    PacketVar var = PacketVar::fromBytes(at);
    var.swapEndian();
    std::memcpy(at, var.bytes.data(), PacketVar::kSize);
}

} // namespace

bool PingPacket::swapEndian()
{
    swapHeader();
    swap32(8);
    return true;
}

std::string IdentityPacket::gameIdentifier() const
{
    // The six characters at 26 to 31 end the 32-byte record, so a longer search would leave it.
    return boundedText(&bytes[26], 6);
}

bool IdentityPacket::swapEndian()
{
    swapHeader();
    swap32s(8, 4);
    swap16(24);
    return true;
}

bool BeginStepPacket::swapEndian()
{
    swapHeader();
    swap32(8);
    return true;
}

bool AgentStatePacket::swapEndian()
{
    swapHeader();
    return true;
}

bool EndStepPacket::swapEndian()
{
    swapHeader();
    return true;
}

bool SelectAssetPacket::swapEndian()
{
    swapHeader();
    swap16(6);
    return true;
}

bool SelectAgentPacket::swapEndian()
{
    swapHeader();
    swap16(6);
    return true;
}

std::string AddStringToCachePacket::text() const
{
    return boundedText(&bytes[8], textBytes());
}

bool AddStringToCachePacket::swapEndian()
{
    swapHeader();
    // This test needs the converted length: on a little-endian host a length of 20 would read as
    // 5120 before swapHeader().
    if (length() < 8 || length() > kSize)
        return false;
    swap16(6);
    return true;
}

bool TransformStreamPacket::swapEndian()
{
    swapHeader();
    // The count drives the writes below, so it is limited first. After 12 bytes, a 1548-byte
    // record has room for (1548 - 12) / 48 = 32 transforms.
    if (numTms() > kMaxStreamTransforms)
        return false;
    swap16(10);
    for (std::size_t i = 0; i < numTms(); ++i)
        swapTransform(12 + kPacketTransformSize * i);
    return true;
}

bool DirectInvokePacket::swapEndian()
{
    swapHeader();
    if (params() > kMaxInvokeParams)
        return false;
    swap16(6);
    swap16(8);
    swap16(10);
    for (std::size_t i = 0; i < params(); ++i)
        swapVar(&bytes[16 + PacketVar::kSize * i]);
    return true;
}

bool PolyPacket::swapEndian()
{
    swapHeader();
    swap32(8);
    for (std::size_t i = 0; i < 3; ++i)
        swapVector3(12 + 12 * i);
    // The fourth vector fills bytes 48 to 59, the end of the record; without the quad flag those
    // bytes stay as received.
    if (isQuad())
        swapVector3(48);
    return true;
}

bool DynamicCollisionShapePacket::swapEndian()
{
    swapHeader();
    swap32s(12, 3); // the shape's dimensions
    swapTransform(24);
    swap32s(72, 3);
    swap16(84);
    swap16(86);
    return true;
}

bool TaskDescriptorPacket::swapEndian()
{
    swapHeader();
    if (numTasks() > kMaxTasks)
        return false;
    for (std::size_t i = 0; i < numTasks(); ++i)
        swap16(8 + 2 * i);
    return true;
}

bool TaskBeginTaskPacket::swapEndian()
{
    swapHeader();
    return true;
}

bool TaskVarPacket::swapEndian()
{
    swapHeader();
    swapVar(&bytes[8]);
    return true;
}

bool TaskMatrixVarPacket::swapEndian()
{
    swapHeader();
    swap16(6);
    swapTransform(8);
    return true;
}

bool TaskEndTaskPacket::swapEndian()
{
    swapHeader();
    return true;
}

bool ContactPointPacket::swapEndian()
{
    swapHeader();
    // These 17 fields cover bytes 8 to 75 of the 84-byte record.
    swap32s(8, 4 * 3 + 3 + 2); // four vec3, three floats, two agent slots
    return true;
}

bool LogStringPacket::swapEndian()
{
    swapHeader();
    swap16(8);
    swap16(10);
    swap16(12);
    return true;
}

bool FeedbackPacket::swapEndian()
{
    swapHeader();
    if (params() > kMaxFeedbackParams)
        return false;
    swap16(8);
    swap16(10);
    swap32(12);
    // Entries lie 8 bytes apart and only the first 4 of each step are converted: i = 2 converts
    // bytes 36 to 39.
    for (std::size_t i = 0; i < params(); ++i)
        swap32(20 + 8 * i);
    return true;
}

const char* DebugLinePacket::kindName(std::uint8_t kind)
{
    static const char* const kNames[] = {"Default", "Force", "Torque", "Acceleration", "AngularAcceleration",
                                         "Impulse", "TorqueImpulse", "Velocity", "AngularVelocity", "Normal"};
    return kind < sizeof(kNames) / sizeof(kNames[0]) ? kNames[kind] : "Invalid";
}

bool DebugLinePacket::swapEndian()
{
    swapHeader();
    swap32s(8, 9);
    return true;
}

bool TransmissionControlPacket::swapEndian()
{
    swapHeader();
    swap32(8);
    return true;
}

bool ScratchpadPacket::swapEndian()
{
    swapHeader();
    swapVar(&bytes[8]);
    swap16(24);
    swap16(26);
    return true;
}

bool MemoryUsageRecordPacket::swapEndian()
{
    swapHeader();
    swap16(6);
    swap32(8);
    return true;
}

bool ProfilerPacket::swapEndian()
{
    swapHeader();
    swap16(6);
    swap32(8);
    return true;
}

std::string AssetDescriptorPacket::identifier() const
{
    return boundedText(&bytes[6], 8);
}

bool AssetDescriptorPacket::swapEndian()
{
    swapHeader();
    swap16(14);
    swap16(16);
    swap32s(20, 3);
    return true;
}

bool CharacterUpdatePacket::swapEndian()
{
    swapHeader();
    // Three vectors and a transform make 21 floats, bytes 8 to 91, up to the end of the record.
    swap32s(8, 3 * 3 + 12);
    return true;
}

bool CharacterUpdateVarPacket::swapEndian()
{
    swapHeader();
    swapVar(&bytes[8]);
    return true;
}

bool GPartDescriptorPacket::swapEndian()
{
    swapHeader();
    swap16(6);
    swap16(8);
    swap32s(16, 3); // the shape's dimensions
    swap32(28);
    swapTransform(32);
    swapTransform(80);
    return true;
}

bool GPartUpdatePacket::swapEndian()
{
    swapHeader();
    swapTransform(8);
    swap32s(56, 3 + 3 + 2);
    swap16(88);
    return true;
}

bool Effector1DofDescriptorPacket::swapEndian()
{
    swapHeader();
    swap16(8);
    // The 32 fields fill bytes 16 to 143, the rest of the record.
    swap32s(16, 2 + 3 + 3 + 12 + 12);
    return true;
}

bool Effector3DofDescriptorPacket::swapEndian()
{
    swapHeader();
    swap16(8);
    swap32s(20, 3 * 4 + 12 + 12);
    return true;
}

bool Effector1DofUpdatePacket::swapEndian()
{
    swapHeader();
    // The runs must meet without overlap, or a field would be swapped twice: 8 to 51, 52 to 59, 60
    // to 79, then 80 to 143.
    swap32s(8, 11);
    for (std::size_t i = 0; i < 4; ++i)
        swap16(52 + 2 * i);
    swap32s(60, 4 + 1); // setter indices, then OpposeGravity
    swap32s(80, 4 + 4 * 3);
    return true;
}

bool Effector3DofUpdatePacket::swapEndian()
{
    swapHeader();
    // Same layout with more fields: 8 to 83, 84 to 95, 96 to 123, then 124 to 187.
    swap32s(8, 4 * 3 + 7);
    for (std::size_t i = 0; i < 6; ++i)
        swap16(84 + 2 * i);
    swap32s(96, 6 + 1); // setter indices, then OpposeGravity
    swap32s(124, 4 + 4 * 3);
    return true;
}

bool EffectorModifyLimitsPacket::swapEndian()
{
    swapHeader();
    swap16(8);
    swap32(12);
    swap32s(16, 6);
    return true;
}

const char* feedbackKindName(std::uint8_t kind)
{
    static const char* const kNames[] = {"start", "failure", "success", "finish", "event", "request"};
    // An unknown kind gives null here, while DebugLinePacket::kindName() gives a printable text,
    // so callers must test this result.
    return kind < sizeof(kNames) / sizeof(kNames[0]) ? kNames[kind] : nullptr;
}
