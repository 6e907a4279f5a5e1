/*
 * Converts between flag words and check box states for the network log, and queues printed lines
 * between threads. The two kinds of boxes read their bits in opposite senses: a set transmission
 * bit ticks its box, a set skip bit unticks it.
 */
#include "app/shell/qScopeNetLogModel.h"

#include "app/capture/qScopeNetPlayback.h"

#include <cwctype>

namespace netlog {

const DecodingCategory kDecodingCategories[kDecodingBoxCount] = {
    {L"Collision Contact Data", qScopeNetPlayback::SkipContacts},
    {L"Debug Draw", qScopeNetPlayback::SkipDebugDraw},
    {L"Scratchpad", qScopeNetPlayback::SkipScratchpad},
    {L"Tasks", qScopeNetPlayback::SkipTasks},
};

// Text after the digits is ignored, so " 12abc" gives 12. "-1" wraps to 0xFFFFFFFF and
// "4294967297" to 1.
std::uint32_t parseTxFlags(const std::wstring* stored)
{
    if (stored == nullptr)
        return kAllCategories;
    // As "%u" reads it: leading blanks, an optional sign, then digits, wrapping modulo 2^32.
    std::size_t at = 0;
    while (at < stored->size() && std::iswspace(wint_t((*stored)[at])))
        ++at;
    bool negative = false;
    if (at < stored->size() && ((*stored)[at] == L'-' || (*stored)[at] == L'+'))
        negative = (*stored)[at++] == L'-';
    std::uint32_t value = 0;
    bool digits = false;
    for (; at < stored->size() && (*stored)[at] >= L'0' && (*stored)[at] <= L'9'; ++at) {
        value = value * 10u + std::uint32_t((*stored)[at] - L'0');
        digits = true;
    }
    if (!digits)
        return kAllCategories;
    return negative ? 0u - value : value;
}

std::wstring formatTxFlags(std::uint32_t flags)
{
    return std::to_wstring(flags);
}

TransmissionBoxes transmissionBoxes(std::uint32_t txFlags)
{
    TransmissionBoxes ticked{};
    for (std::size_t i = 0; i < kTransmissionBoxCount; ++i)
        ticked[i] = (txFlags >> i) & 1u;
    return ticked;
}

// Does not always undo transmissionBoxes: stored flags 5 tick boxes 0 and 2, and those boxes give
// 0xFFFFFF05, because the bits without a box come back set.
std::uint32_t txFlagsFromBoxes(const TransmissionBoxes& ticked)
{
    std::uint32_t flags = kAllCategories;
    for (std::size_t i = 0; i < kTransmissionBoxCount; ++i)
        if (!ticked[i])
            flags &= ~(1u << i);
    return flags;
}

DecodingBoxes decodingBoxes(std::uint32_t skipFlags)
{
    DecodingBoxes ticked{};
    for (std::size_t j = 0; j < kDecodingBoxCount; ++j)
        ticked[j] = (skipFlags & kDecodingCategories[j].skipBit) == 0;
    return ticked;
}

std::uint32_t skipFlagsFromBoxes(std::uint32_t skipFlags, const DecodingBoxes& ticked)
{
    for (std::size_t j = 0; j < kDecodingBoxCount; ++j) {
        if (ticked[j])
            skipFlags &= ~kDecodingCategories[j].skipBit;
        else
            skipFlags |= kDecodingCategories[j].skipBit;
    }
    return skipFlags;
}

// The size is tested under the same lock as the push, so of three lines put before a take only the
// first returns true and one wake-up serves them all.
bool LineQueue::put(int level, const std::wstring& text)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_lines.push_back({level, text});
    return m_lines.size() == 1;
}

// Swaps the whole queue out, so the caller works through the lines without holding the lock.
std::deque<PendingLine> LineQueue::take()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::exchange(m_lines, {});
}

} // namespace netlog
