#pragma once

// The notebook that fills one pane of a layout: its tabs are registered windows. Tabs move
// between layout notebooks, a tab dropped outside any tab bar floats in a pane of its own,
// closing a tab hides its window, and a right click on a tab opens the pane menu.

#include "framework/app/ORVCoreExport.h"

#include <wx/aui/aui.h>

namespace kvui {
class PopupMenu;
}

namespace ORV {

class LayoutManager;

class ORVCORE_API KVAuiNotebook : public wxAuiNotebook
{
public:
    /// The style of every layout notebook: tabs on top that move, also to other notebooks,
    /// scroll buttons, close buttons, no border.
    static constexpr long Style = wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_TAB_EXTERNAL_MOVE |
                                  wxAUI_NB_SCROLL_BUTTONS | wxAUI_NB_CLOSE_BUTTON | wxBORDER_NONE;

    KVAuiNotebook(LayoutManager* manager, const wxString& paneName);
    ~KVAuiNotebook() override;

    const wxString& getPaneName() const { return m_paneName; }
    LayoutManager* getManager() const { return m_manager; }

    /// Shows or hides the grip of every tab strip (a drag on it moves the whole pane).
    void showGripper(bool shown);
    bool isGripperShown() const { return m_gripper; }

    /// The pane menu of a tab (null for a page that does not exist); the caller owns it.
    /// `contextTab` becomes the tab it acts on.
    kvui::PopupMenu* makePaneMenu(int tab);
    /// Runs a pane-menu command as if chosen.
    void runPaneCommand(int id);
    int getContextTab() const { return m_contextTab; }

    /// The tab-dropped-outside-the-tab-bar behaviour for a page: floats it in a new pane
    /// at the mouse position unless it floats already.
    void onTabDroppedOutside(int page);

    int floatId() const { return m_floatId; }
    int closeId() const { return m_closeId; }
    int dockingId() const { return m_dockingId; }
    int dockAsMainWindowId() const { return m_dockAsMainWindowId; }
    int undoId() const { return m_undoId; }
    int redoId() const { return m_redoId; }

private:
    void onAllowDrop(wxAuiNotebookEvent& event);
    void onPageClose(wxAuiNotebookEvent& event);
    void onContextMenu(wxAuiNotebookEvent& event);
    void onTabClicked(wxAuiNotebookEvent& event);
    void onTabEndDrag(wxAuiNotebookEvent& event);
    void onDragDone(wxAuiNotebookEvent& event);
    void onMenu(wxCommandEvent& event);
    void onGripMouseDown(wxMouseEvent& event);
    int validTabOrCurrent(int tab) const;
    void applyGripper();

    LayoutManager* m_manager;
    wxString m_paneName;
    int m_contextTab = -1;
    bool m_gripper = false;
    int m_floatId, m_closeId, m_dockingId, m_dockAsMainWindowId, m_undoId, m_redoId;
};

} // namespace ORV
