#pragma once

// Lays out a window's children with nested sizers: rows and columns, groups, grids,
// spacers, separators, static text, splitters and tool bars, read top to bottom.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/string.h>

#include <vector>

class wxWindow;

namespace kvui {

class KVStaticText;

class KVWIDGETS_API PanelBuilder
{
public:
    /// Builds into `window`; the outermost sizer runs in `orientation`.
    explicit PanelBuilder(wxWindow* window, int orientation = wxVERTICAL);
    ~PanelBuilder();
    PanelBuilder(const PanelBuilder&) = delete;
    PanelBuilder& operator=(const PanelBuilder&) = delete;

    /// The window new controls are made in (the window, or the current splitter pane).
    wxWindow* getParent() const;

    void beginVertical(int proportion = 0, int flags = wxEXPAND, int border = 0);
    void beginHorizontal(int proportion = 0, int flags = wxEXPAND, int border = 0);
    /// A row whose items go on to a next line when the row is narrower than they are.
    void beginWrapping(int proportion = 0, int flags = wxEXPAND, int border = 0);
    /// A titled box around what follows.
    void beginGroup(const wxString& title, int orientation = wxVERTICAL, int proportion = 0, int flags = wxEXPAND, int border = 0);
    /// A grid; `growableColumn` stretches (-1 none).
    void beginGrid(int columns, int growableColumn = -1, int proportion = 0, int flags = wxEXPAND, int border = 0);
    /// A splitter whose first pane starts `sashPosition` pixels in; the panes follow with
    /// nextPane (after the first) and end.
    wxSplitterWindow* beginHorizontalSplitter(int sashPosition, int proportion = 1, int flags = wxEXPAND, int border = 0);
    void nextPane();
    void end();

    wxSizerItem* add(wxWindow* control, int proportion = 0, int flags = wxEXPAND, int border = 0);
    void addSpacer(int size);
    void addStretchSpacer(int proportion = 1);
    /// A line across the current row or column.
    void addSeparator(int border = 2);
    /// Static text in a static-text font style of the GUI services.
    KVStaticText* addStaticText(const wxString& text, int fontStyle = 0, int proportion = 0,
                                int flags = wxALIGN_CENTER_VERTICAL, int border = 0);

    /// Ends any open levels and lays the window out (the destructor does it too). A window
    /// that is given its size later (it lays itself out then) may skip the layout here.
    void finish(bool layOut = true);

private:
    struct Level
    {
        Level(wxSizer* levelSizer, wxWindow* levelParent) : sizer(levelSizer), parent(levelParent) {}
        wxSizer* sizer;
        wxWindow* parent;
        wxSplitterWindow* splitter = nullptr;
        int sashPosition = 0;
        std::vector<wxWindow*> panes;
    };
    void push(wxSizer* sizer, int proportion, int flags, int border);
    void beginPane();

    wxWindow* m_window;
    std::vector<Level> m_levels;
    bool m_finished = false;
};

} // namespace kvui
