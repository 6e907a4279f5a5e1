#pragma once

// The editor bridge: opens a source file at a line in the developer's editor, standing in
// for a running IDE. Stateless and synchronous; the caller only sees whether it worked.

#include "vsbridge/KVVSDTEExport.h"

namespace KVvsDTE {

/// True when an editor is configured (a setting, else VISUAL or EDITOR) and can be run.
KVVSDTE_API bool isVisualStudioRunning();

/// Opens `path` in the configured editor at `line` (a line below 0 opens it without moving
/// to a line). False without an editor, for a null or empty path, for a path starting with
/// '-', or when the editor could not be started. The path goes to the editor as one
/// argument of its argument vector, never through a shell.
KVVSDTE_API bool openFileAtLine(const wchar_t* path, int line);

} // namespace KVvsDTE
