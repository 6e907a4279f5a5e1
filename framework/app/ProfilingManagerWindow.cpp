/*
 * Drives the code profiler from a panel and shows one recorded step at a time. Capture starts the
 * step clock and enables the profilers; main loop ticks then feed the clock, and when it reports a
 * step the manager is stepped and its last step becomes the selected one. The Previous, Next, step
 * index and scroll handlers change m_selectedStep and call updateControlsToSelectedStep, which
 * clamps it and refreshes the info list and tree. Rows carry their entry, context or filter index
 * as item data, and later handlers read it back from there.
 */
#include "framework/app/ProfilingManagerWindow.h"

#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvwidgets/Events.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/PanelBuilder.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/scrolbar.h>
#include <wx/textctrl.h>

#include <cwchar>
#include <locale>
#include <sstream>

namespace ORV {

namespace {

// Reads the global afresh on each call. It can be null, so callers test the result before using
// it.
KVutils::CodeProfilingManager* manager()
{
    return KVutils::gCodeProfilingManager;
}

// The pattern must take exactly one double and yield at most 63 characters, as the text goes
// through a fixed buffer that also holds the terminator.
wxString format(const wchar_t* pattern, double value)
{
    wchar_t text[64];
    std::swprintf(text, 64, pattern, value);
    return text;
}

// Reads a number the "C" way; text that is no number reads as 0.
double readNumber(const wxString& text)
{
    std::istringstream in(text.ToStdString());
    in.imbue(std::locale::classic());
    double value = 0;
    // Only the leading number counts, so "250 ms" gives 250.
    if (!(in >> value))
        return 0;
    return value;
}

} // namespace

// Column 8, Impact, is a green line across the middle of the cell, one pixel per unit of totalTime
// with the fraction dropped: 42.7 gives 42 pixels. The base class draws the other columns.
void ProfilingManagerWindowTreeItem::drawColumnItem(wxDC& dc, int column)
{
    if (column != 8) {
        kvui::TreeItem::drawColumnItem(dc, column);
        return;
    }
    const KVutils::CodeProfilingEntry* entry = getEntry();
    if (entry == nullptr)
        return;
    const wxRect& cell = getColumnRect();
    const int y = cell.y + cell.height / 2;
    dc.SetPen(*wxGREEN_PEN);
    dc.DrawLine(cell.x, y, cell.x + static_cast<int>(entry->totalTime), y);
}

// Without envData or a folder the name is relative, so the file lands in the working directory. A
// slash is added only where the folder lacks one: /data and /data/ both give
// /data/ProfileDump.csv.
wxString ProfilingManagerWindow::dumpFilePath()
{
    const wxString folder = gORV.envData != nullptr ? gORV.envData->getLocalUserDataDir() : wxString();
    if (folder.empty())
        return L"ProfileDump.csv";
    return folder.EndsWith(L"/") ? folder + L"ProfileDump.csv" : folder + L"/ProfileDump.csv";
}

// Creates the controls, then sets their state and fills the lists, then binds the events, and
// joins the main loop last, because a tick reaches into controls that must exist by then.
ProfilingManagerWindow::ProfilingManagerWindow(wxWindow* parent)
    : kvui::Panel(parent, -1, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), L"Panel")
{
    kvui::PanelBuilder builder(this);
    m_tree = new kvui::TreeControl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   kvui::TreeControl::HideRoot | kvui::TreeControl::MultipleSelection);
    // The order matters: syncProfilerTreeItemRecursively writes columns 0 to 7 by number, and the
    // row class draws column 8.
    for (const wchar_t* title : {L"Profile tree", L"Profiler", L"Filter", L"Hit", L"Total", L"Min", L"Max", L"Average",
                                 L"Impact"})
        m_tree->addColumn(title, 80);
    m_tree->setColumnWidth(0, 200);
    m_tree->setColumnWidth(8, 300);
    builder.add(m_tree, 3, wxEXPAND);
    builder.addSpacer(3);

    // One row of three columns: info and options, profilers, filters. Each begin needs its own
    // end; the last one closes the row itself.
    builder.beginHorizontal(1, wxEXPAND);
    builder.beginVertical(1, wxEXPAND);
    builder.addStaticText(L"Info", 0, 0, 0);
    m_info = new kvui::KVListControl(this, wxID_ANY);
    m_info->addColumn(L"Info", 260);
    builder.add(m_info, 1, wxEXPAND);
    builder.addStaticText(L"Options", 0, 0, 0);
    m_autoUpdate = new wxCheckBox(this, wxID_ANY, L"Auto update");
    builder.add(m_autoUpdate, 0, 0);
    m_export = new wxButton(this, wxID_ANY, L"Export Selection to " + dumpFilePath());
    // Nothing is selected yet; onProfilerTreeSelectionChange enables the button once a row is.
    m_export->Enable(false);
    builder.add(m_export, 0, 0);
    builder.end();
    builder.beginVertical(1, wxEXPAND);
    builder.addStaticText(L"Profilers", 0, 0, 0);
    m_profilers = new kvui::KVListControl(this, wxID_ANY);
    m_profilers->addColumn(L"Profiler", 160);
    m_profilers->addCheckBoxColumn(L"Enabled");
    builder.add(m_profilers, 1, wxEXPAND);
    builder.end();
    builder.beginVertical(1, wxEXPAND);
    builder.addStaticText(L"Filters", 0, 0, 0);
    m_filters = new kvui::KVListControl(this, wxID_ANY);
    m_filters->addColumn(L"Filter", 160);
    m_filters->addCheckBoxColumn(L"Enabled");
    builder.add(m_filters, 1, wxEXPAND);
    builder.end();
    builder.end();

    builder.beginHorizontal(0, wxEXPAND);
    m_stop = new wxButton(this, wxID_ANY, L"Stop");
    m_stop->SetToolTip(L"Stop capturing profiler data");
    m_capture = new wxButton(this, wxID_ANY, L"Capture");
    m_capture->SetToolTip(L"Start capturing profiler data");
    m_clear = new wxButton(this, wxID_ANY, L"Clear");
    m_clear->SetToolTip(L"Clear all profiler data");
    builder.add(m_stop, 0, 0);
    builder.add(m_capture, 0, 0);
    builder.add(m_clear, 0, 0);
    builder.addStaticText(L"Step Period ms");
    m_period = new wxTextCtrl(this, wxID_ANY, L"500");
    builder.add(m_period, 0, 0);
    builder.end();

    builder.beginHorizontal(0, wxEXPAND);
    builder.addStaticText(L"Step Index");
    // The box sends wxEVT_TEXT_ENTER, bound below, only with wxTE_PROCESS_ENTER set.
    m_stepIndex = new wxTextCtrl(this, wxID_ANY, L"0", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    builder.add(m_stepIndex, 0, 0);
    m_previous = new wxButton(this, wxID_ANY, L"Previous");
    m_previous->SetToolTip(L"Step back to previous frame of profiler data");
    builder.add(m_previous, 0, 0);
    m_scroll = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL, wxDefaultValidator,
                               L"KVScrollBar");
    m_scroll->SetScrollbar(0, 1, 1, 1);
    builder.add(m_scroll, 1, wxEXPAND);
    m_next = new wxButton(this, wxID_ANY, L"Next");
    m_next->SetToolTip(L"Step back to next frame of profiler data");
    builder.add(m_next, 0, 0);
    builder.end();
    builder.finish();

    updateTransportEnableState();
    // Runs before the events are bound, so filling the lists cannot call the handlers;
    // propogateListBoxes fills the filter list by a direct call instead.
    propogateListBoxes();

    m_tree->Bind(KVUI_EVT_TREE_SEL_CHANGED, &ProfilingManagerWindow::onProfilerTreeSelectionChange, this);
    m_export->Bind(wxEVT_BUTTON, &ProfilingManagerWindow::onDumpSelectionButtonClicked, this);
    m_profilers->Bind(KVUI_EVT_LC_ITEM_SELECTED, &ProfilingManagerWindow::onProfilersListBoxSelectionChange, this);
    m_profilers->Bind(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, &ProfilingManagerWindow::onProfilersListBoxCheckBoxChanged, this);
    m_filters->Bind(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, &ProfilingManagerWindow::onProfilerFilterListBoxCheckBoxChanged,
                    this);
    m_stop->Bind(wxEVT_BUTTON, &ProfilingManagerWindow::onStopButtonClicked, this);
    m_capture->Bind(wxEVT_BUTTON, &ProfilingManagerWindow::onCaptureButtonClicked, this);
    m_clear->Bind(wxEVT_BUTTON, &ProfilingManagerWindow::onClearButtonClicked, this);
    m_stepIndex->Bind(wxEVT_TEXT_ENTER, &ProfilingManagerWindow::onStepIndexTextBoxChanged, this);
    m_previous->Bind(wxEVT_BUTTON, &ProfilingManagerWindow::onPreviousFrameButtonClicked, this);
    m_next->Bind(wxEVT_BUTTON, &ProfilingManagerWindow::onNextFrameButtonClicked, this);
    m_scroll->Bind(wxEVT_SCROLL_CHANGED, &ProfilingManagerWindow::onFrameRangeScrollbarChanged, this);
    // Thumb tracking updates the shown step while the thumb is being dragged, not just when it
    // comes to rest.
    m_scroll->Bind(wxEVT_SCROLL_THUMBTRACK, &ProfilingManagerWindow::onFrameRangeScrollbarChanged, this);

    if (gORV.mainLoop != nullptr)
        gORV.mainLoop->addTimerClient(this);
}

