/*
 * Shows session data on three notebook pages: log lines, memory rows and the string table. Each
 * page registers with the observer hub in its constructor, if there is a hub, and leaves it in its
 * destructor. Log lines are pushed in through addLogLine, memory rows are fetched when a frame has
 * been decoded, and strings are read when a buffer has loaded. The log and memory pages keep a
 * session model beside their list controls, and both sides have to be changed together. The pages
 * are made in addPages, not in the panel's constructor.
 */
#include "app/shell/qScopeSessionPanel.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/StringCache.h"
#include "app/capture/qScopeData.h"
#include "app/capture/qStore.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeNetLogPanel.h"
#include "app/src/qScopePreferences.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/PanelBuilder.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "vsbridge/KVvsDTE.h"

#include <algorithm>
#include <cwchar>
#include <utility>

qScopeSessionPanel* gSessionPanel = nullptr;

namespace {

// A game-log line opens its source in the developer's editor; the result is not used.
void openInEditor(const wxString& path, int line)
{
    KVvsDTE::openFileAtLine(path.wc_str(), line);
}

// One opener serves all log pages: setSourceOpener replaces it for each of them, and null turns
// opening off.
qScopeSPGameLog::SourceOpener sourceOpener = &openInEditor;

kvui::KVListControl* makeList(wxWindow* parent, std::initializer_list<std::pair<const wchar_t*, int>> columns)
{
    // The parent window owns the list and destroys it, so this new has no matching delete.
    auto* list = new kvui::KVListControl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                         kvui::KVListControl::MultipleSelection);
    list->setFixedWidthFont(qScopePreferences::fixedWidth());
    for (const auto& [title, width] : columns)
        list->addColumn(title, width);
    list->SetMinSize(wxSize(80, 40));
    return list;
}

} // namespace

// ---- Game Log ----

qScopeSPGameLog::qScopeSPGameLog(wxWindow* parent)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"qScopeSPGameLog")
{
    kvui::PanelBuilder builder(this, wxVERTICAL);
    builder.addStaticText(L" Per-Frame Messages", 1, 0, wxEXPAND);
    m_perFrame = makeList(builder.getParent(), {{L"Source", 200}, {L"Line", 50}, {L"Log Text", 800}});
    builder.add(m_perFrame, 1, wxEXPAND);
    builder.addStaticText(L" Cached / Other", 1, 0, wxEXPAND);
    m_cached = makeList(builder.getParent(), {{L"Source", 200}, {L"Line", 50}, {L"Log Text", 800}});
    builder.add(m_cached, 1, wxEXPAND);
    builder.finish();
    for (kvui::KVListControl* list : {m_perFrame, m_cached}) {
        list->setLastColumnFills(true);
        // Keys are bound on the list's body window, activation on the list itself. Capturing list
        // tells the shared handlers which of the two lists is meant.
        list->getBodyWindow()->Bind(wxEVT_KEY_DOWN, [list](wxKeyEvent& event) { copySelectedLinesOnCtrlC(list, event); });
        list->Bind(KVUI_EVT_LC_ITEM_ACTIVATED, [this, list](kvui::KVListEvent& event) { activateLine(list, event.GetIndex()); });
    }
    m_colours.read();
    // Registered last, when both lists exist, because the callbacks use them.
    if (ObserverHub* hub = g_observerHub) {
        hub->addPlaybackObserver(this);
        hub->addNetBufferObserver(this);
    }
}

qScopeSPGameLog::~qScopeSPGameLog()
{
    // The hub is tested again here, since it may be gone before the page is.
    if (ObserverHub* hub = g_observerHub) {
        hub->removeNetBufferObserver(this);
        hub->removePlaybackObserver(this);
    }
}

void qScopeSPGameLog::setSourceOpener(SourceOpener opener)
{
    sourceOpener = opener;
}

void qScopeSPGameLog::onActiveColourSchemeChanged()
{
    kvui::Panel::onActiveColourSchemeChanged();
    // No row is added again: the attributes are read anew in place, and a repaint follows.
    m_colours.read();
    Refresh(true);
}

