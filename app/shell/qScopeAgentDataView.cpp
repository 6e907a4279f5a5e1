/*
 * Shows one agent's stored values as a filterable tree, with three activity summaries below it.
 * setAgent turns the chosen index into a root name. rebuild looks that name up in qStore, has
 * buildValueTree flatten the root into rows and makes tree items from them, so the items are
 * short-lived. What must outlast a rebuild (expanded, checked and tracked rows) sits in m_state
 * under path hashes, which the tree handlers update before they rebuild. Menu commands go through
 * runCommand, which works on value references captured when the context menu was prepared.
 */
#include "app/shell/qScopeAgentDataView.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeAgentDropdown.h"
#include "app/shell/qScopeAgentPictures.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeEffectorTreeItem.h"
#include "app/shell/qScopeMessageExport.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvutils/Format.h"
#include "platform/kvutils/StringBuilder.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/Menu.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "platform/kvwidgets/TreeControl.h"

#include <wx/dnd.h>
#include <wx/image.h>

#include <unordered_map>

// Static, so the find settings are shared by the views of this class and outlive any one of them.
FindOptions qScopeAgentDataView::findOptions;

namespace {

// Yields wxNullBitmap when there is no environment data, the file is absent or the PNG does not
// load. The existence test comes first because wxImage logs an error for a file it cannot open.
wxBitmap resourcePicture(const wchar_t* file)
{
    if (ORV::gORV.envData == nullptr)
        return wxNullBitmap;
    const wxString path = ORV::gORV.envData->getAppResourcesDir() + L"/" + file;
    wxImage image;
    if (!wxFileExists(path) || !image.LoadFile(path, wxBITMAP_TYPE_PNG))
        return wxNullBitmap;
    return wxBitmap(image);
}

// Both trees get the same two columns; the rest of the code relies on 0 being the name and 1 the
// value.
void setUpTree(kvui::TreeControl* tree)
{
    tree->addColumn(L"Name", 220);
    tree->addColumn(L"Value", 240);
    if (qScopePreferences::fixedWidth())
        tree->setFixedWidthFont(true);
    tree->setImageList(agentPanelIcons());
}

wxBitmap iconPicture(int index)
{
    return agentPanelIcons()->GetBitmap(index);
}

} // namespace

