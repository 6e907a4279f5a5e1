#pragma once

// The "PacketDebugger" panel: on request it walks a range of recorded frames straight from
// the frame store and lists every packet in a tree, one item per frame. It decodes nothing
// into the session, so it works on any frame without changing the current one.

#include "app/capture/qScopeNetBufferObserver.h"
#include "app/capture/qScopeNetBuffer.h"
#include "platform/kvwidgets/Window.h"

#include <cstdint>
#include <memory>

class wxImageList;
class wxRadioBox;
namespace kvui {
class Button;
class KVFilterCtrl;
class KVProgressBar;
class TreeControl;
} // namespace kvui

class qScopePacketDebugger : public kvui::Panel, public qScopeNetBufferObserver
{
public:
    static constexpr const wchar_t* windowName = L"qScopePacketDebugger";

    explicit qScopePacketDebugger(wxWindow* parent);
    ~qScopePacketDebugger() override;
    qScopePacketDebugger(const qScopePacketDebugger&) = delete;
    qScopePacketDebugger& operator=(const qScopePacketDebugger&) = delete;

    void onBufferReset(qScopeNetBuffer*) override;
    void onBufferLoaded(qScopeNetBuffer*) override;
    void onBufferChanged(qScopeNetBuffer*) override {}

    /// The "Decode Packets..." button: asks for the range, then runs.
    void decode();
    /// Lists frames start to end - 1 (ordered and clamped to the capture first). False when
    /// a frame could not be fetched or the capture changed during the run.
    bool decodeRange(long start, long end);

    kvui::TreeControl* tree() const { return m_tree; }
    kvui::KVFilterCtrl* filter() const { return m_filter; }
    wxRadioBox* filterMode() const { return m_mode; }
    kvui::KVProgressBar* progressBar() const { return m_progress; }
    kvui::Button* decodeButton() const { return m_decode; }
    const wxColour& highlightColour() const { return m_highlight; }

private:
    /// The smaller of the ring size and the frame count, minus 1.
    static long lastFrame(const qScopeNetBuffer& buffer);

    wxColour m_highlight;
    std::unique_ptr<std::uint8_t[]> m_frameData;
    FrameBuffer m_frame;
    std::unique_ptr<wxImageList> m_images;
    kvui::KVFilterCtrl* m_filter = nullptr;
    wxRadioBox* m_mode = nullptr;
    kvui::TreeControl* m_tree = nullptr;
    kvui::Button* m_decode = nullptr;
    kvui::KVProgressBar* m_progress = nullptr;
    /// Counts resets and loads, so a run notices one that happened while it yielded.
    std::uint32_t m_bufferGeneration = 0;
    bool m_running = false;
};
