/*
 * The tests pin down format and formatString for wide and narrow text: what each conversion means,
 * which decimal separator is used, and where output is cut when the buffer is full. Conversions
 * are checked through tables whose rows pair an expected string with a callable that does the
 * formatting, so one loop can report every mismatch by name. In wide formats %s takes wide text
 * and %S 8-bit text; in narrow formats the two swap. The locale test changes process-wide state
 * and relies on a scoped object to put it back.
 */
#include "platform/kvutils/Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <string>

using KVutils::format;
using KVutils::formatString;

namespace {

// Switches the process to a locale whose decimal separator is a comma, for one test.
class GermanLocale
{
public:
    GermanLocale()
    {
        // A null locale name only queries the current setting. The result is copied into a string
        // because a later setlocale call may overwrite the buffer it points to.
        m_previous = std::setlocale(LC_ALL, nullptr);
        // Systems spell the same locale differently, so the first name that is accepted wins. If
        // none is, the locale stays unchanged and active() returns false.
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
            if (std::setlocale(LC_ALL, name) != nullptr) {
                m_active = true;
                break;
            }
    }
    // Restoring in the destructor also covers a failed ASSERT, which returns early from the test;
    // otherwise later tests would run with a decimal comma.
    ~GermanLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }
    bool active() const { return m_active; }

private:
    std::string m_previous;
    bool m_active = false;
};

// The call is stored as a function because each row passes different argument types, and so that
// formatting happens inside the loop, next to the row's name.
struct WideCase
{
    const char* name;
    std::wstring expected;
    std::function<std::wstring()> run;
};

struct NarrowCase
{
    const char* name;
    std::string expected;
    std::function<std::string()> run;
};

} // namespace