// The dynamic_cast leaves m_notebook null when the parent is not a notebook, and setAgent then
// skips the tab title. The closing rebuild needs the trees, filter and dropdown, so it comes last.
qScopeAgentDataView::qScopeAgentDataView(wxWindow* parent)
    : qScopeDeferredUpdatePanel(parent, L"qScopeAgentDataView"), m_notebook(dynamic_cast<kvui::Notebook*>(parent))
{
    m_filter = new kvui::KVFilterCtrl(this, wxID_ANY, L"Filter By Name", resourcePicture(L"uiSearchWidget.png"),
                                      resourcePicture(L"uiCancelWidget.png"), 22);
    m_filterTimer = std::make_unique<wxTimer>(this, wxWindow::NewControlId());
    m_dropdown = new qScopeAgentDropdown(this);
    m_utilities = new kvui::Button(this, wxID_ANY, L"Utilities", iconPicture(164));
    m_valueTree = new kvui::TreeControl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                        kvui::TreeControl::HideRoot | kvui::TreeControl::MultipleSelection);
    setUpTree(m_valueTree);
    m_headlines = new kvui::TreeControl(this, wxID_ANY);
    setUpTree(m_headlines);
    m_headlines->SetMinSize(wxSize(-1, 3 * 18 + 14 + 20));

    kvui::PanelBuilder builder(this);
    builder.addSpacer(2);
    builder.beginHorizontal(0, wxEXPAND);
    builder.add(m_dropdown, 0, wxALIGN_CENTER_VERTICAL);
    builder.addSpacer(4);
    builder.addSeparator();
    builder.addSpacer(4);
    builder.add(m_filter, 1, wxEXPAND);
    builder.addSpacer(4);
    builder.add(m_utilities, 0, wxALIGN_CENTER_VERTICAL);
    builder.addSpacer(4);
    builder.end();
    builder.addSpacer(2);
    builder.add(m_valueTree, 1, wxEXPAND);
    builder.addSpacer(3);
    builder.addStaticText(L" Agent Activity Headlines", 4, 0, 0);
    builder.addSpacer(1);
    builder.add(m_headlines, 0, wxEXPAND);
    builder.finish();

    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { rebuild(); }, m_filterTimer->GetId());
    // Each keystroke restarts the one-shot timer, so a burst of typing costs one rebuild, 250 ms
    // after the last change.
    m_filter->Bind(KVUI_EVT_FILTER_TEXT_CHANGED, [this](wxCommandEvent&) { m_filterTimer->StartOnce(250); });
    m_valueTree->Bind(KVUI_EVT_TREE_COLLAPSE_STATE_CHANGED, &qScopeAgentDataView::onCollapseState, this);
    m_valueTree->Bind(KVUI_EVT_TREE_ITEM_CONTEXT_MENU, &qScopeAgentDataView::onContextMenu, this);
    m_valueTree->Bind(KVUI_EVT_TREE_CHECKBOX_STATE_CHANGED, &qScopeAgentDataView::onCheckBox, this);
    m_valueTree->Bind(KVUI_EVT_TREE_BEGIN_DRAG, &qScopeAgentDataView::onBeginDrag, this);
    // Key events go to the window with the focus and do not travel up to parents, so the handler
    // is bound to the tree's body window.
    m_valueTree->getBodyWindow()->Bind(wxEVT_KEY_DOWN, &qScopeAgentDataView::onKey, this);
    // The choice is remembered here and not in setAgent. An agent shown by another route, or the
    // reset to -1, therefore does not replace what onBufferLoaded restores.
    m_dropdown->Bind(KVUI_EVT_CB_CHANGED, [this](wxCommandEvent&) {
        m_rememberedChoice = m_dropdown->selectedAgent;
        setAgent(m_dropdown->selectedAgent);
    });
    // One binding covers the id range for both the context menu and the Utilities menu. A new
    // command id must lie between TrackId and ExportId to reach onMenu.
    Bind(wxEVT_MENU, &qScopeAgentDataView::onMenu, this, TrackId, ExportId);
    m_utilities->Bind(wxEVT_BUTTON, &qScopeAgentDataView::onUtilities, this);
    rebuild();
}

// The items are deleted while the panel's members still exist; the base window would destroy the
// child trees only after those members are gone.
qScopeAgentDataView::~qScopeAgentDataView()
{
    m_filterTimer->Stop();
    m_valueTree->deleteAllItems();
}

// Switches the view to an agent slot, or to none for a negative index. The name made here is also
// the qStore lookup key: index 7 gives "Agent-07". Repeating the current index does nothing, so
// callers wanting fresh data must use rebuild.
void qScopeAgentDataView::setAgent(int index)
{
    if (index == m_agent)
        return;
    m_agent = index;
    m_rootName = index >= 0 ? wxString(KVutils::formatString(L"Agent-%02i", index)) : wxString(L"[ None ]");
    // The dropdown shows the agent however it was chosen (the dropdown, a card, a reset).
    if (m_dropdown->selectedAgent != index) {
        m_dropdown->selectedAgent = index;
        m_dropdown->refill();
    }
    if (m_notebook != nullptr) {
        const int page = m_notebook->FindPage(this);
        if (page != wxNOT_FOUND)
            m_notebook->setTabText(page, m_rootName);
    }
    rebuild();
}

// Empties the trees even when no agent is chosen, then falls back to "[ None ]".
// m_rememberedChoice stays, so loading a buffer can bring the agent back.
void qScopeAgentDataView::onCleared()
{
    clearTrees();
    if (m_agent == -1)
        return;
    m_agent = 0; // setAgent ignores the index it already has
    setAgent(-1);
}

