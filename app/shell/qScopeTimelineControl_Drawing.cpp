// The timeline's six node UIs: what each draws and where each takes the pointer.

#include "app/shell/qScopeTimelineControl.h"

#include "platform/kvwidgets/GUIServices.h"

#include <wx/dcmemory.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const wxColour darkGrey(45, 45, 45);
const wxColour midGrey(150, 150, 150);
const wxColour nearBlack(15, 15, 15);
const wxColour amber(240, 180, 30);

kvui::GUIServices& services()
{
    return kvui::GUIServices::get();
}

// The label font of the GUI services; the toolkit's small font while those have none.
const wxFont& labelFont()
{
    const wxFont& font = services().getSmallFont();
    return font.IsOk() ? font : *wxSMALL_FONT;
}

// The backdrop: it fills the window, then lays the scrollbar strip, the slice, the minor ticks and
// the labelled ticks over it in that order, so a later layer covers an earlier one where they
// meet.
class RootUI : public qScopeTimelineUserInterface
{
public:
    using qScopeTimelineUserInterface::qScopeTimelineUserInterface;

    void update() override
    {
        // Kept as a member so that draw does not derive the shade again; a new control edge colour
        // shows once update has run again.
        m_sliceBrush = wxBrush(kvui::GUIServices::adjustLuminescence(services().getControlEdgeColour(), 0.07));
    }
    // Accepts each point, including those in the strip beside the thumb, which the scrollbar UIs
    // refuse.
    bool hitTest(const kvui::GuiNode&, const wxPoint&) override { return true; }

    void draw(wxDC& dc, const wxPoint&, const kvui::GuiNodeTransform&, kvui::GuiNode&, bool) override
    {
        const TimelineModel& model = m_control.model();
        const int w = model.width();
        const int h = model.height();
        // labelHeight also selects the label font into dc, which the DrawText calls below rely on.
        const int th = m_control.labelHeight(dc);
        const int step = m_control.tickStep(dc);
        const TimelineModel::Visible v = model.visible();
        // Rounds the range outwards to multiples of the step, so intervals cut by either edge
        // still get their ticks: with step 50, a range of 130 to 420 becomes 100 to 450.
        const float first = std::floor(v.start / float(step)) * float(step);
        const float last = std::ceil(v.end / float(step)) * float(step);

        dc.SetBrush(wxBrush(darkGrey));
        dc.SetPen(wxPen(darkGrey));
        dc.DrawRectangle(0, 0, w, h);
        dc.SetBrush(services().getControlBackgroundBrush());
        dc.SetPen(services().getControlEdgePen());
        // The strip's ten pixels match the thumb's height and the y limit of 10 in the hit tests.
        dc.DrawRectangle(0, 0, w, 10);
        if (model.hasSlice()) {
            const int x0 = model.frameToX(float(model.sliceStart()));
            const int x1 = model.frameToX(float(model.sliceEnd()));
            dc.SetBrush(m_sliceBrush);
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.DrawRectangle(x0, 10, x1 - x0, h - 10);
        }
        // Minor ticks stop above two rows of text, the slider's number and the tick labels. With h
        // 60 and th 13 they run from 22 to 32; with h 50 and th 14 the bottom would be 20, so none
        // are drawn.
        const int minorBottom = h - 2 * th - 2;
        if (minorBottom - 22 > 0) {
            dc.SetPen(wxPen(kvui::GUIServices::alphaBlend(darkGrey, nearBlack, 0.4), 1, wxPENSTYLE_SOLID));
            const float minor = model.minorTickStep(step);
            // minor has to be above zero, or this loop would not end.
            for (float f = first; f <= last; f += minor) {
                const int x = model.frameToX(f);
                dc.DrawLine(x, 22, x, minorBottom);
            }
        }
        dc.SetPen(wxPen(nearBlack));
        dc.SetTextForeground(midGrey);
        // Both series of ticks start at first, so the darker, longer line has to come second to
        // cover the minor one there.
        for (int f = int(first); float(f) <= last; f += step) {
            const int x = model.frameToX(float(f));
            dc.DrawLine(x, 22, x, h - 2);
            // The last label moves left of the edge rather than being cut by it.
            dc.DrawText(wxString::Format(L"%d", f), model.labelLeft(x, m_control.labelWidth(dc, f)), h - th);
        }
    }

private:
    wxBrush m_sliceBrush;
};

// The amber line and number of the current frame. paintNodes draws this UI separately, over the
// kept picture, so it can follow the current frame without that picture being redrawn.
class SliderUI : public qScopeTimelineUserInterface
{
public:
    using qScopeTimelineUserInterface::qScopeTimelineUserInterface;

    // The whole area below the strip counts, not just the pixels near the line.
    bool hitTest(const kvui::GuiNode&, const wxPoint& point) override { return point.y > 10; }

