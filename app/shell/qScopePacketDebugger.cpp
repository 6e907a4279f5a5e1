#include "app/shell/qScopePacketDebugger.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/StringCache.h"
#include "app/capture/qScopeConnection.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeNetLog.h"
#include "app/shell/qScopePacketDescriber.h"
#include "app/src/qScopePreferences.h"
#include "framework/app/EnvData.h"
#include "framework/app/ORVglobals.h"
#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/GUIServices.h"
#include "platform/kvwidgets/KVSimpleMultiOptionDialog.h"
#include "platform/kvwidgets/PanelBuilder.h"
#include "platform/kvwidgets/Pictures.h"
#include "platform/kvwidgets/TreeControl.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/radiobox.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>

namespace {

const char* const framePicture[] = {
    "16 16 3 1", "  c None", ". c #505050", "x c #9AB8E0",
    "                ", " .............. ", " .xxxxxxxxxxxx. ", " .............. ",
    " .xxxxxxxxxxxx. ", " .xxxxxxxxxxxx. ", " .xxxxxxxxxxxx. ", " .xxxxxxxxxxxx. ",
    " .xxxxxxxxxxxx. ", " .xxxxxxxxxxxx. ", " .xxxxxxxxxxxx. ", " .xxxxxxxxxxxx. ",
    " .xxxxxxxxxxxx. ", " .............. ", "                ", "                ",
};
const char* const protocolPicture[] = {
    "16 16 3 1", "  c None", ". c #505050", "x c #E0C060",
    "                ", "                ", "                ", "    ........    ",
    "    .xxxxxx.    ", "   .xxxxxxxx.   ", "   .xxxxxxxx.   ", "   .xxxxxxxx.   ",
    "   .xxxxxxxx.   ", "   .xxxxxxxx.   ", "    .xxxxxx.    ", "    ........    ",
    "                ", "                ", "                ", "                ",
};
const char* const characterPicture[] = {
    "16 16 3 1", "  c None", ". c #505050", "x c #80C080",
    "                ", "      ....      ", "      .xx.      ", "      .xx.      ",
    "      ....      ", "   ..........   ", "   .xxxxxxxx.   ", "      .xx.      ",
    "      .xx.      ", "      .xx.      ", "     .x..x.     ", "     .x..x.     ",
    "    .x.  .x.    ", "    ...  ...    ", "                ", "                ",
};

qScopeNetBuffer* frameStore()
{
    return gAppContext != nullptr && gAppContext->connection != nullptr ? &gAppContext->connection->netBuffer() : nullptr;
}

wxBitmap resourcePicture(const wchar_t* file)
{
    if (ORV::gORV.envData == nullptr)
        return wxNullBitmap;
    const wxString path = wxFileName(ORV::gORV.envData->getAppResourcesDir(), file).GetFullPath();
    wxBitmap bitmap;
    if (!wxFileExists(path) || !bitmap.LoadFile(path, wxBITMAP_TYPE_PNG))
        return wxNullBitmap;
    return bitmap;
}

} // namespace

qScopePacketDebugger::qScopePacketDebugger(wxWindow* parent)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), windowName),
      m_frameData(new std::uint8_t[qScopeNetBuffer::zeroFrameSize]),
      m_images(std::make_unique<wxImageList>(16, 16, true, 3))
{
    m_highlight = ORV::gORV.guiServices != nullptr ? ORV::gORV.guiServices->getControlSelectedTextColour() : *wxRED;
    m_frame.data = m_frameData.get();
    m_images->Add(kvui::pictureBitmap(framePicture));
    m_images->Add(kvui::pictureBitmap(protocolPicture));
    m_images->Add(kvui::pictureBitmap(characterPicture));
    if (ObserverHub* hub = g_observerHub)
        hub->addNetBufferObserver(this);

    kvui::PanelBuilder builder(this, wxVERTICAL);
    builder.addSpacer(2);
    m_filter = new kvui::KVFilterCtrl(builder.getParent(), wxID_ANY, L"Filter", resourcePicture(L"uiSearchWidget.png"),
                                      resourcePicture(L"uiCancelWidget.png"), 22);
    m_filter->SetName(L"KVFilterCtrl");
    builder.add(m_filter, 0, wxEXPAND);
    const wxString modes[] = {L"Filter removes packets matching by name", L"Filter highlights frames containing matches"};
    // Side by side, so the tree keeps the line.
    m_mode = new wxRadioBox(builder.getParent(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 2, modes, 2,
                            wxRA_SPECIFY_COLS);
    builder.add(m_mode, 0, wxEXPAND);
    builder.addSpacer(2);
    builder.beginHorizontal(0, wxEXPAND);
    m_decode = new kvui::Button(builder.getParent(), wxID_ANY, L"Decode Packets...");
    builder.add(m_decode, 0, wxALL, 1);
    m_progress = new kvui::KVProgressBar(builder.getParent(), wxID_ANY);
    m_progress->setRange(100);
    builder.add(m_progress, 1, wxEXPAND | wxALL, 1);
    builder.end();
    m_tree = new kvui::TreeControl(builder.getParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   kvui::TreeControl::HideRoot);
    m_tree->setFixedWidthFont(qScopePreferences::fixedWidth());
    m_tree->addColumn(L"Name / ID", 220);
    m_tree->addColumn(L"Size", 60);
    m_tree->addColumn(L"Payload", 600);
    m_tree->SetMinSize(wxSize(80, 40));
    builder.add(m_tree, 1, wxEXPAND);
    builder.finish();

    m_decode->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { decode(); });
}

