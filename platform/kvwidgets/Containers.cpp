/*
 * Implements wx-based widgets: a splitter with a collapsible second pane, a scroll area with an
 * optional top bar, a tool bar that follows the colour scheme, a filter box and a slider over a
 * float range. The splitter and filter box turn toolkit events into their own event types, sent
 * with the widget as event object. The slider adds the thumb events that the toolkit sends only
 * for drags, so handlers of those see every user change.
 */
#include "platform/kvwidgets/Containers.h"

#include "platform/kvwidgets/Controls.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>

#include <algorithm>

namespace kvui {

KVSplitter::KVSplitter(wxWindow* parent, wxWindowID id, bool collapsable, const wxPoint& pos, const wxSize& size,
                       const wxString& name)
    : wxSplitterWindow(parent, id, pos, size, wxSP_LIVE_UPDATE | wxSP_3DSASH, name), m_collapsable(collapsable)
{
    // With a minimum above zero, dragging the sash cannot close a pane, which would unsplit the
    // window without m_collapsed knowing.
    SetMinimumPaneSize(20);
    Bind(wxEVT_SPLITTER_SASH_POS_CHANGED, &KVSplitter::onSashChanged, this);
}

// Side by side means a vertical sash, otherwise a horizontal one. Both panes and the direction are
// remembered so that setCollapsed can restore the split.
bool KVSplitter::split(wxWindow* first, wxWindow* second, bool sideBySide, int sashPosition)
{
    m_first = first;
    m_second = second;
    m_sideBySide = sideBySide;
    m_collapsed = false;
    return sideBySide ? SplitVertically(first, second, sashPosition) : SplitHorizontally(first, second, sashPosition);
}

// Returns false and sends nothing when collapsing is not allowed, the state is already as asked,
// or split has not supplied both panes.
bool KVSplitter::setCollapsed(bool collapsed)
{
    if (!m_collapsable || collapsed == m_collapsed || m_first == nullptr || m_second == nullptr)
        return false;
    if (collapsed) {
        // Read before Unsplit, since there is no sash position to ask for afterwards.
        m_savedSash = GetSashPosition();
        Unsplit(m_second);
    } else {
        // Unsplit hid this pane, so it must be shown again before it rejoins the split.
        m_second->Show();
        if (m_sideBySide)
            SplitVertically(m_first, m_second, m_savedSash);
        else
            SplitHorizontally(m_first, m_second, m_savedSash);
    }
    // Set before the event goes out, because sendEvent copies the flag into it.
    m_collapsed = collapsed;
    sendEvent(KVUI_EVT_SPLITTER_COLLAPSE_STATE_CHANGED);
    return true;
}

void KVSplitter::setSashPosition(int position)
{
    // While collapsed there is no sash to move, so the position is kept for the next expansion.
    if (m_collapsed) {
        m_savedSash = position;
        return;
    }
    SetSashPosition(position);
}

void KVSplitter::onSashChanged(wxSplitterEvent& event)
{
    // Lets the toolkit and other handlers process the event too.
    event.Skip();
    // Deferred until the current event has been handled, because sendEvent asks for the sash
    // position itself instead of taking it from this event.
    CallAfter([this]() { sendEvent(KVUI_EVT_SPLITTER_SASH_POS_CHANGED); });
}

void KVSplitter::sendEvent(wxEventType type)
{
    KVSplitterEvent event(type, GetId());
    event.SetEventObject(this);
    event.m_sashPosition = getSashPosition();
    event.m_collapsed = m_collapsed;
    HandleWindowEvent(event);
}

KVScrollWindow::KVScrollWindow(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, const wxString& name)
    : Panel(parent, id, pos, size, KVStyle(), name)
{
    m_scrolled = new wxScrolledWindow(this, wxID_ANY);
    m_scrolled->SetScrollRate(8, 8);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The scrolled area takes all the height that the top bar leaves.
    sizer->Add(m_scrolled, 1, wxEXPAND);
    SetSizer(sizer);
}

// Created on first request and the same panel afterwards, so a window that never asks has no bar.
// It goes in at index 0, above the scrolled area, with its own natural height.
Panel* KVScrollWindow::getTopPanelBar()
{
    if (m_topBar == nullptr) {
        m_topBar = new Panel(this, wxID_ANY);
        GetSizer()->Insert(0, m_topBar, 0, wxEXPAND);
        Layout();
    }
    return m_topBar;
}

bool KVToolBar::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style, const wxString& name)
{
    if (!wxToolBar::Create(parent, id, pos, size, style, name))
        return false;
    // Colours are applied once the window exists, and not at all when creation failed.
    onActiveColourSchemeChanged();
    return true;
}

