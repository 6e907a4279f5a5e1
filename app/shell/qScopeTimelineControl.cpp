/*
 * Shows a captured session as a strip of frames and turns mouse input on it into frame changes,
 * slices, panning and zooming. Mouse events reach the hover state first, which handles clicks and
 * wheel steps itself and hands longer gestures to a capturing state until the button goes up. Both
 * kinds of state work through the control's public methods and its TimelineModel, which holds the
 * frame, slice and view. A frame change passes through setCurrentFrame, which updates the model,
 * tells the observer hub and repaints. Buffer notifications reset or reload the model. The states
 * and UIs belong to the control and are handed to the window as plain pointers, so they must live
 * as long as they are registered.
 */
#include "app/shell/qScopeTimelineControl.h"

#include "app/capture/ObserverHub.h"
#include "app/capture/qScopeNetBuffer.h"
#include "app/shell/qScopeAppContext.h"
#include "app/shell/qScopeTransportPictures.h"
#include "platform/kvwidgets/Pictures.h"

#include <wx/image.h>

qScopeTimelineControl* gTimelineControl = nullptr;

namespace {

// Lives on the stack of the hover handler that starts a gesture. The states copy what they need in
// enter and must not keep the pointer.
struct PressData
{
    wxPoint point;
    // Scrollbar end being dragged: 0 for the left button, 1 for the right. Only Zoom uses it.
    int side = 0;
};

qScopeTimelineControl& control(kvui::GuiNodeWindow& window)
{
    // The cast is unchecked, so these states may be installed only on a qScopeTimelineControl.
    return static_cast<qScopeTimelineControl&>(window);
}

// The drag states hold the mouse while the button is down.
class CapturingState : public kvui::GuiNodeState
{
public:
    void exit(kvui::GuiNodeWindow& window) override
    {
        // The capture may already have been lost by the time the state ends, and wxWidgets asserts
        // when a window without it releases the mouse.
        if (window.HasCapture())
            window.ReleaseMouse();
    }

protected:
    static void capture(kvui::GuiNodeWindow& window)
    {
        if (!window.HasCapture())
            window.CaptureMouse();
    }
    /// The button went up: back to hovering.
    static bool released(kvui::GuiNodeWindow& window, const wxMouseEvent& event)
    {
        // Any other event returns false, and so the state reports it as not handled.
        if (event.GetEventType() != wxEVT_LEFT_UP)
            return false;
        window.releaseState();
        return true;
    }
};

class HoverState : public kvui::GuiNodeHoverState
{
public:
    bool onMouse(kvui::GuiNodeWindow& window, wxMouseEvent& event, kvui::GuiNode* node) override
    {
        qScopeTimelineControl& timeline = control(window);
        const wxEventType type = event.GetEventType();
        if (type == wxEVT_LEFT_DOWN) {
            PressData press{event.GetPosition(), 0};
            // The buttons are children of the scrollbar with nodes of their own, so a press on one
            // zooms, while a press on the rest of the bar pans.
            if (node == timeline.leftButtonNode() || node == timeline.rightButtonNode()) {
                press.side = node == timeline.leftButtonNode() ? 0 : 1;
                timeline.setActiveNode(node);
                timeline.captureState(qScopeTimelineControl::Zoom, &press);
            } else if (node == timeline.scrollbarNode()) {
                timeline.setActiveNode(node);
                timeline.captureState(qScopeTimelineControl::Pan, &press);
            }
            // A press on the slider is consumed without starting anything. The next event decides:
            // a release makes it a click, a motion makes it a drag or a slice.
            return true;
        }
        // Only a click without motion arrives here, since a drag or slice state receives its own
        // release.
        if (type == wxEVT_LEFT_UP) {
            if (node != timeline.sliderNode())
                return false;
            if (event.ShiftDown()) {
                timeline.setSlice(0, 0);
            } else {
                timeline.setActiveNode(node);
                timeline.setFrameFromX(event.GetX());
            }
            return true;
        }
        if (type == wxEVT_MOTION) {
            if (timeline.isScrollbarPart(node)) {
                timeline.SetCursor(wxNullCursor);
            } else if (node == timeline.sliderNode() && event.LeftIsDown()) {
                // The gesture starts at the first motion after the press, so this position, not
                // that of the press, becomes a slice's anchor.
                PressData press{event.GetPosition(), 0};
                timeline.setActiveNode(node);
                if (event.ShiftDown()) {
                    timeline.captureState(qScopeTimelineControl::SelectSlice, &press);
                } else {
                    timeline.captureState(qScopeTimelineControl::Drag, &press);
                    // The first frame is set at once; DragState sends the later ones through the
                    // deferred scrubToX.
                    timeline.setFrameFromX(event.GetX());
                }
            } else {
                timeline.SetCursor(event.ShiftDown() ? timeline.sliceCursor() : timeline.scrubCursor());
            }
            return true;
        }
        if (type == wxEVT_MOUSEWHEEL) {
            const int delta = event.GetWheelDelta();
            // Integer division drops partial notches: with a delta of 120, a rotation of 60 gives
            // 0 and is consumed without a step. A rotation of 240 gives 2 but still makes one
            // step, of 1 frame or of 5 with Ctrl.
            const int notches = delta != 0 ? event.GetWheelRotation() / delta : 0;
            if (notches >= 1 || notches <= -1)
                timeline.stepCurrentFrame((event.GetWheelRotation() > 0 ? 1 : -1) * (event.ControlDown() ? 5 : 1));
            return true;
        }
        return false;
    }

