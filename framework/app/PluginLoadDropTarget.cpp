/*
 * Hands each dropped file as it stands, and each "*.so" found at any depth below a dropped folder,
 * to the single-library load of the global plug-in manager; without a manager the drop is refused.
 */
#include "framework/app/PluginLoadDropTarget.h"

#include "framework/app/ORVglobals.h"
#include "framework/app/PluginManager.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/log.h>

namespace ORV {

bool PluginLoadDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& filenames)
{
    PluginManager* plugins = gORV.pluginManager;
    if (plugins == nullptr)
        return false;
    bool loaded = false;
    for (const wxString& name : filenames) {
        if (wxDir::Exists(name)) {
            wxArrayString found;
            {
                wxLogNull quiet;
                wxDir::GetAllFiles(name, &found, L"*.so", wxDIR_FILES | wxDIR_DIRS);
            }
            // The load call stands left of the "or" so that it still runs after an earlier
            // success; swapped, the first success would skip the rest.
            for (const wxString& file : found)
                loaded = plugins->loadAndRegisterPlugin(file.ToStdWstring()) || loaded;
        } else if (wxFileExists(name)) {
            loaded = plugins->loadAndRegisterPlugin(name.ToStdWstring()) || loaded;
        }
    }
    return loaded;
}

} // namespace ORV
