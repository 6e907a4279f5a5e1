/*
 * Checks how an editor command becomes an argument vector and how the bridge starts that editor.
 * The EditorCommandLine tests call the builder directly. The EditorBridge tests write shell
 * scripts into a temporary folder, point VISUAL, EDITOR or PATH at them, call KVvsDTE and compare
 * the arguments a script recorded in its ".args" file. The environment and the configured editor
 * are state of the whole process, so ScopedVariable puts the variables back and the terminal test
 * ends by clearing the setting.
 */
#include "platform/vsautomation/EditorAutomation.h"
#include "tests/support/TempDir.h"
#include "vsbridge/KVvsDTE.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using vsautomation::editorCommandLine;
using Args = std::vector<std::string>;

// The command's own words stay in front, and the line takes the form that editor reads: a separate
// word for vim and kate, a suffix on the path for subl and code. Zero still counts as a line and
// gives "+0", while -1 leaves the line out. Quotes in the command hold a program path with spaces
// together as one word.
TEST(EditorCommandLine, UsesEachEditorsLineForm)
{
    struct Case
    {
        const char* command;
        int line;
        Args expected;
    };
    const Case cases[] = {
        {"vim", 12, {"vim", "+12", "src/a.cpp"}},
        {"/usr/bin/emacsclient -n", 7, {"/usr/bin/emacsclient", "-n", "+7", "src/a.cpp"}},
        {"code --reuse-window", 3, {"code", "--reuse-window", "--goto", "src/a.cpp:3"}},
        {"kate", 9, {"kate", "--line", "9", "src/a.cpp"}},
        {"subl", 5, {"subl", "src/a.cpp:5"}},
        {"gedit", 0, {"gedit", "+0", "src/a.cpp"}},
        // Without a line the file opens where the editor likes.
        {"code", -1, {"code", "src/a.cpp"}},
        {"\"/opt/my editor/ed\" --wait", -1, {"/opt/my editor/ed", "--wait", "src/a.cpp"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(editorCommandLine(c.command, "src/a.cpp", c.line), c.expected) << c.command;
}

// The result is a vector, not a shell string, so spaces, ";" and "$(id)" remain plain characters
// of one element. An empty vector stands for refusal, which a path starting with "-" gets because
// an editor would read it as an option.
TEST(EditorCommandLine, KeepsAHostilePathOneArgumentAndRefusesOptions)
{
    EXPECT_EQ(editorCommandLine("vim", "a.cpp; rm -rf ~ $(id)", 1), (Args{"vim", "+1", "a.cpp; rm -rf ~ $(id)"}));
    EXPECT_TRUE(editorCommandLine("vim", "-x", 1).empty());
    // Refusal must not depend on a line being given, hence the -1 here.
    EXPECT_TRUE(editorCommandLine("vim", "--cmd=!id", -1).empty());
    EXPECT_TRUE(editorCommandLine("", "a.cpp", 1).empty());
}

namespace {

// Sets or clears an environment variable for the test's lifetime.
class ScopedVariable
{
public:
    // The name pointer is kept for the destructor, so it must outlive the object; string literals
    // do. The value may be a temporary, as setenv copies it.
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv runs, since that call may invalidate the pointer
        // from getenv. m_had tells a variable that was set but empty from one that was not set.
        if (const char* old = std::getenv(name))
            m_old = old, m_had = true;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_had)
            ::setenv(m_name, m_old.c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

// A stand-in editor that writes each argument it got on a line of its own.
std::filesystem::path writeFakeEditor(const std::filesystem::path& folder, const char* name = "fake-editor")
{
    const auto script = folder / name;
    // The arguments go to a temporary name and are then renamed, so a waiting test never sees a
    // half-written file. The path /bin/mv is absolute because tests replace PATH with their own
    // folder. The unnamed stream closes at the end of the statement, before the script can be run.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                             "/bin/mv \"$0.args.tmp\" \"$0.args\"\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

// A stand-in terminal: writes its arguments as the editor does, then runs what follows its
// execute option, as a terminal window would.
std::filesystem::path writeFakeTerminal(const std::filesystem::path& folder, const char* name)
{
    const auto script = folder / name;
    // The loop drops words up to "-e" or "--", the next shift drops that option, and exec runs the
    // rest. From "-bg black -- vi +7 /src/a.cpp" the command left is "vi +7 /src/a.cpp".
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                             "/bin/mv \"$0.args.tmp\" \"$0.args\"\n"
                             "while [ $# -gt 0 ] && [ \"$1\" != -e ] && [ \"$1\" != -- ]; do shift; done\n"
                             "shift\nexec \"$@\"\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

// The editor runs in its own process, so this polls for up to 500 times 10 ms, about five seconds.
// On a timeout the result is an empty string, which fails the caller's comparison.
std::string waitForArguments(const std::filesystem::path& script)
{
    const auto file = std::filesystem::path(script.string() + ".args");
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Removing the record lets the next launch of the same script be awaited afresh instead of
    // matching old output.
    std::filesystem::remove(file);
    return text.str();
}

} // namespace

TEST(EditorBridge, RunsTheConfiguredEditorWithTheExactArgumentVector)
{
    testsupport::TempDir folder("editor");
    const auto script = writeFakeEditor(folder.path());
    writeFakeTerminal(folder.path(), "x-terminal-emulator");
    const ScopedVariable visual("VISUAL", script.c_str());
    const ScopedVariable editor("EDITOR", nullptr);
    const ScopedVariable path("PATH", folder.path().c_str());

    EXPECT_TRUE(KVvsDTE::isVisualStudioRunning());
    // The wide character U+00E9 must reach the editor as the UTF-8 bytes c3 a9, and the shell
    // characters must arrive unexpanded.
    ASSERT_TRUE(KVvsDTE::openFileAtLine(L"/src/game log\u00e9 $(id);.cpp", 42));
    EXPECT_EQ(waitForArguments(script), "+42\n/src/game log\xc3\xa9 $(id);.cpp\n");
    // A line of -1 opens the file without a line argument.
    ASSERT_TRUE(KVvsDTE::openFileAtLine(L"/src/b.cpp", -1));
    EXPECT_EQ(waitForArguments(script), "/src/b.cpp\n");
}

// An editor is started where the user sees it: a terminal editor inside a terminal window,
// a graphical one as it is; with no way to show it the bridge says so.
TEST(EditorBridge, ATerminalEditorRunsInATerminalWindowAndWithoutOneNothingRuns)
{
    testsupport::TempDir folder("editor");
    const std::string dir = folder.path().string() + "/";
    const auto vim = writeFakeEditor(folder.path(), "vi");
    const auto gedit = writeFakeEditor(folder.path(), "gedit");
    const auto xterm = writeFakeTerminal(folder.path(), "xterm");
    const ScopedVariable editor("EDITOR", nullptr);
    // One launch: the setting goes to setConfiguredEditor and visual to VISUAL, which is unset
    // when the string is empty.
    struct Case
    {
        const char* name;
        std::string setting;
        std::string visual;
        bool withDefaultTerminal;
        std::string terminalGot; // empty: no terminal ran
        std::string editorGot;   // empty: nothing may run
        std::filesystem::path editorProgram;
    };
    const std::string defaultTerminal = dir + "x-terminal-emulator";
    // A setting that names a terminal leaves the choice of editor to VISUAL, while one that names
    // an editor wins over VISUAL. In the last case a terminal is configured but no editor is, so
    // nothing may start.
    const Case cases[] = {
        {"terminal editor, the system's terminal", "", vim, true, "-e\n" + vim.string() + "\n+7\n/src/a.cpp\n",
         "+7\n/src/a.cpp\n", vim},
        {"terminal editor, no terminal", "", vim, false, "", "", vim},
        {"terminal editor, the configured terminal", xterm.string(), vim, false,
         "-e\n" + vim.string() + "\n+7\n/src/a.cpp\n", "+7\n/src/a.cpp\n", vim},
        {"configured terminal with its execute option", xterm.string() + " -bg black --", vim, false,
         "-bg\nblack\n--\n" + vim.string() + "\n+7\n/src/a.cpp\n", "+7\n/src/a.cpp\n", vim},
        {"graphical editor from VISUAL", "", gedit, false, "", "+7\n/src/a.cpp\n", gedit},
        {"configured editor shows itself", gedit.string(), vim, false, "", "+7\n/src/a.cpp\n", gedit},
        {"configured terminal without an editor", xterm.string(), "", true, "", "", vim},
    };
    for (const Case& c : cases) {
        // The cases share one folder, so the default terminal is created or removed each time
        // rather than inherited from the case before.
        if (c.withDefaultTerminal)
            writeFakeTerminal(folder.path(), "x-terminal-emulator");
        else
            std::filesystem::remove(defaultTerminal);
        vsautomation::setConfiguredEditor(c.setting);
        const ScopedVariable visual("VISUAL", c.visual.empty() ? nullptr : c.visual.c_str());
        const ScopedVariable path("PATH", folder.path().c_str()); // no terminal but ours
        // One expectation covers both calls: isVisualStudioRunning must predict whether
        // openFileAtLine succeeds.
        const bool shown = !c.editorGot.empty();
        EXPECT_EQ(KVvsDTE::isVisualStudioRunning(), shown) << c.name;
        EXPECT_EQ(KVvsDTE::openFileAtLine(L"/src/a.cpp", 7), shown) << c.name;
        if (!c.terminalGot.empty()) {
            const auto terminal = c.setting.empty() ? std::filesystem::path(defaultTerminal) : xterm;
            EXPECT_EQ(waitForArguments(terminal), c.terminalGot) << c.name;
        }
        if (shown) {
            EXPECT_EQ(waitForArguments(c.editorProgram), c.editorGot) << c.name;
        } else {
            // A launch that must not happen cannot be waited for, so a short pause gives a wrong
            // one time to leave its record.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (const auto& program : {vim, gedit, xterm})
                EXPECT_FALSE(std::filesystem::exists(program.string() + ".args")) << c.name;
        }
    }
    // The setting outlives this test, so it is cleared for those that run later in the process.
    vsautomation::setConfiguredEditor("");
}

TEST(EditorBridge, RefusesOptionPathsAndAnswersFalseWithoutAnEditor)
{
    testsupport::TempDir folder("editor");
    const auto script = writeFakeEditor(folder.path());
    {
        const ScopedVariable visual("VISUAL", script.c_str());
        EXPECT_FALSE(KVvsDTE::openFileAtLine(L"-x", 1));
        EXPECT_FALSE(KVvsDTE::openFileAtLine(nullptr, 1));
        // The pause gives an editor started by mistake time to write its record before the check.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(std::filesystem::exists(script.string() + ".args"));
    }
    {
        // Both variables are cleared so that an editor from the developer's own environment cannot
        // answer.
        const ScopedVariable visual("VISUAL", nullptr);
        const ScopedVariable editor("EDITOR", nullptr);
        EXPECT_FALSE(KVvsDTE::isVisualStudioRunning());
        EXPECT_FALSE(KVvsDTE::openFileAtLine(L"/src/a.cpp", 3));
    }
    // An editor that is configured but missing is not "running" and opens nothing.
    const ScopedVariable visual("VISUAL", (folder.path() / "no-such-editor").c_str());
    EXPECT_FALSE(KVvsDTE::isVisualStudioRunning());
    EXPECT_FALSE(KVvsDTE::openFileAtLine(L"/src/a.cpp", 3));
}
