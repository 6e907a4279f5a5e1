// The plug-in manager with real plug-in libraries: start-up ordering and refusals, single
// loads, unloads and the app functions.

#include "framework/app/ORVglobals.h"
#include "framework/app/PluginLoadDropTarget.h"
#include "framework/app/PluginManager.h"
#include "framework/app/WindowManager.h"
#include "tests/framework/app/EnvTestSupport.h"
#include "tests/framework/scripting/ScriptingTestSupport.h"
#include "tests/support/TempDir.h"

#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using KVutils::BasicLogger;

// Real plug-in libraries are copied into fresh temporary folders, then loaded, refused and
// unloaded by a plug-in manager. The outcome is read from four records: the IDs the manager lists,
// the trace that plug-ins write to the Lua global pluginTrace, the events list filled by Lua
// handlers, and the log. folderWith prepares the input, and loadedIds, trace and events read the
// results back. The expectations rest on the IDs built into the libraries: A is 1 and requires B,
// which is 2, while the V libraries are versions of one plug-in with ID 3. SetUp publishes the
// script manager before it makes the plug-in manager, and TearDown goes the other way.
class PluginManagerTest : public scriptingtest::ScriptingTest
{
protected:
    void SetUp() override
    {
        ScriptingTest::SetUp();
        ORV::gORV.scriptManager = manager.get();
        plugins = std::make_unique<ORV::PluginManager>(ORV::Application::Spec{L"qScope3", L"Corvane"});
        ORV::gORV.pluginManager = plugins.get();
        // Every PLUGIN_* event appends "L<id>" or "U<id>" to the Lua list "events".
        eval(L"events = {} handler = {} "
             L"function handler.loaded(self, id) table.insert(events, 'L' .. id) end "
             L"function handler.unloaded(self, id) table.insert(events, 'U' .. id) end");
        // The table and the method name are passed separately, and the handler is called with the
        // table as self, so the plug-in's ID arrives as the second parameter.
        manager->addFunctionToEvent(L"PLUGIN_LOADED", L"handler", L"loaded");
        manager->addFunctionToEvent(L"PLUGIN_UNLOADED", L"handler", L"unloaded");
    }

    void TearDown() override
    {
        // The plug-in manager goes while the script manager still lives, because plug-ins that are
        // still loaded are deleted here and write to the Lua trace as they go.
        plugins.reset();
        ORV::gORV.pluginManager = nullptr;
        ORV::gORV.scriptManager = nullptr;
        ScriptingTest::TearDown();
    }

    // A new folder holding copies of the named test plug-ins ("name" or "name=copyname").
    std::wstring folderWith(const std::vector<std::string>& names)
    {
        // The counter gives each call its own folder, so a test can copy the same plug-in again
        // without meeting an existing file, which copy_file would refuse to overwrite.
        const fs::path folder = root.path() / ("folder" + std::to_string(folders++));
        fs::create_directories(folder);
        for (const std::string& entry : names) {
            // "V1=Va" copies V1.so as Va.so. Without '=' the position is npos, substr then takes
            // the whole entry, and the copy keeps its name.
            const std::size_t split = entry.find('=');
            const std::string source = entry.substr(0, split);
            const std::string target = split == std::string::npos ? source : entry.substr(split + 1);
            fs::copy_file(fs::path(TEST_PLUGIN_DIR) / (source + ".so"), folder / (target + ".so"));
        }
        // The closing slash is part of the contract: callers append a file name directly, as in
        // folder + L"B.so".
        return folder.wstring() + L"/";
    }

    static void writeScript(const std::wstring& path, const std::string& code)
    {
        // The folder is made first because an ofstream does not create missing folders; scripts go
        // into one named after the library, such as B/ beside B.so.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(fs::path(path)) << code;
    }

    std::vector<unsigned> loadedIds() const
    {
        // The IDs stay in the order the manager lists them, which the tests compare as
        // registration order, so they must not be sorted here.
        std::vector<const ORV::PluginInfo*> infos;
        plugins->fillPluginInfoList(infos);
        std::vector<unsigned> ids;
        for (const ORV::PluginInfo* info : infos)
            ids.push_back(info->getID());
        return ids;
    }

