// The layout manager's windows: registering, showing and hiding, placing by the current
// layout, floating and docking panes, empty panes and tab grippers.

#include "framework/app/LayoutManager.h"

#include "framework/app/LayoutDocking.h"
#include "framework/app/LayoutNotebook.h"
#include "framework/scripting/FrameworkLogging.h"
#include "framework/scripting/ScriptFiles.h"

#include "platform/kvutils/BasicLogger.h"

#include <wx/app.h>

#include <cstdlib>

namespace ORV {

using namespace LayoutData;
using KVutils::BasicLogger;

namespace {

constexpr int DockLeft = wxAUI_DOCK_LEFT;
constexpr int DockCentre = wxAUI_DOCK_CENTRE;

} // namespace

// Closes one level of batching. With two levels open, the inner call takes the depth from 2 to 1
// and does nothing more; the outer one reaches 0, updates the docking manager once and then sets
// the grippers.
void LayoutManager::endBatch()
{
    if (--m_batchDepth == 0)
        m_dockingManager->update();
    if (m_batchDepth <= 0)
        updateNotebookGrippers();
}

// Keeps a batch open for a scope, also when it is left early.
struct LayoutManager::BatchScope
{
    explicit BatchScope(LayoutManager& owner) : manager(owner) { manager.beginBatch(); }
    ~BatchScope() { manager.endBatch(); }
    // A copy would call endBatch() a second time for a single beginBatch() and close an enclosing
    // batch too early.
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;
    LayoutManager& manager;
};

// --- registry --------------------------------------------------------------------------

bool LayoutManager::addWindow(wxWindow* window, const wxString& name)
{
    if (window == nullptr)
        return false;
    if (name.empty()) {
        frameworklog::logf(BasicLogger::Warning,
                           L"Empty window name '%s' supplied to LayoutManager::addWindow(). Auto-assigning a unique name",
                           name.wc_str());
        // The generated name is neither empty nor in use, so the repeated call passes both name
        // checks and goes no deeper.
        return addWindow(window, makeUniqueWindowName("Unnamed"));
    }
    // This check comes before the one by window. Adding a registered window again under its own
    // name therefore first gets a fresh name here and is refused further down.
    if (m_windowsByName.count(name) != 0) {
        frameworklog::logf(BasicLogger::Warning,
                           L"Duplicate window name '%s' supplied to LayoutManager::addWindow(). Auto-assigning a unique name",
                           name.wc_str());
        return addWindow(window, makeUniqueWindowName(name));
    }
    if (auto known = m_namesByWindow.find(window); known != m_namesByWindow.end()) {
        // A second name for one window would make every lookup by window ambiguous.
        frameworklog::logf(BasicLogger::Warning, L"LayoutManager::addWindow() refused '%s': the window is registered as '%s'",
                           name.wc_str(), known->second.wc_str());
        return false;
    }
    // Both maps hold the same pairs in opposite directions and change together. They are filled
    // before placing and notifying, so an observer can already look the window up.
    m_windowsByName.emplace(name, window);
    m_namesByWindow.emplace(window, name);
    placeWindow(window, name);
    observers.notify(&LayoutObserver::onLayoutWindowAdded, window, name);
    updateNotebookGrippers();
    return true;
}

// Takes a window out of the registry but leaves it alive, hidden and parented to the managed
// window. An unknown window is reported and changes nothing.
bool LayoutManager::removeWindow(wxWindow* window)
{
    const wxString name = getWindowName(window);
    if (name.empty()) {
        frameworklog::log(BasicLogger::Warning,
                          L"LayoutManager::removeWindow() failed. Window not under layout manager's control");
        return false;
    }
    // Hiding goes by name, so it has to happen while the name is still registered. It also records
    // a former place, which is why that entry is erased after this call and not before.
    showWindow(name, false, nullptr);
    m_formerPlaces.erase(name);
    m_windowsByName.erase(name);
    m_namesByWindow.erase(window);
    observers.notify(&LayoutObserver::onLayoutWindowRemoved, window, name);
    return true;
}

// Unregisters and deletes the window. It does not go through showWindow(), so no former place is
// recorded and observers get the removal without a preceding hide.
bool LayoutManager::destroyWindow(wxWindow* window)
{
    const wxString name = getWindowName(window);
    if (name.empty())
        return false;
    // The registry entries go first, because updateNotebookGrippers() walks the registered windows
    // and must not meet one that has been deleted.
    m_formerPlaces.erase(name);
    m_windowsByName.erase(name);
    m_namesByWindow.erase(window);
    // Found through the window's parent, not through the registry, so it works although the name
    // is already gone.
    KVAuiNotebook* notebook = getNotebookOfWindow(window);
    if (notebook != nullptr) {
        const int page = notebook->GetPageIndex(window);
        if (page != wxNOT_FOUND)
            notebook->RemovePage(page);
    }
    // Observers are told while the pointer still refers to a living window.
    observers.notify(&LayoutObserver::onLayoutWindowRemoved, window, name);
    // Gone before its emptied notebook is scheduled for destruction with the pane.
    window->Destroy();
    if (notebook != nullptr && doRemoveEmptyPanes())
        updateFrameManager();
    return true;
}

wxWindow* LayoutManager::getWindow(const wxString& name) const
{
    auto found = m_windowsByName.find(name);
    return found != m_windowsByName.end() ? found->second : nullptr;
}

wxString LayoutManager::getWindowName(wxWindow* window) const
{
    auto found = m_namesByWindow.find(window);
    return found != m_namesByWindow.end() ? found->second : wxString();
}

std::vector<wxString> LayoutManager::getWindows() const
{
    std::vector<wxString> names;
    for (const auto& [name, window] : m_windowsByName)
        names.push_back(name);
    return names;
}

// Returns the base unchanged when it is free; otherwise the numeric suffix is stepped until no
// registered window has the name.
wxString LayoutManager::makeUniqueWindowName(const wxString& base) const
{
    wxString candidate = base;
    while (m_windowsByName.count(candidate) != 0)
        candidate = scriptfiles::incrementNumericSuffix(candidate.ToStdWstring());
    return candidate;
}

// --- panes of windows ------------------------------------------------------------------

KVAuiNotebook* LayoutManager::getNotebookOfWindow(wxWindow* window) const
{
    return window != nullptr ? dynamic_cast<KVAuiNotebook*>(window->GetParent()) : nullptr;
}

// A window counts as shown when its parent is a notebook, even if another tab is in front of it.
// Hiding works by moving it back under the managed window, so no separate flag is kept.
bool LayoutManager::isWindowShown(const wxString& name) const
{
    return getNotebookOfWindow(getWindow(name)) != nullptr;
}

// Null when the window is hidden or its notebook has no pane. The result points at the docking
// manager's own entry: changes through it take effect at the next update, and it should not be
// kept across adding or detaching panes.
wxAuiPaneInfo* LayoutManager::getPaneInfoForWindow(const wxString& name) const
{
    KVAuiNotebook* notebook = getNotebookOfWindow(getWindow(name));
    if (notebook == nullptr)
        return nullptr;
    wxAuiPaneInfo& pane = m_dockingManager->GetPane(notebook);
    return pane.IsOk() ? &pane : nullptr;
}

bool LayoutManager::isWindowFloating(const wxString& name) const
{
    const wxAuiPaneInfo* pane = getPaneInfoForWindow(name);
    return pane != nullptr && pane->IsFloating();
}

bool LayoutManager::isWindowDockable(const wxString& name) const
{
    const wxAuiPaneInfo* pane = getPaneInfoForWindow(name);
    return pane != nullptr && pane->IsDockable();
}

bool LayoutManager::isWindowCentered(const wxString& name) const
{
    const wxAuiPaneInfo* pane = getPaneInfoForWindow(name);
    return pane != nullptr && pane->dock_direction == DockCentre && !pane->IsFloating();
}

// Makes the window's pane the centre and moves whatever else has the centre direction to the left
// side. A floating pane whose dock direction is centre is docked there as well.
void LayoutManager::setWindowCentered(const wxString& name)
{
    wxAuiPaneInfo* pane = getPaneInfoForWindow(name);
    if (pane == nullptr)
        return;
    {
        BatchScope batch(*this);
        pane->Dock().CentrePane();
        wxAuiPaneInfoArray& panes = m_dockingManager->GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i) {
            wxAuiPaneInfo& other = panes[i];
            if (&other == pane || other.dock_direction != DockCentre)
                continue;
            // CentrePane() clears a pane's state flags, so one that leaves the centre needs these
            // set again before it can be dragged, floated and captioned like other panes.
            other.Dockable(true).Floatable(true).Movable(true).Dock();
            other.Direction(DockLeft).CaptionVisible(true);
        }
    }
    // Inside an outer batch the scope above ends without touching the grippers, so they are set
    // here in either case.
    updateNotebookGrippers();
}

