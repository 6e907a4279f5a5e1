/*
 * Builds the notebook that holds the contact-point and dynamic-object pages, and implements the
 * contact page. A new frame, a filter change or the decode check box leads to rebuild, which walks
 * the agents in gScopeData, makes one Row for each contact that passes the filter and gives the
 * list a raw pointer to it while m_rows keeps ownership. Sorting reads those rows; selecting goes
 * back through a row's agent slot and contact index to flip a highlight bit and rebuild the owning
 * agent's lines. Create must run before addPages, because the pages are children of the notebook.
 */
#include "app/shell/qScopeEnvironmentPanel.h"

#include "app/capture/AgentRecord.h"
#include "app/capture/qScopeData.h"
#include "app/shell/qScopeAgentDropdown.h"
#include "app/shell/qScopeAgentPictures.h"
#include "app/shell/qScopeFrame.h"
#include "app/src/qScopePreferences.h"
#include "app/viewport/qScopeViewportNVSG.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/PanelBuilder.h"

#include <wx/headerctrl.h>

qScopeEnvironmentPanel* gEnvironmentPanel = nullptr;

namespace {

// The vector columns are treated as one unbroken run from Position through Force, so a vector
// column placed outside it would miss the width calculation in rebuild.
constexpr int kFirstVectorColumn = contacts::Position;
constexpr int kLastVectorColumn = contacts::Force;

// Titles and widths are indexed by the contacts column constants. A new column needs an entry in
// both arrays: a short initialiser still compiles and leaves a null title or a zero width.
const wchar_t* const kColumnTitles[contacts::kColumnCount] = {
    L"Type",  L"Agent",    L"Part A",     L"Agent B",  L"Part B",     L"Depth",
    L"Friction", L"Elasticity", L"Position", L"Position B", L"Normal", L"Force"};
const int kColumnWidths[contacts::kColumnCount] = {40, 70, 120, 90, 120, 70, 70, 80, 60, 80, 60, 60};

// Null before the main frame exists and when there is no viewport, so callers test the result
// before asking for a repaint.
qScopeViewportNVSG* layoutViewport()
{
    return gMainFrame != nullptr ? gMainFrame->viewport.get() : nullptr;
}

/// Orders rows by one column's key, reading the direction from the page when it sorts.
class ContactComparator : public kvui::KVListItemCompareStrategy
{
public:
    ContactComparator(int column, bool descending) : m_column(column), m_descending(descending) {}
    bool less(const kvui::KVListItem_& a, const kvui::KVListItem_& b) const override
    {
        // The item pointers are the Rows that rebuild stored, so sorting is only valid while
        // m_rows still holds them. An item without a row is less than nothing, which makes it
        // equal to its neighbours.
        const auto* x = static_cast<const qScopeEPContactPoints::Row*>(a.pointerData);
        const auto* y = static_cast<const qScopeEPContactPoints::Row*>(b.pointerData);
        if (x == nullptr || y == nullptr)
            return false;
        return contacts::less(x->contact, y->contact, m_column, m_descending);
    }

private:
    int m_column;
    bool m_descending;
};

} // namespace

// --- the panel ------------------------------------------------------------------------------

bool qScopeEnvironmentPanel::Create(wxWindow* parent)
{
    if (!kvui::Panel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"qScopeEnvironmentPanel"))
        return false;
    m_notebook = new kvui::Notebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"Notebook");
    kvui::PanelBuilder builder(this);
    builder.add(m_notebook, 1, wxEXPAND);
    builder.finish();
    // A page's deferred update waits for its show event.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (wxWindow* page = m_notebook->GetCurrentPage())
            page->GetEventHandler()->ProcessEvent(event);
        event.Skip();
    });
    // Published last, so whoever finds the panel here also finds its notebook; a failed Create
    // leaves the global untouched.
    gEnvironmentPanel = this;
    return true;
}

qScopeEnvironmentPanel::~qScopeEnvironmentPanel()
{
    // Another panel may have registered itself since, so only the registered one clears the
    // global.
    if (gEnvironmentPanel == this)
        gEnvironmentPanel = nullptr;
    if (m_notebook == nullptr)
        return;
    for (wxWindow* page : {static_cast<wxWindow*>(m_contactPoints), static_cast<wxWindow*>(m_dynamicObjects)}) {
        if (page == nullptr)
            continue;
        // RemovePage detaches the window without deleting it, which leaves the delete below as the
        // only one.
        const int index = m_notebook->FindPage(page);
        if (index != wxNOT_FOUND)
            m_notebook->RemovePage(std::size_t(index));
        delete page;
    }
}

