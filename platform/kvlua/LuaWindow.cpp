/*
 * Keeps a window's accelerators in a list of its own and installs the complete table again after
 * each change. Without a window the list is still kept, but nothing is installed.
 */
#include "platform/kvlua/LuaWindow.h"

#include <wx/window.h>

#include <algorithm>

namespace kvlua {

void LuaWindow::addAccelerator(int flags, int keyCode, int commandId)
{
    auto sameKey = [flags, keyCode](const wxAcceleratorEntry& entry) {
        return entry.GetFlags() == flags && entry.GetKeyCode() == keyCode;
    };
    // Erasing first keeps one entry for each pair of flags and key: Ctrl+S for command 10, then
    // for 20, leaves only 20, at the end.
    m_accelerators.erase(std::remove_if(m_accelerators.begin(), m_accelerators.end(), sameKey), m_accelerators.end());
    m_accelerators.emplace_back(flags, keyCode, commandId);
    apply();
}

void LuaWindow::removeAcceleratorsOf(const std::vector<int>& commandIds)
{
    auto listed = [&commandIds](const wxAcceleratorEntry& entry) {
        return std::find(commandIds.begin(), commandIds.end(), entry.GetCommand()) != commandIds.end();
    };
    m_accelerators.erase(std::remove_if(m_accelerators.begin(), m_accelerators.end(), listed), m_accelerators.end());
    apply();
}

void LuaWindow::apply()
{
    if (m_window == nullptr)
        return;
    // An empty list has no entries to build a table from, so wx's null table clears the old one.
    if (m_accelerators.empty()) {
        m_window->SetAcceleratorTable(wxNullAcceleratorTable);
        return;
    }
    m_window->SetAcceleratorTable(wxAcceleratorTable(int(m_accelerators.size()), m_accelerators.data()));
}

} // namespace kvlua
