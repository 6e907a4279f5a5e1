#pragma once

// A window's pixels as the X server shows them, saved as a PNG to look at.

#include "tests/support/GuiEnvironment.h"

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/window.h>

#include <string>

namespace netpanelstest {

using testsupport::pumpUntil;

inline void saveShot(wxWindow* window, const std::string& path)
{
    window->Refresh();
    window->Update();
    pumpUntil([] { return false; }, 1);
    const wxSize size = window->GetSize();
    wxBitmap shot(size);
    wxMemoryDC memory(shot);
    wxScreenDC screen;
    const wxPoint origin = window->GetScreenPosition();
    memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y);
    memory.SelectObject(wxNullBitmap);
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    shot.ConvertToImage().SaveFile(path, wxBITMAP_TYPE_PNG);
}

} // namespace netpanelstest
