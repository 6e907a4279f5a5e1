#include "platform/kvwidgets/RowsWindow.h"

#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/renderer.h>
#include <wx/sizer.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace kvui {

const wxColour& rowBackgroundColour(bool selected, bool focused)
{
    const GUIServices& services = GUIServices::get();
    if (!selected)
        return services.getControlBackgroundColour();
    return focused ? services.getControlSelectedBackgroundColour() : services.getControlSelectedUnfocusedColour();
}

void drawCheckBox(wxWindow* window, wxDC& dc, const wxRect& box, bool checked, const wxColour& background)
{
    if (box.width <= 0 || box.height <= 0)
        return;
    using Key = std::tuple<int, int, bool, std::uint32_t>;
    static std::map<Key, wxBitmap> pictures;
    const Key key(box.width, box.height, checked, background.IsOk() ? background.GetRGB() : 0u);
    auto found = pictures.find(key);
    if (found == pictures.end()) {
        if (pictures.size() > 64) // a theme or colour change leaves old pictures behind
            pictures.clear();
        wxBitmap picture(box.width, box.height, 24);
        {
            wxMemoryDC memory(picture);
            memory.SetBackground(wxBrush(background));
            memory.Clear();
            wxRendererNative::Get().DrawCheckBox(window, memory, wxRect(box.GetSize()),
                                                 checked ? int(wxCONTROL_CHECKED) : 0);
        }
        found = pictures.emplace(key, picture).first;
    }
    dc.DrawBitmap(found->second, box.GetTopLeft(), false);
}

bool TextSizes::sameFont(const wxDC& dc)
{
    if (m_font == dc.GetFont())
        return true;
    m_font = dc.GetFont();
    m_charHeight = -1;
    m_widths.clear();
    return false;
}

int TextSizes::width(wxDC& dc, const wxString& text)
{
    sameFont(dc);
    std::wstring key(text.wc_str(), text.length());
    const auto known = m_widths.find(key);
    if (known != m_widths.end())
        return known->second;
    const int measured = dc.GetTextExtent(text).x;
    if (m_widths.size() > 20000) // values that change every frame must not pile up
        m_widths.clear();
    m_widths.emplace(std::move(key), measured);
    return measured;
}

int TextSizes::charHeight(wxDC& dc)
{
    sameFont(dc);
    if (m_charHeight < 0)
        m_charHeight = dc.GetCharHeight();
    return m_charHeight;
}

namespace {
// The toolkit's scroll bars cannot be squeezed below this without complaining on the console.
const wxSize kSmallestBody(48, 48);
// Pixels a horizontal scroll step moves.
constexpr int kColumnScrollStep = 8;
}

RowsBody::RowsBody(wxWindow* parent, RowsOwner& owner, std::vector<RowsColumn>& columns)
    : wxScrolled<wxWindow>(parent, wxID_ANY, wxDefaultPosition, kSmallestBody, wxVSCROLL | wxHSCROLL | wxWANTS_CHARS),
      m_owner(owner), m_columns(columns)
{
    SetMinSize(kSmallestBody);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    DisableKeyboardScrolling();
    Bind(wxEVT_PAINT, &RowsBody::onPaint, this);
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION})
        Bind(type, &RowsBody::onMouse, this);
    Bind(wxEVT_KEY_DOWN, &RowsBody::onKey, this);
    // A new body is at its origin and has no size yet, so its scroll rate and extent are
    // only stored: the scroll bars are adjusted when it is first sized, or when rows or
    // columns change the extent. Each adjustment costs a round of toolkit signals, which
    // adds up over the many lists built at start-up.
    m_scrollUnit = std::max(1, m_owner.scrollUnit());
    m_xScrollPixelsPerLine = kColumnScrollStep;
    m_yScrollPixelsPerLine = m_scrollUnit;
    m_virtualSize = extentFor(m_scrollUnit);
    wxWindow::DoSetVirtualSize(m_virtualSize.x, m_virtualSize.y);
}

wxSize RowsBody::extentFor(int unit) const
{
    int width = 0;
    for (const RowsColumn& column : m_columns)
        width += column.shownWidth();
    // Rounded up to whole scroll steps so the last row can always be reached.
    return wxSize(width, (m_owner.totalHeight() + unit - 1) / unit * unit);
}

int RowsBody::rowAt(const wxPoint& point) const
{
    const wxPoint logical = CalcUnscrolledPosition(point);
    if (logical.y < 0)
        return -1;
    return m_owner.rowAtY(logical.y);
}

int RowsBody::columnAt(int x) const
{
    int left = CalcUnscrolledPosition(wxPoint(x, 0)).x;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (left < m_columns[i].shownWidth())
            return static_cast<int>(i);
        left -= m_columns[i].shownWidth();
    }
    return -1;
}

