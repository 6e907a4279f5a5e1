#pragma once

// A window that Lua descriptions add keyboard accelerators to.

#include "platform/kvlua/KVLuaExport.h"

#include <wx/accel.h>

#include <vector>

class wxWindow;

namespace kvlua {

class KVLUA_API LuaWindow
{
public:
    explicit LuaWindow(wxWindow* window) : m_window(window) {}
    virtual ~LuaWindow() = default;
    LuaWindow(const LuaWindow&) = delete;
    LuaWindow& operator=(const LuaWindow&) = delete;

    /// `flags` are wx's accelerator flags, `keyCode` a wx key code (WXK_F5, 'S'); the
    /// command event of `commandId` goes to the window. A later key of the same flags
    /// replaces an earlier one.
    void addAccelerator(int flags, int keyCode, int commandId);
    /// The window's accelerators, in the order added.
    const std::vector<wxAcceleratorEntry>& getAccelerators() const { return m_accelerators; }

protected:
    /// Drops the accelerators of these commands (their menu went away).
    void removeAcceleratorsOf(const std::vector<int>& commandIds);

private:
    void apply();

    wxWindow* m_window;
    std::vector<wxAcceleratorEntry> m_accelerators;
};

} // namespace kvlua
