#pragma once

// The one-line script entry's history: the lines run, oldest first, a position walked with
// Up and Down, and the history file that keeps the newest lines across runs.

#include "framework/app/ORVCoreExport.h"

#include <wx/string.h>

#include <cstdint>
#include <vector>

namespace ORV {

class ORVCORE_API ScriptHistory
{
public:
    /// `length`: how many of the newest entries the file keeps.
    explicit ScriptHistory(int length = 200) : m_length(length) {}

    /// Replaces the entries with the file's non-empty lines (UTF-8); the position goes to the
    /// new line. A missing or unreadable file leaves the history empty.
    void load(const wxString& path);
    /// Writes the newest `length` entries, one a line, through a temporary file; nothing for
    /// an empty path or a file that cannot be written. False when a write failed.
    bool save(const wxString& path) const;

    /// Appends the line unless it equals the last entry; the position goes to the new line.
    void add(const wxString& line);
    /// One step to an older (`up`) or newer entry; the text to show, empty on the new line.
    /// Up from the oldest entry comes back to the new line.
    wxString step(bool up);

    const std::vector<wxString>& entries() const { return m_entries; }
    std::uint64_t position() const { return m_position; }
    int length() const { return m_length; }

private:
    std::vector<wxString> m_entries;
    // Equal to the number of entries on the new, empty line.
    std::uint64_t m_position = 0;
    int m_length;
};

} // namespace ORV