    // pluginTrace is nil until a plug-in first writes to it, hence the empty text as a fallback.
    std::wstring trace() { return eval(L"return pluginTrace or ''"); }
    std::wstring events() { return eval(L"return table.concat(events, ',')"); }

    testsupport::TempDir root{"plugins"};
    int folders = 0;
    std::unique_ptr<ORV::PluginManager> plugins;
};

TEST_F(PluginManagerTest, StartUpRegistersRequiredPluginsFirstWithTheirEvents)
{
    const std::wstring folder = folderWith({"A", "B"});
    plugins->loadAndRegisterPlugins(std::vector<std::wstring>{folder});

    // A has the lower ID, but it requires B, so B is initialised, listed and announced first.
    EXPECT_EQ(loadedIds(), (std::vector<unsigned>{2, 1}));
    EXPECT_EQ(trace(), L"init:2;init:1;");
    EXPECT_EQ(events(), L"L2,L1");
    EXPECT_TRUE(logger.contains(BasicLogger::Info, L"PluginManager:: Looking for plugins in " + folder));
    EXPECT_TRUE(logger.contains(BasicLogger::Info, L"PluginManager:: Loaded plugin " + folder + L"A.so"));
}

TEST_F(PluginManagerTest, TheHigherVersionStaysWhicheverIsFoundFirst)
{
    // version alone cannot tell which library stayed when both have the same one, so keptFile
    // names it: with Va.so and Vb.so both at version 1, only the path shows that Va.so was kept.
    struct Case {
        std::vector<std::string> first, second;
        unsigned version;
        std::wstring keptFile;
    };
    const Case cases[] = {
        {{"V1"}, {"V2"}, 2, L"V2.so"},
        {{"V2"}, {"V1"}, 2, L"V2.so"},
        {{"V1=Va"}, {"V1=Vb"}, 1, L"Va.so"}, // equal versions: the first one found stays
    };
    for (const Case& c : cases) {
        // Each case needs its own manager, because a start-up load is refused once a plug-in is
        // loaded.
        ORV::PluginManager fresh(ORV::Application::Spec{L"qScope3", L"Corvane"});
        fresh.loadAndRegisterPlugins(std::vector<std::wstring>{folderWith(c.first), folderWith(c.second)});
        std::vector<const ORV::PluginInfo*> infos;
        fresh.fillPluginInfoList(infos);
        // Both files carry the same ID, so exactly one may remain; the assertion also guards the
        // infos[0] reads below.
        ASSERT_EQ(infos.size(), 1u);
        EXPECT_EQ(infos[0]->getVersion(), c.version);
        EXPECT_NE(static_cast<const ORV::PluginHandle*>(infos[0])->getPath().find(c.keptFile), std::wstring::npos);
    }
    // The first row drops the older plug-in already found, which gives this message; in the other
    // two rows the later file is turned away, which gives the next one.
    EXPECT_TRUE(logger.contains(BasicLogger::Info, L"because a newer version of the plugin is being loaded."));
    EXPECT_TRUE(logger.contains(BasicLogger::Info, L"because a newer or equal version of the plugin has already been loaded."));
}

TEST_F(PluginManagerTest, BlockedPluginsAreRefusedByTheirIdAsText)
{
    // message is the end of the expected log line. A string in the table is used as the reason
    // itself, while true yields a standard reason that names the key.
    struct Case {
        const wchar_t* table;
        bool blocked;
        const wchar_t* message;
    };
    const Case cases[] = {
        {L"{['2'] = 'it is too old'}", true, L"because it is too old"},
        {L"{['2'] = true}", true, L"because it is blocked in app.blockedplugins[2]"},
        {L"{[2] = true}", false, nullptr}, // an integer key blocks nothing
        {L"nil", false, nullptr},
    };
    for (const Case& c : cases) {
        // Messages of an earlier row are dropped, so they cannot satisfy the check of this one.
        logger.messages.clear();
        eval(std::wstring(L"app.blockedplugins = ") + c.table);
        ORV::PluginManager fresh(ORV::Application::Spec{L"qScope3", L"Corvane"});
        const std::wstring folder = folderWith({"B"});
        fresh.loadAndRegisterPlugins(folder.c_str());
        // Lua keeps the keys '2' and 2 apart, so only the string key blocks the plug-in; with no
        // table at all it loads as well.
        EXPECT_EQ(fresh.isPluginLoaded(2), !c.blocked) << c.table;
        if (c.message) {
            EXPECT_TRUE(logger.contains(BasicLogger::Info,
                                        L"PluginManager:: Unloading plugin " + folder + L"B.so " + c.message))
                << c.table;
        }
    }
}

