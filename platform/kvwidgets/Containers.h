#pragma once

// Containers and bars: the collapsible splitter, the scroll window, the tool bar, the
// filter box and the float slider.

#include "platform/kvwidgets/Events.h"
#include "platform/kvwidgets/Window.h"

#include <wx/scrolwin.h>
#include <wx/slider.h>
#include <wx/textctrl.h>
#include <wx/splitter.h>
#include <wx/toolbar.h>

namespace kvui {

/// Two panes side by side or one above the other. A collapsible splitter can hide its
/// second pane and bring it back at the sash it had. Sends KVUI_EVT_SPLITTER_SASH_POS_CHANGED
/// and KVUI_EVT_SPLITTER_COLLAPSE_STATE_CHANGED.
class KVWIDGETS_API KVSplitter : public wxSplitterWindow, public ColourSchemeClient
{
public:
    KVSplitter(wxWindow* parent, wxWindowID id = wxID_ANY, bool collapsable = true, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, const wxString& name = "KVSplitter");

    /// Splits vertically (side by side) or horizontally (one above the other).
    bool split(wxWindow* first, wxWindow* second, bool sideBySide, int sashPosition = 0);
    bool isCollapsableSplitter() const { return m_collapsable; }
    bool isCollapsed() const { return m_collapsed; }
    /// Hides or shows the second pane; false when not collapsible or nothing changes.
    bool setCollapsed(bool collapsed);
    bool collapse() { return setCollapsed(true); }
    bool expand() { return setCollapsed(false); }
    /// The pane hidden by a collapse (null when expanded).
    wxWindow* getCollapsedWindow() const { return m_collapsed ? m_second : nullptr; }
    int getSashPosition() const { return m_collapsed ? m_savedSash : GetSashPosition(); }
    void setSashPosition(int position);

private:
    void onSashChanged(wxSplitterEvent& event);
    void sendEvent(wxEventType type);

    wxWindow* m_first = nullptr;
    wxWindow* m_second = nullptr;
    bool m_sideBySide = true;
    bool m_collapsable;
    bool m_collapsed = false;
    int m_savedSash = 0;
};

/// A scrollable panel with an optional bar above the scrolled part.
class KVWIDGETS_API KVScrollWindow : public Panel
{
public:
    KVScrollWindow(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, const wxString& name = "KVScrollWindow");
    /// Children go here; give it a sizer.
    wxScrolledWindow* getScrolledPanel() const { return m_scrolled; }
    /// The bar above the scrolled part (made on first use).
    Panel* getTopPanelBar();

private:
    wxScrolledWindow* m_scrolled;
    Panel* m_topBar = nullptr;
};

/// A tool bar in the scheme's colours.
class KVWIDGETS_API KVToolBar : public wxToolBar, public ColourSchemeClient
{
public:
    KVToolBar() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                long style = wxTB_HORIZONTAL | wxTB_FLAT, const wxString& name = "KVToolBar");
    void onActiveColourSchemeChanged() override;
};

/// A labelled text box whose text filters a list, with a clear button. Sends
/// KVUI_EVT_FILTER_TEXT_CHANGED (string = the filter) on every change and when cleared.
class KVWIDGETS_API KVFilterCtrl : public Panel
{
public:
    KVFilterCtrl(wxWindow* parent, wxWindowID id, const wxString& label = "Filter", const wxBitmap& searchBitmap = wxNullBitmap,
                 const wxBitmap& cancelBitmap = wxNullBitmap, int height = 22);
    wxString getFilterText() const { return m_text->GetValue(); }
    void setFilterText(const wxString& text) { m_text->SetValue(text); }
    void clear() { m_text->Clear(); }
    wxTextCtrl* getTextCtrl() const { return m_text; }

private:
    void sendChanged();
    wxTextCtrl* m_text;
};

/// A slider over a float range. Sends wxEVT_SCROLL_THUMBTRACK while dragged and
/// wxEVT_SCROLL_THUMBRELEASE when let go, as the integer slider does; a change made any other
/// way by the user (keys, the wheel, a click on the track or at either end) sends the two
/// as well, one after the other, so a listener of those two hears every change.
class KVWIDGETS_API KVFloatSlider : public wxSlider
{
public:
    KVFloatSlider(wxWindow* parent, wxWindowID id, float value, float minimum, float maximum, int width = 100,
                  int steps = 1000);
    float getFloatValue() const;
    void setFloatValue(float value);

protected:
    bool TryBefore(wxEvent& event) override;

private:
    void sendScroll(wxEventType type);

    float m_minimum, m_maximum;
    int m_steps;
    /// The change now being reported already came with a thumb event.
    bool m_thumbSent = false;
};

} // namespace kvui