// The dropdown is refilled here because setAgent returns early if the index is already current,
// and skips the refill if the dropdown already agrees.
void qScopeAgentDataView::onBufferLoaded(qScopeNetBuffer*)
{
    if (m_rememberedChoice == -1)
        return;
    m_dropdown->selectedAgent = m_rememberedChoice;
    m_dropdown->refill();
    setAgent(m_rememberedChoice);
}

// Drops what belongs to one build: the items, the pointer to the tracked item, which would
// otherwise dangle, and the drive data hashes. Expansion, check marks and the tracked hash are
// kept for the next build.
void qScopeAgentDataView::clearTrees()
{
    kvui::WindowFreezer freezeValues(m_valueTree);
    kvui::WindowFreezer freezeHeadlines(m_headlines);
    m_valueTree->deleteChildren(m_valueTree->getRoot());
    m_valueTree->recomputeColumnWidth(0);
    m_state.driveData.clear();
    m_trackedItem = nullptr;
    m_headlines->deleteChildren(m_headlines->getRoot());
}

// Null when no slot is chosen, the index is out of range or there is no scope data; the slot
// itself may also hold null, so callers must test the result.
AgentRecord* qScopeAgentDataView::shownAgent() const
{
    if (m_agent < 0 || m_agent >= int(kAssetSlotCount) || gScopeData == nullptr)
        return nullptr;
    return gScopeData->agents[m_agent];
}

// Rebuilds both trees from the current store. Without a registry or a matching root the value tree
// stays empty, but the headlines are still filled.
void qScopeAgentDataView::rebuild()
{
    kvui::WindowFreezer freezeValues(m_valueTree);
    kvui::WindowFreezer freezeHeadlines(m_headlines);
    clearTrees();
    const qStore::Root* root = qStore::hasRegistry() ? qStore::findRoot(m_rootName.wc_str()) : nullptr;
    if (root != nullptr) {
        // Effector branches with drive data this frame, by path hash.
        std::unordered_map<std::uint64_t, const AgentEffector*> effectors;
        // Joints count only if the slot's record owns the very root found by name; a record with
        // another root would contribute drive data that does not belong to these rows.
        if (AgentRecord* agent = shownAgent(); agent != nullptr && agent->root.get() == root) {
            for (const AgentEffector* joint : agent->joints) {
                if (joint == nullptr || joint->values == nullptr || joint->values->node == nullptr)
                    continue;
                // The set and the map are filled together from the same hashes, so a row flagged
                // through m_state finds its effector in the map below. If two joints share a hash,
                // emplace keeps the first.
                m_state.driveData.insert(joint->values->node->pathHash, 1);
                effectors.emplace(joint->values->node->pathHash, joint);
            }
        }
        const wxString filter = m_filter->getFilterText();
        buildValueTree(*root, filter.ToStdWstring(), m_state, m_rows);
        KVutils::StringBuilder text;
        std::vector<kvui::TreeItem*> parents;
        for (const ValueTreeRow& row : m_rows) {
            const qStore::Value* value = row.value;
            // parents[d] holds the latest item at depth d. With depths 0, 1, 2, 1 the fourth row
            // hangs under parents[0], the first row. This needs parents listed before their
            // children and depth growing by at most one per row.
            kvui::TreeItem* parent = row.depth == 0 ? m_valueTree->getRoot() : parents[std::size_t(row.depth - 1)];
            auto* item = new kvui::TreeItem(value->name, m_valueTree);
            // The item carries a plain pointer to the store's value, which the event handlers cast
            // back. The const_cast merely fits the user data type; the handlers read it as const.
            item->setUserData(const_cast<qStore::Value*>(value));
            m_valueTree->appendItem(parent, item);
            if (row.expanded)
                m_valueTree->expand(item);
            if (row.driveData) {
                // Added before the row's own children are reached, so the chart becomes the first
                // child of its branch.
                auto* chart = new qScopeEffectorTreeItem(effectors[value->pathHash], m_valueTree);
                chart->setIcon(0, driveDataIcon);
                m_valueTree->appendItem(item, chart);
            }
            text.reset();
            value->toString(text, false);
            item->setText(1, text.string());
            item->setIcon(0, value->getImageIndex());
            if (row.depth == 0) {
                item->setHasCheckBox(true);
                item->setChecked(row.checked);
            }
            if (parents.size() <= std::size_t(row.depth))
                parents.resize(std::size_t(row.depth) + 1);
            parents[std::size_t(row.depth)] = item;
            if (row.tracked)
                m_trackedItem = item;
        }
        // Left until the loop is done, so that scrolling to the tracked row takes the complete
        // tree into account.
        if (m_trackedItem != nullptr) {
            m_trackedItem->setIcon(1, trackedIcon);
            m_valueTree->EnsureVisible(m_trackedItem);
        }
        m_valueTree->recomputeColumnWidth(0);
    }
    fillHeadlines();
}

