// The one-line entry's history: adding, walking with Up and Down, and its file.

#include "framework/scripting/ScriptHistory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// Binary mode keeps line ends as they are on disk, so a comparison with the result sees the exact
// bytes that save wrote.
std::string readAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<wxString> texts(std::initializer_list<const wchar_t*> items)
{
    return std::vector<wxString>(items.begin(), items.end());
}

TEST(ScriptHistory, AddsALineUnlessItRepeatsTheLastOne)
{
    ORV::ScriptHistory history;
    history.add("A");
    history.add("A");
    history.add("B");
    // Only the last entry is compared, so "A" is accepted again after "B". The position then
    // equals the count, 3, which is the new line below the entries.
    history.add("A");
    EXPECT_EQ(history.entries(), texts({L"A", L"B", L"A"}));
    EXPECT_EQ(history.position(), 3u);
}

TEST(ScriptHistory, UpAndDownWalkTheEntriesAndComeBackToTheNewLine)
{
    ORV::ScriptHistory empty;
    EXPECT_EQ(empty.step(true), "");
    EXPECT_EQ(empty.step(false), "");
    EXPECT_EQ(empty.position(), 0u);

    ORV::ScriptHistory history;
    history.add("first");
    history.add("second");
    // With two entries the walk starts at position 2. Up gives 1 and 0, then wraps round to 2;
    // down from 1 returns to 2 and stays there.
    const std::pair<bool, const char*> walk[] = {
        {true, "second"}, {true, "first"}, {true, ""}, // past the oldest: the new line
        {true, "second"}, {false, ""},  {false, ""},   // down stops on the new line
        {true, "second"}, {true, "first"}, {false, "second"},
    };
    for (const auto& [up, shown] : walk)
        EXPECT_EQ(history.step(up), shown);
}

TEST(ScriptHistory, TheFileKeepsTheNewestEntriesAndSkipsEmptyLines)
{
    testsupport::TempDir folder("history");
    const std::filesystem::path file = folder.path() / "scriptHistory";
    ORV::ScriptHistory history(200);
    for (int i = 1; i <= 250; ++i)
        history.add(wxString::Format("line %d", i));
    ASSERT_TRUE(history.save(file.wstring()));
    EXPECT_EQ(history.entries().size(), 250u); // memory keeps them all

    ORV::ScriptHistory loaded(200);
    loaded.load(file.wstring());
    ASSERT_EQ(loaded.entries().size(), 200u);
    EXPECT_EQ(loaded.entries().front(), "line 51");
    EXPECT_EQ(loaded.entries().back(), "line 250");
    EXPECT_EQ(loaded.position(), 200u);

    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // load reads them. Loading replaces the 200 entries already held, strips the \r, and makes two
    // entries of "multi\nline".
    std::ofstream(file, std::ios::binary) << "a = 1\n\n\xc3\xa9t\xc3\xa9\r\n\nmulti\nline\n";
    loaded.load(file.wstring());
    EXPECT_EQ(loaded.entries(), texts({L"a = 1", L"\u00e9t\u00e9", L"multi", L"line"}));

    ORV::ScriptHistory utf8;
    utf8.add(L"print('\u00e9')");
    ASSERT_TRUE(utf8.save(file.wstring()));
    EXPECT_EQ(readAll(file), "print('\xc3\xa9')\n");

    ORV::ScriptHistory missing;
    missing.load((folder.path() / "none").wstring());
    EXPECT_TRUE(missing.entries().empty());
    // Saving does not create missing folders; it reports failure.
    EXPECT_FALSE(utf8.save((folder.path() / "no" / "such" / "folder").wstring()));
    EXPECT_TRUE(utf8.save(wxString())); // no path: saving is off
}

} // namespace
