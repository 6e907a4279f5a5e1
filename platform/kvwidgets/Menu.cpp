/*
 * Builds menus whose items report back to their own menu, gathers accelerators, and keeps a stored
 * list of recent files. Toolkit events enter a Menu through onMenu, onOpen and onClose, which call
 * the virtual hooks and pass the event on. Three flags tie opening, closing and refreshLater
 * together so that an open menu is not rebuilt. FileHistory wraps the toolkit's history and writes
 * its slots to the store after each addition or removal.
 */
#include "platform/kvwidgets/Menu.h"

#include <wx/frame.h>

#include <algorithm>

namespace kvui {

MenuItem::MenuItem(Menu* menu, int id, const wxString& text, const wxString& help, wxItemKind kind, wxMenu* subMenu)
    : wxMenuItem(menu, id, text, help, kind, subMenu)
{
}

Menu::Menu(const wxString& title) : wxMenu(title)
{
    Bind(wxEVT_MENU, &Menu::onMenu, this);
    Bind(wxEVT_MENU_OPEN, &Menu::onOpen, this);
    Bind(wxEVT_MENU_CLOSE, &Menu::onClose, this);
}

MenuItem* Menu::add(const wxString& text, int id, bool opensDialog, const wxString& accelerator)
{
    wxString label = text;
    // With opensDialog and the accelerator "Ctrl+O", "Open" becomes "Open...", a tab and "Ctrl+O".
    // The toolkit takes what follows the tab as the key, so the dots must go in first; a text that
    // already ends in dots gets no second set.
    if (opensDialog && !label.EndsWith("..."))
        label += "...";
    if (!accelerator.empty())
        label += "\t" + accelerator;
    auto* item = new MenuItem(this, id, label);
    Append(item);
    return item;
}

MenuItem* Menu::addCheck(const wxString& text, int id, bool checked)
{
    auto* item = new MenuItem(this, id, text, wxEmptyString, wxITEM_CHECK);
    Append(item);
    // The state is set after Append because the toolkit's native item exists only once the item is
    // in a menu; the same order holds in addTitle.
    item->Check(checked);
    return item;
}

MenuItem* Menu::addTitle(const wxString& text)
{
    auto* item = new MenuItem(this, wxID_ANY, text);
    Append(item);
    item->Enable(false);
    return item;
}

MenuItem* Menu::addSubMenu(const wxString& text, Menu* subMenu, int id)
{
    auto* item = new MenuItem(this, id, text, wxEmptyString, wxITEM_NORMAL, subMenu);
    Append(item);
    return item;
}

MenuItem* Menu::findMenuItem(int id) const
{
    // Null both for an unknown id and for an item that was not made as a MenuItem, such as a
    // recent-files entry.
    return dynamic_cast<MenuItem*>(FindItem(id));
}

void Menu::onMenu(wxCommandEvent& event)
{
    // FindChildItem looks only at this menu's direct items, so a command from a sub-menu's item is
    // not reported as one of this menu's own.
    wxMenuItem* found = FindChildItem(event.GetId());
    if (auto* item = dynamic_cast<MenuItem*>(found))
        onItemSelected(item);
    // Without Skip the command would end here and the frame would not receive it.
    event.Skip();
}

void Menu::onOpen(wxMenuEvent& event)
{
    // Events about another menu, such as a sub-menu, can arrive here too and must not change this
    // menu's state.
    if (event.GetMenu() == this) {
        m_open = true;
        // onPoppedUp runs right below, so a refresh put off earlier has nothing left to do.
        m_refreshAtClose = false;
        onPoppedUp();
    }
    event.Skip();
}

void Menu::onClose(wxMenuEvent& event)
{
    if (event.GetMenu() == this) {
        m_open = false;
        if (m_refreshAtClose) {
            m_refreshAtClose = false;
            refreshLater();
        }
    }
    event.Skip();
}

void Menu::refreshLater()
{
    // Several requests before the queued call runs lead to a single refresh.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Queued on the menu itself, so a menu destroyed first takes the call with it.
    CallAfter(&Menu::refreshNow);
}

void Menu::refreshNow()
{
    // Cleared before onPoppedUp, so that an override calling refreshLater can queue a new run.
    m_refreshQueued = false;
    // Items are never remade under the pointer: an open menu catches up when it closes.
    if (m_open) {
        m_refreshAtClose = true;
        return;
    }
    onPoppedUp();
}

void Menu::collectAccelerators(std::vector<wxAcceleratorEntry>& entries) const
{
    for (wxMenuItem* item : GetMenuItems()) {
        if (wxMenu* sub = item->GetSubMenu()) {
            if (auto* ours = dynamic_cast<Menu*>(sub))
                ours->collectAccelerators(entries);
            continue;
        }
        if (wxAcceleratorEntry* accel = item->GetAccel()) {
            entries.emplace_back(accel->GetFlags(), accel->GetKeyCode(), item->GetId());
            // GetAccel hands out a new entry that the caller owns.
            delete accel;
        }
    }
}

void MenuBar::initAccelerators(std::vector<wxAcceleratorEntry>& entries)
{
    for (size_t i = 0; i < GetMenuCount(); ++i) {
        if (auto* menu = dynamic_cast<Menu*>(GetMenu(i))) {
            menu->onInitAccelerators(entries);
            menu->collectAccelerators(entries);
        }
    }
}

bool PopupMenu::Popup(int x, int y)
{
    if (m_owner == nullptr)
        return false;
    // Called before the toolkit sees the menu, so items built here are present when it is shown.
    // An open event for this menu calls the hook again, so overrides must bear running twice.
    onPoppedUp();
    return m_owner->PopupMenu(this, x, y);
}

bool KVMenuBarFocusHelper::processKey(const wxKeyEvent& event)
{
    if (m_frame == nullptr || m_frame->GetMenuBar() == nullptr)
        return false;
    int flags = 0;
    if (event.ControlDown())
        flags |= wxACCEL_CTRL;
    if (event.AltDown())
        flags |= wxACCEL_ALT;
    if (event.ShiftDown())
        flags |= wxACCEL_SHIFT;
    wxMenuBar* bar = m_frame->GetMenuBar();
    for (size_t i = 0; i < bar->GetMenuCount(); ++i) {
        for (wxMenuItem* item : bar->GetMenu(i)->GetMenuItems()) {
            wxAcceleratorEntry* accel = item->GetAccel();
            if (accel == nullptr)
                continue;
            // The modifiers must match exactly: Ctrl+Shift+S does not run an item with Ctrl+S.
            const bool match = accel->GetKeyCode() == event.GetKeyCode() && accel->GetFlags() == flags;
            delete accel;
            if (match && item->IsEnabled()) {
                wxCommandEvent command(wxEVT_MENU, item->GetId());
                command.SetEventObject(m_frame);
                // The first enabled match decides. The result is true only when a handler took the
                // command, so an unhandled key is left to the focused child.
                return m_frame->ProcessWindowEvent(command);
            }
        }
    }
    return false;
}

bool KVMenuBarFocusHelper::onEvent(wxEvent& event)
{
    if (event.GetEventType() != wxEVT_KEY_DOWN)
        return false;
    return processKey(static_cast<const wxKeyEvent&>(event));
}

FileHistory::FileHistory(KeyValueStore* store, const wxString& path, int maxFiles, wxWindowID baseId)
    : m_history(static_cast<size_t>(std::max(1, maxFiles)), baseId), m_store(store), m_path(path), m_maxFiles(std::max(1, maxFiles))
{
    if (m_store == nullptr)
        return;
    // Oldest first, so each addition lands in front as it did when it was made.
    for (int slot = m_maxFiles; slot >= 1; --slot) {
        wxString file;
        if (m_store->readString(keyOf(slot), file) && !file.empty())
            m_history.AddFileToHistory(file);
    }
}

wxString FileHistory::keyOf(int slot) const
{
    const wxString name = wxString::Format("file%d", slot);
    if (m_path.empty())
        return name;
    // Both "recent" and "recent/" give "recent/file2" for slot 2.
    return m_path.EndsWith("/") ? m_path + name : m_path + "/" + name;
}

// The menus are not touched here: they may be gone already, and their items are plain
// items once the history is gone.
FileHistory::~FileHistory() = default;

void FileHistory::setMenu(wxMenu* menu, bool addFilesNow)
{
    if (menu == nullptr)
        return;
    m_history.UseMenu(menu);
    // UseMenu only registers the menu for later changes; the files already known have to be added
    // separately, and to this menu alone.
    if (addFilesNow)
        m_history.AddFilesToMenu(menu);
}

void FileHistory::removeMenu(wxMenu* menu)
{
    m_history.RemoveMenu(menu);
}

void FileHistory::addToHistory(const wxString& file)
{
    m_history.AddFileToHistory(file);
    save();
}

void FileHistory::removeFromHistory(int index)
{
    if (index < 0 || index >= getCount())
        return;
    m_history.RemoveFileFromHistory(static_cast<size_t>(index));
    save();
}

wxString FileHistory::getFile(int index) const
{
    if (index < 0 || index >= getCount())
        return wxString();
    return m_history.GetHistoryFile(static_cast<size_t>(index));
}

int FileHistory::getCount() const
{
    return static_cast<int>(m_history.GetCount());
}

void FileHistory::save()
{
    if (m_store == nullptr)
        return;
    // Slots count from 1 and history indexes from 0. Slots past the count are written empty,
    // otherwise a removed file would come back at the next load, which skips empty values.
    for (int slot = 1; slot <= m_maxFiles; ++slot)
        m_store->writeString(keyOf(slot), slot <= getCount() ? getFile(slot - 1) : wxString());
}

} // namespace kvui
