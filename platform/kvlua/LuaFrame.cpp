/*
 * Runs Lua functions that furnish a frame with menus, stock windows and keys, and calls the
 * scripts' actions when a command arrives. Create comes first, because it enters the frame in the
 * window tree and makes the sizers that luaAddWindow fills. runBuildFunction then passes the frame
 * to a global function, whose method calls come back to the frame's Lua members. Menu and key
 * actions are stored as Lua functions by command id, and onMenuCommand looks them up there. A flag
 * set during the layout function decides whether a new window belongs to the layout, which
 * clearLayoutUI can remove, or to the static UI.
 */
#include "platform/kvlua/LuaFrame.h"

#include "framework/app/LayoutManager.h"
#include "platform/kvutils/StringConversion.h"
#include "platform/kvwidgets/Menu.h"

#include <wx/arrstr.h>
#include <wx/log.h>
#include <wx/sizer.h>

#include <memory>
#include <string>
#include <utility>

namespace kvlua {

namespace {

// A self-referencing description would otherwise recurse until the stack runs out.
constexpr int maxMenuDepth = 16;
// Each level keeps its item and its item table on the stack while the level below is read,
// and reads a label, a key or a stock name on top; the rest is room for an error message.
constexpr int menuLevelStackSlots = 8;

// Expects a string at the index, as lua_tolstring would turn a number into a string in place. The
// result is a copy, so the caller may pop the value at once.
wxString textAt(lua_State* L, int index)
{
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return wxString(KVutils::utf8ToWide(std::string_view(text, length)));
}

std::string utf8(const wxString& text)
{
    return KVutils::wideToUtf8(text.ToStdWstring());
}

// Raw field of the table at `table`, pushed.
int rawField(lua_State* L, int table, const char* name)
{
    // Pushing the name shifts relative indices, so the table index must be absolute.
    lua_pushstring(L, name);
    return lua_rawget(L, table);
}

// wx's parser skips modifiers it does not know, so they are checked here first: a key
// that silently lost its modifier would fire on the plain key.
bool parseKey(const wxString& text, wxAcceleratorEntry& entry)
{
    if (text.empty())
        return false;
    wxArrayString parts = wxSplit(text, '+', '\0');
    if (parts.size() > 1 && parts.back().empty()) { // "Ctrl++": the key is '+'
        parts.pop_back();
        parts.back() = "+";
    }
    // The last part is the key itself and is left to wx: "Ctrl+Shift+S" checks "ctrl" and "shift",
    // "F5" checks nothing, and "Super+S" is refused here.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const wxString modifier = parts[i].Lower();
        if (modifier != "ctrl" && modifier != "control" && modifier != "alt" && modifier != "shift"
            && modifier != "rawctrl" && modifier != "cmd")
            return false;
    }
    wxLogNull quiet; // refusals are reported to the script instead
    return entry.FromString(text) && entry.GetKeyCode() != 0;
}

} // namespace

/// Turns a menu bar description into menus, collecting its commands and keys; nothing
/// reaches the frame until the whole description has been read, so a faulty one changes
/// nothing.
class MenuBuilder
{
public:
    MenuBuilder(LuaFrame& frame, lua_State* L) : m_frame(frame), m_L(L) {}
    // commit empties m_commands, so what is left here are ids that never reached the frame.
    ~MenuBuilder()
    {
        for (const auto& [id, action] : m_commands)
            wxWindow::UnreserveControlId(id);
    }
    MenuBuilder(const MenuBuilder&) = delete;
    MenuBuilder& operator=(const MenuBuilder&) = delete;

    // The table index must be absolute, since values are pushed while the table is read. Each
    // entry stays on the stack until its menu is appended, so reads of it use its absolute
    // position too.
    std::unique_ptr<kvui::MenuBar> buildBar(int table)
    {
        auto bar = std::make_unique<kvui::MenuBar>();
        const lua_Integer count = lua_Integer(lua_rawlen(m_L, table));
        for (lua_Integer i = 1; i <= count; ++i) {
            const std::string where = "menu " + std::to_string(i);
            if (lua_rawgeti(m_L, table, i) != LUA_TTABLE)
                luaL_error(m_L, "%s: a menu is a table { title, items } or { title, stock = name }", where.c_str());
            const int entry = lua_gettop(m_L);
            const wxString title = label(entry, where);
            std::unique_ptr<kvui::Menu> menu = stockMenu(entry, where);
            if (!menu) {
                if (lua_rawgeti(m_L, entry, 2) != LUA_TTABLE)
                    luaL_error(m_L, "%s: the items must be a table", where.c_str());
                menu = buildItems(lua_gettop(m_L), where, 1);
                lua_pop(m_L, 1);
            }
            bar->Append(menu.release(), title);
            lua_pop(m_L, 1);
        }
        return bar;
    }

