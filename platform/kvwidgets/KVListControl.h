#pragma once

// A multi-column list, owner-drawn: per-cell text, icon and fill colour, row attributes,
// single or multiple selection, sorting by a strategy, clipboard copy and in-place editors
// popped up over a cell. Only the visible rows are drawn.

#include "platform/kvwidgets/Events.h"
#include "platform/kvwidgets/RowsWindow.h"
#include "platform/kvwidgets/Window.h"

#include <wx/imaglist.h>
#include <wx/textctrl.h>

#include <memory>
#include <vector>

namespace kvui {

/// A row's look: a text colour used when the flag is set, and bold text.
struct KVWIDGETS_API KVColumnItemAttr
{
    KVColumnItemAttr() = default;
    KVColumnItemAttr(const wxColour& colour, bool use = true, bool isBold = false)
        : textColour(colour), useTextColour(use), bold(isBold)
    {
    }
    wxColour textColour;
    bool useTextColour = false;
    bool bold = false;
};

/// One row of a list.
struct KVWIDGETS_API KVListItem_
{
    struct Cell
    {
        wxString text;
        int icon = -1;
        wxColour fill; // not Ok: no fill
        bool checked = false; // check-box columns
    };
    std::vector<Cell> cells;
    long intData = 0;
    void* pointerData = nullptr;
    const KVColumnItemAttr* attr = nullptr; // not owned
    bool selected = false;

    const wxString& text(int column) const;
};

/// Orders rows for KVListControl::sort.
class KVWIDGETS_API KVListItemCompareStrategy
{
public:
    virtual ~KVListItemCompareStrategy() = default;
    /// True when `a` belongs before `b`.
    virtual bool less(const KVListItem_& a, const KVListItem_& b) const = 0;
};

/// Case-insensitive order of one column's text.
class KVWIDGETS_API KVListItemCompareStrategyAlphabetical : public KVListItemCompareStrategy
{
public:
    explicit KVListItemCompareStrategyAlphabetical(int column = 0, bool ascending = true)
        : m_column(column), m_ascending(ascending)
    {
    }
    bool less(const KVListItem_& a, const KVListItem_& b) const override;

private:
    int m_column;
    bool m_ascending;
};

class KVWIDGETS_API KVListControl : public Panel, private RowsOwner
{
public:
    enum Style
    {
        SingleSelection = 0,
        MultipleSelection = 1,
    };

    KVListControl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, int listStyle = SingleSelection, const wxString& name = "KVListControl");
    ~KVListControl() override;

    // Columns.
    int addColumn(const wxString& title, int width = 80, bool iconColumn = false);
    /// A column of check boxes; a click on one toggles it and sends
    /// KVUI_EVT_LC_CHECKBOX_STATE_CHANGED with the row, column and new state.
    int addCheckBoxColumn(const wxString& title, int width = 50);
    bool isCheckBoxColumn(int column) const;
    int getColumnCount() const { return static_cast<int>(m_columns.size()); }
    void setColumnWidth(int column, int width);
    /// Hides or shows a column; a hidden column keeps its width for when it shows again.
    void showColumn(int column, bool show);
    bool isColumnShown(int column) const;
    int getColumnWidth(int column) const;
    /// The column under an x position of the control, or -1.
    int getColumnAtPoint(int x) const;
    /// Sets every text column (of first..last, all when -1) to the width of its widest text.
    void recomputeColumnWidths(int first = 0, int last = -1);
    /// The width that shows a column's title and every row's icon and text in full.
    int fittedColumnWidth(int column) const;
    /// Header style bits of a column: the sort marker the header shows.
    static constexpr int ColumnSortAscending = 0x40;
    static constexpr int ColumnSortDescending = 0x80;
    void setColumnStyleBits(int column, int bits);
    int getColumnStyleBits(int column) const;
    /// The column header bar; a click on a column title sends wxEVT_HEADER_CLICK from it.
    wxWindow* getHeaderWindow() const;

    // Rows.
    /// Shared, not owned.
    void setImageList(wxImageList* images);
    long addItem(const wxString& text = wxEmptyString, long intData = 0, void* pointerData = nullptr);
    long insertItem(long index, const wxString& text = wxEmptyString, long intData = 0, void* pointerData = nullptr);
    void deleteItem(long item);
    void deleteAllItems();
    long getItemCount() const { return static_cast<long>(m_items.size()); }
    void setItemText(long item, int column, const wxString& text);
    wxString getItemText(long item, int column) const;
    void setItemIcon(long item, int column, int icon);
    int getItemIcon(long item, int column) const;
    void setCellColour(long item, int column, const wxColour& fill);
    /// The check box of a check-box column (no event).
    void setItemChecked(long item, int column, bool checked);
    bool isItemChecked(long item, int column) const;
    /// Where a check box is drawn, in body client coordinates.
    wxRect getCheckBoxRect(long item, int column) const;
    void setItemAttr(long item, const KVColumnItemAttr* attr);
    void setItemIntData(long item, long data);
    long getItemIntData(long item) const;
    void setItemPointerData(long item, void* data);
    void* getItemPointerData(long item) const;
    const KVListItem_* getItem(long item) const;
    /// The row holding this int data, or -1.
    long findItemByIntData(long data) const;

    // Look.
    void setMinimumLineHeight(int height);
    void setFixedWidthFont(bool fixedWidth);
    /// The last column takes the width the others leave, never less than its title, also
    /// when another column's width is set; a list narrower than its columns scrolls sideways.
    void setLastColumnFills(bool fills);