void LayoutManager::setWindowDocked(const wxString& name)
{
    wxAuiPaneInfo* pane = getPaneInfoForWindow(name);
    if (pane == nullptr)
        return;
    // Read before docking, while the window still has its present size, so that the docked pane
    // starts from it.
    pane->BestSize(getWindow(name)->GetSize());
    pane->Dock();
    updateFrameManager();
}

void LayoutManager::setWindowDockable(const wxString& name, bool dockable)
{
    wxAuiPaneInfo* pane = getPaneInfoForWindow(name);
    if (pane == nullptr)
        return;
    pane->Dockable(dockable);
    updateFrameManager();
}

void LayoutManager::setWindowFloating(const wxString& name)
{
    wxAuiPaneInfo* pane = getPaneInfoForWindow(name);
    if (pane == nullptr)
        return;
    pane->Float();
    updateFrameManager();
}

// --- showing and hiding ----------------------------------------------------------------

wxWindow* LayoutManager::showWindow(const wxString& name, bool show, wxAuiPaneInfo* paneInfo)
{
    // The docking update waits until this scope ends, so removing a tab, dropping its pane and
    // adding a new one cost one layout pass. Observers are notified before that pass.
    BatchScope batch(*this);
    wxWindow* window = getWindow(name);
    if (window == nullptr) {
        frameworklog::log(BasicLogger::Warning,
                          L"LayoutManager::showWindow() failed. Window not under layout manager's control");
        return nullptr;
    }
    // Showing a window that already has a tab just selects it, and paneInfo is then ignored.
    // Observers are still notified.
    if (KVAuiNotebook* notebook = getNotebookOfWindow(window)) {
        if (show)
            notebook->SetSelection(notebook->GetPageIndex(window));
        else
            removeFromNotebook(notebook, window);
    } else if (show) {
        // A window that had a place goes back there; one the user never placed floats.
        if (paneInfo != nullptr || !showInFormerPlace(window, name))
            floatWindowInNewPane(window, wxDefaultPosition, paneInfo);
        // Erased only after use, since showInFormerPlace() reads the entry. The next hiding
        // records a new one.
        m_formerPlaces.erase(name);
    } else {
        // Already hidden, so nothing changes and observers hear nothing.
        return window;
    }
    observers.notify(&LayoutObserver::onLayoutWindowShown, window, name, show);
    updateNotebookGrippers();
    return window;
}

