/*
 * Fills the layout and window menus from the layout manager and turns a chosen item back into a
 * call on it. A follower in each base menu observes the manager and asks the menu for a later
 * refresh on any reported change; popping up then clears the items and calls rebuild(), which
 * derived menus override. Layout items are traced back through a map from item id to name, window
 * items through their text. The Layout menu's commands instead run through handlers bound on the
 * frame, so their destructor must unbind them while the frame is still there. The Window menu can
 * be arranged by a Lua table, with the remaining windows gathered in a sub-menu.
 */
#include "framework/app/LayoutMenus.h"

#include "framework/app/LayoutManager.h"
#include "framework/app/ManageLayoutsDialog.h"
#include "framework/app/ORVBasicFrame.h"
#include "framework/scripting/FrameworkLogging.h"

#include "platform/kvutils/BasicLogger.h"
#include "platform/kvwidgets/KVSimpleMultiOptionDialog.h"

#include <algorithm>

namespace ORV {

using KVutils::BasicLogger;

namespace {
// Levels of nested tables a Window menu description may have.
constexpr int kMaxWindowMenuDepth = 32;
} // namespace

// Destroys the first item until none is left. A sub-menu is deleted with its item, so pointers to
// sub-menus kept elsewhere are stale afterwards.
void clearMenu(wxMenu& menu)
{
    while (menu.GetMenuItemCount() > 0)
        menu.Destroy(menu.FindItemByPosition(0));
}

// --- following the manager -------------------------------------------------------------

class LayoutMenuFollower::Observer : public LayoutObserver
{
public:
    // Keeps a weak reference to the manager's lifetime token beside the raw pointer, as the
    // pointer alone cannot tell whether the manager still exists. The menu owns its follower and
    // so outlives this observer.
    Observer(LayoutManager* manager, kvui::Menu* menu) : m_manager(manager), m_alive(manager->lifetime()), m_menu(menu)
    {
        m_manager->observers.add(this);
    }
    ~Observer() override
    {
        // Menus go with the menu bar, which may be after the manager.
        if (!m_alive.expired())
            m_manager->observers.remove(this);
    }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // None of these callbacks touches the items directly. The change may come from
    // onItemSelected() of this same menu, whose item must survive until the handler returns.
    void onLayoutWindowAdded(wxWindow*, const wxString&) override { m_menu->refreshLater(); }
    void onLayoutWindowRemoved(wxWindow*, const wxString&) override { m_menu->refreshLater(); }
    void onLayoutWindowShown(wxWindow*, const wxString&, bool) override { m_menu->refreshLater(); }
    void onLayoutCreated(const wxString&) override { m_menu->refreshLater(); }
    void onLayoutDeleted(const wxString&) override { m_menu->refreshLater(); }
    void onLayoutRenamed(const wxString&, const wxString&) override { m_menu->refreshLater(); }
    void onLayoutSwitched(const wxString&, const wxString&) override { m_menu->refreshLater(); }
    void onLayoutLocked(const wxString&, bool) override { m_menu->refreshLater(); }
    void onCurrentLayoutChanged() override { m_menu->refreshLater(); }

private:
    LayoutManager* m_manager;
    std::weak_ptr<const bool> m_alive;
    kvui::Menu* m_menu;
};

LayoutMenuFollower::LayoutMenuFollower(LayoutManager* manager, kvui::Menu* menu)
{
    if (manager != nullptr)
        m_observer = std::make_unique<Observer>(manager, menu);
}

// Defined here because destroying the pointer needs the complete Observer type, which only this
// source file has.
LayoutMenuFollower::~LayoutMenuFollower() = default;

// --- bases -----------------------------------------------------------------------------

LayoutMenu::LayoutMenu(LayoutManager* manager) : m_manager(manager), m_follower(manager, this) {}

void LayoutMenu::onPoppedUp()
{
    clearMenu(*this);
    // The ids belong to the items just destroyed; kept entries could match a new item that
    // receives the same id.
    m_layoutItems.clear();
    rebuild();
}

void LayoutMenu::rebuild()
{
    for (const wxString& name : m_manager->getLayouts())
        addLayout(name);
}

// The label can differ from the name: a locked layout "Night" reads "Night  (locked)", while the
// map keeps "Night" for switching. The layout in use is ticked.
void LayoutMenu::addLayout(const wxString& name)
{
    // GTK draws no picture beside a check item, so the lock mark is part of the label: in
    // words, as the fonts a system has need not hold a lock symbol.
    static const wxString lockedMark = L"  (locked)";
    const bool locked = m_manager->isLayoutLocked(name);
    kvui::MenuItem* item = addCheck(locked ? name + lockedMark : name, wxID_ANY,
                                    name == m_manager->getCurrentLayout());
    m_layoutItems[item->GetId()] = name;
}

// An id that belongs to no layout gives an empty name, which onItemSelected() takes as nothing to
// switch to.
wxString LayoutMenu::getLayoutOfItem(int id) const
{
    auto found = m_layoutItems.find(id);
    return found != m_layoutItems.end() ? found->second : wxString();
}

void LayoutMenu::onItemSelected(kvui::MenuItem* item)
{
    if (item == nullptr)
        return;
    const wxString name = getLayoutOfItem(item->GetId());
    if (!name.empty())
        m_manager->switchToLayout(name, true);
}

WindowMenu::WindowMenu(LayoutManager* manager) : m_manager(manager), m_follower(manager, this)
{
    // The windows registered so far are listed from the start.
    refreshLater();
}

void WindowMenu::onPoppedUp()
{
    clearMenu(*this);
    rebuild();
}

void WindowMenu::rebuild()
{
    for (const wxString& name : m_manager->getWindows())
        addWindow(name);
}

// The label must be the registered name itself, since onItemSelected() hands the item's text back
// as the window to show or hide.
void WindowMenu::addWindow(const wxString& name)
{
    addCheck(name, wxID_ANY, m_manager->isWindowShown(name));
}

// A check item has already toggled when it is reported, so its new state is the wanted one: ticked
// shows the window, unticked hides it. That includes a window whose tab is merely behind another.
void WindowMenu::onItemSelected(kvui::MenuItem* item)
{
    if (item != nullptr)
        m_manager->showWindow(item->getText(), item->isChecked(), nullptr);
}

// --- the Layout menu -------------------------------------------------------------------

ORVLayoutMenu::ORVLayoutMenu(LayoutManager* manager, wxFrame* frame)
    : LayoutMenu(manager), m_frame(frame), m_manageId(wxNewId()), m_saveAsId(wxNewId()), m_undoId(wxNewId()),
      m_redoId(wxNewId()), m_updateId(wxNewId()), m_revertId(wxNewId()), m_fullScreenId(wxNewId())
{
    // Bound on the frame by id, so that a menu click and an accelerator arrive at the same
    // handler.
    m_frame->Bind(wxEVT_MENU, &ORVLayoutMenu::onManage, this, m_manageId);
    m_frame->Bind(wxEVT_MENU, &ORVLayoutMenu::onSaveNewLayout, this, m_saveAsId);
    m_frame->Bind(wxEVT_MENU, &ORVLayoutMenu::onUndo, this, m_undoId);
    m_frame->Bind(wxEVT_MENU, &ORVLayoutMenu::onRedo, this, m_redoId);
    m_frame->Bind(wxEVT_MENU, &ORVLayoutMenu::onUpdate, this, m_updateId);
    m_frame->Bind(wxEVT_MENU, &ORVLayoutMenu::onRevert, this, m_revertId);
    m_frame->Bind(wxEVT_MENU, &ORVLayoutMenu::onFullScreen, this, m_fullScreenId);
    // The items exist from the start, so the frame finds their accelerators.
    onPoppedUp();
}

// Reads m_frame, so the menu must not outlive the frame. Without the unbinding, a frame that lives
// on would call handlers of a deleted menu.
ORVLayoutMenu::~ORVLayoutMenu()
{
    closeManageLayoutsDialog();
    if (m_frame->IsBeingDeleted())
        return;
    m_frame->Unbind(wxEVT_MENU, &ORVLayoutMenu::onManage, this, m_manageId);
    m_frame->Unbind(wxEVT_MENU, &ORVLayoutMenu::onSaveNewLayout, this, m_saveAsId);
    m_frame->Unbind(wxEVT_MENU, &ORVLayoutMenu::onUndo, this, m_undoId);
    m_frame->Unbind(wxEVT_MENU, &ORVLayoutMenu::onRedo, this, m_redoId);
    m_frame->Unbind(wxEVT_MENU, &ORVLayoutMenu::onUpdate, this, m_updateId);
    m_frame->Unbind(wxEVT_MENU, &ORVLayoutMenu::onRevert, this, m_revertId);
    m_frame->Unbind(wxEVT_MENU, &ORVLayoutMenu::onFullScreen, this, m_fullScreenId);
}

// Puts the commands below the layouts listed by the base class. Enabled states and the full-screen
// tick are those of the moment of rebuilding.
void ORVLayoutMenu::rebuild()
{
    LayoutMenu::rebuild();
    addSeparator();
    add("Manage &Layouts", m_manageId, true);
    add("&Save Layout As", m_saveAsId, true);
    addSeparator();
    const wxString current = m_manager->getCurrentLayout();
    // Updating and reverting are offered only for a locked layout that has been changed; with an
    // unlocked one both stay disabled.
    const bool pending = m_manager->isLayoutLocked(current) && m_manager->hasLayoutChanged(current);
    add("Up&date Layout", m_updateId, false, "Ctrl+Shift+U")->Enable(pending);
    add("&Revert Layout", m_revertId, false, "Ctrl+Shift+R")->Enable(pending);
    addSeparator();
    add("&Undo", m_undoId, false, "Ctrl+Shift+Z")->Enable(m_manager->canUndoLayoutChange());
    add("&Redo", m_redoId, false, "Ctrl+Shift+Y")->Enable(m_manager->canRedoLayoutChange());
    addSeparator();
    auto* fullScreen = new kvui::MenuItem(this, m_fullScreenId, "&Full Screen\tShift+Alt+Enter", wxEmptyString, wxITEM_CHECK);
    Append(fullScreen);
    // Comes after Append(), because an item can be ticked only once it is part of a menu.
    fullScreen->Check(m_frame->IsFullScreen());
}

void ORVLayoutMenu::onItemSelected(kvui::MenuItem* item)
{
    if (item == nullptr)
        return;
    const int id = item->GetId();
    if (id == m_manageId || id == m_saveAsId || id == m_undoId || id == m_redoId || id == m_updateId ||
        id == m_revertId || id == m_fullScreenId)
        return; // these run through the frame's menu events
    LayoutMenu::onItemSelected(item);
}

// The keys have to agree with the ones written in the labels in rebuild(), as the two lists are
// kept separately.
std::vector<wxAcceleratorEntry> ORVLayoutMenu::getAccelerators() const
{
    return {wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'Z', m_undoId),
            wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'Y', m_redoId),
            wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'U', m_updateId),
            wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'R', m_revertId),
            wxAcceleratorEntry(wxACCEL_SHIFT | wxACCEL_ALT, WXK_RETURN, m_fullScreenId)};
}