wxRect RowsBody::cellRect(int row, int column) const
{
    int left = 0;
    for (int i = 0; i < column && i < static_cast<int>(m_columns.size()); ++i)
        left += m_columns[i].shownWidth();
    const int width = column >= 0 && column < static_cast<int>(m_columns.size()) ? m_columns[column].shownWidth() : 0;
    if (row < 0 || row >= m_owner.rowCount())
        return wxRect(left, 0, width, 0);
    return wxRect(left, m_owner.rowTop(row), width, m_owner.rowHeight(row));
}

wxRect RowsBody::cellClientRect(int row, int column) const
{
    wxRect rect = cellRect(row, column);
    rect.SetPosition(CalcScrolledPosition(rect.GetPosition()));
    return rect;
}

void RowsBody::updateExtent()
{
    const int unit = std::max(1, m_owner.scrollUnit());
    // Set only when it changes: setting the scroll bars again makes the toolkit show its
    // overlay scroll bars, which fade out over a second of repaints.
    if (unit != m_scrollUnit) {
        m_scrollUnit = unit;
        SetScrollRate(kColumnScrollStep, unit);
    }
    const wxSize size = extentFor(unit);
    if (size != m_virtualSize) {
        m_virtualSize = size;
        SetVirtualSize(size);
        if (IsFrozen())
            m_checkPending = true;
        else
            Refresh();
        return;
    }
    if (!m_painted || visibleKey() != m_paintedKey)
        Refresh();
}

void RowsBody::scheduleExtentUpdate()
{
    if (IsFrozen())
        m_checkPending = true;
    else
        Refresh();
    if (m_extentPending)
        return;
    m_extentPending = true;
    CallAfter([this]() { syncExtent(); });
}

void RowsBody::refreshWhenChanged()
{
    if (IsFrozen())
        m_checkPending = true;
    else
        Refresh();
}

// The rows are drawn only by paints, and a frozen rebuild asks for none (it is decided at the
// thaw, below), so the toolkit's own freeze is not wanted here: its thaw repaints the body
// whether anything changed or not.
void RowsBody::DoFreeze() {}

void RowsBody::DoSetSize(int x, int y, int width, int height, int sizeFlags)
{
    if (width != wxDefaultCoord)
        width = std::max(width, kSmallestBody.x);
    if (height != wxDefaultCoord)
        height = std::max(height, kSmallestBody.y);
    wxScrolled<wxWindow>::DoSetSize(x, y, width, height, sizeFlags);
}

void RowsBody::DoThaw()
{
    if (!m_checkPending)
        return;
    m_checkPending = false;
    if (!m_painted || visibleKey() != m_paintedKey)
        Refresh();
}

ColumnSpan RowsBody::shownColumns() const
{
    const int from = CalcUnscrolledPosition(wxPoint(0, 0)).x;
    const int to = from + GetClientSize().x;
    ColumnSpan span{int(m_columns.size()), 0};
    int left = 0;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const int right = left + m_columns[i].shownWidth();
        if (right > from && left < to) {
            span.first = std::min(span.first, int(i));
            span.end = int(i) + 1;
        }
        left = right;
    }
    if (span.end == 0)
        span.first = 0;
    return span;
}

template <typename Visit>
void RowsBody::forEachVisibleRow(Visit visit) const
{
    const int count = m_owner.rowCount();
    const int viewTop = CalcUnscrolledPosition(wxPoint(0, 0)).y;
    const int first = count > 0 ? m_owner.rowAtY(viewTop) : -1;
    if (first < 0)
        return;
    const int bottom = viewTop + GetClientSize().y;
    for (int row = first; row < count; ++row) {
        const int top = m_owner.rowTop(row);
        if (top > bottom)
            break;
        visit(row, top);
    }
}

std::uint64_t RowsBody::visibleKey() const
{
    DrawingKey key;
    const wxSize client = GetClientSize();
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    key.add(std::uint64_t(std::uint32_t(origin.x)) << 32 | std::uint32_t(origin.y));
    key.add(std::uint64_t(std::uint32_t(client.x)) << 32 | std::uint32_t(client.y));
    for (const RowsColumn& column : m_columns)
        key.add(std::uint64_t(column.shownWidth()));
    const wxFont& font = GetFont();
    key.add(std::uint64_t(font.GetPointSize()) << 32 | std::uint64_t(font.GetWeight()) << 16 | std::uint64_t(font.GetFamily()));
    key.add(font.GetFaceName());
    key.add(std::uint64_t(HasFocus()));
    m_owner.addViewKey(key);
    key.add(std::uint64_t(m_owner.rowCount()));
    const ColumnSpan columns = shownColumns();
    forEachVisibleRow([&](int row, int top) {
        key.add(std::uint64_t(std::uint32_t(top)) << 32 | std::uint32_t(m_owner.rowHeight(row)));
        m_owner.addRowKey(key, row, columns);
    });
    return key.value();
}

