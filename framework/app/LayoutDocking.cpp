#include "framework/app/LayoutDocking.h"

#include <wx/app.h>

wxDEFINE_EVENT(wxEVT_AUI_LAYOUT_UPDATED, wxAuiManagerEvent);
wxDEFINE_EVENT(wxEVT_AUI_FLOATING_PANE_RESIZED, wxAuiManagerEvent);

namespace ORV {

LayoutDockingManager::LayoutDockingManager(unsigned int flags) : wxAuiManager(nullptr, flags)
{
    // Bound handlers run before the manager's own table, so the drag is still in progress
    // here; the event is sent once the manager has finished with the mouse-up.
    Bind(wxEVT_LEFT_UP, &LayoutDockingManager::onLeftUp, this);
}

LayoutDockingManager::~LayoutDockingManager()
{
    *m_alive = false;
}

void LayoutDockingManager::update()
{
    Update();
    notifyLayoutUpdated();
}

void LayoutDockingManager::notifyLayoutUpdated()
{
    wxAuiManagerEvent event(wxEVT_AUI_LAYOUT_UPDATED);
    event.SetManager(this);
    ProcessEvent(event);
}

void LayoutDockingManager::notifyFloatingPaneResized(wxWindow* paneWindow)
{
    wxAuiManagerEvent event(wxEVT_AUI_FLOATING_PANE_RESIZED);
    event.SetManager(this);
    if (paneWindow != nullptr) {
        wxAuiPaneInfo& pane = GetPane(paneWindow);
        if (pane.IsOk())
            event.SetPane(&pane);
    }
    ProcessEvent(event);
}

void LayoutDockingManager::onLeftUp(wxMouseEvent& event)
{
    if (m_action != actionNone)
        notifyLater();
    event.Skip();
}

void LayoutDockingManager::notifyLater()
{
    if (m_notifyQueued || wxTheApp == nullptr)
        return;
    m_notifyQueued = true;
    std::weak_ptr<bool> alive = m_alive;
    wxTheApp->CallAfter([this, alive] {
        if (alive.expired())
            return;
        m_notifyQueued = false;
        notifyLayoutUpdated();
    });
}

wxAuiFloatingFrame* LayoutDockingManager::CreateFloatingFrame(wxWindow* parent, const wxAuiPaneInfo& pane)
{
    return new LayoutFloatingFrame(parent, this, pane);
}

LayoutFloatingFrame::LayoutFloatingFrame(wxWindow* parent, LayoutDockingManager* manager, const wxAuiPaneInfo& pane)
    : wxAuiFloatingFrame(parent, manager, pane), m_manager(manager), m_managerAlive(manager->aliveToken()), m_settle(this)
{
    Bind(wxEVT_SIZE, &LayoutFloatingFrame::onMoveOrSize, this);
    Bind(wxEVT_MOVE, &LayoutFloatingFrame::onMoveOrSize, this);
    Bind(wxEVT_TIMER, &LayoutFloatingFrame::onSettled, this);
}

LayoutFloatingFrame::~LayoutFloatingFrame()
{
    m_settle.Stop();
    // A floating pane dragged onto a dock ends as this frame goes.
    if (!m_managerAlive.expired())
        m_manager->notifyLater();
}

void LayoutFloatingFrame::onMoveOrSize(wxEvent& event)
{
    // Every mouse move of a drag arrives here: only the last one counts.
    if (IsShown())
        m_settle.StartOnce(LayoutDockingManager::FloatingSettleMilliseconds);
    event.Skip();
}

void LayoutFloatingFrame::onSettled(wxTimerEvent&)
{
    if (!m_managerAlive.expired())
        m_manager->notifyFloatingPaneResized(GetChildren().empty() ? nullptr : GetChildren().front());
}

} // namespace ORV
