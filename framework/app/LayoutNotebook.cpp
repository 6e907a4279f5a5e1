/*
 * Fills a layout pane with tabs for registered windows and turns what the user does on a tab into
 * calls on the layout manager. Clicks and drags still run the base notebook's handlers, but inside
 * a manager batch. Closing is vetoed and becomes a deferred hide, and a tab released away from
 * every tab strip goes to a new floating pane. The right-click menu remembers its tab in
 * m_contextTab, which runPaneCommand reads once a choice arrives through onMenu. The grip works on
 * the notebook's whole pane, not on a single tab.
 */
#include "framework/app/LayoutNotebook.h"

#include "framework/app/KVAuiArt.h"
#include "framework/app/LayoutDocking.h"
#include "framework/app/LayoutManager.h"

#include "platform/kvwidgets/Menu.h"

#include <wx/app.h>
#include <wx/utils.h>

namespace ORV {

namespace {

// Climbs from the window under a screen point to the nearest tab strip, which may belong to
// another notebook; null when there is none.
wxAuiTabCtrl* tabCtrlAt(const wxPoint& screen)
{
    for (wxWindow* window = wxFindWindowAtPoint(screen); window != nullptr; window = window->GetParent())
        if (auto* tabs = dynamic_cast<wxAuiTabCtrl*>(window))
            return tabs;
    return nullptr;
}

} // namespace

// The menu ids are fresh for each notebook, so onMenu can tell its own commands from those of
// other notebooks.
KVAuiNotebook::KVAuiNotebook(LayoutManager* manager, const wxString& paneName)
    : m_manager(manager), m_paneName(paneName), m_floatId(wxNewId()), m_closeId(wxNewId()), m_dockingId(wxNewId()),
      m_dockAsMainWindowId(wxNewId()), m_undoId(wxNewId()), m_redoId(wxNewId())
{
    Create(manager->getManagedWindow(), wxID_ANY, wxDefaultPosition, wxDefaultSize, Style);
    // The manager keeps the originals; every notebook and tab strip owns its copy.
    m_mgr.SetArtProvider(manager->getDockArt()->Clone());
    SetArtProvider(manager->getTabArt()->Clone());

    // The base class refuses tabs from another notebook unless a handler allows the drop.
    Bind(wxEVT_AUINOTEBOOK_ALLOW_DND, &KVAuiNotebook::onAllowDrop, this);
    Bind(wxEVT_AUINOTEBOOK_PAGE_CLOSE, &KVAuiNotebook::onPageClose, this);
    Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_UP, &KVAuiNotebook::onContextMenu, this);
    // Bound handlers run before the notebook's own table: these wrap it in a batch.
    Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGING, &KVAuiNotebook::onTabClicked, this);
    Bind(wxEVT_AUINOTEBOOK_END_DRAG, &KVAuiNotebook::onTabEndDrag, this);
    Bind(wxEVT_MENU, &KVAuiNotebook::onMenu, this);
}

KVAuiNotebook::~KVAuiNotebook() = default;

void KVAuiNotebook::onAllowDrop(wxAuiNotebookEvent& event)
{
    event.Allow();
}

void KVAuiNotebook::onPageClose(wxAuiNotebookEvent& event)
{
    // Without the veto the base class would go on to remove the page and destroy its window; here
    // closing only hides it.
    event.Veto();
    const int page = event.GetSelection();
    if (page < 0 || page >= static_cast<int>(GetPageCount()))
        return;
    // The notebook is still inside its button handler: hide once that has returned.
    const wxString name = GetPageText(page);
    LayoutManager* manager = m_manager;
    // The call captures the manager and the name, not this notebook, since it runs later and must
    // not depend on the notebook still being there.
    wxTheApp->CallAfter([manager, name] { manager->showWindow(name, false, nullptr); });
}

