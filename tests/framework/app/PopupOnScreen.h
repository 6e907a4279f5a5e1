#pragma once

// Where the X server shows a pop-up menu: menus are no windows of the toolkit's, so this
// asks the server.

#include <wx/gdicmn.h>

namespace layouttest {

/// The screen rectangle of the top-most shown pop-up window (menus are override-redirect
/// windows of the root); empty when none is shown.
wxRect findPopupOnScreen();

} // namespace layouttest