qScopePacketDebugger::~qScopePacketDebugger()
{
    if (ObserverHub* hub = g_observerHub)
        hub->removeNetBufferObserver(this);
    // The tree shares the image list: it goes first.
    m_tree->setImageList(nullptr);
}

void qScopePacketDebugger::onBufferReset(qScopeNetBuffer*)
{
    ++m_bufferGeneration;
    m_tree->deleteAllItems();
}

void qScopePacketDebugger::onBufferLoaded(qScopeNetBuffer*)
{
    ++m_bufferGeneration;
    m_tree->deleteAllItems();
}

long qScopePacketDebugger::lastFrame(const qScopeNetBuffer& buffer)
{
    return long(std::min(buffer.slotCount(), buffer.frameCount())) - 1;
}

void qScopePacketDebugger::decode()
{
    qScopeNetBuffer* buffer = frameStore();
    if (buffer == nullptr || m_running)
        return;
    kvui::KVSimpleMultiOptionDialog dialog(this, L"Choose frame range to decode :");
    dialog.addNumericTextItem(L"startFrame", L"Start Frame :", 0);
    dialog.addNumericTextItem(L"endFrame", L"End Frame :", lastFrame(*buffer));
    if (dialog.ShowModal() != wxID_OK)
        return;
    decodeRange(dialog.getNumericValue(L"startFrame"), dialog.getNumericValue(L"endFrame"));
}

bool qScopePacketDebugger::decodeRange(long start, long end)
{
    qScopeNetBuffer* buffer = frameStore();
    if (buffer == nullptr || m_running)
        return false;
    m_running = true;
    const std::uint32_t generation = m_bufferGeneration;
    const std::wstring pattern = m_filter->getFilterText().ToStdWstring();
    const int mode = m_mode->GetSelection();
    packetdebugger::clampRange(start, end, lastFrame(*buffer));
    const long count = std::max(end - start, 0L);

    wxWindowUpdateLocker frozen(m_tree);
    wxBusyCursor busy;
    m_progress->setRange(int(count));
    m_tree->deleteAllItems();
    m_tree->setImageList(m_images.get());
    m_tree->getRoot()->setText(0, L"root");

    bool complete = true;
    for (long f = start; f < end; ++f) {
        if ((f & 1) == 0) {
            m_progress->setValue(int(f - start));
            m_progress->setText(wxString::Format(L"%ld / %ld", f - start, count));
            wxSafeYield(this);
            // A capture reset or loaded meanwhile has emptied the tree; its frames are not ours.
            if (generation != m_bufferGeneration) {
                complete = false;
                break;
            }
        }
        if (!buffer->fetchFrame(std::int32_t(f), m_frame)) {
            m_progress->setValue(0);
            m_progress->setText(L"Failed");
            qScopeNetLog::print(2, L"[qScopePacketDebugger] preprocessNetworkTraffic failed to load data for frame (%i)", int(f));
            m_running = false;
            return false;
        }
        kvui::TreeItem* frameItem = m_tree->appendItem(nullptr, wxString::Format(L"Frame %ld", f), packetdebugger::FrameImage);
        frameItem->setText(1, wxString::Format(L"%u", m_frame.length));
        const StringCache* cache = gStringCache;
        const packetdebugger::FrameListing listing = packetdebugger::listFrame(m_frame.data, m_frame.length, cache, pattern, mode);
        for (const packetdebugger::PacketItem& packet : listing.items) {
            kvui::TreeItem* item = m_tree->appendItem(frameItem, packet.name, packet.image);
            item->setBold(true);
            item->setText(1, wxString::Format(L"%u", packet.size));
            item->setText(2, packet.payload);
            if (packet.highlighted)
                item->setTextColour(m_highlight);
        }
        if (listing.highlighted)
            frameItem->setTextColour(m_highlight);
        frameItem->setText(2, listing.summary);
    }
    if (complete) {
        m_progress->setValue(0);
        m_progress->setText(wxEmptyString);
    }
    m_running = false;
    return complete;
}
