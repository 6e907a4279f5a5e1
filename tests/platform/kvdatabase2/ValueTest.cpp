/*
 * Checks how typed values turn into text and back, and what a value holds before it is set. Text
 * must come out the same under a locale that writes decimals with a comma, so the round trips run
 * with such a locale switched on and are skipped where none is installed. Each value is written,
 * parsed into a fresh value of the same kind and compared. Text that does not fit the kind must be
 * refused without touching the value.
 */
#include "platform/kvdatabase2/Value.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

using namespace db2;

namespace {

// Switches the process to a locale with ',' decimals for one test.
class GermanLocale
{
public:
    GermanLocale()
    {
        const char* old = std::setlocale(LC_ALL, nullptr);
        // Copied because later setlocale() calls may overwrite the string the pointer leads to,
        // and the destructor needs the old name.
        m_old = old != nullptr ? old : "C";
        // Systems spell the locale's name differently; the second spelling is tried when the first
        // is unknown.
        m_active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale(LC_ALL, "de_DE.utf8") != nullptr;
    }
    ~GermanLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    bool active() const { return m_active; }

private:
    std::string m_old;
    bool m_active = false;
};

} // namespace

TEST(Value, TextRoundTripsIgnoreTheLocale)
{
    GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "no German locale installed";
    struct Case { Value value; const wchar_t* text; };
    Value f(kFloat), d(kDouble), i(kInt), v(kVector3), c(kColour), b(kBool), s(kString), fa(kFloatArray), sa(kStringArray);
    *f.get<float>() = 0.1f;
    *d.get<double>() = -1234.5678e-9;
    *i.get<int>() = -42;
    *v.get<kvx::Vector3>() = {1.5f, -0.25f, 1e7f};
    *c.get<kvx::Colour>() = {0.35f, 0.5f, 1, 1};
    *b.get<bool>() = true;
    *s.get<String>() = L"a b,c";
    *fa.get<kvx::FloatArray>() = {0.5f, 2.75f};
    *sa.get<kvx::StringArray>() = {L"x y", L""};
    // The string array is left out here: joined by blanks, the items "x y" and "" could not be
    // told apart again.
    const Case cases[] = {
        {f, L"0.1"}, {d, L"-1.2345678e-06"}, {i, L"-42"}, {v, L"1.5 -0.25 1e+07"},
        {c, L"0.35 0.5 1 1"}, {b, L"true"}, {s, L"a b,c"}, {fa, L"0.5 2.75"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(test.value.text(), test.text);
        Value back(test.value.kind);
        ASSERT_TRUE(back.parse(test.value.text())) << test.text;
        EXPECT_TRUE(back.equals(test.value)) << test.text;
    }
    // Arrays of text go item by item, so blanks inside items survive.
    Value back(kStringArray);
    ASSERT_TRUE(back.parseItems(sa.itemTexts()));
    EXPECT_TRUE(back.equals(sa));
}

TEST(Value, BadTextIsRefusedAndLeavesTheValue)
{
    struct Case { Kind kind; const wchar_t* text; };
    // Besides stray characters this covers a number too large for int, lists with too few numbers,
    // and an array whose second item is bad, which must not leave the first one stored.
    const Case cases[] = {
        {kInt, L"1,5"}, {kInt, L"12x"}, {kInt, L"99999999999"}, {kFloat, L"0,1"}, {kFloat, L""},
        {kBool, L"yes"}, {kVector3, L"1 2"}, {kMatrix, L"1 2 3"}, {kIntArray, L"1 b"},
    };
    for (const Case& c : cases) {
        Value value(c.kind);
        const Value before = value;
        EXPECT_FALSE(value.parse(c.text)) << c.text;
        EXPECT_TRUE(value.equals(before));
    }
    Value plus(kInt);
    EXPECT_TRUE(plus.parse(L"+7"));
    EXPECT_EQ(*plus.get<int>(), 7);
}

TEST(Value, DefaultsAndCounts)
{
    EXPECT_EQ(*defaultValue(kString).get<String>(), L"");
    EXPECT_EQ(*defaultValue(kMatrix).get<kvx::Matrix>(), kvx::Matrix::kIdentity);
    EXPECT_EQ(*defaultValue(kQuat).get<kvx::Quat>(), kvx::Quat::kIdentity);
    EXPECT_EQ(*defaultValue(kColour).get<kvx::Colour>(), kvx::Colour::kBlack);
    // A null value has no items, a single value counts as one, and an array counts its elements.
    EXPECT_EQ(defaultValue(kNull).itemCount(), 0u);
    EXPECT_EQ(defaultValue(kFloat).itemCount(), 1u);
    Value array(kIntArray);
    *array.get<kvx::IntArray>() = {1, 2, 3};
    EXPECT_EQ(array.itemCount(), 3u);
    EXPECT_EQ(kindFromName(kindName(kVector3Array)), kVector3Array);
    EXPECT_EQ(kindFromName(L"nonsense"), kInvalid);
}