TEST_F(PluginManagerTest, AMissingRequirementRefusesOnlyThePluginsThatNeedIt)
{
    // NeedsNeedsMissing requires NeedsMissing, which requires an ID nobody has: both go,
    // each with its own warning, and B still loads.
    plugins->loadAndRegisterPlugins(folderWith({"NeedsNeedsMissing", "B", "NeedsMissing"}).c_str());

    EXPECT_EQ(loadedIds(), (std::vector<unsigned>{2}));
    const std::vector<std::wstring> warnings = logger.at(BasicLogger::Warning);
    // The order follows the chain: NeedsNeedsMissing has its requirement in the folder and becomes
    // unsatisfied only once NeedsMissing has been dropped.
    EXPECT_EQ(warnings, (std::vector<std::wstring>{
                            L"PluginManager:: Unloading plugin due to unsatisfied dependencies: NeedsMissing",
                            L"PluginManager:: Unloading plugin due to unsatisfied dependencies: NeedsNeedsMissing"}));
    EXPECT_TRUE(logger.at(BasicLogger::Error).empty());
}

TEST_F(PluginManagerTest, ACycleLoadsNoPlugin)
{
    // B has no part in the cycle, yet it is dropped with the other two: a failed sort leaves no
    // order in which to register anything.
    plugins->loadAndRegisterPlugins(folderWith({"B", "CycleX", "CycleY"}).c_str());

    EXPECT_TRUE(loadedIds().empty());
    EXPECT_TRUE(logger.contains(BasicLogger::Error, L"PluginManager:: Dependency cycle detected in plugin sorting."));
    EXPECT_TRUE(logger.contains(BasicLogger::Error, L"PluginManager:: Unloading all plugins due to dependency cycle."));
    // Every object was deleted unregistered.
    EXPECT_EQ(trace(), L"delete:2;delete:6;delete:7;");
    // With no plug-in initialised, neither a loaded nor an unloaded event was raised.
    EXPECT_EQ(events(), L"");
}

TEST_F(PluginManagerTest, APluginOlderThanTheFrameworkLibraryIsRefusedInCheckedFoldersOnly)
{
    const std::wstring checked = folderWith({"B"});
    const std::wstring path = checked + L"B.so";
    // Twenty years back puts the file well before the framework library it is compared with.
    fs::last_write_time(fs::path(path), fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
    // The requirement is tied to a folder: plug-ins in it must not be older than the named
    // library.
    plugins->addRequiredLinkLibrary(checked, L"ORVCore");

    EXPECT_FALSE(plugins->loadAndRegisterPlugin(path));
    EXPECT_TRUE(logger.contains(BasicLogger::Warning, L"Not loading plugin '" + path + L"' because it predates 'ORVCore'."));

    // The same old file elsewhere is not checked.
    const std::wstring elsewhere = folderWith({});
    fs::copy_file(fs::path(path), fs::path(elsewhere + L"B.so"), fs::copy_options::none);
    // The copy has a new modification time, so the old one is carried over; now the two files
    // differ only in their folder.
    fs::last_write_time(fs::path(elsewhere + L"B.so"), fs::last_write_time(fs::path(path)));
    EXPECT_TRUE(plugins->loadAndRegisterPlugin(elsewhere + L"B.so"));

    // A library the process has not loaded cannot be checked.
    plugins->addRequiredLinkLibrary(elsewhere, L"NoSuchLibrary");
    // The check is called directly, because B is loaded by now and a further load would be refused
    // for its ID. A library that cannot be located makes the answer false, not true.
    EXPECT_FALSE(plugins->isPluginTimeStampValid(elsewhere + L"B.so"));
    EXPECT_TRUE(logger.contains(BasicLogger::Warning, L"Cannot determine pathname of library 'NoSuchLibrary'."));
}

TEST_F(PluginManagerTest, TheStartUpLoadChecksTheEnvironmentsPluginFolders)
{
    const std::unique_ptr<ORV::EnvData> env = envtest::makeEnv(root.path() / "bin" / "qScope3");
    ORV::gORV.envData = env.get();
    // The constructor takes the plug-in folders from gORV.envData. The pointer is cleared right
    // afterwards, yet the age check below still applies, and the folders are created only later.
    ORV::PluginManager checking(ORV::Application::Spec{L"qScope3", L"Corvane"});
    ORV::gORV.envData = nullptr;

    const std::wstring common = env->getCommonPluginsDir().ToStdWstring();
    fs::create_directories(fs::path(common));
    fs::copy_file(fs::path(TEST_PLUGIN_DIR) / "B.so", fs::path(common) / "B.so");
    fs::copy_file(fs::path(TEST_PLUGIN_DIR) / "V1.so", fs::path(common) / "V1.so");
    // Only B is made old; V1 keeps the fresh time of its copy, so one load shows both outcomes in
    // the same checked folder.
    fs::last_write_time(fs::path(common) / "B.so", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));

    checking.loadAndRegisterPlugins(std::vector<std::wstring>{common, env->getAppPluginsDir().ToStdWstring()});
    EXPECT_FALSE(checking.isPluginLoaded(2));
    EXPECT_TRUE(checking.isPluginLoaded(3)); // newer than the framework library
    EXPECT_TRUE(logger.contains(BasicLogger::Warning,
                                L"Not loading plugin '" + common + L"B.so' because it predates 'ORVCore'."));
}

