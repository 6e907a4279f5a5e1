#pragma once

// Reads back what the (virtual) screen shows of an area, for pixel checks and for saving a
// PNG someone looks at.

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>

namespace testsupport {

inline wxImage grabScreen(const wxRect& area)
{
    wxBitmap shot(area.width, area.height);
    {
        wxMemoryDC memory(shot);
        wxScreenDC screen;
        memory.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
    }
    return shot.ConvertToImage();
}

/// Saves the image as PNG (the handler is added when missing); false when it cannot.
inline bool savePng(const wxImage& image, const wxString& path)
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler());
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

} // namespace testsupport
