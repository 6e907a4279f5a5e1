/*
 * Implements a multi-column list whose rows live in m_items and are shown by a body window with a
 * header. Row and column numbers are plain indices into m_items and m_columns. Changes to the
 * number or height of rows go through updateRows, which schedules a new extent, while a change to
 * one cell goes through refreshCell. Row drawing and the handling of clicks and keys are written
 * here against that body. A child widget can be laid over a cell for editing; m_popup tracks it,
 * and its dismissal waits while a PopupPanelSafeDismissContext exists.
 */
#include "platform/kvwidgets/KVListControl.h"

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/renderer.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace kvui {

namespace {
// KVListItem_::text returns a reference, so the empty result for a missing cell needs an object
// that lives beyond the call.
const wxString kNoText;

// Measuring a font lays out text in the toolkit; lists use one or two fonts, so each is
// measured once.
int charHeightOf(const wxWindow& window, const wxFont& font)
{
    static auto* measured = new std::vector<std::pair<wxFont, int>>(); // kept to the end of the process
    for (const auto& [known, height] : *measured)
        if (known == font)
            return height;
    // GetCharHeight measures the font the window has now, so the caller must set `font` on the
    // window first. Otherwise a wrong height would stay in the cache under this font.
    const int height = window.GetCharHeight();
    measured->emplace_back(font, height);
    return height;
}
} // namespace

const wxString& KVListItem_::text(int column) const
{
    if (column < 0 || column >= static_cast<int>(cells.size()))
        return kNoText;
    return cells[column].text;
}

bool KVListItemCompareStrategyAlphabetical::less(const KVListItem_& a, const KVListItem_& b) const
{
    // Equal texts give 0 and so false in both directions, as the strict ordering behind
    // std::stable_sort requires. Negating the ascending result to get the descending one would
    // break that rule.
    const int order = a.text(m_column).CmpNoCase(b.text(m_column));
    return m_ascending ? order < 0 : order > 0;
}

KVListControl::KVListControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, int listStyle,
                             const wxString& name)
    : m_listStyle(listStyle)
{
    // The header and the rows cover the whole panel: it draws nothing itself, so it takes
    // no toolkit style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Panel::Create(parent, id, pos, size, KVStyle(), name);
    // The body must exist before setFixedWidthFont, which sets the font on it and, through
    // setMinimumLineHeight, works out the row height.
    m_body = createRowsBody(this, *this, m_columns);
    setFixedWidthFont(false);
}

void KVListControl::setLastColumnFills(bool fills)
{
    if (fills == m_lastColumnFills)
        return;
    // The flag is set before fitting because fitLastColumn returns at once while it is false. The
    // same test keeps the size handler from resizing anything after filling is turned off.
    m_lastColumnFills = fills;
    if (fills) {
        m_body->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
            event.Skip();
            fitLastColumn();
        });
        fitLastColumn();
    }
}

void KVListControl::fitLastColumn()
{
    const int last = getColumnCount() - 1;
    if (!m_lastColumnFills || last < 0)
        return;
    int others = 0;
    for (int column = 0; column < last; ++column)
        others += m_columns[column].shownWidth();
    // The title plus 16 pixels is the lower limit. With a body 500 wide, other columns taking 320
    // and a title of 60, the width is max(76, 180) = 180; in a body 350 wide it is max(76, 30) =
    // 76.
    const int title = m_body->GetTextExtent(m_columns[last].title).x + 16;
    const int width = std::max(title, m_body->GetClientSize().x - others);
    // Setting an equal width would rebuild the header column and schedule another extent update
    // for nothing.
    if (width != m_columns[last].width)
        setColumnWidth(last, width);
}

KVListControl::~KVListControl()
{
    // The popup's handlers point at this list: cut them before the children go.
    if (m_popup != nullptr) {
        m_popup->Unbind(wxEVT_KILL_FOCUS, &KVListControl::onPopupFocusLost, this);
        m_popup->Unbind(wxEVT_CHAR_HOOK, &KVListControl::onPopupKey, this);
        m_popup = nullptr;
    }
}

// m_columns and m_checkBoxColumns grow together because both are indexed by column number, and
// existing rows are widened to match. The result is the new column's index, so the first column
// added is 0.
int KVListControl::addColumn(const wxString& title, int width, bool iconColumn)
{
    RowsColumn column;
    column.title = title;
    column.width = width;
    column.iconColumn = iconColumn;
    m_columns.push_back(column);
    m_checkBoxColumns.push_back(false);
    m_body->header->AppendColumn(wxHeaderColumnSimple(title, width));
    for (KVListItem_& item : m_items)
        item.cells.resize(m_columns.size());
    updateRows();
    return static_cast<int>(m_columns.size()) - 1;
}

