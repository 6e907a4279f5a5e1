#include "kvtl/hash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Random texts of every length up to 11 from characters around the edges of the one-unit
// range: the top of the plain range, the surrogates (lone ones hash as U+FFFD), the range
// above them, pairs whose OR reaches the surrogates though neither does, and characters
// beyond the basic plane. Each must hash as its UTF-16 encoding does.
TEST(Hash, WideTextAgreesWithItsEncodingAcrossTheRanges)
{
    if constexpr (sizeof(wchar_t) == 4) {
        const std::uint32_t alphabet[] = {'a', 'Z', '/', 0x7f, 0xe9, 0x5800, 0x8000, 0xd7ff, 0xd800, 0xdbff,
                                          0xdc00, 0xdfff, 0xe000, 0xfffd, 0xffff, 0x10000, 0x1f600, 0x10ffff, 0x110000};
        std::uint32_t state = 12345;
        auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 8; };
        for (int round = 0; round < 3000; ++round) {
            const std::size_t length = std::size_t(round % 12);
            const bool plainOnly = round % 3 == 0; // the common case gets its share
            std::wstring text;
            std::u16string utf16;
            for (std::size_t i = 0; i < length; ++i) {
                std::uint32_t c = plainOnly ? 0x20 + next() % 0x5000 : alphabet[next() % std::size(alphabet)];
                text.push_back(wchar_t(c));
                if (c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
                    c = 0xfffd;
                if (c > 0xffff) {
                    utf16.push_back(char16_t(0xd800 + ((c - 0x10000) >> 10)));
                    utf16.push_back(char16_t(0xdc00 + ((c - 0x10000) & 0x3ff)));
                } else {
                    utf16.push_back(char16_t(c));
                }
            }
            ASSERT_EQ(hashMurmur2(text.c_str()), hashMurmur2(utf16.c_str())) << "round " << round;
        }
    }
}

// The pointer hash as written out from its four 16-bit parts.
TEST(Hash, PointerHashFollowsItsFourParts)
{
    auto reference = [](std::uint64_t v) {
        const std::uint32_t d[4] = {std::uint32_t(v & 0xffff), std::uint32_t((v >> 16) & 0xffff),
                                    std::uint32_t((v >> 32) & 0xffff), std::uint32_t(v >> 48)};
        std::uint32_t h = 10;
        for (int pair = 0; pair < 2; ++pair) {
            h = h + d[pair * 2];
            h = h ^ (h << 16) ^ (d[pair * 2 + 1] << 11);
            h = h + (h >> 11);
        }
        h = h ^ (h << 3);
        h = h + (h >> 5);
        h = h ^ (h << 4);
        h = h + (h >> 17);
        h = h ^ (h << 25);
        h = h + (h >> 6);
        return h;
    };
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::vector<std::uint64_t> values = {0, 1, 0xffff, 0x10000, 0xffffffff, 0x100000000ull, 0x7fffffffffffull, ~0ull};
    for (int i = 0; i < 2000; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        values.push_back(state);
    }
    for (const std::uint64_t v : values)
        ASSERT_EQ(hashPointer(reinterpret_cast<const void*>(std::uintptr_t(v))), reference(v)) << v;
}

TEST(Hash, TextEqualityStopsAtTheTerminator)
{
    equal_text eq;
    EXPECT_TRUE(eq(L"Spine", L"Spine"));
    EXPECT_FALSE(eq(L"Spine", L"Spine1"));
    EXPECT_FALSE(eq(L"Spin", L"Spine"));
    EXPECT_TRUE(eq(L"", nullptr));
}
