#pragma once

// The file dialogs of the script editors, behind one seam so automation and tests can
// answer them.

#include "framework/app/ORVCoreExport.h"

#include <wx/arrstr.h>
#include <wx/string.h>

#include <functional>

namespace ORV {

struct FileDialogRequest
{
    wxString title;
    wxString folder;
    wxString path;   ///< the file the dialog starts on
    wxString filter; ///< "Lua Files (*.lua)|*.lua|..."
    long style = 0;  ///< wxFD_OPEN, wxFD_SAVE, wxFD_MULTIPLE
    int filterIndex = 0;
};

/// Shows the dialog without a parent; true when the user chose, with the chosen paths. A save
/// dialog's path has the chosen filter's extension when the name was typed without one.
ORVCORE_API bool runFileDialog(const FileDialogRequest& request, wxArrayString& paths);

/// Answers file dialogs instead of showing them; empty to show them again.
using FileDialogHandler = std::function<bool(const FileDialogRequest& request, wxArrayString& paths)>;
ORVCORE_API void setFileDialogHandler(FileDialogHandler handler);

} // namespace ORV