void qScopeSPGameLog::addRow(kvui::KVListControl* list, const session::LogLine& line)
{
    // The line number is stored twice, as text to show and as item data for activateLine. A line
    // without a source leaves the first column empty, which activateLine takes as nothing to open.
    const long item = list->addItem(line.hasSource ? wxString(line.source) : wxString());
    if (line.hasSource) {
        list->setItemText(item, 1, wxString::Format(L"%d", line.line));
        list->setItemIntData(item, line.line);
    }
    list->setItemText(item, 2, line.text);
    // Kinds other than 1 and 2 keep the list's normal look.
    if (line.kind == 1)
        list->setItemAttr(item, &m_colours.warning);
    else if (line.kind == 2)
        list->setItemAttr(item, &m_colours.error);
}

void qScopeSPGameLog::refill()
{
    // The rows come from the model alone, so onBufferReset has to empty the model before it calls
    // this.
    m_perFrame->deleteAllItems();
    m_cached->deleteAllItems();
    for (const session::LogLine& line : m_model.perFrame)
        addRow(m_perFrame, line);
    for (const session::LogLine& line : m_model.cached)
        addRow(m_cached, line);
}

void qScopeSPGameLog::addLogLine(int kind, const wchar_t* text, const wchar_t* source, int line, bool cached)
{
    // The model comes first, since the row is built from the entry just appended to it.
    m_model.addLine(kind, text, source, line, cached);
    addRow(cached ? m_cached : m_perFrame, cached ? m_model.cached.back() : m_model.perFrame.back());
}

void qScopeSPGameLog::onFrameBegin(std::uint32_t frame)
{
    // The controls below have to follow the model's rule: frame 0 empties both lists, a later
    // frame only the per-frame one. Lines added before this call for the same frame would be lost.
    m_model.onFrameBegin(frame);
    if (frame == 0)
        m_cached->deleteAllItems();
    // The per-frame list is held from here to onFrameDecoded, so that emptying and refilling it
    // shows as one change.
    m_frameFreeze.emplace(m_perFrame); // ends the hold of a frame that never ended
    // A frame that fails to decode sends no end: its lines show once the event is done.
    CallAfter([this] { m_frameFreeze.reset(); });
    m_perFrame->deleteAllItems();
    m_colours.read();
}

void qScopeSPGameLog::onFrameDecoded(std::uint32_t)
{
    m_frameFreeze.reset();
}

void qScopeSPGameLog::onBufferReset(qScopeNetBuffer*)
{
    // A reset may come in the middle of a frame, so the hold is ended first; without a hold this
    // does nothing.
    m_frameFreeze.reset();
    m_model.onBufferReset();
    refill();
    m_colours.read();
}

void qScopeSPGameLog::activateLine(kvui::KVListControl* list, long item)
{
    if (item < 0 || item >= list->getItemCount())
        return;
    const wxString source = list->getItemText(item, 0);
    // The one place a game-log line reaches the editor bridge.
    if (!source.empty() && sourceOpener != nullptr)
        sourceOpener(source, int(list->getItemIntData(item)));
}

// ---- Memory ----

