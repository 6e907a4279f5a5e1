#include "kvtl/hash.h"

#include <gtest/gtest.h>

using namespace kvtl;

TEST(Hash, KnownValues)
{
    EXPECT_EQ(hashMurmur2(static_cast<const wchar_t*>(L"")), 0x4d49f508u);
    EXPECT_EQ(hashMurmur2(static_cast<const wchar_t*>(nullptr)), 0x4d49f508u);
    EXPECT_EQ(hashMurmur2(L"abc"), 0x4f4022f4u);
    EXPECT_EQ(hashMurmur2(u"abc"), 0x4f4022f4u);
    EXPECT_EQ(hashInteger(0), 0x83dc2c3cu);
    EXPECT_EQ(hashInteger(1), 0x6d0a675eu);
    EXPECT_EQ(hashPointer(nullptr), 0xe5b69dc0u);
}

TEST(Hash, WideTextHashesAsItsUtf16Bytes)
{
    // Every tail length, and a character outside the basic plane (a surrogate pair).
    const wchar_t* texts[] = {L"a", L"ab", L"abcd", L"abcde", L"Agent/Pelvis", L"\u00e9t\u00e9", L"x\U0001F600y"};
    const char16_t* utf16[] = {u"a", u"ab", u"abcd", u"abcde", u"Agent/Pelvis", u"\u00e9t\u00e9", u"x\U0001F600y"};
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(hashMurmur2(texts[i]), hashMurmur2(utf16[i])) << i;
}

TEST(Hash, TextEqualityStopsAtTheTerminator)
{
    equal_text eq;
    EXPECT_TRUE(eq(L"Spine", L"Spine"));
    EXPECT_FALSE(eq(L"Spine", L"Spine1"));
    EXPECT_FALSE(eq(L"Spin", L"Spine"));
    EXPECT_TRUE(eq(L"", nullptr));
}
