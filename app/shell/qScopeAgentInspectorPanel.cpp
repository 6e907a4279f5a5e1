/*
 * Hosts the agent pages in a notebook and finds or makes the page for an agent. Create must
 * succeed before the other methods are used, because they work on m_notebook without testing it.
 * showAgent looks through the existing pages first and adds one only when no view has that agent.
 */
#include "app/shell/qScopeAgentInspectorPanel.h"

#include "app/shell/qScopeAgentDataView.h"
#include "app/shell/qScopeAgentPictures.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeFrame.h"
#include "platform/kvwidgets/Controls.h"
#include "platform/kvwidgets/PanelBuilder.h"

qScopeAgentInspectorPanel* layoutInspector()
{
    return gMainFrame != nullptr ? gMainFrame->agentInspector.get() : nullptr;
}

bool qScopeAgentInspectorPanel::Create(wxWindow* parent)
{
    if (!kvui::Panel::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, kvui::KVStyle(),
                             L"qScopeAgentInspectorPanel"))
        return false;
    m_notebook = new kvui::Notebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, L"Notebook");
    m_notebook->SetImageList(agentPanelIcons());
    kvui::PanelBuilder builder(this);
    builder.add(m_notebook, 1, wxEXPAND);
    builder.finish();
    addDataView();
    m_notebook->Bind(KVUI_EVT_NBK_LBUTTON_DBLCLICK, [this](kvui::KVNotebookEvent&) { addDataView(); });
    // A closed tab's view is deleted by the notebook itself before it reports the removal
    // (the event then names the page after it), so nothing is deleted here.
    // A page's deferred update waits for its show event.
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        // Only the current page gets the event; hidden pages keep waiting until they are shown.
        if (wxWindow* page = m_notebook->GetCurrentPage())
            page->GetEventHandler()->ProcessEvent(event);
        event.Skip();
    });
    return true;
}

qScopeAgentDataView* qScopeAgentInspectorPanel::addDataView()
{
    auto* view = new qScopeAgentDataView(m_notebook);
    m_notebook->addPage(view, L"[ None ]", false, 27);
    return view;
}

qScopeAgentDataView* qScopeAgentInspectorPanel::dataView(int page) const
{
    // Yields null for a negative or too large page number, and also for a page that is not an
    // agent data view.
    return page >= 0 && std::size_t(page) < m_notebook->GetPageCount()
               ? dynamic_cast<qScopeAgentDataView*>(m_notebook->GetPage(std::size_t(page)))
               : nullptr;
}

void qScopeAgentInspectorPanel::showAgent(int index)
{
    for (std::size_t page = 0; page < m_notebook->GetPageCount(); ++page) {
        qScopeAgentDataView* view = dataView(int(page));
        if (view != nullptr && view->agent() == index) {
            m_notebook->SetSelection(page);
            return;
        }
    }
    qScopeAgentDataView* view = addDataView();
    view->setAgent(index);
    // The view was added as the last page; with three pages now present, page 2 is selected.
    m_notebook->SetSelection(m_notebook->GetPageCount() - 1);
}