qScopeSPMemory::qScopeSPMemory(wxWindow* parent)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"qScopeSPMemory")
{
    kvui::PanelBuilder builder(this, wxVERTICAL);
    m_list = makeList(builder.getParent(), {{L"Name", 240}, {L"Bytes", 90}, {L"KBytes", 90}});
    builder.add(m_list, 1, wxEXPAND);
    // The row goes on to a next line where the panel is narrow: nothing lands on the list.
    builder.beginWrapping(0, wxEXPAND);
    // Each group has its own horizontal box, so that a label and its field move to the next line
    // together.
    builder.beginHorizontal(0, 0);
    builder.addStaticText(L"  Selected Total: ");
    m_total = new kvui::KVStaticText(builder.getParent(), wxID_ANY, wxEmptyString, 0, wxDefaultPosition, wxSize(60, -1));
    builder.add(m_total, 0, wxALIGN_CENTER_VERTICAL);
    builder.end();
    builder.beginHorizontal(0, 0);
    builder.addStaticText(L" x ");
    // The field holds 1 before its text event is bound, so making it does not call updateTotals.
    // The validator filters typed characters but permits an empty field, which multiplier()
    // handles.
    m_multiplier = new wxTextCtrl(builder.getParent(), wxID_ANY, L"1", wxDefaultPosition, wxSize(50, -1), 0,
                                  wxTextValidator(wxFILTER_DIGITS));
    builder.add(m_multiplier, 0, wxALIGN_CENTER_VERTICAL);
    builder.beginVertical(0, wxALIGN_CENTER_VERTICAL);
    m_up = new kvui::Button(builder.getParent(), wxID_ANY, L"+", wxNullBitmap, wxDefaultPosition, wxSize(16, 11));
    m_down = new kvui::Button(builder.getParent(), wxID_ANY, L"-", wxNullBitmap, wxDefaultPosition, wxSize(16, 11));
    builder.add(m_up, 0, 0);
    builder.add(m_down, 0, 0);
    builder.end();
    builder.end();
    builder.beginHorizontal(0, 0);
    builder.addStaticText(L" = ");
    m_product = new kvui::KVStaticText(builder.getParent(), wxID_ANY, wxEmptyString, 0, wxDefaultPosition, wxSize(160, -1));
    builder.add(m_product, 0, wxALIGN_CENTER_VERTICAL);
    builder.end();
    builder.end();
    builder.finish();
    m_list->Bind(KVUI_EVT_LC_SELECTION_CHANGED, [this](kvui::KVListEvent&) { updateTotals(); });
    m_up->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { stepMultiplier(1); });
    m_down->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { stepMultiplier(-1); });
    m_multiplier->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { updateTotals(); });
    if (ObserverHub* hub = g_observerHub) {
        hub->addPlaybackObserver(this);
        hub->addNetBufferObserver(this);
    }
}

qScopeSPMemory::~qScopeSPMemory()
{
    if (ObserverHub* hub = g_observerHub) {
        hub->removeNetBufferObserver(this);
        hub->removePlaybackObserver(this);
    }
}

void qScopeSPMemory::onFrameDecoded(std::uint32_t)
{
    qScopeData* data = gAppContext != nullptr ? gAppContext->session : nullptr;
    if (data == nullptr || data->sessionRoot == nullptr)
        return;
    const wchar_t* path = L"MemoryUsage";
    const qStore::Value* branch = data->sessionRoot->findEntry(qStore::hashPath(path, std::wcslen(path)));
    // On false the control is left alone, which keeps the user's selection and scroll position
    // from one frame to the next.
    if (!m_model.update(branch, gStringCache))
        return;
    m_list->deleteAllItems();
    for (const session::MemoryRow& row : m_model.rows) {
        // The byte count goes into the item data for updateTotals. Where long has 32 bits,
        // 3000000000 is stored as -1294967296, and the cast to uint32 there brings it back.
        const long item = m_list->addItem(row.name, long(row.bytes));
        m_list->setItemText(item, 1, row.bytesText);
        m_list->setItemText(item, 2, row.kilobytesText);
    }
    // The selection went with the old items, so the totals have to be worked out again.
    updateTotals();
}

void qScopeSPMemory::onBufferReset(qScopeNetBuffer*)
{
    m_model.onBufferReset();
    m_list->deleteAllItems();
    updateTotals();
}

void qScopeSPMemory::updateTotals()
{
    // The sum has 64 bits because a few large rows together can pass the 32-bit limit.
    std::uint64_t sum = 0;
    for (long item : m_list->GetSelection())
        sum += std::uint32_t(m_list->getItemIntData(item));
    m_total->SetLabel(session::selectedTotalText(sum));
    m_product->SetLabel(session::productText(sum, multiplier()));
}

int qScopeSPMemory::multiplier() const
{
    long value = 1;
    // An empty field, a zero and a number too large for long all count as 1.
    if (!m_multiplier->GetValue().ToLong(&value) || value < 1)
        return 1;
    // The cap of 2^30 = 1073741824 leaves room for stepMultiplier to add 1 without overflowing
    // int.
    return int(std::min(value, 1L << 30));
}

void qScopeSPMemory::setMultiplier(int value)
{
    // ChangeValue sends no text event, so the totals are updated by hand below. Stepping down from
    // 1 asks for 0, which is raised to 1 again.
    m_multiplier->ChangeValue(wxString::Format(L"%d", std::max(value, 1)));
    updateTotals();
}

