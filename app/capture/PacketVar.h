#pragma once

// The typed variable carried by DirectInvoke, TaskVar, CharacterUpdateVar and Scratchpad
// packets: a type byte, a name token and 12 value bytes.

#include "app/capture/PacketBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>

/// Type byte of a PacketVar.
enum PacketVarType : std::uint8_t {
    ePacketVarFloat = 0,
    ePacketVarBool = 1,
    ePacketVarInt = 2,
    ePacketVarBitfield32 = 3,
    ePacketVarString = 4,
    ePacketVarVec3 = 5,
    ePacketVarAddr = 6,
};

/// Characters of a bitfield32 variable's text, without the terminator: "[", 32 bits, "]".
inline constexpr std::size_t kBitfieldTextLength = 34;

/// A 16-byte typed variable; its fields read in host order once swapEndian has run.
struct PacketVar {
    static constexpr std::size_t kSize = 16;

    std::array<std::uint8_t, kSize> bytes{};

    /// The 16 bytes at at, as they are (no conversion).
    static PacketVar fromBytes(const std::uint8_t* at);

    std::uint8_t type() const { return bytes[0]; }
    /// String token of the variable's name.
    std::uint16_t name() const { return packetbytes::load<std::uint16_t>(&bytes[2]); }
    float asFloat() const { return packetbytes::load<float>(&bytes[4]); }
    bool asBool() const { return bytes[4] != 0; }
    std::int32_t asInt() const { return packetbytes::load<std::int32_t>(&bytes[4]); }
    std::uint32_t asBitfield() const { return packetbytes::load<std::uint32_t>(&bytes[4]); }
    std::uint16_t asStringToken() const { return packetbytes::load<std::uint16_t>(&bytes[4]); }
    PacketVector3 asVector3() const { return packetbytes::vector3(&bytes[4]); }
    std::uint64_t asAddr() const { return packetbytes::load<std::uint64_t>(&bytes[4]); }

    /// Converts the name, then the value by type (nothing for bool or an unknown type).
    void swapEndian();

    /// "float", "bool", "int", "bitfield32", "string", "vec3", "addr" or "invalid_value".
    static const char* typeName(std::uint8_t type);

    /// The text of a bitfield value: "[", one character per bit from bit 0 to bit 31
    /// ('O' set, '_' clear), "]", then a terminator.
    template <typename Char>
    static void bitfieldText(std::uint32_t value, Char (&text)[kBitfieldTextLength + 1])
    {
        text[0] = Char('[');
        for (int bit = 0; bit < 32; ++bit)
            text[1 + bit] = (value >> bit) & 1u ? Char('O') : Char('_');
        text[33] = Char(']');
        text[34] = Char(0);
    }
};
