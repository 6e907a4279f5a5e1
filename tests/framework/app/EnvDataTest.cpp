/*
 * Checks what an EnvData reports for an executable path, a stamp block and command-line arguments:
 * folders, version texts, stored settings, session counters and switches. The fixture first points
 * the XDG variables at fresh folders; a test then lays out a tree by touching files and calls
 * makeEnv with a path inside it. The answers follow from that path, from marker files in the tree
 * and from the variables. Settings live in files below those folders, so a second environment over
 * the same folders finds what the first one wrote, even across processes.
 */
#include "tests/framework/app/EnvTestSupport.h"

#include "framework/app/BuildStampBlock.h"
#include "platform/kvutils/StringConversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using envtest::dir;
using envtest::makeEnv;
using envtest::touch;

// Each test gets its own user folders, so nothing is shared between tests.
class EnvDataTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The variables belong to the whole process and are not restored afterwards, so each test
        // has to overwrite them (the last argument, 1) or it would see the folders of the test
        // before. XDG_DATA_DIRS and XDG_CONFIG_DIRS can hold lists of folders; here each names
        // just one.
        for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_DOCUMENTS_DIR"}) {
            const std::filesystem::path folder = m_home.path() / variable;
            std::filesystem::create_directories(folder);
            setenv(variable, folder.c_str(), 1);
        }
    }
    std::filesystem::path xdg(const char* variable) const { return m_home.path() / variable; }

    testsupport::TempDir m_home{"home"};
    testsupport::TempDir m_tree{"tree"};
};

TEST_F(EnvDataTest, DevelopmentTreeFolders)
{
    const std::filesystem::path root = m_tree.path() / "work" / "main";
    // This file in the root marks a development tree. It has to exist before makeEnv is called,
    // and the installed tree below differs by not having it.
    touch(root / ".pulse.properties");
    const auto env = makeEnv(root / "bin" / "x64" / "qScope3");

    EXPECT_TRUE(env->isDevBuild());
    EXPECT_EQ(env->getRootDir(), dir(root));
    EXPECT_EQ(env->getAppExeName(), L"qScope3");
    EXPECT_EQ(env->getAppExecutableDir(), dir(root / "bin" / "x64"));
    // In a development tree the key is the executable's name, "Dev_" and the name of the root
    // folder, here "main". The key also names the user folders checked below, so two trees with
    // different folder names keep their data apart.
    EXPECT_EQ(env->getConfigRootKey(), L"qScope3Dev_main");
    const wxString appRoot = dir(root / "halvern" / "apps" / "qScope3");
    EXPECT_EQ(env->getAppRootDir(), appRoot);
    EXPECT_EQ(env->getAppScriptsDir(), appRoot + L"scripts/");
    EXPECT_EQ(env->getAppDocsDir(), appRoot + L"docs/");
    EXPECT_EQ(env->getAppResourcesDir(), appRoot + L"resources/");
    // The build tools are expected beside the root folder, not inside it; an installed tree
    // reports an empty text instead.
    EXPECT_EQ(env->getBuildToolsDir(), dir(m_tree.path() / "work" / "buildtools"));
    EXPECT_EQ(env->getPluginsDir(), dir(root / "bin" / "x64" / "plugins"));
    EXPECT_EQ(env->getCommonPluginsDir(), dir(root / "bin" / "x64" / "plugins" / "common"));
    EXPECT_EQ(env->getAppPluginsDir(), dir(root / "bin" / "x64" / "plugins" / "qScope3"));
    // The last folder of the plugins path defaults to the executable's name, and this call
    // replaces only that part.
    env->setAppPluginsDirBaseName(L"extras");
    EXPECT_EQ(env->getAppPluginsDir(), dir(root / "bin" / "x64" / "plugins" / "extras"));
    EXPECT_EQ(env->getAppLongDisplayName(), L"Corvane qScope");
    EXPECT_EQ(env->getLocalUserDataDir(), dir(xdg("XDG_DATA_HOME") / "Corvane" / "qScope3Dev_main"));
    EXPECT_EQ(env->getRoamingUserDataDir(), dir(xdg("XDG_CONFIG_HOME") / "Corvane" / "qScope3Dev_main"));
    EXPECT_EQ(env->getCommonUserDataDir(), dir(xdg("XDG_DATA_DIRS") / "Corvane" / "qScope3Dev_main"));
    EXPECT_EQ(env->getUserDocumentsDir(), dir(xdg("XDG_DOCUMENTS_DIR") / "Corvane" / "qScope3Dev_main"));
}

