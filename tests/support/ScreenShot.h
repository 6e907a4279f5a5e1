#pragma once

// What the (virtual) screen shows, for tests that read pixels back and save a PNG someone
// looks at. Under the test script each test has a display of its own, so what is read back
// is this test's windows only.

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace testsupport {

/// What the screen shows of an area, in screen coordinates.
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

/// The part of a window that is read back: its client area, or all of it (a frame with its
/// menu and status bars).
enum class Grab { client, whole };

/// Raises the window's top-level window and repaints it, then lets the paints run until the
/// X server shows them: without a window manager, the last raised window is on top, and
/// expose events arrive a little after the map or raise.
inline void showOnScreen(wxWindow* window)
{
    if (wxWindow* top = wxGetTopLevelParent(window))
        top->Raise();
    window->Refresh();
    window->Update();
    for (int i = 0; i < 30; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
    window->Update();
}

/// Saves as PNG, adding the toolkit's PNG handler when the program has none yet; false when
/// it cannot.
inline bool savePng(const wxImage& image, const wxString& path)
{
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr)
        wxImage::AddHandler(new wxPNGHandler);
    return image.SaveFile(path, wxBITMAP_TYPE_PNG);
}

/// The window as the screen shows it once shown on top and painted; saved as PNG too when
/// `savedAs` is given.
inline wxImage screenshot(wxWindow* window, Grab what = Grab::client, const wxString& savedAs = {})
{
    showOnScreen(window);
    const wxRect area = what == Grab::client
                            ? wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize())
                            : window->GetScreenRect();
    const wxImage image = grabScreen(area);
    if (!savedAs.empty())
        savePng(image, savedAs);
    return image;
}

} // namespace testsupport
