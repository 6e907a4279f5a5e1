/*
 * Implements small controls and helpers that paint, edit a colour, buffer drawing or receive
 * drops. In the swatch, a double click runs editColour, which passes the dialog's result to
 * chooseColour; that stores the colour through setColour and then sends the event. The custom
 * colours are shared by all swatches in the process. A buffered frame must follow the order begin,
 * draw, end.
 */
#include "platform/kvwidgets/Extras.h"

#include <wx/colordlg.h>
#include <wx/dcbuffer.h>

namespace kvui {

namespace {
std::array<wxColour, KVColourSwatch::customColourCount>& customColours()
{
    // Built on the first call because wxWHITE is a stock object that exists only once wxWidgets
    // has started; a global array could be filled too early.
    static std::array<wxColour, KVColourSwatch::customColourCount> colours = [] {
        std::array<wxColour, KVColourSwatch::customColourCount> white;
        white.fill(*wxWHITE);
        return white;
    }();
    return colours;
}
} // namespace

KVColourSwatch::KVColourSwatch(wxWindow* parent, wxWindowID id, const wxColour& colour, const wxPoint& pos, const wxSize& size)
    : m_colour(colour)
{
    Window::Create(parent, id, pos, size, KVStyle(), "KVColourSwatch", wxFULL_REPAINT_ON_RESIZE);
    // wxAutoBufferedPaintDC requires this style, and it stops the background being erased before
    // each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &KVColourSwatch::onPaint, this);
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { editColour(); });
}

void KVColourSwatch::setColour(const wxColour& colour)
{
    m_colour = colour;
    Refresh();
}

void KVColourSwatch::chooseColour(const wxColour& colour)
{
    // Choosing the current colour again neither repaints nor sends an event.
    if (colour == m_colour)
        return;
    // Stored before the event goes out, so a handler that calls getColour() sees the new colour.
    setColour(colour);
    wxCommandEvent changed(KVUI_EVT_COLOURCHANGED, GetId());
    changed.SetEventObject(this);
    HandleWindowEvent(changed);
}

bool KVColourSwatch::editColour()
{
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(m_colour);
    for (int i = 0; i < customColourCount; ++i)
        data.SetCustomColour(i, customColours()[i]);
    wxColourDialog dialog(this, &data);
    // Cancelling leaves both the swatch and the shared custom colours as they were.
    if (dialog.ShowModal() != wxID_OK)
        return false;
    const wxColourData& chosen = dialog.GetColourData();
    // Saved before chooseColour, so handlers of its event already see the new custom colours. The
    // result is true even when the same colour was picked and no event followed.
    for (int i = 0; i < customColourCount; ++i)
        customColours()[i] = chosen.GetCustomColour(i);
    chooseColour(chosen.GetColour());
    return true;
}

const std::array<wxColour, KVColourSwatch::customColourCount>& KVColourSwatch::getCustomColours()
{
    return customColours();
}

void KVColourSwatch::setCustomColour(int index, const wxColour& colour)
{
    // An index outside 0 to 15 is ignored.
    if (index >= 0 && index < customColourCount)
        customColours()[index] = colour;
}

void KVColourSwatch::onPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetPen(GUIServices::get().getControlEdgePen());
    dc.SetBrush(wxBrush(m_colour));
    dc.DrawRectangle(GetClientRect());
}

void KVFastBufferedDC::begin(const wxSize& size)
{
    m_size = size;
    // A smaller frame reuses the bitmap, so old pixels remain until the caller paints over them.
    // If either side is too small the bitmap is replaced at the requested size: 200x100 followed
    // by 150x120 gives 150x120. The minimum of 1 keeps an empty window from asking for an invalid
    // bitmap.
    if (!m_buffer.IsOk() || m_buffer.GetWidth() < size.x || m_buffer.GetHeight() < size.y)
        m_buffer = wxBitmap(std::max(1, size.x), std::max(1, size.y));
    SelectObject(m_buffer);
}

void KVFastBufferedDC::end(wxDC& target)
{
    if (!IsOk())
        return;
    // Copies only the current frame's size, since the bitmap may be larger.
    target.Blit(0, 0, m_size.x, m_size.y, this, 0, 0);
    SelectObject(wxNullBitmap);
}

KVMultipleDropTarget::KVMultipleDropTarget()
    : m_data(new wxDataObjectComposite()), m_files(new wxFileDataObject()), m_text(new wxTextDataObject())
{
    // The composite owns both parts and the drop target owns the composite after SetDataObject, so
    // the member pointers must not be deleted. Files are marked as the preferred format.
    m_data->Add(m_files, true);
    m_data->Add(m_text);
    SetDataObject(m_data);
}

bool KVMultipleDropTarget::onDropFiles(wxCoord, wxCoord, const wxArrayString&)
{
    return false;
}

bool KVMultipleDropTarget::onDropText(wxCoord, wxCoord, const wxString&)
{
    return false;
}

wxDragResult KVMultipleDropTarget::OnData(wxCoord x, wxCoord y, wxDragResult result)
{
    // GetData fills the composite from the drop; the received format and contents are valid only
    // after it succeeds.
    if (!GetData())
        return wxDragNone;
    const wxDataFormat format = m_data->GetReceivedFormat();
    bool taken = false;
    // Everything but a file list goes to the text handler, which covers both plain and Unicode
    // text formats.
    if (format.GetType() == wxDF_FILENAME)
        taken = onDropFiles(x, y, m_files->GetFilenames());
    else
        taken = onDropText(x, y, m_text->GetText());
    return taken ? result : wxDragNone;
}

KVToolEdgePanel::KVToolEdgePanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : Panel(parent, id, pos, size, KVStyle(), "KVToolEdgePanel")
{
    Bind(wxEVT_PAINT, &KVToolEdgePanel::onPaint, this);
}

void KVToolEdgePanel::onPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetPen(GUIServices::get().getDialogEdgePen());
    // DrawLine leaves out its end point, so ending at the client width still paints the last
    // column.
    dc.DrawLine(0, 0, GetClientSize().x, 0);
}

KVSplash::KVSplash(const wxBitmap& bitmap, int milliseconds, long windowStyle, KVSplash** openSplash)
    : wxSplashScreen(bitmap, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_TIMEOUT, milliseconds, nullptr, wxID_ANY,
                     wxDefaultPosition, wxDefaultSize, windowStyle),
      m_openSplash(openSplash)
{
    if (m_openSplash != nullptr)
        *m_openSplash = this;
}

KVSplash::~KVSplash()
{
    // If a newer splash has taken over the pointer, closing this older one must not clear it.
    if (m_openSplash != nullptr && *m_openSplash == this)
        *m_openSplash = nullptr;
}

} // namespace kvui