// Leaves the main loop's clients so that no later tick reaches a destroyed panel.
ProfilingManagerWindow::~ProfilingManagerWindow()
{
    m_capturing = false;
    if (gORV.mainLoop != nullptr)
        gORV.mainLoop->removeTimerClient(this);
}

void ProfilingManagerWindow::onAppMainLoopTick(unsigned, float elapsedMs)
{
    if (!m_capturing)
        return;
    const std::optional<float> sinceLastStep = m_clock.tick(elapsedMs);
    if (!sinceLastStep || manager() == nullptr)
        return;
    // The profiler gets the time that really passed since the last step, not the nominal period.
    // Selecting the last step each time makes the view follow the capture.
    manager()->stepProfiling(*sinceLastStep);
    m_selectedStep = manager()->getLastProfilingStep();
    updateControlsToSelectedStep();
}

// Call this after each change of m_capturing. Stop works only during a capture; clearing, choosing
// another step and editing the period work only outside one.
void ProfilingManagerWindow::updateTransportEnableState()
{
    m_stop->Enable(m_capturing);
    // The casts give the elements one common type, without which the list's type could not be
    // deduced.
    for (wxWindow* control : {static_cast<wxWindow*>(m_capture), static_cast<wxWindow*>(m_clear),
                              static_cast<wxWindow*>(m_previous), static_cast<wxWindow*>(m_scroll),
                              static_cast<wxWindow*>(m_next)})
        control->Enable(!m_capturing);
    m_period->SetEditable(!m_capturing);
    m_stepIndex->SetEditable(!m_capturing);
}

