/*
 * Keeps a tree of named windows that scripts reach by path, and lists of factories that make stock
 * windows and menus. Nodes are owned by their parent or by the root list, while factories and
 * windows are only pointed to. A node listens for the destruction of its window and then has its
 * owner delete it, so the tree follows the windows. The Lua methods of a node work on the same
 * tree once init has registered them.
 */
#include "platform/kvlua/LuaUIManager.h"

#include "platform/kvlua/LuaFrame.h"
#include "platform/kvutils/StringConversion.h"

#include <wx/tokenzr.h>
#include <wx/window.h>

#include <algorithm>

namespace kvlua {

namespace {

// Set by a successful init and cleared by term; the factory lists and the tree work without
// looking at it.
bool gInitialised = false;
std::vector<LuaUIStockWindowFactory*> gWindowFactories;
std::vector<LuaUIStockMenuFactory*> gMenuFactories;


void pushText(lua_State* L, const wxString& text)
{
    // The length is passed along, so text with an embedded zero arrives whole. Lua copies the
    // bytes, so the local string may go afterwards.
    const std::string utf8 = KVutils::wideToUtf8(text.ToStdWstring());
    lua_pushlstring(L, utf8.data(), utf8.size());
}

bool isUsableName(const wxString& name)
{
    // A "/" inside a name could never be found again, because LuaUIPath splits paths there.
    return !name.empty() && name.Find('/') == wxNOT_FOUND;
}

template <class T>
void addOnce(std::vector<T*>& list, T* item)
{
    // Null is ignored, and an item added twice keeps its first place, so it is asked once and in
    // its original turn.
    if (item != nullptr && std::find(list.begin(), list.end(), item) == list.end())
        list.push_back(item);
}

template <class T>
void removeItem(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

using Nodes = std::vector<std::unique_ptr<LuaUINode>>;
// Holding nodes by pointer keeps their addresses fixed when the list grows; children's parent
// pointers and the bound event handlers rely on that.
Nodes gRoots;

// Compares names with letter case, unlike isStockName: "viewport" does not find "Viewport".
LuaUINode* findNode(const Nodes& nodes, const wxString& name)
{
    for (const auto& node : nodes)
        if (node->getName() == name)
            return node.get();
    return nullptr;
}

// The node is destroyed after it left the list, so a destroy handler that looks the list
// up again finds it gone.
void destroyNode(Nodes& nodes, LuaUINode* node)
{
    auto found = std::find_if(nodes.begin(), nodes.end(), [node](const auto& each) { return each.get() == node; });
    if (found == nodes.end())
        return;
    // Ownership moves to a local, so the node dies on return, after the erase. The caller's
    // pointer is dangling from then on.
    std::unique_ptr<LuaUINode> gone = std::move(*found);
    nodes.erase(found);
}

} // namespace

bool isStockName(const wxString& asked, const wxString& stockName)
{
    return asked.IsSameAs(stockName, false);
}

LuaUINode::LuaUINode(LuaUINode* parent, const wxString& name, wxWindow* window)
    : m_parent(parent), m_name(name), m_window(window)
{
    watchWindow();
}

LuaUINode::~LuaUINode()
{
    // Children go first, while this node is still whole, and each lets go of its own window.
    m_children.clear();
    // A window that outlives its node must not call back into it. After onWindowDestroyed the
    // pointer is already null and this is skipped.
    if (m_window != nullptr)
        m_window->Unbind(wxEVT_DESTROY, &LuaUINode::onWindowDestroyed, this);
}

void LuaUINode::watchWindow()
{
    if (m_window != nullptr)
        m_window->Bind(wxEVT_DESTROY, &LuaUINode::onWindowDestroyed, this);
}

void LuaUINode::onWindowDestroyed(wxWindowDestroyEvent& event)
{
    // Skipping lets the other handlers of the window see the event too.
    event.Skip();
    // Destroy events travel up from child windows, so one that is not about this node's own window
    // must leave the node alone.
    if (event.GetEventObject() != m_window)
        return;
    // This node goes with its window; the children's windows go with it too.
    m_window->Unbind(wxEVT_DESTROY, &LuaUINode::onWindowDestroyed, this);
    // Cleared before the removal below, so the destructor does not touch the dying window. The
    // removal deletes this node, so nothing may use its members after it.
    m_window = nullptr;
    if (m_parent != nullptr)
        m_parent->removeChild(this);
    else
        LuaUIManager::removeRootNode(this);
}

wxString LuaUINode::getPath() const
{
    // Builds the path by recursion up to the root: for C under B under root A, the calls return
    // "A", "A/B" and "A/B/C".
    return m_parent != nullptr ? m_parent->getPath() + "/" + m_name : m_name;
}

LuaUINode* LuaUINode::findChild(const wxString& name) const
{
    return findNode(m_children, name);
}

LuaUINode* LuaUINode::addChild(const wxString& name, wxWindow* window)
{
    if (!isUsableName(name) || findChild(name) != nullptr)
        return nullptr;
    m_children.push_back(std::make_unique<LuaUINode>(this, name, window));
    return m_children.back().get();
}

void LuaUINode::removeChild(LuaUINode* child)
{
    destroyNode(m_children, child);
}

int LuaUINode::luaGetName(lua_State* L)
{
    pushText(L, m_name);
    return 1;
}

int LuaUINode::luaGetPath(lua_State* L)
{
    pushText(L, getPath());
    return 1;
}

int LuaUINode::luaShow(lua_State* L)
{
    // In a call such as node:show(true) the node is argument 1 and the flag argument 2. Anything
    // but a boolean raises a Lua error; nil does not count as false.
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    if (m_window != nullptr) {
        m_window->Show(lua_toboolean(L, 2) != 0);
        // The parent lays itself out again so that its sizer closes the gap of a hidden window or
        // makes room for a shown one.
        if (wxWindow* parent = m_window->GetParent())
            parent->Layout();
    }
    return 0;
}

int LuaUINode::luaIsShown(lua_State* L)
{
    // Tells the window's own state: it can be true while a parent is hidden. A node without a
    // window answers false.
    lua_pushboolean(L, m_window != nullptr && m_window->IsShown());
    return 1;
}

void LuaUINode::registerClassMembers(LuaPlus::LuaObject& metatable)
{
    setMethod(metatable, "getName", &method<LuaUINode, &LuaUINode::luaGetName>);
    setMethod(metatable, "getPath", &method<LuaUINode, &LuaUINode::luaGetPath>);
    setMethod(metatable, "show", &method<LuaUINode, &LuaUINode::luaShow>);
    setMethod(metatable, "isShown", &method<LuaUINode, &LuaUINode::luaIsShown>);
}

LuaUIPath::LuaUIPath(const wxString& path)
{
    // This mode drops empty parts, so "/A//B/" resolves like "A/B"; a path of slashes alone leaves
    // the node null.
    wxStringTokenizer parts(path, "/", wxTOKEN_STRTOK);
    if (!parts.HasMoreTokens())
        return;
    LuaUINode* node = LuaUIManager::findRootNode(parts.GetNextToken());
    // The first name that is not found ends the walk with null, so a partly matching path is
    // invalid as a whole. The node found is not owned and must not be used after its removal.
    while (node != nullptr && parts.HasMoreTokens())
        node = node->findChild(parts.GetNextToken());
    m_node = node;
}

bool LuaUIManager::init(LuaPlus::LuaState* state)
{
    // The metatables are made through the class manager, so a state other than its own is turned
    // down before anything changes.
    if (state == nullptr || LuaClassManager::getState() != state)
        return false;
    LuaPlus::LuaObject node = LuaClassManager::createClassMetatable(LuaUINode::luaClassName, wxString());
    LuaUINode::registerClassMembers(node);
    LuaClassManager::buildMetatable_simpleTableNoGC(node);
    LuaPlus::LuaObject frame = LuaClassManager::createClassMetatable(LuaFrame::luaClassName, wxString());
    LuaFrame::registerClassMembers(frame);
    LuaClassManager::buildMetatable_simpleTableNoGC(frame);
    gInitialised = true;
    return true;
}

void LuaUIManager::term()
{
    gWindowFactories.clear();
    gMenuFactories.clear();
    // Destroying the nodes also unbinds them from their windows, so a window closed later does not
    // call a dead node.
    gRoots.clear();
    gInitialised = false;
}

bool LuaUIManager::isInitialised()
{
    return gInitialised;
}

void LuaUIManager::addStockWindowFactory(LuaUIStockWindowFactory* factory)
{
    addOnce(gWindowFactories, factory);
}

void LuaUIManager::removeStockWindowFactory(LuaUIStockWindowFactory* factory)
{
    removeItem(gWindowFactories, factory);
}

void LuaUIManager::addStockMenuFactory(LuaUIStockMenuFactory* factory)
{
    addOnce(gMenuFactories, factory);
}

void LuaUIManager::removeStockMenuFactory(LuaUIStockMenuFactory* factory)
{
    removeItem(gMenuFactories, factory);
}

wxWindow* LuaUIManager::createStockWindow(const wxString& name, const LuaPlus::LuaObject& args, wxWindow* parent)
{
    // A factory may remove itself while it is asked, so walk a copy.
    const std::vector<LuaUIStockWindowFactory*> factories = gWindowFactories;
    for (LuaUIStockWindowFactory* factory : factories)
        if (wxWindow* window = factory->createStockWindow(name, args, parent))
            return window;
    return nullptr;
}

kvui::Menu* LuaUIManager::createStockMenu(const wxString& name, const LuaPlus::LuaObject& args)
{
    // Copied for the same reason as in createStockWindow: the list may change while a factory is
    // asked.
    const std::vector<LuaUIStockMenuFactory*> factories = gMenuFactories;
    for (LuaUIStockMenuFactory* factory : factories)
        if (kvui::Menu* menu = factory->createStockMenu(name, args))
            return menu;
    return nullptr;
}

LuaUINode* LuaUIManager::addRootNode(const wxString& name, wxWindow* window)
{
    if (!isUsableName(name) || findRootNode(name) != nullptr)
        return nullptr;
    gRoots.push_back(std::make_unique<LuaUINode>(nullptr, name, window));
    return gRoots.back().get();
}

void LuaUIManager::removeRootNode(LuaUINode* node)
{
    destroyNode(gRoots, node);
}

LuaUINode* LuaUIManager::findRootNode(const wxString& name)
{
    return findNode(gRoots, name);
}

} // namespace kvlua
