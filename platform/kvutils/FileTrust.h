#pragma once

// Whether a file may be trusted as code of this program (a plug-in library): nobody but its
// user, or the system's administrator, may have been able to change it, nor to swap it by
// writing one of the folders on its way; and it must be whole, since the loader maps it and a
// page past its end kills the program.

#include "platform/kvutils/KVUtilsExport.h"

#include <string>

namespace KVutils {

enum class LibraryCheck
{
    kTrusted,
    kMissing, // nothing there can run; the loader reports it missing in its own words
    kRefused,
};

/// Checks the library at path as given, following it one name at a time: every folder it
/// passes (the folder holding each link on the way included) and the file itself must be
/// owned by this user or by root and writable by nobody else (a sticky folder of root's, such
/// as /tmp, counts as closed), and the file must be a whole 64-bit ELF file: its header, its
/// program headers and every loadable segment lie within it. On kTrusted, loadPath is the
/// path with every link resolved: the file that was checked, in folders nobody else can
/// change, which is what the loader must load. On kRefused, the reason in words.
KVUTILS_API LibraryCheck checkLibrary(const std::string& path, std::string& loadPath, std::string& reason);

} // namespace KVutils