    /// Hands the commands and keys to the frame.
    void commit()
    {
        for (auto& [id, action] : m_commands)
            m_frame.m_menuCommands[id] = std::move(action);
        // Emptied so the destructor does not give back ids the frame now uses.
        m_commands.clear();
        for (const wxAcceleratorEntry& key : m_keys)
            m_frame.addAccelerator(key.GetFlags(), key.GetKeyCode(), key.GetCommand());
    }

private:
    wxString label(int entry, const std::string& where)
    {
        if (lua_rawgeti(m_L, entry, 1) != LUA_TSTRING)
            luaL_error(m_L, "%s: the label must be a string", where.c_str());
        wxString text = textAt(m_L, -1);
        lua_pop(m_L, 1);
        return text;
    }

    // The stock menu the entry names, or null when it names none.
    std::unique_ptr<kvui::Menu> stockMenu(int entry, const std::string& where)
    {
        const int type = rawField(m_L, entry, "stock");
        if (type == LUA_TNIL) {
            lua_pop(m_L, 1);
            return nullptr;
        }
        if (type != LUA_TSTRING)
            luaL_error(m_L, "%s: the stock menu name must be a string", where.c_str());
        const wxString name = textAt(m_L, -1);
        lua_pop(m_L, 1);
        std::unique_ptr<kvui::Menu> menu(LuaUIManager::createStockMenu(name, LuaPlus::LuaObject(LuaClassManager::getState(), entry)));
        if (!menu)
            luaL_error(m_L, "%s: there is no stock menu named '%s'", where.c_str(), utf8(name).c_str());
        return menu;
    }

    std::unique_ptr<kvui::Menu> buildItems(int table, const std::string& where, int depth)
    {
        // The items of a menu in the bar are depth 1, so depth 16 is still read and depth 17
        // raises the error.
        if (depth > maxMenuDepth)
            luaL_error(m_L, "%s: menus nest deeper than %d levels", where.c_str(), maxMenuDepth);
        // Lua promises a C function only 20 free slots, and nested levels would use them up: 16
        // levels of 8 slots need 128.
        if (!lua_checkstack(m_L, menuLevelStackSlots))
            luaL_error(m_L, "%s: no room on the Lua stack for another menu level", where.c_str());
        auto menu = std::make_unique<kvui::Menu>();
        const lua_Integer count = lua_Integer(lua_rawlen(m_L, table));
        for (lua_Integer i = 1; i <= count; ++i) {
            const std::string at = where + ", item " + std::to_string(i);
            const int type = lua_rawgeti(m_L, table, i);
            if (type == LUA_TSTRING && textAt(m_L, -1) == "-") {
                menu->addSeparator();
            } else if (type == LUA_TTABLE) {
                addItem(*menu, lua_gettop(m_L), at, depth);
            } else {
                luaL_error(m_L, "%s: an item is a table or \"-\"", at.c_str());
            }
            lua_pop(m_L, 1);
        }
        return menu;
    }

    // Decides by what the entry holds: a stock field wins, then a table in slot 2 makes a
    // sub-menu, and otherwise it is a command. For { "&Open", "Ctrl+O", f } slot 2 is a string, so
    // the action is read from slot 3; for { "&Quit", f } it is read from slot 2. An empty key
    // string also moves the action to slot 3 but sets no accelerator.
    void addItem(kvui::Menu& menu, int entry, const std::string& where, int depth)
    {
        const wxString text = label(entry, where);
        if (std::unique_ptr<kvui::Menu> stock = stockMenu(entry, where)) {
            menu.addSubMenu(text, stock.release());
            return;
        }
        const int second = lua_rawgeti(m_L, entry, 2);
        if (second == LUA_TTABLE) {
            std::unique_ptr<kvui::Menu> sub = buildItems(lua_gettop(m_L), where, depth + 1);
            menu.addSubMenu(text, sub.release());
            lua_pop(m_L, 1);
            return;
        }
        wxString keyText;
        int actionIndex = 2;
        if (second == LUA_TSTRING) {
            keyText = textAt(m_L, -1);
            actionIndex = 3;
        }
        lua_pop(m_L, 1);
        wxAcceleratorEntry key;
        if (!keyText.empty() && !parseKey(keyText, key))
            luaL_error(m_L, "%s: unknown key '%s'", where.c_str(), utf8(keyText).c_str());
        if (lua_rawgeti(m_L, entry, actionIndex) != LUA_TFUNCTION)
            luaL_error(m_L, "%s: the action must be a function", where.c_str());
        // The old menu bar's ids are still reserved at this point, so the new id cannot meet one
        // of them.
        const int id = wxWindow::NewControlId();
        m_commands[id] = LuaPlus::LuaObject(LuaClassManager::getState(), lua_gettop(m_L));
        lua_pop(m_L, 1);
        menu.add(text, id, false, keyText);
        if (!keyText.empty())
            m_keys.emplace_back(key.GetFlags(), key.GetKeyCode(), id);
    }

