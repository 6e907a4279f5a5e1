#pragma once

// Walks the packets of one recorded frame. Recorded frames come from the read thread, which
// accepts lengths 6 to 4096 only, but a damaged capture file may hold anything: the walk
// stops at the first length that cannot be a packet.

#include "app/capture/PacketHeader.h"

#include <cstdint>

enum class Walk { Done, Malformed, Stopped };

// Visits the whole packets of data[0, length) as visit(id, packet, packetLength). Malformed
// at the first length below the header size or past the end, or at a tail too short for a
// header (offset then names the place); Stopped when visit answered false.
template <typename Visit>
Walk walkFrame(const std::uint8_t* data, std::uint32_t length, std::uint32_t& offset, Visit visit)
{
    offset = 0;
    while (offset < length) {
        const std::uint32_t remaining = length - offset;
        if (remaining < kPacketHeaderSize)
            return Walk::Malformed;
        const std::uint8_t* packet = data + offset;
        const std::uint16_t packetLength = PacketHeader::read(packet).length;
        if (packetLength < kPacketHeaderSize || packetLength > remaining)
            return Walk::Malformed;
        if (!visit(packet[2], packet, packetLength))
            return Walk::Stopped;
        offset += packetLength;
    }
    return Walk::Done;
}
