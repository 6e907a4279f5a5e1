/*
 * Checks the script editors' completion data: the named dictionaries held by a manager, and the
 * parser that turns one line of API text into a record. The manager tests read the built-in lists,
 * add functions and dictionaries, and then let the manager go out of scope to see what it deletes.
 * The template tests go from single lines to whole files and lists of lines.
 */
#include "framework/scripting/AutoCompleteManager.h"
#include "framework/scripting/AutoCompleteTemplate.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using ORV::AutoCompleteManager;
using ORV::AutoCompleteTemplate;

namespace {

// Returns an empty dictionary on the heap. The caller owns it, even after registering it with a
// manager.
kvui::AutoCompleteDictionary* makeDictionary()
{
    return new kvui::AutoCompleteDictionary(L"a", L"a", L'(', L')', L"nil", L".", L'*');
}

} // namespace

TEST(AutoCompleteManager, BuiltInDictionariesAndMergeOrder)
{
    AutoCompleteManager manager;
    EXPECT_EQ(manager.getAvailableDictionaries(),
              (std::vector<std::wstring>{L"CompleteLua5API", L"DefaultAutoCompleteAPI", L"SimpleLua5API"}));
    kvui::AutoCompleteDictionary* simple = manager.getAutoCompleteDictionary(L"SimpleLua5API");
    kvui::AutoCompleteDictionary* complete = manager.getAutoCompleteDictionary(L"CompleteLua5API");
    kvui::AutoCompleteDictionary* fallback = manager.getAutoCompleteDictionary(L"DefaultAutoCompleteAPI");
    EXPECT_EQ(simple->entries().size(), 75u);
    EXPECT_EQ(complete->entries().size(), 40u + 75u); // two empty entries add nothing
    EXPECT_EQ(fallback->entries().size(), 115u);
    // An unknown name yields the default dictionary, not null, so callers can use the result
    // directly.
    EXPECT_EQ(manager.getAutoCompleteDictionary(L"nobody"), fallback);
    EXPECT_EQ(simple->entries().front().name, L"assert");
    EXPECT_EQ(simple->entries().back().name, L"xpcall");
    EXPECT_EQ(complete->entries().front().name, L"collectgarbage");
    // The 40 entries of its own fill indices 0 to 39, so index 40 is the first one merged from the
    // simple list.
    EXPECT_EQ(complete->entries()[40].name, L"assert"); // the simple list comes after
    EXPECT_EQ(fallback->startCharacters(), L"abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(fallback->wordCharacters(), L"abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890.:[]*");
    EXPECT_EQ(fallback->specialCharacters(), L".:");
    EXPECT_EQ(fallback->wildcard(), L'*');

    const auto* tonumber = simple->find(L"tonumber");
    ASSERT_NE(tonumber, nullptr);
    EXPECT_EQ(tonumber->result, L"[double|nil]]");
    EXPECT_EQ(tonumber->parameters, L"(e [, base])");
    const auto* sethook = simple->find(L"debug.sethook");
    ASSERT_NE(sethook, nullptr);
    EXPECT_EQ(sethook->description, L"sets given function as a hook, mask=\"[crl]\"");
    const auto* seek = complete->find(L"file:seek");
    ASSERT_NE(seek, nullptr);
    EXPECT_EQ(seek->parameters, L"([whence] [, offset])");
}

TEST(AutoCompleteManager, AppFunctionsGoToTheDefaultDictionaryOnly)
{
    AutoCompleteManager manager;
    // The function is registered by its bare name and found below as "app.event": the manager adds
    // the "app." prefix.
    manager.registerAppFunctionToDefaultDictionary(L"event", L"()", L"nil", L"Raise named event.");
    manager.registerAppFunctionToDefaultDictionary(L"aaa", L"()", L"nil", L"first");
    kvui::AutoCompleteDictionary* fallback = manager.getAutoCompleteDictionary(L"DefaultAutoCompleteAPI");
    const auto* entry = fallback->find(L"app.event");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->result, L"nil");
    EXPECT_EQ(entry->parameters, L"()");
    EXPECT_EQ(entry->description, L"Raise named event.");
    EXPECT_EQ(entry->image, -1);
    // "aaa" was registered after "event", so plain appending would leave app.aaa behind app.event
    // and fail here. Registration has to keep the list in name order.
    EXPECT_TRUE(std::is_sorted(fallback->entries().begin(), fallback->entries().end(),
                               [](const auto& a, const auto& b) { return a.name < b.name; }));
    EXPECT_EQ(manager.getAutoCompleteDictionary(L"SimpleLua5API")->find(L"app.event"), nullptr);
    EXPECT_EQ(manager.getAutoCompleteDictionary(L"CompleteLua5API")->find(L"app.event"), nullptr);
}

