#pragma once

// Pictures from XPM data, decoded without the toolkit's general reader when they use only
// what this program's pictures use ("#RRGGBB" and "None" colours, one or two characters a
// pixel): that reader converts every row to a wide string first, which costs more than the
// rest of building the windows that show them. Anything else goes to the toolkit's reader.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/bitmap.h>
#include <wx/image.h>

namespace kvui {

/// The same pixels and mask colour as wxImage(xpm) (without its palette, which nothing
/// here reads).
KVWIDGETS_API wxImage pictureImage(const char* const* xpm);

/// wxBitmap(xpm), from pictureImage.
KVWIDGETS_API wxBitmap pictureBitmap(const char* const* xpm);

} // namespace kvui
