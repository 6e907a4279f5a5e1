#pragma once

// Whether a file may be trusted as code of this program (a plug-in library): nobody but its
// user, or the system's administrator, may have been able to change it, nor to swap it by
// writing one of the folders on its way.

#include "platform/kvutils/KVUtilsExport.h"

#include <string>

namespace KVutils {

/// True when the file (links followed) and every folder above it are owned by this user or
/// by root and writable by nobody else (a sticky folder of root's, such as /tmp, counts as
/// closed). Otherwise false, with the reason in words. A file that does not exist is not
/// refused here: its loader reports it missing.
KVUTILS_API bool isFileTrusted(const std::string& path, std::string& reason);

} // namespace KVutils