// Clamps m_selectedStep to the manager's range, then refreshes the controls from it. During a
// capture with Auto update off it ends after the clamp, so the controls keep their old contents
// while stepping goes on.
void ProfilingManagerWindow::updateControlsToSelectedStep()
{
    KVutils::CodeProfilingManager* profiler = manager();
    if (profiler == nullptr)
        return;
    const unsigned first = profiler->getFirstProfilingStep();
    const unsigned last = profiler->getLastProfilingStep();
    m_selectedStep = clampProfilingStep(m_selectedStep, first, last);
    if (m_capturing && !m_autoUpdate->GetValue())
        return;

    m_stepIndex->ChangeValue(wxString::Format(L"%d", static_cast<int>(m_selectedStep)));
    // The scrollbar works in offsets from the first step: for steps 10 to 14 with 12 selected, the
    // position is 2 and the range 4. When first and last are equal the range is held at 1.
    const int range = static_cast<int>(last - first);
    m_scroll->SetScrollbar(static_cast<int>(m_selectedStep - first), 1, std::max(range, 1), 1, true);

    m_info->deleteAllItems();
    // The step's root entry is the tree's hidden root; its children are the top rows.
    kvui::TreeItem* top = m_tree->getRoot();
    if (KVutils::CodeProfilingEntry* entry = profiler->getProfilingEntryRoot(m_selectedStep)) {
        if (top != nullptr)
            syncProfilerTreeItemRecursively(top, entry);
        // Step times are divided by 1000 for display, so 2500 shows as 2.500.
        m_info->addItem(format(L"Frame start: %.3f", double(profiler->getStepStartTime(m_selectedStep) / 1000.0f)));
        m_info->addItem(format(L"Frame end: %.3f", double(profiler->getStepEndTime(m_selectedStep) / 1000.0f)));
        m_info->addItem(wxString::Format(L"Num records: %d", static_cast<int>(profiler->getStepNumRecords(m_selectedStep))));
        wchar_t usage[96];
        std::swprintf(usage, 96, L"Profiler pool usage %.2f%% of %.2fMb",
                      static_cast<double>(profiler->getProfilerUsagePercent(m_selectedStep)),
                      static_cast<double>(profiler->getProfilerPoolSizeMb()));
        m_info->addItem(usage);
        if (profiler->hasStepOverflowedProfiler(m_selectedStep))
            m_info->addItem(L"Profiler entry overflow");
        if (profiler->hasStepOverflowedFrameBuffer(m_selectedStep))
            m_info->addItem(L"Profiler frame buffer overflow.");
    } else if (top != nullptr) {
        // A step without a root entry has no blocks to show, so rows left from another step must
        // go.
        m_tree->deleteChildren(top);
    }
    // These figures belong to the capture buffer and not to a step, so the line is added with or
    // without a root entry.
    wchar_t capture[96];
    std::swprintf(capture, 96, L"Capture buffer usage %.2f%% of %.2fKb",
                  static_cast<double>(profiler->getFrameBufferUsagePercent()),
                  static_cast<double>(profiler->getFrameBufferSizeKb()));
    m_info->addItem(capture);
    m_tree->Refresh();
    m_info->Refresh();
}

