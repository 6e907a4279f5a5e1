#pragma once

// The timeline: the one owner of the current frame. It draws the scrollbar strip, the
// activity strip, the frame ticks, the current-frame slider and the selected slice, and
// turns the mouse into scrubbing, slice selection, panning and zooming of the visible
// range. Every change of the current frame goes through setCurrentFrame, which tells the
// timeline observers (the decoder among them).

#include "app/capture/qScopeNetBufferObserver.h"
#include "app/shell/TimelineModel.h"
#include "framework/scripting/ColourManager.h"
#include "platform/kvwidgets/GuiNode.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/font.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

class ObserverHub;
class qScopeTimelineControl;
class qScopeTimelineStateMachine;

/// The base of the timeline's six node UIs: the owning control and the UI's id.
class qScopeTimelineUserInterface : public kvui::GuiNodeUI
{
public:
    enum Id
    {
        RootId = 0,
        SliderId = 1,
        ActivityOverlayId = 2,
        ScrollbarId = 3,
        LeftButtonId = 4,
        RightButtonId = 5,
    };

    qScopeTimelineUserInterface(qScopeTimelineControl& control, int id) : m_control(control), m_id(id) {}
    int getId() const { return m_id; }
    bool keepsHighlight(const kvui::GuiNode&) const override { return false; }

protected:
    qScopeTimelineControl& m_control;
    int m_id;
};

class qScopeTimelineControl : public kvui::GuiNodeWindow, public ORV::ColourObserver, public qScopeNetBufferObserver
{
public:
    /// The mouse states, by number.
    enum State
    {
        Drag = 0,
        SelectSlice = 1,
        Pan = 2,
        Zoom = 3,
    };

    /// Sets gTimelineControl and joins the hub's net-buffer list.
    qScopeTimelineControl();
    ~qScopeTimelineControl() override;

    /// Makes the window ("GuiNodeWindow") in the parent and builds its nodes.
    bool create(wxWindow* parent);

    /// Clamps to [1, N], stores, tells the timeline observers and repaints; nothing while
    /// the capture has no frames. Also when the frame does not change.
    void setCurrentFrame(int frame);
    void stepCurrentFrame(int delta);
    int getCurrentFrame() const { return m_model.currentFrame(); }
    int getFrameCount() const { return m_model.frameCount(); }
    /// (0, 0) when no slice is selected.
    void getSlice(int& start, int& end) const;
    /// Selects a slice without telling the observers; equal ends clear it.
    void setSlice(int a, int b);
    void clearFrameMarkers();
    void markFrame(int frame);

    void onBufferReset(qScopeNetBuffer* buffer) override;
    void onBufferLoaded(qScopeNetBuffer* buffer) override;
    void onBufferChanged(qScopeNetBuffer*) override {}
    void onColourSchemeChanged() override;

    const TimelineModel& model() const { return m_model; }
    TimelineModel& model() { return m_model; }

    // For the mouse states and the UIs.
    kvui::GuiNode* sliderNode() const { return m_slider; }
    kvui::GuiNode* scrollbarNode() const { return m_scrollbar; }
    kvui::GuiNode* leftButtonNode() const { return m_leftButton; }
    kvui::GuiNode* rightButtonNode() const { return m_rightButton; }
    bool isScrollbarPart(const kvui::GuiNode* node) const
    {
        return node != nullptr && (node == m_scrollbar || node == m_leftButton || node == m_rightButton);
    }
    /// The current frame becomes the frame under a pixel column (none outside the frames).
    void setFrameFromX(int x);
    /// As setFrameFromX, once the queued mouse moves are through: a burst of moves selects
    /// (and decodes) only the frame under the last one.
    void scrubToX(int x);
    /// The highlighted node becomes `node` when it is part of the scrollbar, else none;
    /// repaints when that changed.
    void highlight(kvui::GuiNode* node);
    const wxCursor& scrubCursor() const { return m_scrubCursor; }
    const wxCursor& sliceCursor() const { return m_sliceCursor; }
    /// The height of the label font's text.
    int labelHeight(wxDC& dc) const;
    /// The tick step with the label font of a device context.
    int tickStep(wxDC& dc) const;
    /// The width of a frame number's label in the label font.
    int labelWidth(wxDC& dc, int frame) const;

    /// Draws the nodes as the paint handler does, into any device context of the window's
    /// size (tests read the pixels back from a memory bitmap).
    void paintTo(wxDC& dc);

protected:
    wxSize DoGetBestSize() const override { return wxSize(-1, 60); }
    /// Everything but the slider comes from a picture kept while the model's revision, the
    /// highlight and the font stay: playback moves only the slider.
    void paintNodes(wxDC& dc) override;

private:
    void onSize(wxSizeEvent& event);
    void onCaptureLost(wxMouseCaptureLostEvent& event);

    TimelineModel m_model;
    ObserverHub* m_hub = nullptr;
    std::unique_ptr<qScopeTimelineStateMachine> m_states;
    std::unique_ptr<qScopeTimelineUserInterface> m_uis[6];
    kvui::GuiNode* m_overlay = nullptr;
    kvui::GuiNode* m_slider = nullptr;
    kvui::GuiNode* m_scrollbar = nullptr;
    kvui::GuiNode* m_leftButton = nullptr;
    kvui::GuiNode* m_rightButton = nullptr;
    wxCursor m_arrowCursor, m_scrubCursor, m_sliceCursor;
    int m_scrubX = 0;
    bool m_scrubPending = false;
    // Label sizes in the label font, measured once per text: the timeline repaints on every
    // frame, its labels seldom change.
    struct LabelSizes
    {
        wxFont font;
        int height = -1;
        std::unordered_map<int, int> widths;
    };
    mutable LabelSizes m_labelSizes;
    LabelSizes& labelSizes(wxDC& dc) const;
    struct Background
    {
        wxBitmap picture;
        std::uint64_t revision = 0;
        const kvui::GuiNode* highlighted = nullptr;
        wxFont font;
    };
    Background m_background;
};

extern qScopeTimelineControl* gTimelineControl;

/// Builds the node UIs of a control, by id (defined with the drawing).
std::unique_ptr<qScopeTimelineUserInterface> makeTimelineUI(qScopeTimelineControl& control, int id);