TEST_F(PluginManagerTest, LibrariesThatAreNoUsablePluginsAreRefused)
{
    const std::wstring folder = folderWith({"NotAPlugin", "CreatesNothing", "Unsupported"});
    {
        // A cut library: mapping it would kill the program inside the loader.
        std::ifstream whole(fs::path(TEST_PLUGIN_DIR) / "B.so", std::ios::binary);
        // The first 3000 bytes keep the start of the library, so it still looks like one, but its
        // headers describe segments beyond the end of the file. gcount limits the write to what
        // was really read.
        std::string head(3000, '\0');
        whole.read(head.data(), std::streamsize(head.size()));
        std::ofstream(fs::path(folder) / "Cut.so", std::ios::binary).write(head.data(), whole.gcount());
    }
    // The expected line is message followed directly by path. The level tells the cases apart: an
    // error where loading or creating the plug-in failed, a warning where the manager turned it
    // down.
    struct Case {
        std::wstring path;
        int level;
        std::wstring message;
    };
    const Case cases[] = {
        {folder + L"Missing.so", BasicLogger::Error, L"PluginHandle:: Failed to load dynamic library: "},
        {folder + L"NotAPlugin.so", BasicLogger::Error, L"PluginHandle:: Library is not an ORV plugin: "},
        {folder + L"CreatesNothing.so", BasicLogger::Error, L"PluginHandle:: Plugin failed to create instance: "},
        {folder + L"Unsupported.so", BasicLogger::Warning, L"PluginManager:: Application not supported by plugin "},
        {folder + L"Cut.so", BasicLogger::Warning, L"PluginManager:: Refusing plugin "},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(plugins->loadAndRegisterPlugin(c.path));
        EXPECT_TRUE(logger.contains(c.level, c.message + c.path)) << c.message;
    }
    // A null path is an ordinary refusal that returns false.
    EXPECT_FALSE(plugins->loadAndRegisterPluginL(nullptr));
    EXPECT_TRUE(loadedIds().empty());
    EXPECT_TRUE(logger.contains(BasicLogger::Warning, L"PluginManager:: Refusing plugin " + folder + L"Cut.so: the file '" +
                                                          folder + L"Cut.so' is cut short: a loadable segment lies beyond its end"));
    EXPECT_EQ(trace(), L"delete:8;"); // the unsupported plug-in's object was deleted at once
}

