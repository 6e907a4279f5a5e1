#pragma once

// What every packet of the runtime protocol has in common: the 6-byte header, the packet
// ids and the length limits. Every multi-byte number on the wire is big-endian.

#include <cstddef>
#include <cstdint>

/// First byte of every packet.
inline constexpr std::uint8_t kPacketMarker = 0xFE;
/// Header kind of a packet of the current frame.
inline constexpr std::uint8_t kPacketKindFrame = 0xB0;
/// Header kind of a persistent packet, kept in the zero frame.
inline constexpr std::uint8_t kPacketKindPersistent = 0xB1;
/// Size of the header, and the smallest valid packet length.
inline constexpr std::size_t kPacketHeaderSize = 6;
/// Largest valid packet length, header included.
inline constexpr std::size_t kMaxPacketLength = 4096;

/// Packet ids (header byte 2). Ids 0-2, 28 and 39-255 carry no record.
enum class PacketType : std::uint8_t {
    Ping = 3,
    Identity = 4,
    BeginStep = 5,
    AgentState = 6,
    EndStep = 7,
    SelectAsset = 8,
    SelectAgent = 9,
    AddStringToCache = 10,
    TransformStream = 11,
    DirectInvoke = 12,
    Poly = 13,
    DynamicCollisionShape = 14,
    TaskDescriptor = 15,
    TaskBeginTask = 16,
    TaskVar = 17,
    TaskMatrixVar = 18,
    TaskEndTask = 19,
    ContactPoint = 20,
    LogString = 21,
    Feedback = 22,
    DebugLine = 23,
    TransmissionControl = 24,
    Scratchpad = 25,
    MemoryUsageRecord = 26,
    Profiler = 27,
    AssetDescriptor = 29,
    CharacterUpdate = 30,
    CharacterUpdateVar = 31,
    GPartDescriptor = 32,
    GPartUpdate = 33,
    Effector1DofDescriptor = 34,
    Effector1DofUpdate = 35,
    Effector3DofDescriptor = 36,
    Effector3DofUpdate = 37,
    EffectorModifyLimits = 38,
};

/// Lowest and highest id that the tool accepts from the stream.
inline constexpr std::uint8_t kFirstPacketType = 3;
inline constexpr std::uint8_t kLastPacketType = 38;

/// The header of a packet, its length in host order.
struct PacketHeader {
    std::uint8_t marker = kPacketMarker;
    std::uint8_t kind = kPacketKindFrame;
    std::uint8_t id = 0;
    std::uint8_t reserved = 0;
    std::uint16_t length = 0;

    /// Reads the first 6 bytes of a packet (length converted from big-endian).
    static PacketHeader read(const std::uint8_t* bytes)
    {
        PacketHeader header;
        header.marker = bytes[0];
        header.kind = bytes[1];
        header.id = bytes[2];
        header.reserved = bytes[3];
        header.length = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
        return header;
    }

    /// Writes the header as it travels (length big-endian).
    void write(std::uint8_t* bytes) const
    {
        bytes[0] = marker;
        bytes[1] = kind;
        bytes[2] = id;
        bytes[3] = reserved;
        bytes[4] = static_cast<std::uint8_t>(length >> 8);
        bytes[5] = static_cast<std::uint8_t>(length);
    }

    bool isPersistent() const { return kind == kPacketKindPersistent; }
};

/// Name of a packet id ("Ping", "Identity" ...), or null for an id without a record.
const char* packetTypeName(std::uint8_t id);

/// Size of the id's record in bytes, header included (AddStringToCache: its largest
/// size), or 0 for an id without a record.
std::size_t packetRecordSize(std::uint8_t id);
