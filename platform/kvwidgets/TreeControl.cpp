/*
 * Keeps a tree of items and shows it as a flat run of rows under a header of columns. Changes to
 * the tree call invalidateRows; the visible items in m_rows and their tops in m_tops are rebuilt
 * when a row is next asked for. Parents own their children, so the item pointers handed out die
 * with removal or with their parent. Row geometry is in content coordinates, and m_body, the
 * scrolled window, converts it to and from the window's. Mouse and key input changes selection,
 * check boxes and folding and sends events, while expand, collapse and SelectExclusively change
 * state silently.
 */
#include "platform/kvwidgets/TreeControl.h"

#include <typeinfo>

#include <wx/dcclient.h>
#include <wx/renderer.h>

#include <algorithm>
#include <iterator>

namespace kvui {

namespace {
// Gives getText something lasting to refer to when a cell does not exist.
const wxString kNoText;
const int kIndent = 16;
const int kBoxSize = 13;

wxRect shifted(wxRect rect, int dx)
{
    rect.x += dx;
    return rect;
}
}

// --- item -----------------------------------------------------------------------------------

TreeItem::TreeItem(const wxString& text, TreeControl* tree) : m_tree(tree)
{
    // Column 0 exists from the start; cells for further columns are added when text or an icon is
    // first set there.
    m_cells.resize(1);
    m_cells[0].text = text;
}

TreeItem::~TreeItem() = default;

void TreeItem::drawColumnItem(wxDC& dc, int column)
{
    if (m_tree != nullptr)
        m_tree->drawStandardColumn(dc, *this, column);
}

int TreeItem::getMinimumWidth(int)
{
    // A negative value means no size of its own: recomputeColumnWidth then measures the text and
    // icon. A subclass that draws its cells returns its real width here.
    return -1;
}

int TreeItem::getMinimumHeight()
{
    // Loses against the line height in addVisible, so a plain item gets a row of standard height.
    return -1;
}

bool TreeItem::drawsItself() const
{
    // True for an object of any derived class, whether or not it overrides the drawing. addRowKey
    // uses this to treat its look as unknown.
    return typeid(*this) != typeid(TreeItem);
}

void TreeItem::setText(int column, const wxString& text)
{
    // A negative column is ignored, while one past the end grows the cells: setting column 3 on a
    // new item makes four.
    if (column < 0)
        return;
    if (column >= static_cast<int>(m_cells.size()))
        m_cells.resize(column + 1);
    m_cells[column].text = text;
}

void TreeItem::setText(int column, const wchar_t* text, std::size_t length)
{
    if (column < 0)
        return;
    if (column >= static_cast<int>(m_cells.size()))
        m_cells.resize(column + 1);
    m_cells[column].text.assign(text, length);
}

const wxString& TreeItem::getText(int column) const
{
    // The reference points into m_cells, so it must not be kept across a setText or setIcon that
    // adds cells.
    return column >= 0 && column < static_cast<int>(m_cells.size()) ? m_cells[column].text : kNoText;
}

void TreeItem::setIcon(int column, int icon)
{
    if (column < 0)
        return;
    if (column >= static_cast<int>(m_cells.size()))
        m_cells.resize(column + 1);
    m_cells[column].icon = icon;
}

int TreeItem::getIcon(int column) const
{
    return column >= 0 && column < static_cast<int>(m_cells.size()) ? m_cells[column].icon : -1;
}

int TreeItem::getDepth() const
{
    // Counts the parents: the root has depth 0, its children 1. itemIndent corrects for a hidden
    // root.
    int depth = 0;
    for (const TreeItem* up = m_parent; up != nullptr; up = up->m_parent)
        ++depth;
    return depth;
}

// --- control --------------------------------------------------------------------------------

TreeControl::TreeControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, int treeStyle,
                         const wxString& name)
    : m_root(std::make_unique<TreeItem>("", this)), m_treeStyle(treeStyle)
{
    // As a list's: covered by its header and rows.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The window is created in a second step, so the background style above is already set when it
    // comes into being.
    Panel::Create(parent, id, pos, size, KVStyle(), name);
    m_root->m_expanded = true;
    m_body = createRowsBody(this, *this, m_columns);
    // Needs m_body, and comes last because it also works out the first line height and marks the
    // rows as not yet built.
    setFixedWidthFont(false);
}

TreeControl::~TreeControl() = default;

