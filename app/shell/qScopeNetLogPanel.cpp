/*
 * Shows the program's log lines beside check boxes that choose what the runtime sends and what the
 * decoder applies. Printed lines enter a locked queue through deliver and reach the list through
 * takeLines on the UI thread. A box change is read back into the flags and stored; a transmission
 * change is also queued as a packet on the open connection, and the same packet goes out again on
 * each connect. Buffer events run the other way and set the boxes from the current flags.
 */
#include "app/shell/qScopeNetLogPanel.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeConnection.h"
#include "app/capture/qScopeNetPlayback.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeNetLog.h"
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "framework/scripting/ColourManager.h"
#include "framework/scripting/DisplayItems.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "platform/kvwidgets/Pictures.h"

#include <algorithm>

#include <wx/bitmap.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/wrapsizer.h>

// Set by the constructor; the destructor clears it only while it still points at that panel.
qScopeNetLogPanel* gNetLog = nullptr;

namespace {

// The Clear button's picture: a small eraser.
const char* const clearPicture[] = {
    "16 16 3 1",
    "  c None",
    ". c #404040",
    "x c #E07070",
    "                ",
    "                ",
    "        ......  ",
    "       .xxxxx.  ",
    "      .xxxxx..  ",
    "     .xxxxx.x.  ",
    "    .xxxxx.x.   ",
    "   .xxxxx.x.    ",
    "  .......x.     ",
    "  .     ..      ",
    "  .    ..       ",
    "  ......        ",
    "                ",
    "  ............  ",
    "                ",
    "                ",
};

// Without an open connection the packet is dropped; onConnected sends the current choice later.
void queueOnConnection(const ToolPacketBytes& packet)
{
    if (gAppContext == nullptr || gAppContext->connection == nullptr || !gAppContext->connection->isOpen())
        return;
    // A full queue drops the packet: the next change or connection sends the choice again.
    gAppContext->connection->queue().push(packet);
}

// Null until the application context has a connection, so callers test the result each time
// instead of keeping it.
qScopeNetPlayback* decoder()
{
    return gAppContext != nullptr && gAppContext->connection != nullptr ? &gAppContext->connection->playback() : nullptr;
}

} // namespace

wxColour applicationColour(const wxString& item)
{
    if (ORV::gORV.colourManager == nullptr)
        return *wxBLACK;
    return ORV::gORV.colourManager->getActiveDisplayItemColour(ORV::APPLICATION_GROUP, item);
}

void LogLineColours::read()
{
    warning = kvui::KVColumnItemAttr(applicationColour(ORV::HIGHLIGHT_WARNING_TEXT), true);
    error = kvui::KVColumnItemAttr(applicationColour(ORV::HIGHLIGHT_ERROR_TEXT), true);
}

// Key code 3 is the control character that Ctrl+C produces, accepted beside the plain letter. The
// copied range runs from the first to the last entry of the selection, so with rows 3 and 7
// selected the rows between them are copied too.
void copySelectedLinesOnCtrlC(kvui::KVListControl* list, wxKeyEvent& event)
{
    if (event.ControlDown() && (event.GetKeyCode() == 'C' || event.GetKeyCode() == 3)) {
        const std::vector<long> selection = list->GetSelection();
        if (!selection.empty())
            list->copyTextToClipboard(0, selection.front(), selection.back());
    }
    event.Skip();
}

// The order matters. The stored flags are read before the boxes are set from them, and build must
// create the boxes before synchroniseBoxes uses their pointers. The output is installed last,
// because from that call on any thread may deliver a line, which needs the list and the colours.
qScopeNetLogPanel::qScopeNetLogPanel(wxWindow* parent)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), windowName)
{
    gNetLog = this;
    if (ORV::gORV.envData != nullptr) {
        wxString stored;
        // Without a stored value m_txFlags keeps its default, every category.
        if (ORV::gORV.envData->configRead(netlog::kTxFlagsKey, stored)) {
            const std::wstring text = stored.ToStdWstring();
            m_txFlags = netlog::parseTxFlags(&text);
        }
    }
    m_packet = makeTransmissionControlPacket(netlog::kAllCategories);
    if (ObserverHub* hub = g_observerHub) {
        hub->addConnectionObserver(this);
        hub->addNetBufferObserver(this);
    }
    build();
    synchroniseBoxes();
    m_colours.read();
    qScopeNetLog::setOutput(&qScopeNetLogPanel::deliver, this);
}

qScopeNetLogPanel::~qScopeNetLogPanel()
{
    // Once this returns no thread delivers here any more; lines still queued are dropped
    // with the panel.
    qScopeNetLog::setOutput(nullptr, nullptr);
    // The hub holds plain pointers to this panel, so both registrations are taken back before it
    // goes.
    if (ObserverHub* hub = g_observerHub) {
        hub->removeNetBufferObserver(this);
        hub->removeConnectionObserver(this);
    }
    if (gNetLog == this)
        gNetLog = nullptr;
}

