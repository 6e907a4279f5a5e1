#pragma once

// What the session panel's three pages show, without the windows: the game-log lines of
// the decoded frame and the cached ones, the memory rows with the selection calculator,
// and the string table by token.

#include <cstdint>
#include <string>
#include <vector>

class StringCache;
namespace qStore {
struct Value;
}

namespace session {

/// One game-log line; line is meaningful only with a source.
struct LogLine
{
    int kind = 0;
    std::wstring text;
    std::wstring source;
    int line = 0;
    bool hasSource = false;
};

/// The "Game Log" page's two lists.
class GameLog
{
public:
    /// Frame 0 (a new load) empties both lists, any other frame the per-frame list.
    void onFrameBegin(std::uint32_t frame);
    void onBufferReset();
    /// Into the cached list when cached, else the per-frame list; source null for none.
    void addLine(int kind, const wchar_t* text, const wchar_t* source, int line, bool cached);

    std::vector<LogLine> perFrame;
    std::vector<LogLine> cached;
};

/// One row of the "Memory" page.
struct MemoryRow
{
    std::wstring name;
    std::uint32_t bytes = 0;
    std::wstring bytesText;
    std::wstring kilobytesText;
};

/// The "Memory" page's list: rebuilt only when values were added below the branch.
class MemoryList
{
public:
    /// Rebuilds from the "MemoryUsage" branch (null: none) and the string cache (null:
    /// none); false, nothing changed, when there is no branch or no value was added
    /// below it since the last build.
    bool update(const qStore::Value* branch, const StringCache* cache);
    void onBufferReset();

    std::vector<MemoryRow> rows;
    std::uint32_t shownCount = 0;
};

/// Half the bytes used in the string cache's blocks (what the last memory row shows).
std::uint64_t stringCacheBytes(const StringCache& cache);

/// "%i b" of the selected rows' byte sum.
std::wstring selectedTotalText(std::uint64_t sum);
/// "%i b  =>  %i kb" of sum times the multiplier, and that divided by 1024.
std::wstring productText(std::uint64_t sum, int multiplier);

/// The "String Cache" rows: ("%04i" of the token, its text) for tokens 0 to count - 1;
/// entries with a token of count or more are not listed.
std::vector<std::pair<std::wstring, std::wstring>> stringRows(const StringCache& cache);

} // namespace session
