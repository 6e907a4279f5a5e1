#pragma once

// File-name helpers for names built from user or runtime text.

#include "platform/kvwidgets/KVWidgetsExport.h"

#include <wx/string.h>

namespace kvui {

/// One separator style ("/"), no doubled separators, "." segments dropped.
KVWIDGETS_API wxString MakeFilenameConsistent(const wxString& path);

/// The name with every character that cannot stand in a file name on either system
/// (\ / : * ? " < > | and control characters) removed.
KVWIDGETS_API wxString RemoveIllegalCharsFromFilename(const wxString& name);

} // namespace kvui
