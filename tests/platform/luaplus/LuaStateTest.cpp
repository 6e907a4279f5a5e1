/*
 * Checks the Lua state wrapper: the status codes it returns, error and print reporting, chunk
 * loading, optional libraries and the dump of globals. The fixture puts a Sink into the globals,
 * so an error or print in a script comes back as text in its lists. Tests therefore check a
 * returned status and, where it matters, the collected message. Several also check that the stack
 * is empty afterwards, as leftovers would pile up over many calls.
 */
#include "platform/luaplus/LuaObject.h"
#include "platform/luaplus/LuaState.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace LuaPlus;

namespace {

// Collects what reaches _ALERT and _print, as the script manager's handlers would.
struct Sink {
    std::vector<std::wstring> alerts;
    std::vector<std::wstring> prints;

    // Index 1 is the object that carries __object, so the message is at index 2.
    int alert(LuaState* state)
    {
        alerts.push_back(LuaObject(state, 2).ToString());
        return 0;
    }
    int print(LuaState* state)
    {
        prints.push_back(LuaObject(state, 2).GetString());
        return 0;
    }
};

struct LuaStateTest : testing::Test {
    LuaStateOwner owner;
    Sink sink;

    void SetUp() override
    {
        LuaObject globals = owner->GetGlobals();
        // The handlers registered below find the sink through this pointer at each call.
        globals.SetLightUserData(L"__object", &sink);
        globals.RegisterObjectFunctor(L"_ALERT", &Sink::alert);
        globals.RegisterObjectFunctor(L"_print", &Sink::print);
    }
};

} // namespace

TEST(LuaStatus, MapsLua54CodesToTheOlderOnes)
{
    // Run-time and file errors get new numbers, a yield shares 1 with the run-time error, and an
    // unknown code passes through unchanged.
    const std::pair<int, int> cases[] = {
        {LUA_OK, 0}, {LUA_ERRRUN, 1}, {LUA_ERRFILE, 2}, {LUA_ERRSYNTAX, 3},
        {LUA_ERRMEM, 4}, {LUA_ERRERR, 5}, {LUA_YIELD, 1}, {-1, -1},
    };
    for (const auto& [lua54, older] : cases)
        EXPECT_EQ(statusFromLua(lua54), older) << lua54;
}

TEST_F(LuaStateTest, DoStringStatusesAndAlerts)
{
    EXPECT_EQ(owner->DoString(L"x = 1"), 0);
    EXPECT_EQ(owner->DoString(L"error('boom')"), 1);
    EXPECT_EQ(owner->DoString(L"x = = 1"), 3);
    // One alert for each of the two failing chunks and none for the good one.
    ASSERT_EQ(sink.alerts.size(), 2u);
    EXPECT_NE(sink.alerts[0].find(L"boom"), std::wstring::npos);
    // The chunk of DoString is named after its code.
    EXPECT_NE(sink.alerts[0].find(L"[string \"error('boom')\"]:1:"), std::wstring::npos);
    EXPECT_EQ(lua_gettop(owner->GetCState()), 0);
}

TEST_F(LuaStateTest, DoFileReportsMissingFileAndRuns)
{
    testsupport::TempDir dir;
    EXPECT_EQ(owner->DoFile((dir.path() / "missing.lua").wstring().c_str()), 2);
    const auto script = dir.path() / "ok.lua";
    // The script returns a value on purpose: DoFile has to drop it, which the stack check below
    // confirms.
    std::ofstream(script) << "y = 41 + 1\nreturn 'dropped'";
    EXPECT_EQ(owner->DoFile(script.wstring().c_str()), 0);
    EXPECT_EQ(owner->GetGlobal(L"y").GetInteger(), 42);
    EXPECT_EQ(lua_gettop(owner->GetCState()), 0);
}

