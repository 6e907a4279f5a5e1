#pragma once

// The look every window shares: seven fonts, the control and dialog colours (copied in from
// the active colour scheme by the colour manager), stock pens and brushes derived from them,
// and two colour helpers.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/pen.h>
#include <wx/string.h>

class wxWindow;

namespace kvui {

/// What a colour-scheme client asks the active scheme through. The application's colour
/// manager implements it; without one the built-in defaults answer.
class KVWIDGETS_API ColourSchemeSource
{
public:
    virtual ~ColourSchemeSource() = default;
    /// The active scheme's colour of a display item (group and item name); false when the
    /// scheme has no such item.
    virtual bool getDisplayItemColour(const wxString& group, const wxString& item, wxColour& colour) const = 0;
};

/// A window that follows colour-scheme changes.
class KVWIDGETS_API ColourSchemeClient
{
public:
    virtual ~ColourSchemeClient() = default;
    /// Called for every client window when the active scheme changes.
    virtual void onActiveColourSchemeChanged() {}
    /// The active scheme's colour of a display item, or `fallback` when none answers.
    static wxColour getSchemeColour(const wxString& group, const wxString& item, const wxColour& fallback);
};

class KVWIDGETS_API GUIServices
{
public:
    /// The colours the colour manager copies in, in its order.
    enum Colour
    {
        ControlText,
        ControlBackground,
        ControlSelectedText,
        ControlSelectedBackground,
        ControlHeaderText,
        ControlHeaderBackground,
        ControlEdge,
        ControlMixedDataBackground,
        ControlErrorBackground,
        ControlFocus,
        ControlSelectedUnfocusedBackground,
        ControlSelectedUnfocusedText,
        ControlScrollbar,
        ControlScrollbarHighlight,
        WindowText,
        WindowBackground,
        WindowSelectedText,
        WindowSelectedBackground,
        WindowFocus,
        WindowEdge,
        ColourCount
    };

    /// The first services object made becomes the one every window asks (get()).
    GUIServices();
    ~GUIServices();
    GUIServices(const GUIServices&) = delete;
    GUIServices& operator=(const GUIServices&) = delete;

    /// The application's services object, or a built-in default one while none exists.
    static GUIServices& get();

    /// Fixed, fixed bold, large, large bold, small, standard, standard bold.
    void setFonts(const wxFont& fixed, const wxFont& fixedBold, const wxFont& large, const wxFont& largeBold,
                  const wxFont& small, const wxFont& standard, const wxFont& standardBold);
    const wxFont& getFixedFont() const { return m_fonts[0]; }
    const wxFont& getFixedBoldFont() const { return m_fonts[1]; }
    const wxFont& getLargeFont() const { return m_fonts[2]; }
    const wxFont& getLargeBoldFont() const { return m_fonts[3]; }
    const wxFont& getSmallFont() const { return m_fonts[4]; }
    const wxFont& getFont() const { return m_fonts[5]; }
    const wxFont& getBoldFont() const { return m_fonts[6]; }
    const wxFont& getListFont() const { return m_fonts[5]; }
    const wxFont& getListBoldFont() const { return m_fonts[6]; }
    /// Static-text styles: 0 standard, 1 bold, 2 small, 3 large, 4 large bold.
    const wxFont& getStaticTextFont(int style) const;

    void setColour(Colour which, const wxColour& colour);
    const wxColour& getColour(Colour which) const { return m_colours[which]; }

    /// Recomputes the tints, pens and brushes after colours changed.
    void update();
    /// Tells `top` and every window below it that implements ColourSchemeClient.
    void changeColourScheme(wxWindow* top);

    /// Where colour-scheme clients ask the active scheme; null for the defaults.
    void setColourSchemeSource(ColourSchemeSource* source) { m_source = source; }
    ColourSchemeSource* getColourSchemeSource() const { return m_source; }

    const wxColour& getControlTextColour() const { return m_colours[ControlText]; }
    const wxColour& getControlBackgroundColour() const { return m_colours[ControlBackground]; }
    const wxColour& getControlSelectedTextColour() const { return m_colours[ControlSelectedText]; }
    const wxColour& getControlSelectedBackgroundColour() const { return m_colours[ControlSelectedBackground]; }
    const wxColour& getControlHeaderTextColour() const { return m_colours[ControlHeaderText]; }
    const wxColour& getControlHeaderBackgroundColour() const { return m_colours[ControlHeaderBackground]; }
    const wxColour& getControlEdgeColour() const { return m_colours[ControlEdge]; }
    const wxColour& getControlErrorBackgroundColour() const { return m_colours[ControlErrorBackground]; }
    const wxColour& getControlSelectedUnfocusedColour() const { return m_colours[ControlSelectedUnfocusedBackground]; }
    const wxColour& getControlSelectedUnfocusedTextColour() const { return m_colours[ControlSelectedUnfocusedText]; }
    const wxColour& getControlScrollbarColour() const { return m_colours[ControlScrollbar]; }
    const wxColour& getControlScrollbarHighlightColour() const { return m_colours[ControlScrollbarHighlight]; }
    const wxColour& getControlDisabledTextColour() const { return m_controlDisabledText; }
    const wxColour& getControlDarkTintColour() const { return m_controlTints[0]; }
    const wxColour& getControlDarkerTintColour() const { return m_controlTints[1]; }
    const wxColour& getControlDarkestTintColour() const { return m_controlTints[2]; }
    const wxColour& getControlLightestTintColour() const { return m_controlTints[3]; }

    const wxColour& getDialogTextColour() const { return m_colours[WindowText]; }
    const wxColour& getDialogBackgroundColour() const { return m_colours[WindowBackground]; }
    const wxColour& getDialogSelectedTextColour() const { return m_colours[WindowSelectedText]; }
    const wxColour& getDialogSelectedBackgroundColour() const { return m_colours[WindowSelectedBackground]; }
    const wxColour& getDialogEdgeColour() const { return m_colours[WindowEdge]; }
    const wxColour& getDialogDisabledTextColour() const { return m_dialogDisabledText; }
    const wxColour& getDialogDarkTintColour() const { return m_dialogTints[0]; }
    const wxColour& getDialogDarkerTintColour() const { return m_dialogTints[1]; }

    /// Stock pens and brushes in the edge, background and text colours.
    const wxPen& getControlEdgePen() const { return m_edgePen; }
    const wxPen& getDialogEdgePen() const { return m_dialogEdgePen; }
    const wxBrush& getControlBackgroundBrush() const { return m_controlBrush; }
    const wxBrush& getDialogBackgroundBrush() const { return m_dialogBrush; }
    const wxBrush& getSelectedBackgroundBrush() const { return m_selectedBrush; }
    const wxBrush& getTabBrush() const { return m_tabBrush; }

    /// The colour with its lightness moved by `amount` (-1 to 1) in HSL space.
    static wxColour adjustLuminescence(const wxColour& colour, double amount);
    /// `from` moved towards `to` by `alpha` (0 gives from, 1 gives to), per channel.
    static wxColour alphaBlend(const wxColour& from, const wxColour& to, double alpha);

private:
    wxFont m_fonts[7];
    wxColour m_colours[ColourCount];
    wxColour m_controlDisabledText, m_dialogDisabledText;
    wxColour m_controlTints[4];
    wxColour m_dialogTints[2];
    wxPen m_edgePen, m_dialogEdgePen;
    wxBrush m_controlBrush, m_dialogBrush, m_selectedBrush, m_tabBrush;
    ColourSchemeSource* m_source = nullptr;
};

} // namespace kvui
