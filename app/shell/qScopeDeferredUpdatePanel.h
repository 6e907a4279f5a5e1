#pragma once

// Base of the data panels that rebuild on every decoded frame. A panel that cannot be seen,
// or any panel while a run of frames holds rebuilds back, only remembers the frame; a hidden
// one rebuilds once, with the last one, when it is shown again. A buffer reset reaches it at
// once, seen or not.

#include "app/capture/qScopeNetBufferObserver.h"
#include "app/capture/qScopePlaybackObserver.h"
#include "platform/kvwidgets/Window.h"

#include <cstdint>

class qScopeDeferredUpdatePanel : public kvui::Panel, public qScopePlaybackObserver, public qScopeNetBufferObserver
{
public:
    qScopeDeferredUpdatePanel(wxWindow* parent, const wxString& name);
    ~qScopeDeferredUpdatePanel() override;

    /// Rebuilds the contents for the frame.
    virtual void updateForFrame(int frame) = 0;
    /// The frame store was reset: drop what the panel shows. (A subclass that overrides it
    /// adds `using qScopeDeferredUpdatePanel::onBufferReset;` to keep the observer's form.)
    virtual void onBufferReset() = 0;

    void onFrameBegin(std::uint32_t) override {}
    void onFrameDecoded(std::uint32_t frame) override;
    void onFrameDecodedLate(std::uint32_t) override {}
    void onBufferReset(qScopeNetBuffer*) override { onBufferReset(); }
    void onBufferLoaded(qScopeNetBuffer*) override {}
    void onBufferChanged(qScopeNetBuffer*) override {}

    int pendingFrame() const { return m_pendingFrame; }
    const wxString& panelName() const { return m_panelName; }

private:
    bool isVisible() const;
    void onShow(wxShowEvent& event);

    int m_pendingFrame = -1;
    bool m_insideNotebook = false;
    wxString m_panelName;
};
