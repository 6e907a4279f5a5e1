#pragma once

// A multi-column tree, owner-drawn. Items may draw any column themselves and ask for a
// minimum width and height; column 0 can carry a check box. Only visible rows are drawn.

#include "platform/kvwidgets/Events.h"
#include "platform/kvwidgets/RowsWindow.h"
#include "platform/kvwidgets/Window.h"

#include <wx/dc.h>
#include <wx/imaglist.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kvui {

class TreeControl;

class KVWIDGETS_API TreeItem
{
public:
    explicit TreeItem(const wxString& text = wxEmptyString, TreeControl* tree = nullptr);
    virtual ~TreeItem();
    TreeItem(const TreeItem&) = delete;
    TreeItem& operator=(const TreeItem&) = delete;

    /// Draws one column of the item; the base draws the text and icon (and in column 0
    /// the indent, expander and check box). getColumnRect gives the place while drawing.
    virtual void drawColumnItem(wxDC& dc, int column);
    /// Pixels the column needs for this item, -1 for the text's own width.
    virtual int getMinimumWidth(int column);
    /// Pixels the row needs, -1 for the tree's line height.
    virtual int getMinimumHeight();
    /// Whether the item may look other than its texts, icons and flags say, so its row
    /// repaints at every look; by default any item of a derived class.
    virtual bool drawsItself() const;

    void setText(int column, const wxString& text);
    /// The same from characters, without building a string first.
    void setText(int column, const wchar_t* text, std::size_t length);
    /// Every reader of an item's texts comes here, so an item may make a text when it is
    /// first read rather than whenever its data changes.
    virtual const wxString& getText(int column = 0) const;
    void setIcon(int column, int icon);
    int getIcon(int column) const;
    void setBold(bool bold) { m_bold = bold; }
    bool isBold() const { return m_bold; }
    void setTextColour(const wxColour& colour) { m_textColour = colour; }
    const wxColour& getTextColour() const { return m_textColour; }
    void setUserData(void* data) { m_userData = data; }
    void* getUserData() const { return m_userData; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    /// A check box in column 0.
    void setHasCheckBox(bool hasCheckBox) { m_hasCheckBox = hasCheckBox; }
    bool hasCheckBox() const { return m_hasCheckBox; }
    void setChecked(bool checked) { m_checked = checked; }
    bool isChecked() const { return m_checked; }

    bool isExpanded() const { return m_expanded; }
    bool isSelected() const { return m_selected; }
    TreeItem* getParent() const { return m_parent; }
    std::size_t getChildCount() const { return m_children.size(); }
    TreeItem* getChild(std::size_t index) const { return index < m_children.size() ? m_children[index].get() : nullptr; }
    int getDepth() const;
    TreeControl* getTreeControl() const { return m_tree; }

    /// The column's rectangle in the tree's drawing coordinates (while drawing).
    const wxRect& getColumnRect() const { return m_columnRect; }
    int getItemHeight() const { return m_rowRect.height; }
    const wxRect& getRowRect() const { return m_rowRect; }

private:
    friend class TreeControl;

    struct Cell
    {
        wxString text;
        int icon = -1;
    };
    std::vector<Cell> m_cells;
    std::vector<std::unique_ptr<TreeItem>> m_children;
    TreeItem* m_parent = nullptr;
    TreeControl* m_tree = nullptr;
    void* m_userData = nullptr;
    wxColour m_textColour;
    wxRect m_columnRect, m_rowRect;
    bool m_bold = false;
    bool m_enabled = true;
    bool m_hasCheckBox = false;
    bool m_checked = false;
    bool m_expanded = false;
    bool m_selected = false;
};

class KVWIDGETS_API TreeControl : public Panel, private RowsOwner
{
public:
    enum Style
    {
        HideRoot = 1,
        MultipleSelection = 2,
    };
    enum FindOptions
    {
        FindExact = 0,
        FindIgnoreCase = 1,
        FindPartial = 2,
    };

    TreeControl(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, int treeStyle = HideRoot, const wxString& name = "TreeControl");
    ~TreeControl() override;

    int addColumn(const wxString& title, int width = 100);
    int getColumnCount() const { return static_cast<int>(m_columns.size()); }
    void setColumnTitle(int column, const wxString& title);
    const wxString& getColumnTitle(int column) const { return m_columns[std::size_t(column)].title; }
    int getColumnWidth(int column) const;
    void setColumnWidth(int column, int width);
    /// The widest of the items' minimum widths and texts (visible items).
    void recomputeColumnWidth(int column);

    /// Shared, not owned.
    void setImageList(wxImageList* images);
    wxImageList* getImageList() const { return m_images; }
    void setMinimumLineHeight(int height);
    void setFixedWidthFont(bool fixedWidth);

