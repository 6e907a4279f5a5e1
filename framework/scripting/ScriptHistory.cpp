/*
 * Keeps the entered lines in memory with a cursor over them; loading and adding both put the
 * cursor past the last entry, step moves it from there, and saving leaves the list and the cursor
 * alone.
 */
#include "framework/scripting/ScriptHistory.h"

#include "framework/scripting/ScriptFiles.h"

#include "platform/kvutils/StringConversion.h"

#include <algorithm>

namespace ORV {

void ScriptHistory::load(const wxString& path)
{
    m_entries.clear();
    std::vector<std::wstring> lines;
    if (!path.empty() && scriptfiles::readTextLines(path.ToStdWstring(), lines))
        for (const std::wstring& line : lines)
            if (!line.empty())
                m_entries.emplace_back(line);
    m_position = m_entries.size();
}

bool ScriptHistory::save(const wxString& path) const
{
    if (path.empty())
        return true;
    const std::size_t count = m_entries.size();
    const std::size_t keep = static_cast<std::size_t>(std::max(m_length, 0));
    std::string bytes;
    // With 250 entries and a length of 200 writing starts at index 50. A negative length counts as
    // 0 and gives an empty file.
    for (std::size_t i = count > keep ? count - keep : 0; i < count; ++i) {
        bytes += KVutils::wideToUtf8(m_entries[i].ToStdWstring());
        bytes += '\n';
    }
    return scriptfiles::writeFileAtomically(path.ToStdWstring(), bytes);
}

void ScriptHistory::add(const wxString& line)
{
    // Only the last entry is compared, so a, b, a keeps all three.
    if (m_entries.empty() || m_entries.back() != line)
        m_entries.push_back(line);
    m_position = m_entries.size();
}

wxString ScriptHistory::step(bool up)
{
    const std::uint64_t count = m_entries.size();
    // Unsigned on purpose: up from the oldest entry wraps past the end, onto the new line.
    m_position = up ? m_position - 1 : m_position + 1;
    // Catches both ends: with 3 entries, down from 3 gives 4, up from 0 gives the largest value,
    // and both become 3.
    if (m_position > count)
        m_position = count;
    return m_position == count ? wxString() : m_entries[static_cast<std::size_t>(m_position)];
}

} // namespace ORV