    void onNodeEnter(kvui::GuiNodeWindow& window, kvui::GuiNode* node) override { control(window).highlight(node); }
    void onNodeLeave(kvui::GuiNodeWindow& window, kvui::GuiNode*) override { control(window).highlight(nullptr); }
    void onWindowLeave(kvui::GuiNodeWindow& window) override
    {
        window.setActiveNode(nullptr);
        control(window).highlight(nullptr);
    }
};

class DragState : public CapturingState
{
public:
    void enter(kvui::GuiNodeWindow& window, void*) override
    {
        capture(window);
        window.Refresh(true);
    }
    bool onMouse(kvui::GuiNodeWindow& window, wxMouseEvent& event, kvui::GuiNode*) override
    {
        if (event.GetEventType() == wxEVT_MOTION) {
            control(window).scrubToX(event.GetX());
            return true;
        }
        return released(window, event);
    }
};

class SelectSliceState : public CapturingState
{
public:
    void enter(kvui::GuiNodeWindow& window, void* data) override
    {
        capture(window);
        window.Refresh(true);
        m_anchor = data != nullptr ? static_cast<PressData*>(data)->point.x : 0;
    }
    bool onMouse(kvui::GuiNodeWindow& window, wxMouseEvent& event, kvui::GuiNode*) override
    {
        if (event.GetEventType() == wxEVT_MOTION) {
            qScopeTimelineControl& timeline = control(window);
            // The anchor is kept in pixels and converted again on each motion, together with the
            // pointer's position. The pointer may be on either side of it, so the two frames can
            // come in either order.
            timeline.setSlice(timeline.model().xToFrame(float(m_anchor)), timeline.model().xToFrame(float(event.GetX())));
            return true;
        }
        return released(window, event);
    }

private:
    int m_anchor = 0;
};

// Pan and Zoom follow the pointer's horizontal moves over the scrollbar.
class ScrollState : public CapturingState
{
public:
    explicit ScrollState(bool zoom) : m_zoom(zoom) {}
    void enter(kvui::GuiNodeWindow& window, void* data) override
    {
        const auto* press = static_cast<PressData*>(data);
        m_lastX = press != nullptr ? press->point.x : 0;
        m_side = press != nullptr ? press->side : 0;
        capture(window);
    }
    bool onMouse(kvui::GuiNodeWindow& window, wxMouseEvent& event, kvui::GuiNode*) override
    {
        if (event.GetEventType() == wxEVT_MOTION) {
            TimelineModel& model = control(window).model();
            // Moves are relative to the last event: from a press at 100, motions to 104 and 103
            // give 4 and then -1.
            const int dx = event.GetX() - m_lastX;
            if (m_zoom ? model.zoom(m_side, dx) : model.pan(dx))
                window.Refresh(true);
            // Updated even when the model reports no change, so movement it did not use is not
            // added to the next step.
            m_lastX = event.GetX();
            return true;
        }
        return released(window, event);
    }

private:
    bool m_zoom;
    int m_lastX = 0;
    int m_side = 0;
};

} // namespace