    void draw(wxDC& dc, const wxPoint&, const kvui::GuiNodeTransform&, kvui::GuiNode&, bool) override
    {
        const TimelineModel& model = m_control.model();
        const int w = model.width();
        const int h = model.height();
        // Has to precede GetTextExtent: it puts the label font into dc, and the number is measured
        // and drawn in that font.
        const int th = m_control.labelHeight(dc);
        const int c = model.frameToX(float(model.currentFrame()));
        dc.SetPen(wxPen(amber));
        // Two neighbouring columns make a line two pixels wide. It starts at 26, below the
        // activity strip, whose last row is 24.
        dc.DrawLine(c, 26, c, h - 1);
        dc.DrawLine(c + 1, 26, c + 1, h - 1);
        const wxString text = wxString::Format(L"%d", model.currentFrame());
        const int tw = dc.GetTextExtent(text).x;
        // The number sits one row above the tick labels if y stays at least 20 there, else it
        // shares their row: h 60 and th 13 give y 34, while h 40 and th 13 give y 27.
        const int y = h - 2 * th + 1 >= 21 ? h - 2 * th : h - th;
        // Near the right edge the number goes to the left of the slider.
        const int x = c + 4 + tw >= w ? c - tw - 4 : c + 4;
        dc.SetTextForeground(amber);
        dc.DrawText(text, x, y);
    }
};

// Five lanes of marks on a black strip from y 10 to 24. Lanes are two pixels tall and start three
// apart, which leaves one black row below each.
class ActivityOverlayUI : public qScopeTimelineUserInterface
{
public:
    using qScopeTimelineUserInterface::qScopeTimelineUserInterface;

    void update() override
    {
        // The blend weight goes from 0 to 7/8, one brush per count.
        for (int k = 0; k < 8; ++k)
            m_characterBrushes[k] =
                wxBrush(kvui::GUIServices::alphaBlend(wxColour(16, 140, 4), wxColour(26, 237, 14), double(k) / 8.0));
    }
    bool hitTest(const kvui::GuiNode&, const wxPoint& point) override { return point.y > 10; }

    void draw(wxDC& dc, const wxPoint&, const kvui::GuiNodeTransform&, kvui::GuiNode&, bool) override
    {
        const TimelineModel& model = m_control.model();
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(nearBlack));
        dc.DrawRectangle(0, 10, model.width(), 15);
        // Fills the buckets that the five lanes below read, so it has to come before them.
        model.buckets(m_control.tickStep(dc), m_buckets);
        // One lane per kind of mark. Neighbouring buckets overlap, so a run of buckets with
        // the same mark is one rectangle; runs are drawn left to right, as the buckets
        // were, so where two differ the right one still covers the overlap.
        using Brush = const wxBrush*;
        // An error log takes the lane from a plain log in the same bucket.
        drawLane(dc, 10, [this](const TimelineModel::Bucket& b) -> Brush {
            return b.errorLog ? &m_errorLog : b.log ? &m_log : nullptr;
        });
        drawLane(dc, 13, [this](const TimelineModel::Bucket& b) -> Brush { return b.feedback ? &m_feedback : nullptr; });
        drawLane(dc, 16, [this](const TimelineModel::Bucket& b) -> Brush {
            return b.directInvoke ? &m_directInvoke : nullptr;
        });
        // The count itself is the brush index, so characterUpdates must stay below 8; a count of 0
        // draws nothing.
        drawLane(dc, 19, [this](const TimelineModel::Bucket& b) -> Brush {
            return b.characterUpdates > 0 ? &m_characterBrushes[b.characterUpdates] : nullptr;
        });
        drawLane(dc, 22, [this](const TimelineModel::Bucket& b) -> Brush { return b.marked ? &m_marker : nullptr; });
    }