// Without the marker file the layout changes: scripts lie directly under the root, resources under
// share, and the application's plugins in bin/plugins with no subfolder of their own.
TEST_F(EnvDataTest, InstalledTreeFoldersAndUserFolderModes)
{
    const std::filesystem::path root = m_tree.path() / "Prog" / "qScope3";
    const auto env = makeEnv(root / "bin" / "qScope3", buildStampBlock());

    EXPECT_FALSE(env->isDevBuild());
    EXPECT_EQ(env->getRootDir(), dir(root));
    EXPECT_EQ(env->getAppRootDir(), dir(root / "bin"));
    EXPECT_EQ(env->getAppScriptsDir(), dir(root / "scripts"));
    EXPECT_EQ(env->getAppResourcesDir(), dir(root / "share" / "qScope3"));
    EXPECT_EQ(env->getAppPluginsDir(), dir(root / "bin" / "plugins"));
    EXPECT_EQ(env->getBuildToolsDir(), L"");
    // An installed build takes its key from the stamp's build ID, so the user folders depend on
    // the block passed to makeEnv.
    EXPECT_EQ(env->getConfigRootKey(), L"qScope_3.0.61_x64");
    EXPECT_TRUE(env->getBuildStampInfo().isValid());

    // The user's folders are made private; the documents folders are never made.
    for (const wxString& folder : {env->getLocalUserDataDir(), env->getRoamingUserDataDir()}) {
        struct stat info {};
        ASSERT_EQ(::stat(KVutils::wideToUtf8(folder.ToStdWstring()).c_str(), &info), 0) << folder;
        // The mask drops the file type bits and leaves the permissions; 0700 gives access to the
        // owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    EXPECT_TRUE(std::filesystem::is_directory(KVutils::wideToUtf8(env->getCommonUserDataDir().ToStdWstring())));
    EXPECT_FALSE(std::filesystem::exists(KVutils::wideToUtf8(env->getUserDocumentsDir().ToStdWstring())));
}

TEST_F(EnvDataTest, RootFolderSearch)
{
    struct Case
    {
        std::filesystem::path executable;
        std::filesystem::path expectedRoot;
    };
    // The root is the parent of the closest folder above the executable that is named exactly
    // "bin". From a/bin/x/y the search climbs past y and x to bin and answers a.
    const std::filesystem::path t = m_tree.path();
    const Case cases[] = {
        {t / "a" / "bin" / "qScope3", t / "a"},
        {t / "a" / "bin" / "x" / "y" / "qScope3", t / "a"},
        {t / "a" / "bin" / "b" / "bin" / "qScope3", t / "a" / "bin" / "b"}, // the nearest "bin" wins
        {t / "a" / "Bin" / "x64" / "qScope3", "/"}, // other case does not count: no "bin" at all
    };
    // Mid(0) keeps the expected text whole; only the case that ends at "/" drops its first
    // character.
    for (const Case& c : cases)
        EXPECT_EQ(makeEnv(c.executable)->getRootDir(), dir(c.expectedRoot).Mid(c.expectedRoot == "/" ? 1 : 0))
            << c.executable;
}

TEST_F(EnvDataTest, VersionTexts)
{
    struct Case
    {
        int release;
        int revision;
        const wchar_t* special;
        const wchar_t* number;
        const wchar_t* full;
    };
    const Case cases[] = {
        {61, 0, L"", L"3.0.61", L"3.0.61"},
        {0, 5, L"", L"3.0.0.5", L"3.0.0.5"},
        {0, 0, L"", L"3.0", L"3.0"},
        {61, 0, L"beta", L"3.0.61", L"3.0.61 beta"},
    };
    const std::filesystem::path root = m_tree.path() / "dev";
    touch(root / ".pulse.properties");
    for (const Case& c : cases) {
        const auto env = makeEnv(root / "bin" / "qScope3", buildStampBlock(), {L"qScope3"}, c.release, c.revision, c.special);
        EXPECT_EQ(env->getVersionNumber(), c.number);
        EXPECT_EQ(env->getFullVersionString(), c.full);
    }
}

TEST_F(EnvDataTest, ReleaseCandidateStampAndMissingStamps)
{
    // size, 0, version 3, I "RC", N 6, K "x", E
    const unsigned char rc[] = {33, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 'I', 3, 0, 0, 0, 'R', 'C', 0, 'N', 6, 0, 0, 0,
        'K', 2, 0, 0, 0, 'x', 0, 'E'};
    const std::filesystem::path exe = m_tree.path() / "inst" / "bin" / "qScope3";
    // The stamp's spec and build number form the suffix: "RC" and 6 become -RC6. The cast is
    // needed because makeEnv takes a block that is not const.
    EXPECT_EQ(makeEnv(exe, const_cast<unsigned char*>(rc))->getFullVersionString(), L"3.0.61-RC6");

    // Only the four size bytes exist here, so a size of zero must be noticed before the version is
    // read, or the read would run past the array.
    const unsigned char unstamped[] = {0, 0, 0, 0};
    // A bare header: the size of 12 is right and version 3 can be read, but no 'E' follows, so
    // parsing fails.
    const unsigned char broken[] = {12, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
    struct Case
    {
        const unsigned char* block;
        const char* message;
        bool versionRead;
    };
    // isValid reports that a stamp version was read, not that parsing succeeded: the broken block
    // counts as valid although the error is printed.
    for (const Case& c : {Case{unstamped, "ERROR: Executable is not stamped with build information\n", false},
             Case{broken, "ERROR: Failed to read build stamp information\n", true}}) {
        // The message is printed while the environment is being made, so capturing has to start
        // before makeEnv.
        testing::internal::CaptureStdout();
        const auto env = makeEnv(exe, const_cast<unsigned char*>(c.block));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        // What was read before the failure stays, the stamp version included.
        EXPECT_EQ(env->getBuildStampInfo().isValid(), c.versionRead);
        // Neither block supplies a build ID, and without the marker file nothing else replaces it.
        EXPECT_EQ(env->getConfigRootKey(), L"");
    }
}

TEST_F(EnvDataTest, DisplayNameAsFilenameAndCommandLineText)
{
    const auto env = makeEnv(m_tree.path() / "bin" / "qScope3", buildStampBlock(), {L"qScope3", L"-nosplash", L"x y"});
    EXPECT_EQ(env->getAppDisplayNameAsLegalFilename(), L"qScope");
    // Each argument is followed by a space, the last one included, and nothing is quoted, so "x y"
    // can no longer be told from two arguments.
    EXPECT_EQ(env->getFullCommandLine(), L"qScope3 -nosplash x y ");
    EXPECT_EQ(env->getPluginConfigKey(12), L"Plugins/12/");
}

class EnvConfigTest : public EnvDataTest
{
protected:
    // Each call makes a new environment over the same tree. The root is named "main", so the
    // settings belong to the key qScope3Dev_main.
    std::unique_ptr<ORV::EnvData> devEnv()
    {
        const std::filesystem::path root = m_tree.path() / "main";
        touch(root / ".pulse.properties");
        return makeEnv(root / "bin" / "qScope3");
    }
};

TEST_F(EnvConfigTest, TypedWritesAndReads)
{
    const auto env = devEnv();
    ASSERT_TRUE(env->configWrite(L"MainFrame/pos/x", 120L));
    // Tabs separate the fields of a settings line and a newline ends it, so a value containing
    // both must be encoded in the file and come back unchanged.
    ASSERT_TRUE(env->configWrite(L"Preferences/ScriptEditor/Font", L"Mono 10\twith\ttabs\nand a line"));
    ASSERT_TRUE(env->configWrite(L"UseJITDebugging", true));
    ASSERT_TRUE(env->configWrite(L"Zoom", 2.5));

    // The numbers match wxConfigBase's entry types: 1 string, 2 boolean, 3 integer, 4 float. A
    // missing entry or a null key gives 0.
    EXPECT_EQ(env->configGetType(L"MainFrame/pos/x"), 3);
    EXPECT_EQ(env->configGetType(L"Preferences/ScriptEditor/Font"), 1);
    EXPECT_EQ(env->configGetType(L"UseJITDebugging"), 2);
    EXPECT_EQ(env->configGetType(L"Zoom"), 4);
    EXPECT_EQ(env->configGetType(L"Missing"), 0);
    EXPECT_EQ(env->configGetType(nullptr), 0);

    long number = 0;
    EXPECT_TRUE(env->configRead(L"MainFrame/pos/x", number));
    EXPECT_EQ(number, 120);
    wxString text = L"unchanged";
    EXPECT_FALSE(env->configRead(L"MainFrame/pos/x", text)); // not a string entry
    EXPECT_EQ(text, L"unchanged");
    EXPECT_TRUE(env->configRead(L"Preferences/ScriptEditor/Font", text));
    EXPECT_EQ(text, L"Mono 10\twith\ttabs\nand a line");
    bool flag = false;
    EXPECT_TRUE(env->configRead(L"UseJITDebugging", flag));
    EXPECT_TRUE(flag);
    double value = 0;
    EXPECT_TRUE(env->configRead(L"Zoom", value));
    EXPECT_EQ(value, 2.5);
    number = 7;
    EXPECT_FALSE(env->configRead(L"Missing", number));
    EXPECT_EQ(number, 7);

    EXPECT_FALSE(env->configWrite(nullptr, 1L));
    // The cast selects the text overload, so this checks a null value under a good key, where the
    // line above checks a null key.
    EXPECT_FALSE(env->configWrite(L"k", static_cast<const wchar_t*>(nullptr)));
}

TEST_F(EnvConfigTest, MachineWideValuesAreAFallbackThatIsNeverWritten)
{
    const std::filesystem::path machineFile = xdg("XDG_CONFIG_DIRS") / "Corvane" / "qScope3Dev_main.cfg";
    std::filesystem::create_directories(machineFile.parent_path());
    // The temporary stream closes at the end of the statement, so the lines are in the file before
    // the environment is made.
    std::ofstream(machineFile) << "i\tNetwork/txFlags\t255\ns\tsite\tlab\n";
    const auto before = std::filesystem::last_write_time(machineFile);

    const auto env = devEnv();
    long flags = 0;
    EXPECT_TRUE(env->configRead(L"Network/txFlags", flags));
    EXPECT_EQ(flags, 255);
    EXPECT_TRUE(env->configWrite(L"Network/txFlags", 3L));
    EXPECT_TRUE(env->configRead(L"Network/txFlags", flags));
    EXPECT_EQ(flags, 3); // the user's value hides the machine's
    wxString site;
    EXPECT_TRUE(env->configRead(L"site", site));
    EXPECT_EQ(site, L"lab");
    // The time is compared as well as the content, because a rewrite with identical bytes would
    // show only in the time.
    EXPECT_EQ(std::filesystem::last_write_time(machineFile), before);
    EXPECT_EQ(envtest::readFile(machineFile), "i\tNetwork/txFlags\t255\ns\tsite\tlab\n");
}

// The child process writes and ends without any clean-up; the value is on disk anyway.
TEST_F(EnvConfigTest, AWriteSurvivesTheEndOfTheProcess)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The environment is made in the child, so the parent shares no settings in memory with it
        // and can learn the values only from the files.
        const auto env = devEnv();
        const bool ok = env->configWrite(L"MainFrame/size/x", 1280L) && env->configWrite(L"MainFrame/maximized", false);
        // _exit runs no destructors and flushes no streams, so configWrite itself must have
        // finished the writing. The exit code carries the result, since the parent cannot see a
        // test failure recorded in the child.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto env = devEnv();
    long width = 0;
    bool maximized = true;
    EXPECT_TRUE(env->configRead(L"MainFrame/size/x", width));
    EXPECT_EQ(width, 1280);
    EXPECT_TRUE(env->configRead(L"MainFrame/maximized", maximized));
    EXPECT_FALSE(maximized);
}

TEST_F(EnvConfigTest, SessionCounters)
{
    const auto env = devEnv();
    long uptime = 9, startups = 9, shutdowns = 9;
    env->readSessionID(uptime, startups, shutdowns);
    EXPECT_EQ(uptime + startups + shutdowns, 0);

    // The text holds uptime, startups and shutdowns as hexadecimal numbers joined by dots. With a
    // part missing nothing is used, not even the readable 1a, so the next count starts from zeros
    // and stores 0.1.0.
    ASSERT_TRUE(env->configWrite(L"sessionID", L"1a.2"));
    env->readSessionID(uptime, startups, shutdowns);
    EXPECT_EQ(uptime + startups + shutdowns, 0); // two parts read as three zeros
    env->incStartupCount();
    wxString text;
    EXPECT_TRUE(env->configRead(L"sessionID", text));
    EXPECT_EQ(text, L"0.1.0");

    // Stored as 1f.a.2; the shutdown count then raises only the last part, giving 1f.a.3, which
    // reads back as 31, 10 and 3.
    env->writeSessionID(0x1f, 10, 2);
    env->incShutdownCount();
    EXPECT_TRUE(env->configRead(L"sessionID", text));
    EXPECT_EQ(text, L"1f.a.3");
    env->readSessionID(uptime, startups, shutdowns);
    EXPECT_EQ(uptime, 31);
    EXPECT_EQ(startups, 10);
    EXPECT_EQ(shutdowns, 3);
}

TEST_F(EnvDataTest, SwitchesAreDeclaredOnFirstQuery)
{
    const std::filesystem::path exe = m_tree.path() / "bin" / "qScope3";
    // Values come in two forms, joined by "=" as in -level=3 or as the next argument as in -load.
    // The unknown switch and its value must not disturb the ones after it.
    const auto env = makeEnv(exe, buildStampBlock(), {L"qScope3", L"--unknown", L"value", L"-nosplash", L"-level=3", L"-load", L"a b.qpk3"});
    EXPECT_TRUE(env->isCmdLineOptSet(L"nosplash"));
    EXPECT_TRUE(env->isCmdLineOptSet(L"nosplash"));
    EXPECT_FALSE(env->isCmdLineOptSet(L"noreloadlogfile"));
    wxString load;
    EXPECT_TRUE(env->isCmdLineOptSet(L"load", load));
    EXPECT_EQ(load, L"a b.qpk3");
    long level = 0;
    EXPECT_TRUE(env->isCmdLineOptSet(L"level", level));
    EXPECT_EQ(level, 3);
    EXPECT_FALSE(env->isCmdLineOptSet(L"missing", level));
    // Names are listed in the order of their first query, whether set or not. The second query for
    // nosplash adds nothing, and --unknown is absent because no one asked for it.
    EXPECT_EQ(env->getQueriedCmdLineNames(),
        (std::vector<std::wstring>{L"nosplash", L"noreloadlogfile", L"load", L"level", L"missing"}));
}

TEST_F(EnvDataTest, MarkerFileSetsASwitchWithoutDeclaringIt)
{
    const std::filesystem::path exe = m_tree.path() / "bin" / "qScope3";
    // A file beside the executable, named after the switch with ".on" added, turns it on without
    // any argument. The query is answered from the file and leaves the list of names empty.
    touch(m_tree.path() / "bin" / "nosplash.on");
    const auto env = makeEnv(exe);
    EXPECT_TRUE(env->isCmdLineOptSet(L"nosplash"));
    EXPECT_TRUE(env->getQueriedCmdLineNames().empty());
}

TEST_F(EnvDataTest, OptionValuesThatDoNotFit)
{
    // The port holds the letter O between its digits. The whole text must be a number, so the
    // leading 27 is not accepted on its own.
    const auto env = makeEnv(m_tree.path() / "bin" / "qScope3", buildStampBlock(), {L"qScope3", L"-port", L"27O14", L"-name"});
    long port = 5;
    EXPECT_FALSE(env->isCmdLineOptSet(L"port", port)); // not a number
    EXPECT_EQ(port, 5);
    wxString name = L"kept";
    EXPECT_FALSE(env->isCmdLineOptSet(L"name", name)); // no value follows
    EXPECT_EQ(name, L"kept");
}

} // namespace