// Makes a row and its subtree match an entry and its children, reusing rows that already hold the
// right entry.
void ProfilingManagerWindow::syncProfilerTreeItemRecursively(kvui::TreeItem* row, KVutils::CodeProfilingEntry* entry)
{
    // The names come from the block, so they are written only when the row takes on another entry.
    // The numbers below are rewritten on every call.
    if (row->getUserData() != entry) {
        row->setUserData(entry);
        if (entry->block != nullptr) {
            const KVutils::CodeProfilingBlock& block = *entry->block;
            row->setText(0, block.name);
            if (block.context != nullptr) {
                row->setText(1, block.context->getName());
                const wchar_t* filter = block.context->getFilterName(block.filterIndex);
                row->setText(2, filter != nullptr ? filter : L"");
            }
        }
    }
    row->setText(3, wxString::Format(L"%d", entry->hitCount));
    row->setText(4, format(L"%.3f", double(entry->totalTime)));
    row->setText(5, format(L"%.3f", double(entry->minTime)));
    row->setText(6, format(L"%.3f", double(entry->maxTime)));
    // An entry without hits shows 0.000, which avoids a division by zero; a total of 12 over 4
    // hits shows 3.000.
    row->setText(7, format(L"%.3f", entry->hitCount != 0 ? double(entry->totalTime / static_cast<float>(entry->hitCount)) : 0.0));

    // Rows and children are compared by pointer at the same position. With rows A, C and children
    // A, B, C, A is kept, B is inserted before C, and C then matches at position 2.
    std::size_t cursor = 0;
    for (KVutils::CodeProfilingEntry* child = entry->firstChild; child != nullptr; child = child->nextSibling) {
        kvui::TreeItem* at = row->getChild(cursor);
        if (at != nullptr && at->getUserData() == child) {
            syncProfilerTreeItemRecursively(at, child);
        } else {
            auto* item = new ProfilingManagerWindowTreeItem();
            if (at != nullptr)
                m_tree->insertItemBefore(row, at, item);
            else
                m_tree->appendItem(row, item);
            syncProfilerTreeItemRecursively(item, child);
        }
        ++cursor;
    }
    // Rows beyond the last child are left over from earlier contents. Inserting pushes unmatched
    // rows back, so they end up here as well.
    while (row->getChildCount() > cursor)
        m_tree->removeItem(row->getChild(row->getChildCount() - 1));
}