void TreeControl::setColumnTitle(int column, const wxString& title)
{
    if (column < 0 || column >= getColumnCount() || m_columns[std::size_t(column)].title == title)
        return;
    // Stored before the header is touched, because replaceHeaderColumn reads title and width from
    // m_columns.
    m_columns[std::size_t(column)].title = title;
    replaceHeaderColumn(column);
}

void TreeControl::replaceHeaderColumn(int column)
{
    // The simple header keeps its own copy of each column: replace it in place.
    const auto index = static_cast<unsigned>(column);
    m_body->header->DeleteColumn(index);
    // Inserting at the index just deleted keeps the order of the columns.
    m_body->header->InsertColumn(wxHeaderColumnSimple(m_columns[std::size_t(column)].title, m_columns[std::size_t(column)].width),
                                 index);
}

int TreeControl::addColumn(const wxString& title, int width)
{
    RowsColumn column;
    column.title = title;
    column.width = width;
    m_columns.push_back(column);
    m_body->header->AppendColumn(wxHeaderColumnSimple(title, width));
    m_body->updateExtent();
    // The index of the new column, which is what the other column methods take.
    return static_cast<int>(m_columns.size()) - 1;
}

int TreeControl::getColumnWidth(int column) const
{
    return column >= 0 && column < getColumnCount() ? m_columns[column].width : 0;
}

void TreeControl::setColumnWidth(int column, int width)
{
    // The header rebuilds its column to change it: not when the width stays.
    if (column < 0 || column >= getColumnCount() || m_columns[column].width == width)
        return;
    // Changed at once even while frozen, so getColumnWidth gives the new value although the header
    // still shows the old one.
    m_columns[column].width = width;
    // A frozen rebuild can pass through other widths (emptied, then refilled): the header and
    // the scroll extent take the width it ends with, at the thaw. An empty extent on the way
    // would scroll the rows back to the top.
    if (IsFrozen()) {
        m_columnsStale = true;
        m_body->refreshWhenChanged();
        return;
    }
    replaceHeaderColumn(column);
    m_body->updateExtent();
}

// Runs when the last freeze ends. Headers are compared with the final widths, so a column that
// went from 80 to 0 and back to 80 is not rebuilt.
void TreeControl::DoThaw()
{
    if (!m_columnsStale)
        return;
    // Cleared before the work, so the next thaw does nothing unless a width changes in between.
    m_columnsStale = false;
    for (int column = 0; column < getColumnCount(); ++column)
        if (m_body->headerColumnWidth(column) != m_columns[column].width)
            replaceHeaderColumn(column);
    m_body->updateExtent();
}

void TreeControl::recomputeColumnWidth(int column)
{
    if (column < 0 || column >= getColumnCount())
        return;
    // The loop below reads m_rows directly, so it has to be current. Items in collapsed branches
    // are not in it and do not count towards the width.
    rebuildRows();
    wxClientDC dc(m_body);
    // A column is never narrower than its header's title.
    dc.SetFont(m_body->GetFont());
    int widest = dc.GetTextExtent(m_columns[std::size_t(column)].title).x + 12;
    for (TreeItem* item : m_rows) {
        int width = item->getMinimumWidth(column);
        if (width < 0) {
            dc.SetFont(item->isBold() ? m_body->GetFont().Bold() : m_body->GetFont());
            // A top-level item with a hidden root, 50 pixels of text, a 16 pixel icon and a check
            // box needs 50 + 8, then 16 + 3, then 16 for the expander and 13 + 4 for the box: 110
            // in column 0.
            width = m_textSizes[item->isBold() ? 1 : 0].width(dc, item->getText(column)) + 8;
            if (item->getIcon(column) >= 0 && m_images != nullptr)
                width += m_images->GetSize().x + 3;
            if (column == 0) {
                width += itemIndent(*item) + kIndent;
                if (item->hasCheckBox())
                    width += kBoxSize + 4;
            }
        }
        widest = std::max(widest, width);
    }
    // Never below 20, so that an untitled, empty column can still be seen and gripped.
    setColumnWidth(column, std::max(widest, 20));
}

void TreeControl::setImageList(wxImageList* images)
{
    // Kept as a plain pointer and not deleted here, so the list must live as long as it is set.
    // The line height is worked out again because icons may need more room.
    m_images = images;
    setMinimumLineHeight(m_minimumLineHeight);
}

