#pragma once

// The pop-up menu the X server shows: the toolkit's screen device context does not read
// menus back, so this asks the server for the window and its pixels.

#include <wx/gdicmn.h>
#include <wx/image.h>

namespace layouttest {

struct PopupOnScreen
{
    wxRect rect;   ///< empty when no pop-up is shown
    wxImage image; ///< what it shows
};

/// The top-most shown pop-up window (menus are override-redirect windows of the root).
PopupOnScreen findPopupOnScreen();

} // namespace layouttest
