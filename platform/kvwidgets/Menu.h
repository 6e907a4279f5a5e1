#pragma once

// Menus with check, title and dialog items, the menu bar, pop-up menus and the recent-files
// history that several menus can share.

#include "platform/kvwidgets/GuiController.h"
#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/filehistory.h>
#include <wx/accel.h>
#include <wx/menu.h>

#include <vector>

namespace kvui {

class Menu;

class KVWIDGETS_API MenuItem : public wxMenuItem
{
public:
    MenuItem(Menu* menu, int id, const wxString& text, const wxString& help = wxEmptyString,
             wxItemKind kind = wxITEM_NORMAL, wxMenu* subMenu = nullptr);
    wxString getText() const { return GetItemLabelText(); }
    bool isChecked() const { return IsCheckable() && IsChecked(); }
};

class KVWIDGETS_API Menu : public wxMenu
{
public:
    explicit Menu(const wxString& title = wxEmptyString);

    /// An item; a dialog item shows "..." after its text. `accelerator` is wx's text form
    /// ("Ctrl+S", "F5").
    MenuItem* add(const wxString& text, int id = wxID_ANY, bool opensDialog = false,
                  const wxString& accelerator = wxEmptyString);
    MenuItem* addCheck(const wxString& text, int id = wxID_ANY, bool checked = false);
    /// A disabled line that names the items below it.
    MenuItem* addTitle(const wxString& text);
    void addSeparator() { AppendSeparator(); }
    /// Takes the sub-menu over.
    MenuItem* addSubMenu(const wxString& text, Menu* subMenu, int id = wxID_ANY);
    MenuItem* findMenuItem(int id) const;

    /// Before the menu shows.
    virtual void onPoppedUp() {}
    /// After the user chose one of this menu's items (the frame hears the command too).
    virtual void onItemSelected(MenuItem* item) { (void)item; }
    /// When the menu bar collects accelerators: adds the keys this menu answers beyond
    /// its present items' own (a menu whose items exist only while it is open).
    virtual void onInitAccelerators(std::vector<wxAcceleratorEntry>& entries) { (void)entries; }
    /// Rebuild the items (menus whose content follows the program's state).
    virtual void rebuild() {}
    /// Runs onPoppedUp once the event being handled has ended, or when the menu closes if it
    /// is open then. GTK measures a menu-bar menu before its open event, so a menu that
    /// builds its items on opening keeps them current ahead of time with this: opening then
    /// remakes the items it already has.
    void refreshLater();
    /// Between the menu's open and close events.
    bool isOpen() const { return m_open; }
    /// Adds the accelerators of this menu's items, sub-menus included, to `entries`.
    void collectAccelerators(std::vector<wxAcceleratorEntry>& entries) const;

private:
    void onMenu(wxCommandEvent& event);
    void onOpen(wxMenuEvent& event);
    void onClose(wxMenuEvent& event);
    void refreshNow();

    bool m_open = false;
    bool m_refreshQueued = false;
    bool m_refreshAtClose = false;
};

class KVWIDGETS_API MenuBar : public wxMenuBar
{
public:
    MenuBar() = default;
    /// Gathers every menu's accelerators into `entries` (for a frame's accelerator
    /// table): the items' keys and what each menu of ours adds.
    void initAccelerators(std::vector<wxAcceleratorEntry>& entries);
};

/// A menu shown at a point of a window.
class KVWIDGETS_API PopupMenu : public Menu
{
public:
    explicit PopupMenu(wxWindow* owner, const wxString& title = wxEmptyString) : Menu(title), m_owner(owner) {}
    /// Shows the menu at (x, y) of the owner and returns when it closed.
    bool Popup(int x, int y);

private:
    wxWindow* m_owner;
};

/// Keeps a menu bar's accelerators working while focus sits in a child that eats keys.
/// As a global state it offers every key press to the menu bar first.
class KVWIDGETS_API KVMenuBarFocusHelper : public FSMState
{
public:
    explicit KVMenuBarFocusHelper(wxFrame* frame) : m_frame(frame) {}
    /// Hands a key to the frame's menu bar; true when a menu command ran.
    bool processKey(const wxKeyEvent& event);
    /// Key presses go to processKey; other events pass.
    bool onEvent(wxEvent& event) override;

private:
    wxFrame* m_frame;
};

/// Where a FileHistory keeps its list: text values under "/"-separated keys. The program's
/// configuration store answers it through a small adapter.
class KVWIDGETS_API KeyValueStore
{
public:
    virtual ~KeyValueStore() = default;
    virtual bool readString(const wxString& key, wxString& out) const = 0;
    /// False when the value could not be stored.
    virtual bool writeString(const wxString& key, const wxString& value) = 0;
};

/// The recent files, newest first, shown in any number of menus and kept in the store as
/// `path`/file1 .. `path`/fileN (all of them rewritten at every change; unused slots empty).
class KVWIDGETS_API FileHistory
{
public:
    /// `store` is not owned; null keeps the history in memory only. An empty `path` puts
    /// the keys at the store's current path.
    FileHistory(KeyValueStore* store, const wxString& path, int maxFiles = 16, wxWindowID baseId = wxID_FILE1);
    ~FileHistory();
    FileHistory(const FileHistory&) = delete;
    FileHistory& operator=(const FileHistory&) = delete;

    /// Shows the history in `menu`; with `addFilesNow` the present files are added at once.
    /// A menu destroyed while the history lives must be removed first (removeMenu).
    void setMenu(wxMenu* menu, bool addFilesNow = true);
    void removeMenu(wxMenu* menu);
    void addToHistory(const wxString& file);
    void removeFromHistory(int index);
    wxString getFile(int index) const;
    int getCount() const;
    /// The menu ids are baseId .. baseId + maxFiles - 1, newest first.
    wxWindowID getBaseId() const { return m_history.GetBaseId(); }

private:
    void save();
    wxString keyOf(int slot) const;

    wxFileHistory m_history;
    KeyValueStore* m_store;
    wxString m_path;
    int m_maxFiles;
};

} // namespace kvui
