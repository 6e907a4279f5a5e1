/*
 * Paints docked panes and notebook tabs for wxAUI in the colours and fonts of the GUI services.
 * These are asked for at each drawing call, so the dock art keeps no state of its own. The tab art
 * does keep button bitmaps, which onColourSchemeChanged redraws when the colour manager reports a
 * change, and clones share them while the colours still match. DrawTab takes its dimensions from
 * GetTabSize, and GetBestTabCtrlSize derives the strip height from it too, so a change to the
 * tab's size affects all three.
 */
#include "framework/app/KVAuiArt.h"

#include "framework/app/ORVglobals.h"

#include "platform/kvwidgets/GUIServices.h"

#include <wx/aui/auibook.h>
#include <wx/dcclient.h>
#include <wx/image.h>

#include <algorithm>

namespace ORV {

namespace {

// Looked up on each call instead of being cached, so art created before gORV.guiServices is set
// uses it once it is there.
kvui::GUIServices& services()
{
    return gORV.guiServices != nullptr ? *gORV.guiServices : kvui::GUIServices::get();
}

const unsigned char CloseBits[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xe7, 0xf3, 0xcf,
                                     0xf9, 0x9f, 0xfc, 0x3f, 0xfe, 0x3f, 0xfe, 0x9f, 0xfc, 0xcf, 0xf9,
                                     0xe7, 0xf3, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const unsigned char LeftBits[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xfe, 0x7f, 0xfe, 0x3f, 0xfe,
                                    0x1f, 0xfe, 0x0f, 0xfe, 0x1f, 0xfe, 0x3f, 0xfe, 0x7f, 0xfe, 0xff,
                                    0xfe, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const unsigned char RightBits[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xdf, 0xff, 0x9f, 0xff, 0x1f,
                                     0xff, 0x1f, 0xfe, 0x1f, 0xfc, 0x1f, 0xfe, 0x1f, 0xff, 0x9f, 0xff,
                                     0xdf, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
const unsigned char ListBits[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                    0xff, 0x0f, 0xf8, 0xff, 0xff, 0x0f, 0xf8, 0x1f, 0xfc, 0x3f, 0xfe,
                                    0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

// Pen and brush share the colour because DrawRectangle outlines with the current pen; otherwise a
// leftover pen would frame the area. Both stay selected in the device context afterwards.
void fill(wxDC& dc, const wxColour& colour, const wxRect& rect)
{
    dc.SetPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    dc.DrawRectangle(rect);
}

// The text cut, with "..." at its end, to fit the width.
wxString chopText(wxDC& dc, const wxString& text, int width)
{
    wxCoord w = 0, h = 0;
    dc.GetTextExtent(text, &w, &h);
    if (w <= width)
        return text;
    // Drops one character at a time, so the first fit is the longest: "Tabs" is tried as "Tab...",
    // "Ta...", "T..." and last "...". If even the dots are too wide the result is empty. Widths
    // depend on the font selected in the device context, so the caller must set it first.
    for (size_t length = text.length(); length > 0; --length) {
        const wxString shorter = text.Left(length - 1) + "...";
        dc.GetTextExtent(shorter, &w, &h);
        if (w <= width)
            return shorter;
    }
    return wxString();
}

} // namespace

wxBitmap bitmapFromBits(const unsigned char bits[32], const wxColour& colour, const wxColour& background)
{
    wxImage image(16, 16);
    const bool masked = !background.IsOk();
    // A mask colour no drawn pixel uses.
    const wxColour cleared = masked ? wxColour(colour.Red() ^ 0xff, colour.Green() ^ 0x80, colour.Blue() ^ 0xff) : background;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Each row takes two bytes, with the lowest bit leftmost. For x = 10, y = 3 this tests
            // byte 3 * 2 + 1 = 7 and bit 10 % 8 = 2.
            const bool drawn = (bits[y * 2 + x / 8] & (1 << (x % 8))) == 0;
            const wxColour& c = drawn ? colour : cleared;
            image.SetRGB(x, y, c.Red(), c.Green(), c.Blue());
        }
    if (masked)
        image.SetMaskColour(cleared.Red(), cleared.Green(), cleared.Blue());
    return wxBitmap(image);
}

// Metrics other than these two are 0, caption and gripper sizes included, so wxAUI reserves no
// room for the parts whose drawing methods are empty.
int KVAuiDockArt::GetMetric(int id)
{
    switch (id) {
    case wxAUI_DOCKART_SASH_SIZE:
        return 3;
    case wxAUI_DOCKART_PANE_BUTTON_SIZE:
        return 14;
    default:
        return 0;
    }
}

wxFont KVAuiDockArt::GetFont(int)
{
    return services().getFont();
}

void KVAuiDockArt::DrawSash(wxDC& dc, wxWindow*, int, const wxRect& rect)
{
    fill(dc, services().getDialogEdgeColour(), rect);
}

void KVAuiDockArt::DrawBackground(wxDC& dc, wxWindow*, int, const wxRect& rect)
{
    fill(dc, services().getDialogBackgroundColour(), rect);
}

void KVAuiDockArt::DrawBorder(wxDC& dc, wxWindow*, const wxRect& rect, wxAuiPaneInfo&)
{
    // The whole rectangle is filled first, then its four edges are redrawn in the background
    // colour. DrawLine leaves out its end point, so with x = 0 and w = 10 the top line covers 1 to
    // 8 and the corner pixels keep the darker tint.
    fill(dc, services().getDialogDarkerTintColour(), rect);
    dc.SetPen(wxPen(services().getDialogBackgroundColour(), 1, wxPENSTYLE_SOLID));
    const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    dc.DrawLine(x + 1, y, x + w - 1, y);
    dc.DrawLine(x + 1, y + h - 1, x + w - 1, y + h - 1);
    dc.DrawLine(x, y + 1, x, y + h - 1);
    dc.DrawLine(x + w - 1, y + 1, x + w - 1, y + h - 1);
}

namespace {

// Acts as the key that tells whether existing button bitmaps can be shared. It must list every
// colour onColourSchemeChanged draws with, or a clone could take over bitmaps in outdated colours.
std::vector<wxColour> buttonColours()
{
    kvui::GUIServices& s = services();
    return {s.getDialogBackgroundColour(), s.getDialogSelectedTextColour(), s.getDialogDarkTintColour(),
            s.getDialogDarkerTintColour(), s.getDialogDisabledTextColour()};
}

} // namespace

KVAuiTabArt::KVAuiTabArt() : KVAuiTabArt(nullptr) {}

KVAuiTabArt::KVAuiTabArt(const KVAuiTabArt* original)
{
    if (gORV.colourManager != nullptr)
        gORV.colourManager->getObservers().add(this); // cancels a pending removal of this art
    // Every notebook and tab strip takes a copy of the manager's art: bitmaps are shared,
    // so a copy in the same colours takes them instead of drawing its own.
    if (original == nullptr || original->m_buttonColours != buttonColours()) {
        onColourSchemeChanged();
        return;
    }
    // The colours are copied along with the bitmaps so that a clone of this copy can make the same
    // comparison. A new bitmap member needs a line here as well as in onColourSchemeChanged.
    m_buttonColours = original->m_buttonColours;
    m_close = original->m_close;
    m_closeAlternate = original->m_closeAlternate;
    m_left = original->m_left;
    m_leftAlternate = original->m_leftAlternate;
    m_right = original->m_right;
    m_rightAlternate = original->m_rightAlternate;
    m_list = original->m_list;
    m_listAlternate = original->m_listAlternate;
}

// Without this removal the colour manager would go on notifying a destroyed art object.
KVAuiTabArt::~KVAuiTabArt()
{
    if (gORV.colourManager != nullptr)
        gORV.colourManager->getObservers().remove(this);
}

wxAuiTabArt* KVAuiTabArt::Clone()
{
    // The private constructor handles just the bitmaps and their colours, so the per-copy settings
    // are carried over here. A setting left out would fall back to its default in each notebook's
    // copy.
    auto* copy = new KVAuiTabArt(this);
    copy->m_flags = m_flags;
    copy->m_noSeparator = m_noSeparator;
    copy->m_grip = m_grip;
    return copy;
}

// Also called from the constructor, so it must not rely on earlier bitmaps. m_buttonColours is
// refreshed together with the bitmaps, since clones judge the bitmaps by it. The close button gets
// an opaque background in the tint that DrawButton uses, while the others are masked.
void KVAuiTabArt::onColourSchemeChanged()
{
    kvui::GUIServices& s = services();
    m_buttonColours = buttonColours();
    const wxColour darker = s.getDialogDarkerTintColour();
    m_close = bitmapFromBits(CloseBits,
                             kvui::GUIServices::alphaBlend(s.getDialogBackgroundColour(), s.getDialogSelectedTextColour(), 0.3),
                             darker);
    m_closeAlternate = bitmapFromBits(CloseBits, s.getDialogDarkTintColour(), darker);
    m_left = bitmapFromBits(LeftBits, s.getDialogDisabledTextColour());
    m_right = bitmapFromBits(RightBits, s.getDialogDisabledTextColour());
    m_list = bitmapFromBits(ListBits, s.getDialogDisabledTextColour());
    m_leftAlternate = bitmapFromBits(LeftBits, s.getDialogDarkTintColour());
    m_rightAlternate = bitmapFromBits(RightBits, s.getDialogDarkTintColour());
    m_listAlternate = bitmapFromBits(ListBits, s.getDialogDarkTintColour());
}

// DrawButton asks for the alternate when a button is disabled. An unknown id gives wxNullBitmap,
// which makes DrawButton draw nothing.
const wxBitmap& KVAuiTabArt::getButtonBitmap(int bitmapId, bool alternate) const
{
    switch (bitmapId) {
    case wxAUI_BUTTON_CLOSE:
        return alternate ? m_closeAlternate : m_close;
    case wxAUI_BUTTON_WINDOWLIST:
        return alternate ? m_listAlternate : m_list;
    case wxAUI_BUTTON_LEFT:
        return alternate ? m_leftAlternate : m_left;
    case wxAUI_BUTTON_RIGHT:
        return alternate ? m_rightAlternate : m_right;
    default:
        return wxNullBitmap;
    }
}

void KVAuiTabArt::DrawBackground(wxDC& dc, wxWindow*, const wxRect& rect)
{
    kvui::GUIServices& s = services();
    dc.SetBrush(s.getTabBrush());
    dc.SetPen(*wxTRANSPARENT_PEN);
    // The pen is transparent, so the fill is made a pixel larger on each side to cover the strip's
    // edges.
    dc.DrawRectangle(-1, -1, rect.width + 2, rect.height + 2);
    if (!m_grip)
        return;
    // The grip is two sets of three lines, the second shifted one pixel left and up for a raised
    // look. The offsets 3 to 8 stay inside the GripWidth of 10 that GetIndentSize reserves.
    const int left = rect.x, top = rect.y, bottom = rect.y + rect.height - 1;
    dc.SetPen(wxPen(s.getDialogDisabledTextColour(), 1, wxPENSTYLE_SOLID));
    for (int x : {left + 4, left + 6, left + 8})
        dc.DrawLine(x, top + 2, x, bottom - 3);
    dc.SetPen(wxPen(s.getDialogDarkerTintColour(), 1, wxPENSTYLE_SOLID));
    for (int x : {left + 3, left + 5, left + 7})
        dc.DrawLine(x, top + 1, x, bottom - 4);
}

wxSize KVAuiTabArt::GetTabSize(wxDC& dc, wxWindow*, const wxString& caption, const wxBitmapBundle& bitmap, bool, int,
                               int* xExtent)
{
    int width = 2 * TabMargin;
    if (bitmap.IsOk())
        width += Spacing + bitmap.GetDefaultSize().GetWidth();
    width += Spacing;
    // The bold font is measured even for inactive tabs, so a tab keeps its width when it is
    // activated. A caption 40 wide gives 20 + 3 + 40 = 63, or 82 with a 16-pixel bitmap. The bold
    // font stays selected on return.
    dc.SetFont(services().getBoldFont());
    wxCoord tw = 0, th = 0;
    dc.GetTextExtent(caption, &tw, &th);
    width += tw;
    // The extent is one less than the width, so the next tab starts on this tab's last column.
    if (xExtent != nullptr)
        *xExtent = width - 1;
    return wxSize(width, std::max<int>(th, 0) + 2);
}

void KVAuiTabArt::DrawTab(wxDC& dc, wxWindow* window, const wxAuiNotebookPage& page, const wxRect& inRect,
                          int closeButtonState, wxRect* outTabRect, wxRect*, int* xExtent)
{
    kvui::GUIServices& s = services();
    // An empty caption is measured through sample text, which keeps the text heights from being
    // zero.
    const wxString measured = page.caption.empty() ? wxString("Xj") : page.caption;
    wxCoord unused = 0, activeHeight = 0, normalHeight = 0;
    dc.SetFont(s.getBoldFont());
    dc.GetTextExtent(measured, &unused, &activeHeight);
    dc.SetFont(s.getFont());
    dc.GetTextExtent(measured, &unused, &normalHeight);

    const wxSize size = GetTabSize(dc, window, page.caption, page.bitmap, page.active, closeButtonState, xExtent);
    const int tabX = inRect.x;
    // The tab stands two pixels above the strip's bottom: a 17-high tab in a strip 20 high at y =
    // 0 starts at 1.
    const int tabY = inRect.y + inRect.height - size.y - 2;

    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxColour textColour = page.active ? s.getDialogTextColour() : s.getDialogDisabledTextColour();
    // Must follow the GetTabSize call, which leaves the bold font selected; chopText and DrawText
    // depend on the font set here.
    dc.SetFont(page.active ? s.getBoldFont() : s.getFont());
    const int textHeight = page.active ? activeHeight : normalHeight;

    if (!m_noSeparator) {
        dc.SetPen(wxPen(s.getDialogDisabledTextColour(), 1, wxPENSTYLE_SOLID));
        // The line stands TabMargin, 10 pixels, in from the tab's right edge. It runs from
        // SeparatorInset above the bottom up to the tab's top, where the inset cancels out to 0.
        const int x = tabX + size.x - TabMargin;
        dc.DrawLine(x, tabY + size.y - SeparatorInset, x, tabY + SeparatorInset - 3);
    }

    int textX = tabX + Spacing;
    if (page.bitmap.IsOk()) {
        // The bitmap chosen for this window may be wider than the default size GetTabSize counted,
        // for instance on a high-density display. The text then starts further right and chopText
        // shortens it to end at the tab's edge.
        const wxBitmap bitmap = page.bitmap.GetBitmapFor(window);
        dc.DrawBitmap(bitmap, tabX + Spacing, tabY + (size.y - bitmap.GetHeight()) / 2 - 1, true);
        textX += bitmap.GetWidth() + Spacing;
    }
    const int textY = tabY + (size.y - textHeight) / 2 - 1;
    const wxString text = chopText(dc, page.caption, tabX + size.x - textX);
    // The caption is drawn one pixel lower in the edge colour first, then again in its own colour;
    // the order matters, as the second pass must lie on top.
    dc.SetTextForeground(s.getControlEdgeColour());
    dc.DrawText(text, textX, textY + 1);
    dc.SetTextForeground(textColour);
    dc.DrawText(text, textX, textY);

    if (outTabRect != nullptr)
        *outTabRect = wxRect(tabX, tabY, size.x, size.y);
}

void KVAuiTabArt::DrawButton(wxDC& dc, wxWindow*, const wxRect& inRect, int bitmapId, int buttonState, int orientation,
                             wxRect* outRect)
{
    const wxBitmap& bitmap = getButtonBitmap(bitmapId, (buttonState & wxAUI_BUTTON_STATE_DISABLED) != 0);
    if (!bitmap.IsOk())
        return;
    int x = 0, y = 0;
    if (orientation == wxLEFT) {
        x = inRect.x;
        y = (inRect.y + inRect.height) / 2 - bitmap.GetHeight() / 2;
    } else {
        x = inRect.x + inRect.width - bitmap.GetWidth();
        y = (inRect.y + inRect.height) / 2 - bitmap.GetHeight() / 2 - 2;
    }
    // Reported before the pressed offset is added, so the button's rectangle stays put while it is
    // held down.
    if (outRect != nullptr)
        *outRect = wxRect(x, y, bitmap.GetWidth(), bitmap.GetHeight());
    if (buttonState == wxAUI_BUTTON_STATE_PRESSED) {
        ++x;
        ++y;
    }
    const wxColour darker = services().getDialogDarkerTintColour();
    dc.SetPen(wxPen(darker, 1, wxPENSTYLE_SOLID));
    dc.SetBrush(wxBrush(darker, wxBRUSHSTYLE_SOLID));
    // The clip starts a row below the bitmap and is two pixels smaller each way, so a 16 by 16
    // bitmap shows columns 0 to 13 and rows 1 to 14. It has to be destroyed afterwards, or later
    // drawing on this device context would be cut to it.
    dc.SetClippingRegion(x + 1, y + 3, bitmap.GetWidth() - 2, bitmap.GetHeight() - 2);
    dc.DrawBitmap(bitmap, x + 1, y + 2, true);
    dc.DestroyClippingRegion();
}

int KVAuiTabArt::GetBestTabCtrlSize(wxWindow* window, const wxAuiNotebookPageArray&, const wxSize&)
{
    // Every tab strip asks again for each page added, and measuring takes a device context of
    // the window; the height depends on the tab font alone, so it is measured once a font.
    static wxString measuredFont;
    // Shared by all copies of the art; 0 means not measured yet.
    static int height = 0;
    const wxString font = services().getBoldFont().GetNativeFontInfoDesc();
    if (height == 0 || font != measuredFont) {
        wxClientDC dc(window);
        // GetTabSize adds 2 to the text height and this adds 3 more, so 15-high text gives a strip
        // of 20. That leaves DrawTab its two pixels below the tab and one above.
        height = GetTabSize(dc, window, "ABCDEFGHIj", wxBitmapBundle(), true, wxAUI_BUTTON_STATE_HIDDEN, nullptr).y + 3;
        measuredFont = font;
    }
    return height;
}

} // namespace ORV
