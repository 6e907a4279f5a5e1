/*
 * Both packets share one layout, a header followed at byte 8 by a 32-bit value, and differ only in
 * their id.
 */
#include "app/capture/ToolPackets.h"

#include "app/capture/PacketHeader.h"

namespace {

ToolPacketBytes makeToolPacket(PacketType id, std::uint32_t value)
{
    ToolPacketBytes bytes{};
    PacketHeader header;
    header.id = static_cast<std::uint8_t>(id);
    header.length = kToolPacketSize;
    header.write(bytes.data());
    // Most significant byte first: 0x01020304 is stored as 01 02 03 04.
    for (int i = 0; i < 4; ++i)
        bytes[8 + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    return bytes;
}

} // namespace

ToolPacketBytes makePingPacket(std::uint32_t counter)
{
    return makeToolPacket(PacketType::Ping, counter);
}

ToolPacketBytes makeTransmissionControlPacket(std::uint32_t flags)
{
    return makeToolPacket(PacketType::TransmissionControl, flags);
}
