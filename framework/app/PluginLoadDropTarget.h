#pragma once

// A drop target that loads dropped plug-in libraries (a dropped folder yields every library
// below it) through the framework's plug-in manager. A host may set it on any window.

#include "framework/app/ORVCoreExport.h"

#include <wx/dnd.h>

namespace ORV {

class ORVCORE_API PluginLoadDropTarget : public wxFileDropTarget
{
public:
    /// True when at least one plug-in was loaded. Dropped plug-ins are not sorted among each
    /// other: each must find its required plug-ins loaded already.
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& filenames) override;
};

} // namespace ORV
