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
// Column steps a wheel line moves across.
constexpr int kWheelColumnSteps = 4;
}

RowsBody::RowsBody(wxWindow* parent, RowsOwner& owner, std::vector<RowsColumn>& columns)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, kSmallestBody, wxWANTS_CHARS), m_owner(owner), m_columns(columns)
{
    SetMinSize(kSmallestBody);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &RowsBody::onPaint, this);
    for (const auto& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION})
        Bind(type, &RowsBody::onMouse, this);
    Bind(wxEVT_KEY_DOWN, &RowsBody::onKey, this);
    Bind(wxEVT_MOUSEWHEEL, &RowsBody::onWheel, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        layoutScrollBars(false);
        event.Skip();
    });
    m_scrollUnit = std::max(1, m_owner.scrollUnit());
    m_virtualSize = extentFor(m_scrollUnit);
    SetVirtualSize(m_virtualSize);
}

void RowsBody::GetScrollPixelsPerUnit(int* x, int* y) const
{
    if (x != nullptr)
        *x = kColumnStep;
    if (y != nullptr)
        *y = m_scrollUnit;
}

wxPoint RowsBody::CalcScrolledPosition(const wxPoint& point) const
{
    return wxPoint(point.x - m_viewX * kColumnStep, point.y - m_viewY * m_scrollUnit);
}

wxPoint RowsBody::CalcUnscrolledPosition(const wxPoint& point) const
{
    return wxPoint(point.x + m_viewX * kColumnStep, point.y + m_viewY * m_scrollUnit);
}

void RowsBody::DoPrepareDC(wxDC& dc) const
{
    dc.SetDeviceOrigin(-m_viewX * kColumnStep, -m_viewY * m_scrollUnit);
}

wxSize RowsBody::viewSize() const
{
    wxSize size = GetClientSize();
    if (m_vBar != nullptr && m_vBar->IsShown())
        size.x -= m_vBar->GetSize().x;
    if (m_hBar != nullptr && m_hBar->IsShown())
        size.y -= m_hBar->GetSize().y;
    return wxSize(std::max(size.x, 0), std::max(size.y, 0));
}

namespace {

// The last step a view of `view` pixels may start at over `extent` pixels, in steps of `unit`:
// the extent's steps rounded up less the whole steps the view shows.
int lastStart(int extent, int view, int unit)
{
    if (extent <= view || unit <= 0)
        return 0;
    return std::max(0, (extent + unit - 1) / unit - view / unit);
}

} // namespace

wxPoint RowsBody::scrollLimit() const
{
    const wxSize view = viewSize();
    return wxPoint(lastStart(m_virtualSize.x, view.x, kColumnStep), lastStart(m_virtualSize.y, view.y, m_scrollUnit));
}

void RowsBody::Scroll(int x, int y)
{
    const wxPoint limit = scrollLimit();
    const int newX = x < 0 ? m_viewX : std::min(x, limit.x);
    const int newY = y < 0 ? m_viewY : std::min(y, limit.y);
    if (newX == m_viewX && newY == m_viewY)
        return;
    const wxPoint moved((m_viewX - newX) * kColumnStep, (m_viewY - newY) * m_scrollUnit);
    m_viewX = newX;
    m_viewY = newY;
    // Widgets popped up over a cell move with it, as they would in a scrolled window.
    for (wxWindow* child : GetChildren())
        if (child != m_hBar && child != m_vBar)
            child->Move(child->GetPosition() + moved);
    if (m_hBar != nullptr && m_hBar->GetThumbPosition() != m_viewX)
        m_hBar->SetThumbPosition(m_viewX);
    if (m_vBar != nullptr && m_vBar->GetThumbPosition() != m_viewY)
        m_vBar->SetThumbPosition(m_viewY);
    syncHeader();
    Refresh();
}

namespace {

// A bar lies in the body's own window, so a repaint of the bar is a paint of the body: the
// freeze of a rebuild must not repaint it at the thaw.
class RowsScrollBar : public wxScrollBar
{
public:
    RowsScrollBar(wxWindow* parent, int orient)
        : wxScrollBar(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, orient == wxHORIZONTAL ? wxSB_HORIZONTAL : wxSB_VERTICAL)
    {
    }

protected:
    void DoFreeze() override {}
    void DoThaw() override {}
};

} // namespace

