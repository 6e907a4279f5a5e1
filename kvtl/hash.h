#pragma once

// Key hashes of the template library's hash maps. Their values are part of the
// observable behaviour (bucket placement, path hashes), so each is fixed bit for bit.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>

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
    // The parts are taken straight from the two 32-bit halves: (half >> 16) << 11 is
    // (half >> 5) with the bits below 11 cleared.
    const std::uint64_t v = reinterpret_cast<std::uintptr_t>(pointer);
    const std::uint32_t low = std::uint32_t(v), high = std::uint32_t(v >> 32);
    std::uint32_t h = 10 + (low & 0xffffu);
    h = h ^ (h << 16) ^ ((low >> 5) & 0x07fff800u);
    h = h + (h >> 11);
    h = h + (high & 0xffffu);
    h = h ^ (h << 16) ^ ((high >> 5) & 0x07fff800u);
    h = h + (h >> 11);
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

namespace detail {

// Wide text with a character outside the basic plane, or a lone surrogate: encoded to UTF-16
// unit by unit.
inline std::uint32_t hashMurmur2Encoded(const wchar_t* text)
{
    std::uint32_t units = 0;
    for (const wchar_t* p = text; *p != 0; ++p)
        units += std::uint32_t(*p) > 0xffffu && isEncodableScalar(std::uint32_t(*p)) ? 2 : 1;
    Murmur2Utf16 hash(units * 2);
    for (const wchar_t* p = text; *p != 0; ++p) {
        std::uint32_t c = std::uint32_t(*p);
        if (!isEncodableScalar(c))
            c = 0xfffdu;
        if (c > 0xffffu) {
            c -= 0x10000u;
            hash.add(std::uint16_t(0xd800u + (c >> 10)));
            hash.add(std::uint16_t(0xdc00u + (c & 0x3ffu)));
        } else {
            hash.add(std::uint16_t(c));
        }
    }
    return hash.finish();
}

} // namespace detail

/// As above for wide text, each character encoded to UTF-16 first.
inline std::uint32_t hashMurmur2(const wchar_t* text)
{
    if constexpr (sizeof(wchar_t) == 2) {
        return hashMurmur2(reinterpret_cast<const char16_t*>(text));
    } else {
        if (text == nullptr)
            return hashMurmur2(static_cast<const char16_t*>(nullptr));
        // Names are nearly always below the surrogates: then every character is one unit and
        // two of them make a block, in one pass after the length. The OR of the characters
        // reaching 0xd800 (sometimes without any one of them doing so) sends the text the
        // encoding way instead.
        const std::size_t length = std::wcslen(text);
        std::uint32_t h = murmurTextSeed ^ std::uint32_t(length * 2);
        std::uint64_t seen = 0;
        std::size_t i = 0;
        // Two characters are read as one 8-byte word; below 0x10000 the first is its low
        // half and the second's low bits moved down 16 make the block's high half.
        auto block = [&](std::size_t at) {
            std::uint64_t pair;
            std::memcpy(&pair, text + at, 8);
            seen |= pair;
            h = detail::murmurMixBlock(h, std::uint32_t(pair) | std::uint32_t(pair >> 16));
        };
        for (; i + 4 <= length; i += 4) {
            block(i);
            block(i + 2);
        }
        if (i + 2 <= length) {
            block(i);
            i += 2;
        }
        if (i < length) {
            const std::uint32_t a = std::uint32_t(text[i]);
            seen |= a;
            h ^= a;
            h *= detail::murmurM;
        }
        if ((std::uint32_t(seen) | std::uint32_t(seen >> 32)) >= 0xd800u)
            return detail::hashMurmur2Encoded(text);
        return detail::murmurFinish(h);
    }
}

/// Hash functors the maps pick by key type; the result is reduced modulo the bucket count in 64
/// bits. Hashes of 32 bits say so by their result type, which lets a map reduce them cheaper.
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
    std::uint32_t operator()(std::uint32_t key) const { return hashInteger(key); }
};

template <>
struct hash<std::int32_t>
{
    std::uint32_t operator()(std::int32_t key) const { return hashInteger(std::uint32_t(key)); }
};

template <>
struct hash<std::uint16_t>
{
    std::uint32_t operator()(std::uint16_t key) const { return hashInteger(key); }
};

template <typename T>
struct hash<T*>
{
    std::uint32_t operator()(const T* key) const { return hashPointer(key); }
};

/// Text keys: zero-terminated wide text owned by the caller; never copied by a map.
struct hash_text
{
    std::uint32_t operator()(const wchar_t* key) const { return hashMurmur2(key); }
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
        // Texts that differ mostly do so at once; the library compare is quicker on the rest.
        return *a == *b && std::wcscmp(a, b) == 0;
    }
};

template <typename Key>
struct equal_to
{
    bool operator()(const Key& a, const Key& b) const { return a == b; }
};

} // namespace kvtl
