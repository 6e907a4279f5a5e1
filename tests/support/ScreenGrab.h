#pragma once

// What the X server shows, read straight from it: the toolkit's screen device context can
// hand back an earlier grab's pixels.

#include <vector>

namespace testsupport {

/// The screen's pixels in the rectangle, as RGB rows from the top; parts off the screen are
/// black. False without a display.
bool grabScreenRgb(int x, int y, int width, int height, std::vector<unsigned char>& rgb);

} // namespace testsupport