    LuaFrame& m_frame;
    lua_State* m_L;
    std::map<int, LuaPlus::LuaObject> m_commands;
    std::vector<wxAcceleratorEntry> m_keys;
};

LuaFrame::LuaFrame(ORV::ORVCommonApp* app, const wxString& windowName)
    : ORV::ORVBasicFrame(app), LuaWindow(this), m_windowName(windowName)
{
}

LuaFrame::~LuaFrame()
{
    clearMenuCommands();
    for (const auto& [id, action] : m_keyCommands)
        wxWindow::UnreserveControlId(id);
    m_keyCommands.clear();
    // getNode yields null for a frame whose Create failed because its name was taken, so the other
    // frame's root node stays.
    if (LuaUINode* node = getNode())
        LuaUIManager::removeRootNode(node);
}

bool LuaFrame::Create(wxWindow* parent, wxWindowID id, const wxString& title, const wxPoint& pos, const wxSize& size,
                      long style, const wxString& name, const wxIcon& icon)
{
    if (LuaUIManager::findRootNode(m_windowName) != nullptr)
        return false;
    if (!ORV::ORVBasicFrame::Create(parent, id, title, pos, size, style, name, icon))
        return false;
    LuaUIManager::addRootNode(m_windowName, this);

    // Until a layout manager places them, layout windows share the middle side by side.
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_topSizer = new wxBoxSizer(wxVERTICAL);
    m_layoutSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bottomSizer = new wxBoxSizer(wxVERTICAL);
    // Top and bottom have proportion 0 and keep the height their windows ask for; the middle has 1
    // and takes the rest.
    column->Add(m_topSizer, 0, wxEXPAND);
    column->Add(m_layoutSizer, 1, wxEXPAND);
    column->Add(m_bottomSizer, 0, wxEXPAND);
    SetSizer(column);

    Bind(wxEVT_MENU, &LuaFrame::onMenuCommand, this);
    return true;
}

// The name alone is not enough: another frame may hold it, so the node must also point to this
// window.
LuaUINode* LuaFrame::getNode() const
{
    LuaUINode* node = LuaUIManager::findRootNode(m_windowName);
    return node != nullptr && node->getWindow() == this ? node : nullptr;
}

// The method template takes argument 1 as the object, so a member's own arguments start at index
// 2. setMethod does nothing without a state, so LuaClassManager::init must come before.
void LuaFrame::registerClassMembers(LuaPlus::LuaObject& metatable)
{
    setMethod(metatable, "getName", &method<LuaFrame, &LuaFrame::luaGetName>);
    setMethod(metatable, "setTitle", &method<LuaFrame, &LuaFrame::luaSetTitle>);
    setMethod(metatable, "setMenuBar", &method<LuaFrame, &LuaFrame::luaSetMenuBar>);
    setMethod(metatable, "addWindow", &method<LuaFrame, &LuaFrame::luaAddWindow>);
    setMethod(metatable, "addAccelerator", &method<LuaFrame, &LuaFrame::luaAddAccelerator>);
}

bool LuaFrame::initStaticUI(const wxString& functionName)
{
    return runBuildFunction(functionName, false);
}

bool LuaFrame::initLayoutUI(const wxString& functionName)
{
    return runBuildFunction(functionName, true);
}