private:
    // Walks the buckets once, growing a run while the brush stays the same object and the next
    // bucket touches or overlaps it. Buckets at 0 and 5, each 6 wide, with the same brush give one
    // rectangle from 0 to 11; a third at 20 starts another. brushOf returns pointers to member
    // brushes, so comparing addresses is enough to tell marks apart.
    template <typename BrushOf>
    void drawLane(wxDC& dc, int y, BrushOf brushOf) const
    {
        const wxBrush* runBrush = nullptr;
        int runStart = 0, runEnd = 0;
        auto flush = [&] {
            // Null means buckets without this lane's mark, or that no bucket has been read yet.
            if (runBrush == nullptr)
                return;
            dc.SetBrush(*runBrush);
            dc.DrawRectangle(runStart, y, runEnd - runStart, 2);
        };
        for (const TimelineModel::Bucket& bucket : m_buckets) {
            const wxBrush* brush = brushOf(bucket);
            if (brush != nullptr && brush == runBrush && bucket.x <= runEnd) {
                // max keeps a bucket that ends earlier from shortening the run.
                runEnd = std::max(runEnd, bucket.x + bucket.width);
                continue;
            }
            flush();
            // A bucket without the mark also starts a run, with a null brush. That ends the
            // coloured run before it, and flush later drops the empty one.
            runBrush = brush;
            runStart = bucket.x;
            runEnd = bucket.x + bucket.width;
        }
        // The loop flushes a run only when another follows, so the last one is still open here.
        flush();
    }

    wxBrush m_characterBrushes[8];
    wxBrush m_log{wxColour(140, 140, 140)};
    wxBrush m_errorLog{wxColour(255, 10, 120)};
    wxBrush m_feedback{wxColour(31, 129, 255)};
    wxBrush m_directInvoke{wxColour(250, 220, 30)};
    wxBrush m_marker{wxColour(250, 20, 250)};
    std::vector<TimelineModel::Bucket> m_buckets;
};

// The thumb of the scrollbar: the visible range against the whole capture.
class ScrollbarUI : public qScopeTimelineUserInterface
{
public:
    using qScopeTimelineUserInterface::qScopeTimelineUserInterface;

    // The button UIs inherit this and draw with the brushes and pen it sets.
    void update() override
    {
        m_fill = wxBrush(services().getControlScrollbarColour());
        m_highlightFill = wxBrush(services().getControlScrollbarHighlightColour());
        m_edge = wxPen(services().getControlEdgeColour());
    }
    bool hitTest(const kvui::GuiNode&, const wxPoint& point) override
    {
        // Both ends are inclusive. The button UIs begin their own test with this one, so a point
        // on a button passes here too.
        const TimelineModel& model = m_control.model();
        const TimelineModel::Visible v = model.visible();
        return model.thumbLength() > 0 && model.scrollX(v.start) <= point.x && point.x <= model.scrollX(v.end) &&
               point.y <= 10;
    }
    void draw(wxDC& dc, const wxPoint&, const kvui::GuiNodeTransform&, kvui::GuiNode&, bool highlighted) override
    {
        const TimelineModel& model = m_control.model();
        // The same condition as in hitTest, so a thumb that is not drawn takes no pointer either.
        if (model.thumbLength() <= 0)
            return;
        dc.SetPen(m_edge);
        dc.SetBrush(highlighted ? m_highlightFill : m_fill);
        dc.DrawRectangle(model.scrollX(model.visible().start), 0, model.thumbLength(), 10);
    }

protected:
    wxBrush m_fill, m_highlightFill;
    wxPen m_edge;
};

// A grip at one end of the thumb: side 0 is the left end, any other value the right. Its place is
// worked out from the visible range on each call, so it moves with the thumb.
class ScrollbarButtonUI : public ScrollbarUI
{
public:
    ScrollbarButtonUI(qScopeTimelineControl& control, int id, int side) : ScrollbarUI(control, id), m_side(side) {}

    bool hitTest(const kvui::GuiNode& node, const wxPoint& point) override
    {
        if (!ScrollbarUI::hitTest(node, point))
            return false;
        const TimelineModel& model = m_control.model();
        const TimelineModel::Visible v = model.visible();
        // With the thumb from 100 to 300 and a button width of 8, the left button takes 100 to 108
        // and the right one 292 to 300.
        return m_side == 0 ? point.x <= model.scrollX(v.start) + model.buttonWidth()
                           : point.x >= model.scrollX(v.end) - model.buttonWidth();
    }
    void draw(wxDC& dc, const wxPoint&, const kvui::GuiNodeTransform&, kvui::GuiNode&, bool highlighted) override
    {
        const TimelineModel& model = m_control.model();
        const int b = model.buttonWidth();
        if (b <= 0)
            return;
        const TimelineModel::Visible v = model.visible();
        const int x = m_side == 0 ? model.scrollX(v.start) : model.scrollX(v.end) - b;
        dc.SetPen(m_edge);
        dc.SetBrush(highlighted ? m_highlightFill : m_fill);
        dc.DrawRectangle(x, 0, b, 10);
        // The grip dots sit one pixel inside the outer edge: with b 8, a left button at 100 has
        // them at 101 and a right button at 292 has them at 298.
        const int grip = m_side == 0 ? x + 1 : x + b - 2;
        dc.DrawPoint(grip, 1);
        dc.DrawPoint(grip, 8);
    }

private:
    int m_side;
};

class LeftButtonUI : public ScrollbarButtonUI
{
public:
    LeftButtonUI(qScopeTimelineControl& control, int id) : ScrollbarButtonUI(control, id, 0) {}
};

