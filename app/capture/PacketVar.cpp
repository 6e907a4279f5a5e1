/*
 * Copies a typed variable out of a record, reverses its multi-byte fields in place and names its
 * type.
 */
#include "app/capture/PacketVar.h"

#include <cstring>

PacketVar PacketVar::fromBytes(const std::uint8_t* at)
{
    PacketVar var;
    std::memcpy(var.bytes.data(), at, kSize);
    return var;
}

void PacketVar::swapEndian()
{
    packetbytes::swap16(&bytes[2]);
    std::uint8_t* value = &bytes[4];
    // The type is a single byte, so it can be read before any conversion. Each case swaps the
    // width its accessor reads: four bytes for a string would move the token out of the two that
    // asStringToken loads.
    switch (type()) {
    case ePacketVarFloat:
    case ePacketVarInt:
    case ePacketVarBitfield32:
        packetbytes::swap32(value);
        break;
    case ePacketVarString:
        packetbytes::swap16(value);
        break;
    case ePacketVarVec3:
        swapEndianVector3(value);
        break;
    case ePacketVarAddr:
        packetbytes::swap64(value);
        break;
    default:
        break;
    }
}

const char* PacketVar::typeName(std::uint8_t type)
{
    static const char* const kNames[] = {"float", "bool", "int", "bitfield32", "string", "vec3", "addr"};
    return type < sizeof(kNames) / sizeof(kNames[0]) ? kNames[type] : "invalid_value";
}
