#pragma once

// Small system and text helpers the framework calls.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/arrstr.h>
#include <wx/string.h>

namespace kvui {

/// The lines of a text (split at LF, CR LF or CR), a last empty line after a final line end
/// left out; an empty text gives one empty line.
KVWIDGETS_API wxArrayString BreakMultiLineStringIntoList(const wxString& text);

/// Every file below `folder` (sub-folders too) whose name matches `pattern` ("*.xml"),
/// sorted by path; empty when the folder does not exist.
KVWIDGETS_API wxArrayString EnumerateFilesRecursively(const wxString& folder, const wxString& pattern);

/// The file of the loaded shared library whose name contains `libraryName`
/// ("libkvwidgets"), or empty when no such library is loaded.
KVWIDGETS_API wxString GetDllPathname(const wxString& libraryName);

/// Text for a debugger's output: written to standard error, where a debugger or a log
/// collector picks it up on this system.
KVWIDGETS_API void OutputDebugStringW(const wchar_t* text);

} // namespace kvui