void TreeControl::setMinimumLineHeight(int height)
{
    m_minimumLineHeight = height;
    // The largest need wins: with characters 15 high, the text asks for 19 and the box for 17;
    // icons 24 high raise it to 26, and a requested 22 then changes nothing.
    int line = std::max(m_body->GetCharHeight() + 4, kBoxSize + 4);
    if (m_images != nullptr && m_images->GetImageCount() > 0)
        line = std::max(line, m_images->GetSize().y + 2);
    m_lineHeight = std::max(line, height);
    invalidateRows();
}

void TreeControl::setFixedWidthFont(bool fixedWidth)
{
    const GUIServices& services = GUIServices::get();
    m_body->SetFont(fixedWidth ? services.getFixedFont() : services.getListFont());
    // The same request is applied again, since the line height also depends on the new font.
    setMinimumLineHeight(m_minimumLineHeight);
}

TreeItem* TreeControl::appendItem(TreeItem* parent, TreeItem* item)
{
    return insertItemBefore(parent, nullptr, item);
}

TreeItem* TreeControl::appendItem(TreeItem* parent, const wxString& text, int icon, void* userData)
{
    auto* item = new TreeItem(text, this);
    item->setIcon(0, icon);
    item->setUserData(userData);
    return appendItem(parent, item);
}

// Takes ownership of the item, and a null parent means the root. When `before` is null or not a
// child of this parent, the item goes to the end.
TreeItem* TreeControl::insertItemBefore(TreeItem* parent, TreeItem* before, TreeItem* item)
{
    if (item == nullptr)
        return nullptr;
    if (parent == nullptr)
        parent = m_root.get();
    // Owned from here on, so the item is freed if the insertion throws.
    std::unique_ptr<TreeItem> owned(item);
    item->m_parent = parent;
    item->m_tree = this;
    auto& children = parent->m_children;
    auto at = children.end();
    if (before != nullptr)
        at = std::find_if(children.begin(), children.end(), [before](const auto& child) { return child.get() == before; });
    children.insert(at, std::move(owned));
    invalidateRows();
    return item;
}

void TreeControl::moveItemBefore(TreeItem* item, TreeItem* before)
{
    // Moves happen among siblings; an item of another parent, the root and a move before itself
    // are ignored.
    if (item == nullptr || item == before || item->m_parent == nullptr ||
        (before != nullptr && before->m_parent != item->m_parent))
        return;
    auto& siblings = item->m_parent->m_children;
    auto from = std::find_if(siblings.begin(), siblings.end(), [item](const auto& child) { return child.get() == item; });
    // A null `before` matches no child, so this is the end and the item becomes the last.
    auto to = std::find_if(siblings.begin(), siblings.end(), [before](const auto& child) { return child.get() == before; });
    // Rotating shifts just the items between the two places. In A B C D, moving A before D rotates
    // A B C to give B C A D; moving D before B rotates B C D to give A D B C.
    if (from < to)
        std::rotate(from, from + 1, to);
    else
        std::rotate(to, from, from + 1);
    invalidateRows();
}

void TreeControl::removeItem(TreeItem* item)
{
    if (item == nullptr || item == m_root.get() || item->m_parent == nullptr)
        return;
    auto& siblings = item->m_parent->m_children;
    auto at = std::find_if(siblings.begin(), siblings.end(), [item](const auto& child) { return child.get() == item; });
    if (at == siblings.end())
        return;
    // The erase below then removes an empty slot, and the item with its whole subtree lives until
    // the end of the function.
    std::unique_ptr<TreeItem> doomed = std::move(*at); // deleted after the rows forget it
    siblings.erase(at);
    invalidateRows();
}

void TreeControl::deleteChildren(TreeItem* item)
{
    if (item == nullptr)
        item = m_root.get();
    // Swapping empties the item first; the old children are destroyed on return, after the rows
    // are marked stale.
    std::vector<std::unique_ptr<TreeItem>> doomed;
    doomed.swap(item->m_children);
    invalidateRows();
}

void TreeControl::deleteChildrenFrom(TreeItem* item, std::size_t keep)
{
    if (item == nullptr)
        item = m_root.get();
    // Nothing lies past `keep`, so the rows stay valid and no rebuild is asked for.
    if (keep >= item->m_children.size())
        return;
    std::vector<std::unique_ptr<TreeItem>> doomed(std::make_move_iterator(item->m_children.begin() + std::ptrdiff_t(keep)),
                                                  std::make_move_iterator(item->m_children.end()));
    // The moved children left null pointers behind, which must go before anything walks the list:
    // with 5 children and a `keep` of 2, slots 2 to 4 are dropped.
    item->m_children.resize(keep);
    invalidateRows();
}

