#pragma once

// What the network log's check boxes mean, without the windows: the transmission flags
// (which stream categories the runtime sends, kept in "Network/txFlags"), the decoder's
// skip flags behind the "Decoding" boxes, and the queue that hands lines printed on any
// thread to the UI thread in order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace netlog {

inline constexpr std::size_t kTransmissionBoxCount = 8;
inline constexpr std::size_t kDecodingBoxCount = 4;
inline constexpr std::uint32_t kAllCategories = 0xFFFFFFFFu;
/// Where the transmission choice lives across runs.
inline constexpr const wchar_t* kTxFlagsKey = L"Network/txFlags";

/// A "Decoding" box: its label and its bit in the decoder's skip flags (set = skipped).
struct DecodingCategory
{
    const wchar_t* name;
    std::uint32_t skipBit;
};
extern const DecodingCategory kDecodingCategories[kDecodingBoxCount];

using TransmissionBoxes = std::array<bool, kTransmissionBoxCount>;
using DecodingBoxes = std::array<bool, kDecodingBoxCount>;

/// The stored text read as "%u"; every category when the text is missing (null) or holds
/// no number.
std::uint32_t parseTxFlags(const std::wstring* stored);
/// The text stored for flags (decimal, unsigned).
std::wstring formatTxFlags(std::uint32_t flags);

/// Box i is ticked when bit i is set.
TransmissionBoxes transmissionBoxes(std::uint32_t txFlags);
/// Every bit set, then bit i cleared for each unticked box i (bits 8 to 31 stay set).
std::uint32_t txFlagsFromBoxes(const TransmissionBoxes& ticked);

/// A box is ticked when its bit is clear.
DecodingBoxes decodingBoxes(std::uint32_t skipFlags);
/// skipFlags with each box's bit cleared when ticked and set when not; other bits kept.
std::uint32_t skipFlagsFromBoxes(std::uint32_t skipFlags, const DecodingBoxes& ticked);

/// One printed line waiting for the UI thread.
struct PendingLine
{
    int level;
    std::wstring text;
};

/// Lines printed on any thread, taken by the UI thread in the order they were put.
class LineQueue
{
public:
    /// True when the queue was empty: the caller then asks the UI thread to take.
    bool put(int level, const std::wstring& text);
    /// Every waiting line, oldest first.
    std::deque<PendingLine> take();

private:
    std::mutex m_lock;
    std::deque<PendingLine> m_lines;
};

} // namespace netlog