void KVAuiNotebook::onTabClicked(wxAuiNotebookEvent& event)
{
    // The notebook itself also sends this event when its selection changes. The base handler
    // expects a tab strip as the event object, so other senders are passed on instead of being
    // handed to it.
    if (dynamic_cast<wxAuiTabCtrl*>(event.GetEventObject()) == nullptr) {
        event.Skip();
        return;
    }
    m_manager->beginBatch();
    wxAuiNotebook::OnTabClicked(event);
    m_manager->endBatch();
}

void KVAuiNotebook::onTabEndDrag(wxAuiNotebookEvent& event)
{
    // Page and drop position are read before the base handler runs, because that handler may move
    // the page to another strip and renumber the tabs. A drop over page content counts as outside
    // too, as only tab strips are looked for.
    auto* source = dynamic_cast<wxAuiTabCtrl*>(event.GetEventObject());
    wxWindow* page = source != nullptr ? source->GetWindowFromIdx(event.GetSelection()) : nullptr;
    const bool outside = tabCtrlAt(wxGetMousePosition()) == nullptr;

    m_manager->beginBatch();
    wxAuiNotebook::OnTabEndDrag(event);
    if (m_manager->doRemoveEmptyPanes())
        m_manager->updateFrameManager();
    m_manager->endBatch();

    if (outside && page != nullptr) {
        // Looked up again by window: the index may have changed, and a page that went to another
        // notebook is no longer found.
        const int index = FindPage(page);
        if (index != wxNOT_FOUND)
            onTabDroppedOutside(index);
    }
}

void KVAuiNotebook::onTabDroppedOutside(int page)
{
    if (page < 0 || page >= static_cast<int>(GetPageCount()))
        return;
    wxWindow* window = GetPage(page);
    if (m_manager->isWindowFloating(m_manager->getWindowName(window)))
        return;
    // The window has to leave this notebook before it is given to a new pane.
    m_manager->removeFromNotebook(this, window);
    m_manager->floatWindowInNewPane(window, wxGetMousePosition(), nullptr);
}

// With three pages, tab 1 stays 1 while -1 or 7 gives the selected tab; the result is wxNOT_FOUND
// (-1) when nothing is selected.
int KVAuiNotebook::validTabOrCurrent(int tab) const
{
    return tab >= 0 && tab < static_cast<int>(GetPageCount()) ? tab : GetSelection();
}

kvui::PopupMenu* KVAuiNotebook::makePaneMenu(int tab)
{
    // Reset first, so that a call that returns null leaves no tab of an earlier menu behind.
    m_contextTab = -1;
    tab = validTabOrCurrent(tab);
    if (tab < 0 || tab >= static_cast<int>(GetPageCount()))
        return nullptr;
    const wxString name = GetPageText(tab);
    const bool single = GetPageCount() == 1;
    const bool floating = m_manager->isWindowFloating(name);
    const bool centred = m_manager->isWindowCentered(name);
    wxAuiTabCtrl* tabs = nullptr;
    int index = 0;
    FindTab(GetPage(tab), &tabs, &index);

    // The strip holding the tab becomes the menu's window; onContextMenu finds the same one to
    // convert the mouse position.
    auto* menu = new kvui::PopupMenu(tabs != nullptr ? static_cast<wxWindow*>(tabs) : this);
    m_contextTab = tab;
    if (!floating)
        menu->add(single ? wxString("Float") : "Float " + name, m_floatId);
    menu->add(single ? wxString("Close") : "Close " + name, m_closeId);
    if (floating) {
        menu->addSeparator();
        // The pane may be missing, in which case the item shows unchecked.
        wxAuiPaneInfo* pane = m_manager->getPaneInfoForWindow(name);
        menu->addCheck("Docking", m_dockingId, pane != nullptr && pane->IsDockable());
    }
    if (!centred) {
        menu->addSeparator();
        menu->add("Dock As Main Window", m_dockAsMainWindowId);
    }
    menu->addSeparator();
    if (m_manager->canUndoLayoutChange())
        menu->add("Undo Layout Change", m_undoId);
    if (m_manager->canRedoLayoutChange())
        menu->add("Redo Layout Change", m_redoId);
    return menu;
}