// Takes the window's tab away, remembers where it stood for showInFormerPlace(), and parks the
// window under the managed window. If that empties the notebook, its pane goes too.
void LayoutManager::removeFromNotebook(KVAuiNotebook* notebook, wxWindow* window)
{
    bool hadFocus = false;
    // The focus is often on a child control, so its chain of parents is followed up to see whether
    // it lies within this window.
    for (wxWindow* focus = wxWindow::FindFocus(); focus != nullptr; focus = focus->GetParent())
        if (focus == window) {
            hadFocus = true;
            break;
        }
    const int page = notebook->GetPageIndex(window);
    if (const wxString name = getWindowName(window); !name.empty()) {
        FormerPlace& place = m_formerPlaces[name];
        place.notebook = notebook;
        // The list is taken before the page is removed and so includes this window's own tab,
        // which later marks the end of the tabs that stood before it.
        place.tabs.clear();
        for (size_t tab = 0; tab < notebook->GetPageCount(); ++tab)
            place.tabs.push_back(notebook->GetPageText(tab));
        place.paneInfo = m_dockingManager->GetPane(notebook);
        // The copy outlives the notebook and any floating frame, so it must not hold pointers to
        // them.
        place.paneInfo.window = nullptr;
        place.paneInfo.frame = nullptr;
    }
    if (page != wxNOT_FOUND)
        notebook->RemovePage(page);
    window->Hide();
    // Has to come before the empty panes are dropped: a window still parented to the notebook
    // would be deleted with it.
    window->Reparent(getManagedWindow());
    if (doRemoveEmptyPanes())
        updateFrameManager();
    // An emptied notebook has been hidden by discardNotebook(), so focus goes back only to one
    // that still has tabs.
    if (hadFocus && notebook->IsShown())
        notebook->SetFocus();
}

