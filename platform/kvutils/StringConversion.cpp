/*
 * Converts text one character at a time between UTF-8, UTF-16 and wide strings. decodeUtf8 and
 * encodeUtf8 hold the UTF-8 rules, the string functions loop over them, and the direct
 * UTF-8/UTF-16 conversions go through wide text. Bad UTF-8 bytes become the character of the same
 * value, while bad wide or UTF-16 units become the replacement character.
 */
#include "platform/kvutils/StringConversion.h"

namespace KVutils {

namespace {

constexpr char32_t replacement = 0xfffd;

// Surrogates D800 to DFFF are excluded: they are halves of UTF-16 pairs, not characters.
bool isScalar(char32_t c)
{
    return c <= 0x10ffff && (c < 0xd800 || c > 0xdfff);
}

bool isContinuation(unsigned char b)
{
    return (b & 0xc0) == 0x80;
}

} // namespace

// The caller must keep pos below text.size(), as the first byte is read unchecked. Each call
// advances pos by at least one, so loops over it end.
char32_t decodeUtf8(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t c = 0;
    // Smallest value that needs this length; a lower result is an overlong form.
    char32_t minimum = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        c = lead & 0x1f;
        minimum = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        c = lead & 0x0f;
        minimum = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4;
        c = lead & 0x07;
        minimum = 0x10000;
    }
    // Length 0 means a stray continuation byte or a lead of F8 and up. The second test catches a
    // sequence cut off by the end of the text, before the loop reads past it.
    if (length == 0 || pos + std::size_t(length) > text.size()) {
        ++pos;
        return lead; // not a sequence: the byte as Latin-1
    }
    for (int i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[pos + std::size_t(i)]);
        if (!isContinuation(b)) {
            // Only the lead is consumed, so the next call looks at the following byte afresh: C3
            // 41 gives U+00C3, then "A".
            ++pos;
            return lead;
        }
        c = (c << 6) | (b & 0x3f);
    }
    // C0 80 decodes to 0, below the minimum 0x80, so it yields U+00C0 and then U+0080.
    if (c < minimum || !isScalar(c)) {
        ++pos;
        return lead; // overlong or surrogate forms are not text either
    }
    pos += std::size_t(length);
    return c;
}

int encodeUtf8(char32_t c, char out[4])
{
    if (!isScalar(c))
        c = replacement;
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xc0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3f));
        return 2;
    }
    // U+20AC takes this branch and becomes E2 82 AC.
    if (c < 0x10000) {
        out[0] = char(0xe0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3f));
        out[2] = char(0x80 | (c & 0x3f));
        return 3;
    }
    out[0] = char(0xf0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3f));
    out[2] = char(0x80 | ((c >> 6) & 0x3f));
    out[3] = char(0x80 | (c & 0x3f));
    return 4;
}

void appendUtf8(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, std::size_t(encodeUtf8(c, bytes)));
}

std::wstring utf8ToWide(std::string_view text)
{
    std::wstring out;
    // Enough for any input, since each character uses at least one byte.
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();)
        out.push_back(wchar_t(decodeUtf8(text, pos)));
    return out;
}

std::string wideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t c : text)
        appendUtf8(out, char32_t(c));
    return out;
}

std::u16string wideToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = char32_t(w);
        if (!isScalar(c))
            c = replacement;
        if (c > 0xffff) {
            // The 20 bits left are split into two halves of 10: U+1F600 gives F600, hence D83D and
            // DE00.
            c -= 0x10000;
            out.push_back(char16_t(0xd800 + (c >> 10)));
            out.push_back(char16_t(0xdc00 + (c & 0x3ff)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

std::wstring utf16ToWide(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate counts only with a low one right after it. Otherwise it is replaced
        // alone and the next unit is examined on its own.
        if (u >= 0xd800 && u <= 0xdbff && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff) {
            out.push_back(wchar_t(0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(text[i + 1]) - 0xdc00)));
            ++i;
        } else if (u >= 0xd800 && u <= 0xdfff) {
            out.push_back(wchar_t(replacement));
        } else {
            out.push_back(wchar_t(u));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text)
{
    return wideToUtf8(utf16ToWide(text));
}

std::u16string utf8ToUtf16(std::string_view text)
{
    return wideToUtf16(utf8ToWide(text));
}

std::wstring stringToWstring(std::string_view text)
{
    return utf8ToWide(text);
}

} // namespace KVutils