void TreeControl::deleteAllItems()
{
    deleteChildren(m_root.get());
}

void TreeControl::expand(TreeItem* item)
{
    setExpanded(item, true, false);
}

void TreeControl::collapse(TreeItem* item)
{
    setExpanded(item, false, false);
}

void TreeControl::expandAll()
{
    // GetNextItem also enters collapsed branches, so items at all depths are reached. No events
    // are sent.
    for (TreeItem* item = GetNextItem(nullptr); item != nullptr; item = GetNextItem(item))
        item->m_expanded = true;
    invalidateRows();
}

void TreeControl::setExpanded(TreeItem* item, bool expanded, bool notify)
{
    // An unchanged state ends here, so repeated calls neither rebuild rows nor send events.
    if (item == nullptr || item->m_expanded == expanded)
        return;
    item->m_expanded = expanded;
    invalidateRows();
    // Sent last, so a handler already sees the new state. Clicks and keys ask for it; expand and
    // collapse do not.
    if (notify)
        sendEvent(KVUI_EVT_TREE_COLLAPSE_STATE_CHANGED, item, 0);
}

TreeItem* TreeControl::GetSelection() const
{
    // Returns the first selected item in tree order, even one hidden in a collapsed branch.
    for (TreeItem* item = GetNextItem(nullptr); item != nullptr; item = GetNextItem(item))
        if (item->m_selected)
            return item;
    return nullptr;
}

void TreeControl::collectSelection(TreeItem* item, std::vector<TreeItem*>& out) const
{
    // Adds a child before its own children, which gives the result tree order. selectFromClick
    // relies on that when it compares two selections.
    for (const auto& child : item->m_children) {
        if (child->m_selected)
            out.push_back(child.get());
        collectSelection(child.get(), out);
    }
}

std::vector<TreeItem*> TreeControl::GetSelections() const
{
    std::vector<TreeItem*> out;
    collectSelection(m_root.get(), out);
    return out;
}

void TreeControl::clearSelectionFlags(TreeItem* item)
{
    item->m_selected = false;
    for (const auto& child : item->m_children)
        clearSelectionFlags(child.get());
}

void TreeControl::SelectExclusively(TreeItem* item)
{
    // Clears the whole tree, hidden items included. No selection event follows, and null just
    // clears.
    clearSelectionFlags(m_root.get());
    if (item != nullptr)
        item->m_selected = true;
    m_body->Refresh();
}

// Walks parents before children, whether expanded or not. With A holding B and C, and D after A,
// the order is A, B, C, D, null. Null starts the walk at the root's first child, so the root
// itself is never returned.
TreeItem* TreeControl::GetNextItem(TreeItem* item) const
{
    if (item == nullptr)
        return m_root->m_children.empty() ? nullptr : m_root->m_children.front().get();
    if (!item->m_children.empty())
        return item->m_children.front().get();
    // Without children, the next item is the following sibling of the item or of its nearest
    // ancestor that has one. Reaching the root means the walk is over.
    for (TreeItem* at = item; at != nullptr && at != m_root.get(); at = at->m_parent) {
        const auto& siblings = at->m_parent->m_children;
        for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
            if (siblings[i].get() == at)
                return siblings[i + 1].get();
    }
    return nullptr;
}

TreeItem* TreeControl::FindItem(const wxString& text, int options, TreeItem* start) const
{
    const bool ignoreCase = (options & FindIgnoreCase) != 0;
    const wxString wanted = ignoreCase ? text.Lower() : text;
    // Starts after `start`, so passing the last result finds the next match; it does not wrap
    // round. Column 0 is the one compared.
    for (TreeItem* item = GetNextItem(start); item != nullptr; item = GetNextItem(item)) {
        const wxString candidate = ignoreCase ? item->getText(0).Lower() : item->getText(0);
        if ((options & FindPartial) ? candidate.Contains(wanted) : candidate == wanted)
            return item;
    }
    return nullptr;
}

void TreeControl::EnsureVisible(TreeItem* item)
{
    if (item == nullptr)
        return;
    // Opens the ancestors directly, without collapse events.
    for (TreeItem* up = item->m_parent; up != nullptr; up = up->m_parent)
        up->m_expanded = true;
    invalidateRows();
    // invalidateRows merely schedules the new extent. It is needed now, since rows that were just
    // opened may lie beyond the old scroll range.
    syncExtent();
    m_body->ensureVisible(getRowOfItem(item));
}