void ProfilingManagerWindow::onProfilerTreeSelectionChange(kvui::KVTreeEvent&)
{
    m_export->Enable(!m_tree->GetSelections().empty());
}

void ProfilingManagerWindow::onDumpSelectionButtonClicked(wxCommandEvent&)
{
    if (manager() == nullptr)
        return;
    // The selection order sets the order of the CSV columns. The entries come from the shown step,
    // but profileCsv looks up their blocks in the other steps too.
    std::vector<const KVutils::CodeProfilingEntry*> selected;
    for (kvui::TreeItem* item : m_tree->GetSelections())
        selected.push_back(static_cast<const KVutils::CodeProfilingEntry*>(item->getUserData()));
    // A file that cannot be written leaves nothing behind; the export reports nothing.
    KVutils::FileOutputStream out(dumpFilePath().ToStdWstring());
    if (!out.isOk())
        return;
    out.write(profileCsv(*manager(), selected));
    out.close();
}

// Refills both lists from the manager. Each profiler row stores its context pointer, which
// selectedContext and the check box handler read back.
void ProfilingManagerWindow::propogateListBoxes()
{
    m_profilers->deleteAllItems();
    m_filters->deleteAllItems();
    if (manager() == nullptr)
        return;
    for (KVutils::CodeProfilingContext* context : manager()->getCodeProfilingContexts()) {
        const long row = m_profilers->addItem(context->getName(), 0, context);
        m_profilers->setItemChecked(row, 1, context->isEnabled());
    }
    // Gives selectedContext a row to find, so the filter list below starts with the first
    // profiler's filters.
    if (m_profilers->getItemCount() > 0)
        m_profilers->selectItem(0);
    updateFilterListBox();
}

// Returns null when no profiler row is selected, and callers then stop.
KVutils::CodeProfilingContext* ProfilingManagerWindow::selectedContext() const
{
    const long row = m_profilers->getFirstSelected();
    return row >= 0 ? static_cast<KVutils::CodeProfilingContext*>(m_profilers->getItemPointerData(row)) : nullptr;
}

void ProfilingManagerWindow::updateFilterListBox()
{
    m_filters->deleteAllItems();
    KVutils::CodeProfilingContext* context = selectedContext();
    if (context == nullptr)
        return;
    // Each filter index is one bit of the mask. Unnamed filters get no row, so a row number is not
    // a filter index: with names at 0 and 5, row 1 stores 5, and a mask of 32 checks that row
    // alone.
    for (int index = 0; index < 32; ++index) {
        const wchar_t* name = context->getFilterName(index);
        if (name == nullptr || *name == L'\0')
            continue;
        const long row = m_filters->addItem(name, index);
        m_filters->setItemChecked(row, 1, (context->getFilterMask() >> index & 1u) != 0);
    }
}