// Tries the pane the current layout names, then the notebook the window was hidden from, then a
// new pane built from the recorded settings. Returns false when none applies, and the caller
// floats the window.
bool LayoutManager::showInFormerPlace(wxWindow* window, const wxString& name)
{
    // Where the current layout has it, when that pane is there.
    KVAuiNotebook* notebook = nullptr;
    std::vector<wxString> tabs;
    if (LayoutData::Window* data = getWindowData(name)) {
        if (auto* pane = dynamic_cast<Pane*>(data->getParent() != nullptr ? data->getParent()->getParent() : nullptr)) {
            notebook = dynamic_cast<KVAuiNotebook*>(m_dockingManager->GetPane(wxString(pane->getName())).window);
            for (size_t w = 0; w < pane->windows().size(); ++w)
                tabs.emplace_back(pane->window(w).displayName().get());
        }
    }
    const auto former = m_formerPlaces.find(name);
    if (notebook == nullptr && former != m_formerPlaces.end()) {
        // A notebook emptied by the hiding has left the docking manager on its way out.
        if (KVAuiNotebook* left = former->second.notebook.get(); left != nullptr && m_dockingManager->GetPane(left).IsOk())
            notebook = left;
        tabs = former->second.tabs;
        if (notebook == nullptr) {
            // Its pane went with it: a new pane docked as that one was.
            wxAuiPaneInfo info = former->second.paneInfo;
            // Hiding recorded a blank pane entry when the notebook had no pane, which leaves
            // nothing to rebuild from.
            if (info.name.empty())
                return false;
            floatWindowInNewPane(window, wxDefaultPosition, &info);
            return true;
        }
    }
    if (notebook == nullptr)
        return false;
    // After the tabs that stood before it and are there now.
    size_t insertAt = 0;
    // The nearest earlier tab decides. If C was hidden from A, B, C and the notebook now holds A
    // and B, B at page 1 gives position 2. If the order is now B, A, the search ends with B at
    // page 0, so C goes to position 1. With neither present it goes first.
    for (const wxString& tab : tabs) {
        if (tab == name)
            break;
        for (size_t page = 0; page < notebook->GetPageCount(); ++page)
            if (notebook->GetPageText(page) == tab) {
                insertAt = page + 1;
                break;
            }
    }
    window->Reparent(notebook);
    window->Show();
    notebook->InsertPage(insertAt, window, name, true);
    updateFrameManager();
    return true;
}

