#pragma once

// A combo box that picks one agent of the session by its slot, or none. It lists the agents
// of the last decoded frame and keeps the user's choice across frames, also while the
// chosen agent is absent. Only a choice by the user sends KVUI_EVT_CB_CHANGED.

#include "app/capture/qScopeNetBufferObserver.h"
#include "app/capture/qScopePlaybackObserver.h"
#include "app/shell/AgentDropdownModel.h"
#include "platform/kvwidgets/Controls.h"

class qScopeAgentDropdown : public kvui::KVComboBox, public qScopePlaybackObserver, public qScopeNetBufferObserver
{
public:
    explicit qScopeAgentDropdown(wxWindow* parent);
    ~qScopeAgentDropdown() override;

    /// Lists the agents of the session's present slots again, selecting the chosen one.
    void refill();
    /// Only "[ None ]".
    void clearToNone();

    void onFrameBegin(std::uint32_t) override {}
    void onFrameDecoded(std::uint32_t) override
    {
        // A run of frames (a search) leaves the list as it was.
        if (!kvui::RebuildHold::active())
            refill();
    }
    void onFrameDecodedLate(std::uint32_t) override {}
    void onBufferReset(qScopeNetBuffer*) override;
    void onBufferLoaded(qScopeNetBuffer*) override {}
    void onBufferChanged(qScopeNetBuffer*) override {}

    /// The chosen agent's slot, -1 for none. Users may set it and call refill.
    int selectedAgent = -1;
    /// The entries as listed (for the views' tests).
    const std::vector<agentdropdown::Entry>& entries() const { return m_entries; }
    const wxString& overrideText() const { return m_override; }

protected:
    void sendComboChangedEvent(int selection) override;

private:
    void applyIcons();

    std::vector<agentdropdown::Entry> m_entries;
    wxString m_override;
    // Set by a refill, cleared whenever the box is emptied.
    bool m_filled = false;
};
