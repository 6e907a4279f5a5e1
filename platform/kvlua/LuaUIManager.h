#pragma once

// The Lua UI manager: the stock window and menu factories that Lua UI descriptions ask by
// name, and the tree of named windows behind window paths ("MainFrame/Viewport").
// GUI thread only.

#include "platform/kvlua/LuaClass.h"

#include <wx/event.h>
#include <wx/string.h>

#include <memory>
#include <vector>

class wxWindow;
class wxWindowDestroyEvent;

namespace kvui {
class Menu;
}

namespace kvlua {

/// True when a name asked for by a script is the stock name (letter case ignored).
KVLUA_API bool isStockName(const wxString& asked, const wxString& stockName);

/// Makes windows by stock name; null for a name that is not its own.
class KVLUA_API LuaUIStockWindowFactory
{
public:
    virtual ~LuaUIStockWindowFactory() = default;
    /// `args` is the script's description of the window (nil or a table).
    virtual wxWindow* createStockWindow(const wxString& name, const LuaPlus::LuaObject& args, wxWindow* parent) = 0;
};

/// Makes menus by stock name; null for a name that is not its own.
class KVLUA_API LuaUIStockMenuFactory
{
public:
    virtual ~LuaUIStockMenuFactory() = default;
    virtual kvui::Menu* createStockMenu(const wxString& name, const LuaPlus::LuaObject& args) = 0;
};

/// A named window in the window tree; its Lua object offers getName, getPath, show and
/// isShown. Removed when its window is destroyed.
class KVLUA_API LuaUINode : public LuaClass
{
public:
    static constexpr const wchar_t* luaClassName = L"LuaUINode";
    static constexpr const char* luaClassNameUtf8 = "LuaUINode";

    LuaUINode(LuaUINode* parent, const wxString& name, wxWindow* window);
    ~LuaUINode() override;

    wxString getLuaClassName() const override { return luaClassName; }
    const wxString& getName() const { return m_name; }
    wxWindow* getWindow() const { return m_window; }
    LuaUINode* getParent() const { return m_parent; }
    /// Names from the root down, joined by "/".
    wxString getPath() const;
    LuaUINode* findChild(const wxString& name) const;
    /// A new child; null when the name is empty, holds "/" or is taken.
    LuaUINode* addChild(const wxString& name, wxWindow* window);
    /// Destroys the child node (not its window).
    void removeChild(LuaUINode* child);

    static void registerClassMembers(LuaPlus::LuaObject& metatable);

private:
    int luaGetName(lua_State* L);
    int luaGetPath(lua_State* L);
    int luaShow(lua_State* L);
    int luaIsShown(lua_State* L);
    void watchWindow();
    void onWindowDestroyed(wxWindowDestroyEvent& event);

    LuaUINode* m_parent;
    wxString m_name;
    wxWindow* m_window;
    std::vector<std::unique_ptr<LuaUINode>> m_children;
};

/// A window path resolved against the window tree when it is made.
class KVLUA_API LuaUIPath
{
public:
    explicit LuaUIPath(const wxString& path);
    bool isValid() const { return m_node != nullptr; }
    LuaUINode* getNode() const { return m_node; }

private:
    LuaUINode* m_node = nullptr;
};

class KVLUA_API LuaUIManager
{
public:
    /// Starts on the class manager's state (LuaClassManager::init first) and makes the
    /// metatables of the library's classes. False without a class manager.
    static bool init(LuaPlus::LuaState* state);
    /// Forgets the factories and the window tree (the windows stay).
    static void term();
    static bool isInitialised();

    /// Factories are not owned; each is asked in the order added until one makes the item.
    static void addStockWindowFactory(LuaUIStockWindowFactory* factory);
    static void removeStockWindowFactory(LuaUIStockWindowFactory* factory);
    static void addStockMenuFactory(LuaUIStockMenuFactory* factory);
    static void removeStockMenuFactory(LuaUIStockMenuFactory* factory);
    static wxWindow* createStockWindow(const wxString& name, const LuaPlus::LuaObject& args, wxWindow* parent);
    static kvui::Menu* createStockMenu(const wxString& name, const LuaPlus::LuaObject& args);

    /// A root of the window tree (a frame's window name); null when the name is taken.
    static LuaUINode* addRootNode(const wxString& name, wxWindow* window);
    static void removeRootNode(LuaUINode* node);
    static LuaUINode* findRootNode(const wxString& name);
};

} // namespace kvlua
