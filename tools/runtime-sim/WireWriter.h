#pragma once

// The simulator's own big-endian packet writer. It knows the protocol only from its own
// layout table below, never from the tool's packet records, so a mistake in one side is
// not copied into the other.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace runtimesim {

/// Packet ids as the simulator sends them.
namespace wire {
inline constexpr std::uint8_t kPing = 3, kIdentity = 4, kBeginStep = 5, kAgentState = 6, kEndStep = 7,
                              kSelectAsset = 8, kSelectAgent = 9, kAddStringToCache = 10, kTransformStream = 11,
                              kDirectInvoke = 12, kPoly = 13, kDynamicCollisionShape = 14, kTaskDescriptor = 15,
                              kTaskBeginTask = 16, kTaskVar = 17, kTaskMatrixVar = 18, kTaskEndTask = 19,
                              kContactPoint = 20, kLogString = 21, kFeedback = 22, kDebugLine = 23,
                              kTransmissionControl = 24, kScratchpad = 25, kMemoryUsageRecord = 26, kProfiler = 27,
                              kAssetDescriptor = 29, kCharacterUpdate = 30, kCharacterUpdateVar = 31,
                              kGPartDescriptor = 32, kGPartUpdate = 33, kEffector1DofDescriptor = 34,
                              kEffector1DofUpdate = 35, kEffector3DofDescriptor = 36, kEffector3DofUpdate = 37,
                              kEffectorModifyLimits = 38;
inline constexpr std::uint8_t kFrameKind = 0xB0;
inline constexpr std::uint8_t kPersistentKind = 0xB1;

/// Record size of an id, header included; 0 for ids the simulator does not write. The
/// string-cache entry has a variable size and is listed with its header and token only.
std::size_t recordSize(std::uint8_t id);
} // namespace wire

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

/// Rows x axis, y axis, z axis, translation.
struct Transform {
    Vec3 rows[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
};

/// Damage the writer adds between packets.
struct WireDamage {
    /// Three junk bytes after every 50th packet.
    bool junk = false;
    /// A header with length 5 or 4097 after every 97th packet.
    bool badLength = false;
};

/// Appends packets to a byte vector, one field after the other.
class WireWriter
{
public:
    /// counter, when given, counts packets across writers, so the damage keeps its rhythm
    /// over a whole stream.
    explicit WireWriter(std::vector<std::uint8_t>& out, WireDamage damage = {}, std::uint64_t* counter = nullptr)
        : m_out(out), m_damage(damage), m_counter(counter ? counter : &m_packets)
    {
    }

    /// Starts a packet; the length is filled in by end().
    WireWriter& begin(std::uint8_t id, std::uint8_t kind = wire::kFrameKind);
    WireWriter& u8(std::uint8_t v);
    WireWriter& s8(std::int8_t v) { return u8(static_cast<std::uint8_t>(v)); }
    WireWriter& u16(std::uint16_t v);
    WireWriter& s16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
    WireWriter& u32(std::uint32_t v);
    WireWriter& s32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    WireWriter& u64(std::uint64_t v);
    WireWriter& f32(float v);
    WireWriter& vec3(const Vec3& v) { return f32(v.x).f32(v.y).f32(v.z); }
    WireWriter& transform(const Transform& t);
    WireWriter& zeros(std::size_t n);
    /// Exactly n bytes of text, zero-padded (and cut to n).
    WireWriter& chars(std::string_view text, std::size_t n);
    /// Pads the packet with zeros up to its record size, writes its length and adds the
    /// configured damage. Returns the packet's length.
    std::size_t end();

    /// Packets written so far.
    std::uint64_t packetCount() const { return *m_counter; }

private:
    void put(const std::uint8_t* bytes, std::size_t n);

    std::vector<std::uint8_t>& m_out;
    WireDamage m_damage;
    std::size_t m_start = 0;
    std::size_t m_cursor = 0;
    std::uint8_t m_id = 0;
    std::uint64_t m_packets = 0;
    std::uint64_t* m_counter;
};

} // namespace runtimesim