void TreeControl::EnsureWholeSelectionVisible()
{
    const std::vector<TreeItem*> selection = GetSelections();
    if (selection.empty())
        return;
    // The last item goes first, so that the first one ends up in view when both do not fit.
    EnsureVisible(selection.back());
    EnsureVisible(selection.front());
}

int TreeControl::getVisibleRowCount() const
{
    return rowCount();
}

TreeItem* TreeControl::getVisibleItem(int row) const
{
    rebuildRows();
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[row] : nullptr;
}

int TreeControl::getRowOfItem(const TreeItem* item) const
{
    rebuildRows();
    const auto at = std::find(m_rows.begin(), m_rows.end(), item);
    // -1 covers null as well as an item inside a collapsed branch.
    return at == m_rows.end() ? -1 : static_cast<int>(at - m_rows.begin());
}

wxRect TreeControl::getItemRect(const TreeItem* item) const
{
    const int row = getRowOfItem(item);
    if (row < 0)
        return wxRect();
    wxRect rect(0, rowTop(row), m_body->GetVirtualSize().x, rowHeight(row));
    // Row tops count from the start of the content; this turns them into window coordinates, so
    // the result holds until the next scroll.
    rect.SetPosition(m_body->CalcScrolledPosition(rect.GetPosition()));
    return rect;
}

wxRect TreeControl::getCheckBoxRect(const TreeItem* item) const
{
    const wxRect row = getItemRect(item);
    if (row.IsEmpty() || !item->hasCheckBox())
        return wxRect();
    // The box is placed as if the row began at x 0; adding row.x accounts for sideways scrolling,
    // where row.x is -30 after 30 pixels.
    return shifted(checkBoxRectAt(*item, row.y, row.height), row.x);
}

wxRect TreeControl::getExpanderRect(const TreeItem* item) const
{
    const wxRect row = getItemRect(item);
    if (row.IsEmpty())
        return wxRect();
    return shifted(expanderRectAt(*item, row.y, row.height), row.x);
}

wxWindow* TreeControl::getBodyWindow() const
{
    return m_body;
}

wxWindow* TreeControl::getHeaderWindow() const
{
    return m_body->header;
}

bool TreeControl::isFocused() const
{
    return m_body->HasFocus();
}

// --- rows -----------------------------------------------------------------------------------

// Rows are rebuilt when next asked for.
void TreeControl::invalidateRows()
{
    // Just a flag, so adding a thousand items in a row costs one rebuild. Until then m_rows may
    // hold deleted items and has to be read through methods that call rebuildRows.
    m_rowsDirty = true;
    m_body->scheduleExtentUpdate();
}

void TreeControl::syncExtent()
{
    m_body->syncExtent();
}

void TreeControl::addVisible(TreeItem* item) const
{
    for (const auto& child : item->m_children) {
        m_rows.push_back(child.get());
        const int custom = child->getMinimumHeight();
        // The last top is the bottom of the row before, so each row adds its own bottom. A custom
        // height can make a row taller than the line height but not lower.
        m_tops.push_back(m_tops.back() + std::max(m_lineHeight, custom));
        if (child->m_expanded)
            addVisible(child.get());
    }
}

void TreeControl::rebuildRows() const
{
    if (!m_rowsDirty)
        return;
    m_rows.clear();
    // Starts with a single 0, which addVisible builds on. m_tops thus has one entry more than
    // m_rows: three rows of 20 give 0, 20, 40, 60.
    m_tops.assign(1, 0);
    if ((m_treeStyle & HideRoot) == 0) {
        m_rows.push_back(m_root.get());
        m_tops.push_back(m_lineHeight);
    }
    addVisible(m_root.get());
    m_rowsDirty = false;
}

int TreeControl::rowCount() const
{
    rebuildRows();
    return static_cast<int>(m_rows.size());
}

int TreeControl::rowTop(int row) const
{
    rebuildRows();
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_tops[row] : 0;
}

int TreeControl::rowHeight(int row) const
{
    rebuildRows();
    // The extra last entry makes row + 1 valid for the last row too.
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_tops[row + 1] - m_tops[row] : m_lineHeight;
}

int TreeControl::rowAtY(int y) const
{
    rebuildRows();
    // Points above the first row or below the last belong to no row.
    if (y < 0 || m_rows.empty() || y >= m_tops.back())
        return -1;
    // Finds the first top beyond y; the row is the one before it. With tops 0, 20, 40, 60, a y of
    // 19 gives row 0 and 20 gives row 1.
    const auto above = std::upper_bound(m_tops.begin(), m_tops.end(), y);
    return static_cast<int>(above - m_tops.begin()) - 1;
}

