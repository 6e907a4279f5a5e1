/*
 * Converts sample strings between wide, UTF-8 and UTF-16 form, first valid text that must survive
 * the round trip, then malformed input that must stay visible. A byte that is no valid UTF-8
 * becomes the character of the same value, while lone surrogates and out-of-range values become
 * U+FFFD.
 */
#include "platform/kvutils/StringConversion.h"

#include <gtest/gtest.h>

using namespace KVutils;

TEST(StringConversion, RoundTripsOfValidText)
{
    const std::wstring texts[] = {L"", L"Pelvis", L"caf\u00e9", L"\u20ac100", L"x\U0001F600y", L"\u4e2d\u6587"};
    for (const auto& text : texts) {
        EXPECT_EQ(utf8ToWide(wideToUtf8(text)), text);
        EXPECT_EQ(utf16ToWide(wideToUtf16(text)), text);
        EXPECT_EQ(utf16ToUtf8(utf8ToUtf16(wideToUtf8(text))), wideToUtf8(text));
    }
    // 0x1F600 - 0x10000 = 0xF600; its upper ten bits 0x3D give 0xD83D, its lower ten 0x200 give
    // 0xDE00.
    EXPECT_EQ(wideToUtf16(L"\U0001F600"), std::u16string(u"\xd83d\xde00"));
    EXPECT_EQ(wideToUtf8(L"\u00e9"), "\xc3\xa9");
}

TEST(StringConversion, MalformedInputKeepsEveryUnit)
{
    struct Case
    {
        const char* name;
        std::string utf8;
        std::wstring wide;
    };
    const Case cases[] = {
        {"Latin-1 byte", "caf\xe9", L"caf\u00e9"},
        {"truncated sequence", "\xe2\x82", L"\u00e2\u0082"},
        {"overlong slash", "\xc0\xaf", L"\u00c0\u00af"},
        {"encoded surrogate", "\xed\xa0\x80", L"\u00ed\u00a0\u0080"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", L"\u00f4\u0090\u0080\u0080"},
        {"bytes that start nothing", "\xff\xfe", L"\u00ff\u00fe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8ToWide(c.utf8), c.wide) << c.name;

    // The literal is split because the escape would otherwise take the b as another hex digit.
    EXPECT_EQ(utf16ToWide(std::u16string(u"a\xd800" u"b")), std::wstring(L"a\ufffdb"));
    EXPECT_EQ(wideToUtf8(std::wstring(1, wchar_t(0x110000))), "\xef\xbf\xbd");
    EXPECT_EQ(wideToUtf16(std::wstring(1, wchar_t(0xdc00))), std::u16string(u"\xfffd"));
}