void KVListControl::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= getColumnCount())
        return;
    m_columns[column].width = width;
    if (m_columns[column].hidden)
        return; // shown at this width when it shows again
    replaceHeaderColumn(column);
    updateRows();
    // The last column is left out because fitLastColumn itself calls this method for it. A change
    // to another column alters the space left over, so the last one is fitted again.
    if (column != getColumnCount() - 1)
        fitLastColumn();
}

int KVListControl::addCheckBoxColumn(const wxString& title, int width)
{
    const int column = addColumn(title, width, false);
    m_checkBoxColumns[column] = true;
    return column;
}

bool KVListControl::isCheckBoxColumn(int column) const
{
    return column >= 0 && column < getColumnCount() && m_checkBoxColumns[column];
}

void KVListControl::setItemChecked(long item, int column, bool checked)
{
    if (!isCheckBoxColumn(column))
        return;
    if (KVListItem_::Cell* target = cell(item, column)) {
        target->checked = checked;
        refreshCell(item, column);
    }
}

bool KVListControl::isItemChecked(long item, int column) const
{
    if (!validItem(item) || column < 0 || column >= static_cast<int>(m_items[item].cells.size()))
        return false;
    return m_items[item].cells[column].checked;
}

// Centres the box in its cell: a cell at 100, 60 that is 40 wide and 20 high gives a 13-pixel box
// at 113, 63. In cells less than 15 high the box shrinks to the height less 2. drawRow repeats
// this arithmetic, so the two must change together or clicks will miss the drawn box.
wxRect KVListControl::getCheckBoxRect(long item, int column) const
{
    const wxRect cellRect = getCellRect(item, column);
    const int size = std::min(13, cellRect.height - 2);
    return wxRect(cellRect.x + (cellRect.width - size) / 2, cellRect.y + (cellRect.height - size) / 2, size, size);
}

void KVListControl::showColumn(int column, bool show)
{
    if (column < 0 || column >= getColumnCount() || m_columns[column].hidden == !show)
        return;
    m_columns[column].hidden = !show;
    replaceHeaderColumn(column);
    updateRows();
}

void KVListControl::replaceHeaderColumn(int column)
{
    const RowsColumn& source = m_columns[column];
    // The header draws badly with a hidden zero-width column, hence 1 pixel while hidden.
    wxHeaderColumnSimple header(source.title, source.hidden ? 1 : source.width);
    header.SetHidden(source.hidden);
    // Either sort bit shows a sort mark. The descending bit decides its direction, so it wins when
    // both are set.
    if (source.style & (ColumnSortAscending | ColumnSortDescending))
        header.SetSortOrder((source.style & ColumnSortDescending) == 0);
    m_body->header->DeleteColumn(column);
    m_body->header->InsertColumn(header, column);
}

void KVListControl::setColumnStyleBits(int column, int bits)
{
    if (column < 0 || column >= getColumnCount() || m_columns[column].style == bits)
        return;
    m_columns[column].style = bits;
    replaceHeaderColumn(column);
    m_body->header->Refresh();
}

int KVListControl::getColumnStyleBits(int column) const
{
    return column >= 0 && column < getColumnCount() ? m_columns[column].style : 0;
}

wxWindow* KVListControl::getHeaderWindow() const
{
    return m_body->header;
}

bool KVListControl::isColumnShown(int column) const
{
    return column >= 0 && column < getColumnCount() && !m_columns[column].hidden;
}

int KVListControl::getColumnWidth(int column) const
{
    return column >= 0 && column < getColumnCount() ? m_columns[column].width : 0;
}

int KVListControl::getColumnAtPoint(int x) const
{
    return m_body->columnAt(x);
}

// Measures the title and the text of each row, so the cost grows with the number of rows. A cell
// with 50 pixels of text and a 16-pixel icon needs 50 + 8 + 16 + 3 = 77, which beats a title
// needing 40 + 12 = 52.
int KVListControl::fittedColumnWidth(int column) const
{
    if (column < 0 || column >= getColumnCount())
        return 0;
    wxClientDC dc(m_body);
    dc.SetFont(m_body->GetFont());
    int widest = dc.GetTextExtent(m_columns[column].title).x + 12;
    for (const KVListItem_& item : m_items) {
        // Bold rows are drawn in the bold font, and so measured in it.
        const bool bold = item.attr != nullptr && item.attr->bold;
        dc.SetFont(bold ? m_body->GetFont().Bold() : m_body->GetFont());
        int width = dc.GetTextExtent(item.text(column)).x + 8;
        if (column < static_cast<int>(item.cells.size()) && item.cells[column].icon >= 0 && m_images != nullptr)
            width += m_images->GetSize().x + 3;
        widest = std::max(widest, width);
    }
    return widest;
}

