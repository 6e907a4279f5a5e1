#pragma once

// Writing a file so that a crash or a full disk never leaves it half-written.

#include <string>
#include <sys/types.h>

namespace ORV {

/// Writes content to a temporary file in path's folder (created, mode 0700, when
/// missing), syncs it and renames it over path. False on any failure; path is then
/// unchanged and no temporary file is left.
bool writeFileReplacing(const std::string& path, const std::string& content, mode_t mode);

} // namespace ORV
