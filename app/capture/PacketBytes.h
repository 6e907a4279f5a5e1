#pragma once

// Byte accessors for packet records. Records are plain byte arrays: fields are read and
// written with memcpy (several 64-bit fields are unaligned), and converted from the wire's
// big-endian order to host order in place.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

/// Three floats x, y, z, as a vec3 of the wire.
struct PacketVector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

/// A wire transform as a 4 x 4 matrix, rows (x axis, 0), (y axis, 0), (z axis, 0),
/// (translation, 1); translation in elements 12 to 14.
using PacketMatrix = std::array<float, 16>;

/// Size of a wire transform: four vec3 rows.
inline constexpr std::size_t kPacketTransformSize = 48;

namespace packetbytes {

template <typename T>
T load(const std::uint8_t* at)
{
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

template <typename T>
void store(std::uint8_t* at, T value)
{
    std::memcpy(at, &value, sizeof(T));
}

/// Reverses the bytes of one field of type T in place when the host is little-endian
/// (big-endian to host). A load, one byte-swap instruction and a store: every field of
/// every packet goes through here.
template <typename T>
void swapInPlace(std::uint8_t* at)
{
    if constexpr (std::endian::native == std::endian::little) {
        T value = load<T>(at);
        if constexpr (sizeof(T) == 2)
            value = __builtin_bswap16(value);
        else if constexpr (sizeof(T) == 4)
            value = __builtin_bswap32(value);
        else
            value = __builtin_bswap64(value);
        store(at, value);
    }
}

inline void swap16(std::uint8_t* at) { swapInPlace<std::uint16_t>(at); }
inline void swap32(std::uint8_t* at) { swapInPlace<std::uint32_t>(at); }
inline void swap64(std::uint8_t* at) { swapInPlace<std::uint64_t>(at); }

/// Converts count consecutive 32-bit fields.
inline void swap32s(std::uint8_t* at, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        swap32(at + 4 * i);
}

inline PacketVector3 vector3(const std::uint8_t* at)
{
    return {load<float>(at), load<float>(at + 4), load<float>(at + 8)};
}

inline PacketMatrix matrix(const std::uint8_t* at)
{
    PacketMatrix m{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            m[row * 4 + column] = load<float>(at + 12 * row + 4 * column);
    }
    m[15] = 1.0f;
    return m;
}

} // namespace packetbytes

/// Converts one wire vec3 to host order in place.
inline void swapEndianVector3(std::uint8_t* at)
{
    packetbytes::swap32s(at, 3);
}

/// A fixed-size record copied out of a packet, fields read in host order once converted.
template <std::size_t Size>
struct PacketRecord {
    static constexpr std::size_t kSize = Size;

    std::array<std::uint8_t, Size> bytes{};

    /// Copies the record from a packet of length bytes; the part of the record past the
    /// packet's end is zero, never the bytes that follow the packet.
    void copyFrom(const std::uint8_t* packet, std::size_t length)
    {
        const std::size_t n = length < Size ? length : Size;
        std::memcpy(bytes.data(), packet, n);
        std::memset(bytes.data() + n, 0, Size - n);
    }

    std::uint8_t u8(std::size_t at) const { return bytes[at]; }
    std::int8_t s8(std::size_t at) const { return static_cast<std::int8_t>(bytes[at]); }
    std::uint16_t u16(std::size_t at) const { return packetbytes::load<std::uint16_t>(&bytes[at]); }
    std::int16_t s16(std::size_t at) const { return packetbytes::load<std::int16_t>(&bytes[at]); }
    std::uint32_t u32(std::size_t at) const { return packetbytes::load<std::uint32_t>(&bytes[at]); }
    std::int32_t s32(std::size_t at) const { return packetbytes::load<std::int32_t>(&bytes[at]); }
    std::uint64_t u64(std::size_t at) const { return packetbytes::load<std::uint64_t>(&bytes[at]); }
    float f32(std::size_t at) const { return packetbytes::load<float>(&bytes[at]); }
    PacketVector3 vec3(std::size_t at) const { return packetbytes::vector3(&bytes[at]); }
    PacketMatrix transform(std::size_t at) const { return packetbytes::matrix(&bytes[at]); }

    /// Header fields; length is in host order once the record is converted.
    std::uint8_t kind() const { return bytes[1]; }
    std::uint8_t id() const { return bytes[2]; }
    std::uint16_t length() const { return u16(4); }

protected:
    void swapHeader() { packetbytes::swap16(&bytes[4]); }
    void swap16(std::size_t at) { packetbytes::swap16(&bytes[at]); }
    void swap32(std::size_t at) { packetbytes::swap32(&bytes[at]); }
    void swap32s(std::size_t at, std::size_t count) { packetbytes::swap32s(&bytes[at], count); }
    void swapVector3(std::size_t at) { swapEndianVector3(&bytes[at]); }
    void swapTransform(std::size_t at) { packetbytes::swap32s(&bytes[at], 12); }
};
