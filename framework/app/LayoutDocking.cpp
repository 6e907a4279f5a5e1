/*
 * Tells the layouts when the user has rearranged docked or floating panes, and trims a saved
 * docking perspective to the window it is loaded into. A mouse-up during a drag, or the end of a
 * floating frame, queues one layout-updated event for after the current event; a floating frame
 * restarts a timer at each move and reports when the timer runs out. Queued calls and floating
 * frames hold a weak token of the manager and test it before they touch the manager. The
 * perspective fitting stands apart from this and works on text alone.
 */
#include "framework/app/LayoutDocking.h"

#include <wx/app.h>
#include <wx/arrstr.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>
#include <vector>

wxDEFINE_EVENT(wxEVT_AUI_LAYOUT_UPDATED, wxAuiManagerEvent);
wxDEFINE_EVENT(wxEVT_AUI_FLOATING_PANE_RESIZED, wxAuiManagerEvent);

namespace ORV {

LayoutDockingManager::LayoutDockingManager(unsigned int flags) : wxAuiManager(nullptr, flags)
{
    // Bound handlers run before the manager's own table, so the drag is still in progress
    // here; the event is sent once the manager has finished with the mouse-up.
    Bind(wxEVT_LEFT_UP, &LayoutDockingManager::onLeftUp, this);
}

// m_alive goes with the members, before the wxAuiManager base is destroyed, so a queued call or a
// frame that ends any later finds its token expired.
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
        // Cleared before the event goes out, so a handler that changes the layout again can queue
        // the next one.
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
    // The first child is taken as the pane's window; without one the event goes out with no pane
    // set.
    if (!m_managerAlive.expired())
        m_manager->notifyFloatingPaneResized(GetChildren().empty() ? nullptr : GetChildren().front());
}

} // namespace ORV

namespace ORV {

namespace {

struct DockKey
{
    int direction = 0, layer = 0, row = 0;
    bool operator<(const DockKey& other) const
    {
        return std::tie(direction, layer, row) < std::tie(other.direction, other.layer, other.row);
    }
};

long fieldOf(const wxString& pane, const wxString& key, long fallback)
{
    for (const wxString& field : wxSplit(pane, L';', L'\\')) {
        if (!field.StartsWith(key + L"="))
            continue;
        long value = fallback;
        return field.Mid(key.length() + 1).ToLong(&value) ? value : fallback;
    }
    return fallback;
}

} // namespace

wxString fitPerspectiveToArea(const wxString& perspective, const wxSize& area, int dockOverhead)
{
    constexpr int smallestArea = 120;
    if (area.x < smallestArea || area.y < smallestArea)
        return perspective;
    wxArrayString parts = wxSplit(perspective, L'|', L'\\');
    std::set<DockKey> occupied;
    std::map<DockKey, std::pair<std::size_t, long>> sizes; // part index, size
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const wxString& part = parts[i];
        if (part.StartsWith(L"name=")) {
            const long state = fieldOf(part, L"state", 0);
            if ((state & (wxAuiPaneInfo::optionHidden | wxAuiPaneInfo::optionFloating)) != 0)
                continue;
            const DockKey key{int(fieldOf(part, L"dir", 0)), int(fieldOf(part, L"layer", 0)), int(fieldOf(part, L"row", 0))};
            if (key.direction != wxAUI_DOCK_CENTER)
                occupied.insert(key);
        } else if (part.StartsWith(L"dock_size(")) {
            DockKey key;
            long size = 0;
            // All four numbers must be read: an entry that does not match is not scaled and stays
            // in the text as it is.
            if (std::sscanf(part.utf8_str().data(), "dock_size(%d,%d,%d)=%ld", &key.direction, &key.layer, &key.row,
                            &size) == 4)
                sizes[key] = {i, size};
        }
    }
    bool changed = false;
    // Left and right docks share the width, top and bottom ones the height.
    for (const bool across : {true, false}) {
        const int extent = across ? area.x : area.y;
        long total = 0;
        long overhead = 0;
        std::vector<std::pair<std::size_t, long>*> docks;
        for (auto& [key, entry] : sizes) {
            const bool horizontal = key.direction == wxAUI_DOCK_LEFT || key.direction == wxAUI_DOCK_RIGHT;
            const bool vertical = key.direction == wxAUI_DOCK_TOP || key.direction == wxAUI_DOCK_BOTTOM;
            if ((across ? !horizontal : !vertical) || occupied.count(key) == 0 || entry.second <= 0)
                continue;
            // Entries without a positive size were skipped above, so total is above zero whenever
            // docks holds anything and the division below is defined.
            total += entry.second;
            overhead += dockOverhead;
            docks.push_back(&entry);
        }
        const long centre = extent - total - overhead;
        if (docks.empty() || 3 * centre >= extent)
            continue;
        // With an extent of 1200, an overhead of 6 and docks of 600 and 300, the centre would get
        // 1200 - 900 - 12 = 288, less than a third. Room is then 1200 - 400 - 12 = 788 and the
        // docks become 525 and 262. The division rounds down, so the centre ends with 401.
        const long room = std::max(0L, extent - (extent + 2) / 3 - overhead);
        for (auto* dock : docks) {
            dock->second = std::max(1L, dock->second * room / total);
            parts[dock->first] = parts[dock->first].BeforeFirst(L'=') + wxString::Format(L"=%ld", dock->second);
        }
        changed = true;
    }
    // Text that needed no fitting comes back unchanged, so a caller can compare results to see
    // whether a reload is needed.
    return changed ? wxJoin(parts, L'|', L'\\') : perspective;
}

} // namespace ORV