void ProfilingManagerWindow::onProfilersListBoxSelectionChange(kvui::KVListEvent&)
{
    updateFilterListBox();
}

// Acts on the row whose box changed, which need not be the selected one.
void ProfilingManagerWindow::onProfilersListBoxCheckBoxChanged(kvui::KVListEvent& event)
{
    if (manager() == nullptr || event.GetIndex() < 0)
        return;
    if (auto* context = static_cast<KVutils::CodeProfilingContext*>(m_profilers->getItemPointerData(event.GetIndex())))
        context->enableProfiling(event.IsChecked());
}

void ProfilingManagerWindow::onProfilerFilterListBoxCheckBoxChanged(kvui::KVListEvent& event)
{
    KVutils::CodeProfilingContext* context = selectedContext();
    if (manager() == nullptr || context == nullptr || event.GetIndex() < 0)
        return;
    // The index stored with the row picks the filter, since row numbers skip unnamed filters.
    context->enableFilter(static_cast<int>(m_filters->getItemIntData(event.GetIndex())), event.IsChecked());
}

void ProfilingManagerWindow::onStopButtonClicked(wxCommandEvent&)
{
    if (manager() != nullptr)
        manager()->enableProfilers(false);
    // Must be cleared before the two updates. Otherwise the buttons would stay locked and, with
    // Auto update off, the tree and info list would not be refreshed.
    m_capturing = false;
    updateTransportEnableState();
    updateControlsToSelectedStep();
    m_tree->Enable(true);
}

void ProfilingManagerWindow::onCaptureButtonClicked(wxCommandEvent&)
{
    // The period is read only here, so the box is locked until Stop. Text that is no number gives
    // a period of 0, and then each tick with time elapsed makes a step.
    m_clock.start(static_cast<float>(readNumber(m_period->GetValue())));
    if (manager() != nullptr)
        manager()->enableProfilers(true);
    m_tree->Enable(false);
    m_capturing = true;
    updateTransportEnableState();
    updateControlsToSelectedStep();
}

void ProfilingManagerWindow::onClearButtonClicked(wxCommandEvent&)
{
    if (manager() != nullptr)
        manager()->reset();
    updateTransportEnableState();
    // The reset can leave m_selectedStep outside the manager's range; this call clamps it and
    // refreshes the controls.
    updateControlsToSelectedStep();
}

void ProfilingManagerWindow::onStepIndexTextBoxChanged(wxCommandEvent&)
{
    // Stays 0 when the box holds no number, and the clamp then moves to the first step if that is
    // higher.
    long value = 0;
    m_stepIndex->GetValue().ToLong(&value);
    m_selectedStep = static_cast<unsigned>(value);
    updateControlsToSelectedStep();
}

void ProfilingManagerWindow::onPreviousFrameButtonClicked(wxCommandEvent&)
{
    // At 0 the unsigned value would wrap to a huge number, which the clamp would turn into the
    // last step.
    if (m_selectedStep > 0)
        --m_selectedStep;
    updateControlsToSelectedStep();
}

void ProfilingManagerWindow::onNextFrameButtonClicked(wxCommandEvent&)
{
    // A step past the end is pulled back to the last one by the clamp in the call below.
    ++m_selectedStep;
    updateControlsToSelectedStep();
}

void ProfilingManagerWindow::onFrameRangeScrollbarChanged(wxScrollEvent& event)
{
    if (manager() == nullptr)
        return;
    // Reverses the offset used for the scrollbar: with first step 10, position 2 selects step 12.
    // A negative position counts as 0, so the cast cannot wrap.
    m_selectedStep = manager()->getFirstProfilingStep() + static_cast<unsigned>(std::max(event.GetPosition(), 0));
    updateControlsToSelectedStep();
}

} // namespace ORV
