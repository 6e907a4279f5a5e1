#pragma once

// What the log view window lists, free of any window: every message line kept with its
// level and timestamp, the levels shown, the filtered list, and the log file read back.

#include "framework/app/ORVCoreExport.h"

#include <istream>
#include <string>
#include <vector>

namespace ORV {

/// One kept line of a message.
struct ORVCORE_API LogViewMessage
{
    int level = 0;
    std::wstring text;      // tabs replaced by two blanks
    std::wstring timestamp; // may be empty
    bool continuation = false;
    bool operator==(const LogViewMessage&) const = default;
};

class ORVCORE_API LogViewModel
{
public:
    static constexpr int levelCount = 5;

    /// "Info", "Warning", "ERROR", "Debug" or "StdOut"; empty outside 0 to 4.
    static const wchar_t* typeText(int level);
    /// The timestamp text of a time in milliseconds since start: whole seconds, "%05i".
    static std::wstring timestampText(long milliseconds);
    /// Log-file lines (UTF-8) as kept messages (a header line has its first "|" at index 7).
    static std::vector<LogViewMessage> parseLogFile(std::istream& in);

    /// Keeps each line of the text; returns the lines as they came (tabs included), for
    /// the rows added on arrival.
    std::vector<LogViewMessage> add(int level, const std::wstring& text, const std::wstring& timestamp);
    /// Appends messages read back from the file.
    void append(const std::vector<LogViewMessage>& messages);
    void clear();

    bool isShown(int level) const;
    /// Levels outside 0 to 4 change nothing.
    void setShown(int level, bool shown);
    void toggle(int level) { setShown(level, !isShown(level)); }
    unsigned shownLevels() const { return m_shown; }

    /// Refills the filtered list from the shown levels and returns what the list shows.
    const std::vector<LogViewMessage>& filter();
    const std::vector<LogViewMessage>& all() const { return m_all; }

private:
    unsigned m_shown = 31;
    std::vector<LogViewMessage> m_all;
    std::vector<LogViewMessage> m_filtered;
};

} // namespace ORV