// Creates a notebook with this window as its first page. Given a paneInfo, that decides whether
// the pane floats or docks, position is ignored, and the caller's object is changed: name,
// floating position and caption.
void LayoutManager::floatWindowInNewPane(wxWindow* window, const wxPoint& position, wxAuiPaneInfo* paneInfo)
{
    const wxString paneName = makeUniquePaneName("pane0");
    const wxString windowName = getWindowName(window);
    BatchScope batch(*this);
    auto* notebook = new KVAuiNotebook(this, paneName);
    if (paneInfo != nullptr) {
        paneInfo->Name(paneName);
        paneInfo->FloatingPosition(findSuitableFloatingPosition(*paneInfo));
        paneInfo->CaptionVisible(true);
        m_dockingManager->AddPane(notebook, *paneInfo);
    } else {
        wxAuiPaneInfo info;
        info.Name(paneName).FloatingSize(300, 500);
        info.PaneBorder(false).Float().MaximizeButton(true).Dockable(true);
        // Set first because findSuitableFloatingPosition() reads the wish from the info; the next
        // line replaces it with the position found.
        info.FloatingPosition(position);
        info.FloatingPosition(findSuitableFloatingPosition(info));
        info.CaptionVisible(true);
        m_dockingManager->AddPane(notebook, info);
    }
    window->Reparent(notebook);
    window->Show();
    notebook->AddPage(window, windowName, true);
    notebook->SetFocus();
    updateFrameManager();
}

// Steps a new pane away from floating ones, starting at (500, 200) when no position is given. A
// pane at (500, 200) moves that start to (520, 245), and another at (520, 245) moves it on to
// (540, 290). Each pane is compared with the candidate the previous ones left.
wxPoint LayoutManager::findSuitableFloatingPosition(const wxAuiPaneInfo& paneInfo) const
{
    wxPoint candidate = paneInfo.floating_pos == wxDefaultPosition ? wxPoint(500, 200) : paneInfo.floating_pos;
    const wxAuiPaneInfoArray panes = m_dockingManager->GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        if (!panes[i].IsFloating())
            continue;
        const wxPoint at = panes[i].floating_pos;
        // Closeness on one axis is enough: a pane at (505, 600) is within 20 horizontally of (500,
        // 200), so the candidate becomes (525, 645).
        if (std::abs(at.x - candidate.x) < 20 || std::abs(at.y - candidate.y) < 45)
            candidate = wxPoint(at.x + 20, at.y + 45);
    }
    return candidate;
}

wxString LayoutManager::makeUniquePaneName(const wxString& base) const
{
    wxString candidate = base;
    while (!isPaneNameUnique(candidate))
        candidate = scriptfiles::incrementNumericSuffix(candidate.ToStdWstring());
    return candidate;
}

// GetPane() returns an invalid entry for an unknown name, which is what marks the name as free.
bool LayoutManager::isPaneNameUnique(const wxString& name) const
{
    const wxAuiPaneInfo& pane = m_dockingManager->GetPane(name);
    return !pane.IsOk() || pane.window == nullptr;
}

// --- placing by the layout -------------------------------------------------------------

LayoutData::Window* LayoutManager::getWindowData(const wxString& name) const
{
    const LayoutDB* database = currentDatabase();
    if (database == nullptr)
        return nullptr;
    const std::wstring wanted = name.ToStdWstring();
    for (size_t p = 0; p < database->panes().size(); ++p) {
        Pane& pane = database->pane(p);
        for (size_t w = 0; w < pane.windows().size(); ++w)
            if (pane.window(w).displayName().get() == wanted)
                return &pane.window(w);
    }
    return nullptr;
}

// Puts a newly registered window where the current layout has it, provided that pane exists in the
// docking manager. Otherwise the window stays hidden until showWindow() is called for it.
void LayoutManager::placeWindow(wxWindow* window, const wxString& name)
{
    KVAuiNotebook* notebook = nullptr;
    Pane* pane = nullptr;
    if (LayoutData::Window* data = getWindowData(name)) {
        pane = dynamic_cast<Pane*>(data->getParent() != nullptr ? data->getParent()->getParent() : nullptr);
        if (pane != nullptr)
            notebook = dynamic_cast<KVAuiNotebook*>(m_dockingManager->GetPane(wxString(pane->getName())).window);
    }
    if (notebook == nullptr) {
        window->Hide();
        window->Reparent(getManagedWindow());
        return;
    }
    const std::wstring wanted = name.ToStdWstring();
    int index = 0;
    while (index < static_cast<int>(pane->windows().size()) && pane->window(index).displayName().get() != wanted)
        ++index;
    if (index == static_cast<int>(pane->windows().size()))
        index = 0;
    // Land after the layout's earlier windows that are present and before its later ones.
    int insertAt = index;
    // Starts at the layout index and drops one for each earlier window without a tab. With layout
    // A, B, C, D and only B present, C starts at 2, loses one for A and is inserted at 1, right
    // after B.
    for (int earlier = 0; earlier < index; ++earlier) {
        const wxString text(pane->window(earlier).displayName().get());
        bool present = false;
        for (size_t page = 0; page < notebook->GetPageCount() && !present; ++page)
            present = notebook->GetPageText(page) == text;
        if (!present)
            --insertAt;
    }
    window->Reparent(notebook);
    window->Show();
    // Only the layout's active window is brought to the front, so the order of registration does
    // not decide the selected tab.
    notebook->InsertPage(insertAt, window, name, index == pane->activeWindow().get());
}

