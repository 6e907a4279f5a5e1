#pragma once

// Message boxes and the simple option dialog.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/string.h>

#include <functional>

class wxWindow;

namespace kvui {

/// Shows a modal message box (wx style bits: wxOK, wxCENTRE, wxICON_ERROR, ...) and
/// returns the button pressed (wxOK, wxYES, wxNO, wxCANCEL).
KVWIDGETS_API int KVMessageBox(const wxString& text, const wxString& caption, long style = 5, wxWindow* parent = nullptr);

/// Answers message boxes instead of showing them (automation and tests); empty to show them again.
using MessageBoxHandler = std::function<int(const wxString& text, const wxString& caption, long style)>;
KVWIDGETS_API void setMessageBoxHandler(MessageBoxHandler handler);

} // namespace kvui
