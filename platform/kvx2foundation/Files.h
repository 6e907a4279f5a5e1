#pragma once

// Path and file helpers. Paths are UTF-8 on disk and wide at this interface; '/' separates.

#include "platform/kvx2foundation/KVX2FoundationExport.h"
#include "platform/kvx2foundation/Types.h"

#include <cstdint>

namespace kvx {

/// Joins the parts with one '/' between them (no doubled separators).
KVX2FOUNDATION_API String makePath(const String& a, const String& b);
KVX2FOUNDATION_API String makePath(const String& a, const String& b, const String& c);
KVX2FOUNDATION_API bool fileExists(const String& path);
/// Copies src to dst through a temporary file beside dst; false on any failure, or when
/// dst exists and failIfExists is set.
KVX2FOUNDATION_API bool copyFile(const String& src, const String& dst, bool failIfExists);
/// The last path component.
KVX2FOUNDATION_API String pathGetFilename(const String& path);
/// The extension without its dot ("" when none).
KVX2FOUNDATION_API String pathGetExtension(const String& path);
/// Modification time in nanoseconds since the epoch; false when the file cannot be read.
KVX2FOUNDATION_API bool getFileModificationTime(const String& path, std::int64_t& time);
/// Above 0 when a is newer than b, below 0 when older, 0 when equal or unknown.
KVX2FOUNDATION_API int compareFileTimes(std::int64_t a, std::int64_t b);
/// The full path of the loaded framework library (libKVX2.so); "" when it is not loaded.
KVX2FOUNDATION_API String getKVX2LibraryPath();
/// Compares without regard to case: below, equal to or above 0.
KVX2FOUNDATION_API int stringCompareIgnoreCase(const String& a, const String& b);

/// The regular files of a folder whose names end with the pattern (".*" for all), by name.
class KVX2FOUNDATION_API FileIterator
{
public:
    FileIterator(const String& folder, const String& pattern);
    bool valid() const { return m_index < m_files.size(); }
    void next() { ++m_index; }
    /// Full path of the current file.
    const String& path() const { return m_files[m_index]; }

private:
    StringArray m_files;
    std::size_t m_index = 0;
};

} // namespace kvx
