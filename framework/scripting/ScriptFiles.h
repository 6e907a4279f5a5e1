#pragma once

// File helpers of the script manager. Internal to the framework library.

#include <filesystem>
#include <string>
#include <string_view>

namespace ORV::scriptfiles {

/// Wide path to a filesystem path (UTF-8 underneath).
std::filesystem::path toPath(const std::wstring& path);
std::wstring fromPath(const std::filesystem::path& path);

/// An absolute, lexically normal form of the path (letter case kept).
std::wstring makeFilenameConsistent(const std::wstring& path);

/// A name fit for one file: no "/" and no control characters, at most about 100 characters
/// (and 200 bytes of UTF-8), never empty, "." or "..".
std::wstring chunkFileName(std::wstring_view name);

/// "name" gives "name1", "name1" gives "name2", "name9" gives "name10".
std::wstring incrementNumericSuffix(const std::wstring& name);

/// Writes the bytes as a new file in the folder under the name, or under the name with its
/// numeric suffix raised while that is taken; never replaces a file. Empty on failure.
std::filesystem::path writeNewFile(const std::filesystem::path& folder, std::wstring name, std::string_view bytes);

/// Copies source over destination through a temporary file beside the destination, so the
/// destination is either the old file or the whole copy.
bool copyOver(const std::filesystem::path& source, const std::filesystem::path& destination);

} // namespace ORV::scriptfiles
