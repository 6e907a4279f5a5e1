/*
 * Maps tokens to text pointers and keeps text copied from the wire in a page arena. The map holds
 * pointers, not characters, so clear() must empty it whenever the arena is reset. lookup() answers
 * an absent token with placeholder text instead of null.
 */
#include "app/capture/StringCache.h"

#include "app/shell/qScopeNetLog.h"

StringCache* gStringCache = nullptr;

StringCache::StringCache() : m_arena(0x10000, 0x20000), m_tokens(2500, kvtl::KVTLGetDefaultAllocator())
{
    clear();
    gStringCache = this;
}

StringCache::~StringCache()
{
    // A cache constructed later may have taken over the global, so only this object's own
    // registration is withdrawn.
    if (gStringCache == this)
        gStringCache = nullptr;
    m_arena.release();
}

void StringCache::clear()
{
    m_tokens.clear();
    m_arena.reset();
}

kvtl::insert_result StringCache::insert(std::uint16_t token, const wchar_t* text)
{
    // The map grows by its own rule and refuses rather than fill its table.
    const kvtl::insert_result result = m_tokens.try_insert(token, text);
    if (result == kvtl::insert_result::noSpace)
        qScopeNetLog::print(1, L"[StringCache] Token %u refused: the token table cannot grow", unsigned(token));
    return result;
}

kvtl::insert_result StringCache::insertWireText(std::uint16_t token, const std::uint8_t* bytes, std::size_t count)
{
    // The extra element is for the terminator. A duplicate token still uses up this space,
    // although the map keeps its first text.
    auto* text = static_cast<wchar_t*>(m_arena.alloc((std::uint64_t(count) + 1) * sizeof(wchar_t)));
    if (text == nullptr)
        return kvtl::insert_result::noSpace;
    // Each byte is one Latin-1 character: zero-extended, so 0xE9 reads as U+00E9.
    for (std::size_t i = 0; i < count; ++i)
        text[i] = wchar_t(bytes[i]);
    text[count] = 0;
    return insert(token, text);
}

const wchar_t* StringCache::lookup(std::uint16_t token) const
{
    if (token == invalidToken)
        return invalidTokenText;
    const wchar_t* text = nullptr;
    if (m_tokens.find(token, &text))
        return text;
    return missingEntryText;
}
