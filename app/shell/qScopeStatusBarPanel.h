#pragma once

// The strip at the bottom of the main frame: the timeline over a row with the connect and
// cancel buttons, the busy bar shown while connected, the playback transport (steps, steps
// to frames with messages, timed and realtime playback, the speed slider) and the two
// read-only texts the capture side writes (buffer statistics, decode time). It takes the
// texts of qScopeStatusBar::setStatusText and setDecodeTimeText while it exists.

#include "app/capture/qScopeConnectionObserver.h"
#include "app/capture/qScopeNetBufferObserver.h"
#include "app/shell/PlaybackController.h"
#include "platform/kvwidgets/AppMainLoop.h"
#include "platform/kvwidgets/Window.h"

#include <memory>
#include <mutex>
#include <string>

class ObserverHub;
class qScopeTimelineControl;
class wxTimer;
class wxTimerEvent;

namespace kvui {
class Button;
class KVBusyBar;
class KVFloatSlider;
class KVSimpleTextCtrl;
} // namespace kvui

class qScopeStatusBarPanel : public kvui::Panel,
                             public kvui::AppMainLoopTimerClient,
                             public qScopeConnectionObserver,
                             public qScopeNetBufferObserver
{
public:
    /// Sets gStatusBar and joins the hub's connection and net-buffer lists.
    qScopeStatusBarPanel();
    ~qScopeStatusBarPanel() override;

    /// Makes the panel ("qScopeStatusBar") in the parent, builds its controls and starts
    /// taking the status texts. False when the window could not be made.
    bool create(wxWindow* parent);

    qScopeTimelineControl* getTimeline() const { return m_timeline; }
    kvui::Button* getConnectButton() const { return m_connect; }
    kvui::Button* getCancelButton() const { return m_cancel; }
    PlaybackController& getPlayback() { return m_playback; }
    kvui::KVFloatSlider* getSpeedSlider() const { return m_speed; }
    /// The texts shown now (field 0 the status, 1 the decode time).
    wxString getText(int field) const;

    // Main-loop timer client: realtime playback.
    void onAppMainLoopTick(unsigned tick, float elapsedMs) override;

    void onConnecting() override {}
    void onConnected() override;
    void onDisconnected() override;
    void onBufferReset(qScopeNetBuffer* buffer) override;
    void onBufferLoaded(qScopeNetBuffer* buffer) override;
    void onBufferChanged(qScopeNetBuffer*) override {}

private:
    class Transport;

    void build();
    void onTransport(wxCommandEvent& event);
    void onPlaybackTick(wxTimerEvent& event);
    void onSpeed(wxCommandEvent& event);
    /// Receives a text from any thread; the latest text of each field reaches its box on
    /// the UI thread.
    static void takeText(void* context, int field, const std::wstring& text);
    void showPendingTexts();

    ObserverHub* m_hub = nullptr;
    std::unique_ptr<Transport> m_transport;
    PlaybackController m_playback;
    qScopeTimelineControl* m_timeline = nullptr;
    kvui::Button* m_connect = nullptr;
    kvui::Button* m_cancel = nullptr;
    kvui::KVBusyBar* m_busy = nullptr;
    kvui::Button* m_previousMessage = nullptr;
    kvui::Button* m_previous = nullptr;
    kvui::Button* m_playbackToggle = nullptr;
    kvui::Button* m_realtimeToggle = nullptr;
    kvui::Button* m_next = nullptr;
    kvui::Button* m_nextMessage = nullptr;
    kvui::KVFloatSlider* m_speed = nullptr;
    kvui::KVSimpleTextCtrl* m_texts[2] = {};
    int m_timerId = -1;
    std::unique_ptr<wxTimer> m_timer;

    mutable std::mutex m_textLock;
    std::wstring m_pendingTexts[2];
    bool m_textPending[2] = {};
    bool m_textScheduled = false;
};

extern qScopeStatusBarPanel* gStatusBar;
