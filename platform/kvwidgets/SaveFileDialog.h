#pragma once

// The save dialog every window of the program uses. GTK's file chooser writes the name as
// typed, so the chosen filter's extension is added here, before anything looks at the file.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/string.h>

#include <functional>

class wxWindow;

namespace kvui {

/// The extension (without its dot) that filter `index` of a wildcard ("Text (*.txt)|*.txt|...")
/// gives a saved file: its first pattern's. Empty for an index the wildcard lacks and for a
/// pattern that names no one extension ("*.*", "*", "*.t?t").
KVWIDGETS_API wxString getWildcardExtension(const wxString& wildcard, int index);

/// `path` with the extension of filter `filterIndex` added when its file name has none.
KVWIDGETS_API wxString addWildcardExtension(const wxString& path, const wxString& wildcard, int filterIndex);

struct SaveFileDialogRequest
{
    wxWindow* parent = nullptr;
    wxString title{};
    wxString folder{};
    wxString fileName{}; ///< the name the dialog starts with; with a folder, also where
    wxString wildcard{};
    int filterIndex = 0;
    /// Asks before an existing file is replaced, naming the file with its extension; a
    /// Cancel there cancels the save.
    bool confirmOverwrite = false;
};

/// Shows a save dialog: true when the user confirmed, with the path the file is to be
/// written to (the chosen filter's extension added) and, when asked, the chosen filter.
KVWIDGETS_API bool showSaveFileDialog(const SaveFileDialogRequest& request, wxString& path, int* chosenFilter = nullptr);

/// Answers save dialogs instead of showing them (automation and tests): gives the name as
/// typed and the chosen filter; empty to show them again.
using SaveFileDialogHandler =
    std::function<bool(const SaveFileDialogRequest& request, wxString& typed, int& filterIndex)>;
KVWIDGETS_API void setSaveFileDialogHandler(SaveFileDialogHandler handler);

} // namespace kvui
