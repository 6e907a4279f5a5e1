#pragma once

// The capture's table from 16-bit string tokens to text. The runtime sends every name
// once, in the zero frame; later packets carry tokens only.

#include "app/capture/PageArena.h"
#include "kvtl/hashmap_dense_dynamic.h"

#include <cstddef>
#include <cstdint>

class StringCache
{
public:
    /// Text of the token that means "no string".
    static constexpr std::uint16_t invalidToken = 0xFFFF;
    static constexpr const wchar_t* invalidTokenText = L"-- invalid string token --";
    static constexpr const wchar_t* missingEntryText = L"-- error: no cache entry --";

    StringCache();
    StringCache(const StringCache&) = delete;
    StringCache& operator=(const StringCache&) = delete;
    ~StringCache();

    /// Forgets every token and resets the arena (its blocks are kept for the next scan).
    void clear();
    /// Binds token to text (zero-ended, normally inside arena()). A token already present
    /// keeps its first text (`present`); `noSpace` when the map could not grow.
    kvtl::insert_result insert(std::uint16_t token, const wchar_t* text);
    /// Copies count bytes of 8-bit wire text into the arena, one Latin-1 character per
    /// byte, ends the copy with a terminator and binds it to token. The text is read no
    /// further than count bytes.
    kvtl::insert_result insertWireText(std::uint16_t token, const std::uint8_t* bytes, std::size_t count);
    /// The token's text, the invalid-token text for 0xFFFF or the missing-entry text.
    const wchar_t* lookup(std::uint16_t token) const;

    PageArena& arena() { return m_arena; }
    const PageArena& arena() const { return m_arena; }
    /// Visits every entry, in no particular order: f(token, text).
    template <typename F>
    void forEachEntry(F&& f) const
    {
        m_tokens.for_each([&](std::uint16_t token, const wchar_t* const& text) { f(token, text); });
    }
    std::uint32_t size() const { return m_tokens.size(); }
    std::uint32_t bucketCount() const { return m_tokens.bucket_count(); }

private:
    PageArena m_arena;
    kvtl::hashmap_dense_dynamic<std::uint16_t, const wchar_t*> m_tokens;
};

/// The one cache, owned by the decoder; null while none exists.
extern StringCache* gStringCache;
