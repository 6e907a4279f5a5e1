/*
 * Builds a tree of nested sizers through a stack of levels, where the last level says which sizer
 * takes the next item and which window is the parent of new controls. The begin methods add a
 * sizer or splitter to the current level and push a new one; end pops it. A splitter takes two
 * levels, its own and that of the current pane. The window must outlive the builder until finish
 * has run, since finish closes open levels and may lay the window out.
 */
#include "platform/kvwidgets/PanelBuilder.h"

#include "platform/kvwidgets/Controls.h"

#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/wrapsizer.h>
#include <wx/statline.h>

namespace kvui {

PanelBuilder::PanelBuilder(wxWindow* window, int orientation) : m_window(window)
{
    auto* sizer = new wxBoxSizer(orientation);
    m_window->SetSizer(sizer);
    m_levels.emplace_back(sizer, window);
}

PanelBuilder::~PanelBuilder()
{
    finish();
}

wxWindow* PanelBuilder::getParent() const
{
    return m_levels.back().parent;
}

void PanelBuilder::push(wxSizer* sizer, int proportion, int flags, int border)
{
    Level& top = m_levels.back();
    top.sizer->Add(sizer, proportion, flags, border);
    // A plain sizer is no window, so its controls keep the parent of the level around it.
    m_levels.emplace_back(sizer, top.parent);
}

void PanelBuilder::beginVertical(int proportion, int flags, int border)
{
    push(new wxBoxSizer(wxVERTICAL), proportion, flags, border);
}

void PanelBuilder::beginHorizontal(int proportion, int flags, int border)
{
    push(new wxBoxSizer(wxHORIZONTAL), proportion, flags, border);
}

void PanelBuilder::beginWrapping(int proportion, int flags, int border)
{
    push(new wxWrapSizer(wxHORIZONTAL), proportion, flags, border);
}

void PanelBuilder::beginGroup(const wxString& title, int orientation, int proportion, int flags, int border)
{
    push(new wxStaticBoxSizer(orientation, getParent(), title), proportion, flags, border);
    // Controls inside the group become children of the static box instead of the window around it.
    m_levels.back().parent = static_cast<wxStaticBoxSizer*>(m_levels.back().sizer)->GetStaticBox();
}

void PanelBuilder::beginGrid(int columns, int growableColumn, int proportion, int flags, int border)
{
    auto* grid = new wxFlexGridSizer(columns, 4, 4);
    if (growableColumn >= 0)
        grid->AddGrowableCol(growableColumn, 1);
    push(grid, proportion, flags, border);
}

wxSplitterWindow* PanelBuilder::beginHorizontalSplitter(int sashPosition, int proportion, int flags, int border)
{
    auto* splitter = new wxSplitterWindow(getParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
    splitter->SetMinimumPaneSize(20);
    m_levels.back().sizer->Add(splitter, proportion, flags, border);
    // A splitter level has no sizer, so nothing may be added while it is on top; beginPane puts a
    // pane level over it at once.
    Level level(nullptr, splitter);
    level.splitter = splitter;
    level.sashPosition = sashPosition;
    m_levels.push_back(level);
    beginPane();
    return splitter;
}

// Each pane is a plain panel with its own vertical sizer.
void PanelBuilder::beginPane()
{
    Level& split = m_levels.back();
    auto* pane = new wxPanel(split.splitter);
    split.panes.push_back(pane);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    pane->SetSizer(sizer);
    // This may move the levels in memory, so the reference to the splitter's level must not be
    // used after it.
    m_levels.emplace_back(sizer, pane);
}

void PanelBuilder::nextPane()
{
    // Works only while the pane itself is the top level; rows or groups opened inside the pane
    // must be ended first, or the call does nothing.
    if (m_levels.size() < 2 || m_levels[m_levels.size() - 2].splitter == nullptr)
        return;
    if (m_levels[m_levels.size() - 2].panes.size() >= 2)
        return; // a splitter has two panes
    m_levels.pop_back();
    beginPane();
}

void PanelBuilder::end()
{
    // The outermost level stays, so a surplus end does no harm to later additions.
    if (m_levels.size() <= 1)
        return;
    // Ending inside a splitter pane ends the splitter.
    if (m_levels.size() >= 2 && m_levels[m_levels.size() - 2].splitter != nullptr)
        m_levels.pop_back();
    Level& top = m_levels.back();
    // The split waits until here because both panes must exist. A lone pane fills the whole
    // splitter.
    if (top.splitter != nullptr) {
        if (top.panes.size() == 2)
            top.splitter->SplitVertically(top.panes[0], top.panes[1], top.sashPosition);
        else if (top.panes.size() == 1)
            top.splitter->Initialize(top.panes[0]);
    }
    m_levels.pop_back();
}

wxSizerItem* PanelBuilder::add(wxWindow* control, int proportion, int flags, int border)
{
    if (control == nullptr)
        return nullptr;
    return m_levels.back().sizer->Add(control, proportion, flags, border);
}

void PanelBuilder::addSpacer(int size)
{
    m_levels.back().sizer->AddSpacer(size);
}

void PanelBuilder::addStretchSpacer(int proportion)
{
    m_levels.back().sizer->AddStretchSpacer(proportion);
}

void PanelBuilder::addSeparator(int border)
{
    // The line runs across the flow: vertical in a row, horizontal in a column. A grid is no box
    // sizer and gets a horizontal line.
    auto* box = dynamic_cast<wxBoxSizer*>(m_levels.back().sizer);
    const long style = (box != nullptr && box->GetOrientation() == wxHORIZONTAL) ? wxLI_VERTICAL : wxLI_HORIZONTAL;
    m_levels.back().sizer->Add(new wxStaticLine(getParent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, style), 0,
                               wxEXPAND | wxALL, border);
}

KVStaticText* PanelBuilder::addStaticText(const wxString& text, int fontStyle, int proportion, int flags, int border)
{
    auto* label = new KVStaticText(getParent(), wxID_ANY, text, fontStyle);
    m_levels.back().sizer->Add(label, proportion, flags, border);
    return label;
}

void PanelBuilder::finish(bool layOut)
{
    // The destructor calls finish again, so this check is what lets an earlier finish(false)
    // really skip the layout.
    if (m_finished)
        return;
    while (m_levels.size() > 1)
        end();
    m_finished = true;
    if (layOut)
        m_window->Layout();
}

} // namespace kvui
