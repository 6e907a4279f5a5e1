#pragma once

// A main frame built by Lua: start-up scripts define functions that receive the frame and
// give it its menu bar (nested tables), its stock windows (made by name through the UI
// manager's factories) and its keyboard accelerators. The static UI lives as long as the
// frame; the layout UI can be cleared and built again.
//
// Menu bar description, as frame:setMenuBar takes it:
//   { { "&File", { { "&Open", "Ctrl+O", function() ... end },   -- item: label, [key], action
//                  "-",                                           -- separator
//                  { "&Recent", stock = "RecentFilesMenu" },      -- a stock menu as sub-menu
//                  { "&More", { ...items... } } } },              -- sub-menu
//     { "&Window", stock = "WindowMenu" } }                       -- a stock menu in the bar
// Keys are written as wx writes them ("Ctrl+Shift+S", "F5", "Esc").
//
// frame:addWindow(stockName, { name = ..., title = ..., dock = ... }) -> window object
//   name:  the window's name in window paths (the stock name by default);
//   title: its name in the docked layout, for the layout manager (the name by default);
//   dock:  "top", "bottom" or "centre", for windows of the static UI.

#include "framework/app/ORVBasicFrame.h"
#include "platform/kvlua/LuaClass.h"
#include "platform/kvlua/LuaUIManager.h"
#include "platform/kvlua/LuaWindow.h"

#include <wx/weakref.h>

#include <map>
#include <vector>

class wxBoxSizer;

namespace ORV {
class LayoutManager;
}

namespace kvlua {

class KVLUA_API LuaFrame : public ORV::ORVBasicFrame, public LuaWindow, public LuaClass
{
public:
    static constexpr const wchar_t* luaClassName = L"LuaFrame";
    static constexpr const char* luaClassNameUtf8 = "LuaFrame";

    /// `windowName` is the frame's name in window paths ("MainFrame").
    LuaFrame(ORV::ORVCommonApp* app, const wxString& windowName);
    ~LuaFrame() override;

    /// As ORVBasicFrame::Create; also makes the frame the root of its window paths. False
    /// when the window could not be made or the window name is taken.
    bool Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                long style, const wxString& name, const wxIcon& icon = wxNullIcon);

    /// Adds the frame's Lua methods (getName, setTitle, setMenuBar, addWindow,
    /// addAccelerator) to a class metatable.
    static void registerClassMembers(LuaPlus::LuaObject& metatable);
    wxString getLuaClassName() const override { return luaClassName; }

    /// Calls the global Lua function with the frame; false when it is missing or raises
    /// (the error goes to the state's _ALERT).
    bool initStaticUI(const wxString& functionName);
    /// The same; the windows it adds are the layout's and clearLayoutUI removes them.
    bool initLayoutUI(const wxString& functionName);
    /// Destroys the layout's windows (their window paths go with them). The layout manager
    /// lets go of each first and stops recording layout changes: emptying the layout is
    /// none, and its host starts recording again once it wants to.
    void clearLayoutUI();

    const wxString& getWindowName() const { return m_windowName; }
    /// The frame's own node in the window tree (null once the UI manager ended).
    LuaUINode* getNode() const;
    /// The layout's windows still alive, in the order added.
    std::vector<wxWindow*> getLayoutWindows() const;

    /// The docked-layout manager that places the layout's windows; none until the host
    /// gives one (the frame then lays them out side by side). Once given, the manager's
    /// managed window (a child of the frame) fills the frame's middle, and each window the
    /// layout script adds is registered with the manager under its title. Give it before
    /// the layout is built; the frame does not own it.
    ORV::LayoutManager* getLayoutManager() const { return m_layoutManager; }
    void setLayoutManager(ORV::LayoutManager* manager);

protected:
    /// Called for each window the layout script adds, after it is made and named.
    virtual void onLayoutWindowAdded(wxWindow* window, const wxString& name);

private:
    bool runBuildFunction(const wxString& functionName, bool layout);
    void onMenuCommand(wxCommandEvent& event);
    void clearMenuCommands();
    int addCommand(const LuaPlus::LuaObject& action);
    void runAction(const LuaPlus::LuaObject& action);

    int luaGetName(lua_State* L);
    int luaSetTitle(lua_State* L);
    int luaSetMenuBar(lua_State* L);
    int luaAddWindow(lua_State* L);
    int luaAddAccelerator(lua_State* L);

    friend class MenuBuilder;

    wxString m_windowName;
    ORV::LayoutManager* m_layoutManager = nullptr;
    wxBoxSizer* m_topSizer = nullptr;
    wxBoxSizer* m_layoutSizer = nullptr;
    wxBoxSizer* m_bottomSizer = nullptr;
    bool m_buildingLayout = false;
    std::vector<wxWeakRef<wxWindow>> m_layoutWindows;
    /// Commands of the menu bar's items, and of accelerators added on their own.
    std::map<int, LuaPlus::LuaObject> m_menuCommands;
    std::map<int, LuaPlus::LuaObject> m_keyCommands;
};

} // namespace kvlua