void KVListControl::recomputeColumnWidths(int first, int last)
{
    // A last index below 0 or past the end means the last column, so 0 and -1 cover the whole
    // list. Icon columns inside the range keep their width.
    if (last < 0 || last >= getColumnCount())
        last = getColumnCount() - 1;
    for (int column = std::max(0, first); column <= last; ++column)
        if (!m_columns[column].iconColumn)
            setColumnWidth(column, fittedColumnWidth(column));
}

void KVListControl::setImageList(wxImageList* images)
{
    m_images = images;
    // The image height takes part in the row height, so that is worked out again from the stored
    // minimum. The raw pointer is kept for later drawing and must stay valid until it is replaced.
    setMinimumLineHeight(m_minimumLineHeight);
}

long KVListControl::addItem(const wxString& text, long intData, void* pointerData)
{
    return insertItem(getItemCount(), text, intData, pointerData);
}

long KVListControl::insertItem(long index, const wxString& text, long intData, void* pointerData)
{
    // An index out of range moves to the nearer end: in a list of 3 rows, 10 becomes 3 and
    // appends, while -1 becomes 0.
    index = std::clamp(index, 0L, getItemCount());
    KVListItem_ item;
    // A row gets at least one cell even before any column exists, which makes cells[0] below
    // valid.
    item.cells.resize(std::max<std::size_t>(1, m_columns.size()));
    item.cells[0].text = text;
    item.intData = intData;
    item.pointerData = pointerData;
    m_items.insert(m_items.begin() + index, std::move(item));
    updateRows();
    return index;
}

void KVListControl::deleteItem(long item)
{
    if (!validItem(item))
        return;
    // The popup is tied to a row number, so it is dismissed before its row goes.
    if (item == m_popupItem)
        dismissPopupWidget();
    m_items.erase(m_items.begin() + item);
    updateRows();
}

void KVListControl::deleteAllItems()
{
    dismissPopupWidget();
    m_items.clear();
    m_anchor = m_focusItem = -1;
    updateRows();
}

// Finds a cell for writing and widens a short row on demand: with 3 columns, asking a one-cell row
// for column 2 gives it 3 cells. Column 0 is accepted even when the list has no columns yet. A bad
// row or column gives null. The pointer lasts only until the row's cells or m_items are resized.
KVListItem_::Cell* KVListControl::cell(long item, int column)
{
    if (!validItem(item) || column < 0)
        return nullptr;
    KVListItem_& row = m_items[item];
    if (column >= static_cast<int>(row.cells.size())) {
        if (column >= std::max(1, getColumnCount()))
            return nullptr;
        row.cells.resize(column + 1);
    }
    return &row.cells[column];
}

void KVListControl::setItemText(long item, int column, const wxString& text)
{
    // An unchanged text causes no repaint, so writing the same values again costs only the
    // comparison.
    if (KVListItem_::Cell* target = cell(item, column); target != nullptr && target->text != text) {
        target->text = text;
        refreshCell(item, column);
    }
}

wxString KVListControl::getItemText(long item, int column) const
{
    return validItem(item) ? m_items[item].text(column) : wxString();
}

void KVListControl::setItemIcon(long item, int column, int icon)
{
    if (KVListItem_::Cell* target = cell(item, column); target != nullptr && target->icon != icon) {
        target->icon = icon;
        refreshCell(item, column);
    }
}

int KVListControl::getItemIcon(long item, int column) const
{
    if (!validItem(item) || column < 0 || column >= static_cast<int>(m_items[item].cells.size()))
        return -1;
    return m_items[item].cells[column].icon;
}

void KVListControl::setCellColour(long item, int column, const wxColour& fill)
{
    if (KVListItem_::Cell* target = cell(item, column)) {
        // An invalid colour clears the fill, since drawRow paints a fill only when its colour is
        // IsOk.
        target->fill = fill;
        refreshCell(item, column);
    }
}

void KVListControl::setItemAttr(long item, const KVColumnItemAttr* attr)
{
    if (validItem(item)) {
        // Only the pointer is stored, and drawRow reads through it at each paint, so the attribute
        // object must outlive its use by the row. Null gives the default look.
        m_items[item].attr = attr;
        m_body->Refresh();
    }
}

void KVListControl::setItemIntData(long item, long data)
{
    if (validItem(item))
        m_items[item].intData = data;
}