// Lays out three parts from left to right: the Clear button, the list, which takes the spare
// width, and the scrolled box columns. The controls are children of their parent windows, which
// delete them; the members only point at them.
void qScopeNetLogPanel::build()
{
    kvui::PanelBuilder builder(this, wxHORIZONTAL);
    builder.beginVertical(0, wxEXPAND);
    m_clear = new kvui::Button(builder.getParent(), wxID_ANY, L"Clear", kvui::pictureBitmap(clearPicture), wxDefaultPosition,
                               wxDefaultSize, kvui::Button::Push, L"Clear");
    m_clear->SetToolTip(L"Clear");
    builder.add(m_clear, 0, wxALL, 1);
    builder.end();
    m_list = new kvui::KVListControl(builder.getParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                     kvui::KVListControl::MultipleSelection);
    m_list->addColumn(L"Message", 1200);
    // The lines are long; the list takes what the layout gives it and scrolls.
    m_list->SetMinSize(wxSize(80, 40));
    builder.add(m_list, 1, wxEXPAND);
    builder.addSpacer(2);

    auto* scroll = new kvui::KVScrollWindow(builder.getParent(), wxID_ANY, wxDefaultPosition, wxSize(272, -1));
    scroll->SetMinSize(wxSize(272, -1));
    builder.add(scroll, 0, wxEXPAND);
    wxWindow* columns = scroll->getScrolledPanel();
    // Scrolled up and down only, so the wrapping below knows the width it has.
    scroll->getScrolledPanel()->SetScrollRate(0, 8);
    // Side by side when the panel has room for both, the second under the first when not:
    // a column is never cut off at the panel's edge.
    auto* row = new wxWrapSizer(wxHORIZONTAL);
    // Makes one titled column and returns its panel, the parent for the boxes, with the sizer they
    // are added to.
    auto addColumn = [&](const wchar_t* title) {
        auto* column = new kvui::Panel(columns, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new kvui::KVStaticText(column, wxID_ANY, title, 1), 0, wxLEFT, 2);
        sizer->AddSpacer(2);
        column->SetSizer(sizer);
        row->Add(column, 0, wxRIGHT, 6);
        return std::pair(column, sizer);
    };
    auto [txColumn, txSizer] = addColumn(L"Transmission");
    for (std::size_t i = 0; i < netlog::kTransmissionBoxCount; ++i) {
        // The index is also the bit number in the transmission flags, so the names must stay in
        // bit order.
        m_txBoxes[i] = new kvui::KVCheckBox(txColumn, wxID_ANY, kTransmissionCategoryNames[i]);
        m_txBoxes[i]->Bind(wxEVT_CHECKBOX, &qScopeNetLogPanel::onTransmissionChanged, this);
        txSizer->Add(m_txBoxes[i], 0, wxLEFT | wxBOTTOM, 2);
    }
    auto [decodingColumn, decodingSizer] = addColumn(L"Decoding");
    for (std::size_t j = 0; j < netlog::kDecodingBoxCount; ++j) {
        m_decodingBoxes[j] = new kvui::KVCheckBox(decodingColumn, wxID_ANY, netlog::kDecodingCategories[j].name);
        m_decodingBoxes[j]->Bind(wxEVT_CHECKBOX, &qScopeNetLogPanel::onDecodingChanged, this);
        decodingSizer->Add(m_decodingBoxes[j], 0, wxLEFT | wxBOTTOM, 2);
    }
    columns->SetSizer(row);
    // The columns scroll when they are taller than the window.
    static_cast<wxScrolledWindow*>(columns)->FitInside();
    builder.finish();
    // Room for the vertical scroll bar is part of both widths, so its appearance does not force
    // the columns to wrap. The 6 and 12 are the right borders of one and two columns.
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X) + 4;
    const int oneColumn = std::max(txColumn->GetBestSize().x, decodingColumn->GetBestSize().x) + 6 + bar;
    const int bothColumns = txColumn->GetBestSize().x + decodingColumn->GetBestSize().x + 12 + bar;
    // The boxes take both columns' width when the message list keeps its minimum beside them.
    Bind(wxEVT_SIZE, [this, scroll, oneColumn, bothColumns](wxSizeEvent& event) {
        event.Skip();
        // What is left for the boxes once the button and the list's minimum width are taken off.
        const int room = event.GetSize().x - m_clear->GetBestSize().x - m_list->GetMinSize().x - 8;
        // Held between one column and both. With oneColumn 150 and bothColumns 270, a room of 100
        // gives 150, 200 gives 200 and 400 gives 270.
        const int width = std::max(oneColumn, std::min(bothColumns, room));
        // Acting only on a changed width keeps the layout below from setting off further rounds of
        // size events.
        if (scroll->GetMinSize().x != width) {
            scroll->SetMinSize(wxSize(width, -1));
            // The new layout waits until this size event has been handled, since Layout resizes
            // child windows itself.
            CallAfter([this, scroll] {
                Layout();
                static_cast<wxScrolledWindow*>(scroll->getScrolledPanel())->FitInside();
            });
        }
    });

    m_clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { clear(); });
    m_list->getBodyWindow()->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) { copySelectedLinesOnCtrlC(m_list, event); });
}

