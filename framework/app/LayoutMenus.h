#pragma once

// The Layout and Window menus of a main frame, rebuilt every time they pop up. The Layout
// menu lists the layouts and the layout commands; the Window menu lists the registered
// windows, flat or grouped by a Lua description, with the windows the description leaves
// out under "Other Windows". Both also follow the layout manager's changes as they happen,
// so that the items exist before the toolkit measures the menu for its first opening.

#include "framework/app/ORVCoreExport.h"

#include "platform/kvwidgets/Menu.h"
#include "platform/luaplus/LuaObject.h"

#include <wx/accel.h>
#include <wx/frame.h>

#include <map>
#include <memory>
#include <vector>

namespace ORV {

class LayoutManager;
class ManageLayoutsDialog;

/// Keeps a menu's items current with the layout manager's changes (kvui::Menu::refreshLater).
class ORVCORE_API LayoutMenuFollower
{
public:
    LayoutMenuFollower(LayoutManager* manager, kvui::Menu* menu);
    ~LayoutMenuFollower();
    LayoutMenuFollower(const LayoutMenuFollower&) = delete;
    LayoutMenuFollower& operator=(const LayoutMenuFollower&) = delete;

private:
    class Observer;
    std::unique_ptr<Observer> m_observer;
};

/// One check item per layout; choosing one switches to it.
class ORVCORE_API LayoutMenu : public kvui::Menu
{
public:
    explicit LayoutMenu(LayoutManager* manager);

    void onPoppedUp() override;
    void onItemSelected(kvui::MenuItem* item) override;
    void rebuild() override;
    virtual void addLayout(const wxString& name);

    /// The layout an item of the list names (empty for other items).
    wxString getLayoutOfItem(int id) const;

protected:
    LayoutManager* m_manager;

private:
    std::map<int, wxString> m_layoutItems;
    LayoutMenuFollower m_follower;
};

/// One check item per registered window; choosing one shows or hides it.
class ORVCORE_API WindowMenu : public kvui::Menu
{
public:
    explicit WindowMenu(LayoutManager* manager);

    void onPoppedUp() override;
    void onItemSelected(kvui::MenuItem* item) override;
    void rebuild() override;
    virtual void addWindow(const wxString& name);

protected:
    LayoutManager* m_manager;

private:
    LayoutMenuFollower m_follower;
};

/// Empties a menu of every item (sub-menus go with their items).
ORVCORE_API void clearMenu(wxMenu& menu);

// kvui::Menu is an event handler already, so the menus receive their frame's events as such.
class ORVCORE_API ORVLayoutMenu : public LayoutMenu
{
public:
    ORVLayoutMenu(LayoutManager* manager, wxFrame* frame);
    ~ORVLayoutMenu() override;

    void onItemSelected(kvui::MenuItem* item) override;
    void onInitAccelerators(std::vector<wxAcceleratorEntry>&) override {}
    void rebuild() override;

    /// Undo, redo, update, revert and full screen.
    std::vector<wxAcceleratorEntry> getAccelerators() const;

    virtual void showManageLayoutsDialog();
    ManageLayoutsDialog* getManageLayoutsDialog() const { return m_dialog; }
    /// Deletes the dialog now (before the layout manager it observes goes).
    void closeManageLayoutsDialog();

    int manageId() const { return m_manageId; }
    int saveAsId() const { return m_saveAsId; }
    int undoId() const { return m_undoId; }
    int redoId() const { return m_redoId; }
    int updateId() const { return m_updateId; }
    int revertId() const { return m_revertId; }
    int fullScreenId() const { return m_fullScreenId; }

private:
    void onManage(wxCommandEvent& event);
    void onSaveNewLayout(wxCommandEvent& event);
    void onUndo(wxCommandEvent& event);
    void onRedo(wxCommandEvent& event);
    void onUpdate(wxCommandEvent& event);
    void onRevert(wxCommandEvent& event);
    void onFullScreen(wxCommandEvent& event);

    wxFrame* m_frame;
    int m_manageId, m_saveAsId, m_undoId, m_redoId, m_updateId, m_revertId, m_fullScreenId;
    ManageLayoutsDialog* m_dialog = nullptr;
};

/// A sub-menu of the Window menu.
class ORVCORE_API ORVWindowSubMenu : public kvui::Menu
{
public:
    explicit ORVWindowSubMenu(LayoutManager* manager);
    void onItemSelected(kvui::MenuItem* item) override;

private:
    LayoutManager* m_manager;
};

class ORVCORE_API ORVWindowMenu : public WindowMenu
{
public:
    /// Without a description (null, nil or not a table) the menu is the flat list.
    ORVWindowMenu(LayoutManager* manager, wxFrame* frame, const LuaPlus::LuaObject* description);
    ~ORVWindowMenu() override;

    void onItemSelected(kvui::MenuItem* item) override;
    void onInitAccelerators(std::vector<wxAcceleratorEntry>&) override {}
    void rebuild() override;

    const std::vector<ORVWindowSubMenu*>& getSubMenus() const { return m_subMenus; }

private:
    /// `path` holds the tables being walked, outermost first.
    void walk(const LuaPlus::LuaObject& value, kvui::Menu& target, std::vector<const void*>& path);
    void walkTable(const LuaPlus::LuaObject& value, kvui::Menu& target, std::vector<const void*>& path);
    void addPlacedWindow(kvui::Menu& target, const wxString& name);

    LuaPlus::LuaObject m_description;
    std::vector<ORVWindowSubMenu*> m_subMenus;
    std::vector<wxString> m_placed;
};

} // namespace ORV
