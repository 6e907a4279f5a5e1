#pragma once

// File helpers of the script manager. Internal to the framework library.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

namespace ORV::scriptfiles {

/// Writes the bytes over the file through a temporary file beside it; false (the file
/// untouched) on failure, with the reason in `error` when given.
bool writeFileAtomically(const std::wstring& path, std::string_view bytes, std::string* error = nullptr);

/// The file's text line by line (a line ends at a line feed, a carriage return or both),
/// decoded as UTF-8 with the lenient rule; false when it does not open. `endsWithLineEnd`
/// says whether the last line had an end.
bool readTextLines(const std::wstring& path, std::vector<std::wstring>& lines, bool* endsWithLineEnd = nullptr);

} // namespace ORV::scriptfiles