// Calls the function in protected mode with the frame as its only argument, then sets the stack
// back to its old height. An error does not undo what was done before it: windows already added
// stay.
bool LuaFrame::runBuildFunction(const wxString& functionName, bool layout)
{
    LuaPlus::LuaState* state = LuaClassManager::getState();
    if (state == nullptr)
        return false;
    lua_State* L = state->GetCState();
    const int top = lua_gettop(L);
    if (lua_getglobal(L, utf8(functionName).c_str()) != LUA_TFUNCTION) {
        lua_settop(L, top);
        return false;
    }
    pushLuaObject(L);
    // luaAddWindow reads the flag while the function runs. It is reset before the status is looked
    // at, so a failed script does not leave it set.
    m_buildingLayout = layout;
    const int status = lua_pcall(L, 1, 0, 0);
    m_buildingLayout = false;
    if (status != LUA_OK) {
        // Must come before the stack is reset, which would drop the error message.
        LuaPlus::ReportError(L);
        lua_settop(L, top);
        return false;
    }
    lua_settop(L, top);
    Layout();
    return true;
}

void LuaFrame::clearLayoutUI()
{
    std::vector<wxWeakRef<wxWindow>> windows;
    windows.swap(m_layoutWindows);
    // A notebook of the layout must never hold a destroyed page: the manager takes each of
    // its windows out of its pane as it destroys it. Emptying the panes is no change the
    // layout should keep, and the docking library reports some of it only later (closed
    // floating panes), so recording stays off.
    if (m_layoutManager != nullptr)
        m_layoutManager->stopRecordingLayoutChanges();
    for (wxWeakRef<wxWindow>& window : windows) {
        // Destroying one window can take another with it, and its weak reference is then null.
        if (!window)
            continue;
        if (m_layoutManager == nullptr || !m_layoutManager->destroyWindow(window.get()))
            window->Destroy();
    }
    Layout();
}

std::vector<wxWindow*> LuaFrame::getLayoutWindows() const
{
    std::vector<wxWindow*> alive;
    for (const wxWeakRef<wxWindow>& window : m_layoutWindows)
        if (window)
            alive.push_back(window.get());
    return alive;
}

void LuaFrame::onLayoutWindowAdded(wxWindow*, const wxString&) {}

void LuaFrame::setLayoutManager(ORV::LayoutManager* manager)
{
    m_layoutManager = manager;
    wxWindow* host = manager != nullptr ? manager->getManagedWindow() : nullptr;
    // The host joins the middle sizer only once and only as a child of this frame; before Create
    // there is no sizer to join. A null manager is just stored.
    if (host != nullptr && host->GetParent() == this && m_layoutSizer != nullptr && m_layoutSizer->GetItem(host) == nullptr) {
        m_layoutSizer->Add(host, 1, wxEXPAND);
        Layout();
    }
}

// Ids in both maps come from NewControlId, so an id is in one of them at most. Commands found in
// neither go on to other handlers.
void LuaFrame::onMenuCommand(wxCommandEvent& event)
{
    for (auto* commands : {&m_menuCommands, &m_keyCommands}) {
        auto found = commands->find(event.GetId());
        if (found != commands->end()) {
            // A copy: the action may replace the menu bar, and with it this entry.
            const LuaPlus::LuaObject action = found->second;
            runAction(action);
            return;
        }
    }
    event.Skip();
}

void LuaFrame::runAction(const LuaPlus::LuaObject& action)
{
    LuaPlus::LuaState* state = LuaClassManager::getState();
    if (state == nullptr || !action.IsFunction())
        return;
    lua_State* L = state->GetCState();
    const int top = lua_gettop(L);
    action.Push(L);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK)
        LuaPlus::ReportError(L);
    lua_settop(L, top);
}

// Collects the ids before the map is cleared, so that only the keys of menu items go. Accelerators
// from luaAddAccelerator sit in m_keyCommands and outlast a change of menu bar.
void LuaFrame::clearMenuCommands()
{
    std::vector<int> ids;
    for (const auto& [id, action] : m_menuCommands) {
        ids.push_back(id);
        wxWindow::UnreserveControlId(id);
    }
    m_menuCommands.clear();
    removeAcceleratorsOf(ids);
}

int LuaFrame::luaGetName(lua_State* L)
{
    const std::string name = utf8(m_windowName);
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int LuaFrame::luaSetTitle(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TSTRING);
    SetTitle(textAt(L, 2));
    return 0;
}