void qScopeEnvironmentPanel::addPages()
{
    // m_dynamicObjects doubles as the mark that the pages exist, so a second call does nothing,
    // and neither does one made before Create.
    if (m_notebook == nullptr || m_dynamicObjects != nullptr)
        return;
    m_dynamicObjects = new qScopeEPDynamicObjects(m_notebook);
    m_notebook->addPage(m_dynamicObjects, L"Dynamic Objects");
    m_contactPoints = new qScopeEPContactPoints(m_notebook);
    m_notebook->addPage(m_contactPoints, L"Contact Points");
}

// --- the contact-points page ----------------------------------------------------------------

qScopeEPContactPoints::qScopeEPContactPoints(wxWindow* parent) : qScopeDeferredUpdatePanel(parent, L"qScopeEPContactPoints")
{
    m_list = new kvui::KVListControl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVListControl::MultipleSelection);
    m_list->setImageList(agentPanelIcons());
    for (int column = 0; column < contacts::kColumnCount; ++column)
        m_list->addColumn(kColumnTitles[column], kColumnWidths[column], column == contacts::Type);
    if (qScopePreferences::fixedWidth())
        m_list->setFixedWidthFont(true);
    m_dropdown = new qScopeAgentDropdown(this);
    m_count = new kvui::KVStaticText(this, wxID_ANY, L"  ");
    m_decode = new kvui::KVCheckBox(this, wxID_ANY, L"Decode Vectors");

    kvui::PanelBuilder builder(this);
    builder.add(m_list, 1, wxEXPAND);
    builder.addSpacer(1);
    builder.beginHorizontal(0, wxEXPAND);
    builder.add(m_count, 1, wxALIGN_CENTER_VERTICAL);
    builder.addStaticText(L" Agent Filter : ", 0, 0, wxALIGN_CENTER_VERTICAL);
    builder.add(m_dropdown, 0, wxALIGN_CENTER_VERTICAL);
    builder.addSpacer(6);
    builder.beginVertical(0, 0);
    builder.addSpacer(3);
    builder.add(m_decode, 0, 0);
    builder.end();
    builder.addSpacer(2);
    builder.end();
    builder.addSpacer(2);
    builder.finish();

    // One attribute is shared by all emphasised rows. The items refer to it by address, so it has
    // to outlive them.
    m_emphasis = std::make_unique<kvui::KVColumnItemAttr>(kvui::GUIServices::get().getControlSelectedTextColour());

    m_list->getHeaderWindow()->Bind(wxEVT_HEADER_CLICK, &qScopeEPContactPoints::onHeaderClick, this);
    m_list->Bind(KVUI_EVT_LC_ITEM_SELECTED, [this](kvui::KVListEvent& event) { onSelection(event, true); });
    m_list->Bind(KVUI_EVT_LC_ITEM_DESELECTED, [this](kvui::KVListEvent& event) { onSelection(event, false); });
    m_decode->Bind(KVUI_EVT_CHECKBOX_CHANGED, [this](wxCommandEvent&) { rebuild(true); });
    m_dropdown->Bind(KVUI_EVT_CB_CHANGED, [this](wxCommandEvent&) { setAgentFilter(m_dropdown->selectedAgent); });
}

qScopeEPContactPoints::~qScopeEPContactPoints()
{
    // The items point into m_rows and at m_emphasis, which are destroyed right after this body,
    // while the list is a child window that goes later. It is emptied first so that it never holds
    // dangling pointers.
    m_list->deleteAllItems();
}

void qScopeEPContactPoints::onBufferReset()
{
    // Items go before the rows they point to. Filter and sort state stay, so the next frame is
    // listed the same way.
    kvui::WindowFreezer freeze(m_list);
    m_list->deleteAllItems();
    m_rows.clear();
}

void qScopeEPContactPoints::setAgentFilter(int agent)
{
    m_agentFilter = agent;
    rebuild(true);
}

wxString qScopeEPContactPoints::countText() const
{
    return m_count->GetLabel();
}

