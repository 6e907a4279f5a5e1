/*
 * Shows a bitmap until the first animation tick, then paints a grid of dots whose levels come from
 * the model. A double-click restarts the model and starts the timer; each timer event advances the
 * model and requests a repaint, and painting reads the model without changing it. Both pictures
 * are composed in a buffer that is copied to the target at the end.
 */
#include "app/shell/dialogs/qScopeBanner.h"

#include <wx/dcclient.h>

#include <chrono>

wxIMPLEMENT_CLASS(qScopeBanner, kvui::Window);

namespace {

std::uint32_t tickCountMs()
{
    using namespace std::chrono;
    // The narrowing wraps after about 49.7 days, which is harmless as the value only seeds the
    // random generator.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

qScopeBanner::qScopeBanner(wxWindow* parent, wxBitmap* picture, const wxPoint& pos, const wxSize& size, long style)
    : m_model(tickCountMs())
{
    // One brush for each palette index is made up front, so painting does not create a brush for
    // every dot.
    for (int index = 0; index < 64; ++index) {
        const qScopeBannerColour colour = qScopeBannerModel::paletteColour(index);
        m_brushes[index] = wxBrush(wxColour(colour.red, colour.green, colour.blue, 255));
    }
    // Ownership is taken before Create, so the bitmap is freed even when creation fails and the
    // constructor returns early.
    std::unique_ptr<wxBitmap> owned(picture);
    if (!Create(parent, wxID_ANY, pos, size, kvui::KVStyle(), L"qScopeBanner", style))
        return;
    m_picture = std::move(owned);
    InvalidateBestSize();
    SetMinSize(size);
    // The paint handler covers the whole client area, so background erasing is turned off here and
    // by the empty erase handler below; erasing first would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &qScopeBanner::onPaint, this);
    Bind(wxEVT_SIZE, &qScopeBanner::onSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    // The owner and id must be set before the Bind below, which filters on the timer's id.
    m_timer.SetOwner(this, wxWindow::NewControlId());
    Bind(wxEVT_TIMER, &qScopeBanner::onTimer, this, m_timer.GetId());
    Bind(wxEVT_LEFT_DCLICK, &qScopeBanner::onDoubleClick, this);
}

qScopeBanner::~qScopeBanner()
{
    m_timer.Stop();
}

wxSize qScopeBanner::DoGetBestSize() const
{
    if (m_picture != nullptr && m_picture->IsOk())
        return m_picture->GetSize();
    return kvui::Window::DoGetBestSize();
}

void qScopeBanner::startAnimation()
{
    m_model.restart();
    // 16 ms gives roughly 60 ticks a second. The picture stays up until the first of them, because
    // tick, not restart, switches the model to animating.
    m_timer.Start(16);
}

void qScopeBanner::animate()
{
    m_model.tick();
    Refresh(false);
}

void qScopeBanner::onTimer(wxTimerEvent&)
{
    animate();
}

void qScopeBanner::onDoubleClick(wxMouseEvent&)
{
    startAnimation();
}

void qScopeBanner::onSize(wxSizeEvent& event)
{
    Refresh(true);
    event.Skip();
}

void qScopeBanner::onPaint(wxPaintEvent&)
{
    wxPaintDC target(this);
    draw(target);
}

void qScopeBanner::draw(wxDC& target)
{
    if (m_picture == nullptr || !m_picture->IsOk())
        return;
    const wxSize client = GetClientSize();
    if (client.x <= 0 || client.y <= 0)
        return;
    m_buffer.begin(client);
    m_buffer.SetBackground(GetBackgroundColour());
    m_buffer.Clear();
    if (!m_model.isAnimating()) {
        m_buffer.DrawBitmap(*m_picture, 0, 0);
    } else {
        m_buffer.SetBackground(*wxBLACK_BRUSH);
        m_buffer.Clear();
        const int columns = qScopeBannerModel::columnsFor(m_picture->GetWidth());
        const int rows = qScopeBannerModel::rowsFor(m_picture->GetHeight());
        const std::vector<qScopeBannerLevels> dots = m_model.dotLevels(columns, rows);
        m_buffer.SetPen(*wxTRANSPARENT_PEN);
        for (int c = 0; c < columns; ++c) {
            for (int r = 0; r < rows; ++r) {
                // The levels are stored column by column: with 5 rows, column 2 and row 3 is
                // element 13. Dots are 8 pixels wide on a 10 pixel pitch, leaving gaps of 2.
                m_buffer.SetBrush(m_brushes[dots[static_cast<std::size_t>(c) * rows + r].paletteIndex()]);
                m_buffer.DrawEllipse(10 * c, 10 * r, 8, 8);
            }
        }
    }
    m_buffer.end(target);
}