// The order matters. The new bar is built first, so a bad description raises its error while the
// old menus are still in place. The old commands are cleared before commit, as clearing afterwards
// would drop the new ones. The old bar is fetched before SetMenuBar replaces it, and is null when
// there was none, which delete accepts.
int LuaFrame::luaSetMenuBar(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TTABLE);
    MenuBuilder builder(*this, L);
    std::unique_ptr<kvui::MenuBar> bar = builder.buildBar(2);
    clearMenuCommands();
    wxMenuBar* old = GetMenuBar();
    SetMenuBar(bar.release());
    delete old;
    builder.commit();
    return 0;
}

// Reads the options, makes the stock window, names it in the window tree, places it and returns
// its Lua object. The checks of arguments and name come before createStockWindow, so a call they
// refuse makes no window.
int LuaFrame::luaAddWindow(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TSTRING);
    const int optionsType = lua_type(L, 3);
    if (optionsType != LUA_TNONE && optionsType != LUA_TNIL)
        luaL_checktype(L, 3, LUA_TTABLE);
    const wxString stockName = textAt(L, 2);
    wxString name = stockName;
    wxString title;
    wxString dock = "centre";
    if (optionsType == LUA_TTABLE) {
        using Field = std::pair<const char*, wxString*>;
        for (auto [field, value] : {Field("name", &name), Field("title", &title), Field("dock", &dock)}) {
            const int type = rawField(L, 3, field);
            if (type == LUA_TSTRING)
                *value = textAt(L, -1);
            else if (type != LUA_TNIL)
                luaL_argerror(L, 3, lua_pushfstring(L, "the field '%s' must be a string", field));
            lua_pop(L, 1);
        }
    }
    if (title.empty())
        title = name;
    if (dock != "top" && dock != "bottom" && dock != "centre")
        luaL_argerror(L, 3, "'dock' is \"top\", \"bottom\" or \"centre\"");
    // The node is added only in Create, which goes on to make the sizers, so past this check they
    // exist too.
    LuaUINode* frameNode = getNode();
    if (frameNode == nullptr)
        return luaL_error(L, "the frame '%s' has no window path", utf8(m_windowName).c_str());
    if (frameNode->findChild(name) != nullptr || name.empty() || name.Find('/') != wxNOT_FOUND)
        return luaL_error(L, "'%s' cannot name a window of '%s' (taken, empty or holding '/')", utf8(name).c_str(),
                          utf8(m_windowName).c_str());

    const LuaPlus::LuaObject options = optionsType == LUA_TTABLE ? LuaPlus::LuaObject(LuaClassManager::getState(), 3)
                                                                  : LuaPlus::LuaObject(LuaClassManager::getState());
    wxWindow* window = LuaUIManager::createStockWindow(stockName, options, this);
    if (window == nullptr)
        return luaL_error(L, "there is no stock window named '%s'", utf8(stockName).c_str());
    LuaUINode* node = frameNode->addChild(name, window);

    // The layout manager places the layout's windows in its panes; a window of another
    // parent (a factory's choice) cannot join the frame's sizers.
    const bool managed = m_buildingLayout && m_layoutManager != nullptr;
    // Layout windows ignore the dock: the manager places them, or they share the middle with equal
    // weight. In the static UI, "top" and "bottom" go to their own sizers with proportion 0.
    if (!managed && window->GetParent() == this) {
        if (m_buildingLayout || dock == "centre")
            m_layoutSizer->Add(window, 1, wxEXPAND);
        else
            (dock == "top" ? m_topSizer : m_bottomSizer)->Add(window, 0, wxEXPAND);
    }
    if (m_buildingLayout) {
        m_layoutWindows.emplace_back(window);
        if (managed)
            m_layoutManager->addWindow(window, title);
        onLayoutWindowAdded(window, name);
    }
    Layout();
    node->pushLuaObject(L);
    return 1;
}

int LuaFrame::luaAddAccelerator(lua_State* L)
{
    luaL_checktype(L, 2, LUA_TSTRING);
    luaL_checktype(L, 3, LUA_TFUNCTION);
    const wxString keyText = textAt(L, 2);
    wxAcceleratorEntry key;
    if (!parseKey(keyText, key))
        luaL_argerror(L, 2, lua_pushfstring(L, "unknown key '%s'", utf8(keyText).c_str()));
    // Reserved only after the key was accepted, and then kept until the frame is destroyed.
    const int id = wxWindow::NewControlId();
    m_keyCommands[id] = LuaPlus::LuaObject(LuaClassManager::getState(), 3);
    addAccelerator(key.GetFlags(), key.GetKeyCode(), id);
    return 0;
}

} // namespace kvlua
