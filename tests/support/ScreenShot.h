#pragma once

// A window's client area as the X server shows it, for tests that read pixels back and
// save screenshots.

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/window.h>

namespace testsupport {

inline wxImage grabFromScreen(wxWindow* window)
{
    const wxSize size = window->GetClientSize();
    wxBitmap shot(size);
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    const wxPoint origin = window->ClientToScreen(wxPoint(0, 0));
    memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    memory.SelectObject(wxNullBitmap);
    return shot.ConvertToImage();
}

/// Saves as PNG, adding the toolkit's PNG handler when the program has none yet.
inline bool savePng(const wxImage& image, const wxString& path)
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

} // namespace testsupport
