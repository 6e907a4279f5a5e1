#pragma once

// The "Network" panel: the program's own log lines beside the "Transmission" boxes (the
// stream categories the runtime is asked to send) and the "Decoding" boxes (the categories
// the decoder applies). While it exists it takes every qScopeNetLog::print line; lines
// printed on other threads reach the list on the UI thread, in order.

#include "app/capture/qScopeConnectionObserver.h"
#include "app/capture/qScopeNetBufferObserver.h"
#include "app/capture/ToolPackets.h"
#include "app/shell/qScopeNetLogModel.h"
#include "platform/kvwidgets/KVListControl.h"
#include "platform/kvwidgets/Window.h"

#include <array>
#include <cstdint>
#include <string>

class wxKeyEvent;
namespace kvui {
class Button;
class KVCheckBox;
} // namespace kvui

/// The active scheme's colour of an "Application" display item (black without a scheme).
wxColour applicationColour(const wxString& item);

/// The row looks of level-1 and level-2 log lines, in the scheme's "Log Warning Text" and
/// "Log Error Text" colours.
struct LogLineColours
{
    void read();
    kvui::KVColumnItemAttr warning;
    kvui::KVColumnItemAttr error;
};


class qScopeNetLogPanel : public kvui::Panel, public qScopeConnectionObserver, public qScopeNetBufferObserver
{
public:
    static constexpr const wchar_t* windowName = L"qScopeNetLog";

    explicit qScopeNetLogPanel(wxWindow* parent);
    ~qScopeNetLogPanel() override;
    qScopeNetLogPanel(const qScopeNetLogPanel&) = delete;
    qScopeNetLogPanel& operator=(const qScopeNetLogPanel&) = delete;

    void onConnecting() override {}
    /// Sends the transmission choice to the runtime.
    void onConnected() override;
    void onDisconnected() override {}
    void onBufferReset(qScopeNetBuffer*) override { synchroniseBoxes(); }
    void onBufferLoaded(qScopeNetBuffer*) override {}
    void onBufferChanged(qScopeNetBuffer*) override { synchroniseBoxes(); }
    void onActiveColourSchemeChanged() override;

    /// Ticks the boxes from the transmission flags and the decoder's skip flags.
    void synchroniseBoxes();
    /// Deletes every line (after the lines printed so far have arrived).
    void clear();
    /// Appends the lines printed so far; the UI thread calls it when told there are some.
    void takeLines();

    std::uint32_t transmissionFlags() const { return m_txFlags; }
    /// The packet queued on the connection.
    const ToolPacketBytes& transmissionPacket() const { return m_packet; }
    kvui::KVListControl* list() const { return m_list; }
    kvui::Button* clearButton() const { return m_clear; }
    kvui::KVCheckBox* transmissionBox(std::size_t i) const { return m_txBoxes[i]; }
    kvui::KVCheckBox* decodingBox(std::size_t j) const { return m_decodingBoxes[j]; }
    const kvui::KVColumnItemAttr& warningAttr() const { return m_colours.warning; }
    const kvui::KVColumnItemAttr& errorAttr() const { return m_colours.error; }

private:
    static void deliver(void* context, int level, const std::wstring& line);
    void build();
    void onTransmissionChanged(wxCommandEvent& event);
    void onDecodingChanged(wxCommandEvent& event);
    void readBoxes();
    void sendTransmissionFlags();
    void append(int level, const std::wstring& text);

    netlog::LineQueue m_pending;
    LogLineColours m_colours;
    std::uint32_t m_txFlags = netlog::kAllCategories;
    ToolPacketBytes m_packet{};
    std::array<kvui::KVCheckBox*, netlog::kTransmissionBoxCount> m_txBoxes{};
    std::array<kvui::KVCheckBox*, netlog::kDecodingBoxCount> m_decodingBoxes{};
    kvui::KVListControl* m_list = nullptr;
    kvui::Button* m_clear = nullptr;
};

/// The one network-log panel; null while none exists.
extern qScopeNetLogPanel* gNetLog;

/// What Ctrl+C does in the log lists: with a line selected, copies column 0 of the lines
/// from the first to the last selected one. The key event continues either way.
void copySelectedLinesOnCtrlC(kvui::KVListControl* list, wxKeyEvent& event);