// Works in a fixed order: drop highlights, empty the list, free the rows, refill, sort. With 5
// contacts of which 2 have their agent A in slot 3, a filter of 3 ends with total 5 and displayed
// 2.
void qScopeEPContactPoints::rebuild(bool userInitiated)
{
    kvui::WindowFreezer freeze(m_list);
    // Deselecting clears the contacts' highlight bits, so their lines return to normal.
    if (userInitiated && !m_list->GetSelection().empty()) {
        // This has to come before the list is emptied, since highlight reads the Row behind each
        // item.
        for (long item : m_list->GetSelection())
            if (AgentRecord* owner = highlight(item, false))
                owner->buildContactLines();
        m_list->clearSelection();
        if (qScopeViewportNVSG* viewport = layoutViewport())
            viewport->requestRepaint();
    }
    // Silences both selection events until the function returns, so that replacing items does not
    // call onSelection while the rows are being exchanged.
    kvui::wxEventDisabler quiet(m_list, {KVUI_EVT_LC_ITEM_SELECTED, KVUI_EVT_LC_ITEM_DESELECTED});
    m_list->deleteAllItems();
    m_rows.clear();
    const bool decode = m_decode->GetValue();
    if (!decode)
        m_list->recomputeColumnWidths(kFirstVectorColumn, kLastVectorColumn);

    std::uint32_t total = 0, displayed = 0;
    for (std::uint32_t slot = 0; gScopeData != nullptr && slot < kAssetSlotCount; ++slot) {
        const AgentRecord* agent = gScopeData->agents[slot];
        if (agent == nullptr)
            continue;
        for (std::uint32_t i = 0; i < agent->contacts.size(); ++i) {
            const ContactRecord* record = agent->contacts[i];
            ++total;
            // A contact without an agent A counts as slot 0 here, so filter 0 lists it too; filter
            // -1 lets everything through.
            const int agentA = record->agentA != nullptr ? record->agentA->slot : 0;
            if (m_agentFilter != -1 && m_agentFilter != agentA)
                continue;
            ++displayed;
            auto row = std::make_unique<Row>();
            // This is the slot of the agent whose list holds the contact, which may differ from
            // agent A's slot. Together with contactIndex it is what highlight needs to find the
            // record again.
            row->agentSlot = int(slot);
            row->contactIndex = i;
            row->contact = contacts::rowOf(*record);
            const long item = m_list->addItem(wxEmptyString, 0, row.get());
            m_list->setItemIcon(item, contacts::Type, contacts::typeIcon(row->contact));
            for (int column = contacts::AgentA; column < contacts::kColumnCount; ++column)
                m_list->setItemText(item, column, contacts::cellText(row->contact, column, decode));
            if (record->flags[1] != 0)
                m_list->setItemAttr(item, m_emphasis.get());
            // Moving the unique_ptr, or growing the vector, leaves the Row at its address, so the
            // pointer given to addItem stays valid.
            m_rows.push_back(std::move(row));
        }
    }
    m_count->SetLabel(contacts::countText(total, displayed));
    // The refill follows slot and contact order, which is also the unsorted order, so an active
    // sort has to be applied again each time.
    if (m_sort.column != -1)
        sortRows();
}

void qScopeEPContactPoints::sortRows()
{
    m_list->sort(ContactComparator(m_sort.column, m_sort.descending));
}

void qScopeEPContactPoints::onHeaderClick(wxHeaderCtrlEvent& event)
{
    clickHeader(event.GetColumn());
}

void qScopeEPContactPoints::clickHeader(int column)
{
    const int before = m_sort.column;
    // The sort state decides what the click means; when it reports no change, neither styles nor
    // rows are touched.
    if (!m_sort.click(column))
        return;
    kvui::WindowFreezer freeze(m_list);
    // Only when the sort moves to another column does the old title need its mark removed here.
    if (before != -1 && before != m_sort.column)
        m_list->setColumnStyleBits(before, 0);
    if (m_sort.column != -1) {
        m_list->setColumnStyleBits(m_sort.column, m_sort.styleBits(m_sort.column));
        sortRows();
    } else {
        // The state's column is -1 by now, so the title to clear is taken from the parameter.
        m_list->setColumnStyleBits(column, 0);
    }
}

AgentRecord* qScopeEPContactPoints::highlight(long item, bool on)
{
    const auto* row = static_cast<const Row*>(m_list->getItemPointerData(item));
    if (row == nullptr || gScopeData == nullptr || row->agentSlot < 0 || std::uint32_t(row->agentSlot) >= kAssetSlotCount)
        return nullptr;
    // The contact is found again through its agent: the row may outlive the frame's records.
    AgentRecord* agent = gScopeData->agents[row->agentSlot];
    if (agent == nullptr || row->contactIndex >= agent->contacts.size())
        return nullptr;
    const ContactRecord* record = agent->contacts[row->contactIndex];
    // The highlight words belong to agent A when the contact has one, otherwise to the listing
    // agent. That agent is returned because its lines are the ones to rebuild.
    AgentRecord* owner = record->agentA != nullptr ? record->agentA : agent;
    // A negative index would become a huge number through the cast, so the single comparison below
    // covers both ends.
    const std::size_t word = std::size_t(record->highlightIndex);
    if (word >= owner->highlightWords.size())
        return nullptr;
    // Only bit 0 changes and the others survive: a word of 4 becomes 5 when selected and 4 again
    // when deselected.
    if (on)
        owner->highlightWords[word] |= 1u;
    else
        owner->highlightWords[word] &= ~1u;
    return owner;
}

void qScopeEPContactPoints::onSelection(kvui::KVListEvent& event, bool selected)
{
    AgentRecord* owner = highlight(event.GetIndex(), selected);
    if (owner == nullptr)
        return;
    // The lines are built from the agent's data, so a changed bit shows only after they are
    // rebuilt and the viewport repaints.
    owner->buildContactLines();
    if (qScopeViewportNVSG* viewport = layoutViewport())
        viewport->requestRepaint();
}
