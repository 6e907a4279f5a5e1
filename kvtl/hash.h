#pragma once

// Key hashes of the template library's hash maps. Their values are part of the
// observable behaviour (bucket placement, path hashes), so each is fixed bit for bit.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvtl {

// Text hashes read UTF-16 code units straight from memory as little-endian bytes.
static_assert(std::endian::native == std::endian::little);

/// Hash of a 16- or 32-bit key (zero-extended to 32 bits).
constexpr std::uint32_t hashInteger(std::uint32_t k)
{
    std::uint32_t x = (k >> 16) ^ 0xe995u ^ k;
    x = x * 9u;
    x = x ^ (x >> 4);
    x = x * 0x27d4eb2du;
    x = x ^ (x >> 15);
    return x;
}

/// Hash of a pointer value, taken as four 16-bit parts.
inline std::uint32_t hashPointer(const void* pointer)
{
    const std::uint64_t v = reinterpret_cast<std::uintptr_t>(pointer);
    const std::uint32_t d[4] = {std::uint32_t(v & 0xffffu), std::uint32_t((v >> 16) & 0xffffu),
                                std::uint32_t((v >> 32) & 0xffffu), std::uint32_t((v >> 48) & 0xffffu)};
    std::uint32_t h = 10;
    for (int pair = 0; pair < 2; ++pair) {
        h = h + d[pair * 2];
        h = h ^ (h << 16) ^ (d[pair * 2 + 1] << 11);
        h = h + (h >> 11);
    }
    h = h ^ (h << 3);
    h = h + (h >> 5);
    h = h ^ (h << 4);
    h = h + (h >> 17);
    h = h ^ (h << 25);
    h = h + (h >> 6);
    return h;
}

/// The seed of every text-key hash.
inline constexpr std::uint32_t murmurTextSeed = 0x8f5f144au;

namespace detail {

inline constexpr std::uint32_t murmurM = 0x5bd1e995u;

inline std::uint32_t murmurMixBlock(std::uint32_t h, std::uint32_t k)
{
    k *= murmurM;
    k ^= k >> 24;
    k *= murmurM;
    h *= murmurM;
    h ^= k;
    return h;
}

inline std::uint32_t murmurFinish(std::uint32_t h)
{
    h ^= h >> 13;
    h *= murmurM;
    h ^= h >> 15;
    return h;
}

// Streams UTF-16 code units into the hash two at a time (one 4-byte little-endian block).
class Murmur2Utf16
{
public:
    explicit Murmur2Utf16(std::uint32_t byteLength) : m_h(murmurTextSeed ^ byteLength) {}

    void add(std::uint16_t unit)
    {
        if (!m_havePending) {
            m_pending = unit;
            m_havePending = true;
            return;
        }
        m_h = murmurMixBlock(m_h, std::uint32_t(m_pending) | (std::uint32_t(unit) << 16));
        m_havePending = false;
    }

    std::uint32_t finish()
    {
        if (m_havePending) {
            // A two-byte tail: bytes 1 and 0 of the unit, as the standard tail does.
            m_h ^= std::uint32_t(m_pending);
            m_h *= murmurM;
        }
        return murmurFinish(m_h);
    }

private:
    std::uint32_t m_h;
    std::uint16_t m_pending = 0;
    bool m_havePending = false;
};

// Code points outside UTF-16's range, and lone surrogates, hash as U+FFFD.
inline bool isEncodableScalar(std::uint32_t c)
{
    return c <= 0x10ffffu && (c < 0xd800u || c > 0xdfffu);
}

} // namespace detail

/// MurmurHash2 (32-bit) over raw bytes.
inline std::uint32_t hashMurmur2Bytes(const void* data, std::size_t length, std::uint32_t seed)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint32_t h = seed ^ std::uint32_t(length);
    while (length >= 4) {
        std::uint32_t k;
        std::memcpy(&k, bytes, 4);
        h = detail::murmurMixBlock(h, k);
        bytes += 4;
        length -= 4;
    }
    switch (length) {
    case 3: h ^= std::uint32_t(bytes[2]) << 16; [[fallthrough]];
    case 2: h ^= std::uint32_t(bytes[1]) << 8; [[fallthrough]];
    case 1: h ^= std::uint32_t(bytes[0]); h *= detail::murmurM; break;
    default: break;
    }
    return detail::murmurFinish(h);
}

/// Hash of a zero-terminated text over its UTF-16LE bytes (no terminator); null is the empty text.
inline std::uint32_t hashMurmur2(const char16_t* text)
{
    std::size_t units = 0;
    if (text != nullptr)
        while (text[units] != 0)
            ++units;
    return hashMurmur2Bytes(text, units * 2, murmurTextSeed);
}

/// As above for wide text, each character encoded to UTF-16 first.
inline std::uint32_t hashMurmur2(const wchar_t* text)
{
    if constexpr (sizeof(wchar_t) == 2) {
        return hashMurmur2(reinterpret_cast<const char16_t*>(text));
    } else {
        std::uint32_t units = 0;
        if (text != nullptr)
            for (const wchar_t* p = text; *p != 0; ++p)
                units += std::uint32_t(*p) > 0xffffu && detail::isEncodableScalar(std::uint32_t(*p)) ? 2 : 1;
        detail::Murmur2Utf16 hash(units * 2);
        if (text != nullptr) {
            for (const wchar_t* p = text; *p != 0; ++p) {
                std::uint32_t c = std::uint32_t(*p);
                if (!detail::isEncodableScalar(c))
                    c = 0xfffdu;
                if (c > 0xffffu) {
                    c -= 0x10000u;
                    hash.add(std::uint16_t(0xd800u + (c >> 10)));
                    hash.add(std::uint16_t(0xdc00u + (c & 0x3ffu)));
                } else {
                    hash.add(std::uint16_t(c));
                }
            }
        }
        return hash.finish();
    }
}

/// Hash functors the maps pick by key type; the result is reduced modulo the bucket count in 64 bits.
template <typename Key, typename Enable = void>
struct hash;

template <>
struct hash<std::uint64_t>
{
    std::uint64_t operator()(std::uint64_t key) const { return key; }
};

template <>
struct hash<std::int64_t>
{
    std::uint64_t operator()(std::int64_t key) const { return std::uint64_t(key); }
};

template <>
struct hash<std::uint32_t>
{
    std::uint64_t operator()(std::uint32_t key) const { return hashInteger(key); }
};

template <>
struct hash<std::int32_t>
{
    std::uint64_t operator()(std::int32_t key) const { return hashInteger(std::uint32_t(key)); }
};

template <>
struct hash<std::uint16_t>
{
    std::uint64_t operator()(std::uint16_t key) const { return hashInteger(key); }
};

template <typename T>
struct hash<T*>
{
    std::uint64_t operator()(const T* key) const { return hashPointer(key); }
};

/// Text keys: zero-terminated wide text owned by the caller; never copied by a map.
struct hash_text
{
    std::uint64_t operator()(const wchar_t* key) const { return hashMurmur2(key); }
};

/// Equality of text keys, code unit by code unit up to the terminator.
struct equal_text
{
    bool operator()(const wchar_t* a, const wchar_t* b) const
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr)
            return (a == nullptr ? *b : *a) == 0;
        while (*a != 0 && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    }
};

template <typename Key>
struct equal_to
{
    bool operator()(const Key& a, const Key& b) const { return a == b; }
};

} // namespace kvtl