    TreeItem* getRoot() const { return m_root.get(); }
    /// Takes `item` over as the last child of `parent` (the root when null).
    TreeItem* appendItem(TreeItem* parent, TreeItem* item);
    TreeItem* appendItem(TreeItem* parent, const wxString& text, int icon = -1, void* userData = nullptr);
    /// Takes `item` over as a child of `parent` just before `before` (at the end when null).
    TreeItem* insertItemBefore(TreeItem* parent, TreeItem* before, TreeItem* item);
    /// Moves the item, with its children, to just before `before`, a child of the same
    /// parent (to the end when null).
    void moveItemBefore(TreeItem* item, TreeItem* before);
    /// Deletes the item and its children.
    void removeItem(TreeItem* item);
    void deleteChildren(TreeItem* item);
    /// Deletes the children of `item` (the root when null) from index `keep` on.
    void deleteChildrenFrom(TreeItem* item, std::size_t keep);
    void deleteAllItems();

    void expand(TreeItem* item);
    void collapse(TreeItem* item);
    void expandAll();

    TreeItem* GetSelection() const;
    std::vector<TreeItem*> GetSelections() const;
    /// Selects only this item (no events); null clears the selection.
    void SelectExclusively(TreeItem* item);
    /// The next item in depth-first order after `item` (the first when null), or null.
    TreeItem* GetNextItem(TreeItem* item) const;
    /// The first item after `start` (from the top when null) whose column-0 text matches.
    TreeItem* FindItem(const wxString& text, int options = FindExact, TreeItem* start = nullptr) const;
    /// Expands the ancestors and scrolls the item into view.
    void EnsureVisible(TreeItem* item);
    void EnsureWholeSelectionVisible();

    /// Visible rows (expanded branches) and their geometry.
    int getVisibleRowCount() const;
    TreeItem* getVisibleItem(int row) const;
    int getRowOfItem(const TreeItem* item) const;
    /// The item's row rectangle in the body's client coordinates (empty when hidden).
    wxRect getItemRect(const TreeItem* item) const;
    /// Where column 0's check box and expander of an item are, in body client coordinates.
    wxRect getCheckBoxRect(const TreeItem* item) const;
    wxRect getExpanderRect(const TreeItem* item) const;
    wxWindow* getBodyWindow() const;
    /// The column header bar.
    wxWindow* getHeaderWindow() const;
    /// Brings the scroll extent up to date now (it otherwise follows at the next idle).
    void syncExtent();

    /// While the tree is frozen (a rebuild), waits for the thaw and repaints only when the
    /// visible rows changed.
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

protected:
    // The control draws only when its body paints, and a frozen rebuild asks the body for a
    // paint only when what it shows changed; the toolkit's own freeze would repaint at
    // every thaw.
    void DoFreeze() override {}
    void DoThaw() override;

public:

    /// What TreeItem::drawColumnItem of the base draws.
    void drawStandardColumn(wxDC& dc, TreeItem& item, int column);
    bool isFocused() const;

private:
    int rowCount() const override;
    int rowTop(int row) const override;
    int rowHeight(int row) const override;
    int rowAtY(int y) const override;
    int totalHeight() const override;
    int scrollUnit() const override { return m_lineHeight; }
    void replaceHeaderColumn(int column);
    void drawRow(wxDC& dc, int row, const wxRect& rowRect, const ColumnSpan& columns) override;
    void addRowKey(DrawingKey& key, int row, const ColumnSpan& columns) const override;
    void addViewKey(DrawingKey& key) const override;
    void onRowMouse(wxMouseEvent& event, int row, int column) override;
    void onRowKey(wxKeyEvent& event) override;

    void invalidateRows();
    void rebuildRows() const;
    void addVisible(TreeItem* item) const;
    int itemIndent(const TreeItem& item) const;
    wxRect checkBoxRectAt(const TreeItem& item, int top, int height) const;
    wxRect expanderRectAt(const TreeItem& item, int top, int height) const;
    void clearSelectionFlags(TreeItem* item);
    void collectSelection(TreeItem* item, std::vector<TreeItem*>& out) const;
    void sendEvent(wxEventType type, TreeItem* item, int column, const wxPoint& point = wxDefaultPosition);
    void selectFromClick(TreeItem* item, bool control);
    void setExpanded(TreeItem* item, bool expanded, bool notify);
    void forgetItem(TreeItem* item);

    std::vector<RowsColumn> m_columns;
    std::unique_ptr<TreeItem> m_root;
    RowsBody* m_body = nullptr;
    wxImageList* m_images = nullptr;
    int m_treeStyle;
    int m_lineHeight = 18;
    // Items that draw themselves are taken to look different at every look.
    mutable std::uint64_t m_customLooks = 0;
    // Plain and bold.
    TextSizes m_textSizes[2];
    int m_minimumLineHeight = 0;
    bool m_dragStarted = false;
    // Column widths set while frozen, not yet given to the header and the extent.
    bool m_columnsStale = false;

    mutable std::vector<TreeItem*> m_rows;
    mutable std::vector<int> m_tops; // one more than rows: the last is the total height
    mutable bool m_rowsDirty = true;
};

} // namespace kvui
