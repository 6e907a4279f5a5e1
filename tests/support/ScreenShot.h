#pragma once

// What the (virtual) screen shows, for tests that read pixels back and save a PNG someone
// looks at. Under the test script each ctest test has a display of its own, but the cases of
// one program share it, so a grab waits until its own window has painted.

#include "tests/support/ScreenGrab.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/frame.h>
#include <wx/window.h>

#include <algorithm>
#include <string>
#include <vector>

namespace testsupport {

/// What the screen shows of an area, in screen coordinates.
inline wxImage grabScreen(const wxRect& area)
{
    std::vector<unsigned char> rgb;
    grabScreenRgb(area.x, area.y, area.width, area.height, rgb);
    wxImage image(area.width, area.height, false);
    if (image.IsOk() && !rgb.empty())
        std::copy(rgb.begin(), rgb.end(), image.GetData());
    return image;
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

/// Empty when the display shows colours as they are drawn (24 bits or more); else why a test
/// that reads colours back cannot run here.
inline std::string colourDepthProblem()
{
    const int depth = wxDisplayDepth();
    if (depth >= 24)
        return {};
    return "the display has " + std::to_string(depth)
           + "-bit colour and this test reads exact colours back: it needs a 24-bit display "
             "(Xvfb -screen 0 1280x1024x24)";
}

namespace detail {

// No test window paints this colour, so it shows only where the marker is.
inline const wxColour markerColour(3, 251, 5);

inline bool showsMarker(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) == markerColour.Red() && image.GetGreen(x, y) == markerColour.Green()
           && image.GetBlue(x, y) == markerColour.Blue();
}

inline bool sameImage(const wxImage& a, const wxImage& b)
{
    return a.GetSize() == b.GetSize()
           && std::equal(a.GetData(), a.GetData() + 3 * a.GetWidth() * a.GetHeight(), b.GetData());
}

inline void letEventsRun()
{
    wxTheApp->ProcessPendingEvents();
    wxTheApp->Yield(true);
    wxMilliSleep(10);
}

} // namespace detail

/// What the screen shows of the area once the window has painted it. Until a window paints,
/// the screen keeps what was there before (an earlier test's window), so a grab waits: a
/// marker of a colour nothing else paints is put in the window's corner, and once the
/// screen has shown it and then, the marker gone, shown the corner without it, the window's
/// latest paint is on the screen.
inline wxImage grabOnceDrawn(wxWindow* window, const wxRect& area)
{
    if (!colourDepthProblem().empty() || area.width < 4 || area.height < 4)
        return grabScreen(area); // the marker's colour would not read back exactly
    auto* marker = new wxWindow(window, wxID_ANY, wxPoint(0, 0), wxSize(4, 4), wxBORDER_NONE);
    marker->SetBackgroundColour(detail::markerColour);
    marker->Raise();
    marker->Refresh();
    const wxRect corner(marker->GetScreenPosition(), wxSize(4, 4));
    const wxPoint inArea = corner.GetPosition() - area.GetPosition() + wxPoint(1, 1);
    const bool markerInArea = wxRect(area.GetSize()).Contains(inArea);
    for (int i = 0; i < 300 && !detail::showsMarker(grabScreen(corner), 1, 1); ++i)
        detail::letEventsRun();
    marker->Destroy();
    window->Refresh();
    wxImage last = grabScreen(area);
    for (int i = 0; i < 300; ++i) {
        detail::letEventsRun();
        wxImage next = grabScreen(area);
        const bool markerGone = !markerInArea || !detail::showsMarker(next, inArea.x, inArea.y);
        const bool done = markerGone && detail::sameImage(next, last);
        last = next;
        if (done)
            break;
    }
    return last;
}

/// The window as the screen shows it once shown on top and painted; saved as PNG too when
/// `savedAs` is given.
inline wxImage screenshot(wxWindow* window, Grab what = Grab::client, const wxString& savedAs = {})
{
    showOnScreen(window);
    const wxRect area = what == Grab::client
                            ? wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize())
                            : window->GetScreenRect();
    const wxImage image = grabOnceDrawn(window, area);
    if (!savedAs.empty())
        savePng(image, savedAs);
    return image;
}

} // namespace testsupport