// A plug-in runs inside the program: one that another user could have written, or placed
// in a folder another user can write, is refused with the reason, and nothing of it runs.
TEST_F(PluginManagerTest, PluginsOthersCouldHaveChangedAreRefused)
{
    const std::wstring folder = folderWith({"B"});
    const fs::path file = fs::path(folder) / "B.so";
    // The folder text ends in a slash, so parent_path only removes that slash and gives the folder
    // itself, not the one above it.
    const fs::path dir = fs::path(folder).parent_path();
    const std::wstring name = file.wstring();
    // apply spoils one thing and undo restores it, so the logged reason can come only from the
    // current row.
    struct Case {
        const char* change;
        std::function<void()> apply, undo;
        std::wstring reason;
        std::wstring path = {}; // the plug-in's own when empty
    };
    using fs::perms;
    // The rows cover the file's mode, its owner, its folder and the folder of a link. Giving the
    // file to user 4321 needs the rights of a privileged process.
    const Case cases[] = {
        {"file writable by the group", [&] { fs::permissions(file, perms::group_write, fs::perm_options::add); },
         [&] { fs::permissions(file, perms::group_write, fs::perm_options::remove); },
         L"the file '" + name + L"' can be written by other users"},
        {"file of another user", [&] { ASSERT_EQ(chown(file.c_str(), 4321, 4321), 0); },
         [&] { ASSERT_EQ(chown(file.c_str(), geteuid(), getegid()), 0); },
         L"the file '" + name + L"' belongs to another user"},
        {"folder writable by all", [&] { fs::permissions(dir, perms::others_write, fs::perm_options::add); },
         [&] { fs::permissions(dir, perms::others_write, fs::perm_options::remove); },
         L"the folder '" + dir.wstring() + L"' can be written by other users"},
        // The link's target is trusted, but anyone may point the link elsewhere before the load.
        {"link in a folder writable by all",
         [&] {
             // Only this sub-folder is opened up; the library and its own folder stay as they
             // were. The refusal therefore has to come from the path as given, not just from the
             // file the link leads to.
             fs::create_directories(dir / "open");
             fs::permissions(dir / "open", perms::others_write, fs::perm_options::add);
             fs::create_symlink(file, dir / "open" / "B.so");
         },
         [&] { fs::remove_all(dir / "open"); }, L"the folder '" + (dir / "open").wstring() + L"' can be written by other users",
         (dir / "open" / "B.so").wstring()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply();
        const std::wstring path = c.path.empty() ? name : c.path;
        // Both ways in are tried while the change is in place, the start-up search of the folder
        // and the single load, and neither may accept the file.
        plugins->loadAndRegisterPlugins(std::vector<std::wstring>{fs::path(path).parent_path().wstring()});
        EXPECT_FALSE(plugins->loadAndRegisterPlugin(path));
        c.undo();
        EXPECT_TRUE(logger.contains(BasicLogger::Warning, L"PluginManager:: Refusing plugin " + path + L": " + c.reason));
        EXPECT_TRUE(loadedIds().empty());
    }
    EXPECT_EQ(trace(), L""); // not even created
    // With every change undone the same file loads, so the refusals were due to the changes alone.
    EXPECT_TRUE(plugins->loadAndRegisterPlugin(name));
}

TEST_F(PluginManagerTest, SingleLoadsReplaceOlderVersionsOnlyWhenTheNewOneCanLoad)
{
    const std::wstring folder = folderWith({"V1", "V2", "V3NeedsMissing", "A"});
    ASSERT_TRUE(plugins->loadAndRegisterPlugin(folder + L"V1.so"));

    // A newer version whose requirement is missing leaves the older one working.
    EXPECT_FALSE(plugins->loadAndRegisterPlugin(folder + L"V3NeedsMissing.so"));
    EXPECT_TRUE(logger.contains(BasicLogger::Warning, L"PluginManager:: Cannot load plugin because it depends on another "
                                                      L"unloaded plugin."));
    // init:3 is V1 starting. delete:3 is the refused newcomer, removed without ever being
    // initialised; V1 itself would have left a shutdown:3 before its delete:3.
    EXPECT_EQ(trace(), L"init:3;delete:3;");

    EXPECT_TRUE(plugins->loadAndRegisterPlugin(folder + L"V2.so"));
    // The old version is shut down and deleted before the new one is initialised, so two versions
    // of one ID are never active together.
    EXPECT_EQ(trace(), L"init:3;delete:3;shutdown:3;delete:3;init:3;");
    // The refused version left no event: L3 is V1, and U3,L3 is the change to V2.
    EXPECT_EQ(events(), L"L3,U3,L3");

    EXPECT_FALSE(plugins->loadAndRegisterPlugin(folder + L"V1.so"));
    EXPECT_TRUE(logger.contains(BasicLogger::Warning, L"same ID and greater or equal version is already loaded."));
    EXPECT_FALSE(plugins->loadAndRegisterPlugin(folder + L"A.so")); // B is not loaded

    // The start-up load is refused once anything is loaded.
    plugins->loadAndRegisterPlugins(std::vector<std::wstring>{folder});
    EXPECT_TRUE(logger.contains(BasicLogger::Error, L"PluginManager:: Cannot load multiple plugins after first load."));
    EXPECT_EQ(loadedIds(), (std::vector<unsigned>{3}));
}

TEST_F(PluginManagerTest, UnloadIsRefusedWhileADependantIsLoaded)
{
    const std::wstring folder = folderWith({"A", "B"});
    // The script appends to its variable, so a second run would show as "BB" at the end of the
    // test.
    writeScript(folder + L"B/preunregister.lua", "preunregistered = (preunregistered or '') .. 'B'");
    plugins->loadAndRegisterPlugins(folder.c_str());

    // Without a window manager the unload happens at once.
    eval(L"app.unloadPlugin_int(2)");
    EXPECT_TRUE(logger.contains(BasicLogger::Warning, L"PluginManager:: Cannot unload plugin B because plugin A depends on it."));
    EXPECT_EQ(loadedIds(), (std::vector<unsigned>{2, 1}));
    // The refusal comes before the script runs, so a plug-in that stays loaded is not prepared for
    // removal.
    EXPECT_EQ(eval(L"return preunregistered"), L"nil");

    // With one it waits for the idle pass; the refusal is checked then.
    ORV::WindowManager windows;
    ORV::gORV.windowManager = &windows;
    // The first refusal logged the same text, so the log is emptied to show that nothing is logged
    // before the idle pass.
    logger.messages.clear();
    eval(L"app.unloadPlugin_int(2)");
    EXPECT_TRUE(logger.messages.empty());
    windows.callIdleHandlers();
    EXPECT_TRUE(logger.contains(BasicLogger::Warning, L"PluginManager:: Cannot unload plugin B because plugin A depends on it."));
    EXPECT_EQ(loadedIds(), (std::vector<unsigned>{2, 1}));

    // Two unloads asked for before one pass both happen, in the order asked.
    eval(L"app.unloadPlugin_int(1) app.unloadPlugin_int(2)");
    // Both are still loaded until the pass. A was asked for first, so when B's turn comes nothing
    // depends on it any more and it may go.
    EXPECT_EQ(loadedIds().size(), 2u);
    windows.callIdleHandlers();
    ORV::gORV.windowManager = nullptr;
    EXPECT_TRUE(loadedIds().empty());
    // The cast selects the overload that takes an ID. Unloading a plug-in that is no longer there
    // gives false.
    EXPECT_FALSE(plugins->unloadAndUnregisterPlugin(std::uint64_t{2}));
    EXPECT_EQ(trace(), L"init:2;init:1;shutdown:1;delete:1;shutdown:2;delete:2;");
    EXPECT_EQ(events(), L"L2,L1,U1,U2");
    EXPECT_EQ(eval(L"return preunregistered"), L"B");
}

TEST_F(PluginManagerTest, UnloadAllGoesDependantsFirstAndTheDestructorSkipsShutdown)
{
    plugins->loadAndRegisterPlugins(folderWith({"A", "B", "Full"}).c_str());
    ASSERT_EQ(loadedIds(), (std::vector<unsigned>{2, 1, 12}));
    plugins->unregisterAndUnloadAllPlugins();
    EXPECT_TRUE(loadedIds().empty());
    // A and Full both require B, so B goes last; the two themselves go in the order they were
    // loaded.
    EXPECT_EQ(events(), L"L2,L1,L12,U1,U12,U2");

    // The trace is emptied so that the last check sees only the plug-in loaded from here on.
    eval(L"pluginTrace = ''");
    ASSERT_TRUE(plugins->loadAndRegisterPlugin(folderWith({"B"}) + L"B.so"));
    plugins.reset();
    // A normal unload would leave shutdown:2 before delete:2; the destructor deletes the object
    // without that call.
    EXPECT_EQ(trace(), L"init:2;delete:2;");
}

TEST_F(PluginManagerTest, OnRegisterScriptRunsAndLuaSeesTheResourceFolder)
{
    const std::wstring folder = folderWith({"B", "Full"});
    // The script asks for B's folder while B is being registered, so the lookup by ID must already
    // work when onregister.lua runs.
    writeScript(folder + L"B/onregister.lua", "registeredFolder = app.getPluginResourceDir(2)");
    ASSERT_TRUE(plugins->loadAndRegisterPlugin(folder + L"B.so"));
    EXPECT_EQ(eval(L"return registeredFolder"), folder + L"B/");
    // An unknown ID gives nil, not an error.
    EXPECT_EQ(eval(L"return app.getPluginResourceDir(99)"), L"nil");

    ASSERT_TRUE(eval(L"return app.loadPlugin_int('" + folder + L"Full.so')") == L"true");
    // Index 2 is Full because B was loaded first. Its last three fields are the dependencies 2 and
    // 2 and their count, 2: a repeated requirement is listed as declared, not merged.
    EXPECT_EQ(eval(L"local p = app.getPluginInfo()[2] return table.concat({p.id, p.name, p.version, p.versionstr, "
                   L"p.vendor, p.copyright, p.description, p.dependencies[1], p.dependencies[2], #p.dependencies}, '|')"),
              L"12|Full|3|3.0 beta|Test Vendor|(c) nobody|Describes every field|2|2|2");
    EXPECT_EQ(eval(L"local p = app.getPluginInfo()[1] return table.concat({p.id, p.name, p.versionstr, p.vendor, "
                   L"p.copyright, p.filename, #p.dependencies}, '|')"),
              L"2|B|Not Specified|Not Specified|Not specified|" + folder + L"B.so|0");
    // The argument types are strict: Lua itself would turn '2' into a number and 5 into a string,
    // but these functions refuse both.
    EXPECT_NE(eval(L"app.getPluginResourceDir('2')").find(L"bad argument"), std::wstring::npos);
    EXPECT_NE(eval(L"app.loadPlugin_int(5)").find(L"bad argument"), std::wstring::npos);
}

TEST_F(PluginManagerTest, DroppedFoldersAndFilesAreLoaded)
{
    // A folder yields the libraries below it, sub-folders included; other files are skipped.
    const std::wstring folder = folderWith({});
    fs::create_directories(fs::path(folder) / "deeper");
    fs::copy_file(fs::path(TEST_PLUGIN_DIR) / "B.so", fs::path(folder) / "deeper" / "B.so");
    std::ofstream(fs::path(folder) / "notes.txt") << "not a library";
    const std::wstring full = folderWith({"Full"}) + L"Full.so";

    // The target is given no manager; the plug-ins turn up in the one published in gORV.
    ORV::PluginLoadDropTarget target;
    wxArrayString dropped;
    dropped.Add(folder);
    dropped.Add(full);
    EXPECT_TRUE(target.OnDropFiles(0, 0, dropped));
    // Full requires B, so the folder holding B is dropped ahead of it.
    EXPECT_EQ(loadedIds(), (std::vector<unsigned>{2, 12}));

    wxArrayString nothing;
    nothing.Add(folderWith({}));
    nothing.Add(folder + L"missing.so");
    // An empty folder and a missing file load nothing between them, and the drop reports false.
    EXPECT_FALSE(target.OnDropFiles(0, 0, nothing));
}

TEST_F(PluginManagerTest, SubPluginManagersAreKeptById)
{
    // first and second share an ID, so the second registration must fail and leave the first in
    // place.
    ORV::SubPluginManager first(5), second(5), third(6);
    EXPECT_FALSE(plugins->registerSubPluginManager(nullptr));
    EXPECT_TRUE(plugins->registerSubPluginManager(&first));
    EXPECT_FALSE(plugins->registerSubPluginManager(&second));
    EXPECT_TRUE(plugins->registerSubPluginManager(&third));
    EXPECT_EQ(plugins->lookupSubPluginManager(5), &first);
    EXPECT_TRUE(plugins->unregisterSubPluginManager(&third));
    // The pointer form has just removed ID 6, so removing it again by number finds nothing and
    // gives false.
    EXPECT_FALSE(plugins->unregisterSubPluginManager(6u));
    EXPECT_FALSE(plugins->unregisterSubPluginManager(nullptr));
    EXPECT_EQ(plugins->lookupSubPluginManager(6), nullptr);
}

} // namespace