class RightButtonUI : public ScrollbarButtonUI
{
public:
    RightButtonUI(qScopeTimelineControl& control, int id) : ScrollbarButtonUI(control, id, 1) {}
};

} // namespace

// The caller owns the result. An id without a case of its own yields the right button, so a new id
// needs a case here. update is virtual and therefore runs after construction, once the derived
// class is complete.
std::unique_ptr<qScopeTimelineUserInterface> makeTimelineUI(qScopeTimelineControl& control, int id)
{
    std::unique_ptr<qScopeTimelineUserInterface> ui;
    switch (id) {
    case qScopeTimelineUserInterface::RootId: ui = std::make_unique<RootUI>(control, id); break;
    case qScopeTimelineUserInterface::SliderId: ui = std::make_unique<SliderUI>(control, id); break;
    case qScopeTimelineUserInterface::ActivityOverlayId: ui = std::make_unique<ActivityOverlayUI>(control, id); break;
    case qScopeTimelineUserInterface::ScrollbarId: ui = std::make_unique<ScrollbarUI>(control, id); break;
    case qScopeTimelineUserInterface::LeftButtonId: ui = std::make_unique<LeftButtonUI>(control, id); break;
    default: ui = std::make_unique<RightButtonUI>(control, id); break;
    }
    // Colours are read when the UIs are built.
    ui->update();
    return ui;
}

// Selects the label font into dc on each call, so callers can measure and draw right after it. A
// changed font drops the kept sizes. They are not kept per device context: the window's and the
// memory picture's share them.
qScopeTimelineControl::LabelSizes& qScopeTimelineControl::labelSizes(wxDC& dc) const
{
    dc.SetFont(labelFont());
    if (!(m_labelSizes.font == labelFont())) {
        m_labelSizes.font = labelFont();
        m_labelSizes.height = -1;
        m_labelSizes.widths.clear();
    }
    return m_labelSizes;
}

int qScopeTimelineControl::labelHeight(wxDC& dc) const
{
    LabelSizes& sizes = labelSizes(dc);
    // -1 marks a height not yet measured in this font.
    if (sizes.height < 0)
        sizes.height = dc.GetTextExtent(L"01WiIqQpP").y;
    return sizes.height;
}

int qScopeTimelineControl::labelWidth(wxDC& dc, int frame) const
{
    LabelSizes& sizes = labelSizes(dc);
    const auto known = sizes.widths.find(frame);
    if (known != sizes.widths.end())
        return known->second;
    const int width = dc.GetTextExtent(wxString::Format(L"%d", frame)).x;
    // Emptying the map here bounds it at 4097 entries; width is a local copy, so it survives the
    // clearing.
    if (sizes.widths.size() > 4096) // zooming asks for ever new numbers
        sizes.widths.clear();
    sizes.widths.emplace(frame, width);
    return width;
}

int qScopeTimelineControl::tickStep(wxDC& dc) const
{
    // The model chooses the step and gets label widths through this callback, so they come from
    // the kept sizes where possible.
    return m_model.tickStep([&](int frame) { return labelWidth(dc, frame); });
}

// The size comes from the model, so nothing is painted while that has no area. Whatever the kept
// nodes draw must be reflected in the size, revision, highlight or font compared below, or an old
// picture stays on screen.
void qScopeTimelineControl::paintNodes(wxDC& dc)
{
    const int w = m_model.width();
    const int h = m_model.height();
    if (w <= 0 || h <= 0)
        return;
    const wxFont& font = labelFont();
    Background& bg = m_background;
    // IsOk comes first because a bitmap that has not been made yet has no size to ask for.
    const bool sized = bg.picture.IsOk() && bg.picture.GetWidth() == w && bg.picture.GetHeight() == h;
    if (!sized || bg.revision != m_model.revision() || bg.highlighted != getHighlightedNode() || !(bg.font == font)) {
        // A stale picture of the right size is redrawn in place; a new size needs a new bitmap.
        if (!sized)
            bg.picture = wxBitmap(w, h);
        // Lives in this block alone: the bitmap has to leave the memory context before DrawBitmap
        // uses it below.
        wxMemoryDC memory(bg.picture);
        memory.SetBackground(services().getDialogBackgroundBrush());
        memory.Clear();
        // m_slider is the node to leave out; drawn here, its old position would stay in the
        // picture beside the new one.
        drawNodes(memory, getRoot(), getHighlightedNode(), m_slider);
        // Stored after the drawing, so the next paint compares against what the picture now holds.
        bg.revision = m_model.revision();
        bg.highlighted = getHighlightedNode();
        bg.font = font;
    }
    dc.DrawBitmap(bg.picture, 0, 0);
    // The slider is drawn last: it shares no pixel with the scrollbar strip drawn after it
    // in the node order.
    drawNodes(dc, *m_slider, getHighlightedNode());
}
