/*
 * Keeps the shared fonts and base colours and derives tints, pens and brushes from them. Base
 * colours are set first with setColour; update must then run before the derived values match, and
 * changeColourScheme does this before it walks the window tree to tell the clients. Clients look
 * up further colours by name through the source held by the object that get() returns, with their
 * own fallback when it has no answer.
 */
#include "platform/kvwidgets/GUIServices.h"

#include <wx/settings.h>
#include <wx/window.h>

#include <algorithm>
#include <cmath>

namespace kvui {

namespace {

// Not owned: the constructor sets it when it is null, and the destructor clears it only if it
// points at the object being destroyed.
GUIServices* gCurrent = nullptr;

// The "Standard" scheme's colours of the same items, so windows look right before the colour
// manager has copied anything in.
const unsigned char kDefaultColours[GUIServices::ColourCount][3] = {
    {0, 0, 0},       {255, 255, 255}, {255, 255, 255}, {49, 106, 197}, {0, 0, 0},
    {236, 233, 216}, {141, 141, 141}, {0, 255, 0},     {255, 12, 12},  {220, 220, 220},
    {49, 106, 197},  {255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {0, 0, 0},
    {236, 233, 216}, {255, 255, 255}, {49, 106, 197},  {220, 220, 220}, {141, 141, 141},
};

// Gives one RGB channel from a hue position, where p is the lowest and q the highest channel
// value. Callers pass a hue from 0 to 1 shifted by at most a third, so one wrap in either
// direction is enough.
double hueToRgb(double p, double q, double t)
{
    if (t < 0)
        t += 1;
    if (t > 1)
        t -= 1;
    if (t < 1.0 / 6)
        return p + (q - p) * 6 * t;
    if (t < 0.5)
        return q;
    if (t < 2.0 / 3)
        return p + (q - p) * (2.0 / 3 - t) * 6;
    return p;
}

unsigned char toChannel(double value)
{
    // Clamped before the cast, so a value slightly outside 0 to 1 cannot wrap round to the other
    // end of the range.
    return static_cast<unsigned char>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

// Visits a window before its children, so a client may rebuild its own children in the callback.
// It must not remove itself from its parent there, because the parent's child list is still being
// walked.
void notifyClients(wxWindow* window)
{
    if (auto* client = dynamic_cast<ColourSchemeClient*>(window))
        client->onActiveColourSchemeChanged();
    for (wxWindow* child : window->GetChildren())
        notifyClients(child);
}

} // namespace

wxColour ColourSchemeClient::getSchemeColour(const wxString& group, const wxString& item, const wxColour& fallback)
{
    const ColourSchemeSource* source = GUIServices::get().getColourSchemeSource();
    wxColour colour;
    if (source != nullptr && source->getDisplayItemColour(group, item, colour))
        return colour;
    return fallback;
}

GUIServices::GUIServices()
{
    const wxFont normal = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    wxFont fixed(normal.GetPointSize(), wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    wxFont large = normal;
    large.SetPointSize(normal.GetPointSize() + 2);
    wxFont small = normal;
    // Never below 6 points: 9 becomes 8, while 6 stays 6.
    small.SetPointSize(std::max(6, normal.GetPointSize() - 1));
    setFonts(fixed, fixed.Bold(), large, large.Bold(), small, normal, normal.Bold());
    for (int i = 0; i < ColourCount; ++i)
        m_colours[i] = wxColour(kDefaultColours[i][0], kDefaultColours[i][1], kDefaultColours[i][2]);
    // The derived values are filled before the object can be published below, so get() does not
    // return one with unset pens or brushes.
    update();
    if (gCurrent == nullptr)
        gCurrent = this;
}

GUIServices::~GUIServices()
{
    if (gCurrent == this)
        gCurrent = nullptr;
}

GUIServices& GUIServices::get()
{
    if (gCurrent != nullptr)
        return *gCurrent;
    static GUIServices* fallback = new GUIServices(); // lives as long as the program
    return *fallback;
}

void GUIServices::setFonts(const wxFont& fixed, const wxFont& fixedBold, const wxFont& large, const wxFont& largeBold,
                           const wxFont& small, const wxFont& standard, const wxFont& standardBold)
{
    m_fonts[0] = fixed;
    m_fonts[1] = fixedBold;
    m_fonts[2] = large;
    m_fonts[3] = largeBold;
    m_fonts[4] = small;
    m_fonts[5] = standard;
    m_fonts[6] = standardBold;
}

const wxFont& GUIServices::getStaticTextFont(int style) const
{
    // The style numbers differ from the array order set in setFonts. Style 0 and unknown numbers
    // get the standard font.
    switch (style) {
    case 1: return m_fonts[6];
    case 2: return m_fonts[4];
    case 3: return m_fonts[2];
    case 4: return m_fonts[3];
    default: return m_fonts[5];
    }
}

void GUIServices::setColour(Colour which, const wxColour& colour)
{
    // Leaves tints, pens and brushes alone, so several colours can be changed before a single
    // update().
    if (which >= 0 && which < ColourCount)
        m_colours[which] = colour;
}

void GUIServices::update()
{
    const wxColour& background = m_colours[ControlBackground];
    m_controlTints[0] = adjustLuminescence(background, -0.10);
    // Light text is drawn on this tint (the script console): it stays near black whatever the
    // scheme's background, so that text keeps its contrast.
    m_controlTints[1] = adjustLuminescence(background, -0.995);
    m_controlTints[2] = adjustLuminescence(background, -0.30);
    // Lightness is capped at 1, so on the default white background this tint is white too.
    m_controlTints[3] = adjustLuminescence(background, 0.10);
    // Moves the text 55% of the way to the background: black on white gives (140, 140, 140).
    m_controlDisabledText = alphaBlend(m_colours[ControlText], background, 0.55);
    const wxColour& dialog = m_colours[WindowBackground];
    m_dialogTints[0] = adjustLuminescence(dialog, -0.10);
    m_dialogTints[1] = adjustLuminescence(dialog, -0.20);
    m_dialogDisabledText = alphaBlend(m_colours[WindowText], dialog, 0.55);

    // Pens and brushes hold their own copy of the colour, which is why they have to be rebuilt
    // here.
    m_edgePen = wxPen(m_colours[ControlEdge], 1, wxPENSTYLE_SOLID);
    m_dialogEdgePen = wxPen(m_colours[WindowEdge], 1, wxPENSTYLE_SOLID);
    m_controlBrush = wxBrush(background, wxBRUSHSTYLE_SOLID);
    m_dialogBrush = wxBrush(dialog, wxBRUSHSTYLE_SOLID);
    m_selectedBrush = wxBrush(m_colours[ControlSelectedBackground], wxBRUSHSTYLE_SOLID);
    m_tabBrush = wxBrush(m_dialogTints[0], wxBRUSHSTYLE_SOLID);
}

void GUIServices::changeColourScheme(wxWindow* top)
{
    if (top == nullptr)
        return;
    // Must come before the notification, because clients may read the derived colours in their
    // callback.
    update();
    notifyClients(top);
    top->Refresh();
}

wxColour GUIServices::adjustLuminescence(const wxColour& colour, double amount)
{
    const double r = colour.Red() / 255.0, g = colour.Green() / 255.0, b = colour.Blue() / 255.0;
    const double maxC = std::max({r, g, b}), minC = std::min({r, g, b});
    double h = 0, s = 0;
    double l = (maxC + minC) / 2;
    // For a grey, hue and saturation stay 0; this also avoids dividing by a zero difference.
    if (maxC != minC) {
        const double d = maxC - minC;
        s = l > 0.5 ? d / (2 - maxC - minC) : d / (maxC + minC);
        if (maxC == r)
            h = (g - b) / d + (g < b ? 6 : 0);
        else if (maxC == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
    }
    l = std::clamp(l + amount, 0.0, 1.0);
    // A grey has the same value in each channel, so the hue conversion is not needed.
    if (s == 0)
        return wxColour(toChannel(l), toChannel(l), toChannel(l), colour.Alpha());
    // Pure red raised by 0.25 has l = 0.75 and s = 1, so q = 1 and p = 0.5, which gives (255, 128,
    // 128).
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    return wxColour(toChannel(hueToRgb(p, q, h + 1.0 / 3)), toChannel(hueToRgb(p, q, h)),
                    toChannel(hueToRgb(p, q, h - 1.0 / 3)), colour.Alpha());
}

wxColour GUIServices::alphaBlend(const wxColour& from, const wxColour& to, double alpha)
{
    // The result is opaque: the alpha of both input colours is ignored, whereas adjustLuminescence
    // keeps it.
    auto mix = [alpha](int a, int b) { return toChannel((a + (b - a) * alpha) / 255.0); };
    return wxColour(mix(from.Red(), to.Red()), mix(from.Green(), to.Green()), mix(from.Blue(), to.Blue()));
}

} // namespace kvui
