#pragma once

// Conversions between the program's text forms: wide (wchar_t, one code point a unit on
// Linux), UTF-16 (files and hashes that fix code units), UTF-8 (files and OS calls).
// Malformed input never fails: each bad unit or byte becomes one character, so no text is lost.

#include "platform/kvutils/KVUtilsExport.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace KVutils {

/// UTF-8 to wide. A byte that starts no valid sequence stands for itself (U+0080..U+00FF),
/// so Latin-1 text still reads as intended.
KVUTILS_API std::wstring utf8ToWide(std::string_view text);
/// Wide to UTF-8; characters outside Unicode or lone surrogates become U+FFFD.
KVUTILS_API std::string wideToUtf8(std::wstring_view text);
/// Wide to UTF-16; code points above U+FFFF become surrogate pairs.
KVUTILS_API std::u16string wideToUtf16(std::wstring_view text);
/// UTF-16 to wide; an unpaired surrogate becomes U+FFFD.
KVUTILS_API std::wstring utf16ToWide(std::u16string_view text);
KVUTILS_API std::string utf16ToUtf8(std::u16string_view text);
KVUTILS_API std::u16string utf8ToUtf16(std::string_view text);

/// The utility library's 8-bit to wide conversion: the lenient UTF-8 rule of utf8ToWide.
KVUTILS_API std::wstring stringToWstring(std::string_view text);

/// Decodes one UTF-8 character at text[pos], advancing pos; the lenient rule of utf8ToWide.
KVUTILS_API char32_t decodeUtf8(std::string_view text, std::size_t& pos);
/// Appends the UTF-8 form of c (U+FFFD when c is no Unicode scalar value).
KVUTILS_API void appendUtf8(std::string& out, char32_t c);
/// Bytes of the UTF-8 form of c (1 to 4), written to out.
KVUTILS_API int encodeUtf8(char32_t c, char out[4]);

/// The value of a hexadecimal digit of either case, or -1 for any other character.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace KVutils
