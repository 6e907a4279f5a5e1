#pragma once

// The library's own small pictures, as XPM data for wxBitmap.

#include "platform/kvwidgets/KVWidgetsExport.h"

namespace kvui::Icons {

/// 16 by 16: the mark of a locked layout.
KVWIDGETS_API extern const char* const Lock_xpm[];

} // namespace kvui::Icons