/// The hover state and the four numbered states of the timeline's mouse handling.
class qScopeTimelineStateMachine
{
public:
    void install(kvui::GuiNodeStateMachine& machine)
    {
        machine.setHoverState(&hover);
        machine.registerState(qScopeTimelineControl::Drag, &drag);
        machine.registerState(qScopeTimelineControl::SelectSlice, &selectSlice);
        machine.registerState(qScopeTimelineControl::Pan, &pan);
        machine.registerState(qScopeTimelineControl::Zoom, &zoom);
    }

    HoverState hover;
    DragState drag;
    SelectSliceState selectSlice;
    // Pan and zoom are separate objects, each with its own last position and side.
    ScrollState pan{false};
    ScrollState zoom{true};
};

qScopeTimelineControl::qScopeTimelineControl() : m_states(std::make_unique<qScopeTimelineStateMachine>())
{
    gTimelineControl = this;
    // The application context's hub is preferred, with the global one as fallback. The choice is
    // remembered for the destructor.
    m_hub = gAppContext != nullptr && gAppContext->hub != nullptr ? gAppContext->hub : g_observerHub;
    if (m_hub != nullptr)
        m_hub->addNetBufferObserver(this);
}

qScopeTimelineControl::~qScopeTimelineControl()
{
    // The remembered pointer is compared before it is used, so a hub that is gone, with its global
    // cleared, is not called.
    if (m_hub != nullptr && m_hub == g_observerHub)
        m_hub->removeNetBufferObserver(this);
    // The machine must not point at the states once they are gone.
    m_machine.setHoverState(nullptr);
    // A control constructed later may have taken over the global, which then stays.
    if (gTimelineControl == this)
        gTimelineControl = nullptr;
}

bool qScopeTimelineControl::create(wxWindow* parent)
{
    if (!Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, L"GuiNodeWindow"))
        return false;
    // m_uis keeps ownership; the window receives raw pointers under the same ids that the nodes
    // below are created with.
    for (int id = 0; id < 6; ++id) {
        m_uis[id] = makeTimelineUI(*this, id);
        registerUI(id, m_uis[id].get());
    }
    m_states->install(m_machine);
    // The library draws a parent before its children and hit-tests later siblings first,
    // so this order draws overlay, slider, scrollbar, buttons and finds the buttons first,
    // then the scrollbar, then the slider; the overlay is never found.
    kvui::GuiNode& root = getRoot();
    m_overlay = root.addChild(new kvui::GuiNode(qScopeTimelineUserInterface::ActivityOverlayId));
    m_slider = root.addChild(new kvui::GuiNode(qScopeTimelineUserInterface::SliderId));
    m_scrollbar = root.addChild(new kvui::GuiNode(qScopeTimelineUserInterface::ScrollbarId));
    m_rightButton = m_scrollbar->addChild(new kvui::GuiNode(qScopeTimelineUserInterface::RightButtonId));
    m_leftButton = m_scrollbar->addChild(new kvui::GuiNode(qScopeTimelineUserInterface::LeftButtonId));
    // The root is the window's own node; it takes the root UI's id.
    registerUI(-1, m_uis[qScopeTimelineUserInterface::RootId].get());

    Bind(wxEVT_SIZE, &qScopeTimelineControl::onSize, this);
    // Handled without Skip, so key presses end here and get no default processing.
    Bind(wxEVT_KEY_DOWN, [](wxKeyEvent&) {});
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &qScopeTimelineControl::onCaptureLost, this);
    m_arrowCursor = wxCursor(wxCURSOR_ARROW);
    wxImage scrub = kvui::pictureImage(qScopeScrubCursorPicture);
    // The hotspot is the picture's top left pixel. It must be set on the image before the cursor
    // is made from it.
    scrub.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    scrub.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    m_scrubCursor = wxCursor(scrub);
    wxImage slice = kvui::pictureImage(qScopeSliceCursorPicture);
    slice.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    slice.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    m_sliceCursor = wxCursor(slice);
    const wxSize size = GetClientSize();
    m_model.setSize(size.x, size.y);
    return true;
}

