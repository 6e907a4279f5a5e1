// The real program started in a tree of its own, under the display the suite runs with.

#include "tests/app/shell/startup/ProgramTree.h"
#include "tools/runtime-sim/SimServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <thread>

namespace {

using startuptest::ProgramTree;
using startuptest::findFile;
using startuptest::readText;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace fs = std::filesystem;


// Tests that start the full program use this fixture. The help and link tests at the end use plain
// TEST, so they also run where there is no display.
class ProgramStartTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no program is started.
        if (std::getenv("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs a display (xvfb-run)";
    }

    // The folder is found through devKey(), so this serves development trees only. A log that is
    // not there reads as empty text and then fails the HasSubstr checks.
    static std::string logOf(const ProgramTree& tree, const std::string& name = "qScope_log.txt")
    {
        return readText(tree.localData(tree.devKey()) / name);
    }
};

TEST_F(ProgramStartTest, StartsWithTheDefaultColoursAndExitsFromTheUserScript)
{
    ProgramTree tree;
    // The colour read back is the default scheme's, which only the resources folder holds.
    tree.writeScript("user.lua", std::string(R"(
local c = colours.getActiveDisplayItemColour("Application", "Log Warning Text")
app.writeConfig("StartupTest/warningRed", string.format("%.3f", c.r))
ViewportWhenUp = {}
function ViewportWhenUp.up(self)
    local w = ui.getWindow("MainFrame/Viewport")
    app.writeConfig("StartupTest/viewport", w and w:getName() or "none")
    app.writeConfig("StartupTest/switched", tostring(ui.switchLayout("Default")) .. "," .. tostring(ui.switchLayout("NoSuchLayout")))
end
EVENTS.APPLICATION_FULLY_UP[#EVENTS.APPLICATION_FULLY_UP + 1] = ViewportWhenUp.up
EVENTS.APPLICATION_FULLY_UP[#EVENTS.APPLICATION_FULLY_UP + 1] = ViewportWhenUp
)") + startuptest::exitWhenUp);
    // The checks below read files that a completed run leaves behind, so a bad exit code ends the
    // test and prints the program's output.
    ASSERT_EQ(tree.run(), 0) << tree.output();

    const std::string log = logOf(tree);
    EXPECT_THAT(log, testing::ContainsRegex("^Info   \\| [0-9]{5} \\| qScope version 3.0.61 from Corvane started.\n"));
    EXPECT_THAT(log, HasSubstr("This is a development build."));
    EXPECT_THAT(log, HasSubstr("CPU: SSE2 Detected."));
    EXPECT_THAT(log, HasSubstr("GDI+ Initialized."));
    // The scene library and the ray-tracing kit start between the start-up facts and GDI+.
    const std::size_t version = log.find("| SceniX: qScope3 scene graph ");
    const std::size_t copyright = log.find("| SceniX: Copyright ");
    const std::size_t rayTracing = log.find("| OptiX: No RT capable device found\n");
    // find returns npos, the largest size, for a line that is absent, and npos is never less than
    // anything. Each line on the left of a comparison must therefore be present. GDI+ stands only
    // on the right, which is why it has its own check above.
    EXPECT_LT(log.find("CPU: SSE2 Detected."), version);
    EXPECT_LT(version, copyright);
    EXPECT_LT(copyright, rayTracing);
    EXPECT_LT(rayTracing, log.find("GDI+ Initialized."));
    // The build id belongs to an installed program's log; the crash test looks for it there.
    EXPECT_THAT(log, Not(HasSubstr("Build ID:")));
    // This is the last line of an orderly shutdown, so finding it at the end shows that nothing
    // was logged after it.
    EXPECT_THAT(log, EndsWith("qScope terminating.\n"));
    // A stored setting appears as its name, a tab and its value. The script formatted the red part
    // with three decimals, so the comparison is with "0.910" as text.
    EXPECT_THAT(readText(tree.home() / "config/Corvane" / (tree.devKey() + ".cfg")),
        HasSubstr("StartupTest/warningRed\t0.910"));
    // The start-up script's layout holds the viewport panel.
    EXPECT_THAT(readText(tree.home() / "config/Corvane" / (tree.devKey() + ".cfg")),
        HasSubstr("StartupTest/viewport\tViewport"));
    EXPECT_THAT(log, Not(HasSubstr("Stock window 'Viewport'")));
    // The first start copies the shipped layouts, and the default one is current.
    EXPECT_TRUE(fs::exists(tree.roamingData(tree.devKey()) / "layouts/Default.xml"));
    EXPECT_THAT(readText(tree.roamingData(tree.devKey()) / "layouts/CurrentLayout.txt"), StartsWith("Default"));
    // The pair holds the results of two calls: switching to Default succeeded and the unknown
    // layout was refused.
    EXPECT_THAT(readText(tree.home() / "config/Corvane" / (tree.devKey() + ".cfg")),
        HasSubstr("StartupTest/switched\ttrue,false"));
    // Closing takes the panels out of the layout without saving the emptied panes.
    EXPECT_THAT(readText(tree.roamingData(tree.devKey()) / "layouts/Default.xml"), HasSubstr(R"(value="Viewport")"));
    for (const char* stock : {"Network", "PacketDebugger", "Session"})
        EXPECT_THAT(log, Not(HasSubstr(std::string("Stock window '") + stock + "'"))) << stock;
    // The first start creates the preference with its default, and auto-save keeps it.
    EXPECT_THAT(readText(tree.roamingData(tree.devKey()) / "RoamingUserSettings.xml"),
        HasSubstr(R"(n="qScope-ShowTargetSelectorAtStartup" k="bool" dyn="1" def="true" v="true")"));
    // Start-up reads the source editor setting for the game log (made empty: VISUAL, EDITOR).
    EXPECT_THAT(readText(tree.roamingData(tree.devKey()) / "RoamingUserSettings.xml"),
        HasSubstr(R"(n="qScope-SourceEditor")"));
    // Sanitizer reports go to standard error under names such as AddressSanitizer, and run()
    // captures that stream. In a build without sanitizers this check passes without testing
    // anything.
    EXPECT_THAT(tree.output(), Not(HasSubstr("Sanitizer")));
}

TEST_F(ProgramStartTest, AFailedStartUpStopsWithItsMessageAndLeavesNothingBehind)
{
    struct Case
    {
        const char* name;
        const char* script;
        const char* scriptText;
        const char* message;
    };
    // One case removes a builder function and the other makes one raise an error. Both must end in
    // the same message.
    const Case cases[] = {
        // The start-up script replaces the Lua UI builder with nothing.
        {"no Lua UI", "startup_zz.lua", "createStaticUI = nil\n",
            "[qScope] Error initializing main frame, cannot start application."},
        {"Lua UI fails", "startup_zz.lua", "function createLayoutUI() error('layout gone') end\n",
            "[qScope] Error initializing main frame, cannot start application."},
    };
    for (const Case& c : cases) {
        // A new tree for each case keeps the logs and settings of one run out of the next.
        ProgramTree tree;
        tree.writeScript(c.script, c.scriptText);
        // Any nonzero result will do, including the -1 that run() gives when there was no normal
        // exit.
        EXPECT_NE(tree.run(), 0) << c.name;
        EXPECT_THAT(tree.output(), HasSubstr(c.message)) << c.name;
        // Leak checking runs at exit: everything start-up built was deleted.
        EXPECT_THAT(tree.output(), Not(HasSubstr("Sanitizer"))) << c.name << "\n" << tree.output();
        EXPECT_THAT(logOf(tree), Not(HasSubstr("qScope terminating."))) << c.name;
    }
}

TEST_F(ProgramStartTest, DamagedSurroundingsStillGiveAWorkingStart)
{
    struct Case
    {
        const char* name;
        bool withResources;
        // The lambdas capture nothing, so they convert to plain function pointers. They take the
        // tree as an argument because its paths are not known until it has been built.
        void (*prepare)(const ProgramTree& tree);
        const char* logFile;
        bool settingsSetAside;
    };
    const Case cases[] = {
        {"no resources folder", false, [](const ProgramTree&) {}, "qScope_log.txt", false},
        // The log file's name is taken, so the logger falls back to a numbered one.
        {"log file cannot be opened", true,
            [](const ProgramTree& tree) { fs::create_directories(tree.localData(tree.devKey()) / "qScope_log.txt"); },
            "qScope_log(1).txt", false},
        {"corrupt settings file", true,
            [](const ProgramTree& tree) {
                // The program has not run yet, so its settings folder is not there, and ofstream
                // would not create it. The XML written next breaks off inside a tag.
                fs::create_directories(tree.roamingData(tree.devKey()));
                std::ofstream(tree.roamingData(tree.devKey()) / "RoamingUserSettings.xml") << "<kvx><node";
            },
            "qScope_log.txt", true},
    };
    for (const Case& c : cases) {
        // Leaving out the resources omits only the link to them; the constructor still copies
        // startup.lua into the scripts folder.
        ProgramTree tree(ProgramTree::Kind::Development, c.withResources);
        c.prepare(tree);
        tree.writeScript("user.lua", startuptest::exitWhenUp);
        EXPECT_EQ(tree.run(), 0) << c.name << "\n" << tree.output();
        EXPECT_THAT(logOf(tree, c.logFile), EndsWith("qScope terminating.\n")) << c.name;
        EXPECT_THAT(tree.output(), Not(HasSubstr("Sanitizer"))) << c.name;
        // findFile also returns empty when several names match, so the corrupt case demands
        // exactly one file set aside, and the other cases none.
        EXPECT_EQ(findFile(tree.roamingData(tree.devKey()), "RoamingUserSettings.xml.corrupt-").empty(),
            !c.settingsSetAside)
            << c.name;
    }
}

TEST_F(ProgramStartTest, AFatalSignalWritesTheCrashLogAndNoDumpFile)
{
    // Only an installed program handles fatal signals itself.
    ProgramTree tree(ProgramTree::Kind::Installed);
    // The call stands at the top level of the script, so the crash comes while user.lua is being
    // loaded and not from an event handler.
    tree.writeScript("user.lua", "app.testCrash()\n");
    EXPECT_NE(tree.run(), 0);
    EXPECT_THAT(tree.output(), HasSubstr("An internal error has been detected.\nThe application will terminate."));
    // An installed tree has no devKey(), so the folder is found by looking. The empty prefix
    // matches every name, and the result is non-empty only when there is a single entry.
    const fs::path data = findFile(tree.home() / "data/Corvane", "");
    ASSERT_FALSE(data.empty());
    const fs::path crashLog = findFile(data, "qScope_crashLog_");
    ASSERT_FALSE(crashLog.empty());
    // Named <display name>_crashLog_<yyyy-mm-dd>_<hh_mm_ss>.txt.
    EXPECT_THAT(crashLog.filename().string(),
        testing::MatchesRegex("qScope_crashLog_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}_[0-9]{2}_[0-9]{2}\\.txt"));
    EXPECT_THAT(readText(crashLog), HasSubstr("qScope version 3.0.61 from Corvane started."));
    EXPECT_THAT(readText(crashLog), HasSubstr(" | qScope crashed.\n"));
    for (const auto& entry : fs::directory_iterator(data))
        EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr("crashReport"))) << entry.path();
    // The ordinary log is still there beside the crash log, with what was written before the
    // crash.
    EXPECT_THAT(readText(data / "qScope_log.txt"), HasSubstr("Build ID:"));
    // An installed program starts from the shipped default settings.
    const fs::path roaming = tree.home() / "config/Corvane" / data.filename();
    EXPECT_TRUE(fs::exists(roaming / "RoamingUserSettings.xml"));
    EXPECT_TRUE(findFile(roaming, "RoamingUserSettings.xml.corrupt-").empty());
}

TEST_F(ProgramStartTest, TheDemoConnectsToTheRuntimeByItself)
{
    runtimesim::SimOptions sim;
    sim.rate = 0;
    sim.frames = 100000;
    runtimesim::SimServer server(sim, [](const std::string&) {});
    std::string error;
    // Port 0 lets the system pick a free port, which port() then reports. Listening starts before
    // the program does, so there is something to connect to. The assertion also comes before the
    // thread exists, because leaving the test with an unjoined thread would terminate the process.
    ASSERT_TRUE(server.listen(0, error)) << error;
    // Both flags are shared with the serving thread: stop goes to it, served comes back.
    std::atomic<bool> stop{false};
    std::atomic<bool> served{false};
    std::thread serving([&] { served = server.serveOne(stop); });
    // The program inherits these variables through the shell that run() starts.
    setenv("QSCOPE_RUNTIME_PORT", std::to_string(server.port()).c_str(), 1);
    setenv("QSCOPE_DEMO_CONNECT", "1", 1);
    const std::string demoScripts = (fs::path(QSCOPE_RESOURCES_DIR).parent_path() / "tools/runtime-sim/demo-scripts").string();
    setenv("QSCOPE_DEMO_SCRIPTS", demoScripts.c_str(), 1);

    ProgramTree tree;
    // Runs after the demo's own handler: reports what it found and ends the program.
    tree.writeScript("user.lua", R"(
DemoCheck = {}
function DemoCheck.up(self)
    app.writeConfig("DemoTest/connected", tostring(qscope.isConnected()))
    local eyes = type(KvHvEyeOffsetsTable) == "table" and KvHvEyeOffsetsTable[1]
    app.writeConfig("DemoTest/eyes", tostring(type(eyes) == "table" and #eyes == 3))
    app.exit()
end
EVENTS.APPLICATION_FULLY_UP[#EVENTS.APPLICATION_FULLY_UP + 1] = DemoCheck.up
EVENTS.APPLICATION_FULLY_UP[#EVENTS.APPLICATION_FULLY_UP + 1] = DemoCheck
)");
    // The status is kept and checked later, so that a failed run still removes the variables and
    // joins the thread.
    const int status = tree.run();
    // The variables belong to the test process; left set, they would make programs started by
    // later tests connect as well.
    unsetenv("QSCOPE_DEMO_SCRIPTS");
    unsetenv("QSCOPE_DEMO_CONNECT");
    unsetenv("QSCOPE_RUNTIME_PORT");
    // Setting stop before the join lets serveOne give up if the program never connected, so the
    // join does not wait for it forever.
    stop = true;
    serving.join();
    ASSERT_EQ(status, 0) << tree.output();
    EXPECT_THAT(readText(tree.home() / "config/Corvane" / (tree.devKey() + ".cfg")),
        HasSubstr("DemoTest/connected\ttrue"));
    // The demo's own start-up scripts gave the program the simulated bodies' eye offsets.
    EXPECT_THAT(readText(tree.home() / "config/Corvane" / (tree.devKey() + ".cfg")), HasSubstr("DemoTest/eyes\ttrue"));
    // Read after the join, when the thread has stored its result.
    EXPECT_TRUE(served);
    EXPECT_THAT(tree.output(), Not(HasSubstr("Sanitizer")));
}

TEST(ProgramHelpTest, ListsTheSwitchesWithoutADisplay)
{
    ProgramTree tree;
    // The argument replaces the default "-nosplash", so the program sees nothing but --help.
    ASSERT_EQ(tree.run("--help"), 0);
    EXPECT_THAT(tree.output(), HasSubstr("-nosplash"));
    EXPECT_THAT(tree.output(), HasSubstr("nosplash.on"));
}

TEST(ProgramLinkTest, LoadsTheFourLibrariesOfOurs)
{
    // ldd prints the libraries the program would load, including indirect ones, without running a
    // test script. The quotes keep a path with spaces as one word.
    const std::string command = std::string("ldd '") + QSCOPE_PROGRAM_PATH + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string listing;
    char buffer[512];
    // fgets returns at most 511 characters at a time; appending the pieces rebuilds longer lines
    // before the search.
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        listing += buffer;
    ::pclose(pipe);
    for (const char* library : {"libKVTL.so", "libORVCore.so", "libKVX2.so", "libKVVSDTE.so"})
        EXPECT_THAT(listing, HasSubstr(library));
}

} // namespace