TEST(Format, WideFormatsHaveTheWindowsMeaning)
{
    // Stays zero unless %n stores a count through the pointer given to it; the check after the
    // loop relies on this.
    int written = 0;
    // Some expected values come from narrowing: 65535 read as a short is -1, and 511 cut to an
    // unsigned char is 511 - 256 = 255. A negative star width acts as the '-' flag plus its
    // absolute value, so -3 with 7 gives "7" and two spaces.
    const WideCase cases[] = {
        {"%s takes wide text", L"[Pelvis]", [] { return formatString(L"[%s]", L"Pelvis"); }},
        {"%S takes 8-bit text", L"[Pelvis]", [] { return formatString(L"[%S]", "Pelvis"); }},
        {"%ls and %ws are wide", L"a b", [] { return formatString(L"%ls %ws", L"a", L"b"); }},
        {"%hs is 8-bit", L"c", [] { return formatString(L"%hs", "c"); }},
        {"8-bit UTF-8 text widens", L"caf\u00e9 \u20ac", [] { return formatString(L"%S", "caf\xc3\xa9 \xe2\x82\xac"); }},
        {"a stray 8-bit byte reads as Latin-1", L"caf\u00e9", [] { return formatString(L"%S", "caf\xe9"); }},
        {"null text", L"(null)|(null)", [] { return formatString(L"%s|%S", (const wchar_t*)nullptr, (const char*)nullptr); }},
        {"%I64u of 2^40", L"1099511627776", [] { return formatString(L"%I64u", std::uint64_t(1) << 40); }},
        {"%I64d negative", L"-1099511627776", [] { return formatString(L"%I64d", -(std::int64_t(1) << 40)); }},
        {"%I32x", L"ffffffff", [] { return formatString(L"%I32x", 0xffffffffu); }},
        {"width, precision and flags", L"[   42][42   ][00042][+42][ 42][0x2a][0X2A][52]",
         [] { return formatString(L"[%5d][%-5d][%05d][%+d][% d][%#x][%#X][%o]", 42, 42, 42, 42, 42, 42, 42, 42); }},
        {"star width and precision", L"[   ab][ab   ]", [] { return formatString(L"[%*.*s][%-*s]", 5, 2, L"abc", 5, L"ab"); }},
        {"negative star width aligns left", L"[7  ]", [] { return formatString(L"[%*d]", -3, 7); }},
        {"text precision and width", L"[  Pel][Pel]", [] { return formatString(L"[%5.3s][%.3S]", L"Pelvis", "Pelvis"); }},
        {"64-bit and size types", L"-5 18446744073709551615 7 9",
         [] { return formatString(L"%lld %llu %zu %Iu", -5ll, ~0ull, std::size_t(7), std::size_t(9)); }},
        {"short and char sizes wrap", L"-1 255", [] { return formatString(L"%hd %hhu", 65535, 511); }},
        {"characters", L"[a][b][\u00e9][  x]", [] { return formatString(L"[%c][%C][%lc][%3c]", L'a', 'b', L'\u00e9', L'x'); }},
        {"floats", L"3.14|1.500000e+02|0.0001|1e+10|  1.235E+03",
         [] { return formatString(L"%.2f|%e|%g|%g|%11.3E", 3.14159, 150.0, 0.0001, 1e10, 1234.56); }},
        {"percent", L"100%", [] { return formatString(L"100%%"); }},
        {"pointer as 16 hex digits", L"00000000DEADBEEF", [] { return formatString(L"%p", reinterpret_cast<void*>(0xdeadbeefull)); }},
        {"%n writes nothing", L"ab", [&written] { return formatString(L"a%nb", &written); }},
        {"an unknown conversion stays as written", L"[%y]", [] { return formatString(L"[%y]"); }},
        {"a lone percent at the end", L"x", [] { return formatString(L"x%"); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.name;
    EXPECT_EQ(written, 0);
}

TEST(Format, NarrowFormatsHaveTheWindowsMeaning)
{
    // Wide text is encoded as UTF-8 here, so one character may become several bytes: the e-acute
    // takes two and the emoji four. In the last row 0.75 is exact in binary, and one decimal
    // rounds it to 0.8.
    const NarrowCase cases[] = {
        {"%s takes 8-bit text", "[Pelvis]", [] { return formatString("[%s]", "Pelvis"); }},
        {"%S takes wide text", "[Pelvis]", [] { return formatString("[%S]", L"Pelvis"); }},
        {"%ls is wide, %hs 8-bit", "a b", [] { return formatString("%ls %hs", L"a", "b"); }},
        {"wide text becomes UTF-8", "caf\xc3\xa9 \xf0\x9f\x98\x80", [] { return formatString("%S", L"caf\u00e9 \U0001F600"); }},
        {"%C is a wide character", "\xc3\xa9", [] { return formatString("%C", L'\u00e9'); }},
        {"%I64u of 2^40", "1099511627776", [] { return formatString("%I64u", std::uint64_t(1) << 40); }},
        {"message with a class prefix", "[qScopeConnection] Attempting to connect to : localhost",
         [] { return formatString("[qScopeConnection] Attempting to connect to : %s", "localhost"); }},
        {"decode time", "DC 0.8ms", [] { return formatString("DC %.1fms", double(0.75f)); }},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.name;
}

TEST(Format, NumbersUseTheClassicLocale)
{
    GermanLocale german;
    // Without a comma locale the test would pass even if the formatter followed the process
    // locale, so a missing locale is a failure, not a silent pass.
    ASSERT_TRUE(german.active()) << "the de_DE.UTF-8 locale is missing (scripts/setup-deps generates it)";
    char reference[32];
    // The C library's own snprintf serves as the control: it must print a comma under this locale
    // before the dot from formatString proves anything.
    std::snprintf(reference, sizeof reference, "%5.2f", 3.14159);
    ASSERT_STREQ(reference, " 3,14") << "the locale must use a decimal comma for this test to mean anything";
    EXPECT_EQ(formatString(L"%5.2f", 3.14159), L" 3.14");
    EXPECT_EQ(formatString("%5.2f|%g", 3.14159, 0.5), " 3.14|0.5");
}

TEST(Format, OutputIsCutCleanlyToTheBufferSize)
{
    const std::wstring longText(3000, L'x');
    wchar_t wide[1024];
    // The result counts the characters stored, without the terminator. Unlike snprintf it is not
    // the length the full text would need: 3001 characters into 1024 slots give 1023.
    EXPECT_EQ(format(wide, 1024, L"%s!", longText.c_str()), 1023u);
    EXPECT_EQ(std::wstring(wide), longText.substr(0, 1023));

    EXPECT_EQ(format(wide, 4, L"%d", 123456), 3u);
    EXPECT_STREQ(wide, L"123");

    // With size 0 there is no room even for a terminator, so the buffer must stay untouched; with
    // size 1 only the terminator is written.
    wchar_t untouched[2] = {L'q', L'q'};
    EXPECT_EQ(format(untouched, 0, L"abc"), 0u);
    EXPECT_EQ(untouched[0], L'q');
    EXPECT_EQ(format(untouched, 1, L"abc"), 0u);
    EXPECT_EQ(untouched[0], L'\0');

    // An 8-bit buffer is never cut inside a UTF-8 character: 1022 bytes of 'a' leave one
    // byte, too few for the two-byte e-acute.
    const std::string prefix(1022, 'a');
    char narrow[1024];
    EXPECT_EQ(format(narrow, 1024, "%s%S", prefix.c_str(), L"\u00e9\u00e9"), 1022u);
    EXPECT_EQ(std::string(narrow), prefix);
    // The same limit holds when the two bytes arrive as ready-made UTF-8 through %s instead of
    // being converted from wide text.
    EXPECT_EQ(format(narrow, 1024, "%s%s", prefix.c_str(), "\xc3\xa9"), 1022u);
    EXPECT_EQ(std::string(narrow), prefix);
}