void qScopeTimelineControl::setCurrentFrame(int frame)
{
    // When the model returns false, nothing is announced or repainted. Otherwise observers get the
    // frame read back from the model, not the argument.
    if (!m_model.setCurrentFrame(frame))
        return;
    if (g_observerHub != nullptr)
        g_observerHub->notifyTimelineFrame(std::uint32_t(m_model.currentFrame()));
    Refresh(false);
}

void qScopeTimelineControl::stepCurrentFrame(int delta)
{
    setCurrentFrame(m_model.currentFrame() + delta);
}

void qScopeTimelineControl::getSlice(int& start, int& end) const
{
    start = m_model.sliceStart();
    end = m_model.sliceEnd();
}

void qScopeTimelineControl::setSlice(int a, int b)
{
    m_model.setSlice(a, b);
    Refresh(false);
}

// Neither marker method repaints, so a run of markFrame calls costs no refreshes and the marks
// appear with the next paint.
void qScopeTimelineControl::clearFrameMarkers()
{
    m_model.clearFrameMarkers();
}

void qScopeTimelineControl::markFrame(int frame)
{
    m_model.markFrame(frame);
}

void qScopeTimelineControl::onBufferReset(qScopeNetBuffer*)
{
    m_model.reset();
    Refresh(false);
}

void qScopeTimelineControl::onBufferLoaded(qScopeNetBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // The decoder registered before the timeline, so it has already scanned the capture.
    const ActivityRecord* records = gNetPlayback != nullptr ? gNetPlayback->getActivityRecords() : nullptr;
    // The smaller count limits the load: 100 slots and 80 frames load 80. The result is the frame
    // to jump to; 0 or less leaves the current frame alone and announces nothing.
    const int first = m_model.load(std::min(buffer->slotCount(), buffer->frameCount()), records);
    if (first > 0)
        setCurrentFrame(first);
    Refresh(false);
}

void qScopeTimelineControl::onColourSchemeChanged()
{
    updateUIs();
    // Drops the picture held for the background, so it does not outlive the colours it was made
    // with.
    m_background.picture = wxBitmap();
    Refresh(true);
}

void qScopeTimelineControl::setFrameFromX(int x)
{
    const int frame = m_model.xToFrame(float(x));
    // A negative result means that x gives no frame, and the current one stays.
    if (frame >= 0)
        setCurrentFrame(frame);
}

void qScopeTimelineControl::scrubToX(int x)
{
    // Merges a burst of motions into one frame change: if 100, 120 and 150 arrive before the
    // queued call runs, only 150 is applied.
    m_scrubX = x;
    if (m_scrubPending)
        return;
    m_scrubPending = true;
    CallAfter([this] {
        // Cleared before the frame is set, so a motion that arrives during that work can queue
        // another call.
        m_scrubPending = false;
        setFrameFromX(m_scrubX);
    });
}

void qScopeTimelineControl::highlight(kvui::GuiNode* node)
{
    // Only scrollbar parts light up; another node counts as none. The comparison below avoids a
    // repaint when nothing changes.
    kvui::GuiNode* next = isScrollbarPart(node) ? node : nullptr;
    if (next == getHighlightedNode())
        return;
    setHighlightedNode(next);
    Refresh(true);
}

void qScopeTimelineControl::onSize(wxSizeEvent& event)
{
    const wxSize size = GetClientSize();
    m_model.setSize(size.x, size.y);
    Refresh(true);
    event.Skip();
}

void qScopeTimelineControl::paintTo(wxDC& dc)
{
    const wxSize size = GetClientSize();
    // Sized again here, so the layout matches the client area even if no size event came before
    // this paint.
    m_model.setSize(size.x, size.y);
    paintNodes(dc);
}

void qScopeTimelineControl::onCaptureLost(wxMouseCaptureLostEvent&)
{
    // wxWidgets requires a window that captures the mouse to handle this event. The gesture ends
    // as if the button had been released.
    releaseState();
}
