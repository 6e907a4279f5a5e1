#pragma once

// The art of docked panes and notebook tabs: flat sashes, borders without captions, tabs as
// wide as their captions with an embossed caption, and tab-strip buttons drawn in the GUI
// services' colours (rebuilt whenever the colour scheme changes).

#include "framework/app/ORVCoreExport.h"
#include "framework/scripting/ColourManager.h"

#include <wx/aui/aui.h>
#include <wx/bitmap.h>

#include <vector>

namespace ORV {

class ORVCORE_API KVAuiDockArt : public wxAuiDockArt
{
public:
    KVAuiDockArt() = default;
    ~KVAuiDockArt() override = default;

    wxAuiDockArt* Clone() override { return new KVAuiDockArt(); }
    int GetMetric(int id) override;
    void SetMetric(int, int) override {}
    void SetFont(int, const wxFont&) override {}
    wxFont GetFont(int id) override;
    wxColour GetColour(int) override { return wxColour(); }
    void SetColour(int, const wxColour&) override {}

    void DrawSash(wxDC& dc, wxWindow* window, int orientation, const wxRect& rect) override;
    void DrawBackground(wxDC& dc, wxWindow* window, int orientation, const wxRect& rect) override;
    void DrawCaption(wxDC&, wxWindow*, const wxString&, const wxRect&, wxAuiPaneInfo&) override {}
    void DrawGripper(wxDC&, wxWindow*, const wxRect&, wxAuiPaneInfo&) override {}
    void DrawBorder(wxDC& dc, wxWindow* window, const wxRect& rect, wxAuiPaneInfo& pane) override;
    void DrawPaneButton(wxDC&, wxWindow*, int, int, const wxRect&, wxAuiPaneInfo&) override {}
};

class ORVCORE_API KVAuiTabArt : public wxAuiTabArt, public ColourObserver
{
public:
    static constexpr int TabMargin = 10;
    static constexpr int SeparatorInset = 3;
    static constexpr int Spacing = 3;
    /// Width of the grip drawn at the left of a tab strip that shows one.
    static constexpr int GripWidth = 10;

    KVAuiTabArt();
    ~KVAuiTabArt() override;

    /// Each notebook and tab strip owns its copy; the grip flag is per copy.
    wxAuiTabArt* Clone() override;
    void SetFlags(unsigned int flags) override { m_flags = flags; }
    unsigned int getFlags() const { return m_flags; }
    void SetSizingInfo(const wxSize&, size_t, wxWindow* = nullptr) override {}
    void SetNormalFont(const wxFont&) override {}
    void SetSelectedFont(const wxFont&) override {}
    void SetMeasuringFont(const wxFont&) override {}
    void SetColour(const wxColour&) override {}
    void SetActiveColour(const wxColour&) override {}

    void DrawBorder(wxDC&, wxWindow*, const wxRect&) override {}
    void DrawBackground(wxDC& dc, wxWindow* window, const wxRect& rect) override;
    void DrawTab(wxDC& dc, wxWindow* window, const wxAuiNotebookPage& page, const wxRect& inRect, int closeButtonState,
                 wxRect* outTabRect, wxRect* outButtonRect, int* xExtent) override;
    void DrawButton(wxDC& dc, wxWindow* window, const wxRect& inRect, int bitmapId, int buttonState, int orientation,
                    wxRect* outRect) override;
    wxSize GetTabSize(wxDC& dc, wxWindow* window, const wxString& caption, const wxBitmapBundle& bitmap, bool active,
                      int closeButtonState, int* xExtent) override;
    int ShowDropDown(wxWindow*, const wxAuiNotebookPageArray&, int) override { return -1; }
    int GetIndentSize() override { return m_grip ? GripWidth : 0; }
    int GetBorderWidth(wxWindow*) override { return 0; }
    int GetAdditionalBorderSpace(wxWindow*) override { return 0; }
    int GetBestTabCtrlSize(wxWindow* window, const wxAuiNotebookPageArray& pages, const wxSize& bitmapSize) override;

    void onColourSchemeChanged() override;

    /// Whether the tab strip drawn with this copy shows a grip.
    void setGripper(bool shown) { m_grip = shown; }
    bool hasGripper() const { return m_grip; }
    /// Whether the tabs drawn with this copy leave out their separator line.
    void setNoSeparator(bool none) { m_noSeparator = none; }

    /// The button bitmaps (close, left, right, window list; normal, alternate).
    const wxBitmap& getButtonBitmap(int bitmapId, bool alternate) const;

private:
    /// A copy of `original`'s buttons when they are drawn in today's colours, else new ones.
    explicit KVAuiTabArt(const KVAuiTabArt* original);

    unsigned int m_flags = 0;
    bool m_grip = false;
    bool m_noSeparator = false;
    std::vector<wxColour> m_buttonColours; // the colours the buttons were drawn in
    wxBitmap m_close, m_closeAlternate;
    wxBitmap m_left, m_leftAlternate;
    wxBitmap m_right, m_rightAlternate;
    wxBitmap m_list, m_listAlternate;
};

/// A 16 by 16 bitmap from rows of two bytes (least significant bit leftmost); a 0 bit is
/// drawn in `colour`, a 1 bit in `background`, masked out when background is not given.
ORVCORE_API wxBitmap bitmapFromBits(const unsigned char bits[32], const wxColour& colour,
                                    const wxColour& background = wxColour());

} // namespace ORV