long KVListControl::getItemIntData(long item) const
{
    return validItem(item) ? m_items[item].intData : 0;
}

void KVListControl::setItemPointerData(long item, void* data)
{
    if (validItem(item))
        m_items[item].pointerData = data;
}

void* KVListControl::getItemPointerData(long item) const
{
    return validItem(item) ? m_items[item].pointerData : nullptr;
}

const KVListItem_* KVListControl::getItem(long item) const
{
    return validItem(item) ? &m_items[item] : nullptr;
}

// Searches from the top and returns the first match, so later rows with the same data are not
// reported. -1 means no match.
long KVListControl::findItemByIntData(long data) const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].intData == data)
            return static_cast<long>(i);
    return -1;
}

// The requested height is stored apart from m_rowHeight so that a later font or image change can
// work the row out again. With a character height of 15 and images 16 high the row needs max(19,
// 18) = 19; a minimum of 24 makes it 24.
void KVListControl::setMinimumLineHeight(int height)
{
    m_minimumLineHeight = height;
    int rowHeight = m_charHeight + 4;
    if (m_images != nullptr && m_images->GetImageCount() > 0)
        rowHeight = std::max(rowHeight, m_images->GetSize().y + 2);
    m_rowHeight = std::max(rowHeight, height);
    updateRows();
}

void KVListControl::setFixedWidthFont(bool fixedWidth)
{
    const GUIServices& services = GUIServices::get();
    const wxFont& font = fixedWidth ? services.getFixedFont() : services.getListFont();
    // The font goes onto the body before it is measured, and m_charHeight must be current before
    // setMinimumLineHeight uses it.
    m_body->SetFont(font);
    m_charHeight = charHeightOf(*m_body, font);
    setMinimumLineHeight(m_minimumLineHeight);
}

std::vector<long> KVListControl::GetSelection() const
{
    std::vector<long> selection;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].selected)
            selection.push_back(static_cast<long>(i));
    return selection;
}

long KVListControl::getFirstSelected() const
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].selected)
            return static_cast<long>(i);
    return -1;
}

bool KVListControl::isSelected(long item) const
{
    return validItem(item) && m_items[item].selected;
}

// Selects from code without sending events, unlike selectFromClick. In a single-selection list the
// other rows are cleared first; deselecting leaves them alone. Either way the row becomes the
// anchor for Shift ranges and the starting point for the arrow keys.
void KVListControl::selectItem(long item, bool select)
{
    if (!validItem(item))
        return;
    if (select && !isMultipleSelection())
        for (KVListItem_& other : m_items)
            other.selected = false;
    m_items[item].selected = select;
    m_anchor = m_focusItem = item;
    m_body->Refresh();
}

void KVListControl::clearSelection()
{
    for (KVListItem_& item : m_items)
        item.selected = false;
    m_body->Refresh();
}

void KVListControl::ensureVisible(long item)
{
    // updateRows only schedules the extent update, so it is brought up to date here before the
    // body is asked to scroll, perhaps to a row that was just added.
    syncExtent();
    m_body->ensureVisible(static_cast<int>(item));
}

void KVListControl::scrollToLastItem()
{
    ensureVisible(getItemCount() - 1);
}

void KVListControl::sort(const KVListItemCompareStrategy& strategy)
{
    // The popup is bound to a row number, which may show another item after the sort. Selection is
    // a flag inside each item and so moves with it. Equal rows keep their earlier order, so
    // sorting by column 2 and then by column 1 leaves ties in column 1 ordered by column 2.
    dismissPopupWidget();
    std::stable_sort(m_items.begin(), m_items.end(),
                     [&strategy](const KVListItem_& a, const KVListItem_& b) { return strategy.less(a, b); });
    m_body->Refresh();
}

wxString KVListControl::getTextForClipboard(int column, long first, long last) const
{
    wxString text;
    // The range is clipped to the existing rows and gives an empty text when nothing is left. Each
    // row ends with a line feed, the last one too: rows "a" and "b" give "a\nb\n".
    first = std::max(0L, first);
    last = std::min(last, getItemCount() - 1);
    for (long item = first; item <= last; ++item) {
        text += m_items[item].text(column);
        text += '\n';
    }
    return text;
}

bool KVListControl::copyTextToClipboard(int column, long first, long last)
{
    const wxString text = getTextForClipboard(column, first, last);
    if (text.empty() || !wxTheClipboard->Open())
        return false;
    // The clipboard takes ownership of the data object, so it is not deleted here.
    const bool done = wxTheClipboard->SetData(new wxTextDataObject(text));
    wxTheClipboard->Close();
    return done;
}