// The base class handles its own part first; then the warning and error looks are read from the
// new scheme and the panel is redrawn.
void qScopeNetLogPanel::onActiveColourSchemeChanged()
{
    kvui::Panel::onActiveColourSchemeChanged();
    m_colours.read();
    Refresh(true);
}

// Runs at construction and whenever the buffer is reset or changed, so the decoding boxes follow
// flags that were altered elsewhere. Without a decoder the skip flags count as 0, which ticks
// every decoding box.
void qScopeNetLogPanel::synchroniseBoxes()
{
    const netlog::TransmissionBoxes tx = netlog::transmissionBoxes(m_txFlags);
    for (std::size_t i = 0; i < tx.size(); ++i)
        m_txBoxes[i]->SetValue(tx[i]);
    const qScopeNetPlayback* playback = decoder();
    const netlog::DecodingBoxes decoding = netlog::decodingBoxes(playback != nullptr ? playback->decodingFlags : 0u);
    for (std::size_t j = 0; j < decoding.size(); ++j)
        m_decodingBoxes[j]->SetValue(decoding[j]);
}

// Both change handlers use this, so a decoding change stores the transmission flags again as well.
// The decoding choice goes to the decoder only and is not written to the configuration here.
void qScopeNetLogPanel::readBoxes()
{
    netlog::TransmissionBoxes tx{};
    for (std::size_t i = 0; i < tx.size(); ++i)
        tx[i] = m_txBoxes[i]->GetValue();
    m_txFlags = netlog::txFlagsFromBoxes(tx);

    if (qScopeNetPlayback* playback = decoder()) {
        netlog::DecodingBoxes decoding{};
        for (std::size_t j = 0; j < decoding.size(); ++j)
            decoding[j] = m_decodingBoxes[j]->GetValue();
        // Starting from the decoder's present flags keeps the skip bits that have no box.
        const std::uint32_t wanted = netlog::skipFlagsFromBoxes(playback->decodingFlags, decoding);
        // The decoder keeps the choice across scans and decodes its last frame again, so
        // only the boxes that changed are handed on (one box changes per event).
        for (const netlog::DecodingCategory& category : netlog::kDecodingCategories)
            if ((wanted ^ playback->decodingFlags) & category.skipBit)
                playback->setDecodingCategorySkipped(category.skipBit, (wanted & category.skipBit) != 0);
    }
    if (ORV::gORV.envData != nullptr)
        ORV::gORV.envData->configWrite(netlog::kTxFlagsKey, netlog::formatTxFlags(m_txFlags).c_str());
}

// Rebuilds the packet from m_txFlags, so readBoxes has to run first when a box has changed.
// m_packet holds the latest choice even when no connection is open to take it.
void qScopeNetLogPanel::sendTransmissionFlags()
{
    m_packet = makeTransmissionControlPacket(m_txFlags);
    queueOnConnection(m_packet);
}

void qScopeNetLogPanel::onTransmissionChanged(wxCommandEvent& event)
{
    readBoxes();
    sendTransmissionFlags();
    event.Skip();
}

// Sends nothing to the runtime: skipping a category happens in the decoder, after the data has
// arrived.
void qScopeNetLogPanel::onDecodingChanged(wxCommandEvent& event)
{
    readBoxes();
    event.Skip();
}

void qScopeNetLogPanel::onConnected()
{
    sendTransmissionFlags();
}

void qScopeNetLogPanel::deliver(void* context, int level, const std::wstring& line)
{
    // Runs under the log function's lock, so lines of several threads arrive here one at
    // a time and in order. Controls are touched on the UI thread only.
    auto* panel = static_cast<qScopeNetLogPanel*>(context);
    // The line is queued on the UI thread too, so it cannot overtake lines from other threads that
    // are still waiting.
    const bool first = panel->m_pending.put(level, line);
    if (wxIsMainThread())
        panel->takeLines();
    else if (first)
        panel->CallAfter(&qScopeNetLogPanel::takeLines);
}

// May find nothing, for example when a UI-thread print or clear emptied the queue after another
// thread had posted its call.
void qScopeNetLogPanel::takeLines()
{
    const std::deque<netlog::PendingLine> lines = m_pending.take();
    if (lines.empty())
        return;
    for (const netlog::PendingLine& line : lines)
        append(line.level, line.text);
    // One scroll for the whole batch, not one for each line.
    m_list->scrollToLastItem();
}

// Levels other than 1 and 2 keep the list's normal look. The attributes are passed by address,
// from members that live as long as the panel.
void qScopeNetLogPanel::append(int level, const std::wstring& text)
{
    const long item = m_list->addItem(text);
    if (level == 1)
        m_list->setItemAttr(item, &m_colours.warning);
    else if (level == 2)
        m_list->setItemAttr(item, &m_colours.error);
}

// Call it on the UI thread, since it changes the list. A takeLines call already posted stays
// harmless: it finds an empty queue, or just the lines printed since.
void qScopeNetLogPanel::clear()
{
    // Lines printed before the click are cleared with the rest.
    m_pending.take();
    m_colours.read();
    m_list->deleteAllItems();
}
