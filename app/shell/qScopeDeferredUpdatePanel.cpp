#include "app/shell/qScopeDeferredUpdatePanel.h"

#include "app/capture/ObserverHub.h"
#include "platform/kvwidgets/Controls.h"

#include <mutex>

qScopeDeferredUpdatePanel::qScopeDeferredUpdatePanel(wxWindow* parent, const wxString& name)
    : kvui::Panel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(), name),
      m_insideNotebook(dynamic_cast<kvui::Notebook*>(parent) != nullptr),
      m_panelName(name)
{
    if (ObserverHub* hub = g_observerHub) {
        {
            std::lock_guard<std::recursive_mutex> lock(hub->playbackLock);
            hub->playbackObservers.add(this);
        }
        std::lock_guard<std::recursive_mutex> lock(hub->netBufferLock);
        hub->netBufferObservers.add(this);
    }
    Bind(wxEVT_SHOW, &qScopeDeferredUpdatePanel::onShow, this);
}

qScopeDeferredUpdatePanel::~qScopeDeferredUpdatePanel()
{
    if (ObserverHub* hub = g_observerHub) {
        {
            std::lock_guard<std::recursive_mutex> lock(hub->netBufferLock);
            hub->netBufferObservers.remove(this);
        }
        std::lock_guard<std::recursive_mutex> lock(hub->playbackLock);
        hub->playbackObservers.remove(this);
    }
}

bool qScopeDeferredUpdatePanel::isVisible() const
{
    // A page of a notebook that sits in a hidden pane is hidden too; IsShownOnScreen also
    // covers a page that is not the selected one.
    if (!IsShownOnScreen())
        return false;
    if (m_insideNotebook && GetParent() != nullptr && GetParent()->GetParent() != nullptr)
        return GetParent()->GetParent()->IsShownOnScreen();
    return true;
}

void qScopeDeferredUpdatePanel::onFrameDecoded(std::uint32_t frame)
{
    // During a run of frames (a search) the panel keeps showing what it showed before.
    if (isVisible() && !kvui::RebuildHold::active()) {
        m_pendingFrame = -1;
        updateForFrame(int(frame));
    } else {
        m_pendingFrame = int(frame);
    }
}

void qScopeDeferredUpdatePanel::onShow(wxShowEvent& event)
{
    if (event.IsShown() && m_pendingFrame != -1) {
        const int frame = m_pendingFrame;
        m_pendingFrame = -1;
        updateForFrame(frame);
    }
}