void KVToolBar::onActiveColourSchemeChanged()
{
    SetBackgroundColour(GUIServices::get().getDialogBackgroundColour());
    Refresh();
}

KVFilterCtrl::KVFilterCtrl(wxWindow* parent, wxWindowID id, const wxString& label, const wxBitmap& searchBitmap,
                           const wxBitmap& cancelBitmap, int height)
    : Panel(parent, id, wxDefaultPosition, wxDefaultSize, KVStyle(), "KVFilterCtrl")
{
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    // The bitmap wins over the label; with neither, the row starts at the text field.
    if (searchBitmap.IsOk())
        sizer->Add(new wxStaticBitmap(this, wxID_ANY, searchBitmap), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    else if (!label.empty())
        sizer->Add(new KVStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_text = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, height));
    sizer->Add(m_text, 1, wxALIGN_CENTER_VERTICAL);
    auto* cancel = new Button(this, wxID_ANY, cancelBitmap.IsOk() ? wxString() : wxString("x"), cancelBitmap,
                              wxDefaultPosition, wxSize(height, height));
    sizer->Add(cancel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    SetSizer(sizer);
    m_text->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        sendChanged();
        event.Skip();
    });
    // Clear raises a text event of its own, so the handler above reports the change and nothing is
    // sent from here.
    cancel->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { m_text->Clear(); });
}

void KVFilterCtrl::sendChanged()
{
    wxCommandEvent changed(KVUI_EVT_FILTER_TEXT_CHANGED, GetId());
    changed.SetEventObject(this);
    changed.SetString(m_text->GetValue());
    HandleWindowEvent(changed);
}

KVFloatSlider::KVFloatSlider(wxWindow* parent, wxWindowID id, float value, float minimum, float maximum, int width, int steps)
    : wxSlider(parent, id, 0, 0, std::max(1, steps), wxDefaultPosition, wxSize(width, -1)),
      m_minimum(minimum), m_maximum(maximum > minimum ? maximum : minimum + 1.0f), m_steps(std::max(1, steps))
{
    setFloatValue(value);
}

float KVFloatSlider::getFloatValue() const
{
    return m_minimum + (m_maximum - m_minimum) * static_cast<float>(GetValue()) / static_cast<float>(m_steps);
}

void KVFloatSlider::setFloatValue(float value)
{
    const float clamped = std::clamp(value, m_minimum, m_maximum);
    // Adding 0.5 before the cast rounds to the nearest step, as clamping leaves nothing negative.
    // On 0 to 1 with 10 steps, 0.26 gives 3.1, hence position 3, which reads back as 0.3.
    SetValue(static_cast<int>((clamped - m_minimum) / (m_maximum - m_minimum) * static_cast<float>(m_steps) + 0.5f));
}

// Sees each event before the handlers do, so for a change without a drag they get the two thumb
// events ahead of the slider event.
bool KVFloatSlider::TryBefore(wxEvent& event)
{
    // The toolkit reports a change as a scroll event of its kind (thumb, line, page, top,
    // bottom, or none for the wheel), then a changed event, and always ends with the slider
    // event; only drags bring the thumb events.
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLL_THUMBTRACK || type == wxEVT_SCROLL_THUMBRELEASE) {
        m_thumbSent = true;
    } else if (type == wxEVT_SLIDER) {
        const bool thumbSent = m_thumbSent;
        // The slider event closes one change, so the flag starts afresh for the next.
        m_thumbSent = false;
        if (!thumbSent) {
            sendScroll(wxEVT_SCROLL_THUMBTRACK);
            sendScroll(wxEVT_SCROLL_THUMBRELEASE);
            // The events just sent passed through this method too and set the flag; left set, it
            // would make the next wheel or key change look like a drag.
            m_thumbSent = false;
        }
    }
    return wxSlider::TryBefore(event);
}

void KVFloatSlider::sendScroll(wxEventType type)
{
    wxScrollEvent event(type, GetId(), GetValue(), HasFlag(wxSL_VERTICAL) ? wxVERTICAL : wxHORIZONTAL);
    event.SetEventObject(this);
    HandleWindowEvent(event);
}

} // namespace kvui
