#pragma once

// Inside the library (and its tests): the owner-drawn body that lists and trees share. A
// header of columns over a scrolled area that draws only the visible rows, so thousands of
// rows cost no more than a screenful.

#include "platform/kvwidgets/Window.h"

#include <wx/dc.h>
#include <wx/headerctrl.h>
#include <wx/scrolbar.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvui {

/// What a screenful of rows shows, folded into one number: a rebuild that ends with the
/// rows it began with need not paint them again.
class DrawingKey
{
public:
    void add(std::uint64_t value)
    {
        m_key = (m_key ^ value) * 0x100000001b3ULL;
        m_key ^= m_key >> 29;
    }
    void add(const wxString& text)
    {
        add(std::hash<std::wstring_view>{}(std::wstring_view(text.wc_str(), text.length())));
    }
    void add(const wxColour& colour) { add(colour.IsOk() ? std::uint64_t(colour.GetRGBA()) : ~std::uint64_t(0)); }
    std::uint64_t value() const { return m_key; }

private:
    std::uint64_t m_key = 0xcbf29ce484222325ULL;
};

/// The background a row is drawn on: selected rows take the selection colour, dimmer when the
/// list or tree does not have the focus.
const wxColour& rowBackgroundColour(bool selected, bool focused);

/// Draws a check box as the toolkit does, from a picture kept per size, state and background:
/// the toolkit builds a style context for every box it draws, which made the boxes half the
/// cost of painting a row.
void drawCheckBox(wxWindow* window, wxDC& dc, const wxRect& box, bool checked, const wxColour& background);

/// Text sizes in the fonts of a list or tree, each text measured once: rows are rebuilt on
/// every frame with mostly the same texts. Forgets everything when the font changes.
class TextSizes
{
public:
    /// Width of text as the DC (with its font set) draws it.
    int width(wxDC& dc, const wxString& text);
    /// The DC's character height (its font set).
    int charHeight(wxDC& dc);

private:
    bool sameFont(const wxDC& dc);

    wxFont m_font;
    int m_charHeight = -1;
    std::unordered_map<std::wstring, int> m_widths;
};

struct RowsColumn
{
    wxString title;
    int width = 80;
    bool iconColumn = false;
    bool hidden = false;
    /// Header style bits (the list's sort markers).
    int style = 0;
    /// The width it takes on screen.
    int shownWidth() const { return hidden ? 0 : width; }
};

/// The columns a paint reaches, [first, end): those with any part inside the body's width.
/// Cells scrolled out of sight are neither drawn nor part of what decides a repaint.
struct ColumnSpan
{
    int first = 0;
    int end = 0;
    bool contains(int column) const { return column >= first && column < end; }
};

/// What the body asks of the list or tree it serves.
class RowsOwner
{
public:
    virtual ~RowsOwner() = default;
    virtual int rowCount() const = 0;
    /// Rows may differ in height; tops grow with the row number.
    virtual int rowTop(int row) const = 0;
    virtual int rowHeight(int row) const = 0;
    /// The row whose span holds y (unscrolled), or -1.
    virtual int rowAtY(int y) const = 0;
    virtual int totalHeight() const = 0;
    /// The vertical scroll step.
    virtual int scrollUnit() const = 0;
    virtual void drawRow(wxDC& dc, int row, const wxRect& rowRect, const ColumnSpan& columns) = 0;
    /// Everything drawRow draws for the row in those columns (not where: the body adds that).
    virtual void addRowKey(DrawingKey& key, int row, const ColumnSpan& columns) const = 0;
    /// Whatever else changes how the rows look (focus, pictures).
    virtual void addViewKey(DrawingKey& key) const = 0;
    /// A mouse event over the body: the row and column under it (-1 when none).
    virtual void onRowMouse(wxMouseEvent& event, int row, int column) = 0;
    virtual void onRowKey(wxKeyEvent& event) = 0;
};

/// The rows' window. It scrolls itself rather than living in a toolkit scrolled window: that
/// made every list and tree cost a native scrolled window with its two bars, though most of
/// them are hidden or hold fewer rows than they show. Its scroll bars are made the first time
/// its rows or columns do not fit while it is on screen, and lie over the edge of the rows.
class KVWIDGETS_API RowsBody : public wxWindow
{
public:
    RowsBody(wxWindow* parent, RowsOwner& owner, std::vector<RowsColumn>& columns);