void RowsBody::syncExtent()
{
    if (!m_extentPending)
        return;
    m_extentPending = false;
    updateExtent();
}

void RowsBody::ensureVisible(int row)
{
    if (row < 0 || row >= m_owner.rowCount())
        return;
    int viewX = 0, viewY = 0;
    GetViewStart(&viewX, &viewY);
    const int unit = std::max(1, m_owner.scrollUnit());
    const int top = m_owner.rowTop(row);
    const int bottom = top + m_owner.rowHeight(row);
    const int viewTop = viewY * unit;
    const int viewBottom = viewTop + GetClientSize().y;
    if (top < viewTop)
        Scroll(viewX, top / unit);
    else if (bottom > viewBottom)
        Scroll(viewX, std::min(top, bottom - GetClientSize().y + unit - 1) / unit);
}

int RowsBody::firstVisibleRow() const
{
    return std::max(0, m_owner.rowAtY(CalcUnscrolledPosition(wxPoint(0, 0)).y));
}

void RowsBody::syncHeader()
{
    if (header == nullptr)
        return;
    const int offset = CalcUnscrolledPosition(wxPoint(0, 0)).x;
    if (offset != m_headerOffset) {
        header->ScrollWindow(m_headerOffset - offset, 0);
        m_headerOffset = offset;
    }
}

void RowsBody::onPaint(wxPaintEvent&)
{
    m_paintedKey = visibleKey();
    m_painted = true;
    wxAutoBufferedPaintDC dc(this);
    DoPrepareDC(dc);
    syncHeader();
    const GUIServices& services = GUIServices::get();
    const wxSize client = GetClientSize();
    const wxPoint origin = CalcUnscrolledPosition(wxPoint(0, 0));
    dc.SetBackground(services.getControlBackgroundBrush());
    dc.SetBrush(services.getControlBackgroundBrush());
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(origin.x, origin.y, client.x + 1, client.y + 1);

    int width = 0;
    for (const RowsColumn& column : m_columns)
        width += column.shownWidth();
    const ColumnSpan columns = shownColumns();
    forEachVisibleRow([&](int row, int top) {
        m_owner.drawRow(dc, row, wxRect(0, top, std::max(width, origin.x + client.x), m_owner.rowHeight(row)), columns);
    });
}

void RowsBody::onMouse(wxMouseEvent& event)
{
    if (event.ButtonDown())
        SetFocus();
    m_owner.onRowMouse(event, rowAt(event.GetPosition()), columnAt(event.GetPosition().x));
}

void RowsBody::onKey(wxKeyEvent& event)
{
    m_owner.onRowKey(event);
}

namespace {

// The header changes only when its columns do, and then repaints itself; a freeze of the
// list or tree around a rebuild must not repaint it.
class RowsHeader : public wxHeaderCtrlSimple
{
public:
    using wxHeaderCtrlSimple::wxHeaderCtrlSimple;

    int columnWidth(unsigned column) const { return column < GetColumnCount() ? GetColumn(column).GetWidth() : -1; }
    /// The simple header takes a new width only from resizing events; a release without a
    /// motion before it brings only the end event.
    void takeWidth(wxHeaderCtrlEvent& event)
    {
        if (event.GetColumn() >= 0 && unsigned(event.GetColumn()) < GetColumnCount() &&
            columnWidth(unsigned(event.GetColumn())) != event.GetWidth())
            OnHeaderResizing(event);
    }

protected:
    void DoFreeze() override {}
    void DoThaw() override {}
};

} // namespace

int RowsBody::headerColumnWidth(int column) const
{
    return header != nullptr && column >= 0 ? static_cast<const RowsHeader*>(header)->columnWidth(unsigned(column)) : -1;
}

RowsBody* createRowsBody(wxWindow* panel, RowsOwner& owner, std::vector<RowsColumn>& columns)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* header = new RowsHeader(panel, wxID_ANY);
    auto* body = new RowsBody(panel, owner, columns);
    body->header = header;
    sizer->Add(header, 0, wxEXPAND);
    sizer->Add(body, 1, wxEXPAND);
    panel->SetSizer(sizer);
    header->Bind(wxEVT_HEADER_RESIZING, [body, &columns](wxHeaderCtrlEvent& event) {
        const int column = event.GetColumn();
        if (column >= 0 && column < static_cast<int>(columns.size()))
            columns[column].width = event.GetWidth();
        body->updateExtent();
        event.Skip();
    });
    header->Bind(wxEVT_HEADER_END_RESIZE, [body, header, &columns](wxHeaderCtrlEvent& event) {
        header->takeWidth(event);
        const int column = event.GetColumn();
        if (column >= 0 && column < static_cast<int>(columns.size()))
            columns[column].width = event.GetWidth();
        body->updateExtent();
        event.Skip();
    });
    return body;
}

} // namespace kvui