TEST_F(LuaStateTest, BytecodeIsRefusedEverywhere)
{
    // string.dump gives a precompiled chunk; no loader may accept it.
    EXPECT_EQ(owner->DoString(L"code = string.dump(function() return 1 end)"), 0);
    // Each assert turns an accepted chunk into a run-time error and so a nonzero status. Even mode
    // 'b', which asks for binary chunks, must be refused.
    const wchar_t* attempts[] = {
        L"assert(load(code) == nil)",
        L"assert(load(code, 'x', 'b') == nil)",
        L"assert(loadstring(code) == nil)",
    };
    for (const wchar_t* attempt : attempts)
        EXPECT_EQ(owner->DoString(attempt), 0) << attempt;
    lua_State* L = owner->GetCState();
    lua_getglobal(L, "code");
    std::size_t length = 0;
    // The length is needed because bytecode can contain zero bytes. The pointer is valid only
    // while the string stays on the stack, so the stack is cleared last.
    const char* bytes = lua_tolstring(L, -1, &length);
    EXPECT_EQ(owner->LoadBuffer(bytes, length, "bytes"), 3);
    lua_settop(L, 0);
}

TEST_F(LuaStateTest, PrintReachesPrintHandlerWithTabbedText)
{
    EXPECT_EQ(owner->DoString(L"print('a', 7, 2.5, nil, true)"), 0);
    ASSERT_EQ(sink.prints.size(), 1u);
    // One print call reaches the handler as one text, with the values joined by tabs.
    EXPECT_EQ(sink.prints[0], L"a\t7\t2.5\tnil\ttrue");
    // print looks up the global tostring at each call, so a script's replacement takes effect, and
    // a result that is no string is an error.
    EXPECT_EQ(owner->DoString(L"tostring = function() return {} end; print(1)"), 1);
    ASSERT_EQ(sink.alerts.size(), 1u);
    EXPECT_NE(sink.alerts[0].find(L"`tostring' must return a string to `print'"), std::wstring::npos);
}

TEST_F(LuaStateTest, LoadstringNamesChunkAfterTextOrGivenName)
{
    EXPECT_EQ(owner->DoString(L"f, e = loadstring('error(1,0)', 'given'); ok, m = pcall(f)"), 0);
    EXPECT_EQ(owner->DoString(L"g, e2 = loadstring('x = = ')"), 0);
    EXPECT_TRUE(owner->GetGlobal(L"g").IsNil());
    // Without a given name the chunk is named after its own text.
    EXPECT_NE(owner->GetGlobal(L"e2").GetString().find(L"[string \"x = = \"]"), std::wstring::npos);
}

TEST_F(LuaStateTest, IoOsAndDebugOpenOnlyOnRequest)
{
    EXPECT_TRUE(owner->GetGlobal(L"io").IsNil());
    EXPECT_TRUE(owner->GetGlobal(L"os").IsNil());
    EXPECT_TRUE(owner->GetGlobal(L"debug").IsNil());
    EXPECT_TRUE(owner->GetGlobal(L"require").IsNil());
    // Asking for IO brings os along, while debug stays closed until it is asked for by itself.
    owner->OpenLibrary(LuaState::LIBRARY_IO);
    EXPECT_TRUE(owner->GetGlobal(L"io").IsTable());
    EXPECT_TRUE(owner->GetGlobal(L"os").IsTable());
    EXPECT_TRUE(owner->GetGlobal(L"debug").IsNil());
    owner->OpenLibrary(LuaState::LIBRARY_DEBUG);
    EXPECT_TRUE(owner->GetGlobal(L"debug").IsTable());
}

TEST_F(LuaStateTest, DumpGlobalsWritesNestedTablesWithoutLoopingOnCycles)
{
    // The table contains itself, which would send a plain recursive dump round for ever.
    EXPECT_EQ(owner->DoString(L"t = { name = 'x\\n', list = {1} }; t.self = t"), 0);
    LuaStateOutString out;
    owner->DumpGlobals(out, LuaState::DUMP_ALPHABETICAL | LuaState::DUMP_WRITEALL, 0xFFFFFFFFu);
    const std::wstring& text = out.text();
    EXPECT_NE(text.find(L"t = {\n"), std::wstring::npos);
    // The string holds a real line break, which the dump writes as an escape so that the entry
    // stays on one line.
    EXPECT_NE(text.find(L"  name = \"x\\n\"\n"), std::wstring::npos);
    EXPECT_NE(text.find(L"    [1] = 1\n"), std::wstring::npos);
    // A table met again is written as an empty one with its identity in a comment.
    EXPECT_NE(text.find(L"  self = {} -- table:"), std::wstring::npos);
    // A function has no literal form, so its entry is commented out.
    EXPECT_NE(text.find(L"-- print = function:"), std::wstring::npos);
}
