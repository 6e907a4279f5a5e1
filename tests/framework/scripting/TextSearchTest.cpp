// Find, replace, go-to-line and the function-list scan on a plain text target.

#include "framework/scripting/FunctionList.h"
#include "framework/scripting/ScriptTextSearch.h"
#include "tests/framework/scripting/StringTextTarget.h"

#include <gtest/gtest.h>

namespace {

using scriptingtest::StringTextTarget;
namespace Flags = ORV::SearchFlags;

TEST(TextSearch, FlagsAddUpFromTheThreeOptions)
{
    EXPECT_EQ(ORV::makeSearchFlags(false, false, false), 0);
    EXPECT_EQ(ORV::makeSearchFlags(true, true, false), 6);
    // The literal numbers pin the bit values themselves; a comparison with the named constants
    // would still pass if one of them changed.
    EXPECT_EQ(ORV::makeSearchFlags(true, true, true), 4 + 2 + 0x200000);
}

TEST(TextSearch, FindSelectsTheMatchAndWrapsOnlyWhenItCan)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* find;
        int flags;
        int start;
        int found;
        int selectionEnd;
        int searches;
    };
    // In "ab ab" only one character lies ahead of caret 4, so the first search misses and the
    // second, from the top, selects 0 to 2. The pattern [0-9]+ is six characters long but matches
    // two, so its selection must end at 3.
    const Case cases[] = {
        {L"one Two two", L"two", 0, 0, 4, 7, 1},                       // case ignored
        {L"one Two two", L"two", Flags::MatchCase, 0, 8, 11, 1},        // case kept
        {L"twofold two", L"two", Flags::WholeWord, 0, 8, 11, 1},        // whole word skips "twofold"
        {L"ab ab", L"ab", 0, 4, 0, 2, 2},                               // past the last: wraps to the first
        {L"xyz", L"ab", 0, 0, -1, 0, 1},                                // caret at 0: no second search
        {L"x77y", L"[0-9]+", Flags::RegularExpression, 0, 1, 3, 1},     // the real match end, not the pattern's length
        {L"a\nfoo\nbar", L"^b", Flags::RegularExpression, 0, 6, 7, 1},  // line anchors
    };
    for (const Case& c : cases) {
        StringTextTarget target(c.text);
        // Only the caret moves and the anchor stays 0, so the row with start 4 begins with four
        // characters selected. A search from the selection start instead of the caret would hit at
        // once there and count one search, not two.
        target.caret = c.start;
        const int found = ORV::findAndSelect(target, c.find, c.flags, -1, true);
        EXPECT_EQ(found, c.found) << c.text << " / " << c.find;
        EXPECT_EQ(target.searches, c.searches) << c.text;
        if (found >= 0) {
            EXPECT_EQ(target.anchor, c.found);
            EXPECT_EQ(target.caret, c.selectionEnd) << c.text;
        }
    }
}

TEST(TextSearch, ReplaceTakesTheSelectedMatchFirstThenSelectsTheNext)
{
    StringTextTarget target(L"cat cat cat");
    target.setSelection(4, 7); // the middle one is selected
    EXPECT_TRUE(ORV::replaceAndFindNext(target, L"cat", L"dog", 0));
    EXPECT_EQ(target.text, L"cat dog cat");
    // The search goes on behind the replaced word and finds 8 to 11. The first "cat" stays as it
    // was because it lies before the selection.
    EXPECT_EQ(target.getSelectionStart(), 8);
    EXPECT_EQ(target.caret, 11);

    StringTextTarget none(L"abc");
    // With no match the call reports false and must leave the text alone, even though a
    // replacement was given.
    EXPECT_FALSE(ORV::replaceAndFindNext(none, L"x", L"y", 0));
    EXPECT_EQ(none.text, L"abc");
}

