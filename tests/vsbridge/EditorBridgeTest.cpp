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

TEST(EditorCommandLine, KeepsAHostilePathOneArgumentAndRefusesOptions)
{
    EXPECT_EQ(editorCommandLine("vim", "a.cpp; rm -rf ~ $(id)", 1), (Args{"vim", "+1", "a.cpp; rm -rf ~ $(id)"}));
    EXPECT_TRUE(editorCommandLine("vim", "-x", 1).empty());
    EXPECT_TRUE(editorCommandLine("vim", "--cmd=!id", -1).empty());
    EXPECT_TRUE(editorCommandLine("", "a.cpp", 1).empty());
}

namespace {

// Sets or clears an environment variable for the test's lifetime.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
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
std::filesystem::path writeFakeEditor(const std::filesystem::path& folder)
{
    const auto script = folder / "fake-editor";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
                             "mv \"$0.args.tmp\" \"$0.args\"\n";
    ::chmod(script.c_str(), 0755);
    return script;
}

std::string waitForArguments(const std::filesystem::path& script)
{
    const auto file = std::filesystem::path(script.string() + ".args");
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove(file);
    return text.str();
}

} // namespace

TEST(EditorBridge, RunsTheConfiguredEditorWithTheExactArgumentVector)
{
    testsupport::TempDir folder("editor");
    const auto script = writeFakeEditor(folder.path());
    const ScopedVariable visual("VISUAL", script.c_str());
    const ScopedVariable editor("EDITOR", nullptr);

    EXPECT_TRUE(KVvsDTE::isVisualStudioRunning());
    ASSERT_TRUE(KVvsDTE::openFileAtLine(L"/src/game log\u00e9 $(id);.cpp", 42));
    EXPECT_EQ(waitForArguments(script), "+42\n/src/game log\xc3\xa9 $(id);.cpp\n");
    // A line of -1 opens the file without a line argument.
    ASSERT_TRUE(KVvsDTE::openFileAtLine(L"/src/b.cpp", -1));
    EXPECT_EQ(waitForArguments(script), "/src/b.cpp\n");
}

TEST(EditorBridge, RefusesOptionPathsAndAnswersFalseWithoutAnEditor)
{
    testsupport::TempDir folder("editor");
    const auto script = writeFakeEditor(folder.path());
    {
        const ScopedVariable visual("VISUAL", script.c_str());
        EXPECT_FALSE(KVvsDTE::openFileAtLine(L"-x", 1));
        EXPECT_FALSE(KVvsDTE::openFileAtLine(nullptr, 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(std::filesystem::exists(script.string() + ".args"));
    }
    {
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