wxTextCtrl* KVListControl::popupTextBox(long item, int column, const wxValidator* validator)
{
    if (!validItem(item) || column < 0 || column >= getColumnCount())
        return nullptr;
    auto* box = new wxTextCtrl(m_body, wxID_ANY, getItemText(item, column), wxDefaultPosition, wxDefaultSize,
                               wxTE_PROCESS_ENTER, validator != nullptr ? *validator : wxDefaultValidator);
    // On refusal popupWidget has already destroyed the box, so there is nothing left to clean up
    // before returning null.
    if (!popupWidget(item, column, box))
        return nullptr;
    box->SelectAll();
    return box;
}

// Takes over the widget: it is destroyed at once when the cell is not valid, and otherwise when
// the popup is dismissed. A caller must not use the pointer after a false result.
bool KVListControl::popupWidget(long item, int column, wxWindow* widget)
{
    if (widget == nullptr)
        return false;
    if (!validItem(item) || column < 0 || column >= getColumnCount()) {
        widget->Destroy();
        return false;
    }
    dismissPopupWidget();
    if (widget->GetParent() != m_body)
        widget->Reparent(m_body);
    // Scrolling comes before cellClientRect because that rectangle is in client coordinates and
    // moves with the scroll position.
    ensureVisible(item);
    widget->SetSize(m_body->cellClientRect(item, column));
    m_popup = widget;
    m_popupItem = item;
    m_popupColumn = column;
    widget->Bind(wxEVT_CHAR_HOOK, &KVListControl::onPopupKey, this);
    widget->Bind(wxEVT_KILL_FOCUS, &KVListControl::onPopupFocusLost, this);
    widget->Show();
    widget->SetFocus();
    return true;
}

// Returns whether there was a popup to dismiss, also when the removal is only postponed.
bool KVListControl::dismissPopupWidget()
{
    if (m_popup == nullptr)
        return false;
    if (m_dismissDepth > 0) {
        m_dismissPending = true; // the outermost safe-dismiss scope does it
        return true;
    }
    // The fields are cleared and the handlers unbound before Hide, since hiding a focused window
    // can move the focus. A nested call then finds no popup and returns.
    wxWindow* popup = m_popup;
    m_popup = nullptr;
    m_popupItem = -1;
    m_popupColumn = -1;
    popup->Unbind(wxEVT_CHAR_HOOK, &KVListControl::onPopupKey, this);
    popup->Unbind(wxEVT_KILL_FOCUS, &KVListControl::onPopupFocusLost, this);
    popup->Hide();
    // Deleted at idle time, never inside one of its own handlers; if the list goes first
    // the popup goes with it and leaves the pending list.
    if (wxTheApp != nullptr)
        wxTheApp->ScheduleForDestruction(popup);
    else
        popup->Destroy();
    m_body->Refresh();
    return true;
}

void KVListControl::requestInPlaceEditor(long item, int column)
{
    if (!validItem(item) || column < 0 || column >= getColumnCount() || isCheckBoxColumn(column))
        return;
    KVListEvent request(KVUI_EVT_LC_INPLACE_EDITOR_REQUEST, GetId());
    request.SetEventObject(this);
    request.m_item = item;
    request.m_column = column;
    HandleWindowEvent(request);
    // A handler can veto the request or open its own widget through popupWidget. In both cases the
    // standard text box is left out.
    if (!request.IsAllowed() || m_popup != nullptr)
        return;
    wxTextCtrl* box = popupTextBox(item, column);
    if (box == nullptr)
        return;
    box->Bind(wxEVT_TEXT_ENTER, [this, box, item, column](wxCommandEvent&) {
        // While this scope lives, dismissPopupWidget only marks the popup for dismissal; the work
        // is done when the handler ends. A box that is no longer the current popup is ignored, so
        // its text is not stored.
        PopupPanelSafeDismissContext safe(this);
        if (m_popup != box)
            return;
        // Escape and loss of focus close the box without reaching this line, so the typed text is
        // then dropped.
        setItemText(item, column, box->GetValue());
        dismissPopupWidget();
    });
}

void KVListControl::onPopupKey(wxKeyEvent& event)
{
    // Escape is used up here, while other keys are skipped so that the widget still receives them.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        dismissPopupWidget();
        return;
    }
    event.Skip();
}