void qScopeSPMemory::stepMultiplier(int step)
{
    setMultiplier(multiplier() + step);
}

wxString qScopeSPMemory::selectedTotalText() const
{
    return m_total->GetLabel();
}

wxString qScopeSPMemory::productText() const
{
    return m_product->GetLabel();
}

// ---- String Cache ----

qScopeSPStrings::qScopeSPStrings(wxWindow* parent)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"qScopeSPStrings")
{
    kvui::PanelBuilder builder(this, wxVERTICAL);
    m_list = makeList(builder.getParent(), {{L"Index", 60}, {L"Value", 600}});
    builder.add(m_list, 1, wxEXPAND);
    builder.finish();
    if (ObserverHub* hub = g_observerHub)
        hub->addNetBufferObserver(this);
}

qScopeSPStrings::~qScopeSPStrings()
{
    if (ObserverHub* hub = g_observerHub)
        hub->removeNetBufferObserver(this);
}

void qScopeSPStrings::onBufferReset(qScopeNetBuffer*)
{
    m_list->deleteAllItems();
}

void qScopeSPStrings::onBufferLoaded(qScopeNetBuffer*)
{
    // Emptied first, so that a second load does not append to the rows of the one before; without
    // a string cache the list then stays empty.
    m_list->deleteAllItems();
    if (gStringCache == nullptr)
        return;
    for (const auto& [index, text] : session::stringRows(*gStringCache)) {
        const long item = m_list->addItem(index);
        m_list->setItemText(item, 1, text);
    }
}

// ---- The panel ----

qScopeSessionPanel::qScopeSessionPanel(wxWindow* parent)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), windowName)
{
    gSessionPanel = this;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    m_notebook = new kvui::Notebook(this, wxID_ANY);
    sizer->Add(m_notebook, 1, wxEXPAND);
    SetSizer(sizer);
    Layout();
    // A page learns that the panel is shown through its own show event.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // Before addPages there is no page to select, so the result is wxNOT_FOUND and nothing is
        // passed on.
        const int page = m_notebook->GetSelection();
        if (page != wxNOT_FOUND) {
            // The new event carries the page's own id and object, so the page's handlers see it as
            // their own. It is processed at once, before the panel's event goes on.
            wxShowEvent pageEvent(m_notebook->GetPage(std::size_t(page))->GetId(), event.IsShown());
            pageEvent.SetEventObject(m_notebook->GetPage(std::size_t(page)));
            m_notebook->GetPage(std::size_t(page))->GetEventHandler()->ProcessEvent(pageEvent);
        }
        event.Skip();
    });
}

qScopeSessionPanel::~qScopeSessionPanel()
{
    if (gSessionPanel == this)
        gSessionPanel = nullptr;
    // RemovePage only detaches the page, so it is deleted here. Deleting it while the notebook
    // still lists it would leave the notebook with a dangling pointer.
    auto removePage = [this](wxWindow* page) {
        if (page == nullptr)
            return;
        const int index = m_notebook->FindPage(page);
        if (index != wxNOT_FOUND)
            m_notebook->RemovePage(std::size_t(index));
        delete page;
    };
    // Strings first, then memory, then the game log.
    removePage(std::exchange(m_strings, nullptr));
    // exchange sets the member to null before the page is destroyed, so no code running meanwhile
    // can reach the page through it.
    removePage(std::exchange(m_memory, nullptr));
    removePage(std::exchange(m_gameLog, nullptr));
}

void qScopeSessionPanel::addPages()
{
    // The three pages are made together, so one pointer is enough to tell that they exist, and a
    // second call adds nothing.
    if (m_gameLog != nullptr)
        return;
    m_gameLog = new qScopeSPGameLog(m_notebook);
    m_memory = new qScopeSPMemory(m_notebook);
    m_strings = new qScopeSPStrings(m_notebook);
    m_notebook->addPage(m_gameLog, L"Game Log", true);
    m_notebook->addPage(m_memory, L"Memory");
    m_notebook->addPage(m_strings, L"String Cache");
}
