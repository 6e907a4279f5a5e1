/*
 * Checks the functions of the Lua table app, mostly by evaluating a short chunk and comparing its
 * result as a wide string, and sometimes by calling the manager directly. File tests build a
 * temporary tree, splice its paths into the chunk and then read the disk to confirm what the
 * script reported. Process tests look at exit codes, elapsed time and remaining children. The last
 * two tests cover the exit level service and captured standard streams, including what happens
 * when no application stands behind a call.
 */
#include "tests/framework/scripting/ScriptingTestSupport.h"

#include "tests/support/TempDir.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

using namespace scriptingtest;
using Level = KVutils::BasicLogger::Level;
namespace fs = std::filesystem;

namespace {

// Nothing is escaped, so the result is a valid Lua literal only for paths without quotes or
// backslashes: /tmp/x becomes '/tmp/x'.
std::wstring quoted(const fs::path& path) { return L"'" + path.wstring() + L"'"; }

} // namespace

using ScriptAppFunctionsTest = ScriptingTest;

TEST_F(ScriptAppFunctionsTest, RegisteredWithHelpAndDictionaryEntries)
{
    const wchar_t* names[] = {L"event", L"dump", L"regex", L"enumerateFiles", L"enumerateDirectories",
                              L"directoryExists", L"fileExists", L"createDirectory", L"removeDirectory", L"moveFile",
                              L"copyFile", L"yield", L"setErrorLevel", L"execute", L"outputDebugString"};
    kvui::AutoCompleteDictionary* dictionary = autoComplete->getAutoCompleteDictionary(L"DefaultAutoCompleteAPI");
    for (const wchar_t* name : names) {
        EXPECT_EQ(eval(L"return type(app." + std::wstring(name) + L")"), L"function") << name;
        // The dictionary is keyed by the qualified name, such as app.dump, while APPHELP below is
        // keyed by the bare name. A new function needs both entries with the same description.
        const auto* entry = dictionary->find(L"app." + std::wstring(name));
        // Stops the test here because the next checks dereference entry.
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry->parameters, L"()");
        EXPECT_EQ(entry->result, L"nil");
        EXPECT_EQ(entry->description, manager->getLuaState()->GetGlobal(L"APPHELP")[name].GetString());
    }
    EXPECT_EQ(manager->getLuaState()->GetGlobal(L"APPHELP")[L"enumerateFiles"].GetString(),
              L"returns a list of all files in the given directory that match an expression. pass (directory, "
              L"expression).  Leave expression nil for all files. ");
    EXPECT_EQ(eval(L"return app.event('NOBODY', 'x')"), L"true");
}

TEST_F(ScriptAppFunctionsTest, RegexGroups)
{
    // A match yields its captured groups, not the whole match: two groups give t[1], t[2] and a
    // length of 2, hence "ab2", and a pattern without groups gives an empty table. No match and an
    // invalid pattern both give nil. The last case matches in the middle of the text, where group
    // 1 is 42 and group 2 is abc.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"local t = app.regex('(.)(.)', 'ab') return t[1] .. t[2] .. #t", L"ab2"},
        {L"return #app.regex('a+', 'caaat')", L"0"},
        {L"return app.regex('x', 'abc')", L"nil"},
        {L"return app.regex('(', 'abc')", L"nil"},
        {L"return app.regex('([0-9]+)-([a-z]+)', 'id 42-abc!')[2]", L"abc"},
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(eval(code), expected) << code;
}

TEST_F(ScriptAppFunctionsTest, ArgumentTypesAreStrict)
{
    // Lua's usual conversions do not apply: the number 5 is no path, nil is no expression, 1 is no
    // boolean and the string '3' is no number.
    const wchar_t* refused[] = {
        L"return app.fileExists(5)",
        L"return app.enumerateFiles('/tmp', nil)",
        L"return app.execute('true', 1, true)",
        L"return app.setErrorLevel('3')",
    };
    for (const wchar_t* code : refused)
        EXPECT_NE(eval(code).find(L"(bad argument)"), std::wstring::npos) << code << " gave " << eval(code);
}

