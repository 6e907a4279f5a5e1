#pragma once

// The project's printf-style formatter. Formats follow the Windows meaning, whatever the
// C library does: in a wide format %s takes wide text and %S 8-bit text (in an 8-bit
// format the other way round), %ls/%ws is always wide and %hs always 8-bit, %I64d/%I64u
// are 64-bit, %I32 32-bit and %I pointer-sized. Numbers use the "C" locale. Output is cut
// to the given buffer size (terminator included) instead of failing; an 8-bit result is
// UTF-8 and is never cut inside a character. %n writes nothing.
//
// 8-bit text arguments are read as UTF-8; a byte that starts no valid sequence stands
// for itself as Latin-1.

#include "platform/kvutils/KVUtilsExport.h"

#include <cstdarg>
#include <cstddef>
#include <string>

namespace KVutils {

/// Formats into buffer (bufferSize units, terminator included); returns the units written
/// before the terminator. A bufferSize of 0 writes nothing.
KVUTILS_API std::size_t formatV(wchar_t* buffer, std::size_t bufferSize, const wchar_t* format, va_list args);
KVUTILS_API std::size_t formatV(char* buffer, std::size_t bufferSize, const char* format, va_list args);
KVUTILS_API std::size_t format(wchar_t* buffer, std::size_t bufferSize, const wchar_t* format, ...);
KVUTILS_API std::size_t format(char* buffer, std::size_t bufferSize, const char* format, ...);

/// Formats into a new string, without a size limit.
KVUTILS_API std::wstring formatStringV(const wchar_t* format, va_list args);
KVUTILS_API std::string formatStringV(const char* format, va_list args);
KVUTILS_API std::wstring formatString(const wchar_t* format, ...);
KVUTILS_API std::string formatString(const char* format, ...);

} // namespace KVutils
