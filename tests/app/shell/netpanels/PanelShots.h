#pragma once

// A window's pixels as the X server shows them, saved as a PNG to look at.

#include "tests/support/GuiEnvironment.h"
#include "tests/support/ScreenShot.h"

#include <string>

namespace netpanelstest {

using testsupport::pumpUntil;

inline void saveShot(wxWindow* window, const std::string& path)
{
    testsupport::screenshot(window, testsupport::Grab::whole, wxString::FromUTF8(path));
}

} // namespace netpanelstest