// --- empty panes, grippers, updates ----------------------------------------------------

void LayoutManager::discardNotebook(wxWindow* window)
{
    if (window == nullptr)
        return;
    // Detached first, so the docking manager no longer refers to the notebook when it is deleted.
    m_dockingManager->DetachPane(window);
    if (auto* notebook = dynamic_cast<KVAuiNotebook*>(window))
        while (notebook->GetPageCount() > 0)
            notebook->RemovePage(0); // its pages are registered windows, never destroyed here
    window->Hide();
    // The notebook may be inside its own event handler: it goes once that has returned.
    if (wxTheApp != nullptr)
        wxTheApp->ScheduleForDestruction(window);
    else
        delete window;
}

// Returns whether anything was dropped and leaves the docking update to the caller, who may be
// inside a batch.
bool LayoutManager::doRemoveEmptyPanes()
{
    // Collected first, because discarding detaches panes and would shift the array while it is
    // being walked.
    std::vector<wxWindow*> empty;
    wxAuiPaneInfoArray& panes = m_dockingManager->GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i)
        if (auto* notebook = dynamic_cast<KVAuiNotebook*>(panes[i].window); notebook != nullptr && notebook->GetPageCount() == 0)
            empty.push_back(notebook);
    for (wxWindow* notebook : empty)
        discardNotebook(notebook);
    return !empty.empty();
}

void LayoutManager::removeEmptyPanes()
{
    if (doRemoveEmptyPanes())
        updateFrameManager();
}

// Inside a batch the docking update is left to the outermost endBatch(); the grippers are set
// either way.
void LayoutManager::updateFrameManager()
{
    if (m_batchDepth == 0)
        m_dockingManager->update();
    updateNotebookGrippers();
}

// Shows the gripper on every notebook holding a registered window, except one docked in the
// centre. Notebooks with several tabs are visited once per tab, with the same result.
void LayoutManager::updateNotebookGrippers()
{
    for (const auto& [name, window] : m_windowsByName) {
        KVAuiNotebook* notebook = getNotebookOfWindow(window);
        if (notebook == nullptr)
            continue;
        const wxAuiPaneInfo& pane = m_dockingManager->GetPane(notebook);
        if (!pane.IsOk())
            continue;
        const bool centre = pane.dock_direction == DockCentre && !pane.IsFloating();
        notebook->showGripper(!centre);
    }
}

void LayoutManager::onFloatingPaneClosed(wxAuiManagerEvent& event)
{
    auto* notebook = event.GetPane() != nullptr ? dynamic_cast<KVAuiNotebook*>(event.GetPane()->window) : nullptr;
    event.Veto(); // the tabs are hidden instead, which removes the emptied pane
    if (notebook == nullptr)
        return;
    BatchScope batch(*this);
    // Copied out before hiding starts, since each showWindow() call removes a page and shifts the
    // rest. Page texts serve as window names because tabs are added under the registered name.
    std::vector<wxString> names;
    for (size_t page = 0; page < notebook->GetPageCount(); ++page)
        names.push_back(notebook->GetPageText(page));
    for (const wxString& name : names)
        showWindow(name, false, nullptr);
    updateFrameManager();
}

void LayoutManager::NotifyEvent(wxMouseEvent& event)
{
    if (m_dockingManager)
        m_dockingManager->ProcessEvent(event);
}

} // namespace ORV
