/*
 * Keeps a list of check boxes and the window manager's per-event block and log switches in step,
 * in both directions. A click travels through onCheck to the manager, and a change made elsewhere
 * comes back through the observer callbacks to setCheck. Each row carries its event type as item
 * data, which is the key both directions use.
 */
#include "framework/app/EventDebuggingPanel.h"

#include "framework/app/ORVglobals.h"
#include "platform/kvwidgets/KVListControl.h"

#include <wx/sizer.h>

// Observing starts here, before Create has made the list, so a notification can arrive while
// m_list is still null; setCheck ignores it, and Create later reads the current state anyway.
wxEventDebuggingPanel::wxEventDebuggingPanel()
    : m_windows(ORV::gORV.windowManager)
{
    if (m_windows != nullptr)
        m_windows->registerEventInfoWxObserver(this);
}

wxEventDebuggingPanel::~wxEventDebuggingPanel()
{
    if (m_windows != nullptr)
        m_windows->unregisterEventInfoWxObserver(this);
}

bool wxEventDebuggingPanel::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                   const kvui::KVStyle& style, const wxString& name)
{
    if (!kvui::Panel::Create(parent, id, pos, size, style, name))
        return false;
    m_list = new kvui::KVListControl(this, wxID_ANY);
    m_list->addColumn(L"Event", 260);
    m_list->addCheckBoxColumn(L"Block");
    m_list->addCheckBoxColumn(L"Log");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_list, 1, wxEXPAND);
    SetSizer(sizer);

    // Takes a snapshot of the registered events. A type registered afterwards gets no row here,
    // and setCheck skips it.
    if (m_windows != nullptr) {
        std::vector<ORV::EventInfoWx*> registered;
        m_windows->getRegisteredWxEvents(registered);
        for (const ORV::EventInfoWx* info : registered) {
            const long row = m_list->addItem(info->getName(), info->getType());
            m_list->setItemChecked(row, blockColumn, info->isBlocked());
            m_list->setItemChecked(row, logColumn, info->shouldLog());
        }
    }
    m_list->Bind(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, &wxEventDebuggingPanel::onCheck, this);
    return true;
}

void wxEventDebuggingPanel::onCheck(kvui::KVListEvent& event)
{
    if (m_windows == nullptr || event.GetIndex() < 0 || event.GetIndex() >= m_list->getItemCount())
        return;
    // The type comes from the row's data rather than its index, so the mapping does not depend on
    // the order of rows.
    const int type = static_cast<int>(m_list->getItemIntData(event.GetIndex()));
    if (event.GetColumn() == blockColumn)
        m_windows->blockWxEvent(type, event.IsChecked());
    else if (event.GetColumn() == logColumn)
        m_windows->enableWxEventLogging(type, event.IsChecked());
}

void wxEventDebuggingPanel::setCheck(int type, int column, bool checked)
{
    if (m_list == nullptr)
        return;
    const long row = m_list->findItemByIntData(type);
    if (row < 0)
        return;
    // Setting a check box sends no event, so no onCheck follows.
    m_list->setItemChecked(row, column, checked);
    m_list->Refresh(false);
}

void wxEventDebuggingPanel::onWxEventBlocked(int type, bool blocked)
{
    setCheck(type, blockColumn, blocked);
}

void wxEventDebuggingPanel::onWxEventLoggingEnabled(int type, bool enabled)
{
    setCheck(type, logColumn, enabled);
}