// Adds one row per summary, with headlines[i] naming agent->summaries[i], so the two orders must
// match. A missing or zero-length summary still gets its row, with blank text and the empty icon.
void qScopeAgentDataView::fillHeadlines()
{
    if (m_agent == -1)
        return;
    m_headlines->recomputeColumnWidth(1);
    const AgentRecord* agent = shownAgent();
    if (agent == nullptr)
        return;
    struct Headline
    {
        const wchar_t* name;
        int icon, textIcon, emptyIcon;
    };
    static const Headline headlines[3] = {
        {L"Tasks", 170, 95, 97}, {L"DirectInvoke", 132, 103, 105}, {L"Feedback-Start", 76, 91, 93}};
    for (int i = 0; i < 3; ++i) {
        const KVutils::StringBuilder* summary = agent->summaries[i].get();
        const bool empty = summary == nullptr || summary->length() == 0;
        kvui::TreeItem* item = m_headlines->appendItem(nullptr, headlines[i].name, headlines[i].icon);
        item->setText(1, empty ? wxString() : wxString(summary->string()));
        item->setIcon(1, empty ? headlines[i].emptyIcon : headlines[i].textIcon);
    }
    m_headlines->recomputeColumnWidth(0);
    m_headlines->recomputeColumnWidth(1);
}

void qScopeAgentDataView::rebuildLater()
{
    // The tree's own event is still running on the item a rebuild would delete.
    CallAfter([this] { rebuild(); });
}

// Stores the new state under the path hash, so the next rebuild, which makes new items, can open
// the same branches again.
void qScopeAgentDataView::onCollapseState(kvui::KVTreeEvent& event)
{
    const kvui::TreeItem* item = event.GetItem();
    const auto* value = item != nullptr ? static_cast<const qStore::Value*>(item->getUserData()) : nullptr;
    if (value != nullptr)
        m_state.setExpanded(value->pathHash, item->isExpanded());
    // The rows an expand shows (deeper, so further in) would otherwise be cut off until the
    // next frame rebuilds the tree.
    m_valueTree->recomputeColumnWidth(0);
}

// The check state is an input to buildValueTree, so the rows have to be made anew after a change.
void qScopeAgentDataView::onCheckBox(kvui::KVTreeEvent& event)
{
    const kvui::TreeItem* item = event.GetItem();
    const auto* value = item != nullptr ? static_cast<const qStore::Value*>(item->getUserData()) : nullptr;
    if (value == nullptr)
        return;
    m_state.setChecked(value->pathHash, item->isChecked());
    rebuildLater();
}

// Captures the clicked value and the selection as references, not item pointers, since a rebuild
// may delete the items before a command runs. Id 0 marks a separator. Off a value the list holds
// just Collapse All, and m_contextHasValue stops TrackId from using an older m_contextValue.
std::vector<std::pair<int, wxString>> qScopeAgentDataView::prepareContextMenu(kvui::TreeItem* item)
{
    std::vector<std::pair<int, wxString>> entries;
    const auto* value = item != nullptr ? static_cast<const qStore::Value*>(item->getUserData()) : nullptr;
    m_contextHasValue = value != nullptr;
    m_contextSelection = valueRefsOf(m_valueTree->GetSelections());
    if (value != nullptr) {
        m_contextValue = makeValueRef(*value);
        const std::size_t selected = m_valueTree->GetSelections().size();
        entries.emplace_back(TrackId, L"Track / Keep Visible");
        entries.emplace_back(AddToWatchId, addToWatchLabel(selected));
        entries.emplace_back(0, wxString());
        entries.emplace_back(CopyPathId, L"Copy Path for SCUD");
        entries.emplace_back(0, wxString());
    }
    entries.emplace_back(CollapseAllId, L"Collapse All");
    return entries;
}