TEST(TextSearch, ReplaceAllReplacesEachOriginalMatchOnceAndAlwaysEnds)
{
    struct Case
    {
        const wchar_t* text;
        const wchar_t* find;
        const wchar_t* replacement;
        int flags;
        const wchar_t* result;
    };
    // Empty matches are the hard rows: x* matches nothing at 0, 1 and 2 of "ab", which gives
    // "-a-b-", and a scan that did not step on after such a match would never end. In the ^ row
    // the third prefix lands on the empty line after the last newline. In the last row "Word"
    // fails on case and "sword" on the letter before the match.
    const Case cases[] = {
        {L"aaa", L"a", L"aa", 0, L"aaaaaa"},                              // a replacement is not searched again
        {L"x7y 42", L"[0-9]+", L"N", Flags::RegularExpression, L"xNy N"}, // the whole match goes
        {L"one\ntwo\n", L"^", L"-- ", Flags::RegularExpression, L"-- one\n-- two\n-- "},
        {L"ab", L"x*", L"", Flags::RegularExpression, L"ab"},             // empty matches, empty replacement
        {L"ab", L"x*", L"-", Flags::RegularExpression, L"-a-b-"},
        {L"Word word sword", L"word", L"W", Flags::WholeWord | Flags::MatchCase, L"Word W sword"},
    };
    for (const Case& c : cases) {
        StringTextTarget target(c.text);
        ORV::replaceAll(target, c.find, c.replacement, c.flags);
        EXPECT_EQ(target.text, c.result) << c.text << " / " << c.find;
    }
}

TEST(TextSearch, GoToLineCountsFromOneAndClamps)
{
    struct Case
    {
        const wchar_t* entry;
        int lines;
        int line;
    };
    // Entries count from one and results from zero, so "7" gives 6. Leading digits are enough
    // ("12abc" gives 11), while an entry without them gives the first line. The fourteen-digit
    // entry does not fit a 32-bit integer and must still clamp to the last line, 2, and an empty
    // document gives 0.
    const Case cases[] = {
        {L"1", 10, 0}, {L"0", 10, 0}, {L"", 10, 0}, {L"7", 10, 6}, {L"12abc", 20, 11},
        {L"99", 10, 9}, {L"x5", 10, 0}, {L"99999999999999", 3, 2}, {L"3", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ORV::goToLineIndex(c.entry, c.lines), c.line) << c.entry;
}

TEST(FunctionListScan, ListsAssignedFunctionsByLine)
{
    // The default pattern in ECMAScript terms: the styled text control's POSIX form of the
    // same expression is checked on the real control.
    const wxString pattern = L"^([a-zA-Z0-9.]+)[ \t]*=[ \t]*function([(][^)]*[)])(.*)$";
    struct Case
    {
        const wchar_t* source;
        // The expected names with their zero-based lines, in text order; a name defined twice is
        // listed twice.
        std::vector<std::pair<const wchar_t*, int>> found;
    };
    // "local f" is not listed because the name part allows no space between the line start and the
    // name, and "function g" has no equals sign. "function ()" fails on the space before the
    // parenthesis, which the next source leaves out.
    const Case cases[] = {
        {L"print('none')\nlocal x = 1\n", {}},
        {L"util.clamp = function(x, lo, hi)\n  return x\nend\n", {{L"util.clamp", 0}}},
        {L"local f = function() end\nfunction g() end\n", {}},
        {L"a = function() end\n\na = function(b) end", {{L"a", 0}, {L"a", 2}}},
        {L"x\t =\tfunction ()\n", {}},
        {L"x\t =\tfunction()\ny=function() end", {{L"x", 0}, {L"y", 1}}},
    };
    for (const Case& c : cases) {
        StringTextTarget target(c.source);
        const std::vector<ORV::FunctionDefinition> found = ORV::findFunctionDefinitions(target, pattern);
        // This has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(found.size(), c.found.size()) << c.source;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].name, c.found[i].first) << c.source;
            EXPECT_EQ(found[i].line, c.found[i].second) << c.source;
        }
    }
}

TEST(FunctionListScan, PatternsThatMatchEmptyLinesStillEnd)
{
    for (const wchar_t* source : {L"", L"a\n\nb\n", L"\n\n\n"}) {
        StringTextTarget target(source);
        const auto found = ORV::findFunctionDefinitions(target, L"^$");
        // A text of n characters has n + 1 positions, so a scan that moves on after each empty
        // match cannot report more. Getting as far as this check already shows that the scan
        // ended.
        EXPECT_LE(found.size(), target.text.size() + 1) << source;
    }
    StringTextTarget target(L"a\n\nb\n");
    const auto everyLine = ORV::findFunctionDefinitions(target, L"^");
    ASSERT_EQ(everyLine.size(), 4u); // the three lines and the empty one after the last line end
    // The match for ^ is empty, so this name can only come from the text of the line, without its
    // newline.
    EXPECT_EQ(everyLine[2].name, L"b");
}

} // namespace
