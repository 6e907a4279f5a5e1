#pragma once

// Window-test helpers of the panels: waiting on the event loop, and a window's pixels as
// the X server shows them, saved as a PNG to look at.

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace netpanelstest {

/// Runs the event loop until condition holds (true) or the seconds are up (false).
inline bool pumpUntil(const std::function<bool()>& condition, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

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
