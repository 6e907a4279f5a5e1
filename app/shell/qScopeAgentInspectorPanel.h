#pragma once

// The agent inspector: a notebook of agent data views, one agent per page. A double click
// on the tab area adds a page; removing a tab deletes its view.

#include "platform/kvwidgets/Window.h"

class qScopeAgentDataView;
namespace kvui {
class Notebook;
}

class qScopeAgentInspectorPanel : public kvui::Panel
{
public:
    qScopeAgentInspectorPanel() = default;
    /// False when the window cannot be made.
    bool Create(wxWindow* parent);

    /// A new empty page ("[ None ]").
    qScopeAgentDataView* addDataView();
    /// Selects the first page showing that agent, or adds one for it.
    void showAgent(int index);

    kvui::Notebook* notebook() const { return m_notebook; }
    qScopeAgentDataView* dataView(int page) const;

private:
    kvui::Notebook* m_notebook = nullptr;
};

/// The agent inspector of the main frame's layout, or null.
qScopeAgentInspectorPanel* layoutInspector();