    // Scrolling, in steps: kColumnStep pixels across, the owner's scroll unit down (the
    // calls of the toolkit's scrolled windows, which the callers were written against).
    static constexpr int kColumnStep = 8;
    /// Moves the view to step (x, y), each clamped to its range; -1 keeps a direction.
    void Scroll(int x, int y);
    wxPoint GetViewStart() const { return wxPoint(m_viewX, m_viewY); }
    void GetScrollPixelsPerUnit(int* x, int* y) const;
    wxPoint CalcScrolledPosition(const wxPoint& point) const;
    wxPoint CalcUnscrolledPosition(const wxPoint& point) const;
    void DoPrepareDC(wxDC& dc) const;
    /// The client area less the scroll bars shown over it: what the rows can be seen in.
    wxSize viewSize() const;
    /// The scroll bar of wxHORIZONTAL or wxVERTICAL; null until first needed.
    wxScrollBar* scrollBar(int orient) const { return orient == wxHORIZONTAL ? m_hBar : m_vBar; }

    /// The row and column at a point of the body's client area (-1 when none).
    int rowAt(const wxPoint& point) const;
    int columnAt(int x) const;
    /// The left edge and width of a column in unscrolled coordinates.
    wxRect cellRect(int row, int column) const;
    /// Client-area rectangle of a cell (scrolled), for popups placed over it.
    wxRect cellClientRect(int row, int column) const;
    /// After rows or columns changed: the scroll extent follows, and the rows repaint when
    /// the extent or what the visible rows show changed.
    void updateExtent();
    /// Repaints now and updates the extent once at the next idle, however many changes
    /// come first, so filling thousands of rows stays linear. While the body is frozen
    /// (a rebuild), the repaint waits for the thaw and happens only when what the visible
    /// rows show is not what was last painted.
    void scheduleExtentUpdate();
    /// A repaint asked for while frozen: decided at the thaw, as above.
    void refreshWhenChanged();
    /// Runs a scheduled extent update now.
    void syncExtent();
    void ensureVisible(int row);
    int firstVisibleRow() const;

    wxHeaderCtrlSimple* header = nullptr;
    /// The width the header shows for a column (-1 when it has none such).
    int headerColumnWidth(int column) const;

protected:
    void DoFreeze() override;
    void DoThaw() override;
    /// Never smaller than its scroll bars need: a squeezed list is cut off by its parent instead.
    void DoSetSize(int x, int y, int width, int height, int sizeFlags) override;
    wxSize DoGetBestSize() const override { return GetMinSize(); }

public:
    /// Kept for the rows' own drawing and measuring: the window paints all of itself, so the
    /// toolkit style a font change parses is never seen.
    bool SetFont(const wxFont& font) override;

protected:

private:
    std::uint64_t visibleKey() const;
    ColumnSpan shownColumns() const;
    /// The scroll extent the columns and rows take, in whole scroll steps of unit.
    wxSize extentFor(int unit) const;
    /// Calls visit(row, top) for each row with any part in the client area, top to bottom.
    template <typename Visit>
    void forEachVisibleRow(Visit visit) const;
    void onPaint(wxPaintEvent& event);
    void onMouse(wxMouseEvent& event);
    void onKey(wxKeyEvent& event);
    void onWheel(wxMouseEvent& event);
    void onBarScroll(wxScrollEvent& event);
    void syncHeader();
    /// The largest view start in each direction for the current extent and view.
    wxPoint scrollLimit() const;
    /// Shows, hides and places the scroll bars the extent and size need and clamps the view
    /// start; bars that do not exist yet are made when makeBars is set, else asked for later.
    void layoutScrollBars(bool makeBars);
    /// Lays the bars out at the next idle, making those still needed.
    void queueBarLayout();
    wxScrollBar* makeScrollBar(int orient);

    RowsOwner& m_owner;
    std::vector<RowsColumn>& m_columns;
    int m_headerOffset = 0;
    bool m_extentPending = false;
    bool m_checkPending = false;
    // What the last paint showed (valid once painted).
    std::uint64_t m_paintedKey = 0;
    bool m_painted = false;
    wxSize m_virtualSize{-1, -1};
    int m_scrollUnit = -1;
    int m_viewX = 0;
    int m_viewY = 0;
    wxScrollBar* m_hBar = nullptr;
    wxScrollBar* m_vBar = nullptr;
    // Bars were wanted before the body was placed on screen: asked for again after its next paint.
    bool m_barsPending = false;
    bool m_barsLayoutQueued = false;
    int m_wheelRotation[2] = {0, 0};
};

/// Puts a header and a body into `panel` with a vertical sizer; returns the body.
RowsBody* createRowsBody(wxWindow* panel, RowsOwner& owner, std::vector<RowsColumn>& columns);

} // namespace kvui