TEST_F(ScriptAppFunctionsTest, FilesAndFolders)
{
    testsupport::TempDir dir;
    // Each stream is a temporary that closes at the end of its statement, so the contents are on
    // disk before a script looks at them.
    std::ofstream(dir.path() / "a.lua") << "a";
    std::ofstream(dir.path() / "b.txt") << "b";
    std::ofstream(dir.path() / ".hidden.lua") << "h";
    fs::create_directories(dir.path() / "sub" / "deep");
    fs::create_directories(dir.path() / "other");
    const std::wstring folder = quoted(dir.path());

    // The empty expression matches a.lua and b.txt, giving 2; the dot file and the folders are
    // left out. Sorting makes t[1] independent of the directory order.
    EXPECT_EQ(eval(L"local t = app.enumerateFiles(" + folder + L", '') table.sort(t) return #t .. t[1]"),
              L"2" + (dir.path() / "a.lua").wstring());
    // The pattern also fits .hidden.lua, yet the count stays 1, so hidden files are skipped under
    // a pattern too.
    EXPECT_EQ(eval(L"local t = app.enumerateFiles(" + folder + L", '*.lua') return #t .. t[1]"),
              L"1" + (dir.path() / "a.lua").wstring());
    // Folders come back with a trailing slash, and only the direct children are listed: sub/deep
    // is missing from the count.
    EXPECT_EQ(eval(L"local t = app.enumerateDirectories(" + folder + L", '') table.sort(t) return #t .. ' ' .. t[1] .. ' ' .. t[2]"),
              L"2 " + dir.path().wstring() + L"/other/ " + dir.path().wstring() + L"/sub/");
    EXPECT_EQ(eval(L"return #app.enumerateDirectories(" + quoted(dir.path() / "other") + L", '')"), L"0");
    // A missing folder gives an empty table. With nil, the length operator would raise an error
    // instead of returning 0.
    EXPECT_EQ(eval(L"return #app.enumerateFiles(" + quoted(dir.path() / "missing") + L", '')"), L"0");

    EXPECT_EQ(eval(L"return app.directoryExists(" + folder + L")"), L"true");
    EXPECT_EQ(eval(L"return app.fileExists(" + folder + L")"), L"false");
    EXPECT_EQ(eval(L"return app.fileExists(" + quoted(dir.path() / "a.lua") + L")"), L"true");
    // Neither n1 nor n2 exists yet, so the call has to create the parent as well.
    EXPECT_EQ(eval(L"return app.createDirectory(" + quoted(dir.path() / "n1" / "n2") + L")"), L"true");
    EXPECT_TRUE(fs::is_directory(dir.path() / "n1" / "n2"));
    EXPECT_EQ(eval(L"return app.removeDirectory(" + quoted(dir.path() / "n1") + L")"), L"false"); // not empty
    EXPECT_EQ(eval(L"return app.removeDirectory(" + quoted(dir.path() / "n1" / "n2") + L")"), L"true");

    std::ofstream(dir.path() / "dest.txt") << "old";
    // Both copying and moving replace an existing destination, so dest.txt goes from "old" to "b"
    // and then to "a".
    EXPECT_EQ(eval(L"return app.copyFile(" + quoted(dir.path() / "b.txt") + L", " + quoted(dir.path() / "dest.txt") + L")"),
              L"true");
    EXPECT_EQ(readFile(dir.path() / "dest.txt"), "b");
    EXPECT_EQ(eval(L"return app.moveFile(" + quoted(dir.path() / "a.lua") + L", " + quoted(dir.path() / "dest.txt") + L")"),
              L"true");
    EXPECT_EQ(readFile(dir.path() / "dest.txt"), "a");
    EXPECT_FALSE(fs::exists(dir.path() / "a.lua"));
    // The source went away with the first move, so this one must fail before it touches the
    // destination.
    EXPECT_EQ(eval(L"return app.moveFile(" + quoted(dir.path() / "a.lua") + L", " + quoted(dir.path() / "dest.txt") + L")"),
              L"false");
    EXPECT_EQ(readFile(dir.path() / "dest.txt"), "a");
}