void qScopeAgentDataView::onContextMenu(kvui::KVTreeEvent& event)
{
    kvui::Menu menu;
    for (const auto& [id, text] : prepareContextMenu(event.GetItem())) {
        if (id == 0)
            menu.addSeparator();
        else if (id == TrackId)
            menu.addCheck(text, id, m_contextValue.pathHash == m_state.trackedHash);
        else
            menu.add(text, id);
    }
    // The menu pops up on the tree; its command event travels up to this panel, where the id range
    // is bound.
    m_valueTree->PopupMenu(&menu, event.GetPoint());
}

void qScopeAgentDataView::onMenu(wxCommandEvent& event)
{
    runCommand(event.GetId());
}

void qScopeAgentDataView::runCommand(int id)
{
    switch (id) {
    case TrackId:
        if (!m_contextHasValue)
            return;
        // Toggles: choosing the tracked value again stores 0, meaning nothing is tracked, while
        // another value replaces the old one.
        m_state.trackedHash = m_state.trackedHash == m_contextValue.pathHash ? 0 : m_contextValue.pathHash;
        rebuild();
        break;
    case AddToWatchId:
        // References are resolved at this point because a value may have gone since the menu was
        // prepared; those that yield null are passed over, as are branches.
        for (const ValueRef& ref : m_contextSelection)
            if (qStore::Value* value = resolveValueRef(ref); value != nullptr && value->type != qStore::TypeBranch)
                addValueToWatch(value);
        break;
    case CopyPathId: copyPathsForConsole(m_contextSelection); break;
    case CollapseAllId:
        // Forgetting the expanded hashes and rebuilding does the collapsing; no item is closed one
        // by one.
        m_state.expanded.clear();
        rebuild();
        break;
    case ExportId:
        // Tested again, since the agent or the store can change between enabling the menu entry
        // and running it.
        if (canExport())
            exportMessages(this, shownAgent());
        break;
    default: break;
    }
}

std::wstring qScopeAgentDataView::dragText(bool copy) const
{
    return consoleLookupText(valueRefsOf(m_valueTree->GetSelections()), copy);
}

void qScopeAgentDataView::onBeginDrag(kvui::KVTreeEvent& event)
{
    dragLookupLines(m_valueTree, dragText(event.IsCopy()));
}

// Returns true when the key was used. For other keys onKey calls Skip, without which the tree
// would lose its own keyboard handling.
bool qScopeAgentDataView::handleKey(int keyCode, bool control)
{
    if (control && (keyCode == 'F' || keyCode == 'f')) {
        findTreeItem(m_valueTree, findOptions, true);
        return true;
    }
    if (keyCode == WXK_F3) {
        findNextTreeItem(m_valueTree);
        return true;
    }
    return false;
}

void qScopeAgentDataView::onKey(wxKeyEvent& event)
{
    if (!handleKey(event.GetKeyCode(), event.ControlDown()))
        event.Skip();
}

// Needs both halves of the data: a root in the store under the current name and an agent record in
// the slot.
bool qScopeAgentDataView::canExport() const
{
    return !m_rootName.empty() && qStore::hasRegistry() && qStore::findRoot(m_rootName.wc_str()) != nullptr &&
           shownAgent() != nullptr;
}

void qScopeAgentDataView::onUtilities(wxCommandEvent&)
{
    kvui::Menu menu;
    menu.addTitle(L"Utilities");
    menu.add(L"Export Messages...", ExportId);
    menu.Enable(ExportId, canExport());
    PopupMenu(&menu);
}
