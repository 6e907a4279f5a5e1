#pragma once

// What the layouts need of the docking library beyond wx 3.2's AUI: a layout-updated event
// after every update and at the end of each user drag (sashes, docking a pane), and a
// floating-pane-resized event once a floating pane stops moving or resizing.

#include "framework/app/ORVCoreExport.h"

#include <wx/aui/aui.h>
#include <wx/timer.h>

#include <memory>

wxDECLARE_EXPORTED_EVENT(ORVCORE_API, wxEVT_AUI_LAYOUT_UPDATED, wxAuiManagerEvent);
wxDECLARE_EXPORTED_EVENT(ORVCORE_API, wxEVT_AUI_FLOATING_PANE_RESIZED, wxAuiManagerEvent);

namespace ORV {

class ORVCORE_API LayoutDockingManager : public wxAuiManager
{
public:
    /// How long a floating pane must keep still before its new place counts.
    static constexpr int FloatingSettleMilliseconds = 250;

    explicit LayoutDockingManager(unsigned int flags);
    ~LayoutDockingManager() override;

    /// Lays the panes out and tells the layout-updated handlers.
    void update();
    /// Sends the layout-updated event now.
    void notifyLayoutUpdated();
    /// Sends the floating-pane-resized event for a pane window now.
    void notifyFloatingPaneResized(wxWindow* paneWindow);

    /// Sends the layout-updated event once the event being handled has ended (at most one
    /// waits at a time).
    void notifyLater();

    wxAuiFloatingFrame* CreateFloatingFrame(wxWindow* parent, const wxAuiPaneInfo& pane) override;

    /// Expires when the manager is destroyed (floating frames may outlive it).
    std::weak_ptr<bool> aliveToken() const { return m_alive; }

private:
    void onLeftUp(wxMouseEvent& event);

    bool m_notifyQueued = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

/// A floating pane's frame that reports its move or resize once it has settled.
class ORVCORE_API LayoutFloatingFrame : public wxAuiFloatingFrame
{
public:
    LayoutFloatingFrame(wxWindow* parent, LayoutDockingManager* manager, const wxAuiPaneInfo& pane);
    ~LayoutFloatingFrame() override;

private:
    void onMoveOrSize(wxEvent& event);
    void onSettled(wxTimerEvent& event);

    LayoutDockingManager* m_manager;
    std::weak_ptr<bool> m_managerAlive;
    wxTimer m_settle;
};

} // namespace ORV

namespace ORV {

/// A docking perspective whose dock sizes leave the centre pane at least a third of `area`
/// in each direction: the docks across a direction that would leave it less are scaled
/// down together. Docks of hidden or floating panes take no room; `dockOverhead` is what
/// each dock takes beside its size (sash, borders). An area too small to hold a layout
/// (a window not sized yet) leaves the text as it is.
ORVCORE_API wxString fitPerspectiveToArea(const wxString& perspective, const wxSize& area, int dockOverhead);

} // namespace ORV