void KVListControl::onPopupFocusLost(wxFocusEvent& event)
{
    event.Skip();
    // Focus moving into a child of the popup (a combo's list, say) is not leaving it.
    wxWindow* gaining = event.GetWindow();
    if (m_popup != nullptr && gaining != nullptr && (gaining == m_popup || m_popup->IsDescendant(gaining)))
        return;
    // The check waits until the focus change has settled and FindFocus gives the new holder.
    // m_popup is tested again because it may have been dismissed in the meantime.
    CallAfter([this]() {
        if (m_popup != nullptr && wxWindow::FindFocus() != m_popup && !m_popup->IsDescendant(wxWindow::FindFocus()))
            dismissPopupWidget();
    });
}

wxWindow* KVListControl::getBodyWindow() const
{
    return m_body;
}

wxRect KVListControl::getCellRect(long item, int column) const
{
    return m_body->cellClientRect(static_cast<int>(item), column);
}

void KVListControl::updateRows()
{
    m_body->scheduleExtentUpdate();
}

void KVListControl::syncExtent()
{
    m_body->syncExtent();
}

// Paints in layers: the selection background, then each cell's fill, then its check box or its
// icon and text. A fill therefore covers the selection colour.
void KVListControl::drawRow(wxDC& dc, int row, const wxRect& rowRect, const ColumnSpan& columns)
{
    const GUIServices& services = GUIServices::get();
    const KVListItem_& item = m_items[row];
    // An open popup can hold the focus in place of the body, so it counts as focus and the
    // selection keeps its focused colours during editing.
    const bool focused = m_body->HasFocus() || (m_popup != nullptr);
    if (item.selected) {
        dc.SetBrush(wxBrush(rowBackgroundColour(true, focused)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rowRect);
    }
    wxColour textColour = services.getControlTextColour();
    if (item.attr != nullptr && item.attr->useTextColour)
        textColour = item.attr->textColour;
    // This comes after the attribute's colour so that a selected row's text suits the selection
    // background.
    if (item.selected)
        textColour = focused ? services.getControlSelectedTextColour() : services.getControlSelectedUnfocusedTextColour();
    dc.SetTextForeground(textColour);
    dc.SetFont(item.attr != nullptr && item.attr->bold ? m_body->GetFont().Bold() : m_body->GetFont());

    int left = rowRect.x;
    for (int column = 0; column < getColumnCount(); ++column) {
        const wxRect cellRect(left, rowRect.y, m_columns[column].shownWidth(), rowRect.height);
        // The position moves on before the skip test, so columns that are not drawn still push the
        // ones to their right into place.
        left += m_columns[column].shownWidth();
        if (column >= static_cast<int>(item.cells.size()) || m_columns[column].hidden || !columns.contains(column))
            continue;
        const KVListItem_::Cell& c = item.cells[column];
        if (c.fill.IsOk()) {
            dc.SetBrush(wxBrush(c.fill));
            dc.SetPen(*wxTRANSPARENT_PEN);
            // Shrinking the fill by one pixel on each side leaves a rim where a selected row's
            // background stays visible.
            dc.DrawRectangle(wxRect(cellRect).Deflate(1));
        }
        wxDCClipper clip(dc, cellRect);
        if (m_checkBoxColumns[column]) {
            const int size = std::min(13, cellRect.height - 2);
            const wxRect box(cellRect.x + (cellRect.width - size) / 2, cellRect.y + (cellRect.height - size) / 2, size, size);
            drawCheckBox(m_body, dc, box, c.checked, c.fill.IsOk() ? c.fill : rowBackgroundColour(item.selected, focused));
            continue;
        }
        int x = cellRect.x + 3;
        if (c.icon >= 0 && m_images != nullptr && c.icon < m_images->GetImageCount()) {
            const wxSize icon = m_images->GetSize();
            // In a cell at x 100 and 40 wide, a 16-pixel icon goes to 112 in an icon column and to
            // 103 otherwise. Text follows at 103 + 16 + 3 = 122 in both cases.
            const int iconX = m_columns[column].iconColumn ? cellRect.x + (cellRect.width - icon.x) / 2 : x;
            m_images->Draw(c.icon, dc, iconX, cellRect.y + (cellRect.height - icon.y) / 2, wxIMAGELIST_DRAW_TRANSPARENT);
            x += icon.x + 3;
        }
        if (!c.text.empty())
            dc.DrawText(c.text, x, cellRect.y + (cellRect.height - m_textSizes.charHeight(dc)) / 2);
    }
}

void KVListControl::refreshCell(long item, int column)
{
    // A frozen list is being refilled: whether anything shows differently is decided at the thaw.
    if (IsFrozen())
        m_body->refreshWhenChanged();
    else
        m_body->RefreshRect(m_body->cellClientRect(item, column));
}

// Gathers what drawRow reads from the item for the given columns. An item property that drawRow
// starts to use must be added here too, or a change to it would leave the key as it was.
void KVListControl::addRowKey(DrawingKey& key, int row, const ColumnSpan& columns) const
{
    const KVListItem_& item = m_items[std::size_t(row)];
    key.add(std::uint64_t(item.selected));
    if (item.attr != nullptr) {
        // The two flags give a number from 0 to 3, so the 7 used for a row without attributes
        // cannot be mistaken for them.
        key.add(std::uint64_t(item.attr->useTextColour) << 1 | std::uint64_t(item.attr->bold));
        key.add(item.attr->textColour);
    } else {
        key.add(std::uint64_t(7));
    }
    // A cell the row lacks draws nothing, as an empty one does; only the shown ones count.
    for (int column = columns.first; column < columns.end && column < int(item.cells.size()); ++column) {
        const KVListItem_::Cell& c = item.cells[std::size_t(column)];
        // The shift frees the lowest bit for the check mark: icon 2 gives 4 unchecked and 5
        // checked. Widening through a signed type keeps -1, no icon, apart from real icon numbers.
        key.add(std::uint64_t(std::int64_t(c.icon)) << 1 | std::uint64_t(c.checked));
        key.add(c.fill);
        key.add(c.text);
    }
}

void KVListControl::addViewKey(DrawingKey& key) const
{
    key.add(std::uint64_t(reinterpret_cast<std::uintptr_t>(m_images)));
    // An open popup makes drawRow use the focused colours, so its presence belongs in the key.
    key.add(std::uint64_t(m_popup != nullptr));
    // The check-box flag goes into bit 32 and the icon flag into bit 0, so the two cannot overlap.
    for (std::size_t column = 0; column < m_checkBoxColumns.size(); ++column)
        key.add(std::uint64_t(m_checkBoxColumns[column]) << 32 | (column < m_columns.size() && m_columns[column].iconColumn));
}

void KVListControl::Refresh(bool eraseBackground, const wxRect* rect)
{
    // While frozen, a refresh of the whole list is left to the body, as in refreshCell; a refresh
    // of one rectangle still goes to the panel. The null test covers calls made before the
    // constructor has created the body.
    if (IsFrozen() && m_body != nullptr && rect == nullptr) {
        m_body->refreshWhenChanged();
        return;
    }
    Panel::Refresh(eraseBackground, rect);
}

// Handlers run before this returns and may change the rows, so a row number used afterwards needs
// checking again, as requestInPlaceEditor does.
void KVListControl::sendEvent(wxEventType type, long item, int column, const wxPoint& point, int key)
{
    KVListEvent event(type, GetId());
    event.SetEventObject(this);
    event.m_item = item;
    event.m_column = column;
    event.m_point = point;
    event.m_keyCode = key;
    HandleWindowEvent(event);
}

// Expects a valid row. Shift selects from the anchor to the row and leaves the anchor in place:
// with the anchor at 2, Shift-clicks on 5 and then 0 select 2 to 5 and then 0 to 2. Adding Control
// keeps rows already selected outside the range. Control alone flips one row. In a
// single-selection list both keys are ignored.
void KVListControl::selectFromClick(long item, bool control, bool shift)
{
    std::vector<long> before = GetSelection();
    if (isMultipleSelection() && shift && validItem(m_anchor)) {
        const long from = std::min(m_anchor, item), to = std::max(m_anchor, item);
        for (long i = 0; i < getItemCount(); ++i)
            m_items[i].selected = (i >= from && i <= to) || (control && m_items[i].selected);
    } else if (isMultipleSelection() && control) {
        m_items[item].selected = !m_items[item].selected;
        m_anchor = item;
    } else {
        for (KVListItem_& other : m_items)
            other.selected = false;
        m_items[item].selected = true;
        m_anchor = item;
    }
    m_focusItem = item;
    m_body->Refresh();

    const std::vector<long> after = GetSelection();
    // Comparing before with after limits these events to real changes. With rows 2 and 3 selected,
    // a plain click on 3 sends a deselection for 2, nothing for 3 itself and then one selection
    // change. A click that alters nothing sends none of them.
    for (long old : before)
        if (!isSelected(old))
            sendEvent(KVUI_EVT_LC_ITEM_DESELECTED, old, -1);
    for (long now : after)
        if (std::find(before.begin(), before.end(), now) == before.end())
            sendEvent(KVUI_EVT_LC_ITEM_SELECTED, now, -1);
    if (before != after)
        sendEvent(KVUI_EVT_LC_SELECTION_CHANGED, item, -1);
}

void KVListControl::onRowMouse(wxMouseEvent& event, int row, int column)
{
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_LEFT_DOWN) {
        if (m_popup != nullptr)
            dismissPopupWidget();
        // A click outside the rows closes an open popup but leaves the selection as it is.
        if (row < 0)
            return;
        // Two extra pixels on every side turn a 13-pixel box into a 17-pixel target. A hit flips
        // the mark and returns, so it neither changes the selection nor sends the click event.
        if (isCheckBoxColumn(column) && getCheckBoxRect(row, column).Inflate(2).Contains(event.GetPosition())) {
            KVListItem_::Cell* box = cell(row, column);
            box->checked = !box->checked;
            refreshCell(row, column);
            KVListEvent checkEvent(KVUI_EVT_LC_CHECKBOX_STATE_CHANGED, GetId());
            checkEvent.SetEventObject(this);
            checkEvent.m_item = row;
            checkEvent.m_column = column;
            checkEvent.m_checked = box->checked;
            HandleWindowEvent(checkEvent);
            return;
        }
        selectFromClick(row, event.ControlDown(), event.ShiftDown());
        sendEvent(KVUI_EVT_LC_ITEM_LEFT_CLICKED, row, column, event.GetPosition());
    } else if (type == wxEVT_LEFT_DCLICK && row >= 0) {
        sendEvent(KVUI_EVT_LC_ITEM_ACTIVATED, row, column, event.GetPosition());
        requestInPlaceEditor(row, column);
    } else if (type == wxEVT_RIGHT_DOWN && row >= 0 && !isSelected(row)) {
        // An unselected row is selected on the press so that the context menu event on release
        // finds it selected. A press on a selected row leaves the whole selection in place.
        selectFromClick(row, false, false);
    } else if (type == wxEVT_RIGHT_UP) {
        // This is sent even when no row lies under the pointer, so a handler must be ready for a
        // negative item number.
        sendEvent(KVUI_EVT_LC_ITEM_CONTEXT_MENU, row, column, event.GetPosition());
    } else if (type == wxEVT_MOTION && event.LeftIsDown() && row >= 0 && isSelected(row)) {
        KVListEvent drag(KVUI_EVT_LC_BEGIN_DRAG, GetId());
        drag.SetEventObject(this);
        drag.m_item = row;
        drag.m_column = column;
        drag.m_point = event.GetPosition();
        drag.m_copy = event.ControlDown();
        HandleWindowEvent(drag);
    }
}