int TreeControl::totalHeight() const
{
    rebuildRows();
    return m_tops.back();
}

int TreeControl::itemIndent(const TreeItem& item) const
{
    // With a hidden root its children start at the left edge: depth 1 gives 0 pixels and depth 2
    // gives 16. With the root shown they are 16 and 32.
    const int depth = item.getDepth() - ((m_treeStyle & HideRoot) ? 1 : 0);
    return std::max(0, depth) * kIndent;
}

wxRect TreeControl::expanderRectAt(const TreeItem& item, int top, int height) const
{
    // Centred in the first line of the row, not in its full height: in a row of 40 with lines of
    // 20, the box starts 3 pixels below the top.
    const int lineTop = top + (std::min(height, m_lineHeight) - kBoxSize) / 2;
    return wxRect(itemIndent(item) + 2, lineTop, kBoxSize, kBoxSize);
}

wxRect TreeControl::checkBoxRectAt(const TreeItem& item, int top, int height) const
{
    const int lineTop = top + (std::min(height, m_lineHeight) - kBoxSize) / 2;
    // One indent further right than the expander, whose space stays reserved even for an item
    // without children.
    return wxRect(itemIndent(item) + kIndent + 2, lineTop, kBoxSize, kBoxSize);
}

void TreeControl::drawRow(wxDC& dc, int row, const wxRect& rowRect, const ColumnSpan& columns)
{
    // Read without a rebuild or a range check, so the caller must pass a row from the current
    // list.
    TreeItem* item = m_rows[row];
    if (item->m_selected) {
        dc.SetBrush(wxBrush(rowBackgroundColour(true, isFocused())));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rowRect);
    }
    item->m_rowRect = rowRect;
    int left = rowRect.x;
    for (int column = 0; column < getColumnCount(); ++column) {
        // Has to be set before drawColumnItem, which takes no rectangle and finds its cell here.
        // Skipped columns still move `left`, so later ones land in the right place.
        item->m_columnRect = wxRect(left, rowRect.y, m_columns[column].width, rowRect.height);
        left += m_columns[column].width;
        if (!columns.contains(column))
            continue;
        // Long text is cut at the edge of its column instead of running into the next.
        wxDCClipper clip(dc, item->m_columnRect);
        item->drawColumnItem(dc, column);
    }
}

void TreeControl::addRowKey(DrawingKey& key, int row, const ColumnSpan& columns) const
{
    const TreeItem* item = m_rows[std::size_t(row)];
    // What a derived item draws can't be known here, so a running number makes its key differ each
    // time.
    if (item->drawsItself())
        key.add(++m_customLooks);
    // Packs the indent above bit 8 and one flag per bit below it, so no two states share a value.
    // An enabled, selected leaf at indent 16 gives 4096 + 128 + 32 + 4 = 4260. A new property that
    // affects drawing has to be added to this key.
    key.add(std::uint64_t(itemIndent(*item)) << 8 | std::uint64_t(item->m_children.empty()) << 7
            | std::uint64_t(item->m_expanded) << 6 | std::uint64_t(item->m_selected) << 5
            | std::uint64_t(item->m_hasCheckBox) << 4 | std::uint64_t(item->m_checked) << 3
            | std::uint64_t(item->m_enabled) << 2 | std::uint64_t(item->m_bold) << 1);
    key.add(item->m_textColour);
    for (int column = columns.first; column < columns.end; ++column) {
        key.add(std::uint64_t(std::int64_t(item->getIcon(column))));
        key.add(item->getText(column));
    }
}

void TreeControl::addViewKey(DrawingKey& key) const
{
    // The list's address stands for its icons: another list changes the key, other pictures in the
    // same list do not.
    key.add(std::uint64_t(reinterpret_cast<std::uintptr_t>(m_images)));
    key.add(std::uint64_t(m_lineHeight));
}

void TreeControl::Refresh(bool eraseBackground, const wxRect* rect)
{
    // While frozen, a full refresh is left to the body, whereas one for a given rectangle goes
    // through. The null check is for calls before the body exists.
    if (IsFrozen() && m_body != nullptr && rect == nullptr) {
        m_body->refreshWhenChanged();
        return;
    }
    Panel::Refresh(eraseBackground, rect);
}

