/*
 * Turns session data into rows and texts for display, without touching any window. GameLog sorts
 * incoming lines into two lists, MemoryList rebuilds its rows when the change stamp of its store
 * branch has moved, and the free functions format sums and the string table. Only the two classes
 * hold state, so their owner has to pass buffer resets on to them, and frame starts to the log.
 */
#include "app/shell/qScopeSessionModels.h"

#include "app/capture/StringCache.h"
#include "app/capture/qStore.h"
#include "platform/kvutils/Format.h"

namespace session {

void GameLog::onFrameBegin(std::uint32_t frame)
{
    if (frame == 0)
        cached.clear();
    perFrame.clear();
}

void GameLog::onBufferReset()
{
    perFrame.clear();
    cached.clear();
}

void GameLog::addLine(int kind, const wchar_t* text, const wchar_t* source, int line, bool isCached)
{
    LogLine entry;
    entry.kind = kind;
    entry.text = text != nullptr ? text : L"";
    if (source != nullptr) {
        entry.source = source;
        entry.line = line;
        entry.hasSource = true;
    }
    (isCached ? cached : perFrame).push_back(std::move(entry));
}

std::uint64_t stringCacheBytes(const StringCache& cache)
{
    // Adds up the arena's blocks: two blocks with 4096 and 1000 bytes used give 5096 / 2 = 2548.
    std::uint64_t used = 0;
    const PageArena& arena = cache.arena();
    for (std::uint32_t i = 0; i < arena.blockCount(); ++i)
        used += arena.block(i)->used;
    return used / 2;
}

bool MemoryList::update(const qStore::Value* branch, const StringCache* cache)
{
    // The stamp is tested for equality only, and 0 stands for nothing shown yet, the state
    // onBufferReset restores.
    if (branch == nullptr || std::uint32_t(branch->changeStamp) == shownCount)
        return false;
    rows.clear();
    for (const qStore::Value* child : branch->children) {
        MemoryRow row;
        row.name = child->name != nullptr ? child->name : L"";
        row.bytes = child->unsignedValue;
        row.bytesText = KVutils::formatString(L"%u", row.bytes);
        // %g drops trailing zeros, while the cache row below keeps three decimals: 1536 bytes read
        // "1.5" here and "1.500" there.
        row.kilobytesText = KVutils::formatString(L"%g", double(row.bytes) / 1024.0);
        rows.push_back(std::move(row));
    }
    MemoryRow strings;
    const std::uint32_t entries = cache != nullptr ? cache->size() : 0;
    const std::uint64_t bytes = cache != nullptr ? stringCacheBytes(*cache) : 0;
    strings.name = KVutils::formatString(L"String Cache [%u entries]", entries);
    strings.bytes = std::uint32_t(bytes);
    strings.bytesText = KVutils::formatString(L"%I64u", bytes);
    strings.kilobytesText = KVutils::formatString(L"%.3f", double(bytes) / 1024.0);
    rows.push_back(std::move(strings));
    shownCount = std::uint32_t(branch->changeStamp);
    return true;
}

void MemoryList::onBufferReset()
{
    rows.clear();
    shownCount = 0;
}

std::wstring selectedTotalText(std::uint64_t sum)
{
    return KVutils::formatString(L"%I64u b", sum);
}

std::wstring productText(std::uint64_t sum, int multiplier)
{
    // A multiplier below 1 counts as 1. The kb value is rounded down: 3000 times 2 gives 6000 b
    // and 5 kb.
    const std::uint64_t product = sum * std::uint64_t(multiplier < 1 ? 1 : multiplier);
    return KVutils::formatString(L"%I64u b  =>  %I64u kb", product, product / 1024u);
}

std::vector<std::pair<std::wstring, std::wstring>> stringRows(const StringCache& cache)
{
    const std::uint32_t count = cache.size();
    // A token without an entry keeps its empty text, so row i stays token i.
    std::vector<std::wstring> texts(count);
    cache.forEachEntry([&](std::uint16_t token, const wchar_t* text) {
        // Only tokens below the count have a row.
        if (token < count && text != nullptr)
            texts[token] = text;
    });
    std::vector<std::pair<std::wstring, std::wstring>> rows;
    rows.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        rows.emplace_back(KVutils::formatString(L"%04i", int(i)), std::move(texts[i]));
    return rows;
}

} // namespace session