TEST(AutoCompleteManager, RegistrationKeepsFirstAndDoesNotOwn)
{
    kvui::AutoCompleteDictionary* mine = makeDictionary();
    kvui::AutoCompleteDictionary* other = makeDictionary();
    {
        AutoCompleteManager manager;
        kvui::AutoCompleteDictionary* simple = manager.getAutoCompleteDictionary(L"SimpleLua5API");
        // The name is already taken, so this call changes nothing, and the built-in dictionary is
        // still the one returned.
        manager.registerAutoCompleteDictionary(L"SimpleLua5API", mine);
        EXPECT_EQ(manager.getAutoCompleteDictionary(L"SimpleLua5API"), simple);
        manager.registerAutoCompleteDictionary(L"Mine", mine);
        manager.registerAutoCompleteDictionary(L"Also", mine);
        manager.unregisterAutoCompleteDictionary(mine); // the first in name order: "Also"
        // "Mine" is still listed although it holds the same pointer as "Also": one call takes out
        // one name, not each use of the dictionary.
        EXPECT_EQ(manager.getAvailableDictionaries(),
                  (std::vector<std::wstring>{L"CompleteLua5API", L"DefaultAutoCompleteAPI", L"Mine", L"SimpleLua5API"}));
        manager.unregisterAutoCompleteDictionary(other); // not registered: ignored
        manager.registerAutoCompleteDictionary(L"Null", nullptr);
        // A name registered with null behaves like an unknown one and leads to the default
        // dictionary.
        EXPECT_EQ(manager.getAutoCompleteDictionary(L"Null"), manager.getAutoCompleteDictionary(L"DefaultAutoCompleteAPI"));
    }
    // The manager left the registered ones alone (ASan would report a double delete).
    EXPECT_TRUE(mine->entries().empty());

    {
        // A foreign dictionary in a built-in's place is not deleted; the built-in still is
        // (LeakSanitizer would report it).
        AutoCompleteManager manager;
        // The built-in has to be unregistered first, because registering under a name in use is
        // ignored.
        manager.unregisterAutoCompleteDictionary(manager.getAutoCompleteDictionary(L"SimpleLua5API"));
        manager.registerAutoCompleteDictionary(L"SimpleLua5API", mine);
        EXPECT_EQ(manager.getAutoCompleteDictionary(L"SimpleLua5API"), mine);
    }
    // Reads the dictionary after the manager has gone, which is valid just because the manager
    // left it alive.
    EXPECT_TRUE(mine->entries().empty());
    delete mine;
    delete other;
}

// Each line is read as result, name, parameters and description. A line with a single word has
// just a result and still parses, while an empty line is refused.
TEST(AutoCompleteTemplate, ParsesLines)
{
    struct Case {
        const wchar_t* line;
        AutoCompleteTemplate::Record record;
    };
    // The three name forms differ when the name itself contains brackets: f(x)y gives f, y and x.
    // With no opening bracket, g)x gives g)x, x and g. A plain name gives the same text three
    // times.
    const Case cases[] = {
        {L"bool coroutine.resume (co, val1, ...) continues execution of co, returns bool status plus any values",
         {L"coroutine.resume", L"coroutine.resume", L"coroutine.resume", L"(co, val1, ...)", L"bool",
          L"continues execution of co, returns bool status plus any values"}},
        {L"file io.stdout file descriptor for STDOUT ",
         {L"io.stdout", L"io.stdout", L"io.stdout", L"", L"file", L"file descriptor for STDOUT"}},
        {L"  double math.sin (rad)  returns sine value of angle rad \t",
         {L"math.sin", L"math.sin", L"math.sin", L"(rad)", L"double", L"returns sine value of angle rad"}},
        {L"v f(x)y (a) d", {L"f", L"y", L"x", L"(a)", L"v", L"d"}},
        {L"v g)x (a) d", {L"g)x", L"x", L"g", L"(a)", L"v", L"d"}},
        {L"alone", {L"", L"", L"", L"", L"alone", L""}},
    };
    for (const Case& c : cases) {
        AutoCompleteTemplate::Record record;
        // Asserts rather than expects, since the field checks below mean nothing for a line that
        // did not parse.
        ASSERT_TRUE(AutoCompleteTemplate::parseLine(c.line, record)) << c.line;
        EXPECT_EQ(record.nameBefore, c.record.nameBefore) << c.line;
        EXPECT_EQ(record.nameAfter, c.record.nameAfter) << c.line;
        EXPECT_EQ(record.nameBetween, c.record.nameBetween) << c.line;
        EXPECT_EQ(record.parameters, c.record.parameters) << c.line;
        EXPECT_EQ(record.result, c.record.result) << c.line;
        EXPECT_EQ(record.description, c.record.description) << c.line;
    }
    AutoCompleteTemplate::Record unused;
    EXPECT_FALSE(AutoCompleteTemplate::parseLine(L"", unused));
}

TEST(AutoCompleteTemplate, LoadsFilesAndLists)
{
    testsupport::TempDir dir;
    AutoCompleteTemplate fromFile;
    // A failed load leaves the template marked as not loaded.
    EXPECT_FALSE(fromFile.load(wxString((dir.path() / "missing.api").wstring())));
    EXPECT_FALSE(fromFile.isLoaded());
    // The temporary stream closes at the end of the statement, so the file is complete before it
    // is loaded. The escaped bytes are UTF-8 for U+00FC and U+00E9, and the blank middle line
    // gives no record, hence two records below.
    std::ofstream(dir.path() / "lua.api") << "nil io.close ([file]) closes file\n\nstring \xc3\xbc.x () \xc3\xa9\n";
    EXPECT_TRUE(fromFile.load(wxString((dir.path() / "lua.api").wstring())));
    EXPECT_TRUE(fromFile.isLoaded());
    ASSERT_EQ(fromFile.records().size(), 2u);
    EXPECT_EQ(fromFile.records()[1].nameBefore, L"\u00fc.x");
    EXPECT_EQ(fromFile.records()[1].description, L"\u00e9");
    fromFile.clear();
    EXPECT_TRUE(fromFile.records().empty());
    // Clearing drops the records but not the loaded mark, so isLoaded() does not tell whether
    // there are records.
    EXPECT_TRUE(fromFile.isLoaded());

    AutoCompleteTemplate fromList;
    // The empty string in the list is skipped without making the load fail.
    EXPECT_TRUE(fromList.load(std::vector<std::wstring>{L"int a.b (x) y", L""}));
    EXPECT_EQ(fromList.records().size(), 1u);
}