void TreeControl::drawStandardColumn(wxDC& dc, TreeItem& item, int column)
{
    const GUIServices& services = GUIServices::get();
    const wxRect& cell = item.m_columnRect;
    const int lineHeight = std::min(cell.height, m_lineHeight);
    int x = cell.x + 3;
    if (column == 0) {
        if (!item.m_children.empty()) {
            // Uses the same rectangle as the hit test in onRowMouse, so the arrow and its
            // clickable area stay together.
            const wxRect expander = shifted(expanderRectAt(item, cell.y, cell.height), cell.x);
            // Drawn here rather than by the theme, so it looks the same on every desktop.
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(services.getControlTextColour()));
            const wxPoint centre(expander.x + expander.width / 2, expander.y + expander.height / 2);
            if (item.m_expanded) {
                const wxPoint down[] = {{centre.x - 4, centre.y - 2}, {centre.x + 4, centre.y - 2}, {centre.x, centre.y + 3}};
                dc.DrawPolygon(3, down);
            } else {
                const wxPoint right[] = {{centre.x - 2, centre.y - 4}, {centre.x - 2, centre.y + 4}, {centre.x + 3, centre.y}};
                dc.DrawPolygon(3, right);
            }
        }
        // Column 0 leaves the expander's space free in each row, so texts of one depth line up.
        x = cell.x + itemIndent(item) + kIndent + 2;
        if (item.m_hasCheckBox) {
            const wxRect box = shifted(checkBoxRectAt(item, cell.y, cell.height), cell.x);
            drawCheckBox(m_body, dc, box, item.m_checked, rowBackgroundColour(item.m_selected, isFocused()));
            // GetRight is the last pixel inside the box: at indent 0 the box covers 18 to 30 and
            // the text starts at 34.
            x = box.GetRight() + 4;
        }
    }
    const int icon = item.getIcon(column);
    // An index the list lacks draws nothing and takes no space.
    if (icon >= 0 && m_images != nullptr && icon < m_images->GetImageCount()) {
        const wxSize size = m_images->GetSize();
        m_images->Draw(icon, dc, x, cell.y + (lineHeight - size.y) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
        x += size.x + 3;
    }
    const wxString& text = item.getText(column);
    if (text.empty())
        return;
    wxColour colour = item.m_textColour.IsOk() ? item.m_textColour : services.getControlTextColour();
    // Disabled comes before selected, and both override the item's own colour, which might be
    // unreadable on the selection background.
    if (!item.m_enabled)
        colour = services.getControlDisabledTextColour();
    else if (item.m_selected)
        colour = isFocused() ? services.getControlSelectedTextColour() : services.getControlSelectedUnfocusedTextColour();
    // The drawing context makes a font of its own at every change of font or colour: only
    // when they differ from the last cell's.
    if (dc.GetTextForeground() != colour)
        dc.SetTextForeground(colour);
    const wxFont font = item.m_bold ? m_body->GetFont().Bold() : m_body->GetFont();
    if (dc.GetFont() != font)
        dc.SetFont(font);
    dc.DrawText(text, x, cell.y + (lineHeight - m_textSizes[item.m_bold ? 1 : 0].charHeight(dc)) / 2);
}

// --- input ----------------------------------------------------------------------------------

void TreeControl::sendEvent(wxEventType type, TreeItem* item, int column, const wxPoint& point)
{
    KVTreeEvent event(type, GetId());
    event.SetEventObject(this);
    event.m_item = item;
    event.m_column = column;
    event.m_point = point;
    event.m_checked = item != nullptr && item->m_checked;
    // Handlers run before this returns and may change the tree.
    HandleWindowEvent(event);
}

// The control key counts just in a tree with multiple selection; otherwise the click selects this
// item alone.
void TreeControl::selectFromClick(TreeItem* item, bool control)
{
    const std::vector<TreeItem*> before = GetSelections();
    if ((m_treeStyle & MultipleSelection) && control) {
        item->m_selected = !item->m_selected;
    } else {
        clearSelectionFlags(m_root.get());
        item->m_selected = true;
    }
    m_body->Refresh();
    // Clicking the one item already selected changes nothing and sends nothing. The event names
    // the clicked item even when the click deselected it.
    if (GetSelections() != before)
        sendEvent(KVUI_EVT_TREE_SEL_CHANGED, item, -1);
}