void KVListControl::onRowKey(wxKeyEvent& event)
{
    KVListEvent keyEvent(KVUI_EVT_LC_KEY_DOWN, GetId());
    keyEvent.SetEventObject(this);
    keyEvent.m_item = m_focusItem;
    keyEvent.m_keyCode = event.GetKeyCode();
    // The handler gets the key before the list acts on it and may change the rows, so the focus
    // row is tested only afterwards.
    HandleWindowEvent(keyEvent);

    const int key = event.GetKeyCode();
    if (key == WXK_F2 && validItem(m_focusItem)) {
        requestInPlaceEditor(m_focusItem, 0);
        return;
    }
    // Without a focus row m_focusItem is -1, and both Up and Down lead to row 0. In an empty list
    // no target passes the test below, so the key is skipped.
    long target = -1;
    if (key == WXK_UP)
        target = std::max(0L, m_focusItem - 1);
    else if (key == WXK_DOWN)
        target = std::min(getItemCount() - 1, m_focusItem + 1);
    else if (key == WXK_HOME)
        target = 0;
    else if (key == WXK_END)
        target = getItemCount() - 1;
    if (target >= 0 && validItem(target)) {
        // With Shift held in a multiple-selection list the anchor stays while the focus row moves:
        // from an anchor at 3, pressing Down twice selects 3 to 5.
        selectFromClick(target, false, event.ShiftDown());
        ensureVisible(target);
        return;
    }
    event.Skip();
}

// Scopes may nest, and a dismissal requested while one is alive waits for the outermost to end.
// The list must outlive the scope, since the destructor writes to it.
PopupPanelSafeDismissContext::PopupPanelSafeDismissContext(KVListControl* list) : m_list(list)
{
    if (m_list != nullptr)
        ++m_list->m_dismissDepth;
}

PopupPanelSafeDismissContext::~PopupPanelSafeDismissContext()
{
    if (m_list == nullptr)
        return;
    // The depth must reach zero before dismissPopupWidget is called, or that call would only mark
    // itself as pending again.
    if (--m_list->m_dismissDepth == 0 && m_list->m_dismissPending) {
        m_list->m_dismissPending = false;
        m_list->dismissPopupWidget();
    }
}

} // namespace kvui