void KVAuiNotebook::onContextMenu(wxAuiNotebookEvent& event)
{
    std::unique_ptr<kvui::PopupMenu> menu(makePaneMenu(event.GetSelection()));
    if (!menu)
        return;
    wxAuiTabCtrl* tabs = nullptr;
    int index = 0;
    FindTab(GetPage(m_contextTab), &tabs, &index);
    wxWindow* owner = tabs != nullptr ? static_cast<wxWindow*>(tabs) : this;
    const wxPoint at = owner->ScreenToClient(wxGetMousePosition());
    menu->Popup(at.x, at.y);
}

void KVAuiNotebook::onMenu(wxCommandEvent& event)
{
    const int id = event.GetId();
    // Foreign commands are skipped so that they travel on to the parent windows.
    if (id != m_floatId && id != m_closeId && id != m_dockingId && id != m_dockAsMainWindowId && id != m_undoId &&
        id != m_redoId) {
        event.Skip();
        return;
    }
    runPaneCommand(id);
}

void KVAuiNotebook::runPaneCommand(int id)
{
    // Pages may have gone since the menu was made, so the remembered tab is checked again.
    const int tab = validTabOrCurrent(m_contextTab);
    if (id == m_floatId) {
        onTabDroppedOutside(tab);
    } else if (id == m_closeId) {
        if (tab >= 0)
            m_manager->showWindow(GetPageText(tab), false, nullptr);
    } else if (id == m_dockingId) {
        wxAuiPaneInfo& pane = m_manager->getDockingManager()->GetPane(this);
        // GetPane returns an invalid pane, not null, for a window it does not manage.
        if (pane.IsOk()) {
            pane.Dockable(!pane.IsDockable());
            m_manager->updateFrameManager();
        }
    } else if (id == m_dockAsMainWindowId) {
        if (GetSelection() >= 0)
            m_manager->setWindowCentered(GetPageText(GetSelection()));
    } else if (id == m_undoId) {
        m_manager->undoLayoutChange();
    } else if (id == m_redoId) {
        m_manager->redoLayoutChange();
    }
}

void KVAuiNotebook::showGripper(bool shown)
{
    m_gripper = shown;
    applyGripper();
}

void KVAuiNotebook::applyGripper()
{
    // Each strip draws with its own clone of the art, so the notebook's provider and those of the
    // existing strips are all set.
    if (auto* art = dynamic_cast<KVAuiTabArt*>(GetArtProvider()))
        art->setGripper(m_gripper);
    for (wxWindow* child : GetChildren()) {
        auto* tabs = dynamic_cast<wxAuiTabCtrl*>(child);
        if (tabs == nullptr)
            continue;
        if (auto* art = dynamic_cast<KVAuiTabArt*>(tabs->GetArtProvider()))
            art->setGripper(m_gripper);
        // Unbinding first keeps a single handler per strip however often the grip is switched. It
        // stays bound while the grip is hidden; onGripMouseDown then passes the click on.
        tabs->Unbind(wxEVT_LEFT_DOWN, &KVAuiNotebook::onGripMouseDown, this);
        tabs->Bind(wxEVT_LEFT_DOWN, &KVAuiNotebook::onGripMouseDown, this);
        tabs->Refresh();
    }
}

void KVAuiNotebook::onGripMouseDown(wxMouseEvent& event)
{
    if (!m_gripper || event.GetX() >= KVAuiTabArt::GripWidth) {
        event.Skip();
        return;
    }
    // The grip takes the whole pane out of its dock, where the user can drag it on.
    wxAuiPaneInfo& pane = m_manager->getDockingManager()->GetPane(this);
    if (!pane.IsOk() || pane.IsFloating() || !pane.IsFloatable())
        return;
    // The pane floats where the notebook stands now, and takes its present size unless a floating
    // size is already set.
    pane.Float().FloatingPosition(ClientToScreen(wxPoint(0, 0)));
    if (!pane.floating_size.IsFullySpecified())
        pane.FloatingSize(GetSize());
    m_manager->updateFrameManager();
}

} // namespace ORV
