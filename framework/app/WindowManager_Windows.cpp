/*
 * Shows status text and progress, and brings windows forward or sends them back. The status
 * methods write to controls that were handed to the manager earlier and skip those that are null.
 * The two window methods climb the parent chain and adjust each notebook or splitter met on the
 * way, since a window is visible only when its ancestors show it.
 */
#include "framework/app/WindowManager.h"

#include "platform/kvwidgets/Containers.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/Window.h"

#include <wx/frame.h>
#include <wx/statusbr.h>

namespace ORV {

void WindowManager::setStatusText(const wxString& text, int)
{
    if (m_mainFrame != nullptr && m_mainFrame->GetStatusBar() != nullptr) {
        m_mainFrame->SetStatusText(text, 0);
        return;
    }
    if (m_statusText != nullptr) {
        m_statusText->SetLabel(text);
        // Update paints at once, so the text also appears during long work that keeps the event
        // loop from running.
        m_statusText->Update();
    }
    if (m_statusProgress != nullptr) {
        m_statusProgress->setText(text);
        m_statusProgress->Update();
    }
}

void WindowManager::setStatusProgress(int value, int maximum)
{
    if (m_statusProgress == nullptr)
        return;
    // The range goes first so that the value is set against the new maximum, not the old one.
    if (maximum != -1)
        m_statusProgress->setRange(maximum);
    m_statusProgress->setValue(value);
    m_statusProgress->Update();
}

void WindowManager::incrementStatusProgress()
{
    if (m_statusProgress == nullptr)
        return;
    m_statusProgress->setValue(m_statusProgress->getValue() + 1);
    m_statusProgress->Update();
}

void WindowManager::clearStatusProgressAndText()
{
    setStatusText(wxEmptyString);
    if (m_statusProgress != nullptr)
        m_statusProgress->setValue(0);
}

void WindowManager::bringWindowToFront(wxWindow* window)
{
    for (wxWindow* current = window; current != nullptr; current = current->GetParent()) {
        current->Show();
        wxWindow* parent = current->GetParent();
        if (auto* notebook = dynamic_cast<kvui::Notebook*>(parent)) {
            // A notebook's child need not be one of its pages, in which case the selection stays
            // as it is.
            const int page = notebook->FindPage(current);
            if (page != wxNOT_FOUND)
                notebook->SetSelection(static_cast<size_t>(page));
        } else if (auto* splitter = dynamic_cast<kvui::KVSplitter*>(parent)) {
            // Expands only when this window is the collapsed pane; a splitter collapsed on its
            // other pane stays so.
            if (splitter->getCollapsedWindow() == current)
                splitter->expand();
        }
    }
}

void WindowManager::sendToBack(wxWindow* window, bool hideDialogs)
{
    for (wxWindow* current = window; current != nullptr; current = current->GetParent()) {
        if (hideDialogs && dynamic_cast<kvui::Dialog*>(current) != nullptr) {
            current->Hide();
            // The climb goes on above a hidden dialog, so its ancestors are treated as well.
            continue;
        }
        // Collapsing hides the splitter's second pane, so only that pane is sent back.
        auto* splitter = dynamic_cast<kvui::KVSplitter*>(current->GetParent());
        if (splitter != nullptr && !splitter->isCollapsed() && splitter->GetWindow2() == current)
            splitter->collapse();
    }
}

} // namespace ORV