wxScrollBar* RowsBody::makeScrollBar(int orient)
{
    auto* bar = new RowsScrollBar(this, orient);
    bar->SetSize(bar->GetBestSize());
    for (const auto& type : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                             wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        bar->Bind(type, &RowsBody::onBarScroll, this);
    return bar;
}

void RowsBody::onBarScroll(wxScrollEvent& event)
{
    if (event.GetOrientation() == wxHORIZONTAL)
        Scroll(event.GetPosition(), -1);
    else
        Scroll(-1, event.GetPosition());
}

void RowsBody::queueBarLayout()
{
    m_barsPending = false;
    if (m_barsLayoutQueued)
        return;
    m_barsLayoutQueued = true;
    CallAfter([this]() {
        m_barsLayoutQueued = false;
        layoutScrollBars(true);
    });
}

void RowsBody::layoutScrollBars(bool makeBars)
{
    const wxSize client = GetClientSize();
    // Which bars the extent needs: one bar's room can make the other needed.
    const int barV = m_vBar != nullptr ? m_vBar->GetSize().x : 0;
    const int barH = m_hBar != nullptr ? m_hBar->GetSize().y : 0;
    bool needV = m_virtualSize.y > client.y;
    bool needH = m_virtualSize.x > client.x - (needV ? barV : 0);
    if (needH && !needV)
        needV = m_virtualSize.y > client.y - barH;
    if ((needV && m_vBar == nullptr) || (needH && m_hBar == nullptr)) {
        if (makeBars) {
            if (needV && m_vBar == nullptr)
                m_vBar = makeScrollBar(wxVERTICAL);
            if (needH && m_hBar == nullptr)
                m_hBar = makeScrollBar(wxHORIZONTAL);
            // The new bars' room may change what is needed.
            layoutScrollBars(false);
            return;
        }
        // Sizes in the middle of a layout pass (a new body is 48 pixels square until its
        // sizer places it) need no bars: they are made after the next paint, which comes
        // once the toolkit has placed the body on screen.
        m_barsPending = true;
        if (IsShownOnScreen())
            Refresh();
    }
    for (wxScrollBar* bar : {m_vBar, m_hBar})
        if (bar != nullptr && bar->IsShown() != (bar == m_vBar ? needV : needH))
            bar->Show(bar == m_vBar ? needV : needH);
    // A bar is never squeezed below its own length (the toolkit complains): in a body that
    // small it runs past the edge instead.
    const wxSize view = viewSize();
    if (m_vBar != nullptr && needV) {
        const wxSize bar(m_vBar->GetSize().x, std::max(view.y, m_vBar->GetBestSize().y));
        const wxRect place(wxPoint(client.x - bar.x, 0), bar);
        if (m_vBar->GetRect() != place)
            m_vBar->SetSize(place);
    }
    if (m_hBar != nullptr && needH) {
        const wxSize bar(std::max(view.x, m_hBar->GetBestSize().x), m_hBar->GetSize().y);
        const wxRect place(wxPoint(0, client.y - bar.y), bar);
        if (m_hBar->GetRect() != place)
            m_hBar->SetSize(place);
    }

    const wxPoint limit = scrollLimit();
    if (m_viewX > limit.x || m_viewY > limit.y)
        Scroll(std::min(m_viewX, limit.x), std::min(m_viewY, limit.y));
    auto setBar = [](wxScrollBar* bar, int position, int extent, int shown, int unit) {
        if (bar == nullptr || !bar->IsShown())
            return;
        const int range = (extent + unit - 1) / unit;
        const int page = std::max(1, shown / unit);
        if (bar->GetThumbPosition() != position || bar->GetRange() != range || bar->GetThumbSize() != page
            || bar->GetPageSize() != page)
            bar->SetScrollbar(position, page, range, page);
    };
    setBar(m_vBar, m_viewY, m_virtualSize.y, view.y, m_scrollUnit);
    setBar(m_hBar, m_viewX, m_virtualSize.x, view.x, kColumnStep);
}

void RowsBody::onWheel(wxMouseEvent& event)
{
    const bool across = event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL || event.ShiftDown();
    const wxPoint limit = scrollLimit();
    if ((across ? limit.x : limit.y) == 0) {
        event.Skip(); // nothing to scroll here: the window around may
        return;
    }
    int& rotation = m_wheelRotation[across ? 0 : 1];
    rotation += event.GetWheelRotation();
    const int delta = std::max(1, event.GetWheelDelta());
    const int notches = rotation / delta;
    rotation -= notches * delta;
    const int lines = notches * std::max(1, event.GetLinesPerAction());
    if (lines == 0)
        return;
    if (!across)
        Scroll(-1, std::max(0, m_viewY - lines));
    else if (event.GetWheelAxis() == wxMOUSE_WHEEL_HORIZONTAL)
        Scroll(std::max(0, m_viewX + lines * kWheelColumnSteps), -1);
    else
        Scroll(std::max(0, m_viewX - lines * kWheelColumnSteps), -1);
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
    // The view keeps its first row when the rows' height changes.
    const bool unitChanged = unit != m_scrollUnit;
    m_scrollUnit = unit;
    const wxSize size = extentFor(unit);
    if (size != m_virtualSize || unitChanged) {
        m_virtualSize = size;
        SetVirtualSize(size);
        layoutScrollBars(false);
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
    wxWindow::DoSetSize(x, y, width, height, sizeFlags);
}

bool RowsBody::SetFont(const wxFont& font)
{
    if (!wxWindowBase::SetFont(font))
        return false;
    Refresh();
    return true;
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
    const int unit = std::max(1, m_owner.scrollUnit());
    const int top = m_owner.rowTop(row);
    const int bottom = top + m_owner.rowHeight(row);
    const int height = viewSize().y;
    const int viewTop = m_viewY * unit;
    const int viewBottom = viewTop + height;
    if (top < viewTop)
        Scroll(-1, top / unit);
    else if (bottom > viewBottom)
        Scroll(-1, std::min(top, bottom - height + unit - 1) / unit);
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
    // Shown on screen without a size change since bars were wanted: made once this paint is
    // done, never while the toolkit draws.
    if (m_barsPending)
        queueBarLayout();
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
    explicit RowsHeader(wxWindow* parent)
    {
        // Made here, so that the colours it takes from the list on creation come to the
        // override below.
        Create(parent, wxID_ANY);
    }

    /// The header paints every pixel from its own colours: the toolkit style a colour change
    /// parses is never seen.
    bool SetForegroundColour(const wxColour& colour) override
    {
        if (!wxWindowBase::SetForegroundColour(colour))
            return false;
        Refresh();
        return true;
    }
    bool SetBackgroundColour(const wxColour& colour) override
    {
        if (!wxWindowBase::SetBackgroundColour(colour))
            return false;
        Refresh();
        return true;
    }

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
    auto* header = new RowsHeader(panel);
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