    // Selection.
    bool isMultipleSelection() const { return m_listStyle == MultipleSelection; }
    std::vector<long> GetSelection() const;
    long getFirstSelected() const;
    bool isSelected(long item) const;
    /// Changes the selection without sending events.
    void selectItem(long item, bool select = true);
    void clearSelection();
    void ensureVisible(long item);
    void scrollToLastItem();

    /// Sorts the rows (stable); the selection moves with its rows.
    void sort(const KVListItemCompareStrategy& strategy);
    /// Puts the text of `column` of rows first..last (one line each) on the clipboard.
    bool copyTextToClipboard(int column, long first, long last);
    /// The text `copyTextToClipboard` would put there.
    wxString getTextForClipboard(int column, long first, long last) const;

    // In-place editing.
    /// A text box over the cell holding its text; Escape or losing focus dismisses it.
    /// The caller binds wxEVT_TEXT_ENTER on it. Null when the cell does not exist.
    wxTextCtrl* popupTextBox(long item, int column, const wxValidator* validator = nullptr);
    /// Places `widget` (a child of the list) over the cell; the list then owns it.
    bool popupWidget(long item, int column, wxWindow* widget);
    wxWindow* getPopupWidget() const { return m_popup; }

    /// While the list is frozen (a rebuild), waits for the thaw and repaints only when the
    /// visible rows changed.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

protected:
    // The control draws only when its body paints, and a frozen rebuild asks the body for a
    // paint only when what it shows changed; the toolkit's own freeze would repaint at
    // every thaw.
    void DoFreeze() override {}
    void DoThaw() override {}

public:
    long getPopupItem() const { return m_popupItem; }
    int getPopupColumn() const { return m_popupColumn; }
    /// Destroys the popped-up widget, if any (also safe from the widget's own handlers).
    bool dismissPopupWidget();
    /// What a double click on a cell or F2 does: sends the vetoable
    /// KVUI_EVT_LC_INPLACE_EDITOR_REQUEST; unless a handler vetoed it or popped up its own
    /// widget, opens a text box over the cell that writes the cell's text on Enter.
    void requestInPlaceEditor(long item, int column);

    /// The body window that takes the mouse and keys (for synthetic input in tests).
    wxWindow* getBodyWindow() const;
    /// Brings the scroll extent up to date now (it otherwise follows at the next idle).
    void syncExtent();
    wxRect getCellRect(long item, int column) const;

private:
    friend class PopupPanelSafeDismissContext;

    int rowCount() const override { return static_cast<int>(m_items.size()); }
    int rowTop(int row) const override { return row * m_rowHeight; }
    int rowHeight(int) const override { return m_rowHeight; }
    int rowAtY(int y) const override
    {
        const int row = y / m_rowHeight;
        return row >= 0 && row < rowCount() ? row : -1;
    }
    int totalHeight() const override { return rowCount() * m_rowHeight; }
    int scrollUnit() const override { return m_rowHeight; }
    void drawRow(wxDC& dc, int row, const wxRect& rowRect, const ColumnSpan& columns) override;
    void addRowKey(DrawingKey& key, int row, const ColumnSpan& columns) const override;
    void addViewKey(DrawingKey& key) const override;
    void refreshCell(long item, int column);
    void onRowMouse(wxMouseEvent& event, int row, int column) override;
    void onRowKey(wxKeyEvent& event) override;

    bool validItem(long item) const { return item >= 0 && item < static_cast<long>(m_items.size()); }
    KVListItem_::Cell* cell(long item, int column);
    /// Puts the header's copy of a column in line with m_columns.
    void replaceHeaderColumn(int column);
    void sendEvent(wxEventType type, long item, int column, const wxPoint& point = wxDefaultPosition, int key = 0);
    void selectFromClick(long item, bool control, bool shift);
    void updateRows();
    void onPopupKey(wxKeyEvent& event);
    void onPopupFocusLost(wxFocusEvent& event);

    std::vector<RowsColumn> m_columns;
    std::vector<bool> m_checkBoxColumns;
    std::vector<KVListItem_> m_items;
    RowsBody* m_body = nullptr;
    TextSizes m_textSizes;
    wxImageList* m_images = nullptr;
    int m_listStyle;
    int m_minimumLineHeight = 0;
    int m_charHeight = 14; // of the body's font
    int m_rowHeight = 18;
    long m_anchor = -1;
    long m_focusItem = -1;

    wxWindow* m_popup = nullptr;
    long m_popupItem = -1;
    int m_popupColumn = -1;
    int m_dismissDepth = 0;
    bool m_dismissPending = false;
    bool m_lastColumnFills = false;
    void fitLastColumn();
};

/// Scopes work that may dismiss a list's popup (a handler of the popup itself, say): the
/// popup is destroyed only when the outermost scope ends, never while its handler runs.
class KVWIDGETS_API PopupPanelSafeDismissContext
{
public:
    explicit PopupPanelSafeDismissContext(KVListControl* list);
    ~PopupPanelSafeDismissContext();
    PopupPanelSafeDismissContext(const PopupPanelSafeDismissContext&) = delete;
    PopupPanelSafeDismissContext& operator=(const PopupPanelSafeDismissContext&) = delete;

private:
    KVListControl* m_list;
};

} // namespace kvui