// The dialog is created on first use and kept, so later calls show the same one until
// closeManageLayoutsDialog() deletes it.
void ORVLayoutMenu::showManageLayoutsDialog()
{
    if (m_dialog == nullptr)
        m_dialog = new ManageLayoutsDialog(m_manager, m_frame, wxID_ANY, "Layouts", wxDefaultPosition, wxDefaultSize,
                                           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX, "ManageLayoutsDialog");
    m_dialog->Show();
}

void ORVLayoutMenu::closeManageLayoutsDialog()
{
    delete m_dialog;
    m_dialog = nullptr;
}

void ORVLayoutMenu::onManage(wxCommandEvent&)
{
    showManageLayoutsDialog();
}

// Cancelling leaves everything as it was. Saving comes before switching, since the new layout must
// exist to be switched to.
void ORVLayoutMenu::onSaveNewLayout(wxCommandEvent&)
{
    kvui::KVSimpleMultiOptionDialog dialog(m_frame, "New Layout", wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    const kvui::KVSimpleTextCtrlValidator validator = m_manager->getLayoutNameValidator();
    dialog.addTextItem("LayoutName", wxEmptyString, wxEmptyString, &validator);
    dialog.addBoolItem("Lock", "Create locked layout", true);
    dialog.addBoolItem("Switch", "Switch to new layout", true);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxString name = dialog.getTextValue("LayoutName");
    m_manager->saveNewLayout(name, dialog.getBoolValue("Lock"));
    if (dialog.getBoolValue("Switch"))
        m_manager->switchToLayout(name, true);
}

void ORVLayoutMenu::onUndo(wxCommandEvent&)
{
    m_manager->undoLayoutChange();
}

void ORVLayoutMenu::onRedo(wxCommandEvent&)
{
    m_manager->redoLayoutChange();
}

void ORVLayoutMenu::onUpdate(wxCommandEvent&)
{
    m_manager->updateLayout(m_manager->getCurrentLayout());
}

void ORVLayoutMenu::onRevert(wxCommandEvent&)
{
    m_manager->revertLayout(m_manager->getCurrentLayout());
}

// Toggles the present state. An ORVBasicFrame goes through its own showFullScreen(); another frame
// uses the one from wxWidgets.
void ORVLayoutMenu::onFullScreen(wxCommandEvent&)
{
    if (auto* frame = dynamic_cast<ORVBasicFrame*>(m_frame))
        frame->showFullScreen(!m_frame->IsFullScreen());
    else
        m_frame->ShowFullScreen(!m_frame->IsFullScreen());
}

// --- the Window menu -------------------------------------------------------------------

ORVWindowSubMenu::ORVWindowSubMenu(LayoutManager* manager) : m_manager(manager) {}

// Items in a sub-menu are handled here the same way as WindowMenu does for its own: text as name,
// tick as wanted state.
void ORVWindowSubMenu::onItemSelected(kvui::MenuItem* item)
{
    if (m_manager != nullptr && item != nullptr)
        m_manager->showWindow(item->getText(), item->isChecked(), nullptr);
}

// The frame is part of the construction call; this menu's items reach the layout manager, not
// the frame, so it is not kept.
ORVWindowMenu::ORVWindowMenu(LayoutManager* manager, wxFrame* /*frame*/, const LuaPlus::LuaObject* description)
    : WindowMenu(manager)
{
    if (description != nullptr)
        m_description = *description;
}

ORVWindowMenu::~ORVWindowMenu()
{
    // The sub-menus belong to their items, which the menu deletes with itself.
    m_subMenus.clear();
}

void ORVWindowMenu::onItemSelected(kvui::MenuItem* item)
{
    WindowMenu::onItemSelected(item);
}

// Adds the item and notes the name, so that rebuild() leaves it out of the remaining windows. A
// name that is not registered still gets an item, unticked.
void ORVWindowMenu::addPlacedWindow(kvui::Menu& target, const wxString& name)
{
    target.addCheck(name, wxID_ANY, m_manager->isWindowShown(name));
    m_placed.push_back(name);
}

void ORVWindowMenu::rebuild()
{
    // The previous sub-menus went with the items the pop-up cleared.
    m_subMenus.clear();
    m_placed.clear();
    // Without a table to arrange them, the windows are listed flat by the base class.
    if (!m_description.IsTable()) {
        WindowMenu::rebuild();
        return;
    }
    std::vector<const void*> path;
    walk(m_description, *this, path);

    std::vector<wxString> others = m_manager->getWindows();
    // Cmp() is case-sensitive, so "Zoom" sorts before "alpha".
    std::sort(others.begin(), others.end(), [](const wxString& a, const wxString& b) { return a.Cmp(b) < 0; });
    // Keeps what the description did not place. With windows Log, Map and Script and a description
    // naming Map, the sub-menu gets Log and Script.
    others.erase(std::remove_if(others.begin(), others.end(),
                                [this](const wxString& name) {
                                    return std::find(m_placed.begin(), m_placed.end(), name) != m_placed.end();
                                }),
                 others.end());
    if (others.empty())
        return;
    addSeparator();
    auto* sub = new ORVWindowSubMenu(m_manager);
    m_subMenus.push_back(sub);
    for (const wxString& name : others)
        addPlacedWindow(*sub, name);
    addSubMenu("Other Windows", sub);
}

// Guards the recursion and leaves the contents to walkTable(), which calls back here for nested
// tables. The path holds the tables currently open, so with 32 of them open the next one is
// refused.
void ORVWindowMenu::walk(const LuaPlus::LuaObject& value, kvui::Menu& target, std::vector<const void*>& path)
{
    if (!value.IsTable())
        return;
    // A description that holds itself would recurse until the stack runs out.
    if (path.size() >= static_cast<std::size_t>(kMaxWindowMenuDepth)) {
        frameworklog::logf(BasicLogger::Error, L"Window menu: the description nests deeper than %d levels; the rest is left out.",
                           kMaxWindowMenuDepth);
        return;
    }
    lua_State* L = value.GetState()->GetCState();
    // The table's address serves as its identity. It can be read only from the Lua stack, so the
    // value is pushed and popped again to leave the stack as it was.
    value.Push(L);
    const void* table = lua_topointer(L, -1);
    lua_pop(L, 1);
    if (std::find(path.begin(), path.end(), table) != path.end()) {
        frameworklog::log(BasicLogger::Error, L"Window menu: the description contains itself; the repeated part is left out.");
        return;
    }
    path.push_back(table);
    walkTable(value, target, path);
    // Removed on the way out, so one table may be used in two places side by side; only a table
    // inside itself is refused.
    path.pop_back();
}

// Tells three shapes apart. {"Map", "Log"} gives two window items, {"Tools", {"Log"}} gives a
// sub-menu Tools holding Log, and in other tables each nested table is walked into the same menu.
// An empty table adds nothing.
void ORVWindowMenu::walkTable(const LuaPlus::LuaObject& value, kvui::Menu& target, std::vector<const void*>& path)
{
    const int count = value.GetCount();
    bool allStrings = count > 0;
    for (int i = 1; i <= count && allStrings; ++i)
        allStrings = value[i].IsString();
    if (allStrings) {
        for (int i = 1; i <= count; ++i) {
            const wxString name(value[i].GetString());
            if (!name.empty())
                addPlacedWindow(target, name);
        }
        return;
    }
    if (count == 2 && value[1].IsString() && value[2].IsTable()) {
        const wxString label(value[1].GetString());
        // Its windows are not noted as placed, so registered ones turn up under the remaining
        // windows instead.
        if (label.empty())
            return; // dropped with its contents
        auto* sub = new ORVWindowSubMenu(m_manager);
        m_subMenus.push_back(sub);
        walk(value[2], *sub, path);
        // The item takes over the sub-menu here. If walk() refused the contents, the sub-menu is
        // still added, but empty.
        target.addSubMenu(label, sub);
        return;
    }
    // walk() ignores what is not a table, so in {"Map", {"Log"}, {"Find"}} the loose "Map" is
    // skipped while Log and Find are added.
    for (int i = 1; i <= count; ++i)
        walk(value[i], target, path);
}

} // namespace ORV