TEST_F(ScriptAppFunctionsTest, MoveFromUndeletableSourceKeepsDestination)
{
    // A kernel file can be read but never removed, and lives on another file system, so the
    // move has to copy: the destination must survive the failed removal.
    testsupport::TempDir dir;
    const fs::path destination = dir.path() / "dest.txt";
    std::ofstream(destination) << "precious";
    EXPECT_FALSE(manager->moveFile(L"/proc/self/status", destination.wstring().c_str()));
    EXPECT_EQ(readFile(destination), "precious");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1); // no staged copy left behind
}

TEST_F(ScriptAppFunctionsTest, ExecuteWaitsReturnsExitCodeAndLeavesNoZombie)
{
    testsupport::TempDir dir;
    EXPECT_EQ(eval(L"return app.execute('exit 3', false, true)"), L"3");
    // $$ is the shell's own process id, so the shell dies by signal 9 and has no exit status; the
    // result is then 128 plus the signal, 137.
    EXPECT_EQ(manager->execute(L"kill -9 $$", true, true), 128 + 9);

    // The command outlives the call: it writes the marker at once and then keeps running.
    const fs::path marker = dir.path() / "marker";
    // The command sleeps for 3 seconds, so returning within 2.5 shows that the call did not wait
    // for it.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(manager->execute((L"echo started > '" + marker.wstring() + L"'; exec sleep 3 >/dev/null 2>&1 </dev/null").c_str(), false, false), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    // Nothing of ours is left to reap: the background command belongs to init.
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    // errno belongs to the waitpid just above, so no other call may come between. A running child
    // would have given 0 and an unreaped one its id.
    EXPECT_EQ(errno, ECHILD);
    // The background shell may not have run yet, so this polls for up to 500 times 10 ms, 5
    // seconds in all.
    for (int i = 0; i < 500 && readFile(marker) != "started\n"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(marker), "started\n");

    // "/bin/sh -c " and the command together must stay under 2048 characters.
    const std::wstring fits = L"exit 4 #" + std::wstring(2047 - 11 - 8, L'x');
    // The prefix has 11 characters and "exit 4 #" has 8, so 2028 fillers bring the total to 2047.
    // The shell takes them as a comment and still exits with 4; one more character reaches 2048
    // and is refused with -1.
    EXPECT_EQ(manager->execute(fits.c_str(), false, true), 4);
    const std::wstring tooLong = fits + L"x";
    EXPECT_EQ(manager->execute(tooLong.c_str(), false, true), -1);
}

TEST_F(ScriptAppFunctionsTest, SetErrorLevelTruncates)
{
    // Fractions are cut towards zero, NaN becomes 0 and a value beyond the int range is held at
    // its maximum.
    const std::pair<const wchar_t*, int> cases[] = {
        {L"app.setErrorLevel(3.7)", 3}, {L"app.setErrorLevel(-2)", -2}, {L"app.setErrorLevel(0/0)", 0},
        {L"app.setErrorLevel(1e300)", 2147483647},
    };
    for (const auto& [code, level] : cases) {
        eval(code);
        EXPECT_EQ(exitLevel, level) << code;
    }
    ORV::scriptServices().setExitErrorLevel = nullptr;
    EXPECT_EQ(eval(L"app.setErrorLevel(9)"), L"nil"); // no framework application: nothing
}

TEST_F(ScriptAppFunctionsTest, DumpAndDebugOutputWrite)
{
    // Each capture is ended before the next begins and before its text is checked.
    testing::internal::CaptureStdout();
    eval(L"marker_value = 'seen'; app.dump()");
    const std::string dumped = testing::internal::GetCapturedStdout();
    EXPECT_NE(dumped.find("marker_value = \"seen\""), std::string::npos);
    testing::internal::CaptureStderr();
    eval(L"app.outputDebugString('to the debugger')");
    // Compared whole, so an added line break would fail.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to the debugger");
    EXPECT_EQ(eval(L"app.yield() return 1"), L"1"); // no application object: nothing to run
}