void TreeControl::onRowMouse(wxMouseEvent& event, int row, int column)
{
    TreeItem* item = row >= 0 ? getVisibleItem(row) : nullptr;
    const wxEventType type = event.GetEventType();
    // Hit tests need content coordinates, while the events sent below carry the position in the
    // window.
    const wxPoint at = m_body->CalcUnscrolledPosition(event.GetPosition());
    if (type == wxEVT_LEFT_DOWN) {
        // Each press allows one new drag.
        m_dragStarted = false;
        if (item == nullptr)
            return;
        const int top = rowTop(row), height = rowHeight(row);
        // Tested first and with 2 pixels to spare, giving a target of 17 by 17. A hit here folds
        // without changing the selection or sending a click.
        if (!item->m_children.empty() && expanderRectAt(*item, top, height).Inflate(2).Contains(at)) {
            setExpanded(item, !item->m_expanded, true);
            return;
        }
        // On a disabled item this fails, so a press on its box selects the row like any other
        // place.
        if (item->m_hasCheckBox && item->m_enabled && checkBoxRectAt(*item, top, height).Inflate(1).Contains(at)) {
            item->m_checked = !item->m_checked;
            m_body->Refresh();
            sendEvent(KVUI_EVT_TREE_CHECKBOX_STATE_CHANGED, item, 0);
            return;
        }
        selectFromClick(item, event.ControlDown());
        sendEvent(KVUI_EVT_TREE_ITEM_CLICKED, item, column, event.GetPosition());
    } else if (type == wxEVT_LEFT_DCLICK && item != nullptr) {
        sendEvent(KVUI_EVT_TREE_ITEM_ACTIVATED, item, column, event.GetPosition());
    } else if (type == wxEVT_RIGHT_DOWN && item != nullptr && !item->m_selected) {
        // An item that is already selected is left alone, so a context menu can act on a multiple
        // selection.
        selectFromClick(item, false);
    } else if (type == wxEVT_RIGHT_UP) {
        // Also sent below the last row, with a null item, so handlers must allow for that.
        sendEvent(KVUI_EVT_TREE_ITEM_CONTEXT_MENU, item, column, event.GetPosition());
    } else if (type == wxEVT_MOTION && event.LeftIsDown() && !m_dragStarted && item != nullptr && item->m_selected) {
        // Further movement with the button held sends no second drag event.
        m_dragStarted = true;
        KVTreeEvent drag(KVUI_EVT_TREE_BEGIN_DRAG, GetId());
        drag.SetEventObject(this);
        drag.m_item = item;
        drag.m_column = column;
        drag.m_copy = event.ControlDown();
        drag.m_point = event.GetPosition();
        HandleWindowEvent(drag);
    }
}

void TreeControl::onRowKey(wxKeyEvent& event)
{
    TreeItem* current = GetSelection();
    KVTreeEvent keyEvent(KVUI_EVT_TREE_KEY_DOWN, GetId());
    keyEvent.SetEventObject(this);
    keyEvent.m_item = current;
    keyEvent.m_keyCode = event.GetKeyCode();
    // Sent for each key, before the control acts on it, and with a null item when nothing is
    // selected.
    HandleWindowEvent(keyEvent);

    // Looked up after the handlers have run, since they may have changed the rows.
    const int row = getRowOfItem(current);
    TreeItem* target = nullptr;
    switch (event.GetKeyCode()) {
    // Without a visible selection the row is -1, and both Up and Down go to the first row. At
    // either end the target is the current item, so nothing happens.
    case WXK_UP: target = getVisibleItem(std::max(0, row - 1)); break;
    case WXK_DOWN: target = getVisibleItem(row < 0 ? 0 : std::min(rowCount() - 1, row + 1)); break;
    case WXK_LEFT:
        // The first press closes an open item and the next moves to its parent. The root is never
        // a target, as it may be hidden.
        if (current != nullptr && current->m_expanded && !current->m_children.empty())
            setExpanded(current, false, true);
        else if (current != nullptr && current->m_parent != m_root.get())
            target = current->m_parent;
        break;
    case WXK_RIGHT:
        if (current != nullptr && !current->m_children.empty())
            setExpanded(current, true, true);
        break;
    // Other keys are passed on for default handling, such as moving the focus with Tab.
    default: event.Skip(); return;
    }
    if (target != nullptr && target != current) {
        // Selects without the control key, so moving by keyboard reduces a multiple selection to
        // one item.
        selectFromClick(target, false);
        m_body->ensureVisible(getRowOfItem(target));
    }
}

} // namespace kvui
